// Time and peak memory of sound conversion: a movie with a 10-minute MP3 stream sound (and a
// 1-minute one, to see whether memory grows with the length), beside the floor of libmpg123
// decoding the same MP3 to a file; and a movie of 10,000 frames with two StartSounds each.
// Every step runs in a child process of its own, so each peak is that step's. Needs ffmpeg.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "platform/sound/mp3_decoder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Forks so the step's peak RSS is the child's alone; wait4 returns the child's resource usage,
// whose ru_maxrss Linux reports in kilobytes. The timing includes the fork and the wait, and any
// non-zero or abnormal exit is printed as FAILED.
void Measure(const char* what, const std::function<bool()>& step) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    // _exit ends the child without running exit handlers or flushing stdio buffers it inherited
    // from the parent.
    if (child == 0) _exit(step() ? 0 : 1);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-44s %8.3f s   peak RSS %7ld KB%s\n", what, seconds, usage.ru_maxrss,
                WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "   FAILED");
}

// Tag header: the code goes in the upper 10 bits and the length in the lower 6, so code 1 with a
// 10-byte body gives 0x004A. From 63 bytes up, the length field is 63 and a 32-bit little-endian
// length follows.
void PutTag(Bytes& out, uint16_t code, const Bytes& body) {
    const bool isLong = body.size() >= 63;
    const uint16_t head = static_cast<uint16_t>(code << 6 | (isLong ? 63 : body.size()));
    out.push_back(static_cast<uint8_t>(head));
    out.push_back(static_cast<uint8_t>(head >> 8));
    if (isLong) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
    }
    out.insert(out.end(), body.begin(), body.end());
}

// Signature, version 6, four length bytes patched by MovieEnd, a one-byte empty rectangle, a frame
// rate of 12 as 8.8 fixed point, and a frame count of 1.
Bytes MovieStart() { return {'F', 'W', 'S', 6, 0, 0, 0, 0, 0x00, 0x00, 0x0C, 0x01, 0x00}; }

// Appends the End tag (code 0) before measuring, so the stored length covers the whole file.
Bytes MovieEnd(Bytes movie) {
    PutTag(movie, 0, {});
    const uint32_t total = static_cast<uint32_t>(movie.size());
    for (int i = 0; i < 4; ++i) movie[4 + i] = static_cast<uint8_t>(total >> (8 * i));
    return movie;
}

// The MP3 cut into one block a frame at 12 frames a second.
Bytes StreamMovie(const Bytes& mp3, double seconds) {
    Bytes movie = MovieStart();
    PutTag(movie, 45, {0x0A, 0x2A, 0x80, 0x04, 0, 0});
    // 60 seconds gives 720 frames and 600 seconds gives 7200.
    const size_t frames = static_cast<size_t>(seconds * 12);
    for (size_t f = 0; f < frames; ++f) {
        // Splits the MP3 by byte offsets, not MP3 frame boundaries: 240000 bytes over 720 frames
        // gives blocks of 333 or 334 bytes, and the last one ends exactly at mp3.size().
        const size_t from = mp3.size() * f / frames;
        const size_t to = mp3.size() * (f + 1) / frames;
        Bytes block;
        block.reserve(4 + (to - from));
        for (const uint8_t head : {0x80, 0x04, 0, 0}) block.push_back(head);
        block.insert(block.end(), mp3.begin() + static_cast<std::ptrdiff_t>(from),
                     mp3.begin() + static_cast<std::ptrdiff_t>(to));
        PutTag(movie, 19, block);
        PutTag(movie, 1, {});
    }
    return MovieEnd(std::move(movie));
}

