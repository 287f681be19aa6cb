// Time and peak memory of the media paths on large input: a 10-minute MP3 through wrapping,
// decoding and extraction, and tag stripping of a 10 MB text. Needs ffmpeg for the MP3.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "media/avi_sound.h"
#include "media/html_markup.h"
#include "media/mp3_wave.h"
#include "media/sound_decode.h"

namespace {

// ru_maxrss is the process's high-water mark, which Linux reports in kilobytes. It never falls, so
// each reading covers every step run before it.
long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Times the step on the steady clock. The peak printed is process-wide, so a step shows in it only
// when it pushes memory above everything earlier.
void Measure(const char* what, const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-34s %8.3f s   peak RSS so far %7ld KB\n", what, seconds, PeakRssKb());
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    // The process id in the folder name keeps two concurrent runs from sharing files.
    const fs::path dir = fs::temp_directory_path() / ("tarq_media_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string mp3 = (dir / "tmp.mp3").string(), wav = (dir / "tmp.wav").string();
    const std::string avi = (dir / "extrwav.avi").string(), samples = (dir / "extrSOU.tmp").string();
    std::printf("start                                            peak RSS so far %7ld KB\n", PeakRssKb());

    // This makes 600 seconds of a 440 Hz sine, mono at 22050 Hz, at 32 kbit/s, which is about
    // 32000 / 8 x 600 = 2.4 MB. No Xing frame and no ID3v2 tag are written.
    const std::string make = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=22050:duration=600 -ac 1 "
                             "-c:a libmp3lame -b:a 32k -write_xing 0 -id3v2_version 0 '" + mp3 + "'";
    // When ffmpeg fails, only the three sound steps are skipped; the tag stripping below still
    // runs.
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the MP3\n");
    } else {
        std::printf("10-minute MP3: %ju bytes\n", std::uintmax_t(fs::file_size(mp3)));
        Measure("WrapMp3AsWave", [&] {
            if (tarq::WrapMp3AsWave(mp3.c_str(), wav.c_str(), true) != tarq::Mp3WaveResult::Wrapped)
                std::fprintf(stderr, "the MP3 could not be wrapped\n");
        });
        Measure("DecodeSoundFile", [&] { tarq::DecodeSoundFile(wav, avi, [](const std::string&) {}); });
        std::error_code ec;
        // The error_code overload prints the largest uintmax_t instead of throwing when no AVI was
        // left behind.
        std::printf("extrwav.avi: %ju bytes\n", std::uintmax_t(fs::file_size(avi, ec)));
        Measure("ExtractAviSound", [&] {
            if (std::FILE* out = std::fopen(samples.c_str(), "wb+")) {
                if (tarq::ExtractAviSound(avi.c_str(), out, nullptr, "").outputFailed)
                    std::fprintf(stderr, "the samples could not be written\n");
                std::fclose(out);
            }
        });
    }

    std::vector<char> text;
    text.reserve(10u << 20);
    // The 17-character pattern is appended while 16 more bytes stay under 10 MiB: 616,809 copies
    // make 10,485,753 bytes, so even with the terminator the reserve is never exceeded.
    while (text.size() + 16 < (10u << 20)) {
        for (char c : std::string("<b>x</b><i>yz</i>")) text.push_back(c);
    }
    text.push_back(0);
    Measure("StripHtmlTags, 10 MB of tags", [&] { tarq::StripHtmlTags(text.data(), text.size()); });

    fs::remove_all(dir);
    return 0;
}
