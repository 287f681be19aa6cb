/*
 * Decodes log text to code points, wraps them into lines for a pixel width and blends glyph
 * coverage into a 0x00RRGGBB image. The FreeType face renders and caches glyphs of fontconfig's
 * match, while the fixed-advance face returns boxes. WrappedText keeps the code points and line
 * ranges between calls, and DrawWrappedText reads both back through the same face.
 */
#include "platform/text/skin_text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace tarq {

namespace {

// Owns its own FreeType library and face; each glyph is rendered on first request and then cached.
class FreeTypeFace : public TextFace {
public:
    FreeTypeFace(FT_Library library, FT_Face face, int ascent) : library_(library), face_(face), ascent_(ascent) {}
    ~FreeTypeFace() override {
        // The face belongs to the library, so it is released first.
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    int Ascent() const override { return ascent_; }

    const GlyphImage& Glyph(uint32_t codePoint) override {
        auto found = glyphs_.find(codePoint);
        if (found != glyphs_.end()) return found->second;
        // std::map keeps references stable across later inserts, so the returned reference stays
        // valid. A glyph whose load fails stays cached empty and is not retried.
        GlyphImage& glyph = glyphs_[codePoint];
        if (FT_Load_Char(face_, codePoint, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return glyph;
        const FT_GlyphSlot slot = face_->glyph;
        // Advances are 26.6 fixed point; adding 32 before the shift rounds to the nearest pixel,
        // so 583 becomes 9.
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || !bitmap.buffer) return glyph;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = static_cast<int>(bitmap.width);
        glyph.height = static_cast<int>(bitmap.rows);
        glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.height);
        for (int y = 0; y < glyph.height; ++y) {
            // FreeType rows are pitch bytes apart, which can exceed the width, so each row is
            // copied on its own into the packed coverage.
            const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
            std::copy(row, row + glyph.width, glyph.coverage.begin() + static_cast<ptrdiff_t>(y) * glyph.width);
        }
        return glyph;
    }

private:
    FT_Library library_;
    FT_Face face_;
    int ascent_;
    std::map<uint32_t, GlyphImage> glyphs_;
};

// The file and face index fontconfig matches for a family.
bool MatchFamily(const std::string& family, std::string& file, int& index) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return false;
    bool found = false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    if (match) {
        FcChar8* path = nullptr;
        int faceIndex = 0;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
            // The path points into the match pattern, so it is copied before the pattern is
            // destroyed. A missing face index means the file's first face.
            file = reinterpret_cast<const char*>(path);
            if (FcPatternGetInteger(match, FC_INDEX, 0, &faceIndex) != FcResultMatch) faceIndex = 0;
            index = faceIndex;
            found = true;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return found;
}

// Rounds a 26.6 value up to whole pixels, so 700 gives 11.
int CeilPixels(FT_Pos value) { return static_cast<int>((value + 63) >> 6); }

}  // namespace

std::unique_ptr<TextFace> LoadSystemFace(const std::string& family, int lineHeight) {
    std::string file;
    int index = 0;
    if (!MatchFamily(family, file, index)) return nullptr;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), index, &face) != 0 || !FT_IS_SCALABLE(face)) {
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
        return nullptr;
    }
    int ascent = 0;
    // Sizes are tried from the line height down to 2 until ascent plus descent fits. If none fits,
    // the ascent of the last size that could be set is kept, or 0 if no size could be set.
    for (int pixels = lineHeight; pixels > 1; --pixels) {
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) continue;
        ascent = CeilPixels(face->size->metrics.ascender);
        const int descent = CeilPixels(-face->size->metrics.descender);
        if (ascent + descent <= lineHeight) break;
    }
    return std::make_unique<FreeTypeFace>(library, face, ascent);
}

FixedAdvanceFace::FixedAdvanceFace(int advance, int ascent, int boxHeight) : ascent_(ascent) {
    box_.advance = advance;
    box_.top = ascent;
    box_.width = advance;
    box_.height = boxHeight;
    box_.coverage.assign(static_cast<size_t>(advance) * boxHeight, 255);
    blank_.advance = advance;
}

const GlyphImage& FixedAdvanceFace::Glyph(uint32_t codePoint) { return codePoint == ' ' ? blank_ : box_; }

std::vector<uint32_t> DecodeText(const std::string& text) {
    std::vector<uint32_t> out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        size_t length = 0;
        uint32_t value = 0;
        // Leads 0xC0, 0xC1 and those above 0xF4 only begin overlong or out-of-range forms. ASCII
        // and stray continuation bytes also get length 0 and take the per-byte path below.
        if (lead >= 0xC2 && lead <= 0xDF) length = 2, value = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF) length = 3, value = lead & 0x0F;
        else if (lead >= 0xF0 && lead <= 0xF4) length = 4, value = lead & 0x07;
        bool valid = length != 0 && i + length <= size;
        for (size_t k = 1; valid && k < length; ++k) {
            // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
            if ((bytes[i + k] & 0xC0) != 0x80) valid = false;
            else value = (value << 6) | (bytes[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not UTF-8.
        if (valid && ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
                      (value >= 0xD800 && value <= 0xDFFF)))
            valid = false;
        if (valid) {
            out.push_back(value);
            i += length;
            continue;
        }
        // A carriage return before a line feed adds nothing to the line break.
        if (lead == '\r' && i + 1 < size && bytes[i + 1] == '\n') {
            ++i;
            continue;
        }
        // An invalid sequence yields only its lead byte as a Latin-1 code point and decoding
        // resumes at the next byte, so C3 followed by "A" gives U+00C3 then "A".
        out.push_back(lead);
        ++i;
    }
    return out;
}

