// Two buttons with the same states and sound but different conditions, converted through the
// driver: one button symbol, two placed instances of it, each with its own handlers.
#include <gtest/gtest.h>

#include <dirent.h>

#include <map>
#include <string>
#include <vector>

#include "../sounds/sound_fixture.h"
#include "support/avm1_assembler.h"
#include "support/swf_oracle.h"

namespace tarq::test {
namespace {

class ButtonsEndToEnd : public DriverTest {};

Tag Square(uint16_t id) {
    Shape s;
    s.bounds = {0, 200, 0, 200, std::nullopt};
    s.fills.push_back(FillStyle::Solid({255, 0, 0, 255}));
    StyleChange c;
    c.moveTo = std::make_pair(0, 0);
    c.fill1 = 1;
    s.records = {Change(c), Line(200, 0), Line(0, 200), Line(-200, 0), Line(0, -200)};
    return DefineShapeTag(1, id, s);
}

ButtonRecordSpec Rec(uint8_t states, uint16_t id, uint16_t depth) {
    ButtonRecordSpec r;
    r.states = states;
    r.characterId = id;
    r.depth = depth;
    return r;
}

struct Handler {
    uint32_t events, key;
    size_t entries;
};

std::vector<Handler> Handlers(const WalkedElement& e) {
    std::vector<Handler> out;
    for (const ReadActionEntry& a : e.buttonActions) {
        if (a.code == 11) out.push_back({a.F[0], a.F[1], 0});
        else if (a.code != 12 && !out.empty()) ++out.back().entries;
    }
    return out;
}

TEST_F(ButtonsEndToEnd, StatesSoundsAndHandlersReachTheDocument) {
    const std::vector<ButtonRecordSpec> records = {Rec(1, 1, 1), Rec(2, 2, 1), Rec(4, 3, 1), Rec(8, 4, 1), Rec(15, 5, 2)};
    const std::array<ButtonSoundSpec, 4> sound = {ButtonSoundSpec{}, ButtonSoundSpec{9, 0, {}, {}, {}, {}},
                                                  ButtonSoundSpec{}, ButtonSoundSpec{}};
    SwfBuilder b;
    for (uint16_t id = 1; id <= 5; ++id) b.Add(Square(id));
    b.Add(DefineSoundTag(9, SoundFormatByte(0, 3, true, true), 4, Bytes(16, 0x21)));
    b.Add(DefineButton2Tag(20, false, records,
                           {{0x08, 0, Avm1("NextFrame")}, {0, 13 << 1, Avm1("Push \"k\"\nTrace")}}));
    b.Add(DefineButtonSoundTag(20, sound));
    b.Add(DefineButton2Tag(21, false, records, {{0x01, 0, Avm1("Stop")}}));
    b.Add(DefineButtonSoundTag(21, sound));
    for (uint16_t depth : {1, 2}) {
        PlaceObject2 p;
        p.depth = depth;
        p.characterId = static_cast<uint16_t>(19 + depth);
        b.Add(PlaceObject2Tag(p));
    }
    b.Add(ShowFrameTag()).Add(EndTag());
    const Bytes movie = b.Build();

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
    EXPECT_EQ(streams.count("Symbol 6"), 1u);
    EXPECT_EQ(streams.count("Symbol 7"), 0u);
    EXPECT_EQ(dlg.m_anElementCounts[kCountButtons], 2u);

    // The button's page.
    ASSERT_EQ(streams.count("Symbol 6"), 1u);
    const std::string button(streams.at("Symbol 6").begin(), streams.at("Symbol 6").end());
    WalkedPage page;
    ElementPageWalker walker(button);
    ASSERT_TRUE(walker.WalkAndNumber(page)) << walker.Error();
    ASSERT_EQ(page.layers.size(), 3u);
    std::map<size_t, uint16_t> idAt;
    for (const WalkedElement& e : walker.elements) idAt[e.frameOffset] = e.id;
    for (size_t f = 0; f < 4; ++f) {
        EXPECT_EQ(idAt[page.layers[0].frames.at(f).offset], f + 1);
        EXPECT_EQ(idAt[page.layers[1].frames.at(f).offset], 5);
    }
    EXPECT_EQ(page.layers[2].name, "EventSound");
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
    std::vector<const WalkedElement*> buttons;
    for (const WalkedElement& e : mainWalker.elements)
        if (e.className == "CPicButton") buttons.push_back(&e);
    ASSERT_EQ(buttons.size(), 2u);
    for (const WalkedElement* e : buttons) EXPECT_EQ(e->id, 20);
    const auto first = Handlers(*buttons[0]);
    const auto second = Handlers(*buttons[1]);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].events, 0x02u);
    EXPECT_EQ(first[0].key, 0u);
    EXPECT_GE(first[0].entries, 1u);
    EXPECT_EQ(first[1].events, 0x80u);
    EXPECT_EQ(first[1].key, 13u);
    EXPECT_GE(first[1].entries, 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].events, 0x08u);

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

}  // namespace
}  // namespace tarq::test
