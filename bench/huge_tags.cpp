// Peak memory and time of conversions whose movie holds one huge tag of a kind the converter
// never converts: a 1 MB CWS whose body inflates to one 1 GiB tag, and an FWS movie with a
// 1 GiB tag between two shapes. Each conversion runs in a child of its own, so its peak RSS
// is its own; beside it the floor: inflating the body (or reading the movie) and copying the
// file once, measured in the same run.
// Then a small CWS whose header states 2 GiB: the peak disk use of the work folder, sampled
// while the conversion runs, against the stated length plus the FLA; and the same movie with
// the work folder on a 64 MiB tmpfs (mounted for the row, which needs root), where the
// conversion fails at once with the line that names the folder and the space.
// Usage: bench_huge_tags [folder] [MiB]   (defaults: the system temp folder, 1024)
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "swf/inflate.h"
#include "bench_movies.h"

namespace {

using tarq::bench::Bytes;
using tarq::bench::Rect;
using tarq::bench::ShapeTag;
using tarq::bench::TagHeader;
constexpr uint16_t kUnknownTag = 777 & 0x3FF;  // no row takes it
constexpr size_t kBlock = 1 << 20;

Bytes HeaderFields() {
    Bytes b = Rect(15, 11000, 8000);
    for (uint8_t x : {0x00, 0x0C, 0x01, 0x00}) b.push_back(x);  // 12 fps, 1 frame
    return b;
}

// Writes the body (after the 8-byte header) through `sink`, the huge tag's zeros block by block.
void StreamBody(uint64_t hugeBytes, bool withShapes, const std::function<void(const uint8_t*, size_t)>& sink) {
    auto put = [&](const Bytes& b) { sink(b.data(), b.size()); };
    put(HeaderFields());
    if (withShapes) put(ShapeTag(1));
    put(TagHeader(kUnknownTag, static_cast<uint32_t>(hugeBytes), true));
    const Bytes zeros(kBlock, 0);
    for (uint64_t left = hugeBytes; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, kBlock));
        sink(zeros.data(), n);
        left -= n;
    }
    if (withShapes) put(ShapeTag(2));
    put({0x40, 0x00});  // ShowFrame
    put({0x00, 0x00});  // End
}

uint64_t BodySize(uint64_t hugeBytes, bool withShapes) {
    uint64_t n = 0;
    StreamBody(hugeBytes, withShapes, [&](const uint8_t*, size_t size) { n += size; });
    return n;
}

void Header(std::FILE* out, const char* signature, uint64_t total) {
    std::fwrite(signature, 1, 3, out);
    const uint8_t version = 6;
    std::fwrite(&version, 1, 1, out);
    for (int i = 0; i < 4; ++i) std::fputc(static_cast<int>((total >> (8 * i)) & 0xFF), out);
}

bool WriteFws(const std::string& path, uint64_t hugeBytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    Header(out, "FWS", 8 + BodySize(hugeBytes, true));
    StreamBody(hugeBytes, true, [&](const uint8_t* data, size_t size) { std::fwrite(data, 1, size, out); });
    return std::fclose(out) == 0;
}

bool WriteCws(const std::string& path, uint64_t hugeBytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    Header(out, "CWS", 8 + BodySize(hugeBytes, false));
    z_stream z{};
    deflateInit(&z, 9);
    Bytes outBlock(kBlock);
    auto drain = [&](int flush) {
        do {
            z.next_out = outBlock.data();
            z.avail_out = static_cast<uInt>(outBlock.size());
            deflate(&z, flush);
            std::fwrite(outBlock.data(), 1, outBlock.size() - z.avail_out, out);
        } while (z.avail_out == 0);
    };
    StreamBody(hugeBytes, false, [&](const uint8_t* data, size_t size) {
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = static_cast<uInt>(size);
        drain(Z_NO_FLUSH);
    });
    z.avail_in = 0;
    drain(Z_FINISH);
    deflateEnd(&z);
    return std::fclose(out) == 0;
}

struct ChildRun {
    double seconds = 0;
    long peakKiB = 0;
    int exitCode = -1;
    uint64_t peakDiskBytes = 0;  // of the sampled folder, when one is sampled
};

// The bytes the disk holds for the files under `folder` (their blocks, not their lengths).
uint64_t DiskUse(const std::string& folder) {
    uint64_t total = 0;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        // Files come and go while the conversion runs; one that is gone counts nothing.
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) total += static_cast<uint64_t>(st.st_blocks) * 512;
    }
    return total;
}

