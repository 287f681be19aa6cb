// Peak memory and peak work-folder disk of converting one huge frame script: a DoAction of
// `push "abcd"; trace` records (50 MiB by default), and the same with the string pushed from the
// constant pool, which packs more statements into each MiB. Each conversion runs in a fresh
// program image (this benchmark's --convert), which reports its own peak resident memory
// (VmHWM), and the row prints it beside the bound a block's decompilation keeps to: 64 MiB plus
// 3 bytes per byte of the block. Where a user namespace may mount a tmpfs, the work folder is
// one, sampled every millisecond for its peak use (unnamed and mapped scratch files included),
// which the row prints beside the estimate the free-space check makes before the walk. A last
// row converts on a work folder of 128 MiB, which the estimate refuses before the walk.
// Reports; the exit status is 1 when a conversion fails or passes a bound.
//
// Usage: bench_script_memory [folder] [MiB]   (defaults: the system temp folder, 50)
//        bench_script_memory --convert movie.swf out.fla peak.txt folderBytes
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "actionscript/action_codes.h"
#include "app/ConverterDlg.h"
#include "bench/speed_movies.h"
#include "platform/posix_services.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "swf/script_work_files.h"

namespace {

using tarq::speed::MovieBytes;
using tarq::speed::PutU16;
using tarq::speed::PutU32;

constexpr uint16_t kDoActionTag = 12;
constexpr double kBoundBaseMiB = 64;
constexpr double kBoundPerByte = 3;
constexpr uint64_t kRoomyFolder = uint64_t{8} << 30;
constexpr uint64_t kSmallFolder = uint64_t{128} << 20;

// One frame whose only script is `statementBytes`'s statements up to `blockBytes`, then End.
// The movie is written to `path` as it is made: the block is never held twice.
bool WriteScriptMovie(const std::string& path, const MovieBytes& lead, const MovieBytes& statement,
                      uint64_t blockBytes) {
    const uint64_t repeats = (blockBytes - lead.size() - 1) / statement.size();
    const uint64_t body = lead.size() + repeats * statement.size() + 1;
    MovieBytes head = tarq::speed::MovieHead();
    PutU16(head, static_cast<uint32_t>(kDoActionTag) << 6 | 0x3F);
    PutU32(head, static_cast<uint32_t>(body));
    tarq::speed::Append(head, lead);
    const MovieBytes tail = {0x00, 0x40, 0x00, 0x00, 0x00};  // End action, ShowFrame, End tag
    const uint64_t total = head.size() + repeats * statement.size() + tail.size();
    for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<uint8_t>(total >> (8 * i));
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = std::fwrite(head.data(), 1, head.size(), out) == head.size();
    MovieBytes chunk;
    for (size_t i = 0; i < 4096; ++i) tarq::speed::Append(chunk, statement);
    for (uint64_t left = repeats; ok && left > 0;) {
        const uint64_t n = std::min<uint64_t>(left, 4096);
        ok = std::fwrite(chunk.data(), 1, n * statement.size(), out) == n * statement.size();
        left -= n;
    }
    ok = ok && std::fwrite(tail.data(), 1, tail.size(), out) == tail.size();
    return std::fclose(out) == 0 && ok;
}

// push "abcd"; trace
MovieBytes LiteralStatement() {
    MovieBytes s;
    tarq::speed::PushString(s, "abcd");
    s.push_back(tarq::kActionTrace);
    return s;
}

// The pool that holds "abcd", and push constant 0; trace
MovieBytes PoolLead() {
    MovieBytes lead = {tarq::kActionConstantPool};
    PutU16(lead, 2 + 5);
    PutU16(lead, 1);
    for (char c : std::string("abcd")) lead.push_back(static_cast<uint8_t>(c));
    lead.push_back(0);
    return lead;
}
MovieBytes PoolStatement() { return {tarq::kActionPush, 0x02, 0x00, 0x08, 0x00, tarq::kActionTrace}; }

// This process's own peak resident memory in KB (VmHWM), or 0.
long PeakKb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    }
    std::fclose(status);
    return kb;
}

