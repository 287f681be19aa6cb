// Every FLA the converter writes stays byte for byte what it was when the digests were stored:
// the project's end-to-end movies, a movie of sprites, buttons, masks and scripts together, the
// driver's fuzz seeds (sprites, buttons, sounds, video, fonts, morphs among them) and small
// movies of each speed family go through a whole conversion (every option on), and each
// result's outcome, size and digest are compared with tests/e2e/same_bytes.digests.
//
// After a change that is meant to alter the output, rewrite the file with
//   TARQ_WRITE_SAME_BYTES=1 ./test_e2e --gtest_filter='SameBytes.*'
// and say in the commit why the bytes changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../driver/driver_fixture.h"
#include "../sounds/sound_fixture.h"
#include "bench/speed_movies.h"
#include "support/avm1_assembler.h"
#include "support/hello_movie.h"
#include "texts_movie.h"

namespace tarq::test {
namespace {

const std::string kDigestFile = std::string(TARQ_SOURCE_DIR) + "/tests/e2e/same_bytes.digests";

// FNV-1a, 64 bits: enough to tell a changed byte, with no dependency.
uint64_t Digest(const std::string& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

Tag Place(uint16_t depth, uint16_t id, std::optional<uint16_t> clipDepth = std::nullopt, bool move = false) {
    PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.clipDepth = clipDepth;
    p.move = move;
    return PlaceObject2Tag(p);
}

// Sprites (one with a mask, a script and a label), buttons with a sound, a nested mask on the
// main timeline, frame scripts over several frames and clip actions: the writers that patch
// counts and spans all meet in one movie.
Bytes EverythingMovie() {
    SwfBuilder b;
    b.Version(7);
    for (uint16_t id = 1; id <= 4; ++id) b.Add(ShadedSquareTag(id, static_cast<uint8_t>(60 * id)));
    b.Add(DefineSoundTag(9, SoundFormatByte(0, 3, true, true), 4, Bytes(16, 0x21)));
    b.Add(DefineSpriteTag(10, 3,
                          {Place(1, 1, 3), Place(2, 2), FrameLabelTag("inside"),
                           DoActionTag(Avm1("Push \"x\", 1\nSetVariable\nStop")), ShowFrameTag(), Place(3, 3),
                           ShowFrameTag(), RemoveObject2Tag(2), ShowFrameTag()}));
    ButtonRecordFields up, rest;
    up.states = 1;
    up.characterId = 1;
    rest.states = 14;
    rest.characterId = 2;
    b.Add(DefineButton2Tag(20, false, {up, rest},
                           {{0x08, 0, Avm1("NextFrame")}, {0, 13 << 1, Avm1("Push \"k\"\nTrace")}}));
    b.Add(DefineButtonSoundTag(20, {ButtonSoundFields{}, ButtonSoundFields{9, 0, {}, {}, {}, {}}, ButtonSoundFields{},
                                    ButtonSoundFields{}}));
    PlaceObject2 clip;
    clip.depth = 1;
    clip.characterId = 10;
    clip.name = "clip";
    clip.clipActions = std::vector<ClipAction>{{0x1, std::nullopt, Avm1("Push \"loaded\"\nTrace")}};
    b.Add(PlaceObject2Tag(clip, 7));
    b.Add(Place(2, 20));
    b.Add(Place(3, 1, 8)).Add(Place(4, 2, 6)).Add(Place(5, 3)).Add(Place(7, 4));
    for (int frame = 0; frame < 6; ++frame) {
        if (frame % 2 == 0) {
            std::string script = "Push \"f\", ";
            script += std::to_string(frame);
            script += "\nSetVariable";
            b.Add(DoActionTag(Avm1(script)));
        }
        if (frame == 3) b.Add(FrameLabelTag("three")).Add(Place(5, 4, std::nullopt, true));
        if (frame == 4) b.Add(RemoveObject2Tag(4));
        b.Add(ShowFrameTag());
    }
    b.Add(EndTag());
    return b.Build();
}

struct NamedMovie {
    std::string name;
    Bytes bytes;
};

std::vector<NamedMovie> Movies(const Bytes& hero) {
    std::vector<NamedMovie> movies;
    movies.push_back({"hello", BuildHelloSwf()});
    movies.push_back({"hero", hero});
    movies.push_back({"texts", TextsMovie()});
    movies.push_back({"everything", EverythingMovie()});
    movies.push_back({"mixed_fws", speed::MixedMovie(120000, false)});
    movies.push_back({"mixed_cws", speed::MixedMovie(120000, true)});
    movies.push_back({"masks_300", speed::MaskMovie(300)});
    movies.push_back({"nested_ifs_120", speed::NestedIfsMovie(120)});
    movies.push_back({"style_sets_1000", speed::StyleSetsMovie(1000)});
    movies.push_back({"shapes_mix", speed::ShapesMixMovie(120000)});
    movies.push_back({"sprites_40", speed::SpritesMovie(40)});
    movies.push_back({"buttons_200", speed::ButtonsMovie(200)});
    const std::string seeds = std::string(TARQ_SOURCE_DIR) + "/tests/fuzz/corpus/convert_swf";
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(seeds)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        const std::string bytes = ReadWholeFile(seeds + "/" + n);
        movies.push_back({"seed_" + n, Bytes(bytes.begin(), bytes.end())});
    }
    return movies;
}

class SameBytes : public DriverTest {
protected:
    // "outcome size digest" of one conversion; a run without an FLA has size 0.
    std::string Result(const Bytes& movie) {
        dlg.m_strMessages.clear();
        dlg.m_strLogText.clear();
        std::filesystem::remove(Fla());
        const ConvertStatus st = Convert(movie);
        const std::string fla = PathExists(Fla()) ? ReadWholeFile(Fla()) : std::string();
        std::ostringstream line;
        line << static_cast<int>(st.outcome) << ' ' << fla.size() << ' ' << std::hex << Digest(fla);
        return line.str();
    }
};

TEST_F(SameBytes, EveryMovieConvertsToTheStoredBytes) {
    std::map<std::string, std::string> stored;
    {
        std::ifstream in(kDigestFile);
        std::string name, rest;
        while (in >> name && std::getline(in, rest)) stored[name] = rest.substr(rest.find_first_not_of(' '));
    }
    const bool write = std::getenv("TARQ_WRITE_SAME_BYTES") != nullptr;
    std::ostringstream all;
    size_t converted = 0;
    for (const NamedMovie& m : Movies(HeroMovie().Build())) {
        const std::string got = Result(m.bytes);
        all << m.name << ' ' << got << '\n';
        if (got[0] == '0' + static_cast<int>(ConvertOutcome::Converted)) ++converted;
        if (write) continue;
        ASSERT_TRUE(stored.count(m.name)) << m.name << " has no stored digest";
        EXPECT_EQ(got, stored[m.name]) << m.name;
    }
    // The families and the end-to-end movies must really convert, or the digests prove little.
    EXPECT_GE(converted, 8u);
    if (write) {
        std::ofstream out(kDigestFile);
        out << all.str();
        ASSERT_TRUE(out.good());
    }
}

}  // namespace
}  // namespace tarq::test
