// The three extra layer files of the main timeline ("m.g13" actions, "m.g14" stream sound,
// "m.g15" event sound) kept in step by ShowFrame and closed at the end, on a headless dialog
// whose files are opened and begun as the driver begins them.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../driver/driver_fixture.h"
#include "support/page_stream_walker.h"

namespace tarq::test {
namespace {

constexpr uint8_t kLayerStreamHead[] = {0x01, 0x03, 0x80, 0x01, 0x00, 0x05, 0x80};
// What the stand-in StartSound writes where the sound's fields go.
const std::string kSoundFields = "<sound fields>";

// Reads layer and page streams record by record from any offset.
class LayerReader : public PageStreamWalker {
public:
    using PageStreamWalker::PageStreamWalker;
    void Seek(size_t at) { pos_ = at; }
};

std::string Contents(std::FILE* fp) {
    std::fflush(fp);
    std::fseek(fp, 0, SEEK_END);
    std::string bytes(static_cast<size_t>(std::ftell(fp)), '\0');
    std::rewind(fp);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), fp), bytes.size());
    std::fseek(fp, 0, SEEK_END);
    return bytes;
}

uint32_t Count(const std::string& bytes, int64_t pos) {
    if (pos < 0 || static_cast<size_t>(pos) + 3 > bytes.size()) return 0xFFFFFFFF;
    const auto at = static_cast<size_t>(pos);
    return static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16);
}

class LayerFilesTest : public DriverTest {
protected:
    LayerFilesTest() {
        dlg.m_fpMainPage = std::tmpfile();
        dlg.m_fpMainActionLayer = std::tmpfile();
        dlg.m_fpMainStreamSoundLayer = std::tmpfile();
        dlg.m_fpMainEventSoundLayer = std::tmpfile();
        dlg.m_fpSwf = std::tmpfile();
        dlg.m_pageRecords.WriteTimelinePageOpening(dlg.m_fpMainPage);
        for (std::FILE* layer : {dlg.m_fpMainActionLayer, dlg.m_fpMainStreamSoundLayer, dlg.m_fpMainEventSoundLayer}) {
            std::fwrite(kLayerStreamHead, 1, sizeof kLayerStreamHead, layer);
        }
        dlg.m_run.nActionLayerFramePos = dlg.m_pageRecords.WriteTimelinePrologue(dlg.m_fpMainActionLayer);
        dlg.m_run.nStreamSoundLayerFramePos = dlg.m_pageRecords.WriteShortPrologue(dlg.m_fpMainStreamSoundLayer);
        dlg.m_run.nEventSoundLayerFramePos = dlg.m_pageRecords.WriteShortPrologue(dlg.m_fpMainEventSoundLayer);
        streamSoundStart = Contents(dlg.m_fpMainStreamSoundLayer);
        dlg.BeginMainTimeline();
    }
    ~LayerFilesTest() override {
        for (std::FILE** fp : {&dlg.m_fpMainPage, &dlg.m_fpMainActionLayer, &dlg.m_fpMainStreamSoundLayer,
                               &dlg.m_fpMainEventSoundLayer, &dlg.m_fpSwf}) {
            if (*fp) std::fclose(*fp);
            *fp = nullptr;
        }
    }

    // A StartSound of the main timeline as its handler begins the frame's record (frames
    // after the first only).
    void StartSound() {
        ConversionRun& r = dlg.m_run;
        std::FILE* fp = dlg.m_fpMainEventSoundLayer;
        r.bMainEventSoundLayerUsed = 1;
        r.bFrameHasStartSound = 1;
        if (!r.bPrevFrameHadStartSound) {
            dlg.m_pageRecords.WriteFrameEnd(fp);
            r.bEmptyFrameOpen = 0;
        }
        const uint8_t ref[2] = {0x05, 0x80};
        std::fwrite(ref, 1, 2, fp);
        r.nEventSoundLayerFramePos = dlg.m_pageRecords.WriteShortPrologue(fp);
        std::fwrite(kSoundFields.data(), 1, kSoundFields.size(), fp);
        dlg.m_pageRecords.WriteEmptyFrameTail(fp);
    }

    // A run started over: the layer files a test keeps keep their frame positions, as after a
    // real start.
    void ResetRun() {
        const ConversionRun kept = dlg.m_run;
        dlg.m_run = {};
        dlg.m_run.nActionLayerFramePos = kept.nActionLayerFramePos;
        dlg.m_run.nStreamSoundLayerFramePos = kept.nStreamSoundLayerFramePos;
        dlg.m_run.nEventSoundLayerFramePos = kept.nEventSoundLayerFramePos;
    }

    // A ShowFrame, with the tag that follows it in the movie.
    TagStatus ShowFrame(bool endFollows) {
        const uint8_t next[2] = {static_cast<uint8_t>(endFollows ? 0x00 : 0x40), 0x00};
        std::rewind(dlg.m_fpSwf);
        std::fwrite(next, 1, 2, dlg.m_fpSwf);
        std::rewind(dlg.m_fpSwf);
        dlg.m_nSwfSize = 2;
        TagContext tag;
        tag.code = tag::kShowFrame;
        return dlg.HandleEndOrShowFrame(tag);
    }

