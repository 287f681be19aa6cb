// The ActionScript decompiler: turns one AVM1 action list into statement lines of the record
// buffer. The dialog owns one and lends it a host for pumping messages and logging.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actionscript/decoded_action.h"
#include "actionscript/decompiler_codes.h"
#include "actionscript/pending_literal.h"
#include "actionscript/record_buffer.h"

namespace tarq {

struct StatementRecord;
struct ActionEvent;

// What the decompiler needs of the dialog while it works.
class DecompilerHost {
public:
    virtual ~DecompilerHost() = default;
    virtual void PumpMessages() = 0;
    virtual void AppendLogLine(std::string_view line) = 0;
    virtual void StepProgress(int32_t delta) = 0;
    // A line of the converter's messages, which the user sees after the conversion.
    virtual void AddConverterMessage(std::string_view line) { (void)line; }
};

// One entry of the BlockEndList: the record index where a block ends, and the block's kind.
struct BlockEnd {
    int32_t recordIndex = 0;
    BlockEndKind kind{};
};

// The BlockEndList, a stack, with the lowest record index of every entry and those below it,
// so that closing the blocks of a record stops as soon as nothing further down ends there.
// An entry's record index changes only through SetRecordIndex; its kind may change in place.
class BlockEndList {
public:
    void push_back(const BlockEnd& e) {
        m_lowest.push_back(m_lowest.empty() ? e.recordIndex : std::min(m_lowest.back(), e.recordIndex));
        m_entries.push_back(e);
    }
    void pop_back() {
        m_entries.pop_back();
        m_lowest.pop_back();
    }
    void clear() {
        m_entries.clear();
        m_lowest.clear();
    }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const BlockEnd& operator[](size_t k) const { return m_entries[k]; }
    BlockEnd& back() { return m_entries.back(); }
    const BlockEnd& back() const { return m_entries.back(); }
    void SetRecordIndex(size_t k, int32_t recordIndex) {
        m_entries[k].recordIndex = recordIndex;
        for (size_t j = k; j < m_entries.size(); ++j) {
            m_lowest[j] = j == 0 ? m_entries[0].recordIndex : std::min(m_lowest[j - 1], m_entries[j].recordIndex);
        }
    }
    // The lowest record index among entries 0..k.
    int32_t LowestUpTo(size_t k) const { return m_lowest[k]; }

private:
    std::vector<BlockEnd> m_entries;
    std::vector<int32_t> m_lowest;
};

// An open switch statement of the walk.
struct OpenBlockEntry {
    int32_t firstCase = 0;     // offset of the first case body
    int32_t end = 0;           // offset where the switch ends; breaks move it forward
    int32_t nextCase = -1;     // offset of the body whose test comes next
    int32_t nextTest = -1;     // offset of that test's first record
    int32_t defaultLabel = 0;  // where the tests go when no case matches
    int32_t testsStart = 0;    // offset of the first case test's value
    int32_t testsEnd = 0;      // offset of the Jump that follows the case tests
    int32_t blockEndIndex = 0; // the switch's BlockEndList entry
    int32_t subjectRegister = -1;  // the register the case tests read the subject from
    std::string subjectName;       // what that register held at the first test
    std::string firstCaseValue;    // the first case's value while a default comes before its body
};

// Whether a case of the switch has its label still to write at `offset`; where the switch ends
// there, the label comes before the closing brace.
inline bool LabelPendingAt(const OpenBlockEntry& e, int64_t offset) {
    return (offset == e.nextCase && offset != e.defaultLabel) || (offset == e.firstCase && !e.firstCaseValue.empty());
}

// An open for..in loop: the record that assigns its variable, and the offset where it ends.
struct ForInEntry {
    int32_t headRecord = 0;
    int32_t loopEnd = 0;
    int32_t byName = 0;  // 1 when the loop enumerates an object given by its name
};

// A for loop that its compiler enters at the test: it is written as text, from the Jump that
// enters it to its end.
struct ForLoopEntry {
    int32_t ifIndex = 0;          // the loop's If
    std::string initialiser;      // the statement just before the entry Jump, or empty
    size_t incrementStart = 0;    // where the increment block's text begins in the script text
    std::vector<size_t> incrementEnds;  // where each of its statements ends
    bool headWritten = false;
    // A for loop whose update ends its body: where that update begins, where its text begins
    // once written, and where the head takes it.
    int64_t updateFrom = -1;
    size_t updateStart = std::string::npos;
    size_t updateAt = 0;
    // Entered at its test at the bottom: the head is written at the If, before the body's text
    // that begins at `incrementStart`.
    bool bottomTest = false;
};

// What the record the walk handled last wrote, so that a for loop can take it as its initialiser.
struct LastWrite {
    int32_t record = -1;
    int32_t next = -1;  // where the walk went on after it
    uint32_t linesBefore = 0;
    uint32_t linesAfter = 0;
    size_t textBefore = 0;
    size_t textAfter = 0;
};

// The register names of the code around a function body, kept while the body has its own.
struct RegisterScope {
    std::vector<std::pair<uint8_t, std::string>> names;
    std::vector<uint8_t> parameters;
};

// An open function definition: where its value is stored in the return register, if anywhere.
struct FunctionEntry {
    uint8_t returnStore = 0;
    int32_t returnStoreOffset = 0;
    // A DefineFunction2 body has registers of its own; the enclosing names come back at its end.
    bool ownsRegisters = false;
    RegisterScope enclosingRegisters;
    // A method stored through a register: the register then reads as what it was stored to.
    int32_t storedRegister = -1;
    std::string storedTo;
};

// A function literal used as a value, from its head to its end: the expression around it is
// set aside while its body is written, and its text is taken out of the script text again at
// its end, wherever it stands (inside another literal, a try part, a loop).
struct LiteralFrame {
    std::vector<std::string> enclosingSaved;  // the saved tokens of the literal around this one
    size_t textStart = 0;                     // where the literal's text begins in the script text
    bool spaced = false;                      // a space parts it from the text before
    int32_t levelBefore = 0;                  // the text mode around the literal
    int conditionalDepth = 0;                 // the conditionals open around it
    std::vector<uint8_t> pendingBranches;
    bool bodyBegun = false;
    bool closed = false;                      // its body has ended; its text waits for its end
};

// An open try statement of the walk.
struct TryContextEntry {
    uint8_t flags = 0;
    int32_t tryEnd = 0;
    int32_t catchEnd = 0;
    int32_t finallyEnd = 0;
    std::string catchName;
};

inline constexpr size_t kRegisterCount = 256;

// The names the walk gives registers. A script names few of the 256, and frames and clip
// events come by the ten thousand, so a reset empties only the entries handed out since the
// last one instead of all 256.
class RegisterNameTable {
public:
    // A mutable entry counts as handed out, whether it is then written or only read.
    std::string& operator[](size_t reg) {
        if (!m_handedOut[reg]) {
            m_handedOut[reg] = true;
            m_handedOutOrder.push_back(static_cast<uint8_t>(reg));
        }
        return m_names[reg];
    }
    const std::string& operator[](size_t reg) const { return m_names[reg]; }
    // Every name empty again.
    void Clear() {
        for (const uint8_t reg : m_handedOutOrder) {
            m_names[reg].clear();
            m_handedOut[reg] = false;
        }
        m_handedOutOrder.clear();
        m_parameters.reset();
    }
    // A register that holds a parameter of the function being walked: a store into it assigns
    // the parameter.
    void MarkParameter(uint8_t reg) { m_parameters.set(reg); }
    bool IsParameter(uint8_t reg) const { return m_parameters.test(reg); }
    // A function body starts with no names; the names around it are handed back at its end.
    RegisterScope Enter() {
        RegisterScope around;
        for (const uint8_t reg : m_handedOutOrder) {
            if (!m_names[reg].empty()) around.names.emplace_back(reg, m_names[reg]);
        }
        for (size_t reg = 0; reg < kRegisterCount; ++reg) {
            if (m_parameters.test(reg)) around.parameters.push_back(static_cast<uint8_t>(reg));
        }
        Clear();
        return around;
    }
    void Leave(RegisterScope&& around) {
        Clear();
        for (auto& [reg, name] : around.names) (*this)[reg] = std::move(name);
        for (const uint8_t reg : around.parameters) m_parameters.set(reg);
    }

private:
    std::array<std::string, kRegisterCount> m_names;
    std::bitset<kRegisterCount> m_parameters;
    std::array<bool, kRegisterCount> m_handedOut{};
    std::vector<uint8_t> m_handedOutOrder;
};
inline constexpr std::string_view kMalformedActionsMessage = "decompiling stopped: malformed action list";
// The work a call may do before it counts its list as malformed: far above what any compiler's
// list needs, low enough that endless walks and runaway texts end.
inline constexpr int64_t kWorkStepsPerRecord = 1000;
inline constexpr int64_t kWorkStepsBase = 1000000;
inline constexpr int64_t kTextBudgetBytes = int64_t{1} << 30;
inline constexpr std::string_view kSetTargetToken = "VELDMARSHvar";
// The kind of a function literal's body: its end gives its text back as a value.
inline constexpr int8_t kLiteralFunctionKind = 2;

// Joined texts shorter than this are scanned for their binding rather than remembered.
inline constexpr size_t kShortestRememberedText = 64;

// Where a function literal stored into a register goes: the parameter the register holds, or
// the register's own variable.
struct RegisterTarget {
    std::string name;  // empty when the store is no register store followed by Pop
    bool parameter = false;
};

class ActionDecompiler {
public:
    explicit ActionDecompiler(DecompilerHost* host = nullptr) : m_pHost(host) {}

