// Every kind-0 code the emitter handles, run on short stacks: nothing may read a token that is
// not there (the sanitizer build reports it), and a handler short of operands changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actionscript/action_event.h"
#include "actionscript/decompiler.h"

namespace tarq {
namespace {

using Tokens = std::vector<std::string>;

const int32_t kHandledCodes[] = {
    -1,   0x1C, 0x22, 0x4E, 0x0A, 0x0B, 0x0C, 0x0D, 0x10, 0x11, 0x30, 0x4A, 0x34, 0x44, 0x45, 0x4C,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x3F, 0x54, 0x47, 0x21, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
    0x28, 0x99, 0x26, 0x25, 0x2A, 0x3E, 0x9E, 0x20, 0x3C, 0x41, 0x3A, 0x3B, 0x17, 0x27, 0x24, 0x88,
    0x50, 0x51, 0x87};

// Tokens of every shape the scanners tell apart, plus the texts some handlers look for.
const char* const kTokenPool[] = {"x",  "\"s\"", "\"\"", ")",   "(",    "!",          " + ",        " && ",
                                  " ? ", " : ", "null", "1",    "true", "4294967295", "_target",    "16384 + i",
                                  "\"", "",     ", ",   "\"1x\"", " instanceof "};

TEST(EmitUnderflow, NoHandlerReadsOutsideTheStack) {
    std::vector<Tokens> stacks = {{}};
    for (const char* a : kTokenPool) {
        stacks.push_back({a});
        for (const char* b : kTokenPool) stacks.push_back({a, b});
    }
    for (const int32_t code : kHandledCodes) {
        for (const auto& stack : stacks) {
            for (int variant = 0; variant < 4; ++variant) {
                ActionDecompiler d;
                d.m_apszTokens = stack;
                d.m_bParenthesiseOperands = variant & 1;
                d.m_nTextMode = variant >> 1;
                d.m_nOpenTellTargets = variant & 1;
                d.g_nConditionalDepth = variant == 3 ? 1 : 0;
                d.m_apszSavedTokens = {"saved"};
                d.EmitAction(ActionEvent::WithOperand(code, variant == 2 ? -3 : 7));
                EXPECT_LE(d.TokenCount(), static_cast<int32_t>(stack.size()) + 3) << code;
            }
        }
    }
}

// Handlers that need more tokens than the stack holds: stack and buffer stay as they were.
TEST(EmitUnderflow, ShortStacksChangeNothing) {
    struct Case {
        int32_t code;
        Tokens stack;
        bool parenthesiseOperands;
    };
    const Case cases[] = {
        {0x4E, {}, false},  {0x4E, {"o"}, false},           // GetMember
        {0x22, {}, false},  {0x22, {"0"}, false},           // GetProperty
        {0x22, {" : ", "0"}, false},                        // a target of nothing but an operator
        {0x30, {}, false},  {0x4A, {}, false},  {0x44, {}, false}, {0x45, {}, false},
        {0x26, {}, false},  {0x25, {}, false},  {0x2A, {}, false}, {0x9E, {}, false},
        {0x3A, {}, false},  {0x3B, {}, false},
        {0x27, {}, false},  {0x27, {"\"mc\""}, false},  {0x27, {"1", "\"mc\""}, false},
        {0x27, {"1", "2", "3", "1", "1", "mc"}, false},     // constrained, one edge missing
        {0x24, {}, false},  {0x24, {"a"}, false},  {0x24, {"a", "b"}, false},
        {0x24, {"a", " + ", "b", "7"}, false},              // three tokens but two operands
        {0x1C, {}, false},                                  // GetVariable
        {0x3F, {}, false},  {0x3F, {}, true},               // Modulo and its wrap
        {0x62, {"4294967295"}, false},                      // the complement has no operand
        {0x0C, {}, true},   {0x0D, {}, true},  {0x54, {}, true},
    };
    for (const auto& c : cases) {
        for (int textMode : {0, 2}) {
            ActionDecompiler d;
            d.m_apszTokens = c.stack;
            d.m_nTextMode = textMode;
            d.m_bParenthesiseOperands = c.parenthesiseOperands ? 1 : 0;
            d.EmitAction(ActionEvent::Action(c.code));
            EXPECT_EQ(d.m_apszTokens, c.stack) << "code " << c.code << " on " << c.stack.size();
            EXPECT_EQ(d.m_RecordBuffer.Used(), 0u) << "code " << c.code;
            EXPECT_TRUE(d.m_strScriptText.empty()) << "code " << c.code;
        }
    }
}

// What the handlers do define on short stacks stays as defined.
TEST(EmitUnderflow, DefinedShortStackResults) {
    struct Case {
        int32_t code;
        Tokens stack;
        Tokens after;
        uint32_t used;  // record-buffer bytes afterwards
    };
    const Case cases[] = {
        {0x0A, {}, {}, 0},                     // the join on an empty stack
        {0x0A, {"x"}, {" + ", "x"}, 0},        // the single-token join
        {0x0A, {"null"}, {}, 0},               // ... with its null rule
        {0x0B, {")"}, {" - ", ")"}, 0},        // a lone ")"
        {0x99, {}, {}, 10},                    // break on an empty stack
        {0x20, {}, {}, 0},                     // SetTarget2
        {0x3E, {}, {}, 0},                     // Return writes "return" (length checked below)
        {0x3C, {}, {}, 0},                     // DefineLocal
        {0x17, {}, {}, 0},                     // Pop
        {0x27, {"q", "mc"}, {"q"}, 0},         // startDrag ending on a non-constant
    };
    for (const auto& c : cases) {
        ActionDecompiler d;
        d.m_apszTokens = c.stack;
        d.EmitAction(ActionEvent::WithOperand(c.code, 12));
        EXPECT_EQ(d.m_apszTokens, c.after) << "code " << c.code;
        if (c.code != 0x3E) {
            EXPECT_EQ(d.m_RecordBuffer.Used(), c.used) << "code " << c.code;
        } else {
            EXPECT_EQ(d.m_RecordBuffer.m_nRecordLines, 1u);
        }
    }
}

}  // namespace
}  // namespace tarq
