// How the walk feeds single actions and values to the emitter: the default action set, the
// constant pool, Push items, comparisons, Not, strict equality, StoreRegister and the set actions.
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>

#include "actionscript/action_event.h"
#include "actionscript/decompiler.h"
#include "actionscript/jump_passes.h"
#include "actionscript/token_shapes.h"
#include "actionscript/walk_lines.h"

namespace tarq {

namespace {

// Push item type byte that the Play shape below matches twice: Play, a Push whose only two payload
// bytes are both this type, then Pop.
constexpr uint8_t kPushTypeUndefined = 3;
// Type byte that WalkStoreRegister writes over a Push item it has already written. WalkPush then
// skips the item's type byte and the one byte after it. PushReadsRegister does not list the type,
// so reaching it ends that scan.
constexpr uint8_t kPassedOverItem = 0xFF;

// The three codes that store a value. They share WalkSetAction, and WalkStoreRegister checks for
// them after a StoreRegister.
bool IsSetAction(uint8_t code) {
    return code == kActionSetVariable || code == kActionSetMember || code == kActionSetProperty;
}

// Previous codes after which "!" needs no parentheses around its operand.
bool NegatesWithoutParentheses(uint8_t code) {
    switch (code) {
        case kActionToInteger:
        case kActionGetVariable:
        case kActionGetProperty:
        case kActionRandomNumber:
        case kActionMbStringLength:
        case kActionCharToAscii:
        case kActionGetTime:
        case kActionMbStringExtract:
        case kActionMbCharToAscii:
        case kActionMbAsciiToChar:
        case kActionCallFunction:
        case kActionNewObject:
        case kActionInitArray:
        case kActionTypeOf:
        case kActionEnumerate:
        case kActionToNumber:
        case kActionToString:
        case kActionStackSwap:
        case kActionGetMember:
        case kActionCallMethod: case kActionNewMethod: case kActionCall: case kActionPush: return true;
        default: return false;
    }
}

// Codes that take two operands. WalkDefaultAction checks for them after a PushDuplicate so that it
// can write the duplicated operand twice.
bool IsBinaryOperatorCode(uint8_t code) {
    switch (code) {
        case kActionAdd:
        case kActionSubtract:
        case kActionMultiply:
        case kActionDivide:
        case kActionEquals:
        case kActionLess:
        case kActionAnd:
        case kActionOr:
        case kActionStringEquals:
        case kActionStringAdd:
        case kActionStringLess:
        case kActionModulo:
        case kActionAdd2:
        case kActionLess2:
        case kActionEquals2:
        case kActionBitAnd:
        case kActionBitOr:
        case kActionBitXor:
        case kActionBitLShift:
        case kActionBitRShift:
        case kActionBitURShift:
        case kActionGreater:
        case kActionStringGreater: return true;
        default: return false;
    }
}

// A literal or a name: reading it twice gives the same value and does nothing else.
bool IsRepeatableOperand(std::string_view token) {
    // Rejects an empty token, a token that begins with a space, and a bare parenthesis.
    if (token.empty() || token.front() == ' ' || token == "(" || token == ")") return false;
    // A string literal passes even when its text holds spaces, brackets or parentheses.
    if (IsStringLiteral(token)) return true;
    for (const char c : token) {
        // A call, a spaced expression, a quote or an index makes a token unrepeatable. For
        // example, "a.b" passes, while "f(x)" and "a[1]" do not.
        if (c == '(' || c == ' ' || c == '"' || c == '[') return false;
    }
    return true;
}

// Whether the text's first "(" is matched by its last ")", parentheses inside double-quoted
// strings not counted.
bool ParenthesesEncloseWhole(std::string_view text) {
    const size_t n = text.size();
    if (n < 2 || text.front() != '(' || text.back() != ')') return false;
    // The last ")" opens depth 1. The scan runs backwards, so each ")" nests deeper and each "("
    // closes one level.
    int depth = 1;
    bool inString = false;
    // Visits k from n-2 down to 1, leaving out the outer pair. Index k-1 therefore always exists.
    for (size_t k = n - 1; k-- > 1;) {
        const char c = text[k];
        if (c == '"') {
            // A quote is escaped when a single backslash precedes it. A doubled backslash escapes
            // itself, so the quote after it still toggles the string state.
            const bool escaped = text[k - 1] == '\\' && !(k >= 2 && text[k - 2] == '\\');
            if (!escaped) inString = !inString;
        } else if (!inString) {
            if (c == ')') ++depth;
            // Depth reaching zero before index 0 means an inner "(" took the final ")". For
            // example, "(a)+(b)" fails at the "(" of "(b)", while "(a+b)" passes.
            if (c == '(' && --depth == 0) return false;
        }
    }
    return true;
}

uint32_t U32At(const uint8_t* bytes) {
    // Little-endian read: bytes 01 02 00 00 give 0x0201, which is 513.
    return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24);
}

// A record's payload as its checked reads give it: in place where the list holds all of it as
// read (the mark in byte 2 unchanged), else a copy in `copy`.
const uint8_t* ReadablePayload(const ActionBytes& bytes, const DecodedAction& r, std::vector<uint8_t>& copy) {
    // Skips the record's three header bytes to reach its payload.
    const size_t start = size_t{r.offset} + 3;
    const size_t length = r.payloadLength;
    // Reads in place only when the record has a payload and the payload lies inside the byte list.
    // A payload longer than kBranchMarkIndex must also still hold r.mark at that index. Otherwise
    // each byte is taken through PayloadByte.
    if (r.HasPayload() && start + length <= bytes.Size() &&
        (length <= kBranchMarkIndex || bytes.Data()[start + kBranchMarkIndex] == r.mark)) {
        return bytes.Data() + start;
    }
    // The returned pointer refers to `copy`, so the caller must keep `copy` alive while it reads.
    // With a zero length, nothing is read.
    copy.resize(length);
    for (size_t k = 0; k < length; ++k) copy[k] = bytes.PayloadByte(r, k);
    return copy.data();
}

}  // namespace

