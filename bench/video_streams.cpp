// Measures a conversion of 50 video streams of 1000 frames each, the frames of all streams
// interleaved frame by frame as an encoder writes them: every definition reads the rest of
// the movie twice. Reported with video extraction off and on, never asserted.
// Usage: bench_video_streams [folder]   (default: the system temp folder)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "app/resource_ids.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace {

constexpr uint16_t kStreams = 50;
constexpr uint16_t kFrames = 1000;
// Each frame tag's body is padded to this many bytes beyond its stream and frame numbers.
constexpr size_t kFrameData = 200;

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutTag(std::vector<uint8_t>& out, uint16_t code, const std::vector<uint8_t>& body) {
    Put16(out, static_cast<uint32_t>(code) << 6 | 0x3F);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
    const std::string work = folder + "/tarq_video_bench_work";
    std::filesystem::create_directories(work);
    const std::string moviePath = folder + "/tarq_video_bench.swf";
    const std::string flaPath = folder + "/tarq_video_bench.fla";

    std::vector<uint8_t> movie = {'F', 'W', 'S', 6, 0, 0, 0, 0, 0x00, 0x00, 0x0C, 0x01, 0x00};
    for (uint16_t s = 1; s <= kStreams; ++s) {
        std::vector<uint8_t> body;
        // Each definition gives stream id, frame count, 160 and 120, then the bytes 0 and 2.
        for (uint32_t v : {uint32_t{s}, uint32_t{kFrames}, 160u, 120u}) Put16(body, v);
        body.push_back(0);
        body.push_back(2);
        PutTag(movie, 60, body);
    }
    // For each frame number, one tag per stream and then a ShowFrame tag, so every stream's frames
    // are spread across the whole movie.
    for (uint16_t f = 0; f < kFrames; ++f) {
        for (uint16_t s = 1; s <= kStreams; ++s) {
            std::vector<uint8_t> body;
            Put16(body, s);
            Put16(body, f);
            // The fifth of these bytes is 0x00 on every twelfth frame, frames 0, 12, 24 and so on,
            // and 0x20 on all the others.
            body.insert(body.end(), {0x00, 0x00, 0x80, 0x03, static_cast<uint8_t>(f % 12 ? 0x20 : 0x00)});
            // Pads the body to 204 bytes with the frame number's low byte, so frame 300 fills with
            // 44; at 210 bytes per tag, the 50,000 frames make about 10.5 million bytes.
            body.resize(4 + kFrameData, static_cast<uint8_t>(f));
            PutTag(movie, 61, body);
        }
        Put16(movie, 1u << 6);
    }
    Put16(movie, 0);
    for (int i = 0; i < 4; ++i) movie[4 + i] = static_cast<uint8_t>(movie.size() >> (8 * i));
    std::FILE* out = std::fopen(moviePath.c_str(), "wb");
    if (!out || std::fwrite(movie.data(), 1, movie.size(), out) != movie.size()) return 1;
    std::fclose(out);

    int failures = 0;
    // Each pass gets a fresh platform and converter, so the second pass inherits no state from the
    // first; only the checked state of ID_OPTIONS_EXTRACT_VIDEOS differs.
    for (const bool extract : {false, true}) {
        tarq::ScriptedPlatform platform;
        tarq::CConverterDlg dlg(platform);
        dlg.m_szWorkFolder = work;
        dlg.m_bOptionTimeline = 1;
        dlg.m_strVideosFolder = folder + "/tarq_video_bench_videos";
        dlg.m_menu.AddItem(tarq::ID_OPTIONS_EXTRACT_VIDEOS, extract);
        const auto start = std::chrono::steady_clock::now();
        const tarq::ConvertStatus status = dlg.ConvertSwfToFla(moviePath, flaPath);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%u streams x %u frames, %.1f MB, extraction %s: %.2f s, status %s %s\n", kStreams, kFrames,
                    movie.size() / 1048576.0, extract ? "on" : "off", seconds,
                    status.outcome == tarq::ConvertOutcome::Converted ? "converted" : "not converted",
                    status.cause.c_str());
        // The exit code is 1 if either pass did not convert.
        failures += status.outcome != tarq::ConvertOutcome::Converted;
        // Removes the videos a pass wrote before the next pass begins.
        std::filesystem::remove_all(dlg.m_strVideosFolder);
    }
    std::filesystem::remove(moviePath);
    std::filesystem::remove(flaPath);
    std::filesystem::remove_all(work);
    return failures ? 1 : 0;
}
