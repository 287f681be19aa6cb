#include "fla/archive.h"

namespace tarq {
namespace {

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        if (lead < 0x80) extra = 0;
        else if ((lead & 0xE0) == 0xC0) extra = 1;
        else if ((lead & 0xF0) == 0xE0) extra = 2;
        else if ((lead & 0xF8) == 0xF0) extra = 3;
        else return false;
        if (extra >= text.size() - i) return extra == 0;
        for (size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace

ShortStringResult ShortString(std::string_view text) {
    ShortStringResult result;
    size_t keep = text.size();
    if (keep > kShortStringMax) {
        result.cut = true;
        keep = kShortStringMax;
        // Never leave half a character behind: step back over continuation bytes.
        if (IsValidUtf8(text)) {
            while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
        }
    }
    result.bytes.reserve(keep + 1);
    result.bytes.push_back(static_cast<char>(keep));
    result.bytes.append(text.substr(0, keep));
    return result;
}

std::string ArchiveClassRef(uint32_t classIndex) {
    std::string out;
    auto put16 = [&out](uint32_t v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    if (classIndex < 0x7FFF) {
        put16(0x8000 + classIndex);
        return out;
    }
    put16(0x7FFF);
    uint32_t wide = 0x80000000u + classIndex;
    put16(wide & 0xFFFF);
    put16(wide >> 16);
    return out;
}

}  // namespace tarq
