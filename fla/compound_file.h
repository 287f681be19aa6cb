// The FLA container: a Compound File version 3 written value by value. Every "Media N",
// "Symbol N" and "Page 1" stream is stored once, the moment it is complete: a stream of 4096
// bytes or more straight into the file that becomes the FLA (an AtomicOutput opened when the
// storage begins, which takes the target's place only when it is complete), a shorter one into
// the mini-stream part file in the work folder. WriteFlaFile moves the large streams up behind
// the header, directory and FAT, whose sizes are known only then, and writes the rest.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "platform/atomic_output.h"

namespace tarq {

class ContentsStream;

inline constexpr uint32_t kSectorSize = 512;
inline constexpr uint32_t kMiniSectorSize = 64;
inline constexpr uint32_t kMiniStreamCutoff = 4096;
inline constexpr uint32_t kMiniFatTableEntries = kSectorSize / 4;
inline constexpr uint32_t kDirEntrySize = 128;
inline constexpr uint32_t kFreeSector = 0xFFFFFFFF;
inline constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr uint32_t kFatSectorMark = 0xFFFFFFFD;
inline constexpr uint32_t kDifatSectorMark = 0xFFFFFFFC;
inline constexpr uint32_t kMaxRegularSector = 0xFFFFFFF9;
inline constexpr uint32_t kNoSibling = 0xFFFFFFFF;
inline constexpr uint32_t kHeaderDifatSlots = 109;
// A version 3 file stores only the low half of a size; readers take sizes above 2^31 as bad.
inline constexpr uint64_t kMaxStreamSize = 0x80000000ull;

struct [[nodiscard]] StorageStatus {
    bool ok = true;
    std::string reason;
    // The system's error number of a write that failed (0 for any other failure): a write
    // to the new FLA tells the user about the FLA, not the tag being converted.
    int writeError = 0;
    explicit operator bool() const { return ok; }
    static StorageStatus Fail(std::string why, int writeError = 0) { return {false, std::move(why), writeError}; }
};

enum class StreamKind : uint8_t { Media, Symbol, Page };

// One entry of the stored-stream list: where a stream went and how many units it covers
// (512-byte sectors of the FLA's data, 64-byte mini sectors in "c.g12"; 0 for an empty stream).
struct StoredStream {
    StreamKind kind = StreamKind::Media;
    bool inSectors = false;
    uint32_t start = kEndOfChain;
    uint32_t units = 0;
    uint32_t size = 0;
};

struct [[nodiscard]] StoreResult {
    StorageStatus status;
    uint32_t start = kEndOfChain;  // sector of the FLA's data (counted from its first) or mini sector in "c.g12"
    uint32_t size = 0;
};

// Name builders: "Level N", "Media N", "Symbol N" (N in decimal, no leading zeros).
std::string MakeLevelName(uint16_t n);
std::string MakeMediaName(uint16_t n);
std::string MakeSymbolName(uint16_t n);

// Deletes the leftovers of an interrupted run by their fixed names in the work folder only;
// every failure is ignored.
void RemoveTempFiles(const std::string& workFolder);

// Directory name order of the Compound File: shorter first, then by upper-case characters.
bool DirectoryNameLess(const std::string& a, const std::string& b);

class CompoundStorage {
public:
    CompoundStorage() = default;
    ~CompoundStorage();
    CompoundStorage(const CompoundStorage&) = delete;
    CompoundStorage& operator=(const CompoundStorage&) = delete;

    // Conversion start: opens the new FLA for `flaPath` (nothing is named beside it before the
    // final rename) and the three part files "wb+" in the work folder, and resets the storage
    // state (mini-FAT table 0, both stream counters 1, empty stored-stream list).
    StorageStatus Begin(const std::string& workFolder, const std::string& flaPath);

    // Stores one finished stream: sector file or mini stream by its final size, padded, mini
    // FAT extended, directory entry written under the current m_wNextMediaNumber or
    // m_wNextSymbolNumber ("Page 1" gets none and sets m_nPageStreamStart/Size). The staged
    // file is read whole from its start; it is refused, before a byte is copied, when its
    // error indicator is set or it cannot be flushed. No counter advances: callers do that.
    StoreResult StoreStream(StreamKind kind, std::FILE* staged);
    StoreResult StoreStream(StreamKind kind, std::span<const uint8_t> bytes);

    // Reads back the `size` bytes of a stream stored at `start` (mini sectors in "c.g12" below
    // 4096 bytes, sectors of the new FLA from there on), as a StoreResult gave them.
    StorageStatus ReadStoredStream(uint32_t start, uint32_t size, std::vector<uint8_t>& out);

    // Stores gather their bytes in memory, a buffer for each part file, and write them in one
    // positioned write once about kGatheredBytes follow one another: this writes what waits.
    // Reading back and assembling do it themselves; a failure here breaks the storage.
    StorageStatus WriteGatheredBytes();
    static constexpr size_t kGatheredBytes = 256 * 1024;

