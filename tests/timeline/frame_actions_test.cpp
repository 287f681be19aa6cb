// Clip-action blocks of placements and frame scripts of the main timeline: the block bytes a
// PlaceObject2 leaves in its row, the key frames DoAction tags give the ActionScript layer, and
// hostile action bytes that must end cleanly.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../driver/driver_fixture.h"
#include "support/action_entry_bytes.h"
#include "support/avm1_assembler.h"
#include "support/component_init.h"
#include "support/element_page_walker.h"

namespace tarq::test {
namespace {

namespace en = entry;

// Event bits of clip-action records as the cases use them: the expected blocks turn kRelease |
// kKeyPress into a button handler of kind 0x82 and kKeyPress alone into 0x80, while kLoad and
// kEnterFrame stay clip handlers.
constexpr uint32_t kLoad = 0x1;
constexpr uint32_t kEnterFrame = 0x2;
constexpr uint32_t kInitialize = 0x200;
constexpr uint32_t kRelease = 0x800;
constexpr uint32_t kKeyPress = 0x20000;

// Each test places character 10 at depth 1 of a freshly begun main timeline and compares the bytes
// the row keeps for its clip actions.
class ClipActionsTest : public DriverTest {
protected:
    ClipActionsTest() {
        // Item 10 is registered as a movie clip, so every placement of character 10 here places a
        // clip that can carry clip actions.
        dlg.AddLibraryItem(10, LibraryItemKind::MovieClip);
        dlg.m_bySwfVersion = 6;
        dlg.BeginMainTimeline();
    }

    // The block the row keeps after one PlaceObject2 with these bytes.
    std::string BlockOf(const Bytes& body) {
        // Beginning the timeline again on every call means depth 1 holds only this tag's
        // placement, which lets one test call BlockOf several times and see each instance on its
        // own.
        dlg.BeginMainTimeline();
        TagContext tag;
        tag.code = tag_code::kPlaceObject2;
        tag.length = static_cast<uint32_t>(body.size());
        tag.body = BodyReader(std::span<const uint8_t>(body.data(), body.size()));
        // The handler must report success even for the hostile bodies below; any failure shows up
        // in the returned block.
        EXPECT_TRUE(dlg.HandlePlaceObject2(tag));
        const DepthRow* row = dlg.m_mainTimeline.FindDepth(1);
        // "no row" can never equal a real block, and at 6 bytes it is shorter than kEmptyBlock, so
        // the fuzz loop's size check also catches a missing row.
        if (!row || row->nLastFrame < 0) return "no row";
        const auto& bytes = row->Current().pClipActions;
        return std::string(bytes.begin(), bytes.end());
    }

