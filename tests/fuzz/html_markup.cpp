// The edit-text markup functions on hostile texts, with and without their zero.
#include <cstdint>
#include <cstring>
#include <vector>

#include "media/html_markup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarq;
    // Inputs over 1 MiB are skipped.
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> text(data, data + size);
    char link[kHtmlLinkBytes];
    char target[kHtmlTargetBytes];
    ExtractHtmlLink(text.data(), int32_t(size), link, target);
    // Both buffers start uninitialised, so a zero found inside each shows ExtractHtmlLink
    // terminated its output within bounds.
    if (std::memchr(link, 0, sizeof link) == nullptr || std::memchr(target, 0, sizeof target) == nullptr)
        __builtin_trap();
    // No zero is appended here, so StripHtmlTags must stop at plain.size().
    std::vector<char> plain(text.begin(), text.end());
    const uint32_t length = StripHtmlTags(plain.data(), plain.size());
    // Stripping tags can only shorten the text.
    if (length > size) __builtin_trap();
    return 0;
}
