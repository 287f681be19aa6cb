#include "actionscript/decompiler.h"
#include "actionscript/literals.h"

namespace tarq {

// The remembered precedences and owed openings refer to tokens on the stack, so they are dropped
// with it.
void ActionDecompiler::ClearTokenStack() {
    m_apszTokens.clear();
    ForgetJoinedPrecedence();
    m_owedOpenings = {};
}

void ActionDecompiler::ClearConstantPool() { m_apszConstants.clear(); }

void ActionDecompiler::ClearSavedTokens() { m_apszSavedTokens.clear(); }

void ActionDecompiler::InsertToken(std::string_view text, int32_t index) {
    // Every text the walk composes passes through here at least once: the budget's measure.
    CountText(text.size());
    if (WorkStopped()) return;
    const int32_t count = TokenCount();
    // A token put below the owing one moves it: its openings are paid where it stands.
    if (index >= 0 && index < count && m_owedOpenings.count > 0) PayOwedOpenings();
    // Both -1 and the count append on top. With three tokens, index 1 goes between the first two,
    // and the old tokens 1 and 2 move up to 2 and 3.
    if (index == -1 || index == count) {
        m_apszTokens.emplace_back(text);
    } else if (index >= 0 && index < count) {
        m_apszTokens.emplace(m_apszTokens.begin() + index, text);
    }
    // Any other index names no place on the stack; the walk never passes one.
}

// Works like the string_view overload but moves the text into the stack instead of building a new
// string.
void ActionDecompiler::InsertToken(std::string&& text, int32_t index) {
    CountText(text.size());
    if (WorkStopped()) return;
    const int32_t count = TokenCount();
    if (index >= 0 && index < count && m_owedOpenings.count > 0) PayOwedOpenings();
    if (index == -1 || index == count) {
        m_apszTokens.push_back(std::move(text));
    } else if (index >= 0 && index < count) {
        m_apszTokens.insert(m_apszTokens.begin() + index, std::move(text));
    }
}

void ActionDecompiler::RemoveToken(int32_t index) {
    if (index < 0 || index >= TokenCount()) return;
    // Removing a token at or below the owing index shifts the owing token, so its openings are
    // paid before the erase.
    if (m_owedOpenings.count > 0 && static_cast<size_t>(index) <= m_owedOpenings.index) PayOwedOpenings();
    const std::string& removed = m_apszTokens[static_cast<size_t>(index)];
    // The remembered precedence is keyed by the text's address, so it is forgotten before the
    // erase frees that text. Texts shorter than kShortestRememberedText are skipped.
    if (removed.size() >= kShortestRememberedText) ForgetJoinedPrecedenceAt(removed.data());
    m_apszTokens.erase(m_apszTokens.begin() + index);
}

void ActionDecompiler::AddConstant(std::string_view text) { m_apszConstants.emplace_back(text); }

void ActionDecompiler::SaveToken(std::string_view text) { m_apszSavedTokens.emplace_back(text); }

void ActionDecompiler::PushNumberLiteral(double value) { InsertToken(NumberLiteralText(value), -1); }

// Only mode -1 writes the line, but every mode resets the parenthesise flag.
void ActionDecompiler::AppendRecordLine(std::string_view text, int32_t mode) {
    if (mode == -1) m_RecordBuffer.AppendCountedLine(text);
    m_bParenthesiseResult = 0;
}

void ActionDecompiler::AppendRecord(const RecordFields& fields) {
    m_RecordBuffer.AppendCountedFields(fields);
    m_bParenthesiseResult = 0;
}

void ActionDecompiler::AppendFreeStatement(std::string_view text) {
    m_RecordBuffer.AppendCountedFreeStatement(text);
    m_bParenthesiseResult = 0;
}

}  // namespace tarq
