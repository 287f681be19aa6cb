// Built movies whose last frames show nothing, or only a label, a script or a sound: the main
// timeline and a sprite keep every frame the movie plays, the last placement layer running on
// as an empty span, and the frames before stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../masks/mask_movies.h"
#include "../sounds/sound_fixture.h"
#include "page_layers.h"
#include "support/avm1_assembler.h"

namespace tarq::test {
namespace {

constexpr uint16_t kTenFrameClip = 31;

class TimelineLengthEndToEnd : public PageLayersTest {
protected:
    std::string SymbolStreamOf(uint16_t id) const {
        for (uint32_t i = 0; i < dlg.m_libraryItems.size(); ++i)
            if (dlg.m_libraryItems[i].wCharacterId == id) return "Symbol " + std::to_string(dlg.m_libraryItems[i].wSymbolNumber);
        return "no item " + std::to_string(id);
    }
    // The timeline's length: its longest layer (the credit layer holds one frame).
    uint32_t LengthOf(const std::string& stream) {
        Walked w;
        if (!Walk(stream, w)) return 0;
        uint32_t longest = 0;
        for (const WalkedLayer& l : w.page.layers) longest = std::max(longest, Length(l));
        return longest;
    }
};

TEST_F(TimelineLengthEndToEnd, EmptyLastFramesKeepTheirPlaceInTheTimeline) {
    const Tag stop = DoActionTag(Avm1("Stop"));
    // Stream sound decodes to a few samples: only where its layer ends matters here.
    dlg.m_driverServices.decodeMp3Sound = [](CConverterDlg&, const std::string& mp3, std::FILE* staged,
                                             const std::string&) -> std::optional<WaveCopyReport> {
        std::remove(mp3.c_str());
        const Bytes pcm(64, 0x21);
        if (std::fwrite(pcm.data(), 1, pcm.size(), staged) != pcm.size()) return std::nullopt;
        return WaveCopyReport{};
    };
    // A frame's block: a frame's samples at 22,050 Hz and 12 fps, so that a frame without one pauses the stream.
    const Tag block = StreamBlockTag(Bytes(20, 0x33), 1838);
    auto streamFrames = [&](size_t n) {
        std::vector<Tag> tags;
        for (size_t i = 0; i < n; ++i) tags.insert(tags.end(), {block, ShowFrameTag()});
        return tags;
    };
    struct Case {
        const char* name;
        std::vector<Tag> frames;  // ten frames, placed on the main timeline or in a sprite
        std::string layout;
    };
    const std::vector<Case> cases = {
        {"the last object removed in frame 6", Join({{Put(1, 1)}, Frames(5), {RemoveObject2Tag(1)}, Frames(5)}),
         "Level 1: 1x5 0x5\n"},
        // The span goes on the last layer written, whichever layer ends later.
        {"objects in frames 1 to 4 only",
         Join({{Put(1, 1), Put(2, 2)}, Frames(2), {RemoveObject2Tag(1)}, Frames(2), {RemoveObject2Tag(2)}, Frames(6)}),
         "Level 1: 1x2\nLevel 2: 2x4 0x6\n"},
        {"an object shown again in frames 3 to 4",
         Join({{Put(1, 1)}, Frames(1), {RemoveObject2Tag(1)}, Frames(1), {Put(1, 2)}, Frames(2), {RemoveObject2Tag(1)},
               Frames(6)}),
         "Level 1: 1x1 0x1 2x2 0x6\n"},
        {"a label in frame 8", Join({{Put(1, 1)}, Frames(3), {RemoveObject2Tag(1)}, Frames(4), {FrameLabelTag("x")}, Frames(3)}),
         "Level 1: 1x3 0x7\nLabels: 0x7 \"x\"x1\n"},
        {"a script in frame 5", Join({{Put(1, 1)}, Frames(3), {RemoveObject2Tag(1)}, Frames(1), {stop}, Frames(6)}),
         "Level 1: 1x3 0x7\nActionScript: 0x4 0x5\n"},
        // Timelines that reach their end already stay as they are.
        {"a script in the last frame", Join({{Put(1, 1)}, Frames(3), {RemoveObject2Tag(1)}, Frames(6), {stop}, Frames(1)}),
         "Level 1: 1x3\nActionScript: 0x9 0x1\n"},
        {"an event sound", Join({{Put(1, 1)}, Frames(3), {RemoveObject2Tag(1)}, {StartSoundTag(kSoundA)}, Frames(7)}),
         "Level 1: 1x3\nEventSound: 0x3 0x1 0x6\n"},
        {"an object to the end", Join({{Put(1, 1)}, Frames(3), {Put(2, 2)}, Frames(7)}), "Level 1: 1x10\nLevel 2: 0x3 2x7\n"},
        {"nothing placed", Frames(10), "Layer 1: 0x10\n"},
        // Frames that hold only stream-sound blocks are played: the stream layer carries them.
        {"stream sound in frames 4 to 10",
         Join({{StreamHeadTag(), Put(1, 1)}, Frames(3), {RemoveObject2Tag(1)}, streamFrames(7)}),
         "Level 1: 1x3\nStreamSound: 0x3 0x7\n"},
        {"stream sound that pauses and starts again in frame 8",
         Join({{StreamHeadTag(), Put(1, 1)}, streamFrames(2), Frames(1), {RemoveObject2Tag(1)}, Frames(4),
               streamFrames(3)}),
         "Level 1: 1x3\nStreamSound: 0x2 0x5 0x3\n"},
        {"stream sound in frames 3 to 5 only",
         Join({{StreamHeadTag(), Put(1, 1)}, Frames(2), {RemoveObject2Tag(1)}, streamFrames(3), Frames(5)}),
         "Level 1: 1x2 0x8\nStreamSound: 0x2 0x3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::count_if(c.frames.begin(), c.frames.end(), [](const Tag& t) { return t.code == 1; }), 10);
        const std::vector<Tag> library = {RedSquareTag(1), RedSquareTag(2), PcmSound(kSoundA)};
        {
            SCOPED_TRACE("main timeline");
            ConvertAndCheck(MovieOf(Join({library, c.frames, {EndTag()}})));
            EXPECT_EQ(LayoutOf("Page 1"), c.layout);
            EXPECT_EQ(LengthOf("Page 1"), 10u);
        }
        {
            SCOPED_TRACE("sprite");
            ConvertAndCheck(MovieOf(Join({library,
                                          {DefineSpriteTag(kTenFrameClip, 10, Join({c.frames, {EndTag()}})),
                                           Put(1, kTenFrameClip), ShowFrameTag(), EndTag()}})));
            EXPECT_EQ(LayoutOf("Page 1"), "Level 1: 31x1\n");
            const std::string symbol = SymbolStreamOf(kTenFrameClip);
            EXPECT_EQ(LayoutOf(symbol), c.layout);
            EXPECT_EQ(LengthOf(symbol), 10u);
        }
    }
}

}  // namespace
}  // namespace tarq::test
