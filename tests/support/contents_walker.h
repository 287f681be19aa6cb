// A reader of the FLA's "Contents" stream with every record's layout spelled out here, apart
// from the writer: it walks every record, checks the fixed values and that every class
// reference names a declared class, and reports where it stopped.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarq::test {

struct WalkedLinkage {
    bool present = false;
    uint32_t flags = 0;
    std::string name;
    std::string url;
    uint8_t kind = 0;
};

struct WalkedParam {
    std::string name;
    uint16_t kind = 0;
    uint32_t count = 0;
    uint32_t pairFlag = 0;
    std::vector<std::pair<std::string, std::string>> values;
};

struct WalkedSymbol {
    size_t offset = 0;
    uint32_t classRef = 0;
    std::string name;
    uint16_t id = 0;
    uint32_t typeFlags = 0;
    uint32_t fontFolder = 0;
    uint32_t libraryNumber = 0;
    WalkedLinkage linkage;
    std::vector<WalkedParam> params;
};

struct WalkedMedia {
    size_t offset = 0;
    std::string className;
    std::vector<uint8_t> lead;  // the class declaration or reference as stored
    std::string name;
    uint16_t id = 0;
    std::string source;  // the ShortString's text: a path, "\0" (no source) or empty
    uint32_t folder = 0;
    uint32_t libraryNumber = 0;
    WalkedLinkage linkage;
    uint32_t bitmapFormat = 0;
    uint32_t bitmapSize = 0;
    uint32_t soundFrames = 0;
};

struct WalkedSolid {
    uint32_t rgb = 0;
    uint16_t hue = 0;
    uint16_t saturation = 0;
    uint8_t luminance = 0;
};

struct WalkedFolder {
    std::string name;
    uint32_t number = 0;
    uint32_t open = 0;
};

struct ContentsWalk {
    bool ok = false;
    std::string error;
    size_t end = 0;  // where the walk stopped
    std::vector<WalkedSymbol> symbols;
    uint16_t nextFreeAfterSymbols = 0;
    std::vector<WalkedMedia> media;
    size_t settingsOffset = 0;
    uint16_t nextFree = 0;
    uint16_t grid = 0;
    uint32_t stageWidth = 0;
    uint32_t stageHeight = 0;
    uint16_t rulers = 0;
    uint16_t viewFlags = 0;
    uint32_t background = 0;
    uint32_t frameRate = 0;
    size_t paletteOffset = 0;  // at its u16 252
    size_t paletteEnd = 0;
    std::vector<uint32_t> paletteRefs;  // the class number of every reference in the palette
    std::vector<WalkedSolid> solids;
    std::vector<std::vector<uint8_t>> gradients;  // each swatch's bytes after its reference
    std::vector<WalkedFolder> folders;
    uint16_t showGuides = 0;
    uint8_t lockGuides = 0;
    uint8_t snapGuides = 0;
    uint16_t snapGrid = 0;
    uint32_t snapObjects = 0;
    uint32_t snapPixels = 0;
    std::map<uint32_t, std::string> classes;  // class number to name
};

ContentsWalk WalkContents(const std::vector<uint8_t>& bytes);

}  // namespace tarq::test
