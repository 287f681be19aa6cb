// Strings, names and numbers as they reach the document: each assembled list goes through the
// decompiler and the document's action writer, its entries are read back as source, and that
// text must be exactly the expected one and, run in node beside the source it stands for, print
// what that source prints.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "support/action_entry_reader.h"
#include "support/avm1_assembler.h"
#include "support/node_script_check.h"
#include "support/script_source.h"
#include "support/temp_stream.h"

namespace tarq {
namespace {

// The script of an action list as a document holds it: decompiled, written as action entries,
// and read back.
std::vector<test::ReadActionEntry> WrittenEntries(const test::Bytes& actions) {
    ScriptedPlatform platform;
    CConverterDlg dlg{platform};
    test::TempStream out;
    std::vector<uint8_t> copy = actions;
    dlg.m_decompiler.ResetDecompilerState();
    dlg.m_decompiler.DecompileActions(copy.data(), static_cast<int32_t>(copy.size()));
    dlg.WriteActionRecords(ActionStream(out.get()));
    std::vector<test::ReadActionEntry> entries;
    std::string error;
    EXPECT_TRUE(test::ReadActionEntries(out.Bytes(), entries, error)) << error;
    return entries;
}

std::string WrittenSource(const test::Bytes& actions) { return test::SourceOfEntries(WrittenEntries(actions)); }

// What node runs first on both sides: the movie's calls print their arguments, set() and eval()
// take a variable's name as text, and the lists read a variable v.
constexpr const char* kMovieCalls =
    "var v = \"v\";\n"
    "var named = {}; function set(n, x) { named[n] = x; } function eval(n) { return named[n]; }\n"
    "function getURL(u, w, m) { trace(\"getURL \" + u + \"|\" + w + \"|\" + m); }\n"
    "function fscommand(c, a) { trace(\"fscommand \" + c + \"|\" + a); }\n"
    "function gotoAndPlay(f) { trace(\"gotoAndPlay \" + f); }\n"
    "function gotoAndStop(f) { trace(\"gotoAndStop \" + f); }\n";

// A text of a byte a character, as a SWF 5 movie's strings read in Latin-1, in UTF-8 for node.
std::string Latin1AsUtf8(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

struct MeaningCase {
    std::string name;
    std::string code;      // the assembled list
    std::string expected;  // its text as the document's reader shows it
    std::string source;    // ECMAScript that the list stands for
    bool utf8 = false;     // the strings are UTF-8 (a SWF 6 movie's), else a byte a character
};

// Every written text is the expected one, and prints in node what its source prints.
void ExpectWrittenTextsKeepTheirMeaning(const std::vector<MeaningCase>& cases) {
    std::vector<std::string> runs;
    for (const MeaningCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = WrittenSource(test::Avm1(c.code));
        EXPECT_EQ(text, c.expected);
        runs.push_back(kMovieCalls + (c.utf8 ? c.source : Latin1AsUtf8(c.source)));
        runs.push_back(kMovieCalls + (c.utf8 ? text : Latin1AsUtf8(text)));
    }
    const std::vector<test::NodeRun> results = test::RunInNode(runs);
    ASSERT_EQ(results.size(), runs.size());
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        const test::NodeRun& source = results[2 * k];
        const test::NodeRun& decompiled = results[2 * k + 1];
        EXPECT_EQ(source.error, "");
        EXPECT_FALSE(source.out.empty());
        EXPECT_EQ(decompiled.out, source.out) << runs[2 * k + 1] << "\n" << decompiled.error;
        EXPECT_EQ(decompiled.error, "");
    }
}

// A string as the assembler's listing writes it between quotes: \xNN for every byte but
// printable ASCII.
std::string Listed(std::string_view raw) {
    std::string out;
    for (const char c : raw) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && c != '"' && c != '\\') {
            out += c;
        } else {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            out.append("\\x").append(1, kDigits[b >> 4]).append(1, kDigits[b & 15]);
        }
    }
    return out;
}

