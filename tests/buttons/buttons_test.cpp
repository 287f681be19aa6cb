// Buttons: movies built tag by tag and converted through the driver; the button's "Symbol N"
// page and the placed instances in "Page 1" read back with the independent walkers.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "../sounds/sound_fixture.h"
#include "support/action_entry_bytes.h"
#include "swf/buttons.h"

namespace tarq::test {
namespace {

// Id of the PCM sound that ButtonMovie defines after the five shapes. The sound-state cases name
// it when a state should sound, and name 77 when the id should match nothing.
constexpr uint16_t kSound = 9;
// Id of the button under test. Its converted page is looked up as "Symbol 6", the first symbol
// after the five shapes, and the instance and alias checks compare element ids against it.
constexpr uint16_t kButton = 20;
// State bits of a button record. The walked pages put them in frames in the order Up, Over, Down,
// Hit, so a record in kOver alone lands in the second frame of its layer. kAll is all four bits,
// 15.
constexpr uint8_t kUp = 1, kOver = 2, kDown = 4, kHit = 8, kAll = 15;

// Raw AVM1: nextFrame, play, stop, End.
const Bytes kNextFrame = {0x04, 0x00};
// Stop followed by End. It serves both as DefineButton's single action list and as each
// DefineButton2 condition's list, and the record-reader tests locate actionStart by counting back
// its size from the end of the body.
const Bytes kStop = {0x07, 0x00};

// Sets only the states, character and depth. Matrix, colour transform, filter list and blend mode
// keep the ButtonRecordFields defaults, which later tests overwrite field by field.
ButtonRecordFields Rec(uint8_t states, uint16_t id, uint16_t depth) {
    ButtonRecordFields r;
    r.states = states;
    r.characterId = id;
    r.depth = depth;
    return r;
}

// A small fixed sound body, so that sound states naming kSound refer to a character the movie
// really defines.
Tag PcmSound(uint16_t id) { return DefineSoundTag(id, SoundFormatByte(3, 3, true, true), 4, Bytes(16, 0x21)); }

// Shapes 1 to 5 and sound 9, then `tags`, then each of `placed` at its own depth, one frame.
Bytes ButtonMovie(const std::vector<Tag>& tags, const std::vector<uint16_t>& placed = {}) {
    // Every movie defines the same ids 1 to 5 and 9. The button under test therefore always gets
    // symbol number 6, and a second button gets 7.
    SwfBuilder b;
    for (uint16_t id = 1; id <= 5; ++id) b.Add(RedSquareTag(id));
    b.Add(PcmSound(kSound));
    for (const Tag& t : tags) b.Add(t);
    // Depths start at 1 and rise once per placed id, so no two instances share a depth. The alias
    // tests read the instances back in this order, with elements[0] first.
    uint16_t depth = 1;
    for (uint16_t id : placed) {
        PlaceObject2 p;
        p.depth = depth++;
        p.characterId = id;
        b.Add(PlaceObject2Tag(p));
    }
    // A single ShowFrame after all the placements puts every instance in frame 1 of the main
    // timeline, and End then closes the tag list.
    b.Add(ShowFrameTag());
    b.Add(EndTag());
    return b.Build();
}

// A button page as read back: the walked layers and frames, every element in walk order, and the
// element ids sorted into their layer and frame.
struct WalkedButton {
    WalkedPage page;
    std::vector<WalkedElement> elements;
    // Per layer, per frame: the ids of the frame's elements.
    std::vector<std::vector<std::vector<uint16_t>>> ids;
};

// Builds on the sound fixture, which supplies the conversion driver, the dlg converter, the work
// folder and the Fla() path used throughout these tests.
class ButtonTest : public SoundTest {
protected:
    // Installs the sound fixture's fake decoder before each test, since every ButtonMovie carries
    // sound 9.
    void SetUp() override { FakeDecoder({64}); }

    // Converts; the streams read back.
    void ConvertMovie(const Bytes& movie) {
        // Because this helper returns void, a failed ASSERT only leaves the helper. The test keeps
        // running, and streams still holds the previous conversion's output.
        const ConvertStatus st = Convert(movie);
        ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
        // An empty string means the new FLA's compound-file structure passes the independent
        // check. That check runs before any stream is read.
        ASSERT_EQ(CompoundFileProblems(Fla()), "");
        // Replaced on every conversion, so each case in a loop reads only its own output.
        streams = ReadStreams(Fla());
    }

    // "Symbol N" walked as a button page.
    static WalkedButton WalkButtonPage(const std::string& bytes) {
        // Elements are sorted by matching offsets. Each element records the byte offset of the
        // frame that holds it, and each walked frame records its own offset.
        WalkedButton out;
        ElementPageWalker walker(bytes);
        EXPECT_TRUE(walker.WalkAndNumber(out.page)) << walker.Error();
        out.elements = walker.elements;
        // Maps a frame's byte offset in the page to its (layer, frame) index pair.
        std::map<size_t, std::pair<size_t, size_t>> frameAt;
        for (size_t l = 0; l < out.page.layers.size(); ++l) {
            out.ids.emplace_back();
            // Adds one empty id list for every frame, even frames with no element. Empty frames
            // therefore still show up as {} when expectations are compared.
            for (size_t f = 0; f < out.page.layers[l].frames.size(); ++f) {
                frameAt[out.page.layers[l].frames[f].offset] = {l, f};
                out.ids[l].emplace_back();
            }
        }
        for (const WalkedElement& e : out.elements) {
            const auto at = frameAt.find(e.frameOffset);
            // An element whose frame offset matches no walked frame fails the test and is left out
            // of ids.
            EXPECT_NE(at, frameAt.end());
            if (at != frameAt.end()) out.ids[at->second.first][at->second.second].push_back(e.id);
        }
        return out;
    }

    // The button's page: the first symbol after the five shapes.
    WalkedButton Button(uint16_t number = 6) {
        const std::string name = "Symbol " + std::to_string(number);
        // A missing stream records a failure and yields an empty WalkedButton. Its zero layers
        // then fail the callers' size assertions instead of crashing.
        EXPECT_EQ(streams.count(name), 1u) << name;
        if (!streams.count(name)) return {};
        return WalkButtonPage(std::string(streams.at(name).begin(), streams.at(name).end()));
    }

