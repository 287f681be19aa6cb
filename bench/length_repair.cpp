// Measures the length repair on a 100 MB movie with no end marker: the whole tail is scanned.
// Usage: bench_length_repair [folder]   (default: the system temp folder)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "swf/length_repair.h"

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
    const std::string path = folder + "/tarq_length_repair_bench.swf";
    constexpr size_t kSize = 100u * 1000 * 1000;
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) {
            std::perror(path.c_str());
            return 1;
        }
        // Each 1 MiB block cycles through seven byte values starting at 0x41.
        std::vector<unsigned char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(0x41 + i % 7);
        // Only the file's very first byte is 'F'; after the first write, position 0 is reset to
        // 0x41 for every later block.
        block[0] = 'F';
        for (size_t written = 0; written < kSize;) {
            const size_t n = std::min(block.size(), kSize - written);
            std::fwrite(block.data(), 1, n, out);
            written += n;
            block[0] = 0x41;
        }
        std::fclose(out);
    }
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return 1;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    // Only the repair call is timed and bracketed by getrusage, so the file writing above is not
    // counted.
    const tarq::LengthRepair repair = tarq::RepairSwfLength(in, kSize, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_SELF, &after);
    std::fclose(in);
    std::remove(path.c_str());
    // Block reads is the difference in the process's file-system input blocks across the call.
    std::printf("length repair, %zu bytes, no marker: %.3f s (%.0f MB/s), repaired=%d, "
                "block reads %ld, max RSS %ld KiB\n",
                kSize, seconds, kSize / 1e6 / seconds, repair.repaired ? 1 : 0,
                after.ru_inblock - before.ru_inblock, after.ru_maxrss);
    // The run succeeds only when the repair reports that it repaired nothing.
    return repair.repaired ? 1 : 0;
}
