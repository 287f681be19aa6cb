// The outside checks of decompiled scripts: the record lines read back as source, the mapping of
// ActionScript-only forms before the ECMAScript 3 parse, and the node harness that runs a
// source form and a decompiled text side by side. Each must be able to say no.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emitter_test_util.h"
#include "support/node_script_check.h"
#include "support/script_balance.h"
#include "support/script_source.h"

namespace tarq::test {
namespace {

using testing::Line;

// One table row: record lines in their readable form, and the whole source text SourceFromRecords
// must build from them.
struct SourceCase {
    const char* name;
    std::vector<std::string> readable;  // record lines, "^°" for the separator
    const char* source;
};

// Each row must match in full, so a change in line breaks, quoting or a dropped keyword fails the
// row. The rows pin the reader's quirks: a repeated record is read once, a quoted text in a field
// flagged as an expression loses its quotes, a doubled var becomes one, and an open tellTarget
// gets its closing brace.
TEST(ScriptSource, RecordsReadBackAsTheSourceTheyStandFor) {
    const std::vector<SourceCase> cases = {
        {"literal and expression operands",
         {"27^°0^°0^°\"hi\"^°^°^°^°^°0^°0^°0^°0^°0^°0^°", "27^°0^°0^°a + 1^°^°^°^°^°1^°0^°0^°0^°0^°0^°",
          "27^°0^°0^°5^°^°^°^°^°0^°0^°0^°0^°0^°0^°"},
         "trace(\"hi\");\ntrace(a + 1);\ntrace(\"5\");"},
        {"a quoted text marked as expression loses its quotes, as the reader takes it",
         {"27^°0^°0^°\"hi\"^°^°^°^°^°1^°0^°0^°0^°0^°0^°"},
         "trace(hi);"},
        {"blocks, a repeated break read once",
         {"20^°0^°0^°i < 3^°^°^°^°^°0^°0^°0^°0^°0^°0^°", "15^°0^°0^°a^°^°^°^°^°0^°0^°0^°0^°0^°0^°", "46", "46",
          "16", "52", "18", "21"},
         "while (i < 3) {\nif (a) {\nbreak;\n} else {\ncontinue;\n}\n}"},
        {"var var loses one var; return and case keep their quotes",
         {"41^°1^°1^°var var f = function () { }^°^°^°^°^°1^°1^°0^°0^°0^°0^°",
          "40^°0^°0^°\"x\"^°^°^°^°^°1^°0^°0^°0^°0^°0^°", "53^°0^°0^°k^°^°^°^°^°0^°0^°0^°0^°0^°0^°",
          "55^°0^°0^°\"a\"^°^°^°^°^°0^°0^°0^°0^°0^°0^°", "54"},
         "var f = function () { };\nreturn \"x\";\nswitch (k) {\ncase \"a\":\n}"},
        {"a tellTarget left open is closed",
         {"8^°0^°0^°\"/a\"^°^°^°^°^°0^°0^°0^°0^°0^°0^°", "1"},
         "tellTarget (\"/a\") {\nplay();\n}"},
        {"frame, property and level statements",
         {"0^°0^°0^°^°3^°^°^°^°1^°0^°0^°0^°0^°0^°", "23^°0^°6^°50^°\"\"^°^°^°^°0^°0^°0^°0^°0^°0^°",
          "7^°0^°0^°\"a.swf\"^°2^°^°^°^°0^°1^°1^°0^°0^°0^°"},
         "gotoAndPlay(3);\nsetProperty(\"\", _alpha, \"50\");\nloadMovieNum(\"a.swf\", 2, \"GET\");"},
    };
    for (const SourceCase& c : cases) {
        std::vector<std::string> lines;
        // The table keeps readable strings; Line turns each one into the form SourceFromRecords
        // reads.
        for (const std::string& r : c.readable) lines.push_back(Line(r));
        EXPECT_EQ(SourceFromRecords(lines).text, c.source) << c.name;
    }
}

TEST(ScriptSource, EachLineNamesTheRecordItCameFrom) {
    // Five records go in, numbered 0 to 4. The second "46" adds no line, so index 2 never appears.
    // The last line is numbered 5, one past the records, because no record holds that line.
    const ScriptSource s = SourceFromRecords({"1", "46", "46", "2", Line("8^°0^°0^°a^°^°^°^°^°1^°0^°0^°0^°0^°0^°")});
    EXPECT_EQ(s.recordOfLine, (std::vector<size_t>{0, 1, 3, 4, 5}));
}

// An empty fault means the text balances. Brackets inside strings and comments do not count, as
// the first two rows show. In the last row the backslash escapes the closing quote, so the string
// that opens at offset 6 (the quote after "trace(") never closes.
TEST(TextBalance, FindsTheFirstBracketThatDoesNotPair) {
    struct Case {
        const char* text;
        const char* fault;
        int line;
    };
    const std::vector<Case> cases = {
        {"if (a) {\nf(\"}\", '(');\n}", "", 0},
        {"x = [1, (2)]; // )\n/* { */ y();", "", 0},
        {"if (a) {\nf(1;\n}", "'}' closes nothing it opened", 3},
        {"} while (a);", "'}' closes nothing it opened", 1},
        {"do {\nx();", "'{' never closed", 1},
        {"trace(\"a\\\");", "string opened at offset 6 never closed", 1},
    };
    for (const Case& c : cases) {
        const TextBalance b = TextBalanceFault(c.text);
        EXPECT_EQ(b.fault, c.fault) << c.text;
        // The line is compared only when a fault is expected; for balanced texts its value is left
        // unpinned.
        if (*c.fault) {
            EXPECT_EQ(b.line, c.line) << c.text;
        }
    }
}

// All texts go to CheckEs3Syntax in one call, and one verdict comes back per text, in order. Word
// operators, tellTarget, on, onClipEvent and typed catch clauses must pass once mapped, while add,
// and and not used as names must stay names. Reserved words and bad names after a dot must fail,
// although the same keys in brackets pass. A failing row prints the verdict's message and mapped
// text.
TEST(Es3Syntax, MapsActionScriptFormsAndRejectsWhatDoesNotParse) {
    struct Case {
        const char* text;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"tellTarget (\"/a\") {\nplay();\n}", true},
        {"ifFrameLoaded (5) {\ngotoAndPlay(2);\n}", true},
        {"on (press, release) {\nstop();\n}", true},
        {"onClipEvent (keyDown) {\nx = 1;\n}", true},
        {"on (keyPress \"<Left>\") {\nx = 1;\n}", true},
        {"try { f(); } catch (e:Error) { trace(e); }", true},
        {"x = a add b;\ny = a eq b or c ne d and not e;\nz = a lt b && c ge d;", true},
        {"function add(a, b) {\nreturn a + b;\n}\ntrace(add(1, 2));", true},
        {"o.and = 1;\nnot = 2;", true},
        {"eval(x).name = v;\n//\xA9 probably anti-hacker-code", true},
        {"o[\"class\"] = 3;\no[\"my key\"] = 7;\no[\"\"] = 1;", true},
        {"o.class = 3;", false},
        {"o.int = 3;", false},
        {"o.my key = 7;", false},
        {"o. = 7;", false},
        {"\"inner\" = function (m) { };", false},
        {"for (k in \"\"o\"\") {\n}", false},
        {"break;\nx++;", false},
        {"} while (a);", false},
        {"x = a add;", false},
    };
    std::vector<std::string> texts;
    for (const Case& c : cases) texts.emplace_back(c.text);
    const std::vector<SyntaxVerdict> verdicts = CheckEs3Syntax(texts);
    // The count is asserted first because the loop below indexes verdicts by the cases' positions.
    ASSERT_EQ(verdicts.size(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k) {
        EXPECT_EQ(verdicts[k].ok, cases[k].ok) << cases[k].text << "\n" << verdicts[k].message << "\n"
                                               << verdicts[k].mapped;
    }
}

TEST(NodeHarness, TracePrintsAndAFailingScriptSaysWhy) {
    // The scripts run in one call, and one NodeRun comes back per script, in order. Output written
    // before a throw is kept, and the thrown Error's message goes to error.
    const std::vector<NodeRun> runs =
        RunInNode({"trace(1 + 2); trace(\"a\"); trace(undefined);", "trace(1); throw new Error(\"boom\");",
                   "while (true) { }", "trace(typeof process);"});
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].out, "3\na\nundefined\n");
    EXPECT_EQ(runs[0].error, "");
    EXPECT_EQ(runs[1].out, "1\n");
    EXPECT_EQ(runs[1].error, "boom");
    EXPECT_NE(runs[2].error, "");  // an endless loop is stopped, not waited for
    // The scripts see only the harness, not node's globals.
    EXPECT_EQ(runs[3].out, "undefined\n");
}