    // The version goes to both the dialog and the tag encoder, because the event field is 16 bits
    // wide under SWF 5 and 32 bits under SWF 6.
    std::string BlockOf(const std::vector<ClipAction>& actions, uint8_t version = 6) {
        PlaceObject2 p;
        p.depth = 1;
        p.characterId = 10;
        p.clipActions = actions;
        dlg.m_bySwfVersion = version;
        return BlockOf(PlaceObject2Tag(p, version).body);
    }
};

// Twenty zero bytes: what the row keeps when the placement has clip actions but none of them
// yields a handler, as with an End-only load handler, an initialisation record without a
// component, or a record cut inside its size field.
const std::string kEmptyBlock(20, '\0');

TEST_F(ClipActionsTest, BlocksByHandlerKind) {
    const Bytes traceHi = Avm1("Push \"hi\"\nTrace");
    // A lone End action: a handler with no actions at all.
    const Bytes end = {0x00};
    struct Case {
        const char* name;
        std::vector<ClipAction> actions;
        uint8_t version;
        std::string block;
    } cases[] = {
        {"a load handler with only its End", {{kLoad, std::nullopt, end}}, 6, kEmptyBlock},
        {"release and key press", {{kRelease | kKeyPress, 'A', Avm1("Play")}}, 6,
         en::ClipBlock(3, en::ButtonHandler(0x82, 'A', en::Code(1)))},
        {"key press, then enterFrame with its own kind",
         {{kKeyPress, 'B', Avm1("Stop")}, {kEnterFrame, std::nullopt, traceHi}}, 6,
         en::ClipBlock(6, en::ButtonHandler(0x80, 'B', en::Code(2)) + en::ClipHandler(kEnterFrame, en::Trace("hi", 0)))},
        {"an empty handler beside one with actions stays",
         {{kLoad, std::nullopt, end}, {kEnterFrame, std::nullopt, Avm1("Play")}}, 6,
         en::ClipBlock(5, en::ClipHandler(kLoad, "") + en::ClipHandler(kEnterFrame, en::Code(1)))},
        {"SWF 5 events are 16 bits", {{kEnterFrame, std::nullopt, traceHi}}, 5,
         en::ClipBlock(3, en::ClipHandler(kEnterFrame, en::Trace("hi", 0)))},
        {"an initialisation record without a component writes nothing",
         {{kInitialize, std::nullopt, Avm1("Play")}}, 6, kEmptyBlock},
        {"nor beside a handler", {{kInitialize, std::nullopt, Avm1("Play")}, {kLoad, std::nullopt, Avm1("Stop")}}, 6,
         en::ClipBlock(3, en::ClipHandler(kLoad, en::Code(2)))},
    };
    // Each mismatch is reported with the case's name, so one bad case does not hide the others.
    for (const auto& c : cases) {
        EXPECT_EQ(BlockOf(c.actions, c.version), c.block) << c.name;
    }
}

TEST_F(ClipActionsTest, ComponentInstanceWritesNoHandler) {
    // Registering sprite 10 as a component turns the kInitialize record into parameters instead of
    // a handler; both the vector and its count are set.
    ComponentActionEntry component;
    component.wSpriteId = 10;
    dlg.m_pComponentActions = {component};
    dlg.m_nComponentActions = 1;
    const std::string block = BlockOf({{kInitialize, std::nullopt, Avm1("Push \"label\", \"Go\"\nSetVariable")},
                                       {kLoad, std::nullopt, Avm1("Play")}});
    EXPECT_EQ(block, en::ClipBlock(3, en::ClipHandler(kLoad, en::Code(1))));
    EXPECT_EQ(dlg.m_wComponentIndex, 0xFFFF);
    EXPECT_FALSE(dlg.m_decompiler.ComponentMode());
    const auto& params = dlg.m_mainTimeline.FindDepth(1)->Current().pComponentParams;
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0].name, "label");
    EXPECT_EQ(params[0].kind, 5);
    ASSERT_EQ(params[0].values.size(), 1u);
    EXPECT_EQ(params[0].values[0].first, "Go");
}

// Plain mirror of PendingLiteral, so expected parameter lists can be written as braced literals
// and compared whole.
struct Param {
    uint16_t kind;
    uint32_t pairFlag;
    std::vector<std::pair<std::string, std::string>> values;
    std::string name;
};

// Copies kind, pair flag, name and each value's first and second, in order, so the comparison also
// checks the parameters' order.
std::vector<Param> Params(const std::vector<PendingLiteral>& literals) {
    std::vector<Param> out;
    for (const PendingLiteral& p : literals) {
        Param q{p.kind, p.pairFlag, {}, p.name};
        for (const PendingValue& v : p.values) q.values.emplace_back(v.first, v.second);
        out.push_back(q);
    }
    return out;
}

// All four fields must match; because it sits in Param's namespace, the std::vector comparisons
// below find it.
bool operator==(const Param& a, const Param& b) {
    return a.kind == b.kind && a.pairFlag == b.pairFlag && a.values == b.values && a.name == b.name;
}

