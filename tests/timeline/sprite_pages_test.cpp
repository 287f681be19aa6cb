// Sprite pages through whole conversions: mask bodies give the rows the main timeline gives the
// same tags, with the timeline option on and off; pages of 4095 and 4096 bytes land in the mini
// stream and in sectors; a large clip-action block beside a wrapper leaves no stray bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../driver/driver_fixture.h"
#include "../masks/mask_movies.h"
#include "support/avm1_assembler.h"
#include "support/element_page_walker.h"

namespace tarq::test {
namespace {

constexpr uint16_t kPageSpriteId = 20;
constexpr uint16_t kWrapperId = 0x9999;

// A layer as the page walker reads it: name, tail and per frame the element id (wrappers as
// 0x9999, whichever inner id they got) and span.
struct LayerRows {
    std::string name;
    WalkedTail tail = WalkedTail::Plain;
    std::vector<std::pair<uint16_t, uint32_t>> frames;
    bool operator==(const LayerRows&) const = default;
};

std::string Describe(const std::vector<LayerRows>& layers) {
    std::string out;
    for (const LayerRows& l : layers) {
        out += l.name;
        out += " tail ";
        out += std::to_string(static_cast<int>(l.tail));
        out += ":";
        for (const auto& [id, span] : l.frames) {
            out += " ";
            out += std::to_string(id);
            out += "x";
            out += std::to_string(span);
        }
        out += "\n";
    }
    return out;
}

class SpritePagesTest : public DriverTest {
protected:
    void ConvertMovie(const Bytes& movie) {
        const ConvertStatus st = Convert(movie);
        ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
        ASSERT_EQ(CompoundFileProblems(Fla()), "");
        streams = ReadStreams(Fla());
    }
    // The layers of a page but the credit layer; empty with a failure when it does not walk.
    std::vector<LayerRows> Rows(const std::string& stream) {
        std::vector<LayerRows> out;
        if (!streams.count(stream)) {
            ADD_FAILURE() << "no " << stream;
            return out;
        }
        const std::string bytes(streams.at(stream).begin(), streams.at(stream).end());
        ElementPageWalker walker(bytes);
        WalkedPage page;
        if (!walker.WalkAndNumber(page)) {
            ADD_FAILURE() << stream << ": " << walker.Error();
            return out;
        }
        EXPECT_EQ(page.end, bytes.size()) << stream;
        for (const WalkedLayer& l : page.layers) {
            if (l.name == "TARQ") continue;
            LayerRows rows{l.name, l.tail, {}};
            for (const WalkedFrame& f : l.frames) {
                uint16_t id = 0;
                for (const WalkedElement& e : walker.elements)
                    if (e.frameOffset == f.offset) id = e.id >= kWrapperId ? kWrapperId : e.id;
                rows.frames.emplace_back(id, f.span);
            }
            out.push_back(rows);
        }
        return out;
    }
    std::string SymbolOf(uint16_t id) const {
        for (uint32_t i = 0; i < dlg.m_libraryItems.size(); ++i)
            if (dlg.m_libraryItems[i].wCharacterId == id) return "Symbol " + std::to_string(dlg.m_libraryItems[i].wSymbolNumber);
        return "";
    }
    bool HasItem(uint16_t id) const { return !SymbolOf(id).empty(); }

