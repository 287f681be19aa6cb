// A SWF 7 movie with frame scripts and clip actions, its byte code shaped as the authoring
// tool's compiler writes it, converted through the driver: the FLA's "Page 1" carries the
// scripts as action entries in the ActionScript layer and the clip actions in the movie-clip
// element, byte for byte as the entry table gives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../driver/driver_fixture.h"
#include "support/action_entry_bytes.h"
#include "support/avm1_assembler.h"
#include "support/compiled_frame_script.h"
#include "support/element_page_walker.h"

namespace tarq::test {
namespace {

namespace en = entry;

// Character id of the red square. The PlaceObject2 seam matches library items on it, and the
// walked clip element must report it as its id.
constexpr uint16_t kShapeId = 1;
constexpr uint32_t kEventLoad = 0x1;
constexpr uint32_t kEventRelease = 0x800;
constexpr uint32_t kEventKeyPress = 0x20000;
// Key code given to the release-or-key-press clip action; the converted handler must carry the
// same code.
constexpr uint8_t kKeyEnter = 13;

class FrameActionsEndToEnd : public DriverTest {};


TEST_F(FrameActionsEndToEnd, ScriptsAndClipActionsReachPageOne) {
    PlaceObject2 place;
    place.depth = 1;
    place.characterId = kShapeId;
    place.matrix = Matrix{std::nullopt, std::nullopt, 100, 200};
    // Two clip actions: one on load that traces "loaded" through a constant pool, and one on
    // release or key press of Enter that runs NextFrame. They come back below as a plain clip
    // handler and a button-style handler.
    place.clipActions = std::vector<ClipAction>{
        {kEventLoad, std::nullopt, Avm1("ConstantPool \"loaded\"\nPush c:0\nTrace")},
        {kEventRelease | kEventKeyPress, kKeyEnter, Avm1("NextFrame")},
    };
    SwfBuilder b;
    // Six frames, one per ShowFrame tag. Frame 3 holds two DoAction tags, "Stop" and the "three"
    // script, which end up together as frame three's three entries.
    b.Version(7).FrameCount(6);
    b.Add(RedSquareTag(kShapeId))
        .Add(PlaceObject2Tag(place))
        .Add(DoActionTag(Avm1(kCompiledFrameScript)))
        .Add(ShowFrameTag())
        .Add(ShowFrameTag())
        .Add(DoActionTag(Avm1("Stop")))
        .Add(DoActionTag(Avm1("ConstantPool \"three\"\nPush c:0\nTrace\nPlay")))
        .Add(ShowFrameTag())
        .Add(DoActionTag({0x00}))
        .Add(ShowFrameTag())
        .Add(DoActionTag(Avm1(kCompiledLoopsScript)))
        .Add(ShowFrameTag())
        .Add(DoActionTag(Avm1(kCompiledScopesScript)))
        .Add(ShowFrameTag())
        .Add(EndTag());

    // A placed shape becomes a movie clip only through the sprites' conversion, which is not
    // here: this seam marks the shape's item as one right before it is placed.
    dlg.m_tagHandlerOverrides[static_cast<size_t>(DispatchRow::PlaceObject2)] = [](CConverterDlg& d, TagContext& tag) {
        // Every library item with the shape's id becomes a movie clip, not only the first one.
        // Delegating to HandlePlaceObject2 afterwards leaves the rest of the placement to the
        // normal handler.
        for (uint32_t i = 0; i < d.m_libraryItems.size(); ++i) {
            if (d.m_libraryItems[i].wCharacterId == kShapeId) d.m_libraryItems[i].kind = LibraryItemKind::MovieClip;
        }
        return d.HandlePlaceObject2(tag);
    };

    const ConvertStatus st = Convert(b.Build());
    ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
    // An empty string means the written FLA passed every Compound File check.
    EXPECT_EQ(CompoundFileProblems(Fla()), "");
    const Streams streams = ReadStreams(Fla());
    ASSERT_EQ(streams.count("Page 1"), 1u);
    // Copied into a std::string so the expected entry sequences can be searched for with find.
    const std::string page(streams.at("Page 1").begin(), streams.at("Page 1").end());

    // Fifteen entries, matching the U32(15) count searched for below and the entry count the
    // walker reports for the first key frame.
    const std::string frameOne =
        en::WithText(39, 0, "score = 10") + en::WithText(15, 0, "score > 5") + en::Trace("high", 0) +
        en::WithText(17, 0, "score == 5") + en::Trace("five", 0) + en::Code(16) + en::Code(2) + en::Code(18) +
        en::WithText(15, 0, "(a && b) || !c") + en::Code(1) + en::Code(18) +
        en::Trace("score > 7 ? \"big\" : \"small\"", 1) + en::WithText(41, 1, "f(1, \"x\")") +
        en::WithText(41, 1, "o.m(n)") + en::Trace("new Foo(1, [2, 3], {k:4})", 1);
    const std::string frameThree = en::Code(2) + en::Trace("three", 0) + en::Code(1);
    // Bytes that close each script frame, searched for directly after its last entry so that no
    // extra entry can slip in before them.
    const std::string scriptEnd = std::string(21, '\0') + '\x01' + std::string(11, '\0');
    // Each key frame: the entry count, exactly its entries, the script frame's end.
    EXPECT_NE(page.find(en::U32(15) + frameOne + scriptEnd), std::string::npos);
    EXPECT_NE(page.find(en::U32(3) + frameThree + scriptEnd), std::string::npos);
    using en::Code;
    using en::Text;
    using en::U32;
    using en::WithText;
    // Built from raw U32 and Text pieces where an entry carries more fields than one code and one
    // text. The walker counts 30 entries here.
    const std::string frameFive =
        U32(37) + U32(0) + Text("add") + Text("a, b") + WithText(40, 0, "(a + b)") + Code(38) +
        WithText(39, 0, "i = 0") + WithText(20, 0, "i < 3") + WithText(41, 1, "i++") + Code(21) + Code(42) +
        WithText(41, 1, "i--") + WithText(43, 0, "i > 0") + WithText(53, 0, "i") + WithText(55, 0, "0") + U32(0) +
        en::Trace("zero", 0) + Code(46) + WithText(55, 0, "1") + U32(0) + en::Trace("one", 0) + Code(46) +
        WithText(56, 0, "") + U32(1) + en::Trace("other", 0) + Code(54) + U32(47) + U32(1) + Text("var k") +
        Text("o") + en::Trace("k", 1) + Code(48) + WithText(50, 0, "o") + U32(1) + WithText(41, 1, "x = 1") +
        Code(51) + WithText(41, 1, "total += 5") + WithText(41, 1, "o.count++") +
        WithText(41, 1, "o.name = \"n\"") + WithText(41, 1, "_alpha = 50");
    // The register-backed local is shown as Register_2_ both in its declaration and in the
    // returned expression.
    const std::string frameSix =
        U32(37) + U32(0) + Text("g") + Text("p") + WithText(41, 1, "var Register_2_ = p * 2") +
        WithText(40, 0, "Register_2_") + Code(38) + U32(60) + U32(0) + Text("o") + Text("m") + Text("v") +
        en::Trace("v", 1) + Code(61) +
        WithText(41, 1, "try { risky(); } catch ( e ) { trace(e); }  finally { done(); }");
    EXPECT_NE(page.find(en::U32(30) + frameFive + scriptEnd), std::string::npos);
    EXPECT_NE(page.find(en::U32(8) + frameSix + scriptEnd), std::string::npos);

    // WalkAndNumber fills walked.layers and walker.elements, which are checked below. A failed
    // walk stops the test and reports walker.Error().
    ElementPageWalker walker(page);
    WalkedPage walked;
    ASSERT_TRUE(walker.WalkAndNumber(walked)) << walker.Error();
    const WalkedLayer* scripts = nullptr;
    // If several layers were named ActionScript, the last one would be the one checked.
    for (const WalkedLayer& layer : walked.layers) {
        if (layer.name == "ActionScript") scripts = &layer;
    }
    ASSERT_NE(scripts, nullptr);
    // Frame 4's End-only script starts no key frame: frames 1-2, 3-4, 5 and 6.
    ASSERT_EQ(scripts->frames.size(), 4u);
    // The spans 2, 2, 1 and 1 add up to the six frames of the movie. Frame 2 has no script and
    // stays inside frame 1's span.
    EXPECT_EQ(scripts->frames[0].span, 2u);
    EXPECT_EQ(scripts->frames[1].span, 2u);
    EXPECT_EQ(scripts->frames[2].span, 1u);
    EXPECT_EQ(scripts->frames[3].span, 1u);
    EXPECT_TRUE(scripts->frames[0].script);
    EXPECT_EQ(scripts->frames[0].entries.size(), 15u);
    EXPECT_EQ(scripts->frames[1].entries.size(), 3u);
    EXPECT_EQ(scripts->frames[2].entries.size(), 30u);
    EXPECT_EQ(scripts->frames[3].entries.size(), 8u);

    // The single PlaceObject2 gives the page its only element, the clip that the seam turned into
    // a movie clip.
    ASSERT_EQ(walker.elements.size(), 1u);
    const WalkedElement& clip = walker.elements[0];
    EXPECT_EQ(clip.className, "CPicSprite");
    EXPECT_EQ(clip.id, kShapeId);
    // Both handlers, in placement order, inside one clip block, compared byte for byte with what
    // the element stores.
    const std::string block = en::ClipBlock(
        6, en::ClipHandler(kEventLoad, en::Trace("loaded", 0)) + en::ButtonHandler(0x82, kKeyEnter, en::Goto(3)));
    EXPECT_EQ(clip.clipActions.bytes, block);
    ASSERT_EQ(clip.clipActions.handlers.size(), 2u);
    // The second handler, made from release or key press, is button-style and keeps the Enter key
    // code.
    EXPECT_TRUE(clip.clipActions.handlers[1].buttonStyle);
    EXPECT_EQ(clip.clipActions.handlers[1].keyCode, kKeyEnter);
}

}  // namespace
}  // namespace tarq::test
