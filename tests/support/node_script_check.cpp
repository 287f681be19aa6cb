#include "support/node_script_check.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/json_value.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"
#include "support/script_balance.h"

namespace tarq::test {

namespace {

// TARQ_SOURCE_DIR must expand to a string; the folder path is fixed when the program starts.
const std::string kNodeFolder = std::string(TARQ_SOURCE_DIR) + "/tests/node";

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;  // bytes of 0x80 up pass as they are; node reads bad UTF-8 as U+FFFD
        }
    }
    return out + "\"";
}

// The JSON lines script_check.mjs printed for `texts`, or one error for all of them.
std::vector<JsonValue> RunScriptCheck(const std::string& mode, const std::vector<std::string>& texts,
                                      std::string& error) {
    // Checked first, so a missing module gives a setup instruction rather than a node failure.
    if (!std::filesystem::exists(kNodeFolder + "/node_modules/acorn/package.json")) {
        error = "npm module acorn missing under " + kNodeFolder + "/node_modules: run scripts/setup.sh (npm ci)";
        return {};
    }
    // The process id and an atomic counter give each call its own file, so calls from several
    // threads or test processes never share an input file.
    static std::atomic<int> counter{0};
    const std::string path =
        ::testing::TempDir() + "scripts_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".json";
    std::string json = "[";
    for (size_t k = 0; k < texts.size(); ++k) json += (k ? "," : "") + JsonString(texts[k]);
    json += "]";
    if (!WriteWholeFile(path, json)) {
        error = "cannot write " + path;
        return {};
    }
    const ProcessResult p = RunProcess({"node", kNodeFolder + "/script_check.mjs", mode, path});
    // The file is removed before the result is judged, so it goes even when node fails.
    std::filesystem::remove(path);
    if (!p.started) {
        error = "node could not be run: " + p.err;
        return {};
    }
    if (p.exitCode != 0) {
        error = "script_check.mjs failed (exit " + std::to_string(p.exitCode) + "): " + p.err;
        return {};
    }
    std::vector<JsonValue> lines;
    size_t at = 0;
    // Exactly one line is read per text; output after them is ignored, and too few lines fail the
    // whole call.
    while (lines.size() < texts.size()) {
        const size_t eol = p.out.find('\n', at);
        if (eol == std::string::npos) {
            error = "script_check.mjs printed " + std::to_string(lines.size()) + " lines for " +
                    std::to_string(texts.size()) + " texts: " + p.err;
            return {};
        }
        std::string jsonError;
        lines.push_back(JsonValue::Parse(std::string_view(p.out).substr(at, eol - at), &jsonError));
        // Parse gives null on failure, so a line holding only null is rejected here too.
        if (lines.back().IsNull()) {
            error = "unreadable JSON from script_check.mjs: " + jsonError;
            return {};
        }
        at = eol + 1;
    }
    return lines;
}

std::string LineOf(const std::string& text, int line) {
    size_t at = 0;
    for (int k = 1; k < line && at != std::string::npos; ++k) {
        at = text.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos) return {};
    return text.substr(at, text.find('\n', at) - at);
}

}  // namespace

std::vector<SyntaxVerdict> CheckEs3Syntax(const std::vector<std::string>& texts) {
    std::string error;
    const std::vector<JsonValue> lines = RunScriptCheck("syntax", texts, error);
    std::vector<SyntaxVerdict> verdicts(texts.size());
    for (size_t k = 0; k < texts.size(); ++k) {
        // A failure of the whole run fills every verdict's message and leaves ok false, so each
        // text fails on its own.
        if (!error.empty()) {
            verdicts[k].message = error;
            continue;
        }
        // Missing fields read as false, 0 or empty through JsonValue's null lookups.
        verdicts[k].ok = lines[k]["ok"].AsBool();
        verdicts[k].line = static_cast<int>(lines[k]["line"].AsInt());
        verdicts[k].column = static_cast<int>(lines[k]["column"].AsInt());
        verdicts[k].message = lines[k]["message"].AsString();
        verdicts[k].mapped = lines[k]["mapped"].AsString();
    }
    return verdicts;
}

void ExpectDecompiledTextsThatParse(const std::vector<DecompiledTextCase>& cases) {
    std::vector<std::string> texts;
    for (const DecompiledTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The produced text is kept even when it differs from the expected one, so the syntax
        // check still judges what was actually produced.
        texts.push_back(DecompiledSource(Avm1(c.code)).text);
        EXPECT_EQ(texts.back(), c.text);
    }
    const std::vector<SyntaxVerdict> verdicts = CheckEs3Syntax(texts);
    // CheckEs3Syntax always returns one verdict per text; this guards the indexing below.
    ASSERT_EQ(verdicts.size(), texts.size());
    for (size_t k = 0; k < texts.size(); ++k) EXPECT_TRUE(verdicts[k].ok) << texts[k] << "\n" << verdicts[k].message;
}

std::vector<NodeRun> RunInNode(const std::vector<std::string>& texts) {
    std::string error;
    const std::vector<JsonValue> lines = RunScriptCheck("run", texts, error);
    std::vector<NodeRun> runs(texts.size());
    for (size_t k = 0; k < texts.size(); ++k) {
        if (!error.empty()) {
            runs[k].error = error;
            continue;
        }
        runs[k].out = lines[k]["out"].AsString();
        runs[k].error = lines[k]["error"].AsString();
    }
    return runs;
}