// Push ..., r:R; Increment or Decrement; StoreRegister R: the register's own update, which the
// push walk has already written.
bool ActionDecompiler::IncrementsRegisterInPlace(int32_t k) {
    // Requires a Push at k with at least two payload bytes, and a StoreRegister at k+2 with a
    // register byte. Out-of-range indexes give null, and the function then returns false.
    const DecodedAction* push = RecordAt(k);
    const DecodedAction* store = RecordAt(int64_t{k} + 2);
    if (!push || push->code != kActionPush || push->payloadLength < 2 || !store ||
        store->code != kActionStoreRegister || store->payloadLength < 1) {
        return false;
    }
    const uint8_t update = CodeAt(int64_t{k} + 1);
    // The push must end in exactly one read of the register that the StoreRegister at k+2 names.
    // WalkSetAction calls this with i-3, so the shape ends right before the set.
    return (update == kActionIncrement || update == kActionDecrement) &&
           PushEndsWithRegisterReads(Bytes(), *push, PayloadByte(*store, 0), 1);
}

int32_t ActionDecompiler::WalkDefaultAction(int32_t i) {
    const int32_t n = static_cast<int32_t>(m_records.size());
    DecodedAction& r = m_records[static_cast<size_t>(i)];
    const uint8_t code = r.code;
    // Every PushDuplicate sets the flag, including those handled by the shortcut below.
    if (code == kActionPushDuplicate) {
        m_bDupSeen = 1;
        // A duplicate that an operator takes with the original is the same value twice.
        if (IsBinaryOperatorCode(CodeAt(int64_t{i} + 1)) && !m_apszTokens.empty() &&
            IsRepeatableOperand(m_apszTokens.back())) {
            InsertToken(std::string(m_apszTokens.back()), -1);
            return i + 1;
        }
    }
    // Records the previous record's code before any event is emitted. At index 0 the global keeps
    // whatever value it had.
    if (i > 0) g_byPrevAction = CodeAt(i - 1);
    int32_t at = i;
    if (code == kActionPlay) {
        const DecodedAction* push = RecordAt(int64_t{i} + 1);
        // Play followed by a Push of two undefined items and a Pop. Those two records are
        // consumed, so only the Play is written. The offset check requires the block to reach
        // beyond the Play's offset plus 6.
        if (int64_t{r.offset} + 6 < m_nBlockLength && push && push->code == kActionPush && push->payloadLength == 2 &&
            PayloadByte(*push, 0) == kPushTypeUndefined && PayloadByte(*push, 1) == kPushTypeUndefined &&
            CodeAt(int64_t{i} + 2) == kActionPop) {
            ConsumeRecord(i + 1);
            ConsumeRecord(i + 2);
        }
        EmitAction(ActionEvent::Action(code));
    } else if (IsSetAction(code)) {
        at = WalkSetAction(i);
    } else if (code == kActionStoreRegister && i + 1 < n) {
        at = WalkStoreRegister(i);
    } else if (code == kActionNot) {
        WalkNot(i);
    } else if (code == kActionDelete || code == kActionDelete2) {
        // A delete whose result is not popped is a value.
        const uint8_t next = CodeAt(int64_t{i} + 1);
        // The second argument marks the delete as a value. It is true unless the next code is Pop,
        // 0 or 0xFF.
        EmitAction(ActionEvent::Action(code, next != kActionPop && next != 0 && next != 0xFF));
    } else {
        EmitAction(ActionEvent::Action(code));
    }
    // In a / (b / c), Push a, b, c is followed by two Divides. Parenthesising the first quotient
    // keeps it one operand of the second.
    if (code == kActionDivide && CodeAt(int64_t{i} + 1) == kActionDivide) EmitAction(ActionEvent::Parenthesise());
    // The Delete was already written as a statement, so its Pop carries nothing more.
    if ((code == kActionDelete || code == kActionDelete2) && CodeAt(int64_t{i} + 1) == kActionPop) ConsumeRecord(i + 1);
    if (code == kActionGetVariable || code == kActionGetMember || code == kActionEnumerate ||
        code == kActionEnumerate2) {
        // Reads and enumerations may open a for-in head. WalkForInHead then decides which record
        // comes next.
        return WalkForInHead(i);
    }
    // `at` is i, or i+1 when the set or StoreRegister walk also handled the following record.
    return at + 1;
}

