// DefineSprite through a whole conversion: the stored "Symbol N" read back by the page walker,
// the item rows, and the messages of malformed sprite bodies.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

#include "../driver/driver_fixture.h"
#include "support/element_page_walker.h"

namespace tarq::test {
namespace {

// Sprite id the tests give most sprites; the malformed-body test looks for "sprite 10" in the
// messages, which is this id.
constexpr uint16_t kSpriteId = 10;
// Tag code RawSprite and the too-short test write by hand, so the body bytes can be anything a
// test wants.
constexpr uint16_t kDefineSpriteCode = 39;

// Only depth and character id are set; every other PlaceObject2 field keeps its default, and a
// nullopt id gives a placement without a character.
PlaceObject2 Place(uint16_t depth, std::optional<uint16_t> id) {
    PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    return p;
}

// A DefineSprite of exactly these body bytes after the id and frame count.
Tag RawSprite(uint16_t id, const Bytes& tags) {
    // Body layout is the 16-bit id, a frame count fixed at 1 whatever the tags hold, then the tag
    // bytes unchanged, so a test can hand in bodies without an End or with a length running past
    // the end.
    ByteWriter body;
    body.U16(id);
    body.U16(1);
    body.Append(tags);
    return RawTag(kDefineSpriteCode, body.bytes());
}

// Concatenates each tag's encoding in order, so a test can append stray or broken bytes after
// well-formed tags and wrap the result with RawSprite.
Bytes Encoded(const std::vector<Tag>& tags) {
    Bytes out;
    for (const Tag& t : tags) {
        const Bytes b = EncodeTag(t);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// ConvertMovie fills streams, WalkSymbol reads one of them into page, walked and walker, and
// LayerNames and the walker's elements report only what the latest WalkSymbol left there.
class SpritesTest : public DriverTest {
protected:
    // Converts the movie (sprites first, then one frame) and walks "Symbol <n>".
    void ConvertMovie(const std::vector<Tag>& tags) {
        // The given tags all come before the single ShowFrame and End, so every sprite is defined
        // before the main timeline's one frame.
        SwfBuilder b;
        for (const Tag& t : tags) b.Add(t);
        b.Add(ShowFrameTag()).Add(EndTag());
        const ConvertStatus st = Convert(b.Build());
        ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
        // An empty string means the compound file check found nothing to report; the streams are
        // read only after that.
        ASSERT_EQ(CompoundFileProblems(Fla()), "");
        streams = ReadStreams(Fla());
    }
    void WalkSymbol(int n) {
        // For example n = 2 gives the stream name "Symbol 2".
        const std::string name = "Symbol " + std::to_string(n);
        ASSERT_EQ(streams.count(name), 1u) << name;
        // page holds the stream bytes as a string for as long as the walker built on it below.
        page.assign(streams.at(name).begin(), streams.at(name).end());
        // Reset so a loop of cases never sees layers or frames from the previous walk.
        walked = WalkedPage{};
        walker = std::make_unique<ElementPageWalker>(page);
        ASSERT_TRUE(walker->WalkAndNumber(walked)) << walker->Error();
        // The walk must end exactly at the page size, so no trailing bytes are left unread.
        EXPECT_EQ(walked.end, page.size());
    }
    std::vector<std::string> LayerNames() const {
        std::vector<std::string> names;
        for (const auto& l : walked.layers) names.push_back(l.name);
        return names;
    }

    Streams streams;
    std::string page;
    WalkedPage walked;
    std::unique_ptr<ElementPageWalker> walker;
};

// Each case checks one library item with symbol number 1 and one counted sprite, so every
// conversion starts its library and counts over, and a malformed body still yields the movie clip
// item.
TEST_F(SpritesTest, EdgeCasesOfTheBody) {
    struct Case {
        const char* name;
        Tag sprite;
        std::vector<std::string> layers;
        uint32_t tail;
    };
    // Bodies are raw record headers: {0, 0} is code 0 with length 0; in the third, the
    // little-endian header 0x010A gives code 0x010A >> 6 = 4 and length 0x010A & 0x3F = 10, with
    // only two bytes after it.
    const std::vector<Case> cases = {
        {"End only", RawSprite(kSpriteId, {0, 0}), {"Layer 1"}, 3},
        // 40 00 without its End: repaired and built at that ShowFrame.
        {"ShowFrame without End", RawSprite(kSpriteId, {0x40, 0x00}), {"Layer 1"}, 3},
        // A PlaceObject (skipped) claiming 10 bytes where 2 are left.
        {"skipped tag past the end", RawSprite(kSpriteId, {0x0A, 0x01, 1, 0}), {"Empty"}, 2},
    };
    for (const Case& c : cases) {
        // Labels any failure inside the loop with the case name.
        SCOPED_TRACE(c.name);
        ConvertMovie({c.sprite});
        WalkSymbol(1);
        EXPECT_EQ(LayerNames(), c.layers);
        EXPECT_EQ(walked.tailValue, c.tail);
        ASSERT_EQ(dlg.m_libraryItems.size(), 1u);
        EXPECT_EQ(dlg.m_libraryItems[0].wCharacterId, kSpriteId);
        EXPECT_EQ(dlg.m_libraryItems[0].kind, LibraryItemKind::MovieClip);
        EXPECT_EQ(dlg.m_libraryItems[0].wSymbolNumber, 1);
        EXPECT_EQ(dlg.m_anElementCounts[kCountSprites], 1u);
    }
}

TEST_F(SpritesTest, TwoSpritesInARowTakeTheNextSlotsAndNumbers) {
    // Items keep definition order: the shape at index 0, sprites 20 and 21 at indices 1 and 2 with
    // symbol numbers 2 and 3.
    ConvertMovie({RedSquareTag(1), DefineSpriteTag(20, 1, {PlaceObject2Tag(Place(1, 1)), ShowFrameTag()}),
                  DefineSpriteTag(21, 1, {PlaceObject2Tag(Place(1, 20)), ShowFrameTag()})});
    ASSERT_EQ(dlg.m_libraryItems.size(), 3u);
    EXPECT_EQ(dlg.m_libraryItems[1].wCharacterId, 20);
    EXPECT_EQ(dlg.m_libraryItems[2].wCharacterId, 21);
    EXPECT_EQ(dlg.m_libraryItems[1].wSymbolNumber, 2);
    EXPECT_EQ(dlg.m_libraryItems[2].wSymbolNumber, 3);
    EXPECT_EQ(dlg.m_anElementCounts[kCountSprites], 2u);
    // Symbol 3 is sprite 21, whose only placement is sprite 20 at depth 1, so its one element is a
    // CPicSprite of id 20.
    WalkSymbol(3);
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"Level 1"}));
    ASSERT_EQ(walker->elements.size(), 1u);
    EXPECT_EQ(walker->elements[0].className, "CPicSprite");
    EXPECT_EQ(walker->elements[0].id, 20);
}

// Sprite frames count from 0: the label follows two ShowFrames, so it belongs to frame 2, and it
// must not leak into the main timeline's labels.
TEST_F(SpritesTest, LabelInTheThirdFrameIsTheSpritesFrameTwo) {
    ConvertMovie({RedSquareTag(1), DefineSpriteTag(kSpriteId, 3,
                                                  {PlaceObject2Tag(Place(1, 1)), ShowFrameTag(), ShowFrameTag(),
                                                   FrameLabelTag("a"), ShowFrameTag()})});
    WalkSymbol(2);
    bool found = false;
    for (const WalkedLayer& layer : walked.layers) {
        // Frame advances by each walked frame's span, since one walked frame can cover several
        // timeline frames.
        uint32_t frame = 0;
        for (const WalkedFrame& f : layer.frames) {
            if (f.label == "a") {
                EXPECT_EQ(frame, 2u);
                found = true;
            }
            frame += f.span;
        }
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(dlg.m_mainTimeline.labels.empty());
}

// A move on depth 3 with no character and no earlier placement still writes one element: id 0, no
// name, and a matrix whose diagonal is 0x10000 and whose translation is 0.
TEST_F(SpritesTest, MoveOnANeverPlacedDepthShowsNothingWithIdentity) {
    PlaceObject2 move;
    move.depth = 3;
    move.move = true;
    ConvertMovie({DefineSpriteTag(kSpriteId, 1, {PlaceObject2Tag(move), ShowFrameTag()})});
    WalkSymbol(1);
    ASSERT_EQ(walker->elements.size(), 1u);
    const WalkedElement& e = walker->elements[0];
    EXPECT_EQ(e.id, 0);
    EXPECT_EQ(e.name, "");
    EXPECT_EQ(e.instanceMatrix, (std::array<int32_t, 6>{0x10000, 0, 0, 0x10000, 0, 0}));
}

TEST_F(SpritesTest, TooShortBodyIsSkippedWithALine) {
    // One body byte, fewer than the id and frame count need, so no library item is made and the
    // message names DefineSprite.
    ConvertMovie({RawTag(kDefineSpriteCode, {0x0A})});
    EXPECT_EQ(dlg.m_libraryItems.size(), 0u);
    EXPECT_NE(dlg.m_strMessages.find("DefineSprite"), std::string::npos);
}

TEST_F(SpritesTest, TagPastTheBodyEndsTheSpriteWithAMessageAndTheMovieGoesOn) {
    // A placement and a script, then a DoAction claiming more bytes than are left.
    Bytes tags = Encoded({PlaceObject2Tag(Place(1, 1)), DoActionTag({0x07, 0x00}), ShowFrameTag()});
    // Header 0x0A 0x03 is 0x030A: code 0x030A >> 6 = 12 and length 0x030A & 0x3F = 10, but only
    // the two bytes 07 00 follow.
    for (uint8_t b : {0x0A, 0x03, 0x07, 0x00}) tags.push_back(b);
    ConvertMovie({RedSquareTag(1), RawSprite(kSpriteId, tags), RedSquareTag(2)});
    // The sprite ends with a message naming it, yet the square defined after it is still the third
    // library item.
    EXPECT_NE(dlg.m_strMessages.find("sprite 10"), std::string::npos) << dlg.m_strMessages;
    ASSERT_EQ(dlg.m_libraryItems.size(), 3u);
    EXPECT_EQ(dlg.m_libraryItems[2].wCharacterId, 2);
    WalkSymbol(2);
    // The placement and script read before the bad tag still give the sprite its drawing and
    // action layers.
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"Level 1", "ActionScript"}));
}

