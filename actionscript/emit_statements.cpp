/*
 * Turns statement-level action codes into output: a structured StatementRecord appended through
 * AppendRecord when m_nTextMode is 0, or source text appended to m_strScriptText in any other
 * mode. EmitStatementAction dispatches on the code to one handler per statement. Most handlers
 * take their operands off the top of the token stack m_apszTokens with TakeTopOperand or
 * TakeChainTail, which find where a whole operand starts through FindOperandStart and cut it off
 * with CollectOperand. Many handlers write nothing when the stack cannot hold their operands, and
 * EmitStartDrag and EmitCloneSprite put the stack back when it runs short partway.
 * m_nOpenTellTargets counts open tellTarget blocks, so an empty target closes a block only while
 * one is open.
 */
#include "actionscript/decompiler.h"
#include "actionscript/literals.h"
#include "actionscript/statement_record.h"
#include "actionscript/token_shapes.h"

namespace tarq {

namespace {

// Backward jumps and jumps this far forward leave the loop body at its head.
constexpr uint32_t kContinueJumpFrom = 16384;
// duplicateMovieClip depths are compiled as 16384 + depth.
constexpr int64_t kCloneDepthBase = 16384;
// Text forms of the depth offset around an expression; EmitCloneSprite removes either one so the
// depth is shown as written.
constexpr std::string_view kCloneDepthPrefix = "16384 + ";
constexpr std::string_view kCloneDepthSuffix = " + 16384";
// Written as a free statement by EmitCall when a lone _target token sits below the called frame.
constexpr std::string_view kTargetAssignment = "_root._phy.VELDMARSHvar = _target";

// A reference that takes ".prototype" as it stands: a name or member path without spaces.
bool OperandNeedsNoParentheses(std::string_view token) { return token.find(' ') == std::string_view::npos; }

// True for a token that begins with a padded && or || operator, whether the token is the link
// alone or the link with the rest of the chain joined after it.
bool IsLogicalChainStart(std::string_view token) { return token.starts_with(" && ") || token.starts_with(" || "); }

// A startDrag argument that must be a constant: an integer, "true" or "false".
bool IsDragConstant(std::string_view token) {
    // The words must match exactly, so " true" or "True" is not a constant.
    return IsIntegerLiteral(token) || token == "false" || token == "true";
}

// Any non-zero integer is true, as is the word true; 0 and "false" are false.
bool DragConstantIsTrue(std::string_view token) {
    return token == "true" || (IsIntegerLiteral(token) && ParseIntegerLiteral(token) != 0);
}

}  // namespace

// Callers pass both forms, so the mode is decided in one place. In record mode the record's fields
// are appended and textForm is dropped; in any text mode the text, which callers begin with a
// space, is appended to the script text.
void ActionDecompiler::WriteStatement(const StatementRecord& record, std::string_view textForm) {
    if (m_nTextMode == 0) {
        AppendRecord(FieldsOf(record));
    } else {
        m_strScriptText += textForm;
    }
}

// The same choice for statements with no operands: record mode appends a line that holds only the
// block code.
void ActionDecompiler::WriteBlockCode(uint32_t code, std::string_view textForm) {
    if (m_nTextMode == 0) {
        AppendRecordLine(BlockCodeLine(code), -1);
    } else {
        m_strScriptText += textForm;
    }
}

// Removes and returns the whole operand on top of the token stack: FindOperandStart gives the
// index of its first token, and CollectOperand concatenates and erases every token from there up.
// An empty stack gives the empty string.
std::string ActionDecompiler::TakeTopOperand() {
    if (m_apszTokens.empty()) return {};
    return CollectOperand(FindOperandStart(TokenCount() - 1));
}

// Takes only the last link of a conditional chain, or of an || or && chain too when
// withLogicalChains is set, leaving the earlier links and their operators on the stack.
std::string ActionDecompiler::TakeChainTail(bool withLogicalChains) {
    if (m_apszTokens.empty()) return {};
    const int32_t count = TokenCount();
    int32_t s = FindOperandStart(count - 1);
    auto isChainToken = [withLogicalChains](std::string_view token) {
        return token == " ? " || token == " : " || (withLogicalChains && (token == " || " || token == " && "));
    };
    while (s + 2 < count && isChainToken(m_apszTokens[static_cast<size_t>(s + 1)])) s += 2;
    return CollectOperand(s);
}

// Returns true when the code is one of the statement actions handled here, and false otherwise. a
// is the action's argument; only Jump and Delete read it.
bool ActionDecompiler::EmitStatementAction(int32_t code, int32_t a) {
    switch (code) {
        case kActionNextFrame: {
            StatementRecord record = MakeStatement(kStmtGoToFrame);
            record.p2 = kGoToNextFrame;
            WriteStatement(record, " nextFrame();");
            return true;
        }
        case kActionPreviousFrame: {
            StatementRecord record = MakeStatement(kStmtGoToFrame);
            record.p2 = kGoToPreviousFrame;
            WriteStatement(record, " prevFrame();");
            return true;
        }
        case kActionPlay: WriteBlockCode(kBlockPlay, " play();"); return true;
        case kActionStop: WriteBlockCode(kBlockStop, " stop();"); return true;
        case kActionToggleQuality: WriteBlockCode(kBlockToggleQuality, " toggleHighQuality();"); return true;
        case kActionStopSounds: WriteBlockCode(kBlockStopSounds, " stopAllSounds();"); return true;
        case kActionEndDrag: WriteBlockCode(kBlockStopDrag, " stopDrag();"); return true;
        case kActionJump: EmitJump(a); return true;
        case kActionTrace: EmitTrace(); return true;
        case kActionRemoveSprite: EmitRemoveSprite(); return true;
        case kActionThrow: EmitThrow(); return true;
        case kActionReturn: EmitReturn(); return true;
        case kActionCall: EmitCall(); return true;
        case kActionSetTarget2: EmitSetTarget2(); return true;
        case kActionDefineLocal:
        case kActionDefineLocal2: EmitDefineLocal(); return true;
        case kActionDelete:
        case kActionDelete2: EmitDelete(code, a); return true;
        case kActionPop: EmitPop(); return true;
        case kActionExtends: EmitExtends(); return true;
        case kActionImplementsOp: EmitImplements(); return true;
        case kActionStartDrag: EmitStartDrag(); return true;
        case kActionCloneSprite: EmitCloneSprite(); return true;
        // A constant pool declaration writes nothing; the pool is only cleared.
        case kActionConstantPool: ClearConstantPool(); return true;
        // Increment and Decrement write nothing here; they only set a pending flag.
        case kActionIncrement: m_bIncrementPending = 1; return true;
        case kActionDecrement: m_bDecrementPending = 1; return true;
        default: return false;
    }
}

void ActionDecompiler::EmitJump(int32_t a) {
    // A jump becomes a statement only while the stack is empty; a jump with operands pending
    // writes nothing.
    if (!m_apszTokens.empty()) return;
    // Only the low 16 bits count. Offsets below 16384 give break. Offsets from 16384 up, which
    // include every negative 16-bit offset such as 0xFFF0, give continue.
    const uint32_t offset = static_cast<uint32_t>(a) & 0xFFFFu;
    if (offset < kContinueJumpFrom) {
        WriteBlockCode(kBlockBreak, " break;");
    } else {
        WriteBlockCode(kBlockContinue, " continue;");
    }
}

void ActionDecompiler::EmitTrace() {
    if (m_apszTokens.empty()) return;
    const std::string x = TakeTopOperand();
    StatementRecord record = MakeStatement(kStmtTrace, x);
    // Flag 0 is 0 for a string-literal argument and 1 for an expression.
    record.flags[0] = IsStringLiteral(x) ? 0 : 1;
    WriteStatement(record, " trace(" + x + ");");
}

void ActionDecompiler::EmitRemoveSprite() {
    if (m_apszTokens.empty()) return;
    // This is tested before the operand is taken. The target counts as literal only when it is the
    // stack's single token, so a string that begins a longer expression is not taken for a
    // literal.
    const bool literalTarget = m_apszTokens.size() == 1 && IsStringLiteral(m_apszTokens.front());
    const std::string x = TakeTopOperand();
    StatementRecord record = MakeStatement(kStmtRemoveClip, x);
    record.flags[0] = literalTarget ? 0 : 1;
    WriteStatement(record, " removeMovieClip(" + x + ");");
}

void ActionDecompiler::EmitExtends() {
    const size_t n = m_apszTokens.size();
    // Needs two single-token operands on top, the superclass above the subclass; otherwise the
    // stack is left untouched and nothing is written.
    if (n < 2 || !IsLoneOperand(m_apszTokens[n - 1]) || !IsLoneOperand(m_apszTokens[n - 2])) return;
    auto reference = [](const std::string& token) {
        // A token with a space, such as "a + b", is wrapped so that .prototype applies to the
        // whole expression.
        return OperandNeedsNoParentheses(token) ? token : "(" + token + ")";
    };
    const std::string super = reference(m_apszTokens[n - 1]);
    const std::string sub = reference(m_apszTokens[n - 2]);
    m_apszTokens.resize(n - 2);
    // What Extends does, in a form both ActionScript and ECMAScript read: a new prototype
    // object that inherits from the superclass's and names the superclass for super().
    const std::string text =
        sub + ".prototype = {__proto__: " + super + ".prototype, __constructor__: " + super + "}";
    WriteStatement(FreeStatement(text), " " + text + ";");
}

void ActionDecompiler::EmitImplements() {
    const size_t n = m_apszTokens.size();
    if (n < 2 || !IsLoneOperand(m_apszTokens[n - 1]) || !IsLoneOperand(m_apszTokens[n - 2])) return;
    const std::string type = m_apszTokens[n - 1];
    const std::string& countText = m_apszTokens[n - 2];
    size_t count = 0;
    for (const char c : countText) {
        // Non-digits and a value already above the stack size n both set count to n. That is more
        // than the n - 2 tokens left after the resize, so no interfaces are taken. The test runs
        // before the next digit is added, so the value grows by at most one digit past n.
        if (c < '0' || c > '9' || count > n) {
            count = n;
            break;
        }
        count = count * 10 + static_cast<size_t>(c - '0');
    }
    m_apszTokens.resize(n - 2);
    std::string interfaces;
    // With count 2 and a stack ending in A, B, k runs over those two, giving "A, B", and both are
    // popped. A count larger than the stack pops nothing and names no interfaces.
    if (count <= m_apszTokens.size()) {
        for (size_t k = m_apszTokens.size() - count; k < m_apszTokens.size(); ++k) {
            interfaces += (interfaces.empty() ? "" : ", ") + m_apszTokens[k];
        }
        m_apszTokens.resize(m_apszTokens.size() - count);
    }
    // No statement of a frame script declares interfaces: a comment keeps them.
    std::string text = "/* " + type + " implements " + interfaces + " */";
    for (size_t at = text.find("*/", 3); at != std::string::npos && at + 2 < text.size(); at = text.find("*/", at + 1)) {
        text[at] = ' ';
    }
    WriteStatement(FreeStatement(text), " " + text + ";");
}

void ActionDecompiler::EmitThrow() {
    if (m_apszTokens.empty()) return;
    const std::string x = TakeTopOperand();
    WriteStatement(FreeStatement("throw " + x), " throw " + x + ";");
}

void ActionDecompiler::EmitReturn() {
    // An empty stack gives a bare return, written as a free statement.
    if (m_apszTokens.empty()) {
        WriteStatement(FreeStatement("return"), " return;");
        return;
    }
    const std::string x = TakeTopOperand();
    StatementRecord record = MakeStatement(kStmtReturnValue, x);
    // A returned value is always marked as an expression, even when it is a literal.
    record.flags[0] = 1;
    WriteStatement(record, " return " + x + ";");
}

// In text mode only the text is written. In record mode the records are appended directly rather
// than through WriteStatement.
void ActionDecompiler::EmitCall() {
    if (m_apszTokens.empty()) return;
    const std::string x = TakeTopOperand();
    if (m_nTextMode > 0) {
        m_strScriptText += " call (" + x + ");";
        return;
    }
    // This is reached only when taking the frame operand left at most one token. A lone _target
    // token is first removed and replaced by the target assignment statement.
    if (m_apszTokens.size() <= 1) {
        if (m_apszTokens.size() == 1 && m_apszTokens.front() == "_target") {
            RemoveToken(0);
            // The frame's actions run in the caller's target; the authoring tool needs it kept.
            m_RecordBuffer.AppendFields(FreeStatementFields(kTargetAssignment));
        }
        // A pushed string names the frame; anything else is an expression that gives it.
        if (IsPlainStringLiteral(x)) {
            // A plain string literal frame keeps the record's default flags.
            AppendRecord(FieldsOf(MakeStatement(kStmtCall, x)));
            return;
        }
    }
    StatementRecord record = MakeStatement(kStmtCall, x);
    // Every other case marks the frame as an expression.
    record.flags[0] = 1;
    AppendRecord(FieldsOf(record));
}

// Opens or closes a tellTarget block from the operand on top. The empty string literal as a target
// closes the innermost open block, and only when one is open. Any other target writes the opening
// statement and raises m_nOpenTellTargets.
void ActionDecompiler::EmitSetTarget2() {
    if (m_apszTokens.empty()) return;
    auto closeTellTarget = [this] {
        // Pops the empty target token before writing the closing brace and lowering the count.
        m_apszTokens.pop_back();
        WriteBlockCode(kBlockEndTellTarget, " }");
        --m_nOpenTellTargets;
    };
    if (m_apszTokens.size() == 1) {
        const std::string t = m_apszTokens.front();
        // A lone empty-string token with no block open is left on the stack.
        if (t == "\"\"") {
            if (m_nOpenTellTargets > 0) closeTellTarget();
            return;
        }
        StatementRecord record = MakeStatement(kStmtTellTarget, t);
        record.flags[0] = IsStringLiteral(t) ? 0 : 1;
        WriteStatement(record, " tellTarget(" + t + "){");
        ++m_nOpenTellTargets;
        RemoveToken(0);
        return;
    }
    const int32_t top = TokenCount() - 1;
    // With more tokens, a one-token top operand that begins with the empty literal closes a block
    // while one is open.
    if (FindOperandStart(top) == top && m_apszTokens.back().starts_with("\"\"") && m_nOpenTellTargets > 0) {
        closeTellTarget();
        return;
    }
    const std::string x = TakeTopOperand();
    StatementRecord record = MakeStatement(kStmtTellTarget, x);
    record.flags[0] = 1;
    WriteStatement(record, " tellTarget(" + x + "){");
    ++m_nOpenTellTargets;
}

void ActionDecompiler::EmitDefineLocal() {
    // Reached only in text mode 1, whatever the stack holds.
    if (m_nTextMode == 1) {
        // A function literal's text has just been completed: it is the declared value.
        AppendFreeStatement("var " + m_strScriptText);
        // Back in record mode, later statements are written as records again.
        m_nTextMode = 0;
        m_strScriptText.clear();
        return;
    }
    if (m_apszTokens.empty()) return;
    // A lone token is a declaration without a value: var name;.
    if (m_apszTokens.size() == 1) {
        const std::string name = Unquoted(m_apszTokens.front());
        RemoveToken(0);
        WriteStatement(MakeStatement(kStmtVar, name), " var " + name + ";");
        return;
    }
    const std::string value = TakeTopOperand();
    // When the value was the only operand left, it is read as the name.
    if (m_apszTokens.empty()) {
        const std::string name = Unquoted(value);
        WriteStatement(MakeStatement(kStmtVar, name), " var " + name + ";");
        return;
    }
    // For example, the stack ["n", 5] gives var n = 5;. Unquoted drops the quotes of the name, and
    // only the last chain link below the value is taken as the name.
    const std::string name = Unquoted(TakeChainTail(true));
    WriteStatement(MakeStatement(kStmtVar, name + " = " + value), " var " + name + " = " + value + ";");
}

// Delete takes an object and a member, and Delete2 takes a single name. When a is 1 and the
// operands fit, the delete stays on the stack as an expression instead of being written as a
// statement.
void ActionDecompiler::EmitDelete(int32_t code, int32_t a) {
    if (m_apszTokens.empty()) return;
    if (a == 1) {
        // Used as a value: the delete stays in the expression.
        if (code == kActionDelete && m_apszTokens.size() >= 2 && IsLoneOperand(m_apszTokens.back()) &&
            IsLoneOperand(m_apszTokens[m_apszTokens.size() - 2])) {
            const std::string member = m_apszTokens.back();
            m_apszTokens.pop_back();
            std::string& object = m_apszTokens.back();
            // A plain member name is shown with a dot (o.m) and any other member as an index
            // (o[m]). The object's token becomes the expression, and the member's token is gone.
            object = "delete " + (IsPlainMemberName(member) ? object + "." + Unquoted(member) : object + "[" + member + "]");
            return;
        }
        if (code == kActionDelete2 && IsLoneOperand(m_apszTokens.back())) {
            std::string& name = m_apszTokens.back();
            name = "delete " + (IsPlainStringLiteral(name) ? Unquoted(name) : name);
            return;
        }
    }
    auto memberForm = [this] {
        const std::string member = m_apszTokens.back();
        const std::string object = m_apszTokens[m_apszTokens.size() - 2];
        m_apszTokens.resize(m_apszTokens.size() - 2);
        return IsPlainMemberName(member) ? object + "." + Unquoted(member) : object + "[" + member + "]";
    };
    auto write = [this](const std::string& reference, const std::string& shown) {
        StatementRecord record = MakeStatement(kStmtDelete, reference);
        record.flags[0] = 1;
        // Flags 0 and 1 are both set for every delete statement.
        record.flags[1] = 1;
        WriteStatement(record, " delete " + shown + ";");
    };
    // A single token is deleted as a name under either code.
    if (m_apszTokens.size() == 1) {
        const std::string t = m_apszTokens.front();
        RemoveToken(0);
        write(t, IsPlainStringLiteral(t) ? Unquoted(t) : t);
        return;
    }
    // Delete with two or more tokens writes the member form, taking the object and the member off
    // the stack.
    if (code == kActionDelete) {
        const std::string reference = memberForm();
        write(reference, reference);
        return;
    }
    // Delete2 takes only the top token as the reference.
    const std::string t = m_apszTokens.back();
    m_apszTokens.pop_back();
    write(t, t);
}

namespace {

// A statement that begins with a function literal or an object literal would read as a
// declaration or a block: such an expression is put in parentheses.
std::string ExpressionStatementText(std::string text) {
    // Both spellings of an anonymous function are tested; for example, "function (x) {}()" becomes
    // "(function (x) {}())".
    const bool literalFirst = text.starts_with('{') || text.starts_with("function (") || text.starts_with("function(");
    return literalFirst ? "(" + text + ")" : text;
}

}  // namespace

void ActionDecompiler::EmitPop() {
    if (m_apszTokens.empty()) return;
    // Inside a conditional nothing is written: the Pop either continues a logical chain or inserts
    // a ", " token so that what follows joins a comma sequence.
    if (g_nConditionalDepth > 0) {
        // The Pop of an && or || link drops the tested copy: the chain goes on.
        if (m_apszTokens.back() == " && " || m_apszTokens.back() == " || ") return;
        InsertToken(", ", -1);
        return;
    }
    const std::string& top = m_apszTokens.back();
    // A lone operand, or a top token that begins a logical chain, is written as an expression
    // statement; a bare link token writes nothing.
    if (m_apszTokens.size() == 1 || IsLogicalChainStart(top)) {
        if (top == " && " || top == " || ") return;
        const std::string x = ExpressionStatementText(TakeTopOperand());
        WriteStatement(FreeStatement(x), " " + x + ";");
        return;
    }
    // The Pop is ignored when the top is "(" directly above a token that begins a logical chain.
    if (m_apszTokens.size() >= 3 && IsLogicalChainStart(m_apszTokens[m_apszTokens.size() - 2]) && top == "(") return;
    // Otherwise only the last conditional link is written, and the earlier links stay on the
    // stack.
    const std::string x = ExpressionStatementText(TakeChainTail(false));
    WriteStatement(FreeStatement(x), " " + x + ";");
}

void ActionDecompiler::EmitStartDrag() {
    // The stack is only given up once it is known to hold every argument.
    const std::vector<std::string> before = m_apszTokens;
    auto restore = [&] { m_apszTokens = before; };
    if (m_apszTokens.empty()) return;

    const int32_t top = TokenCount() - 1;
    // The target counts as literal only when it is one token and a string literal.
    const bool literalTarget = FindOperandStart(top) == top && IsStringLiteral(m_apszTokens.back());
    const std::string target = TakeTopOperand();

    auto takeConstant = [this](bool& isTrue) -> int {  // 1 taken, 0 not a constant, -1 missing
        if (m_apszTokens.empty()) return -1;
        if (!IsDragConstant(m_apszTokens.back())) return 0;
        isTrue = DragConstantIsTrue(m_apszTokens.back());
        m_apszTokens.pop_back();
        return 1;
    };
    bool lock = false;
    bool constrain = false;
    // lock is read first, then constrain. A missing value restores the stack and writes nothing. A
    // non-constant writes nothing and leaves the stack as taken so far.
    for (bool* value : {&lock, &constrain}) {
        const int taken = takeConstant(*value);
        if (taken < 0) return restore();
        if (taken == 0) return;  // a non-constant ends the statement, as the compiler never writes one
    }
    std::array<std::string, 4> edges;  // left, top, right, bottom
    if (constrain) {
        // The edges are popped top first into slots 3 down to 0, so the topmost operand is bottom
        // and the deepest is left. A stack short of four operands is restored.
        for (int i = 3; i >= 0; --i) {
            if (m_apszTokens.empty()) return restore();
            edges[static_cast<size_t>(i)] = TakeTopOperand();
        }
    }
    StatementRecord record = MakeStatement(kStmtStartDrag, target);
    std::string text = " startDrag(" + target + (lock ? ", true" : ", false");
    if (constrain) {
        for (size_t i = 0; i < edges.size(); ++i) {
            // texts[0] holds the target, and texts 1 to 4 hold left, top, right and bottom.
            record.texts[i + 1] = edges[i];
            text += ", " + edges[i];
        }
    }
    text += ");";
    record.flags[0] = literalTarget ? 0 : 1;
    record.flags[1] = lock ? 1 : 0;
    // Flag 1 records lock and flag 2 records constrain, so the record knows whether the four edges
    // are present.
    record.flags[2] = constrain ? 1 : 0;
    WriteStatement(record, text);
}

// Takes depth, then name, then source off the stack, each as a whole operand, and writes
// duplicateMovieClip with the depth as it stood before the offset was added.
void ActionDecompiler::EmitCloneSprite() {
    if (m_apszTokens.size() < 3) return;  // fewer tokens than the three operands need
    const std::vector<std::string> before = m_apszTokens;
    struct Operand {
        std::string text;
        bool oneToken = false;
    };
    auto take = [this](Operand& operand) {
        if (m_apszTokens.empty()) return false;
        const int32_t top = TokenCount() - 1;
        operand.oneToken = FindOperandStart(top) == top;
        operand.text = TakeTopOperand();
        return true;
    };
    Operand depth;
    Operand name;
    Operand source;
    // If any operand is missing, the stack is restored and nothing is written.
    if (!take(depth) || !take(name) || !take(source)) {
        m_apszTokens = before;
        return;
    }
    // A text that starts with "16384 + " loses that prefix.
    if (depth.text.starts_with(kCloneDepthPrefix)) {
        depth.text.erase(0, kCloneDepthPrefix.size());
    } else if (IsIntegerLiteral(depth.text)) {
        // An integer literal has the offset subtracted in 64 bits, so 16389 gives 5 and 0 gives
        // -16384.
        depth.text = std::to_string(int64_t{ParseIntegerLiteral(depth.text)} - kCloneDepthBase);
    } else {
        // The offset added to an expression comes off it too: (i + 16384) is i.
        std::string sum = depth.text;
        StripEnclosingParentheses(sum);
        if (sum.ends_with(kCloneDepthSuffix)) {
            sum.resize(sum.size() - kCloneDepthSuffix.size());
            // The remainder is kept only if nothing at its top level binds more weakly than +. For
            // example, "a ? b : c + 16384" keeps its offset, because the conditional binds more
            // weakly.
            if (!sum.empty() && WeakestTopLevelPrecedence(sum) >= BinaryOperatorPrecedence("+")) depth.text = sum;
        }
    }
    auto flagOf = [](const Operand& operand) -> uint32_t {
        // Texts shorter than two bytes, the empty text included, are never literal. Otherwise flag
        // 0 needs a single-token plain string literal.
        if (operand.text.size() < 2) return 1;
        return operand.oneToken && IsPlainStringLiteral(operand.text) ? 0 : 1;
    };
    StatementRecord record = MakeStatement(kStmtDuplicateClip, source.text);
    record.texts[1] = name.text;
    record.texts[2] = depth.text;
    record.flags[0] = flagOf(source);
    record.flags[1] = flagOf(name);
    WriteStatement(record, " duplicateMovieClip(" + source.text + ", " + name.text + ", " + depth.text + ");");
}

}  // namespace tarq
