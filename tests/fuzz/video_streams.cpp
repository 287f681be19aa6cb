// Fuzz target: the tag list of a movie whose frame rate and video extraction the first three
// bytes choose, converted from start to finish. Whatever the tags, the video stream's
// temporary files are gone afterwards, and every FLV left beside the document is whole.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "app/resource_ids.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "swf/temp_files.h"
#include "fuzz_folder.h"

namespace {

constexpr size_t kHeadBytes = 3;  // extraction flag, frame rate (8.8)

struct VideoFuzzRun {
    VideoFuzzRun() {
        dlg.m_szWorkFolder = tarq::fuzz::PathOf("work");
        if (::mkdir(dlg.m_szWorkFolder.c_str(), 0700) != 0) std::abort();
        dlg.m_bOptionTimeline = 1;
        dlg.m_bOptionSprites = 1;
        dlg.m_strVideosFolder = tarq::fuzz::PathOf("videos");
    }
    tarq::ScriptedPlatform platform;
    tarq::CConverterDlg dlg{platform};
};

uint32_t Be(const std::vector<uint8_t>& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | b[at + static_cast<size_t>(i)];
    return v;
}

// Header, then whole video tags with their closing sizes, and nothing after the last.
bool WholeFlv(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> b;
    uint8_t block[4096];
    for (size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;) b.insert(b.end(), block, block + got);
    std::fclose(f);
    if (b.size() < 13 || b[0] != 'F' || b[1] != 'L' || b[2] != 'V' || Be(b, 5, 4) != 9) return false;
    size_t at = 13;
    while (at < b.size()) {
        if (b.size() - at < 15 || b[at] != 9) return false;
        const uint32_t size = Be(b, at + 1, 3);
        if (b.size() - at - 15 < size || Be(b, at + 11 + size, 4) != size + 11) return false;
        at += 15 + size;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static VideoFuzzRun run;
    if (size < kHeadBytes) return 0;
    // FWS 6, the length, a 400 x 500 stage, the rate, one frame, the tags.
    std::vector<uint8_t> movie = {'F', 'W', 'S', 6, 0, 0, 0, 0, 0x70, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x3E, 0x80,
                                  data[1], data[2], 1, 0};
    movie.insert(movie.end(), data + kHeadBytes, data + size);
    const uint32_t length = static_cast<uint32_t>(movie.size());
    for (int i = 0; i < 4; ++i) movie[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));

    const std::string path = tarq::fuzz::PathOf("in.swf");
    const std::string fla = tarq::fuzz::PathOf("out.fla");
    if (!tarq::fuzz::WriteFile(path, movie.data(), movie.size())) std::abort();
    ::unlink(fla.c_str());
    std::error_code ec;
    std::filesystem::remove_all(run.dlg.m_strVideosFolder, ec);
    run.dlg.m_menu.AddItem(tarq::ID_OPTIONS_EXTRACT_VIDEOS, (data[0] & 1) != 0);
    run.dlg.m_strMessages.clear();
    run.dlg.m_strLogText.clear();

    const tarq::ConvertStatus status = run.dlg.ConvertSwfToFla(path, fla);
    if (status.outcome != tarq::ConvertOutcome::Converted && run.dlg.m_strMessages.empty()) std::abort();
    if (status.outcome == tarq::ConvertOutcome::Failed && ::access(fla.c_str(), F_OK) == 0) std::abort();
    for (const char* name : {tarq::kVideoHeader, tarq::kVideoFrameData}) {
        if (::access(run.dlg.WorkPath(name).c_str(), F_OK) == 0) std::abort();
    }
    for (const auto& entry : std::filesystem::directory_iterator(run.dlg.m_strVideosFolder, ec)) {
        if (!WholeFlv(entry.path().string())) std::abort();
    }
    return 0;
}
