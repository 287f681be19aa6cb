// Conversion speed against the speed of the disk. Makes its own movies (mixed 1, 10 and
// 100 MB, FWS and CWS; a mix of curved shapes, placements, labels and short scripts of 1, 10
// and 100 MB; one frame script of 3.65 and 36.5 MB; 3,000 and 30,000 masks; 120 and
// 1,200 nested ifs; 10,000 and 100,000 style sets; 2,000 and 20,000 sprites; as many buttons),
// converts each in a fresh process with every option on, and measures beside it the floor of
// each, in a fresh process too: map the movie, inflate it, read every byte, write as many bytes
// as the FLA has from one buffer, fsync. Conversion and floor alternate, pair after pair, so
// that a slow moment of a loaded machine falls on both sides; each row gives the medians of its
// pairs, CPU time (user + sys) and wall time, the median ratios to the floor, and the highest
// peak memory of its conversions. Each family's growth for 10x input is the ratio of the medians of CPU time and
// of the peaks.
//
// With --before, another build of this benchmark converts each movie too, in the same pairs
// (its conversion, this one's and the floor, in turns), so that a change is measured before
// and after on one machine in one run; the row then says whether both FLAs are the same bytes.
//
// Usage: bench_conversion_speed [--quick] [--pairs N] [--only NAME,...] [--before BENCH] [folder]
//        (--quick leaves out 100 MB and 36.5 MB; N pairs per row, at least 5, 5 by default)
//        bench_conversion_speed --make NAME movie.swf     (one movie of the table, for strace)
//        bench_conversion_speed --convert movie.swf out.fla [peak.txt]  (peak memory in KB to peak.txt)
//        bench_conversion_speed --floor movie.swf BYTES out  (the floor alone, as a process)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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
    for (size_t mb : {1, 10, 100}) {
        if (quick && mb == 100) continue;
        cases.push_back({"shapes mix", Numbered("shapes_mix_", mb) + "mb", [mb] { return ShapesMixMovie(mb << 20); }});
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

// `program` with `args` in a fresh program image; its wall time, its CPU time and whether it
// exited with 0. Conversion and floor are both timed this way, start of the program included.
Run RunChild(const std::string& program, const std::vector<std::string>& args) {
    Run run;
    std::vector<char*> argv{const_cast<char*>("bench_conversion_speed")};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return run;
    if (pid == 0) {
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = CpuSeconds(usage);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The conversion in a fresh program image (`program`'s --convert), which writes its peak
// memory to `peakFile`, so that each case's peak is its own and not this process's, whose heap
// the movies it made have grown. The time includes the program's start, as a user's run does.
Run ConvertInChild(const std::string& program, const std::string& movie, const std::string& fla,
                   const std::string& peakFile) {
    Run run = RunChild(program, {"--convert", movie, fla, peakFile});
    if (run.seconds <= 0) return run;
    long peakKb = 0;
    if (std::FILE* peak = std::fopen(peakFile.c_str(), "r")) {
        if (std::fscanf(peak, "%ld", &peakKb) != 1) peakKb = 0;
        std::fclose(peak);
    }
    run.peakMb = peakKb / 1024.0;
    return run;
}

// Map the movie, inflate its body when compressed, touch every byte of what a conversion would
// read, write `outSize` bytes from one buffer and fsync them; false when any of it fails. Nothing
// is copied or grown on the way, so that the floor costs no more than a conversion cannot avoid.
bool Floor(const std::string& movie, size_t outSize, const std::string& out) {
    const int in = ::open(movie.c_str(), O_RDONLY);
    if (in < 0) return false;
    struct stat st {};
    const bool sized = ::fstat(in, &st) == 0 && st.st_size > 0;
    const size_t length = sized ? static_cast<size_t>(st.st_size) : 0;
    void* mapped = sized ? ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, in, 0) : MAP_FAILED;
    ::close(in);
    if (mapped == MAP_FAILED) return false;
    const auto* bytes = static_cast<const uint8_t*>(mapped);
    std::vector<uint8_t> body;
    if (length >= 8 && bytes[0] == 'C') {
        const uint32_t full = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24;
        body.resize(full > 8 ? full - 8 : 0);
        uLongf size = body.size();
        if (uncompress(body.data(), &size, bytes + 8, length - 8) != Z_OK) {
            ::munmap(mapped, length);
            return false;
        }
    }
    // Every byte is read, eight at a time; the sum keeps the reads.
    const uint8_t* from = body.empty() ? bytes : body.data();
    const size_t n = body.empty() ? length : body.size();
    uint64_t sum = 0;
    size_t i = 0;
    for (uint64_t word; i + 8 <= n; i += 8) {
        std::memcpy(&word, from + i, 8);
        sum += word;
    }
    for (; i < n; ++i) sum += from[i];
    ::munmap(mapped, length);

    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    std::vector<uint8_t> block(std::min<size_t>(outSize, size_t{1} << 20), static_cast<uint8_t>(sum | 1));
    bool ok = true;
    for (size_t left = outSize; left > 0 && ok;) {
        const ssize_t put = ::write(fd, block.data(), std::min(left, block.size()));
        ok = put > 0;
        if (ok) left -= static_cast<size_t>(put);
    }
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

// Whether the files at `a` and `b` hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b) {
    std::FILE* fa = std::fopen(a.c_str(), "rb");
    std::FILE* fb = std::fopen(b.c_str(), "rb");
    bool same = fa != nullptr && fb != nullptr;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    while (same) {
        const size_t na = std::fread(ba.data(), 1, ba.size(), fa);
        const size_t nb = std::fread(bb.data(), 1, bb.size(), fb);
        same = na == nb && std::equal(ba.begin(), ba.begin() + static_cast<std::ptrdiff_t>(na), bb.begin());
        if (na == 0) break;
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return same;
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
    if (args.size() == 4 && args[0] == "--floor") {
        return Floor(args[1], static_cast<size_t>(std::strtoull(args[2].c_str(), nullptr, 10)), args[3]) ? 0 : 1;
    }
    bool quick = false;
    size_t pairs = 5;
    std::string before;  // another build's benchmark, whose conversions are measured beside ours
    std::vector<std::string> only;
    while (!args.empty() && (args[0] == "--quick" || args[0] == "--pairs" || args[0] == "--before" || args[0] == "--only")) {
        if (args[0] == "--quick") {
            quick = true;
            args.erase(args.begin());
            continue;
        }
        if (args.size() < 2) {
            std::fprintf(stderr, "%s takes a value\n", args[0].c_str());
            return 2;
        }
        if (args[0] == "--before") {
            before = std::filesystem::absolute(args[1]).string();
        } else if (args[0] == "--only") {
            for (size_t from = 0; from <= args[1].size();) {
                const size_t comma = std::min(args[1].find(',', from), args[1].size());
                only.push_back(args[1].substr(from, comma - from));
                from = comma + 1;
            }
        } else {
            // Fewer than 5 pairs give no median a loaded machine cannot move.
            if (std::atoi(args[1].c_str()) < 5) {
                std::fprintf(stderr, "--pairs takes a number of at least 5\n");
                return 2;
            }
            pairs = static_cast<size_t>(std::atoi(args[1].c_str()));
        }
        args.erase(args.begin(), args.begin() + 2);
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Absolute: the conversion makes its work copy from the movie's full path.
    const std::string folder =
        std::filesystem::absolute(args.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(args[0]))
            .string() +
        "/tarq_speed_bench";
    std::filesystem::create_directories(folder);

    // One side's figures for a row: medians of its pairs with the floor.
    struct Side {
        double cpu = 0;       // median of the conversions' CPU seconds
        double seconds = 0;   // median of their wall seconds
        double cpuRatio = 0;  // median of the pairs' ratios to the floor
        double wallRatio = 0;
        double peakMb = 0;    // the highest of the conversions' peaks
        std::vector<double> cpus, walls, cpuRatios, wallRatios;
        void Add(const Run& run, const Run& floor) {
            cpus.push_back(run.cpu);
            walls.push_back(run.seconds);
            cpuRatios.push_back(Ratio(run.cpu, floor.cpu));
            wallRatios.push_back(Ratio(run.seconds, floor.seconds));
            peakMb = std::max(peakMb, run.peakMb);
        }
        void Finish() {
            cpu = Median(cpus);
            seconds = Median(walls);
            cpuRatio = Median(cpuRatios);
            wallRatio = Median(wallRatios);
        }
    };
    struct Row {
        Case c;
        double mb = 0;
        Side now, then;  // this build's conversions, and the --before build's
        double floorCpu = 0;  // median of the floors' CPU seconds
        double floorSeconds = 0;
        bool ok = true;
        bool same = true;  // both builds wrote the same FLA bytes
    };
    std::vector<Row> rows;
    std::printf("%zu pairs per row, medians; CPU is user + sys; conversion and floor each a fresh process\n", pairs);
    if (!before.empty()) std::printf("before: %s\nafter:  %s\n", before.c_str(), self.c_str());
    std::printf("%-20s %8s %9s %9s %8s %9s %9s %8s %8s\n", "movie", "MB", "cpu s", "floor cpu", "cpu x", "wall s",
                "floor s", "wall x", "peak MB");
    for (const Case& c : Cases(quick)) {
        if (!only.empty() && std::find(only.begin(), only.end(), c.name) == only.end()) continue;
        const std::string movie = folder + "/" + c.name + ".swf";
        const std::string fla = folder + "/" + c.name + ".fla";
        const std::string flaBefore = folder + "/" + c.name + ".before.fla";
        Row row;
        row.c = c;
        {
            const MovieBytes bytes = c.make();
            row.mb = bytes.size() / 1048576.0;
            if (!WriteAll(movie, bytes)) return 1;
        }
        std::vector<double> floorCpu, floorWall;
        std::error_code ec;
        for (size_t pair = 0; pair < pairs && row.ok; ++pair) {
            // Every conversion starts as the first did: no older FLA, no work folder.
            auto clear = [&](const std::string& out) {
                std::filesystem::remove(out, ec);
                std::filesystem::remove_all(out + ".work", ec);
                std::filesystem::remove(folder + "/peak.txt", ec);
            };
            auto convert = [&](const std::string& program, const std::string& out) {
                clear(out);
                return ConvertInChild(program, movie, out, folder + "/peak.txt");
            };
            // The sides take turns at going first, so that neither always meets the cache the other left.
            Run run, thenRun;
            const bool beforeFirst = !before.empty() && pair % 2 == 0;
            if (beforeFirst) thenRun = convert(before, flaBefore);
            run = convert(self, fla);
            if (!before.empty() && !beforeFirst) thenRun = convert(before, flaBefore);
            const size_t flaSize = run.ok ? std::filesystem::file_size(fla, ec) : 0;
            if (!before.empty()) row.same = row.same && thenRun.ok && run.ok && SameBytes(fla, flaBefore);
            clear(fla);
            clear(flaBefore);
            const Run floor = RunChild(self, {"--floor", movie, std::to_string(flaSize), folder + "/floor.out"});
            std::filesystem::remove(folder + "/floor.out", ec);
            row.ok = run.ok && floor.ok && (before.empty() || thenRun.ok);
            floorCpu.push_back(floor.cpu);
            floorWall.push_back(floor.seconds);
            row.now.Add(run, floor);
            if (!before.empty()) row.then.Add(thenRun, floor);
        }
        row.now.Finish();
        row.then.Finish();
        row.floorCpu = Median(floorCpu);
        row.floorSeconds = Median(floorWall);
        auto print = [&](const char* label, const Side& side) {
            std::printf("%-20s %8.2f %9.3f %9.3f %7.1fx %9.3f %9.3f %7.1fx %8.1f%s\n", label, row.mb, side.cpu,
                        row.floorCpu, side.cpuRatio, side.seconds, row.floorSeconds, side.wallRatio, side.peakMb,
                        row.ok ? "" : "  NOT CONVERTED");
        };
        if (before.empty()) {
            print(c.name.c_str(), row.now);
        } else {
            std::printf("%s  (FLA %s)\n", c.name.c_str(), row.same ? "same bytes" : "BYTES DIFFER");
            print("  before", row.then);
            print("  after", row.now);
        }
        std::fflush(stdout);
        rows.push_back(row);
        std::filesystem::remove(movie, ec);
    }
    std::printf("\ngrowth for 10x input (median CPU time, peak memory%s):\n", before.empty() ? "" : "; before, then after");
    for (size_t i = 0; i < rows.size(); ++i) {
        for (size_t j = i + 1; j < rows.size(); ++j) {
            if (rows[j].c.family != rows[i].c.family) continue;
            std::printf("  %-20s -> %-20s", rows[i].c.name.c_str(), rows[j].c.name.c_str());
            if (!before.empty()) {
                std::printf(" %6.1fx %6.1fx  |", Ratio(rows[j].then.cpu, rows[i].then.cpu),
                            Ratio(rows[j].then.peakMb, rows[i].then.peakMb));
            }
            std::printf(" %6.1fx %6.1fx\n", Ratio(rows[j].now.cpu, rows[i].now.cpu),
                        Ratio(rows[j].now.peakMb, rows[i].now.peakMb));
            break;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
