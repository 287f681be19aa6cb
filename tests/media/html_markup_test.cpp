/*
 * Tests ExtractHtmlLink and StripHtmlTags on byte buffers. ExtractHtmlLink copies the first A
 * element's HREF value and the value of the attribute after it into fixed-size buffers and, in the
 * cases that show it, cuts that element's tags from the text in place. StripHtmlTags removes each
 * run from '<' to the next '>' and returns the new length. One test checks that neither function
 * reads or writes past the length it is given.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/html_markup.h"

namespace tarq {
namespace {

struct Extracted {
    std::string text, link, target;
};

// As the driver does it: the text with its zero, of exactly that length.
Extracted Extract(const std::string& html) {
    std::vector<uint8_t> text(html.begin(), html.end());
    text.push_back(0);
    char link[kHtmlLinkBytes];
    char target[kHtmlTargetBytes];
    // Both buffers start filled with letters, so an expected empty value proves a zero was
    // written, and a cut value shows where the zero went.
    std::memset(link, 'L', sizeof link);
    std::memset(target, 'T', sizeof target);
    ExtractHtmlLink(text.data(), int32_t(text.size()), link, target);
    // The text is read back only up to its first zero, so an element removed in place shows as a
    // shorter string.
    return {reinterpret_cast<const char*>(text.data()), link, target};
}

std::string Strip(std::string text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    const uint32_t n = StripHtmlTags(buf.data(), buf.size());
    // The returned count must equal the length of the stripped, zero-terminated text.
    EXPECT_EQ(n, std::strlen(buf.data()));
    return buf.data();
}

TEST(HtmlMarkup, ExtractsTheFirstLink) {
    struct Case {
        const char* why;
        std::string html;
        Extracted expected;
    };
    // Note the partial cases: HREF alone fills only the link and leaves the text as it was, and
    // without a closing </A> both values are taken but the text stays whole.
    const Case cases[] = {
        {"no A element", "<b>bold</b> text", {"<b>bold</b> text", "", ""}},
        {"link and target", "pre <A HREF=\"http://x.org\" TARGET=\"_blank\">label</A> rest",
         {"pre label rest", "http://x.org", "_blank"}},
        {"lower and mixed case", "<a hReF=\"u\" target=\"t\">L</a>!", {"L!", "u", "t"}},
        {"two blanks are no link", "<A  HREF=\"u\" TARGET=\"t\">L</A>", {"<A  HREF=\"u\" TARGET=\"t\">L</A>", "", ""}},
        {"no second quote", "<A HREF=\"u>L</A>", {"<A HREF=\"u>L</A>", "", ""}},
        {"link without target", "<A HREF=\"u\">L</A>", {"<A HREF=\"u\">L</A>", "u", ""}},
        {"no closing tag", "<A HREF=\"u\" TARGET=\"t\">L", {"<A HREF=\"u\" TARGET=\"t\">L", "u", "t"}},
        {"two links: the first is taken", "<A HREF=\"1\" TARGET=\"a\">x</A><A HREF=\"2\" TARGET=\"b\">y</A>",
         {"x<A HREF=\"2\" TARGET=\"b\">y</A>", "1", "a"}},
        {"any attribute gives the target", "<A HREF=\"u\" CLASS=\"c\">L</A>", {"L", "u", "c"}},
        {"only markup", "<A HREF=\"u\" TARGET=\"t\"></A>", {"", "u", "t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Extracted got = Extract(c.html);
        EXPECT_EQ(got.text, c.expected.text);
        EXPECT_EQ(got.link, c.expected.link);
        EXPECT_EQ(got.target, c.expected.target);
    }
}

TEST(HtmlMarkup, LongValuesAreCutToTheBuffers) {
    const std::string url(300, 'u'), target(60, 't');
    const Extracted got = Extract("<A HREF=\"" + url + "\" TARGET=\"" + target + "\">L</A>");
    // Values of 300 and 60 characters come back as their first 249 and 49, and the text still
    // loses the whole element.
    EXPECT_EQ(got.link, std::string(249, 'u'));
    EXPECT_EQ(got.target, std::string(49, 't'));
    EXPECT_EQ(got.text, "L");
}

TEST(HtmlMarkup, StaysWithinTheLength) {
    // Texts without their zero, in buffers with guard bytes behind them.
    const std::string cases[] = {"<A HREF=\"u\" TARGET=\"t\">L</A>", "<A HREF=\"u\" TARGET=\"t\">L</", "<A HREF=\"",
                                 "<b>x", "plain", "<A HREF"};
    for (const std::string& html : cases) {
        SCOPED_TRACE(html);
        // The length passed excludes the guard bytes; the cases stop mid-element, mid-attribute
        // and mid-tag, where a scan would be tempted to run on.
        std::vector<uint8_t> buf(html.begin(), html.end());
        buf.insert(buf.end(), 8, 0xEE);
        char link[kHtmlLinkBytes], target[kHtmlTargetBytes];
        ExtractHtmlLink(buf.data(), int32_t(html.size()), link, target);
        EXPECT_EQ(std::vector<uint8_t>(buf.end() - 8, buf.end()), std::vector<uint8_t>(8, 0xEE));
        std::vector<char> text(html.begin(), html.end());
        // The guards are '>' here, so a tag scan running past the length would find a closing
        // bracket and strip them.
        text.insert(text.end(), 8, '>');
        StripHtmlTags(text.data(), html.size());
        EXPECT_EQ(std::vector<char>(text.end() - 8, text.end()), std::vector<char>(8, '>'));
    }
}

TEST(HtmlMarkup, StripsEveryCompleteTag) {
    struct Case {
        std::string html, expected;
    };
    // A '<' with no later '>' stays as text, while one with a later '>' swallows everything up to
    // it; in "<a<b>c>" the tag runs from the first '<' to the first '>'.
    const Case cases[] = {
        {"<b>word</b>", "word"},
        {"<p align=\"left\"><font face=\"_sans\">Hi</font></p>", "Hi"},
        {"a <b>b</b> c < d", "a b c < d"},
        {"<i>x</i> < y <b>z</b>", "x z"},  // a stray '<' reaches to the next '>'
        {"<a<b>c>", "c>"},
        {"no tags &amp; all", "no tags &amp; all"},
        {"<><>", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Strip(c.html), c.expected) << c.html;
}

TEST(HtmlMarkup, StripsManyTagsInOnePass) {
    std::string text;
    // 200000 tags in 800000 bytes: a size at which any work per tag that grows with the text
    // length would become slow.
    for (int i = 0; i < 200000; ++i) text += "<b>x";
    EXPECT_EQ(Strip(text), std::string(200000, 'x'));
}

}  // namespace
}  // namespace tarq