    Streams streams;
};

// The same tags as a sprite's body and as the main timeline (the mask pass in buffer and in
// file mode): the same layers, tails and frames.
TEST_F(SpritePagesTest, MaskBodiesGiveTheMainTimelinesRowsWithTheTimelineOptionOnAndOff) {
    struct Case {
        const char* name;
        std::vector<Tag> tags;  // ending with End
        uint8_t timeline;
        // The layer whose presence tells that the mask pass ran (the carried move's depth, or
        // the wrapper's layer holding the wrapper).
        std::string passLayer;
        // With the option off the main timeline places nothing: the sprite's raw rows instead,
        // every frame of every placement, clip depths unresolved (name, tail, id x span).
        std::string unresolved;
    };
    const std::vector<Case> cases = {
        {"narrowing mask, timeline on", mask_movies::Narrowing(false), 1, "Level 9", ""},
        // Unresolved, the mask layer reaches as far as its wider placement.
        {"narrowing mask, timeline off", mask_movies::Narrowing(false), 0, "Level 9",
         "Level 4 tail 1: 2x9 2x1\nLevel 1 tail 2: 1x9 1x1\nLevel 6 tail 0: 3x10\n"},
        {"nested mask, timeline on", mask_movies::Nested(), 1, "Level 3", ""},
        {"nested mask, timeline off", mask_movies::Nested(), 0, "Level 3",
         "Level 2 tail 1: 2x1\nLevel 1 tail 2: 1x1\nLevel 4 tail 1: 4x1\nLevel 3 tail 2: 3x1\nLevel 5 tail 3: "
         "5x1\nLevel 6 tail 3: 6x1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg.m_bOptionTimeline = c.timeline;
        SwfBuilder b;
        for (uint16_t id = 1; id <= 6; ++id) b.Add(RedSquareTag(id));
        const std::vector<Tag> body(c.tags.begin(), c.tags.end() - 1);  // the builder adds the End
        b.Add(DefineSpriteTag(kPageSpriteId, 1, body));
        for (const Tag& t : c.tags) b.Add(t);
        ConvertMovie(b.Build());
        const std::vector<LayerRows> sprite = Rows(SymbolOf(kPageSpriteId));
        if (c.timeline) {
            EXPECT_EQ(Describe(sprite), Describe(Rows("Page 1")));
        } else {
            EXPECT_EQ(Describe(sprite), c.unresolved);
        }
        EXPECT_FALSE(sprite.empty());

        const auto passLayer = std::find_if(sprite.begin(), sprite.end(), [&](const LayerRows& l) { return l.name == c.passLayer; });
        if (std::string(c.name).starts_with("narrowing")) {
            // With the pass the move leaves the mask on a depth of its own, carried from frame 9.
            if (c.timeline) {
                ASSERT_NE(passLayer, sprite.end());
                EXPECT_EQ(passLayer->frames, (std::vector<std::pair<uint16_t, uint32_t>>{{0, 9}, {2, 1}}));
            } else {
                EXPECT_EQ(passLayer, sprite.end());
            }
            // Ten frames either way: the full timeline.
            uint32_t longest = 0;
            for (const LayerRows& l : sprite) {
                uint32_t frames = 0;
                for (const auto& f : l.frames) frames += f.second;
                longest = std::max(longest, frames);
            }
            EXPECT_EQ(longest, 10u);
        } else {
            ASSERT_NE(passLayer, sprite.end());
            const bool wrapped = !passLayer->frames.empty() && passLayer->frames[0].first == kWrapperId;
            EXPECT_EQ(wrapped, c.timeline != 0);
            EXPECT_EQ(HasItem(kWrapperId), c.timeline != 0);
        }
    }
}

TEST_F(SpritePagesTest, JoinedPagesOf4095And4096BytesGoToTheMiniStreamAndToSectors) {
    // A frame script tracing one long text: the page grows byte by byte with the text.
    auto sprite = [](uint16_t id, size_t textLength) {
        const std::string text(textLength, 'q');
        return DefineSpriteTag(id, 1, {DoActionTag(Avm1("Push \"" + text + "\"\nTrace")), ShowFrameTag()});
    };
    constexpr size_t kProbe = 1000;
    ConvertMovie(SwfBuilder().Add(sprite(kPageSpriteId, kProbe)).Add(ShowFrameTag()).Add(EndTag()).Build());
    ASSERT_EQ(streams.count("Symbol 1"), 1u);
    const size_t probeSize = streams.at("Symbol 1").size();
    ASSERT_LT(probeSize, 4095u);

    dlg.m_strMessages.clear();
    const size_t lengths[] = {kProbe + 4095 - probeSize, kProbe + 4096 - probeSize};
    ConvertMovie(SwfBuilder().Add(sprite(kPageSpriteId, lengths[0])).Add(sprite(kPageSpriteId + 1, lengths[1])).Add(ShowFrameTag()).Add(EndTag()).Build());
    ASSERT_EQ(dlg.m_libraryItems.size(), 2u);
    EXPECT_EQ(dlg.m_nSymbolStreams, 2u);
    EXPECT_EQ(dlg.m_storage.m_wNextSymbolNumber, 3u);
    EXPECT_EQ(dlg.m_anElementCounts[kCountSprites], 2u);

    std::vector<StoredStream> symbols;
    for (const StoredStream& s : dlg.m_storage.m_pStoredStreams)
        if (s.kind == StreamKind::Symbol) symbols.push_back(s);
    ASSERT_EQ(symbols.size(), 2u);
    // Each is the first stream of its part file.
    EXPECT_EQ(symbols[0].start, 0u);
    EXPECT_EQ(symbols[0].units, 64u);
    EXPECT_EQ(symbols[1].start, 0u);
    EXPECT_EQ(symbols[1].units, 8u);
    Bytes file;
    ASSERT_TRUE(ReadFileBytes(Fla(), file));
    std::vector<CfbDirectoryEntry> entries;
    std::string error;
    ASSERT_TRUE(ReadCfbDirectory(file, entries, error)) << error;
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const uint32_t size = static_cast<uint32_t>(4095 + i);
        EXPECT_EQ(symbols[i].size, size);
        EXPECT_EQ(symbols[i].inSectors, i == 1);
        EXPECT_EQ(dlg.m_libraryItems[i].nStoredSize, size);
        EXPECT_EQ(dlg.m_libraryItems[i].nStoredStart, symbols[i].start);
        EXPECT_EQ(dlg.m_libraryItems[i].wSymbolNumber, i + 1);
        EXPECT_EQ(dlg.m_libraryItems[i].kind, LibraryItemKind::MovieClip);
        const std::string name = "Symbol " + std::to_string(i + 1);
        // The directory names the size; the reader follows the chain from the start it names.
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const CfbDirectoryEntry& e) {
            return e.name == std::u16string(name.begin(), name.end());
        });
        ASSERT_NE(entry, entries.end());
        EXPECT_EQ(entry->size, size);
        ASSERT_EQ(streams.count(name), 1u);
        EXPECT_EQ(streams.at(name).size(), size);
        const std::string bytes(streams.at(name).begin(), streams.at(name).end());
        ElementPageWalker walker(bytes);
        WalkedPage page;
        ASSERT_TRUE(walker.WalkAndNumber(page)) << walker.Error();
        EXPECT_EQ(page.end, bytes.size());
    }
}