TEST_F(SpritesTest, OneStrayByteAfterTheLastShowFrameStillBuilds) {
    Bytes tags = Encoded({PlaceObject2Tag(Place(1, 1)), ShowFrameTag()});
    // A single byte is shorter than any record header; the sprite must still build from the frame
    // before it.
    tags.push_back(0x00);
    ConvertMovie({RedSquareTag(1), RawSprite(kSpriteId, tags)});
    WalkSymbol(2);
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"Level 1"}));
}

TEST_F(SpritesTest, NestedSpriteIsSkipped) {
    // The inner DefineSprite 11 produces no library item; only the outer sprite does.
    ConvertMovie({DefineSpriteTag(kSpriteId, 1, {DefineSpriteTag(11, 1, {ShowFrameTag()}), ShowFrameTag()})});
    ASSERT_EQ(dlg.m_libraryItems.size(), 1u);
    EXPECT_EQ(dlg.m_libraryItems[0].wCharacterId, kSpriteId);
}

TEST_F(SpritesTest, ClipActionsWithoutActionsGetNoHandlerInASpriteOnly) {
    PlaceObject2 clip = Place(1, kSpriteId);
    // A load handler of size 1 (only its End) and a release handler (button-style).
    clip.clipActions = std::vector<ClipAction>{{0x01, std::nullopt, {0x00}}, {0x800, std::nullopt, {0x07, 0x00}}};
    ConvertMovie({DefineSpriteTag(kSpriteId, 1, {ShowFrameTag()}),
                  DefineSpriteTag(11, 1, {PlaceObject2Tag(clip), ShowFrameTag()}), PlaceObject2Tag(clip)});
    // Symbol 2 is sprite 11: inside a sprite only one handler survives, and it is the button-style
    // one.
    WalkSymbol(2);
    ASSERT_EQ(walker->elements.size(), 1u);
    ASSERT_EQ(walker->elements[0].clipActions.handlers.size(), 1u);
    EXPECT_TRUE(walker->elements[0].clipActions.handlers[0].buttonStyle);

    // "Page 1" is the main timeline's page; it gets its own walker, and there the same placement
    // keeps both handlers.
    const std::string main(streams.at("Page 1").begin(), streams.at("Page 1").end());
    ElementPageWalker mainWalker(main);
    WalkedPage mainPage;
    ASSERT_TRUE(mainWalker.WalkAndNumber(mainPage)) << mainWalker.Error();
    ASSERT_GE(mainWalker.elements.size(), 1u);
    EXPECT_EQ(mainWalker.elements[0].clipActions.handlers.size(), 2u);
}

