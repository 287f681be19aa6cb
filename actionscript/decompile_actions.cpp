#include "actionscript/decompiler.h"
#include "actionscript/jump_passes.h"
#include "actionscript/statement_record.h"
#include "actionscript/token_shapes.h"

#include <algorithm>
#include <array>

namespace tarq {

namespace {

constexpr std::string_view kQuotedRegisterName = "\"Register_0_\"";
// Records of a list this long or shorter keep their storage for the next script.
constexpr size_t kKeptRecords = 4096;

}  // namespace

void ActionDecompiler::Pump(uint32_t steps) {
    m_pRecordScratch->Tick(steps);
    if (m_pHost) m_pHost->PumpMessages();
}

void ActionDecompiler::Log(std::string_view line) {
    if (m_pHost) m_pHost->AppendLogLine(line);
}

void ActionDecompiler::ResetDecompilerState() {
    ClearTokenStack();
    ClearConstantPool();
    ClearSavedTokens();
    m_RecordBuffer.Release();
    m_RecordBuffer.m_nRecordLines = 0;
    m_nTextMode = 0;
    // Text left over from one script must never lead the next one.
    m_strScriptText.clear();
    m_nOpenTellTargets = 0;
    m_abFunctionKind.clear();
    m_LiteralFrames.clear();
    m_strFunctionHeadText.clear();
    m_strEmitWork.clear();
    m_bFunctionHeadBegun = false;
    m_bParenthesiseResult = 0;
    m_bIncrementPending = 0;
    m_bDecrementPending = 0;
    m_bParenthesiseOperands = 0;
    m_bDupSeen = 0;
    m_bConditionalElse = 0;
    m_bJumpAction = 0;
}

void ActionDecompiler::OnConvertAbort() {
    ResetDecompilerState();
    DecodedActions(m_records.get_allocator()).swap(m_records);
    m_actionBytes.Release();
}

void ActionDecompiler::ResetConversionState() {
    ActionDecompiler fresh(m_pHost);
    fresh.m_nWorkBudgetOverride = m_nWorkBudgetOverride;
    fresh.m_nTextBudgetOverride = m_nTextBudgetOverride;
    *this = std::move(fresh);
}

void ActionDecompiler::ResetWalkTables() {
    m_RegisterNameTable.Clear();
    m_OpenBlock.clear();
    m_iOpenBlock = -1;
    m_TryContext.clear();
    m_ForInStack.clear();
    m_FunctionStack.clear();
    m_backwardIfs.clear();
    m_functionRecords.clear();
    m_strQuotedRegisterName = kQuotedRegisterName;
    m_bStartsWithSetTarget2 = false;
    m_bTellTargetOpen = false;
    m_nOpenForIns = 0;
    m_ForLoops.clear();
    m_lastWrite = {};
    m_aPendingBranches.clear();
    m_pBlockEnds.clear();
}

void ActionDecompiler::RunConditionalJumpPass() {
    AnalyseConditionalJumps(m_records, m_actionBytes, [this](bool recordStart) {
        // The record loop itself is bounded by the list; only the inner scans count as work.
        if (recordStart) {
            Pump(kRecordsPerCallback);
            return !WorkStopped();
        }
        return WorkStep();
    });
}

void ActionDecompiler::RunUnconditionalJumpPass() {
    AnalyseUnconditionalJumps(m_records, [this](bool recordStart) {
        // The record loop itself is bounded by the list; only the inner scans count as work.
        if (recordStart) {
            Pump(kRecordsPerCallback);
            return !WorkStopped();
        }
        return WorkStep();
    });
}

void ActionDecompiler::DecompileActions(const uint8_t* actions, int32_t length) {
    m_actionBytes.Assign(actions, length > 0 ? static_cast<size_t>(length) : 0);
    DecompileHeldActions(length);
}

void ActionDecompiler::DecompileActions(std::vector<uint8_t>&& actions, int32_t length) {
    m_actionBytes.Adopt(std::move(actions), length > 0 ? static_cast<size_t>(length) : 0);
    DecompileHeldActions(length);
}

void ActionDecompiler::DecompileHeldActions(int32_t length) {
    g_bStoredValueReused = 0;
    g_byPrevAction = 0;
    g_bActionsSeen = 1;
    g_nConditionalDepth = 0;
    m_bParenthesiseResult = 0;
    m_bIncrementPending = 0;
    m_bDecrementPending = 0;
    m_bParenthesiseOperands = 0;
    m_bDupSeen = 0;
    m_bConditionalElse = 0;
    m_bJumpAction = 0;
    m_bInExpression = 0;
    m_bAssignmentPushed = 0;
    m_nPendingBranches = 0;
    // Function kinds belong to one script: an End inside a body leaves none for the next.
    m_abFunctionKind.clear();
    m_LiteralFrames.clear();
    m_PendingLiterals.clear();
    ResetWalkTables();
    m_nActionStart = 0;
    m_nBlockLength = length;
    m_nWorkSteps = 0;
    m_nTextComposed = 0;
    m_bWorkBudgetSpent = false;
    m_nTextBudget = m_nTextBudgetOverride > 0 ? m_nTextBudgetOverride : kTextBudgetBytes;

    Log("collecting tag-data...");
    // Storage kept from the last list serves this one only where its records come from the
    // heap anyway: a list that may pass the scratch's threshold (one record per byte at most)
    // gets its storage anew, from the file past the threshold.
    if (m_records.capacity() != 0 && m_pRecordScratch->WouldMap(m_actionBytes.Size() * sizeof(DecodedAction))) {
        DecodedActions(m_records.get_allocator()).swap(m_records);
    }
    DecodeActionList(m_actionBytes, [this] { Pump(kRecordsPerCallback); }, m_records);
    m_nWorkBudget = m_nWorkBudgetOverride > 0
                        ? m_nWorkBudgetOverride
                        : kWorkStepsBase + kWorkStepsPerRecord * static_cast<int64_t>(m_records.size());

    Log("analyzing conditional jumps...");
    Pump();
    RunConditionalJumpPass();

    Log("analyzing unconditional jumps...");
    Pump();
    RunUnconditionalJumpPass();

    // The list never pushes the target of a leading SetTarget2, so a stand-in takes its place.
    if (length > 0 && !m_records.empty() && m_records.front().offset == m_nActionStart &&
        m_records.front().code == kActionSetTarget2) {
        InsertToken(kSetTargetToken, -1);
        m_bStartsWithSetTarget2 = true;
    }

    Log("decompiling Actions...");
    Pump();
    if (!WorkStopped()) RunMainWalk();
    // A text past its budget is no fault of the list: the driver says where the script was cut.
    if (WorkStopped() && !TextBudgetSpent()) {
        Log(kMalformedActionsMessage);
        if (m_pHost) m_pHost->AddConverterMessage(kMalformedActionsMessage);
    }
    // A script that ends inside a function literal or try keeps its text as its own last
    // statement; it never leads the next script.
    if (m_nTextMode > 0) {
        if (!m_strScriptText.empty()) AppendFreeStatement(m_strScriptText);
        m_strScriptText.clear();
        m_nTextMode = 0;
    }
    m_LiteralFrames.clear();

    // A short list's storage serves the next script; a mapped one ends with its script, and a
    // long one's memory goes back.
    if (m_records.capacity() > kKeptRecords || m_pRecordScratch->IsMapped(m_records.data())) {
        DecodedActions(m_records.get_allocator()).swap(m_records);
    } else {
        m_records.clear();
    }
    m_actionBytes.Release();
    ResetWalkTables();
}

std::string EscapeActionString(std::string_view text, bool hexControls) {
    std::string out;
    AppendEscapedActionString(out, text, hexControls);
    return out;
}

std::string QuotedLiteral(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    AppendEscapedActionString(quoted, text, true);
    quoted += '"';
    return quoted;
}

void AppendEscapedActionString(std::string& out, std::string_view text, bool hexControls) {
    // Most texts hold no control, quote or backslash: their plain lead is copied whole.
    const auto special = std::find_if(text.begin(), text.end(),
                                      [](char c) { return kEscapedActionStringBytes[static_cast<unsigned char>(c)]; });
    out.append(text.data(), static_cast<size_t>(special - text.begin()));
    if (special == text.end()) return;
    out.reserve(out.size() + static_cast<size_t>(text.end() - special) + 2);
    int utf8 = -1;  // whether the text is UTF-8, asked at its first separator
    const std::string_view rest = text.substr(static_cast<size_t>(special - text.begin()));
    for (size_t k = 0; k < rest.size(); ++k) {
        const char c = rest[k];
        const bool separator = c == '\xE2' && k + 2 < rest.size() && rest[k + 1] == '\x80' &&
                               (rest[k + 2] == '\xA8' || rest[k + 2] == '\xA9');
        if (separator) {
            if (utf8 < 0) utf8 = IsWellFormedUtf8(text) ? 1 : 0;
            if (utf8 == 1) {
                out.append(rest[k + 2] == '\xA8' ? "\\u2028" : "\\u2029");
                k += 2;
                continue;
            }
        }
        char letter = 0;
        switch (c) {
            case '\b': letter = 'b'; break;
            case '\t': letter = 't'; break;
            case '\n': letter = 'n'; break;
            case '\f': letter = 'f'; break;
            case '\r': letter = 'r'; break;
            case '"': letter = '"'; break;
            case '\'': letter = hexControls ? 0 : '\''; break;
            case '\\': letter = '\\'; break;
            default: break;
        }
        if (letter) {
            out += '\\';
            out += letter;
        } else if (hexControls && static_cast<unsigned char>(c) < 0x20) {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            out.append("\\x").append(1, kDigits[(c >> 4) & 0xF]).append(1, kDigits[c & 0xF]);
        } else {
            out += c;
        }
    }
}

}  // namespace tarq
