// The dispatch table of the tag walk: which row takes a tag, and the call of its handler (or of
// the override a test put in its place).
#include "app/ConverterDlg.h"
#include "swf/left_out_definitions.h"
#include "swf/tag_place.h"

namespace tarq {

namespace {

// Gates read single body bytes; a byte beyond the body reads as 0, like the checked reader.
uint8_t BodyByte(const BodyReader& body, size_t index) {
    const auto bytes = body.Body();
    return index < bytes.size() ? bytes[index] : 0;
}

// A redispatched tag that asks for yet another is a handler fault; stop rather than loop.
constexpr int kMaxRedispatches = 8;

using Handler = TagStatus (CConverterDlg::*)(TagContext&);
using SpriteHandler = TagStatus (CConverterDlg::*)(CConverterDlg::SpriteBuild&, TagContext&);

// A row's handler on the main timeline and inside a sprite; a row without a sprite handler
// is passed over there (a definition inside a sprite is not converted).
struct RowHandlers {
    Handler main;
    SpriteHandler sprite;
};

using D = CConverterDlg;
constexpr std::array<RowHandlers, kDispatchRowCount> kRows = {{
    {&D::HandleLinkage, nullptr},
    {&D::HandleShape, nullptr},
    {&D::HandleMorphShape, nullptr},
    {&D::HandleDefineBits, nullptr},
    {&D::HandleJpegTables, nullptr},
    {&D::HandleBackgroundColor, nullptr},
    {&D::HandleDefineSound, nullptr},
    {&D::HandleStartSound, &D::SpriteStartSound},
    {&D::HandleVideoStream, nullptr},
    {&D::HandleSoundStreamHead, &D::SpriteStreamHead},
    {&D::HandleBitsJpeg2, nullptr},
    {&D::HandleBitsJpeg3, nullptr},
    {&D::HandleBitsLossless, nullptr},
    {&D::HandleSprite, nullptr},
    {&D::HandleButton, nullptr},
    {&D::HandleRemoveObject2, &D::SpriteRemoveObject},
    {&D::HandleFrameLabel, &D::SpriteFrameLabel},
    {&D::HandlePlaceObject2, &D::SpritePlaceObject},
    {&D::HandleEndOrShowFrame, &D::SpriteEndOrShowFrame},
    {&D::HandleDoAction, &D::SpriteDoAction},
    {&D::HandleFont2, nullptr},
    {&D::HandleFont, nullptr},
    {&D::HandleFontInfo, nullptr},
    {&D::HandleEditText, nullptr},
    {&D::HandleStaticText, nullptr},
}};

DispatchRow If(bool gate, DispatchRow row) { return gate ? row : DispatchRow::None; }

}  // namespace

DispatchRow FindDispatchRow(uint16_t code, const GateInputs& g, const BodyReader& body) {
    using R = DispatchRow;
    switch (code) {
        case tag::kExportAssets:
        case tag::kImportAssets: return If(g.linkages, R::Linkages);
        case tag::kDefineShape:
        case tag::kDefineShape2:
        case tag::kDefineShape3: return R::Shapes;
        case tag::kDefineMorphShape: return If(g.morphShapes, R::MorphShapes);
        case tag::kDefineBits: return If(g.pictures, R::DefineBits);
        case tag::kJpegTables: return If(g.pictures, R::JpegTables);
        case tag::kSetBackgroundColor: return R::BackgroundColor;
        case tag::kDefineSound: {
            const uint8_t format = BodyByte(body, 2) >> 4;
            return If(g.sounds && (format == 0 || format == 2 || format == 3), R::DefineSound);
        }
        case tag::kStartSound: return If(g.sounds && g.timeline, R::StartSound);
        case tag::kDefineVideoStream: return R::VideoStream;
        case tag::kSoundStreamHead:
        case tag::kSoundStreamHead2:
            return If(g.sounds && IsMp3StreamHead(BodyByte(body, 1)),
                      R::SoundStreamHead);
        case tag::kDefineBitsJpeg2: return If(g.pictures, R::BitsJpeg2);
        case tag::kDefineBitsJpeg3: return If(g.pictures, R::BitsJpeg3);
        case tag::kDefineBitsLossless2:
        case tag::kDefineBitsLossless: return If(g.pictures, R::BitsLossless);
        case tag::kDefineSprite: return If(g.sprites && body.Size() > 0, R::Sprite);
        case tag::kDefineButton2:
        case tag::kDefineButton: return If(g.buttons, R::Button);
        case tag::kRemoveObject2: return If(g.timeline, R::RemoveObject2);
        case tag::kFrameLabel: return If(g.frameLabels, R::FrameLabel);
        case tag::kPlaceObject2: return If(g.timeline, R::PlaceObject2);
        case tag::kEnd: return R::EndOrShowFrame;
        case tag::kShowFrame: return If(g.timeline, R::EndOrShowFrame);
        case tag::kDoAction: return If(BodyByte(body, 0) != 0 && g.frameActions, R::DoAction);
        case tag::kDefineFont2: return If(g.fontCount < kFontLimit && g.texts, R::Font2);
        case tag::kDefineFont: return If(g.fontCount < kFontLimit && g.texts, R::Font);
        case tag::kDefineFontInfo:
        case tag::kDefineFontInfo2: return If(g.fontCount < kFontLimit && g.texts, R::FontInfo);
        case tag::kDefineEditText: return If(g.editTexts < kEditTextLimit && g.texts, R::EditText);
        case tag::kDefineText:
        case tag::kDefineText2: return If(g.staticTexts < kStaticTextLimit && g.texts, R::StaticText);
        default: return R::None;
    }
}

namespace {

std::string SoundFormatName(uint8_t format) {
    switch (format) {
        case 1: return "ADPCM";
        case 4: return "Nellymoser 16 kHz";
        case 5: return "Nellymoser 8 kHz";
        case 6: return "Nellymoser";
        case 11: return "Speex";
        default: return std::to_string(format);
    }
}

}  // namespace

std::string LeftOutDefinitionLine(uint16_t code, const GateInputs& g, uint8_t shapes, const BodyReader& body) {
    const auto bytes = body.Body();
    const std::string id = bytes.size() >= 2 ? " " + std::to_string(bytes[0] | (bytes[1] << 8)) : "";
    auto line = [&](const std::string& why) { return "skipped " + TagName(code) + id + ": " + why; };
    auto notConverted = [&] { return line("this kind of definition is not converted"); };
    auto limit = [&](uint32_t most, const char* what) {
        return line("the converter takes at most " + std::to_string(most) + " " + what);
    };
    switch (code) {
        case tag::kDefineSound:
            if (!g.sounds) return {};
            return line("its format " + SoundFormatName(BodyByte(body, 2) >> 4) + " is not converted");
        case tag::kDefineFont:
        case tag::kDefineFont2:
            if (!g.texts || g.fontCount < kFontLimit) return {};
            return limit(kFontLimit, "fonts");
        case tag::kDefineEditText:
            if (!g.texts || g.editTexts < kEditTextLimit) return {};
            return limit(kEditTextLimit, "edit texts");
        case tag::kDefineText:
        case tag::kDefineText2:
            if (!g.texts || g.staticTexts < kStaticTextLimit) return {};
            return limit(kStaticTextLimit, "static texts");
        case tag::kDefineSprite:
            return g.sprites ? "skipped a DefineSprite without a body" : "";
        case tag::kDefineShape4: return shapes ? notConverted() : "";
        case tag::kDefineMorphShape2: return g.morphShapes ? notConverted() : "";
        case tag::kDefineFont3: return g.texts ? notConverted() : "";
        case tag::kDefineFont4: return g.texts ? notConverted() : "";
        case tag::kDefineBitsJpeg4: return g.pictures ? notConverted() : "";
        case tag::kDefineBinaryData: return notConverted();
        default: return {};
    }
}

GateInputs CConverterDlg::CurrentGates() const {
    GateInputs g;
    g.linkages = m_bOptionLinkages;
    g.morphShapes = m_bOptionMorphShapes;
    g.pictures = m_bOptionPictures;
    g.sounds = m_run.bOptionSounds;
    g.timeline = m_bOptionTimeline;
    g.sprites = m_bOptionSprites;
    g.buttons = m_bOptionButtons;
    g.frameLabels = m_bOptionFrameLabels;
    g.frameActions = m_bOptionFrameActions;
    g.texts = m_bOptionTexts;
    g.fontCount = m_nFontCount;
    g.editTexts = m_run.nEditTexts;
    g.staticTexts = m_run.nStaticTexts;
    return g;
}

TagStatus CConverterDlg::DispatchTag(TagContext& tag, DispatchRow* taken) {
    if (taken) *taken = DispatchRow::None;
    for (int round = 0;; ++round) {
        const DispatchRow row = FindDispatchRow(tag.code, CurrentGates(), tag.body);
        if (taken) *taken = row;
        if (row == DispatchRow::None) return {};
        tag.redispatch = false;
        const size_t index = static_cast<size_t>(row);
        TagStatus status = m_tagHandlerOverrides[index] ? m_tagHandlerOverrides[index](*this, tag)
                                                        : (this->*kRows[index].main)(tag);
        if (!status || !tag.redispatch) return status;
        if (round >= kMaxRedispatches) {
            return TagStatus::Fail("a handler replaced its tag again and again");
        }
    }
}

TagStatus CConverterDlg::DispatchSpriteTag(SpriteBuild& s, TagContext& tag, const GateInputs& gates) {
    const DispatchRow row = FindDispatchRow(tag.code, gates, tag.body);
    if (row == DispatchRow::None) return {};
    const SpriteHandler handler = kRows[static_cast<size_t>(row)].sprite;
    return handler ? (this->*handler)(s, tag) : TagStatus{};
}

FrameRate DecodeFrameRate(uint16_t headerValue) {
    FrameRate rate;
    rate.whole = static_cast<uint16_t>(headerValue >> 8);
    rate.durationMs = rate.whole ? 1000.0 / rate.whole : 1000.0;
    rate.rate88 = headerValue;
    return rate;
}

TagStatus CConverterDlg::HandleBackgroundColor(TagContext& tag) {
    BodyReader& b = tag.body;
    b.Seek(0);
    const uint32_t red = b.U8();
    const uint32_t green = b.U8();
    const uint32_t blue = b.U8();
    m_rgbBackground = red | (green << 8) | (blue << 16);
    return {};
}

}  // namespace tarq