int32_t ActionDecompiler::WalkSetAction(int32_t i) {
    const uint8_t code = m_records[static_cast<size_t>(i)].code;
    // The shapes below look back three records, so the first three records only emit the set.
    if (i < 3) {
        EmitAction(ActionEvent::Action(code));
        return i;
    }
    const uint8_t before = CodeAt(i - 1);
    // Push r:R; Increment; StoreRegister R; Set. IncrementsRegisterInPlace confirms the shape, and
    // the push walk already wrote the update.
    if (before == kActionStoreRegister && IncrementsRegisterInPlace(i - 3)) {
        EmitAction(ActionEvent::Action(code));  // sets a value the register's update already gave
        return i;
    }
    if (before == kActionStoreRegister &&
        (CodeAt(i - 2) == kActionIncrement || CodeAt(i - 2) == kActionDecrement)) {
        // Another update stored just before the set: the set is emitted as a value.
        EmitAction(ActionEvent::Action(code, true));
        return i;
    }
    const DecodedAction* push = RecordAt(int64_t{i} + 1);
    // StoreRegister R; Set; then a Push of exactly one item that reads R back.
    if (before == kActionStoreRegister && push && push->code == kActionPush && push->payloadLength == 2 &&
        PayloadByte(*push, 0) == kPushTypeRegister && PayloadByte(*push, 1) == PayloadByte(*RecordAt(i - 1), 0)) {
        const uint8_t reg = PayloadByte(*push, 1);
        if (CodeAt(int64_t{i} + 2) == kActionPop) {
            EmitAction(ActionEvent::Action(code));
            // The register's value is not reused after the Pop, so the register loses its name.
            m_RegisterNameTable[reg].clear();
            ConsumeRecord(i + 1);
            const int32_t colon = NearestConditionalElseJumpBefore(i);
            const DecodedAction* pop = RecordAt(int64_t{i} + 2);
            // The Pop is kept when it is the target of the nearest conditional else jump before
            // the set. There it joins both branches.
            if (colon < 0 || int64_t{RecordAt(colon)->target} != int64_t{pop->offset}) ConsumeRecord(i + 2);
        } else {
            // Without a Pop, the pushed copy of R stays as the set's value.
            EmitAction(ActionEvent::Action(code, true));
        }
        return i;
    }
    EmitAction(ActionEvent::Action(code));
    return i;
}

int32_t ActionDecompiler::WalkStoreRegister(int32_t i) {
    const uint8_t reg = PayloadByte(m_records[static_cast<size_t>(i)], 0);
    const uint8_t next = CodeAt(int64_t{i} + 1);
    // StoreRegister; Pop. With an empty stack, the register only loses its name. Otherwise the
    // assignment is written as a statement. Returning i+1 makes the caller step past the Pop.
    if (next == kActionPop) {
        if (m_apszTokens.empty()) {
            m_RegisterNameTable[reg].clear();
        } else {
            EmitRegisterAssignment(reg, true);
        }
        return i + 1;
    }
    DecodedAction* push = RecordAt(int64_t{i} + 2);
    // StoreRegister R; Set; Push r:R. The value is stored, set, and then read back from the
    // register.
    if (IsSetAction(next) && push && push->code == kActionPush && PayloadByte(*push, 0) == kPushTypeRegister &&
        PayloadByte(*push, 1) == reg) {
        const uint8_t before = CodeAt(i - 1);
        const bool moreItems = push->payloadLength > 2;
        m_RegisterNameTable[reg].clear();
        if (before != kActionIncrement && before != kActionDecrement &&
            (moreItems || IsValueActionCode(CodeAt(int64_t{i} + 3)))) {
            // The register holds what the variable or member was just set to: later reads read
            // it there, where a read gives the same value (a name, or a named member of one).
            std::string variable;
            const size_t n = m_apszTokens.size();
            // Example: tokens "\"a.b\"" and a value become the variable a.b. For SetMember, obj,
            // "\"m\"" and a value give obj.m.
            if (next == kActionSetVariable && n >= 2) {
                const std::string& name = m_apszTokens[n - 2];
                if (IsQuotedVariablePath(name)) variable = Unquoted(name);
            } else if (next == kActionSetMember && n >= 3 && IsPlainMemberName(m_apszTokens[n - 2])) {
                std::string member = m_apszTokens[n - 3] + "." + Unquoted(m_apszTokens[n - 2]);
                if (IsVariablePath(member)) variable = std::move(member);
            }
            // WalkPush clears this flag at the next push.
            g_bStoredValueReused = 1;
            // The push's register item is marked as written, so the push walk passes over it
            // instead of reading R again.
            SetPayloadByte(*push, 0, kPassedOverItem);
            EmitAction(ActionEvent::Action(next));
            if (!variable.empty()) m_RegisterNameTable[reg] = std::move(variable);
            return i + 1;
        }
        return i;
    }
    if (m_apszTokens.empty()) return i;  // an empty stack names nothing
    // A parameter's register keeps the parameter: the value is assigned to it where it is used.
    if (m_RegisterNameTable.IsParameter(reg) && !m_RegisterNameTable[reg].empty()) {
        std::string& value = m_apszTokens.back();
        value = "(" + m_RegisterNameTable[reg] + " = " + value + ")";
        return i;
    }
    // A value that a read would compute again (a call, an expression) and that a later read
    // takes from the register is assigned to the register's variable where it is stored.
    // So is a literal: a read after a branch or on a loop's next pass may not see it.
    if (reg != 0 && IsLoneOperand(m_apszTokens.back()) &&
        (RegisterReadLater(i, reg) || RegisterReadOnSomePath(i, reg))) {
        const std::string name = RegisterVariableName(reg);
        std::string& value = m_apszTokens.back();
        value = "(" + name + " = " + value + ")";
        m_RegisterNameTable[reg] = name;
        return i;
    }
    // Later pushes of the register stand for the value it holds.
    m_RegisterNameTable[reg] = m_apszTokens.back();
    return i;
}

