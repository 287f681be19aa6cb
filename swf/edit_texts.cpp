// DefineEditText: one row of the edit-text table, its initial text reduced to plain text with
// the first link taken out into the row's URL and target.
#include <algorithm>
#include <vector>

#include "app/ConverterDlg.h"
#include "media/html_markup.h"

namespace tarq {
namespace {

// Flags of the tag's first byte.
constexpr uint8_t kWordWrap = 0x40;
constexpr uint8_t kMultiline = 0x20;
constexpr uint8_t kPassword = 0x10;
constexpr uint8_t kReadOnly = 0x08;
constexpr uint8_t kHasColor = 0x04;
constexpr uint8_t kHasMaxLength = 0x02;
constexpr uint8_t kHasFont = 0x01;
// Of its second byte.
constexpr uint8_t kHasLayout = 0x20;
constexpr uint8_t kNoSelect = 0x10;
constexpr uint8_t kBorder = 0x08;
constexpr uint8_t kHtml = 0x02;

constexpr uint32_t kEmptyTextFlag = 0x4000;
constexpr size_t kMaxVariable = 254;

uint32_t DocumentFlags(uint8_t first, uint8_t second) {
    uint32_t flags = 1;
    if (first & kWordWrap) flags |= 0x8;
    if (first & kMultiline) flags |= 0x10;
    if (first & kPassword) flags |= 0x4;
    if (first & kReadOnly) flags |= 0x2;
    if (second & kNoSelect) flags |= 0x80;
    if (second & kBorder) flags |= 0x40;
    if (second & kHtml) flags |= 0x8000;
    return flags;
}

}  // namespace

TagStatus CConverterDlg::HandleEditText(TagContext& tag) {
    ++m_anElementCounts[kCountTextFields];
    AppendLogLine("adding edit text...");
    BodyReader& b = tag.body;
    b.Seek(0);
    EditTextEntry row;
    row.wEditId = b.U16();
    auto skipped = [&](const char* what) {
        FontLine("skipped edit text " + std::to_string(row.wEditId) + ": its " + what + " is cut off");
        return TagStatus{};
    };
    if (b.Overrun()) return skipped("id");

    // The RECT is read from a copy: the reader clears what it reads.
    std::vector<uint8_t> rect(b.Body().begin() + 2, b.Body().end());
    const BitRecordRead read = ReadRect(row.rcEditBounds, rect);
    if (read.overrun) return skipped("bounds");
    b.Seek(2 + read.bytes);

    const uint8_t first = b.U8();
    const uint8_t second = b.U8();
    if (b.Overrun()) return skipped("flags");
    row.dwEditFlags = DocumentFlags(first, second);
    row.wSwfEditFlags = static_cast<uint16_t>(first << 8 | second);
    if (first & kHasFont) {
        row.wEditFontId = b.U16();
        row.wEditFontHeight = b.U16();
        if (b.Overrun()) return skipped("font");
    }
    if (first & kHasColor) {
        row.dwEditColor = b.U32();
        if (b.Overrun()) return skipped("colour");
    }
    if (first & kHasMaxLength) {
        row.wMaxLength = b.U16();
        if (b.Overrun()) return skipped("maximum length");
    }
    if (second & kHasLayout) {
        row.wEditAlign = b.U8();
        row.wLeftMargin = b.U16();
        row.wRightMargin = b.U16();
        row.wIndent = b.U16();
        row.wLeading = b.U16();
        if (b.Overrun()) return skipped("layout");
    }

    // A name without its zero ends at the body's end.
    const auto body = b.Body();
    size_t p = b.Pos();
    const auto nameEnd = std::find(body.begin() + static_cast<ptrdiff_t>(p), body.end(), uint8_t{0});
    const size_t nameLength = static_cast<size_t>(nameEnd - body.begin()) - p;
    row.pszVariable.assign(reinterpret_cast<const char*>(body.data() + p), std::min(nameLength, kMaxVariable));
    p = std::min(p + nameLength + 1, body.size());

    // The initial text with its zero; plain texts are stripped too.
    const size_t n = body.size() - p;
    if (n > 1) {
        std::vector<uint8_t> text(n + 1, 0);
        std::copy(body.begin() + static_cast<ptrdiff_t>(p), body.end(), text.begin());
        char link[kHtmlLinkBytes] = {};
        char target[kHtmlTargetBytes] = {};
        ExtractHtmlLink(text.data(), static_cast<int32_t>(std::min<size_t>(n, INT32_MAX)), link, target);
        StripHtmlTags(reinterpret_cast<char*>(text.data()), n);
        row.pszEditText = reinterpret_cast<const char*>(text.data());
        row.pszLinkUrl = link;
        row.pszLinkTarget = target;
    }
    if (row.pszEditText.empty()) row.dwEditFlags |= kEmptyTextFlag;

    AddEditText(std::move(row));
    return {};
}

}  // namespace tarq