TEST_F(ClipActionsTest, ComponentParametersInOrder) {
    ComponentActionEntry component;
    component.wSpriteId = 10;
    dlg.m_pComponentActions = {component};
    dlg.m_nComponentActions = 1;
    // The script from component_init.h must yield exactly the five parameters listed below, in
    // that order.
    BlockOf({{kInitialize, std::nullopt, Avm1(kComponentInit)}});
    const std::vector<Param> expected = {
        {5, 0, {{"Go", ""}}, "label"},
        {2, 0, {{"a", ""}, {"b", ""}}, "items"},
        {3, 1, {{"k", "4"}}, "opts"},
        {7, 0, {{"true", ""}}, "on"},
        {6, 0, {{"7", ""}}, "n"},
    };
    EXPECT_TRUE(Params(dlg.m_mainTimeline.FindDepth(1)->Current().pComponentParams) == expected);
    // The component entry receives the same list and count as the instance that set it.
    EXPECT_TRUE(Params(dlg.m_pComponentActions[0].pParams) == expected);
    EXPECT_EQ(dlg.m_pComponentActions[0].nParams, 5u);

    // A second instance keeps its own; the component keeps the first instance's.
    BlockOf({{kInitialize, std::nullopt, Avm1("Push \"label\", \"Stop\"\nSetVariable")}});
    const std::vector<Param> second = {{5, 0, {{"Stop", ""}}, "label"}};
    EXPECT_TRUE(Params(dlg.m_mainTimeline.FindDepth(1)->Current().pComponentParams) == second);
    EXPECT_TRUE(Params(dlg.m_pComponentActions[0].pParams) == expected);

    // A member of another object is no element of the last parameter.
    BlockOf({{kInitialize, std::nullopt, Avm1("Push \"p\", \"x\"\nSetVariable\nPush \"o\"\nGetVariable\nPush \"a\", 1\nSetMember")}});
    // SetMember on "o" is not an element of the last parameter "p", so "p" keeps just "x".
    const std::vector<Param> plain = {{5, 0, {{"x", ""}}, "p"}};
    EXPECT_TRUE(Params(dlg.m_mainTimeline.FindDepth(1)->Current().pComponentParams) == plain);
}

TEST_F(ClipActionsTest, ComponentParametersBeyondFiveHundredTwelve) {
    ComponentActionEntry component;
    component.wSpriteId = 10;
    dlg.m_pComponentActions = {component};
    dlg.m_nComponentActions = 1;
    std::string code;
    // 600 scalar parameters p0 to p599, each pushed as a name and a number and stored by
    // SetVariable.
    for (int k = 0; k < 600; ++k) code += "Push \"p" + std::to_string(k) + "\", " + std::to_string(k) + "\nSetVariable\n";
    // "list" starts as an array built from a count of 0, so it has no elements yet.
    code += "Push \"list\", 0\nInitArray\nSetVariable\n";
    // 600 SetMember calls on "list" store "e0" to "e599" at indexes 0 to 599.
    for (int k = 0; k < 600; ++k) code += "Push \"list\"\nGetVariable\nPush " + std::to_string(k) + ", \"e" + std::to_string(k) + "\"\nSetMember\n";
    BlockOf({{kInitialize, std::nullopt, Avm1(code)}});
    const auto& params = dlg.m_mainTimeline.FindDepth(1)->Current().pComponentParams;
    // 600 scalars plus "list" make 601 parameters, well past the 512 in the test's name.
    ASSERT_EQ(params.size(), 601u);
    EXPECT_EQ(params[599].name, "p599");
    EXPECT_EQ(params[599].values[0].first, "599");
    ASSERT_EQ(params[600].values.size(), 600u);
    EXPECT_EQ(params[600].values[599].first, "e599");
}

// Most key frames place without clip actions: they keep no block of their own, and the element
// record writes the empty one for them (a placement with actions keeps its block, as above).
TEST_F(ClipActionsTest, APlacementWithoutClipActionsKeepsNoBlock) {
    PlaceObject2 p;
    p.depth = 1;
    p.characterId = 10;
    // Without clip actions the row keeps an empty string, not kEmptyBlock.
    EXPECT_EQ(BlockOf(PlaceObject2Tag(p).body), "");
}