    // The elements "Page 1" holds.
    std::vector<WalkedElement> PageElements() {
        // streams.at throws if "Page 1" is missing, and gtest reports the exception as a failure
        // of the test.
        const std::string p(streams.at("Page 1").begin(), streams.at("Page 1").end());
        WalkedPage walkedPage;
        ElementPageWalker walker(p);
        EXPECT_TRUE(walker.WalkAndNumber(walkedPage)) << walker.Error();
        // Only the elements are returned; the walked page itself serves only the walk.
        return walker.elements;
    }
};

using Frames = std::vector<std::vector<uint16_t>>;

// The cases show which layers are made. Depth 1 always has a layer, and one more layer is added
// for each other depth that holds a shown record. Layers before the last span all four states,
// while the last one stops at its last shown state. For example, depths 2 and 3 give three layers,
// and kOver at depth 3 makes the last one two frames long.
TEST_F(ButtonTest, DepthWalkGivesLayersFramesAndTail) {
    struct Case {
        const char* name;
        std::vector<ButtonRecordFields> records;
        std::vector<Frames> layers;
        uint32_t tail;
    };
    // The expected tails are one more than the highest depth in use, kept in 16 bits. Depth 1
    // gives 2, depth 3 gives 4, and 65535 + 1 wraps to 0.
    const Case cases[] = {
        {"no records", {}, {{{}}}, 2},
        {"depths 1 and 3", {Rec(kUp, 1, 1), Rec(kUp, 2, 3)}, {{{1}, {}, {}, {}}, {{2}}}, 4},
        {"depths 2 and 3", {Rec(kUp, 1, 2), Rec(kOver, 2, 3)}, {{{}, {}, {}, {}}, {{1}, {}, {}, {}}, {{}, {2}}}, 4},
        {"all four states", {Rec(kAll, 3, 1)}, {{{3}, {3}, {3}, {3}}}, 2},
        {"last layer ends at its last state", {Rec(kUp | kDown, 1, 1), Rec(kOver, 2, 1)}, {{{1}, {2}, {1}}}, 2},
        {"depth 0 joins depth 1, record order", {Rec(kUp, 4, 0), Rec(kUp | kHit, 5, 1)}, {{{4, 5}, {}, {}, {5}}}, 2},
        {"a record without states is not shown", {Rec(0, 1, 1)}, {{{}}}, 2},
        {"no states beside a shown record", {Rec(0, 1, 7), Rec(kOver, 2, 1)}, {{{}, {2}}}, 2},
        {"depth 65535", {Rec(kUp, 1, 65535)}, {{{}, {}, {}, {}}, {{1}}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case converts a fresh movie. Button() then reads back symbol 6, which is the button
        // under test.
        ConvertMovie(ButtonMovie({DefineButton2Tag(kButton, false, c.records, {})}));
        const WalkedButton b = Button();
        ASSERT_EQ(b.page.layers.size(), c.layers.size());
        for (size_t l = 0; l < c.layers.size(); ++l) {
            EXPECT_EQ(b.page.layers[l].name, "B");
            EXPECT_EQ(b.ids[l], c.layers[l]) << "layer " << l;
        }
        EXPECT_EQ(b.page.tailValue, c.tail);
        // Every character here is a shape id, so each element takes the plain symbol class.
        for (const WalkedElement& e : b.elements) EXPECT_EQ(e.className, "CPicSymbol");
    }
}

TEST_F(ButtonTest, MovieClipsAndUnknownCharactersTakeTheirClasses) {
    // Sprite 30 is a movie clip (a library row made by hand: sprites are converted elsewhere);
    // 99 is in no table.
    dlg.m_tagHandlerOverrides[static_cast<size_t>(DispatchRow::Sprite)] = [](CConverterDlg& d, TagContext& t) {
        t.body.Seek(0);
        d.AddLibraryItem(t.body.U16(), LibraryItemKind::MovieClip);
        return TagStatus{};
    };
    const Tag sprite = DefineSpriteTag(30, 1, {ShowFrameTag(), EndTag()});
    ConvertMovie(ButtonMovie({sprite, DefineButton2Tag(kButton, false,
                                                       {Rec(kUp, 1, 1), Rec(kUp | kOver, 30, 1), Rec(kUp, 99, 2)}, {})}));
    const WalkedButton b = Button(6);
    // Four elements: symbol 1 in Up, sprite 30 in Up and in Over, and 99 in Up on its own depth-2
    // layer.
    ASSERT_EQ(b.elements.size(), 4u);
    EXPECT_EQ(b.elements[0].className, "CPicSymbol");
    EXPECT_EQ(b.elements[1].className, "CPicSprite");
    EXPECT_EQ(b.elements[1].id, 30);
    EXPECT_EQ(b.elements[2].className, "CPicSprite");
    EXPECT_EQ(b.elements[3].className, "CPicSymbol");
    EXPECT_EQ(b.elements[3].id, 99);
    // The movie-clip tail: the empty clip-action block, no name, no parameters.
    EXPECT_EQ(b.elements[1].clipActions.count, 0u);
    EXPECT_EQ(b.elements[1].name, "");
    // The first CPicSprite writes its class name (declared). The second refers back to that class,
    // so it is not declared.
    EXPECT_TRUE(b.elements[1].declared);
    EXPECT_FALSE(b.elements[2].declared);
    // The movie-clip tail byte for byte, once per movie-clip instance.
    std::string tail("\x06\x01\x00\x00\x00", 5);
    tail.append(20, '\0');
    tail += std::string("\x00\x02\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00", 18);
    const std::string page(streams.at("Symbol 6").begin(), streams.at("Symbol 6").end());
    size_t found = 0;
    // Searches again from at + 1 on each pass, so every start position of the tail is counted
    // once.
    for (size_t at = page.find(tail); at != std::string::npos; at = page.find(tail, at + 1)) ++found;
    // Two matches, one for each of the two CPicSprite elements of sprite 30. The unknown id 99
    // adds none.
    EXPECT_EQ(found, 2u);
}

// A button state takes an item or a text, the stronger one where a movie defines an id twice;
// morphs, videos and aliases stay symbols without a row.
TEST_F(ButtonTest, StatesTakeItemsAndTextsOnly) {
    EditTextEntry edit;
    StaticTextEntry text;
    MorphEntry morph;
    VideoStreamEntry video;
    morph.wCharacterId = 60;
    dlg.AddMorph(morph);
    video.wVideoId = 61;
    dlg.AddVideoStream(video);
    text.wStaticId = 61;
    // Id 61 is both a video stream and a static text. The static text's index is the one the
    // record should take.
    const auto staticOverVideo = static_cast<int32_t>(dlg.AddStaticText(text));
    // 62 is only an alias of 61. The case table expects it to stay a plain symbol with no item.
    dlg.AddIdAlias(62, 61);
    edit.wEditId = 63;
    dlg.AddEditText(edit);
    // 63 is both an edit text and a button library item. The case table expects the library item
    // to win, and the record stays a placed symbol.
    const auto buttonItem = static_cast<int32_t>(dlg.AddLibraryItem(63, LibraryItemKind::Button));
    text.wStaticId = 64;
    dlg.AddStaticText(text);
    edit.wEditId = 64;
    // 64 was added as a static text first and an edit text second. The case table expects the edit
    // text's index.
    const auto editOverStatic = static_cast<int32_t>(dlg.AddEditText(edit));
    const auto clip = static_cast<int32_t>(dlg.AddLibraryItem(65, LibraryItemKind::MovieClip));
    struct Case {
        uint16_t id;
        uint8_t kind;
        int32_t item;
    } cases[] = {
        {60, kPlacedSymbol, kNoItem},        {61, kPlacedStaticText, staticOverVideo},
        {62, kPlacedSymbol, kNoItem},        {63, kPlacedSymbol, buttonItem},  // a button inside a button
        {64, kPlacedEditText, editOverStatic}, {65, kPlacedMovieClip, clip},
        {66, kPlacedSymbol, kNoItem},
    };
    std::vector<ButtonRecord> records;
    // Only the character id is set. ClassifyButtonRecords fills in kind and itemIndex in place,
    // and the results are compared by position with cases.
    for (const Case& c : cases) records.push_back(ButtonRecord{.characterId = c.id});
    dlg.ClassifyButtonRecords(records);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].kind, cases[i].kind) << cases[i].id;
        EXPECT_EQ(records[i].itemIndex, cases[i].item) << cases[i].id;
    }
}

TEST_F(ButtonTest, SymbolsClipsAndTextsShareOnePageWithTheirClassWords) {
    // Rows filled by hand (sprites and texts are converted elsewhere): sprite 30 a movie clip,
    // 40 an edit text, 50 a static text.
    dlg.m_tagHandlerOverrides[static_cast<size_t>(DispatchRow::Sprite)] = [](CConverterDlg& d, TagContext& t) {
        t.body.Seek(0);
        d.AddLibraryItem(t.body.U16(), LibraryItemKind::MovieClip);
        return TagStatus{};
    };
    // Both text handlers ignore the tag body and always add the same fixed row. The two raw tags
    // of 30 zero bytes only need to reach these overridden handlers.
    dlg.m_tagHandlerOverrides[static_cast<size_t>(DispatchRow::EditText)] = [](CConverterDlg& d, TagContext&) {
        EditTextEntry row;
        row.wEditId = 40;
        row.rcEditBounds = {0, 400, 0, 200};
        d.AddEditText(row);
        return TagStatus{};
    };
    dlg.m_tagHandlerOverrides[static_cast<size_t>(DispatchRow::StaticText)] = [](CConverterDlg& d, TagContext&) {
        StaticTextEntry row;
        row.wStaticId = 50;
        row.rcStaticBounds = {0, 1000, -100, 300};
        TextRun run;
        run.wRunHeight = 240;
        run.pszRunText = "Go";
        row.pRuns = {run};
        row.nLastRun = 0;
        d.AddStaticText(row);
        return TagStatus{};
    };
    // Shown in Down and Hit at depth 2, with the scale in 16.16 fixed point: 0x20000 is 2.0 across
    // and 0x10000 is 1.0 down.
    ButtonRecordFields statik = Rec(kDown | kHit, 50, 2);
    statik.matrix.scale = std::make_pair(0x20000, 0x10000);
    statik.matrix.translateX = 300;
    statik.matrix.translateY = 100;
    ButtonRecordFields edit = Rec(kHit, 40, 2);
    edit.matrix.translateX = -20;
    edit.matrix.translateY = 60;
    // Depth 1 holds symbol 1 and sprite 30, depth 2 the two texts, and depth 3 sprite 30 again,
    // which gives the three layers checked below.
    const std::vector<ButtonRecordFields> records = {Rec(kUp | kOver, 1, 1), Rec(kOver, 30, 1), statik, edit,
                                                   Rec(kUp, 30, 3)};
    ConvertMovie(ButtonMovie({DefineSpriteTag(30, 1, {ShowFrameTag(), EndTag()}), RawTag(37, Bytes(30, 0)),
                              RawTag(11, Bytes(30, 0)), DefineButton2Tag(kButton, false, records, {})}));
    const WalkedButton b = Button(6);
    ASSERT_EQ(b.page.layers.size(), 3u);
    // A text element names no character: its id reads 0.
    EXPECT_EQ(b.ids, (std::vector<Frames>{{{1}, {1, 30}, {}, {}}, {{}, {}, {0}, {0, 0}}, {{30}}}));
    struct Want {
        const char* className;
        bool declared;
        uint16_t word;  // the word a reference carries
    };
    // The word a class takes when first written: 0x8007 + F + L, plus count + 1 for each other
    // class written so far. CPicSymbol in Up: 0x8007. CPicSprite in Over (F 1, two symbols):
    // 0x8007 + 1 + 3. CPicText in the second layer's Down (F 6, L 1, two symbols, one clip):
    // 0x8007 + 7 + 3 + 2.
    const Want want[] = {
        {"CPicSymbol", true, 0},      {"CPicSymbol", false, 0x8007}, {"CPicSprite", true, 0},
        {"CPicText", true, 0},        {"CPicText", false, 0x8013},   {"CPicText", false, 0x8013},
        {"CPicSprite", false, 0x800B},
    };
    ASSERT_EQ(b.elements.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.elements[i].className, want[i].className);
        EXPECT_EQ(b.elements[i].declared, want[i].declared);
        // Only references carry a class word. A declared element writes its class name instead, so
        // its word is not compared.
        if (!want[i].declared) {
            EXPECT_EQ(b.elements[i].classWord, want[i].word);
        }
    }
    // Both text kinds take the record's matrix (instance order) and no name.
    const WalkedElement& staticText = b.elements[3];
    EXPECT_EQ(staticText.matrix, (std::array<int32_t, 6>{0x20000, 0, 0, 0x10000, 300, 100}));
    EXPECT_EQ(staticText.name, "");
    ASSERT_EQ(staticText.runs.size(), 1u);
    EXPECT_EQ(staticText.runs[0].text, "Go");
    const WalkedElement& editText = b.elements[5];
    // The edit record sets no scale, so the diagonal stays at the identity 0x10000 and only the
    // translation moves.
    EXPECT_EQ(editText.matrix, (std::array<int32_t, 6>{0x10000, 0, 0, 0x10000, -20, 60}));
    EXPECT_EQ(editText.name, "");
}

