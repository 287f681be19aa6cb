// Fuzzes the mask pass in file mode: the input is the tag stream of a movie whose header the
// target adds, written to a work file opened "rb+" as the driver opens it. The pass must
// succeed, restore the file position and change only placement and removal bodies and the
// headers of the moves it drops.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/ConverterDlg.h"
#include "fuzz_folder.h"
#include "mask_pass_fields.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace {

constexpr size_t kFirstTag = 13;  // header, a one-byte RECT, rate and frame count

std::vector<uint8_t> ReadAll(std::FILE* f) {
    std::vector<uint8_t> out;
    if (std::fseek(f, 0, SEEK_SET) != 0) std::abort();
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tarq::ScriptedPlatform platform;
    static tarq::CConverterDlg dlg{platform};
    dlg.m_bOptionTimeline = 1;
    dlg.m_strMessages.clear();
    dlg.m_strLogText.clear();
    std::vector<uint8_t> movie = {'F', 'W', 'S', 6, 0, 0, 0, 0, 0x00, 0x00, 0x0C, 0x01, 0x00};
    movie.insert(movie.end(), data, data + size);
    const auto length = static_cast<uint32_t>(movie.size());
    for (int i = 0; i < 4; ++i) movie[4 + i] = static_cast<uint8_t>(length >> (8 * i));

    const std::string path = tarq::fuzz::PathOf("mask.swf");
    if (!tarq::fuzz::WriteFile(path, movie.data(), movie.size())) std::abort();
    dlg.m_fpSwf = std::fopen(path.c_str(), "rb+");
    if (!dlg.m_fpSwf || std::fseek(dlg.m_fpSwf, kFirstTag, SEEK_SET) != 0) std::abort();
    dlg.m_nSwfSize = length;
    const tarq::TagStatus status = dlg.OptimizeMaskLayers();
    if (!status || std::ftell(dlg.m_fpSwf) != static_cast<long>(kFirstTag)) std::abort();
    const std::vector<uint8_t> after = ReadAll(dlg.m_fpSwf);
    std::fclose(dlg.m_fpSwf);
    dlg.m_fpSwf = nullptr;
    if (after.size() != movie.size()) std::abort();
    const std::vector<bool> writable = tarq::fuzz::MaskPassWritable(movie, kFirstTag, true);
    for (size_t i = 0; i < movie.size(); ++i)
        if (after[i] != movie[i] && !writable[i]) std::abort();
    if (dlg.m_nMaskRows != dlg.m_pMaskRows.size() || dlg.m_nButtonSounds != dlg.m_pButtonSounds.size()) std::abort();
    return 0;
}
