#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "fla/compound_file.h"
#include "fla/compound_file_io.h"
#include "fla/contents_stream.h"
#include "fla/directory_tree.h"
#include "platform/atomic_output.h"
#include "swf/temp_files.h"

namespace tarq {

using namespace cfb_io;

namespace {

// The root storage's class id that the authoring tool gives its documents.
constexpr uint8_t kRootClsid[16] = {0x70, 0xAA, 0x7C, 0x59, 0xAA, 0x72, 0xCF, 0x11,
                                    0x83, 0x1E, 0x52, 0x41, 0x53, 0x48, 0x00, 0x00};
constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

}  // namespace

// Where everything goes, in sectors (the header is not counted: sector 0 is the file's second
// 512 bytes). The front holds the header, two unused sectors, the directory from sector 2, the
// FAT and the DIFAT; the large streams follow it from the first data sector, then the mini
// FAT, the mini stream and "Contents".
struct CompoundStorage::Layout {
    uint32_t mediaCount = 0;
    uint32_t symbolCount = 0;
    uint64_t entries = 0;      // directory entries in use
    uint64_t dirSectors = 0;
    uint64_t fatStart = 0;     // first FAT sector, right after the directory
    uint64_t fatSectors = 0;   // K
    uint64_t difatSectors = 0; // X
    uint64_t dataSectors = 0;  // the large streams
    uint64_t miniFatSectors = 0;
    uint64_t miniSectors = 0;  // the mini stream, in whole sectors
    uint64_t contentsSectors = 0;
    uint64_t total = 0;        // every sector after the header
    uint64_t miniFatStart = 0;
    uint64_t sectorBytes = 0;  // the large streams' bytes, at the new file's start until moved
    uint64_t miniBytes = 0;    // "c.g12", padded to whole sectors
    bool miniUsed = false;