TEST_F(ButtonTest, RecordsKeepTheirMatrixAndColourTransform) {
    ButtonRecordFields r = Rec(kUp, 1, 1);
    r.matrix.scale = std::make_pair(0x20000, 0x8000);
    r.matrix.translateX = 400;
    r.matrix.translateY = -60;
    // Given in r, g, b, a order. The expected array below shows where each term lands in the
    // walked cxform.
    r.cxform.add = std::array<int16_t, 4>{-255, 255, 0, 100};
    ButtonRecordFields plain = Rec(kOver, 2, 1);
    plain.matrix.translateX = 20;
    ConvertMovie(ButtonMovie({DefineButton2Tag(kButton, false, {r, plain}, {}),
                              DefineButtonTag(21, {Rec(kUp, 3, 1)}, {0})}));
    const WalkedButton b = Button();
    ASSERT_EQ(b.elements.size(), 2u);
    EXPECT_EQ(b.elements[0].tx, 400);
    EXPECT_EQ(b.elements[0].ty, -60);
    // Multipliers stay 256 when only add terms are given: a*, a+, r*, r+, g*, g+, b*, b+.
    EXPECT_EQ(b.elements[0].cxform, (std::array<int16_t, 8>{256, 100, 256, -255, 256, 255, 256, 0}));
    EXPECT_EQ(b.elements[1].tx, 20);
    // The old DefineButton's page is symbol 7. Its record sets no colour transform, so it reads
    // back as the identity: multipliers of 256 and add terms of 0.
    const WalkedButton one = Button(7);
    ASSERT_EQ(one.elements.size(), 1u);
    EXPECT_EQ(one.elements[0].cxform, (std::array<int16_t, 8>{256, 0, 256, 0, 256, 0, 256, 0}));
}