bool ActionDecompiler::RegisterReadLater(int32_t i, uint8_t reg) {
    const int32_t n = static_cast<int32_t>(m_records.size());
    // A straight scan forward that ignores jumps. RegisterReadOnSomePath follows the branches
    // instead.
    for (int32_t k = i + 1; k < n; ++k) {
        // When the work budget runs out, the answer is false.
        if (!WorkStep()) return false;
        const DecodedAction& r = m_records[static_cast<size_t>(k)];
        // StoreRegister R followed by Pop replaces the value unread.
        if (r.code == kActionStoreRegister && r.payloadLength >= 1 && PayloadByte(r, 0) == reg &&
            CodeAt(int64_t{k} + 1) == kActionPop) {
            return false;  // overwritten before any read
        }
        // Any function definition ends the scan, whichever register it uses.
        if (r.code == kActionDefineFunction || r.code == kActionDefineFunction2) return false;
        if (PushReadsRegister(r, reg)) return true;
    }
    return false;
}

bool ActionDecompiler::PushReadsRegister(const DecodedAction& r, uint8_t reg) {
    if (r.code != kActionPush) return false;
    size_t position = 0;
    while (position < r.payloadLength) {
        const uint8_t type = PayloadByte(r, position++);
        size_t skip = 0;
        switch (type) {
            // Item layouts: type 0 is a zero-terminated string. Types 1 and 7 take four bytes,
            // type 6 eight, types 5 and 8 one, and type 9 two. Types 2 and 3 carry no bytes.
            case 0: skip = PayloadString(r, position).size() + 1; break;
            case 1: case 7: skip = 4; break;
            case 6: skip = 8; break;
            case 4:
                // Type 4 carries one register byte, and only that byte is compared with reg.
                if (position < r.payloadLength && PayloadByte(r, position) == reg) return true;
                skip = 1;
                break;
            case 5: case 8: skip = 1; break;
            case 9: skip = 2; break;
            case 2: case 3: break;
            default: skip = r.payloadLength; break;  // an unknown type ends the items
        }
        position += skip;
    }
    return false;
}

