// The walk's scopes and names: function definitions (declared, literal, stored as methods),
// the registers a body saves, with, try with its catch clauses, SetTarget, and the frame and
// URL actions whose payload the walk reads itself.
#include <algorithm>

#include "actionscript/action_event.h"
#include "actionscript/decompiler.h"
#include "actionscript/jump_passes.h"
#include "actionscript/token_shapes.h"
#include "actionscript/walk_lines.h"

namespace tarq {

namespace {

// Turns the scope-opening actions met by the record walk into ActionEvents, and queues the block
// ends that close them later. A function definition is read from its payload (name, parameter
// count, for DefineFunction2 the flags that preload registers, then the parameters). It is classed
// as a declaration, a literal, a method stored by a chain of sets, or a register store, and then a
// FunctionEntry goes onto m_FunctionStack. With and Try compute their body ends from the sizes in
// their payloads and push them onto m_pBlockEnds; CloseTryPart handles each try part in turn
// through m_TryContext. SetTarget and the frame and URL actions read their payloads directly and
// emit their events at once. m_RegisterNameTable is shared state: definitions, parameters and
// catches write names into it that later register reads use.
constexpr uint8_t kTryCatchInRegister = 0x04;
constexpr uint8_t kPassedOverItem = 0xFF;
constexpr std::string_view kTargetToken = "_target";

// True only for the three actions that store a popped value under a name: SetVariable, DefineLocal
// and SetMember.
bool IsStoreAction(uint8_t code) {
    return code == kActionSetVariable || code == kActionDefineLocal || code == kActionSetMember;
}

}  // namespace

// The text of a payload from `from` up to its NUL, never past the stated length.
std::string ActionDecompiler::PayloadText(const DecodedAction& r, size_t from) const {
    std::string text;
    // A `from` at or past payloadLength yields an empty string; e.g. a five-byte payload "ab\0cd"
    // read from 3 gives "cd".
    for (size_t k = from; k < r.payloadLength && PayloadByte(r, k) != 0; ++k) text += static_cast<char>(PayloadByte(r, k));
    return text;
}

// Recognises a function body that ends in StoreRegister then Pop. A register marked as a parameter
// and already named gives that name with parameter true; any other register gives
// RegisterVariableName with parameter false. Every other shape returns an empty target, which
// callers test through name.empty().
RegisterTarget ActionDecompiler::RegisterLiteralTarget(int32_t end) {
    const DecodedAction* store = RecordAt(end);
    if (!store || store->code != kActionStoreRegister || store->payloadLength < 1 ||
        CodeAt(int64_t{end} + 1) != kActionPop) {
        return {};
    }
    const uint8_t reg = PayloadByte(*store, 0);
    if (m_RegisterNameTable.IsParameter(reg) && !m_RegisterNameTable[reg].empty()) {
        return {m_RegisterNameTable[reg], true};
    }
    return {RegisterVariableName(reg), false};
}

// end is the first record at the body's end offset r.target, searched from i + 1, or i + 1 when no
// record sits there. Returns i + 1, so the body's records are walked next and the block ends
// queued at end close it.
int32_t ActionDecompiler::WalkDefineFunction(int32_t i) {
    DecodedAction& r = m_records[static_cast<size_t>(i)];
    const bool second = r.code == kActionDefineFunction2;
    FunctionEntry entry;
    if (!second) EmitAction(ActionEvent::Action(kActionDefineFunction));
    const int64_t bodyEnd = r.target;
    int32_t end = FindRecordAtOffset(m_records, bodyEnd, int64_t{i} + 1);
    if (end < 0) end = i + 1;
    // Read before the body's own registers replace the names around it.
    const RegisterTarget registerTarget = RegisterLiteralTarget(end);
    if (second) {
        entry.ownsRegisters = true;
        // The result of Enter is kept as enclosingRegisters in the entry pushed at the end, before
        // preloads and parameters overwrite table slots.
        entry.enclosingRegisters = m_RegisterNameTable.Enter();
    }
    const size_t length = r.payloadLength;
    std::string name;
    size_t position = 0;
    // The name stops while fewer than three bytes remain, leaving room for the count. E.g. a
    // length of 5 with no NUL keeps bytes 0 to 2 as the name, the skip below runs to 5, and the
    // count then reads as 0.
    while (position < length && position + 2 < length && PayloadByte(r, position) != 0) {
        name += static_cast<char>(PayloadByte(r, position++));
    }
    while (position < length && PayloadByte(r, position) != 0) ++position;  // a name longer than it may be
    // Steps over the NUL; position may now lie past length, which readByte and the count check
    // treat as missing data.
    ++position;
    auto readByte = [&](uint8_t& value) {
        if (position >= length) return false;
        value = PayloadByte(r, position++);
        return true;
    };
    // The 16-bit count is used only when both of its bytes lie inside the payload; position
    // advances by 2 either way.
    uint32_t parameters = position + 2 <= length ? PayloadU16(r, position) : 0;
    position += 2;
    if (second) {
        uint8_t registers = 0;
        uint8_t low = 0;
        uint8_t high = 0;
        // DefineFunction2 adds a register-count byte and a 16-bit flags word; if any of the three
        // bytes is cut off, the parameter list is dropped too.
        if (readByte(registers) && readByte(low) && readByte(high)) {
            const uint16_t flags = static_cast<uint16_t>(low | (high << 8));
            static constexpr std::pair<uint16_t, std::string_view> kPreloaded[] = {
                {0x0001, "this"}, {0x0004, "arguments"}, {0x0010, "super"},
                {0x0040, "_root"}, {0x0080, "_parent"}, {0xFF00, "_global"}};
            // Preloaded names fill registers from 1 upward, one per set flag, in table order; e.g.
            // flags 0x0041 name register 1 "this" and register 2 "_root".
            uint8_t number = 1;
            for (const auto& [bits, text] : kPreloaded) {
                if ((flags & bits) != 0) m_RegisterNameTable[number++] = std::string(text);
            }
        } else {
            parameters = 0;
        }
    }

    // When the only pending token is _target and the body ends at SetTarget2, that record is
    // rewritten to SetVariable. The quoted function name replaces the pending token, and the
    // definition goes on as unnamed.
    if (!second && m_apszTokens.size() == 1 && CodeAt(end) == kActionSetTarget2 && m_apszTokens.front() == kTargetToken) {
        m_records[static_cast<size_t>(end)].code = kActionSetVariable;
        m_apszTokens.clear();
        InsertToken("\"" + name + "\"", -1);
        name.clear();
    }
    enum class Form { kDeclaration, kLiteral, kMethod, kRegister } form = Form::kDeclaration;
    // An operator waiting for its right operand (a branch of ?:, a link of || or &&) takes the
    // function as that operand: it is a value even where a store follows.
    const bool operandOfPending = !m_apszTokens.empty() && IsBinaryOperatorToken(m_apszTokens.back());
    // Only an unnamed function whose body ends before the block's end can take any form but a
    // declaration.
    if (name.empty() && bodyEnd < m_nBlockLength && operandOfPending) {
        form = Form::kLiteral;
    } else if (name.empty() && bodyEnd < m_nBlockLength) {
        const uint8_t endCode = CodeAt(end);
        // StoreRegister followed by a store is the method form. A StoreRegister then Pop (a
        // non-empty registerTarget) is the register form. An end that stores nothing is a literal,
        // and an unnamed function ending in a plain store stays a declaration.
        if (endCode == kActionStoreRegister && IsStoreAction(CodeAt(int64_t{end} + 1))) {
            form = Form::kMethod;
        } else if (!registerTarget.name.empty()) {
            form = Form::kRegister;
        } else if (!IsStoreAction(endCode) && endCode != kActionStoreRegister) {
            form = Form::kLiteral;
        }
    }
    // A local declared by DefineLocal is written with var wherever the literal stands.
    const FunctionStore storedAs = CodeAt(end) == kActionDefineLocal ? kStoreLocal : kStoreVariable;
    if (form == Form::kDeclaration) EmitAction(ActionEvent::FunctionDeclared(name, storedAs));
    if (form == Form::kLiteral) EmitAction(ActionEvent::FunctionLiteral(name));
    if (form == Form::kMethod) {
        const uint8_t reg = PayloadByte(m_records[static_cast<size_t>(end)], 0);  // the form consumes the store
        WalkMethodForm(end, name);
        // The head reads "target = function (" (or "var target = ..."): the register holds the
        // function the target now names.
        const std::string& head = m_strFunctionHeadText;
        const size_t assign = head.find(" = ");
        // E.g. a head "var a.b = function (" gives assign 7 and from 4, so storedTo is "a.b".
        if (m_bFunctionHeadBegun && assign != std::string::npos) {
            const size_t from = head.starts_with("var ") ? 4 : 0;
            entry.storedRegister = reg;
            entry.storedTo = head.substr(from, assign - from);
        }
    }
    if (form == Form::kRegister) {
        // The register's variable is declared with the value; a parameter is only assigned.
        InsertToken(registerTarget.name, -1);
        EmitAction(ActionEvent::FunctionAssigned(registerTarget.parameter ? kStoreVariable : kStoreLocal, true, name));
    }

    // Parameters only while they lie inside the payload, before its code size: a larger count
    // ends the list there.
    const size_t parametersEnd = length >= 2 ? length - 2 : 0;
    // A false WorkStep ends the list where it stands; the body event is still emitted after it.
    for (uint32_t k = 0; k < parameters && position < parametersEnd; ++k) {
        if (!WorkStep()) break;
        uint8_t reg = 0;
        // In DefineFunction2 each name is preceded by its register byte; a name may end at
        // parametersEnd without a NUL.
        if (second) reg = PayloadByte(r, position++);
        if (position >= parametersEnd) break;
        std::string parameter;
        while (position < parametersEnd && PayloadByte(r, position) != 0) {
            parameter += static_cast<char>(PayloadByte(r, position++));
        }
        ++position;
        // Register 0 is no register: such a parameter lives under its name only.
        if (second && reg != 0) {
            m_RegisterNameTable[reg] = parameter;
            m_RegisterNameTable.MarkParameter(reg);
        }
        EmitAction(ActionEvent::FunctionParameter(parameter));
    }
    EmitAction(ActionEvent::FunctionBody(form == Form::kLiteral));

    // Block ends queued at end, in order: for a register form RegisterLiteral then Function; for a
    // literal, Literal (the relabelled entry) then Function; for any other form, Function alone.
    if (form == Form::kRegister) m_pBlockEnds.push_back({end, kBlockEndRegisterLiteral});
    m_pBlockEnds.push_back({end, kBlockEndFunction});
    if (form == Form::kLiteral) {
        m_pBlockEnds.back().kind = kBlockEndLiteral;
        m_pBlockEnds.push_back({end, kBlockEndFunction});
    }
    // Only a Push straight after the definition can hold register saves; the scan may set
    // returnStore in the entry before it is pushed.
    if (CodeAt(int64_t{i} + 1) == kActionPush) WalkRegisterSavePattern(i, end, entry);
    m_FunctionStack.push_back(entry);
    return i + 1;
}

int32_t ActionDecompiler::WalkMethodForm(int32_t end, const std::string& name) {
    auto formOf = [this](int64_t k) {
        const uint8_t code = CodeAt(k);
        return code == kActionSetVariable ? kStoreVariable : code == kActionSetMember ? kStoreMember : kStoreLocal;
    };
    auto isRegisterPush = [this](int64_t k) {
        const DecodedAction* push = RecordAt(k);
        return push && push->code == kActionPush && push->payloadLength == 2 &&
               PayloadByte(*push, 0) == kPushTypeRegister;
    };
    // k is kept so that end + k is the set action being emitted. E.g. StoreRegister, SetMember,
    // Push register, SetVariable gives a non-final SetMember. Then k becomes 3, the final event is
    // a SetVariable, and records end to end + 2 are consumed.
    int64_t k = 1;
    while (WorkStep()) {
        DecodedAction* push = RecordAt(end + 1 + k);
        // A push of register 0 whose value GetMember reads ends the chain: its type byte becomes
        // kPassedOverItem, a Method block end is queued at end, and that push is in the consumed
        // range.
        if (isRegisterPush(end + 1 + k) && PayloadByte(*push, 1) == 0 && CodeAt(end + 2 + k) == kActionGetMember) {
            SetPayloadByte(*push, 0, kPassedOverItem);
            m_pBlockEnds.push_back({end, kBlockEndMethod});
            // The form is the set action's: the record after it is the register read.
            EmitAction(ActionEvent::FunctionAssigned(formOf(end + k), true, name));
            ++k;
            break;
        }
        // Another assignment of the same value follows only through a register push; without
        // one this assignment is the chain's last.
        if (!isRegisterPush(end + 1 + k)) {
            EmitAction(ActionEvent::FunctionAssigned(formOf(end + k), true, name));
            break;
        }
        EmitAction(ActionEvent::FunctionAssigned(formOf(end + k), false, name));
        // Another StoreRegister after the push keeps the value for a further assignment: k skips
        // the push and the store to land on the next set action.
        if (CodeAt(end + k + 2) == kActionStoreRegister) {
            k += 3;
            continue;
        }
        k += 2;
        EmitAction(ActionEvent::FunctionAssigned(formOf(end + k), true, name));
        break;
    }
    // When the chain ends because no register push follows, k is not advanced, so the final set
    // action is left outside the consumed range.
    for (int64_t c = end; c < end + k; ++c) ConsumeRecord(static_cast<int32_t>(c));
    return static_cast<int32_t>(end + k);
}

// Matches the registers that the opening Push saves against StoreRegister/Pop pairs counted
// backward from the body's end. It also looks for a body ending in Push register then Return,
// whose register store is noted in the entry.
void ActionDecompiler::WalkRegisterSavePattern(int32_t i, int32_t end, FunctionEntry& entry) {
    DecodedAction& push = m_records[static_cast<size_t>(i) + 1];
    const size_t n = push.payloadLength;
    const int64_t bodyLength = int64_t{m_records[static_cast<size_t>(i)].target} - int64_t{push.offset};
    auto isStoreOf = [this](int64_t k, uint8_t reg) {
        const DecodedAction* store = RecordAt(k);
        return store && store->code == kActionStoreRegister && PayloadByte(*store, 0) == reg;
    };
    int shift = 0;
    int returnRegister = -1;
    // A body over 10 bytes that ends with a one-register Push then Return moves every restore two
    // records earlier, so shift becomes 2.
    const DecodedAction* returned = RecordAt(int64_t{end} - 2);
    if (bodyLength > 10 && CodeAt(int64_t{end} - 1) == kActionReturn && returned && returned->code == kActionPush &&
        returned->payloadLength == 2 && PayloadByte(*returned, 0) == kPushTypeRegister) {
        shift = 2;
        returnRegister = PayloadByte(*returned, 1);
    }
    // The push counts as saves only when every two-byte item is a register and the next record is
    // another Push or a code at or above kFirstLongActionCode.
    bool savesOnly = n % 2 == 0 && (CodeAt(int64_t{i} + 2) == kActionPush ||
                                    CodeAt(int64_t{i} + 2) >= kFirstLongActionCode);
    for (size_t k = 0; savesOnly && k < n; k += 2) savesOnly = PayloadByte(push, k) == kPushTypeRegister;
    size_t item = 0;
    for (; 2 * item < n && PayloadByte(push, 2 * item) == kPushTypeRegister; ++item) {
        if (!WorkStep()) return;
        const uint8_t reg = PayloadByte(push, 2 * item + 1);
        // Saved registers stay on the stack under the body: a push with other values, or one that
        // an action takes at once (p = p + 1, p++), reads its registers.
        if (!savesOnly) break;
        // Restores are matched from the end inward. E.g. with end 40 and shift 2, item 1 expects
        // its Pop at 35 and its StoreRegister at 34.
        const int64_t pop = int64_t{end} - (shift + 1) - 2 * static_cast<int64_t>(item);
        if (CodeAt(pop) == kActionPop && isStoreOf(pop - 1, reg)) {
            // A matched save has its type byte overwritten and its StoreRegister consumed; the Pop
            // record itself is left as it is.
            SetPayloadByte(push, 2 * item, kPassedOverItem);
            ConsumeRecord(static_cast<int32_t>(pop - 1));
        }
    }
    if (returnRegister < 0) return;
    // item is 0 when the push was not all saves, else the count of register items, so the return
    // register's pair is looked for one pair further in.
    const int64_t pop = int64_t{end} - (shift + 1) - 2 * static_cast<int64_t>(item);
    if (CodeAt(pop) == kActionPop && isStoreOf(pop - 1, static_cast<uint8_t>(returnRegister))) {
        entry.returnStore = 1;
        entry.returnStoreOffset = static_cast<int32_t>(RecordAt(pop - 1)->offset);
    }
}

int32_t ActionDecompiler::WalkWith(int32_t i) {
    const DecodedAction& r = m_records[static_cast<size_t>(i)];
    // The first 16-bit payload value is the body size, counted after the three-byte header and the
    // payload; e.g. offset 100, payload 2, size 20 ends at 125.
    const int64_t end = int64_t{r.offset} + 3 + r.payloadLength + (r.payloadLength >= 2 ? PayloadU16(r, 0) : 0);
    int32_t close = FindRecordAtOffset(m_records, end, int64_t{i} + 1);
    if (close < 0) close = i + 1;
    m_pBlockEnds.push_back({close, kBlockEndWith});
    EmitAction(ActionEvent::With());
    return i + 1;
}

int32_t ActionDecompiler::WalkTry(int32_t i) {
    const DecodedAction& r = m_records[static_cast<size_t>(i)];
    // Bytes past the payload read as 0, so a short payload gives parts of size zero.
    auto within = [this, &r](size_t k) -> uint32_t { return k < r.payloadLength ? PayloadByte(r, k) : 0; };
    auto size = [&](size_t k) { return within(k) | (within(k + 1) << 8); };
    TryContextEntry entry;
    entry.flags = static_cast<uint8_t>(within(0));
    const int64_t next = int64_t{r.offset} + 3 + r.payloadLength;
    // Each part ends where the previous one ends plus its size. E.g. offset 50, payload 8 and
    // sizes 10, 0, 6 give next 61, tryEnd 71, catchEnd 71 (no catch) and finallyEnd 77.
    const int64_t tryEnd = next + size(1);
    const int64_t catchEnd = tryEnd + size(3);
    const int64_t finallyEnd = catchEnd + size(5);
    entry.tryEnd = static_cast<int32_t>(tryEnd);
    entry.catchEnd = static_cast<int32_t>(catchEnd);
    entry.finallyEnd = static_cast<int32_t>(finallyEnd);
    // From byte 7 comes the catch name, or in register mode the register byte; only a name is cut
    // at its first NUL.
    for (size_t k = 7; k < r.payloadLength; ++k) entry.catchName += static_cast<char>(PayloadByte(r, k));
    if ((entry.flags & kTryCatchInRegister) == 0) {
        entry.catchName = entry.catchName.substr(0, entry.catchName.find('\0'));
    }
    auto recordAt = [&](int64_t offset) {
        const int32_t k = FindRecordAtOffset(m_records, offset, int64_t{i} + 1);
        return k < 0 ? i + 1 : k;
    };
    // Ends are queued finally, catch, try; an offset with no record falls back to record i + 1.
    m_pBlockEnds.push_back({recordAt(finallyEnd), kBlockEndStatement});
    m_pBlockEnds.push_back({recordAt(catchEnd), kBlockEndCatch});
    m_pBlockEnds.push_back({recordAt(tryEnd), kBlockEndTry});
    m_TryContext.push_back(std::move(entry));
    EmitAction(ActionEvent::Action(kTryBegin));
    return i + 1;
}

std::string ActionDecompiler::CatchRegisterName(uint8_t reg) {
    std::string& name = m_RegisterNameTable[reg];
    // An unnamed register gets a variable name stored in the table, so later reads of that
    // register share it.
    if (name.empty()) name = RegisterVariableName(reg);
    return name;
}

// The function literal of a register store has ended at record i, the StoreRegister: its text
// becomes the statement, the register takes the name it was assigned to, the store and its Pop
// are done.
void ActionDecompiler::CloseRegisterLiteral(int32_t i) {
    const RegisterTarget target = RegisterLiteralTarget(i);
    if (target.name.empty()) return;
    FlushFunctionLiteralText();
    m_RegisterNameTable[PayloadByte(m_records[static_cast<size_t>(i)], 0)] = target.name;
    ConsumeRecord(i);
    ConsumeRecord(i + 1);
}


// Closes one part of the innermost try at record i; returns where the walk goes on.
int32_t ActionDecompiler::CloseTryPart(int32_t i, int32_t kind) {
    // With no try open, a clause end is closed as a try end and every other kind is closed as it
    // is.
    if (m_TryContext.empty()) {
        EmitAction(ActionEvent::BlockEnd(kind == kBlockEndClause ? kBlockEndTry : kind));
        return i;
    }
    TryContextEntry& t = m_TryContext.back();
    // Equal ends mean a part of size zero: no catch when catchEnd equals tryEnd, and no finally
    // when finallyEnd equals catchEnd.
    const bool hasCatch = t.catchEnd != t.tryEnd;
    const bool hasFinally = t.finallyEnd != t.catchEnd;
    if (kind == kBlockEndTry || kind == kBlockEndClause) {
        EmitAction(ActionEvent::BlockEnd(kBlockEndTry));
        if (!hasCatch) return i;
        const bool inRegister = (t.flags & kTryCatchInRegister) != 0;
        // In register mode the first catch byte is the register; 0, or no byte, sends the walk to
        // look for typed catch clauses in the following records.
        const uint8_t reg = inRegister && !t.catchName.empty() ? static_cast<uint8_t>(t.catchName[0]) : 0;
        if (!inRegister) {
            EmitAction(ActionEvent::CatchRegister(t.catchName));
            return i;
        }
        if (reg != 0) {
            EmitAction(ActionEvent::CatchRegister(CatchRegisterName(reg)));
            return i;
        }
        const int32_t reached = WalkTypedCatch(i, kind == kBlockEndClause);
        if (reached >= 0) return reached;
        // When no typed clause is found, only a try end, not a clause end, names register 0 as the
        // catch variable.
        if (kind == kBlockEndTry) EmitAction(ActionEvent::CatchRegister(CatchRegisterName(0)));
        return i;
    }
    if (kind == kBlockEndCatch) {
        if (hasCatch) EmitAction(ActionEvent::BlockEnd(kBlockEndCatch));
        if (hasFinally) EmitAction(ActionEvent::Action(kFinally));
        return i;
    }
    // The statement end closes the whole try and drops its context, so later parts act on the
    // enclosing try.
    EmitAction(hasFinally ? ActionEvent::BlockEnd(kBlockEndStatement) : ActionEvent::Action(kTryWithoutFinally));
    m_TryContext.pop_back();
    return i;
}

// A typed catch clause at record i: the walk's next record when one is recognised or the
// rethrow is consumed, else -1 (the walk goes on where it was).
int32_t ActionDecompiler::WalkTypedCatch(int32_t i, bool afterClause) {
    // The clause is recognised as GetVariable, Push register, CastOp, PushDuplicate, a one-byte
    // Push, Equals2 and If. Then come the variable's Push, StackSwap and DefineLocal. After a
    // clause, a Push then Throw that ends less than 7 bytes before catchEnd is consumed and ends
    // the chain.
    const TryContextEntry& t = m_TryContext.back();
    int32_t k = i;
    // A record already consumed at the previous clause's end is stepped over.
    if (afterClause && CodeAt(k) == kConsumedActionCode) ++k;
    const DecodedAction* first = RecordAt(k);
    if (afterClause && first && first->code == kActionPush && first->payloadLength == 2 &&
        int64_t{t.catchEnd} - int64_t{first->offset} < 7 && CodeAt(int64_t{k} + 1) == kActionThrow) {
        ConsumeRecord(k);
        ConsumeRecord(k + 1);
        return k + 2;
    }
    auto itemText = [this](const DecodedAction& push) -> std::string {
        const uint8_t type = PayloadByte(push, 0);
        // Item types 8 and 9 index the constant pool by one or two bytes, and the stored constant
        // loses its first and last characters. Type 0 is inline text, and any other type or an
        // index out of range gives an empty name.
        if (type == 8 || type == 9) {
            const size_t index = type == 8 ? PayloadByte(push, 1) : PayloadU16(push, 1);
            if (index >= m_apszConstants.size()) return {};
            const std::string& constant = m_apszConstants[index];
            return constant.size() >= 2 ? constant.substr(1, constant.size() - 2) : std::string();
        }
        return type == 0 ? PayloadText(push, 1) : std::string();
    };
    std::string typeName;
    if (!first || first->code != kActionPush || int64_t{t.catchEnd} - int64_t{first->offset} <= 7) return -1;
    typeName = itemText(*first);
    ++k;
    const DecodedAction* reg = RecordAt(int64_t{k} + 1);
    const DecodedAction* test = RecordAt(int64_t{k} + 6);
    const DecodedAction* one = RecordAt(int64_t{k} + 4);
    if (CodeAt(k) != kActionGetVariable || !reg || reg->code != kActionPush || reg->payloadLength != 2 ||
        PayloadByte(*reg, 0) != kPushTypeRegister || CodeAt(int64_t{k} + 2) != kActionCastOp ||
        CodeAt(int64_t{k} + 3) != kActionPushDuplicate || !one || one->code != kActionPush || one->payloadLength != 1 ||
        CodeAt(int64_t{k} + 5) != kActionEquals2 || !test || test->code != kActionIf) {
        return -1;
    }
    // The If's target ends the clause body; its Pop, if any, is consumed and a Clause block end is
    // queued there.
    int32_t clauseEnd = FindRecordAtOffset(m_records, test->target, int64_t{k} + 7);
    if (clauseEnd < 0) clauseEnd = k + 7;
    const DecodedAction* variable = RecordAt(int64_t{k} + 7);
    if (!variable || variable->code != kActionPush || CodeAt(int64_t{k} + 8) != kActionStackSwap ||
        CodeAt(int64_t{k} + 9) != kActionDefineLocal) {
        return -1;
    }
    const std::string variableName = itemText(*variable);
    if (CodeAt(clauseEnd) == kActionPop) ConsumeRecord(clauseEnd);
    // The walk resumes after DefineLocal, at the first record of the clause body.
    k += 10;
    m_pBlockEnds.push_back({clauseEnd, kBlockEndClause});
    EmitAction(ActionEvent::CatchVariable(variableName, typeName));
    return k;
}

int32_t ActionDecompiler::WalkSetTarget(int32_t i) {
    const std::string name = PayloadText(m_records[static_cast<size_t>(i)], 0);
    // An empty name closes the open tell-target. A new name while one is open first emits an empty
    // target to close it, and both cases then emit the name's events.
    if (name.empty()) {
        m_bTellTargetOpen = false;
    } else {
        if (m_bTellTargetOpen) {
            EmitAction(ActionEvent::Constant({}));
            EmitAction(ActionEvent::TellTarget({}));
        }
        m_bTellTargetOpen = true;
    }
    EmitAction(ActionEvent::Constant(name));
    EmitAction(ActionEvent::TellTarget(name));
    return i + 1;
}

int32_t ActionDecompiler::WalkFrameAction(int32_t i) {
    const DecodedAction& r = m_records[static_cast<size_t>(i)];
    // Bytes past the payload read as 0 for every frame action.
    auto within = [this, &r](size_t k) -> int32_t { return k < r.payloadLength ? PayloadByte(r, k) : 0; };
    auto pushFrameLoaded = [&](int32_t skip) {
        m_pBlockEnds.push_back({static_cast<int32_t>(std::min<int64_t>(int64_t{i} + 1 + skip, INT32_MAX)),
                                kBlockEndFrameLoaded});
    };
    switch (r.code) {
        case kActionGotoFrame: {
            int32_t frame = within(0) | (within(1) << 8);
            int32_t next = i + 1;
            // A following Play merges into the jump: the frame is offset by kPlayAfterJump and the
            // Play record is skipped. The frame is emitted one-based, e.g. a payload frame of 4
            // gives 5.
            if (CodeAt(int64_t{i} + 1) == kActionPlay) {
                frame += kPlayAfterJump;
                next = i + 2;
            }
            EmitAction(ActionEvent::GoToFrame(frame + 1));
            return next;
        }
        case kActionGotoFrame2: {
            // The scene bias counts the frames of the scenes before: the FLA has one timeline.
            const int32_t bias = (within(0) & 2) != 0 ? within(1) | (within(2) << 8) : 0;
            EmitAction(ActionEvent::GoToFrame2((within(0) & 1) != 0, bias));
            return i + 1;
        }
        case kActionGoToLabel: {
            std::string label = PayloadText(r, 0);
            EmitAction(ActionEvent::Constant(label));
            int32_t next = i + 1;
            // The label's constant is emitted before kPlayLabelSuffix is appended, so only the
            // GoToLabel event carries the suffix.
            if (CodeAt(int64_t{i} + 1) == kActionPlay) {
                label += kPlayLabelSuffix;
                next = i + 2;
            }
            EmitAction(ActionEvent::GoToLabel(label));
            return next;
        }
        case kActionGetUrl: {
            const std::string url = PayloadText(r, 0);
            // The second string starts after the URL's NUL, clamped to payloadLength, so a missing
            // second string reads as empty.
            const size_t second = std::min<size_t>(url.size() + 1, r.payloadLength);
            EmitAction(ActionEvent::GetUrl(url, PayloadText(r, second)));
            return i + 1;
        }
        case kActionGetUrl2: EmitAction(ActionEvent::GetUrl2(within(0))); return i + 1;
        case kActionWaitForFrame: {
            // skip counts the records the frame-loaded block covers; its end is queued at i + 1 +
            // skip, capped at INT32_MAX, e.g. skip 3 at record 10 ends at 14.
            const int32_t skip = within(2);
            EmitAction(ActionEvent::WaitForFrame(within(0) | (within(1) << 8), skip));
            pushFrameLoaded(skip);
            return i + 1;
        }
        case kActionWaitForFrame2: {
            const int32_t skip = within(0);
            EmitAction(ActionEvent::WaitForFrame2(skip));
            pushFrameLoaded(skip);
            return i + 1;
        }
        default: return i + 1;
    }
}

}  // namespace tarq