    void SetHost(DecompilerHost* host) { m_pHost = host; }

    // ---- frame ----
    void DecompileActions(const uint8_t* actions, int32_t length);
    // The same for a list the caller hands over: its bytes are read in place, not copied (a
    // long script is held once), and released at return. The list is its first `length` bytes.
    void DecompileActions(std::vector<uint8_t>&& actions, int32_t length);
    // Overrides the work budget of later calls (0 restores the default); for tests.
    void SetWorkBudget(int64_t steps, int64_t textBytes = 0) {
        m_nWorkBudgetOverride = steps;
        m_nTextBudgetOverride = textBytes;
    }
    // Records of a list past `threshold` bytes go to a mapped file at `path`, whose pages go
    // back to it every `trimInterval` steps of work; an empty path keeps them in memory.
    void SetRecordScratch(std::string_view path, size_t threshold, uint32_t trimInterval) {
        m_pRecordScratch->SetFile(path, threshold, trimInterval);
    }
    const ActionRecordScratch& RecordScratch() const { return *m_pRecordScratch; }
    // Whether the last call ran out of budget.
    bool WorkBudgetSpent() const { return m_bWorkBudgetSpent; }
    // Whether it was the text it composed that passed its budget, and that budget in bytes.
    bool TextBudgetSpent() const { return m_nTextComposed > m_nTextBudget; }
    int64_t TextBudget() const { return m_nTextBudget; }
    void ResetDecompilerState();
    // Conversion start: everything made anew but the host and the budget overrides of tests.
    void ResetConversionState();
    // The driver calls this on its failure exits: a script cut off midway lets go of its
    // records and lines, and of the scratch files that hold them.
    void OnConvertAbort();

