// Fonts and texts through the real program (ask mode, the answers file installs DejaVu Sans),
// and the glyph symbols of a rescued movie read by the edge-stream walker.
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <set>

#include "driver/driver_fixture.h"
#include "platform/registry/registry_store.h"
#include "support/edge_stream_walker.h"
#include "support/element_page_walker.h"
#include "texts_movie.h"

namespace tarq::test {
namespace {

// Converts the texts movie with a single installed font and the shapes radio chosen, then checks
// each library item whose character id is at or above kFirstInnerId: its "Symbol N" stream must
// walk as one shape of four edges whose first fill is opaque black.
TEST_F(TextsTest, GlyphSymbolsWalkAsShapes) {
    Installed({"DejaVu Sans"});
    SetRadio(Radio::Shapes);
    ASSERT_EQ(ConvertBytes(TextsMovie()).outcome, ConvertOutcome::Converted);
    const Streams streams = ReadStreams(Fla());
    size_t glyphs = 0;
    for (uint32_t i = 0; i < dlg.m_libraryItems.size(); ++i) {
        if (dlg.m_libraryItems[i].wCharacterId < kFirstInnerId) continue;
        SCOPED_TRACE(dlg.m_libraryItems[i].wCharacterId);
        // The stream is named by the item's wSymbolNumber, not by its character id.
        const auto it = streams.find("Symbol " + std::to_string(dlg.m_libraryItems[i].wSymbolNumber));
        ASSERT_NE(it, streams.end());
        WalkedShapeSymbol symbol;
        std::string error;
        ASSERT_TRUE(WalkEdgeStream(it->second, symbol, error)) << error;
        ASSERT_EQ(symbol.shapes.size(), 1u);
        EXPECT_EQ(symbol.shapes[0].edges.size(), 4u);
        EXPECT_EQ(symbol.shapes[0].fills[0].color, (std::array<uint8_t, 4>{0, 0, 0, 0xFF}));
        ++glyphs;
    }
    // Exactly five such items must exist, so an extra or a missing inner item fails even when
    // every walked one passes.
    EXPECT_EQ(glyphs, 5u);
}

// What "Page 1" places: movie clips by id, texts by the font of their first run.
struct PageOneCheck {
    std::set<uint16_t> clips;
    std::set<std::string> fonts;
};

// When "Page 1" is absent, a failure is recorded and empty sets are returned, so the callers' set
// comparisons fail instead of reading past the end of the map.
PageOneCheck CheckPageOne(const Streams& streams) {
    PageOneCheck out;
    const auto it = streams.find("Page 1");
    if (it == streams.end()) {
        ADD_FAILURE() << "no Page 1";
        return out;
    }
    // The walker takes a std::string, so the stream's bytes are copied into one.
    const std::string bytes(it->second.begin(), it->second.end());
    ElementPageWalker walker(bytes);
    WalkedPage page;
    // EXPECT rather than ASSERT: a walk error is reported, but the elements walked so far are
    // still collected.
    EXPECT_TRUE(walker.WalkAndNumber(page)) << walker.Error();
    for (const WalkedElement& e : walker.elements) {
        if (e.className == "CPicSprite") out.clips.insert(e.id);
        // Texts without runs are skipped, and only the first run's font is recorded, so a text
        // that mixes fonts counts under its first one.
        if (e.className == "CPicText" && !e.runs.empty()) out.fonts.insert(e.runs[0].font);
    }
    return out;
}

// realpath returns a malloc'd buffer, which the unique_ptr releases with free; when resolution
// fails, for example on a missing path, the input comes back unchanged.
std::string Canonical(const std::string& path) {
    std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
    return resolved ? std::string(resolved.get()) : path;
}

class TextsProgramTest : public ::testing::Test {
protected:
    TextsProgramTest() {
        // Home, the transcript and the save paths in the answers are all built from this resolved
        // folder, so they share one form.
        folder = Canonical(scratch.Path());
        home = folder + "/home";
        transcript = folder + "/transcript";
        EXPECT_TRUE(WriteFileBytes(folder + "/fixture.swf", TextsMovie()));
        // Ask mode for static texts (position 15 "2"), the log file appended (position 16 "1").
        EXPECT_EQ(::mkdir(home.c_str(), 0700), 0);
        RegistryStore store(home + "/registry");
        RegKey key;
        EXPECT_EQ(store.CreateKey(RegistryHive::CurrentUser, "Software\\VELDMARSH\\TARQ", key), RegStatus::Ok);
        EXPECT_EQ(store.SetStringValue(key, "", "11111111110110021?8661"), RegStatus::Ok);
    }

