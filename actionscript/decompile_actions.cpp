#include "actionscript/decompiler.h"

namespace tarq {

namespace {

constexpr std::string_view kQuotedRegisterName = "\"Register_0_\"";

}  // namespace

void ActionDecompiler::Pump() {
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
    m_bParenthesiseResult = 0;
    m_bIncrementPending = 0;
    m_bDecrementPending = 0;
    m_bParenthesiseOperands = 0;
    m_bDupSeen = 0;
    m_bConditionalElse = 0;
    m_bJumpAction = 0;
}

void ActionDecompiler::ResetWalkTables() {
    for (auto& name : m_RegisterNameTable) name.clear();
    m_OpenBlock.clear();
    m_iOpenBlock = -1;
    m_TryContext.clear();
    m_ForInStack.clear();
    m_FunctionStack.clear();
    m_strQuotedRegisterName = kQuotedRegisterName;
    m_bStartsWithSetTarget2 = false;
    m_pBlockEnds.clear();
}

// Seam: classifying the conditional jumps arrives with the flow analysis; until then every
// If stays unmarked.
void ActionDecompiler::RunConditionalJumpPass() {}

// Seam: classifying the unconditional jumps arrives with the flow analysis.
void ActionDecompiler::RunUnconditionalJumpPass() {}

// Seam: the walk that hands actions and structural events to EmitAction arrives with the flow
// analysis; until then no statement comes out of a movie.
void ActionDecompiler::RunMainWalk() {}

void ActionDecompiler::DecompileActions(const uint8_t* actions, int32_t length) {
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
    ResetWalkTables();
    m_nActionStart = 0;

    Log("collecting tag-data...");
    m_records = DecodeActionList(actions, length, [this] { Pump(); });
    for (size_t i = 0; i < m_records.size(); ++i) Pump();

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
    RunMainWalk();

    std::vector<DecodedAction>().swap(m_records);
    ResetWalkTables();
}

std::string EscapeActionString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        char letter = 0;
        switch (c) {
            case '\b': letter = 'b'; break;
            case '\t': letter = 't'; break;
            case '\n': letter = 'n'; break;
            case '\f': letter = 'f'; break;
            case '\r': letter = 'r'; break;
            case '"': letter = '"'; break;
            case '\'': letter = '\''; break;
            case '\\': letter = '\\'; break;
            default: break;
        }
        if (letter) {
            out += '\\';
            out += letter;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace tarq
