// Shared pieces of the container and Contents tests: a private work folder, stream patterns,
// and a document source whose tables the test fills by hand.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "fla/contents_document.h"
#include "fla/contents_stream.h"

namespace tarq::test {

// Bytes that differ from stream to stream and position to position.
inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> v(size);
    // Mixes the seed once before the loop; unsigned arithmetic wraps modulo 2^32, so every seed, 0
    // included, gives a defined sequence.
    uint32_t x = seed * 2654435761u + 12345;
    for (auto& b : v) {
        x = x * 1103515245u + 12345;
        // Takes bits 16 to 23 of the state rather than the low byte, whose bits cycle with a short
        // period in a generator of this form.
        b = static_cast<uint8_t>(x >> 16);
    }
    return v;
}

// Tables of a document, as the tag handlers would leave them.
struct DocumentTables {
    std::vector<LibraryItem> items;
    std::vector<FontEntry> fonts;
    std::vector<LinkageEntry> linkages;
    std::vector<ComponentActionEntry> components;
    // Parallel vectors: index i of every bitmap vector describes the same bitmap, and likewise for
    // sounds. AddBitmap and AddSound push to each vector once, which keeps their lengths equal.
    std::vector<uint16_t> bitmapIds, bitmapMediaNumbers;
    std::vector<uint8_t> bitmapIsPixels, bitmapIsLossless, bitmapSizeKnown;
    std::vector<uint32_t> bitmapSizes;
    std::vector<uint16_t> soundIds, soundMediaNumbers;
    std::vector<uint32_t> soundSizes;
    std::vector<VideoStreamEntry> videos;
    int32_t width = 11000, height = 8000;
    uint32_t background = 0xFFFFFF;
    uint16_t fps = 12;
    std::string pictures = "/out/Pictures_doc", sounds = "/out/Sounds_doc", videosFolder = "/out/Videos_doc";
    // One counter for bitmaps, sounds and videos, so media numbers never repeat across the three
    // kinds; AddBitmap then AddSound then AddVideo gives 1, 2, 3.
    uint16_t nextMedia = 1;

    // Button wins when both button and clip are set; with neither, the item is a Graphic.
    void AddItem(uint16_t id, uint16_t symbolNumber, bool button = false, bool clip = false) {
        LibraryItem& item = items.emplace_back();
        item.wCharacterId = id;
        item.wSymbolNumber = symbolNumber;
        item.kind = button ? LibraryItemKind::Button : clip ? LibraryItemKind::MovieClip : LibraryItemKind::Graphic;
    }
    // The size is pushed even when known is false, so the bitmap vectors keep equal lengths.
    void AddBitmap(uint16_t id, bool pixels = false, bool lossless = false, uint32_t size = 1000, bool known = true) {
        bitmapIds.push_back(id);
        bitmapMediaNumbers.push_back(nextMedia++);
        bitmapIsPixels.push_back(pixels);
        bitmapIsLossless.push_back(lossless);
        bitmapSizeKnown.push_back(known);
        bitmapSizes.push_back(size);
    }
    void AddSound(uint16_t id, uint32_t size = 4000) {
        soundIds.push_back(id);
        soundMediaNumbers.push_back(nextMedia++);
        soundSizes.push_back(size);
    }
    void AddVideo(uint16_t id, uint16_t frames) {
        VideoStreamEntry v;
        v.wVideoId = id;
        v.wVideoFrames = frames;
        v.wVideoMediaNumber = nextMedia++;
        videos.push_back(v);
    }

    // Reads the tables at call time, so a source taken after further Add calls includes them.
    ContentsSources Sources() {
        ContentsSources s;
        s.m_libraryItems = items;
        s.m_pFonts = fonts;
        s.m_pLinkages = linkages;
        s.m_pComponentActions = components;
        s.m_pBitmapIds = bitmapIds;
        s.m_pBitmapMediaNumbers = bitmapMediaNumbers;
        s.m_pBitmapIsPixels = bitmapIsPixels;
        s.m_pBitmapIsLossless = bitmapIsLossless;
        s.m_pBitmapSizeKnown = bitmapSizeKnown;
        s.m_pBitmapSizes = bitmapSizes;
        s.m_pSoundIds = soundIds;
        s.m_pSoundMediaNumbers = soundMediaNumbers;
        s.m_pSoundSizes = soundSizes;
        s.m_pVideoStreams = videos;
        s.stageWidth = width;
        s.stageHeight = height;
        s.m_rgbBackground = background;
        s.m_wFrameRate = fps;
        s.m_strPicturesFolder = pictures;
        s.m_strSoundsFolder = sounds;
        s.m_strVideosFolder = videosFolder;
        return s;
    }
};

// A finished "Contents" for the tables, with the given options checked.
inline ContentsStream BuildContents(DocumentTables& t, const std::set<int>& checked = {},
                                    std::vector<std::string>* log = nullptr) {
    ContentsStream c;
    c.Begin();
    const ContentsSources src = t.Sources();
    // The option callback answers true only for ids in checked, so with the default empty set
    // every option reads as unchecked; log lines are dropped when no vector is given.
    const StorageStatus s = AppendDocumentRecords(
        c, src, [&checked](int id) { return checked.count(id) > 0; },
        [log](const std::string& line) {
            if (log) log->push_back(line);
        });
    // A failed append records a non-fatal failure, but the partly built stream is still returned
    // to the caller.
    EXPECT_TRUE(s.ok) << s.reason;
    return c;
}

}  // namespace tarq::test