// RunBothSides runs a source text and a second side, here an AVM1 list, and keeps each side's
// output and error.
TEST(NodeHarness, BothSidesOfADecompiledListPrintAlike) {
    // var i = 0; while (i < 3) { trace(i); i++; } trace("end");
    const BothSides same = RunBothSides("var i = 0; while (i < 3) { trace(i); i++; } trace(\"end\");",
                                        Avm1(R"(Push "i", 0
DefineLocal
top:
Push "i"
GetVariable
Push 3
Less2
Not
If end
Push "i"
GetVariable
Trace
Push "i", "i"
GetVariable
Increment
SetVariable
Jump top
end:
Push "end"
Trace)"));
    // The source side is checked on its own first. Otherwise two failed runs with equal empty
    // outputs would pass the comparison below.
    EXPECT_EQ(same.source.out, "0\n1\n2\nend\n") << same.source.error;
    EXPECT_EQ(same.decompiled.out, same.source.out) << same.decompiledText << "\n" << same.decompiled.error;

    // A text that changes the meaning must show as a difference.
    const BothSides differ = RunBothSides("var n = 2; var d = 3; n = n * 10 + d; trace(n);",
                                          "var n = 2; var d = 3; n *= 10 + d; trace(n);");
    // n = 2 * 10 + 3 gives 23, while n *= 10 + 3 gives 2 * 13 = 26. The harness must show the two
    // outputs apart.
    EXPECT_EQ(differ.source.out, "23\n");
    EXPECT_EQ(differ.decompiled.out, "26\n");
}

// Only the failing script is reported. Its fault carries the script's name, the words "not
// ECMAScript 3", the index of the record that made the bad line, and the text itself.
TEST(DecompiledScripts, AFaultNamesTheScriptTheRecordAndTheText) {
    // Right today: a while loop with a trace.
    const NamedScript good{"good", Avm1("top:\nPush \"a\"\nGetVariable\nNot\nIf end\nPush 1\nTrace\nJump top\nend:")};
    // A DefineLocal of a string: text `"x y" = 1;` does not parse.
    const NamedScript bad{"frame 3", Avm1("Push \"x y\", 1\nDefineLocal\nPlay")};
    // The good script adds no fault, so exactly one entry is expected.
    const std::vector<std::string> faults = DecompiledScriptFaults({good, bad});
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("frame 3: not ECMAScript 3"), std::string::npos) << faults[0];
    EXPECT_NE(faults[0].find("record 0 "), std::string::npos) << faults[0];
    EXPECT_NE(faults[0].find("x y"), std::string::npos) << faults[0];
}

}  // namespace
}  // namespace tarq::test