// The literal operands of getURL, fscommand, a frame label and trace hold every byte of their
// string, whether the statement is written as a record, inside a try statement or inside a loop
// written as one line: quotes, backslashes, line ends and control bytes, and a string that
// itself begins and ends with a quote keeps both.
TEST(WrittenLiterals, LiteralOperandsHoldTheirStringWhereverTheStatementStands) {
    struct Literal {
        std::string raw;
        const char* source;  // as the source and the reader write it
    };
    const Literal strings[] = {
        {"a\"b", R"("a\"b")"},
        {"tools\\run.exe", R"("tools\\run.exe")"},
        {"\"abc\"", R"("\"abc\"")"},
        {"line\nfeed\r\ttab", R"("line\nfeed\r\ttab")"},
        {"\x01" "ctl\x1F", R"("\x01ctl\x1F")"},
        {"it's", R"("it's")"},
    };
    struct Statement {
        const char* name;
        std::string (*code)(const std::string& s);
        std::string (*text)(const std::string& l);
    };
    const Statement statements[] = {
        {"getURL", [](const std::string& s) { return "GetURL \"" + s + "\", \"" + s + "\""; },
         [](const std::string& l) { return "getURL(" + l + ", " + l + ");"; }},
        {"fscommand", [](const std::string& s) { return "GetURL \"FSCommand:" + s + "\", \"" + s + "\""; },
         [](const std::string& l) { return "fscommand(" + l + ", " + l + ");"; }},
        {"gotoAndPlay", [](const std::string& s) { return "GoToLabel \"" + s + "\"\nPlay"; },
         [](const std::string& l) { return "gotoAndPlay(" + l + ");"; }},
        {"gotoAndStop", [](const std::string& s) { return "GoToLabel \"" + s + "\""; },
         [](const std::string& l) { return "gotoAndStop(" + l + ");"; }},
        {"trace", [](const std::string& s) { return "Push \"" + s + "\"\nTrace"; },
         [](const std::string& l) { return "trace(" + l + ");"; }},
    };
    // Where the statement stands: its list around it, its written text and its source around
    // the statement's.
    struct Place {
        const char* name;
        std::string before;
        std::string after;
        std::string textBefore;
        std::string textAfter;
        std::string sourceBefore;
        std::string sourceAfter;
    };
    const Place places[] = {
        {"alone", "", "", "", "", "", ""},
        {"in a try", "Try \"e\", tend, -, fend\n", "\ntend:\nPush \"f\"\nTrace\nfend:", "try { ",
         " }  finally { trace(\"f\"); };", "try { ", " } finally { trace(\"f\"); }"},
        // The loop another compiler writes: a jump into the test at its end.
        {"in a loop written as one line",
         "Push \"i\", 0\nSetVariable\nJump test\nbody:\n",
         "\nPush \"i\", \"i\"\nGetVariable\nIncrement\nSetVariable\ntest:\nPush \"i\"\nGetVariable\nPush 1\nLess2\nIf body",
         "i = 0;\nwhile (i < 1) { ", " i++; };", "i = 0; while (i < 1) { ", " i++; }"},
    };
    std::vector<MeaningCase> cases;
    for (const Place& place : places) {
        for (const Statement& statement : statements) {
            for (const Literal& string : strings) {
                const std::string text = statement.text(string.source);
                cases.push_back({std::string(place.name) + ", " + statement.name + " of " + string.source,
                                 place.before + statement.code(Listed(string.raw)) + place.after,
                                 place.textBefore + text + place.textAfter,
                                 place.sourceBefore + text + place.sourceAfter});
            }
        }
    }
    // An operand that only begins with a quote is an expression, not a literal.
    const std::string conditional = "Push \"x\", \"y\"\nEquals2\nIf yes\nPush \"b\"\nJump end\nyes:\nPush \"a\"\nend:\n";
    const std::string chosen = "\"x\" == \"y\" ? \"a\" : \"b\"";
    cases.push_back({"getURL to a window chosen by a condition", "Push \"u\"\n" + conditional + "GetURL2 0",
                     "getURL(\"u\", " + chosen + ");", "getURL(\"u\", " + chosen + ");"});
    cases.push_back({"fscommand of arguments chosen by a condition", "Push \"FSCommand:c\"\n" + conditional + "GetURL2 0",
                     "fscommand(\"c\", " + chosen + ");", "fscommand(\"c\", " + chosen + ");"});
    ExpectWrittenTextsKeepTheirMeaning(cases);
}

// The line and paragraph separators end a line of ECMAScript source: in UTF-8 text they are
// written \u2028 and \u2029, in a record's literal and in an expression alike, and the document
// holds the string's own bytes. Bytes that are no UTF-8 text stay as they are.
TEST(WrittenLiterals, LineSeparatorsOfUtf8TextAreEscaped) {
    const std::vector<MeaningCase> cases = {
        {"a literal", "Push \"a\xE2\x80\xA8" "b\xE2\x80\xA9\"\nTrace", "trace(\"a\\u2028b\\u2029\");",
         "trace(\"a\\u2028b\\u2029\");", true},
        {"in an expression", "Push \"a\xE2\x80\xA8\", \"v\"\nGetVariable\nAdd2\nTrace", "trace((\"a\\u2028\" + v));",
         "trace(\"a\\u2028\" + v);", true},
        {"in a try", "Try \"e\", tend, -, fend\nPush \"\xE2\x80\xA8\"\nTrace\ntend:\nPush 0\nTrace\nfend:",
         "try { trace(\"\\u2028\"); }  finally { trace(0); };", "try { trace(\"\\u2028\"); } finally { trace(0); }", true},
        {"Latin-1 bytes", "Push \"\xE2\x80\xA8\xFF\", \"v\"\nGetVariable\nAdd2\nTrace",
         "trace((\"\xE2\x80\xA8\xFF\" + v));", "trace(\"\xE2\x80\xA8\xFF\" + v);"},
    };
    ExpectWrittenTextsKeepTheirMeaning(cases);
    const std::vector<test::ReadActionEntry> entries = WrittenEntries(test::Avm1("Push \"a\xE2\x80\xA8\"\nTrace"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].T[0], "a\xE2\x80\xA8");
    EXPECT_EQ(entries[0].F[0], 0u);
}

// The pair 5E B0 is "^°" in a Latin-1 string and the middle of Big5 text (B4 5E B0 B6): two
// bytes of the string in every kind of statement, never the end of a field. A string crafted
// as the fields that would follow stays the string, and the record keeps its own fields.
TEST(WrittenLiterals, NoByteOfAStringCutsItsStatement) {
    const std::string pair = "\x5E\xB0";
    const std::string strings[] = {"A" + pair + "B", "\xB4" + pair + "\xB6", pair,
                                   "x" + pair + "_blank" + pair + pair + pair + pair + "1" + pair + "1" + pair + "2" + pair};
    struct Statement {
        const char* name;
        std::string (*code)(const std::string& s);
        std::string (*text)(const std::string& s);
    };
    const Statement statements[] = {
        {"trace", [](const std::string& s) { return "Push \"" + s + "\"\nTrace"; },
         [](const std::string& s) { return "trace(\"" + s + "\");"; }},
        {"trace of an expression", [](const std::string& s) { return "Push \"" + s + "\", \"v\"\nGetVariable\nAdd2\nTrace"; },
         [](const std::string& s) { return "trace((\"" + s + "\" + v));"; }},
        {"assignment", [](const std::string& s) { return "Push \"w\", \"" + s + "\"\nSetVariable\nPush \"w\"\nGetVariable\nTrace"; },
         [](const std::string& s) { return "w = \"" + s + "\";\ntrace(w);"; }},
        {"getURL", [](const std::string& s) { return "GetURL \"" + s + "\", \"" + s + "\""; },
         [](const std::string& s) { return "getURL(\"" + s + "\", \"" + s + "\");"; }},
        {"getURL of an expression",
         [](const std::string& s) { return "Push \"" + s + "\", \"v\"\nGetVariable\nAdd2\nPush \"" + s + "\"\nGetURL2 1"; },
         [](const std::string& s) { return "getURL((\"" + s + "\" + v), \"" + s + "\", \"GET\");"; }},
        {"condition",
         [](const std::string& s) {
             return "Push \"v\"\nGetVariable\nPush \"" + s + "\"\nEquals2\nIf yes\nPush 0\nTrace\nyes:\nPush 1\nTrace"; },
         [](const std::string& s) { return "if (!(v == \"" + s + "\")) {\ntrace(0);\n}\ntrace(1);"; }},
        {"returned", [](const std::string& s) {
             return "DefineFunction \"f\", end\nPush \"" + s + "\"\nReturn\nend:\nPush 0, \"f\"\nCallFunction\nTrace"; },
         [](const std::string& s) { return "function f() {\nreturn \"" + s + "\";\n}\ntrace(f());"; }},
        {"in a try",
         [](const std::string& s) { return "Try \"e\", tend, -, fend\nPush \"" + s + "\"\nTrace\ntend:\nPush 0\nTrace\nfend:"; },
         [](const std::string& s) { return "try { trace(\"" + s + "\"); }  finally { trace(0); };"; }},
        {"frame label", [](const std::string& s) { return "GoToLabel \"" + s + "\""; },
         [](const std::string& s) { return "gotoAndStop(\"" + s + "\");"; }},
    };
    std::vector<MeaningCase> cases;
    for (const Statement& statement : statements) {
        for (const std::string& string : strings) {
            const std::string setUp = "Push \"v\", \"" + Listed(string) + "\"\nSetVariable\n";
            const std::string text = "v = \"" + string + "\";\n" + statement.text(string);
            cases.push_back({std::string(statement.name) + " of " + test::ReadableRecord(string),
                             setUp + statement.code(Listed(string)), text, text});
        }
    }
    ExpectWrittenTextsKeepTheirMeaning(cases);
    // The getURL of the crafted string: its window is that string, its flags those of literals.
    const std::vector<test::ReadActionEntry> entries = WrittenEntries(test::Avm1("GetURL \"" + Listed(strings[3]) + "\", \"\""));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].code, 5u);
    EXPECT_EQ(entries[0].T[0], strings[3]);
    EXPECT_EQ(entries[0].T[1], "");
    EXPECT_EQ(entries[0].F[0] + entries[0].F[1] + entries[0].F[2], 0u);
}

