// The pieces of a DefineButton or DefineButton2 that are read before its page is written: the
// button records, where its actions start, the states of a DefineButtonSound and the event
// bits of a condition.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "swf/sounds.h"
#include "swf/timeline_table.h"

namespace tarq {

struct ButtonRecord {
    uint8_t flags = 0;  // the record's first byte; low four bits: Up, Over, Down, Hit
    uint16_t characterId = 0;
    uint16_t depth = 0;
    std::array<int32_t, 6> matrix = kIdentityMatrix;                 // ReadMatrix order
    std::array<int16_t, 8> cxform = kIdentityColorTransform;         // DefineButton: identity
    uint8_t kind = kPlacedSymbol;  // symbol, movie clip, edit text or static text
    int32_t itemIndex = kNoItem;   // in the table the kind names
};

struct ParsedButton {
    std::vector<ButtonRecord> records;  // at most 90
    size_t recordsBeyondLimit = 0;      // read over, not converted
    bool recordsCut = false;            // a record ran past its bound
    size_t actionStart = 0;             // A: the body's length when there are no actions
};

// The records of a button body (tag header removed), read from `body`, whose bytes the bit
// reader clears: pass a copy when the body is still needed.
ParsedButton ParseButtonRecords(std::span<uint8_t> body, bool button2);

// The position after the FILTERLIST at `pos`, or 0 when it runs past `bound` or holds a filter
// of an unknown kind.
size_t SkipFilterList(std::span<const uint8_t> body, size_t pos, size_t bound);

// The event bits of a BUTTONCONDACTION's two condition bytes.
uint32_t ConditionEvents(uint8_t c1, uint8_t c2);

// One state of a DefineButtonSound (Up, Over, Down, Hit): a sound when `present`.
struct ButtonSoundState {
    bool present = false;
    SoundFrameFields fields;
};
// The four states of a DefineButtonSound's data behind the button id; a state whose id or
// SOUNDINFO runs past the data is silent, and so is every state after it.
std::vector<ButtonSoundState> ReadButtonSoundStates(std::span<const uint8_t> data);

}  // namespace tarq
