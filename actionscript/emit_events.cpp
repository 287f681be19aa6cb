// The emitter's structural events: comparisons, switch, frame jumps, blocks, function heads,
// typed pushes, constants and the end of a conditional expression.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "actionscript/action_event.h"
#include "actionscript/decompiler.h"
#include "actionscript/literals.h"
#include "actionscript/statement_record.h"
#include "actionscript/token_shapes.h"

namespace tarq {

namespace {

// The path a pushed string or a constant may spell. VersionReplaced and EmitPushedString swap it,
// on an exact match only, for the call text below.
constexpr std::string_view kVersionVariable = "/:$version";
constexpr std::string_view kVersionCall = "getVersion()";
// Bounds the stack-buffer path in EmitPushedString, whose buffer holds kShortPlainString + 2
// chars. A 13-byte text plus its two quotes fills all 15.
constexpr size_t kShortPlainString = 13;  // with its quotes, still within a text's inline bytes

// Only '0' to '9'. Unlike std::isdigit, this does not depend on the locale or on whether char is
// signed.
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Adds the two quotes and escapes nothing. The reserve makes the one allocation exactly fit the
// text plus its quotes.
std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.append("\"").append(text).append("\"");
    return quoted;
}

// Only the whole text "/:$version" is replaced. A longer path that contains it comes back
// unchanged, as a view of the input.
std::string_view VersionReplaced(std::string_view text) { return text == kVersionVariable ? kVersionCall : text; }

// A member that IsPlainMemberName accepts loses its quotes and is joined to the object with a dot.
// Any other member text goes inside brackets unchanged, e.g. object a and member i + 1 give a[i +
// 1].
std::string MemberForm(const std::string& object, const std::string& member) {
    return IsPlainMemberName(member) ? object + Joined(".", Unquoted(member)) : object + "[" + member + "]";
}

// A 32-bit float push is the double it widens to: its digits are that double's, so that the
// text reads back as the same number (0.1f is 0.10000000149011612, not 0.1).
std::string FloatLiteralText(uint32_t bits) { return FormatNumberLiteral(static_cast<double>(std::bit_cast<float>(bits))); }

}  // namespace

// m_bAssignmentPushed is cleared once per new record line. The first push after a line has been
// written starts with the flag down, and later pushes on the same line keep it.
void ActionDecompiler::EmitPushedString(std::string_view text) {
    if (m_nLastRecordLineSeen != m_RecordBuffer.m_nRecordLines) {
        m_nLastRecordLineSeen = m_RecordBuffer.m_nRecordLines;
        m_bAssignmentPushed = 0;
    }
    // A short text with nothing to escape is quoted in a stack buffer; any other is escaped
    // straight between its quotes: one text made per pushed string, not three.
    if (text.size() <= kShortPlainString &&
        std::none_of(text.begin(), text.end(), [](char c) { return kEscapedActionStringBytes[static_cast<unsigned char>(c)]; })) {
        // Only a text that starts like an integer is read for its digits.
        bool integer = !text.empty() && (IsAsciiDigit(text[0]) || (text[0] == '-' && text.size() > 1));
        // Every byte after the first must be a digit. "12" and "-5" are integers. "-" alone was
        // excluded above by its size, and "1e3" fails at the 'e' and is quoted instead.
        for (size_t k = 1; integer && k < text.size(); ++k) integer = IsAsciiDigit(text[k]);
        if (integer) {
            // An integer goes in bare, so the pushed text "42" becomes the number token 42 rather
            // than a string.
            InsertToken(text, -1);
        } else if (text == kVersionVariable) {
            // The version path becomes the quoted call text, so "/:$version" is inserted as the
            // token "getVersion()", quotes included.
            InsertToken(Quoted(kVersionCall), -1);
        } else {
            // Zero-filled buffer: the opening quote goes at 0, the text at 1..size and the closing
            // quote at size+1. For "abc", indices 0–4 are filled and the view below covers exactly
            // those five chars.
            std::array<char, kShortPlainString + 2> quoted{};
            quoted[0] = '"';
            // An empty text skips the copy; its closing quote lands at index 1, giving a two-char
            // token.
            if (!text.empty()) std::memcpy(quoted.data() + 1, text.data(), text.size());
            quoted[text.size() + 1] = '"';
            InsertToken(std::string_view(quoted.data(), text.size() + 2), -1);
        }
        // Every way out of this method clears g_bStoredValueReused. This early return must do it
        // itself, as the slow path does at its end.
        g_bStoredValueReused = 0;
        return;
    }
    // A long text, or one with a byte to escape, is escaped straight after its opening quote. The
    // one string serves both as the quoted token and, through the view below, as its unquoted
    // body.
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    AppendEscapedActionString(quoted, text, true);
    quoted += '"';
    // The escaped body without its quotes, viewed inside quoted. It is read only before quoted is
    // moved on the last branch.
    const std::string_view escaped = std::string_view(quoted).substr(1, quoted.size() - 2);
    // The integer and version checks run on the escaped text, so a text that escaping changed no
    // longer matches either.
    if (IsIntegerLiteral(escaped)) {
        InsertToken(escaped, -1);
    } else if (escaped == kVersionVariable) {
        InsertToken(Quoted(kVersionCall), -1);
    } else {
        InsertToken(std::move(quoted), -1);
    }
    g_bStoredValueReused = 0;
}

