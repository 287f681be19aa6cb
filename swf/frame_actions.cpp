// Scripts of the main timeline: DoAction frame scripts become key frames of the ActionScript
// layer "m.g13", and the CLIPACTIONS of a PlaceObject2 become the ClipActionBlock its row keeps
// for the movie-clip element. Both decompile through the same protocol.
//
// Until the decompiler walks loops, function definitions and assignments, scripts that use them
// come out without those statements.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "app/ConverterDlg.h"
#include "fla/le_bytes.h"
#include "swf/temp_files.h"

namespace tarq {
namespace {

// CLIPACTIONS: a u16 reserved and the all-events field, 32 bits from SWF 6 on, 16 before.
constexpr uint8_t kWideEventsVersion = 6;
constexpr size_t kClipActionsHeadWide = 6;
constexpr size_t kClipActionsHeadNarrow = 4;
// A record needs more than this many bytes before the end of the tag to be read.
constexpr size_t kClipRecordMinimum = 6;
constexpr size_t kActionSizeField = 4;

constexpr uint32_t kEventInitialize = 0x200;
constexpr uint32_t kEventConstruct = 0x40000;
constexpr uint32_t kEventKeyPress = 0x20000;
constexpr uint32_t kButtonStyleEvents = 0x3FC00;  // press .. key press
constexpr unsigned kButtonEventShift = 10;

// FLA entries that frame the handlers of a block.
constexpr uint32_t kClipHandlerHead = 13;
constexpr uint32_t kClipHandlerEnd = 14;
constexpr uint32_t kButtonHandlerHead = 11;
constexpr uint32_t kButtonHandlerEnd = 12;
constexpr uint32_t kEntriesPerHandlerFrame = 2;
constexpr size_t kClipBlockLeadZeros = 16;
constexpr uint16_t kNoComponent = 0xFFFF;
// A script's statement lines stay in memory up to this size; older lines of a larger script
// go to a scratch file, so that a huge script's lines never all sit in memory beside its
// bytes and decoded actions. A few MB already make the spill's writes large.
constexpr size_t kScriptLinesInMemory = 4 * 1024 * 1024;
// A script's decoded actions (16 bytes each) stay in memory up to this size; a larger list's
// go to a mapped scratch file whose pages return to it every so many steps of work, so that a
// script takes memory in proportion to its bytes, not to its actions.
constexpr size_t kScriptRecordsInMemory = 32 * 1024 * 1024;
constexpr uint32_t kScriptRecordStepsPerTrim = 1 << 16;

uint32_t Le32At(std::span<const uint8_t> b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace

void CConverterDlg::PrepareScript() {
    m_decompiler.ResetDecompilerState();
    m_decompiler.m_pBlockEnds.clear();
    // The scratch paths are made once for the run's folder, not for every script.
    if (const std::string& folder = RunWorkFolder(); m_strScratchPathsFolder != folder) {
        m_strScratchPathsFolder = folder;
        // Without a work folder the lines stay in memory: a relative name would land anywhere.
        m_strScriptLinesPath = folder.empty() ? std::string() : WorkPath(kScriptLinesScratch);
        m_strScriptRecordsPath = folder.empty() ? std::string() : WorkPath(kScriptRecordsScratch);
    }
    m_decompiler.m_RecordBuffer.SetSpill(m_strScriptLinesPath, kScriptLinesInMemory);
    m_decompiler.SetRecordScratch(m_strScriptRecordsPath, kScriptRecordsInMemory, kScriptRecordStepsPerTrim);
}

void CConverterDlg::DecompileScript(std::span<const uint8_t> actions) {
    PrepareScript();
    const size_t length = std::min<size_t>(actions.size(), INT32_MAX);
    m_decompiler.DecompileActions(actions.data(), static_cast<int32_t>(length));
}

void CConverterDlg::DecompileScript(std::vector<uint8_t>&& actions, size_t length) {
    PrepareScript();
    const size_t held = std::min({length, actions.size(), size_t{INT32_MAX}});
    m_decompiler.DecompileActions(std::move(actions), static_cast<int32_t>(held));
}

void CConverterDlg::SayFrameScriptCut(const std::string& place) {
    const std::string line = "frame script of " + place + " cut short: its decompiled text passed " +
                             std::to_string(m_decompiler.TextBudget()) + " bytes";
    m_strMessages += line + "\n";
    AppendLogLine(line);
}

TagStatus CConverterDlg::HandleDoAction(TagContext& tag) {
    const auto body = tag.body.Body();
    // Only an End, or nothing at all: no script, and the frame stays as it is.
    if (body.empty() || body[0] == 0) return {};
    std::FILE* layer = m_fpMainActionLayer;
    if (!layer) return TagStatus::Fail(WriteCause("the ActionScript layer is not open"));
    AppendLogLine("adding frame action...");
    m_nActionEntries = 0;
    m_run.bMainActionLayerUsed = 1;

    // Frame 0 starts with the layer's first frame open; later frames open their own.
    if (!m_run.bFrameHasScript) {
        const ScriptFramePositions at = m_pageRecords.WriteNextScriptFrame(layer);
        m_run.nActionLayerFramePos = at.frameCountPos;
        m_run.nActionLayerEnd = m_run.nFrame + 1;
        m_run.nScriptLengthPos = at.entryCountPos;
    }

    // The decompiler keeps the body itself: a long script's bytes are not held twice.
    const size_t length = body.size();
    DecompileScript(tag.body.TakeBody(), length);
    if (m_decompiler.TextBudgetSpent()) {
        SayFrameScriptCut("frame " + std::to_string(std::min(m_run.nFrame, kLastCountedFrame) + 1) + " of the main timeline");
    }
    WriteActionRecords(ActionStream(layer));
    if (!AddToCountAt(layer, m_run.nScriptLengthPos, m_nActionEntries) || std::ferror(layer)) {
        return TagStatus::Fail(WorkFileWriteCause("a frame script", kMainActionLayer));
    }
    m_run.bFrameHasScript = 1;
    return {};
}

std::vector<uint8_t> CConverterDlg::ConvertClipActions(std::span<const uint8_t> actions, FrameRow& row, bool inSprite) {
    const bool wide = m_bySwfVersion >= kWideEventsVersion;
    const size_t size = actions.size();
    std::string block(kClipBlockLeadZeros, '\0');
    AppendLe32(block, 0);  // the entry count, known at the end
    m_nActionEntries = 0;
    bool content = false;

    size_t pos = wide ? kClipActionsHeadWide : kClipActionsHeadNarrow;
    while (pos < size && size - pos > kClipRecordMinimum) {
        uint32_t events = actions[pos] | (actions[pos + 1] << 8);
        if (wide) events |= static_cast<uint32_t>(actions[pos + 2]) << 16;
        // The end flag: whatever follows it is no record.
        if (events == 0) break;
        const bool initialize = events == kEventInitialize || events == kEventConstruct;
        const bool buttonStyle = !initialize && (events & kButtonStyleEvents) != 0;
        const bool keyPress = buttonStyle && (events & kEventKeyPress) != 0;

        pos += wide ? 4 : 2;
        if (size - pos < kActionSizeField) {
            AppendLogLine("clip action record cut short at its action size");
            break;
        }
        const uint32_t recordSize = Le32At(actions, pos);
        uint32_t declared = recordSize;
        pos += kActionSizeField;
        uint8_t keyCode = 0;
        // The key code byte (behind the events and the size) is there whenever the event asks
        // for it, and counts in the size.
        if (keyPress && pos < size) {
            keyCode = actions[pos];
            ++pos;
            if (declared > 0) --declared;
        }
        const size_t length = std::min<size_t>(declared, size - pos);
        if (length < declared) AppendLogLine("clip action record runs past its tag; its actions are cut there");
        const auto list = actions.subspan(pos, length);

        if (inSprite && !initialize && recordSize <= 1) {
            // A sprite's placement writes no handler for a record without actions.
            pos += length;
            continue;
        }
        if (initialize) {
            const size_t known = std::min<size_t>(m_nComponentActions, m_pComponentActions.size());
            size_t found = known;
            for (size_t i = known; i-- > 0;) {
                if (m_pComponentActions[i].wSpriteId == row.wCharacterId) {
                    found = i;
                    break;
                }
            }
            if (found < known) {
                m_wComponentIndex = static_cast<uint16_t>(std::min<size_t>(found, kNoComponent - 1));
                m_pPendingLiterals.clear();
                m_decompiler.SetComponentMode(true);
                DecompileScript(list);
                m_pPendingLiterals = m_decompiler.TakePendingLiterals();
                m_decompiler.SetComponentMode(false);
                FreeActionLists();
                row.pComponentParams = m_pPendingLiterals;
                ComponentActionEntry& component = m_pComponentActions[found];
                if (component.nParams == 0) {
                    component.nParams = static_cast<uint32_t>(m_pPendingLiterals.size());
                    component.pParams = m_pPendingLiterals;
                }
                m_pPendingLiterals.clear();
            }
        } else {
            if (buttonStyle) {
                AppendLe32(block, kButtonHandlerHead);
                AppendLe32(block, 0);
                AppendLe32(block, events >> kButtonEventShift);
                AppendLe32(block, keyCode);
            } else {
                AppendLe32(block, kClipHandlerHead);
                AppendLe32(block, 0);
                AppendLe32(block, events);
            }
            if (recordSize > 1) content = true;
            DecompileScript(list);
            WriteActionRecords(ActionStream(block));
            AppendLe32(block, buttonStyle ? kButtonHandlerEnd : kClipHandlerEnd);
            m_nActionEntries += kEntriesPerHandlerFrame;
        }
        m_wComponentIndex = kNoComponent;
        pos += length;
    }

    if (!content) return std::vector<uint8_t>(kEmptyClipActionsSize, 0);
    for (int i = 0; i < 4; ++i) block[kClipBlockLeadZeros + static_cast<size_t>(i)] = static_cast<char>(m_nActionEntries >> (8 * i));
    return std::vector<uint8_t>(block.begin(), block.end());
}

}  // namespace tarq