// --- the reader of the records, on bodies directly ---

Bytes Body(const Tag& t) { return t.body; }

TEST(ButtonRecordsTest, FieldsFiltersAndBlendsAreReadInPlace) {
    ButtonRecordFields blurred = Rec(kUp, 1, 1);
    // A blur (9 bytes), and a gradient glow of two colours (1 + 10 + 19 bytes).
    Bytes filters = {2, 1};
    filters.insert(filters.end(), 9, 0x11);
    filters.push_back(4);
    filters.push_back(2);
    filters.insert(filters.end(), 10 + 19, 0x22);
    blurred.filterList = filters;
    ButtonRecordFields blended = Rec(kOver, 2, 2);
    blended.blendMode = 5;
    ButtonRecordFields plain = Rec(kDown, 3, 3);
    plain.matrix.translateX = 40;
    plain.cxform.mult = std::array<int16_t, 4>{128, 64, 32, 16};
    // Four records, with a filter list in the first and a blend mode in the third, followed by one
    // condition. The checks below show whether each following record was read from the right
    // offset.
    Bytes body = Body(DefineButton2Tag(kButton, false, {blurred, plain, blended, plain}, {{0x08, 0, kStop}}));
    const size_t n = body.size();
    const ParsedButton parsed = ParseButtonRecords(body, true);
    ASSERT_EQ(parsed.records.size(), 4u);
    EXPECT_FALSE(parsed.recordsCut);
    EXPECT_EQ(parsed.records[1].characterId, 3);
    EXPECT_EQ(parsed.records[1].matrix[4], 40);
    // Multipliers given without add terms read back with zero adds.
    EXPECT_EQ(parsed.records[1].cxform, (std::array<int16_t, 8>{128, 0, 64, 0, 32, 0, 16, 0}));
    EXPECT_EQ(parsed.records[2].depth, 2);
    EXPECT_EQ(parsed.records[3].characterId, 3);
    // Counts back from the end of the body: the Stop and End, plus the condition's four-byte head.
    EXPECT_EQ(parsed.actionStart, n - 4 - kStop.size());
}

TEST(ButtonRecordsTest, AnIdentityMatrixTakesOneByte) {
    // flags, id, depth, MATRIX 00, then the next record.
    Bytes body = {20, 0, 1, 1, 0, 1, 0, 0, 2, 2, 0, 2, 0, 0, 0, 0, 0};
    const ParsedButton parsed = ParseButtonRecords(body, false);
    ASSERT_EQ(parsed.records.size(), 2u);
    EXPECT_EQ(parsed.records[1].characterId, 2);
    EXPECT_EQ(parsed.records[0].matrix, kIdentityMatrix);
    // Each record here takes six bytes, because a MATRIX with no scale, rotate or translate bits
    // fits in one zero byte.
    EXPECT_EQ(parsed.actionStart, 15u);
}

