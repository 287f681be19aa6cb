// The options menu's item images: ten items carry a 16 x 16 picture beside their caption.
#include <cstdio>

#include "app/ConverterDlg.h"

namespace tarq {

namespace {

constexpr int kMenuImageSide = 16;

// Each item is found by its caption; the number names the picture.
struct MenuImageRow {
    const char* caption;
    int bitmap;
};
constexpr MenuImageRow kMenuImages[] = {
    {"Library Folders", 178}, {"Media-Extraction", 180}, {"Static Text", 179},      {"Show", 186},
    {"Snap Modes", 185},      {"Protect SWF...", 182},   {"Logfile", 181},          {"VELDMARSH Home...", 183},
    {"Compress SWF...", 189}, {"Process Priority", 190},
};

}  // namespace

void CConverterDlg::LoadMenuImages() {
    m_menuImages.clear();
    for (const MenuImageRow& row : kMenuImages) {
        char name[32];
        std::snprintf(name, sizeof name, "Skin/menu%d.bmp", row.bitmap);
        std::optional<SkinImage> image =
            LoadBmpFile(m_strProgramFolder.empty() ? name : m_strProgramFolder + "/" + name);
        // Another size would stretch the menu's rows; such a file counts as missing.
        if (!image || image->width != kMenuImageSide || image->height != kMenuImageSide) continue;
        m_menuImages[row.caption] = std::make_shared<const SkinImage>(std::move(*image));
    }
    m_bMenuImagesLoaded = true;
}

void CConverterDlg::ReleaseMenuImages() {
    m_menuImages.clear();
    m_bMenuImagesLoaded = false;
}

std::shared_ptr<const SkinImage> CConverterDlg::MenuImageFor(const std::string& caption) const {
    const auto found = m_menuImages.find(caption);
    return found == m_menuImages.end() ? nullptr : found->second;
}

}  // namespace tarq
