/*
 * Encodes the archive's recurring pieces as byte strings: texts behind a one-byte length,
 * first-time class declarations, and references to objects and classes. Each index takes a short
 * u16 form below 0x7FFF and a long form with a u32 from there on.
 */
#include "fla/archive.h"

#include "fla/le_bytes.h"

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
        // A multi-byte sequence that would run past the end makes the text invalid; with extra 0
        // the test never holds, since at least one byte remains.
        if (extra >= text.size() - i) return extra == 0;
        for (size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace

size_t CutAtCharacterBoundary(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text.size();
    size_t keep = limit;
    // Never leave half a character behind: step back over continuation bytes.
    if (IsValidUtf8(text)) {
        while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    }
    return keep;
}

ShortStringResult ShortString(std::string_view text) {
    ShortStringResult result;
    const size_t keep = CutAtCharacterBoundary(text, kShortStringMax);
    result.cut = keep < text.size();
    result.bytes.reserve(keep + 1);
    result.bytes.push_back(static_cast<char>(keep));
    result.bytes.append(text.substr(0, keep));
    return result;
}

std::string ArchiveClassDecl(std::string_view className) {
    std::string out;
    AppendLe16(out, kArchiveNewClassTag);
    AppendLe16(out, kArchiveClassSchema);
    AppendLe16(out, static_cast<uint16_t>(className.size()));
    out.append(className);
    return out;
}

std::string ArchiveObjectRef(uint32_t objectIndex) {
    std::string out;
    // Index 0x7FFF itself already takes the long form.
    if (objectIndex < kArchiveLongIndexEscape) {
        AppendLe16(out, static_cast<uint16_t>(objectIndex));
        return out;
    }
    AppendLe16(out, kArchiveLongIndexEscape);
    AppendLe32(out, objectIndex);
    return out;
}

std::string ArchiveClassRef(uint32_t classIndex) {
    std::string out;
    auto put16 = [&out](uint32_t v) { AppendLe16(out, static_cast<uint16_t>(v)); };
    if (classIndex < kArchiveLongIndexEscape) {
        // Index 3 is written as u16 0x8003.
        put16(kArchiveClassRefBit + classIndex);
        return out;
    }
    put16(kArchiveLongIndexEscape);
    AppendLe32(out, 0x80000000u + classIndex);
    return out;
}

}  // namespace tarq