bool ActionDecompiler::RegisterReadOnSomePath(int32_t i, uint8_t reg) {
    const int32_t n = static_cast<int32_t>(m_records.size());
    if (i < 0 || i >= n) return false;
    const int64_t storeOffset = m_records[static_cast<size_t>(i)].offset;
    // The paths stay in the function around the store; an exception in a try part around it
    // goes on in its catch and finally parts.
    int32_t first = 0;
    // Defaults: the whole block, from record 0.
    int64_t bodyEnd = m_nBlockLength;
    std::vector<int32_t> pending{i + 1};
    auto recordAt = [&](int64_t offset, int32_t from) { return FindRecordAtOffset(m_records, offset, from); };
    // Example: a Try at offset 100 with payload length 10 and payload bytes 1 to 4 of 20, 0, 8, 0.
    // The record ends at 113, the try part ends at 133, and the catch part ends at 141. Bytes past
    // the payload read as 0.
    auto tryParts = [&](const DecodedAction& r, int64_t& tryEnd, int64_t& catchEnd) {
        auto within = [this, &r](size_t k) -> uint32_t { return k < r.payloadLength ? PayloadByte(r, k) : 0; };
        const int64_t next = int64_t{r.offset} + 3 + r.payloadLength;
        tryEnd = next + (within(1) | (within(2) << 8));
        catchEnd = tryEnd + (within(3) | (within(4) << 8));
    };
    for (int32_t k = i - 1; k >= 0; --k) {
        if (!WorkStep()) return false;
        const DecodedAction& r = m_records[static_cast<size_t>(k)];
        // The nearest earlier function definition whose target lies past the store encloses it.
        // The search then covers only the records after that definition and offsets before its
        // target.
        if ((r.code == kActionDefineFunction || r.code == kActionDefineFunction2) &&
            int64_t{r.target} > storeOffset) {
            first = k + 1;
            bodyEnd = r.target;
            break;
        }
        if (r.code == kActionTry) {
            int64_t tryEnd = 0;
            int64_t catchEnd = 0;
            tryParts(r, tryEnd, catchEnd);
            // The Try lies before the store, so a store before tryEnd sits in the try part. The
            // records at tryEnd and catchEnd become extra starting points when they come after the
            // store.
            if (storeOffset < tryEnd) {
                for (const int64_t part : {tryEnd, catchEnd}) {
                    if (const int32_t at = recordAt(part, k + 1); at > i) pending.push_back(at);
                }
            }
        }
    }
    // `seen` is indexed from `first`, so each record is visited at most once and the walk ends.
    std::vector<bool> seen(static_cast<size_t>(n - first), false);
    while (!pending.empty()) {
        if (!WorkStep()) return false;
        const int32_t k = pending.back();
        pending.pop_back();
        // Indexes outside the function's records, or already visited, are dropped.
        if (k < first || k >= n || seen[static_cast<size_t>(k - first)]) continue;
        seen[static_cast<size_t>(k - first)] = true;
        const DecodedAction& r = m_records[static_cast<size_t>(k)];
        // A record at or past the body's end ends this path.
        if (int64_t{r.offset} >= bodyEnd) continue;  // the function returns
        if (PushReadsRegister(r, reg)) return true;
        auto go = [&](int64_t offset) {
            if (const int32_t at = recordAt(offset, first); at >= 0) pending.push_back(at);
        };
        switch (r.code) {
            case kActionStoreRegister:
                // Storing the same register again ends this path unread.
                if (r.payloadLength >= 1 && PayloadByte(r, 0) == reg) continue;  // overwritten
                break;
            // End, Return and Throw stop the path.
            case kActionEnd: case kActionReturn: case kActionThrow: continue;
            // Jump follows only its target; If falls through below as well.
            case kActionJump: go(r.target); continue;
            case kActionIf: go(r.target); break;
            case kActionDefineFunction:
            // A nested definition is not entered: the path goes on at its target.
            case kActionDefineFunction2: go(r.target); continue;  // the body runs when called
            case kActionTry: {
                int64_t tryEnd = 0;
                int64_t catchEnd = 0;
                tryParts(r, tryEnd, catchEnd);
                // A nested Try adds both part starts and also falls through.
                go(tryEnd);
                go(catchEnd);
                break;
            }
            default: break;
        }
        // Every case not ended by a continue goes on to the next record.
        pending.push_back(k + 1);
    }
    return false;
}

void ActionDecompiler::WalkNot(int32_t i) {
    const DecodedAction& r = m_records[static_cast<size_t>(i)];
    // A Not whose offset lies within two bytes of the block's end is left to the emitter
    // untouched.
    if (int64_t{r.offset} + 2 >= m_nBlockLength) return;
    if (const DecodedAction* next = RecordAt(int64_t{i} + 1); next && next->code == kActionIf) {
        switch (next->BranchMark()) {
            // With these marks, the following If takes the Not into its condition.
            case kMarkIf: case kMarkIfStore: case kMarkElseIf: case kMarkElseIfStore: case kMarkWhile:
            case kMarkShortCircuit: return;  // the If takes the Not into its condition
            default: break;
        }
    }
    // After any other previous code, and for the first record, the operand is parenthesised.
    bool parentheses = !(i > 0 && NegatesWithoutParentheses(CodeAt(i - 1)));
    int32_t search = i - 2;
    // While the token below the top is an && or || operator and the nearest pipe If before
    // `search` jumps to this Not, the chain's last three tokens are joined into one. The If is
    // marked merged. For example, a, &&, b become one token, and the result is !(a && b).
    while (m_apszTokens.size() > 2 && IsChainOperator(m_apszTokens[m_apszTokens.size() - 2])) {
        if (!WorkStep()) return;
        const int32_t link = NearestPipeIf(search, false);
        if (link < 0 || int64_t{RecordAt(link)->target} != int64_t{r.offset}) break;
        SetWalkMark(link, kMarkMerged);
        const size_t n = m_apszTokens.size();
        std::string joined = m_apszTokens[n - 3] + m_apszTokens[n - 2] + m_apszTokens[n - 1];
        m_apszTokens.resize(n - 3);
        InsertToken(joined, -1);
        parentheses = true;
        // Moves the search earlier so that longer chains join link by link.
        search = link - 1;
    }
    if (m_apszTokens.empty()) return;  // nothing to negate
    std::string& top = m_apszTokens.back();
    // Avoids doubled parentheses: "(a)" gives "!(a)", not "!((a))".
    if (parentheses && ParenthesesEncloseWhole(top)) parentheses = false;
    top = parentheses ? "!(" + top + ")" : "!" + top;
}