// Cases that return leave the pending flags alone. Cases that break fall through to the three
// resets at the end: the stack-based URL, the frame waits, the frame jumps by stack or label,
// with, tellTarget and for..in. This holds even when such a case found an empty token stack and
// wrote nothing.
void ActionDecompiler::EmitEvent(int32_t kind, int32_t code, int32_t a, int32_t b, const std::string& s1,
                                 const std::string& s2) {
    switch (kind) {
        case kEventComparison:
            if (code >= kSwitchHead) {
                EmitSwitchCase(code);
            } else {
                EmitComparisonJoin(kind, code, a);
            }
            return;
        case kEventStringEquality:
        case kEventStringOrder: EmitComparisonJoin(kind, code, a); return;
        case kEventGoToFrame: {
            StatementRecord record = MakeStatement(kStmtGoToFrame);
            // A code above kPlayAfterJump means play, and the frame is the excess: with code
            // kPlayAfterJump + 3 the line is gotoAndPlay(3). A code equal to kPlayAfterJump stays
            // gotoAndStop.
            const bool play = code > kPlayAfterJump;
            const int32_t frame = play ? code - kPlayAfterJump : code;
            // The frame number goes in the second text and flags[0] records play (1) or stop (0);
            // the line text repeats both.
            record.texts[1] = std::to_string(frame);
            record.flags[0] = play ? 1 : 0;
            WriteStatement(record, std::string(" ") + (play ? "gotoAndPlay(" : "gotoAndStop(") +
                                       std::to_string(frame) + ");");
            return;
        }
        case kEventGetUrl: EmitGetUrlConstant(s1, s2); return;
        case kEventGetUrl2: EmitGetUrlStack(code); break;
        case kEventFunctionHead: EmitFunctionHead(code, a, b, s1); return;
        case kEventFunctionParameter: EmitFunctionParameter(s1); return;
        case kEventFunctionBody: EmitFunctionBody(code); return;
        // Each constant is quoted here, with the version path swapped for the call, before
        // AddConstant takes it.
        case kEventConstant: AddConstant(Quoted(VersionReplaced(s1))); return;
        case kEventWaitForFrame: {
            StatementRecord record = MakeStatement(kStmtIfFrameLoaded);
            // The sum is taken in int64_t, so code INT32_MAX does not overflow. The written frame
            // is one past the event's code: code 0 gives ifFrameLoaded(1).
            record.texts[1] = std::to_string(int64_t{code} + 1);
            WriteStatement(record, " ifFrameLoaded(" + record.texts[1] + "){");
            break;
        }
        case kEventWaitForFrame2: {
            // With nothing on the token stack no statement is written, but the break still clears
            // the flags below.
            if (m_apszTokens.empty()) break;
            const std::string x = TakeTopOperand();
            StatementRecord record = MakeStatement(kStmtIfFrameLoaded);
            // The record keeps the frame expression in quotes, while the line text uses it bare;
            // flags[0] = 2 marks this stack-given form.
            record.texts[1] = Quoted(x);
            record.flags[0] = 2;
            WriteStatement(record, " ifFrameLoaded(" + x + "){");
            break;
        }
        case kEventGoToFrame2: {
            if (m_apszTokens.empty()) break;
            std::string x = TakeTopOperand();
            // A plain string literal is a label: it never takes the offset a.
            const bool label = IsPlainStringLiteral(x);
            if (a != 0 && !label) {
                int64_t number = 0;
                // The offset folds into a number only when from_chars reads the whole operand: "7"
                // with a = 2 gives "9". "x" with a = 2 gives "x + 2". An operand whose weakest
                // top-level operator binds no tighter than + is parenthesised before " + " is
                // added.
                const auto [end, error] = std::from_chars(x.data(), x.data() + x.size(), number);
                x = error == std::errc() && end == x.data() + x.size() ? std::to_string(number + a)
                                                                       : (WeakestTopLevelPrecedence(x) <= BinaryOperatorPrecedence("+") ? "(" + x + ")" : x) +
                                                                             " + " + std::to_string(a);
            }
            // A label loses its quotes only when text lies between them; the next lines quote it
            // again, so the record holds exactly one pair.
            const std::string frame = label && x.size() > 2 ? Unquoted(x) : x;
            StatementRecord record = MakeStatement(kStmtGoToFrame);
            record.p2 = 2;
            // A label is quoted; a frame given by a number or an expression stays one.
            record.texts[1] = label ? Quoted(frame) : frame;
            // Only code 1 selects gotoAndPlay; any other code stops.
            record.flags[0] = code == 1 ? 1 : 0;
            WriteStatement(record, std::string(" ") + (code == 1 ? "gotoAndPlay(" : "gotoAndStop(") + x + ");");
            break;
        }
        case kEventWith: {
            if (m_apszTokens.empty()) break;
            const std::string x = TakeTopOperand();
            StatementRecord record = MakeStatement(kStmtWith);
            record.texts[0] = x;
            record.flags[0] = 1;
            WriteStatement(record, " with(" + x + "){");
            break;
        }
        case kEventTypedPush: EmitTypedPush(code, a); return;
        case kEventPushedString:
            // Unlike EmitPushedString, this path quotes s1 without escaping it; an integer text
            // still goes in bare.
            if (IsIntegerLiteral(s1)) {
                InsertToken(s1, -1);
            } else {
                InsertToken(Quoted(VersionReplaced(s1)), -1);
            }
            return;
        case kEventTellTarget:
            // An empty s1 closes the innermost tellTarget. The counter keeps a close with no open
            // block from writing a brace.
            if (s1.empty()) {
                if (m_nOpenTellTargets > 0) {
                    WriteBlockCode(kBlockEndTellTarget, " }");
                    --m_nOpenTellTargets;
                }
            } else {
                StatementRecord record = MakeStatement(kStmtTellTarget);
                record.texts[0] = QuotedLiteral(s1);
                WriteStatement(record, " tellTarget(" + record.texts[0] + "){");
                ++m_nOpenTellTargets;
            }
            break;
        case kEventGoToLabel: {
            std::string label = s1;
            // A label that is longer than kPlayLabelSuffix and ends with it means play, and the
            // suffix is cut off. A label equal to the suffix stays a stop to that label.
            const bool play = label.size() > kPlayLabelSuffix.size() && label.ends_with(kPlayLabelSuffix);
            if (play) label.resize(label.size() - kPlayLabelSuffix.size());
            StatementRecord record = MakeStatement(kStmtGoToFrame);
            record.p2 = 1;
            record.texts[0] = QuotedLiteral(label);
            record.flags[0] = play ? 1 : 0;
            WriteStatement(record, std::string(" ") + (play ? "gotoAndPlay(" : "gotoAndStop(") + record.texts[0] + ");");
            break;
        }
        case kEventForIn: EmitForInHead(a, false); break;
        case kEventForInDeclared: EmitForInHead(a, true); break;
        case kEventConditionalEnd: EmitConditionalEnd(); return;
        case kEventNewline: InsertToken("newline", -1); return;
        case kEventUndefined: InsertToken("undefined", -1); return;
        case kEventNull: InsertToken("null", -1); return;
        // Sets the flag only; no token is pushed.
        case kEventParenthesise: m_bParenthesiseOperands = 1; return;
        default: return;
    }
    // Reached only by cases that break.
    m_bParenthesiseResult = 0;
    m_bIncrementPending = 0;
    m_bDecrementPending = 0;
}