TEST_F(SpritesTest, ScriptsMakeKeyFramesOfTheActionScriptLayer) {
    const Tag stop = DoActionTag({0x07, 0x00});
    // Scripts sit on frames 0, 2 and 3, with two on frame 3.
    ConvertMovie({RedSquareTag(1), DefineSpriteTag(kSpriteId, 4,
                                                  {PlaceObject2Tag(Place(1, 1)), stop, ShowFrameTag(), ShowFrameTag(),
                                                   stop, ShowFrameTag(), stop, stop, ShowFrameTag()})});
    WalkSymbol(2);
    ASSERT_EQ(LayerNames(), (std::vector<std::string>{"Level 1", "ActionScript"}));
    const WalkedLayer& as = walked.layers[1];
    std::vector<uint32_t> spans;
    std::vector<size_t> counts;
    for (const WalkedFrame& f : as.frames) {
        spans.push_back(f.span);
        counts.push_back(f.entries.size());
    }
    // Key frames at 0, 2 and 3 give spans 2, 1 and 1; the last holds twice the first's entries
    // because it carries two scripts.
    EXPECT_EQ(spans, (std::vector<uint32_t>{2, 1, 1}));
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts[2], 2 * counts[0]);
    EXPECT_EQ(walked.tailValue, 4u);
}