    // ---- stores ----
    void ClearTokenStack();
    void ClearConstantPool();
    void ClearSavedTokens();
    void InsertToken(std::string_view text, int32_t index);
    // The same, taking over a text just composed instead of copying it.
    void InsertToken(std::string&& text, int32_t index);
    void InsertToken(const char* text, int32_t index) { InsertToken(std::string_view(text), index); }
    void RemoveToken(int32_t index);
    void AddConstant(std::string_view text);
    void SaveToken(std::string_view text);
    int32_t TokenCount() const { return static_cast<int32_t>(m_apszTokens.size()); }

    // ---- component mode ----
    // While on, assignments of a component instance's initialisation code are also collected
    // as its parameters. The caller switches it; a conversion start switches it off.
    void SetComponentMode(bool on) {
        m_bComponentMode = on;
        m_PendingLiterals.clear();
    }
    bool ComponentMode() const { return m_bComponentMode; }
    std::vector<PendingLiteral> TakePendingLiterals() { return std::exchange(m_PendingLiterals, {}); }

    // ---- literals ----
    void PushNumberLiteral(double value);

    // ---- record buffer ----
    // Mode -1 appends the text as a counted line; every mode clears m_bParenthesiseResult.
    void AppendRecordLine(std::string_view text, int32_t mode);
    // Appends a statement's fields as a counted frame and clears m_bParenthesiseResult.
    void AppendRecord(const RecordFields& fields);
    // The same for the free statement of `text`, kept as its text alone.
    void AppendFreeStatement(std::string_view text);