// Plain comparisons map codes to operators; codes below 2 other than equals and not-equals write
// nothing. Among the ordered codes, kActionLess2 and kActionLess give <. Other codes below
// kActionGreater give >=, kActionGreater gives >, and codes above it give <=. For string order, a
// == 0 picks lt or gt by code, and any other a picks ge or le.
void ActionDecompiler::EmitComparisonJoin(int32_t kind, int32_t code, int32_t a) {
    std::string_view op;
    if (kind == kEventComparison) {
        if (code == kComparisonEquals) {
            op = " == ";
        } else if (code == kComparisonNotEquals) {
            op = " != ";
        } else if (code >= 2) {
            op = code == kActionLess2 || code == kActionLess ? " < "
                 : code < kActionGreater                     ? " >= "
                 : code == kActionGreater                    ? " > "
                                                             : " <= ";
        } else {
            // The operands stay unjoined on the stack.
            return;
        }
    } else if (kind == kEventStringEquality) {
        op = code == 0 ? " eq " : " ne ";
    } else {
        op = a == 0 ? (code == 0 ? " lt " : " gt ") : (code == 0 ? " ge " : " le ");
    }
    ApplyOperator(op);
}

// The stack holds the subject tokens from w to v - 1 and the case value's tokens from v to the
// top. Each case event needs both, and takes both off the stack.
void ActionDecompiler::EmitSwitchCase(int32_t code) {
    const int32_t top = TokenCount() - 1;
    if (top < 1) return;
    const int32_t v = FindOperandStart(top);
    if (v < 1) return;  // no subject below the case value
    const int32_t w = FindOperandStart(v - 1);
    if (code == kSwitchHead || code == kSwitchHeadAlone) {
        std::string subject;
        // The subject's tokens are joined with no separator between them.
        for (int32_t k = w; k < v; ++k) subject += m_apszTokens[static_cast<size_t>(k)];
        StatementRecord record = MakeStatement(kStmtSwitch);
        record.texts[0] = subject;
        WriteStatement(record, " switch (" + subject + "){");
    }
    const std::string value = CollectOperand(v);
    // The subject is erased along with the value, so the stack ends at w.
    if (w >= 0) m_apszTokens.erase(m_apszTokens.begin() + w, m_apszTokens.end());
    // The stored value is dropped when m_iOpenBlock does not index m_OpenBlock.
    if (code == kSwitchHeadAlone) {
        // The first case's label waits for its body, behind the default's.
        if (m_iOpenBlock >= 0 && m_iOpenBlock < static_cast<int32_t>(m_OpenBlock.size())) {
            m_OpenBlock[static_cast<size_t>(m_iOpenBlock)].firstCaseValue = value;
        }
        return;
    }
    WriteCaseLabel(value);
}

