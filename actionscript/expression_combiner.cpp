#include "actionscript/decompiler.h"
#include "actionscript/jump_passes.h"
#include "actionscript/token_shapes.h"
#include "actionscript/walk_lines.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tarq {

namespace {

enum class ScanEnd { kEndedBelow, kPassedBottom };

// The binding of "?:" (and of the weaker assignment and comma).
constexpr int kConditionalPrecedence = 2;

// The weakest operator whose operands the join parenthesises: "|" (the logical chains, the
// conditional and the assignment have rules of their own).
constexpr int kWeakestOperandJoin = 5;

struct [[nodiscard]] ScanResult {
    ScanEnd end;
    int32_t stopAt;  // the token that ended the scan, when it ended below
};

// Walks down from `c` over the flat expression that continues below an operand.
ScanResult ScanOperandBelow(const std::vector<std::string>& tokens, int32_t c) {
    bool previousWasOperator = false;
    while (c >= 0) {
        const std::string& token = tokens[static_cast<size_t>(c)];
        if (token == "!") {
            previousWasOperator = false;
            --c;
        } else if (IsBinaryOperatorToken(token)) {
            --c;
            while (c >= 0 && tokens[static_cast<size_t>(c)] == ")") --c;
            --c;  // the operand directly below the operator (or below its run of ")")
            previousWasOperator = true;
        } else if (token == ")" && previousWasOperator) {
            previousWasOperator = false;
            --c;
        } else {
            return {ScanEnd::kEndedBelow, c};
        }
    }
    return {ScanEnd::kPassedBottom, -1};
}

bool Matches(const std::string& text, const char* data, size_t size, char front, char middle, char back) {
    return text.size() >= kShortestRememberedText && text.data() == data && text.size() == size &&
           text.front() == front && text[size / 2] == middle && text.back() == back;
}

// A text long enough to be remembered, whose storage may be named by an entry.
bool MayBeRemembered(const std::string& text) { return text.size() >= kShortestRememberedText; }

}  // namespace

int ActionDecompiler::OperandPrecedence(const std::string& text) const {
    for (const JoinedPrecedence& e : m_joinedPrecedence) {
        if (e.generation == m_nJoinGeneration && Matches(text, e.data, e.size, e.front, e.middle, e.back)) {
            return e.precedence;
        }
    }
    return WeakestTopLevelPrecedence(text);
}

std::string ActionDecompiler::ReceiverText(const std::string& object) const {
    if (object.starts_with(',')) return object;  // a piece of a sequence, no operand of its own
    const bool unary = object.size() > 1 && (object[0] == '-' || object[0] == '!' || object[0] == '~');
    if (!unary && OperandPrecedence(object) >= kNoTopLevelOperator) return object;
    return "(" + object + ")";
}

void ActionDecompiler::ForgetJoinedPrecedenceAt(const char* data) {
    for (JoinedPrecedence& e : m_joinedPrecedence) {
        if (e.data == data) e = {};
    }
}

void ActionDecompiler::RememberPrecedence(const std::string& text, int precedence) {
    // Short texts are rescanned at no cost, and their bytes move with the token.
    if (text.size() < kShortestRememberedText) return;
    // A text the cache still names under an older value is forgotten first.
    ForgetJoinedPrecedenceAt(text.data());
    m_joinedPrecedence[m_nextJoinedPrecedence] = {text.data(),  text.size(), text.front(), text[text.size() / 2],
                                                  text.back(),  precedence, m_nJoinGeneration};
    m_nextJoinedPrecedence = (m_nextJoinedPrecedence + 1) % m_joinedPrecedence.size();
}

int32_t ActionDecompiler::FindOperandStart(int32_t e) const {
    const int32_t count = TokenCount();
    if (e < 0 || e >= count) return 0;
    int32_t below = e - 1;
    if (m_apszTokens[static_cast<size_t>(e)] == ")") {
        if (e == 0) return 0;
        below = e - 2;
    }
    const ScanResult scan = ScanOperandBelow(m_apszTokens, below);
    int32_t start = scan.end == ScanEnd::kEndedBelow ? scan.stopAt + 1 : 0;
    while (start + 2 < count && (m_apszTokens[static_cast<size_t>(start + 1)] == " ? " ||
                                 m_apszTokens[static_cast<size_t>(start + 1)] == " : ")) {
        start += 2;
    }
    return start;
}

