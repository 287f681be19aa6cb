// Our decoding of action lists against the independent AVM1 parser (npm avm1-parser, through
// tests/node/avm1_listing.mjs): the assembler's fixtures and every action list of two real
// movies (soundmanager2), listed line by line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>

#include "actionscript/decompiler.h"
#include "support/avm1_listing.h"
#include "support/process_runner.h"
#include "support/swf_builder.h"

namespace tarq::test {
namespace {

const std::string kNodeFolder = std::string(TARQ_SOURCE_DIR) + "/tests/node";

// One listed action list. where is the text of its header line before the last space, and bytes is
// the hex after that space, decoded. listing gathers each following line up to " | ", and names
// gathers the text after it.
struct ListedList {
    std::string where;
    Bytes bytes;
    std::string listing;             // without the action names
    std::vector<std::string> names;  // the parser's action names, in order
};

// Takes two hex digits per byte. The i + 1 bound drops a trailing odd digit, so "0a1" yields the
// single byte 0x0a.
Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Runs the node listing; empty with a test failure when it cannot run.
std::vector<ListedList> RunListing(const std::string& mode, const std::vector<std::string>& files) {
    // Both npm modules must be installed before node starts. A missing setup then shows as one
    // clear failure instead of a script error, and the result is empty.
    for (const char* module : {"swf-parser", "avm1-parser"}) {
        if (!std::filesystem::exists(kNodeFolder + "/node_modules/" + module + "/package.json")) {
            ADD_FAILURE() << "npm module " << module << " missing: run scripts/setup.sh (npm ci)";
            return {};
        }
    }
    // The mode comes first, then the files. "lists" is used for raw action-list files and "swf"
    // for whole movies, and one node run serves all the files given.
    std::vector<std::string> argv = {"node", kNodeFolder + "/avm1_listing.mjs", mode};
    argv.insert(argv.end(), files.begin(), files.end());
    const ProcessResult p = RunProcess(argv);
    // A process that did not start or exited nonzero gives an empty result and a failure. The
    // callers' size assertions then stop the test.
    if (!p.started || p.exitCode != 0) {
        ADD_FAILURE() << "node listing failed (exit " << p.exitCode << "): " << p.err;
        return {};
    }
    std::vector<ListedList> lists;
    std::istringstream in(p.out);
    std::string line;
    while (std::getline(in, line)) {
        // A header line is "## <where> <hex>". Splitting at the last space lets the place itself
        // contain spaces, as long as the hex has none.
        if (line.starts_with("## ")) {
            const size_t space = line.rfind(' ');
            lists.push_back({line.substr(3, space - 3), FromHex(line.substr(space + 1)), {}, {}});
            continue;
        }
        // Lines before the first header have no list to join, so they are skipped.
        if (lists.empty()) continue;
        // When a line has no " | ", substr with npos keeps the whole line in listing and no name
        // is added. Otherwise only the part before the bar is listed and the rest becomes the next
        // name.
        const size_t bar = line.find(" | ");
        lists.back().listing += line.substr(0, bar) + "\n";
        if (bar != std::string::npos) lists.back().names.push_back(line.substr(bar + 3));
    }
    return lists;
}

// Lowercases through unsigned char so std::tolower never receives a negative value. Fixture
// mnemonics and parser names are compared in this form whatever their capitals.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The action names a fixture means, from its mnemonics, up to the first End.
std::vector<std::string> IntendedNames(const std::string& text) {
    std::vector<std::string> names;
    // The appended "End" guarantees the list stops even when a fixture omits its own End. The loop
    // breaks at the first end it meets.
    std::istringstream in(text + "\nEnd");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        // The first word is the mnemonic. If it ends in ':' it is a label and the next word is
        // taken instead; a line holding only a label leaves the word empty and is skipped.
        words >> word;
        if (!word.empty() && word.back() == ':') words >> word;
        if (word.empty()) continue;
        // A raw "Action <code>" line is expected as InitArray when its code is 0x42 and as Raw for
        // any other code.
        if (word == "Action") {
            std::string code;
            words >> code;
            word = code == "0x42" ? "InitArray" : "Raw";
        }
        names.push_back(Lower(word));
        if (names.back() == "end") break;
    }
    return names;
}

// The process id in the name keeps test processes running at the same time from sharing files.
std::string TempPath(const std::string& name) { return ::testing::TempDir() + "avm1_listing_" + std::to_string(getpid()) + "_" + name; }

// Each well-formed fixture is assembled to its own file and all are listed in one node run. Per
// fixture, the test checks that the parser saw the same bytes, reported no error, matches
// DecodeListing exactly and named the intended actions.
TEST(Avm1DecodeOracle, AssemblerFixturesListAlike) {
    const auto& fixtures = WellFormedAvm1Fixtures();
    std::vector<std::string> files;
    std::vector<Bytes> assembled;
    for (size_t i = 0; i < fixtures.size(); ++i) {
        assembled.push_back(Avm1(fixtures[i].text));
        files.push_back(TempPath(std::to_string(::getpid()) + "_" + std::to_string(i)));
        ASSERT_TRUE(WriteFileBytes(files.back(), assembled.back()));
    }
    const auto lists = RunListing("lists", files);
    // The files are removed before the size assertion, so a failing run leaves none behind.
    for (const auto& f : files) std::filesystem::remove(f);
    // The index pairing below relies on one listed list per file, in file order.
    ASSERT_EQ(lists.size(), fixtures.size());
    for (size_t i = 0; i < fixtures.size(); ++i) {
        SCOPED_TRACE(fixtures[i].name);
        EXPECT_EQ(lists[i].bytes, assembled[i]);
        EXPECT_EQ(lists[i].listing.find("error"), std::string::npos) << lists[i].listing;
        EXPECT_EQ(DecodeListing(assembled[i]), lists[i].listing);
        std::vector<std::string> names;
        for (const auto& n : lists[i].names) names.push_back(Lower(n));
        EXPECT_EQ(names, IntendedNames(fixtures[i].text));
    }
}

// Operands that labels decide, read back by the independent parser.
TEST(Avm1DecodeOracle, LabelledOperands) {
    // expectedLines is matched as a substring of the listing. It may therefore span several lines,
    // as the second case does, or stop mid-line, as the try and function2 cases do.
    struct Case {
        const char* fixture;
        std::string expectedLines;  // lines that must appear in the parser's listing
    };
    const Case cases[] = {
        {"conditions to labels", "8 9d 2 20 0700\n"},
        {"conditions to labels", "36 9d 2 28 f3ff\n41 99 2 47 0100\n"},
        {"try catch finally", "0 8f 9 try=7 catch=7 finally=1 "},
        {"define function2", "0 8e 15 24 "},
    };
    const auto& fixtures = WellFormedAvm1Fixtures();
    for (const auto& c : cases) {
        // The fixture is looked up by name, so a renamed fixture fails here instead of silently
        // checking nothing.
        const auto it = std::find_if(fixtures.begin(), fixtures.end(), [&](const auto& f) { return std::string(f.name) == c.fixture; });
        ASSERT_NE(it, fixtures.end()) << c.fixture;
        const std::string file = TempPath(std::to_string(::getpid()) + "_labelled");
        ASSERT_TRUE(WriteFileBytes(file, Avm1(it->text)));
        const auto lists = RunListing("lists", {file});
        std::filesystem::remove(file);
        // Each case writes one file and runs node once, so exactly one list comes back.
        ASSERT_EQ(lists.size(), 1u);
        const std::string& listing = lists[0].listing;
        EXPECT_NE(listing.find(c.expectedLines), std::string::npos) << listing;
    }
}

// Both paths lie inside the installed npm modules, so the tests that use them need the setup step
// first.
std::vector<std::string> RealMovies() {
    const std::string folder = kNodeFolder + "/node_modules/soundmanager2/swf/";
    return {folder + "soundmanager2.swf", folder + "soundmanager2_debug.swf"};
}

// Lists every action list of both movies and requires DecodeListing to reproduce the parser's text
// exactly, with no error line.
TEST(Avm1DecodeOracle, RealMoviesListAlike) {
    for (const auto& movie : RealMovies()) {
        ASSERT_TRUE(std::filesystem::exists(movie)) << movie << ": run scripts/setup.sh (npm ci)";
    }
    const auto lists = RunListing("swf", RealMovies());
    // Requires at least one list for each of the two movies.
    ASSERT_GE(lists.size(), 2u);
    size_t actions = 0;
    for (const auto& list : lists) {
        SCOPED_TRACE(list.where);
        EXPECT_EQ(list.listing.find("error"), std::string::npos);
        EXPECT_EQ(DecodeListing(list.bytes), list.listing);
        actions += list.names.size();
    }
    EXPECT_GT(actions, 1000u);  // real byte code, not a stub
}

TEST(Avm1DecodeOracle, RealListsAndTheirMutantsRunThroughTheFrame) {
    const auto lists = RunListing("swf", RealMovies());
    ASSERT_FALSE(lists.empty());
    std::mt19937 random(97201706);
    ActionDecompiler d;
    for (const auto& list : lists) {
        for (int round = 0; round < 300; ++round) {
            const Bytes bytes = round == 0 ? list.bytes : MutateActionList(list.bytes, random);
            // The copy sits in a heap buffer of exactly the list's size, so a memory checker can
            // catch a read past its end. An empty list still gets one byte, which the size
            // argument of 0 keeps unread.
            std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
            std::copy(bytes.begin(), bytes.end(), copy.get());
            d.ResetDecompilerState();
            d.DecompileActions(copy.get(), static_cast<int32_t>(bytes.size()));
            // Every call, mutant or not, must leave g_bActionsSeen at exactly 1.
            ASSERT_EQ(d.g_bActionsSeen, 1);
            // A compiler's own list ends well inside the work budget.
            if (round == 0) {
                ASSERT_FALSE(d.WorkBudgetSpent()) << list.where;
            }
        }
    }
}

}  // namespace
}  // namespace tarq::test
