#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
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
constexpr size_t kOutputBuffer = 256 * 1024;

}  // namespace

StorageStatus CompoundStorage::WriteFlaFile(const std::string& flaPath, const ContentsStream& contents) {
    StorageStatus status;
    if (!m_bStarted) status = StorageStatus::Fail("the storage is not open");
    else if (!m_broken.empty()) status = StorageStatus::Fail("a stream could not be stored: " + m_broken);

    if (status) {
        // A replaced FLA keeps its permission bits (a read-only file stays read-only); a new one
        // gets what the umask leaves of 0666, as any new file.
        AtomicOutput output;
        if (!output.Open(flaPath, 0666, AtomicOutput::Mode::KeepOlder)) {
            status = StorageStatus::Fail(output.Error());
        } else {
            // The file leaves in large writes; a failure to get the buffer keeps stdio's own.
            std::vector<char> outBuffer;
            try {
                outBuffer.resize(kOutputBuffer);
                std::setvbuf(output.File(), outBuffer.data(), _IOFBF, outBuffer.size());
            } catch (const std::bad_alloc&) {
            }
            status = Assemble(output.File(), contents);
            if (status && !output.Commit()) status = StorageStatus::Fail(output.Error());
            // The stream must be gone before the buffer it uses.
            output.Abandon();
        }
    }
    Discard();
    // Never relative names: without a work folder there is nothing of ours to delete.
    if (!m_workFolder.empty()) {
        for (const char* name : {kDeletedDigit0, kDeletedDigit1, kDeletedDigit2, kDeletedDigit3}) {
            ::unlink(PathIn(m_workFolder, name).c_str());
        }
    }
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
        // Each directory file in one read: the entries lie side by side in `stored`.
        if (!GetAt(m_fpMediaDir, stored.data(), mediaLength, 0, "the stored directory entries") ||
            !GetAt(m_fpSymbolDir, stored.data() + mediaCount, symbolLength, 0, "the stored directory entries")) {
            return StorageStatus::Fail("cannot read the stored directory entries");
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

    if (contents.m_nContentsPages == 0) return StorageStatus::Fail("\"Contents\" was not begun");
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