int32_t ActionDecompiler::WalkComparison(int32_t i) {
    const uint8_t code = m_records[static_cast<size_t>(i)].code;
    bool negated = false;
    if (CodeAt(int64_t{i} + 1) == kActionNot) {
        const DecodedAction* after = RecordAt(int64_t{i} + 2);
        // Negated unless the record after the Not is an If whose payload byte 1 has its high bit
        // clear and whose mark is not kMarkConditional.
        negated = !after || after->code == kActionNot || after->code != kActionIf ||
                  (PayloadByte(*after, 1) & 0x80) != 0 || after->BranchMark() == kMarkConditional;
        const size_t n = m_apszTokens.size();
        // Four tokens, with a chain operator third from the top, and a pipe If that jumps to the
        // Not: the Not belongs to the chain, so the comparison is not negated.
        if (negated && n >= 4 && IsChainOperator(m_apszTokens[n - 3])) {
            const int32_t link = NearestPipeIf(i - 1, false);
            if (link >= 0 && int64_t{RecordAt(link)->target} == int64_t{RecordAt(int64_t{i} + 1)->offset}) {
                negated = false;
            }
        }
    }
    switch (code) {
        case kActionGreater:
        case kActionLess2:
        // A negated comparison is handed over as code + 1.
        case kActionLess: EmitAction(ActionEvent::Comparison(negated ? code + 1 : code)); break;
        case kActionEquals2:
        case kActionEquals:
            EmitAction(ActionEvent::Comparison(negated ? kComparisonNotEquals : kComparisonEquals));
            break;
        case kActionStringEquals: EmitAction(ActionEvent::StringEquality(negated)); break;
        case kActionStringLess: EmitAction(ActionEvent::StringOrder(false, negated)); break;
        default: EmitAction(ActionEvent::StringOrder(true, negated)); break;  // StringGreater
    }
    // A negated comparison also consumes its Not.
    return i + (negated ? 2 : 1);
}

int32_t ActionDecompiler::WalkStrictEquals(int32_t i) {
    const DecodedAction* next = RecordAt(int64_t{i} + 1);
    // An If marked as a switch case turns the equality into a case label.
    if (next && next->code == kActionIf && next->BranchMark() == kMarkSwitchCase) return WalkSwitchCase(i);
    // A Not where an && or || chain that ends in this equality joins negates the whole chain.
    const size_t n = m_apszTokens.size();
    const bool chainJoinsAtNot = [&] {
        // Needs a Not next and a chain operator third from the top, and the nearest pipe If before
        // the equality must jump to that Not.
        if (!next || next->code != kActionNot || n < 4 || !IsChainOperator(m_apszTokens[n - 3])) return false;
        const int32_t link = NearestPipeIf(i - 1, false);
        return link >= 0 && int64_t{RecordAt(link)->target} == int64_t{next->offset};
    }();
    if (!next || next->code != kActionNot || chainJoinsAtNot) {
        // A strict equality whose result is kept or tested is a value, not a case.
        ApplyOperator(" === ");
        return i + 1;
    }
    const uint8_t afterNot = CodeAt(int64_t{i} + 2);
    // StrictEquals; Not; something else: the Not is consumed here.
    if (afterNot != kActionNot && afterNot != kActionIf) {
        ApplyOperator(" !== ");  // a kept `!(a === b)`
        return i + 2;
    }
    const bool twice = afterNot == kActionNot;
    // Not; Not writes !== and leaves the second Not to be walked next. Not; If writes === and
    // walks the Not at once.
    ApplyOperator(twice ? " !== " : " === ");
    // The condition's own Not is walked as a record of its own: && and || chains that end there
    // join first.
    return twice ? i + 2 : WalkDefaultAction(i + 1);
}

void ActionDecompiler::WalkConstantPool(int32_t i) {
    const DecodedAction& r = m_records[static_cast<size_t>(i)];
    // Each pool replaces the one before, so indexes count from this pool's first entry.
    ClearConstantPool();
    // Entries start after the payload's first two bytes. Each entry is a zero-terminated string.
    size_t position = 2;
    while (position < r.payloadLength) {
        // If the budget runs out, the pool holds only the entries read so far.
        if (!WorkStep()) return;
        const std::string_view entry = PayloadString(r, position);
        position += entry.size() + 1;
        if (entry.empty()) {
            // An empty entry is added as the literal "" directly, without an event.
            AddConstant("\"\"");
        } else {
            EmitAction(ActionEvent::Constant(EscapeActionString(entry)));
        }
    }
}

