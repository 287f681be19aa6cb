// The walk's loops and selections: do-while heads, switch heads, cases and their bookkeeping,
// and for..in heads with the record that assigns the loop variable.
#include <algorithm>

#include "actionscript/action_event.h"
#include "actionscript/decompiler.h"
#include "actionscript/jump_passes.h"
#include "actionscript/statement_record.h"
#include "actionscript/walk_lines.h"

namespace tarq {

namespace {

constexpr std::string_view kForInRegisterName = "VELDMARSHtmpVAR";

// A statement that can stand as a for loop's initialiser or increment: one expression, no
// block, no return.
bool IsForClauseStatement(std::string_view text) {
    return !text.empty() && text.find_first_of("{}") == std::string_view::npos && !text.starts_with("return") &&
           !text.starts_with("try ");
}

// The text of a statement written in text mode (" x = 1;"), without its space and semicolon.
std::string_view StatementText(std::string_view piece) {
    if (!piece.starts_with(' ') || !piece.ends_with(';')) return {};
    return piece.substr(1, piece.size() - 2);
}

// The statements written from `from` up to each of `ends`, joined as a for loop's clause. A
// register's first store declares it, but a clause only assigns.
std::string ForClause(std::string_view script, size_t from, const std::vector<size_t>& ends) {
    std::string clause;
    for (const size_t end : ends) {
        if (end <= from || end > script.size()) continue;
        const std::string_view piece = script.substr(from, end - from);
        std::string_view text = StatementText(piece);
        if (text.empty()) text = piece;
        if (text.starts_with("var ")) text.remove_prefix(4);
        if (!clause.empty()) clause += ", ";
        clause += text;
        from = end;
    }
    return clause;
}

bool IsPushOfNull(const DecodedAction* r, const ActionBytes& bytes) {
    return r && r->code == kActionPush && r->payloadLength == 1 && bytes.PayloadByte(*r, 0) == kPushTypeNull;
}

}  // namespace

void ActionDecompiler::BuildWalkIndexes() {
    m_pipeIfs.clear();
    m_mergedIfs.clear();
    m_backwardIfs.clear();
    m_functionRecords.clear();
    // One pass over the records for all three: a long list does not fit in the cache. The
    // scratch counts the scan by blocks, and the indexes grow at their ends.
    const int32_t n = static_cast<int32_t>(m_records.size());
    const DecodedAction* const records = m_records.data();
    for (int32_t block = 0; block < n; block += static_cast<int32_t>(kRecordsPerCallback)) {
        const int32_t blockEnd = static_cast<int32_t>(std::min<int64_t>(n, int64_t{block} + kRecordsPerCallback));
        m_pRecordScratch->Tick(static_cast<uint32_t>(blockEnd - block));
        for (int32_t k = block; k < blockEnd; ++k) {
            const DecodedAction& r = records[k];
            if (r.code == kActionDefineFunction || r.code == kActionDefineFunction2) m_functionRecords.push_back(k);
            if (r.code != kActionIf) continue;
            if (r.BranchMark() == kMarkShortCircuit) m_pipeIfs.insert(m_pipeIfs.end(), k);
            if (int64_t{r.target} <= int64_t{r.offset}) m_backwardIfs.emplace_back(r.target, k);
        }
    }
    std::sort(m_backwardIfs.begin(), m_backwardIfs.end());
}

bool ActionDecompiler::ReturnStoreAt(int64_t offset) const {
    return !m_FunctionStack.empty() && m_FunctionStack.back().returnStore != 0 &&
           int64_t{m_FunctionStack.back().returnStoreOffset} == offset;
}

void ActionDecompiler::TurnJumpIntoReturn(int32_t k) {
    DecodedAction* jump = RecordAt(k);
    if (!jump) return;
    jump->code = kActionReturn;
    jump->payloadLength = 0;
    jump->ClearPayload();
}

void ActionDecompiler::WalkDoWhileHead(int32_t i) {
    if (i < 0) return;
    const int64_t offset = m_records[static_cast<size_t>(i)].offset;
    if (m_iOpenBlock >= 0 && int64_t{m_OpenBlock[static_cast<size_t>(m_iOpenBlock)].nextCase} == offset) return;
    // A loop may hold function definitions, but an If inside one of their bodies closes no loop
    // of the code around it.
    const auto nextFunction = std::upper_bound(m_functionRecords.begin(), m_functionRecords.end(), i);
    auto insideFunction = [&](int32_t r) {
        const int64_t at = m_records[static_cast<size_t>(r)].offset;
        for (auto f = nextFunction; f != m_functionRecords.end() && *f < r; ++f) {
            if (!WorkStep()) return true;
            if (int64_t{m_records[static_cast<size_t>(*f)].target} > at) return true;
        }
        return false;
    };
    auto it = std::lower_bound(m_backwardIfs.begin(), m_backwardIfs.end(), std::make_pair(offset, i + 1));
    int32_t heads = 0;
    for (; it != m_backwardIfs.end() && it->first == offset; ++it) {
        if (!WorkStep()) return;
        if (insideFunction(it->second)) continue;
        // A loop entered at its test writes its own head once its test is read.
        const bool enteredAtTest = !m_ForLoops.empty() && m_ForLoops.back().bottomTest && m_ForLoops.back().ifIndex == it->second;
        if (CodeAt(it->second) == kActionIf && !enteredAtTest) ++heads;
    }
    if (heads == 0) return;
    if (m_nOpenForIns > 0 && IsPushOfNull(RecordAt(i), m_actionBytes) && CodeAt(int64_t{i} + 1) == kActionEquals2 &&
        CodeAt(int64_t{i} + 2) == kActionNot && CodeAt(int64_t{i} + 3) == kActionIf) {
        // The loop that empties the enumeration's values when a function returns from inside a
        // for..in: no loop of the source.
        for (int32_t k = i; k <= i + 3; ++k) ConsumeRecord(k);
        int32_t k = i + 4;
        while (k < static_cast<int32_t>(m_records.size()) && IsValueActionCode(CodeAt(k))) {
            if (!WorkStep()) return;
            ++k;
        }
        const DecodedAction* jump = RecordAt(k);
        if (jump && jump->code == kActionJump && ReturnStoreAt(jump->target)) TurnJumpIntoReturn(k);
        return;
    }
    for (int32_t k = 0; k < heads; ++k) WriteWalkLine(BlockCodeLine(kBlockDoHead), " do { ");
}

void ActionDecompiler::MoveSwitchEnd(OpenBlockEntry& e, int32_t i, int32_t end) {
    e.end = end;
    int32_t moved = FindRecordAtOffset(m_records, e.end, int64_t{i} + 1);
    if (moved < 0) moved = 1;
    if (e.blockEndIndex >= 0 && e.blockEndIndex < static_cast<int32_t>(m_pBlockEnds.size())) {
        m_pBlockEnds.SetRecordIndex(static_cast<size_t>(e.blockEndIndex), moved);
    }
}

int32_t ActionDecompiler::WalkSwitchBookkeeping(int32_t i, bool& restart) {
    restart = false;
    const DecodedAction& r = m_records[static_cast<size_t>(i)];
    const int64_t offset = r.offset;
    // A switch that ends where the next body of the switch around it starts: that body's
    // label follows its closing brace.
    while (m_iOpenBlock >= 0 && m_iOpenBlock < static_cast<int32_t>(m_OpenBlock.size()) &&
           offset == m_OpenBlock[static_cast<size_t>(m_iOpenBlock)].end &&
           !LabelPendingAt(m_OpenBlock[static_cast<size_t>(m_iOpenBlock)], offset)) {
        --m_iOpenBlock;
    }
    if (m_iOpenBlock < 0 || m_iOpenBlock >= static_cast<int32_t>(m_OpenBlock.size())) return i;
    OpenBlockEntry& e = m_OpenBlock[static_cast<size_t>(m_iOpenBlock)];
    if (offset == e.firstCase && !e.firstCaseValue.empty()) {
        WriteCaseLabel(e.firstCaseValue);
        e.firstCaseValue.clear();
    }
    if (offset == e.nextCase && offset != e.defaultLabel) {
        // The body of the next case is reached before its test was read: read the test first.
        if (e.subjectRegister >= 0) {
            m_RegisterNameTable[static_cast<size_t>(e.subjectRegister)] = e.subjectName;
        }
        const int32_t test = FindRecordAtOffset(m_records, e.nextTest, 0);
        // A test that does not set a next case again must not bring the walk back here.
        e.nextCase = -1;
        if (test >= 0) {
            restart = true;
            return test;
        }
        return i;
    }
    if (offset == e.defaultLabel && offset != e.end) {
        EmitAction(ActionEvent::SwitchDefault());
        return i;
    }

    const DecodedAction* next = RecordAt(int64_t{i} + 1);
    if (r.code == kActionJump && r.BranchMark() == 0 && e.nextCase < 0 && next &&
        int64_t{next->offset} == e.defaultLabel && r.target > e.end) {
        // The last case's break jumps past the default label: the default lies inside the
        // switch. The Jump itself is walked as any break.
        MoveSwitchEnd(e, i, r.target);
        return i;
    }
    // A case that ends by going on with the loop around the switch ends in a continue, walked
    // as one: the switch does not reach that far.
    if (r.code == kActionJump && r.BranchMark() != kMarkContinue && PayloadU16(r, 0) != 0 &&
        PayloadByte(r, 1) < 0x40 && next && int64_t{next->offset} == e.nextCase) {
        EmitAction(ActionEvent::Jump(PayloadU16(r, 0)));
        if (r.target > e.end) MoveSwitchEnd(e, i, r.target);
        restart = true;
        return i + 1;
    }
    return i;
}

int32_t ActionDecompiler::WalkSwitchCase(int32_t i) {
    const DecodedAction* test = RecordAt(int64_t{i} + 1);
    const DecodedAction* after = RecordAt(int64_t{i} + 2);
    const int32_t caseTarget = test ? test->target : kNoTarget;
    int32_t defaultFirst = -1;
    const OpenBlockEntry* open =
        m_iOpenBlock >= 0 && m_iOpenBlock < static_cast<int32_t>(m_OpenBlock.size()) ? &m_OpenBlock[static_cast<size_t>(m_iOpenBlock)] : nullptr;
    // A later test of the open switch lies among its tests; a switch inside one of its bodies is
    // a switch of its own.
    const int64_t at = m_records[static_cast<size_t>(i)].offset;
    if (open && at > open->testsStart && at < open->testsEnd) {
        EmitAction(ActionEvent::SwitchTest(kSwitchCase));
    } else {
        OpenBlockEntry entry;
        entry.firstCase = caseTarget;
        int32_t defaultJump = -1;
        const int64_t end = SwitchEnd(m_records, Bytes(), i + 1, defaultJump);
        const DecodedAction* tail = RecordAt(defaultJump);
        entry.testsStart = static_cast<int32_t>(at);
        entry.testsEnd = tail ? static_cast<int32_t>(tail->offset) : caseTarget;
        if (end >= 0 && tail) {
            entry.defaultLabel = tail->target;
            entry.end = static_cast<int32_t>(end);
            const DecodedAction* firstBody = RecordAt(int64_t{defaultJump} + 1);
            // A default whose body comes first: the walk starts there, the first case waits.
            if (firstBody && int64_t{firstBody->offset} == entry.defaultLabel && entry.defaultLabel < caseTarget &&
                entry.defaultLabel != entry.end) {
                defaultFirst = defaultJump + 1;
            }
        } else {
            int32_t j = FindRecordAtOffset(m_records, entry.firstCase, int64_t{i} + 1);
            if (j < 0) j = 1;
            tail = RecordAt(int64_t{j} - 1);
            entry.end = entry.defaultLabel = tail ? tail->target : kNoTarget;
        }
        // The tests after the first read the subject back from its register.
        if (after && after->code == kActionPush && after->payloadLength >= 2 &&
            PayloadByte(*after, 0) == kPushTypeRegister) {
            entry.subjectRegister = PayloadByte(*after, 1);
            entry.subjectName = m_RegisterNameTable[static_cast<size_t>(entry.subjectRegister)];
        }
        int32_t k = FindRecordAtOffset(m_records, entry.end, int64_t{i} + 1);
        if (k < 0) k = 1;
        entry.blockEndIndex = static_cast<int32_t>(m_pBlockEnds.size());
        m_pBlockEnds.push_back({k, kBlockEndSwitch});
        ++m_iOpenBlock;
        m_OpenBlock.resize(static_cast<size_t>(m_iOpenBlock));
        m_OpenBlock.push_back(entry);
        EmitAction(ActionEvent::SwitchTest(defaultFirst >= 0 ? kSwitchHeadAlone : kSwitchHead));
    }
    OpenBlockEntry& e = m_OpenBlock[static_cast<size_t>(m_iOpenBlock)];
    if (!after || after->code == kActionJump) {
        e.nextCase = e.nextTest = -1;
    } else {
        int32_t p = i + 2;
        const int32_t n = static_cast<int32_t>(m_records.size());
        while (p < n && int64_t{m_records[static_cast<size_t>(p)].offset} <= e.firstCase &&
               !(CodeAt(p) == kActionStrictEquals && CodeAt(int64_t{p} + 1) != kActionNot)) {
            if (!WorkStep()) return i + 1;
            ++p;
        }
        const DecodedAction* nextIf = RecordAt(int64_t{p} + 1);
        e.nextCase = nextIf ? nextIf->target : kNoTarget;
        e.nextTest = static_cast<int32_t>(after->offset);
    }
    if (defaultFirst >= 0) return defaultFirst;
    // A case test whose body lies at no record: go on behind its If.
    const int32_t body = FindRecordAtOffset(m_records, caseTarget, int64_t{i} + 1);
    return body < 0 ? i + 2 : body;
}

int32_t ActionDecompiler::WalkForInHead(int32_t i) {
    const int32_t n = static_cast<int32_t>(m_records.size());
    if (n - i < 8) return i + 1;
    const uint8_t code = CodeAt(i);
    const bool fromEnumerate = code == kActionEnumerate || code == kActionEnumerate2;
    const int32_t h = fromEnumerate ? i - 1 : i;
    const uint8_t enumerate = CodeAt(int64_t{h} + 1);
    const DecodedAction* lastPush = RecordAt(int64_t{h} + 6);
    if ((enumerate != kActionEnumerate && enumerate != kActionEnumerate2) ||
        CodeAt(int64_t{h} + 2) != kActionStoreRegister || !IsPushOfNull(RecordAt(int64_t{h} + 3), m_actionBytes) ||
        CodeAt(int64_t{h} + 4) != kActionEquals2 || CodeAt(int64_t{h} + 5) != kActionIf || !lastPush ||
        lastPush->code != kActionPush) {
        return i + 1;
    }
    ++m_nOpenForIns;
    const uint8_t reg = PayloadByte(*RecordAt(int64_t{h} + 2), 0);
    int32_t head = h + 7;
    const DecodedAction* after = RecordAt(int64_t{h} + 7);
    const bool lastItemRegister =
        lastPush->payloadLength >= 2 && PayloadByte(*lastPush, lastPush->payloadLength - 2u) == kPushTypeRegister;
    if (!lastItemRegister && after && after->code == kActionPush && after->payloadLength == 2 &&
        PayloadByte(*after, 0) == kPushTypeRegister) {
        head = h + 8;
    }
    const uint8_t assigns = CodeAt(head);
    if (assigns != kActionSetVariable && assigns != kActionDefineLocal && assigns != kActionStoreRegister &&
        !m_apszTokens.empty()) {
        // No loop variable: the body reads the enumerated name from the register itself.
        const std::string name = RegisterVariableName(reg);
        m_RegisterNameTable[reg] = name;
        InsertToken("\"" + name + "\"", TokenCount() - 1);
        EmitAction(ActionEvent::ForIn(code == kActionEnumerate, true));
        const int32_t end = FindRecordAtOffset(m_records, RecordAt(int64_t{h} + 5)->target, int64_t{h} + 6);
        m_pBlockEnds.push_back({end < 0 ? h + 6 : end, kBlockEndForIn});
        return h + 6;
    }
    if (!m_apszTokens.empty()) {
        m_RegisterNameTable[reg] = m_apszTokens.back();
        m_apszTokens.pop_back();
    }
    const int32_t byName = code == kActionEnumerate ? 1 : 0;
    m_ForInStack.push_back({head, RecordAt(int64_t{h} + 5)->target, byName});
    return h + 6;
}

void ActionDecompiler::WalkForInEvent(int32_t i) {
    DecodedAction& r = m_records[static_cast<size_t>(i)];
    const int32_t byName = m_ForInStack.back().byName;
    bool declared = false;
    if (r.code == kActionDefineLocal) {
        declared = true;
    } else if (r.code == kActionStoreRegister) {
        declared = true;
        m_RegisterNameTable[PayloadByte(r, 0)] = std::string(kForInRegisterName);
        InsertToken("\"" + std::string(kForInRegisterName) + "\"", m_apszTokens.empty() ? -1 : TokenCount() - 1);
    }
    const int64_t loopEnd = m_ForInStack.back().loopEnd;
    ConsumeRecord(i);
    EmitAction(ActionEvent::ForIn(byName != 0, declared));
    int32_t end = FindRecordAtOffset(m_records, loopEnd, int64_t{i} + 1);
    if (end < 0) end = i + 1;
    m_pBlockEnds.push_back({end, kBlockEndForIn});
    m_ForInStack.pop_back();
}


// The statement that the record just before the entry Jump wrote, taken back from the output to
// stand in the loop's head; empty when there is none.
std::string ActionDecompiler::TakeForLoopInitialiser(int32_t entry) {
    const LastWrite& last = m_lastWrite;
    if (last.record < 0 || last.record >= entry) return {};
    for (int32_t k = last.next; k < entry; ++k) {
        if (CodeAt(k) != kConsumedActionCode) return {};
    }
    if (m_RecordBuffer.m_nRecordLines != last.linesAfter || m_strScriptText.size() != last.textAfter) return {};
    if (m_nTextMode == 0) {
        if (last.linesAfter != last.linesBefore + 1 || last.textAfter != last.textBefore) return {};
        RecordFields fields;
        if (!ReadRecordFields(m_RecordBuffer.LastLine(), fields)) return {};
        const RecordFields free = FreeStatementFields(fields.texts[0]);
        if (fields.id != free.id || fields.p1 != free.p1 || fields.p2 != free.p2) return {};
        const std::string text(fields.texts[0]);
        if (!IsForClauseStatement(text)) return {};
        m_RecordBuffer.TakeBackLastLine();
        --m_RecordBuffer.m_nRecordLines;
        return text;
    }
    if (last.linesAfter != last.linesBefore || last.textAfter <= last.textBefore) return {};
    const std::string text(StatementText(std::string_view(m_strScriptText).substr(last.textBefore)));
    if (!IsForClauseStatement(text)) return {};
    m_strScriptText.resize(last.textBefore);
    return text;
}

// The Jump into the test of a for loop: the loop is written as text from here on, and the
// increment block that follows is collected for its head.
void ActionDecompiler::WalkForLoopEntry(int32_t i) {
    const DecodedAction& entry = m_records[static_cast<size_t>(i)];
    if (g_nConditionalDepth > 0 || entry.extra <= i || CodeAt(entry.extra) != kActionIf) return;
    ForLoopEntry loop;
    loop.ifIndex = entry.extra;
    loop.initialiser = TakeForLoopInitialiser(i);
    m_nTextMode = m_nTextMode <= 0 ? 2 : m_nTextMode + 1;
    loop.incrementStart = m_strScriptText.size();
    m_ForLoops.push_back(std::move(loop));
}

// The If of a for loop entered at its test: the head " for (init; test; increment) {".
bool ActionDecompiler::WalkForLoopHead(int32_t i, bool negated) {
    if (m_ForLoops.empty() || m_ForLoops.back().ifIndex != i || m_ForLoops.back().headWritten) return false;
    ForLoopEntry& loop = m_ForLoops.back();
    loop.headWritten = true;
    const std::string increment = ForClause(m_strScriptText, loop.incrementStart, loop.incrementEnds);
    m_strScriptText.resize(std::min(loop.incrementStart, m_strScriptText.size()));
    std::string condition = TakeConditionText();
    if (negated) condition = NegatedCondition(condition);
    std::string head = "for (" + loop.initialiser + "; " + condition + "; " + increment + ") {";
    if (!m_strScriptText.empty()) head.insert(0, " ");
    CountText(head.size());
    m_strScriptText += head;
    m_nPendingBranches = 0;
    m_aPendingBranches.clear();
    m_bAssignmentPushed = 0;
    const DecodedAction& r = m_records[static_cast<size_t>(i)];
    const int32_t end = FindRecordAtOffset(m_records, r.target, int64_t{i} + 1);
    m_pBlockEnds.push_back({end < 0 ? static_cast<int32_t>(m_records.size()) : end, kBlockEndForLoop});
    return true;
}

// A while loop whose body continues to the statements that end it is a for loop with that
// update: " for (; test; " now, the update once the walk has written it.
bool ActionDecompiler::WalkUpdateAtEndForHead(int32_t i, bool negated) {
    if (g_nConditionalDepth > 0) return false;
    const DecodedAction& r = m_records[static_cast<size_t>(i)];
    const int32_t end = FindRecordAtOffset(m_records, r.target, int64_t{i} + 1);
    const DecodedAction* back = end > 0 ? RecordAt(end - 1) : nullptr;
    if (!back || back->code != kActionJump || back->BranchMark() != kMarkWhile) return false;
    // The update: the plain statements just before the back Jump.
    int32_t tail = end - 1;
    while (tail - 1 > i) {
        const uint8_t code = CodeAt(tail - 1);
        if (code == kActionIf || code == kActionJump ||
            (code >= kFirstLongActionCode && code != kActionPush && code != kActionStoreRegister))
            break;
        --tail;
    }
    const int64_t tailFrom = m_records[static_cast<size_t>(tail)].offset;
    int64_t update = -1;
    for (int32_t k = i + 1; k < end - 1; ++k) {
        if (!WorkStep()) return false;
        const DecodedAction& jump = m_records[static_cast<size_t>(k)];
        if (jump.code != kActionJump || jump.BranchMark() != kMarkContinue) continue;
        if (int64_t{jump.target} < tailFrom || int64_t{jump.target} >= int64_t{back->offset}) continue;
        update = update < 0 ? jump.target : std::min<int64_t>(update, jump.target);
    }
    if (update < 0) return false;
    ForLoopEntry loop;
    loop.ifIndex = i;
    loop.headWritten = true;
    loop.updateFrom = update;
    m_nTextMode = m_nTextMode <= 0 ? 2 : m_nTextMode + 1;
    std::string condition = TakeConditionText();
    if (negated) condition = NegatedCondition(condition);
    std::string head = "for (; " + condition + "; ";
    if (!m_strScriptText.empty()) head.insert(0, " ");
    CountText(head.size() + 3);
    m_strScriptText += head;
    loop.updateAt = m_strScriptText.size();
    m_strScriptText += ") {";
    m_nPendingBranches = 0;
    m_aPendingBranches.clear();
    m_bAssignmentPushed = 0;
    m_ForLoops.push_back(std::move(loop));
    m_pBlockEnds.push_back({end, kBlockEndForLoop});
    return true;
}

// The Jump into the test of a loop whose test follows its body: the body is written as text,
// and the head goes before it once the test is read. The continues that go to the plain
// statements ending the body say where the update begins; without them it is a while loop.
void ActionDecompiler::WalkBottomTestEntry(int32_t i) {
    const DecodedAction& entry = m_records[static_cast<size_t>(i)];
    if (g_nConditionalDepth > 0 || entry.extra <= i || CodeAt(entry.extra) != kActionIf) return;
    const int32_t loopIf = entry.extra;
    const int32_t test = FindRecordAtOffset(m_records, entry.target, int64_t{i} + 1);
    if (test < 0 || test > loopIf) return;
    const int64_t tailFrom = m_records[static_cast<size_t>(PlainTailStart(m_records, i, test))].offset;
    ForLoopEntry loop;
    loop.ifIndex = loopIf;
    loop.bottomTest = true;
    loop.headWritten = true;
    for (int32_t k = i + 1; k < test; ++k) {
        if (!WorkStep()) return;
        const DecodedAction& jump = m_records[static_cast<size_t>(k)];
        if (jump.code != kActionJump || jump.BranchMark() != kMarkContinue) continue;
        if (int64_t{jump.target} < tailFrom || int64_t{jump.target} > int64_t{entry.target}) continue;
        loop.updateFrom = loop.updateFrom < 0 ? jump.target : std::min<int64_t>(loop.updateFrom, jump.target);
    }
    if (loop.updateFrom >= 0) loop.initialiser = TakeForLoopInitialiser(i);
    m_nTextMode = m_nTextMode <= 0 ? 2 : m_nTextMode + 1;
    loop.incrementStart = m_strScriptText.size();
    m_ForLoops.push_back(std::move(loop));
}

// The If that closes a loop entered at its test: " for (init; test; update) {" or " while (test) {"
// goes before the body, and the loop closes.
bool ActionDecompiler::WalkBottomTestEnd(int32_t i, bool negated) {
    if (m_ForLoops.empty() || !m_ForLoops.back().bottomTest || m_ForLoops.back().ifIndex != i) return false;
    ForLoopEntry& loop = m_ForLoops.back();
    const size_t bodyStart = std::min(loop.incrementStart, m_strScriptText.size());
    size_t bodyEnd = m_strScriptText.size();
    std::string update;
    if (loop.updateStart != std::string::npos && loop.updateStart >= bodyStart && loop.updateStart <= bodyEnd) {
        update = ForClause(m_strScriptText, loop.updateStart, loop.incrementEnds);
        bodyEnd = loop.updateStart;
    }
    std::string body = m_strScriptText.substr(bodyStart, bodyEnd - bodyStart);
    // A loop that opened the body wrote its head as the text's first statement, without a space.
    if (!body.empty() && body.front() != ' ') body.insert(0, " ");
    m_strScriptText.resize(bodyStart);
    std::string condition = TakeConditionText();
    if (negated) condition = NegatedCondition(condition);
    std::string head = loop.updateFrom >= 0 ? "for (" + loop.initialiser + "; " + condition + "; " + update + ") {"
                                            : "while (" + condition + ") {";
    if (!m_strScriptText.empty()) head.insert(0, " ");
    CountText(head.size() + 2);
    m_strScriptText += head;
    m_strScriptText += body;
    m_strScriptText += " }";
    m_nPendingBranches = 0;
    m_aPendingBranches.clear();
    m_bAssignmentPushed = 0;
    CloseForLoop();
    return true;
}

// The update written at the end of the body moves into the head, its statements joined by commas.
void ActionDecompiler::MoveUpdateIntoHead() {
    if (m_ForLoops.empty()) return;
    ForLoopEntry& loop = m_ForLoops.back();
    if (loop.updateStart == std::string::npos || loop.updateStart > m_strScriptText.size() ||
        loop.updateAt > loop.updateStart)
        return;
    const std::string update = ForClause(m_strScriptText, loop.updateStart, loop.incrementEnds);
    m_strScriptText.resize(loop.updateStart);
    m_strScriptText.insert(loop.updateAt, update);
    loop.updateStart = std::string::npos;
}

// The end of a for loop written as text: at the outermost text level the loop becomes one
// statement line.
void ActionDecompiler::CloseForLoop() {
    if (!m_ForLoops.empty()) m_ForLoops.pop_back();
    if (m_nTextMode > 0) --m_nTextMode;
    if (m_nTextMode == 1) m_nTextMode = 0;
    if (m_nTextMode == 0 && !m_strScriptText.empty()) {
        AppendFreeStatement(m_strScriptText);
        m_strScriptText.clear();
    }
}

}  // namespace tarq