void ActionDecompiler::ApplyOperator(std::string_view op) {
    if (m_apszTokens.empty()) return;
    if (!m_bOpeningsMayWait && m_owedOpenings.count > 0) PayOwedOpenings();
    int32_t e = TokenCount() - 1;
    if (e != 0 && m_apszTokens.back() == ")") --e;
    if (e == 0) {
        InsertToken(op, 0);
        // A lone operand of null makes the whole expression meaningless to show.
        if (m_apszTokens.size() > 1 && m_apszTokens[1].starts_with("null")) ClearTokenStack();
        return;
    }
    const ScanResult scan = ScanOperandBelow(m_apszTokens, e - 1);
    if (scan.end == ScanEnd::kPassedBottom) return;
    const size_t c = static_cast<size_t>(scan.stopAt);
    const size_t s = c + 1;
    if (JoinIntoRightOperand(op, c, s)) return;
    // Only the left operand may go on owing its openings: it is read here by its binding alone.
    if (m_owedOpenings.count > 0 && !OwesOpenings(c)) PayOwedOpenings();
    std::string& left = m_apszTokens[c];
    // The right operand's token goes when joined, so it is read (and stripped) in place.
    std::string& right = m_apszTokens[s];
    // The storage either operand holds now is freed by the join (the left one when it moves).
    const char* const leftBefore = MayBeRemembered(left) ? left.data() : nullptr;
    if (MayBeRemembered(right)) ForgetJoinedPrecedenceAt(right.data());
    if (op == " - " && left == "0") {
        // A minus never runs into a following minus (--x is a decrement), and an operand that
        // binds more weakly than a product keeps its parentheses.
        if (right.starts_with('-') || OperandPrecedence(right) < BinaryOperatorPrecedence("*")) {
            right = "-(" + right + ")";
        } else {
            right = Joined("-", right);
        }
        if (leftBefore) ForgetJoinedPrecedenceAt(leftBefore);
        RemoveToken(static_cast<int32_t>(c));
        return;
    }
    if (op == " = " && right.size() > 4 && right.front() == '(' && right.back() == ')') {
        StripEnclosingParentheses(right);
    }
    // An operand that binds more weakly than the operator keeps its parentheses (x + (a == b));
    // so does a right operand of the same strength, as these operators group from the left.
    // Operands spread over several tokens are left as they are.
    const int strength = op.size() > 2 ? BinaryOperatorPrecedence(op.substr(1, op.size() - 2)) : 0;
    // The operands' bindings are read only where they decide parentheses or where the joined
    // text's binding is kept: a short join under a weak operator ("v = 1") reads neither text.
    const bool bindingsRead = strength > 0 && (strength >= kWeakestOperandJoin || OwesOpenings(c) ||
                                               left.size() + op.size() + right.size() >= kShortestRememberedText);
    int rightPrecedence = bindingsRead ? OperandPrecedence(right) : 0;
    int leftPrecedence = !bindingsRead ? 0 : OwesOpenings(c) ? m_owedOpenings.precedence : OperandPrecedence(left);
    if (strength >= kWeakestOperandJoin) {
        if (s + 1 == m_apszTokens.size() && rightPrecedence <= strength) {
            right = "(" + right + ")";
            rightPrecedence = kNoTopLevelOperator;
        }
        // A conditional or an assignment is a whole operand wherever it lies.
        const bool leftAlone = c == 0 || !IsBinaryOperatorToken(m_apszTokens[c - 1]) ||
                               leftPrecedence <= kConditionalPrecedence;
        if (leftAlone && leftPrecedence < strength) {
            PayOwedOpenings();
            left = "(" + left + ")";
            leftPrecedence = kNoTopLevelOperator;
        }
    }
    int joinedPrecedence = kNoTopLevelOperator;
    // The left operand grows in place, so a long expression is not copied at every operator.
    if (m_bParenthesiseResult && m_bOpeningsMayWait) {
        left.append(op).append(right).push_back(')');
        OweOpenings(c, 1, joinedPrecedence);
    } else if (m_bParenthesiseResult) {
        PayOwedOpenings();
        std::string joined;
        joined.reserve(left.size() + op.size() + right.size() + 2);
        joined.append("(").append(left).append(op).append(right).append(")");
        left = std::move(joined);
    } else {
        left.append(op).append(right);
        joinedPrecedence = std::min({leftPrecedence, rightPrecedence, strength > 0 ? strength : kNoTopLevelOperator});
        if (OwesOpenings(c)) OweOpenings(c, 0, joinedPrecedence);
    }
    if (leftBefore && left.data() != leftBefore) ForgetJoinedPrecedenceAt(leftBefore);
    if (strength > 0 && !OwesOpenings(c)) RememberPrecedence(left, joinedPrecedence);
    RemoveToken(static_cast<int32_t>(s));
}

