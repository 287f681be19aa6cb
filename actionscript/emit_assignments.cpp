// The emitter's assignments: set variable, set member, set property, increments and compound
// assignments, the component parameters they record, and the text mode's try codes.
#include <algorithm>
#include <array>
#include <cstring>

#include "actionscript/decompiler.h"
#include "actionscript/literals.h"
#include "actionscript/statement_record.h"
#include "actionscript/token_shapes.h"
#include "actionscript/walk_lines.h"

namespace tarq {

namespace {

constexpr std::string_view kAntiHackerComment = "//followed by SetVariable... probably anti-hacker-code";
constexpr std::string_view kAssign = " = ";
constexpr uint16_t kParamArray = 2;
constexpr uint16_t kParamObject = 3;
constexpr uint16_t kParamString = 5;
constexpr uint16_t kParamValue = 6;
constexpr uint16_t kParamBoolean = 7;

// Where " = " follows the name at the text's start: after a quoted name's closing quote, else
// the first " = "; npos when there is none.
size_t NameAssignmentAt(std::string_view text) {
    size_t from = 0;
    if (text.starts_with('"')) {
        size_t k = 1;
        while (k < text.size() && text[k] != '"') k += text[k] == '\\' ? 2 : 1;
        if (k >= text.size()) return std::string_view::npos;
        from = k + 1;
        return text.substr(from).starts_with(kAssign) ? from : std::string_view::npos;
    }
    return text.find(kAssign, from);
}

// The text between a simple literal's quotes, or the text itself.
std::string WithoutSimpleQuotes(const std::string& text) {
    return IsPlainStringLiteral(text) ? text.substr(1, text.size() - 2) : text;
}

}  // namespace

// x = x + 1 reads x += 1; other operators (comparisons, && and ||) keep the long form.
std::string CompoundAssignment(const std::string& text) {
    std::string result = text;
    MakeCompoundAssignment(result);
    return result;
}

void MakeCompoundAssignment(std::string& text) {
    // Views, not copies: nearly every assignment passes here and most keep their long form.
    const std::string_view whole = text;
    const size_t at = whole.rfind(kAssign);
    if (at == std::string_view::npos) return;
    const std::string_view left = whole.substr(0, at);
    const std::string_view right = whole.substr(at + kAssign.size());
    if (left.empty() || right.size() <= left.size() || !right.starts_with(left) || right[left.size()] != ' ') {
        return;
    }
    const size_t opStart = left.size() + 1;
    const size_t opEnd = right.find(' ', opStart);
    if (opEnd == std::string_view::npos) return;
    const std::string_view op = right.substr(opStart, opEnd - opStart);
    static constexpr std::array<std::string_view, 11> kCompound = {"+", "-", "*", "/", "%", "<<",
                                                                   ">>", ">>>", "&", "|", "^"};
    if (std::find(kCompound.begin(), kCompound.end(), op) == kCompound.end()) return;
    const std::string_view value = right.substr(opEnd + 1);
    // x op= v means x = x op (v): only when op is the right side's top operator, that is when
    // everything else there binds tighter (x = x * 10 + d stays as it is).
    if (WeakestTopLevelPrecedence(value) <= BinaryOperatorPrecedence(op)) return;
    std::string compound;
    compound.reserve(left.size() + op.size() + value.size() + 3);
    compound.append(left).append(" ").append(op).append("= ").append(value);
    text = std::move(compound);
}

void ActionDecompiler::WriteFreeText(const std::string& text) {
    CountText(text.size());
    if (m_nTextMode == 0) {
        // Nearly every assignment ends here, as the fields of a free statement.
        AppendFreeStatement(text);
    } else {
        m_strScriptText.append(" ").append(text).append(";");
    }
    m_bInExpression = 0;
}

bool ActionDecompiler::FlushFunctionLiteralText() {
    if (m_nTextMode != 1) return false;
    AppendFreeStatement(m_strScriptText);
    m_nTextMode = 0;
    m_strScriptText.clear();
    m_bParenthesiseResult = 0;
    m_bInExpression = 0;
    return true;
}

int32_t ActionDecompiler::SetVariableLeadLength() const {
    if (m_apszTokens.empty() || m_apszTokens.front().starts_with('"')) return 0;
    int32_t lead = static_cast<int32_t>(std::min<size_t>(m_apszTokens.front().size(), INT32_MAX - 4));
    if (m_apszTokens.size() > 1 && (m_apszTokens[1] == " || " || m_apszTokens[1] == " && ")) lead += 4;
    return lead;
}

void ActionDecompiler::RecordComponentParameter(const std::string& name, const std::string& value) {
    PendingLiteral literal;
    literal.name = name;
    if (value == "[]") {
        literal.kind = kParamArray;
    } else if (value == "{}") {
        literal.kind = kParamObject;
        literal.pairFlag = 1;
    } else if (value == "true" || value == "false") {
        literal.kind = kParamBoolean;
        literal.values.push_back({value, {}});
    } else if (IsPlainStringLiteral(value)) {
        literal.kind = kParamString;
        literal.values.push_back({WithoutSimpleQuotes(value), {}});
    } else {
        literal.kind = kParamValue;
        literal.values.push_back({value, {}});
    }
    m_PendingLiterals.push_back(std::move(literal));
}

void ActionDecompiler::RecordComponentElement() {
    // Only an array or object parameter collects elements; init code also assigns to members
    // of other objects, which are no parameter.
    if (m_PendingLiterals.empty()) return;
    PendingLiteral& last = m_PendingLiterals.back();
    if (last.kind != kParamArray && last.kind != kParamObject) return;
    const std::string& key = m_apszTokens[1];
    const std::string& value = m_apszTokens[2];
    if (last.kind == kParamArray) {
        last.values.push_back({WithoutSimpleQuotes(value), {}});
    } else {
        last.values.push_back({WithoutSimpleQuotes(key), value});
    }
}

// The increment forms; op is "++" or "--". False when the stack has no form for them.
bool ActionDecompiler::EmitIncrementForm(int32_t a) {
    const std::string op = m_bIncrementPending ? "++" : "--";
    const size_t n = m_apszTokens.size();
    if (n == 2) {
        const std::string target = m_apszTokens[0];
        if (a == 1) {
            m_apszTokens[0] = op + target;
            m_apszTokens.pop_back();
        } else {
            m_apszTokens.clear();
            WriteFreeText(target + op);
        }
        return true;
    }
    if (n > 2) {
        // A value kept through a register is the new one (++x), even after a read of x.
        if (a != 1 && m_apszTokens[n - 1] == m_apszTokens[n - 2] && m_apszTokens[n - 2] == m_apszTokens[n - 3]) {
            m_apszTokens[n - 3] += op;
            m_apszTokens.resize(n - 2);
        } else if (m_apszTokens[n - 1] == m_apszTokens[n - 2]) {
            m_apszTokens[n - 2] = op + m_apszTokens[n - 2];
            m_apszTokens.pop_back();
        }
        return true;
    }
    return false;
}

// Steps shared by set variable and set member once " = " is joined: the statement, the value
// in an expression, or nothing while a conditional expression is being built.
void ActionDecompiler::FinishAssignment(int32_t a, bool computedName, bool member, int32_t lead) {
    if (g_bStoredValueReused) {
        if (!m_apszTokens.empty()) m_apszTokens.back() = "(" + m_apszTokens.back() + ")";
        return;
    }
    if (g_nConditionalDepth > 0 || m_apszTokens.empty()) return;
    const int32_t top = TokenCount() - 1;
    const int32_t t = FindOperandStartTwin(top);
    if (t == 0 || a != 0) {
        std::string text;
        int32_t memberLead = 0;
        const std::string& first = m_apszTokens[static_cast<size_t>(t)];
        const bool bracketed = a != 0 && t >= 2 && first.find(kAssign) != std::string::npos && !first.starts_with('(');
        const bool taken = t == top && !member && !bracketed;
        if (taken) {
            // One token is the whole statement: it is taken over, not copied.
            text = std::move(m_apszTokens[static_cast<size_t>(t)]);
        } else {
            size_t textSize = 0;
            for (int32_t k = t; k <= top; ++k) textSize += m_apszTokens[static_cast<size_t>(k)].size();
            text.reserve(textSize);
        }
        for (int32_t k = t; k <= top && !taken; ++k) {
            const std::string& token = m_apszTokens[static_cast<size_t>(k)];
            if (!member && a != 0 && k >= 2 && token.find(kAssign) != std::string::npos && !token.starts_with('(')) {
                text += "(" + token + ")";
            } else {
                text += token;
            }
            if (member && k > 0 && (token == " || " || token == " && ")) memberLead = static_cast<int32_t>(text.size());
        }
        m_apszTokens.resize(static_cast<size_t>(t));
        if (computedName && a == 0) {
            // A name that is computed or no identifier is set through set(), which takes it as text.
            const size_t at = NameAssignmentAt(text);
            if (at != std::string::npos) {
                std::string name = text.substr(0, at);
                StripEnclosingParentheses(name);
                WriteFreeText("set(" + name + ", " + text.substr(at + kAssign.size()) + ")");
            } else {
                WriteFreeText(text);
            }
        } else {
            MakeCompoundAssignment(text);
            if (a == 0) {
                WriteFreeText(text);
            } else {
                int32_t at = member ? memberLead : lead;
                if (t != 0) at = 0;
                at = std::clamp<int32_t>(at, 0, static_cast<int32_t>(text.size()));
                // Built by appending: an insert in front trips the optimiser's overlap warning.
                std::string bracketed;
                bracketed.reserve(text.size() + 2);
                bracketed.append(text, 0, static_cast<size_t>(at));
                bracketed += '(';
                bracketed.append(text, static_cast<size_t>(at), std::string::npos);
                bracketed += ')';
                InsertToken(bracketed, -1);
                m_bAssignmentPushed = 1;
            }
        }
    } else if (g_byPrevAction != kActionStoreRegister) {
        const std::string text = m_apszTokens.back();
        m_apszTokens.pop_back();
        WriteFreeText(text);
    }
}

void ActionDecompiler::EmitSetVariable(int32_t a, int32_t lead) {
    if (m_apszTokens.size() == 1) {
        const std::string text = m_apszTokens.front() + std::string(kAntiHackerComment);
        CountText(ComposedLineLength(FreeStatementFields(text)));
        AppendFreeStatement(text);
        m_apszTokens.clear();
        return;
    }
    if (FlushFunctionLiteralText() || m_apszTokens.empty()) return;
    // The common statement "name = value" of two lone tokens, joined straight into its text;
    // anything more than that takes the general walk below, which writes the same text for it.
    if (a == 0 && m_apszTokens.size() == 2 && m_nTextMode == 0 && !m_bIncrementPending && !m_bDecrementPending &&
        !m_bComponentMode && !m_bParenthesiseResult && m_owedOpenings.count == 0 && g_nConditionalDepth == 0 &&
        !g_bStoredValueReused) {
        const std::string& name = m_apszTokens[0];
        std::string& value = m_apszTokens[1];
        // A join this short has no binding worth remembering, so nothing else is touched.
        if (value != ")" && name.size() + value.size() + 1 < kShortestRememberedText && IsQuotedVariablePath(name)) {
            if (value.size() > 4 && value.front() == '(' && value.back() == ')') StripEnclosingParentheses(value);
            // Put together on the stack: the join is shorter than the remembered texts.
            const size_t nameSize = name.size() - 2;
            const size_t textSize = nameSize + kAssign.size() + value.size();
            std::array<char, kShortestRememberedText + 2> joined;
            std::memcpy(joined.data(), name.data() + 1, nameSize);
            std::memcpy(joined.data() + nameSize, kAssign.data(), kAssign.size());
            std::memcpy(joined.data() + nameSize + kAssign.size(), value.data(), value.size());
            const std::string_view text(joined.data(), textSize);
            // Only a value that starts with the name and a space may read as a compound form:
            // a value holding " = " never does, and without one the name is the left side.
            const bool mayCompound = value.size() > nameSize && value[nameSize] == ' ' &&
                                     value.compare(0, nameSize, name, 1, nameSize) == 0;
            m_apszTokens.clear();
            if (mayCompound) {
                std::string compound(text);
                MakeCompoundAssignment(compound);
                WriteFreeText(compound);
            } else {
                // What WriteFreeText does for it, without making a string of it first.
                CountText(textSize);
                AppendFreeStatement(text);
                m_bInExpression = 0;
            }
            m_bParenthesiseResult = 0;
            return;
        }
    }
    const int32_t top = TokenCount() - 1;
    const int32_t s = FindOperandStartTwin(top);
    bool computedName = true;
    if (s >= 1) {
        std::string& name = m_apszTokens[static_cast<size_t>(s - 1)];
        if (IsQuotedVariablePath(name)) {
            // Unquoted in place: no second text made for nearly every assignment.
            name.pop_back();
            name.erase(0, 1);
            computedName = false;
        }
    }
    if (m_bIncrementPending || m_bDecrementPending) {
        EmitIncrementForm(a);
        return;
    }
    if (m_bComponentMode && m_apszTokens.size() == 2) RecordComponentParameter(m_apszTokens[0], m_apszTokens[1]);
    ApplyOperator(kAssign);
    FinishAssignment(a, computedName, false, lead);
    m_bParenthesiseResult = 0;
}

void ActionDecompiler::EmitSetMember(int32_t a) {
    if (FlushFunctionLiteralText()) return;
    if (!m_apszTokens.empty() && m_apszTokens.front() == "(") {
        int depth = 0;
        for (size_t k = 0; k < m_apszTokens.size(); ++k) {
            if (m_apszTokens[k] == "(") ++depth;
            if (m_apszTokens[k] == ")" && --depth == 0) {
                m_apszTokens.erase(m_apszTokens.begin() + static_cast<std::ptrdiff_t>(k));
                m_apszTokens.erase(m_apszTokens.begin());
                break;
            }
        }
    }
    const int32_t top = TokenCount() - 1;
    if (top < 2) return;  // object, member and value are not all there
    const int32_t s = FindOperandStartTwin(top);
    if (s < 2) return;
    if (m_bComponentMode && m_apszTokens.size() == 3) RecordComponentElement();
    // A one-character member (o[i], a[0]) is bracketed here too, so the statement is one text.
    const std::string member = m_apszTokens[static_cast<size_t>(s - 1)];
    std::string& object = m_apszTokens[static_cast<size_t>(s - 2)];
    if (member.size() > 1 && IsPlainMemberName(member)) {
        object += '.';
        object.append(member, 1, member.size() - 2);
    } else {
        object += '[';
        object += member;
        object += ']';
    }
    RemoveToken(s - 1);
    if (m_bIncrementPending || m_bDecrementPending) {
        EmitIncrementForm(a);
        return;
    }
    ApplyOperator(kAssign);
    FinishAssignment(a, false, true, 0);
    m_bParenthesiseResult = 0;
}

void ActionDecompiler::EmitSetProperty(int32_t a) {
    const int32_t top = TokenCount() - 1;
    if (top < 2) return;  // fewer than the three operands
    if (a == 0 && !m_bInExpression && g_nConditionalDepth == 0 && !g_bStoredValueReused) {
        const int32_t valueStart = FindOperandStartTwin(top);
        if (valueStart < 2) return;
        const int32_t indexStart = FindOperandStartTwin(valueStart - 1);
        if (indexStart < 1) return;
        const int32_t targetStart = FindOperandStartTwin(indexStart - 1);
        const bool indexSingle = indexStart == valueStart - 1;
        const bool targetSingle = targetStart == indexStart - 1;
        const bool valueSingle = valueStart == top;
        std::string value = CollectOperand(valueStart);
        const std::string index = CollectOperand(indexStart);
        std::string target = CollectOperand(targetStart);
        if (target.starts_with('(') && std::count(target.begin(), target.end(), '(') >
                                           std::count(target.begin(), target.end(), ')')) {
            target.erase(0, 1);
            int depth = 0;
            for (size_t k = 0; k < value.size(); ++k) {
                if (value[k] == '(') ++depth;
                if (value[k] == ')' && depth-- == 0) {
                    value.erase(k, 1);
                    break;
                }
            }
        }
        std::string name;
        AppendPropertyName(name, index);
        if (target == "\"\"" && !name.empty()) {
            WriteFreeText(name + " = " + value);
        } else if (IsIntegerLiteral(index) && !name.empty()) {
            StatementRecord record;
            record.id = kStmtSetProperty;
            record.p2 = static_cast<uint32_t>(ParseIntegerLiteral(index));
            record.texts[0] = value;
            record.texts[1] = target;
            record.flags[0] = valueSingle && IsPlainStringLiteral(value) ? 0 : 1;
            record.flags[1] = targetSingle && indexSingle && IsPlainStringLiteral(target) ? 0 : 1;
            WriteStatement(record, " setProperty(" + target + ", " + name + ", " + value + ");");
        } else {
            // An index computed at run time has no property field: the call is kept as text.
            WriteFreeText("setProperty(" + target + ", " + index + ", " + value + ")");
        }
        m_bParenthesiseResult = 0;
        return;
    }
    m_bInExpression = a != 0 || g_nConditionalDepth > 0 || g_bStoredValueReused ? 1 : 0;
    const std::string value = CollectOperand(FindOperandStartTwin(top));
    if (m_apszTokens.empty() || !IsIntegerLiteral(m_apszTokens.back())) return;
    std::string name;
    AppendPropertyName(name, m_apszTokens.back());
    m_apszTokens.pop_back();
    std::string text;
    if (m_apszTokens.size() == 1 && m_apszTokens.front() == "\"\"") {
        m_apszTokens.clear();
        text = name + " = " + value;
    } else {
        const std::string target =
            m_apszTokens.empty() ? std::string() : CollectOperand(FindOperandStartTwin(TokenCount() - 1));
        text = "eval(" + target + ")." + name + " = " + value;
    }
    if (m_bInExpression == 0) {
        WriteFreeText(text);
        return;
    }
    InsertToken(g_bStoredValueReused ? "(" + text + ")" : text, -1);
    if (g_nConditionalDepth > 0 || g_bStoredValueReused) m_bInExpression = 0;
}

void ActionDecompiler::EmitTextModeCode(int32_t code, const std::string& s1, const std::string& s2) {
    if (code == kTryWithoutFinally) {
        if (m_nTextMode == 0 && !m_strScriptText.empty()) {
            AppendFreeStatement(m_strScriptText);
            m_strScriptText.clear();
        }
        return;
    }
    m_nTextMode = m_nTextMode <= 0 ? 2 : m_nTextMode + 1;
    std::string text;
    switch (code) {
        case kTryBegin: text = m_strScriptText.empty() ? "try {" : " try {"; break;
        case kCatchRegister: text = " catch ( " + s1 + " ) {"; break;
        case kCatchVariable: text = " catch ( " + s1 + ":" + s2 + " ) {"; break;
        case kFinally: text = m_strScriptText.empty() ? " finally {" : "  finally {"; break;
        default: break;
    }
    CountText(text.size());
    m_strScriptText += text;
}

}  // namespace tarq
