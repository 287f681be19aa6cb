// Reads a shape symbol's page stream back with the record layouts spelled out here,
// independently of the writers: page opening, per layer the shape head, the style records and the edge records
// (command byte, then the style bytes and the pairs it announces), the numbered layer record,
// and the page tail. It checks that every count matches the records that follow it and that
// the stream ends exactly with the page tail.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarq::test {

// A pair as stored and as a reader takes it (forms 1 and 2 divided by 128).
struct WalkedPair {
    uint8_t form = 0;
    int64_t x = 0;
    int64_t y = 0;
};

struct WalkedEdge {
    size_t offset = 0;  // of the command byte
    size_t size = 0;    // bytes of the whole record
    uint8_t command = 0;
    bool styles = false;
    uint8_t line = 0, fill0 = 0, fill1 = 0;
    std::optional<WalkedPair> move;
    std::optional<WalkedPair> control;
    WalkedPair anchor;
};

struct WalkedFill {
    uint8_t type = 0;  // 0 solid, else the type byte of a gradient or bitmap record
    std::array<uint8_t, 4> color{};  // solid: red, green, blue, alpha
    std::array<int32_t, 6> matrix{};
    std::vector<std::pair<uint8_t, std::array<uint8_t, 4>>> gradient;
    uint16_t bitmapId = 0;
    std::vector<uint8_t> bytes;  // the record as it stands
};

struct WalkedLine {
    std::array<uint8_t, 4> color{};
    uint16_t width = 0;
};

struct WalkedShape {
    size_t countOffset = 0;  // where the shape head's edge count lies
    uint32_t edgeCount = 0;
    std::vector<WalkedFill> fills;
    std::vector<WalkedLine> lines;
    std::vector<WalkedEdge> edges;
    std::string layerName;
};

struct WalkedShapeSymbol {
    std::vector<WalkedShape> shapes;
    bool tailLead = true;
    uint32_t pageTailValue = 0;
};

// A buffer that holds edge records and nothing else (a morph's start or end edges): exactly
// `edgeCount` whole records. With morphOrder the style bytes are read line, fill 1, fill 0.
bool WalkEdgeRecords(const std::vector<uint8_t>& bytes, uint32_t edgeCount, bool morphOrder,
                     std::vector<WalkedEdge>& edges, std::string& error);

// Exactly `edgeCount` whole records at the start of `bytes`, which may go on after them;
// `used` is set to the bytes they take.
bool WalkEdgeRecordsPrefix(const std::vector<uint8_t>& bytes, uint32_t edgeCount, bool morphOrder,
                           std::vector<WalkedEdge>& edges, size_t& used, std::string& error);

// False on the first thing that does not match, with `error` saying what and where.
bool WalkEdgeStream(const std::vector<uint8_t>& stream, WalkedShapeSymbol& symbol, std::string& error);

}  // namespace tarq::test
