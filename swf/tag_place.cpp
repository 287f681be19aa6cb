#include "swf/tag_place.h"

#include <array>

#include "swf/tag_codes.h"

namespace tarq {
namespace {

struct NamedTag {
    uint16_t code;
    const char* name;
    bool startsWithId;  // the body's first two bytes are a character id
};

constexpr std::array kNamedTags{
    NamedTag{tag::kEnd, "End", false},
    NamedTag{tag::kShowFrame, "ShowFrame", false},
    NamedTag{tag::kDefineShape, "DefineShape", true},
    NamedTag{tag::kPlaceObject, "PlaceObject", true},
    NamedTag{tag::kDefineBits, "DefineBits", true},
    NamedTag{tag::kDefineButton, "DefineButton", true},
    NamedTag{tag::kJpegTables, "JPEGTables", false},
    NamedTag{tag::kSetBackgroundColor, "SetBackgroundColor", false},
    NamedTag{tag::kDefineFont, "DefineFont", true},
    NamedTag{tag::kDefineText, "DefineText", true},
    NamedTag{tag::kDoAction, "DoAction", false},
    NamedTag{tag::kDefineFontInfo, "DefineFontInfo", true},
    NamedTag{tag::kDefineSound, "DefineSound", true},
    NamedTag{tag::kStartSound, "StartSound", true},
    NamedTag{tag::kDefineButtonSound, "DefineButtonSound", true},
    NamedTag{tag::kSoundStreamHead, "SoundStreamHead", false},
    NamedTag{tag::kSoundStreamBlock, "SoundStreamBlock", false},
    NamedTag{tag::kDefineBitsLossless, "DefineBitsLossless", true},
    NamedTag{tag::kDefineBitsJpeg2, "DefineBitsJPEG2", true},
    NamedTag{tag::kDefineShape2, "DefineShape2", true},
    NamedTag{tag::kPlaceObject2, "PlaceObject2", false},
    NamedTag{tag::kRemoveObject2, "RemoveObject2", false},
    NamedTag{tag::kDefineShape3, "DefineShape3", true},
    NamedTag{tag::kDefineText2, "DefineText2", true},
    NamedTag{tag::kDefineButton2, "DefineButton2", true},
    NamedTag{tag::kDefineBitsJpeg3, "DefineBitsJPEG3", true},
    NamedTag{tag::kDefineBitsLossless2, "DefineBitsLossless2", true},
    NamedTag{tag::kDefineEditText, "DefineEditText", true},
    NamedTag{tag::kDefineSprite, "DefineSprite", true},
    NamedTag{tag::kFrameLabel, "FrameLabel", false},
    NamedTag{tag::kSoundStreamHead2, "SoundStreamHead2", false},
    NamedTag{tag::kDefineMorphShape, "DefineMorphShape", true},
    NamedTag{tag::kDefineFont2, "DefineFont2", true},
    NamedTag{tag::kExportAssets, "ExportAssets", false},
    NamedTag{tag::kImportAssets, "ImportAssets", false},
    NamedTag{tag::kDoInitAction, "DoInitAction", true},
    NamedTag{tag::kDefineVideoStream, "DefineVideoStream", true},
    NamedTag{tag::kVideoFrame, "VideoFrame", true},
    NamedTag{tag::kDefineFontInfo2, "DefineFontInfo2", true},
    NamedTag{tag::kDefineFont3, "DefineFont3", true},
    NamedTag{tag::kDefineShape4, "DefineShape4", true},
    NamedTag{tag::kDefineMorphShape2, "DefineMorphShape2", true},
    NamedTag{tag::kDefineBinaryData, "DefineBinaryData", true},
    NamedTag{tag::kDefineBitsJpeg4, "DefineBitsJPEG4", true},
    NamedTag{tag::kDefineFont4, "DefineFont4", true},
    NamedTag{tag::kDoAbc, "DoABC", false},
    NamedTag{tag::kDoAbc2, "DoABC2", false},
};

const NamedTag* Find(uint16_t code) {
    for (const NamedTag& named : kNamedTags) {
        if (named.code == code) return &named;
    }
    return nullptr;
}

// 123456 as "123,456": offsets in a large movie are read by people, not parsed.
std::string Grouped(uint64_t value) {
    std::string digits = std::to_string(value);
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
    return digits;
}

}  // namespace

std::string TagName(uint16_t code) {
    const NamedTag* named = Find(code);
    return named ? std::string(named->name) : "tag " + std::to_string(code);
}

TagPlace PlaceOfTag(uint16_t code, std::span<const uint8_t> bodyStart, uint64_t offset) {
    TagPlace place;
    place.code = code;
    place.offset = offset;
    const NamedTag* named = Find(code);
    if (named && named->startsWithId && bodyStart.size() >= 2) {
        place.id = static_cast<uint16_t>(bodyStart[0] | (bodyStart[1] << 8));
    }
    return place;
}

std::string TagFailureLine(const TagPlace& place, const std::string& cause) {
    std::string line = place.code ? TagName(*place.code) : std::string("a tag");
    if (place.id) line += " " + std::to_string(*place.id);
    return line + " at byte " + Grouped(place.offset) + ": " + cause;
}

TagStatus TagPastEndFailure(TagReader tags, uint64_t pos) {
    tags.MoveTo(pos);
    TagHeader header;
    TagPlace place;
    place.offset = pos;
    if (tags.Next(header) == TagReader::Step::PastEnd) {
        std::span<const uint8_t> idBytes;
        // What there is of the id: fewer than its two bytes name no id.
        (void)tags.PeekBody(header, 2, idBytes);
        place = PlaceOfTag(header.code, idBytes, pos);
    }
    TagStatus status = TagStatus::Fail(TagFailureLine(place, "it runs past the end of the movie"));
    status.placed = true;
    return status;
}

TagStatus PlaceTagFailure(TagStatus status, const TagPlace& place) {
    if (status || status.placed) return status;
    status.cause = TagFailureLine(place, status.cause);
    status.placed = true;
    return status;
}

}  // namespace tarq