TEST(ButtonRecordsTest, RecordsBeyondNinetyAreReadOverSoTheActionsAreFound) {
    std::vector<ButtonRecordFields> records;
    for (uint16_t i = 0; i < 91; ++i) records.push_back(Rec(kUp, static_cast<uint16_t>(100 + i), 1));
    Bytes body = Body(DefineButtonTag(kButton, records, kStop));
    const ParsedButton parsed = ParseButtonRecords(body, false);
    // Only 90 records are kept, but the parser still reads over the 91st. recordsBeyondLimit
    // counts it, and actionStart still lands on the Stop.
    EXPECT_EQ(parsed.records.size(), 90u);
    EXPECT_EQ(parsed.recordsBeyondLimit, 1u);
    EXPECT_EQ(parsed.actionStart, body.size() - kStop.size());
}

TEST(ButtonRecordsTest, ConditionBitsGiveTheEventBits) {
    struct Case {
        uint8_t c1, c2;
        uint32_t events;
    };
    // Each condition bit maps to one event bit, and 0x80 and 0x20 both give 0x20. The second
    // byte's bit 0 adds nothing on its own. A key code in bits 1 to 7, here 13 << 1, gives 0x80.
    // Bits combine by OR: 0x11 gives 0x40 | 0x08 = 0x48.
    const Case cases[] = {
        {0x04, 0, 0x01}, {0x08, 0, 0x02}, {0x40, 0, 0x04}, {0x01, 0, 0x08}, {0x02, 0, 0x10},
        {0x80, 0, 0x20}, {0x20, 0, 0x20}, {0x10, 0, 0x40}, {0x00, 1, 0},    {0x10, 1, 0x40},
        {0x11, 0, 0x48},
        {0x00, 13 << 1, 0x80},
    };
    for (const Case& c : cases) EXPECT_EQ(ConditionEvents(c.c1, c.c2), c.events) << int(c.c1) << " " << int(c.c2);
}

TEST(ButtonRecordsTest, CutBodiesNeverReadPastTheirEnd) {
    // A record with every optional part filled, so that cuts fall inside the matrix, the cxform,
    // the filters and the blend byte.
    ButtonRecordFields r = Rec(kAll, 1, 1);
    r.matrix.scale = std::make_pair(0x12345, -0x23456);
    r.matrix.rotate = std::make_pair(7, -9);
    r.cxform.mult = std::array<int16_t, 4>{1, 2, 3, 4};
    r.cxform.add = std::array<int16_t, 4>{-5, 6, -7, 8};
    r.filterList = Bytes{1, 0};
    r.filterList->insert(r.filterList->end(), 23, 0x33);
    r.blendMode = 3;
    const Bytes two = Body(DefineButton2Tag(kButton, true, {r, r}, {{0x08, 0, kStop}, {0x01, 0, kNextFrame}}));
    const Bytes one = Body(DefineButtonTag(kButton, {r, r}, kStop));
    for (const Bytes* full : {&two, &one}) {
        // Tries every prefix length from 0 to the full body. Prefixes under five bytes are skipped
        // before parsing.
        for (size_t n = 0; n <= full->size(); ++n) {
            // Exactly n bytes on the heap: ASan sees any read past them.
            std::vector<uint8_t> cut(full->begin(), full->begin() + static_cast<std::ptrdiff_t>(n));
            if (n < 5) continue;
            const ParsedButton parsed = ParseButtonRecords(cut, full == &two);
            // The parser may stop anywhere inside a cut, but actionStart must never point past the
            // bytes it was given, and no more records may appear than were written.
            EXPECT_LE(parsed.actionStart, n);
            EXPECT_LE(parsed.records.size(), 2u);
        }
    }
}

TEST(ButtonSoundStatesTest, SoundInfoFields) {
    // Up: sync stop; Over: no multiple, in and out points, then 3 loops; Down: an envelope
    // of 3 points, then 2 loops; Hit silent.
    const Bytes data = {9, 0, 0x30,                                            //
                        9, 0, 0x17, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0,              //
                        9, 0, 0x0C, 2, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1,           //
                        2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3,        //
                        0, 0};
    // One entry per state, in the order Up, Over, Down, Hit. A state whose id is 0 reads as not
    // present.
    const auto states = ReadButtonSoundStates(data);
    ASSERT_EQ(states.size(), 4u);
    EXPECT_TRUE(states[0].present);
    EXPECT_EQ(states[0].fields.sync, 2u);
    EXPECT_EQ(states[1].fields.sync, 1u);
    EXPECT_EQ(states[1].fields.loopCount, 3);
    EXPECT_TRUE(states[2].present);
    EXPECT_EQ(states[2].fields.sync, 0u);
    EXPECT_EQ(states[2].fields.loopCount, 2);
    EXPECT_FALSE(states[3].present);
    // Cut inside the Over state's SOUNDINFO: Over and the rest are silent.
    const auto cut = ReadButtonSoundStates(std::span(data).first(10));
    EXPECT_TRUE(cut[0].present);
    EXPECT_FALSE(cut[1].present);
    EXPECT_FALSE(cut[2].present);
}

// --- sound layers ---