    // Frames 0 .. frames-1, the last followed by End.
    void Frames(uint32_t frames, const std::function<void(uint32_t)>& before = nullptr) {
        for (uint32_t f = 0; f < frames; ++f) {
            if (before) before(f);
            ASSERT_TRUE(ShowFrame(f + 1 == frames));
        }
        EXPECT_FALSE(dlg.m_run.bWalkRunning);
    }

    std::string streamSoundStart;
};

TEST_F(LayerFilesTest, StreamSoundLayerSpansTheFramesBeforeItsSound) {
    struct Case {
        uint32_t frames;
        int32_t soundFrame;  // -1: none
        uint32_t count;
    } cases[] = {{1, -1, 1}, {4, -1, 4}, {5, 2, 2}, {3, 0, 1}};
    for (const auto& c : cases) {
        dlg.BeginMainTimeline();
        ResetRun();
        // Fresh file: the prologue's first record stands for frame 0.
        std::fclose(dlg.m_fpMainStreamSoundLayer);
        dlg.m_fpMainStreamSoundLayer = std::tmpfile();
        std::fwrite(kLayerStreamHead, 1, sizeof kLayerStreamHead, dlg.m_fpMainStreamSoundLayer);
        dlg.m_run.nStreamSoundLayerFramePos = dlg.m_pageRecords.WriteShortPrologue(dlg.m_fpMainStreamSoundLayer);
        Frames(c.frames, [&](uint32_t f) {
            if (static_cast<int32_t>(f) == c.soundFrame) dlg.m_run.bMainStreamSound = true;
        });
        const std::string bytes = Contents(dlg.m_fpMainStreamSoundLayer);
        // Nothing but the count changed: the stream-sound handler writes the rest.
        ASSERT_EQ(bytes.size(), streamSoundStart.size()) << c.frames;
        EXPECT_EQ(Count(bytes, dlg.m_run.nStreamSoundLayerFramePos), c.count) << c.frames << " " << c.soundFrame;
        std::string unchanged = bytes;
        const auto pos = static_cast<size_t>(dlg.m_run.nStreamSoundLayerFramePos);
        unchanged.replace(pos, 3, streamSoundStart.substr(pos, 3));
        EXPECT_EQ(unchanged, streamSoundStart);
    }
}

TEST_F(LayerFilesTest, SilentEventLayerIsOneClosedFrameOfEveryFrame) {
    for (uint32_t frames : {1u, 3u}) {
        SCOPED_TRACE(frames);
        std::fclose(dlg.m_fpMainEventSoundLayer);
        dlg.m_fpMainEventSoundLayer = std::tmpfile();
        std::fwrite(kLayerStreamHead, 1, sizeof kLayerStreamHead, dlg.m_fpMainEventSoundLayer);
        ResetRun();
        dlg.m_run.nEventSoundLayerFramePos = dlg.m_pageRecords.WriteShortPrologue(dlg.m_fpMainEventSoundLayer);
        dlg.BeginMainTimeline();
        Frames(frames);
        const std::string bytes = Contents(dlg.m_fpMainEventSoundLayer);
        LayerReader reader(bytes);
        reader.Seek(sizeof kLayerStreamHead);
        WalkedFrame frame;
        ASSERT_TRUE(reader.ReadFrame(frame)) << reader.Error();
        EXPECT_EQ(frame.span, frames);
        EXPECT_FALSE(frame.next);
        // Unused: no layer record; the finish does not join it.
        EXPECT_TRUE(reader.AtEnd()) << reader.Offset() << " of " << bytes.size();
    }
}

