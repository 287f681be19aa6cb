/*
 * Checks how a tag reaches a handler: FindDispatchRow maps a tag code, the option gates in
 * GateInputs and the tag body to one DispatchRow or None, and LeftOutDefinitionLine gives the log
 * line for a definition that no row takes. Table tests call both directly with gates all on, all
 * off or changed one at a time, including the format nibbles of sound bodies and the per-kind
 * count limits. Driver tests then convert small built movies under a HandlerRecorder and check the
 * order of handler calls, how skipped codes are stepped over, how replaced tags are dispatched
 * again, and how failures end a conversion.
 */
#include "driver_fixture.h"
#include "swf/left_out_definitions.h"

namespace tarq::test {
namespace {

using R = DispatchRow;

BodyReader Body(Bytes b) { return BodyReader(b); }

// Sets the ten option gates to 1; the count fields (fontCount, editTexts, staticTexts) keep their
// default values.
GateInputs AllOn() {
    GateInputs g;
    g.linkages = g.morphShapes = g.pictures = g.sounds = g.timeline = g.sprites = g.buttons = g.frameLabels =
        g.frameActions = g.texts = 1;
    return g;
}

TEST(DispatchTable, EveryRowWithItsOptionOn) {
    struct Case {
        uint16_t code;
        DispatchRow row;
    };
    const Case cases[] = {
        {56, R::Linkages},   {57, R::Linkages},        {2, R::Shapes},         {22, R::Shapes},
        {32, R::Shapes},     {46, R::MorphShapes},     {6, R::DefineBits},     {8, R::JpegTables},
        {9, R::BackgroundColor}, {14, R::DefineSound}, {15, R::StartSound},    {60, R::VideoStream},
        {18, R::SoundStreamHead}, {45, R::SoundStreamHead}, {21, R::BitsJpeg2}, {35, R::BitsJpeg3},
        {36, R::BitsLossless}, {20, R::BitsLossless},   {39, R::Sprite},        {34, R::Button},
        {7, R::Button},      {28, R::RemoveObject2},   {43, R::FrameLabel},    {26, R::PlaceObject2},
        {0, R::EndOrShowFrame}, {1, R::EndOrShowFrame}, {12, R::DoAction},     {48, R::Font2},
        {10, R::Font},       {13, R::FontInfo},        {62, R::FontInfo},      {37, R::EditText},
        {11, R::StaticText}, {33, R::StaticText},
        // Skipped: collected by the mask pass, read ahead, or marked as dropped moves.
        {4, R::None},        {5, R::None},             {17, R::None},          {59, R::None},
        {19, R::None},       {61, R::None},            {23, R::None},          {24, R::None},
        {1020, R::None},     {1021, R::None},          {1022, R::None},        {1023, R::None},
    };
    // Byte 1 0x20: an MP3 stream head; byte 0 1: a non-empty action list.
    for (const Case& c : cases) {
        EXPECT_EQ(FindDispatchRow(c.code, AllOn(), Body({1, 0x20, 0x20, 0})), c.row) << c.code;
    }
}

// With a default GateInputs only codes 9, 60, 0, 2, 22 and 32 still get a row; code 1 (ShowFrame)
// shares the EndOrShowFrame row with End but is gated, so it drops out while 0 stays.
TEST(DispatchTable, WithEveryOptionOffOnlyTheUngatedRowsRemain) {
    const GateInputs off;
    for (uint16_t code = 0; code < 1024; ++code) {
        const DispatchRow row = FindDispatchRow(code, off, Body({1, 0x20, 0x20, 0}));
        const bool expected = code == 9 || code == 60 || code == 0 || code == 2 || code == 22 || code == 32;
        EXPECT_EQ(row != R::None, expected) << code;
    }
}

// DefineSound keeps its format in the high nibble of the byte after its two-byte id and takes only
// formats 0, 2 and 3; a stream head keeps its format in the high nibble of byte 1 and takes only
// 2.
TEST(DispatchTable, SoundGates) {
    GateInputs g = AllOn();
    for (uint8_t format = 0; format < 16; ++format) {
        const Bytes sound = {0, 0, static_cast<uint8_t>(format << 4)};
        const bool defineSound = format == 0 || format == 2 || format == 3;
        EXPECT_EQ(FindDispatchRow(14, g, Body(sound)) == R::DefineSound, defineSound) << int(format);
        // Only format 2 is MP3; bit 0x20 alone (formats 3, 6, 7, 10...) is not.
        const Bytes head = {0, static_cast<uint8_t>(format << 4 | 0x0F)};
        EXPECT_EQ(FindDispatchRow(18, g, Body(head)) == R::SoundStreamHead, format == 2) << int(format);
    }
    // Every MP3 head starts a stream of its own, the first of a timeline or a later one.
    EXPECT_EQ(FindDispatchRow(45, g, Body({0, 0x20})), R::SoundStreamHead);
    g = AllOn();
    g.sounds = 0;
    // With sounds off neither DefineSound nor StartSound gets a row, and with the timeline off
    // StartSound loses its row too.
    EXPECT_EQ(FindDispatchRow(14, g, Body({0, 0, 0})), R::None);
    EXPECT_EQ(FindDispatchRow(15, g, Body({})), R::None);
    g = AllOn();
    g.timeline = 0;
    EXPECT_EQ(FindDispatchRow(15, g, Body({})), R::None);
}

TEST(DispatchTable, BodyAndCountGates) {
    GateInputs g = AllOn();
    // A sprite needs a non-empty body, and DoAction needs a first byte other than zero; an empty
    // body fails both.
    EXPECT_EQ(FindDispatchRow(39, g, Body({})), R::None);
    EXPECT_EQ(FindDispatchRow(39, g, Body({1})), R::Sprite);
    EXPECT_EQ(FindDispatchRow(12, g, Body({0, 5})), R::None);
    EXPECT_EQ(FindDispatchRow(12, g, Body({})), R::None);
    EXPECT_EQ(FindDispatchRow(12, g, Body({7, 0})), R::DoAction);

    struct Limit {
        uint16_t code;
        uint32_t GateInputs::*count;
        uint32_t limit;
    };
    for (const Limit& l : {Limit{48, &GateInputs::fontCount, 2000}, Limit{10, &GateInputs::fontCount, 2000},
                           Limit{13, &GateInputs::fontCount, 2000}, Limit{62, &GateInputs::fontCount, 2000},
                           Limit{37, &GateInputs::editTexts, 2000}, Limit{11, &GateInputs::staticTexts, 1999},
                           Limit{33, &GateInputs::staticTexts, 1999}}) {
        g = AllOn();
        // A count one below the limit still gets a row, and the limit itself gets None: fonts and
        // edit texts stop at 2000 and static texts at 1999.
        g.*l.count = l.limit - 1;
        EXPECT_NE(FindDispatchRow(l.code, g, Body({1})), R::None) << l.code;
        g.*l.count = l.limit;
        EXPECT_EQ(FindDispatchRow(l.code, g, Body({1})), R::None) << l.code;
    }
}

TEST(DispatchTable, DefinitionsLeftOutSayWhy) {
    struct Case {
        const char* name;
        uint16_t code;
        Bytes body;
        void (*gates)(GateInputs&);
        std::string line;  // empty: nothing to say
        // The shapes option is passed to LeftOutDefinitionLine apart from the gates; with 0 a
        // DefineShape4 is left out without a line.
        uint8_t shapes = 1;
    };
    auto none = [](GateInputs&) {};
    const Case cases[] = {
        {"ADPCM sound", 14, {7, 0, 0x1F}, none, "skipped DefineSound 7: its format ADPCM is not converted"},
        {"Nellymoser sound", 14, {0x34, 0x12, 0x6F}, none, "skipped DefineSound 4660: its format Nellymoser is not converted"},
        {"Speex sound", 14, {1, 0, 0xB2}, none, "skipped DefineSound 1: its format Speex is not converted"},
        {"sounds switched off", 14, {7, 0, 0x1F}, [](GateInputs& g) { g.sounds = 0; }, ""},
        {"DefineShape4", 83, {5, 0, 0, 0}, none, "skipped DefineShape4 5: this kind of definition is not converted"},
        {"DefineShape4, shapes off", 83, {5, 0}, none, "", 0},
        {"DefineMorphShape2", 84, {6, 0}, none, "skipped DefineMorphShape2 6: this kind of definition is not converted"},
        {"DefineFont3", 75, {8, 0}, none, "skipped DefineFont3 8: this kind of definition is not converted"},
        {"DefineBitsJPEG4", 90, {9, 0}, none, "skipped DefineBitsJPEG4 9: this kind of definition is not converted"},
        {"DefineBitsJPEG4, pictures off", 90, {9, 0}, [](GateInputs& g) { g.pictures = 0; }, ""},
        {"DefineBinaryData without its id", 87, {9}, none, "skipped DefineBinaryData: this kind of definition is not converted"},
        {"a font past the limit", 48, {3, 1}, [](GateInputs& g) { g.fontCount = kFontLimit; },
         "skipped DefineFont2 259: the converter takes at most 2000 fonts"},
        {"an edit text past the limit", 37, {2, 0}, [](GateInputs& g) { g.editTexts = kEditTextLimit; },
         "skipped DefineEditText 2: the converter takes at most 2000 edit texts"},
        {"a static text past the limit", 11, {4, 0}, [](GateInputs& g) { g.staticTexts = kStaticTextLimit; },
         "skipped DefineText 4: the converter takes at most 1999 static texts"},
        {"texts switched off", 11, {4, 0}, [](GateInputs& g) { g.staticTexts = kStaticTextLimit; g.texts = 0; }, ""},
        {"a sprite without a body", 39, {}, none, "skipped a DefineSprite without a body"},
        // Not definitions: passed over without a word.
        {"a stream block", 19, {0, 0, 0, 0}, none, ""},
        {"a button's sound", 17, {1, 0}, none, ""},
        {"an unknown tag", 1000, {1, 0}, none, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GateInputs g = AllOn();
        c.gates(g);
        const BodyReader body = Body(c.body);
        // Only a tag that no row takes is left out.
        ASSERT_EQ(FindDispatchRow(c.code, g, body), R::None);
        // The log line depends on the code, the gates and the body; an empty expected line means
        // the tag is passed over without a word.
        EXPECT_EQ(LeftOutDefinitionLine(c.code, g, c.shapes, body), c.line);
    }
}

TEST_F(DriverTest, SkippedCodesAreSteppedOverWithTheirOwnLength) {
    HandlerRecorder rec(dlg);
    const ConvertStatus status = Convert(SwfBuilder()
                                             .Version(5)
                                             .Add(RawTag(1021, Bytes(70, 0x3F), true))
                                             .Add(RawTag(1020, {0, 0, 0}))
                                             .Add(SetBackgroundColorTag(4, 5, 6))
                                             .Add(EndTag())
                                             .Build());
    ASSERT_EQ(status.outcome, ConvertOutcome::Converted) << status.cause;
    // Only two calls: the skipped codes never reach a handler, and End comes through
    // EndOrShowFrame.
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0].row, R::BackgroundColor);
    EXPECT_EQ(rec.calls[1].row, R::EndOrShowFrame);
}

TEST_F(DriverTest, OptionsOffReachOnlyTheUngatedHandlers) {
    AllOptions(0);
    HandlerRecorder rec(dlg);
    SwfBuilder movie;
    movie.Version(5);
    // Each listed code gets the same body that passes the body gates, so only the option gates
    // decide which calls are made.
    for (uint16_t code : {56, 46, 6, 8, 9, 14, 15, 60, 18, 21, 35, 36, 39, 34, 28, 43, 26, 1, 12, 48, 10, 13, 37, 11, 2}) {
        movie.Add(RawTag(code, {1, 0x20, 0x20, 0}));
    }
    movie.Add(EndTag());
    ASSERT_EQ(Convert(movie.Build()).outcome, ConvertOutcome::Converted);
    std::vector<uint16_t> codes;
    for (const auto& c : rec.calls) codes.push_back(c.code);
    // Of the listed codes only 9, 60 and 2 get through, and End (0) comes from the terminating
    // tag; code 1 is gated and does not appear.
    EXPECT_EQ(codes, (std::vector<uint16_t>{9, 60, 2, 0}));
}

TEST_F(DriverTest, ASyntheticSpriteIsDispatchedAgainWithoutANewRead) {
    HandlerRecorder rec(dlg);
    rec.act[R::StaticText] = [](CConverterDlg&, TagContext& tag) {
        const Bytes sprite = {7, 0, 1, 0, 0x40, 0, 0, 0};
        // The replacement is dispatched as code 39 with this 8-byte body in place of the static
        // text, before the next tag is read from the movie.
        tag.Replace(39, sprite);
        return TagStatus{};
    };
    const ConvertStatus status = Convert(
        SwfBuilder().Version(5).Add(RawTag(11, {1, 2, 3})).Add(SetBackgroundColorTag(1, 1, 1)).Add(EndTag()).Build());
    ASSERT_EQ(status.outcome, ConvertOutcome::Converted) << status.cause;
    // Four calls: the static text, its replacement as a sprite with length 8, the background
    // colour, and End.
    ASSERT_EQ(rec.calls.size(), 4u);
    EXPECT_EQ(rec.calls[0].row, R::StaticText);
    EXPECT_EQ(rec.calls[1].row, R::Sprite);
    EXPECT_EQ(rec.calls[1].length, 8u);
    EXPECT_EQ(rec.calls[2].row, R::BackgroundColor);
}

TEST_F(DriverTest, AHandlerThatReplacesItsTagForeverIsStopped) {
    HandlerRecorder rec(dlg);
    // Every dispatch of the sprite replaces it with the same sprite, so without a stop the tag
    // would be dispatched forever.
    rec.act[R::Sprite] = [](CConverterDlg&, TagContext& tag) {
        tag.Replace(39, Bytes{1, 0});
        return TagStatus{};
    };
    const ConvertStatus status = Convert(SwfBuilder().Version(5).Add(RawTag(39, {1, 0})).Add(EndTag()).Build());
    EXPECT_EQ(status.outcome, ConvertOutcome::Failed);
    // The failed conversion leaves no FLA behind.
    EXPECT_FALSE(PathExists(Fla()));
}

TEST_F(DriverTest, ClassSearchFromVersionSix) {
    for (uint8_t version : {5, 6}) {
        dlg.m_strLogText.clear();
        ASSERT_EQ(Convert(SwfBuilder().Version(version).Add(EndTag()).Build()).outcome, ConvertOutcome::Converted);
        // The class-search log line appears only for version 6, not for 5.
        EXPECT_EQ(dlg.m_strLogText.find("searching for classes...") != std::string::npos, version == 6);
    }
}

TEST_F(DriverTest, AFailingHandlerEndsTheConversionWithItsCause) {
    HandlerRecorder rec(dlg);
    // The handler's failure text becomes part of the dialog's messages, and no FLA is written.
    rec.act[R::BackgroundColor] = [](CConverterDlg&, TagContext&) { return TagStatus::Fail("the gremlin said no"); };
    const ConvertStatus status = Convert(SwfBuilder().Add(SetBackgroundColorTag(1, 1, 1)).Add(EndTag()).Build());
    EXPECT_EQ(status.outcome, ConvertOutcome::Failed);
    EXPECT_NE(dlg.m_strMessages.find("the gremlin said no"), std::string::npos);
    EXPECT_FALSE(PathExists(Fla()));
}

}  // namespace
}  // namespace tarq::test
