// The state of one conversion made anew at its start. Every member of the dialog that belongs
// to one conversion is reset here, in the function of the folder whose dlg_members.inc
// declares it; the options, the window, the start-up values and the test seams stay.
#include <cstdio>

#include "app/ConverterDlg.h"

namespace tarq {

namespace {

// Files a failed run may have left open; the conversion owns them, so they are closed.
void CloseOwned(std::FILE*& file) {
    if (file) std::fclose(file);
    file = nullptr;
}

}  // namespace

void CConverterDlg::ResetConversionState() {
    ResetAppConversionMembers();
    ResetSwfConversionMembers();
    ResetFlaConversionMembers();
    ResetShapesConversionMembers();
    ResetActionscriptConversionMembers();
    ResetMediaConversionMembers();
}

// app/dlg_members.inc. The source and target folders, the line buffer and the log text are
// the convert command's, set before the driver runs; the counts of the log's progress lines
// start over, so that each conversion's lines stand in its own block.
void CConverterDlg::ResetAppConversionMembers() {
    m_strMessages.clear();
    m_strMissingFonts.clear();
    m_nMissingFonts = 0;
    m_anElementCounts.fill(0);
    m_repeatedLogLines.Forget();
}

// swf/dlg_members.inc.
void CConverterDlg::ResetSwfConversionMembers() {
    CloseOwned(m_fpSwf);
    m_nSwfSize = 0;
    m_pClassSpriteIds = {};
    m_run = ConversionRun{};
    m_run.bOptionSounds = m_bOptionSounds;

    m_bySwfVersion = 0;
    m_rcFrame = SwfRect{};
    m_wFrameRate = 0;
    m_rgbBackground = 0;
    CloseOwned(m_fpMainStreamSoundLayer);
    CloseOwned(m_fpMainEventSoundLayer);

    m_libraryItems = {};
    m_characterOfId = {};
    m_wItemBeingBuilt.reset();

    m_pBitmapIds = {};
    m_pBitmapIsLossless = {};
    m_pBitmapSizes = {};
    m_pBitmapMediaNumbers = {};
    m_pBitmapIsPixels = {};
    m_pBitmapSizeKnown = {};
    m_nBitmapCount = 0;
    m_pSoundIds = {};
    m_pSoundSizes = {};
    m_pSoundMediaNumbers = {};
    m_nSoundCount = 0;
    m_pFonts = {};
    m_nFontCount = 0;
    m_pVideoStreams = {};
    m_nVideoCount = 0;
    m_pEditTexts = {};
    m_pStaticTexts = {};
    m_pComponentActions = {};
    m_nComponentActions = 0;
    m_nButtonSounds = 0;
    m_pButtonSounds = {};
    m_wNextInnerId = kFirstInnerId;
    m_bInnerIdsExhausted = false;
    m_wComponentIndex = 0xFFFF;
    m_nMaskRows = 0;
    m_buttonActionBlocks = {};
    m_pageIndex = {};
    m_nPageIndexRows = 0;
    m_buttonPage.reset();
    for (WindowStream& stream : m_spriteStreams) stream.reset();

    m_pLinkages = {};
    m_nLinkageCount = 0;
    m_pMorphs = {};
    m_nMorphCount = 0;

    m_mainTimeline = TimelineTable{};
    m_mainPlacements = PlacementList{};
    m_pMaskRows = {};
    m_pIdAliases = {};
    m_carriedPlacements = {};
    m_pJpegTables = {};
    m_bFrameLimitLogged = false;
    m_pPendingLiterals = {};
}

// fla/dlg_members.inc.
void CConverterDlg::ResetFlaConversionMembers() {
    m_pageRecords = PageRecordWriter{[this](const std::string& line) { AppendLogLine(line); }};
    CloseOwned(m_fpMainPage);
    m_awMainClassRefs.fill(0);
    m_anMainClassCounts.fill(0);

    CloseOwned(m_fpMainActionLayer);
    CloseOwned(m_fpSpriteActionLayer);
    m_nActionEntries = 0;

    m_storage.Discard();
    m_contents = ContentsStream{};
}

// shapes/dlg_members.inc.
void CConverterDlg::ResetShapesConversionMembers() {
    m_nSymbolStreams = 0;
}

// actionscript/dlg_members.inc.
void CConverterDlg::ResetActionscriptConversionMembers() { m_decompiler.ResetConversionState(); }

// media/dlg_members.inc.
void CConverterDlg::ResetMediaConversionMembers() { m_jpegConverter = CJpegConverter{}; }

}  // namespace tarq
