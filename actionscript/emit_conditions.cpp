// The emitter's condition heads, switch default, function-literal end and block ends.
#include "actionscript/decompiler.h"
#include "actionscript/statement_record.h"

namespace tarq {

namespace {

// An else line becomes the if's end by its second digit when an else if follows.
constexpr std::string_view kElseLine = "16";
static_assert(kBlockElse == 16 && kBlockCloseIf == 18);
constexpr std::string_view kBreakText = " break;";
constexpr std::string_view kContinueText = " continue;";

// A head's fields: `id`, the condition as its one text, every number else 0.
RecordFields HeadFields(uint32_t id, std::string_view condition) {
    RecordFields fields;
    fields.id = id;
    fields.texts[0] = condition;
    return fields;
}

}  // namespace

bool ActionDecompiler::EmitConditionAction(int32_t code, int32_t a, int32_t b) {
    if (code == kConditionHead) {
        if (a == kHeadPlain || a == kNegatedHead) {
            EmitStructuredHead(b, a == kNegatedHead);
        } else {
            EmitDoWhileEnd(b);
        }
        return true;
    }
    if (code == kSwitchDefault) {
        StatementRecord record;
        record.id = kStmtDefault;
        record.p2 = 1;
        record.flags[0] = 1;
        WriteStatement(record, " default :");
        m_bParenthesiseResult = 0;
        return true;
    }
    // A method read on as a value, and whatever lies above it, end a literal used as a value.
    if (code >= kBlockEndMethod) {
        if (m_nTextMode == 1) {
            m_nTextMode = 0;
            InsertToken("(" + m_strScriptText + ")", -1);
            m_strScriptText.clear();
        }
        return true;
    }
    if (code > kSwitchDefault && code < kBlockEndMethod) {
        EmitBlockEnd(code);
        return true;
    }
    return false;
}

std::string ActionDecompiler::TakeConditionText() {
    if (m_apszTokens.empty()) return {};
    const int32_t count = TokenCount();
    const int32_t start = FindOperandStartTwin(count - 1);
    std::string text;
    for (int32_t k = start; k < count; ++k) {
        const std::string& token = m_apszTokens[static_cast<size_t>(k)];
        if (count > 1 && token.find(" = ") != std::string::npos && !token.starts_with('(')) {
            text += "(" + token + ")";
        } else {
            text += token;
        }
    }
    m_apszTokens.resize(static_cast<size_t>(start));
    StripEnclosingParentheses(text);
    return text;
}

std::string NegatedCondition(std::string_view condition) {
    const bool name = !condition.empty() && condition.find_first_not_of(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$.") == std::string_view::npos;
    return name ? "!" + std::string(condition) : "!(" + std::string(condition) + ")";
}

void ActionDecompiler::EmitStructuredHead(int32_t b, bool negated) {
    const bool inExpression = g_nConditionalDepth > 0;
    std::string head;  // the text of the head in text mode or inside an expression
    uint32_t id = kStmtIf;
    if (b == kHeadElseIf) {
        id = kStmtElseIf;
        head = " } else if (";
        if (!inExpression && m_nTextMode == 0 && m_RecordBuffer.LastLine() == kElseLine) {
            m_RecordBuffer.PatchLastLine(1, '8');
        }
    } else if (b == kHeadWhile) {
        id = kStmtWhile;
        head = " while (";
    } else {
        head = " if (";
    }
    std::string condition = TakeConditionText();
    if (negated) condition = NegatedCondition(condition);
    if (inExpression) {
        InsertToken(head + condition + "){", -1);
    } else if (m_nTextMode == 0) {
        const RecordFields fields = HeadFields(id, condition);
        CountText(ComposedLineLength(fields));
        AppendRecord(fields);
    } else {
        m_strScriptText += head + condition + "){";
    }
    m_nPendingBranches = 0;
    m_aPendingBranches.clear();
    m_bAssignmentPushed = 0;
}

void ActionDecompiler::EmitDoWhileEnd(int32_t b) {
    if (b != 0 && !m_apszTokens.empty()) m_apszTokens.back() = "!" + m_apszTokens.back();
    std::string condition;
    if (!m_apszTokens.empty()) condition = CollectOperand(FindOperandStartTwin(TokenCount() - 1));
    StripEnclosingParentheses(condition);
    if (m_nTextMode == 0) {
        AppendRecord(HeadFields(kStmtDoWhileEnd, condition));
    } else {
        m_strScriptText += " } while (" + condition + ");";
    }
    m_nPendingBranches = 0;
    m_aPendingBranches.clear();
    m_bAssignmentPushed = 0;
}

void ActionDecompiler::EmitBlockEnd(int32_t code) {
    constexpr int8_t kMethodKind = 1;
    const bool functionEnd = code == kBlockEndFunction;
    // Each body's end takes its own kind, wherever it ends, so kinds and bodies stay paired.
    int8_t kind = -1;
    if (functionEnd && !m_abFunctionKind.empty()) {
        kind = m_abFunctionKind.back();
        m_abFunctionKind.pop_back();
    }
    if (g_nConditionalDepth > 0) {
        InsertToken(" }", -1);
        return;
    }
    if (m_nTextMode == 0) {
        // The ends of try, catch and finally write nothing here.
        uint32_t block = ClosingBlockCode(code);
        if (code == kBlockEndIf && !m_apszTokens.empty()) block = 0;
        if (functionEnd && kind == kMethodKind) block = kBlockCloseMethod;
        if (block != 0) AppendRecordLine(BlockCodeLine(block), -1);
        return;
    }
    // A continue that ends a loop's body is where the loop goes on anyway (a for..in writes its
    // closing Jump as one), and a function's body has no loop to leave. Any other break or
    // continue at a block's end leaves that block for somewhere else: it stays.
    const bool loopEnd = code == kBlockEndForIn || code == kBlockEndWhile;
    if (functionEnd && m_strScriptText.ends_with(kBreakText)) {
        m_strScriptText.resize(m_strScriptText.size() - kBreakText.size());
    } else if ((functionEnd || loopEnd) && m_strScriptText.ends_with(kContinueText)) {
        m_strScriptText.resize(m_strScriptText.size() - kContinueText.size());
    }
    m_strScriptText += " }";
    if (functionEnd && kind == kLiteralFunctionKind && !m_LiteralFrames.empty() && !m_LiteralFrames.back().closed) {
        // A value, not a statement: no ";" after it; its end event takes the text.
        m_LiteralFrames.back().closed = true;
        --m_nTextMode;
    } else if (functionEnd) {
        --m_nTextMode;
        if (m_nTextMode > 1) m_strScriptText += ';';
    } else if (code == kBlockEndTry || code == kBlockEndCatch || code == kBlockEndStatement) {
        --m_nTextMode;
        if (m_nTextMode == 1) m_nTextMode = 0;
        if (code == kBlockEndStatement && m_nTextMode == 0) {
            AppendFreeStatement(m_strScriptText);
            m_strScriptText.clear();
        }
    }
}

}  // namespace tarq
