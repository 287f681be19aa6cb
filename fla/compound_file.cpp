#include "fla/compound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fla/contents_stream.h"
#include "fla/directory_tree.h"

namespace tarq {
namespace {

constexpr size_t kCopyChunk = 64 * 1024;
constexpr uint8_t kTypeStream = 2;
constexpr uint8_t kTypeRoot = 5;
constexpr uint8_t kRootClsid[16] = {0x70, 0xAA, 0x7C, 0x59, 0xAA, 0x72, 0xCF, 0x11,
                                    0x83, 0x1E, 0x52, 0x41, 0x53, 0x48, 0x00, 0x00};
constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

using Sector = std::array<uint8_t, kSectorSize>;
using DirEntry = std::array<uint8_t, kDirEntrySize>;

void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

std::string Errno() { return std::strerror(errno); }

std::string PathIn(const std::string& folder, const char* name) { return folder + "/" + name; }

DirEntry MakeDirEntry(const std::string& name, uint8_t type, uint32_t start, uint32_t size) {
    DirEntry e{};
    for (size_t i = 0; i < name.size() && i < 31; ++i) e[2 * i] = static_cast<uint8_t>(name[i]);
    Put16(&e[64], static_cast<uint32_t>(2 * std::min<size_t>(name.size(), 31) + 2));
    e[66] = type;
    e[67] = kDirBlack;
    Put32(&e[68], kNoSibling);
    Put32(&e[72], kNoSibling);
    Put32(&e[76], kNoSibling);
    Put32(&e[116], start);
    Put32(&e[120], size);
    return e;
}

DirEntry UnusedDirEntry() {
    DirEntry e{};
    Put32(&e[68], kNoSibling);
    Put32(&e[72], kNoSibling);
    Put32(&e[76], kNoSibling);
    return e;
}

StorageStatus FileLength(std::FILE* f, uint64_t& length) {
    if (std::fflush(f) != 0 || fseeko(f, 0, SEEK_END) != 0) return StorageStatus::Fail("cannot seek: " + Errno());
    const off_t end = ftello(f);
    if (end < 0) return StorageStatus::Fail("cannot tell position: " + Errno());
    length = static_cast<uint64_t>(end);
    return {};
}

StorageStatus WriteAll(std::FILE* f, const void* data, size_t n, const char* what) {
    if (n != 0 && std::fwrite(data, 1, n, f) != n) return StorageStatus::Fail(std::string("cannot write ") + what + ": " + Errno());
    return {};
}

StorageStatus WriteZeros(std::FILE* f, uint64_t n) {
    static const uint8_t zeros[kSectorSize] = {};
    while (n > 0) {
        const size_t part = static_cast<size_t>(std::min<uint64_t>(n, sizeof zeros));
        if (auto s = WriteAll(f, zeros, part, "padding"); !s) return s;
        n -= part;
    }
    return {};
}

// Copies exactly `bytes` bytes from the start of `from` to the current end of `to`.
StorageStatus CopyFile(std::FILE* from, std::FILE* to, uint64_t bytes, const char* what) {
    if (fseeko(from, 0, SEEK_SET) != 0) return StorageStatus::Fail(std::string("cannot rewind ") + what + ": " + Errno());
    std::vector<uint8_t> buffer(kCopyChunk);
    while (bytes > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(bytes, buffer.size()));
        const size_t got = std::fread(buffer.data(), 1, want, from);
        if (got != want) {
            return StorageStatus::Fail(std::string("cannot read ") + what +
                                       (std::ferror(from) ? ": " + Errno() : std::string(": file ends early")));
        }
        if (auto s = WriteAll(to, buffer.data(), got, what); !s) return s;
        bytes -= got;
    }
    return {};
}

uint32_t UnitsOf(uint64_t size, uint32_t unit) { return static_cast<uint32_t>((size + unit - 1) / unit); }

}  // namespace

std::string MakeLevelName(uint16_t n) { return "Level " + std::to_string(n); }
std::string MakeMediaName(uint16_t n) { return "Media " + std::to_string(n); }
std::string MakeSymbolName(uint16_t n) { return "Symbol " + std::to_string(n); }

