// Wrapper symbols through a whole conversion: a movie whose mask holds a nested mask the mask
// pass already resolved. The FLA passes the Compound File checks, its streams are read by the page walker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../driver/driver_fixture.h"
#include "fla/action_records.h"
#include "fla/le_bytes.h"
#include "support/element_page_walker.h"

namespace tarq::test {
namespace {

constexpr uint16_t kWrapperId = 0x9999;
constexpr uint16_t kClipId = 20;

PlaceObject2 Place(uint16_t depth, uint16_t id, std::optional<uint16_t> clipDepth = std::nullopt) {
    PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.clipDepth = clipDepth;
    return p;
}

// A well-formed block of about `atLeast` bytes: one load handler of comment statements.
std::vector<uint8_t> ClipActionBlockOf(size_t atLeast) {
    std::string entries;
    uint32_t count = 0;
    while (entries.size() < atLeast) {
        ActionRecord r;
        r.head = {28, 0};
        r.T[0] = std::string(200, static_cast<char>('a' + count % 26));
        entries += BuildActionEntry(r).value_or("");
        ++count;
    }
    std::string out(16, '\0');
    AppendLe32(out, count + 2);
    AppendLe32(out, 13);
    AppendLe32(out, 0);
    AppendLe32(out, 1);  // load
    out += entries;
    AppendLe32(out, 14);
    return {out.begin(), out.end()};
}

class WrapperEndToEndTest : public DriverTest {
protected:
    WrapperEndToEndTest() {
        // The mask pass would rewrite the clip depths; the movie gives them as it would leave them.
        dlg.m_driverServices.optimizeMaskLayers = [](CConverterDlg&) { return TagStatus{}; };
    }

    // Registers a DefineSprite as a movie clip with a stored page of its own, as the sprite
    // block will.
    void SpritesAsMovieClips() {
        dlg.m_tagHandlerOverrides[static_cast<size_t>(DispatchRow::Sprite)] = [](CConverterDlg& d, TagContext& tag) {
            tag.body.Seek(0);
            if (tag.body.Remaining() < 2) return TagStatus::Fail("sprite without id");
            const uint16_t id = tag.body.U16();
            const StoreResult stored = d.m_storage.StoreStream(StreamKind::Symbol, ConvertShapeFake::Page());
            if (!stored.status) return TagStatus::Fail(stored.status.reason);
            d.StoreLibraryItem(d.AddLibraryItem(id, LibraryItemKind::MovieClip), stored);
            return TagStatus{};
        };
    }

