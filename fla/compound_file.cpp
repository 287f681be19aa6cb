#include "fla/compound_file.h"

#include <unistd.h>

#include "fla/compound_file_io.h"
#include "swf/temp_files.h"

namespace tarq {

using namespace cfb_io;

std::string MakeLevelName(uint16_t n) { return "Level " + std::to_string(n); }
std::string MakeMediaName(uint16_t n) { return "Media " + std::to_string(n); }
std::string MakeSymbolName(uint16_t n) { return "Symbol " + std::to_string(n); }

void RemoveTempFiles(const std::string& workFolder) {
    static const char* const kNames[] = {
        kSectorStreamFile, kMediaDirectoryFile, kSymbolDirectoryFile, kMiniStreamFile, kDeletedDigit0,
        kDeletedDigit1, kDeletedDigit2, kDeletedDigit3, kClassLessSwf, kSpritePageStream, kButtonPageStream,
        kSpritePageStream, kSpriteActionLayer, kSpriteEventSoundLayer, kSpriteStreamSoundLayer, kDeletedHuio,
        kLosslessPixelDataGz, kInflatedScratch, kMergedBitmapPixelsGz, kAlphaPlane, kDecodedBitmap,
        kMainPageStream, kMainActionLayer, kMainStreamSoundLayer, kMainEventSoundLayer, kInflatedSwf,
        kDeletedCirc, kDeletedProgress, kWaveWrapped, kJpegWithoutPrefix, kJpegImage, kWrapperPageStream,
        // Names no conversion writes any more: removed here once instead of after every shape.
        kDeletedShp, kDeletedLine};
    // Relative names would hit whatever folder happens to be current.
    if (workFolder.empty()) return;
    for (const char* name : kNames) ::unlink(PathIn(workFolder, name).c_str());
}

CompoundStorage::~CompoundStorage() { Discard(); }

void CompoundStorage::Discard() {
    std::FILE** files[] = {&m_fpSectorStreams, &m_fpMediaDir, &m_fpSymbolDir, &m_fpMiniStream};
    const char* names[] = {kSectorStreamFile, kMediaDirectoryFile, kSymbolDirectoryFile, kMiniStreamFile};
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
    const char* names[] = {kSectorStreamFile, kMediaDirectoryFile, kSymbolDirectoryFile, kMiniStreamFile};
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
    m_nMediaDirBytes = 0;
    m_nSymbolDirBytes = 0;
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

void CompoundStorage::AppendMiniFatChain(uint32_t firstUnit, uint32_t units) {
    for (uint32_t k = 0; k < units; ++k) {
        m_apMiniFatTables.back()[m_nMiniFatIndex] = k + 1 == units ? kEndOfChain : firstUnit + k + 1;
        if (++m_nMiniFatIndex == kMiniFatTableEntries) {
            m_apMiniFatTables.emplace_back().fill(kFreeSector);
            m_nMiniFatIndex = 0;
        }
    }
}

namespace {

// Moves to `end`, where the file ends, unless the stream already stands there: a seek to the
// end asks the file for its size every time.
bool StandAtEnd(std::FILE* f, uint64_t end) {
    const off_t at = ftello(f);
    if (at >= 0 && static_cast<uint64_t>(at) == end) return true;
    return fseeko(f, 0, SEEK_END) == 0;
}

}  // namespace

StorageStatus CompoundStorage::WriteMediaDirEntry(uint16_t number, uint32_t size, uint32_t start) {
    const DirEntry e = MakeDirEntry(MakeMediaName(number), kTypeStream, start, size);
    if (!StandAtEnd(m_fpMediaDir, m_nMediaDirBytes)) return StorageStatus::Fail("cannot seek media directory: " + Errno());
    StorageStatus s = WriteAll(m_fpMediaDir, e.data(), e.size(), "media directory");
    if (s) m_nMediaDirBytes += e.size();
    return s;
}

StorageStatus CompoundStorage::WriteSymbolDirEntry(uint16_t number, uint32_t size, uint32_t start) {
    const DirEntry e = MakeDirEntry(MakeSymbolName(number), kTypeStream, start, size);
    if (!StandAtEnd(m_fpSymbolDir, m_nSymbolDirBytes)) return StorageStatus::Fail("cannot seek symbol directory: " + Errno());
    StorageStatus s = WriteAll(m_fpSymbolDir, e.data(), e.size(), "symbol directory");
    if (s) m_nSymbolDirBytes += e.size();
    return s;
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

StorageStatus CompoundStorage::ReadStoredStream(uint32_t start, uint32_t size, std::vector<uint8_t>& out) {
    out.clear();
    if (!m_bStarted) return StorageStatus::Fail("the storage is not open");
    if (size == 0) return {};
    const bool inSectors = size >= kMiniStreamCutoff;
    const uint64_t used = inSectors ? m_nSectorUnits : m_nMiniUnits;
    const uint32_t unit = inSectors ? kSectorSize : kMiniSectorSize;
    if (start >= used || UnitsOf(size, unit) > used - start) return StorageStatus::Fail("no stored stream there");
    std::FILE* part = inSectors ? m_fpSectorStreams : m_fpMiniStream;
    out.resize(size);
    if (fseeko(part, static_cast<off_t>(static_cast<uint64_t>(start) * unit), SEEK_SET) != 0 ||
        std::fread(out.data(), 1, size, part) != size) {
        out.clear();
        std::clearerr(part);
        fseeko(part, 0, SEEK_END);
        return StorageStatus::Fail("cannot read a stored stream back: " + Errno());
    }
    // Stores write where the part file ends, and a write may not follow a read unmoved.
    if (fseeko(part, 0, SEEK_END) != 0) return StorageStatus::Fail("cannot seek part file: " + Errno());
    return {};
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
        // The part file holds `used` whole units: the stream and its padding go behind them,
        // and the length is asked for once, when checked at the end.
        if (!StandAtEnd(target, used * unit)) s = StorageStatus::Fail("cannot seek part file: " + Errno());
        if (s) {
            s = staged ? CopyFile(staged, target, size, "stream")
                       : WriteAll(target, bytes.data(), bytes.size(), "stream");
        }
        if (s) s = WriteZeros(target, (unit - size % unit) % unit);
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

}  // namespace tarq