    // ---- expression combiner ----
    int32_t FindOperandStart(int32_t e) const;
    int32_t FindOperandStartTwin(int32_t e) const { return FindOperandStart(e); }
    void ApplyOperator(std::string_view op);
    void DecideParentheses();
    static bool StripEnclosingParentheses(std::string& text);
    std::string CollectOperand(int32_t start);

    // ---- emitter ----
    void EmitAction(const ActionEvent& event);

    // The decoded records of the call under way (empty between calls).
    const DecodedActions& Records() const { return m_records; }
    // The bytes those records read their payloads from.
    const ActionBytes& Bytes() const { return m_actionBytes; }
    uint8_t PayloadByte(const DecodedAction& r, size_t index) const { return m_actionBytes.PayloadByte(r, index); }
    uint16_t PayloadU16(const DecodedAction& r, size_t index) const { return m_actionBytes.PayloadU16(r, index); }
    std::string_view PayloadString(const DecodedAction& r, size_t index) { return m_actionBytes.PayloadString(r, index); }
    void SetPayloadByte(DecodedAction& r, size_t index, uint8_t value) { m_actionBytes.SetPayloadByte(r, index, value); }
    // The record at an index the passes computed (i - 3, i + 7, ...), or null outside 0..N-1.
    DecodedAction* RecordAt(int64_t index) {
        return index >= 0 && index < static_cast<int64_t>(m_records.size()) ? &m_records[static_cast<size_t>(index)]
                                                                            : nullptr;
    }

    // ---- the stores' contents ----
    std::vector<std::string> m_apszTokens;       // TokenStack, top at the back
    std::vector<std::string> m_apszConstants;    // ConstantPool
    std::vector<std::string> m_apszSavedTokens;  // SavedTokens
    RecordBuffer m_RecordBuffer;
    BlockEndList m_pBlockEnds;

    // ---- state that outlives a call ----
    int g_bActionsSeen = 0;
    int g_nConditionalDepth = 0;
    uint8_t g_bStoredValueReused = 0;
    uint8_t g_byPrevAction = 0;
    uint32_t m_nActionStart = 0;
    uint32_t m_nPendingBranches = 0;

    // ---- walk tables, set up at every entry ----
    RegisterNameTable m_RegisterNameTable;
    std::vector<OpenBlockEntry> m_OpenBlock;
    int32_t m_iOpenBlock = -1;
    std::vector<TryContextEntry> m_TryContext;
    std::vector<ForInEntry> m_ForInStack;
    std::vector<FunctionEntry> m_FunctionStack;
    std::string m_strQuotedRegisterName;
    bool m_bStartsWithSetTarget2 = false;
    bool m_bTellTargetOpen = false;
    int32_t m_nBlockLength = 0;                  // the list's length in bytes
    std::vector<uint8_t> m_aPendingBranches;     // 1 for an && link, 0 for an || link
    int32_t m_nOpenForIns = 0;
    std::vector<ForLoopEntry> m_ForLoops;
    LastWrite m_lastWrite;