TEST_F(ButtonTest, SoundLayerFramesFollowTheStates) {
    // A sound state needs only the id. none has id 0 and is silent, and unknown names id 77, which
    // the movie never defines.
    const ButtonSoundFields s{kSound, 0, {}, {}, {}, {}};
    const ButtonSoundFields none{};
    const ButtonSoundFields unknown{77, 0, {}, {}, {}, {}};
    struct Case {
        const char* name;
        std::array<ButtonSoundFields, 4> states;
        std::vector<uint32_t> spans;
        std::vector<uint16_t> ids;
    };
    // Each sounding state takes its own one-frame keyframe. A run of silent states, or of states
    // naming an unknown sound, merges into one frame whose span is the run's length. For example,
    // over only gives Up 1, Over 1, and Down and Hit together 2.
    const Case cases[] = {
        {"over only", {none, s, none, none}, {1, 1, 2}, {0, kSound, 0}},
        {"up and down, over silent", {s, none, s, none}, {1, 1, 1, 1}, {kSound, 0, kSound, 0}},
        {"all four", {s, s, s, s}, {1, 1, 1, 1}, {kSound, kSound, kSound, kSound}},
        {"all silent", {none, none, none, none}, {4}, {0}},
        {"unknown id", {unknown, none, none, none}, {4}, {0}},
        {"hit only", {none, none, none, s}, {3, 1}, {0, kSound}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConvertMovie(ButtonMovie({DefineButton2Tag(kButton, false, {Rec(kUp, 1, 1), Rec(kUp, 2, 3)}, {}),
                                  DefineButtonSoundTag(kButton, c.states)}));
        const WalkedButton b = Button();
        ASSERT_EQ(b.page.layers.size(), 3u);
        const WalkedLayer& layer = b.page.layers[2];
        EXPECT_EQ(layer.name, "EventSound");
        std::vector<uint32_t> spans;
        std::vector<uint16_t> ids;
        for (const WalkedFrame& f : layer.frames) {
            spans.push_back(f.span);
            ids.push_back(f.sound ? f.soundId : 0);
        }
        EXPECT_EQ(spans, c.spans);
        EXPECT_EQ(ids, c.ids);
        // Records sit at depths 1 and 3, so the sound layer comes after them and the tail reads 5.
        EXPECT_EQ(b.page.tailValue, 5u);
    }
}

TEST_F(ButtonTest, EachButtonSoundTagAddsALayer) {
    // Sync 0x30 and four loops in Up. The checks below read them back on the first sound layer's
    // first frame.
    ButtonSoundFields s{kSound, 0x30, {}, {}, std::uint16_t{4}, {}};
    const ButtonSoundFields none{};
    ConvertMovie(ButtonMovie({DefineButton2Tag(kButton, false, {Rec(kUp, 1, 1)}, {}),
                              DefineButtonSoundTag(kButton, {s, none, none, none}),
                              DefineButtonSoundTag(kButton, {none, s, none, none})}));
    const WalkedButton b = Button();
    ASSERT_EQ(b.page.layers.size(), 3u);
    EXPECT_EQ(b.page.layers[1].name, "EventSound");
    EXPECT_EQ(b.page.layers[2].name, "EventSound");
    ASSERT_TRUE(b.page.layers[1].frames[0].sound);
    EXPECT_EQ(b.page.layers[1].frames[0].sync, 2u);
    EXPECT_EQ(b.page.layers[1].frames[0].loopCount, 4);
    // One record layer at depth 1 and two sound layers after it give a tail of 4.
    EXPECT_EQ(b.page.tailValue, 4u);
}

// --- action files, read back from the placed instances ---

TEST_F(ButtonTest, ConditionsBecomeHandlersOfTheActionFile) {
    namespace en = entry;
    struct Case {
        const char* name;
        Tag button;
        std::string file;  // the copy in the instance: a u32 0 when there is no file
    };
    Bytes raw2 = Body(DefineButton2Tag(kButton, false, {Rec(kUp, 1, 1)}, {{0x08, 0, kStop}, {0x01, 0, kStop}}));
    // Where the first condition's CondActionSize starts. withSize overwrites that u16 in
    // little-endian order.
    const size_t firstCond = 5 + 1 + 6 + 1;  // head, one record (flags, ids, matrix 1, cxform 1), end flag
    auto withSize = [&](uint16_t size) {
        Bytes b = raw2;
        b[firstCond] = static_cast<uint8_t>(size);
        b[firstCond + 1] = static_cast<uint8_t>(size >> 8);
        return RawTag(tag_code::kDefineButton2, b);
    };
    Bytes pastBody = raw2;
    // Raises ActionOffset's low byte so the offset points past the body. The case table then
    // expects no action file at all.
    pastBody[3] = 0xF0;
    const std::string none = en::U32(0);
    // A condition whose action list is only End gives no file, the same u32 0 as no conditions at
    // all.
    const std::string stop = en::Code(2);
    // Release, one stop: what a condition running to the end of the tag gives here, since the
    // End after its stop ends its actions.
    const std::string released = en::U32(3) + en::ButtonHandler(0x02, 0, stop);
    auto one = [&](uint8_t c1, uint8_t c2) { return DefineButton2Tag(kButton, false, {Rec(kUp, 1, 1)}, {{c1, c2, kStop}}); };
    const Case cases[] = {
        {"no conditions", DefineButton2Tag(kButton, false, {Rec(kUp, 1, 1)}, {}), none},
        {"one empty condition", DefineButton2Tag(kButton, false, {Rec(kUp, 1, 1)}, {{0x08, 0, {0}}}), none},
        {"DefineButton", DefineButtonTag(kButton, {Rec(kUp, 1, 1)}, kStop), released},
        {"key press 13", one(0, 13 << 1), en::U32(3) + en::ButtonHandler(0x80, 13, stop)},
        {"drag over from IdleToOverDown", one(0x80, 0), en::U32(3) + en::ButtonHandler(0x20, 0, stop)},
        {"drag over from OutDownToOverDown", one(0x20, 0), en::U32(3) + en::ButtonHandler(0x20, 0, stop)},
        {"drag out in the authoring tool's form", one(0x10, 0x01), en::U32(3) + en::ButtonHandler(0x40, 0, stop)},
        {"drag out on its own bit", one(0x10, 0), en::U32(3) + en::ButtonHandler(0x40, 0, stop)},
        {"roll over and drag out", one(0x11, 0), en::U32(3) + en::ButtonHandler(0x48, 0, stop)},
        {"two conditions", RawTag(tag_code::kDefineButton2, raw2),
         en::U32(6) + en::ButtonHandler(0x02, 0, stop) + en::ButtonHandler(0x08, 0, stop)},
        // The first size is too small for its head: it is the last condition and runs to the end.
        {"size 1", withSize(1), released},
        {"size 2", withSize(2), released},
        {"size 3", withSize(3), released},
        {"size past the body", withSize(200), released},
        {"ActionOffset past the body", RawTag(tag_code::kDefineButton2, pastBody), none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Places the button so that "Page 1" holds one instance whose copied action file can be
        // compared byte for byte.
        ConvertMovie(ButtonMovie({c.button}, {kButton}));
        const auto elements = PageElements();
        ASSERT_EQ(elements.size(), 1u);
        EXPECT_EQ(elements[0].className, "CPicButton");
        EXPECT_EQ(elements[0].buttonActionBytes, c.file);
        // The temporary action file named for the button must be gone after the conversion has
        // finished.
        EXPECT_FALSE(std::ifstream(work.File(CConverterDlg::MakeTempName(kButton))).good());
    }
}

TEST_F(ButtonTest, ADefineButtonOfNinetyOneRecordsKeepsNinetyAndItsActions) {
    // Characters 100 .. 190, all in Up at depth 1; the last one is beyond the limit.
    std::vector<ButtonRecordFields> records;
    // Ids 100 to 190 all share Up at depth 1, so every element kept lands in the single layer's
    // first frame.
    for (uint16_t i = 0; i < 91; ++i) records.push_back(Rec(kUp, static_cast<uint16_t>(100 + i), 1));
    ConvertMovie(ButtonMovie({DefineButtonTag(kButton, records, kStop)}, {kButton}));
    const WalkedButton b = Button();
    ASSERT_EQ(b.ids.size(), 1u);
    std::vector<uint16_t> first90;
    for (uint16_t i = 0; i < 90; ++i) first90.push_back(static_cast<uint16_t>(100 + i));
    EXPECT_EQ(b.ids[0], Frames{first90});
    // The actions behind the 91st record are found: release, one stop.
    const auto elements = PageElements();
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].buttonActionBytes, entry::U32(3) + entry::ButtonHandler(0x02, 0, entry::Code(2)));
    // The dropped record is reported once, naming the button and the count.
    EXPECT_EQ(dlg.m_strMessages, "button 20: 1 record beyond the first 90 is not converted\n");
}