// A member name, an object's key and a variable print as what they are: a name only when every
// character is a letter, digit, "_" or "$" (read as UTF-8 when the bytes are UTF-8, else a byte a
// Latin-1 character) and no reserved word; any other keeps its brackets, its quotes or eval().
TEST(WrittenLiterals, NamesThatAreNoIdentifiersKeepTheirQuotes) {
    struct Name {
        std::string raw;
        bool utf8;
        bool plain;     // may follow a dot
        bool plainKey;  // may stand bare as a key: reserved words too
    };
    const Name names[] = {
        {"\xC2\xA1", true, false, false},              // ¡
        {"\xA1", false, false, false},                 // ¡ in Latin-1
        {"a b", false, false, false},
        {"1x", false, false, false},
        {"", false, false, false},
        {"if", false, false, true},
        {"x.y", false, false, false},
        {"\xC3\xA9t\xC3\xA9", true, true, true},      // été
        {"\xE9t\xE9", false, true, true},             // été in Latin-1
        {"\xE4\xB8\xAD\xE6\x96\x87", true, true, true},  // 中文
        {"\xA4\xA4\xA4\xE5", false, false, false},     // 中文 in Big5
        {"\xF0\x9F\x98\x80", true, false, false},      // an emoji
        {"$_9", false, true, true},
    };
    std::vector<MeaningCase> cases;
    for (const Name& name : names) {
        const std::string n = Listed(name.raw);
        const std::string member = name.plain ? "o." + name.raw : "o[\"" + name.raw + "\"]";
        const std::string key = name.plainKey ? name.raw : "\"" + name.raw + "\"";
        const std::string code = "Push \"o\", 0, \"Object\"\nNewObject\nSetVariable\n"
                                 "Push \"o\"\nGetVariable\nPush \"" + n + "\", 5\nSetMember\n"
                                 "Push \"o\"\nGetVariable\nPush \"" + n + "\"\nGetMember\nTrace\n"
                                 "Push \"o\"\nGetVariable\nPush \"" + n + "\"\nDelete\nPop\n"
                                 "Push \"p\", \"" + n + "\", 1, \"k\", 2, 2\nInitObject\nSetVariable\n"
                                 "Push \"p\"\nGetVariable\nPush \"" + n + "\"\nGetMember\nTrace";
        const std::string text = "o = new Object();\n" + member + " = 5;\ntrace(" + member + ");\ndelete " + member +
                                 ";\np = {" + key + ":1, k:2};\ntrace(p" + member.substr(1) + ");";
        cases.push_back({"member " + test::ReadableRecord(name.raw), code, text, text, name.utf8});
    }
    // A variable that is no name is read and set by its name as text.
    cases.push_back({"variable a b", "Push \"a b\", 3\nSetVariable\nPush \"a b\"\nGetVariable\nTrace",
                     "set(\"a b\", 3);\ntrace(eval(\"a b\"));", "set(\"a b\", 3);\ntrace(eval(\"a b\"));"});
    ExpectWrittenTextsKeepTheirMeaning(cases);
}

