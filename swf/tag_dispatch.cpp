// The dispatch table of the tag walk: which row takes a tag, and the call of its handler (or of
// the override a test put in its place).
#include <iterator>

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
    // Run for the tag on the main timeline.
    Handler main;
    // Run inside a sprite; may be null.
    SpriteHandler sprite;
};

using D = CConverterDlg;
// Indexed by a DispatchRow's value, so the DISPATCH_ROW entries must come in the enum's order; the
// assertion below checks only their count.
constexpr RowHandlers kRows[] = {
#define DISPATCH_ROW(row, main, sprite) {main, sprite},
#include "swf/tag_kinds.def"
};
static_assert(std::size(kRows) == kDispatchRowCount);

// The row that takes `code` when its gate holds.
constexpr DispatchRow RowOfCode(uint16_t code) {
    // Each TAG_KIND entry becomes one case; a code with no entry in the list maps to None and is
    // never handled.
    switch (code) {
#define TAG_KIND(constant, value, name, startsWithId, row) \
    case value: return DispatchRow::row;
#include "swf/tag_kinds.def"
        default: return DispatchRow::None;
    }
}

DispatchRow If(bool gate, DispatchRow row) { return gate ? row : DispatchRow::None; }

}  // namespace

DispatchRow FindDispatchRow(uint16_t code, const GateInputs& g, const BodyReader& body) {
    using R = DispatchRow;
    const DispatchRow row = RowOfCode(code);
    // Every row says when it takes its tags: a row added without its gate does not compile.
    switch (row) {
        case R::Linkages: return If(g.linkages, row);
        case R::Shapes: return row;
        case R::MorphShapes: return If(g.morphShapes, row);
        case R::DefineBits:
        case R::JpegTables:
        case R::BitsJpeg2:
        case R::BitsJpeg3:
        case R::BitsLossless: return If(g.pictures, row);
        case R::BackgroundColor: return row;
        case R::DefineSound: {
            // The sound's format is the high four bits of the byte after its two-byte id. For
            // example, byte 0x2F gives format 2, which is taken, while 0x1F gives 1, which is left
            // out.
            const uint8_t format = BodyByte(body, 2) >> 4;
            return If(g.sounds && (format == 0 || format == 2 || format == 3), row);
        }
        case R::StartSound: return If(g.sounds && g.timeline, row);
        case R::VideoStream: return row;
        case R::SoundStreamHead: return If(g.sounds && IsMp3StreamHead(BodyByte(body, 1)), row);
        // A DefineSprite with an empty body is left out even with sprites on;
        // LeftOutDefinitionLine reports it.
        case R::Sprite: return If(g.sprites && body.Size() > 0, row);
        case R::Button: return If(g.buttons, row);
        case R::RemoveObject2:
        case R::PlaceObject2: return If(g.timeline, row);
        case R::FrameLabel: return If(g.frameLabels, row);
        // The End is taken without the timeline too: it ends the walk.
        case R::EndOrShowFrame: return If(code == tag::kEnd || g.timeline, row);
        // A DoAction whose first body byte is 0, or that has no body at all (BodyByte reads 0
        // there), is left out.
        case R::DoAction: return If(BodyByte(body, 0) != 0 && g.frameActions, row);
        case R::Font2:
        case R::Font:
        // Once fontCount reaches kFontLimit, further font tags fall to None; LeftOutDefinitionLine
        // then names the limit.
        case R::FontInfo: return If(g.fontCount < kFontLimit && g.texts, row);
        case R::EditText: return If(g.editTexts < kEditTextLimit && g.texts, row);
        case R::StaticText: return If(g.staticTexts < kStaticTextLimit && g.texts, row);
        case R::None: return row;
    }
    // Reached only by a value outside the enum, since every enumerator returns above.
    return R::None;
}

