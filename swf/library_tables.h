// Rows of the conversion's tables that the tag handlers fill and the document writer reads:
// library items, linkages, fonts, videos and the collected component actions with their
// parameters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "actionscript/pending_literal.h"

namespace tarq {

enum class LibraryItemKind : uint8_t { Graphic, Button, MovieClip };

// The tables a placed character id is found in, from the weakest: a movie may define one id
// in two tables, and a placement takes the stronger one (within a table, its last row).
enum class CharacterKind : uint8_t { IdAlias, Video, Morph, StaticText, EditText, LibraryItem };

// What a character id stands for: the row of its kind's table, set where the id is defined.
struct DefinedCharacter {
    CharacterKind kind = CharacterKind::IdAlias;
    bool bVideo = false;  // a video holds the id too, whatever the stronger kind
    uint32_t index = 0;
};

// One "Symbol N" stream of the library, in the order the Contents document lists them.
struct LibraryItem {
    uint16_t wCharacterId = 0;
    LibraryItemKind kind = LibraryItemKind::Graphic;
    uint8_t bTrackAsMenu = 0;   // a button's flag; 0 for every other kind
    uint16_t wSymbolNumber = 0;  // the rest is set once its symbol is stored
    uint32_t nStoredSize = 0;    // 0: not stored (yet)
    uint32_t nStoredStart = 0;
};

struct LinkageEntry {
    uint16_t wCharacterId = 0;
    uint32_t dwLinkageFlags = 0x103;  // 0x103 export, 0x203 import (0x200: has an import URL)
    uint8_t byLinkageKind = 7;        // 7 export, 0 import
    std::string pszLinkageName;       // empty: the row has no name
    std::string pszImportUrl;
};

struct GlyphItem {
    int32_t nXMin = 0;
    int32_t nYMin = 0;
    int32_t nXMax = 0;
    int32_t nYMax = 0;
    std::vector<uint8_t> pEdges;
    uint32_t nEdgeBytes = 0;
    uint32_t nEdgeCount = 0;
    uint16_t wSymbolId = 0;
};

struct FontEntry {
    uint16_t wFontId = 0;
    uint8_t bBold = 0;
    uint8_t bItalic = 0;
    uint16_t wGlyphCount = 0;
    uint8_t bHasName = 0;
    uint8_t bInstalled = 0;
    uint8_t bOutlinesWritten = 0;
    uint32_t nLibraryFolder = 0;
    uint16_t wFirstGlyphSymbolId = 0;
    uint16_t wLastGlyphSymbolId = 0;
    // Item indices of the glyph symbols (consecutive): the font's library folder takes exactly
    // these, not every item whose id falls between the first and last glyph symbol id.
    uint32_t nFirstGlyphItem = 0;
    uint32_t nGlyphItems = 0;
    std::string pszFontName;
    std::vector<uint8_t> pCodes;
    std::vector<GlyphItem> pGlyphs;
};

struct VideoStreamEntry {
    uint16_t wVideoId = 0;
    uint16_t wVideoFrames = 0;
    uint16_t wVideoWidth = 0;
    uint16_t wVideoHeight = 0;
    uint16_t wVideoMediaNumber = 0;
    uint32_t nVideoMediaSize = 0;
    uint32_t nVideoMediaStart = 0;
};

// One DefineButtonSound of the main movie: the bytes behind the button id, copied.
struct ButtonSoundEntry {
    uint32_t nDataLength = 0;
    uint16_t wButtonId = 0;
    std::vector<uint8_t> pData;
};

struct ComponentActionEntry {
    uint16_t wSpriteId = 0;
    uint32_t nIndex = 0;
    uint32_t nActionsPos = 0;
    uint32_t nActionsLength = 0;
    uint32_t nParams = 0;
    std::vector<PendingLiteral> pParams;
};

}  // namespace tarq