    // ---- emitter state ----
    int32_t m_nTextMode = 0;
    std::string m_strScriptText;
    int32_t m_nOpenTellTargets = 0;
    uint32_t m_nLastRecordLineSeen = 0;
    uint8_t m_bParenthesiseResult = 0;
    uint8_t m_bParenthesiseOperands = 0;
    uint8_t m_bIncrementPending = 0;
    uint8_t m_bDecrementPending = 0;
    uint8_t m_bDupSeen = 0;
    uint8_t m_bConditionalElse = 0;
    uint8_t m_bJumpAction = 0;
    uint8_t m_bInExpression = 0;
    uint8_t m_bAssignmentPushed = 0;
    // The head of the function being announced (events 9 to 11).
    std::string m_strFunctionHead;
    std::string m_strEmitWork;
    std::string m_strFunctionHeadText;
    bool m_bFunctionHeadBegun = false;
    // One entry per function body begun in this script: 1 when its end is a method's, 2 for
    // a literal used as a value.
    std::vector<int8_t> m_abFunctionKind;
    std::vector<LiteralFrame> m_LiteralFrames;
    // Component mode and the parameters it has collected in this call.
    bool m_bComponentMode = false;
    std::vector<PendingLiteral> m_PendingLiterals;

private:
    // ---- work budget ----
    // Called for nearly every token and scan step, from every file of the walk: kept inline.
    bool WorkStep() {
        if (m_bWorkBudgetSpent) return false;
        m_pRecordScratch->Tick();
        if (++m_nWorkSteps > m_nWorkBudget || m_nTextComposed > m_nTextBudget) {
            m_bWorkBudgetSpent = true;
            return false;
        }
        return true;
    }
    void CountText(size_t bytes) {
        m_nTextComposed += static_cast<int64_t>(bytes);
        if (m_nTextComposed > m_nTextBudget) m_bWorkBudgetSpent = true;
    }
    bool WorkStopped() const { return m_bWorkBudgetSpent; }

