// Known bytes for the builder's bit packing and the assembler's encodings; the oracle suite
// checks the same builder against an independent parser.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/avm1_assembler.h"
#include "support/hello_movie.h"
#include "support/swf_builder.h"

namespace tarq::test {
namespace {

TEST(SwfBuilderBits, RectOfTheUsualStage) {
    // 550 x 400 px in twips: the header every authoring tool writes.
    EXPECT_EQ(RectBytes({0, 11000, 0, 8000, std::nullopt}),
              (Bytes{0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}));
}

TEST(SwfBuilderBits, SignedFieldWidths) {
    struct Case {
        int32_t value;
        unsigned bits;
    };
    const Case cases[] = {{0, 0}, {1, 2}, {-1, 1}, {-2, 2}, {127, 8}, {-128, 8}, {128, 9},
                          {INT32_MAX, 32}, {INT32_MIN, 32}};
    for (const auto& c : cases) EXPECT_EQ(BitWriter::SBits(c.value), c.bits) << c.value;
}

TEST(SwfBuilderTags, ShortAndLongHeaders) {
    EXPECT_EQ(EncodeTag(ShowFrameTag()), (Bytes{0x40, 0x00}));
    EXPECT_EQ(EncodeTag(RawTag(1, {}, true)), (Bytes{0x7F, 0x00, 0, 0, 0, 0}));
    EXPECT_EQ(EncodeTag(RawTag(9, Bytes(63, 0))).size(), 6u + 63u);  // 63 needs the long form
    Tag shortOne = SetBackgroundColorTag(1, 2, 3);
    shortOne.declaredLength = 2;
    EXPECT_EQ(EncodeTag(shortOne), (Bytes{0x42, 0x02, 1, 2, 3}));
}

// The npm parser cannot read SWF 6 clip event flags, so their layout is pinned here.
TEST(SwfBuilderTags, ClipActionWithKeyCode) {
    PlaceObject2 p;
    p.depth = 1;
    p.clipActions = std::vector<ClipAction>{{0x00020000, 65, {0x07, 0x00}}};
    const Bytes body = PlaceObject2Tag(p, 6).body;
    const Bytes expected = {0x80, 0x01, 0x00,          // flags, depth
                            0x00, 0x00,                // reserved
                            0x00, 0x00, 0x02, 0x00,    // all events: key press
                            0x00, 0x00, 0x02, 0x00,    // this record's events
                            0x03, 0x00, 0x00, 0x00,    // size: key code and actions
                            65, 0x07, 0x00,            // key code, Stop, End
                            0x00, 0x00, 0x00, 0x00};   // end of records
    EXPECT_EQ(body, expected);
}

TEST(SwfBuilderFile, FileLengthComputedForcedAndCompressed) {
    const Bytes plain = SwfBuilder().Add(ShowFrameTag()).Add(EndTag()).Build();
    SwfHeaderBytes h = ReadSwfHeaderBytes(plain);
    ASSERT_TRUE(h.ok);
    EXPECT_EQ(h.fileLength, plain.size());

    const Bytes packed = SwfBuilder().Compressed().Add(ShowFrameTag()).Add(EndTag()).Build();
    h = ReadSwfHeaderBytes(packed);
    ASSERT_TRUE(h.ok);
    EXPECT_EQ(std::string(h.signature, 3), "CWS");
    EXPECT_EQ(h.fileLength, plain.size());
    EXPECT_EQ(Bytes(h.uncompressed.begin() + 8, h.uncompressed.end()), Bytes(plain.begin() + 8, plain.end()));

    h = ReadSwfHeaderBytes(SwfBuilder().ForceFileLength(7).Add(EndTag()).Build());
    EXPECT_EQ(h.fileLength, 7u);
    EXPECT_EQ(SwfBuilder().Add(EndTag()).TruncateTo(10).Build().size(), 10u);
}

TEST(Avm1AssemblerText, EncodesBranchesAndPushTypes) {
    const Bytes code = Avm1(R"(
        top: Push "a", int:-1 ; comment "not a string
        If top
        Jump end   // forward
        end:
    )");
    const Bytes expected = {0x96, 0x08, 0x00, 0x00, 'a', 0x00, 0x07, 0xFF, 0xFF, 0xFF, 0xFF,
                            0x9D, 0x02, 0x00, 0xF0, 0xFF,  // back 16 to top
                            0x99, 0x02, 0x00, 0x00, 0x00,
                            0x00};
    EXPECT_EQ(code, expected);
    // The high word of a double comes first.
    EXPECT_EQ(Avm1("Push 1.0", {false}), (Bytes{0x96, 0x09, 0x00, 0x06, 0x00, 0x00, 0xF0, 0x3F, 0, 0, 0, 0}));
}

TEST(Avm1AssemblerText, RejectsBadText) {
    const char* bad[] = {"Jump nowhere", "a:\na:", "Bogus", "Push \"open", "Push r:256", "Action 0x10 00",
                         "GotoFrame", "StoreRegister 1, 2", "Try \"e\", -, c, -", "DefineFunction2 \"f\", 1, 0, 1, end",
                         "With 3", "Jump 40000"};
    for (const char* text : bad) {
        const Avm1Result r = AssembleAvm1(text);
        EXPECT_FALSE(r.ok) << text;
        EXPECT_FALSE(r.error.empty()) << text;
    }
}

TEST(SampleMovie, CommittedFileIsWhatTheScriptBuilds) {
    std::ifstream in(std::string(TARQ_SOURCE_DIR) + "/samples/hello.swf", std::ios::binary);
    ASSERT_TRUE(in) << "samples/hello.swf missing";
    const Bytes committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(committed, BuildHelloSwf()) << "run scripts/make_samples.sh and commit the result";
}

}  // namespace
}  // namespace tarq::test
