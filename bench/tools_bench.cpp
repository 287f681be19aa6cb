// "Compress SWF..." and "Protect SWF..." on a 200 MB movie (a shape the protection can rewrite,
// then tags of patterned bytes that deflate about as well as pictures and sounds do), each
// against its floor measured in the same run: reading the source, deflating it at zlib level 6
// (compress) or copying it (protect), and writing the result; then the compressed movie
// protected, with the peak size of the work folder.
// Usage: bench_tools_bench [folder] [MB]   (defaults: the system temp folder, 200)
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "bench_movies.h"

namespace {

using tarq::bench::Bytes;
// One MiB: the body of each filler tag and the read buffer of the floor copies.
constexpr size_t kBlock = 1 << 20;

void PutLe(Bytes& b, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Streams the movie to disk one tag at a time instead of building it in memory, then patches its
// length at byte 4.
bool WriteMovie(const std::string& path, uint64_t bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    Bytes head = {'F', 'W', 'S', 6, 0, 0, 0, 0};
    for (uint8_t b : tarq::bench::Rect(15, 11000, 8000)) head.push_back(b);
    for (uint8_t b : {0x00, 0x0C, 0x01, 0x00}) head.push_back(b);  // 12 fps, 1 frame
    const Bytes shape = tarq::bench::ShapeTag(1);
    head.insert(head.end(), shape.begin(), shape.end());
    std::fwrite(head.data(), 1, head.size(), out);
    uint64_t written = head.size();
    uint32_t seed = 12345;
    Bytes tag;
    // A tag is added only while it and the 4-byte tail stay below the target, so 200 MB yields a
    // movie just under 200,000,000 bytes.
    while (written + 6 + kBlock + 4 < bytes) {
        tag.clear();
        // Code 777 is masked to the 10 bits a tag code has.
        PutLe(tag, (777u & 0x3FF) << 6 | 0x3F, 2);
        PutLe(tag, kBlock, 4);
        for (size_t i = 0; i < kBlock; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The high nibble follows the position in the block and the low nibble comes from a
            // fixed-seed linear congruential generator, so every run writes the same bytes.
            tag.push_back(static_cast<uint8_t>((i & 0xF0) ^ ((seed >> 24) & 0x0F)));
        }
        std::fwrite(tag.data(), 1, tag.size(), out);
        written += tag.size();
    }
    const uint8_t tail[] = {0x40, 0x00, 0x00, 0x00};
    std::fwrite(tail, 1, sizeof tail, out);
    written += sizeof tail;
    std::fseek(out, 4, SEEK_SET);
    // Only the low 32 bits of the length fit the header field.
    for (int i = 0; i < 4; ++i) std::fputc(static_cast<int>((written >> (8 * i)) & 0xFF), out);
    return std::fclose(out) == 0;
}

double Seconds(const std::function<bool()>& work, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool FloorCopy(const std::string& from, const std::string& to, bool deflateIt) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    std::FILE* out = std::fopen(to.c_str(), "wb");
    if (!in || !out) return false;
    // The output buffer is a block plus an eighth plus 64 bytes, so a block usually deflates in
    // one pass.
    Bytes block(kBlock), packed(kBlock + kBlock / 8 + 64);
    z_stream z{};
    if (deflateIt) deflateInit(&z, 6);
    size_t n = 0;
    bool done = false;
    while (!done) {
        n = std::fread(block.data(), 1, block.size(), in);
        // A short read marks the last block. When the file is an exact multiple of a block, the
        // last read returns 0 and Z_FINISH is sent with no input.
        done = n < block.size();
        if (!deflateIt) {
            std::fwrite(block.data(), 1, n, out);
            continue;
        }
        z.next_in = block.data();
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = packed.data();
            z.avail_out = static_cast<uInt>(packed.size());
            deflate(&z, done ? Z_FINISH : Z_NO_FLUSH);
            std::fwrite(packed.data(), 1, packed.size() - z.avail_out, out);
        } while (z.avail_out == 0);
    }
    if (deflateIt) deflateEnd(&z);
    std::fclose(in);
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
    // Decimal megabytes: 200 asks for 200,000,000 bytes.
    const uint64_t mb = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 200;
    const std::string base = folder + "/tarq_tools_bench";
    std::filesystem::create_directories(base + "/work");
    const std::string movie = base + "/movie.swf";
    if (!WriteMovie(movie, mb * 1000000)) {
        std::fprintf(stderr, "cannot write %s\n", movie.c_str());
        return 1;
    }
    std::printf("movie of %.1f MB\n", std::filesystem::file_size(movie) / 1e6);

    tarq::ScriptedPlatform platform;
    tarq::CConverterDlg dlg(platform);
    dlg.m_szWorkFolder = base + "/work";
    bool ok = true;
    bool all = true;

    // Each floor runs just before the command it bounds, on the same source and disk.
    const double floorDeflate = Seconds([&] { return FloorCopy(movie, base + "/floor.z", true); }, ok);
    all = all && ok;
    const double compress = Seconds(
        [&] { return dlg.CompressSwfCommand(movie, base + "/compressed.swf").status == tarq::CompressStatus::Written; },
        ok);
    all = all && ok;
    std::printf("compress: %7.2f s   floor (read, deflate at level 6, write): %7.2f s   %.2fx%s\n", compress,
                floorDeflate, compress / floorDeflate, ok ? "" : "  FAILED");

    const double floorCopy = Seconds([&] { return FloorCopy(movie, base + "/floor.copy", false); }, ok);
    all = all && ok;
    const double protect = Seconds(
        [&] { return dlg.ProtectSwfCommand(movie, base + "/protected.swf").status == tarq::ProtectStatus::Protected; },
        ok);
    all = all && ok;
    std::printf("protect:  %7.2f s   floor (read, copy, write):            %7.2f s   %.2fx%s\n", protect, floorCopy,
                protect / floorCopy, ok ? "" : "  FAILED");

    // The compressed movie protected, with the work folder's size looked at in every pump: the
    // copy and one inflated movie are the most it may hold.
    const std::string compressed = base + "/compressed.swf";
    uint64_t peakWork = 0;
    bool watching = true;
    // Sums the sizes of the work folder's top-level files and queues itself again while watching
    // is set. It captures look by reference, which stays alive for all of main.
    std::function<void()> look = [&] {
        uint64_t size = 0;
        std::error_code walkError;
        for (const auto& entry : std::filesystem::directory_iterator(dlg.m_szWorkFolder, walkError)) {
            if (entry.is_regular_file(walkError)) size += entry.file_size(walkError);
        }
        peakWork = std::max(peakWork, size);
        platform.AdvanceClockMs(100);  // the next pump is a real one again
        if (watching) platform.QueueEvent(look);
    };
    platform.AdvanceClockMs(100);
    platform.QueueEvent(look);
    const double protectCws = Seconds(
        [&] { return dlg.ProtectSwfCommand(compressed, base + "/protected_c.swf").status == tarq::ProtectStatus::Protected; },
        ok);
    // A look still queued after this point queues no other.
    watching = false;
    all = all && ok;
    // The copy of the compressed movie plus one inflated movie, the size of the uncompressed
    // source.
    const uint64_t bound = std::filesystem::file_size(compressed) + std::filesystem::file_size(movie);
    const bool withinBound = peakWork <= bound;
    all = all && withinBound;
    std::printf("protect of the compressed movie: %7.2f s   peak work folder %.1f MB (bound: copy and one inflated "
                "movie, %.1f MB)%s\n",
                protectCws, peakWork / 1e6, bound / 1e6, ok && withinBound ? "" : "  FAILED");

    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    // Nonzero if any step failed or the work folder outgrew its bound.
    return all ? 0 : 1;
}