// One sound with id 1, made of a 7-byte head and 160 bytes of 0x10; each frame then starts it
// twice, with two different third bytes, before the frame ends.
Bytes StartSoundsMovie(size_t frames) {
    Bytes movie = MovieStart();
    Bytes sound(7 + 160, 0x10);
    const uint8_t head[] = {1, 0, 0x3F, 40, 0, 0, 0};
    std::copy(std::begin(head), std::end(head), sound.begin());
    PutTag(movie, 14, sound);
    for (size_t f = 0; f < frames; ++f) {
        PutTag(movie, 15, {1, 0, 0});
        PutTag(movie, 15, {1, 0, 0x30});
        PutTag(movie, 1, {});
    }
    return MovieEnd(std::move(movie));
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Yields an empty vector when the file cannot be opened.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Turns on the sound and timeline options; only a Converted outcome counts as success.
bool Convert(const fs::path& dir, const std::string& swf) {
    tarq::ScriptedPlatform platform;
    tarq::CConverterDlg dlg{platform};
    dlg.m_szWorkFolder = (dir / "work").string();
    fs::create_directories(dlg.m_szWorkFolder);
    dlg.m_bOptionSounds = dlg.m_bOptionTimeline = 1;
    return dlg.ConvertSwfToFla(swf, (dir / "out.fla").string()).outcome == tarq::ConvertOutcome::Converted;
}

// Feeds the MP3 to the decoder in 16 KB chunks, with the sink writing the PCM out. The loop stops
// at the first Error, and the result is whether the PCM file closed without error.
bool DecodeFloor(const std::string& mp3, const std::string& pcm) {
    using tarq::sound::Mp3Decoder;
    if (!Mp3Decoder::InitLibrary()) return false;
    Mp3Decoder decoder;
    std::FILE* in = std::fopen(mp3.c_str(), "rb");
    std::FILE* out = std::fopen(pcm.c_str(), "wb");
    if (!in || !out || !decoder.Create()) return false;
    std::vector<uint8_t> chunk(16384);
    size_t got = 0;
    // The sink reports success only when every byte of the chunk was written.
    const tarq::sound::PcmSink sink = [&](const uint8_t* bytes, size_t n) { return std::fwrite(bytes, 1, n, out) == n; };
    while ((got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0) {
        if (decoder.Feed(chunk.data(), got, sink) == Mp3Decoder::FeedResult::Error) break;
    }
    std::fclose(in);
    return std::fclose(out) == 0;
}

}  // namespace

int main() {
    // The process id in the folder name keeps concurrent runs from sharing files.
    const fs::path dir = fs::temp_directory_path() / ("tarq_sound_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (int minutes : {1, 10}) {
        const std::string mp3 = (dir / ("tone" + std::to_string(minutes) + ".mp3")).string();
        // Makes a 440 Hz mono sine at 22050 Hz, encoded at 32 kbit/s; the path is single-quoted
        // for the shell.
        const std::string make = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=22050:duration=" +
                                 std::to_string(minutes * 60) + " -ac 1 -c:a libmp3lame -b:a 32k '" + mp3 + "'";
        if (std::system(make.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg could not make the MP3\n");
            return 1;
        }
        // The 10-minute movie overwrites the 1-minute one at the same path.
        const std::string swf = (dir / "stream.swf").string();
        WriteBytes(swf, StreamMovie(ReadBytes(mp3), minutes * 60.0));
        std::printf("%d-minute MP3: %ju bytes, movie %ju bytes\n", minutes, std::uintmax_t(fs::file_size(mp3)),
                    std::uintmax_t(fs::file_size(swf)));
        Measure("floor: libmpg123 decoding the MP3 to a file", [&] { return DecodeFloor(mp3, (dir / "floor.pcm").string()); });
        Measure("stream sound converted", [&] { return Convert(dir, swf); });
    }
    const std::string swf = (dir / "starts.swf").string();
    WriteBytes(swf, StartSoundsMovie(10000));
    Measure("10,000 frames with two StartSounds each", [&] { return Convert(dir, swf); });
    // Reached only when every ffmpeg call succeeded, since a failure returns first and leaves the
    // folder behind.
    fs::remove_all(dir);
    return 0;
}
