// Masks of generated movies: random placements, moves and removals of masks and shapes over a
// few frames, played as a player plays them and read back from the FLA. Every frame must show
// each shape exactly once, never under a mask that does not reach it, and under every mask that
// does unless the messages say that crossing masks left some out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>

#include "../driver/driver_fixture.h"
#include "mask_frames.h"
#include "support/compound_file_checks.h"

namespace tarq::test {
namespace {

constexpr int kDepths = 8;
constexpr uint32_t kFirstSeed = 1;
constexpr uint32_t kSeeds = 48;
constexpr uint32_t kSpriteSeeds = 32;
// The sprite the sprite sweep places; generated shapes and masks have ids below 50 or from 100.
constexpr uint16_t kSweptSprite = 50;

// The seeds to run: CI's, or TARQ_MASK_SEEDS="first-last" for a long run by hand.
std::pair<uint32_t, uint32_t> SeedRange(uint32_t seeds) {
    const char* text = std::getenv("TARQ_MASK_SEEDS");
    unsigned first = 0, last = 0;
    if (text && std::sscanf(text, "%u-%u", &first, &last) == 2 && first <= last) return {first, last};
    return {kFirstSeed, kFirstSeed + seeds - 1};
}

// A long run by hand goes on past a wrong seed and ends with the count of wrong seeds.
bool LongRun() { return std::getenv("TARQ_MASK_SEEDS") != nullptr; }

// Seeds of the wider generator that a long run once found wrong: CI runs them beside its own.
constexpr uint32_t kFoundWiderSeeds[] = {3944, 5469, 9233, 11096, 16084};

std::vector<uint32_t> WiderSeeds(uint32_t seeds) {
    const auto [first, last] = SeedRange(seeds);
    std::vector<uint32_t> out;
    for (uint32_t seed = first; seed <= last; ++seed) out.push_back(seed);
    if (!LongRun()) out.insert(out.end(), std::begin(kFoundWiderSeeds), std::end(kFoundWiderSeeds));
    return out;
}

std::string StepsText(const std::vector<MaskStep>& steps) {
    std::string s = "{";
    for (const MaskStep& m : steps) {
        const std::string clip = m.clip ? "," + std::to_string(*m.clip) : "";
        switch (m.kind) {
            case MaskStep::Show: s += "} Sh {"; break;
            case MaskStep::Remove: s += "Rm(" + std::to_string(m.depth) + ") "; break;
            case MaskStep::Place: s += "Pl(" + std::to_string(m.depth) + "," + std::to_string(m.id) + clip + ") "; break;
            case MaskStep::Move:
                s += "Mv(" + std::to_string(m.depth) + clip + (m.id != 0 ? ",#" + std::to_string(m.id) : "") + ") ";
                break;
        }
    }
    return s + "}";
}

// Shapes have their depth as id, masks ids from 100; a depth changes at most once a frame.
std::vector<MaskStep> Generated(uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    auto depth = [](int d) { return static_cast<uint16_t>(d); };
    std::map<int, bool> shown;  // depth: holds a mask
    std::vector<MaskStep> steps;
    uint16_t nextMask = 100;
    const int frames = pick(2, 4);
    for (int f = 0; f < frames; ++f) {
        std::set<int> changed;
        for (int n = f == 0 ? pick(3, 6) : pick(1, 3); n > 0; --n) {
            const int d = pick(1, kDepths);
            if (!changed.insert(d).second) continue;
            const auto it = shown.find(d);
            if (it != shown.end() && it->second && pick(0, 2) == 0) {
                steps.push_back(Mv(depth(d), depth(pick(d + 1, kDepths + 1))));
            } else if (it != shown.end()) {
                steps.push_back(Rm(depth(d)));
                shown.erase(it);
            } else if (pick(0, 1) == 0) {
                steps.push_back(Pl(depth(d), nextMask++, depth(pick(d + 1, kDepths + 1))));
                shown[d] = true;
            } else {
                steps.push_back(Pl(depth(d), depth(d)));
                shown[d] = false;
            }
        }
        steps.push_back(MaskStep{});
    }
    return steps;
}

// The sprites the wider generator places: 52 plays two frames and holds 51, which plays two
// of its own; their shapes tell which frame each plays, so one that starts again is seen. A
// sprite is defined before the sprites that place it, so the swept sprite has the largest id.
constexpr uint16_t kInnerSprite = 51;
constexpr uint16_t kPlayingSprite = 52;
constexpr uint16_t kWiderSweptSprite = 55;
constexpr int kMostWiderDepths = 10;
// A shape placed in the swept sprite above every reach; its id is no generated shape's.
constexpr uint16_t kShapeAboveAll = 20;

std::map<uint16_t, std::vector<MaskStep>> PlayingSprites() {
    return {{kInnerSprite, Steps({{Pl(1, 80)}, Sh(), {Rm(1), Pl(1, 81)}, Sh()})},
            {kPlayingSprite, Steps({{Pl(1, 70), Pl(2, kInnerSprite)}, Sh(), {Mv(1, std::nullopt, 71)}, Sh()})}};
}

// Nests of masks over more depths and frames: masks that reach only their own depth, moves
// that give a depth another character, a removal and a new placement on one depth in one
// frame, and (with `sprites`) the playing sprite placed among them. A depth's shape is its
// depth or its depth + 25, so each shape id shows once; masks have ids from 100.
std::vector<MaskStep> WiderGenerated(uint32_t seed, bool sprites) {
    std::mt19937 rng(seed);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    auto depth = [](int d) { return static_cast<uint16_t>(d); };
    enum class Held { Shape, Mask, Sprite };
    std::map<int, Held> held;
    std::vector<MaskStep> steps;
    uint16_t nextMask = 100;
    const int depths = pick(5, kMostWiderDepths);
    const int frames = pick(2, 6);
    auto clipOf = [&](int d) { return depth(pick(0, 4) == 0 ? d : pick(d, depths + 1)); };
    auto place = [&](int d) {
        const int kind = pick(0, 9);
        const bool spriteHeld = std::any_of(held.begin(), held.end(), [](const auto& h) { return h.second == Held::Sprite; });
        if (kind < 4) {
            steps.push_back(Pl(depth(d), nextMask++, clipOf(d)));
            held[d] = Held::Mask;
        } else if (kind >= 8 && sprites && !spriteHeld) {
            steps.push_back(Pl(depth(d), kPlayingSprite));
            held[d] = Held::Sprite;
        } else {
            steps.push_back(Pl(depth(d), depth(pick(0, 1) == 0 ? d : d + 25)));
            held[d] = Held::Shape;
        }
    };
    for (int f = 0; f < frames; ++f) {
        std::set<int> changed;
        for (int n = f == 0 ? pick(3, depths) : pick(1, 4); n > 0; --n) {
            const int d = pick(1, depths);
            if (!changed.insert(d).second) continue;
            const auto it = held.find(d);
            if (it == held.end()) {
                place(d);
                continue;
            }
            const int choice = pick(0, 5);
            if (it->second == Held::Mask && choice == 0) {
                steps.push_back(Mv(depth(d), clipOf(d)));
            } else if (it->second == Held::Mask && choice == 1) {
                steps.push_back(Mv(depth(d), std::nullopt, nextMask++));
            } else if (it->second == Held::Shape && choice <= 1) {
                steps.push_back(Mv(depth(d), std::nullopt, depth(pick(0, 1) == 0 ? d : d + 25)));
            } else if (choice == 2) {
                steps.push_back(Rm(depth(d)));
                held.erase(it);
                place(d);
            } else {
                steps.push_back(Rm(depth(d)));
                held.erase(it);
            }
        }
        steps.push_back(MaskStep{});
    }
    return steps;
}

MaskMovie WiderMovie(uint32_t seed) {
    MaskMovie movie{WiderGenerated(seed, true), PlayingSprites()};
    return movie;
}

// The generated steps in a sprite that the main timeline shows for as many frames as it has.
MaskMovie WiderSpriteMovie(uint32_t seed) {
    std::vector<MaskStep> steps = WiderGenerated(seed, true);
    steps.insert(steps.begin(), Pl(kShapeAboveAll, kShapeAboveAll));
    MaskMovie movie{Steps({{Pl(1, kWiderSweptSprite)}, Sh(FrameCountOf(steps))}), PlayingSprites()};
    movie.sprites[kWiderSweptSprite] = steps;
    return movie;
}

// What a timeline holds once the steps of a frame (from 0) are done: depth to character.
std::map<uint16_t, uint16_t> HeldAfter(const std::vector<MaskStep>& steps, size_t frame) {
    std::map<uint16_t, uint16_t> held;
    size_t shows = 0;
    for (const MaskStep& m : steps) {
        if (m.kind == MaskStep::Show && shows++ == frame) break;
        if (m.kind == MaskStep::Remove) held.erase(m.depth);
        else if (m.kind == MaskStep::Place || (m.kind == MaskStep::Move && m.id != 0)) held[m.depth] = m.id;
    }
    return held;
}

// A crossing line: the mask at `depth` placed in `frame` (from 1) leaves depths low to high.
struct CrossingLine {
    uint16_t depth = 0;
    size_t frame = 0;
    uint16_t low = 0, high = 0;
};

std::vector<CrossingLine> CrossingLines(const std::string& messages) {
    std::vector<CrossingLine> lines;
    size_t at = 0;
    while (at < messages.size()) {
        const size_t end = std::min(messages.find('\n', at), messages.size());
        const std::string text = messages.substr(at, end - at);
        at = end + 1;
        unsigned depth = 0, frame = 0, crossed = 0, low = 0, high = 0;
        if (std::sscanf(text.c_str(), "the mask at depth %u from frame %u crosses the mask at depth %u: depths %u to %u", &depth,
                        &frame, &crossed, &low, &high) == 5 &&
            text.ends_with(" shown without it")) {
            lines.push_back({static_cast<uint16_t>(depth), frame, static_cast<uint16_t>(low), static_cast<uint16_t>(high)});
        }
    }
    return lines;
}

// The depth of the swept timeline each shape of a frame shows from: its own, or its sprite's.
std::map<uint16_t, uint16_t> ShapeDepths(const MaskMovie& movie, const std::vector<MaskStep>& swept, size_t frame) {
    std::map<uint16_t, uint16_t> depths;
    for (const auto& [depth, id] : HeldAfter(swept, frame)) {
        depths[id] = depth;
        if (const auto sprite = movie.sprites.find(id); sprite != movie.sprites.end()) {
            for (const MaskStep& m : sprite->second)
                if (m.id != 0) depths[m.id] = depth;
            for (const auto& [innerId, inner] : movie.sprites) {
                if (depths.count(innerId) == 0 || depths[innerId] != depth) continue;
                for (const MaskStep& m : inner)
                    if (m.id != 0) depths[m.id] = depth;
            }
        }
    }
    return depths;
}

// What a frame shows, by shape id: the masks of each time the shape is drawn.
std::map<uint16_t, std::vector<std::set<uint16_t>>> ByShape(const ShownFrame& frame) {
    std::map<uint16_t, std::vector<std::set<uint16_t>>> out;
    for (const ShownShape& s : frame) out[s.id].push_back(s.masks);
    return out;
}

class MaskSweepTest : public DriverTest {
protected:
    bool restarted = false;  // the last movie checked has a movie clip said to start again

