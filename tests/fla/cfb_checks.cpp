#include "cfb_checks.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>

namespace tarq::test {

RunResult RunProgram(const std::vector<std::string>& argv) {
    RunResult r;
    int fds[2];
    if (::pipe(fds) != 0) return r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) r.output.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

OleDump OleStrictDump(const std::string& path, const std::string& outDir) {
    static const char* kScript = R"PY(
import olefile, os, sys
path, out = sys.argv[1], sys.argv[2]
ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_UNSURE)
for entry in ole.listdir(streams=True, storages=False):
    name = '/'.join(entry)
    data = ole.openstream(entry).read()
    if len(data) != ole.get_size(entry):
        raise SystemExit('short read of ' + name)
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
    print(name + '\t' + str(len(data)))
ole.close()
)PY";
    OleDump d;
    const RunResult r = RunProgram({"/usr/bin/python3", "-c", kScript, path, outDir});
    d.output = r.output;
    if (r.exitCode != 0) return d;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) return d;
        d.sizes[line.substr(0, tab)] = std::stoull(line.substr(tab + 1));
    }
    d.ok = true;
    return d;
}

bool SevenZipTest(const std::string& path, std::string* output) {
    const RunResult r = RunProgram({"/usr/bin/7zz", "t", path});
    if (output) *output = r.output;
    return r.exitCode == 0 && r.output.find("Everything is Ok") != std::string::npos;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t CfbFile::U32At(uint64_t o) const {
    if (o + 4 > bytes.size()) return 0;
    return uint32_t{bytes[o]} | uint32_t{bytes[o + 1]} << 8 | uint32_t{bytes[o + 2]} << 16 | uint32_t{bytes[o + 3]} << 24;
}

namespace {
uint64_t SectorOffset(uint32_t s) { return (uint64_t{s} + 1) * 512; }
}  // namespace

std::vector<uint32_t> FatChain(const CfbFile& f, uint32_t start, std::string* why) {
    std::vector<uint32_t> chain;
    std::set<uint32_t> seen;
    for (uint32_t s = start; s != 0xFFFFFFFE;) {
        if (s >= f.fat.size() || !seen.insert(s).second) {
            if (why) *why = "bad chain at sector " + std::to_string(s);
            return {};
        }
        chain.push_back(s);
        s = f.fat[s];
    }
    return chain;
}

bool ReadCfb(const std::string& path, CfbFile& f, std::string* why) {
    f = CfbFile{};
    f.bytes = ReadFileBytes(path);
    auto fail = [why](const std::string& w) {
        if (why) *why = w;
        return false;
    };
    if (f.bytes.size() < 1024 || f.bytes.size() % 512 != 0) return fail("file length");
    f.fatSectors = f.U32At(0x2C);
    f.firstDirSector = f.U32At(0x30);
    f.firstMiniFat = f.U32At(0x3C);
    f.miniFatSectors = f.U32At(0x40);
    f.firstDifat = f.U32At(0x44);
    f.difatSectors = f.U32At(0x48);
    std::vector<uint32_t> fatSectors;
    for (uint32_t i = 0; i < 109 && i < f.fatSectors; ++i) fatSectors.push_back(f.U32At(0x4C + 4 * i));
    uint32_t d = f.firstDifat;
    for (uint32_t k = 0; k < f.difatSectors; ++k) {
        for (uint32_t i = 0; i < 127 && fatSectors.size() < f.fatSectors; ++i) fatSectors.push_back(f.U32At(SectorOffset(d) + 4 * i));
        d = f.U32At(SectorOffset(d) + 508);
    }
    if (fatSectors.size() != f.fatSectors) return fail("FAT sector list");
    for (uint32_t s : fatSectors) {
        if (SectorOffset(s) + 512 > f.bytes.size()) return fail("FAT sector outside the file");
        for (uint32_t i = 0; i < 128; ++i) f.fat.push_back(f.U32At(SectorOffset(s) + 4 * i));
    }
    std::string w;
    const auto dir = FatChain(f, f.firstDirSector, &w);
    if (dir.empty()) return fail("directory chain: " + w);
    f.dirSectors = static_cast<uint32_t>(dir.size());
    for (uint32_t s : dir) {
        for (uint32_t i = 0; i < 4; ++i) {
            const uint64_t o = SectorOffset(s) + 128 * i;
            CfbEntry e;
            e.raw.assign(f.bytes.begin() + o, f.bytes.begin() + o + 128);
            const uint32_t nameLen = e.raw[64] | e.raw[65] << 8;
            for (uint32_t c = 0; c + 2 < nameLen && c < 64; c += 2) e.name.push_back(static_cast<char>(e.raw[c]));
            e.type = e.raw[66];
            e.colour = e.raw[67];
            e.left = f.U32At(o + 68);
            e.right = f.U32At(o + 72);
            e.child = f.U32At(o + 76);
            e.start = f.U32At(o + 116);
            e.size = f.U32At(o + 120);
            f.entries.push_back(e);
        }
    }
    if (f.miniFatSectors) {
        const auto mf = FatChain(f, f.firstMiniFat, &w);
        if (mf.size() != f.miniFatSectors) return fail("mini FAT chain");
        for (uint32_t s : mf) {
            for (uint32_t i = 0; i < 128; ++i) f.miniFat.push_back(f.U32At(SectorOffset(s) + 4 * i));
        }
    }
    return true;
}

namespace {

bool NameLess(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    for (size_t i = 0; i < a.size(); ++i) {
        const int x = std::toupper(static_cast<unsigned char>(a[i]));
        const int y = std::toupper(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    return false;
}

}  // namespace

std::vector<uint32_t> InOrder(const CfbFile& f) {
    std::vector<uint32_t> order;
    std::set<uint32_t> seen;
    std::function<void(uint32_t)> walk = [&](uint32_t i) {
        if (i == 0xFFFFFFFF || i >= f.entries.size() || !seen.insert(i).second) return;
        walk(f.entries[i].left);
        order.push_back(i);
        walk(f.entries[i].right);
    };
    if (!f.entries.empty()) walk(f.entries[0].child);
    return order;
}

std::string CheckDirectoryTree(const CfbFile& f) {
    if (f.entries.empty() || f.entries[0].type != 5) return "no root storage";
    std::set<uint32_t> seen;
    std::vector<uint32_t> order;
    std::string error;
    // Returns the black height, or -1 on a broken rule.
    std::function<int(uint32_t, bool)> walk = [&](uint32_t i, bool parentRed) -> int {
        if (i == 0xFFFFFFFF) return 1;
        if (i >= f.entries.size()) {
            error = "link past the directory";
            return -1;
        }
        if (!seen.insert(i).second) {
            error = "entry " + std::to_string(i) + " reached twice";
            return -1;
        }
        const CfbEntry& e = f.entries[i];
        const bool red = e.colour == 0;
        if (red && parentRed) {
            error = "red child of a red node at " + std::to_string(i);
            return -1;
        }
        const int l = walk(e.left, red);
        if (l < 0) return -1;
        order.push_back(i);
        const int r = walk(e.right, red);
        if (r < 0) return -1;
        if (l != r) {
            error = "unequal black heights below " + std::to_string(i);
            return -1;
        }
        return l + (red ? 0 : 1);
    };
    const uint32_t root = f.entries[0].child;
    if (root != 0xFFFFFFFF && root < f.entries.size() && f.entries[root].colour == 0) return "red tree root";
    if (walk(root, false) < 0) return error;
    for (size_t i = 1; i < order.size(); ++i) {
        if (!NameLess(f.entries[order[i - 1]].name, f.entries[order[i]].name)) {
            return "not ascending: " + f.entries[order[i - 1]].name + " then " + f.entries[order[i]].name;
        }
    }
    size_t used = 0;
    for (size_t i = 1; i < f.entries.size(); ++i) used += f.entries[i].type != 0;
    if (used != order.size()) return "reached " + std::to_string(order.size()) + " of " + std::to_string(used) + " entries";
    return {};
}

}  // namespace tarq::test