TEST_F(ButtonTest, AStaleActionFileIsNotCopied) {
    {
        // Writes a file under the name the button's action file would take, before the conversion
        // starts.
        std::ofstream stale(work.File("b00020"), std::ios::binary);
        const uint32_t words[] = {3, 11, 0, 2, 0, 12};
        stale.write(reinterpret_cast<const char*>(words), sizeof words);
    }
    ConvertMovie(ButtonMovie({DefineButton2Tag(kButton, false, {Rec(kUp, 1, 1)}, {})}, {kButton}));
    const auto elements = PageElements();
    ASSERT_EQ(elements.size(), 1u);
    // The button has no conditions, so an entry count of 0 shows the leftover file was not read
    // into the instance.
    EXPECT_EQ(elements[0].buttonEntryCount, 0u);
}

// --- aliases ---

TEST_F(ButtonTest, AnIdenticalButtonBecomesAnAliasWithItsOwnActions) {
    // Both buttons get the same records but different conditions, so only their actions tell them
    // apart.
    const std::vector<ButtonRecordFields> records = {Rec(kUp, 1, 1), Rec(kOver, 2, 1)};
    ConvertMovie(ButtonMovie({DefineButton2Tag(kButton, false, records, {{0x08, 0, kStop}}),
                              DefineButton2Tag(21, false, records, {{0x01, 0, kNextFrame}})},
                             {kButton, 21}));
    EXPECT_EQ(streams.count("Symbol 6"), 1u);
    EXPECT_EQ(streams.count("Symbol 7"), 0u);
    // Both buttons count, though only one symbol page is written.
    EXPECT_EQ(dlg.m_anElementCounts[kCountButtons], 2u);
    const auto elements = PageElements();
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].id, kButton);
    EXPECT_EQ(elements[1].id, kButton);
    EXPECT_EQ(elements[0].buttonActionBytes, entry::U32(3) + entry::ButtonHandler(0x02, 0, entry::Code(2)));
    // Each instance refers to id 20 but keeps the actions of its own DefineButton2: the 0x08
    // condition becomes event 0x02, and 0x01 becomes 0x08.
    EXPECT_EQ(elements[1].buttonActionBytes, entry::U32(3) + entry::ButtonHandler(0x08, 0, entry::Goto(3)));
    // No library row for 21: the alias stands for it.
    for (uint32_t i = 0; i < dlg.m_libraryItems.size(); ++i) EXPECT_NE(dlg.m_libraryItems[i].wCharacterId, 21) << i;
    ASSERT_EQ(dlg.m_pIdAliases.size(), 1u);
    EXPECT_EQ(dlg.m_pIdAliases[0].wCharacterId, 21);
    EXPECT_EQ(dlg.m_pIdAliases[0].wItemId, kButton);
}

TEST_F(ButtonTest, ADifferentTrackAsMenuIsStored) {
    const std::vector<ButtonRecordFields> records = {Rec(kUp, 1, 1)};
    // Identical records but a different track-as-menu flag, so 21 gets its own page, symbol 7,
    // instead of an alias.
    ConvertMovie(ButtonMovie({DefineButton2Tag(kButton, false, records, {}), DefineButton2Tag(21, true, records, {})},
                             {kButton, 21}));
    EXPECT_EQ(streams.count("Symbol 7"), 1u);
    const auto elements = PageElements();
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[1].id, 21);
}

TEST_F(ButtonTest, ARepeatedAliasWritesOneItemId) {
    const std::vector<ButtonRecordFields> records = {Rec(kUp, 1, 1)};
    // 21 is defined twice with the same records as 20. The instance of 21 must still resolve to
    // 20, in one CPicButton.
    ConvertMovie(ButtonMovie({DefineButton2Tag(kButton, false, records, {}), DefineButton2Tag(21, false, records, {}),
                              DefineButton2Tag(21, false, records, {})},
                             {21}));
    const auto elements = PageElements();
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].className, "CPicButton");
    EXPECT_EQ(elements[0].id, kButton);
}

