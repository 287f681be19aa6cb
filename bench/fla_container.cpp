// Throughput of the FLA container: storing and assembling 1 GB of large streams with 20,000
// small ones, and appending 10,000 symbol records to "Contents". Reports; asserts nothing.
// Usage: bench_fla_container [scratch folder] [large MB]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fla/compound_file.h"
#include "fla/contents_document.h"
#include "fla/contents_stream.h"

using namespace tarq;
using Clock = std::chrono::steady_clock;

// Seconds elapsed since a steady-clock point; t0 is reset before each timed phase, so each figure
// covers one phase only.
static double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

int main(int argc, char** argv) {
    // With no argument, mkdtemp replaces the trailing X's in place in folder's own buffer, so the
    // string must stay writable and keep its length.
    std::string folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string() + "/tarq-bench-XXXXXX";
    if (argc <= 1 && ::mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    // Each large stream is 4 MB, so the default 1024 gives 1024 / 4 = 256 streams; values below 4
    // give none.
    const uint64_t largeMb = argc > 2 ? std::stoull(argv[2]) : 1024;

    // Contents: 10,000 symbol records.
    std::vector<LibraryItem> items(10000);
    // A uint16_t counter is enough, since 10000 is below 65535; ids 1 to 10000 fill items[0] to
    // items[9999].
    for (uint16_t i = 1; i <= 10000; ++i) {
        items[i - 1].wCharacterId = i;
        items[i - 1].wSymbolNumber = i;
    }
    ContentsSources src;
    src.m_libraryItems = items;
    src.stageWidth = 11000;
    src.stageHeight = 8000;
    src.m_wFrameRate = 12;
    ContentsStream contents;
    auto t0 = Clock::now();
    contents.Begin();
    // The first callback returns false for every int and the second ignores its string; the result
    // is only printed and never stops the run.
    const StorageStatus cs = AppendDocumentRecords(contents, src, [](int) { return false; }, [](const std::string&) {});
    const double contentsSeconds = Seconds(t0);
    std::printf("contents: 10000 symbol records, %llu bytes in %.3f s (%s)\n",
                static_cast<unsigned long long>(contents.Size()), contentsSeconds, cs.ok ? "ok" : cs.reason.c_str());

    CompoundStorage storage;
    const std::string fla = folder + "/bench.fla";
    if (auto s = storage.Begin(folder, fla); !s) {
        std::printf("begin: %s\n", s.reason.c_str());
        return 1;
    }
    const size_t largeSize = 4 * 1024 * 1024;
    const uint64_t largeCount = largeMb / 4;
    std::vector<uint8_t> large(largeSize, 0x3C), small(1000, 0x5D);
    t0 = Clock::now();
    for (uint64_t i = 0; i < largeCount; ++i) {
        if (!storage.StoreStream(StreamKind::Media, large).status) return 1;
        ++storage.m_wNextMediaNumber;
    }
    const double largeSeconds = Seconds(t0);
    t0 = Clock::now();
    for (int i = 0; i < 20000; ++i) {
        if (!storage.StoreStream(StreamKind::Symbol, small).status) return 1;
        ++storage.m_wNextSymbolNumber;
    }
    const double smallSeconds = Seconds(t0);
    // One untimed Page stream is stored before assembly.
    if (!storage.StoreStream(StreamKind::Page, small).status) return 1;
    t0 = Clock::now();
    const StorageStatus ws = storage.WriteFlaFile(contents);
    const double writeSeconds = Seconds(t0);
    // Only the large streams are counted, so both MB/s figures ignore the small streams and
    // Contents; 256 streams give 256 × 4 = 1024 MB.
    const double mb = static_cast<double>(largeCount * largeSize) / (1024.0 * 1024.0);
    std::printf("store: %llu large streams (%.0f MB) in %.2f s (%.0f MB/s); 20000 small streams in %.2f s\n",
                static_cast<unsigned long long>(largeCount), mb, largeSeconds, mb / largeSeconds, smallSeconds);
    std::printf("assemble: %.2f s (%.0f MB/s) %s\n", writeSeconds, mb / writeSeconds, ws.ok ? "ok" : ws.reason.c_str());
    std::filesystem::remove(fla);
    // Only a folder this run created is removed; a given folder keeps everything except bench.fla.
    if (argc <= 1) std::filesystem::remove_all(folder);
    // The exit status follows only the assembly result.
    return ws.ok ? 0 : 1;
}