int32_t ActionDecompiler::WalkPushRegister(int32_t i, uint8_t reg, size_t after, bool& ended) {
    const DecodedAction& r = m_records[static_cast<size_t>(i)];
    const std::string name = m_RegisterNameTable[reg];
    // `after` is the position following the register byte. `last` means no item follows it.
    const bool last = after >= r.payloadLength;
    const int64_t reach = int64_t{r.offset} + (last ? 9 : 11) + static_cast<int64_t>(after);
    const uint8_t next = CodeAt(int64_t{i} + 1);
    // Exactly one more item follows, and it reads the same register again.
    const bool twinFollows = after + 2 == r.payloadLength && PayloadByte(r, after) == kPushTypeRegister &&
                             PayloadByte(r, after + 1) == reg;
    const DecodedAction* store = RecordAt(int64_t{i} + 2);
    // The push ends (or its twin follows) in an Increment or Decrement, then a StoreRegister to
    // the same register, and reach lies inside the block.
    const bool updated = (last || twinFollows) && (next == kActionIncrement || next == kActionDecrement) &&
                         store && store->code == kActionStoreRegister && store->payloadLength >= 1 &&
                         PayloadByte(*store, 0) == reg && reach < m_nBlockLength;
    // The shapes that copy the register's value with PushDuplicate, the old value before the
    // update (p++) or the new one after it (++p); either way the copy is the expression's value.
    const auto isUpdate = [](uint8_t code) { return code == kActionIncrement || code == kActionDecrement; };
    const DecodedAction* dupStore = RecordAt(int64_t{i} + 3);
    const bool copiedOld = next == kActionPushDuplicate && isUpdate(CodeAt(int64_t{i} + 2));
    const bool copiedNew = isUpdate(next) && CodeAt(int64_t{i} + 2) == kActionPushDuplicate;
    // Push r; PushDuplicate; Increment; StoreRegister r; Pop gives "v++". Push r; Increment;
    // PushDuplicate; StoreRegister r; Pop gives "++v". Returning i+4 makes the caller step past
    // the Pop.
    if (last && (copiedOld || copiedNew) && dupStore && dupStore->code == kActionStoreRegister &&
        dupStore->payloadLength >= 1 && PayloadByte(*dupStore, 0) == reg && CodeAt(int64_t{i} + 4) == kActionPop &&
        (name.empty() || IsVariablePath(name))) {
        const std::string variable = name.empty() ? RegisterVariableName(reg) : name;
        // An unnamed register takes its new variable name, so later reads use the same name.
        if (name.empty()) m_RegisterNameTable[reg] = variable;
        const uint8_t update = copiedOld ? CodeAt(int64_t{i} + 2) : next;
        const std::string op = update == kActionIncrement ? "++" : "--";
        InsertToken(copiedOld ? variable + op : op + variable, -1);
        ended = true;
        return i + 4;
    }
    // A register that is incremented in place is a variable: its name, or the register's own.
    if (updated && (name.empty() || IsVariablePath(name))) {
        const std::string variable = name.empty() ? RegisterVariableName(reg) : name;
        if (name.empty()) m_RegisterNameTable[reg] = variable;
        const std::string op = next == kActionIncrement ? "++" : "--";
        const bool popped = CodeAt(int64_t{i} + 3) == kActionPop;
        ended = true;
        // Push r; Increment; StoreRegister r; Pop is a statement. Outside mode 0, the text gains "
        // v++;", and the count adds 2 for the space and semicolon.
        if (last && popped) {
            const std::string statement = variable + op;
            if (m_nTextMode == 0) {
                AppendWalkStatement(statement);
            } else {
                CountText(statement.size() + 2);
                m_strScriptText += " " + statement + ";";
            }
            return i + 3;
        }
        if (twinFollows && popped) {
            // The first read stays below the update: the old value.
            InsertToken(variable + op, -1);
            return i + 3;
        }
        if (last) {
            // The stored value stays: the new one.
            InsertToken(op + variable, -1);
            // Without a Pop, the stored value stays on the stack. Returning i+2 makes the caller
            // go on after the StoreRegister.
            return i + 2;
        }
        // A twin without a Pop matches no shape and falls through to a plain read.
        ended = false;
    }
    if (name.empty()) {
        // An unnamed register goes to the emitter as a typed push of its index.
        EmitAction(ActionEvent::TypedPush(kPushTypeRegister, reg));
        return i;
    }
    InsertToken(name, -1);
    return i;
}

