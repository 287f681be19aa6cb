// The pre-passes over movies built tag by tag: stripping class packages, and counting labels
// and placements on the main timeline and inside a sprite.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "support/swf_builder.h"
#include "swf/prepasses.h"
#include "swf_test_files.h"

namespace tarq {
namespace {

using test::Bytes;
using test::Tag;

// Offset of the first tag: the size of a movie built with no tags. Open and the prescan table seek
// here, and every pass is expected to leave the stream here.
const size_t kFirstTag = test::SwfBuilder().Build().size();

// A given fileLength is forced into the header in place of the built one, and trailing bytes
// follow the last tag; the strip rows use the forced length to show the output keeps the input's
// FileLength.
Bytes Movie(const std::vector<Tag>& tags, std::optional<uint32_t> fileLength = std::nullopt,
            const Bytes& trailing = {}) {
    test::SwfBuilder b;
    for (const Tag& t : tags) b.Add(t);
    if (fileLength) b.ForceFileLength(*fileLength);
    b.Trailing(trailing);
    return b.Build();
}

Tag ClassExport(uint16_t id, const std::string& name) { return test::ExportAssetsTag({{id, name}}); }
Tag InitAction(uint16_t id) { return test::DoInitActionTag(id, {0x07, 0x00}); }
Tag Place2(uint16_t depth) {
    test::PlaceObject2 p;
    p.depth = depth;
    p.characterId = 1;
    return test::PlaceObject2Tag(p);
}
// A long-form tag with a three-byte body whose header declares 0xFFFFFFFF bytes, so its body runs
// past the end of any test movie and the pass reading it stops with PastEnd.
Tag TooLong(uint16_t code) {
    Tag t = test::RawTag(code, {1, 2, 3}, true);
    t.declaredLength = 0xFFFFFFFF;
    return t;
}

// A dialog whose input is a movie in its own work folder, positioned at the first tag.
class PrePassDialog : public testing::Test {
protected:
    // Writes the movie to ___.___ in the work folder, opens it "rb+" and seeks to the first tag.
    // It overwrites m_fpSwf without closing it, so each test closes the old stream before opening
    // again; TearDown closes whatever is still open.
    void Open(const Bytes& movie) {
        dlg.m_szWorkFolder = folder.path();
        inputPath = folder / "___.___";
        ASSERT_TRUE(test::WriteFileBytes(inputPath, movie));
        dlg.m_fpSwf = std::fopen(inputPath.c_str(), "rb+");
        ASSERT_NE(dlg.m_fpSwf, nullptr);
        ASSERT_EQ(std::fseek(dlg.m_fpSwf, static_cast<long>(kFirstTag), SEEK_SET), 0);
        dlg.m_nSwfSize = static_cast<uint32_t>(movie.size());
    }
    void TearDown() override {
        if (dlg.m_fpSwf) std::fclose(dlg.m_fpSwf);
    }
    // What the input file handle reads from its start.
    Bytes InputBytes() {
        // Saves the position, reads from offset 0 to EOF and seeks back, so the ftell checks that
        // follow still see where the pass left the stream.
        const long pos = std::ftell(dlg.m_fpSwf);
        std::rewind(dlg.m_fpSwf);
        Bytes all;
        int c;
        while ((c = std::fgetc(dlg.m_fpSwf)) != EOF) all.push_back(static_cast<uint8_t>(c));
        std::fseek(dlg.m_fpSwf, pos, SEEK_SET);
        return all;
    }

