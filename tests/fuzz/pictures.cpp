// Fuzz target: the five picture handlers over movies made in memory from the input. The input
// is a list of picture tags, each a selector byte (JPEGTables, DefineBits, DefineBitsJPEG2,
// DefineBitsJPEG3, DefineBitsLossless, DefineBitsLossless2), a u16 body length and the body
// (cut where the input ends). The movie is converted with pictures and their copies on; the
// copies' folder counts as holding 16 MiB and pictures of more than 2^16 pixels are skipped, so
// a small input that states a huge picture measures its decoding, not the writing of the
// picture and its copy. Every picture tag is stored or said to be skipped.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "app/resource_ids.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "fuzz_folder.h"

namespace {

constexpr uint16_t kPictureCodes[] = {8, 6, 21, 35, 20, 36};
constexpr uint64_t kCopyRoom = uint64_t(16) << 20;
constexpr uint64_t kPixelCap = uint64_t(1) << 16;
constexpr uint16_t kJpegTablesCode = 8;

struct PictureFuzzRun {
    PictureFuzzRun() {
        dlg.m_szWorkFolder = tarq::fuzz::PathOf("work");
        if (::mkdir(dlg.m_szWorkFolder.c_str(), 0700) != 0) std::abort();
        dlg.m_bOptionPictures = 1;
        dlg.m_strPicturesFolder = tarq::fuzz::PathOf("Pictures_out.fla");
        dlg.m_menu.AddItem(tarq::ID_OPTIONS_EXTRACT_PICTURES, true);
        dlg.m_maxPicturePixels = kPixelCap;
        dlg.m_freeSpaceIn = [pictures = dlg.m_strPicturesFolder](const std::string& folder) {
            return folder == pictures ? std::optional<uint64_t>(kCopyRoom) : tarq::FreeSpaceIn(folder);
        };
    }
    tarq::ScriptedPlatform platform;
    tarq::CConverterDlg dlg{platform};
};

void PutLe16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

// The movie and the number of its picture tags (JPEGTables define none).
std::vector<uint8_t> MovieOf(const uint8_t* data, size_t size, uint32_t& pictureTags) {
    // FWS 6, a 0-bit frame rectangle, 12 frames a second, one frame.
    pictureTags = 0;
    std::vector<uint8_t> movie = {'F', 'W', 'S', 6, 0, 0, 0, 0, 0x00, 0x00, 0x0C, 0x01, 0x00};
    size_t at = 0;
    while (at + 3 <= size) {
        const uint16_t code = kPictureCodes[data[at] % std::size(kPictureCodes)];
        if (code != kJpegTablesCode) ++pictureTags;
        size_t length = data[at + 1] | size_t(data[at + 2]) << 8;
        at += 3;
        if (length > size - at) length = size - at;
        PutLe16(movie, uint32_t(code) << 6 | 0x3F);
        PutLe32(movie, uint32_t(length));
        movie.insert(movie.end(), data + at, data + at + length);
        at += length;
    }
    PutLe16(movie, 1 << 6);  // ShowFrame
    PutLe16(movie, 0);       // End
    const uint32_t total = static_cast<uint32_t>(movie.size());
    for (int i = 0; i < 4; ++i) movie[4 + i] = static_cast<uint8_t>(total >> (8 * i));
    return movie;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PictureFuzzRun run;
    const std::string movie = tarq::fuzz::PathOf("in.swf");
    const std::string fla = tarq::fuzz::PathOf("out.fla");
    uint32_t pictureTags = 0;
    const std::vector<uint8_t> bytes = MovieOf(data, size, pictureTags);
    if (!tarq::fuzz::WriteFile(movie, bytes.data(), bytes.size())) std::abort();
    ::unlink(fla.c_str());
    run.dlg.m_strMessages.clear();
    run.dlg.m_strLogText.clear();
    const tarq::ConvertStatus status = run.dlg.ConvertSwfToFla(movie, fla);
    // Pictures never fail a conversion on their own bytes: only a file error may.
    if (status.outcome != tarq::ConvertOutcome::Converted) std::abort();
    // Every counted picture has its row, and the rows their consecutive media numbers.
    if (run.dlg.m_anElementCounts[tarq::kCountPictures] != run.dlg.m_nBitmapCount) std::abort();
    for (uint32_t r = 0; r < run.dlg.m_nBitmapCount; ++r) {
        if (run.dlg.m_pBitmapMediaNumbers[r] != r + 1) std::abort();
    }
    // A picture tag that is not stored is said: one "skipped" line each.
    uint32_t skipped = 0;
    for (size_t at = run.dlg.m_strMessages.find("skipped "); at != std::string::npos;
         at = run.dlg.m_strMessages.find("skipped ", at + 1)) {
        if (at == 0 || run.dlg.m_strMessages[at - 1] == '\n') ++skipped;
    }
    if (run.dlg.m_nBitmapCount + skipped != pictureTags) std::abort();
    return 0;
}