TEST_F(SpritePagesTest, LargeClipActionBlockBesideAWrapperLeavesNoStrayBytes) {
    // Over 10 KB of handler entries in the block of a clip placed beside a nested mask.
    std::string script;
    for (int i = 0; i < 200; ++i) script += "Push \"line " + std::to_string(i) + " of a long clip handler, padded\"\nTrace\n";
    PlaceObject2 clip;
    clip.depth = 7;
    clip.characterId = 30;
    clip.clipActions = std::vector<ClipAction>{{0x2, std::nullopt, Avm1(script)}};
    std::vector<Tag> body = mask_movies::Nested();
    body.pop_back();  // End
    body.insert(body.end() - 1, PlaceObject2Tag(clip));
    SwfBuilder b;
    for (uint16_t id = 1; id <= 6; ++id) b.Add(RedSquareTag(id));
    b.Add(DefineSpriteTag(30, 1, {ShowFrameTag()})).Add(DefineSpriteTag(kPageSpriteId, 1, body)).Add(ShowFrameTag()).Add(EndTag());
    ConvertMovie(b.Build());

    const std::string name = SymbolOf(kPageSpriteId);
    ASSERT_FALSE(name.empty());
    const std::string bytes(streams.at(name).begin(), streams.at(name).end());
    ElementPageWalker walker(bytes);
    WalkedPage page;
    ASSERT_TRUE(walker.WalkAndNumber(page)) << walker.Error();
    EXPECT_EQ(page.end, bytes.size());
    const WalkedElement* placed = nullptr;
    for (const WalkedElement& e : walker.elements)
        if (e.id == 30) placed = &e;
    ASSERT_NE(placed, nullptr);
    EXPECT_GT(placed->clipActions.bytes.size(), 10240u);
    ASSERT_EQ(placed->clipActions.handlers.size(), 1u);
    EXPECT_EQ(placed->clipActions.handlers[0].entries.size(), 200u);

    // The wrapper was stored while the sprite was being written: its number comes first.
    uint32_t wrapper = 0, sprite = 0;
    for (uint32_t i = 0; i < dlg.m_libraryItems.size(); ++i) {
        if (dlg.m_libraryItems[i].wCharacterId == kWrapperId) wrapper = dlg.m_libraryItems[i].wSymbolNumber;
        if (dlg.m_libraryItems[i].wCharacterId == kPageSpriteId) sprite = dlg.m_libraryItems[i].wSymbolNumber;
    }
    ASSERT_NE(wrapper, 0u);
    EXPECT_LT(wrapper, sprite);
}

TEST_F(SpritePagesTest, InnerIdsExhaustedInsideASpriteFailAndKeepTheOldFla) {
    // Buttons hold every id the conversion could give a wrapper (the first one stored, the
    // others its equals); the sprite's nested mask then needs one.
    SwfBuilder b;
    for (uint32_t id = kWrapperId; id <= 0xFFFF; ++id) b.Add(DefineButton2Tag(static_cast<uint16_t>(id), false, {}, {}));
    for (uint16_t id = 1; id <= 6; ++id) b.Add(RedSquareTag(id));
    std::vector<Tag> body = mask_movies::Nested();
    body.pop_back();
    b.Add(DefineSpriteTag(kPageSpriteId, 1, body)).Add(ShowFrameTag()).Add(EndTag());
    const std::string old = "the old document";
    ASSERT_TRUE(WriteWholeFile(Fla(), old));
    const ConvertStatus st = Convert(b.Build());
    EXPECT_EQ(st.outcome, ConvertOutcome::Failed);
    EXPECT_NE(st.cause.find("no id is left"), std::string::npos) << st.cause;
    EXPECT_EQ(dlg.m_pIdAliases.size(), 0xFFFFu - kWrapperId);
    EXPECT_EQ(ReadWholeFile(Fla()), old);
}

}  // namespace
}  // namespace tarq::test