void ExpectDecompiledTextsThatRunAsTheirSources(const std::vector<DecompiledRunCase>& cases) {
    std::vector<DecompiledTextCase> texts;
    for (const DecompiledRunCase& c : cases) texts.push_back({c.name, c.code, c.text});
    ExpectDecompiledTextsThatParse(texts);
    // Each source beside its decompiled text, all in one run of node.
    std::vector<std::string> scripts;
    for (const DecompiledRunCase& c : cases) {
        scripts.emplace_back(c.source);
        scripts.push_back(DecompiledSource(Avm1(c.code)).text);
    }
    const std::vector<NodeRun> runs = RunInNode(scripts);
    ASSERT_EQ(runs.size(), scripts.size());
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        // Sources and produced texts alternate in scripts, so case k's source is run 2k and its
        // text run 2k+1.
        const NodeRun& source = runs[2 * k];
        const NodeRun& decompiled = runs[2 * k + 1];
        // A source that throws ends this case; a source that prints nothing is flagged, since two
        // empty outputs would match without proving anything.
        ASSERT_EQ(source.error, "") << cases[k].source;
        EXPECT_NE(source.out, "") << "the source prints nothing: " << cases[k].source;
        EXPECT_EQ(decompiled.out, source.out) << scripts[2 * k + 1] << "\n" << decompiled.error;
        EXPECT_EQ(decompiled.error, "") << scripts[2 * k + 1];
    }
}

BothSides RunBothSides(std::string_view source, const Bytes& actions) {
    return RunBothSides(source, DecompiledSource(actions).text);
}

BothSides RunBothSides(std::string_view source, std::string_view decompiledText) {
    BothSides both;
    both.decompiledText = std::string(decompiledText);
    // Both run in one node call, the source first; after a whole-run failure both carry the same
    // error.
    const std::vector<NodeRun> runs = RunInNode({std::string(source), both.decompiledText});
    both.source = runs[0];
    both.decompiled = runs[1];
    return both;
}

std::vector<NamedScript> ActionListsOfMovie(const std::string& path, std::string& error) {
    // Failing to start and a non-zero exit both give an empty list with error set; on success
    // error is left as it was.
    const ProcessResult p = RunProcess({"node", kNodeFolder + "/avm1_listing.mjs", "swf", path});
    if (!p.started || p.exitCode != 0) {
        error = "avm1_listing.mjs could not read " + path + ": " + p.err;
        return {};
    }
    // Each list opens with "## <where> <hex bytes>"; the listing lines after it are not needed.
    std::vector<NamedScript> lists;
    size_t at = 0;
    while (at < p.out.size()) {
        size_t eol = p.out.find('\n', at);
        if (eol == std::string::npos) eol = p.out.size();
        const std::string_view line = std::string_view(p.out).substr(at, eol - at);
        at = eol + 1;
        if (!line.starts_with("## ")) continue;
        // The last space splits the place from the hex bytes; e.g. "## a b 9600" gives the name "a
        // b" and the bytes 0x96 0x00.
        const size_t space = line.rfind(' ');
        NamedScript s{std::string(line.substr(3, space - 3)), {}};
        // Hex digits are read in pairs; an odd last digit is dropped.
        for (size_t k = space + 1; k + 1 < line.size(); k += 2)
            s.actions.push_back(static_cast<uint8_t>(std::stoi(std::string(line.substr(k, 2)), nullptr, 16)));
        lists.push_back(std::move(s));
    }
    return lists;
}

std::vector<std::string> DecompiledScriptFaults(const std::vector<NamedScript>& scripts) {
    std::vector<std::vector<std::string>> records;
    std::vector<ScriptSource> sources;
    std::vector<std::string> texts;
    for (const NamedScript& s : scripts) {
        records.push_back(DecompiledRecordLines(s.actions));
        sources.push_back(SourceFromRecords(records.back()));
        texts.push_back(sources.back().text);
    }
    // Every text goes to node in one call, including those a balance check rejects, so verdicts
    // line up with scripts by index.
    const std::vector<SyntaxVerdict> verdicts = CheckEs3Syntax(texts);
    std::vector<std::string> faults;
    for (size_t k = 0; k < scripts.size(); ++k) {
        const ScriptSource& source = sources[k];
        // The record behind a 1-based line of the text, shown as the decompiler wrote it.
        auto record = [&](int line) -> std::string {
            if (line < 1 || static_cast<size_t>(line) > source.recordOfLine.size()) return "(none)";
            const size_t r = source.recordOfLine[static_cast<size_t>(line) - 1];
            if (r >= records[k].size()) return "(closed by the reader)";
            return std::to_string(r) + " " + ReadableRecord(records[k][r]);
        };
        std::string fault;
        // Only the first failing check is reported for each script: record balance, then text
        // balance, then the syntax verdict.
        std::string balance = ScriptBalanceFault(records[k]);
        if (!balance.empty()) {
            fault = "records do not balance: " + balance;
        } else if (const TextBalance text = TextBalanceFault(source.text); !text.fault.empty()) {
            fault = "text does not balance: " + text.fault + " at line " + std::to_string(text.line) + ", record " +
                    record(text.line) + "\n  line: " + LineOf(source.text, text.line);
        } else if (!verdicts[k].ok) {
            fault = "not ECMAScript 3 after mapping: " + verdicts[k].message + ", record " + record(verdicts[k].line) +
                    "\n  line: " + LineOf(source.text, verdicts[k].line) +
                    "\n  mapped: " + LineOf(verdicts[k].mapped, verdicts[k].line);
        }
        if (!fault.empty()) faults.push_back(scripts[k].name + ": " + fault + "\n  text:\n" + source.text);
    }
    return faults;
}

}  // namespace tarq::test