namespace {

// Names formats that FindDispatchRow refuses in reports; any other format prints as its number,
// e.g. 7 as "7".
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
    // The first two body bytes as a little-endian id, e.g. 0x07 0x00 gives " 7"; with fewer than
    // two bytes the line names no id.
    const std::string id = bytes.size() >= 2 ? " " + std::to_string(bytes[0] | (bytes[1] << 8)) : "";
    auto line = [&](const std::string& why) { return "skipped " + TagName(code) + id + ": " + why; };
    auto notConverted = [&] { return line("this kind of definition is not converted"); };
    auto limit = [&](uint32_t most, const char* what) {
        return line("the converter takes at most " + std::to_string(most) + " " + what);
    };
    switch (code) {
        case tag::kDefineSound:
            // An empty line means nothing to report: with the option off the tag was left out by
            // choice.
            if (!g.sounds) return {};
            return line("its format " + SoundFormatName(BodyByte(body, 2) >> 4) + " is not converted");
        case tag::kDefineFont:
        case tag::kDefineFont2:
            // Only a tag refused by the count limit, not by the option, gets a line.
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
            // With sprites on, the dispatch leaves out only a DefineSprite whose body is empty.
            return g.sprites ? "skipped a DefineSprite without a body" : "";
        // Here shapes is the caller's own argument, not a field of the gates.
        case tag::kDefineShape4: return shapes ? notConverted() : "";
        case tag::kDefineMorphShape2: return g.morphShapes ? notConverted() : "";
        case tag::kDefineFont3: return g.texts ? notConverted() : "";
        case tag::kDefineFont4: return g.texts ? notConverted() : "";
        case tag::kDefineBitsJpeg4: return g.pictures ? notConverted() : "";
        case tag::kDefineBinaryData: return notConverted();
        default: return {};
    }
}

// A snapshot of options and counters; DispatchTag takes a new one each round, because a handler
// may raise a counter such as the font count.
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

// Runs the row's handler, and runs the dispatch again while a handler sets tag.redispatch. The
// tag's code and body may have changed, so the row is found anew each round. Round 8 is the last:
// a ninth request in a row fails instead of looping.
TagStatus CConverterDlg::DispatchTag(TagContext& tag, DispatchRow* taken) {
    // taken ends as the last row chosen, or None when nothing took the tag.
    if (taken) *taken = DispatchRow::None;
    for (int round = 0;; ++round) {
        const DispatchRow row = FindDispatchRow(tag.code, CurrentGates(), tag.body);
        if (taken) *taken = row;
        if (row == DispatchRow::None) return {};
        // Cleared before each call, so a flag left from the previous round cannot cause another
        // round.
        tag.redispatch = false;
        const size_t index = static_cast<size_t>(row);
        // A test override for the row replaces the main handler entirely.
        TagStatus status = m_tagHandlerOverrides[index] ? m_tagHandlerOverrides[index](*this, tag)
                                                        : (this->*kRows[index].main)(tag);
        // A failure, or a success without a redispatch request, ends the loop with that status.
        if (!status || !tag.redispatch) return status;
        if (round >= kMaxRedispatches) {
            return TagStatus::Fail("a handler replaced its tag again and again");
        }
    }
}

// Inside a sprite the gates come from the caller, and test overrides and redispatch do not apply.
// A row without a sprite handler succeeds without doing anything.
TagStatus CConverterDlg::DispatchSpriteTag(SpriteBuild& s, TagContext& tag, const GateInputs& gates) {
    const DispatchRow row = FindDispatchRow(tag.code, gates, tag.body);
    if (row == DispatchRow::None) return {};
    const SpriteHandler handler = kRows[static_cast<size_t>(row)].sprite;
    return handler ? (this->*handler)(s, tag) : TagStatus{};
}

FrameRate DecodeFrameRate(uint16_t headerValue) {
    FrameRate rate;
    rate.whole = static_cast<uint16_t>(headerValue >> 8);
    // The header value is 8.8 fixed point; the whole part is the high byte. For example, 0x1800
    // gives 24 frames and 1000/24 ≈ 41.67 ms per frame. A rate under one frame per second has
    // whole 0 and gets 1000 ms.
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
    // Packed with red in the low byte, e.g. body bytes FF 80 00 give 0x0080FF.
    m_rgbBackground = red | (green << 8) | (blue << 16);
    return {};
}

}  // namespace tarq