class BenchPlatform : public tarq::ScriptedPlatform {
public:
    uint64_t MonotonicMs() override { return tarq::PosixServices::MonotonicMs(); }
};

bool WriteSmall(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}

// A tmpfs of `bytes` on `folder`, in namespaces of this process only, as `unshare -rm` makes.
bool MountWorkFolder(const std::string& folder, uint64_t bytes) {
    const std::string uid = std::to_string(::geteuid());
    const std::string gid = std::to_string(::getegid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
        if (!WriteSmall("/proc/self/setgroups", "deny") || !WriteSmall("/proc/self/uid_map", "0 " + uid + " 1") ||
            !WriteSmall("/proc/self/gid_map", "0 " + gid + " 1")) {
            return false;
        }
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
}

uint64_t UsedBytes(const std::string& folder) {
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0) return 0;
    return static_cast<uint64_t>(st.f_blocks - st.f_bfree) * st.f_frsize;
}

// What the free-space check asks of the work folder for this movie: its copy and its scripts.
uint64_t EstimatedWorkBytes(const std::string& movie) {
    std::FILE* in = std::fopen(movie.c_str(), "rb");
    if (!in) return 0;
    const bool read = std::fseek(in, 0, SEEK_END) == 0;
    const long size = std::ftell(in);
    const uint64_t firstTag = tarq::speed::MovieHead().size();
    const uint64_t scripts =
        read && size > 0 ? tarq::ScriptWorkBytes(tarq::CountScriptWork(in, firstTag, static_cast<uint64_t>(size))) : 0;
    std::fclose(in);
    return size > 0 ? static_cast<uint64_t>(size) + scripts : 0;
}

struct Outcome {
    int status = 1;
    uint64_t peakDisk = 0;  // 0: not measured
};