void ActionDecompiler::WriteCaseLabel(const std::string& value) {
    StatementRecord record = MakeStatement(kStmtCase);
    record.texts[0] = value;
    WriteStatement(record, " case " + value + " :");
}

void ActionDecompiler::EmitTypedPush(int32_t type, int32_t a) {
    // The walk calls this for each pushed value itself, so it keeps the emitter's bookkeeping.
    if (m_nLastRecordLineSeen != m_RecordBuffer.m_nRecordLines) {
        m_nLastRecordLineSeen = m_RecordBuffer.m_nRecordLines;
        m_bAssignmentPushed = 0;
    }
    switch (type) {
        case 8:
            // An index in range inserts that constant as stored. A negative or out-of-range index
            // inserts undefined instead of reading past the table.
            if (a >= 0 && static_cast<size_t>(a) < m_apszConstants.size()) {
                InsertToken(m_apszConstants[static_cast<size_t>(a)], -1);
            } else {
                InsertToken("undefined", -1);
            }
            break;
        // Only a == 1 is true; every other value gives false.
        case 5: InsertToken(a == 1 ? "true" : "false", -1); break;
        case 4: break;  // the walk pushes register names itself
        // a carries the raw bits of a 32-bit float, reinterpreted, not converted.
        case 1: InsertToken(FloatLiteralText(static_cast<uint32_t>(a)), -1); break;
        default: {
            // Written where the token is made: no text built first and then moved.
            std::array<char, 12> digits{};
            // Twelve chars hold any int32_t: the longest, -2147483648, takes eleven.
            const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), a);
            InsertToken(std::string_view(digits.data(), static_cast<size_t>(written.ptr - digits.data())), -1);
            break;
        }
    }
    g_bStoredValueReused = 0;
}

