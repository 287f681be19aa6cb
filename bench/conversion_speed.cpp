// Conversion speed against the speed of the disk. Makes its own movies (mixed 1, 10 and
// 100 MB, FWS and CWS; one frame script of 3.65 and 36.5 MB; 3,000 and 30,000 masks; 120 and
// 1,200 nested ifs; 10,000 and 100,000 style sets; 2,000 and 20,000 sprites; as many buttons),
// converts each in a child process with every option on, and measures beside it the floor of
// each: read the movie, inflate it, write as many bytes as the FLA has, fsync. Conversion and
// floor alternate, pair after pair, so that a slow moment of a loaded machine falls on both
// sides; each row gives the medians of its pairs, CPU time (user + sys) and wall time, the
// median ratios to the floor, and the highest peak memory of its conversions. Each family's
// growth for 10x input is the ratio of the medians of CPU time and of the peaks.
//
// Usage: bench_conversion_speed [--quick] [--pairs N] [folder]  (--quick leaves out 100 MB and
//        36.5 MB; N pairs per row, at least 5, 5 by default)
//        bench_conversion_speed --make NAME movie.swf     (one movie of the table, for strace)
//        bench_conversion_speed --convert movie.swf out.fla [peak.txt]  (peak memory in KB to peak.txt)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "bench/speed_movies.h"
#include "platform/posix_services.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace {

using tarq::speed::MovieBytes;

struct Case {
    std::string family;
    std::string name;
    std::function<MovieBytes()> make;
};

std::vector<Case> Cases(bool quick) {
    using namespace tarq::speed;
    std::vector<Case> cases;
    for (size_t mb : {1, 10, 100}) {
        if (quick && mb == 100) continue;
        for (bool cws : {false, true}) {
            const std::string sig = cws ? "cws" : "fws";
            cases.push_back({"mixed " + sig, Numbered("mixed_", mb) + "mb_" + sig,
                             [mb, cws] { return MixedMovie(mb << 20, cws); }});
        }
    }
    for (unsigned n : {3000u, 30000u}) {
        cases.push_back({"masks", Numbered("masks_", n), [n] { return MaskMovie(n); }});
    }
    for (unsigned n : {120u, 1200u}) {
        cases.push_back({"nested ifs", Numbered("nested_ifs_", n), [n] { return NestedIfsMovie(n); }});
    }
    for (size_t kb : {3650u, 36500u}) {
        if (quick && kb > 10000) continue;
        cases.push_back({"one script", Numbered("script_", kb) + "kb", [kb] { return ScriptMovie(kb << 10); }});
    }
    for (unsigned n : {10000u, 100000u}) {
        cases.push_back({"style sets", Numbered("style_sets_", n), [n] { return StyleSetsMovie(n); }});
    }
    for (unsigned n : {2000u, 20000u}) {
        cases.push_back({"sprites", Numbered("sprites_", n), [n] { return SpritesMovie(n); }});
    }
    for (unsigned n : {2000u, 20000u}) {
        cases.push_back({"buttons", Numbered("buttons_", n), [n] { return ButtonsMovie(n); }});
    }
    return cases;
}

