// The one tag reader, over a list in memory and over the movie's view: the header forms, a
// header or body cut by the end of its parent, and a movie larger than the view's window.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "swf/movie_view.h"
#include "swf/swf_input_file.h"
#include "swf/tag_reader.h"
#include "support/swf_builder.h"
#include "swf_test_files.h"

namespace tarq {
namespace {

using test::Bytes;
using Step = TagReader::Step;

struct Case {
    const char* name;
    Bytes bytes;
    Step step;
    uint16_t code;
    uint32_t length;
    uint32_t headerSize;
};

const Case kCases[] = {
    {"End", test::EncodeTag(test::EndTag()), Step::Tag, 0, 0, 2},
    {"short 62", test::EncodeTag(test::RawTag(1023, Bytes(62, 7))), Step::Tag, 1023, 62, 2},
    {"long 63", test::EncodeTag(test::RawTag(26, Bytes(63, 7))), Step::Tag, 26, 63, 6},
    {"forced long 0", test::EncodeTag(test::RawTag(36, {}, true)), Step::Tag, 36, 0, 6},
    {"no bytes", {}, Step::Done, 0, 0, 0},
    {"one byte", {0x40}, Step::Cut, 0, 0, 0},
    {"long, five bytes", {0xBF, 0x06, 0x10, 0x00, 0x00}, Step::Cut, 26, 0, 0},
    {"long 0xFFFFFFFF", {0xBF, 0x06, 0xFF, 0xFF, 0xFF, 0xFF}, Step::PastEnd, 26, 0xFFFFFFFF, 6},
    {"short body one byte short", {0x43, 0x00, 1, 2}, Step::PastEnd, 1, 3, 2},
};

void ExpectCase(TagReader& tags, const Case& c) {
    TagHeader tag;
    ASSERT_EQ(tags.Next(tag), c.step);
    EXPECT_EQ(tag.pos, 0u);
    EXPECT_EQ(tag.code, c.code);
    if (c.step != Step::Tag) {
        // The cursor stays on a tag it did not give.
        EXPECT_EQ(tags.Pos(), 0u);
        if (c.step == Step::PastEnd) {
            EXPECT_EQ(tag.length, c.length);
        }
        return;
    }
    EXPECT_EQ(tag.length, c.length);
    EXPECT_EQ(tag.headerSize, c.headerSize);
    EXPECT_EQ(tags.Pos(), c.bytes.size());
    BodyReader body;
    ASSERT_TRUE(tags.LoadBody(tag, body));
    EXPECT_EQ(Bytes(body.Body().begin(), body.Body().end()), Bytes(c.bytes.begin() + c.headerSize, c.bytes.end()));
    EXPECT_EQ(tags.Next(tag), Step::Done);
}

TEST(TagReader, HeaderFormsInMemory) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TagReader tags(c.bytes);
        ExpectCase(tags, c);
    }
}

TEST(TagReader, HeaderFormsThroughTheMoviesView) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::FILE* f = test::FileWith(c.bytes);
        ASSERT_NE(f, nullptr);
        StreamView view(f);
        ASSERT_TRUE(view);
        TagReader tags(*view, 0, c.bytes.size());
        ExpectCase(tags, c);
        std::fclose(f);
    }
}

// One reader takes body after body, as a sprite's walk does: each is its tag's bytes alone,
// read from the start, and the zero pad the bit parsers count on follows it, also where a
// longer body stood before.
TEST(TagReader, AReusedBodyHoldsOnlyItsTagAndAZeroPad) {
    Bytes list = test::EncodeTag(test::RawTag(26, Bytes(100, 0xAB)));
    const Bytes shortTag = test::EncodeTag(test::RawTag(1, {1, 2, 3}));
    list.insert(list.end(), shortTag.begin(), shortTag.end());
    std::FILE* f = test::FileWith(list);
    ASSERT_NE(f, nullptr);
    StreamView view(f);
    ASSERT_TRUE(view);
    TagReader inMemory(list);
    TagReader throughView(*view, 0, list.size());
    for (TagReader* tags : {&inMemory, &throughView}) {
        BodyReader body;
        TagHeader tag;
        ASSERT_EQ(tags->Next(tag), Step::Tag);
        ASSERT_TRUE(tags->LoadBody(tag, body));
        body.Skip(40);
        ASSERT_EQ(tags->Next(tag), Step::Tag);
        ASSERT_TRUE(tags->LoadBody(tag, body));
        EXPECT_EQ(Bytes(body.Body().begin(), body.Body().end()), Bytes({1, 2, 3}));
        EXPECT_EQ(body.Pos(), 0u);
        EXPECT_EQ(body.U8(), 1);
        EXPECT_EQ(Bytes(body.Data() + 3, body.Data() + 3 + kBodyPad), Bytes(kBodyPad, 0));
    }
    std::fclose(f);
}