void ActionDecompiler::EmitForInHead(int32_t a, bool declared) {
    // The top token is the object and the one below it the variable's name. With fewer than two
    // tokens nothing is written and the stack is left as is.
    if (m_apszTokens.size() < 2) return;
    const std::string object = m_apszTokens.back();
    const std::string variable = Unquoted(m_apszTokens[m_apszTokens.size() - 2]);
    m_apszTokens.resize(m_apszTokens.size() - 2);
    StatementRecord record = MakeStatement(kStmtForIn);
    record.p1 = 1;
    // Enumerate takes the object by its name: a pushed name is the variable itself, any other
    // text an expression that gives the name.
    const std::string enumerated =
        a == 0 ? object : IsPlainStringLiteral(object) ? Unquoted(object) : "eval(" + object + ")";
    // A declared loop puts "var " in both the record's first text and the line.
    record.texts[0] = declared ? "var " + variable : variable;
    record.texts[1] = enumerated;
    WriteStatement(record, std::string(" for (") + (declared ? "var " : "") + variable + " in " + enumerated + ") {");
}

// a == 0 starts the head text. code nonzero with an empty stack is a named literal. code 0 is a
// declaration, perhaps prefixed by an assignment built from one or two stacked tokens. Otherwise
// it is an anonymous literal. Any other a rewrites the stacked assignment target instead.
void ActionDecompiler::EmitFunctionHead(int32_t code, int32_t a, int32_t b, const std::string& name) {
    if (a == 0) {
        if (code != 0 && m_apszTokens.empty()) {
            m_strFunctionHeadText = "function " + name + "(";
            BeginFunctionLiteral();
        } else if (code == 0) {
            std::string prefix;
            // Two tokens are an object and a member: the prefix is object.member = , or just
            // object = when the member is empty.
            if (m_apszTokens.size() == 2) {
                const std::string& member = m_apszTokens[1];
                prefix = m_apszTokens[0] + (member.empty() ? "" : Joined(".", Unquoted(member))) + " = ";
                ClearTokenStack();
            } else if (m_apszTokens.size() == 1) {
                // Inside a text the head is written as it stands: the name loses its quotes
                // here, and a local keeps its var, which no later record adds.
                if (m_nTextMode > 0) {
                    const std::string_view declaration = b == kStoreLocal ? "var " : "";
                    prefix = Joined(declaration, Unquoted(m_apszTokens[0])) + " = ";
                } else {
                    // Outside text the name keeps its quotes. EmitFunctionBody strips them: "f" =
                    // function g( becomes f = function g(.
                    prefix = m_apszTokens[0] + " = ";
                }
                ClearTokenStack();
            }
            m_strFunctionHeadText = prefix + "function " + name + "(";
        } else {
            m_strFunctionHeadText = "function (";
            BeginFunctionLiteral();
        }
        m_strFunctionHead = name;
        m_bFunctionHeadBegun = true;
        return;
    }
    // A function literal that is assigned: the assignment's target becomes the head.
    const size_t n = m_apszTokens.size();
    // An empty stack or a code outside 0..2 leaves everything unchanged.
    if (n == 0 || code < 0 || code > 2) return;
    std::string& top = m_apszTokens.back();
    size_t built = n - 1;
    // The top already ends in " = " when an assignment chain is under way. With code 1, the tokens
    // obj, "m" and x =  become the one token obj.m = x = , which needs three tokens.
    if (top.ends_with(" = ")) {
        if (code == 1) {
            if (n < 3) return;
            m_apszTokens[n - 3] = MemberForm(m_apszTokens[n - 3], m_apszTokens[n - 2]) + " = " + top;
            built = n - 3;
        } else {
            if (n < 2) return;
            m_apszTokens[n - 2] = (code == 2 ? "var " : "") + Unquoted(m_apszTokens[n - 2]) + " = " + top;
            built = n - 2;
        }
    } else if (code == 1) {
        if (n < 2) return;
        // Without a pending " = ", code 1 joins object and member: obj and "m" give obj.m = .
        m_apszTokens[n - 2] = MemberForm(m_apszTokens[n - 2], top) + " = ";
        built = n - 2;
    } else {
        top = (code == 2 ? "var " : "") + Unquoted(top) + " = ";
    }
    m_apszTokens.resize(built + 1);
    // The literal's body will be built as text, so text mode is raised to at least 1.
    if (m_nTextMode == 0) m_nTextMode = 1;
    // A nonzero b moves the built target off the stack and into the head text.
    if (b != 0) {
        m_strFunctionHeadText = m_apszTokens.back() + "function (";
        m_apszTokens.pop_back();
        m_bFunctionHeadBegun = true;
    }
}