bool ActionDecompiler::JoinIntoRightOperand(std::string_view op, size_t c, size_t s) {
    // Only a long right operand on top, longer than the left one, while the step lets the front
    // wait; a minus of 0 and an assignment read the right operand's text.
    if (!m_bOpeningsMayWait || s + 1 != m_apszTokens.size() || op == " = ") return false;
    std::string& left = m_apszTokens[c];
    std::string& right = m_apszTokens[s];
    if (right.size() < kShortestRememberedText || right.size() <= left.size() || OwesOpenings(c)) return false;
    if (op == " - " && left == "0") return false;
    if (m_owedOpenings.count > 0 && !OwesOpenings(s)) PayOwedOpenings();
    const int strength = op.size() > 2 ? BinaryOperatorPrecedence(op.substr(1, op.size() - 2)) : 0;
    int rightPrecedence = OwesOpenings(s) ? m_owedOpenings.precedence : OperandPrecedence(right);
    int leftPrecedence = OperandPrecedence(left);
    if (MayBeRemembered(right)) ForgetJoinedPrecedenceAt(right.data());
    if (MayBeRemembered(left)) ForgetJoinedPrecedenceAt(left.data());
    // The same parentheses as a join that grows the left operand writes.
    std::string front;
    if (m_bParenthesiseResult) front += '(';
    if (strength >= kWeakestOperandJoin) {
        const bool leftAlone = c == 0 || !IsBinaryOperatorToken(m_apszTokens[c - 1]) ||
                               leftPrecedence <= kConditionalPrecedence;
        if (leftAlone && leftPrecedence < strength) {
            front.append("(").append(left).append(")");
            leftPrecedence = kNoTopLevelOperator;
        } else {
            front += left;
        }
        front += op;
        if (rightPrecedence <= strength) {
            front += '(';
            right.push_back(')');
            rightPrecedence = kNoTopLevelOperator;
        }
    } else {
        front.append(left).append(op);
    }
    if (m_bParenthesiseResult) right.push_back(')');
    const int joinedPrecedence =
        m_bParenthesiseResult ? kNoTopLevelOperator
                              : std::min({leftPrecedence, rightPrecedence, strength > 0 ? strength : kNoTopLevelOperator});
    // The right operand's text takes the left one's place, and owes what stands before it.
    if (OwesOpenings(s)) m_owedOpenings.index = c;
    left = std::move(right);
    OweFront(c, front, joinedPrecedence);
    CountText(front.size() + 2);
    m_apszTokens.erase(m_apszTokens.begin() + static_cast<std::ptrdiff_t>(s));
    return true;
}

void ActionDecompiler::OweOpenings(size_t index, size_t more, int precedence) {
    if (!OwesOpenings(index)) {
        PayOwedOpenings();
        m_owedOpenings.index = index;
    }
    m_owedOpenings.front.append(more, '(');
    m_owedOpenings.count = m_owedOpenings.front.size();
    m_owedOpenings.precedence = precedence;
    m_owedOpenings.callsOnly = false;
}

void ActionDecompiler::OweFront(size_t index, std::string_view front, int precedence) {
    if (!OwesOpenings(index)) {
        PayOwedOpenings();
        m_owedOpenings.index = index;
    }
    m_owedOpenings.front.append(front.rbegin(), front.rend());
    m_owedOpenings.count = m_owedOpenings.front.size();
    m_owedOpenings.precedence = precedence;
    m_owedOpenings.callsOnly = false;
}

void ActionDecompiler::PayOwedOpenings() {
    const OwedOpenings owed = std::exchange(m_owedOpenings, {});
    if (owed.count == 0 || owed.index >= m_apszTokens.size()) return;
    std::string& text = m_apszTokens[owed.index];
    if (MayBeRemembered(text)) ForgetJoinedPrecedenceAt(text.data());
    std::string joined;
    joined.reserve(owed.front.size() + text.size());
    joined.append(owed.front.rbegin(), owed.front.rend()).append(text);
    text = std::move(joined);
    RememberPrecedence(text, owed.precedence);
}

