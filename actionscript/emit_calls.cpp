// The emitter's calls and constructors: function and method calls, new, array and object
// literals and the built-in string functions. Each pushes one token; nothing is written.
#include <algorithm>

#include "actionscript/decompiler.h"
#include "actionscript/literals.h"
#include "actionscript/token_shapes.h"

namespace tarq {

namespace {

// An empty argument slot, as left behind when fewer operands were on the stack than the argument
// count asked for.
constexpr std::string_view kEmptyArgument = ", )";

// Removes the ")" of every ", )" and the "(" that it closed.
void RepairArgumentList(std::string& text) {
    // Counts the ")" met while walking back, so that only the "(" opening the list around ", )" is
    // removed.
    int depth = 1;
    size_t from = 0;
    while (true) {
        const size_t p = text.find(kEmptyArgument, from);
        if (p == std::string::npos) return;
        // p + 2 is the ")" of ", )"; the "(" is then sought before p.
        text.erase(p + 2, 1);
        size_t removed = p;
        for (size_t k = p; k-- > 0;) {
            if (text[k] == ')') {
                ++depth;
            } else if (text[k] == '(' && --depth == 0) {
                text.erase(k, 1);
                removed = k;
                break;
            }
        }
        // The search resumes a little before the last erasure, because each erasure shifts the
        // text that follows it.
        from = removed > 3 ? removed - 3 : 0;
    }
}

// A count from a token, never below 0 and never above the tokens that are left.
int32_t ClampedCount(std::string_view token, size_t tokensLeft) {
    // With 3 tokens left, a count of 5 gives 3 and -2 gives 0, so the loops below that pop a token
    // per count never run past the stack.
    const int64_t count = ParseIntegerLiteral(token);
    return static_cast<int32_t>(std::clamp<int64_t>(count, 0, static_cast<int64_t>(tokensLeft)));
}

std::string MemberCall(const std::string& object, const std::string& member, bool dotted) {
    // A plain member name is joined with a dot once unquoted; any other member keeps its text
    // inside brackets.
    return object + (dotted ? Joined(".", Unquoted(member)) : "[" + member + "]") + "(";
}

}  // namespace

// Returns false for a code that is no call, constructor or string function, and leaves the stack
// untouched then.
bool ActionDecompiler::EmitCallAction(int32_t code) {
    // Replaces the top operand with name(operand), for instance "s" becomes length("s").
    auto stringFunction = [this](std::string_view name) {
        if (m_apszTokens.empty()) return;
        const std::string x = TakeTopOperand();
        InsertToken(std::string(name) + "(" + x + ")", -1);
        m_bParenthesiseResult = 0;
    };
    switch (code) {
        case kActionCallFunction: EmitCallFunction(); return true;
        case kActionCallMethod: EmitCallMethod(); return true;
        case kActionNewMethod: EmitNewMethod(); return true;
        case kActionNewObject: EmitNewObject(); return true;
        case kActionInitArray: EmitInitArray(); return true;
        case kActionInitObject: EmitInitObject(); return true;
        case kActionStringLength: stringFunction("length"); return true;
        case kActionToInteger: stringFunction("int"); return true;
        case kActionMbStringLength: stringFunction("mblength"); return true;
        case kActionCharToAscii: stringFunction("ord"); return true;
        case kActionAsciiToChar: stringFunction("chr"); return true;
        case kActionMbCharToAscii: stringFunction("mbord"); return true;
        case kActionMbAsciiToChar: stringFunction("mbchr"); return true;
        case kActionStringExtract: EmitStringExtract("substring"); return true;
        case kActionMbStringExtract: EmitStringExtract("mbsubstring"); return true;
        default: return false;
    }
}

// Works only when the top three tokens are the argument, the count "1" and the name, so the
// argument is the call's only operand.
bool ActionDecompiler::CallIntoArgument() {
    // One long argument, alone on top under its count and the name: the call's text grows
    // around it in place, the name owed in front (nested calls f(f(...)) stay linear).
    const size_t n = m_apszTokens.size();
    // The count token must be exactly "1".
    if (!m_bOpeningsMayWait || n < 3 || m_apszTokens[n - 2] != "1") return false;
    const size_t at = n - 3;
    std::string& argument = m_apszTokens[at];
    // Short arguments, arguments that are more than one operand, and arguments that start another
    // operand below take the general path.
    if (argument.size() < kShortestRememberedText || !IsLoneOperand(argument) ||
        FindOperandStart(static_cast<int32_t>(at)) != static_cast<int32_t>(at)) {
        return false;
    }
    const bool owing = OwesOpenings(at);
    // Openings already owed may only be extended by this same kind of call chain.
    if (m_owedOpenings.count > 0 && (!owing || !m_owedOpenings.callsOnly)) return false;
    // Such an argument list the slow way would repair: it is left to it.
    if (!owing && argument.find(kEmptyArgument) != std::string::npos) return false;
    if (argument.ends_with(", ")) return false;
    const std::string& nameToken = m_apszTokens[n - 1];
    const std::string front = (IsIntegerLiteral(nameToken) ? nameToken : Unquoted(nameToken)) + "(";
    // What was remembered for this text is dropped before its text changes.
    ForgetJoinedPrecedenceAt(argument.data());
    argument.push_back(')');
    // Drops the count and name tokens, so the argument token becomes the call token.
    m_apszTokens.resize(n - 2);
    OweFront(at, front, kNoTopLevelOperator);
    m_owedOpenings.callsOnly = true;
    // Counts the owed "name(" and the ")" just pushed.
    CountText(front.size() + 1);
    return true;
}

void ActionDecompiler::EmitCallFunction() {
    if (m_apszTokens.size() < 2) return;
    if (CallIntoArgument()) return;
    // The walk let this step keep the bindings it remembers; the arguments it frees go with them.
    PayOwedOpenings();
    ForgetJoinedPrecedence();
    // Stack layout from the top is the name, the argument count, and then the arguments with the
    // first on top.
    const std::string name = m_apszTokens.back();
    const std::string countToken = m_apszTokens[m_apszTokens.size() - 2];
    m_apszTokens.resize(m_apszTokens.size() - 2);
    const int32_t count = ClampedCount(countToken, m_apszTokens.size());
    std::string text = (IsIntegerLiteral(name) ? name : Unquoted(name)) + "(";
    bool any = false;
    for (int32_t k = 0; k < count && !m_apszTokens.empty(); ++k) {
        // The first operand taken is the topmost one, so the arguments come out in call order.
        text += TakeChainTail(true) + ", ";
        any = true;
    }
    // Cuts the last ", ".
    if (any) text.resize(text.size() - 2);
    RepairArgumentList(text);
    InsertToken(text + ")", -1);
}

void ActionDecompiler::EmitCallMethod() {
    if (m_apszTokens.size() < 2) return;
    const std::string member = m_apszTokens.back();
    const std::string object = m_apszTokens[m_apszTokens.size() - 2];
    std::string text;
    // The 0 below is read as a count of no arguments, and the member text is taken as the whole
    // call head.
    if (object == "0" && member.starts_with("undefined")) {
        // The method token stands alone; the 0 below it is then the argument count.
        text = member;
        m_apszTokens.pop_back();
    } else if (member == "undefined" || member == "\"\"") {
        // No method name: the object is a function value and is called itself.
        text = ReceiverText(object) + "(";
        m_apszTokens.resize(m_apszTokens.size() - 2);
    } else {
        text = MemberCall(ReceiverText(object), member, IsPlainMemberName(member));
        m_apszTokens.resize(m_apszTokens.size() - 2);
    }
    // Tokens above the count that are no integer are receiver fragments, and each is put in front
    // of the call text.
    while (!m_apszTokens.empty() && !IsIntegerLiteral(m_apszTokens.back())) {
        text = m_apszTokens.back() + text;
        m_apszTokens.pop_back();
    }
    if (m_apszTokens.empty()) return;
    const std::string countToken = m_apszTokens.back();
    m_apszTokens.pop_back();
    const int32_t count = ClampedCount(countToken, m_apszTokens.size());
    // No empty check is needed here, because the count was clamped to the tokens left.
    for (int32_t k = 0; k < count; ++k) {
        text += m_apszTokens.back() + ", ";
        m_apszTokens.pop_back();
    }
    if (count > 0) text.resize(text.size() - 2);
    RepairArgumentList(text);
    InsertToken(text + ")", -1);
}

void ActionDecompiler::EmitNewMethod() {
    const size_t n = m_apszTokens.size();
    // Stack from the top is the member, the object and the count; without an integer count nothing
    // is done.
    if (n < 3 || !IsIntegerLiteral(m_apszTokens[n - 3])) return;
    std::string text = MemberCall(m_apszTokens[n - 2], m_apszTokens[n - 1], IsPlainMemberName(m_apszTokens[n - 1]));
    const std::string countToken = m_apszTokens[n - 3];
    m_apszTokens.resize(n - 3);
    const int32_t count = ClampedCount(countToken, m_apszTokens.size());
    bool any = false;
    for (int32_t k = 0; k < count && !m_apszTokens.empty(); ++k) {
        text += TakeTopOperand() + ", ";
        any = true;
    }
    if (any) text.resize(text.size() - 2);
    RepairArgumentList(text);
    InsertToken("new " + text + ")", -1);
}

void ActionDecompiler::EmitNewObject() {
    const size_t n = m_apszTokens.size();
    if (n < 2 || !IsIntegerLiteral(m_apszTokens[n - 2])) return;
    std::string text = "new " + Unquoted(m_apszTokens[n - 1]) + "(";
    const std::string countToken = m_apszTokens[n - 2];
    m_apszTokens.resize(n - 2);
    const int32_t count = ClampedCount(countToken, m_apszTokens.size());
    // A count of 0 gives "new X()".
    if (count < 1) {
        text += ")";
    } else {
        for (int32_t k = 0; k < count && !m_apszTokens.empty(); ++k) text += TakeTopOperand() + ", ";
        text.resize(text.size() - 2);
        text += ")";
    }
    InsertToken(text, -1);
}

void ActionDecompiler::EmitInitArray() {
    if (m_apszTokens.empty() || !IsIntegerLiteral(m_apszTokens.back())) return;
    const std::string countToken = m_apszTokens.back();
    m_apszTokens.pop_back();
    const int32_t count = ClampedCount(countToken, m_apszTokens.size());
    std::string text = "[";
    for (int32_t k = 0; k < count; ++k) {
        text += m_apszTokens.back() + ", ";
        m_apszTokens.pop_back();
    }
    // Only "[" is there when no element was taken, which gives "[]".
    if (text.size() < 3) {
        text = "[]";
    } else {
        text.resize(text.size() - 2);
        text += "]";
    }
    InsertToken(text, -1);
}

void ActionDecompiler::EmitInitObject() {
    if (m_apszTokens.empty() || !IsIntegerLiteral(m_apszTokens.back())) return;
    const std::string countToken = m_apszTokens.back();
    m_apszTokens.pop_back();
    const int32_t count = ClampedCount(countToken, m_apszTokens.size());
    std::string pairs;
    // Each pair is its value on top with its key below, and the loop stops when fewer than two
    // tokens are left.
    for (int32_t k = 0; k < count && m_apszTokens.size() >= 2; ++k) {
        const std::string value = TakeTopOperand();
        if (m_apszTokens.empty()) break;
        // A name stands bare before its colon; any other string keeps its quotes.
        const std::string& key = m_apszTokens.back();
        std::string pair = (IsStringLiteral(key) && !IsNameText(Unquoted(key)) ? key : Unquoted(key)) + ":" + value;
        m_apszTokens.pop_back();
        // Pairs are put in front, so with k1 v1 k2 v2 on the stack and a count of 2 the result is
        // {k1:v1, k2:v2}.
        pairs = pairs.empty() ? std::move(pair) : pair + ", " + pairs;
    }
    InsertToken("{" + pairs + "}", -1);
}

void ActionDecompiler::EmitStringExtract(std::string_view name) {
    const size_t n = m_apszTokens.size();
    if (n < 3) return;
    // The three operands keep their stack order, the deepest first.
    std::string text = "(" + m_apszTokens[n - 3] + ", " + m_apszTokens[n - 2] + ", " + m_apszTokens[n - 1] + ")";
    m_apszTokens.resize(n - 3);
    RepairArgumentList(text);
    InsertToken(std::string(name) + text, -1);
}

}  // namespace tarq