Outcome ConvertHere(const std::string& movie, const std::string& fla, const std::string& work, uint64_t folderBytes) {
    std::filesystem::create_directories(work);
    Outcome outcome;
    const bool mounted = MountWorkFolder(work, folderBytes);
    std::atomic<bool> done{false};
    std::atomic<uint64_t> peak{0};
    std::thread sampler;
    if (mounted) {
        sampler = std::thread([&] {
            while (!done.load()) {
                peak.store(std::max(peak.load(), UsedBytes(work)));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    BenchPlatform platform;
    tarq::CConverterDlg dlg(platform);
    dlg.m_szWorkFolder = work;
    dlg.m_bOptionFrameActions = 1;
    dlg.m_bOptionTimeline = 1;
    const tarq::ConvertStatus st = dlg.ConvertSwfToFla(movie, fla);
    if (mounted) {
        done.store(true);
        sampler.join();
        outcome.peakDisk = std::max<uint64_t>(peak.load(), 1);
    }
    if (st.outcome != tarq::ConvertOutcome::Converted) {
        std::fprintf(stderr, "%s: not converted: %s\n", movie.c_str(), st.cause.c_str());
        return outcome;
    }
    outcome.status = 0;
    return outcome;
}

struct Run {
    double seconds = 0;
    double peakMiB = 0;
    double peakDiskMiB = 0;  // 0: not measured
    bool ok = false;
};

Run ConvertInChild(const std::string& movie, const std::string& fla, const std::string& peakFile,
                   uint64_t folderBytes) {
    Run run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return run;
    if (pid == 0) {
        const std::string folder = std::to_string(folderBytes);
        ::execl("/proc/self/exe", "bench_script_memory", "--convert", movie.c_str(), fla.c_str(), peakFile.c_str(),
                folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long peakKb = 0;
    unsigned long long peakDisk = 0;
    if (std::FILE* peak = std::fopen(peakFile.c_str(), "r")) {
        if (std::fscanf(peak, "%ld %llu", &peakKb, &peakDisk) != 2) peakKb = 0;
        std::fclose(peak);
    }
    run.peakMiB = peakKb / 1024.0;
    run.peakDiskMiB = static_cast<double>(peakDisk) / (1 << 20);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && peakKb > 0;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 5 && args[0] == "--convert") {
        const Outcome result =
            ConvertHere(args[1], args[2], args[2] + ".work", std::strtoull(args[4].c_str(), nullptr, 10));
        std::FILE* peak = std::fopen(args[3].c_str(), "w");
        if (!peak) return 1;
        std::fprintf(peak, "%ld %llu\n", PeakKb(), static_cast<unsigned long long>(result.peakDisk));
        return std::fclose(peak) == 0 ? result.status : 1;
    }
    const std::string folder = !args.empty() ? args[0] : std::filesystem::temp_directory_path().string();
    const uint64_t mib = args.size() > 1 ? std::strtoull(args[1].c_str(), nullptr, 10) : 50;
    const uint64_t blockBytes = mib << 20;
    const std::string base = folder + "/tarq_script_memory_bench";
    std::filesystem::create_directories(base);
    const std::string movie = base + "/script.swf";
    const std::string fla = base + "/out.fla";
    const double bound = kBoundBaseMiB + kBoundPerByte * static_cast<double>(blockBytes) / (1 << 20);

    struct Row {
        const char* name;
        MovieBytes lead;
        MovieBytes statement;
    };
    const Row rows[] = {{"push \"abcd\"; trace", {}, LiteralStatement()},
                        {"push pool[0] (\"abcd\"); trace", PoolLead(), PoolStatement()}};
    int status = 0;
    std::printf("one DoAction of %llu MiB; bound 64 MiB + 3 x block = %.0f MiB; work folder against its estimate\n",
                static_cast<unsigned long long>(mib), bound);
    for (const Row& row : rows) {
        if (!WriteScriptMovie(movie, row.lead, row.statement, blockBytes)) {
            std::fprintf(stderr, "cannot write the movie in %s\n", base.c_str());
            return 1;
        }
        const uint64_t statements = (blockBytes - row.lead.size() - 1) / row.statement.size();
        const Run run = ConvertInChild(movie, fla, base + "/peak.txt", kRoomyFolder);
        const double estimate = static_cast<double>(EstimatedWorkBytes(movie)) / (1 << 20);
        const bool within = run.ok && run.peakMiB <= bound && run.peakDiskMiB <= estimate;
        std::printf("  %-30s %5.2f M statements %7.2f s  peak RSS %7.1f MiB  bound %5.0f MiB  ", row.name,
                    static_cast<double>(statements) / 1e6, run.seconds, run.peakMiB, bound);
        if (run.peakDiskMiB > 0) {
            std::printf("peak work folder %7.1f MiB  estimate %7.1f MiB  ", run.peakDiskMiB, estimate);
        } else {
            std::printf("peak work folder not measured (no user namespace)  ");
        }
        std::printf("%s\n", !run.ok ? "FAILED" : within ? "within" : "OVER");
        if (!within) status = 1;
    }
    // The first movie again, on a folder the estimate says it does not fit: refused before the
    // walk, the folder holds no more than the movie's copy at any time.
    if (WriteScriptMovie(movie, rows[0].lead, rows[0].statement, blockBytes)) {
        const Run run = ConvertInChild(movie, fla, base + "/peak.txt", kSmallFolder);
        const double copy = static_cast<double>(std::filesystem::file_size(movie)) / (1 << 20);
        if (run.peakDiskMiB > 0) {
            const bool refused = !run.ok && run.peakDiskMiB <= copy + 1;
            std::printf("  %-30s on a %llu MiB folder %7.2f s  peak RSS %7.1f MiB  peak work folder %7.1f MiB  "
                        "copy %7.1f MiB  %s\n",
                        rows[0].name, static_cast<unsigned long long>(kSmallFolder >> 20), run.seconds, run.peakMiB,
                        run.peakDiskMiB, copy, refused ? "refused before the walk" : "NOT REFUSED");
            if (!refused) status = 1;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return status;
}
