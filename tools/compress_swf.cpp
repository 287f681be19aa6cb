/*
 * Rewrites an uncompressed movie as a compressed one. CompressSwfFile first classifies the source
 * through CheckMovieFile. It then opens the source read-only, re-checks the fixed header and flips
 * its first byte to the compressed mark, and writes that header through an AtomicOutput.
 * DeflateRest streams the rest of the source through one zlib deflate stream in kCompressBlock
 * blocks. Only after everything is written and the source is closed is the output committed; each
 * failure returns before Commit. CompressFailureCause turns each status into the user's cause
 * line.
 */
#include "tools/compress_swf.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/atomic_output.h"
#include "swf/movie_file_check.h"
#include "tools/tool_files.h"

namespace tarq {

namespace {

constexpr char kUncompressedSignature[] = "FWS";
constexpr char kCompressedMark = 'C';

// Owns one deflate stream; deflateEnd runs only when deflateInit succeeded, so a failed init is
// never ended.
class Deflater {
public:
    Deflater() { m_ready = deflateInit(&m_stream, kSwfCompressionLevel) == Z_OK; }
    ~Deflater() {
        if (m_ready) deflateEnd(&m_stream);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    bool Ready() const { return m_ready; }
    z_stream& Stream() { return m_stream; }

private:
    // Zero-initialised, so zalloc, zfree and opaque are null, which deflateInit takes as the
    // default allocators.
    z_stream m_stream{};
    bool m_ready = false;
};

// Deflates `in` from its position to its end into `out`; counts the bytes written.
CompressStatus DeflateRest(std::FILE* in, std::FILE* out, uint64_t& written) {
    Deflater deflater;
    if (!deflater.Ready()) return CompressStatus::ZlibFailed;
    // The blocks are allocated with nothrow, so a lack of memory becomes ZlibFailed instead of an
    // exception.
    std::unique_ptr<unsigned char[]> input(new (std::nothrow) unsigned char[kCompressBlock]);
    std::unique_ptr<unsigned char[]> output(new (std::nothrow) unsigned char[kCompressBlock]);
    if (!input || !output) return CompressStatus::ZlibFailed;
    z_stream& zs = deflater.Stream();
    int flush = Z_NO_FLUSH;
    do {
        const size_t got = std::fread(input.get(), 1, kCompressBlock, in);
        if (std::ferror(in)) return CompressStatus::ReadFailed;
        // A short read marks the last block. Example: 70000 bytes after the header are read as
        // 65536 and then 4464, and the second read finishes the stream. With exactly 65536 bytes,
        // the second read returns 0 and Z_FINISH is given no input.
        if (got < kCompressBlock) flush = Z_FINISH;
        zs.next_in = input.get();
        zs.avail_in = static_cast<uInt>(got);
        int rc = Z_OK;
        // Keeps calling deflate until a call leaves output room unused, which shows that zlib has
        // taken all the input and has nothing pending for this flush.
        do {
            zs.next_out = output.get();
            zs.avail_out = static_cast<uInt>(kCompressBlock);
            rc = deflate(&zs, flush);
            if (rc == Z_STREAM_ERROR) return CompressStatus::ZlibFailed;
            const size_t produced = kCompressBlock - zs.avail_out;
            if (std::fwrite(output.get(), 1, produced, out) != produced) return CompressStatus::WriteFailed;
            written += produced;
        } while (zs.avail_out == 0);
        // Leftover input, or a stream not ended after Z_FINISH, counts as a zlib fault, not an I/O
        // one.
        if (zs.avail_in != 0) return CompressStatus::ZlibFailed;
        if (flush == Z_FINISH && rc != Z_STREAM_END) return CompressStatus::ZlibFailed;
    } while (flush != Z_FINISH);
    return CompressStatus::Written;
}

}  // namespace

CompressResult CompressSwfFile(const std::string& sourcePath, const std::string& destinationPath) {
    // Looked at without waiting: a pipe or a device is refused before it is opened for reading.
    const MovieFileCheck check = CheckMovieFile(sourcePath);
    // A problem found while checking the file is reported as a read failure, using the check's own
    // words.
    if (!check.problem.empty()) return {CompressStatus::ReadFailed, 0, check.problem};
    if (check.size == 0) return {CompressStatus::Empty, 0, {}};
    switch (check.signature) {
        case MovieSignature::None: return {CompressStatus::NotSwf, 0, {}};
        case MovieSignature::Compressed: return {CompressStatus::AlreadyCompressed, 0, {}};
        case MovieSignature::Lzma: return {CompressStatus::LzmaCompressed, 0, {}};
        case MovieSignature::Uncompressed: break;
    }

    CompressResult result;
    // Read-only: the source is never written, and a read-only movie compresses too.
    ToolFile source(std::fopen(sourcePath.c_str(), "rb"));
    if (!source) return {CompressStatus::ReadFailed, 0, std::strerror(errno)};
    unsigned char header[kSwfHeaderFixedSize];
    const size_t got = std::fread(header, 1, sizeof header, source.get());
    if (std::ferror(source.get())) return {CompressStatus::ReadFailed, 0, std::strerror(errno)};
    // The signature is tested again on the bytes actually read. Fewer bytes than the header, or no
    // FWS, gives CutShort with the count read as its detail.
    if (got < sizeof header || std::memcmp(header, kUncompressedSignature, 3) != 0)
        return {CompressStatus::CutShort, 0, std::to_string(got)};
    // Only the first byte changes; the header's FileLength keeps the uncompressed length.
    header[0] = kCompressedMark;

    AtomicOutput out;
    if (!out.Open(destinationPath)) return {CompressStatus::WriteFailed, 0, std::strerror(out.ErrorCode())};
    uint64_t written = 0;
    CompressStatus status = CompressStatus::Written;
    // Cleared so that a stale value is not reported as the cause of this write.
    errno = 0;
    if (!out.Write(header, sizeof header))
        status = CompressStatus::WriteFailed;
    else
        status = DeflateRest(source.get(), out.File(), written);
    // Read before anything else may set it: the cause of a failed read or write.
    const int error = errno != 0 ? errno : EIO;
    // After deflating to the end, the read position equals the source's size.
    const int64_t sourceSize = ::ftello(source.get());
    (void)source.Close();  // read only: nothing of it can be lost
    if (status != CompressStatus::Written)
        return {status, 0, status == CompressStatus::ZlibFailed ? std::string() : std::strerror(error)};
    if (!out.Commit()) return {CompressStatus::WriteFailed, 0, std::strerror(out.ErrorCode())};
    // Example: a 10000-byte source deflated to 3000 bytes gives 10000 - (3000 + 8) = 6992 bytes
    // saved; a negative value means the output grew.
    result.saved = sourceSize - static_cast<int64_t>(written + kSwfHeaderFixedSize);
    return result;
}

std::string CompressFailureCause(const CompressResult& result, const std::string& destinationPath) {
    switch (result.status) {
        case CompressStatus::Written:
            return "";
        case CompressStatus::Empty:
            return kEmptyFileCause;
        case CompressStatus::NotSwf:
            return kNotSwfCause;
        case CompressStatus::AlreadyCompressed:
            return "The selected movie is already compressed (CWS).\n";
        case CompressStatus::LzmaCompressed:
            return "The selected movie is LZMA-compressed (ZWS); only an uncompressed movie (FWS) is compressed.\n";
        case CompressStatus::CutShort:
            return "The selected movie is cut short: it has " + result.detail + " bytes, fewer than its 8-byte header.\n";
        case CompressStatus::ReadFailed:
            return "The selected file cannot be read: " + result.detail + ".\n";
        case CompressStatus::ZlibFailed:
            return "The data cannot be compressed.\n";
        case CompressStatus::WriteFailed:
            return "The compressed file " + destinationPath + " cannot be written: " + result.detail + ".\n";
    }
    return "";
}

}  // namespace tarq
