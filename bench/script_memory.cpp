// Peak memory of converting one huge frame script: a DoAction of `push "abcd"; trace` records
// (50 MiB by default), and the same with the string pushed from the constant pool, which
// packs more statements into each MiB. Each conversion runs in a fresh program image (this
// benchmark's --convert), which reports its own peak resident memory (VmHWM), and the row
// prints it beside the bound a block's decompilation keeps to: 64 MiB plus 3 bytes per byte
// of the block. Reports; the exit status is 1 when a conversion fails or passes its bound.
//
// Usage: bench_script_memory [folder] [MiB]   (defaults: the system temp folder, 50)
//        bench_script_memory --convert movie.swf out.fla peak.txt
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "bench/speed_movies.h"
#include "platform/posix_services.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace {

using tarq::speed::MovieBytes;
using tarq::speed::PutU16;
using tarq::speed::PutU32;

constexpr uint8_t kActionTrace = 0x26;
constexpr uint8_t kActionConstantPool = 0x88;
constexpr uint16_t kDoActionTag = 12;
constexpr double kBoundBaseMiB = 64;
constexpr double kBoundPerByte = 3;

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
    s.push_back(kActionTrace);
    return s;
}

// The pool that holds "abcd", and push constant 0; trace
MovieBytes PoolLead() {
    MovieBytes lead = {kActionConstantPool};
    PutU16(lead, 2 + 5);
    PutU16(lead, 1);
    for (char c : std::string("abcd")) lead.push_back(static_cast<uint8_t>(c));
    lead.push_back(0);
    return lead;
}
MovieBytes PoolStatement() { return {0x96, 0x02, 0x00, 0x08, 0x00, kActionTrace}; }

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

int ConvertHere(const std::string& movie, const std::string& fla, const std::string& work) {
    std::filesystem::create_directories(work);
    BenchPlatform platform;
    tarq::CConverterDlg dlg(platform);
    dlg.m_szWorkFolder = work;
    dlg.m_bOptionFrameActions = 1;
    dlg.m_bOptionTimeline = 1;
    const tarq::ConvertStatus st = dlg.ConvertSwfToFla(movie, fla);
    if (st.outcome != tarq::ConvertOutcome::Converted) {
        std::fprintf(stderr, "%s: not converted: %s\n", movie.c_str(), st.cause.c_str());
        return 1;
    }
    return 0;
}

struct Run {
    double seconds = 0;
    double peakMiB = 0;
    bool ok = false;
};

Run ConvertInChild(const std::string& movie, const std::string& fla, const std::string& peakFile) {
    Run run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return run;
    if (pid == 0) {
        ::execl("/proc/self/exe", "bench_script_memory", "--convert", movie.c_str(), fla.c_str(), peakFile.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long peakKb = 0;
    if (std::FILE* peak = std::fopen(peakFile.c_str(), "r")) {
        if (std::fscanf(peak, "%ld", &peakKb) != 1) peakKb = 0;
        std::fclose(peak);
    }
    run.peakMiB = peakKb / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && peakKb > 0;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--convert") {
        const int result = ConvertHere(args[1], args[2], args[2] + ".work");
        std::FILE* peak = std::fopen(args[3].c_str(), "w");
        if (!peak) return 1;
        std::fprintf(peak, "%ld\n", PeakKb());
        return std::fclose(peak) == 0 ? result : 1;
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
    std::printf("one DoAction of %llu MiB; bound 64 MiB + 3 x block = %.0f MiB\n", static_cast<unsigned long long>(mib),
                bound);
    for (const Row& row : rows) {
        if (!WriteScriptMovie(movie, row.lead, row.statement, blockBytes)) {
            std::fprintf(stderr, "cannot write the movie in %s\n", base.c_str());
            return 1;
        }
        const uint64_t statements = (blockBytes - row.lead.size() - 1) / row.statement.size();
        const Run run = ConvertInChild(movie, fla, base + "/peak.txt");
        const bool within = run.ok && run.peakMiB <= bound;
        std::printf("  %-30s %5.2f M statements %7.2f s  peak RSS %7.1f MiB  bound %5.0f MiB  %s\n", row.name,
                    static_cast<double>(statements) / 1e6, run.seconds, run.peakMiB, bound,
                    !run.ok ? "FAILED" : within ? "within" : "OVER");
        if (!within) status = 1;
    }
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return status;
}
