// How the decompiler tells its tokens apart: by their whole text.
#pragma once

#include <string>
#include <string_view>

namespace tarq {

// " + ", " && ", " add " and the other operator tokens of flat expressions.
bool IsBinaryOperatorToken(std::string_view token);

// A text whose first byte is a double quote and whose next double quote is its last byte.
bool IsPlainStringLiteral(std::string_view text);

// One double-quoted string literal: quotes at both ends and none between them unescaped.
bool IsStringLiteral(std::string_view text);

// A text of two or more bytes with a double quote at both ends.
bool IsQuoted(std::string_view text);

// The text without its enclosing quotes when IsQuoted, else the text itself.
std::string Unquoted(std::string_view text);

// head followed by tail, built by appending: GCC 12 reads `"." + std::move(text)`, which
// inserts in front, as an overlapping copy in optimised builds.
std::string Joined(std::string_view head, std::string_view tail);

// Every byte above ASCII part of a well-formed UTF-8 character: shortest forms, no surrogates.
bool IsWellFormedUtf8(std::string_view text);

// Letters, digits, "_" and "$", no digit first: an identifier, reserved or not. The bytes above
// ASCII are read as UTF-8 when the name is well-formed UTF-8, else each as a Latin-1 character.
bool IsNameText(std::string_view name);

// A quoted member name that may follow a dot in source: an identifier that is no reserved word.
bool IsPlainMemberName(std::string_view token);

// A variable name as source may write it bare: identifiers joined by dots ("_root.a", "this.b"),
// or the version call the pushes put in place of its variable.
bool IsVariablePath(std::string_view name);

// A pushed string ("\"_root.a\"") whose text is such a variable path; read in place, uncopied.
bool IsQuotedVariablePath(std::string_view token);

// The binding strength of a binary operator text as the emitter writes it ("*", "add", "?"),
// higher binding tighter; 0 for a text that is no binary operator.
int BinaryOperatorPrecedence(std::string_view op);

// The weakest binding among the binary operators that stand outside brackets and strings in an
// expression text; kNoTopLevelOperator when there is none. A comma there counts as weakest of all.
inline constexpr int kNoTopLevelOperator = 100;
int WeakestTopLevelPrecedence(std::string_view text);

}  // namespace tarq
