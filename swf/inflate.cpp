/*
 * Inflates zlib-wrapped deflate data from a file or a memory buffer into a file, stopping at a
 * byte limit. Both kinds of input sit behind InputSource, and every public entry reaches
 * InflateSource, which skips the two header bytes and inflates raw. It reports a status together
 * with the bytes already written. DecompressSwf writes the movie's fixed header ahead of the
 * inflated body. InflateLosslessBitmap inflates into a temporary file, then gzips what follows the
 * colour table.
 */
#include "swf/inflate.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "swf/gzip_file.h"
#include "swf/records.h"

namespace tarq {

namespace {

// The zlib header (CMF, FLG) ahead of the deflate data. It is passed over unchecked, as the
// movies in circulation have always been read that way.
constexpr size_t kZlibHeaderSize = 2;

// Supplies input bytes: returns how many were put at `into` (0 at the end), or -1 on error.
class InputSource {
public:
    virtual ~InputSource() = default;
    virtual long Read(uint8_t* into, size_t room) = 0;
};

class FileSource final : public InputSource {
public:
    explicit FileSource(std::FILE* file) : m_file(file) {}
    long Read(uint8_t* into, size_t room) override {
        const size_t got = std::fread(into, 1, room, m_file);
        // Returns -1 only when nothing was read and the error flag is set. A short read that hit
        // an error returns its bytes, and the error shows on the next call.
        if (got == 0 && std::ferror(m_file)) return -1;
        return static_cast<long>(got);
    }

private:
    std::FILE* m_file;
};

class BufferSource final : public InputSource {
public:
    explicit BufferSource(std::span<const uint8_t> data) : m_data(data) {}
    long Read(uint8_t* into, size_t room) override {
        // The position never passes the end, so once the data is used up every call returns 0.
        const size_t n = std::min(room, m_data.size() - m_pos);
        if (n) std::memcpy(into, m_data.data() + m_pos, n);
        m_pos += n;
        return static_cast<long>(n);
    }

private:
    std::span<const uint8_t> m_data;
    size_t m_pos = 0;
};

InflateResult Fail(InflateStatus status, std::string message, uint64_t written = 0) {
    return {status, written, std::move(message)};
}

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// The deflate data is inflated raw, after the zlib header: the end of its last block is then
// known whatever the trailer holds, so a missing or wrong Adler-32 is told apart from a cut.
InflateResult InflateSource(InputSource& source, std::FILE* out, uint64_t limit) {
    std::vector<uint8_t> in(kInflateBlock);
    std::vector<uint8_t> outBlock(kInflateBlock);
    InflateResult result;

    size_t header = 0;
    size_t avail = 0;
    // The two header bytes may arrive in separate reads: a first read of 1 byte skips that byte
    // and reads again. Bytes behind the header move to the front of the buffer for inflate.
    while (header < kZlibHeaderSize) {
        const long got = source.Read(in.data(), in.size());
        if (got < 0) return Fail(InflateStatus::InputError, "the compressed data cannot be read");
        if (got == 0) return Fail(InflateStatus::Damaged, "the compressed data ends in its header");
        const size_t skip = std::min(kZlibHeaderSize - header, static_cast<size_t>(got));
        header += skip;
        avail = static_cast<size_t>(got) - skip;
        if (avail) std::memmove(in.data(), in.data() + skip, avail);
    }

    z_stream zs{};
    // Negative window bits make zlib inflate raw deflate data, with no header or trailer of its
    // own.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return Fail(InflateStatus::OutputError, "zlib cannot start");
    zs.next_in = in.data();
    zs.avail_in = static_cast<uInt>(avail);
    for (;;) {
        if (zs.avail_in == 0) {
            const long got = source.Read(in.data(), in.size());
            if (got < 0) {
                result = Fail(InflateStatus::InputError, "the compressed data cannot be read", result.written);
                break;
            }
            // Input that ends before Z_STREAM_END is Damaged, and result.written still counts the
            // bytes already in the output file.
            if (got == 0) {
                result.status = InflateStatus::Damaged;
                result.message = "the compressed data ends before its last block";
                break;
            }
            zs.next_in = in.data();
            zs.avail_in = static_cast<uInt>(got);
        }
        zs.next_out = outBlock.data();
        zs.avail_out = static_cast<uInt>(outBlock.size());
        const int ret = inflate(&zs, Z_NO_FLUSH);
        const size_t produced = outBlock.size() - zs.avail_out;
        // Output past the limit is dropped. With a limit of 100, 90 bytes written and 30 produced,
        // 10 more are written and the result is LimitReached with 100 written.
        const uint64_t room = limit - result.written;
        const size_t keep = produced > room ? static_cast<size_t>(room) : produced;
        if (keep && std::fwrite(outBlock.data(), 1, keep, out) != keep) {
            result = Fail(InflateStatus::OutputError, SystemError("write"), result.written);
            break;
        }
        result.written += keep;
        if (produced > keep) {
            result.status = InflateStatus::LimitReached;
            result.message = "the inflated data is larger than " + std::to_string(limit) + " bytes";
            break;
        }
        if (ret == Z_STREAM_END) break;
        if (ret == Z_OK) continue;
        // Z_BUF_ERROR with no input left only asks for more, so the loop reads again. With input
        // still present it means no progress and counts as damage.
        if (ret == Z_BUF_ERROR && zs.avail_in == 0) continue;
        result.status = InflateStatus::Damaged;
        result.message = zs.msg ? zs.msg : "the compressed data is damaged";
        break;
    }
    inflateEnd(&zs);
    return result;
}

InflateResult InflateIntoNewFile(InputSource& source, const std::string& outPath, uint64_t limit) {
    std::FILE* out = std::fopen(outPath.c_str(), "wb");
    if (!out) return Fail(InflateStatus::OutputError, SystemError(outPath));
    InflateResult result = InflateSource(source, out, limit);
    // A close failure replaces any status except an earlier output error, a reached limit
    // included. The partial file is left in place.
    if (std::fclose(out) != 0 && result.status != InflateStatus::OutputError)
        result = Fail(InflateStatus::OutputError, SystemError(outPath), result.written);
    return result;
}

}  // namespace

bool MovieOverSizeLimit(const std::string& path) {
    struct stat st {};
    // A path that cannot be stat'ed, or that is not a regular file, is never over the limit.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > kMaxMovieSize;
}

InflateResult InflateStreamToFile(std::FILE* in, std::FILE* out, uint64_t limit) {
    FileSource source(in);
    return InflateSource(source, out, limit);
}

InflateResult InflateBufferToFile(std::span<const uint8_t> data, std::FILE* out, uint64_t limit) {
    BufferSource source(data);
    return InflateSource(source, out, limit);
}

InflateResult DecompressSwf(const std::string& srcPath, const std::string& outPath, uint64_t limit) {
    std::FILE* src = std::fopen(srcPath.c_str(), "rb");
    if (!src) return Fail(InflateStatus::InputError, SystemError(srcPath));
    uint8_t header[kSwfHeaderFixedSize];
    if (std::fread(header, 1, sizeof header, src) != sizeof header) {
        std::fclose(src);
        return Fail(InflateStatus::InputError, "the movie is shorter than its header");
    }
    // Only the signature's first byte changes, to 'F' for an uncompressed movie. The other header
    // bytes are copied as read, and the zlib header must start right behind them.
    header[0] = 'F';
    std::FILE* out = std::fopen(outPath.c_str(), "wb");
    if (!out) {
        std::fclose(src);
        return Fail(InflateStatus::OutputError, SystemError(outPath));
    }
    InflateResult result;
    if (std::fwrite(header, 1, sizeof header, out) != sizeof header) {
        result = Fail(InflateStatus::OutputError, SystemError(outPath));
    } else {
        // The header counts against the limit: a limit of 1000 leaves 1000 minus
        // kSwfHeaderFixedSize for the body. A limit no larger than the header leaves 0, so the
        // first inflated byte reaches it.
        const uint64_t bodyLimit = limit > kSwfHeaderFixedSize ? limit - kSwfHeaderFixedSize : 0;
        FileSource source(src);
        result = InflateSource(source, out, bodyLimit);
    }
    std::fclose(src);
    if (std::fclose(out) != 0 && result.status != InflateStatus::OutputError)
        result = Fail(InflateStatus::OutputError, SystemError(outPath), result.written);
    return result;
}

InflateResult InflateLosslessBitmap(std::span<const uint8_t> data, const std::string& tmpPath,
                                    const std::string& pixelPath, uint16_t tagCode, uint32_t tableEntries,
                                    uint64_t limit) {
    BufferSource source(data);
    InflateResult result = InflateIntoNewFile(source, tmpPath, limit);
    // A damaged stream is kept as far as it inflated, so a cut bitmap still gives its pixels.
    // Other failures end here and leave the temporary file as it stands.
    if (result.status != InflateStatus::Ok && result.status != InflateStatus::Damaged) return result;

    // Table entries are 3 bytes for DefineBitsLossless and 4 otherwise. For example, 256 entries
    // of 3 bytes skip 768 bytes, and 1000 inflated bytes then leave 232 for the pixels.
    const uint64_t entrySize = tagCode == tag::kDefineBitsLossless ? 3 : 4;
    const uint64_t tableSize = entrySize * tableEntries;
    std::FILE* in = std::fopen(tmpPath.c_str(), "rb");
    if (!in) return Fail(InflateStatus::InputError, SystemError(tmpPath), result.written);
    // A table longer than the data leaves no pixels: the gzip file is then empty.
    if (tableSize < result.written && fseeko(in, static_cast<off_t>(tableSize), SEEK_SET) != 0) {
        std::fclose(in);
        return Fail(InflateStatus::InputError, SystemError(tmpPath), result.written);
    }
    if (tableSize >= result.written) fseeko(in, 0, SEEK_END);
    const std::string gzPath = pixelPath + ".gz";
    gzFile out = gzopen(gzPath.c_str(), "wb1");
    if (!out) {
        std::fclose(in);
        // Said on stderr by GzipFail; the failure itself is returned below.
        (void)GzipFail("can't gzopen " + gzPath);
        return Fail(InflateStatus::OutputError, "can't gzopen " + gzPath, result.written);
    }
    // GzipStream closes both the temporary file and the gzip file whatever happens; the temporary
    // file itself is not removed here.
    const GzipResult gz = GzipStream(in, out);
    if (!gz.ok) {
        std::remove(gzPath.c_str());
        return Fail(InflateStatus::OutputError, gz.message, result.written);
    }
    // On success the inflate status is returned, so gzipping a damaged bitmap still reports
    // Damaged.
    return result;
}

InflateResult InflateToFile(std::span<const uint8_t> data, const std::string& outPath, uint64_t limit) {
    BufferSource source(data);
    return InflateIntoNewFile(source, outPath, limit);
}

}  // namespace tarq