TEST_F(ClipActionsTest, HostileRecordsEndInsideTheTag) {
    PlaceObject2 p;
    p.depth = 1;
    p.characterId = 10;
    // The body without clip actions; its length marks where the clip-action bytes begin, for the
    // hand-made records and for the mutations.
    const Bytes fixed = PlaceObject2Tag(p).body;
    auto body = [&](const Bytes& clipActions) {
        Bytes b = fixed;
        // Sets the top bit of the PlaceObject2 flags byte, the has-clip-actions flag, so the
        // handler goes on to read the appended bytes.
        b[0] |= 0x80;
        b.insert(b.end(), clipActions.begin(), clipActions.end());
        return b;
    };
    // Two reserved bytes, then the 32-bit union of all events, little-endian, here 2 (enterFrame);
    // each record after it starts with its own 4-byte flags and 4-byte size.
    const Bytes head = {0, 0, 0x02, 0, 0, 0};
    auto with = [&](const Bytes& rest) {
        Bytes b = head;
        b.insert(b.end(), rest.begin(), rest.end());
        return body(b);
    };
    // enterFrame, a size of 1000, and only Play and End behind it.
    EXPECT_EQ(BlockOf(with({0x02, 0, 0, 0, 0xE8, 0x03, 0, 0, 0x06, 0x00})),
              en::ClipBlock(3, en::ClipHandler(kEnterFrame, en::Code(1))));
    // The record claims 1000 bytes but only Play and End follow, so Play is kept up to the tag's
    // end and the log notes the overrun.
    EXPECT_NE(dlg.m_strLogText.find("runs past its tag"), std::string::npos);
    // Key press with the largest size: the key byte and nothing more.
    EXPECT_EQ(BlockOf(with({0x00, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 'K', 0x07})),
              en::ClipBlock(3, en::ButtonHandler(0x80, 'K', en::Code(2))));
    // A record cut inside its size field.
    EXPECT_EQ(BlockOf(with({0x02, 0, 0, 0, 0x05, 0x00, 0x00})), kEmptyBlock);
    // Only three of the size field's four bytes are present, so no handler is kept and the log
    // says the record was cut short.
    EXPECT_NE(dlg.m_strLogText.find("cut short"), std::string::npos);
    // The end flag stops the reading, whatever follows it.
    EXPECT_EQ(BlockOf(with({0x02, 0, 0, 0, 2, 0, 0, 0, 0x06, 0x00, 0, 0, 0, 0, 0x02, 0, 0, 0, 2, 0, 0, 0, 0x07, 0x00})),
              en::ClipBlock(3, en::ClipHandler(kEnterFrame, en::Code(1))));
    // Too short for any record, or for the head itself.
    EXPECT_EQ(BlockOf(with({0x02, 0, 0, 0, 1, 0})), kEmptyBlock);
    // Two bytes cannot hold the head's 4-byte event union, so only the empty block remains.
    EXPECT_EQ(BlockOf(body({0, 0})), kEmptyBlock);

    // Mutants of a real block: every one ends, and keeps at least the empty block.
    PlaceObject2 real = p;
    // Seed with a key-press handler (key 13) and an enterFrame handler with a forward If, so
    // mutations land in sizes, key codes and branch offsets.
    real.clipActions = std::vector<ClipAction>{{kRelease | kKeyPress, 13, Avm1("Push \"x\"\nTrace\nNextFrame")},
                                               {kEnterFrame, std::nullopt, Avm1("Push 1\nNot\nIf e\nPlay\ne:\nStop")}};
    const Bytes seed = PlaceObject2Tag(real).body;
    // A fixed seed keeps the 1500 mutants the same on every run, so a failing round number can be
    // replayed.
    std::mt19937 random(112);
    for (int round = 0; round < 1500; ++round) {
        Bytes mutant = seed;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // Edits fall only after fixed.size(), so the fixed placement fields stay valid and
            // only clip-action bytes change; the range is never empty because the seed has clip
            // actions.
            const size_t at = fixed.size() + random() % (mutant.size() - fixed.size());
            mutant[at] = static_cast<uint8_t>(random());
        }
        // One round in three also cuts the body somewhere inside the clip actions, never into the
        // fixed part.
        if (random() % 3 == 0) mutant.resize(fixed.size() + random() % (mutant.size() - fixed.size()));
        const std::string block = BlockOf(mutant);
        // Neither "" nor "no row" passes this size check, so every mutant must still place the
        // clip and keep at least the empty block.
        ASSERT_GE(block.size(), kEmptyBlock.size()) << round;
    }
}

// The ActionScript layer of a converted movie, walked from the page.
struct ScriptLayer {
    // Set only when a layer named "ActionScript" is found on the page.
    bool present = false;
    // Span of each key frame of that layer, in page order.
    std::vector<uint32_t> spans;
    // Number of entries of each key frame, parallel to spans.
    std::vector<size_t> entries;
    // The conversion cause, the Compound File problems and the walker's error, in that order;
    // empty when all pass.
    std::string error;
};