void ActionDecompiler::EncloseTopOperand() {
    if (m_apszTokens.empty()) return;
    const size_t top = m_apszTokens.size() - 1;
    if (m_bOpeningsMayWait && (m_owedOpenings.count == 0 || OwesOpenings(top))) {
        m_apszTokens.back().push_back(')');
        OweOpenings(top, 1, kNoTopLevelOperator);
        return;
    }
    PayOwedOpenings();
    std::string& text = m_apszTokens.back();
    if (MayBeRemembered(text)) ForgetJoinedPrecedenceAt(text.data());
    text = "(" + text + ")";
    RememberPrecedence(text, kNoTopLevelOperator);
}

bool ActionDecompiler::StepLetsOpeningsWait(int32_t i) const {
    // Most records let nothing wait whatever the stack holds: their code answers first.
    const uint8_t code = CodeAt(i);
    switch (code) {
        case kActionPush:
        case kActionGetVariable:
        case kActionAdd:
        case kActionSubtract:
        case kActionMultiply:
        case kActionDivide:
        case kActionAnd:
        case kActionOr:
        case kActionStringAdd:
        case kActionModulo:
        case kActionAdd2:
        case kActionBitAnd:
        case kActionBitOr:
        case kActionBitLShift:
        case kActionBitRShift:
        case kActionBitURShift:
        case kActionEquals:
        case kActionLess:
        case kActionStringEquals:
        case kActionStringLess:
        case kActionLess2:
        case kActionEquals2:
        case kActionGreater:
        case kActionStringGreater:
        case kActionCallFunction: break;
        default: return false;
    }
    // A switch, a block that ends here or a for..in head read the stack as they please.
    if (m_iOpenBlock >= 0) return false;
    if (!m_pBlockEnds.empty() && m_pBlockEnds.LowestUpTo(m_pBlockEnds.size() - 1) <= i) return false;
    if (!m_ForInStack.empty() && m_ForInStack.back().headRecord == i) return false;
    const size_t n = m_apszTokens.size();
    if (n > 2 && IsChainOperator(m_apszTokens[n - 2])) return false;  // a chain would merge its operands
    const uint8_t next = CodeAt(int64_t{i} + 1);
    if (code == kActionPush) return next != kActionPop;
    if (code == kActionGetVariable) {  // of a pushed name, which is read alone
        return n > 0 && !OwesOpenings(n - 1) && IsPlainStringLiteral(m_apszTokens.back()) &&
               next != kActionEnumerate && next != kActionEnumerate2;
    }
    return true;  // a join or a comparison of the two operands on top
}

void ActionDecompiler::DecideParentheses() {
    if (!m_bParenthesiseOperands || m_apszTokens.empty()) return;
    PayOwedOpenings();
    ForgetJoinedPrecedenceAt(m_apszTokens.back().data());
    m_apszTokens.back() = "(" + m_apszTokens.back() + ")";
    m_bParenthesiseOperands = 0;
    if (m_apszTokens.size() < 2) return;
    static constexpr std::array<std::string_view, 13> kLooseOperators = {
        " + ", " - ", " and ", " or ", " | ", " & ", " ^ ", " << ", " >>> ", " >> ", " < ", " > ", " add "};
    std::string& below = m_apszTokens[m_apszTokens.size() - 2];
    for (const auto op : kLooseOperators) {
        if (below.find(op) != std::string::npos) {
            ForgetJoinedPrecedenceAt(below.data());
            below = "(" + below + ")";
            return;
        }
    }
}

bool ActionDecompiler::StripEnclosingParentheses(std::string& text) {
    const size_t n = text.size();
    if (n <= 4 || text.front() != '(' || text.back() != ')') return false;
    int depth = 1;
    bool inString = false;
    for (size_t i = n - 2; i >= 1; --i) {
        const char c = text[i];
        if (c == '"') {
            const bool escaped = text[i - 1] == '\\' && !(i >= 2 && text[i - 2] == '\\');
            if (!escaped) inString = !inString;
        } else if (!inString) {
            if (c == ')') {
                ++depth;
            } else if (c == '(' && --depth == 0) {
                return false;  // the opening parenthesis closes before the text's start
            }
        }
    }
    text = text.substr(1, n - 2);
    return true;
}

std::string ActionDecompiler::CollectOperand(int32_t start) {
    std::string joined;
    if (start < 0) start = 0;
    for (int32_t i = start; i < TokenCount(); ++i) {
        joined += m_apszTokens[static_cast<size_t>(i)];
        ForgetJoinedPrecedenceAt(m_apszTokens[static_cast<size_t>(i)].data());
    }
    if (start < TokenCount()) m_apszTokens.erase(m_apszTokens.begin() + start, m_apszTokens.end());
    return joined;
}

}  // namespace tarq