// Runs `work` in a child; its exit code, wall time and peak RSS, and with `sampled` named the
// peak disk use of that folder, sampled every few milliseconds while the child runs.
ChildRun InChild(const std::function<int()>& work, const std::string& sampled = {}) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(work());
    int status = 0;
    struct rusage usage {};
    uint64_t peakDisk = 0;
    while (!sampled.empty() && ::wait4(pid, &status, WNOHANG, &usage) == 0) {
        peakDisk = std::max(peakDisk, DiskUse(sampled));
        ::usleep(5000);
    }
    if (sampled.empty()) ::wait4(pid, &status, 0, &usage);
    ChildRun run;
    run.peakDiskBytes = peakDisk;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Converts; a failure's cause goes to stderr and, when `causeFile` is named, into that file.
int Convert(const std::string& movie, const std::string& fla, const std::string& work, bool expectShapes,
            const std::string& causeFile = {}) {
    tarq::ScriptedPlatform platform;
    tarq::CConverterDlg dlg(platform);
    dlg.m_szWorkFolder = work;
    for (uint8_t* option : {&dlg.m_bOptionButtons, &dlg.m_bOptionMorphShapes, &dlg.m_bOptionTimeline,
                            &dlg.m_bOptionSprites, &dlg.m_bOptionSounds, &dlg.m_bOptionShapes, &dlg.m_bOptionTexts,
                            &dlg.m_bOptionFrameActions, &dlg.m_bOptionObjectActions, &dlg.m_bOptionPictures,
                            &dlg.m_bOptionFrameLabels, &dlg.m_bOptionLinkages}) {
        *option = 1;
    }
    const tarq::ConvertStatus status = dlg.ConvertSwfToFla(movie, fla);
    if (status.outcome != tarq::ConvertOutcome::Converted) {
        std::fprintf(stderr, "conversion failed: %s\n", status.cause.c_str());
        if (!causeFile.empty()) {
            if (std::FILE* out = std::fopen(causeFile.c_str(), "w")) {
                std::fputs(status.cause.c_str(), out);
                std::fclose(out);
            }
        }
        return 1;
    }
    if (expectShapes && dlg.m_anElementCounts[tarq::kCountShapes] != 2) {
        std::fprintf(stderr, "the shapes were not converted (%u)\n", dlg.m_anElementCounts[tarq::kCountShapes]);
        return 1;
    }
    return 0;
}

int CopyOnce(const std::string& from, const std::string& to) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    std::FILE* out = std::fopen(to.c_str(), "wb");
    if (!in || !out) return 1;
    Bytes block(kBlock);
    size_t n = 0;
    while ((n = std::fread(block.data(), 1, block.size(), in)) > 0) std::fwrite(block.data(), 1, n, out);
    std::fclose(in);
    return std::fclose(out) == 0 ? 0 : 1;
}

void Report(const char* what, const ChildRun& run) {
    std::printf("  %-34s %8.2f s  peak RSS %7.1f MB%s\n", what, run.seconds, run.peakKiB / 1024.0,
                run.exitCode == 0 ? "" : "  FAILED");
}

std::string ReadText(const std::string& path) {
    std::string text;
    if (std::FILE* in = std::fopen(path.c_str(), "r")) {
        char buffer[1024];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
        std::fclose(in);
    }
    return text;
}