void RemoveTempFiles(const std::string& workFolder) {
    static const char* const kNames[] = {
        "a.g12", "b.g12", "b.g13", "c.g12", "0", "1", "2", "3", "ClassLess.tmp", "sp.tmp", "butt",
        "sp.tmp", "spA.tmp", "EvS.tmp", "m.g77", "huio", "bmp.tmp.gz", "tmp.tmp", "chimp.g__.gz",
        "JpgA.tmp", "tmp.bmp", "m.g12", "m.g13", "m.g14", "m.g15", "tmp.swf", "Circ.tmp",
        "Progress", "tmp.wav", "chimp_.jpg", "chimp.jpg"};
    // Relative names would hit whatever folder happens to be current.
    if (workFolder.empty()) return;
    for (const char* name : kNames) ::unlink(PathIn(workFolder, name).c_str());
}

CompoundStorage::~CompoundStorage() { Discard(); }

void CompoundStorage::Discard() {
    std::FILE** files[] = {&m_fpSectorStreams, &m_fpMediaDir, &m_fpSymbolDir, &m_fpMiniStream};
    const char* names[] = {kSectorStreamFileName, kMediaDirectoryFileName, kSymbolDirectoryFileName,
                           kMiniStreamFileName};
    for (size_t i = 0; i < 4; ++i) {
        if (*files[i] == nullptr) continue;
        std::fclose(*files[i]);
        *files[i] = nullptr;
        ::unlink(PathIn(m_workFolder, names[i]).c_str());
    }
    m_bStarted = false;
}

StorageStatus CompoundStorage::Begin(const std::string& workFolder) {
    Discard();
    if (workFolder.empty()) return StorageStatus::Fail("no work folder");
    m_workFolder = workFolder;
    std::FILE** files[] = {&m_fpSectorStreams, &m_fpMediaDir, &m_fpSymbolDir, &m_fpMiniStream};
    const char* names[] = {kSectorStreamFileName, kMediaDirectoryFileName, kSymbolDirectoryFileName,
                           kMiniStreamFileName};
    for (size_t i = 0; i < 4; ++i) {
        *files[i] = std::fopen(PathIn(workFolder, names[i]).c_str(), "wb+");
        if (*files[i] == nullptr) {
            const std::string why = "cannot create " + PathIn(workFolder, names[i]) + ": " + Errno();
            Discard();
            return StorageStatus::Fail(why);
        }
    }
    m_wNextMediaNumber = 1;
    m_wNextSymbolNumber = 1;
    m_pStoredStreams.clear();
    m_nPageStreamStart = kEndOfChain;
    m_nPageStreamSize = 0;
    m_apMiniFatTables.assign(1, {});
    m_apMiniFatTables[0].fill(kFreeSector);
    m_nMiniFatIndex = 0;
    m_nFirstMiniFatSector = kEndOfChain;
    m_nMiniStreamSize = 0;
    m_nMiniStreamStart = kEndOfChain;
    m_nContentsStart = kEndOfChain;
    m_nContentsSize = 0;
    m_nFirstDataSector = 0;
    m_nSectorUnits = 0;
    m_nMiniUnits = 0;
    m_bPageStored = false;
    m_broken.clear();
    m_bStarted = true;
    return {};
}

StorageStatus CompoundStorage::PadTo512(std::FILE* file) {
    uint64_t length = 0;
    if (auto s = FileLength(file, length); !s) return s;
    return WriteZeros(file, (kSectorSize - length % kSectorSize) % kSectorSize);
}

StorageStatus CompoundStorage::PadTo64(std::FILE* file) {
    uint64_t length = 0;
    if (auto s = FileLength(file, length); !s) return s;
    return WriteZeros(file, (kMiniSectorSize - length % kMiniSectorSize) % kMiniSectorSize);
}

void CompoundStorage::AppendMiniFatChain(uint32_t firstUnit, uint32_t units) {
    for (uint32_t k = 0; k < units; ++k) {
        m_apMiniFatTables.back()[m_nMiniFatIndex] = k + 1 == units ? kEndOfChain : firstUnit + k + 1;
        if (++m_nMiniFatIndex == kMiniFatTableEntries) {
            m_apMiniFatTables.emplace_back().fill(kFreeSector);
            m_nMiniFatIndex = 0;
        }
    }
}

StorageStatus CompoundStorage::WriteMediaDirEntry(uint16_t number, uint32_t size, uint32_t start) {
    const DirEntry e = MakeDirEntry(MakeMediaName(number), kTypeStream, start, size);
    if (fseeko(m_fpMediaDir, 0, SEEK_END) != 0) return StorageStatus::Fail("cannot seek media directory: " + Errno());
    return WriteAll(m_fpMediaDir, e.data(), e.size(), "media directory");
}

