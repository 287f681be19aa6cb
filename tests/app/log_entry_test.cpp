/*
 * Checks the text of the task entries the converter dialog writes to its log, and which log mode
 * decides whether an entry reaches the log file. The fixture pins the platform clock, so every
 * entry opens with the same stamp line, kDate. It also stores fixed settings and checks the option
 * boxes before LoadSettings. SetCounts replaces the per-kind element counts that
 * BuildConversionEntry lists. The last test runs a real conversion through OnSaveFla and reads the
 * resulting log file.
 */
#include <gtest/gtest.h>

#include "app_fixture.h"

namespace tarq {
namespace {

class LogEntryTest : public AppTest {
protected:
    LogEntryTest() {
        // The fixed local time is what kDate spells out, so whole entries can be compared with
        // EXPECT_EQ.
        platform.SetNow(LocalTime{2005, 3, 4, 9, 7, 2, 5});
        StoreSettings("11111111110110000?8661");
        // As start-up leaves them: option handlers store the boxes too.
        for (int id : {1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1022, 1023})
            dlg->CheckDlgButton(id, true);
        dlg->LoadSettings();
    }
    void SetCounts(std::initializer_list<std::pair<ElementCount, uint32_t>> counts) {
        // Zeroing first means any kind not named in the list has no count, and SetCounts({})
        // clears every kind.
        dlg->m_anElementCounts.fill(0);
        for (const auto& [kind, count] : counts) dlg->m_anElementCounts[kind] = count;
    }
    std::string LogFile() { return ReadWholeFile(work + "/VELDMARSH TARQ.log"); }
};

// Every entry built by the three Build methods starts with this stamp, preceded and followed by
// CRLF.
constexpr char kDate[] = "\r\n04.03.2005  -  09:07:02\r\n";

TEST_F(LogEntryTest, ButtonsShapesAndASound) {
    SetCounts({{kCountButtons, 1}, {kCountShapes, 2}, {kCountSounds, 1}});
    EXPECT_EQ(dlg->BuildConversionEntry("C:\\in.swf", "C:\\out.fla"),
              std::string(kDate) +
                  "Task: Converting C:\\in.swf to C:\\out.fla.\r\nThe following elements were converted:\r\n"
                  "1 Button\r\n2 Shapes\r\n1 Sound\r\n.\r\n\r\n\r\n\r\n\r\n");
}

TEST_F(LogEntryTest, EveryKindInOrderWithDistinctCounts) {
    // The kinds are given in one order, but the expected text lists them by display name, with
    // Frame Labels second.
    SetCounts({{kCountButtons, 2}, {kCountLinkages, 3}, {kCountMorphShapes, 4}, {kCountPictures, 5},
               {kCountShapes, 6}, {kCountSounds, 7}, {kCountSprites, 8}, {kCountTextFields, 9},
               {kCountFrameLabels, 10}, {kCountVideos, 11}});
    EXPECT_EQ(dlg->BuildConversionEntry("/in.swf", "/out.fla"),
              std::string(kDate) +
                  "Task: Converting /in.swf to /out.fla.\r\nThe following elements were converted:\r\n"
                  "2 Buttons\r\n10 Frame Labels\r\n3 Linkages\r\n4 Morph Shapes\r\n5 Pictures\r\n6 Shapes\r\n"
                  "7 Sounds\r\n8 Sprites\r\n9 Text Fields\r\n11 Videos\r\n.\r\n\r\n\r\n\r\n\r\n");
}

TEST_F(LogEntryTest, ExtractedKindsNameTheirFolders) {
    dlg->OnExtractVideos();
    dlg->OnExtractPictures();
    dlg->m_strVideosFolder = "C:\\Videos_out.fla";
    dlg->m_strPicturesFolder = "C:\\Pictures_out.fla";
    dlg->m_strSoundsFolder = "C:\\Sounds_out.fla";
    SetCounts({{kCountVideos, 3}, {kCountSounds, 1}, {kCountPictures, 1}});
    const std::string entry = dlg->BuildConversionEntry("C:\\in.swf", "C:\\out.fla");
    EXPECT_NE(entry.find("\r\n3 Videos (extracted to C:\\Videos_out.fla)\r\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\r\n1 Picture (extracted to C:\\Pictures_out.fla)\r\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\r\n1 Sound\r\n"), std::string::npos) << entry;  // sounds not extracted
}

TEST_F(LogEntryTest, GatedKindsNeedTheirFlagAndACount) {
    struct Gate {
        ElementCount kind;
        // A pointer to member lets one loop switch each kind's option flag off and on.
        uint8_t CConverterDlg::*flag;
        const char* line;
    };
    const Gate gates[] = {
        {kCountButtons, &CConverterDlg::m_bOptionButtons, "1 Button"},
        {kCountFrameLabels, &CConverterDlg::m_bOptionFrameLabels, "1 Frame Label"},
        {kCountLinkages, &CConverterDlg::m_bOptionLinkages, "1 Linkage"},
        {kCountMorphShapes, &CConverterDlg::m_bOptionMorphShapes, "1 Morph Shape"},
        {kCountPictures, &CConverterDlg::m_bOptionPictures, "1 Picture"},
        {kCountShapes, &CConverterDlg::m_bOptionShapes, "1 Shape"},
        {kCountSprites, &CConverterDlg::m_bOptionSprites, "1 Sprite"},
        {kCountTextFields, &CConverterDlg::m_bOptionTexts, "1 Text Field"},
    };
    // Taken before this test sets any count, this is the entry a suppressed line must leave
    // unchanged.
    const std::string empty = dlg->BuildConversionEntry("/a.swf", "/a.fla");
    for (const Gate& gate : gates) {
        SCOPED_TRACE(gate.line);
        SetCounts({{gate.kind, 1}});
        (dlg.get()->*gate.flag) = 0;
        // With its flag at zero, a count of one still adds no line.
        EXPECT_EQ(dlg->BuildConversionEntry("/a.swf", "/a.fla"), empty);
        (dlg.get()->*gate.flag) = 1;
        EXPECT_NE(dlg->BuildConversionEntry("/a.swf", "/a.fla").find(std::string("\r\n") + gate.line + "\r\n"),
                  std::string::npos);
        // With the flag on but the count back at zero, the line disappears again.
        SetCounts({});
        EXPECT_EQ(dlg->BuildConversionEntry("/a.swf", "/a.fla"), empty);
    }
}

TEST_F(LogEntryTest, MissingFontsAndMessages) {
    dlg->m_nMissingFonts = 1;
    dlg->m_strMissingFonts = "Impact";
    // The backslashes in this message are surrounded by spaces, and its lines end in bare LF.
    dlg->m_strMessages = "please add class paths:\ncom \\ a \\ Foo\n";
    // The expected text shows each LF turned into CRLF and the spaces around each backslash
    // removed, with the four closing CRLFs still after the message.
    EXPECT_EQ(dlg->BuildConversionEntry("C:\\in.swf", "C:\\out.fla"),
              std::string(kDate) +
                  "Task: Converting C:\\in.swf to C:\\out.fla.\r\nThe following elements were converted:\r\n.\r\n"
                  "The following font is not installed on your system:\r\nImpact\r\n.\r\n"
                  "please add class paths:\r\ncom\\a\\Foo\r\n\r\n\r\n\r\n\r\n");
    // Building the entry empties the font names but keeps the count of missing fonts.
    EXPECT_EQ(dlg->m_strMissingFonts, "");
    EXPECT_EQ(dlg->m_nMissingFonts, 1u);

    // A count of two switches the sentence to the plural form.
    dlg->m_nMissingFonts = 2;
    dlg->m_strMissingFonts = "Impact, Papyrus";
    dlg->m_strMessages.clear();
    const std::string entry = dlg->BuildConversionEntry("/in.swf", "/out.fla");
    EXPECT_NE(entry.find("The following fonts are not installed on your system:\r\nImpact, Papyrus\r\n.\r\n"),
              std::string::npos)
        << entry;
}

TEST_F(LogEntryTest, CompressAndProtectEntries) {
    EXPECT_EQ(dlg->BuildCompressEntry("/m/in.swf", "/m/in_c.swf"),
              std::string(kDate) + "Task: Compressing /m/in.swf as /m/in_c.swf.\r\nCompression completed.\r\n");
    EXPECT_EQ(dlg->BuildProtectEntry("/in.swf", "/out.swf", true),
              std::string(kDate) + "Task: Protecting /in.swf as /out.swf.\r\nProtection completed.\r\n");
    // A false result replaces the success line with a failure line and a reason.
    EXPECT_EQ(dlg->BuildProtectEntry("/in.swf", "/out.swf", false),
              std::string(kDate) +
                  "Task: Protecting /in.swf as /out.swf.\r\nProtection failed.\r\n"
                  "The selected file is too simple to be protcted.\r\n");
}

TEST_F(LogEntryTest, LogModes) {
    const std::string first = dlg->BuildCompressEntry("/a.swf", "/b.swf");
    const std::string second = dlg->BuildProtectEntry("/a.swf", "/c.swf", true);
    // Default: no log file.
    dlg->LogTaskEntry(first);
    // With the default mode, no log file is created.
    EXPECT_FALSE(PathExists(work + "/VELDMARSH TARQ.log"));
    dlg->OnLogAppend();
    dlg->LogTaskEntry(first);
    dlg->LogTaskEntry(second);
    // Append mode adds each entry after the file's current contents.
    EXPECT_EQ(LogFile(), first + second);
    dlg->OnLogOverwrite();
    dlg->LogTaskEntry(second);
    // Overwrite mode keeps only the latest entry.
    EXPECT_EQ(LogFile(), second);
    dlg->OnLogNone();
    dlg->LogTaskEntry(first);
    // Switching back to no log leaves the existing file as it was.
    EXPECT_EQ(LogFile(), second);
}

TEST_F(LogEntryTest, ConversionWritesItsEntryAndEmptiesFontsWithoutALogFile) {
    const std::string movie = Movie("e.swf");
    dlg->SelectSource(movie);
    dlg->m_nMissingFonts = 1;
    dlg->m_strMissingFonts = "Impact";
    // The scripted save dialog returns this path as the target of the conversion.
    platform.ExpectSaveDialog(start + "/e_.fla");
    dlg->OnSaveFla();
    // The font names are emptied even though no log file is written.
    EXPECT_EQ(dlg->m_strMissingFonts, "");
    EXPECT_FALSE(PathExists(work + "/VELDMARSH TARQ.log"));

    dlg->OnLogAppend();
    dlg->m_nMissingFonts = 0;  // the driver resets it at its start
    driverMessages = "a message\n";
    platform.ExpectSaveDialog(start + "/e_.fla");
    dlg->OnSaveFla();
    // With no missing fonts, the driver's message follows the closing dot directly, with its LF
    // turned into CRLF.
    EXPECT_EQ(LogFile(), std::string(kDate) + "Task: Converting " + movie + " to " + start +
                             "/e_.fla.\r\nThe following elements were converted:\r\n.\r\na message\r\n\r\n\r\n\r\n\r\n");
}

}  // namespace
}  // namespace tarq