    uint64_t FrontBytes() const { return (1 + fatStart + fatSectors + difatSectors) * kSectorSize; }
};

StorageStatus CompoundStorage::WriteFlaFile(const ContentsStream& contents) {
    StorageStatus status;
    if (!m_bStarted) status = StorageStatus::Fail("the storage is not open");
    else if (!m_broken.empty()) status = StorageStatus::Fail("a stream could not be stored: " + m_broken);
    // The part files are read from here on: what the stores gathered goes to them first.
    if (status) status = WriteGatheredBytes();
    // Every write of the assembly and the commit goes to the new FLA.
    if (status) status = NoteTargetFailure(Assemble(contents));
    if (status && !m_output.Commit()) status = NoteTargetFailure(StorageStatus::Fail(m_output.Error(), m_output.ErrorCode()));
    Discard();
    return status;
}

StorageStatus CompoundStorage::Assemble(const ContentsStream& contents) {
    if (!m_bPageStored) return StorageStatus::Fail("\"Page 1\" was not stored");
    Layout layout;
    layout.mediaCount = m_wNextMediaNumber == 0 ? 0xFFFF : m_wNextMediaNumber - 1u;
    layout.symbolCount = m_wNextSymbolNumber == 0 ? 0xFFFF : m_wNextSymbolNumber - 1u;
    std::vector<DirEntryBytes> stored;
    if (auto s = ReadStoredDirEntries(layout.mediaCount, layout.symbolCount, stored); !s) return s;
    if (auto s = CheckStoredSectors(layout.sectorBytes); !s) return s;
    if (auto s = PlanLayout(contents, 3ull + layout.mediaCount + layout.symbolCount, layout); !s) return s;
    // The large streams were stored from the file's start, before the front's size was known:
    // they move up behind it, within the file, and the front is written where they began.
    if (auto s = MoveForward(m_fpSectorStreams, 0, layout.FrontBytes(), layout.sectorBytes, "sector streams"); !s) {
        return s;
    }
    if (auto s = WriteFront(layout, BuildDirectory(layout, std::move(stored))); !s) return s;
    return WriteBack(layout, contents);
}

// The directory entries of the media and symbol streams, as StoreStream wrote them.
StorageStatus CompoundStorage::ReadStoredDirEntries(uint32_t mediaCount, uint32_t symbolCount,
                                                    std::vector<DirEntryBytes>& out) {
    out.assign(uint64_t{mediaCount} + symbolCount, DirEntryBytes{});
    uint64_t mediaLength = 0, symbolLength = 0;
    if (auto s = FileLength(m_fpMediaDir, mediaLength); !s) return s;
    if (auto s = FileLength(m_fpSymbolDir, symbolLength); !s) return s;
    if (mediaLength != uint64_t{mediaCount} * kDirEntrySize || symbolLength != uint64_t{symbolCount} * kDirEntrySize) {
        return StorageStatus::Fail("the stream counters do not match the stored directory entries");
    }
    // Each directory file in one read: the entries lie side by side in `out`.
    if (!GetAt(m_fpMediaDir, out.data(), mediaLength, 0, "the stored directory entries") ||
        !GetAt(m_fpSymbolDir, out.data() + mediaCount, symbolLength, 0, "the stored directory entries")) {
        return StorageStatus::Fail("cannot read the stored directory entries");
    }
    return {};
}

// The large streams must tile the start of the new file exactly, in storage order.
StorageStatus CompoundStorage::CheckStoredSectors(uint64_t& sectorBytes) {
    if (auto s = FileLength(m_fpSectorStreams, sectorBytes); !s) return s;
    uint64_t expect = 0;
    for (const StoredStream& st : m_pStoredStreams) {
        if (!st.inSectors) continue;
        if (st.start != expect) return StorageStatus::Fail("the stored streams do not follow each other in the sector file");
        expect += st.units;
    }
    if (expect != m_nSectorUnits || sectorBytes != expect * kSectorSize) {
        return StorageStatus::Fail("the stored sectors do not add up to the sector file");
    }
    return {};
}

// Counts the sectors of every part and sets the assembly bookkeeping: the FAT covers itself,
// so its count K is the smallest that maps every sector including its own and the DIFAT's.
StorageStatus CompoundStorage::PlanLayout(const ContentsStream& contents, uint64_t directoryEntries, Layout& layout) {
    layout.miniUsed = m_nMiniUnits > 0;
    m_nMiniStreamSize = m_nMiniUnits * kMiniSectorSize;
    if (auto s = PadTo512(m_fpMiniStream); !s) return s;
    if (auto s = FileLength(m_fpMiniStream, layout.miniBytes); !s) return s;
    if (layout.miniBytes % kSectorSize != 0 || layout.miniBytes < m_nMiniStreamSize) {
        return StorageStatus::Fail("mini stream file out of step");
    }
    if (contents.m_nContentsPages == 0) return StorageStatus::Fail("\"Contents\" was not begun");
    const uint64_t contentsSize = contents.Size();
    if (contentsSize > kMaxStreamSize) return StorageStatus::Fail("\"Contents\" exceeds the 2 GiB limit of the file format");
    m_nContentsSize = static_cast<uint32_t>(contentsSize);

    layout.entries = directoryEntries;
    layout.dirSectors = (directoryEntries + 3) / 4;
    layout.fatStart = 2 + layout.dirSectors;
    layout.dataSectors = m_nSectorUnits;
    layout.miniFatSectors = layout.miniUsed ? m_apMiniFatTables.size() : 0;
    layout.miniSectors = layout.miniUsed ? layout.miniBytes / kSectorSize : 0;
    layout.contentsSectors = UnitsOf(contentsSize, kSectorSize);
    const uint64_t n = layout.fatStart + layout.dataSectors + layout.miniFatSectors + layout.miniSectors + layout.contentsSectors;
    uint64_t k = 1, x = 0;
    for (;; ++k) {
        x = k > kHeaderDifatSlots ? (k - kHeaderDifatSlots + 126) / 127 : 0;
        if (128 * k >= n + k + x) break;
    }
    layout.fatSectors = k;
    layout.difatSectors = x;
    layout.total = n + k + x;
    if (layout.total - 1 > kMaxRegularSector) return StorageStatus::Fail("the file would pass the largest sector number");

    m_nFirstDataSector = static_cast<uint32_t>(layout.fatStart + k + x);
    layout.miniFatStart = m_nFirstDataSector + layout.dataSectors;
    m_nFirstMiniFatSector = layout.miniUsed ? static_cast<uint32_t>(layout.miniFatStart) : kEndOfChain;
    m_nMiniStreamStart = layout.miniUsed ? static_cast<uint32_t>(layout.miniFatStart + layout.miniFatSectors) : kEndOfChain;
    m_nContentsStart = layout.contentsSectors
                           ? static_cast<uint32_t>(layout.miniFatStart + layout.miniFatSectors + layout.miniSectors)
                           : kEndOfChain;
    return {};
}

std::vector<uint32_t> CompoundStorage::BuildFat(const Layout& layout) const {
    std::vector<uint32_t> fat(layout.fatSectors * 128, kFreeSector);
    auto chain = [&fat](uint64_t first, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i) fat[first + i] = i + 1 == count ? kEndOfChain : static_cast<uint32_t>(first + i + 1);
    };
    chain(2, layout.dirSectors);
    for (uint64_t i = 0; i < layout.fatSectors; ++i) fat[layout.fatStart + i] = kFatSectorMark;
    for (uint64_t i = 0; i < layout.difatSectors; ++i) fat[layout.fatStart + layout.fatSectors + i] = kDifatSectorMark;
    for (const StoredStream& st : m_pStoredStreams) {
        if (st.inSectors) chain(m_nFirstDataSector + uint64_t{st.start}, st.units);
    }
    chain(layout.miniFatStart, layout.miniFatSectors);
    chain(layout.miniFatStart + layout.miniFatSectors, layout.miniSectors);
    chain(layout.miniFatStart + layout.miniFatSectors + layout.miniSectors, layout.contentsSectors);
    return fat;
}

