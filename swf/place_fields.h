// The fields of a PlaceObject2 as the placement handlers and the mask pass read them: one
// reader, so a tag that one of them skips is skipped by the other too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "swf/body_reader.h"
#include "swf/records.h"

namespace tarq {

inline constexpr uint8_t kPlaceMove = 0x01;
inline constexpr uint8_t kPlaceHasCharacter = 0x02;
inline constexpr uint8_t kPlaceHasMatrix = 0x04;
inline constexpr uint8_t kPlaceHasColorTransform = 0x08;
inline constexpr uint8_t kPlaceHasRatio = 0x10;
inline constexpr uint8_t kPlaceHasName = 0x20;
inline constexpr uint8_t kPlaceHasClipDepth = 0x40;
inline constexpr uint8_t kPlaceHasClipActions = 0x80;

// Names of 300 characters or more keep their first 299.
inline constexpr size_t kInstanceNameKeep = 299;

// One PlaceObject2 read whole before anything is changed, so a cut tag changes nothing.
struct PlaceFields {
    uint8_t flags = 0;
    uint16_t depth = 0;
    uint16_t characterId = 0;
    SwfMatrix matrix;
    SwfColorTransform colorTransform;
    uint16_t ratio = 0;
    std::string name;
    uint16_t clipDepth = 0;
    size_t clipDepthPos = 0;  // body offset of the ClipDepth field, when the flag is set
    size_t clipActionsPos = 0;
};

inline constexpr size_t kPlaceDepthPos = 1;  // behind the flags byte

// Empty when the tag was read; otherwise the field it is too short for. The matrix is read in
// place: the body's bits are cleared as they are consumed.
std::string ReadPlaceFields(BodyReader& body, PlaceFields& f);

}  // namespace tarq