TEST_F(SpritesTest, EachConversionCountsItsRepeatedProgressLinesOnce) {
    const Tag stop = DoActionTag({0x07, 0x00});
    std::vector<Tag> tags{RedSquareTag(1)};
    // Three sprites of two scripts each give six frame actions in all.
    for (uint16_t k = 0; k < 3; ++k) {
        tags.push_back(DefineSpriteTag(static_cast<uint16_t>(kSpriteId + k), 2,
                                       {PlaceObject2Tag(Place(1, 1)), stop, ShowFrameTag(), stop, ShowFrameTag()}));
    }
    // Counts occurrences of line, resuming one byte past each hit.
    const auto said = [this](const std::string& line) {
        size_t n = 0;
        for (size_t at = dlg.m_strLogText.find(line); at != std::string::npos; at = dlg.m_strLogText.find(line, at + 1)) ++n;
        return n;
    };
    ConvertMovie(tags);
    // Three sprites still log "adding sprite..." once, and the six frame actions appear as one
    // line ending in the count 6.
    EXPECT_EQ(said("\nadding sprite..."), 1u) << dlg.m_strLogText;
    EXPECT_EQ(said("\nadding sprite frame action... \xC3\x97" "6\n"), 1u) << dlg.m_strLogText;
    EXPECT_EQ(said("adding sprite frame action..."), 1u);
    // The next conversion's lines stand in a block of their own after the first one's.
    ConvertMovie(tags);
    // The log is not cleared between conversions, so the second conversion's counted line makes
    // two.
    EXPECT_EQ(said("\nadding sprite frame action... \xC3\x97" "6\n"), 2u) << dlg.m_strLogText;
}

// A sprite's page and layers are the streams the sprite before it used: after one whose action
// layer outgrew memory into its file, the next sprite's symbol is the one it has alone.
TEST_F(SpritesTest, ASpriteAfterALongOneIsStoredAsAlone) {
    const Tag stop = DoActionTag({0x07, 0x00});
    const Tag play = DoActionTag({0x06, 0x00});
    std::vector<Tag> longFrames{PlaceObject2Tag(Place(1, 1))};
    for (int f = 0; f < 3000; ++f) {
        longFrames.push_back(stop);
        longFrames.push_back(ShowFrameTag());
    }
    const Tag shortSprite = DefineSpriteTag(static_cast<uint16_t>(kSpriteId + 1), 2,
                                            {PlaceObject2Tag(Place(2, 1)), play, ShowFrameTag(), ShowFrameTag()});
    ConvertMovie({RedSquareTag(1), shortSprite});
    // The short sprite's stream when it is the only sprite, kept as the reference for the run with
    // the long sprite before it.
    const Bytes alone = streams.at("Symbol 2");
    ConvertMovie({RedSquareTag(1), DefineSpriteTag(kSpriteId, 3000, longFrames), shortSprite});
    // Symbol 2 is now the long sprite: one key frame per script, 3000 in its action layer.
    WalkSymbol(2);
    ASSERT_EQ(walked.layers.size(), 2u);
    EXPECT_EQ(walked.layers[1].frames.size(), 3000u) << "the long sprite's scripts";
    EXPECT_TRUE(streams.at("Symbol 3") == alone) << "the short sprite after the long one";
}

