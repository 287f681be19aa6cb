// Measures the two file pre-passes on a movie of two million small tags (placements, labels
// and frames), read through a file opened "rb+" as the converter opens its input.
// Usage: bench_prepasses [folder]   (default: the system temp folder)
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "swf/prepasses.h"

namespace {

// A short-form tag header, code << 6 | length in two little-endian bytes, which holds only for
// bodies under 63 bytes. A 5-byte body with code 26 gives 26 x 64 + 5 = 1669, bytes 0x85 0x06.
void Tag(std::vector<unsigned char>& out, unsigned code, const std::vector<unsigned char>& body) {
    const unsigned value = code << 6 | static_cast<unsigned>(body.size());
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.insert(out.end(), body.begin(), body.end());
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
    const std::string path = folder + "/tarq_prepasses_bench.swf";
    const std::string stripped = folder + "/tarq_prepasses_bench.out";
    constexpr unsigned kFrames = 500000;
    // Each frame adds 7 + 4 + 4 + 2 = 17 bytes. With the 13-byte header and the 2-byte end tag,
    // the movie is 13 + 17 x 500,000 + 2 = 8,500,015 bytes.
    std::vector<unsigned char> movie = {'F', 'W', 'S', 6, 0, 0, 0, 0, 0x00, 0x00, 0x0C, 0x01, 0x00};
    for (unsigned i = 0; i < kFrames; ++i) {
        Tag(movie, 26, {0x02, static_cast<unsigned char>(i % 50), 0, 1, 0});
        Tag(movie, 43, {'f', 0});
        Tag(movie, 12, {0x07, 0x00});
        Tag(movie, 1, {});
    }
    Tag(movie, 0, {});
    const uint64_t size = movie.size();
    // The total size goes little-endian into bytes 4 to 7 of the header.
    for (int i = 0; i < 4; ++i) movie[4 + i] = static_cast<unsigned char>(size >> (8 * i));
    // The header is 13 bytes, so tags begin at offset 13.
    const uint64_t firstTag = 13;
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (!out || std::fwrite(movie.data(), 1, movie.size(), out) != movie.size()) return 1;
        std::fclose(out);
    }
    // The prescan gets only the stream and the size, so the stream is first placed at the first
    // tag; the strip is told that offset instead.
    std::FILE* in = std::fopen(path.c_str(), "rb+");
    if (!in) return 1;
    fseeko(in, static_cast<off_t>(firstTag), SEEK_SET);
    auto start = std::chrono::steady_clock::now();
    const tarq::PrescanResult prescan = tarq::PrescanPlacementsStream(in, size);
    // Each timing covers only its own pass; building and writing the movie fall outside both.
    const double prescanSeconds = Seconds(start);

    std::FILE* out = std::fopen(stripped.c_str(), "wb");
    if (!out) return 1;
    std::vector<uint16_t> ids;
    std::string messages;
    start = std::chrono::steady_clock::now();
    const tarq::StripResult strip = tarq::StripAs2ClassesStream(in, firstTag, size, out, ids, messages);
    const double stripSeconds = Seconds(start);
    std::fclose(out);
    std::fclose(in);
    std::remove(path.c_str());
    std::remove(stripped.c_str());
    // Four tags per frame plus the end tag.
    std::printf("%u frames, %llu bytes, %u tags\n", kFrames, static_cast<unsigned long long>(size), 4 * kFrames + 1);
    std::printf("PrescanPlacements: %.3f s (most %u, labels %u)\n", prescanSeconds, prescan.mostPlacements,
                prescan.labelCount);
    std::printf("StripAs2Classes:   %.3f s (status %d)\n", stripSeconds, static_cast<int>(strip.status));
    return 0;
}