const std::vector<TextLine>& WrappedText::Layout(TextFace& face, const std::string& text, int width) {
    if (&face == face_ && width == width_ && text == text_) return lines_;
    std::vector<uint32_t> decoded = DecodeText(text);
    // The text counts as grown when, under the same face and width, the old code points are a
    // prefix of the new ones.
    const bool grew = &face == face_ && width == width_ && decoded.size() >= codePoints_.size() &&
                      std::equal(codePoints_.begin(), codePoints_.end(), decoded.begin());
    size_t start = 0;
    if (grew && !lines_.empty()) {
        // Every line but the last ended on a word that did not fit or on a line feed; text
        // added at the end changes neither.
        start = lines_.back().first;
        lines_.pop_back();
    } else {
        lines_.clear();
    }
    face_ = &face;
    width_ = width;
    text_ = text;
    codePoints_ = std::move(decoded);
    LayoutFrom(face, start, width);
    return lines_;
}

void WrappedText::LayoutFrom(TextFace& face, size_t start, int width) {
    const std::vector<uint32_t>& cps = codePoints_;
    const size_t n = cps.size();
    size_t pos = start;
    // Each pass builds one line from pos: it adds a run of blanks plus the following word while
    // the total still fits, then moves pos past the break.
    while (pos < n) {
        size_t i = pos;
        size_t end = pos;
        int pen = 0;
        bool any = false;
        bool wrapped = false;
        while (true) {
            size_t j = i;
            int w = pen;
            while (j < n && cps[j] == ' ') w += face.Glyph(cps[j++]).advance;
            size_t k = j;
            while (k < n && cps[k] != ' ' && cps[k] != '\n') w += face.Glyph(cps[k++]).advance;
            // When no word follows (end of text or a line feed), a line without words keeps its
            // blanks; otherwise the line ends after its last word.
            if (k == j) {
                if (!any) end = j;
                i = j;
                break;
            }
            // The first word is always taken, so a word wider than the view forms its own line.
            // With advance 1 and width 10, "aaaa bbbbbbb" reaches 12 at the second word, so the
            // line is [0,4) and the next starts at 5 after the skipped blank.
            if (any && w > width) {
                i = end;
                wrapped = true;
                break;
            }
            any = true;
            end = k;
            pen = w;
            i = k;
        }
        lines_.push_back({pos, end});
        size_t next = i;
        // Blanks at a wrap are dropped rather than starting the next line. A line feed ends the
        // line and is consumed, so a final line feed adds no empty line.
        if (wrapped)
            while (next < n && cps[next] == ' ') ++next;
        if (next < n && cps[next] == '\n') ++next;
        pos = next;
    }
}

void DrawWrappedText(TextFace& face, const WrappedText& text, int lineHeight, int left, int top, uint32_t colour,
                     const Rect& clip, uint32_t* image, int size) {
    const Rect c{std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, size),
                 std::min(clip.bottom, size)};
    if (c.left >= c.right || c.top >= c.bottom) return;
    const std::vector<uint32_t>& cps = text.CodePoints();
    const int ascent = face.Ascent();
    const uint32_t cr = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cb = colour & 0xFF;
    int64_t lineTop = top;
    // Lines wholly above the clip are skipped by arithmetic, so long logs cost only what shows.
    const std::vector<TextLine>& lines = text.Lines();
    size_t firstLine = 0;
    if (lineTop + lineHeight <= c.top) {
        firstLine = static_cast<size_t>((c.top - lineTop) / lineHeight);
        lineTop += static_cast<int64_t>(firstLine) * lineHeight;
    }
    for (size_t L = firstLine; L < lines.size() && lineTop < c.bottom; ++L, lineTop += lineHeight) {
        // Glyphs are clipped only by the clip rectangle, not by their line, so tall glyphs can
        // reach into neighbouring lines.
        const int baseline = static_cast<int>(lineTop) + ascent;
        int pen = left;
        for (size_t k = lines[L].first; k < lines[L].last && pen < c.right; ++k) {
            const GlyphImage& g = face.Glyph(cps[k]);
            const int gx = pen + g.left;
            const int gy = baseline - g.top;
            for (int y = std::max(0, c.top - gy); y < g.height && gy + y < c.bottom; ++y) {
                uint32_t* row = image + static_cast<size_t>(gy + y) * size;
                for (int x = std::max(0, c.left - gx); x < g.width && gx + x < c.right; ++x) {
                    const uint32_t a = g.coverage[static_cast<size_t>(y) * g.width + x];
                    if (a == 0) continue;
                    const uint32_t bg = row[gx + x];
                    // Each channel mixes colour and background by coverage, rounded to nearest.
                    // Coverage 255 gives the colour exactly, coverage 0 was skipped above, and the
                    // result has a zero top byte.
                    const uint32_t r = (cr * a + ((bg >> 16) & 0xFF) * (255 - a) + 127) / 255;
                    const uint32_t gr = (cg * a + ((bg >> 8) & 0xFF) * (255 - a) + 127) / 255;
                    const uint32_t b = (cb * a + (bg & 0xFF) * (255 - a) + 127) / 255;
                    row[gx + x] = (r << 16) | (gr << 8) | b;
                }
            }
            pen += g.advance;
        }
    }
}

}  // namespace tarq