    // ---- walk ----
    int32_t WalkRecord(int32_t i);
    void MergeShortCircuitChains(int32_t i);
    int32_t CloseBlocks(int32_t i);
    int32_t WalkDefaultAction(int32_t i);
    int32_t WalkSetAction(int32_t i);
    int32_t WalkStoreRegister(int32_t i);
    void WalkNot(int32_t i);
    int32_t WalkComparison(int32_t i);
    int32_t WalkStrictEquals(int32_t i);
    void WalkConstantPool(int32_t i);
    int32_t WalkPush(int32_t i);
    int32_t WalkPushRegister(int32_t i, uint8_t reg, size_t after, bool& ended);
    bool IncrementsRegisterInPlace(int32_t k);
    int32_t WalkIf(int32_t i);
    int32_t WalkJump(int32_t i);
    void EmitRegisterAssignment(uint8_t reg, bool popForm);
    // Whether a Push after record i reads the register before a store overwrites it.
    bool RegisterReadLater(int32_t i, uint8_t reg);
    // Whether some path from record i, branches and loops followed, reads the register before
    // a store overwrites it.
    bool RegisterReadOnSomePath(int32_t i, uint8_t reg);
    bool PushReadsRegister(const DecodedAction& r, uint8_t reg);
    // loops, switch and for..in
    // The '|' Ifs, the backward Ifs and the function definitions, at the start of the walk.
    void BuildWalkIndexes();
    void WalkDoWhileHead(int32_t i);
    int32_t WalkSwitchBookkeeping(int32_t i, bool& restart);
    void MoveSwitchEnd(OpenBlockEntry& e, int32_t i, int32_t end);
    int32_t WalkSwitchCase(int32_t i);
    bool SwitchLabelPending(size_t blockEnd, int64_t offset) const;
    int32_t WalkForInHead(int32_t i);
    void WalkForInEvent(int32_t i);
    void WalkForLoopEntry(int32_t i);
    bool WalkForLoopHead(int32_t i, bool negated);
    bool WalkUpdateAtEndForHead(int32_t i, bool negated);
    void WalkBottomTestEntry(int32_t i);
    bool WalkBottomTestEnd(int32_t i, bool negated);
    void MoveUpdateIntoHead();
    void CloseForLoop();
    std::string TakeForLoopInitialiser(int32_t entry);
    void TurnJumpIntoReturn(int32_t k);
    bool ReturnStoreAt(int64_t offset) const;
    // functions, scopes, try and the frame actions
    int32_t WalkDefineFunction(int32_t i);
    RegisterTarget RegisterLiteralTarget(int32_t end);
    void CloseRegisterLiteral(int32_t i);
    int32_t WalkMethodForm(int32_t end, const std::string& name);
    void WalkRegisterSavePattern(int32_t i, int32_t end, FunctionEntry& entry);
    int32_t WalkWith(int32_t i);
    int32_t WalkTry(int32_t i);
    int32_t CloseTryPart(int32_t i, int32_t kind);
    int32_t WalkTypedCatch(int32_t i, bool afterClause);
    std::string CatchRegisterName(uint8_t reg);
    int32_t WalkSetTarget(int32_t i);
    int32_t WalkFrameAction(int32_t i);
    std::string PayloadText(const DecodedAction& r, size_t from) const;
    void WriteWalkLine(std::string_view recordLine, std::string_view text);
    // A free statement of the walk: its fields, or its text in text mode.
    void WriteWalkStatement(std::string_view statement, std::string_view text);
    void AppendWalkStatement(std::string_view statement);
    void ConsumeRecord(int32_t k);
    void SetWalkMark(int32_t k, uint8_t mark);
    int32_t NearestPipeIf(int32_t from, bool stopAtMerged) const;
    int32_t NearestConditionalElseJumpBefore(int32_t i);
    bool IsRecordIf(int64_t k) const { return CodeAt(k) == kActionIf; }
    // The code of record k, or 0xFF outside the list.
    uint8_t CodeAt(int64_t k) const {
        return k >= 0 && k < static_cast<int64_t>(m_records.size()) ? m_records[static_cast<size_t>(k)].code : 0xFF;
    }

    void EmitActionWithTexts(int32_t kind, int32_t code, int32_t a, int32_t b, const std::string& s1,
                             const std::string& s2);

    // ---- emitter: structural events, conditions, calls, URLs ----
    void EmitEvent(int32_t kind, int32_t code, int32_t a, int32_t b, const std::string& s1, const std::string& s2);
    void EmitComparisonJoin(int32_t kind, int32_t code, int32_t a);
    void EmitSwitchCase(int32_t code);
    void WriteCaseLabel(const std::string& value);
    void EmitFunctionHead(int32_t code, int32_t a, int32_t b, const std::string& name);
    void EmitFunctionParameter(const std::string& name);
    void EmitFunctionBody(int32_t code);
    void BeginFunctionLiteral();
    void EmitConditionalEnd();
    void EmitTypedPush(int32_t type, int32_t a);
    // A pushed string, as EmitAction(ActionEvent::PushedString(EscapeActionString(text, true))) sends it.
    void EmitPushedString(std::string_view text);
    void EmitForInHead(int32_t a, bool declared);
    bool EmitConditionAction(int32_t code, int32_t a, int32_t b);
    std::string TakeConditionText();
    void EmitStructuredHead(int32_t b, bool negated = false);
    void EmitDoWhileEnd(int32_t b);
    void EmitBlockEnd(int32_t code);
    bool EmitCallAction(int32_t code);
    void EmitCallFunction();
    bool CallIntoArgument();
    void EmitCallMethod();
    void EmitNewMethod();
    void EmitNewObject();
    void EmitInitArray();
    void EmitInitObject();
    void EmitStringExtract(std::string_view name);
    void EmitGetUrlConstant(const std::string& url, const std::string& window);
    void EmitGetUrlStack(int32_t flags);