TEST_F(LayerFilesTest, SoundInTheLastFrameLeavesNoFrameEndBehindIt) {
    Frames(3, [&](uint32_t f) {
        if (f == 2) StartSound();
    });
    const std::string bytes = Contents(dlg.m_fpMainEventSoundLayer);
    const size_t fields = bytes.rfind(kSoundFields);
    ASSERT_NE(fields, std::string::npos);
    // The sound's frame tail, then straight the "EventSound" layer record.
    LayerReader reader(bytes);
    reader.Seek(sizeof kLayerStreamHead);
    WalkedFrame silent;
    ASSERT_TRUE(reader.ReadFrame(silent)) << reader.Error();
    EXPECT_EQ(silent.span, 2u);
    EXPECT_TRUE(silent.next);
    const std::string tail = bytes.substr(fields + kSoundFields.size());
    WalkedLayer layer;
    LayerReader afterSound(tail);
    bool found = false;
    for (size_t at = 0; at < tail.size() && !found; ++at) {
        afterSound.Seek(at);
        WalkedLayer candidate;
        if (afterSound.ReadLayerRecord(candidate) && candidate.name == "EventSound") {
            found = true;
            layer = candidate;
            // Everything between the fields and the layer record is the frame's own tail.
            std::FILE* scratch = std::tmpfile();
            dlg.m_pageRecords.WriteEmptyFrameTail(scratch);
            EXPECT_EQ(tail.substr(0, at), Contents(scratch));
            std::fclose(scratch);
            // The event layer is joined last here: the page tail follows it.
            WalkedPage page;
            EXPECT_TRUE(afterSound.ReadPageTail(page)) << afterSound.Error();
            EXPECT_EQ(page.tailValue, 2u);
            EXPECT_TRUE(afterSound.AtEnd());
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(LayerFilesTest, SilentLastFrameAfterASoundIsClosed) {
    Frames(3, [&](uint32_t f) {
        if (f == 1) StartSound();
    });
    const std::string bytes = Contents(dlg.m_fpMainEventSoundLayer);
    std::FILE* scratch = std::tmpfile();
    dlg.m_pageRecords.WriteEmptyFrameTail(scratch);
    const std::string frameTail = Contents(scratch);
    std::fclose(scratch);
    const size_t fields = bytes.rfind(kSoundFields);
    ASSERT_NE(fields, std::string::npos);
    const size_t after = fields + kSoundFields.size() + frameTail.size();
    ASSERT_LT(after + 2, bytes.size());
    EXPECT_EQ(bytes.substr(after, 2), std::string("\x05\x80", 2));
    LayerReader reader(bytes);
    reader.Seek(after + 2);
    WalkedFrame silent;
    ASSERT_TRUE(reader.ReadFrame(silent)) << reader.Error();
    EXPECT_EQ(silent.span, 1u);
    WalkedLayer layer;
    ASSERT_TRUE(reader.ReadLayerRecord(layer)) << reader.Error();
    EXPECT_EQ(layer.name, "EventSound");
    WalkedPage page;
    ASSERT_TRUE(reader.ReadPageTail(page)) << reader.Error();
    EXPECT_EQ(page.tailValue, 2u);
    EXPECT_TRUE(reader.AtEnd());
}

TEST_F(LayerFilesTest, ActionLayerGrowsOnFramesWithoutScripts) {
    struct Case {
        uint32_t frames;
        std::vector<uint32_t> scripted;  // frames after the first that get a script
        uint32_t count;
    } cases[] = {
        {1, {}, 1},  // frame 0 belongs to the first record; the End follows at once
        {4, {}, 3},  // frames 1 and 2 grow it; frame 3's ShowFrame is followed by End
        {4, {2}, 2},
    };
    for (const auto& c : cases) {
        std::fclose(dlg.m_fpMainActionLayer);
        dlg.m_fpMainActionLayer = std::tmpfile();
        std::fwrite(kLayerStreamHead, 1, sizeof kLayerStreamHead, dlg.m_fpMainActionLayer);
        ResetRun();
        dlg.m_run.nActionLayerFramePos = dlg.m_pageRecords.WriteTimelinePrologue(dlg.m_fpMainActionLayer);
        const std::string start = Contents(dlg.m_fpMainActionLayer);
        dlg.BeginMainTimeline();
        Frames(c.frames, [&](uint32_t f) {
            for (uint32_t s : c.scripted)
                if (s == f) dlg.m_run.bFrameHasScript = 1;
        });
        const std::string bytes = Contents(dlg.m_fpMainActionLayer);
        ASSERT_EQ(bytes.size(), start.size());  // unused: no closing bytes, no layer record
        EXPECT_EQ(Count(bytes, dlg.m_run.nActionLayerFramePos), c.count) << c.frames;
    }
}

TEST_F(LayerFilesTest, UsedActionLayerIsClosedAndNamed) {
    Frames(2, [&](uint32_t) { dlg.m_run.bMainActionLayerUsed = 1; });
    const std::string bytes = Contents(dlg.m_fpMainActionLayer);
    const std::string record = std::string("\x0C") + "ActionScript";
    const size_t name = bytes.rfind(record);
    ASSERT_NE(name, std::string::npos);
    // The last frame's end: 21 zero bytes, 01, 11 zero bytes, right before the layer record.
    const size_t recordStart = name - 11;
    ASSERT_GE(recordStart, 33u);
    EXPECT_EQ(bytes.substr(recordStart - 33, 33), std::string(21, '\0') + "\x01" + std::string(11, '\0'));
    LayerReader reader(bytes);
    reader.Seek(recordStart);
    WalkedLayer layer;
    ASSERT_TRUE(reader.ReadLayerRecord(layer)) << reader.Error();
    // The page tail goes here (value 4): nothing else is joined after the action layer.
    WalkedPage page;
    ASSERT_TRUE(reader.ReadPageTail(page)) << reader.Error();
    EXPECT_EQ(page.tailValue, 4u);
    EXPECT_TRUE(reader.AtEnd());
}

}  // namespace
}  // namespace tarq::test
