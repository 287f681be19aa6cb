// The emitter's URL and load events: getURL, fscommand, loadMovie(Num), unloadMovie(Num) and
// loadVariables(Num), from GetURL's constants or from GetURL2's operands.
#include "actionscript/decompiler.h"
#include "actionscript/statement_record.h"
#include "actionscript/token_shapes.h"

namespace tarq {

namespace {

// The _level prefix in plain and quoted form; a window or target that starts with it names a level
// and selects the Num variants.
constexpr std::string_view kLevelPrefix = "_level";
constexpr std::string_view kQuotedLevelPrefix = "\"_level";
constexpr std::string_view kQuotedLevelAdd = "\"_level\" add";
constexpr std::string_view kFsCommandPrefix = "FSCommand:";
constexpr std::string_view kQuotedFsCommandPrefix = "\"FSCommand:";
// How the arguments text begins when the URL is the empty string literal; that case unloads
// instead of loading.
constexpr std::string_view kEmptyUrlArgument = "\"\", ";
constexpr std::string_view kAddOperator = " add ";
// Thresholds in GetURL2's flags: values below 0x40 give getURL, values from 0x40 give a movie
// load, and values from 0x80 give variables loading. The low two bits carry the method.
constexpr int32_t kLoadIntoTarget = 0x40;
constexpr int32_t kLoadVariables = 0x80;

// The text after its first `count` bytes; a shorter text gives the empty text.
std::string After(const std::string& text, size_t count) { return text.size() > count ? text.substr(count) : ""; }

}  // namespace

// Writes the statement for GetURL's two constant strings. A window that is _level followed by more
// text names a level: an empty URL unloads that level, and any other URL loads into it. A URL that
// starts with FSCommand: gives fscommand, with the command after the prefix and the window as its
// arguments. Anything else gives getURL.
void ActionDecompiler::EmitGetUrlConstant(const std::string& url, const std::string& window) {
    std::string target = window;
    // "_level" with nothing after it is not a level, because the size must exceed the prefix.
    const bool level = target.size() > kLevelPrefix.size() && target.starts_with(kLevelPrefix);
    if (level) target = target.substr(kLevelPrefix.size());
    // The URL, the window, the command and its arguments are literals: a record holds them as
    // the source writes them, so that every byte of them, a quote or a backslash too, comes back.
    if (level && url.empty()) {
        StatementRecord record = MakeStatement(kStmtUnloadMovie, target);
        record.flags[0] = 1;
        WriteStatement(record, " unloadMovieNum(" + target + ");");
    } else if (level) {
        const std::string literal = QuotedLiteral(url);
        StatementRecord record = MakeStatement(kStmtLoadMovie, literal, target);
        record.flags[2] = 1;
        WriteStatement(record, " loadMovieNum(" + literal + ", " + target + ");");
    } else if (url.starts_with(kFsCommandPrefix)) {
        const std::string command = QuotedLiteral(std::string_view(url).substr(kFsCommandPrefix.size()));
        const std::string arguments = QuotedLiteral(target);
        std::string text = " fscommand(" + command;
        // An empty window leaves the arguments out of both the text and the record.
        if (!target.empty()) text += ", " + arguments;
        WriteStatement(MakeStatement(kStmtFsCommand, command, target.empty() ? std::string() : arguments), text + ");");
    } else {
        const std::string literal = QuotedLiteral(url);
        const std::string window = QuotedLiteral(target);
        // The text always shows the window, even when empty, while the record leaves an empty
        // window blank.
        WriteStatement(MakeStatement(kStmtGetUrl, literal, target.empty() ? std::string() : window),
                       " getURL(" + literal + ", " + window + ");");
    }
}

// Writes the statement for GetURL2 from the two operands on top of the stack, the target above the
// URL, and from flags, the action's argument. It needs at least two tokens and a URL operand below
// the target, or else it writes nothing.
void ActionDecompiler::EmitGetUrlStack(int32_t flags) {
    const int32_t top = TokenCount() - 1;
    if (top < 1) return;
    const int32_t targetStart = FindOperandStart(top);
    if (targetStart < 1) return;  // no URL below the target
    const int32_t u = FindOperandStart(targetStart - 1);
    const bool targetOneToken = targetStart == top;
    // True only when the stack held exactly one token for each operand.
    const bool stackHeldOnlyBoth = u == 0 && targetStart == 1 && top == 1;
    const std::string target = CollectOperand(targetStart);
    // Only a string literal is a literal operand: an expression may begin with a quote too.
    const uint32_t targetFlag = targetOneToken && IsStringLiteral(target) ? 0 : 1;

    // A quoted target of the form "\"_level\" add n" shows n. A literal such as "\"_level2\""
    // shows the text between the seven-byte quoted prefix and the closing quote, here 2.
    const bool level = target.size() > kQuotedLevelPrefix.size() && target.starts_with(kQuotedLevelPrefix);
    std::string levelText;
    if (level) {
        levelText = target.starts_with(kQuotedLevelAdd) ? After(target, kQuotedLevelAdd.size())
                                                         : target.substr(7, target.size() - 8);
    }

    std::string& urlToken = m_apszTokens[static_cast<size_t>(u)];
    if (urlToken.starts_with(kQuotedFsCommandPrefix)) {
        const size_t prefix = kQuotedFsCommandPrefix.size();
        // split is true when the command follows the prefix inside the same token. The command is
        // then given a quote of its own, and the token is cut back to the quoted prefix.
        const bool split = urlToken.size() > prefix && urlToken[prefix] != '"';
        std::string command;
        if (split) {
            command = Joined("\"", std::string_view(urlToken).substr(prefix));
            urlToken = urlToken.substr(0, prefix) + "\"";
        }
        // The tokens of the URL operand after its first two, up to where the target was.
        for (int32_t k = u + 2; k < targetStart && k < TokenCount(); ++k) command += m_apszTokens[static_cast<size_t>(k)];
        if (u + 2 < targetStart && u + 2 < TokenCount()) {
            m_apszTokens.erase(m_apszTokens.begin() + u + 2, m_apszTokens.begin() + std::min(targetStart, TokenCount()));
        }
        uint32_t commandFlag = 1;
        // The command counts as a literal when it was split off, or when it was the one token
        // between the URL's first two tokens and the target and is a string literal.
        if (split || (targetStart == u + 3 && IsStringLiteral(command))) commandFlag = 0;
        // In record mode, with only the two operands on the stack, an empty target and no split,
        // the command is read from the URL token after its first 12 bytes. A following " add " is
        // skipped as well, hence 17 = 12 + 5.
        if (m_nTextMode == 0 && stackHeldOnlyBoth && target == "\"\"" && !split) {
            const std::string rest = After(m_apszTokens[static_cast<size_t>(u)], 12);
            command = rest.starts_with(kAddOperator) ? After(m_apszTokens[static_cast<size_t>(u)], 17) : rest;
        }
        // Only the URL token is left to remove; CollectOperand has already taken the target.
        RemoveToken(u);
        StatementRecord record = MakeStatement(kStmtFsCommand, command, target);
        record.flags[0] = commandFlag;
        record.flags[1] = targetFlag;
        std::string text = " fscommand(" + command;
        if (target != "\"\"") text += ", " + target;
        WriteStatement(record, text + ");");
        return;
    }

    // With the target gone, the URL is the operand now on top.
    const int32_t urlTop = TokenCount() - 1;
    const bool urlOneToken = FindOperandStart(urlTop) == urlTop;
    const std::string url = CollectOperand(FindOperandStart(urlTop));
    const uint32_t urlFlag = urlOneToken && IsStringLiteral(url) ? 0 : 1;
    // Low bits 1 give GET, 2 give POST, and 0 or 3 give no method.
    const uint32_t method = (flags & 3) == 1 ? 1 : (flags & 3) == 2 ? 2 : 0;
    const std::string methodText = method == 1 ? ", \"GET\"" : method == 2 ? ", \"POST\"" : "";
    const std::string arguments = url + ", " + target + methodText;
    const bool emptyUrl = arguments.starts_with(kEmptyUrlArgument);
    // rest is what follows an empty URL: the target and any method.
    const std::string rest = After(arguments, kEmptyUrlArgument.size());

    if (level && flags < kLoadVariables) {
        if (emptyUrl) {
            StatementRecord record = MakeStatement(kStmtUnloadMovie, rest);
            record.flags[0] = 1;
            WriteStatement(record, " unloadMovieNum(" + rest + ");");
        } else {
            StatementRecord record = MakeStatement(kStmtLoadMovie, url, levelText);
            // The meaning of each flag slot depends on the statement kind, so each branch sets all
            // six.
            record.flags = {urlFlag, method, 1, 0, 0, 0};
            WriteStatement(record, " loadMovieNum(" + arguments + ");");
        }
    } else if (level) {
        StatementRecord record = MakeStatement(kStmtLoadVariables, url, levelText);
        record.flags = {urlFlag, method, 1, 0, 0, 0};
        WriteStatement(record, " loadVariablesNum(" + arguments + ");");
    } else if (flags < kLoadIntoTarget) {
        StatementRecord record = MakeStatement(kStmtGetUrl, url, target);
        record.flags = {urlFlag, targetFlag, method, 0, 0, 0};
        WriteStatement(record, " getURL(" + arguments + ");");
    } else if (flags < kLoadVariables) {
        if (emptyUrl) {
            StatementRecord record = MakeStatement(kStmtUnloadMovie, rest);
            record.flags = {targetFlag, 1, 0, 0, 0, 0};
            WriteStatement(record, " unloadMovie(" + rest + ");");
        } else {
            StatementRecord record = MakeStatement(kStmtLoadMovie, url, target);
            record.flags = {urlFlag, method, targetFlag, 1, 0, 0};
            WriteStatement(record, " loadMovie(" + arguments + ");");
        }
    } else {
        StatementRecord record = MakeStatement(kStmtLoadVariables, url, target);
        record.flags = {urlFlag, method, targetFlag, 1, 0, 0};
        WriteStatement(record, " loadVariables(" + arguments + ");");
    }
}

}  // namespace tarq