StorageStatus CompoundStorage::WriteSymbolDirEntry(uint16_t number, uint32_t size, uint32_t start) {
    const DirEntry e = MakeDirEntry(MakeSymbolName(number), kTypeStream, start, size);
    if (fseeko(m_fpSymbolDir, 0, SEEK_END) != 0) return StorageStatus::Fail("cannot seek symbol directory: " + Errno());
    return WriteAll(m_fpSymbolDir, e.data(), e.size(), "symbol directory");
}

StoreResult CompoundStorage::StoreStream(StreamKind kind, std::FILE* staged) {
    if (staged == nullptr) return {StorageStatus::Fail("no staged stream"), kEndOfChain, 0};
    if (std::ferror(staged)) return {StorageStatus::Fail("the staged stream had a read or write error"), kEndOfChain, 0};
    if (std::fflush(staged) != 0) {
        return {StorageStatus::Fail("the staged stream cannot be flushed: " + Errno()), kEndOfChain, 0};
    }
    uint64_t size = 0;
    if (auto s = FileLength(staged, size); !s) return {s, kEndOfChain, 0};
    return Store(kind, staged, {}, size);
}

StoreResult CompoundStorage::StoreStream(StreamKind kind, std::span<const uint8_t> bytes) {
    return Store(kind, nullptr, bytes, bytes.size());
}

StoreResult CompoundStorage::Store(StreamKind kind, std::FILE* staged, std::span<const uint8_t> bytes, uint64_t size) {
    auto fail = [](std::string why) { return StoreResult{StorageStatus::Fail(std::move(why)), kEndOfChain, 0}; };
    if (!m_bStarted) return fail("the storage is not open");
    if (!m_broken.empty()) return fail("the storage is unusable after an earlier failure: " + m_broken);
    if (kind == StreamKind::Media && m_wNextMediaNumber == 0) return fail("no \"Media N\" number is left (65535 used)");
    if (kind == StreamKind::Symbol && m_wNextSymbolNumber == 0) return fail("no \"Symbol N\" number is left (65535 used)");
    if (kind == StreamKind::Page && m_bPageStored) return fail("\"Page 1\" is already stored");
    if (size > kMaxStreamSize) return fail("stream of " + std::to_string(size) + " bytes exceeds the 2 GiB limit of the file format");

    const bool inSectors = size >= kMiniStreamCutoff;
    const uint32_t unit = inSectors ? kSectorSize : kMiniSectorSize;
    const uint32_t units = UnitsOf(size, unit);
    uint32_t start = kEndOfChain;
    if (size > 0) {
        const uint64_t used = inSectors ? m_nSectorUnits : m_nMiniUnits;
        // Mini sectors are counted in the same 32-bit numbering as sectors.
        if (used + units > kMaxRegularSector) return fail("the file would pass the largest sector number");
        start = static_cast<uint32_t>(used);
        std::FILE* target = inSectors ? m_fpSectorStreams : m_fpMiniStream;
        StorageStatus s;
        if (fseeko(target, 0, SEEK_END) != 0) s = StorageStatus::Fail("cannot seek part file: " + Errno());
        if (s) {
            s = staged ? CopyFile(staged, target, size, "stream")
                       : WriteAll(target, bytes.data(), bytes.size(), "stream");
        }
        if (s) s = inSectors ? PadTo512(target) : PadTo64(target);
        if (s) {
            uint64_t length = 0;
            s = FileLength(target, length);
            if (s && length != (used + units) * unit) s = StorageStatus::Fail("part file length out of step");
        }
        if (!s) {
            m_broken = s.reason;
            return {s, kEndOfChain, 0};
        }
        if (inSectors) {
            m_nSectorUnits += units;
        } else {
            m_nMiniUnits += units;
            AppendMiniFatChain(start, units);
        }
    }
    StorageStatus s;
    if (kind == StreamKind::Media) s = WriteMediaDirEntry(m_wNextMediaNumber, static_cast<uint32_t>(size), start);
    if (kind == StreamKind::Symbol) s = WriteSymbolDirEntry(m_wNextSymbolNumber, static_cast<uint32_t>(size), start);
    if (!s) {
        m_broken = s.reason;
        return {s, kEndOfChain, 0};
    }
    if (kind == StreamKind::Page) {
        m_nPageStreamStart = start;
        m_nPageStreamSize = static_cast<uint32_t>(size);
        m_bPageStored = true;
    }
    m_pStoredStreams.push_back({kind, inSectors && size > 0, start, units, static_cast<uint32_t>(size)});
    return {{}, start, static_cast<uint32_t>(size)};
}