// A sprite's tags end where its body ends, though the movie's bytes go on behind it.
TEST(TagReader, ATagNeverReadsPastItsParent) {
    const Bytes inner = test::EncodeTag(test::RawTag(26, Bytes(10, 1)));
    Bytes movie = inner;
    movie.insert(movie.end(), 20, 0);
    const uint64_t spriteEnd = inner.size() - 1;
    std::FILE* f = test::FileWith(movie);
    StreamView view(f);
    ASSERT_TRUE(view);
    TagHeader tag;
    TagReader sprite(*view, 0, spriteEnd);
    EXPECT_EQ(sprite.Next(tag), Step::PastEnd);
    EXPECT_EQ(TagReader(std::span<const uint8_t>(movie).first(spriteEnd)).Next(tag), Step::PastEnd);
    TagReader whole(*view, 0, movie.size());
    ASSERT_EQ(whole.Next(tag), Step::Tag);
    EXPECT_EQ(tag.End(), inner.size());
    // A body read is held to the tag it belongs to.
    uint8_t byte = 0;
    EXPECT_FALSE(whole.ReadBody(tag, tag.length, &byte, 1));
    EXPECT_TRUE(whole.ReadBody(tag, tag.length - 1, &byte, 1));
    EXPECT_EQ(byte, 1);
    std::fclose(f);
}

// Headers and bodies that straddle the edge of the view's window read as the bytes in the
// file; a write through the view is what the input stream reads next.
TEST(TagReader, ReadsAcrossTheWindowEdgeOfAnInputFile) {
    test::TempFolder folder;
    Bytes movie;
    std::vector<TagHeader> expected;
    uint32_t n = 0;
    while (movie.size() < 3 * MovieView::kWindowSize) {
        // Lengths that drift against the window size put every header form on its edge.
        const uint32_t length = (n * 7919) % 300;
        Bytes body(length);
        for (uint32_t i = 0; i < length; ++i) body[i] = static_cast<uint8_t>(n + i);
        expected.push_back({static_cast<uint16_t>(n % 1000 + 1), length, length >= 63 ? 6u : 2u, movie.size()});
        const Bytes encoded = test::EncodeTag(test::RawTag(expected.back().code, body));
        movie.insert(movie.end(), encoded.begin(), encoded.end());
        ++n;
    }
    const std::string path = folder / "movie.swf";
    std::FILE* written = std::fopen(path.c_str(), "wb");
    ASSERT_NE(written, nullptr);
    ASSERT_EQ(std::fwrite(movie.data(), 1, movie.size(), written), movie.size());
    ASSERT_EQ(std::fclose(written), 0);

    std::FILE* input = OpenSwfInput(path);
    ASSERT_NE(input, nullptr);
    StreamView view(input);
    ASSERT_TRUE(view);
    TagReader tags(*view, 0, movie.size());
    TagHeader tag;
    for (const TagHeader& want : expected) {
        ASSERT_EQ(tags.Next(tag), Step::Tag) << want.pos;
        ASSERT_EQ(tag.pos, want.pos);
        ASSERT_EQ(tag.code, want.code);
        ASSERT_EQ(tag.length, want.length);
        BodyReader body;
        ASSERT_TRUE(tags.LoadBody(tag, body));
        const auto from = movie.begin() + static_cast<long>(tag.BodyPos());
        ASSERT_TRUE(std::equal(body.Body().begin(), body.Body().end(), from));
    }
    EXPECT_EQ(tags.Next(tag), Step::Done);

    const uint64_t at = expected[expected.size() / 2].pos;
    const uint8_t mark[2] = {0xAB, 0xCD};
    ASSERT_TRUE(view->Write(at, mark, sizeof mark));
    ASSERT_TRUE(view.Resync(at));
    uint8_t back[2] = {};
    ASSERT_EQ(std::fread(back, 1, sizeof back, input), sizeof back);
    EXPECT_EQ(back[0], 0xAB);
    EXPECT_EQ(back[1], 0xCD);
    std::fclose(input);
}

}  // namespace
}  // namespace tarq
