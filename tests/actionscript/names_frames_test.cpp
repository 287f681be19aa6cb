// Names, frames and depths are what the byte code says: set() and eval() for names that are
// computed or no identifier paths, frames given by expressions stay expressions, the scene bias
// is added to a numeric frame, and duplicateMovieClip's depth offset comes off expressions too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/node_script_check.h"
#include "support/script_source.h"

namespace tarq {
namespace {

struct NameCase {
    const char* name;
    const char* code;
    const char* text;
};

std::vector<NameCase> NameAndFrameCases() {
    return {
        {"a computed name is set through set()", "Push \"a\", \"i\"\nGetVariable\nStringAdd\nPush 5\nSetVariable",
         "set(\"a\" add i, 5);"},
        {"a name held by a variable", "Push \"k\"\nGetVariable\nPush 3\nSetVariable", "set(k, 3);"},
        {"a name with a space", "Push \"a b\", 8\nSetVariable", "set(\"a b\", 8);"},
        {"a name that starts with a digit", "Push \"1x\", 9\nSetVariable", "set(\"1x\", 9);"},
        {"a slash path", "Push \"_root/a:b\", 7\nSetVariable", "set(\"_root/a:b\", 7);"},
        {"a keyword", "Push \"new\", 7\nSetVariable", "set(\"new\", 7);"},
        {"an identifier path stays bare", "Push \"_root.a\", 7\nSetVariable\nPush \"this.b\"\nGetVariable\nTrace",
         "_root.a = 7;\ntrace(this.b);"},
        {"reads of such names through eval()",
         "Push \"a b\"\nGetVariable\nTrace\nPush \"/:x\"\nGetVariable\nTrace", "trace(eval(\"a b\"));\ntrace(eval(\"/:x\"));"},
        {"a frame in a variable", "Push \"f\"\nGetVariable\nGotoFrame2 1", "gotoAndPlay(f);"},
        {"a frame expression", "Push \"f\"\nGetVariable\nPush 1\nAdd2\nAction 0x9F 00", "gotoAndStop((f + 1));"},
        {"a label stays quoted", "Push \"lbl\"\nAction 0x9F 01", "gotoAndPlay(\"lbl\");"},
        {"the scene bias on an expression", "Push \"f\"\nGetVariable\nAction 0x9F 03 05 00", "gotoAndPlay(f + 5);"},
        {"the scene bias on a number", "Push 4\nAction 0x9F 03 05 00", "gotoAndPlay(9);"},
        {"call of a frame in a variable", "Push \"f\"\nGetVariable\nCall", "call(f);"},
        {"call of a label", "Push \"lbl\"\nCall", "call(\"lbl\");"},
        {"the depth offset off an expression",
         "Push \"mc\", \"c\", \"i\"\nGetVariable\nPush 16384\nAdd2\nCloneSprite", "duplicateMovieClip(\"mc\", \"c\", i);"},
        {"the depth offset off a number", "Push \"mc\", \"c\", 16389\nCloneSprite",
         "duplicateMovieClip(\"mc\", \"c\", 5);"},
    };
}

TEST(NamesAndFrames, PrintWhatTheByteCodeSays) {
    std::vector<std::string> texts;
    for (const NameCase& c : NameAndFrameCases()) {
        SCOPED_TRACE(c.name);
        texts.push_back(test::DecompiledSource(test::Avm1(c.code)).text);
        EXPECT_EQ(texts.back(), c.text);
    }
    const std::vector<test::SyntaxVerdict> verdicts = test::CheckEs3Syntax(texts);
    ASSERT_EQ(verdicts.size(), texts.size());
    for (size_t k = 0; k < texts.size(); ++k) EXPECT_TRUE(verdicts[k].ok) << texts[k] << "\n" << verdicts[k].message;
}

}  // namespace
}  // namespace tarq
