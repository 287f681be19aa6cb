// The protect tool's walk: copies an uncompressed movie with every tag header re-encoded and
// the first suitable shape given three zero-length edges (ProtectShape). One tag body is held
// at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace tarq {

// A movie must be longer than this to be worth protecting.
inline constexpr uint64_t kSmallestProtectableSwf = 14;

enum class [[nodiscard]] ProtectStatus {
    Protected,          // complete output, a shape rewritten
    NoSuitableShape,    // complete output, no shape rewritten
    Empty,              // the file has no bytes
    NotSwf,             // no "FWS" or "CWS" signature (nor "ZWS")
    LzmaCompressed,     // "ZWS": not read
    CutShort,           // a signature, but 14 bytes or fewer
    LengthBeyondRepair, // FileLength differs from the size, and no end of the movie repairs it
    TooLarge,           // larger than any movie can be: refused before it is copied
    CannotCopy,         // the source could not be read, or its work copy not made
    NoWorkSpace,        // the work folder has too little room for the copy and the inflated movie
    CannotInflate,      // the compressed body failed or broke off
    InflatedPastStated, // the compressed body inflates past its stated length and the margin
    InflatedNotWritten, // the inflated movie could not be written to the work folder
    InflatedTooShort,
    HeaderCutOff,       // frame RECT, rate or count cut off
    TagHeaderCutOff,
    TagRunsPastEnd,
    CannotWrite,        // destination, temporaries or recompression
};

struct [[nodiscard]] ProtectResult {
    ProtectStatus status = ProtectStatus::NotSwf;
    uint16_t tagCode = 0;     // the tag that runs past the end
    uint64_t tagOffset = 0;   // the offset of its record header in the movie walked
    uint64_t outputSize = 0;  // uncompressed bytes written, also the output's FileLength
    // The work folder's shortfall, the stated length, the size or the system's words.
    std::string detail;
};

// True for the two outcomes that leave a complete output.
inline bool ProtectOutputComplete(ProtectStatus status) {
    return status == ProtectStatus::Protected || status == ProtectStatus::NoSuitableShape;
}

// Where the protected movie goes: its bytes in order, then its real length into the header's
// FileLength.
class ProtectSink {
public:
    virtual ~ProtectSink() = default;
    [[nodiscard]] virtual bool Write(const uint8_t* bytes, size_t size) = 0;
    [[nodiscard]] virtual bool PatchFileLength(uint32_t length) = 0;
};

// Walks the uncompressed movie `in` (its first `fileSize` bytes, from offset 0; a wrong
// FileLength is repaired first) into `out`, whose FileLength then is its real length. `pump`
// runs once per tag and before the header. On any other status than the two complete ones,
// `out` holds a partial movie the caller discards.
ProtectResult ProtectMovie(std::FILE* in, uint64_t fileSize, ProtectSink& out, const std::function<void()>& pump);
// The same into a file, written as it stands.
ProtectResult ProtectMovie(std::FILE* in, uint64_t fileSize, std::FILE* out, const std::function<void()>& pump);

// The cause line of a failed protection, ending in "\n"; empty for Protected.
std::string ProtectFailureCause(const ProtectResult& result, const std::string& destinationPath);

}  // namespace tarq
