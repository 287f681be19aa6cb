// Nothing of one conversion carries over into the next one of the same dialog: a movie
// converted after another gives the FLA it gives alone, and every member that belongs to one
// conversion is back at its start value when the next one begins.
#include <functional>

#include "driver_fixture.h"

namespace tarq::test {
namespace {

Shape Square(int32_t size) {
    Shape s;
    s.bounds = {0, size, 0, size, std::nullopt};
    s.fills.push_back(FillStyle::Solid({0, 128, 255, 255}));
    StyleChange c;
    c.moveTo = std::make_pair(0, 0);
    c.fill1 = 1;
    s.records = {Change(c), Line(size, 0), Line(0, size), Line(-size, 0), Line(0, -size)};
    return s;
}

// A shape placed at depth 1 for three frames.
Bytes PlacedShapeMovie(uint16_t id, int32_t size, uint8_t red) {
    PlaceObject2 place;
    place.characterId = id;
    return SwfBuilder()
        .Add(SetBackgroundColorTag(red, 0, 0))
        .Add(DefineShapeTag(1, id, Square(size)))
        .Add(PlaceObject2Tag(place))
        .Add(ShowFrameTag())
        .Add(ShowFrameTag())
        .Add(ShowFrameTag())
        .Add(EndTag())
        .Build();
}

class ConversionStateTest : public DriverTest {
protected:
    // The mask pass of movie A schedules an end at depth 1 and aliases an id; B has none.
    void InstallMaskPass(CConverterDlg& d, const bool& isA) {
        d.m_driverServices.optimizeMaskLayers = [&isA](CConverterDlg& dd) {
            if (!isA) return TagStatus{};
            dd.m_pMaskRows.push_back({2, 1});
            dd.AddIdAlias(9, 1);
            dd.m_nMaskRows = 1;
            return TagStatus{};
        };
    }