int32_t ActionDecompiler::WalkPush(int32_t i) {
    // A push emits nothing itself: it only ends what the emitter had pending.
    if (m_nLastRecordLineSeen != m_RecordBuffer.m_nRecordLines) {
        m_nLastRecordLineSeen = m_RecordBuffer.m_nRecordLines;
        m_bAssignmentPushed = 0;
    }
    m_bIncrementPending = 0;
    m_bDecrementPending = 0;
    m_bParenthesiseResult = 0;
    g_bStoredValueReused = 0;
    const DecodedAction& r = m_records[static_cast<size_t>(i)];
    const size_t length = r.payloadLength;
    std::vector<uint8_t> copy;
    const uint8_t* const items = ReadablePayload(Bytes(), r, copy);
    size_t position = 0;
    int32_t at = i;
    bool ended = false;
    uint8_t lastType = 0xFE;
    bool lastWasFinal = false;
    // Items are read until the payload ends, an item is cut short or of unknown type, or a
    // register shape ends the walk.
    while (position < length && !ended) {
        // When the budget runs out, the walk moves on past this push.
        if (!WorkStep()) return i + 1;
        const uint8_t type = items[position++];
        auto fits = [&](size_t bytes) { return position + bytes <= length; };
        lastType = type;
        switch (type) {
            case 0: {
                const uint8_t* begin = items + position;
                const auto* nul = static_cast<const uint8_t*>(std::memchr(begin, 0, length - position));
                if (nul == nullptr) {
                    // A string with no terminating zero in the payload ends the items.
                    ended = true;  // no terminating zero inside the payload
                    break;
                }
                const std::string_view text(reinterpret_cast<const char*>(begin), static_cast<size_t>(nul - begin));
                position += text.size() + 1;
                // A string holding exactly one line feed becomes a Newline event.
                if (text.size() == 1 && text[0] == '\n') {
                    EmitAction(ActionEvent::Newline());
                    break;
                }
                EmitPushedString(text);
                break;
            }
            case 1:
                if (!fits(4)) { ended = true; break; }
                EmitTypedPush(1, static_cast<int32_t>(U32At(items + position)));
                position += 4;
                break;
            case 2: EmitAction(ActionEvent::Null()); break;
            case kPushTypeUndefined: EmitAction(ActionEvent::Undefined()); break;
            case kPushTypeRegister: {
                if (!fits(1)) { ended = true; break; }
                const uint8_t reg = items[position++];
                at = WalkPushRegister(i, reg, position, ended);
                break;
            }
            case 5:
                if (!fits(1)) { ended = true; break; }
                EmitTypedPush(5, items[position++]);
                break;
            case 6: {
                if (!fits(8)) { ended = true; break; }
                const uint64_t high = U32At(items + position);
                const uint64_t low = U32At(items + position + 4);
                position += 8;
                // Two little-endian words, high word first, form the double's bits.
                const double value = std::bit_cast<double>((high << 32) | low);
                if (value == 0 && std::signbit(value)) {
                    // A negative zero is a number of its own: 1 / -0 is -Infinity.
                    PushNumberLiteral(value);
                } else if ((high == 0 && low == 0) || value == 0) {
                    EmitTypedPush(7, 0);
                } else {
                    PushNumberLiteral(value);
                }
                break;
            }
            case 7:
                if (!fits(4)) { ended = true; break; }
                EmitTypedPush(7, static_cast<int32_t>(U32At(items + position)));
                position += 4;
                break;
            case 8:
                if (!fits(1)) { ended = true; break; }
                EmitTypedPush(8, items[position++]);
                break;
            case 9:
                if (!fits(2)) { ended = true; break; }
                // The two-byte little-endian index goes through the same path as type 8. For
                // example, bytes 34 12 give 0x1234.
                EmitTypedPush(8, items[position] | (items[position + 1] << 8));
                position += 2;
                break;
            // Skips the type byte's one following byte, the register index already written.
            case kPassedOverItem: position += 1; break;
            default: ended = true; break;
        }
        // True only when the item just read ended exactly at the payload's end.
        lastWasFinal = !ended && position >= length;
    }
    // When a register shape consumed records, or no Pop follows, the walk goes on after what was
    // consumed.
    if (at != i || CodeAt(int64_t{i} + 1) != kActionPop) return at + 1;
    // A Push ending in a type 4 or type 5 item, followed by Pop, skips the Pop. The Pop is kept
    // when it is the target of the nearest conditional else jump, where it joins both branches.
    if (lastWasFinal && (lastType == kPushTypeRegister || lastType == 5)) {
        const int32_t colon = NearestConditionalElseJumpBefore(i);
        const DecodedAction* afterPop = RecordAt(int64_t{i} + 2);
        if (colon < 0 || !afterPop || int64_t{RecordAt(colon)->target} != int64_t{afterPop->offset}) at = i + 1;
    }
    if (at == i && !m_apszTokens.empty()) {
        const int32_t colon = NearestConditionalElseJumpBefore(i);
        const DecodedAction* pop = RecordAt(int64_t{i} + 1);
        // Push; Pop with a value on the stack writes the top token, in quotes, as a statement and
        // drops it. The same else-jump target keeps the Pop and the token.
        if (colon < 0 || int64_t{RecordAt(colon)->target} != int64_t{pop->offset}) {
            at = i + 1;
            AppendWalkStatement("\"" + m_apszTokens.back() + "\"");
            m_apszTokens.pop_back();
        }
    }
    return at + 1;
}

}  // namespace tarq
