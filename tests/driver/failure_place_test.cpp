// A failed conversion's line names the tag the walk was at: its name, its character id where it
// has one, and the byte its header starts at, once, whichever walk (the movie's or a sprite's)
// met it.
#include <sys/stat.h>

#include "app/resource_ids.h"
#include "driver_fixture.h"
#include "support/video_media_reader.h"
#include "swf/tag_place.h"

namespace tarq::test {
namespace {

// A body no row takes, long enough to put the next tag past byte 1,000.
Tag Filler() { return RawTag(200, Bytes(1200, 0)); }

// A SoundStreamHead2 of an MP3 stream: its handler creates "tmp.mp3" before it reads a block.
Tag Mp3StreamHead() { return RawTag(tag::kSoundStreamHead2, {0x00, 0x20, 0x00, 0x00}); }

size_t SizeOf(std::vector<Tag> tags) {
    SwfBuilder b;
    for (const Tag& t : tags) b.Add(t);
    return b.Build().size();
}

class FailurePlaceTest : public DriverTest {
protected:
    // Converts, expects a failure whose line is "Conversion failed: <line>" and nothing else.
    void ExpectFailureLine(const Bytes& movie, const std::string& line) {
        const ConvertStatus status = Convert(movie);
        EXPECT_EQ(status.outcome, ConvertOutcome::Failed);
        EXPECT_EQ(status.cause, line);
        EXPECT_NE(dlg.m_strMessages.find("Conversion failed: " + line + "\n"), std::string::npos) << dlg.m_strMessages;
        EXPECT_FALSE(PathExists(Fla()));
    }
};

TEST_F(FailurePlaceTest, ATagPastTheEndIsNamedWithItsIdAndOffset) {
    struct Case {
        const char* name;
        std::vector<Tag> before;
        std::optional<Tag> cut;  // none: the movie ends one byte into a tag header
        std::string line;        // with "@" for the cut tag's offset
    };
    Tag shape = RedSquareTag(7);
    shape.declaredLength = 500;
    Tag background = SetBackgroundColorTag(1, 2, 3);
    background.declaredLength = 40;
    // The class pass copies the movie up to the cut tag and leaves the input as it was.
    const Tag classPackage = ExportAssetsTag({{7, "__Packages.com.A"}});
    const size_t afterFiller = SizeOf({Filler()});
    ASSERT_EQ(afterFiller, 1227u);  // the builder's header and the filler, in the line below
    const Case cases[] = {
        {"a definition, past byte 1,000", {Filler()}, shape, "DefineShape 7 at byte 1,227: it runs past the end of the movie"},
        {"a tag without an id", {ShowFrameTag()}, background, "SetBackgroundColor at byte @: it runs past the end of the movie"},
        {"a header cut off", {ShowFrameTag()}, std::nullopt, "a tag at byte @: it runs past the end of the movie"},
        {"after a class package", {classPackage, ShowFrameTag()}, shape, "DefineShape 7 at byte @: it runs past the end of the movie"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg.m_strMessages.clear();
        SwfBuilder b;
        for (const Tag& t : c.before) b.Add(t);
        if (c.cut) b.Add(*c.cut);
        else b.Trailing({0x40});
        std::string line = c.line;
        if (const size_t at = line.find('@'); at != std::string::npos) line.replace(at, 1, std::to_string(SizeOf(c.before)));
        ExpectFailureLine(b.Build(), line);
    }
}

// The stream's work file cannot be made: a directory stands at its name.
TEST_F(FailurePlaceTest, AHandlersWriteFailureIsNamedOnceInTheMovieAndInASprite) {
    BlockWorkFileOfTheRun("tmp.mp3");
    const std::string cause = std::string(kCauseWriteError) + " (\"tmp.mp3\" could not be created)";
    {
        SCOPED_TRACE("the movie's walk");
        const std::vector<Tag> before = {SetBackgroundColorTag(1, 2, 3)};
        SwfBuilder b;
        b.Add(before[0]).Add(Mp3StreamHead()).Add(ShowFrameTag()).Add(EndTag());
        ExpectFailureLine(b.Build(), "SoundStreamHead2 at byte " + std::to_string(SizeOf(before)) + ": " + cause);
    }
    {
        SCOPED_TRACE("a sprite's walk");
        dlg.m_strMessages.clear();
        const std::vector<Tag> before = {Filler()};
        const Tag sprite = DefineSpriteTag(30, 1, {ShowFrameTag(), Mp3StreamHead(), ShowFrameTag(), EndTag()});
        SwfBuilder b;
        b.Add(before[0]).Add(sprite).Add(ShowFrameTag()).Add(EndTag());
        // The sprite's header, its id and frame count, then its first ShowFrame.
        const size_t headAt = SizeOf(before) + EncodeTag(sprite).size() - sprite.body.size() + 4 + 2;
        ASSERT_EQ(headAt, 1235u);
        ExpectFailureLine(b.Build(), "SoundStreamHead2 at byte 1,235: " + cause);
    }
}

// A video frame cut short inside a sprite is met only by its stream's definition, which reads
// its frames ahead: the line names the cut frame, once, not the definition that met it.
TEST_F(FailurePlaceTest, ATagCutShortThatAReadAheadMeetsIsNamedOnce) {
    dlg.m_menu.AddItem(ID_OPTIONS_EXTRACT_VIDEOS, true);
    dlg.m_strVideosFolder = target.File("out_videos");
    Tag cut = VideoFrameTag(5, 1, Bytes(40, 0x11));
    cut.declaredLength = 400;
    const std::vector<Tag> before = {ShowFrameTag()};
    const Tag definition = DefineVideoStreamTag(5, 1, 16, 16, 2);
    const Tag first = VideoFrameTag(5, 0, Bytes(30, 0x11));
    const Tag sprite = DefineSpriteTag(30, 1, {cut});
    SwfBuilder b;
    b.Add(before[0]).Add(definition).Add(first).Add(sprite).Add(EndTag());
    const size_t cutAt = SizeOf({before[0], definition, first}) + EncodeTag(sprite).size() - sprite.body.size() + 4;
    ExpectFailureLine(b.Build(), "VideoFrame 5 at byte " + std::to_string(cutAt) + ": it runs past the end of the movie");
}

TEST(TagFailureLine, NamesTheTagOnceAndGroupsTheOffset) {
    struct Case {
        const char* name;
        TagPlace place;
        const char* line;
    };
    const Case cases[] = {
        {"a definition with its id", PlaceOfTag(tag::kDefineShape, Bytes{7, 0, 9}, 123456), "DefineShape 7 at byte 123,456: why"},
        {"a body too short for its id", PlaceOfTag(tag::kDefineShape, Bytes{7}, 999), "DefineShape at byte 999: why"},
        {"a tag that has no id", PlaceOfTag(tag::kPlaceObject2, Bytes{6, 1, 0, 7, 0}, 1000), "PlaceObject2 at byte 1,000: why"},
        {"a code without a name", PlaceOfTag(200, Bytes{1, 2}, 4294967295u), "tag 200 at byte 4,294,967,295: why"},
        {"no header", TagPlace{std::nullopt, std::nullopt, 12}, "a tag at byte 12: why"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TagFailureLine(c.place, "why"), c.line);
    }
}

TEST(PlaceTagFailure, TheInnermostPlaceIsKept) {
    const TagPlace sprite = PlaceOfTag(tag::kDefineSprite, Bytes{30, 0}, 100);
    const TagPlace inner = PlaceOfTag(tag::kDoAction, {}, 110);
    const TagStatus named = PlaceTagFailure(TagStatus::Fail("why"), inner);
    EXPECT_EQ(PlaceTagFailure(named, sprite).cause, "DoAction at byte 110: why");
    EXPECT_EQ(PlaceTagFailure(TagStatus::Fail("why"), sprite).cause, "DefineSprite 30 at byte 100: why");
    EXPECT_TRUE(PlaceTagFailure(TagStatus{}, sprite));
    EXPECT_EQ(PlaceTagFailure(TagStatus{}, sprite).cause, "");
}

}  // namespace
}  // namespace tarq::test