void ActionDecompiler::EmitFunctionParameter(const std::string& name) {
    if (!m_bFunctionHeadBegun) return;
    // The first parameter follows '(' with no comma. m_strEmitWork collects the list alone for the
    // record: parameters a and b give function f(a, b and a work text of a, b.
    if (m_strFunctionHeadText.ends_with('(')) {
        m_strFunctionHeadText += name;
        m_strEmitWork = name;
    } else {
        m_strFunctionHeadText += ", " + name;
        m_strEmitWork += ", " + name;
    }
}

// Each path pushes exactly one kind onto m_abFunctionKind, and EmitBlockEnd pops one per function
// end. That keeps kinds and bodies paired even for heads that never began.
void ActionDecompiler::EmitFunctionBody(int32_t code) {
    constexpr int8_t kNoKind = -1;
    if (!m_bFunctionHeadBegun) {
        m_abFunctionKind.push_back(kNoKind);
        return;
    }
    std::string head = m_strFunctionHeadText + ") {";
    const bool wasText = m_nTextMode > 0;
    int8_t kind = kNoKind;
    if (code != 0 && !m_LiteralFrames.empty() && !m_LiteralFrames.back().bodyBegun) {
        // A literal's text is cut out again at its end: where it begins is kept.
        LiteralFrame& frame = m_LiteralFrames.back();
        frame.bodyBegun = true;
        // levelBefore and textStart record where the literal's text begins, so its end can cut it
        // out and restore the level.
        frame.levelBefore = m_nTextMode;
        if (wasText) {
            ++m_nTextMode;
            frame.spaced = !m_strScriptText.empty();
            if (frame.spaced) m_strScriptText += ' ';
        } else {
            // A literal begun among statements starts a fresh text at mode 2.
            m_nTextMode = 2;
            m_strScriptText.clear();
        }
        frame.textStart = m_strScriptText.size();
        m_strScriptText += head;
        m_abFunctionKind.push_back(kLiteralFunctionKind);
        m_strEmitWork.clear();
        m_strFunctionHeadText.clear();
        m_bFunctionHeadBegun = false;
        return;
    }
    if (wasText) {
        ++m_nTextMode;
    } else {
        // Without " = function", code 0 writes a function statement record from the name and
        // parameters, and a nonzero code opens text at mode 2. Both take kind 0.
        const size_t p = head.find(" = function");
        if (p == std::string::npos) {
            if (code == 0) {
                StatementRecord record = MakeStatement(kStmtFunction);
                record.texts[0] = m_strFunctionHead;
                record.texts[1] = m_strEmitWork;
                WriteStatement(record, {});
            } else {
                m_nTextMode = 2;
                m_strScriptText = head;
            }
            kind = 0;
        } else {
            // The last dot before " = function" splits object from method: a.b.c = function (
            // gives texts a.b and c. Kind 1 is what EmitBlockEnd closes with kBlockCloseMethod.
            const size_t d = p == 0 ? std::string::npos : head.rfind('.', p - 1);
            if (d != std::string::npos) {
                StatementRecord record = MakeStatement(kStmtMethod);
                record.texts[0] = head.substr(0, d);
                record.texts[1] = head.substr(d + 1, p - d - 1);
                record.texts[2] = m_strEmitWork;
                WriteStatement(record, {});
            } else {
                m_nTextMode = 2;
                // The first char is dropped along with the next quote: "f" = function ( becomes f
                // = function (.
                const size_t q = head.find('"', 1);
                if (q != std::string::npos) {
                    m_strScriptText = head.substr(1, q - 1) + head.substr(q + 1);
                } else {
                    m_strScriptText += head;
                }
            }
            kind = 1;
        }
    }
    m_abFunctionKind.push_back(kind);
    if (wasText) {
        // Inside open text, the head follows a space unless the text is empty.
        if (!m_strScriptText.empty()) m_strScriptText += ' ';
        m_strScriptText += head;
    }
    m_strEmitWork.clear();
    m_strFunctionHeadText.clear();
    m_bFunctionHeadBegun = false;
}

