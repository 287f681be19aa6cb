// Conversion speed against the speed of the disk. Makes its own movies (mixed 1, 10 and
// 100 MB, FWS and CWS; one frame script of 3.65 and 36.5 MB; 3,000 and 30,000 masks; 120 and
// 1,200 nested ifs; 10,000 and 100,000 style sets; 2,000 and 20,000 sprites; as many buttons),
// converts each in a child process with every option on, and measures in the same run the
// floor of each: read the movie, inflate it, write as many bytes as the FLA has, fsync. Prints
// time, peak memory, the ratio to the floor and each family's growth for 10x.
//
// Usage: bench_conversion_speed [--quick] [folder]  (--quick leaves out 100 MB and 36.5 MB)
//        bench_conversion_speed --make NAME movie.swf     (one movie of the table, for strace)
//        bench_conversion_speed --convert movie.swf out.fla [peak.txt]  (peak memory in KB to peak.txt)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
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
    double seconds = 0;
    double peakMb = 0;
    bool ok = false;
};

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
    if (::waitpid(pid, &status, 0) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long peakKb = 0;
    if (std::FILE* peak = std::fopen(peakFile.c_str(), "r")) {
        if (std::fscanf(peak, "%ld", &peakKb) != 1) peakKb = 0;
        std::fclose(peak);
    }
    run.peakMb = peakKb / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Read the movie, inflate its body when compressed, write `outSize` bytes and fsync them.
double Floor(const std::string& movie, size_t outSize, const std::string& out) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<uint8_t> in;
    {
        std::FILE* f = std::fopen(movie.c_str(), "rb");
        if (!f) return -1;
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
        if (uncompress(body.data(), &size, in.data() + 8, in.size() - 8) != Z_OK) return -1;
    }
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return -1;
    std::vector<uint8_t> block(1 << 16, 0x5A);
    for (size_t left = outSize; left > 0;) {
        const size_t n = std::min(left, block.size());
        if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) break;
        left -= n;
    }
    ::fsync(fd);
    ::close(fd);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
    if (!args.empty() && args[0] == "--quick") {
        quick = true;
        args.erase(args.begin());
    }
    // Absolute: the conversion makes its work copy from the movie's full path.
    const std::string folder =
        std::filesystem::absolute(args.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(args[0]))
            .string() +
        "/tarq_speed_bench";
    std::filesystem::create_directories(folder);

    struct Row {
        Case c;
        double mb;
        Run run;
        double floor;
    };
    std::vector<Row> rows;
    std::printf("%-20s %9s %9s %9s %9s %7s\n", "movie", "MB", "convert s", "peak MB", "floor s", "ratio");
    for (const Case& c : Cases(quick)) {
        const std::string movie = folder + "/" + c.name + ".swf";
        const std::string fla = folder + "/" + c.name + ".fla";
        double mb = 0;
        {
            const MovieBytes bytes = c.make();
            mb = bytes.size() / 1048576.0;
            if (!WriteAll(movie, bytes)) return 1;
        }
        const Run run = ConvertInChild(movie, fla, folder + "/peak.txt");
        std::error_code ec;
        const size_t flaSize = run.ok ? std::filesystem::file_size(fla, ec) : 0;
        const double floor = Floor(movie, flaSize, folder + "/floor.out");
        std::printf("%-20s %9.2f %9.3f %9.1f %9.3f %6.1fx%s\n", c.name.c_str(), mb, run.seconds, run.peakMb, floor,
                    floor > 0 ? run.seconds / floor : 0.0, run.ok ? "" : "  NOT CONVERTED");
        std::fflush(stdout);
        rows.push_back({c, mb, run, floor});
        std::filesystem::remove(movie, ec);
        std::filesystem::remove(fla, ec);
        std::filesystem::remove_all(fla + ".work", ec);
        std::filesystem::remove(folder + "/floor.out", ec);
        std::filesystem::remove(folder + "/peak.txt", ec);
    }
    std::printf("\ngrowth for 10x input (time):\n");
    for (size_t i = 0; i < rows.size(); ++i) {
        for (size_t j = i + 1; j < rows.size(); ++j) {
            if (rows[j].c.family != rows[i].c.family) continue;
            std::printf("  %-20s -> %-20s %6.1fx\n", rows[i].c.name.c_str(), rows[j].c.name.c_str(),
                        rows[i].run.seconds > 0 ? rows[j].run.seconds / rows[i].run.seconds : 0.0);
            break;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