// The CWS whose header states 2 GiB: its disk use, and its failure on a small work folder.
bool TwoGiBRows(const std::string& base) {
    constexpr uint64_t kStated = uint64_t{1} << 31;
    const uint64_t huge = kStated - 8 - BodySize(0, false);
    const std::string cws = base + "/two_gib.cws.swf";
    const std::string fla = base + "/two_gib.fla";
    const std::string work = base + "/work2";
    std::filesystem::create_directories(work);
    if (!WriteCws(cws, huge)) {
        std::fprintf(stderr, "cannot write the 2 GiB movie in %s\n", base.c_str());
        return false;
    }
    std::printf("CWS of %.2f MB whose header states %llu bytes (2 GiB):\n", std::filesystem::file_size(cws) / 1e6,
                static_cast<unsigned long long>(kStated));
    const ChildRun run = InChild([&] { return Convert(cws, fla, work, false); }, work);
    Report("conversion", run);
    std::error_code ec;
    const uint64_t flaBytes = run.exitCode == 0 ? std::filesystem::file_size(fla, ec) : 0;
    const uint64_t bound = kStated + flaBytes;
    const bool within = run.exitCode == 0 && run.peakDiskBytes > 0 && run.peakDiskBytes <= bound;
    std::printf("  peak disk use of the work folder %llu bytes; bound: stated length + FLA (%llu) = %llu  %s\n",
                static_cast<unsigned long long>(run.peakDiskBytes), static_cast<unsigned long long>(flaBytes),
                static_cast<unsigned long long>(bound), within ? "within" : "OVER");
    std::printf("  work folder after the run: %llu bytes\n", static_cast<unsigned long long>(DiskUse(work)));

    // The same movie with a work folder of 64 MiB: the conversion must end at once, saying why.
    bool failedAtOnce = false;
    std::string mountPoint = base + "/tmpfs-XXXXXX";
    if (::mkdtemp(mountPoint.data()) == nullptr) {
        std::printf("  small work folder: no temporary folder for the mount\n");
    } else if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64m,mode=0700") != 0) {
        std::printf("  small work folder: not run (mounting a tmpfs needs root: %s)\n", std::strerror(errno));
        failedAtOnce = true;  // nothing measured, nothing failed
    } else {
        const std::string smallWork = mountPoint + "/work";
        const std::string causeFile = base + "/cause.txt";
        std::filesystem::create_directories(smallWork);
        const ChildRun small = InChild([&] { return Convert(cws, base + "/small.fla", smallWork, false, causeFile); });
        const std::string cause = ReadText(causeFile);
        failedAtOnce = small.exitCode != 0 && !cause.empty() && small.seconds < 5;
        std::printf("  work folder on a 64 MiB tmpfs: %s after %.2f s, work folder holds %llu bytes\n",
                    small.exitCode == 0 ? "CONVERTED" : "failed", small.seconds,
                    static_cast<unsigned long long>(DiskUse(smallWork)));
        std::printf("  its line: %s\n", cause.c_str());
        std::printf("  FLA written: %s\n", std::filesystem::exists(base + "/small.fla") ? "YES" : "no");
        if (::umount2(mountPoint.c_str(), 0) != 0) std::printf("  cannot unmount %s\n", mountPoint.c_str());
    }
    std::filesystem::remove_all(mountPoint, ec);
    std::filesystem::remove(cws, ec);
    std::filesystem::remove(fla, ec);
    return within && failedAtOnce;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
    const uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1024;
    const uint64_t huge = mib << 20;
    const std::string base = folder + "/tarq_huge_tags_bench";
    std::filesystem::create_directories(base + "/work");
    const std::string cws = base + "/huge.cws.swf";
    const std::string fws = base + "/huge_between_shapes.swf";
    const std::string fla = base + "/out.fla";
    const std::string scratch = base + "/scratch";
    if (!WriteCws(cws, huge) || !WriteFws(fws, huge)) {
        std::fprintf(stderr, "cannot write the movies in %s\n", base.c_str());
        return 1;
    }
    std::printf("one unknown tag of %llu MiB\n", static_cast<unsigned long long>(mib));
    std::printf("CWS of %.2f MB inflating to %.1f MB:\n", std::filesystem::file_size(cws) / 1e6,
                (8 + BodySize(huge, false)) / 1e6);
    const ChildRun floorCws = InChild([&] {
        const tarq::InflateResult r = tarq::DecompressSwf(cws, scratch);
        return (r.status == tarq::InflateStatus::Ok && CopyOnce(cws, scratch + ".copy") == 0) ? 0 : 1;
    });
    Report("floor: inflate + copy the file", floorCws);
    const ChildRun cwsRun = InChild([&] { return Convert(cws, fla, base + "/work", false); }, base + "/work");
    Report("conversion", cwsRun);
    std::printf("  peak disk use of the work folder %.1f MB\n", cwsRun.peakDiskBytes / 1e6);
    std::printf("  time %.2fx the floor\n", cwsRun.seconds / floorCws.seconds);

    std::printf("FWS of %.1f MB, the tag between two shapes:\n", std::filesystem::file_size(fws) / 1e6);
    const ChildRun floorFws = InChild([&] { return CopyOnce(fws, scratch); });
    Report("floor: copy the file", floorFws);
    const ChildRun fwsRun = InChild([&] { return Convert(fws, fla, base + "/work", true); });
    Report("conversion (both shapes converted)", fwsRun);
    std::printf("  time %.2fx the floor\n", fwsRun.seconds / floorFws.seconds);

    std::filesystem::remove(cws);
    std::filesystem::remove(fws);
    const bool twoGiB = TwoGiBRows(base);

    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return cwsRun.exitCode == 0 && fwsRun.exitCode == 0 && twoGiB ? 0 : 1;
}