    // Completes the FLA begun for Begin's target from what is stored and the finished "Contents"
    // stream, then closes and deletes the part files whatever the outcome. The target is
    // replaced only when the new file is complete; on failure no temporary file is left and
    // the old target is untouched.
    StorageStatus WriteFlaFile(const ContentsStream& contents);

    // Drops the new FLA and closes and deletes the part files (also done by WriteFlaFile and
    // the destructor); the target stays as it was.
    void Discard();

    // Why the new FLA itself could not be made or written since the last Begin ("the FLA
    // <path> cannot be written: <cause>"); empty when it could. It outlives Discard.
    const std::string& TargetFailure() const { return m_targetFailure; }

    // Counters of the stream names: the streams are numbered 1 to counter - 1.
    uint16_t m_wNextMediaNumber = 1;
    uint16_t m_wNextSymbolNumber = 1;

    // The stored-stream list, in storage order.
    std::vector<StoredStream> m_pStoredStreams;

    // "Page 1", set when it is stored.
    uint32_t m_nPageStreamStart = kEndOfChain;
    uint32_t m_nPageStreamSize = 0;

    // Mini FAT: tables of 128 entries; m_nMiniFatIndex is the next free entry of the last.
    std::vector<std::array<uint32_t, kMiniFatTableEntries>> m_apMiniFatTables;
    uint32_t m_nMiniFatIndex = 0;

    // Assembly bookkeeping, filled by WriteFlaFile.
    uint32_t m_nFirstMiniFatSector = kEndOfChain;
    uint32_t m_nMiniStreamSize = 0;
    uint32_t m_nMiniStreamStart = kEndOfChain;
    uint32_t m_nContentsStart = kEndOfChain;
    uint32_t m_nContentsSize = 0;
    uint32_t m_nFirstDataSector = 0;

    // The new FLA while it is written: its large streams, from its start until assembly.
    std::FILE* m_fpSectorStreams = nullptr;
    std::FILE* m_fpMiniStream = nullptr;
    std::FILE* m_fpMediaDir = nullptr;
    std::FILE* m_fpSymbolDir = nullptr;

private:
    struct Layout;
    using DirEntryBytes = std::array<uint8_t, kDirEntrySize>;

    // Bytes bound for one part file, from `at` on, not yet written.
    struct Gathered {
        std::FILE* file = nullptr;
        const char* what = "";  // what a failed write names
        uint64_t at = 0;
        std::vector<uint8_t> bytes;  // its room stays from one write to the next
    };
    // `n` bytes for `offset` of the part: gathered behind what waits when they follow it,
    // else after it is written; more than the buffer holds go straight to the file.
    StorageStatus Put(Gathered& part, const void* data, size_t n, uint64_t offset, const char* what);
    StorageStatus WriteGathered(Gathered& part);
    Gathered& GatheredFor(std::FILE* file);

    StoreResult Store(StreamKind kind, std::FILE* staged, std::span<const uint8_t> bytes, uint64_t size);
    StorageStatus PadTo512(std::FILE* file);
    void AppendMiniFatChain(uint32_t firstUnit, uint32_t units);
    StorageStatus WriteMediaDirEntry(uint16_t number, uint32_t size, uint32_t start);
    StorageStatus WriteSymbolDirEntry(uint16_t number, uint32_t size, uint32_t start);

    // The assembly, step by step.
    StorageStatus Assemble(const ContentsStream& contents);
    StorageStatus ReadStoredDirEntries(uint32_t mediaCount, uint32_t symbolCount, std::vector<DirEntryBytes>& out);
    StorageStatus CheckStoredSectors(uint64_t& sectorBytes);
    StorageStatus PlanLayout(const ContentsStream& contents, uint64_t directoryEntries, Layout& layout);
    std::vector<uint32_t> BuildFat(const Layout& layout) const;
    std::vector<DirEntryBytes> BuildDirectory(const Layout& layout, std::vector<DirEntryBytes> stored) const;
    StorageStatus WriteFront(const Layout& layout, const std::vector<DirEntryBytes>& directory);
    StorageStatus WriteBack(const Layout& layout, const ContentsStream& contents);
    // Notes a failed write to the new FLA (the first one only) and returns the status.
    StorageStatus NoteTargetFailure(StorageStatus status);

    std::string m_workFolder;
    AtomicOutput m_output;
    std::vector<char> m_outputBuffer;
    uint32_t m_nSectorUnits = 0;  // sectors of large streams in the new FLA
    uint32_t m_nMiniUnits = 0;    // mini sectors in "c.g12"
    // Bytes in "a.g13" and "b.g13": appends go there without asking the files for their size.
    uint64_t m_nMediaDirBytes = 0;
    uint64_t m_nSymbolDirBytes = 0;
    Gathered m_sectorBytes, m_miniBytes, m_mediaDirBytes, m_symbolDirBytes;
    bool m_bPageStored = false;
    bool m_bStarted = false;
    // A store that failed after touching the files leaves them unusable for assembly.
    std::string m_broken;
    std::string m_flaPath;
    std::string m_targetFailure;
};

}  // namespace tarq