    std::string PageOf(const std::map<std::string, Bytes>& streams, uint16_t id) const {
        for (size_t i = 0; i < dlg.m_libraryItems.size(); ++i) {
            if (dlg.m_libraryItems[i].wCharacterId != id || dlg.m_libraryItems[i].kind != LibraryItemKind::MovieClip) continue;
            const auto it = streams.find("Symbol " + std::to_string(dlg.m_libraryItems[i].wSymbolNumber));
            return it == streams.end() ? std::string() : std::string(it->second.begin(), it->second.end());
        }
        return {};
    }

    // Converts the movie and compares every frame of the FLA with the player's. Where the
    // messages say crossing masks left some out, each shape must still show once, under no
    // mask that does not reach it.
    void Check(const MaskMovie& movie, bool& leftOut) {
        restarted = false;
        const ConvertStatus st = Convert(BuildMaskMovie(movie, RedSquareTag));
        ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
        const std::vector<CrossingLine> lines = CrossingLines(dlg.m_strMessages);
        leftOut = !lines.empty();
        restarted = dlg.m_strMessages.find(" starts again from its first frame at frame ") != std::string::npos;
        Bytes fla;
        ASSERT_TRUE(ReadFileBytes(Fla(), fla));
        std::map<std::string, Bytes> streams;
        std::string error;
        ASSERT_TRUE(ReadCfbStreams(fla, streams, error)) << error;
        ASSERT_EQ(streams.count("Page 1"), 1u);
        const std::string page(streams.at("Page 1").begin(), streams.at("Page 1").end());

        const MaskMovie asSaid = RestartedAsSaid(movie, dlg.m_strMessages);
        const std::vector<ShownFrame> played = PlayedMasks(asSaid).Frames();
        ConvertedMasks converted([&](uint16_t id) { return PageOf(streams, id); });
        std::vector<ShownFrame> read;
        ASSERT_TRUE(converted.Frames(page, played.size(), read)) << converted.Error();
        for (size_t f = 0; f < played.size(); ++f) {
            if (!leftOut) {
                EXPECT_EQ(Describe(read[f]), Describe(played[f])) << "frame " << f;
                continue;
            }
            // Shapes are ids of their depth, so each shows once with the masks that reach it.
            const auto got = ByShape(read[f]);
            const auto want = ByShape(played[f]);
            ASSERT_EQ(got.size(), want.size()) << "frame " << f << ": " << Describe(read[f]) << " for " << Describe(played[f]);
            // A mask a shape shows without is one a line names over the shape's depth.
            const std::vector<MaskStep>& swept = movie.sprites.count(kWiderSweptSprite) ? movie.sprites.at(kWiderSweptSprite)
                                                 : movie.sprites.count(kSweptSprite)     ? movie.sprites.at(kSweptSprite)
                                                                                         : movie.main;
            const std::map<uint16_t, uint16_t> depthOf = ShapeDepths(movie, swept, f);
            const std::map<uint16_t, uint16_t> held = HeldAfter(swept, f);
            for (const auto& [id, masks] : want) {
                ASSERT_EQ(got.count(id), 1u) << "frame " << f << " shape " << id;
                ASSERT_EQ(got.at(id).size(), 1u) << "frame " << f << " shape " << id << " is drawn twice";
                const std::set<uint16_t>& kept = got.at(id).front();
                EXPECT_TRUE(std::includes(masks.front().begin(), masks.front().end(), kept.begin(), kept.end()))
                    << "frame " << f << ": " << Describe(read[f]) << " for " << Describe(played[f]);
                for (uint16_t lost : masks.front()) {
                    if (kept.count(lost)) continue;
                    const bool said = std::any_of(lines.begin(), lines.end(), [&](const CrossingLine& l) {
                        const auto at = held.find(l.depth);
                        return f + 1 >= l.frame && at != held.end() && at->second == lost && depthOf.count(id) &&
                               l.low <= depthOf.at(id) && depthOf.at(id) <= l.high;
                    });
                    EXPECT_TRUE(said) << "frame " << f << ": shape " << id << " shows without mask " << lost
                                      << ", which no line names: " << Describe(read[f]) << " for " << Describe(played[f]);
                }
            }
        }
    }
};

TEST_F(MaskSweepTest, GeneratedMoviesAreMaskedAsThePlayerMasksThem) {
    size_t crossings = 0;
    const auto [firstSeed, lastSeed] = SeedRange(kSeeds);
    for (uint32_t seed = firstSeed; seed <= lastSeed; ++seed) {
        const MaskMovie movie{Generated(seed), {}};
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + StepsText(movie.main));
        bool leftOut = false;
        ASSERT_NO_FATAL_FAILURE(Check(movie, leftOut));
        crossings += leftOut ? 1 : 0;
    }
    // The seeds hold crossings that must be said, and more that can be stored.
    EXPECT_GT(crossings, 0u);
    EXPECT_LT(crossings, (lastSeed - firstSeed + 1) / 2);
}

// The same steps in a sprite that the main timeline shows for as many frames as it has. A
// shape above every reach shows throughout: a symbol's page is as long as its longest layer.
TEST_F(MaskSweepTest, GeneratedSpritesAreMaskedAsThePlayerMasksThem) {
    size_t crossings = 0;
    const auto [firstSeed, lastSeed] = SeedRange(kSpriteSeeds);
    for (uint32_t seed = firstSeed; seed <= lastSeed; ++seed) {
        std::vector<MaskStep> steps = Generated(seed);
        steps.insert(steps.begin(), Pl(kDepths + 10, kDepths + 10));
        const MaskMovie movie{Steps({{Pl(1, kSweptSprite)}, Sh(FrameCountOf(steps))}), {{kSweptSprite, steps}}};
        SCOPED_TRACE("sprite seed " + std::to_string(seed) + ": " + StepsText(steps));
        bool leftOut = false;
        ASSERT_NO_FATAL_FAILURE(Check(movie, leftOut));
        crossings += leftOut ? 1 : 0;
    }
    EXPECT_GT(crossings, 0u);
}

// The wider generator's movies, on the main timeline and in a sprite; a long run counts the
// seeds that go wrong instead of stopping at the first.
void SweepWider(const char* what, MaskMovie (*make)(uint32_t), uint32_t seeds,
                const std::function<void(const MaskMovie&, bool&)>& check, const bool& restarted) {
    const auto [firstSeed, lastSeed] = SeedRange(seeds);
    size_t unsaid = 0, beyondSaid = 0, crossings = 0, restarts = 0;
    std::vector<uint32_t> unsaidSeeds, beyondSeeds;
    for (const uint32_t seed : WiderSeeds(seeds)) {
        const MaskMovie movie = make(seed);
        const std::vector<MaskStep>& swept = movie.sprites.count(kWiderSweptSprite) ? movie.sprites.at(kWiderSweptSprite) : movie.main;
        SCOPED_TRACE(std::string(what) + " seed " + std::to_string(seed) + ": " + StepsText(swept));
        bool leftOut = false;
        const int before = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        check(movie, leftOut);
        crossings += leftOut ? 1 : 0;
        restarts += restarted ? 1 : 0;
        if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != before) {
            // Wrong where no line says anything, or wrong beyond what a line says.
            const bool said = leftOut || restarted;
            ++(said ? beyondSaid : unsaid);
            std::vector<uint32_t>& seedsOf = said ? beyondSeeds : unsaidSeeds;
            if (seedsOf.size() < 200) seedsOf.push_back(seed);
            if (!LongRun()) return;
        }
    }
    if (LongRun()) {
        auto list = [](const std::vector<uint32_t>& seedsOf) {
            std::string text;
            for (uint32_t s : seedsOf) text += " " + std::to_string(s);
            return text;
        };
        std::printf("%s seeds %u-%u: %zu wrong without a line, %zu wrong beyond their line; %zu with a crossing line, "
                    "%zu with a clip said to start again\nwithout a line:%s\nbeyond their line:%s\n",
                    what, firstSeed, lastSeed, unsaid, beyondSaid, crossings, restarts, list(unsaidSeeds).c_str(),
                    list(beyondSeeds).c_str());
    }
}

TEST_F(MaskSweepTest, WiderGeneratedMoviesAreMaskedAsThePlayerMasksThem) {
    SweepWider("movie", WiderMovie, kSeeds, [&](const MaskMovie& m, bool& leftOut) { Check(m, leftOut); }, restarted);
}

TEST_F(MaskSweepTest, WiderGeneratedSpritesAreMaskedAsThePlayerMasksThem) {
    SweepWider("sprite", WiderSpriteMovie, kSpriteSeeds, [&](const MaskMovie& m, bool& leftOut) { Check(m, leftOut); },
               restarted);
}

}  // namespace
}  // namespace tarq::test