    Bytes ConvertWith(CConverterDlg& d, const Bytes& movie, const std::string& name) {
        const std::string fla = target.File(name);
        const ConvertStatus status = d.ConvertSwfToFla(Movie(movie), fla);
        EXPECT_EQ(status.outcome, ConvertOutcome::Converted) << status.cause << d.m_strMessages;
        Bytes bytes;
        EXPECT_TRUE(ReadFileBytes(fla, bytes));
        return bytes;
    }
};

TEST_F(ConversionStateTest, ASecondConversionGivesTheFlaOfAConversionAlone) {
    const Bytes a = PlacedShapeMovie(1, 400, 200);
    const Bytes b = PlacedShapeMovie(9, 260, 20);
    bool isA = false;
    InstallMaskPass(dlg, isA);

    struct Order {
        const Bytes& first;
        bool firstIsA;
        const Bytes& second;
        bool secondIsA;
    };
    for (const Order& order : {Order{a, true, b, false}, Order{b, false, a, true}}) {
        SCOPED_TRACE(order.firstIsA ? "A then B" : "B then A");
        // Alone: a dialog of its own.
        ScratchFolder aloneWork;
        CConverterDlg alone(platform);
        alone.m_szWorkFolder = aloneWork.Path();
        for (uint8_t* option : {&alone.m_bOptionButtons, &alone.m_bOptionMorphShapes, &alone.m_bOptionTimeline,
                                &alone.m_bOptionSprites, &alone.m_bOptionSounds, &alone.m_bOptionShapes,
                                &alone.m_bOptionTexts, &alone.m_bOptionFrameActions, &alone.m_bOptionObjectActions,
                                &alone.m_bOptionPictures, &alone.m_bOptionFrameLabels, &alone.m_bOptionLinkages}) {
            *option = 1;
        }
        bool aloneIsA = order.secondIsA;
        InstallMaskPass(alone, aloneIsA);
        const Bytes expected = ConvertWith(alone, order.second, "alone.fla");

        isA = order.firstIsA;
        ConvertWith(dlg, order.first, "first.fla");
        if (order.firstIsA) {
            // A leaves its aliases behind (its mask rows go with the finish).
            EXPECT_FALSE(dlg.m_pIdAliases.empty());
        }
        isA = order.secondIsA;
        const Bytes second = ConvertWith(dlg, order.second, "second.fla");
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(second == expected) << "the second conversion differs from the same movie converted alone";
    }
}

// The mask A schedules changes B's page: without the reset the comparison above could not fail.
TEST_F(ConversionStateTest, StaleMaskRowsWouldChangeTheSecondMovie) {
    bool isA = false;
    InstallMaskPass(dlg, isA);
    const Bytes b = PlacedShapeMovie(9, 260, 20);
    const Bytes clean = ConvertWith(dlg, b, "clean.fla");
    dlg.m_driverServices.optimizeMaskLayers = [](CConverterDlg& dd) {
        dd.m_pMaskRows.push_back({2, 1});
        dd.AddIdAlias(9, 1);
        return TagStatus{};
    };
    const Bytes masked = ConvertWith(dlg, b, "masked.fla");
    EXPECT_FALSE(masked == clean);
}

struct MemberRow {
    const char* name;
    std::function<void(CConverterDlg&)> dirty;
    std::function<bool(const CConverterDlg&)> clean;
};

std::vector<MemberRow> MemberRows() {
    return {
        {"m_pIdAliases", [](CConverterDlg& d) { d.AddIdAlias(3, 4); },
         [](const CConverterDlg& d) { return d.m_pIdAliases.empty() && !d.FindCharacter(3); }},
        {"m_pMaskRows", [](CConverterDlg& d) { d.m_pMaskRows.push_back({1, 1}); },
         [](const CConverterDlg& d) { return d.m_pMaskRows.empty(); }},
        {"m_nMaskRows", [](CConverterDlg& d) { d.m_nMaskRows = 5; },
         [](const CConverterDlg& d) { return d.m_nMaskRows == 0; }},
        {"m_pEditTexts", [](CConverterDlg& d) { EditTextEntry row; row.wEditId = 6; d.AddEditText(row); },
         [](const CConverterDlg& d) { return d.m_pEditTexts.empty() && !d.FindCharacter(6); }},
        {"m_pStaticTexts", [](CConverterDlg& d) { StaticTextEntry row; row.wStaticId = 7; d.AddStaticText(row); },
         [](const CConverterDlg& d) { return d.m_pStaticTexts.empty() && !d.FindCharacter(7); }},
        {"m_pJpegTables", [](CConverterDlg& d) { d.m_pJpegTables.assign(4, 0xFF); },
         [](const CConverterDlg& d) { return d.m_pJpegTables.empty(); }},
        {"m_pButtonSounds", [](CConverterDlg& d) { d.m_pButtonSounds.resize(2); },
         [](const CConverterDlg& d) { return d.m_pButtonSounds.empty(); }},
        {"m_carriedPlacements", [](CConverterDlg& d) { d.m_carriedPlacements[3] = CarriedPlacement{}; },
         [](const CConverterDlg& d) { return d.m_carriedPlacements.empty(); }},
        {"m_pPendingLiterals", [](CConverterDlg& d) { d.m_pPendingLiterals.resize(2); },
         [](const CConverterDlg& d) { return d.m_pPendingLiterals.empty(); }},
        {"m_pClassSpriteIds", [](CConverterDlg& d) { d.m_pClassSpriteIds.push_back(7); },
         [](const CConverterDlg& d) { return d.m_pClassSpriteIds.empty(); }},
        {"m_libraryItems", [](CConverterDlg& d) { d.AddLibraryItem(5, LibraryItemKind::Button); },
         [](const CConverterDlg& d) { return d.m_libraryItems.empty() && d.FindLibraryItem(5) == kNoItem; }},
        {"m_wItemBeingBuilt", [](CConverterDlg& d) { d.BeginLibraryItem(5); },
         [](const CConverterDlg& d) { return !d.m_wItemBeingBuilt; }},
        {"m_buttonActionBlocks", [](CConverterDlg& d) { d.m_buttonActionBlocks[2] = "block"; },
         [](const CConverterDlg& d) { return d.m_buttonActionBlocks.empty(); }},
        {"m_wNextInnerId", [](CConverterDlg& d) { d.m_wNextInnerId = 0xA000; },
         [](const CConverterDlg& d) { return d.m_wNextInnerId == kFirstInnerId; }},
        {"m_wComponentIndex", [](CConverterDlg& d) { d.m_wComponentIndex = 3; },
         [](const CConverterDlg& d) { return d.m_wComponentIndex == 0xFFFF; }},
        {"m_nActionEntries", [](CConverterDlg& d) { d.m_nActionEntries = 9; },
         [](const CConverterDlg& d) { return d.m_nActionEntries == 0; }},
        {"m_decompiler.g_bActionsSeen", [](CConverterDlg& d) { d.m_decompiler.g_bActionsSeen = 1; },
         [](const CConverterDlg& d) { return d.m_decompiler.g_bActionsSeen == 0; }},
        {"m_decompiler.g_nConditionalDepth", [](CConverterDlg& d) { d.m_decompiler.g_nConditionalDepth = 4; },
         [](const CConverterDlg& d) { return d.m_decompiler.g_nConditionalDepth == 0; }},
        {"m_decompiler.m_nPendingBranches", [](CConverterDlg& d) { d.m_decompiler.m_nPendingBranches = 2; },
         [](const CConverterDlg& d) { return d.m_decompiler.m_nPendingBranches == 0; }},
        {"m_strMissingFonts", [](CConverterDlg& d) { d.m_strMissingFonts = "Arial"; },
         [](const CConverterDlg& d) { return d.m_strMissingFonts.empty(); }},
        {"m_anElementCounts", [](CConverterDlg& d) { d.m_anElementCounts[kCountSounds] = 4; },
         [](const CConverterDlg& d) { return d.m_anElementCounts[kCountSounds] == 0; }},
        {"m_repeatedLogLines", [](CConverterDlg& d) { d.AppendLogLine("counted before..."); },
         [](const CConverterDlg& d) { return d.m_repeatedLogLines.Count("counted before...") == 0; }},
    };
}

// Each member is set as a conversion could leave it; the next conversion's mask pass (run
// after the start and the pre-passes) must find it at its start value.
TEST_F(ConversionStateTest, EveryPerConversionMemberIsResetAtTheStart) {
    const Bytes movie = PlacedShapeMovie(1, 100, 1);
    for (const MemberRow& row : MemberRows()) {
        SCOPED_TRACE(row.name);
        row.dirty(dlg);
        ASSERT_FALSE(row.clean(dlg)) << "the row does not dirty its member";
        bool seen = false;
        bool wasClean = false;
        dlg.m_driverServices.optimizeMaskLayers = [&](CConverterDlg& d) {
            seen = true;
            wasClean = row.clean(d);
            return TagStatus{};
        };
        EXPECT_EQ(Convert(movie).outcome, ConvertOutcome::Converted) << dlg.m_strMessages;
        EXPECT_TRUE(seen);
        EXPECT_TRUE(wasClean);
    }
}

// The options and the test seams are the dialog's, not the conversion's.
TEST_F(ConversionStateTest, OptionsAndSeamsSurviveTheReset) {
    dlg.m_bOptionShapes = 0;
    int calls = 0;
    dlg.m_tagHandlerOverrides[static_cast<size_t>(DispatchRow::BackgroundColor)] = [&](CConverterDlg&, TagContext&) {
        ++calls;
        return TagStatus{};
    };
    dlg.ResetConversionState();
    EXPECT_EQ(dlg.m_bOptionShapes, 0);
    ASSERT_EQ(Convert(PlacedShapeMovie(1, 100, 1)).outcome, ConvertOutcome::Converted);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(dlg.m_bOptionShapes, 0);
}

}  // namespace
}  // namespace tarq::test
