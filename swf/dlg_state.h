// Types that the dialog's swf members need; included by app/ConverterDlg.h before the class.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fla/patch_window_file.h"
#include "swf/length_repair.h"
#include "swf/library_tables.h"
#include "platform/run_folder.h"
#include "platform/work_folder.h"
#include "swf/temp_files.h"
#include "swf/prepasses.h"
#include "swf/conversion_driver.h"
#include "swf/morph_entry.h"
#include "swf/timeline_table.h"
#include "swf/mask_layers.h"
#include "swf/masked_clips.h"
#include "swf/picture_data.h"
#include "swf/inner_ids.h"
#include "swf/sounds.h"
#include "swf/buttons.h"

namespace tarq {

// One DefineEditText of the edit-text table, as far as placing and writing it reads it.
struct EditTextEntry {
    uint16_t wEditId = 0;
    SwfRect rcEditBounds{};
    uint32_t dwEditFlags = 1;
    uint16_t wSwfEditFlags = 0;  // the tag's two flag bytes, the first as the high byte
    uint16_t wEditFontId = 0;
    uint16_t wEditFontHeight = 0;
    uint32_t dwEditColor = 0;
    uint16_t wMaxLength = 0;
    uint16_t wEditAlign = 1000;  // 1000: the tag gives no layout
    uint16_t wLeftMargin = 0;
    uint16_t wRightMargin = 0;
    uint16_t wIndent = 0;
    uint16_t wLeading = 0;
    std::string pszVariable;
    std::string pszEditText;
    std::string pszLinkUrl;
    std::string pszLinkTarget;
};

// One style record of a static text and the characters it draws.
struct TextRun {
    uint16_t wRunFontId = 0;
    uint16_t wRunHeight = 0;
    uint8_t bRunAlign = 0;  // set when the text element is written
    uint32_t dwRunColor = 0;
    int32_t nOffsetY = 0;
    int32_t nOffsetX = 0;
    int32_t nGlyphX = 0;
    int32_t nAdvance = 0;
    std::string pszRunText;
};

// One DefineText left as text, for the static-text table.
struct StaticTextEntry {
    uint16_t wStaticId = 0;
    SwfRect rcStaticBounds{};
    std::array<int32_t, 6> aTextMatrix{};
    int32_t nMinGlyphX = 0;
    int32_t nMinOffsetX = 0;
    int32_t nMaxAdvance = 0;
    uint16_t wLineStartX = 0;
    std::vector<TextRun> pRuns;
    int32_t nLastRun = -1;
};

// A DefineText or DefineText2 as the static-text handler reads it: its head, and its records
// read once from a copy of the body (the bit reader clears what it reads).
struct TextStyleRecord {
    bool hasFont = false, hasColor = false, hasX = false, hasY = false;
    uint16_t fontId = 0;
    uint32_t color = 0;  // R | G << 8 | B << 16 | A << 24; A 0xFF for DefineText
    int16_t x = 0;
    int16_t y = 0;
    uint16_t height = 0;  // with the font only
};
struct TextGlyphEntry {
    uint32_t index = 0;
    int32_t advance = 0;
};
struct TextRecord {
    bool style = false;
    TextStyleRecord s;
    std::vector<TextGlyphEntry> glyphs;
};
struct StaticTextTag {
    uint16_t id = 0;
    SwfRect rect{};
    std::array<int32_t, 6> matrix{};
    std::vector<TextRecord> records;
    int64_t leftEdge = 0xFFFFFF;  // from the scan
};

}  // namespace tarq