    // ---- emitter: assignments and the try codes of text mode ----
    void EmitSetVariable(int32_t a, int32_t lead);
    void EmitSetMember(int32_t a);
    void EmitSetProperty(int32_t a);
    bool EmitIncrementForm(int32_t a);
    void FinishAssignment(int32_t a, bool computedName, bool member, int32_t lead);
    int32_t SetVariableLeadLength() const;
    bool FlushFunctionLiteralText();
    void WriteFreeText(const std::string& text);
    void RecordComponentParameter(const std::string& name, const std::string& value);
    void RecordComponentElement();
    void EmitTextModeCode(int32_t code, const std::string& s1, const std::string& s2);

    // The weakest top-level binding of texts the combiner joined lately, so that a long
    // expression is not rescanned at each operator. An entry holds while its text is unchanged.
    struct JoinedPrecedence {
        const char* data = nullptr;
        size_t size = 0;
        char front = 0;
        char middle = 0;
        char back = 0;
        int precedence = 0;
        uint64_t generation = 0;  // entries of an older generation are forgotten
    };
    std::array<JoinedPrecedence, 8> m_joinedPrecedence{};
    size_t m_nextJoinedPrecedence = 0;
    int OperandPrecedence(const std::string& text) const;
    // The object of a member read or a call, in parentheses where an operator outside brackets
    // (?:, ||, +, a unary sign) would otherwise take the member or the call from it.
    std::string ReceiverText(const std::string& object) const;
    void RememberPrecedence(const std::string& text, int precedence);
    // A remembered text's storage may be freed and handed to a later text: every entry is
    // forgotten wherever code the combiner does not follow may have freed one (a new generation),
    // and the combiner forgets the storage it frees itself.
    uint64_t m_nJoinGeneration = 1;
    bool m_bStepForeignToJoins = false;
    void ForgetJoinedPrecedence() { ++m_nJoinGeneration; }
    void ForgetJoinedPrecedenceAt(const char* data);

    // The text that one token still owes at its front. A left-grouped expression of many terms
    // ("((a + b) + c) + d") grows at its end and owes its openings; a right-grouped one
    // ("a + (b + (c + d))") and nested calls ("f(f(f(x)))") grow at both ends and owe the left
    // operands and the names as well. What is owed is put in front once, when anything but the
    // next join is about to read the text, not copied in at every operator. The text's binding,
    // the owed front included, travels with it.
    struct OwedOpenings {
        size_t index = 0;
        size_t count = 0;  // the bytes owed; none when 0
        int precedence = 0;
        std::string front;  // the owed text, last byte first: a new front is appended
        bool callsOnly = false;  // owed by calls alone, over a text without ", )" in it
    };
    OwedOpenings m_owedOpenings;
    // Set by the walk for a step that only pushes, joins two operands or reads a variable
    // above the owing token: openings may stay owed through it.
    bool m_bOpeningsMayWait = false;
    void PayOwedOpenings();
    bool OwesOpenings(size_t index) const { return m_owedOpenings.count > 0 && m_owedOpenings.index == index; }
    void OweOpenings(size_t index, size_t more, int precedence);
    void OweFront(size_t index, std::string_view front, int precedence);
    // A join whose right operand is the long one: it grows in place and owes the left operand.
    bool JoinIntoRightOperand(std::string_view op, size_t c, size_t s);
    // The top operand in parentheses, owed while the walk allows it.
    void EncloseTopOperand();
    bool StepLetsOpeningsWait(int32_t i) const;