StorageStatus CompoundStorage::WriteFlaFile(const std::string& flaPath, const ContentsStream& contents) {
    StorageStatus status;
    if (!m_bStarted) status = StorageStatus::Fail("the storage is not open");
    else if (!m_broken.empty()) status = StorageStatus::Fail("a stream could not be stored: " + m_broken);

    std::string tempPath;
    if (status) {
        tempPath = flaPath + ".XXXXXX";
        const int fd = ::mkstemp(tempPath.data());
        if (fd < 0) {
            status = StorageStatus::Fail("cannot create " + flaPath + ": " + Errno());
            tempPath.clear();
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd, 0666 & ~mask);
            std::FILE* out = ::fdopen(fd, "wb");
            if (out == nullptr) {
                status = StorageStatus::Fail("cannot open " + tempPath + ": " + Errno());
                ::close(fd);
            } else {
                status = Assemble(out, contents);
                if (status && (std::fflush(out) != 0 || ::fsync(::fileno(out)) != 0)) {
                    status = StorageStatus::Fail("cannot write " + flaPath + ": " + Errno());
                }
                if (std::fclose(out) != 0 && status) status = StorageStatus::Fail("cannot close " + flaPath + ": " + Errno());
            }
            if (status && std::rename(tempPath.c_str(), flaPath.c_str()) != 0) {
                status = StorageStatus::Fail("cannot rename the new file to " + flaPath + ": " + Errno());
            }
            if (!status) ::unlink(tempPath.c_str());
        }
    }
    Discard();
    for (const char* name : {"0", "1", "2", "3"}) ::unlink(PathIn(m_workFolder, name).c_str());
    return status;
}

