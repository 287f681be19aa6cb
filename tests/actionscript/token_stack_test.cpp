#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actionscript/decompiler.h"

namespace tarq {
namespace {

using Tokens = std::vector<std::string>;

TEST(TokenStack, InsertAndRemove) {
    struct Case {
        Tokens before;
        enum { kInsert, kRemove } op;
        std::string text;
        int32_t index;
        Tokens after;
    };
    // Index -1 appends, and 0 up to the count inserts before that place; any other index, and any
    // removal outside 0 to count - 1, leaves the stack unchanged.
    const Case cases[] = {
        {{"a", "b"}, Case::kInsert, " && ", 1, {"a", " && ", "b"}},
        {{"a", " && ", "b"}, Case::kInsert, "c", -1, {"a", " && ", "b", "c"}},
        {{}, Case::kInsert, "x", 0, {"x"}},            // index 0 on an empty stack pushes
        {{"a"}, Case::kInsert, "x", 0, {"x", "a"}},
        {{"a"}, Case::kInsert, "x", 1, {"a", "x"}},    // index = count pushes
        {{"a"}, Case::kInsert, "x", 2, {"a"}},         // no such place
        {{"a"}, Case::kInsert, "x", -2, {"a"}},
        {{"a", "b", "c"}, Case::kRemove, "", 0, {"b", "c"}},
        {{"a", "b", "c"}, Case::kRemove, "", 2, {"a", "b"}},
        {{"a", "b", "c"}, Case::kRemove, "", 3, {"a", "b", "c"}},
        {{"a", "b", "c"}, Case::kRemove, "", -1, {"a", "b", "c"}},
        {{}, Case::kRemove, "", 0, {}},
    };
    for (const auto& c : cases) {
        ActionDecompiler d;
        d.m_apszTokens = c.before;
        if (c.op == Case::kInsert) {
            d.InsertToken(c.text, c.index);
        } else {
            d.RemoveToken(c.index);
        }
        EXPECT_EQ(d.m_apszTokens, c.after) << "index " << c.index;
    }
}

TEST(TokenStack, ClearingStores) {
    ActionDecompiler d;
    // Clearing works even on stores that are still empty.
    d.ClearTokenStack();
    d.ClearConstantPool();
    d.ClearSavedTokens();
    EXPECT_EQ(d.TokenCount(), 0);
    d.InsertToken("a", -1);
    d.InsertToken("b", -1);
    d.AddConstant("\"k\"");
    d.SaveToken("s");
    // TokenCount counts the stack alone, so the constant and saved token leave it at 2.
    EXPECT_EQ(d.TokenCount(), 2);
    d.ClearTokenStack();
    d.ClearConstantPool();
    d.ClearSavedTokens();
    EXPECT_EQ(d.TokenCount(), 0);
    EXPECT_TRUE(d.m_apszConstants.empty());
    EXPECT_TRUE(d.m_apszSavedTokens.empty());
}

TEST(TokenStack, PushNumberLiteral) {
    ActionDecompiler d;
    d.InsertToken("x", -1);
    // Half of pi becomes the text Math.PI / 2, while -2.25 stays decimal; both land above x.
    d.PushNumberLiteral(1.5707963267948966);
    d.PushNumberLiteral(-2.25);
    EXPECT_EQ(d.m_apszTokens, (Tokens{"x", "Math.PI / 2", "-2.25"}));
}

}  // namespace
}  // namespace tarq