    // Members are built in declaration order, so platform must stay above dlg, which takes it at
    // construction.
    test::TempFolder folder;
    ScriptedPlatform platform;
    CConverterDlg dlg{platform};
    std::string inputPath;
};

TEST_F(PrePassDialog, StripTable) {
    // The request line opens the messages once, before the first reported path; rows that record
    // an id but report no path add nothing, not even the request.
    const std::string request = kClassPathRequest;
    struct Case {
        const char* name;
        std::vector<Tag> in;
        std::vector<Tag> out;  // the tags "ClassLess.tmp" must hold
        std::vector<uint16_t> ids;
        std::string messages;
    };
    const Tag foo = ClassExport(7, "__Packages.com.a.Foo");
    const Tag show = test::ShowFrameTag();
    const Tag end = test::EndTag();
    // Its first name, Foo, has no class prefix, so the class name in second place is never matched
    // and the tag stays.
    const Tag notFirst = test::ExportAssetsTag({{3, "Foo"}, {7, "__Packages.Bar"}});
    // Each export whose first name is a class is dropped and its id recorded, even when the id
    // repeats; an init action is dropped and its path reported only when an earlier export
    // recorded its id, once per init action, with the first export's path. Init actions before the
    // export, for another id or too short for an id stay, as do long-form headers.
    const Case cases[] = {
        {"class and its init actions", {foo, InitAction(7), show, end}, {show, end}, {7},
         request + "com \\ a \\ Foo\n"},
        {"two init actions of one class", {foo, InitAction(7), InitAction(7), show, end}, {show, end}, {7},
         request + "com \\ a \\ Foo\n" + "com \\ a \\ Foo\n"},
        {"only the first name is tested", {notFirst, InitAction(7), end}, {notFirst, InitAction(7), end}, {}, ""},
        {"init actions before the export", {InitAction(7), foo, end}, {InitAction(7), end}, {7}, ""},
        {"init actions of another sprite", {foo, InitAction(8), end}, {InitAction(8), end}, {7}, ""},
        {"init actions too short for an id", {foo, test::RawTag(59, {7}), end}, {test::RawTag(59, {7}), end}, {7}, ""},
        {"first match of several classes", {ClassExport(7, "__Packages.A"), ClassExport(7, "__Packages.B"), InitAction(7), end},
         {end}, {7, 7}, request + "A\n"},
        {"long forms kept as they were", {test::RawTag(9, {1, 2, 3}, true), foo, end},
         {test::RawTag(9, {1, 2, 3}, true), end}, {7}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg.m_pClassSpriteIds.clear();
        // Seeded so the check below shows the pass appends to the messages instead of replacing
        // them.
        dlg.m_strMessages = "earlier\n";
        std::filesystem::remove(folder / "ClassLess.tmp");
        const Bytes movie = Movie(c.in);
        Open(movie);
        ASSERT_EQ(dlg.StripAs2Classes(), PrePassStatus::Ok);
        // The header keeps its FileLength.
        const Bytes expected = Movie(c.out, static_cast<uint32_t>(movie.size()));
        // A movie without a class stays the input: no copy is made of it.
        if (c.ids.empty()) {
            EXPECT_FALSE(std::filesystem::exists(folder / "ClassLess.tmp"));
        } else {
            EXPECT_EQ(test::ReadFileBytes(folder / "ClassLess.tmp"), expected);
        }
        EXPECT_EQ(InputBytes(), expected);  // the input is now the stripped movie
        // The stream ends at the first tag whether or not a copy was made.
        EXPECT_EQ(std::ftell(dlg.m_fpSwf), static_cast<long>(kFirstTag));
        EXPECT_EQ(dlg.m_nSwfSize, expected.size());
        EXPECT_EQ(dlg.m_nProgressMax, expected.size());
        EXPECT_EQ(dlg.m_pClassSpriteIds, c.ids);
        EXPECT_EQ(dlg.m_strMessages, "earlier\n" + c.messages);
        std::fclose(dlg.m_fpSwf);
        dlg.m_fpSwf = nullptr;
    }
}

// A tag declaring more bytes than the file holds stops the pass: the input, its position,
// m_nSwfSize and m_nProgressMax stay as they were, while the id and message found before the bad
// tag remain.
TEST_F(PrePassDialog, StripPastTheEndKeepsTheOldInputAndWhatWasFound) {
    const Bytes movie = Movie({ClassExport(7, "__Packages.A"), InitAction(7), TooLong(12), test::EndTag()});
    Open(movie);
    // An arbitrary value, so the check below shows PastEnd leaves it untouched.
    dlg.m_nProgressMax = 12345;
    EXPECT_EQ(dlg.StripAs2Classes(), PrePassStatus::PastEnd);
    EXPECT_EQ(InputBytes(), movie);
    EXPECT_EQ(std::ftell(dlg.m_fpSwf), static_cast<long>(kFirstTag));
    EXPECT_EQ(dlg.m_nSwfSize, movie.size());
    EXPECT_EQ(dlg.m_nProgressMax, 12345u);
    EXPECT_EQ(dlg.m_pClassSpriteIds, std::vector<uint16_t>{7});
    EXPECT_EQ(dlg.m_strMessages, std::string(kClassPathRequest) + "A\n");
}

TEST_F(PrePassDialog, StripAHeaderCutOffByTheEnd) {
    // After the export the file ends one byte into the next tag header, with no End tag; the pass
    // still records id 7 before stopping with PastEnd.
    const Bytes movie = Movie({ClassExport(7, "__Packages.A")}, std::nullopt, {0x40});
    Open(movie);
    EXPECT_EQ(dlg.StripAs2Classes(), PrePassStatus::PastEnd);
    EXPECT_EQ(dlg.m_pClassSpriteIds, std::vector<uint16_t>{7});
}

// The stripped copy costs the movie's size again: it is made only where it fits. The line counts
// the run's copy of the movie once, in what the work files need.
TEST_F(PrePassDialog, StripThatWouldNotFitTheWorkFolderMakesNoCopy) {
    const Bytes movie = Movie({ClassExport(7, "__Packages.A"), InitAction(7), test::EndTag()});
    struct Case {
        uint64_t free;
        PrePassStatus status;
    };
    // The copy fits when free space reaches the movie's size: one byte less gives NoSpace, exactly
    // the size gives Ok.
    const Case cases[] = {{movie.size() - 1, PrePassStatus::NoSpace}, {movie.size(), PrePassStatus::Ok}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.free);
        std::filesystem::remove(folder / "ClassLess.tmp");
        Open(movie);
        // Replaces the free-space query with one that reports the row's figure for any path.
        dlg.m_freeSpaceIn = [&c](const std::string&) { return std::optional<uint64_t>(c.free); };
        ASSERT_EQ(dlg.StripAs2Classes(), c.status);
        EXPECT_EQ(std::filesystem::exists(folder / "ClassLess.tmp"), c.status == PrePassStatus::Ok);
        if (c.status == PrePassStatus::NoSpace) {
            // Both sides add the run's copy of the movie: for a 100-byte movie with 99 bytes free
            // the line would read 199 bytes free and 200 needed.
            EXPECT_EQ(dlg.m_strWorkSpaceShortfall, "the work folder " + folder.path() + " has " +
                                                       std::to_string(c.free + movie.size()) +
                                                       " bytes free, and the work files need " +
                                                       std::to_string(2 * movie.size()) + " bytes");
            // NoSpace leaves the input as it was and the stream at the first tag.
            EXPECT_EQ(InputBytes(), movie);
            EXPECT_EQ(std::ftell(dlg.m_fpSwf), static_cast<long>(kFirstTag));
        }
        std::fclose(dlg.m_fpSwf);
        dlg.m_fpSwf = nullptr;
    }
}

// All 5001 exports and their 5001 init actions are stripped, leaving only End under the input's
// FileLength, with the ids recorded in order and the last path, C5001, reported on a line of its
// own.
TEST_F(PrePassDialog, StripFiveThousandAndOneClasses) {
    std::vector<Tag> tags;
    for (uint16_t id = 1; id <= 5001; ++id) tags.push_back(ClassExport(id, "__Packages.C" + std::to_string(id)));
    for (uint16_t id = 1; id <= 5001; ++id) tags.push_back(InitAction(id));
    tags.push_back(test::EndTag());
    const Bytes movie = Movie(tags);
    Open(movie);
    ASSERT_EQ(dlg.StripAs2Classes(), PrePassStatus::Ok);
    ASSERT_EQ(dlg.m_pClassSpriteIds.size(), 5001u);
    EXPECT_EQ(dlg.m_pClassSpriteIds.back(), 5001);
    EXPECT_EQ(test::ReadFileBytes(folder / "ClassLess.tmp"), Movie({test::EndTag()}, static_cast<uint32_t>(movie.size())));
    EXPECT_NE(dlg.m_strMessages.find("\nC5001\n"), std::string::npos);
}

TEST_F(PrePassDialog, ExportBodiesOfEveryLengthUpTo16) {
    // The body is a two-byte count, the two-byte id 7 and the zero-terminated name, so the
    // shortest cut that holds the whole __Packages. prefix is 2 + 2 + 11 = 15 bytes.
    const Bytes full = test::ExportAssetsTag({{7, "__Packages.Foo"}}).body;  // 1, 7, the name
    for (size_t length = 0; length <= 16; ++length) {
        SCOPED_TRACE(length);
        dlg.m_pClassSpriteIds.clear();
        std::filesystem::remove(folder / "ClassLess.tmp");
        // An export tag cut to its first `length` bytes; the movie has no init action, so only the
        // id and the copy are checked.
        const Tag cut = test::RawTag(56, Bytes(full.begin(), full.begin() + length));
        const Bytes movie = Movie({cut, test::EndTag()});
        Open(movie);
        ASSERT_EQ(dlg.StripAs2Classes(), PrePassStatus::Ok);
        const Bytes out = test::ReadFileBytes(folder / "ClassLess.tmp");
        if (length < 15) {
            // Too short for the prefix: no class, and the movie stays the input.
            EXPECT_FALSE(std::filesystem::exists(folder / "ClassLess.tmp"));
            EXPECT_EQ(InputBytes(), movie);
            EXPECT_TRUE(dlg.m_pClassSpriteIds.empty());
        } else {
            // From 15 bytes on the export is dropped, leaving End under the input's FileLength.
            EXPECT_EQ(out, Movie({test::EndTag()}, static_cast<uint32_t>(movie.size())));
            EXPECT_EQ(dlg.m_pClassSpriteIds, std::vector<uint16_t>{7});
        }
        std::fclose(dlg.m_fpSwf);
        dlg.m_fpSwf = nullptr;
    }
    // The name runs to the end of the body when its zero is missing.
    dlg.m_strMessages.clear();
    // Seventeen bytes end after __Packages.Fo, so with the init action that follows the reported
    // path is Fo.
    Open(Movie({test::RawTag(56, Bytes(full.begin(), full.begin() + 17)), InitAction(7), test::EndTag()}));
    ASSERT_EQ(dlg.StripAs2Classes(), PrePassStatus::Ok);
    EXPECT_EQ(dlg.m_strMessages, std::string(kClassPathRequest) + "Fo\n");
}

// Trailing bytes follow the tags; most is the expected largest placement count on one depth and
// labels the expected label count.
struct PrescanCase {
    const char* name;
    std::vector<Tag> tags;
    Bytes trailing;
    PrePassStatus status;
    uint32_t most;
    uint32_t labels;
};

std::vector<Tag> Repeat(const Tag& t, size_t n) { return std::vector<Tag>(n, t); }

std::vector<Tag> Concat(std::vector<Tag> a, const std::vector<Tag>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(PrescanPlacements, Table) {
    std::vector<Tag> depths;
    for (uint16_t d = 1; d <= 2001; ++d) depths.push_back(Place2(d));
    // Depths 1 to 2001 once each and 2001 a second time: 2002 placements, at most 2 on one depth.
    depths.push_back(Place2(2001));
    const Tag label = test::FrameLabelTag("f");
    // Its label and two placements on depth 1 sit inside the sprite, and the main-timeline row
    // using it expects neither counted.
    const Tag sprite = test::DefineSpriteTag(5, 1, {label, Place2(1), Place2(1), test::ShowFrameTag()});
    // A PlaceObject body with id 1 before depth 9: the row using it counts two of these and a
    // PlaceObject2 on depth 9 as 3 on one depth.
    const Bytes placeObject = test::PlaceObjectTag(1, 9, {}).body;  // id 1, depth 9, matrix
    // The largest count is at least 1 even with no placement; a placement body of 2 bytes is not
    // counted; End ends the scan, and without End it runs to the size; counts made before a
    // PastEnd are kept.
    const PrescanCase cases[] = {
        {"three on depth 1, one on depth 2", {Place2(1), Place2(1), Place2(2), Place2(1), test::EndTag()}, {},
         PrePassStatus::Ok, 3, 0},
        {"no placements", {test::ShowFrameTag(), test::EndTag()}, {}, PrePassStatus::Ok, 1, 0},
        {"labels only inside a sprite", {sprite, test::EndTag()}, {}, PrePassStatus::Ok, 1, 0},
        {"End stops the count", {Place2(1), test::EndTag(), Place2(1), label}, {}, PrePassStatus::Ok, 1, 0},
        {"PlaceObject depth after its id",
         {test::RawTag(4, placeObject), test::RawTag(4, placeObject), Place2(9), test::EndTag()}, {},
         PrePassStatus::Ok, 3, 0},
        {"bodies of 2 bytes are no placements", {test::RawTag(26, {0x02, 0x01}), test::RawTag(4, {1, 0}), test::EndTag()},
         {}, PrePassStatus::Ok, 1, 0},
        {"40000 on one depth", Concat(Repeat(Place2(3), 40000), {test::EndTag()}), {}, PrePassStatus::Ok, 40000, 0},
        {"70000 labels", Concat(Repeat(label, 70000), {test::EndTag()}), {}, PrePassStatus::Ok, 1, 70000},
        {"2001 depths", Concat(depths, {test::EndTag()}), {}, PrePassStatus::Ok, 2, 0},
        {"long length 0xFFFFFFFF", {Place2(1), TooLong(26), test::EndTag()}, {}, PrePassStatus::PastEnd, 1, 0},
        {"header cut off", {label}, {0x3F}, PrePassStatus::PastEnd, 1, 1},
        {"long header cut off", {label}, {0xBF, 0x06, 0x01}, PrePassStatus::PastEnd, 1, 1},
        {"no End: runs to the size", {Place2(1), Place2(1)}, {}, PrePassStatus::Ok, 2, 0},
    };
    for (const PrescanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes movie = Movie(c.tags, std::nullopt, c.trailing);
        std::FILE* f = test::FileWith(movie);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fseek(f, static_cast<long>(kFirstTag), SEEK_SET), 0);
        const PrescanResult r = PrescanPlacementsStream(f, movie.size());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.mostPlacements, c.most);
        EXPECT_EQ(r.labelCount, c.labels);
        EXPECT_EQ(std::ftell(f), static_cast<long>(kFirstTag));
        std::fclose(f);
    }
}

// The dialog call adds the label count to its argument, 2 + 1 = 3; on PastEnd it gives pastEndAt
// as the failing tag's offset, the first tag's offset plus the encoded size of the placement
// before it, and the input stays open both times.
TEST_F(PrePassDialog, PrescanAddsLabelsAndKeepsTheInputPastTheEnd) {
    Open(Movie({test::FrameLabelTag("a"), Place2(1), test::EndTag()}));
    uint32_t labels = 2;
    EXPECT_EQ(dlg.PrescanPlacements(labels).mostPlacements, 1u);
    EXPECT_EQ(labels, 3u);
    EXPECT_NE(dlg.m_fpSwf, nullptr);
    std::fclose(dlg.m_fpSwf);

    Open(Movie({Place2(1), TooLong(43)}));
    const PrescanResult pastEnd = dlg.PrescanPlacements(labels);
    EXPECT_EQ(pastEnd.status, PrePassStatus::PastEnd);
    EXPECT_EQ(pastEnd.pastEndAt, kFirstTag + test::EncodeTag(Place2(1)).size());
    ASSERT_NE(dlg.m_fpSwf, nullptr);
    std::fclose(dlg.m_fpSwf);
    dlg.m_fpSwf = nullptr;
}

// CountPlacements works on a sprite body in memory and, unlike the prescan, adds placements over
// all depths together and keeps going past the sprite's End tag.
TEST(CountPlacements, Table) {
    struct Case {
        const char* name;
        Bytes body;
        PrePassStatus status;
        uint32_t placements;
        uint32_t labels;
    };
    const Tag label = test::FrameLabelTag("x");
    const Bytes placeObject = test::PlaceObjectTag(1, 9, {}).body;
    // A DefineSprite body for id 5 with one frame and the given tags, with `after` appended to it.
    auto spriteBody = [](const std::vector<Tag>& tags, const Bytes& after = {}) {
        Bytes body = test::DefineSpriteTag(5, 1, tags).body;
        body.insert(body.end(), after.begin(), after.end());
        return body;
    };
    const Bytes tooLong = test::EncodeTag(TooLong(26));
    // {5, 0, 1} is three bytes, one short of the sprite's two-byte id and two-byte frame count,
    // and yields Ok with nothing counted.
    const Case cases[] = {
        {"all depths together", spriteBody({Place2(1), Place2(2), test::RawTag(4, placeObject), label, label}),
         PrePassStatus::Ok, 3, 2},
        {"runs on past the End tag", spriteBody({Place2(1)}, test::EncodeTag(Place2(1))), PrePassStatus::Ok, 2, 0},
        {"40000 placements", spriteBody(Repeat(Place2(1), 40000)), PrePassStatus::Ok, 40000, 0},
        {"shorter than id and frame count", {5, 0, 1}, PrePassStatus::Ok, 0, 0},
        {"long length 0xFFFFFFFF", spriteBody({label}, tooLong), PrePassStatus::PastEnd, 0, 1},
        {"header cut off", spriteBody({Place2(1)}, {0x3F}), PrePassStatus::PastEnd, 1, 0},
        {"long header cut off", spriteBody({Place2(1)}, {0xBF, 0x06, 0xFF}), PrePassStatus::PastEnd, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact size, so that a read past the body would be seen.
        const std::vector<uint8_t> body = c.body;
        const SpriteCounts counts = CountPlacements(body);
        EXPECT_EQ(counts.status, c.status);
        EXPECT_EQ(counts.placements, c.placements);
        EXPECT_EQ(counts.labels, c.labels);
    }
    // A tag whose body runs one byte past the sprite's end is not counted.
    Bytes cut = spriteBody({Place2(1)});
    cut.resize(cut.size() - 3);  // the End tag and the last byte of the placement
    // The placement lost a byte, so the sprite ends inside it: PastEnd, with that placement not
    // counted.
    EXPECT_EQ(CountPlacements(cut).status, PrePassStatus::PastEnd);
    EXPECT_EQ(CountPlacements(cut).placements, 0u);
}

}  // namespace
}  // namespace tarq