    int64_t m_nWorkSteps = 0;
    int64_t m_nWorkBudget = kWorkStepsBase;
    int64_t m_nTextComposed = 0;
    int64_t m_nTextBudget = kTextBudgetBytes;
    int64_t m_nWorkBudgetOverride = 0;
    int64_t m_nTextBudgetOverride = 0;
    bool m_bWorkBudgetSpent = false;
    std::set<int32_t> m_pipeIfs;    // Ifs marked '|' during the walk
    std::set<int32_t> m_mergedIfs;  // Ifs marked '_'
    // Backward Ifs by the offset they jump to, and the function definitions in order: the
    // do-while head test of every record looks them up instead of scanning.
    std::vector<std::pair<int64_t, int32_t>> m_backwardIfs;
    std::vector<int32_t> m_functionRecords;

private:
    void ResetWalkTables();
    void RunConditionalJumpPass();
    void RunUnconditionalJumpPass();
    void RunMainWalk();
    // Pumps the host's messages after `steps` steps of work.
    void Pump(uint32_t steps = 1);
    void Log(std::string_view line);

    // emitter pieces
    bool EmitOperatorAction(int32_t code);
    // A token that is a whole operand by itself: no operator, bracket or text-mode piece.
    static bool IsLoneOperand(const std::string& token);
    void SwapTopOperands();
    void EmitExtends();
    void EmitImplements();
    void EmitGetVariable();
    void EmitGetProperty();
    void EmitGetMember();
    void EmitFunctionLiteralEnd();
    bool EmitStatementAction(int32_t code, int32_t a);
    void WriteStatement(const StatementRecord& record, std::string_view textForm);
    void WriteBlockCode(uint32_t code, std::string_view textForm);
    std::string TakeTopOperand();
    std::string TakeChainTail(bool withLogicalChains);
    void EmitJump(int32_t a);
    void EmitTrace();
    void EmitRemoveSprite();
    void EmitThrow();
    void EmitReturn();
    void EmitCall();
    void EmitSetTarget2();
    void EmitDefineLocal();
    void EmitDelete(int32_t code, int32_t a);
    void EmitPop();
    void EmitStartDrag();
    void EmitCloneSprite();

    DecompilerHost* m_pHost = nullptr;
    // Where WriteFreeText composes its line; kept between calls so the line costs no allocation.
    // Shared with the records' allocator, which must reach it wherever the records move.
    std::shared_ptr<ActionRecordScratch> m_pRecordScratch = std::make_shared<ActionRecordScratch>();
    DecodedActions m_records{ActionRecordAllocator<DecodedAction>(m_pRecordScratch)};
    // The list m_records were decoded from; released with them at the end of a call.
    ActionBytes m_actionBytes;

    void DecompileHeldActions(int32_t length);
};

// x = x + 1 as x += 1 for the arithmetic, shift and bitwise operators; any other text as it is.
std::string CompoundAssignment(const std::string& text);
// The same, in place.
void MakeCompoundAssignment(std::string& text);

// The bytes an escaped text may write otherwise than as they stand: controls, both quotes, the
// backslash, and the lead byte of the UTF-8 line and paragraph separators.
inline constexpr std::array<bool, 256> kEscapedActionStringBytes = [] {
    std::array<bool, 256> table{};
    for (size_t c = 0; c < 0x20; ++c) table[c] = true;
    table[static_cast<unsigned char>('"')] = true;
    table[static_cast<unsigned char>('\'')] = true;
    table[static_cast<unsigned char>('\\')] = true;
    table[0xE2] = true;
    return table;
}();

// The string with backspace, tab, line feed, form feed, carriage return, both quotes and the
// backslash escaped for ActionScript source; with `hexControls` (pushed strings) every other byte
// below 0x20 too, as \xNN, and the single quote as it stands, as pushed strings always had it. In
// a UTF-8 text the line and paragraph separators (U+2028, U+2029), which end a line of source as
// a line feed does, are \u2028 and \u2029.
std::string EscapeActionString(std::string_view text, bool hexControls = false);
// The same, appended to `out`.
void AppendEscapedActionString(std::string& out, std::string_view text, bool hexControls = false);

// A string the byte code holds as a literal of the source: escaped as a pushed string, between
// quotes. Records carry literal operands so, and the writer stores the string it stands for.
std::string QuotedLiteral(std::string_view text);

// "!" before a condition, in parentheses unless it is a plain name.
std::string NegatedCondition(std::string_view condition);

}  // namespace tarq