// The whole directory in file order: the root, "Contents", "Page 1", the stored entries with
// their large streams' starts made absolute, linked as a red-black tree, and unused entries
// up to a whole sector.
std::vector<CompoundStorage::DirEntryBytes> CompoundStorage::BuildDirectory(const Layout& layout,
                                                                            std::vector<DirEntryBytes> stored) const {
    std::vector<std::string> names;
    names.reserve(layout.entries);
    names.push_back("Root Entry");
    names.push_back("Contents");
    names.push_back("Page 1");
    for (uint32_t i = 1; i <= layout.mediaCount; ++i) names.push_back(MakeMediaName(static_cast<uint16_t>(i)));
    for (uint32_t i = 1; i <= layout.symbolCount; ++i) names.push_back(MakeSymbolName(static_cast<uint16_t>(i)));
    const DirectoryTree tree = BuildDirectoryTree(names, 1);

    auto placedStart = [this](uint32_t start, uint32_t size) {
        return size >= kMiniStreamCutoff ? start + m_nFirstDataSector : start;
    };
    std::vector<DirEntryBytes> directory;
    directory.reserve(layout.dirSectors * 4);
    DirEntry root = MakeDirEntry("Root Entry", kTypeRoot, m_nMiniStreamStart, layout.miniUsed ? m_nMiniStreamSize : 0);
    root[67] = kDirRed;
    Put32(&root[76], tree.root);
    std::memcpy(&root[80], kRootClsid, sizeof kRootClsid);
    directory.push_back(root);
    directory.push_back(MakeDirEntry("Contents", kTypeStream, m_nContentsStart, m_nContentsSize));
    directory.push_back(MakeDirEntry("Page 1", kTypeStream,
                                     m_nPageStreamSize ? placedStart(m_nPageStreamStart, m_nPageStreamSize) : kEndOfChain,
                                     m_nPageStreamSize));
    for (DirEntryBytes& e : stored) {
        const uint32_t size = Get32(&e[120]);
        if (size > 0) Put32(&e[116], placedStart(Get32(&e[116]), size));
        directory.push_back(e);
    }
    for (size_t i = 1; i < directory.size(); ++i) {
        directory[i][67] = tree.colour[i];
        Put32(&directory[i][68], tree.left[i]);
        Put32(&directory[i][72], tree.right[i]);
    }
    while (directory.size() < layout.dirSectors * 4) directory.push_back(UnusedDirEntry());
    return directory;
}

