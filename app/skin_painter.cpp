// The skinned window's picture: every change goes through PaintSkinRect, which composes the
// whole 512x512 picture from the skin files, the log text and the progress tube and presents
// only the requested rectangle.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/ConverterDlg.h"

namespace tarq {

namespace {

constexpr int kSize = FrameBuffer::kSize;
// What a missing background shows: a flat neutral panel.
constexpr uint32_t kMissingBackground = 0x808080;
constexpr uint32_t kShadowColour = 0x333333;
constexpr uint32_t kTextColour = 0xFFFFFF;
constexpr uint32_t kTubeBase = 0x404040;

Rect Intersect(const Rect& a, const Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// Copies the image's w x h top-left corner to (x, y); a missing image is skipped.
void Blit(uint32_t* image, const std::optional<SkinImage>& skin, int x, int y, int w, int h) {
    if (!skin) return;
    const Rect r = Intersect({x, y, x + std::min(w, skin->width), y + std::min(h, skin->height)}, {0, 0, kSize, kSize});
    for (int row = r.top; row < r.bottom; ++row)
        for (int col = r.left; col < r.right; ++col) image[row * kSize + col] = skin->At(col - x, row - y);
}

// Copies the background's rectangle r to the same place.
void CopyBackground(uint32_t* image, const std::optional<SkinImage>& background, const Rect& area) {
    const Rect r = Intersect(area, {0, 0, kSize, kSize});
    for (int row = r.top; row < r.bottom; ++row)
        for (int col = r.left; col < r.right; ++col)
            image[row * kSize + col] = background && col < background->width && row < background->height
                                           ? background->At(col, row)
                                           : kMissingBackground;
}

uint32_t Blend(uint32_t caption, int k) {
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const double c = (caption >> shift) & 0xFF;
        const double b = (kTubeBase >> shift) & 0xFF;
        out |= static_cast<uint32_t>(std::floor(k / 10.0 * c + (10 - k) / 10.0 * b)) << shift;
    }
    return out;
}

void Fill(uint32_t* image, int x, int y, int w, int h, uint32_t colour) {
    const Rect r = Intersect({x, y, x + w, y + h}, {0, 0, kSize, kSize});
    for (int row = r.top; row < r.bottom; ++row)
        for (int col = r.left; col < r.right; ++col) image[row * kSize + col] = colour;
}

// A one-pixel frame: top and left in the first colour, right and bottom (corners included)
// in the second.
void Frame(uint32_t* image, int x, int y, int w, int h, uint32_t topLeft, uint32_t bottomRight) {
    Fill(image, x, y, w, 1, topLeft);
    Fill(image, x, y, 1, h, topLeft);
    Fill(image, x + w - 1, y, 1, h, bottomRight);
    Fill(image, x, y + h - 1, w, 1, bottomRight);
}

}  // namespace

void CConverterDlg::LoadSkin() {
    for (int number = 1; number <= kSkinFileCount; ++number) {
        char name[24];  // room for any int, which the optimiser cannot rule out
        std::snprintf(name, sizeof name, "Skin/%02d.bmp", number);
        m_abmpSkin[number] = LoadBmpFile(m_strProgramFolder.empty() ? name : m_strProgramFolder + "/" + name);
    }
    m_bSkinLoaded = true;
}

void CConverterDlg::ReleaseSkin() {
    for (auto& image : m_abmpSkin) image.reset();
    m_bSkinLoaded = false;
}

void CConverterDlg::UpdateScrollThumb() {
    if (m_bConverting) {
        m_nScrollOffset = std::max(0, m_nScrollRange - m_nLineHeight * (kPageLines - 2));
    } else {
        m_nScrollOffset = std::min(m_nScrollOffset, m_nScrollRange);
    }
    if (m_nScrollRange != 0) {
        m_nThumbTop = kThumbTopMin + static_cast<int>(std::floor(static_cast<double>(m_nScrollOffset) /
                                                                      m_nScrollRange * kThumbTravel +
                                                                  0.5));
    } else {
        m_nScrollOffset = 0;
    }
}

void CConverterDlg::DrawProgressBar(uint32_t* image) {
    const uint32_t caption = m_platform.CaptionColour() & 0xFFFFFF;
    const int d = static_cast<int>(std::min(m_nProgressDrawn, kProgressBarLength));
    const int x = m_rcProgressBar.left;
    const int y = m_rcProgressBar.top;
    // Frames of the tube from the outside in: condition, inset, first and second colour.
    for (int level = 0; level < 5; ++level) {
        if (d <= 1 + 2 * level) return;
        const int first = level < 4 ? 2 * level + 2 : 9;
        const int second = level < 4 ? 2 * level + 1 : 9;
        Frame(image, x + level, y + level, d - 2 * level, 14 - 2 * level, Blend(caption, first), Blend(caption, second));
    }
    if (d > 11) Fill(image, x + 5, y + 5, d - 10, 4, caption);
}

void CConverterDlg::PaintSkinRect(const Rect& area) {
    if (m_dwReady != kReadyMarker) return;
    if (!m_bSkinLoaded) LoadSkin();
    if (m_skinScratch.size() != static_cast<size_t>(kSize) * kSize) m_skinScratch.assign(kSize * kSize, 0);
    uint32_t* image = m_skinScratch.data();
    const bool tick = m_bInScrollTimer;
    const Rect r = tick ? kLogColumnRect : Intersect(area, {0, 0, kSize, kSize});
    if (r.left >= r.right || r.top >= r.bottom) return;

    // The background.
    CopyBackground(image, m_abmpSkin[1], r);

    // The log text and its shadow, clipped to their rectangles and never above the view.
    if (!m_bLogFaceLoaded) {
        m_bLogFaceLoaded = true;
        if (!m_pLogFace) m_pLogFace = LoadSystemFace("Verdana", m_nLineHeight);
    }
    if (m_pLogFace) {
        const int width = m_rcLogView.right - m_rcLogView.left;
        m_logLayout.Layout(*m_pLogFace, m_strLogText, width);
        m_nScrollRange = std::max(0, m_logLayout.Height(m_nLineHeight) - 2 * m_nLineHeight);
    } else {
        m_nScrollRange = 0;
    }
    UpdateScrollThumb();
    if (m_pLogFace) {
        // Each rectangle's top moves up with the text; nothing shows above the view's top.
        const Rect shadowClip = Intersect(
            {m_rcLogShadow.left, std::max(m_rcLogShadow.top - m_nScrollOffset, m_rcLogView.top), m_rcLogShadow.right,
             m_rcLogShadow.bottom},
            r);
        DrawWrappedText(*m_pLogFace, m_logLayout, m_nLineHeight, m_rcLogShadow.left,
                        m_rcLogShadow.top - m_nScrollOffset, kShadowColour, shadowClip, image, kSize);
        DrawWrappedText(*m_pLogFace, m_logLayout, m_nLineHeight, m_rcLogView.left, m_rcLogView.top - m_nScrollOffset,
                        kTextColour, Intersect(m_rcLogView, r), image, kSize);
    }

    // The strip above the view, the menu button, the boxes, the bar and the command rows.
    if (!tick) {
        CopyBackground(image, m_abmpSkin[1], Intersect({191, 0, 482, 48}, r));
        if (m_bHoverMenuButton) Blit(image, m_abmpSkin[17], m_rcMenuButton.left, m_rcMenuButton.top, 130, 18);
        if (r.left < 171 && r.top < 100) {
            for (int i = 0; i < kOptionRowCount; ++i) {
                const bool checked = IsDlgButtonChecked(OptionRowBox(i));
                const bool hovered = m_abHoverOption[i] != 0;
                int number = 0;
                if (checked) number = hovered ? (m_bPressed ? 16 : 15) : 14;
                else if (hovered) number = m_bPressed ? 13 : 12;
                if (number) Blit(image, m_abmpSkin[number], 37, 64 + 20 * i, 11, 11);
            }
        }
        if (r.right > 171) DrawProgressBar(image);
        if (r.left < 171 && r.bottom > 310) {
            for (int j = 0; j < kCommandRowCount; ++j)
                if (m_abHoverCommand[j]) Blit(image, m_abmpSkin[(m_bPressed ? 7 : 2) + j], 3, 305 + 40 * j, 162, 44);
        }
    }

    // The scroll bar.
    if (tick || r.right > 171) {
        for (int k = 0; k < 2; ++k)
            if (m_abHoverScroll[k])
                Blit(image, m_abmpSkin[(m_bPressed ? 20 : 18) + k], m_rcScrollUp.left,
                     m_rcScrollUp.top + m_nArrowSpacing * k, 14, 18);
        int thumb = 22;
        if (m_abHoverScroll[2]) thumb = m_bPressed && m_nPressedIndex == 2 ? 24 : 23;
        Blit(image, m_abmpSkin[thumb], m_nThumbX, m_nThumbTop, m_nThumbWidth, m_nThumbHeight);
    }

    // Only the rectangle reaches the window.
    for (int row = r.top; row < r.bottom; ++row)
        std::copy(image + row * kSize + r.left, image + row * kSize + r.right,
                  m_frameBuffer.pixels.begin() + row * kSize + r.left);
    m_platform.Present(m_frameBuffer, r);
}

void CConverterDlg::OnPaint() {
    // The window is made with a 512x512 client area and the window manager shows a minimised
    // window's icon, so only the paint itself is left.
    m_bFirstPaint = false;
    PaintSkinRect(kWholeSkinRect);
}

}  // namespace tarq