TEST_F(ButtonTest, AliasesDoNotOutliveTheirConversion) {
    const std::vector<ButtonRecordFields> records = {Rec(kUp, 1, 1)};
    ConvertMovie(ButtonMovie({DefineButton2Tag(kButton, false, records, {}), DefineButton2Tag(21, false, records, {})},
                             {21}));
    ASSERT_EQ(dlg.m_pIdAliases.size(), 1u);
    // The second movie places 21 without defining it.
    ConvertMovie(ButtonMovie({}, {21}));
    const auto elements = PageElements();
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].className, "CPicSymbol");
    EXPECT_EQ(elements[0].id, 21);
}

// --- write failures ---

TEST_F(ButtonTest, AFailingWriteFailsTheConversionAndKeepsTheOldFla) {
    // A page far larger than the movie (90 records in four states), and an action block far
    // larger than the movie (2,000 conditions of one Stop each), which reaches the disk in the
    // placed instance's page.
    std::vector<ButtonRecordFields> records(90, Rec(kAll, 1, 1));
    // Each of the 2,000 conditions adds its own handler, so the instance's action block grows far
    // beyond the movie's size.
    std::vector<ButtonCondition> conditions(2000, ButtonCondition{0x08, 0, kStop});
    const Bytes bigPage = ButtonMovie({DefineButton2Tag(kButton, false, records, {})});
    const Bytes bigActions = ButtonMovie({DefineButton2Tag(kButton, false, {Rec(kUp, 1, 1)}, conditions)}, {kButton});
    for (const Bytes* movie : {&bigPage, &bigActions}) {
        SCOPED_TRACE(movie == &bigPage ? "butt" : "action block");
        const Bytes old = {'o', 'l', 'd', ' ', 'F', 'L', 'A'};
        ASSERT_TRUE(WriteFileBytes(Fla(), old));
        const std::string swf = Movie(*movie);
        // Leaves 4 KiB above the movie's own size, which is too little for either large output.
        const uint64_t limit = movie->size() + 4096;
        // Conversion runs in a child process, so the file-size limit and the ignored signal never
        // reach the test process itself.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            // With SIGXFSZ ignored, a write past the limit fails with EFBIG ("File too large")
            // instead of killing the child. Exit code 3 marks a failed setrlimit.
            rlimit r{limit, limit};
            if (::setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(3);
            dlg.m_strMessages.clear();
            const ConvertStatus status = dlg.ConvertSwfToFla(swf, Fla());
            // The pages reach the new FLA's own file, which the limit stops: the FLA is named.
            const bool said = dlg.m_strMessages ==
                              "Conversion failed: the FLA " + Fla() + " cannot be written: File too large\n";
            // _exit skips the test framework's teardown in the child. Code 0 means both the failed
            // outcome and the exact message were seen.
            _exit(status.outcome == ConvertOutcome::Failed && said ? 0 : 1);
        }
        int wstatus = 0;
        ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
        ASSERT_TRUE(WIFEXITED(wstatus));
        EXPECT_EQ(WEXITSTATUS(wstatus), 0);
        // The old seven bytes must still be there: a failed conversion leaves the earlier FLA
        // unchanged.
        EXPECT_EQ(ReadFile(Fla()), old);
    }
}

// --- hostile bodies through the whole conversion ---

TEST_F(ButtonTest, CutAndOversizedBodiesConvertWithoutHarm) {
    ButtonRecordFields r = Rec(kAll, 1, 1);
    r.matrix.scale = std::make_pair(0x12345, -0x23456);
    r.cxform.add = std::array<int16_t, 4>{-5, 6, -7, 8};
    r.blendMode = 3;
    const Bytes two = Body(DefineButton2Tag(kButton, true, {r, Rec(kOver, 2, 4)}, {{0x08, 0, kStop}, {0, 13 << 1, kNextFrame}}));
    const Bytes one = Body(DefineButtonTag(kButton, {r, Rec(kOver, 2, 4)}, kStop));
    // A sound state with sync, in point, out point, loop count and an envelope filled, so that
    // cuts fall inside each of them.
    const Bytes sound = Body(DefineButtonSoundTag(kButton, {ButtonSoundFields{kSound, 0x0C, 1, 2, 3, {{1, {2, 3}}}}, ButtonSoundFields{}, ButtonSoundFields{}, ButtonSoundFields{}}));
    for (const auto& [code, full] : {std::pair{tag_code::kDefineButton2, two}, std::pair{tag_code::kDefineButton, one}}) {
        for (size_t n = 0; n <= full.size(); ++n) {
            SCOPED_TRACE(std::to_string(code) + " cut at " + std::to_string(n));
            Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
            // The sound body is cut at the same length, held at its full size once n passes it, so
            // each movie carries a truncated button and a truncated sound tag.
            Bytes soundCut(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(std::min(n, sound.size())));
            const ConvertStatus st = Convert(ButtonMovie({RawTag(code, cut), RawTag(tag_code::kDefineButtonSound, soundCut)}, {kButton}));
            // Every prefix must still convert. A cut body may lose records or actions, but must
            // not fail the movie.
            EXPECT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
        }
    }
    // Long lengths: ActionOffset and every CondActionSize at their largest.
    Bytes wide = two;
    // Bytes 3 and 4 hold ActionOffset, so both set to 0xFF give its largest value, far past the
    // body.
    wide[3] = wide[4] = 0xFF;
    EXPECT_EQ(Convert(ButtonMovie({RawTag(tag_code::kDefineButton2, wide)}, {kButton})).outcome, ConvertOutcome::Converted);
    // 10,000 records.
    std::vector<ButtonRecordFields> many(10000, Rec(kUp | kHit, 1, 3));
    const ConvertStatus st = Convert(ButtonMovie({DefineButton2Tag(kButton, false, many, {{0x08, 0, kStop}})}, {kButton}));
    EXPECT_EQ(st.outcome, ConvertOutcome::Converted);
    // Conversion succeeds on the 10,000 records and reports those beyond the first 90.
    EXPECT_NE(dlg.m_strMessages.find("records beyond the first 90"), std::string::npos);
}

}  // namespace
}  // namespace tarq::test