TEST_F(SpritesTest, DoActionOfOnlyEndAddsNothing) {
    // A DoAction body of only its End byte adds no ActionScript layer, leaving the same single
    // layer a plain sprite gets.
    ConvertMovie({RedSquareTag(1), DefineSpriteTag(kSpriteId, 1, {PlaceObject2Tag(Place(1, 1)), DoActionTag({0x00}), ShowFrameTag()})});
    WalkSymbol(2);
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"Level 1"}));
    EXPECT_EQ(walked.tailValue, 3u);
}

TEST_F(SpritesTest, ComponentActionsFillTheFirstFrame) {
    // The DoInitAction for sprite 10 comes before the sprite and fills frame 1 of its action
    // layer; the checks look only at the codes of the first and last entries.
    ConvertMovie({DoInitActionTag(kSpriteId, {0x07, 0x00}), DefineSpriteTag(kSpriteId, 1, {ShowFrameTag()})});
    WalkSymbol(1);
    ASSERT_EQ(LayerNames(), (std::vector<std::string>{"Layer 1", "ActionScript"}));
    ASSERT_EQ(walked.layers[1].frames.size(), 1u);
    const auto& entries = walked.layers[1].frames[0].entries;
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries.front().code, 57u);
    EXPECT_EQ(entries.back().code, 58u);
}

TEST_F(SpritesTest, WriteFailingInsideASpriteFailsAndKeepsTheOldFla) {
    // Every frame's script makes a key frame of well over a hundred bytes from a 4-byte tag:
    // the sprite's action layer outgrows any limit the movie itself stays under.
    std::vector<Tag> frames;
    for (int f = 0; f < 3000; ++f) {
        frames.push_back(DoActionTag({0x07, 0x00}));
        frames.push_back(ShowFrameTag());
    }
    SwfBuilder b;
    b.Add(DefineSpriteTag(kSpriteId, 3000, frames)).Add(ShowFrameTag()).Add(EndTag());
    const Bytes movie = b.Build();
    const std::string swf = Movie(movie);
    // The FLA starts with known text, so the final check can prove the failed conversion did not
    // replace it.
    ASSERT_TRUE(WriteWholeFile(Fla(), "the old document"));
    // Six tag bytes per frame keep the movie near 18,000 bytes, under the limit, while 3000 script
    // key frames of over a hundred bytes each pass it.
    const uint64_t limit = movie.size() + 4096;
    // The limit is set only in the child; the parent stays unlimited and learns the result from
    // the exit code.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit r{limit, limit};
        // Exit code 3 marks a setrlimit failure, apart from 1 for a wrong outcome or missing
        // message.
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(3);
        const ConvertStatus status = dlg.ConvertSwfToFla(swf, Fla());
        const bool said = dlg.m_strMessages.find("file error while writing") != std::string::npos;
        // _exit leaves the child without running exit handlers or the test framework's teardown.
        _exit(status.outcome == ConvertOutcome::Failed && said ? 0 : 1);
    }
    int wstatus = 0;
    ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 0);
    EXPECT_EQ(ReadWholeFile(Fla()), "the old document");
}

TEST_F(SpritesTest, ClassSpriteLeavesNoTrace) {
    // The class strip ran before the mask pass; its seam stands in for both here.
    dlg.m_driverServices.optimizeMaskLayers = [](CConverterDlg& d) {
        d.m_pClassSpriteIds = {kSpriteId};
        return TagStatus{};
    };
    ConvertMovie({DefineSpriteTag(kSpriteId, 1, {ShowFrameTag()})});
    // The marked sprite gets no library item, no sprite count, no symbol stream and no progress
    // line.
    EXPECT_EQ(dlg.m_libraryItems.size(), 0u);
    EXPECT_EQ(dlg.m_anElementCounts[kCountSprites], 0u);
    EXPECT_EQ(streams.count("Symbol 1"), 0u);
    EXPECT_EQ(dlg.m_strLogText.find("adding sprite"), std::string::npos);
}

}  // namespace
}  // namespace tarq::test
