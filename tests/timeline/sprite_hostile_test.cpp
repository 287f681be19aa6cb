// Hostile sprite bodies through the whole conversion: the last nested tag cut at every offset,
// a long length of 0xFFFFFFFF, sound and script tags of 0 to 3 bytes, PlaceObject2 bodies cut
// after each field. Each converts; the FLA passes the Compound File checks and the sprite's
// page reads to its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../driver/driver_fixture.h"
#include "support/element_page_walker.h"

namespace tarq::test {
namespace {

constexpr uint16_t kHostileSpriteId = 10;

Bytes Encoded(const std::vector<Tag>& tags) {
    Bytes out;
    for (const Tag& t : tags) {
        const Bytes b = EncodeTag(t);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// The sprite's body is the id, a frame count and `tags` exactly as given.
Bytes SpriteMovie(const Bytes& tags) {
    ByteWriter body;
    body.U16(kHostileSpriteId);
    body.U16(1);
    body.Append(tags);
    SwfBuilder b;
    b.Add(RawTag(39, body.bytes())).Add(ShowFrameTag()).Add(EndTag());
    return b.Build();
}

class SpriteHostileTest : public DriverTest {
protected:
    void ConvertAndCheck(const Bytes& movie) {
        const ConvertStatus st = Convert(movie);
        ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
        ASSERT_EQ(CompoundFileProblems(Fla()), "");
        const Streams streams = ReadStreams(Fla());
        if (streams.count("Symbol 1") == 0) return;  // a skipped sprite
        const std::string page(streams.at("Symbol 1").begin(), streams.at("Symbol 1").end());
        ElementPageWalker walker(page);
        WalkedPage walked;
        EXPECT_TRUE(walker.WalkAndNumber(walked)) << walker.Error();
    }
};

TEST_F(SpriteHostileTest, LastTagCutAtEveryOffset) {
    PlaceObject2 p;
    p.depth = 1;
    p.characterId = 1;
    p.matrix = Matrix{};
    p.name = "clip";
    const Bytes whole = Encoded({PlaceObject2Tag(p), ShowFrameTag(), DoActionTag({0x07, 0x00}), RawTag(12, {0x06, 0x00}, true)});
    const size_t lastStart = whole.size() - 8;
    for (size_t cut = lastStart; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        ConvertAndCheck(SpriteMovie(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))));
    }
}

TEST_F(SpriteHostileTest, LongLengthOfAllOnes) {
    const Bytes tags = {0xBF, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};  // PlaceObject2, long form
    ConvertAndCheck(SpriteMovie(tags));
    EXPECT_NE(dlg.m_strMessages.find("sprite 10"), std::string::npos);
}

TEST_F(SpriteHostileTest, ShortSoundAndScriptTags) {
    for (uint16_t code : {15, 12, 18, 45}) {
        for (size_t size = 0; size <= 3; ++size) {
            SCOPED_TRACE(std::to_string(code) + "/" + std::to_string(size));
            Bytes body(size, 0x25);
            ConvertAndCheck(SpriteMovie(Encoded({RawTag(code, body), ShowFrameTag()})));
        }
    }
}

TEST_F(SpriteHostileTest, PlaceObject2CutAfterEachField) {
    PlaceObject2 p;
    p.depth = 1;
    p.characterId = 1;
    p.matrix = Matrix{};
    p.cxform = ColorTransform{};
    p.ratio = 3;
    p.name = "n";
    p.clipDepth = 4;
    p.clipActions = std::vector<ClipAction>{{0x01, std::nullopt, {0x07, 0x00}}};
    const Bytes tag = EncodeTag(PlaceObject2Tag(p));
    const size_t header = (tag[0] & 0x3F) == 0x3F ? 6 : 2;
    const Bytes body(tag.begin() + static_cast<std::ptrdiff_t>(header), tag.end());
    for (size_t cut = 0; cut <= body.size(); ++cut) {
        SCOPED_TRACE(cut);
        ConvertAndCheck(SpriteMovie(Encoded({RawTag(26, Bytes(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut))),
                                             ShowFrameTag()})));
    }
}

}  // namespace
}  // namespace tarq::test
