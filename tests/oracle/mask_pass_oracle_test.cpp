// The independent parser reads every movie the mask pass rewrote, and every sprite body it
// rewrote put back into its movie: the same tags in the same order, where only depths and clip
// depths changed and dropped moves became tags of codes 1020 to 1023.
#include <gtest/gtest.h>

#include "../masks/mask_movies.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "support/scratch_folder.h"
#include "support/swf_oracle.h"

namespace tarq::test {
namespace {

// Runs the mask pass on each sample timeline twice: as a whole movie through file mode, and as a
// sprite body through OptimizeSpriteMaskLayers. The independent parser then reads every input and
// output pair. CompareTags walks each pair's tag lists in step and uses Same for deep JSON
// equality. Placements and removals may change only their depth and clip-depth values, and an
// update move may only become a raw tag with a code from 1020 to 1023. The test then checks the
// totals of changed fields and dropped moves.
bool Same(const JsonValue& a, const JsonValue& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case JsonValue::Kind::Null: return true;
        case JsonValue::Kind::Bool: return a.AsBool() == b.AsBool();
        case JsonValue::Kind::Number: return a.AsNumber() == b.AsNumber();
        case JsonValue::Kind::String: return a.AsString() == b.AsString();
        case JsonValue::Kind::Array:
            if (a.size() != b.size()) return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (!Same(a[i], b[i])) return false;
            return true;
        case JsonValue::Kind::Object:
            if (a.Keys() != b.Keys()) return false;
            for (const std::string& k : a.Keys())
                if (!Same(a[k], b[k])) return false;
            return true;
    }
    return false;
}

// Compares two tag lists; counts the depth and clip-depth values that changed and the moves
// dropped.
struct TagDiff {
    // Stays empty until the first mismatch. The loop condition stops the walk at that point,
    // including the outer walk when the mismatch is inside a sprite.
    std::string problem;
    size_t changedFields = 0;
    size_t dropped = 0;
};

// Both lists are walked by the same index. An inserted or deleted tag therefore shows up as a
// count mismatch, never as a realignment.
void CompareTags(const JsonValue& before, const JsonValue& after, TagDiff& diff) {
    if (before.size() != after.size()) {
        diff.problem = "tag counts differ";
        return;
    }
    for (size_t i = 0; i < before.size() && diff.problem.empty(); ++i) {
        const JsonValue& a = before[i];
        const JsonValue& b = after[i];
        const std::string& type = a["type"].AsString();
        // A placement that came back as a RawBody counts as dropped. It is a problem unless its
        // code lies in 1020 to 1023 and the original had isUpdate set.
        if (type == "PlaceObject" && b["type"].AsString() == "RawBody") {
            const int64_t code = b["code"].AsInt();
            if (code < 1020 || code > 1023 || !a["isUpdate"].AsBool()) diff.problem = "tag " + std::to_string(i) + " dropped wrongly";
            ++diff.dropped;
            continue;
        }
        // Sprites recurse with the same diff, so their changed fields and drops add to the totals.
        // Their id and frame count must stay the same.
        if (type == "DefineSprite" && b["type"].AsString() == "DefineSprite") {
            if (!Same(a["id"], b["id"]) || !Same(a["frameCount"], b["frameCount"])) diff.problem = "sprite header differs";
            CompareTags(a["tags"], b["tags"], diff);
            continue;
        }
        // Every tag kind other than placement and removal must read back identical.
        if (type != "PlaceObject" && type != "RemoveObject") {
            if (!Same(a, b)) diff.problem = "tag " + std::to_string(i) + " (" + type + ") changed";
            continue;
        }
        // Placements and removals must keep the same set of keys. Each depth or clipDepth value
        // that differs counts once, and any other differing key is a problem.
        if (a.Keys() != b.Keys()) {
            diff.problem = "tag " + std::to_string(i) + " changed its fields";
            continue;
        }
        for (const std::string& k : a.Keys()) {
            if (k == "depth" || k == "clipDepth") {
                diff.changedFields += Same(a[k], b[k]) ? 0 : 1;
            } else if (!Same(a[k], b[k])) {
                diff.problem = "tag " + std::to_string(i) + " changed " + k;
            }
        }
    }
}

// Three shared timelines plus four inline ones. Each serves both as a movie and as a sprite body.
std::vector<std::vector<Tag>> Timelines() {
    using namespace mask_movies;
    return {
        Nested(),
        Narrowing(false),
        Narrowing(false, 7),
        {Put(1, 1), Put(4, 2), Put(7, 3), ShowFrameTag(), Moved(1, 5, 5), Moved(4, std::nullopt, std::nullopt, Shifted(60)),
         ShowFrameTag(), EndTag()},
        {Put(1, 1, 3), Put(2, 2), Put(5, 3), ShowFrameTag(), ShowFrameTag(), RemoveObject2Tag(1), Put(1, 4), ShowFrameTag(),
         EndTag()},
        {Put(1, 1, 2), Put(3, 2), Put(20, 4, 25), Put(22, 5, 24), ShowFrameTag(), ShowFrameTag(), RemoveObject2Tag(1),
         Put(2, 3, 5), ShowFrameTag(), EndTag()},
        {Put(1, 1), Moved(2, 3, std::nullopt, Shifted(40)), ShowFrameTag(), Moved(1, std::nullopt, std::nullopt, Shifted(20)),
         ShowFrameTag(), EndTag()},
    };
}

class MaskPassOracle : public ::testing::Test {
protected:
    // Sets m_bOptionTimeline before any run, so every conversion in the test uses it.
    MaskPassOracle() { dlg.m_bOptionTimeline = 1; }
    ScratchFolder work;
    ScriptedPlatform platform;
    CConverterDlg dlg{platform};
};

TEST_F(MaskPassOracle, RewrittenMoviesAndSpritesReadAsTheirInputs) {
    std::vector<Bytes> movies;  // pairs: before, after
    for (const std::vector<Tag>& tags : Timelines()) {
        const Bytes movie = MovieOf(tags);
        // File mode writes to movie.swf in the scratch folder, and run.after holds the rewritten
        // bytes.
        const FileModeRun run = RunFileMode(dlg, movie, work.File("movie.swf"));
        ASSERT_TRUE(run.status) << run.status.cause;
        movies.push_back(movie);
        movies.push_back(run.after);

        // The same tags form a sprite body with id 50. A copy is kept first because body holds the
        // rewritten version after the call.
        Bytes body = SpriteBodyOf(tags, 50);
        const Bytes bodyBefore = body;
        std::vector<ScheduledEnd> ends;
        dlg.OptimizeSpriteMaskLayers(body, ends);
        // Each body is wrapped as a raw tag of code 39 in a one-frame movie, so the parser reads
        // it as a DefineSprite.
        movies.push_back(MovieOf({RawTag(39, bodyBefore), ShowFrameTag(), EndTag()}));
        movies.push_back(MovieOf({RawTag(39, body), ShowFrameTag(), EndTag()}));
    }
    // One parser run covers all movies and keeps their order: even indexes are inputs and odd
    // indexes their outputs.
    const std::vector<OracleReading> read = ReadWithOracle(movies);
    ASSERT_EQ(read.size(), movies.size());
    size_t changed = 0, dropped = 0;
    for (size_t i = 0; i < read.size(); i += 2) {
        ASSERT_TRUE(read[i].ok) << i << ": " << read[i].error;
        ASSERT_TRUE(read[i + 1].ok) << i + 1 << ": " << read[i + 1].error;
        // The rewrite changes values and tag codes but no lengths, so each output is exactly as
        // long as its input.
        EXPECT_EQ(movies[i].size(), movies[i + 1].size());
        TagDiff diff;
        CompareTags(read[i].movie["tags"], read[i + 1].movie["tags"], diff);
        EXPECT_EQ(diff.problem, "") << "movie " << i / 2 << "\n" << read[i].json << "\n" << read[i + 1].json;
        changed += diff.changedFields;
        dropped += diff.dropped;
    }
    // Every timeline but the stray move's has its fields rewritten; only the main movie drops.
    EXPECT_GE(changed, 12u);
    EXPECT_EQ(dropped, 1u);
}

}  // namespace
}  // namespace tarq::test