namespace {

StorageStatus PutValues(std::FILE* out, const uint32_t* values, size_t count, const char* what) {
    std::vector<uint8_t> bytes(count * 4);
    for (size_t i = 0; i < count; ++i) Put32(&bytes[4 * i], values[i]);
    return WriteAll(out, bytes.data(), bytes.size(), what);
}

}  // namespace

// The header, the two unused sectors, the directory, the FAT and the DIFAT, from the file's
// start up to the first data sector.
StorageStatus CompoundStorage::WriteFront(const Layout& layout, const std::vector<DirEntryBytes>& directory) {
    const uint64_t k = layout.fatSectors;
    const uint64_t x = layout.difatSectors;
    const uint64_t f0 = layout.fatStart;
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
    Put32(&header[0x40], static_cast<uint32_t>(layout.miniFatSectors));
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

    std::FILE* out = m_fpSectorStreams;
    if (fseeko(out, 0, SEEK_SET) != 0) return StorageStatus::Fail("cannot seek in the new file: " + Errno());
    if (auto s = WriteAll(out, header.data(), header.size(), "header"); !s) return s;
    if (auto s = WriteAll(out, unused0.data(), unused0.size(), "header"); !s) return s;
    if (auto s = WriteAll(out, unused1.data(), sizeof unused1, "header"); !s) return s;
    if (auto s = WriteAll(out, directory.data(), directory.size() * kDirEntrySize, "directory"); !s) return s;
    const std::vector<uint32_t> fat = BuildFat(layout);
    if (auto s = PutValues(out, fat.data(), fat.size(), "FAT"); !s) return s;
    if (auto s = PutValues(out, difat.data(), difat.size(), "DIFAT"); !s) return s;
    const off_t end = ftello(out);
    if (end < 0 || static_cast<uint64_t>(end) != layout.FrontBytes()) {
        return StorageStatus::Fail("the front of the new file does not have its computed length");
    }
    return {};
}

// Behind the large streams: the mini FAT and the mini stream when a mini sector is used, then
// the "Contents" pages.
StorageStatus CompoundStorage::WriteBack(const Layout& layout, const ContentsStream& contents) {
    std::FILE* out = m_fpSectorStreams;
    if (fseeko(out, static_cast<off_t>(layout.FrontBytes() + layout.sectorBytes), SEEK_SET) != 0) {
        return StorageStatus::Fail("cannot seek in the new file: " + Errno());
    }
    if (layout.miniUsed) {
        for (const auto& table : m_apMiniFatTables) {
            if (auto s = PutValues(out, table.data(), table.size(), "mini FAT"); !s) return s;
        }
        if (auto s = CopyFile(m_fpMiniStream, out, layout.miniBytes, "mini stream"); !s) return s;
    }
    // An exactly full last page leaves an empty page behind; it holds no byte of the stream.
    for (uint64_t i = 0; i < layout.contentsSectors; ++i) {
        if (auto s = WriteAll(out, contents.m_apContentsPages[i].data(), kSectorSize, "Contents"); !s) return s;
    }
    const off_t end = ftello(out);
    if (end < 0 || static_cast<uint64_t>(end) != (layout.total + 1) * kSectorSize) {
        return StorageStatus::Fail("the assembled file does not have its computed length");
    }
    return {};
}

}  // namespace tarq