class FrameScriptsTest : public DriverTest {
protected:
    // `container`: also run the Compound File checks on the file.
    ScriptLayer Layer(const Bytes& movie, bool container = true) {
        ScriptLayer out;
        const ConvertStatus st = Convert(movie);
        // When the movie is not converted, the cause is the only result, and present stays false.
        if (st.outcome != ConvertOutcome::Converted) {
            out.error = "not converted: " + st.cause;
            return out;
        }
        // Assigns rather than appends, which is safe because error is still empty at this point.
        if (container) out.error = CompoundFileProblems(Fla());
        const Streams streams = ReadStreams(Fla());
        // Without "Page 1" the layer counts as absent and error keeps only the Compound File
        // result.
        if (streams.count("Page 1") == 0) return out;
        const std::string page(streams.at("Page 1").begin(), streams.at("Page 1").end());
        ElementPageWalker walker(page);
        WalkedPage walked;
        if (!walker.WalkAndNumber(walked)) out.error += walker.Error();
        // If more than one layer is named "ActionScript", their frames are joined in walk order.
        for (const WalkedLayer& layer : walked.layers) {
            if (layer.name != "ActionScript") continue;
            out.present = true;
            for (const WalkedFrame& f : layer.frames) {
                out.spans.push_back(f.span);
                out.entries.push_back(f.entries.size());
            }
        }
        return out;
    }
};

TEST_F(FrameScriptsTest, KeyFramesOfTheActionScriptLayer) {
    const Tag play = DoActionTag(Avm1("Play"));
    const Tag stopAndTrace = DoActionTag(Avm1("Stop\nPush \"s\"\nTrace"));
    // spans and entries list the ActionScript layer's key frames; in the two-script case, frame 0
    // is an empty key frame and frame 1 holds both scripts with 3 entries between them.
    struct Case {
        const char* name;
        std::vector<Tag> tags;
        bool present;
        std::vector<uint32_t> spans;
        std::vector<size_t> entries;
    } cases[] = {
        {"a script of frame 0 goes into the first frame", {play, ShowFrameTag(), ShowFrameTag(), ShowFrameTag()}, true, {2}, {1}},
        {"two scripts of one frame share its key frame", {ShowFrameTag(), play, stopAndTrace, ShowFrameTag(), ShowFrameTag()}, true,
         {1, 1}, {0, 3}},
        {"an End-only script adds nothing", {DoActionTag({0x00}), ShowFrameTag()}, false, {}, {}},
        {"an empty DoAction adds nothing", {RawTag(tag_code::kDoAction, {}), ShowFrameTag()}, false, {}, {}},
        {"an End-only script does not mark its frame",
         {ShowFrameTag(), play, ShowFrameTag(), DoActionTag({0x00}), ShowFrameTag(), ShowFrameTag()}, true, {1, 2}, {0, 1}},
    };
    for (const auto& c : cases) {
        SwfBuilder b;
        for (const Tag& t : c.tags) b.Add(t);
        // Each case lists only its own tags; the End tag is always added here.
        b.Add(EndTag());
        const ScriptLayer layer = Layer(b.Build());
        // An empty error means the movie converted, passed the Compound File checks and its page
        // walked to the end.
        EXPECT_EQ(layer.error, "") << c.name;
        EXPECT_EQ(layer.present, c.present) << c.name;
        EXPECT_EQ(layer.spans, c.spans) << c.name;
        EXPECT_EQ(layer.entries, c.entries) << c.name;
    }
}

TEST_F(FrameScriptsTest, FrameActionsOptionOffLeavesNoLayer) {
    // With the option off, even a Play script leaves no ActionScript layer.
    dlg.m_bOptionFrameActions = 0;
    SwfBuilder b;
    b.Add(DoActionTag(Avm1("Play"))).Add(ShowFrameTag()).Add(EndTag());
    const ScriptLayer layer = Layer(b.Build());
    EXPECT_EQ(layer.error, "");
    EXPECT_FALSE(layer.present);
}

