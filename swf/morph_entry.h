// One converted DefineMorphShape of the morph table: the start and end shapes side by side,
// filled by the morph converter, placed by the timeline and written by the timeline writer.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tarq {

// Points are absolute, in twips; a straight edge has its control point at its middle.
struct MorphCurveRecord {
    int32_t nControlX = 0;
    int32_t nAnchorX = 0;
    int32_t nControlY = 0;
    int32_t nAnchorY = 0;
    int32_t nFifth = 0;  // the curve's flags: 0 in every curve
};

struct MorphSegmentRecord {
    int32_t nStartX = 0;
    int32_t nStartY = 0;
    uint8_t byLineStyle = 0;
    uint8_t byFillStyle0 = 0;
    uint8_t byFillStyle1 = 0;
    uint16_t wCurveCount = 0;
    std::vector<MorphCurveRecord> pCurves;
};

struct MorphGradientEntry {
    uint8_t byStartRatio = 0;
    uint8_t byEndRatio = 0;
    uint32_t dwStartColour = 0;
    uint32_t dwEndColour = 0;
};

// Colours: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
struct MorphFillStyle {
    // 0 solid, 0x10 linear, 0x12 radial, 0x40 repeating bitmap, 0x41 clipped bitmap, 0x42 and
    // 0x43 their unsmoothed forms
    uint8_t byType = 0;
    uint32_t dwStartColour = 0;
    uint32_t dwEndColour = 0;
    uint16_t wBitmapId = 0;
    std::array<int32_t, 6> anStartMatrix{};  // in the order ReadMatrix gives them
    std::array<int32_t, 6> anEndMatrix{};
    uint8_t byGradientCount = 0;
    std::vector<MorphGradientEntry> pGradient;
};

struct MorphLineStyle {
    uint16_t wStartWidth = 0;
    uint16_t wEndWidth = 0;
    uint32_t dwStartColour = 0;
    uint32_t dwEndColour = 0;
};

struct MorphEntry {
    uint16_t wCharacterId = 0;
    uint16_t wFillStyleCount = 0;
    uint16_t wLineStyleCount = 0;
    uint16_t wSegmentCount = 0;
    uint16_t wStartSegmentCount = 0;
    std::vector<uint8_t> pStartEdgeData;
    std::vector<uint8_t> pEndEdgeData;
    uint16_t wStartEdgeDataSize = 0;
    uint16_t wEndEdgeDataSize = 0;
    uint16_t wStartEdgeCount = 0;
    uint16_t wEndEdgeCount = 0;
    // A placement's tween length is counted on its own FrameRow (CountPlacementUse), not here.
    std::vector<MorphSegmentRecord> pSegments;  // the start segments, then as many end segments
    std::vector<MorphFillStyle> pFillStyles;
    std::vector<MorphLineStyle> pLineStyles;
};

}  // namespace tarq