void ActionDecompiler::BeginFunctionLiteral() {
    LiteralFrame frame;
    // Frames chain: each frame keeps the saved stack of the level above, the current stack becomes
    // the saved one, and the body starts with an empty stack.
    frame.enclosingSaved = std::move(m_apszSavedTokens);
    m_apszSavedTokens = std::move(m_apszTokens);
    m_apszTokens.clear();
    // The body's statements are statements, whatever expression the literal stands in.
    frame.conditionalDepth = std::exchange(g_nConditionalDepth, 0);
    frame.pendingBranches = std::move(m_aPendingBranches);
    m_aPendingBranches.clear();
    m_nPendingBranches = 0;
    m_LiteralFrames.push_back(std::move(frame));
}

// Finds the last " : ", then walks down counting nested " : " to reach its matching " ? ". A " ? "
// directly below the colon is skipped first.
void ActionDecompiler::EmitConditionalEnd() {
    const int32_t count = TokenCount();
    int32_t colon = -1;
    for (int32_t k = count - 1; k >= 0; --k) {
        if (m_apszTokens[static_cast<size_t>(k)] == " : ") {
            colon = k;
            break;
        }
    }
    if (colon < 0) return;
    int32_t k = colon - 1;
    if (k >= 0 && m_apszTokens[static_cast<size_t>(k)] == " ? ") --k;
    int32_t question = -1;
    for (int depth = 1; k >= 0; --k) {
        const std::string& token = m_apszTokens[static_cast<size_t>(k)];
        if (token == " : ") ++depth;
        if (token == " ? " && --depth == 0) {
            question = k;
            break;
        }
    }
    if (question < 1) return;  // no matching " ? ", or no condition below it
    // A single token without spaces, or already enclosed in one pair of parentheses, stays as it
    // is. Anything else is wrapped: a + b gives (a + b), and the tokens x and y joined by ", "
    // give (x, y).
    auto branch = [this](int32_t from, int32_t to, std::string_view separator) {
        std::string text;
        for (int32_t x = from; x < to; ++x) {
            if (x > from) text += separator;
            text += m_apszTokens[static_cast<size_t>(x)];
        }
        const bool single = to - from == 1;
        const bool bare = single && text.find(' ') == std::string::npos;
        const bool enclosed = single && text.size() > 2 && text.front() == '(' && text.back() == ')';
        return bare || enclosed ? text : "(" + text + ")";
    };
    // The tokens above the colon become the first branch and those between " ? " and " : " the
    // second. The stack c, " ? ", 1, " : ", 2 gives c ? 2 : 1.
    const std::string above = branch(colon + 1, count, ", ");
    const std::string between = branch(question + 1, colon, "");
    // A conditional or an assignment as the test keeps its parentheses.
    const std::string& test = m_apszTokens[static_cast<size_t>(question - 1)];
    std::string text =
        (!test.starts_with(' ') && WeakestTopLevelPrecedence(test) <= 2 ? "(" + test + ")" : test) + " ? " + above +
        " : " + between;
    // The right operand of an operator not yet joined (an || whose chain ends here too) binds
    // more weakly than it: it keeps its parentheses.
    if (question >= 2) {
        const std::string& below = m_apszTokens[static_cast<size_t>(question - 2)];
        // The operator token's surrounding spaces are cut before the precedence lookup: " || " is
        // looked up as ||.
        if (IsBinaryOperatorToken(below) && BinaryOperatorPrecedence(below.substr(1, below.size() - 2)) > 2) {
            text = "(" + text + ")";
        }
    }
    // The test and everything above it are replaced by the one joined token.
    m_apszTokens.resize(static_cast<size_t>(question - 1));
    InsertToken(text, -1);
}

}  // namespace tarq
