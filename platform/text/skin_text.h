// The log view's text: word-wrapped lines exactly one line height apart, drawn as grey-scale
// coverage over an image. The face is FreeType's (fontconfig's match for the family); tests
// may put a fixed-advance face in its place.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace tarq {

struct GlyphImage {
    int advance = 0;
    int left = 0;  // from the pen to the first column
    int top = 0;   // from the baseline up to the first row
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;  // width x height, 0..255
};

class TextFace {
public:
    virtual ~TextFace() = default;
    // Pixels from a line's top to its baseline.
    virtual int Ascent() const = 0;
    // The glyph of a code point; never null (a missing glyph is an empty one).
    virtual const GlyphImage& Glyph(uint32_t codePoint) = 0;
};

// fontconfig's face for the family at the pixel size whose ascent plus descent fits the line
// height; null when no face can be loaded.
std::unique_ptr<TextFace> LoadSystemFace(const std::string& family, int lineHeight);

// A face whose every glyph is a full box of the same advance (for tests and a missing font).
class FixedAdvanceFace : public TextFace {
public:
    FixedAdvanceFace(int advance, int ascent, int boxHeight);
    int Ascent() const override { return ascent_; }
    const GlyphImage& Glyph(uint32_t codePoint) override;

private:
    int ascent_;
    GlyphImage box_;
    GlyphImage blank_;
};

// Code points of the text: UTF-8 where valid, else Latin-1 per byte.
std::vector<uint32_t> DecodeText(const std::string& text);

// One wrapped line: [first, last) into the decoded code points.
struct TextLine {
    size_t first = 0;
    size_t last = 0;
};

// Breaks at blanks and "\n" for a view width; a word wider than the view stays whole (and is
// clipped when drawn). The layout of unchanged text is kept; text that grew at its end is laid
// out again only from the last line on, which gives what a full layout would.
class WrappedText {
public:
    const std::vector<TextLine>& Layout(TextFace& face, const std::string& text, int width);
    const std::vector<uint32_t>& CodePoints() const { return codePoints_; }
    const std::vector<TextLine>& Lines() const { return lines_; }
    // The measured height: lines times the line height.
    int Height(int lineHeight) const { return static_cast<int>(lines_.size()) * lineHeight; }

private:
    void LayoutFrom(TextFace& face, size_t start, int width);

    TextFace* face_ = nullptr;
    std::string text_;
    int width_ = -1;
    std::vector<uint32_t> codePoints_;
    std::vector<TextLine> lines_;
};

// Draws the lines with their tops at top + k * lineHeight, blending the colour by coverage,
// only inside clip. The image is size x size pixels of 0x00RRGGBB.
void DrawWrappedText(TextFace& face, const WrappedText& text, int lineHeight, int left, int top, uint32_t colour,
                     const Rect& clip, uint32_t* image, int size);

}  // namespace tarq