TEST_F(FrameScriptsTest, CutAndGarbageScriptsEndCleanly) {
    const Bytes whole = Avm1("ConstantPool \"a\", \"b\"\nPush c:0\nGetVariable\nNot\nIf e\nPush c:1\nTrace\ne:\nPlay");
    std::vector<Bytes> scripts;
    // Prefixes of 1, 4, 7 and so on bytes cut the script inside the pool, the Push, the If and its
    // target; each prefix starts with the ConstantPool code and never with End.
    for (size_t n = 1; n < whole.size(); n += 3) scripts.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    scripts.push_back({0x96, 0xFF, 0xFF, 0x07});              // a Push whose length runs far past the tag
    scripts.push_back({0x9D, 0x02, 0x00, 0x00, 0x80, 0x06});  // an If far backwards, no End
    scripts.push_back({0x88, 0x05, 0x00, 0xFF, 0xFF, 0x61, 0x00, 0x00});  // a pool counting 65535 strings
    // A fixed seed makes the eight junk scripts the same on every run.
    std::mt19937 random(12);
    for (int k = 0; k < 8; ++k) {
        Bytes junk(40);
        for (auto& byte : junk) byte = static_cast<uint8_t>(random());
        junk[0] |= 1;  // not an End, so the script is taken
        scripts.push_back(junk);
    }
    for (const Bytes& script : scripts) {
        SwfBuilder b;
        b.Add(DoActionTag(script)).Add(ShowFrameTag()).Add(EndTag());
        // The Compound File checks are skipped here; conversion and the page walk must still
        // succeed.
        const ScriptLayer layer = Layer(b.Build(), false);
        EXPECT_EQ(layer.error, "") << script.size();
        // None of these scripts is End-only, so each must still produce the layer.
        EXPECT_TRUE(layer.present);
    }
}

// A script whose text passes the decompiler's budget keeps what came before the stop, and the
// messages say which frame script was cut: the main timeline's and a sprite's.
TEST_F(FrameScriptsTest, ScriptsCutByTheTextBudgetAreSaidWithTheirPlace) {
    // Each round doubles the register's text.
    std::string doubling = "Push \"x\"\nGetVariable\nStoreRegister 0\nPop\n";
    // Each of the 40 rounds doubles the register's text, so it soon passes the 1 << 20 budget set
    // below.
    for (int k = 0; k < 40; ++k) doubling += "Push r:0, r:0\nAdd2\nStoreRegister 0\n";
    doubling += "Trace";
    const Tag cut = DoActionTag(Avm1(doubling));
    const Tag whole = DoActionTag(Avm1("Push \"s\"\nTrace"));
    // 1 << 20 is the 1048576 bytes quoted in the expected messages.
    dlg.m_decompiler.SetWorkBudget(0, 1 << 20);
    struct Case {
        const char* name;
        std::vector<Tag> tags;
        std::string messages;
    };
    // Frames are counted from 1: the cut script follows two ShowFrames on the main timeline (frame
    // 3) and one ShowFrame inside sprite 9 (frame 2); the whole script before it adds no message.
    const Case cases[] = {
        {"within the budget", {whole, ShowFrameTag()}, ""},
        {"main timeline", {ShowFrameTag(), ShowFrameTag(), whole, cut, ShowFrameTag()},
         "frame script of frame 3 of the main timeline cut short: its decompiled text passed 1048576 bytes\n"},
        {"sprite", {DefineSpriteTag(9, 2, {ShowFrameTag(), cut, ShowFrameTag(), EndTag()}), ShowFrameTag()},
         "frame script of frame 2 of sprite 9 cut short: its decompiled text passed 1048576 bytes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwfBuilder b;
        for (const Tag& t : c.tags) b.Add(t);
        ASSERT_EQ(Convert(b.Add(EndTag()).Build()).outcome, ConvertOutcome::Converted);
        // The messages are compared whole, so the case within the budget must leave none.
        EXPECT_EQ(dlg.m_strMessages, c.messages);
    }
}

TEST_F(FrameScriptsTest, EndOnlyBodyLeavesTheFrameUnmarked) {
    // Cleared first, so the check below shows the End-only body did not set the flag.
    dlg.m_run.bFrameHasScript = 0;
    const Bytes end = {0x00};
    TagContext tag;
    tag.code = tag_code::kDoAction;
    tag.length = 1;
    tag.body = BodyReader(std::span<const uint8_t>(end.data(), end.size()));
    // A body that is only End is accepted but does not mark the frame as scripted and does not
    // mark the main action layer as used.
    EXPECT_TRUE(dlg.HandleDoAction(tag));
    EXPECT_EQ(dlg.m_run.bFrameHasScript, 0);
    EXPECT_EQ(dlg.m_run.bMainActionLayerUsed, 0);
}

}  // namespace
}  // namespace tarq::test