    // Shapes 1 to 3; a mask at depth 1 clipping to 6, a nested mask at depth 3 over two depths
    // (as the mask pass resolves it), a shape at depth 4; two frames.
    static SwfBuilder NestedMaskMovie() {
        SwfBuilder b;
        b.FrameCount(2).Add(SetBackgroundColorTag(1, 2, 3));
        for (uint16_t id : {1, 2, 3}) b.Add(RedSquareTag(id));
        b.Add(PlaceObject2Tag(Place(1, 1, 6)))
            .Add(PlaceObject2Tag(Place(3, 2, 0x8002)))
            .Add(PlaceObject2Tag(Place(4, 3)))
            .Add(ShowFrameTag())
            .Add(ShowFrameTag())
            .Add(EndTag());
        return b;
    }
};

TEST_F(WrapperEndToEndTest, NestedMaskBecomesAStoredMovieClipSymbol) {
    const ConvertStatus st = Convert(NestedMaskMovie().Build());
    ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
    EXPECT_EQ(CompoundFileProblems(Fla()), "");
    // The three shapes are "Symbol 1" to "Symbol 3"; the wrapper comes next.
    ASSERT_GE(dlg.m_libraryItems.size(), 4u);
    EXPECT_EQ(dlg.m_libraryItems[3].wCharacterId, kWrapperId);
    EXPECT_EQ(dlg.m_libraryItems[3].kind, LibraryItemKind::MovieClip);
    EXPECT_EQ(dlg.m_libraryItems[3].wSymbolNumber, 4);

    const Streams streams = ReadStreams(Fla());
    ASSERT_EQ(streams.count("Symbol 4"), 1u);
    ASSERT_EQ(streams.count("Page 1"), 1u);
    const Bytes& symbol = streams.at("Symbol 4");
    const std::string wrapper(symbol.begin(), symbol.end());
    ElementPageWalker inner(wrapper);
    WalkedPage walkedInner;
    ASSERT_TRUE(inner.WalkAndNumber(walkedInner)) << inner.Error();
    ASSERT_EQ(walkedInner.layers.size(), 2u);
    EXPECT_EQ(walkedInner.layers[0].name, "Level 4");
    EXPECT_EQ(walkedInner.layers[0].tail, WalkedTail::FirstMasked);
    EXPECT_EQ(walkedInner.layers[1].name, "Level 3");
    EXPECT_EQ(walkedInner.layers[1].tail, WalkedTail::Mask);
    EXPECT_EQ(walkedInner.tailValue, 3u);
    ASSERT_EQ(inner.elements.size(), 2u);
    EXPECT_EQ(inner.elements[0].id, 3);
    EXPECT_EQ(inner.elements[1].id, 2);

    const Bytes& pageBytes = streams.at("Page 1");
    const std::string page(pageBytes.begin(), pageBytes.end());
    ElementPageWalker outer(page);
    WalkedPage walked;
    ASSERT_TRUE(outer.WalkAndNumber(walked)) << outer.Error();
    ASSERT_EQ(walked.layers.size(), 3u);
    EXPECT_EQ(walked.layers[2].name, "TARQ");
    EXPECT_EQ(walked.layers[0].name, "Level 3");
    EXPECT_EQ(walked.layers[0].tail, WalkedTail::FirstMasked);
    EXPECT_EQ(walked.layers[1].name, "Level 1");
    EXPECT_EQ(walked.layers[1].tail, WalkedTail::Mask);
    ASSERT_GE(outer.elements.size(), 1u);
    EXPECT_EQ(outer.elements[0].className, "CPicSprite");
    EXPECT_EQ(outer.elements[0].id, kWrapperId);
    EXPECT_EQ(outer.elements[0].frameOffset, walked.layers[0].frames.at(0).offset);
    // Depth 4 went into the wrapper whole.
    for (const auto& l : walked.layers) EXPECT_NE(l.name, "Level 4");
}

TEST_F(WrapperEndToEndTest, NoStaleBytesAfterTheReopenedPage) {
    // A movie clip with a 10 KB clip-action block is written before the wrapper closes and
    // reopens the page.
    SpritesAsMovieClips();
    const std::vector<uint8_t> block = ClipActionBlockOf(10 * 1024);
    dlg.m_convertClipActions = [&](CConverterDlg&, std::span<const uint8_t>, FrameRow&) { return block; };
    SwfBuilder b;
    for (uint16_t id : {1, 2, 3}) b.Add(RedSquareTag(id));
    b.Add(DefineSpriteTag(kClipId, 1, {ShowFrameTag()}));
    PlaceObject2 clip = Place(1, kClipId);
    clip.clipActions = std::vector<ClipAction>{{1, std::nullopt, {0x00}}};
    b.Add(PlaceObject2Tag(clip))
        .Add(PlaceObject2Tag(Place(2, 1, 7)))
        .Add(PlaceObject2Tag(Place(4, 2, 0x8002)))
        .Add(PlaceObject2Tag(Place(5, 3)))
        .Add(ShowFrameTag())
        .Add(EndTag());
    const ConvertStatus st = Convert(b.Build());
    ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
    EXPECT_EQ(CompoundFileProblems(Fla()), "");

    const Streams streams = ReadStreams(Fla());
    ASSERT_EQ(streams.count("Page 1"), 1u);
    const Bytes& pageBytes = streams.at("Page 1");
    const std::string page(pageBytes.begin(), pageBytes.end());
    ElementPageWalker walker(page);
    WalkedPage walked;
    // Read back record by record, the page ends exactly where its last record ends.
    ASSERT_TRUE(walker.WalkAndNumber(walked)) << walker.Error();
    EXPECT_EQ(walked.end, page.size());
    std::vector<std::string> names;
    for (const auto& l : walked.layers) names.push_back(l.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Level 1", "Level 4", "Level 2", "TARQ"}));
    ASSERT_EQ(walker.elements.size(), 3u);
    EXPECT_EQ(walker.elements[0].id, kClipId);
    EXPECT_EQ(walker.elements[0].clipActions.bytes.size(), block.size());
    EXPECT_EQ(walker.elements[1].id, kWrapperId);
    EXPECT_EQ(walker.elements[1].clipActions.bytes.size(), kEmptyClipActionsSize);
}

TEST_F(WrapperEndToEndTest, NoInnerIdLeftFailsAndKeepsTheOldFla) {
    // Every id from 0xFFFF on is taken once the walk runs; the wrapper finds none.
    dlg.m_tagHandlerOverrides[static_cast<size_t>(DispatchRow::BackgroundColor)] = [](CConverterDlg& d, TagContext&) {
        d.m_wNextInnerId = 0xFFFF;
        d.AddIdAlias(0xFFFF, 0xFFFF);
        return TagStatus{};
    };
    ASSERT_TRUE(WriteWholeFile(Fla(), "the old document"));
    const ConvertStatus st = Convert(NestedMaskMovie().Build());
    EXPECT_EQ(st.outcome, ConvertOutcome::Failed);
    EXPECT_NE(st.cause.find("no id is left"), std::string::npos) << st.cause;
    EXPECT_NE(dlg.m_strMessages.find("Conversion failed: "), std::string::npos);
    EXPECT_EQ(ReadWholeFile(Fla()), "the old document");
    EXPECT_EQ(FolderEntries(target.Path()), (std::vector<std::string>{"in.swf", "out.fla"}));
    EXPECT_FALSE(PathExists(work.File("spInner.tmp")));
}

}  // namespace
}  // namespace tarq::test