// A switch on a string literal keeps the quotes of its subject.
TEST(WrittenLiterals, ASwitchOnAStringLiteralKeepsItsQuotes) {
    const std::string code =
        "Push \"\xFB\"\nStoreRegister 0\nPush \"x\"\nStrictEquals\nIf one\nPush r:0, \"\xFB\"\nStrictEquals\nIf two\n"
        "Jump end\none:\nPush 1\nTrace\nJump end\ntwo:\nPush 2\nTrace\nend:";
    const std::string text = "switch (\"\xFB\") {\ncase \"x\":\ntrace(1);\nbreak;\ncase \"\xFB\":\ntrace(2);\n}";
    ExpectWrittenTextsKeepTheirMeaning({{"switch on a string", code, text, text}});
}

// A pushed number reads back as the same double: a 32-bit float as the double it widens to, a
// negative zero as -0, the special and the extreme values as what they are.
TEST(WrittenLiterals, PushedNumbersReadBackAsTheSameDouble) {
    const std::vector<MeaningCase> cases = {
        {"float 0.1", "Push float:0.1\nTrace", "trace(0.10000000149011612);", "trace(Math.fround(0.1));"},
        {"float in a sum", "Push float:0.1, 0.2\nAdd2\nTrace", "trace((0.10000000149011612 + 0.2));",
         "trace(Math.fround(0.1) + 0.2);"},
        {"float -1.7", "Push float:-1.7\nTrace", "trace(-1.7000000476837158);", "trace(Math.fround(-1.7));"},
        {"float past 1e21", "Push float:1e30\nTrace", "trace(1.0000000150474662e+30);", "trace(Math.fround(1e30));"},
        {"float rounding an integer", "Push float:16777217\nTrace", "trace(16777216);", "trace(Math.fround(16777217));"},
        {"denormal float", "Push float:1e-40\nTrace",
         "trace(0.0000000000000000000000000000000000000000999994610111476);", "trace(Math.fround(1e-40));"},
        {"negative zero", "Push 1, double:-0\nDivide\nTrace", "trace(1 / -0);", "trace(1 / -0);"},
        {"negative zero as a float", "Push 1, float:-0\nDivide\nTrace", "trace(1 / -0);", "trace(1 / -0);"},
        {"negative zero negated", "Push 1, 0, double:-0\nSubtract\nDivide\nTrace", "trace(1 / -(-0));",
         "trace(1 / (0 - -0));"},
        {"negative zero stored", "Push \"z\", double:-0\nSetVariable\nPush 1, \"z\"\nGetVariable\nDivide\nTrace",
         "z = -0;\ntrace(1 / z);", "z = -0; trace(1 / z);"},
        {"positive zero stays 0", "Push 1, double:0\nDivide\nTrace", "trace(1 / 0);", "trace(1 / 0);"},
        {"NaN", "Push double:NaN\nTrace", "trace(NaN);", "trace(NaN);"},
        {"infinities", "Push double:Infinity, double:-Infinity\nAdd2\nPush double:-Infinity\nTrace\nTrace",
         "trace(-Infinity);\ntrace((Infinity + -Infinity));", "trace(-Infinity); trace(Infinity + -Infinity);"},
        {"the least double", "Push 1, double:5e-324\nDivide\nTrace",
         "trace(1 / 0." + std::string(323, '0') + "5);", "trace(1 / 5e-324);"},
        {"the greatest double", "Push double:1.7976931348623157e308\nTrace", "trace(1.7976931348623157e+308);",
         "trace(1.7976931348623157e308);"},
    };
    ExpectWrittenTextsKeepTheirMeaning(cases);
}

}  // namespace
}  // namespace tarq