StorageStatus CompoundStorage::Assemble(std::FILE* out, const ContentsStream& contents) {
    if (!m_bPageStored) return StorageStatus::Fail("\"Page 1\" was not stored");
    const uint32_t mediaCount = m_wNextMediaNumber == 0 ? 0xFFFF : m_wNextMediaNumber - 1u;
    const uint32_t symbolCount = m_wNextSymbolNumber == 0 ? 0xFFFF : m_wNextSymbolNumber - 1u;

    // Directory entries of the media and symbol streams, as StoreStream wrote them.
    std::vector<DirEntry> stored(mediaCount + symbolCount);
    {
        uint64_t mediaLength = 0, symbolLength = 0;
        if (auto s = FileLength(m_fpMediaDir, mediaLength); !s) return s;
        if (auto s = FileLength(m_fpSymbolDir, symbolLength); !s) return s;
        if (mediaLength != uint64_t{mediaCount} * kDirEntrySize || symbolLength != uint64_t{symbolCount} * kDirEntrySize) {
            return StorageStatus::Fail("the stream counters do not match the stored directory entries");
        }
        for (uint32_t i = 0; i < stored.size(); ++i) {
            std::FILE* f = i < mediaCount ? m_fpMediaDir : m_fpSymbolDir;
            const uint32_t k = i < mediaCount ? i : i - mediaCount;
            if (fseeko(f, off_t{k} * kDirEntrySize, SEEK_SET) != 0 ||
                std::fread(stored[i].data(), 1, kDirEntrySize, f) != kDirEntrySize) {
                return StorageStatus::Fail("cannot read the stored directory entries");
            }
        }
    }

    // The large streams must tile "a.g12" exactly, in storage order.
    uint64_t sectorLength = 0;
    if (auto s = FileLength(m_fpSectorStreams, sectorLength); !s) return s;
    {
        uint64_t expect = 0;
        for (const StoredStream& st : m_pStoredStreams) {
            if (!st.inSectors) continue;
            if (st.start != expect) return StorageStatus::Fail("the stored streams do not follow each other in the sector file");
            expect += st.units;
        }
        if (expect != m_nSectorUnits || sectorLength != expect * kSectorSize) {
            return StorageStatus::Fail("the stored sectors do not add up to the sector file");
        }
    }

    const bool miniUsed = m_nMiniUnits > 0;
    m_nMiniStreamSize = m_nMiniUnits * kMiniSectorSize;
    if (auto s = PadTo512(m_fpMiniStream); !s) return s;
    uint64_t miniLength = 0;
    if (auto s = FileLength(m_fpMiniStream, miniLength); !s) return s;
    if (miniLength % kSectorSize != 0 || miniLength < m_nMiniStreamSize) return StorageStatus::Fail("mini stream file out of step");

    const uint64_t contentsSize = contents.Size();
    if (contentsSize > kMaxStreamSize) return StorageStatus::Fail("\"Contents\" exceeds the 2 GiB limit of the file format");
    m_nContentsSize = static_cast<uint32_t>(contentsSize);

    const uint64_t entries = 3ull + mediaCount + symbolCount;
    const uint64_t dirSectors = (entries + 3) / 4;
    const uint64_t f0 = 2 + dirSectors;
    const uint64_t a = m_nSectorUnits;
    const uint64_t t = miniUsed ? m_apMiniFatTables.size() : 0;
    const uint64_t c = miniUsed ? miniLength / kSectorSize : 0;
    const uint64_t p = UnitsOf(contentsSize, kSectorSize);
    const uint64_t n = f0 + a + t + c + p;
    uint64_t k = 1, x = 0;
    for (;; ++k) {
        x = k > kHeaderDifatSlots ? (k - kHeaderDifatSlots + 126) / 127 : 0;
        if (128 * k >= n + k + x) break;
    }
    const uint64_t total = n + k + x;
    if (total - 1 > kMaxRegularSector) return StorageStatus::Fail("the file would pass the largest sector number");

    m_nFirstDataSector = static_cast<uint32_t>(f0 + k + x);
    const uint64_t miniFatStart = m_nFirstDataSector + a;
    m_nFirstMiniFatSector = miniUsed ? static_cast<uint32_t>(miniFatStart) : kEndOfChain;
    m_nMiniStreamStart = miniUsed ? static_cast<uint32_t>(miniFatStart + t) : kEndOfChain;
    m_nContentsStart = p ? static_cast<uint32_t>(miniFatStart + t + c) : kEndOfChain;

    // FAT.
    std::vector<uint32_t> fat(k * 128, kFreeSector);
    auto chain = [&fat](uint64_t first, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i) fat[first + i] = i + 1 == count ? kEndOfChain : static_cast<uint32_t>(first + i + 1);
    };
    chain(2, dirSectors);
    for (uint64_t i = 0; i < k; ++i) fat[f0 + i] = kFatSectorMark;
    for (uint64_t i = 0; i < x; ++i) fat[f0 + k + i] = kDifatSectorMark;
    for (const StoredStream& st : m_pStoredStreams) {
        if (st.inSectors) chain(m_nFirstDataSector + uint64_t{st.start}, st.units);
    }
    chain(miniFatStart, t);
    chain(miniFatStart + t, c);
    chain(miniFatStart + t + c, p);

    // Directory.
    std::vector<std::string> names;
    names.reserve(entries);
    names.push_back("Root Entry");
    names.push_back("Contents");
    names.push_back("Page 1");
    for (uint32_t i = 1; i <= mediaCount; ++i) names.push_back(MakeMediaName(static_cast<uint16_t>(i)));
    for (uint32_t i = 1; i <= symbolCount; ++i) names.push_back(MakeSymbolName(static_cast<uint16_t>(i)));
    const DirectoryTree tree = BuildDirectoryTree(names, 1);

    auto placedStart = [this](uint32_t start, uint32_t size) {
        return size >= kMiniStreamCutoff ? start + m_nFirstDataSector : start;
    };
    std::vector<DirEntry> directory;
    directory.reserve(dirSectors * 4);
    DirEntry root = MakeDirEntry("Root Entry", kTypeRoot, m_nMiniStreamStart, miniUsed ? m_nMiniStreamSize : 0);
    root[67] = kDirRed;
    Put32(&root[76], tree.root);
    std::memcpy(&root[80], kRootClsid, sizeof kRootClsid);
    directory.push_back(root);
    directory.push_back(MakeDirEntry("Contents", kTypeStream, m_nContentsStart, m_nContentsSize));
    directory.push_back(MakeDirEntry("Page 1", kTypeStream,
                                     m_nPageStreamSize ? placedStart(m_nPageStreamStart, m_nPageStreamSize) : kEndOfChain,
                                     m_nPageStreamSize));
    for (uint32_t i = 0; i < stored.size(); ++i) {
        DirEntry e = stored[i];
        const uint32_t size = Get32(&e[120]);
        if (size > 0) Put32(&e[116], placedStart(Get32(&e[116]), size));
        directory.push_back(e);
    }
    for (size_t i = 1; i < directory.size(); ++i) {
        directory[i][67] = tree.colour[i];
        Put32(&directory[i][68], tree.left[i]);
        Put32(&directory[i][72], tree.right[i]);
    }
    while (directory.size() < dirSectors * 4) directory.push_back(UnusedDirEntry());

    // Header.
    Sector header;
    header.fill(0);
    std::memcpy(header.data(), kSignature, sizeof kSignature);
    Put16(&header[0x18], 0x003E);
    Put16(&header[0x1A], 3);
    Put16(&header[0x1C], 0xFFFE);
    Put16(&header[0x1E], 9);
    Put16(&header[0x20], 6);
    Put32(&header[0x2C], static_cast<uint32_t>(k));
    Put32(&header[0x30], 2);
    Put32(&header[0x38], kMiniStreamCutoff);
    Put32(&header[0x3C], m_nFirstMiniFatSector);
    Put32(&header[0x40], static_cast<uint32_t>(t));
    Put32(&header[0x44], x ? static_cast<uint32_t>(f0 + k) : kEndOfChain);
    Put32(&header[0x48], static_cast<uint32_t>(x));
    for (uint32_t i = 0; i < kHeaderDifatSlots; ++i) Put32(&header[0x4C + 4 * i], i < k ? static_cast<uint32_t>(f0 + i) : kFreeSector);

    // DIFAT sectors: FAT sector numbers beyond the header's 109, 127 per sector plus a link.
    std::vector<uint32_t> difat(x * 128, kFreeSector);
    for (uint64_t i = kHeaderDifatSlots; i < k; ++i) {
        const uint64_t j = i - kHeaderDifatSlots;
        difat[(j / 127) * 128 + j % 127] = static_cast<uint32_t>(f0 + i);
    }
    for (uint64_t s = 0; s < x; ++s) difat[s * 128 + 127] = s + 1 == x ? kEndOfChain : static_cast<uint32_t>(f0 + k + s + 1);

    Sector unused0;
    unused0.fill(0xFF);
    const uint8_t unusedHead[8] = {0xFD, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF};
    std::memcpy(unused0.data(), unusedHead, sizeof unusedHead);
    std::array<DirEntry, 4> unused1{};
    unused1[0] = MakeDirEntry("Root Entry", kTypeRoot, kEndOfChain, 0);
    unused1[0][67] = kDirRed;
    for (size_t i = 1; i < 4; ++i) unused1[i] = UnusedDirEntry();

    auto put32s = [out](const std::vector<uint32_t>& values, const char* what) {
        std::vector<uint8_t> bytes(values.size() * 4);
        for (size_t i = 0; i < values.size(); ++i) Put32(&bytes[4 * i], values[i]);
        return WriteAll(out, bytes.data(), bytes.size(), what);
    };
    if (auto s = WriteAll(out, header.data(), header.size(), "header"); !s) return s;
    if (auto s = WriteAll(out, unused0.data(), unused0.size(), "header"); !s) return s;
    if (auto s = WriteAll(out, unused1.data(), sizeof unused1, "header"); !s) return s;
    for (const DirEntry& e : directory) {
        if (auto s = WriteAll(out, e.data(), e.size(), "directory"); !s) return s;
    }
    if (auto s = put32s(fat, "FAT"); !s) return s;
    if (auto s = put32s(difat, "DIFAT"); !s) return s;
    if (auto s = CopyFile(m_fpSectorStreams, out, sectorLength, "sector streams"); !s) return s;
    if (miniUsed) {
        for (const auto& table : m_apMiniFatTables) {
            if (auto s = put32s(std::vector<uint32_t>(table.begin(), table.end()), "mini FAT"); !s) return s;
        }
        if (auto s = CopyFile(m_fpMiniStream, out, miniLength, "mini stream"); !s) return s;
    }
    // An exactly full last page leaves an empty page behind; it holds no byte of the stream.
    for (uint64_t i = 0; i < p; ++i) {
        if (auto s = WriteAll(out, contents.m_apContentsPages[i].data(), kSectorSize, "Contents"); !s) return s;
    }
    const off_t end = ftello(out);
    if (end < 0 || static_cast<uint64_t>(end) != (total + 1) * kSectorSize) {
        return StorageStatus::Fail("the assembled file does not have its computed length");
    }
    return {};
}

}  // namespace tarq
