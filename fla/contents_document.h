// The part of "Contents" written when the movie has been walked: symbol records, media records,
// document settings, palette, library folders and closing settings. It reads the tables the
// tag handlers filled through one view, and the option check marks at the moment of writing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "fla/compound_file.h"
#include "swf/library_tables.h"

namespace tarq {

class ContentsStream;

struct ContentsSources {
    std::span<const LibraryItem> m_libraryItems;  // one per "Symbol N" stream
    // The writer hands out font folders, so it updates nLibraryFolder.
    std::span<FontEntry> m_pFonts;
    std::span<const LinkageEntry> m_pLinkages;
    std::span<const ComponentActionEntry> m_pComponentActions;
    std::span<const uint16_t> m_pBitmapIds;
    std::span<const uint16_t> m_pBitmapMediaNumbers;
    std::span<const uint8_t> m_pBitmapIsPixels;
    std::span<const uint8_t> m_pBitmapIsLossless;
    std::span<const uint8_t> m_pBitmapSizeKnown;
    std::span<const uint32_t> m_pBitmapSizes;
    std::span<const uint16_t> m_pSoundIds;
    std::span<const uint16_t> m_pSoundMediaNumbers;
    std::span<const uint32_t> m_pSoundSizes;
    std::span<const VideoStreamEntry> m_pVideoStreams;
    // Movie header.
    int32_t stageWidth = 0;   // xmax of m_rcFrame, twips
    int32_t stageHeight = 0;  // ymax of m_rcFrame, twips
    uint32_t m_rgbBackground = 0;
    uint16_t m_wFrameRate = 0;
    // Extraction folders and the platform's path separator.
    std::string m_strPicturesFolder;
    std::string m_strSoundsFolder;
    std::string m_strVideosFolder;
    char separator = '/';
};

using OptionChecked = std::function<bool(int commandId)>;
using LogLine = std::function<void(const std::string& line)>;

// The source path of an extracted media file: folder, separator, name and extension.
std::string JoinSourcePath(std::string_view folder, char separator, std::string_view name, std::string_view extension);

// One above the largest character id of the items, bitmaps and sounds (at least 1); 0xE000
// when the largest is 65535.
uint16_t NextFreeNumber(const ContentsSources& src);

// The class number of CColorDef in the archive numbering.
uint32_t ColorDefClassNumber(uint32_t items, uint32_t bitmaps, uint32_t sounds, uint32_t videos);

// Appends everything after the main page record, in the order of the stream.
StorageStatus AppendDocumentRecords(ContentsStream& out, const ContentsSources& src, const OptionChecked& checked,
                                    const LogLine& log);

struct PaletteSwatch {
    uint32_t rgb = 0;  // 0xRRGGBB
    uint16_t hue = 0;
    uint16_t saturation = 0;
    uint8_t luminance = 0;
};
// Solid swatch of the default palette's grid (12 rows, 21 columns).
PaletteSwatch DefaultSolid(int row, int column);

// The palette, from the class declaration's name length to the end of its tail.
void WriteColorDefs(ContentsStream& out, uint32_t colorDefClass);

}  // namespace tarq
