// Every FLA the converter writes stays byte for byte what it was when the digests were stored:
// the project's end-to-end movies, the driver's fuzz seeds and small movies of each speed
// family go through a whole conversion (every option on), and each result's outcome, size and
// digest are compared with tests/e2e/same_bytes.digests.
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
#include "bench/speed_movies.h"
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

struct NamedMovie {
    std::string name;
    Bytes bytes;
};

std::vector<NamedMovie> Movies(const Bytes& hero) {
    std::vector<NamedMovie> movies;
    movies.push_back({"hello", BuildHelloSwf()});
    movies.push_back({"hero", hero});
    movies.push_back({"texts", TextsMovie()});
    movies.push_back({"mixed_fws", speed::MixedMovie(120000, false)});
    movies.push_back({"mixed_cws", speed::MixedMovie(120000, true)});
    movies.push_back({"masks_300", speed::MaskMovie(300)});
    movies.push_back({"nested_ifs_120", speed::NestedIfsMovie(120)});
    movies.push_back({"style_sets_1000", speed::StyleSetsMovie(1000)});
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
