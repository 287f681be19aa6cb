/*
 * Checks a Compound File's bytes without the product's own reader, and runs two outside readers on
 * it. ReadCfbLayout finds the sector size, the byte offset of every FAT entry (through the header
 * and the DIFAT chain) and of every directory entry. ReadCfbDirectory and ReadCfbStreams build on
 * that layout, and CheckCfbChains walks the same chains to catch sectors used twice and chains of
 * the wrong length. OrderCheck walks each storage's red-black tree of siblings for order, colour
 * and reachability. CompoundFileProblems joins the chain and order findings, and the path overload
 * first copies the file aside when an environment variable names a folder.
 */
#include "compound_file_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "process_runner.h"

namespace tarq::test {

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kHeaderSize = 512;
// The header holds this many FAT sector numbers from 0x4C: 0x4C + 109 * 4 = 76 + 436 = 512, so
// they fill the header exactly.
constexpr size_t kHeaderDifatEntries = 109;
constexpr size_t kDirectoryEntrySize = 128;
// Sector numbers at or above this are not regular sectors; inFile and follow reject them.
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr uint8_t kTypeUnused = 0, kTypeStorage = 1, kTypeRoot = 5;
// Only colour 0 counts as red; Visit treats every other value as black.
constexpr uint8_t kRed = 0;

// Little-endian; the caller must keep at + 3 inside the bytes, because no bounds check is made.
uint32_t U32At(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t U16At(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// Simple upper-case mapping for the scripts a stream name may use here: ASCII, Latin-1,
// Greek and Cyrillic basic letters; anything else compares unchanged.
char16_t Upper(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF) return 0x178;
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
    return c;
}

// Shorter names sort first whatever their letters, so "zz" < "AAA"; names of equal length compare
// unit by unit after Upper, so "b" against "A" gives 0x42 > 0x41 and returns 1.
int CompareNames(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        const char16_t x = Upper(a[i]), y = Upper(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// Used only in messages: every unit from 0x80 upward prints as '?'.
std::string Printable(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// Used once per entry list: m_reached is shared across all storages, so a link into another
// storage's tree, or back up a cycle, shows as an entry reached twice.
class OrderCheck {
public:
    explicit OrderCheck(const std::vector<CfbDirectoryEntry>& e) : m_entries(e), m_reached(e.size(), false) {}

    // Returns one line per problem, or an empty string when the tree is sound; entry 0 is marked
    // reached before the descent so that no child link can point back to it unnoticed.
    std::string Run() {
        if (m_entries.empty()) return "no directory entries\n";
        const CfbDirectoryEntry& root = m_entries[0];
        if (root.type != kTypeRoot) Note("entry 0 is not the root storage");
        if (root.left != kNoStream || root.right != kNoStream) Note("the root entry has siblings");
        m_reached[0] = true;
        VisitStorage(0);
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].type != kTypeUnused && !m_reached[i]) Note("entry " + std::to_string(i) + " is not reached");
        return m_problems;
    }

private:
    const std::vector<CfbDirectoryEntry>& m_entries;
    std::vector<bool> m_reached;
    std::string m_problems;

    void Note(const std::string& why) { m_problems += why + "\n"; }

    // Storage children are collected during the walk and visited only after it, so each storage's
    // own tree is checked completely before any nested tree.
    void VisitStorage(uint32_t storage) {
        const uint32_t top = m_entries[storage].child;
        if (top == kNoStream) return;
        if (top < m_entries.size() && m_entries[top].color == kRed)
            Note("the tree of storage " + std::to_string(storage) + " has a red root");
        std::vector<uint32_t> storages;
        Visit(top, nullptr, nullptr, storages, 0);
        for (uint32_t s : storages) VisitStorage(s);
    }

    // Black height of the subtree (empty subtrees count one), or -1 when it is unsound.
    int Visit(uint32_t index, const std::u16string* low, const std::u16string* high, std::vector<uint32_t>& storages,
              int parentRed) {
        if (index == kNoStream) return 1;
        if (index >= m_entries.size()) {
            Note("link to entry " + std::to_string(index) + " past the directory");
            return -1;
        }
        // The reached test comes before the type and order checks so that a cycle stops here
        // instead of recursing forever.
        if (m_reached[index]) {
            Note("entry " + std::to_string(index) + " reached twice (a cycle or a shared link)");
            return -1;
        }
        m_reached[index] = true;
        const CfbDirectoryEntry& e = m_entries[index];
        const std::string name = "entry " + std::to_string(index) + " \"" + Printable(e.name) + "\"";
        if (e.type == kTypeUnused || e.type == kTypeRoot) Note(name + " has the wrong type for a child");
        if (e.type == kTypeStorage) storages.push_back(index);
        if ((low && CompareNames(*low, e.name) >= 0) || (high && CompareNames(e.name, *high) >= 0))
            Note(name + " is out of order among its siblings");
        const bool red = e.color == kRed;
        if (red && parentRed) Note(name + " is red under a red parent");
        const int left = Visit(e.left, low, &e.name, storages, red);
        const int right = Visit(e.right, &e.name, high, storages, red);
        if (left < 0 || right < 0) return -1;
        if (left != right) {
            Note(name + ": black heights differ (" + std::to_string(left) + " left, " + std::to_string(right) + " right)");
            return -1;
        }
        // A red node adds nothing to the black height, so red and black siblings under one parent
        // must still balance.
        return left + (red ? 0 : 1);
    }
};

}  // namespace

std::string CheckDirectoryOrder(const std::vector<CfbDirectoryEntry>& entries) {
    return OrderCheck(entries).Run();
}

// Clears the layout first, so on failure the caller sees no partial offsets. A shift of 9 gives
// 512-byte sectors and 12 gives 4096. Sector s starts at (s + 1) * sectorSize because the header
// takes the first slot, so sector 0 of a 512-byte file starts at byte 512.
bool ReadCfbLayout(const Bytes& file, CfbLayout& layout, std::string& error) {
    layout = CfbLayout();
    if (file.size() < kHeaderSize || !std::equal(std::begin(kSignature), std::end(kSignature), file.begin())) {
        error = "not a Compound File";
        return false;
    }
    const uint16_t shift = U16At(file, 0x1E);
    if (shift != 9 && shift != 12) {
        error = "unexpected sector size";
        return false;
    }
    layout.sectorSize = 1u << shift;
    const size_t perSector = layout.sectorSize / 4;
    auto sectorOffset = [&](uint32_t s) { return static_cast<size_t>(s + 1) * layout.sectorSize; };
    auto inFile = [&](uint32_t s) { return s < kMaxRegularSector && sectorOffset(s) + layout.sectorSize <= file.size(); };

    // The FAT sectors are listed in the header, then in the DIFAT chain.
    std::vector<uint32_t> fatSectors;
    // Reads from the header's FAT number list only as many entries as the header's FAT count asks
    // for.
    const uint32_t fatCount = U32At(file, 0x2C);
    for (size_t i = 0; i < kHeaderDifatEntries && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(U32At(file, 0x4C + 4 * i));
    uint32_t difat = U32At(file, 0x44);
    // Each DIFAT sector holds perSector - 1 FAT numbers (127 for 512-byte sectors) and ends with
    // the next DIFAT sector; the guard caps the hops at the file's sector count plus one, so a
    // cyclic chain ends in the too-few error.
    for (size_t guard = 0; fatSectors.size() < fatCount && guard < file.size() / layout.sectorSize + 1; ++guard) {
        if (!inFile(difat)) {
            error = "DIFAT chain leaves the file";
            return false;
        }
        for (size_t i = 0; i + 1 < perSector && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(U32At(file, sectorOffset(difat) + 4 * i));
        difat = U32At(file, sectorOffset(difat) + 4 * (perSector - 1));
    }
    if (fatSectors.size() < fatCount) {
        error = "DIFAT lists too few FAT sectors";
        return false;
    }
    for (uint32_t s : fatSectors) {
        if (!inFile(s)) {
            error = "FAT sector outside the file";
            return false;
        }
        // fatEntryOffsets is indexed by sector number: with 512-byte sectors the entry for sector
        // 200 is entry 72 of the second FAT sector.
        for (size_t i = 0; i < perSector; ++i) layout.fatEntryOffsets.push_back(sectorOffset(s) + 4 * i);
    }
    // The directory chain; the guard stops a cycle.
    uint32_t sector = U32At(file, 0x30);
    for (size_t guard = 0; sector != kEndOfChain; ++guard) {
        // A directory sector must also have a FAT entry, so the next-link read below stays inside
        // the table, and the guard stops a cycle after as many hops as there are FAT entries.
        if (guard > layout.fatEntryOffsets.size() || !inFile(sector) || sector >= layout.fatEntryOffsets.size()) {
            error = "directory chain broken";
            return false;
        }
        // 512 / 128 gives 4 entries per sector, and 4096 / 128 gives 32.
        for (size_t i = 0; i < layout.sectorSize / kDirectoryEntrySize; ++i)
            layout.directoryEntryOffsets.push_back(sectorOffset(sector) + i * kDirectoryEntrySize);
        sector = U32At(file, layout.fatEntryOffsets[sector]);
    }
    return true;
}

bool ReadCfbDirectory(const Bytes& file, std::vector<CfbDirectoryEntry>& entries, std::string& error) {
    CfbLayout layout;
    if (!ReadCfbLayout(file, layout, error)) return false;
    entries.clear();
    for (size_t at : layout.directoryEntryOffsets) {
        CfbDirectoryEntry e;
        const uint16_t nameBytes = U16At(file, at + 0x40);
        // The name length counts bytes including the terminating unit, at most 64 bytes or 32
        // UTF-16 units.
        if (nameBytes > 64 || nameBytes % 2 != 0) {
            error = "directory entry " + std::to_string(entries.size()) + " has a bad name length";
            return false;
        }
        // Stops two bytes short to drop the terminator; a length of 0 or 2 yields an empty name.
        for (size_t i = 0; i + 2 < nameBytes; i += 2) e.name.push_back(static_cast<char16_t>(U16At(file, at + i)));
        e.type = file[at + 0x42];
        e.color = file[at + 0x43];
        e.left = U32At(file, at + 0x44);
        e.right = U32At(file, at + 0x48);
        e.child = U32At(file, at + 0x4C);
        e.start = U32At(file, at + 0x74);
        // The size is read as 64 bits from two halves.
        e.size = U32At(file, at + 0x78) | (static_cast<uint64_t>(U32At(file, at + 0x7C)) << 32);
        entries.push_back(e);
    }
    return true;
}

bool ReadCfbStreams(const Bytes& file, std::map<std::string, Bytes>& streams, std::string& error) {
    CfbLayout layout;
    std::vector<CfbDirectoryEntry> entries;
    if (!ReadCfbLayout(file, layout, error) || !ReadCfbDirectory(file, entries, error)) return false;
    streams.clear();
    const uint32_t size = layout.sectorSize;
    // Follows a FAT chain (sectors of `unit` bytes in `from`, at `base`) for `length` bytes.
    auto follow = [&](const Bytes& from, size_t base, uint32_t unit, const std::vector<uint32_t>& fat, uint32_t start,
                      uint64_t length, Bytes& out) {
        out.clear();
        // The next sector comes from the table, or is the end marker when the index is past it;
        // the loop ends once enough bytes are gathered, so the chain's own end marker is not
        // checked here. The out.size() bound stops a cyclic chain once it has copied more than the
        // whole source.
        for (uint32_t s = start; out.size() < length; s = s < fat.size() ? fat[s] : kEndOfChain) {
            const size_t at = base + static_cast<size_t>(s) * unit;
            if (s >= kMaxRegularSector || at + unit > from.size() || out.size() > from.size()) return false;
            out.insert(out.end(), from.begin() + static_cast<long>(at), from.begin() + static_cast<long>(at + unit));
        }
        // Drops the unused tail of the last sector.
        out.resize(length);
        return true;
    };
    std::vector<uint32_t> fat;
    for (size_t at : layout.fatEntryOffsets) fat.push_back(U32At(file, at));
    Bytes miniFatBytes, mini;
    // The header's mini FAT sector count at 0x40 times the sector size.
    const uint64_t miniFatLength = static_cast<uint64_t>(U32At(file, 0x40)) * size;
    // The root entry's start and size locate the mini stream in regular sectors; small streams are
    // later read out of it with base 0 and 64-byte units.
    if (entries.empty() || !follow(file, size, size, fat, U32At(file, 0x3C), miniFatLength, miniFatBytes) ||
        !follow(file, size, size, fat, entries[0].start, entries[0].size, mini)) {
        error = "mini stream chain leaves the file";
        return false;
    }
    std::vector<uint32_t> miniFat;
    for (size_t at = 0; at + 4 <= miniFatBytes.size(); at += 4) miniFat.push_back(U32At(miniFatBytes, at));
    // Streams smaller than this cutoff live in the mini stream: with a cutoff of 4096, a 100-byte
    // stream takes two 64-byte mini sectors.
    const uint32_t cutoff = U32At(file, 0x38);
    for (const CfbDirectoryEntry& e : entries) {
        // Only entries of type 2 are read as streams.
        if (e.type != 2) continue;
        // Each UTF-16 unit is narrowed to one char; two entries with the same narrowed name share
        // one map slot, and the later one wins.
        const std::string name(e.name.begin(), e.name.end());
        Bytes& out = streams[name];
        const bool ok = e.size < cutoff ? follow(mini, 0, 64, miniFat, e.start, e.size, out)
                                        : follow(file, size, size, fat, e.start, e.size, out);
        if (!ok) {
            error = "the chain of stream " + name + " leaves the file";
            return false;
        }
    }
    return true;
}

// Needs the script to print JSON holding "ok" and "error"; a failed start or non-JSON output
// becomes the error text.
OlefileCheck CheckWithOlefile(const std::string& path) {
    OlefileCheck c;
    const ProcessResult p =
        RunProcess({"/usr/bin/python3", std::string(TARQ_SOURCE_DIR) + "/tests/support/olefile_check.py", path});
    if (!p.started) {
        c.error = "/usr/bin/python3 could not be run";
        return c;
    }
    std::string jsonError;
    c.listing = JsonValue::Parse(p.out, &jsonError);
    if (c.listing.IsNull()) {
        c.error = "olefile check printed no JSON (exit " + std::to_string(p.exitCode) + "): " + p.err + p.out;
        return c;
    }
    // Both the exit code and the JSON's own verdict must agree for ok.
    c.ok = p.exitCode == 0 && c.listing["ok"].AsBool();
    if (!c.ok) c.error = c.listing["error"].AsString();
    return c;
}

SevenZipCheck CheckWith7zz(const std::string& path) {
    SevenZipCheck c;
    const ProcessResult p = RunProcess({"7zz", "t", path});
    c.exitCode = p.exitCode;
    c.output = p.out + p.err;
    // Passing needs the process to start, exit 0 and print the success phrase.
    c.ok = p.started && p.exitCode == 0 && p.out.find("Everything is Ok") != std::string::npos;
    return c;
}

bool ReadFileBytes(const std::string& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Unlike ReadCfbStreams, each chain here must end exactly after its size and may not share a
// sector with another chain.
std::string CheckCfbChains(const Bytes& file) {
    CfbLayout layout;
    std::vector<CfbDirectoryEntry> entries;
    std::string error;
    if (!ReadCfbLayout(file, layout, error) || !ReadCfbDirectory(file, entries, error)) return error + "\n";
    if (entries.empty()) return "no directory entries\n";
    const uint32_t size = layout.sectorSize;
    std::vector<uint32_t> fat;
    for (size_t at : layout.fatEntryOffsets) fat.push_back(U32At(file, at));
    // Counts whole sectors after the header: a 2560-byte file with 512-byte sectors has sectors 0
    // to 3, and a partial trailing sector is not counted.
    const size_t sectorsInFile = file.size() / size - 1;
    std::string problems;
    // Follows `table` from `start` for the sectors `length` bytes take, marking them in `used`;
    // the sectors in order, or empty after noting why the chain is wrong.
    auto walk = [&](const std::string& what, const std::vector<uint32_t>& table, std::vector<bool>& used, size_t limit,
                    uint32_t start, uint64_t length, uint32_t unit) {
        std::vector<uint32_t> sectors;
        // Rounds up: length 1000 in 512-byte units needs 2 sectors; length 0 needs none, so start
        // itself must be the end marker.
        const uint64_t count = (length + unit - 1) / unit;
        uint32_t s = start;
        for (uint64_t i = 0; i < count; ++i) {
            if (s >= table.size() || s >= limit) {
                problems += what + ": the chain leaves the file at its sector " + std::to_string(i) + "\n";
                return std::vector<uint32_t>();
            }
            // used persists across every walk over the same table, so the second chain to reach a
            // sector reports it.
            if (used[s]) {
                problems += what + ": sector " + std::to_string(s) + " belongs to another chain too\n";
                return std::vector<uint32_t>();
            }
            used[s] = true;
            sectors.push_back(s);
            s = table[s];
        }
        if (s != kEndOfChain) {
            problems += what + ": the chain does not end after the " + std::to_string(count) + " sectors of its size\n";
            return std::vector<uint32_t>();
        }
        return sectors;
    };
    // One map serves the mini FAT, the mini stream and every large stream, since all of them draw
    // on regular sectors.
    std::vector<bool> used(fat.size(), false);
    const uint64_t miniFatLength = static_cast<uint64_t>(U32At(file, 0x40)) * size;
    const std::vector<uint32_t> miniFatSectors =
        walk("the mini FAT", fat, used, sectorsInFile, U32At(file, 0x3C), miniFatLength, size);
    const std::vector<uint32_t> miniStreamSectors =
        walk("the mini stream", fat, used, sectorsInFile, entries[0].start, entries[0].size, size);
    std::vector<uint32_t> miniFat;
    for (uint32_t s : miniFatSectors)
        for (uint32_t i = 0; i < size; i += 4) miniFat.push_back(U32At(file, static_cast<size_t>(s + 1) * size + i));
    std::vector<bool> miniUsed(miniFat.size(), false);
    // Mini sector numbers are bounded by the mini stream's size: 200 bytes give 3 whole 64-byte
    // mini sectors.
    const size_t miniSectors = entries[0].size / 64;
    const uint32_t cutoff = U32At(file, 0x38);
    for (const CfbDirectoryEntry& e : entries) {
        if (e.type != 2) continue;
        const std::string what = "stream \"" + Printable(e.name) + "\"";
        if (e.size < cutoff) walk(what, miniFat, miniUsed, miniSectors, e.start, e.size, 64);
        else walk(what, fat, used, sectorsInFile, e.start, e.size, size);
    }
    return problems;
}

// When the directory cannot be read only that error is returned; otherwise chain problems come
// before order problems.
std::string CompoundFileProblems(const Bytes& file) {
    std::vector<CfbDirectoryEntry> entries;
    std::string error;
    if (!ReadCfbDirectory(file, entries, error)) return "directory: " + error + "\n";
    return CheckCfbChains(file) + CheckDirectoryOrder(entries);
}

std::string CompoundFileProblems(const std::string& path) {
    KeepForOutsideReaders(path);
    Bytes bytes;
    if (!ReadFileBytes(path, bytes)) return "cannot read " + path + "\n";
    return CompoundFileProblems(bytes);
}

// Both readers always run, so one report shows every outside reader that rejects the file.
std::string OutsideReaderProblems(const std::string& path) {
    std::string problems;
    const OlefileCheck ole = CheckWithOlefile(path);
    if (!ole.ok) problems += "olefile: " + ole.error + "\n";
    const SevenZipCheck sz = CheckWith7zz(path);
    if (!sz.ok) problems += "7zz t (exit " + std::to_string(sz.exitCode) + "): " + sz.output + "\n";
    return problems;
}

// Does nothing unless the variable names a non-empty folder; the copy is named suite.test.N.fla.
void KeepForOutsideReaders(const std::string& path) {
    const char* folder = std::getenv(kOutsideReaderFolderVariable);
    if (!folder || !*folder) return;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string name = "fla";
    if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
        name = std::string(test->test_suite_name()) + "." + test->name();
    }
    // Keeps the whole name a single path component inside the folder.
    std::replace(name.begin(), name.end(), '/', '_');
    // A copy, not a link: tests go on to overwrite or damage their FLAs in place.
    for (int n = 1;; ++n) {
        const std::filesystem::path to = std::filesystem::path(folder) / (name + "." + std::to_string(n) + ".fla");
        // Takes the first N from 1 that is not yet used, so repeated calls in one test keep every
        // copy.
        if (std::filesystem::exists(to, ec)) continue;
        if (!std::filesystem::copy_file(path, to, ec)) ADD_FAILURE() << "cannot keep " << path << " for the outside readers: " << ec.message();
        return;
    }
}

}  // namespace tarq::test
