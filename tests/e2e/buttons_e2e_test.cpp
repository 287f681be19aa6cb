// Two buttons with the same states and sound but different conditions, converted through the
// driver: one button symbol, two placed instances of it, each with its own handlers.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../sounds/sound_fixture.h"
#include "platform/registry/registry_store.h"
#include "support/action_entry_bytes.h"
#include "support/avm1_assembler.h"
#include "support/contents_walker.h"
#include "support/process_runner.h"
#include "support/swf_oracle.h"

namespace tarq::test {
namespace {

class ButtonsEndToEnd : public DriverTest {};

ButtonRecordFields Rec(uint8_t states, uint16_t id, uint16_t depth) {
    ButtonRecordFields r;
    r.states = states;
    r.characterId = id;
    r.depth = depth;
    return r;
}

namespace en = entry;

TEST_F(ButtonsEndToEnd, StatesSoundsAndHandlersReachTheDocument) {
    const std::vector<ButtonRecordFields> records = {Rec(1, 1, 1), Rec(2, 2, 1), Rec(4, 3, 1), Rec(8, 4, 1), Rec(15, 5, 2)};
    const std::array<ButtonSoundFields, 4> sound = {ButtonSoundFields{}, ButtonSoundFields{9, 0, {}, {}, {}, {}},
                                                  ButtonSoundFields{}, ButtonSoundFields{}};
    SwfBuilder b;
    for (uint16_t id = 1; id <= 5; ++id) b.Add(RedSquareTag(id));
    b.Add(DefineSoundTag(9, SoundFormatByte(0, 3, true, true), 4, Bytes(16, 0x21)));
    // Button 20 has two conditions. The expectation below reads the first as a release handler
    // going to frame 3, and the second as a key handler for key 13. That key sits shifted one bit
    // left in the condition's second field: 13 << 1 is 26.
    b.Add(DefineButton2Tag(20, false, records,
                           {{0x08, 0, Avm1("NextFrame")}, {0, 13 << 1, Avm1("Push \"k\"\nTrace")}}));
    b.Add(DefineButtonSoundTag(20, sound));
    // Button 21 has the same records and sound but only one condition. Its instance below must
    // carry a handler of its own rather than 20's.
    b.Add(DefineButton2Tag(21, false, records, {{0x01, 0, Avm1("Stop")}}));
    b.Add(DefineButtonSoundTag(21, sound));
    // Places button 20 at depth 1 and button 21 at depth 2, since 19 + depth gives 20 and 21.
    for (uint16_t depth : {1, 2}) {
        PlaceObject2 p;
        p.depth = depth;
        p.characterId = static_cast<uint16_t>(19 + depth);
        b.Add(PlaceObject2Tag(p));
    }
    b.Add(ShowFrameTag()).Add(EndTag());
    const Bytes movie = b.Build();

    // Checks the built movie against an independent reader first, so a builder error fails here
    // rather than in the conversion. The reader lists DefineButton2 as DefineButton and
    // PlaceObject2 as PlaceObject, and lists no End tag.
    const OracleReading oracle = ReadWithOracle(movie);
    ASSERT_TRUE(oracle.ok) << oracle.error;
    std::vector<std::string> types;
    for (size_t i = 0; i < oracle.movie["tags"].size(); ++i) types.push_back(oracle.movie["tags"][i]["type"].AsString());
    EXPECT_EQ(types, (std::vector<std::string>{"DefineShape", "DefineShape", "DefineShape", "DefineShape", "DefineShape",
                                               "DefineSound", "DefineButton", "DefineButtonSound", "DefineButton",
                                               "DefineButtonSound", "PlaceObject", "PlaceObject", "ShowFrame"}))
        << oracle.json;

    const ConvertStatus st = Convert(movie);
    ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
    EXPECT_EQ(CompoundFileProblems(Fla()), "");
    const Streams streams = ReadStreams(Fla());
    // Only one button page is written, although two buttons are counted below.
    EXPECT_EQ(streams.count("Symbol 6"), 1u);
    EXPECT_EQ(streams.count("Symbol 7"), 0u);
    EXPECT_EQ(dlg.m_anElementCounts[kCountButtons], 2u);
    // The library lists one button symbol: 20, which 21 is an alias of.
    const ContentsWalk contents = WalkContents(streams.at("Contents"));
    ASSERT_TRUE(contents.ok) << contents.error;
    std::vector<uint16_t> buttonSymbols;
    for (const WalkedSymbol& s : contents.symbols)
        if (s.typeFlags == 0x10000) buttonSymbols.push_back(s.id);
    EXPECT_EQ(buttonSymbols, std::vector<uint16_t>{20});

    // The button's page.
    ASSERT_EQ(streams.count("Symbol 6"), 1u);
    const std::string button(streams.at("Symbol 6").begin(), streams.at("Symbol 6").end());
    WalkedPage page;
    ElementPageWalker walker(button);
    ASSERT_TRUE(walker.WalkAndNumber(page)) << walker.Error();
    // Expects three layers: one for each record depth, then the sound layer.
    ASSERT_EQ(page.layers.size(), 3u);
    std::map<size_t, uint16_t> idAt;
    // Maps each element's frame offset to its character id, so a layer frame can be matched to
    // what it holds. std::map::operator[] gives 0 for an offset with no element, so a frame
    // without an element fails as a wrong id instead of throwing.
    for (const WalkedElement& e : walker.elements) idAt[e.frameOffset] = e.id;
    // Frames 0 to 3 follow the states in bit order. Characters 1 to 4 each show in one frame on
    // layer 0, and character 5 (states 15, all four bits) shows in every frame on layer 1.
    for (size_t f = 0; f < 4; ++f) {
        EXPECT_EQ(idAt[page.layers[0].frames.at(f).offset], f + 1);
        EXPECT_EQ(idAt[page.layers[1].frames.at(f).offset], 5);
    }
    EXPECT_EQ(page.layers[2].name, "EventSound");
    // Only the second of the four sound slots names sound 9. The sound layer has a silent frame, a
    // frame with the sound, and a last frame spanning 2, so its frames cover 1 + 1 + 2 = 4 states,
    // matching tailValue.
    ASSERT_EQ(page.layers[2].frames.size(), 3u);
    EXPECT_FALSE(page.layers[2].frames[0].sound);
    EXPECT_TRUE(page.layers[2].frames[1].sound);
    EXPECT_EQ(page.layers[2].frames[2].span, 2u);
    EXPECT_EQ(page.tailValue, 4u);

    // "Page 1": both instances name item 20, each with its own handlers.
    const std::string main(streams.at("Page 1").begin(), streams.at("Page 1").end());
    WalkedPage mainPage;
    ElementPageWalker mainWalker(main);
    ASSERT_TRUE(mainWalker.WalkAndNumber(mainPage)) << mainWalker.Error();
    // The placed instances show on the main page as CPicButton elements; both must name 20, the
    // symbol that 21 was folded into.
    std::vector<const WalkedElement*> buttons;
    for (const WalkedElement& e : mainWalker.elements)
        if (e.className == "CPicButton") buttons.push_back(&e);
    ASSERT_EQ(buttons.size(), 2u);
    for (const WalkedElement* e : buttons) EXPECT_EQ(e->id, 20);
    // Each instance carries its own button's action file, entry for entry: 20's release and
    // Enter handlers, 21's roll-over handler.
    const std::string released = en::ButtonHandler(0x02, 0, en::Goto(3));
    const std::string entered = en::ButtonHandler(0x80, 13, en::Trace("k", 0));
    // Each action file starts with a 32-bit value, which is 6 for button 20's two handlers and 3
    // for button 21's one, followed by the handler entries.
    EXPECT_EQ(buttons[0]->buttonActionBytes, en::U32(6) + released + entered);
    EXPECT_EQ(buttons[1]->buttonActionBytes, en::U32(3) + en::ButtonHandler(0x08, 0, en::Code(2)));

    // No action file is left in the work folder.
    if (DIR* d = opendir(work.Path().c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            EXPECT_FALSE(name.size() == 6 && name[0] == 'b' && name.find_first_not_of("0123456789", 1) == std::string::npos)
                << name;
        }
        closedir(d);
    }
}

// Resolves links with realpath and frees its malloc'd result. If realpath fails, the path is
// returned as given. The expected log names files by full path, and a process started with env -C
// sees the resolved spelling of its folder.
std::string Canonical(const std::string& path) {
    std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
    return resolved ? std::string(resolved.get()) : path;
}

// The real program, headless, with the log file set to append: a DefineButton of 91 records
// leaves one line about the 91st in the task entry.
TEST(ButtonsProgram, RecordsBeyondNinetyGiveOneLineInTheLog) {
    ScratchFolder scratch;
    const std::string folder = Canonical(scratch.Path());
    const std::string home = folder + "/home";
    std::vector<ButtonRecordFields> records;
    // Ninety-one records with character ids 100 to 190, so exactly one falls beyond the first 90.
    for (uint16_t i = 0; i < 91; ++i) records.push_back(Rec(1, static_cast<uint16_t>(100 + i), 1));
    PlaceObject2 place;
    place.depth = 1;
    place.characterId = 20;
    SwfBuilder b;
    b.Add(DefineButtonTag(20, records, Avm1("Stop"))).Add(PlaceObject2Tag(place)).Add(ShowFrameTag()).Add(EndTag());
    ASSERT_TRUE(WriteFileBytes(folder + "/fixture.swf", b.Build()));
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    {
        // The store is closed at the end of this block, before the program starts and reads it.
        RegistryStore store(home + "/registry");
        RegKey key;
        ASSERT_EQ(store.CreateKey(RegistryHive::CurrentUser, "Software\\VELDMARSH\\TARQ", key), RegStatus::Ok);
        ASSERT_EQ(store.SetStringValue(key, "", "11111111110110001?8661"), RegStatus::Ok);
    }
    const std::string script = folder + "/answers";
    // The clock line fixes the entry's date, so 2007-01-02 03:04:05 is logged as "02.01.2007  -
    // 03:04:05"; "save out" makes the output out.fla.
    ASSERT_TRUE(WriteWholeFile(script, "clock 2007-01-02 03:04:05\nsave out\n"));
    // Removing DISPLAY makes the run headless, and -C runs it in the scratch folder, so
    // "fixture.swf" and "out" resolve there; TARQ_HOME puts the registry and log file under home.
    const ProcessResult run =
        RunProcess({"env", "-u", "DISPLAY", "-C", folder, "TARQ_HOME=" + home, "XDG_DATA_HOME=" + home + "/xdg-data",
                    "TARQ_SCRIPT=" + script, "TARQ_TRANSCRIPT=" + folder + "/transcript", TARQ_TARQ_EXE, "/s",
                    "fixture.swf"});
    ASSERT_EQ(run.exitCode, 0) << run.err << ReadWholeFile(folder + "/transcript");
    EXPECT_EQ(CompoundFileProblems(folder + "/out.fla"), "");
    const std::string text = "\n02.01.2007  -  03:04:05\nTask: Converting " + folder + "/fixture.swf to " + folder +
                             "/out.fla.\nThe following elements were converted:\n1 Button\n.\n" +
                             "button 20: 1 record beyond the first 90 is not converted\n\n\n\n\n";
    // The log file stores each line end as CR LF, so the expected text is converted the same way
    // before the byte-for-byte comparison.
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(ReadWholeFile(home + "/VELDMARSH TARQ.log"), crlf);
}

}  // namespace
}  // namespace tarq::test
