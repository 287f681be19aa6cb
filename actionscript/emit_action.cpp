#include <algorithm>

#include "actionscript/action_event.h"
#include "actionscript/decompiler.h"
#include "actionscript/literals.h"
#include "actionscript/token_shapes.h"

namespace tarq {

namespace {

// The EmitterCode values from kTryBegin through kTryWithoutFinally form one range, so the dispatch
// needs only a bounds test.
constexpr int32_t kTextModeFirst = kTryBegin;  // try, catch, finally and the end of a try
constexpr int32_t kTextModeLast = kTryWithoutFinally;
// When this string is the top operand of a BitXor, the XOR is written as ~ applied to the operand
// below it.
constexpr std::string_view kComplementMask = "4294967295";

}  // namespace

void ActionDecompiler::EmitAction(const ActionEvent& event) {
    EmitActionWithTexts(event.kind, event.code, event.a, event.b, event.s1, event.s2);
}

void ActionDecompiler::EmitActionWithTexts(int32_t kind, int32_t code, int32_t a, int32_t b, const std::string& s1,
                                           const std::string& s2) {
    // The lead is measured at the start of the call, before the record-line check can reset
    // m_bAssignmentPushed.
    const int32_t lead = kind == kEventAction && code == kActionSetVariable ? SetVariableLeadLength() : 0;
    // m_bAssignmentPushed lasts only as long as one record line; the first event of a new line
    // clears it.
    if (m_nLastRecordLineSeen != m_RecordBuffer.m_nRecordLines) {
        m_nLastRecordLineSeen = m_RecordBuffer.m_nRecordLines;
        m_bAssignmentPushed = 0;
    }
    if (kind != kEventAction) {
        EmitEvent(kind, code, a, b, s1, s2);
    } else {
        if (code == kActionPush) {
            // A push announces its values and emits nothing itself; it only ends what is pending.
        } else if (code == kBlockEndLiteral) {
            EmitFunctionLiteralEnd();
        } else if (code == kActionSetVariable) {
            EmitSetVariable(a, lead);
        } else if (code == kActionSetMember) {
            EmitSetMember(a);
        } else if (code == kActionSetProperty) {
            EmitSetProperty(a);
        } else if (code >= kTextModeFirst && code <= kTextModeLast) {
            EmitTextModeCode(code, s1, s2);
        } else if (!EmitOperatorAction(code) && !EmitConditionAction(code, a, b) && !EmitCallAction(code)) {
            EmitStatementAction(code, a);
        }
        // A StoreRegister, Increment or Decrement keeps the pending increment and decrement flags
        // for the action that follows; any other action drops them.
        if (code != kActionStoreRegister && code != kActionIncrement && code != kActionDecrement) {
            m_bIncrementPending = 0;
            m_bDecrementPending = 0;
        }
        // Flags set by joinWrapped apply only within the ApplyOperator call of the same action.
        m_bParenthesiseResult = 0;
    }
    g_bStoredValueReused = 0;
}

void ActionDecompiler::EmitFunctionLiteralEnd() {
    // A closed frame marks a function literal. Its text, cut from the script text, becomes one
    // operand between the tokens saved when it opened and the tokens pushed since then.
    if (!m_LiteralFrames.empty() && m_LiteralFrames.back().closed) {
        LiteralFrame frame = std::move(m_LiteralFrames.back());
        m_LiteralFrames.pop_back();
        const size_t start = std::min(frame.textStart, m_strScriptText.size());
        std::string text = m_strScriptText.substr(start);
        m_strScriptText.resize(start);
        // The space that parted it from the text before goes with it.
        if (frame.spaced && start == frame.textStart && !m_strScriptText.empty()) m_strScriptText.pop_back();
        m_nTextMode = frame.levelBefore;
        std::vector<std::string> above = std::move(m_apszTokens);
        m_apszTokens = std::move(m_apszSavedTokens);
        m_apszTokens.push_back(std::move(text));
        for (std::string& token : above) m_apszTokens.push_back(std::move(token));
        m_apszSavedTokens = std::move(frame.enclosingSaved);
        g_nConditionalDepth = frame.conditionalDepth;
        m_aPendingBranches = std::move(frame.pendingBranches);
        m_nPendingBranches = static_cast<uint32_t>(m_aPendingBranches.size());
        return;
    }
    // Outside a literal, this applies only in text mode 1. The script text becomes a token at
    // position 0, and the saved tokens are inserted at position 0 from last to first.
    if (m_nTextMode != 1) return;
    InsertToken(m_strScriptText, 0);
    m_nTextMode = 0;
    m_strScriptText.clear();
    for (auto it = m_apszSavedTokens.rbegin(); it != m_apszSavedTokens.rend(); ++it) InsertToken(*it, 0);
    ClearSavedTokens();
}

bool ActionDecompiler::EmitOperatorAction(int32_t code) {
    // Used for operators whose result must be grouped when it is used later, such as + - and or
    // and the bit operators.
    auto joinWrapped = [this](std::string_view op) {
        m_bParenthesiseResult = 1;
        ApplyOperator(op);
    };
    auto decideAndJoin = [this](std::string_view op) {
        // Returns false on an empty stack, so Modulo skips EncloseTopOperand when there was
        // nothing to join.
        if (m_apszTokens.empty()) return false;  // nothing to decide on or join
        DecideParentheses();
        ApplyOperator(op);
        return true;
    };
    auto wrapTop = [this](std::string_view before, std::string_view after) {
        if (m_apszTokens.empty()) return;
        std::string& top = m_apszTokens.back();
        top = std::string(before) + top + std::string(after);
    };
    switch (code) {
        case kActionGetVariable: EmitGetVariable(); return true;
        case kActionGetProperty: EmitGetProperty(); return true;
        case kActionGetMember: EmitGetMember(); return true;
        case kActionAdd: joinWrapped(" + "); return true;
        case kActionSubtract: joinWrapped(" - "); return true;
        case kActionMultiply: decideAndJoin(" * "); return true;
        case kActionDivide: decideAndJoin(" / "); return true;
        case kActionAnd: joinWrapped(" and "); return true;
        case kActionOr: joinWrapped(" or "); return true;
        case kActionRandomNumber: wrapTop("random(", ")"); return true;
        case kActionToNumber: wrapTop("Number(", ")"); return true;
        case kActionToString: wrapTop("String(", ")"); return true;
        case kActionGetTime: InsertToken("getTimer()", -1); return true;
        case kActionTypeOf: wrapTop("typeof(", ")"); return true;
        case kActionTargetPath: wrapTop("targetPath(", ")"); return true;
        case kActionPushDuplicate: return true;  // the duplicate is not shown
        case kActionStackSwap: SwapTopOperands(); return true;
        case kActionCastOp:
            // CastOp: the type below, the object on top; the cast is a value.
            if (m_apszTokens.size() >= 2 && IsLoneOperand(m_apszTokens.back()) &&
                IsLoneOperand(m_apszTokens[m_apszTokens.size() - 2])) {
                std::string object = std::move(m_apszTokens.back());
                m_apszTokens.pop_back();
                std::string& type = m_apszTokens.back();
                if (IsPlainStringLiteral(type)) type = Unquoted(type);
                type.append("(").append(object).append(")");
            }
            return true;
        case kActionBitAnd: joinWrapped(" & "); return true;
        case kActionBitOr: joinWrapped(" | "); return true;
        case kActionBitXor:
            if (!m_apszTokens.empty() && m_apszTokens.back() == kComplementMask) {
                // With the mask as the only token there is no operand to complement, so the action
                // writes nothing.
                if (m_apszTokens.size() < 2) return true;
                m_apszTokens.pop_back();
                std::string& operand = m_apszTokens.back();
                // ~ binds tighter than any binary operator: ~(x * y), not ~x * y.
                operand = OperandPrecedence(operand) < kNoTopLevelOperator ? "~(" + operand + ")" : "~" + operand;
            } else {
                joinWrapped(" ^ ");
            }
            return true;
        case kActionBitLShift: joinWrapped(" << "); return true;
        case kActionBitRShift: joinWrapped(" >> "); return true;
        case kActionBitURShift: joinWrapped(" >>> "); return true;
        case kActionModulo:
            if (decideAndJoin(" % ")) EncloseTopOperand();
            return true;
        case kActionInstanceOf: decideAndJoin(" instanceof "); return true;
        case kActionAdd2: joinWrapped(" + "); return true;
        case kActionStringAdd: joinWrapped(" add "); return true;
        default: return false;
    }
}

// Parentheses, binary operator tokens and any token that begins with a space count as flat pieces
// of an expression rather than finished operands.
bool ActionDecompiler::IsLoneOperand(const std::string& token) {
    return !token.empty() && token != "(" && token != ")" && !IsBinaryOperatorToken(token) &&
           !token.starts_with(' ');
}

void ActionDecompiler::SwapTopOperands() {
    const size_t n = m_apszTokens.size();
    // Swapping is done only when both top tokens are whole operands; a flat expression is left in
    // order.
    if (n < 2 || !IsLoneOperand(m_apszTokens[n - 1]) || !IsLoneOperand(m_apszTokens[n - 2])) return;
    std::swap(m_apszTokens[n - 1], m_apszTokens[n - 2]);
}

void ActionDecompiler::EmitGetVariable() {
    if (m_apszTokens.empty()) return;
    std::string& top = m_apszTokens.back();
    // A quoted name becomes a bare reference when IsVariablePath accepts its text. For example,
    // "a.b" becomes a.b, and any other name is kept quoted inside eval().
    if (top.size() > 1 && IsPlainStringLiteral(top)) {
        // A name that is no identifier path is read through eval(), which takes it as text.
        if (IsVariablePath(Unquoted(top))) {
            top = top.substr(1, top.size() - 2);
        } else {
            top = "eval(" + top + ")";
        }
        return;
    }
    // A computed name is gathered from the tokens that make up the last operand and read through
    // eval().
    const std::string operand = CollectOperand(FindOperandStartTwin(TokenCount() - 1));
    InsertToken("eval(" + operand + ")", -1);
}

void ActionDecompiler::EmitGetProperty() {
    const int32_t count = TokenCount();
    if (count < 2) return;
    const int32_t index = count - 1;
    int32_t start = FindOperandStartTwin(index - 1);
    for (int32_t i = start; i < index; ++i) {
        const std::string& token = m_apszTokens[static_cast<size_t>(i)];
        // The target starts after the last ? or : operator token, so only the final branch of a
        // conditional is used as the target.
        if (token == " ? " || token == " : ") start = i + 1;
    }
    if (start >= index) return;  // the target was nothing but conditional operators
    std::string target;
    for (int32_t i = start; i < index; ++i) target += m_apszTokens[static_cast<size_t>(i)];
    std::string property;
    AppendPropertyName(property, m_apszTokens[static_cast<size_t>(index)]);

    std::string result;
    const bool endsWithEmptyString = target.size() >= 2 && target.ends_with("\"\"");
    // An empty quoted target, or one shorter than 3 characters, leaves only the property. A longer
    // target ending in "" loses those two characters and is joined directly to the property. Any
    // other target is written as getProperty(target, property).
    if (target.size() > 1 && !endsWithEmptyString) {
        result = "getProperty(" + target + ", " + property + ")";
    } else if (target == "\"\"" || target.size() < 3) {
        result = property;
    } else {
        result = target.substr(0, target.size() - 2) + property;
    }
    // The target's tokens and the property token are replaced by the single result token at start.
    m_apszTokens.erase(m_apszTokens.begin() + start + 1, m_apszTokens.end());
    m_apszTokens[static_cast<size_t>(start)] = std::move(result);
}

void ActionDecompiler::EmitGetMember() {
    const int32_t count = TokenCount();
    if (count < 2) return;
    const std::string member = m_apszTokens.back();
    std::string& object = m_apszTokens[static_cast<size_t>(count - 2)];
    // A token with spaces at both ends, such as " + ", marks the object slot as an operator token.
    // In that case the member is the right-hand side of a flat expression.
    const bool objectIsOperator = object.size() >= 3 && object.front() == ' ' && object.back() == ' ';
    if (!objectIsOperator && !IsLoneOperand(object)) {
        // A flat piece ("(", ")", an operator token) is no object of its own: left as it is.
    } else if (!objectIsOperator) {
        object = ReceiverText(object);
    }
    if (IsPlainStringLiteral(member)) {
        // For example, _root with member "mc" is joined by a dot when IsPlainMemberName accepts
        // mc. A name it rejects is written as _root["my mc"].
        object += IsPlainMemberName(member) ? Joined(".", Unquoted(member)) : "[" + member + "]";
        m_apszTokens.pop_back();
        return;
    }
    if (!objectIsOperator) {
        object += "[" + member + "]";
        m_apszTokens.pop_back();
        return;
    }
    // The member is a flat expression: bracket it where it lies instead of joining it.
    m_apszTokens.back() += "]";
    // The opening bracket goes before the member's first token. It is merged into the token just
    // before that, or prefixed to the first token when the member starts the stack.
    const int32_t start = FindOperandStartTwin(count - 1);
    if (start == 0) {
        m_apszTokens.front() = "[" + m_apszTokens.front();
    } else {
        std::string& receiver = m_apszTokens[static_cast<size_t>(start - 1)];
        receiver += "[" + m_apszTokens[static_cast<size_t>(start)];
        RemoveToken(start);
    }
}

}  // namespace tarq