    // Each run rewrites the answers file and removes the previous transcript, so BoxLines sees
    // only this run's lines. The program runs with DISPLAY unset, the folder as working directory,
    // and its home and data folders inside the scratch folder.
    ProcessResult Run(const std::string& answers) {
        const std::string script = folder + "/answers";
        EXPECT_TRUE(WriteWholeFile(script, answers));
        ::unlink(transcript.c_str());
        return RunProcess({"env", "-u", "DISPLAY", "-C", folder, "TARQ_HOME=" + home, "XDG_DATA_HOME=" + home + "/xdg-data", "TARQ_SCRIPT=" + script,
                           "TARQ_TRANSCRIPT=" + transcript, TARQ_TARQ_EXE, "/s", "fixture.swf"});
    }

    // Splits the transcript at newlines and keeps the lines that start with "box " or
    // "unexpected". A final line without a newline is still checked.
    std::vector<std::string> BoxLines() {
        std::vector<std::string> boxes;
        const std::string all = ReadWholeFile(transcript);
        size_t at = 0;
        while (at < all.size()) {
            const size_t end = all.find('\n', at);
            const std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
            // rfind with position 0 is a starts-with test.
            if (line.rfind("box ", 0) == 0 || line.rfind("unexpected", 0) == 0) boxes.push_back(line);
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return boxes;
    }

    ScratchFolder scratch;
    std::string folder, home, transcript;
};

TEST_F(TextsProgramTest, AskModeRescuesOnYesAndKeepsTextOnNo) {
    const ProcessResult yes = Run("fonts DejaVu Sans\nsave " + folder + "/out\nbox yes\n");
    ASSERT_EQ(yes.exitCode, 0) << yes.err << ReadWholeFile(transcript);
    const std::vector<std::string> boxes = BoxLines();
    // Only the text in the missing font asks, so exactly one box is expected.
    ASSERT_EQ(boxes.size(), 1u) << ReadWholeFile(transcript);
    EXPECT_EQ(boxes[0],
              "box title=\"VELDMARSH TARQ\" text=\"A static text uses the missing font VeldFoo Sans.\\nThe text: "
              "\\\"Ok\\\" (static text " + std::to_string(kTextVeldFoo) + ")\\nDo you want to rescue the text as "
              "shapes?\" buttons=yesno icon=exclamation answer=yes");
    EXPECT_EQ(CompoundFileProblems(folder + "/out.fla"), "");
    const Streams rescued = ReadStreams(folder + "/out.fla");
    const PageOneCheck check = CheckPageOne(rescued);
    // The rescued text shows on the page as a clip whose id is the text's own id.
    EXPECT_EQ(check.clips, (std::set<uint16_t>{kTextVeldFoo})) << "the VeldFoo text is a rescued clip";
    EXPECT_FALSE(check.fonts.count("VeldFoo Sans"));
    EXPECT_TRUE(check.fonts.count("DejaVu Sans")) << "the installed font's texts stay texts";
    // The log file is appended because of the registry setting made in the constructor.
    const std::string log = ReadWholeFile(home + "/VELDMARSH TARQ.log");
    EXPECT_NE(log.find("VeldFoo Sans"), std::string::npos) << log;

    // The second run reuses the same home and registry. Run removes the transcript first, so
    // BoxLines counts only this run's box.
    const ProcessResult no = Run("fonts DejaVu Sans\nsave " + folder + "/kept\nbox no\n");
    ASSERT_EQ(no.exitCode, 0) << no.err << ReadWholeFile(transcript);
    EXPECT_EQ(BoxLines().size(), 1u);
    const PageOneCheck kept = CheckPageOne(ReadStreams(folder + "/kept.fla"));
    EXPECT_TRUE(kept.fonts.count("VeldFoo Sans"));
    // Answering no keeps the text with its missing font, and no clip is placed.
    EXPECT_TRUE(kept.clips.empty());
}

}  // namespace
}  // namespace tarq::test
