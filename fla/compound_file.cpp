/*
 * Stores the finished streams of a Compound File as they come and keeps the bookkeeping the
 * assembly later needs. Begin opens three part files in the work folder and the new FLA through
 * AtomicOutput, then resets every counter. Store sends each stream by its size either to 512-byte
 * sectors of the new FLA or to 64-byte mini sectors of the mini-stream part file, extends the mini
 * FAT and appends a directory entry. Writes wait in one memory buffer per part file (Put,
 * WriteGathered) and go out as positioned writes. A failure after the files were touched sets
 * m_broken, which refuses every later store until the next Begin.
 */
#include "fla/compound_file.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "fla/compound_file_io.h"
#include "swf/temp_files.h"

namespace tarq {

using namespace cfb_io;

namespace {

// Size of the stdio buffer Begin gives the new FLA's stream.
constexpr size_t kOutputBuffer = 256 * 1024;

}  // namespace

// For example, MakeMediaName(7) gives "Media 7".
std::string MakeLevelName(uint16_t n) { return "Level " + std::to_string(n); }
std::string MakeMediaName(uint16_t n) { return "Media " + std::to_string(n); }
std::string MakeSymbolName(uint16_t n) { return "Symbol " + std::to_string(n); }

void RemoveTempFiles(const std::string& workFolder) {
    // Relative names would hit whatever folder happens to be current.
    if (workFolder.empty()) return;
    // Each fixed leftover name is unlinked, and a file that is absent or cannot be removed is
    // simply passed over.
    for (const char* name : kLeftoverWorkFiles) ::unlink(PathIn(workFolder, name).c_str());
}

CompoundStorage::~CompoundStorage() { Discard(); }

// Part files whose pointer is already null are skipped, so a Begin that failed halfway can call
// this.
void CompoundStorage::Discard() {
    // What waits to be written is dropped with the files.
    for (Gathered* part : {&m_sectorBytes, &m_miniBytes, &m_mediaDirBytes, &m_symbolDirBytes}) *part = Gathered{};
    // The stream goes before the buffer it uses; the target stays as it was.
    m_output.Abandon();
    // The stream belongs to m_output, so only the pointer is cleared here and it is not closed.
    m_fpSectorStreams = nullptr;
    m_outputBuffer = {};
    std::FILE** files[] = {&m_fpMediaDir, &m_fpSymbolDir, &m_fpMiniStream};
    const char* names[] = {kMediaDirectoryFile, kSymbolDirectoryFile, kMiniStreamFile};
    for (size_t i = 0; i < 3; ++i) {
        if (*files[i] == nullptr) continue;
        std::fclose(*files[i]);
        *files[i] = nullptr;
        ::unlink(PathIn(m_workFolder, names[i]).c_str());
    }
    m_bStarted = false;
}

// Only a failure carrying a nonzero writeError is noted, and only the first since Begin. The
// status comes back unchanged so callers can wrap a return in this call.
StorageStatus CompoundStorage::NoteTargetFailure(StorageStatus status) {
    if (!status && status.writeError != 0 && m_targetFailure.empty())
        m_targetFailure = "the FLA " + m_flaPath + " cannot be written: " + std::strerror(status.writeError);
    return status;
}

StorageStatus CompoundStorage::Begin(const std::string& workFolder, const std::string& flaPath) {
    // Drops the files of any earlier run; m_targetFailure survives Discard and is therefore
    // cleared separately next.
    Discard();
    m_flaPath = flaPath;
    m_targetFailure.clear();
    if (workFolder.empty()) return StorageStatus::Fail("no work folder");
    m_workFolder = workFolder;
    std::FILE** files[] = {&m_fpMediaDir, &m_fpSymbolDir, &m_fpMiniStream};
    const char* names[] = {kMediaDirectoryFile, kSymbolDirectoryFile, kMiniStreamFile};
    for (size_t i = 0; i < 3; ++i) {
        *files[i] = std::fopen(PathIn(workFolder, names[i]).c_str(), "wb+");
        if (*files[i] == nullptr) {
            const std::string why = "cannot create " + PathIn(workFolder, names[i]) + ": " + Errno();
            // Closes and unlinks the part files opened before the one that failed.
            Discard();
            return StorageStatus::Fail(why);
        }
    }
    // A replaced FLA keeps its permission bits; a new one gets what the umask leaves of 0666,
    // as any new file.
    if (!m_output.Open(flaPath, 0666, AtomicOutput::Mode::KeepOlder)) {
        // The open's error code becomes writeError, so the failure is recorded as the FLA's own.
        const StorageStatus failed = NoteTargetFailure(StorageStatus::Fail(m_output.Error(), m_output.ErrorCode()));
        Discard();
        return failed;
    }
    m_fpSectorStreams = m_output.File();
    // The assembly writes the header and the tail in large writes; without the buffer stdio's
    // own serves.
    try {
        // setvbuf must come before any I/O on the stream, and here it directly follows Open. If
        // the allocation fails, the stream keeps its default buffer.
        m_outputBuffer.resize(kOutputBuffer);
        std::setvbuf(m_fpSectorStreams, m_outputBuffer.data(), _IOFBF, m_outputBuffer.size());
    } catch (const std::bad_alloc&) {
    }
    // Each buffer is bound to its part file; `what` names that file in the message of a failed
    // write.
    m_sectorBytes.file = m_fpSectorStreams;
    m_sectorBytes.what = "stream";
    m_miniBytes.file = m_fpMiniStream;
    m_miniBytes.what = "stream";
    m_mediaDirBytes.file = m_fpMediaDir;
    m_mediaDirBytes.what = "media directory";
    m_symbolDirBytes.file = m_fpSymbolDir;
    m_symbolDirBytes.what = "symbol directory";
    // Numbering starts at 1, and a uint16_t counter that wraps to 0 after 65535 marks the names as
    // used up (see Store).
    m_wNextMediaNumber = 1;
    m_wNextSymbolNumber = 1;
    m_pStoredStreams.clear();
    m_nPageStreamStart = kEndOfChain;
    m_nPageStreamSize = 0;
    // One table with every entry free, filled from index 0.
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
    // For example, a length of 1300 leaves 1300 % 512 = 276, so 236 zeros make it 1536. A length
    // of 1024 gets (512 - 0) % 512 = 0.
    return WriteZeros(file, (kSectorSize - length % kSectorSize) % kSectorSize);
}

void CompoundStorage::AppendMiniFatChain(uint32_t firstUnit, uint32_t units) {
    for (uint32_t k = 0; k < units; ++k) {
        // Each unit points to the next one and the last ends the chain; firstUnit 5 with 3 units
        // writes 6, 7 and kEndOfChain.
        m_apMiniFatTables.back()[m_nMiniFatIndex] = k + 1 == units ? kEndOfChain : firstUnit + k + 1;
        if (++m_nMiniFatIndex == kMiniFatTableEntries) {
            // A full table is followed at once by a fresh free one, so m_nMiniFatIndex always
            // names a free slot of the last table.
            m_apMiniFatTables.emplace_back().fill(kFreeSector);
            m_nMiniFatIndex = 0;
        }
    }
}

CompoundStorage::Gathered& CompoundStorage::GatheredFor(std::FILE* file) {
    // Any file other than the new FLA is taken as the mini stream.
    return file == m_fpSectorStreams ? m_sectorBytes : m_miniBytes;
}

StorageStatus CompoundStorage::Put(Gathered& part, const void* data, size_t n, uint64_t offset, const char* what) {
    if (n == 0) return {};
    const bool follows = offset == part.at + part.bytes.size();
    // Waiting bytes are written first when the new ones do not continue them or would pass
    // kGatheredBytes. For example, 200000 bytes waiting at 0 plus 100000 at 200000 come to 300000,
    // which is over 262144, so the first 200000 go out.
    if (!part.bytes.empty() && (!follows || part.bytes.size() + n > kGatheredBytes)) {
        if (auto s = WriteGathered(part); !s) return s;
    }
    // A block larger than the buffer goes straight to the file, written after what waited.
    if (n > kGatheredBytes) return PutAt(part.file, data, n, offset, what);
    if (part.bytes.empty()) {
        part.at = offset;
        // The room is reserved only when a new run starts; clear() keeps it for the next one.
        part.bytes.reserve(kGatheredBytes);
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    part.bytes.insert(part.bytes.end(), bytes, bytes + n);
    return {};
}

StorageStatus CompoundStorage::WriteGathered(Gathered& part) {
    if (part.bytes.empty()) return {};
    StorageStatus s = PutAt(part.file, part.bytes.data(), part.bytes.size(), part.at, part.what);
    // The bytes are dropped even when the write failed; the caller marks the storage broken.
    part.bytes.clear();
    // The sector streams are the new FLA itself: whichever step writes them out, a failure is the FLA's.
    return part.file == m_fpSectorStreams ? NoteTargetFailure(s) : s;
}

StorageStatus CompoundStorage::WriteGatheredBytes() {
    if (!m_broken.empty()) return StorageStatus::Fail("the storage is unusable after an earlier failure: " + m_broken);
    // The first part that fails stops the rest and breaks the storage.
    for (Gathered* part : {&m_sectorBytes, &m_miniBytes, &m_mediaDirBytes, &m_symbolDirBytes}) {
        if (StorageStatus s = WriteGathered(*part); !s) {
            m_broken = s.reason;
            return s;
        }
    }
    return {};
}

// Directory entries go where the counted bytes end, gathered with the ones before.
StorageStatus CompoundStorage::WriteMediaDirEntry(uint16_t number, uint32_t size, uint32_t start) {
    const DirEntry e = MakeDirEntry(MakeMediaName(number), kTypeStream, start, size);
    StorageStatus s = Put(m_mediaDirBytes, e.data(), e.size(), m_nMediaDirBytes, "media directory");
    // The count grows only on success, so each entry lands right behind the last good one: the
    // third 128-byte entry goes at 256.
    if (s) m_nMediaDirBytes += e.size();
    return s;
}

StorageStatus CompoundStorage::WriteSymbolDirEntry(uint16_t number, uint32_t size, uint32_t start) {
    const DirEntry e = MakeDirEntry(MakeSymbolName(number), kTypeStream, start, size);
    StorageStatus s = Put(m_symbolDirBytes, e.data(), e.size(), m_nSymbolDirBytes, "symbol directory");
    if (s) m_nSymbolDirBytes += e.size();
    return s;
}

StoreResult CompoundStorage::StoreStream(StreamKind kind, std::FILE* staged) {
    // Each of these refusals happens before anything is written, so the storage stays usable.
    if (staged == nullptr) return {StorageStatus::Fail("no staged stream"), kEndOfChain, 0};
    if (std::ferror(staged)) return {StorageStatus::Fail("the staged stream had a read or write error"), kEndOfChain, 0};
    if (std::fflush(staged) != 0) {
        return {StorageStatus::Fail("the staged stream cannot be flushed: " + Errno()), kEndOfChain, 0};
    }
    uint64_t size = 0;
    // The size is the file's whole length, and the stream is read from offset 0.
    if (auto s = StagedLength(staged, size); !s) return {s, kEndOfChain, 0};
    return Store(kind, staged, {}, size);
}

StoreResult CompoundStorage::StoreStream(StreamKind kind, std::span<const uint8_t> bytes) {
    return Store(kind, nullptr, bytes, bytes.size());
}

StorageStatus CompoundStorage::ReadStoredStream(uint32_t start, uint32_t size, std::vector<uint8_t>& out) {
    out.clear();
    if (!m_bStarted) return StorageStatus::Fail("the storage is not open");
    if (size == 0) return {};
    // The same cutoff as Store decides where the stream lies.
    const bool inSectors = size >= kMiniStreamCutoff;
    const uint64_t used = inSectors ? m_nSectorUnits : m_nMiniUnits;
    const uint32_t unit = inSectors ? kSectorSize : kMiniSectorSize;
    // For example, with 10 mini units used, start 8 and size 1500 need UnitsOf(1500, 64) = 24
    // units, which is more than 2, so the read fails.
    if (start >= used || UnitsOf(size, unit) > used - start) return StorageStatus::Fail("no stored stream there");
    std::FILE* part = inSectors ? m_fpSectorStreams : m_fpMiniStream;
    // The bytes still waiting for this part must reach the file before it is read; a failure
    // breaks the storage.
    if (StorageStatus written = WriteGathered(GatheredFor(part)); !written) {
        m_broken = written.reason;
        return written;
    }
    out.resize(size);
    // The offset is start times unit, so mini start 3 reads from byte 192.
    const StorageStatus read = GetAt(part, out.data(), size, static_cast<uint64_t>(start) * unit, "a stored stream back");
    if (!read) out.clear();
    return read;
}

StoreResult CompoundStorage::Store(StreamKind kind, std::FILE* staged, std::span<const uint8_t> bytes, uint64_t size) {
    auto fail = [](std::string why) { return StoreResult{StorageStatus::Fail(std::move(why)), kEndOfChain, 0}; };
    if (!m_bStarted) return fail("the storage is not open");
    if (!m_broken.empty()) return fail("the storage is unusable after an earlier failure: " + m_broken);
    // A counter of 0 means it wrapped past 65535.
    if (kind == StreamKind::Media && m_wNextMediaNumber == 0) return fail("no \"Media N\" number is left (65535 used)");
    if (kind == StreamKind::Symbol && m_wNextSymbolNumber == 0) return fail("no \"Symbol N\" number is left (65535 used)");
    if (kind == StreamKind::Page && m_bPageStored) return fail("\"Page 1\" is already stored");
    if (size > kMaxStreamSize) return fail("stream of " + std::to_string(size) + " bytes exceeds the 2 GiB limit of the file format");

    const bool inSectors = size >= kMiniStreamCutoff;
    const uint32_t unit = inSectors ? kSectorSize : kMiniSectorSize;
    // For example, 4095 bytes take 64 mini sectors, while 4096 bytes take 8 sectors.
    const uint32_t units = UnitsOf(size, unit);
    uint32_t start = kEndOfChain;
    if (size > 0) {
        const uint64_t used = inSectors ? m_nSectorUnits : m_nMiniUnits;
        // Mini sectors are counted in the same 32-bit numbering as sectors.
        if (used + units > kMaxRegularSector) return fail("the file would pass the largest sector number");
        start = static_cast<uint32_t>(used);
        std::FILE* target = inSectors ? m_fpSectorStreams : m_fpMiniStream;
        // The part file holds `used` whole units: the stream and its padding go behind them.
        // Assembly checks that the part files hold exactly the counted units.
        const uint64_t at = used * unit;
        // For example, 5000 bytes in sectors take 10 units and 5000 % 512 = 392, so 120 padding
        // bytes follow.
        const uint32_t padding = static_cast<uint32_t>((unit - size % unit) % unit);
        Gathered& part = GatheredFor(target);
        StorageStatus s;
        if (staged) {
            // Copied in large blocks of its own, behind what the part file still waits for.
            s = WriteGathered(part);
            if (s) s = CopyStaged(staged, size, target, at, padding, "stream");
        } else {
            // The stream and its padding join the bytes gathered before them.
            static const uint8_t zeros[kSectorSize] = {};
            s = Put(part, bytes.data(), bytes.size(), at, "stream");
            // The padding is below one unit, so the zeros array of kSectorSize always covers it.
            if (s) s = Put(part, zeros, padding, at + size, "padding");
        }
        if (!s) {
            m_broken = s.reason;
            // The large streams go straight into the new FLA: a failed write there is the FLA's.
            return {inSectors ? NoteTargetFailure(s) : s, kEndOfChain, 0};
        }
        // The units are counted only after the bytes were accepted. An empty stream takes none and
        // keeps start kEndOfChain.
        if (inSectors) {
            m_nSectorUnits += units;
        } else {
            m_nMiniUnits += units;
            // Only mini streams get their chain here.
            AppendMiniFatChain(start, units);
        }
    }
    StorageStatus s;
    // "Page 1" gets no entry, so `s` stays successful for it.
    if (kind == StreamKind::Media) s = WriteMediaDirEntry(m_wNextMediaNumber, static_cast<uint32_t>(size), start);
    if (kind == StreamKind::Symbol) s = WriteSymbolDirEntry(m_wNextSymbolNumber, static_cast<uint32_t>(size), start);
    // The data is already counted by now, so a failed entry leaves the files inconsistent and
    // breaks the storage.
    if (!s) {
        m_broken = s.reason;
        return {s, kEndOfChain, 0};
    }
    if (kind == StreamKind::Page) {
        m_nPageStreamStart = start;
        m_nPageStreamSize = static_cast<uint32_t>(size);
        m_bPageStored = true;
    }
    // Every store is listed, empty streams included; the name counters are left for the caller to
    // advance.
    m_pStoredStreams.push_back({kind, inSectors && size > 0, start, units, static_cast<uint32_t>(size)});
    return {{}, start, static_cast<uint32_t>(size)};
}

}  // namespace tarq