bool WriteAll(const std::string& path, const MovieBytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Headless, with the real clock, so that the pump costs what it costs in the program.
class BenchPlatform : public tarq::ScriptedPlatform {
public:
    uint64_t MonotonicMs() override { return tarq::PosixServices::MonotonicMs(); }
};

int ConvertHere(const std::string& movie, const std::string& fla, const std::string& work) {
    std::filesystem::create_directories(work);
    BenchPlatform platform;
    tarq::CConverterDlg dlg(platform);
    dlg.m_szWorkFolder = work;
    for (uint8_t* option : {&dlg.m_bOptionButtons, &dlg.m_bOptionMorphShapes, &dlg.m_bOptionTimeline,
                            &dlg.m_bOptionSprites, &dlg.m_bOptionSounds, &dlg.m_bOptionShapes, &dlg.m_bOptionTexts,
                            &dlg.m_bOptionFrameActions, &dlg.m_bOptionObjectActions, &dlg.m_bOptionPictures,
                            &dlg.m_bOptionFrameLabels, &dlg.m_bOptionLinkages}) {
        *option = 1;
    }
    const tarq::ConvertStatus st = dlg.ConvertSwfToFla(movie, fla);
    if (st.outcome != tarq::ConvertOutcome::Converted) {
        std::fprintf(stderr, "%s: not converted: %s\n", movie.c_str(), st.cause.c_str());
        return 1;
    }
    return 0;
}

struct Run {
    double seconds = 0;  // wall
    double cpu = 0;      // user + sys
    double peakMb = 0;
    bool ok = false;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

double CpuSeconds(const rusage& usage) { return Seconds(usage.ru_utime) + Seconds(usage.ru_stime); }

// This process's own CPU time so far, user + sys.
double OwnCpuSeconds() {
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return CpuSeconds(usage);
}

// This process's own peak resident memory in KB (VmHWM), or 0. Unlike ru_maxrss it belongs to
// the program image alone: the pages a forked child shared with its parent before it ran a
// new image do not count.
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

// The conversion in a fresh program image (this benchmark's --convert), which writes its peak
// memory to `peakFile`, so that each case's peak is its own and not this process's, whose heap
// the movies it made have grown. The time includes the program's start, as a user's run does.
Run ConvertInChild(const std::string& movie, const std::string& fla, const std::string& peakFile) {
    Run run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return run;
    if (pid == 0) {
        ::execl("/proc/self/exe", "bench_conversion_speed", "--convert", movie.c_str(), fla.c_str(), peakFile.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = CpuSeconds(usage);
    long peakKb = 0;
    if (std::FILE* peak = std::fopen(peakFile.c_str(), "r")) {
        if (std::fscanf(peak, "%ld", &peakKb) != 1) peakKb = 0;
        std::fclose(peak);
    }
    run.peakMb = peakKb / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

struct FloorRun {
    double seconds = -1;  // wall; negative when the floor could not be run
    double cpu = 0;
};

// Read the movie, inflate its body when compressed, write `outSize` bytes and fsync them.
FloorRun Floor(const std::string& movie, size_t outSize, const std::string& out) {
    FloorRun run;
    const double cpuStart = OwnCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::vector<uint8_t> in;
    {
        std::FILE* f = std::fopen(movie.c_str(), "rb");
        if (!f) return run;
        uint8_t buf[1 << 16];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) in.insert(in.end(), buf, buf + n);
        std::fclose(f);
    }
    std::vector<uint8_t> body;
    if (in.size() >= 8 && in[0] == 'C') {
        const uint32_t length = in[4] | in[5] << 8 | in[6] << 16 | static_cast<uint32_t>(in[7]) << 24;
        body.resize(length > 8 ? length - 8 : 0);
        uLongf size = body.size();
        if (uncompress(body.data(), &size, in.data() + 8, in.size() - 8) != Z_OK) return run;
    }
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return run;
    std::vector<uint8_t> block(1 << 16, 0x5A);
    for (size_t left = outSize; left > 0;) {
        const size_t n = std::min(left, block.size());
        if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) break;
        left -= n;
    }
    ::fsync(fd);
    ::close(fd);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = OwnCpuSeconds() - cpuStart;
    return run;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double Ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--make") {
        for (const Case& c : Cases(false)) {
            if (c.name == args[1]) return WriteAll(args[2], c.make()) ? 0 : 1;
        }
        std::fprintf(stderr, "no movie named %s\n", args[1].c_str());
        return 1;
    }
    // With a fourth argument, the conversion's peak memory in KB is written to that file.
    if ((args.size() == 3 || args.size() == 4) && args[0] == "--convert") {
        const std::string movie = std::filesystem::absolute(args[1]).string();
        const std::string fla = std::filesystem::absolute(args[2]).string();
        const int result = ConvertHere(movie, fla, fla + ".work");
        if (args.size() == 4) {
            std::FILE* peak = std::fopen(args[3].c_str(), "w");
            if (!peak) return 1;
            std::fprintf(peak, "%ld\n", PeakKb());
            if (std::fclose(peak) != 0) return 1;
        }
        return result;
    }
    bool quick = false;
    size_t pairs = 5;
    while (!args.empty() && (args[0] == "--quick" || args[0] == "--pairs")) {
        if (args[0] == "--quick") {
            quick = true;
            args.erase(args.begin());
            continue;
        }
        // Fewer than 5 pairs give no median a loaded machine cannot move.
        if (args.size() < 2 || std::atoi(args[1].c_str()) < 5) {
            std::fprintf(stderr, "--pairs takes a number of at least 5\n");
            return 2;
        }
        pairs = static_cast<size_t>(std::atoi(args[1].c_str()));
        args.erase(args.begin(), args.begin() + 2);
    }
    // Absolute: the conversion makes its work copy from the movie's full path.
    const std::string folder =
        std::filesystem::absolute(args.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(args[0]))
            .string() +
        "/tarq_speed_bench";
    std::filesystem::create_directories(folder);

    struct Row {
        Case c;
        double mb = 0;
        double cpu = 0;       // median of the conversions' CPU seconds
        double seconds = 0;   // median of their wall seconds
        double floorCpu = 0;  // the same of the floors
        double floorSeconds = 0;
        double cpuRatio = 0;  // median of the pairs' ratios
        double wallRatio = 0;
        double peakMb = 0;    // the highest of the conversions' peaks
        bool ok = true;
    };
    std::vector<Row> rows;
    std::printf("%zu pairs per row, medians; CPU is user + sys\n", pairs);
    std::printf("%-20s %8s %9s %9s %8s %9s %9s %8s %8s\n", "movie", "MB", "cpu s", "floor cpu", "cpu x", "wall s",
                "floor s", "wall x", "peak MB");
    for (const Case& c : Cases(quick)) {
        const std::string movie = folder + "/" + c.name + ".swf";
        const std::string fla = folder + "/" + c.name + ".fla";
        Row row{c};
        {
            const MovieBytes bytes = c.make();
            row.mb = bytes.size() / 1048576.0;
            if (!WriteAll(movie, bytes)) return 1;
        }
        std::vector<double> cpu, wall, floorCpu, floorWall, cpuRatio, wallRatio;
        std::error_code ec;
        for (size_t pair = 0; pair < pairs && row.ok; ++pair) {
            const Run run = ConvertInChild(movie, fla, folder + "/peak.txt");
            const size_t flaSize = run.ok ? std::filesystem::file_size(fla, ec) : 0;
            // Every conversion starts as the first did: no older FLA, no work folder.
            std::filesystem::remove(fla, ec);
            std::filesystem::remove_all(fla + ".work", ec);
            std::filesystem::remove(folder + "/peak.txt", ec);
            const FloorRun floor = Floor(movie, flaSize, folder + "/floor.out");
            std::filesystem::remove(folder + "/floor.out", ec);
            row.ok = run.ok && floor.seconds > 0;
            cpu.push_back(run.cpu);
            wall.push_back(run.seconds);
            floorCpu.push_back(floor.cpu);
            floorWall.push_back(floor.seconds);
            cpuRatio.push_back(Ratio(run.cpu, floor.cpu));
            wallRatio.push_back(Ratio(run.seconds, floor.seconds));
            row.peakMb = std::max(row.peakMb, run.peakMb);
        }
        row.cpu = Median(cpu);
        row.seconds = Median(wall);
        row.floorCpu = Median(floorCpu);
        row.floorSeconds = Median(floorWall);
        row.cpuRatio = Median(cpuRatio);
        row.wallRatio = Median(wallRatio);
        std::printf("%-20s %8.2f %9.3f %9.3f %7.1fx %9.3f %9.3f %7.1fx %8.1f%s\n", c.name.c_str(), row.mb, row.cpu,
                    row.floorCpu, row.cpuRatio, row.seconds, row.floorSeconds, row.wallRatio, row.peakMb,
                    row.ok ? "" : "  NOT CONVERTED");
        std::fflush(stdout);
        rows.push_back(row);
        std::filesystem::remove(movie, ec);
    }
    std::printf("\ngrowth for 10x input (median CPU time, peak memory):\n");
    for (size_t i = 0; i < rows.size(); ++i) {
        for (size_t j = i + 1; j < rows.size(); ++j) {
            if (rows[j].c.family != rows[i].c.family) continue;
            std::printf("  %-20s -> %-20s %6.1fx %6.1fx\n", rows[i].c.name.c_str(), rows[j].c.name.c_str(),
                        Ratio(rows[j].cpu, rows[i].cpu), Ratio(rows[j].peakMb, rows[i].peakMb));
            break;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
