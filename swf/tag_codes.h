// The SWF tag codes the program knows by name, each defined once: the main walk, the sprite
// walk, the pre-passes, the mask pass, the shape converter and the tools all read them here.
#pragma once

#include <cstdint>

namespace tarq::tag {

inline constexpr uint16_t kEnd = 0;
inline constexpr uint16_t kShowFrame = 1;
inline constexpr uint16_t kDefineShape = 2;
inline constexpr uint16_t kPlaceObject = 4;
inline constexpr uint16_t kDefineBits = 6;
inline constexpr uint16_t kDefineButton = 7;
inline constexpr uint16_t kJpegTables = 8;
inline constexpr uint16_t kSetBackgroundColor = 9;
inline constexpr uint16_t kDefineFont = 10;
inline constexpr uint16_t kDefineText = 11;
inline constexpr uint16_t kDoAction = 12;
inline constexpr uint16_t kDefineFontInfo = 13;
inline constexpr uint16_t kDefineSound = 14;
inline constexpr uint16_t kStartSound = 15;
inline constexpr uint16_t kDefineButtonSound = 17;
inline constexpr uint16_t kSoundStreamHead = 18;
inline constexpr uint16_t kSoundStreamBlock = 19;
inline constexpr uint16_t kDefineBitsLossless = 20;
inline constexpr uint16_t kDefineBitsJpeg2 = 21;
inline constexpr uint16_t kDefineShape2 = 22;
inline constexpr uint16_t kPlaceObject2 = 26;
inline constexpr uint16_t kRemoveObject2 = 28;
inline constexpr uint16_t kDefineShape3 = 32;
inline constexpr uint16_t kDefineText2 = 33;
inline constexpr uint16_t kDefineButton2 = 34;
inline constexpr uint16_t kDefineBitsJpeg3 = 35;
inline constexpr uint16_t kDefineBitsLossless2 = 36;
inline constexpr uint16_t kDefineEditText = 37;
inline constexpr uint16_t kDefineSprite = 39;
inline constexpr uint16_t kFrameLabel = 43;
inline constexpr uint16_t kSoundStreamHead2 = 45;
inline constexpr uint16_t kDefineMorphShape = 46;
inline constexpr uint16_t kDefineFont2 = 48;
inline constexpr uint16_t kExportAssets = 56;
inline constexpr uint16_t kImportAssets = 57;
inline constexpr uint16_t kDoInitAction = 59;
inline constexpr uint16_t kDefineVideoStream = 60;
inline constexpr uint16_t kVideoFrame = 61;
inline constexpr uint16_t kDefineFontInfo2 = 62;
// Definitions of later players that the walk passes over with a line in the messages.
inline constexpr uint16_t kDefineFont3 = 75;
inline constexpr uint16_t kDefineShape4 = 83;
inline constexpr uint16_t kDefineMorphShape2 = 84;
inline constexpr uint16_t kDefineBinaryData = 87;
inline constexpr uint16_t kDefineBitsJpeg4 = 90;
inline constexpr uint16_t kDefineFont4 = 91;
// ActionScript 3 blocks, counted in one line of the messages.
inline constexpr uint16_t kDoAbc = 72;
inline constexpr uint16_t kDoAbc2 = 82;

}  // namespace tarq::tag
