/*
 * Builds the bytes a movie's pictures are stored as. JPEG data is stripped of a leading FF D9 FF
 * D8, given shared tables or merged, and checked by walking its markers: its component count, and
 * whether its scans can hold the size its frame header states. Pixel pictures get a fixed header,
 * and PixelChunkWriter deflates their pixels into a block buffer, gathers the output in m_pending
 * and cuts it into length-prefixed chunks. The writer takes any number of Write calls and then one
 * Finish; after a failure every later call returns false. BMP headers and row lengths serve the
 * extraction copies.
 */
#include "swf/picture_data.h"

#include <algorithm>
#include <cstring>

#include "media/jpeg_tables.h"

namespace tarq {

namespace {

// Two bytes, FF and a code, of one JPEG marker.
constexpr size_t kMarkerSize = 2;
constexpr size_t kEndStartSize = 4;
constexpr int kDeflateLevel = 1;
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;
// Output block handed to each deflate call; what it produces is moved to m_pending before the next
// call.
constexpr size_t kDeflateBlock = 65536;
constexpr uint8_t kChunkPrefix[] = {0x01, 0x02, 0x00, 0x78, 0x01};

// Takes a 32-bit value but keeps its low 16 bits: 0x12345 is written 45 23.
void PutLe16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::string PixelCapText(uint64_t cap) {
    // A power of two has a single set bit, so cap & (cap - 1) is zero; 0 is ruled out first and
    // printed as "0".
    if (cap == 0 || (cap & (cap - 1)) != 0) return std::to_string(cap);
    int bits = 0;
    while (cap >>= 1) ++bits;
    return "2^" + std::to_string(bits);
}

std::array<uint8_t, kPictureBoundsSize> PictureBounds(PictureSize size) {
    std::array<uint8_t, kPictureBoundsSize> b{};
    // Bytes 0 to 3 and 8 to 11 stay zero; a width of 100 pixels is stored as 2000 twips.
    PutLe32(b.data() + 4, size.width * kTwipsPerPixel);
    PutLe32(b.data() + 12, size.height * kTwipsPerPixel);
    return b;
}

bool BeginsWithEndStart(std::span<const uint8_t> data) {
    return data.size() >= kEndStartSize && data[0] == kJpegMarkerByte && data[1] == kJpegEndOfImage &&
           data[2] == kJpegMarkerByte && data[3] == kJpegStartOfImage;
}

std::vector<uint8_t> JpegTablesFromBody(std::span<const uint8_t> body) {
    // After the optional FF D9 FF D8, the first and last two bytes are dropped as they stand; a
    // 10-byte body leaves 6 bytes of tables.
    if (BeginsWithEndStart(body)) body = body.subspan(kEndStartSize);
    if (body.size() < 2 * kMarkerSize) return {};
    return {body.begin() + kMarkerSize, body.end() - kMarkerSize};
}

std::vector<uint8_t> SpliceJpegTables(std::span<const uint8_t> data, std::span<const uint8_t> tables) {
    if (BeginsWithEndStart(data)) data = data.subspan(kEndStartSize);
    // The fallback splice is right after the first two bytes, or at the end when the data is
    // shorter than two.
    size_t splice = std::min(kMarkerSize, data.size());
    JpegMarkerWalk walk(data);
    if (const auto start = walk.Next(); start && start->code == kJpegStartOfImage) {
        splice = start->end;
        // The tables follow the first segment after the start (an APP0, or the frame header
        // itself), found by its length; they must come before a scan.
        if (const auto first = walk.Next()) {
            // A scan, or a marker that carries no segment, gets the tables in front of it; any
            // other segment gets them after its end.
            splice = first->code != kJpegStartOfScan && first->HasSegment() ? first->end : first->at;
        }
    }
    std::vector<uint8_t> out;
    out.reserve(data.size() + tables.size());
    out.insert(out.end(), data.begin(), data.begin() + static_cast<ptrdiff_t>(splice));
    out.insert(out.end(), tables.begin(), tables.end());
    out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(splice), data.end());
    return out;
}

std::vector<uint8_t> RepairJpegStream(std::span<const uint8_t> data) {
    // Bytes 1, 3 and 5: FF D9 FF D8 in front of a stream that begins FF D8.
    if (data.size() >= 6 && data[1] == kJpegEndOfImage && data[3] == kJpegStartOfImage &&
        data[5] == kJpegStartOfImage) {
        return {data.begin() + kEndStartSize, data.end()};
    }
    std::vector<uint8_t> out(data.begin(), data.end());
    // The merge works in place on the copy and takes a 32-bit length, hence the size limit; when
    // it reports a merge, the copy's last four bytes are cut.
    if (data.size() <= UINT32_MAX && MergeJpegTables(out.data(), static_cast<uint32_t>(out.size()))) {
        out.resize(out.size() - kEndStartSize);
    }
    return out;
}

size_t FirstJpegPictureLength(std::span<const uint8_t> data) {
    JpegMarkerWalk walk(data);
    bool frame = false;
    bool scan = false;
    while (const std::optional<JpegMarker> marker = walk.Next()) {
        frame = frame || IsJpegFrameHeader(marker->code);
        scan = scan || marker->code == kJpegStartOfScan;
        // Only the first end-of-image marker is judged: the loop stops there whether or not a
        // second stream follows.
        if (marker->code != kJpegEndOfImage) continue;
        const size_t end = marker->end;
        // The size check keeps the look at the next two bytes inside the data.
        if (frame && scan && data.size() - end >= kMarkerSize && data[end] == kJpegMarkerByte &&
            data[end + 1] == kJpegStartOfImage) {
            return end;
        }
        break;
    }
    return data.size();
}

int JpegFrameComponents(std::span<const uint8_t> data) {
    // Marker, length, precision, height and width come before the count.
    constexpr size_t kCountAt = 9;
    JpegMarkerWalk walk(data);
    while (const std::optional<JpegMarker> marker = walk.Next()) {
        if (!IsJpegFrameHeader(marker->code)) continue;
        // The count is read only when the segment reaches past byte 9; otherwise -1. As one byte
        // it lies in 0 to 255.
        return marker->end - marker->at > kCountAt ? data[marker->at + kCountAt] : -1;
    }
    return -1;
}

std::string OddJpegComponentsLine(const std::string& name, std::span<const uint8_t> data) {
    const int components = JpegFrameComponents(data);
    // No frame header (-1) is not judged here and gives no line; 2 or 5 components do.
    if (components < 0 || components == 1 || components == 3 || components == 4) return "";
    return "skipped " + name + ": its JPEG data cannot be decoded (its frame has " + std::to_string(components) +
           " colour components, not 1, 3 or 4)\n";
}

std::optional<PictureSize> JpegFrameSize(std::span<const uint8_t> data) {
    if (data.size() < kMarkerSize) return std::nullopt;
    // fmemopen takes a non-const buffer; the "rb" mode keeps it from being written.
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data.data()), data.size(), "rb");
    if (!file) return std::nullopt;
    uint32_t width = 0;
    uint32_t height = 0;
    const uint32_t found = ReadJpegSize(file, &width, &height);
    // Closed before the result is judged so every path releases the stream.
    std::fclose(file);
    if (found == 0) return std::nullopt;
    return PictureSize{width, height};
}

namespace {

// A frame header's picture: its size, and the fewest bits its scans take: one for each 8 x 8
// block of each component (its DC difference), or for each sample of a lossless frame.
struct FrameFloor {
    PictureSize size;
    uint64_t leastBits = 0;
};

// None for arithmetic coding, which can take less, and for a header no decoder takes (cut
// short, no component, a sampling factor of 0 or above 4).
std::optional<FrameFloor> ScanFloor(std::span<const uint8_t> frame, uint8_t code) {
    // Offsets within the frame header from its marker: length at 2, precision at 4, then height,
    // width, count, and three bytes a component (id, sampling factors, table).
    constexpr size_t kHeightAt = 5, kWidthAt = 7, kCountAt = 9, kComponentsAt = 10, kComponentSize = 3;
    constexpr uint8_t kFirstArithmetic = 0xC9, kLossless = 0xC3, kDifferentialLossless = 0xC7;
    constexpr uint64_t kBlockSide = 8;
    if (code >= kFirstArithmetic || frame.size() <= kCountAt) return std::nullopt;
    const bool lossless = code == kLossless || code == kDifferentialLossless;
    FrameFloor floor;
    // Height and width are big-endian 16-bit values.
    floor.size.height = uint32_t(frame[kHeightAt]) << 8 | frame[kHeightAt + 1];
    floor.size.width = uint32_t(frame[kWidthAt]) << 8 | frame[kWidthAt + 1];
    const size_t count = frame[kCountAt];
    if (count == 0 || frame.size() < kComponentsAt + count * kComponentSize) return std::nullopt;
    auto factorsOf = [&](size_t c) { return frame[kComponentsAt + c * kComponentSize + 1]; };
    uint64_t hMax = 0, vMax = 0;
    for (size_t c = 0; c < count; ++c) {
        const uint64_t h = factorsOf(c) >> 4, v = factorsOf(c) & 0x0F;
        // Factors of 0 would divide by zero below; above 4 the header is refused.
        if (h == 0 || h > 4 || v == 0 || v > 4) return std::nullopt;
        hMax = std::max(hMax, h);
        vMax = std::max(vMax, v);
    }
    // Rounds a / b up: up(17, 8) is 3.
    auto up = [](uint64_t a, uint64_t b) { return (a + b - 1) / b; };
    for (size_t c = 0; c < count; ++c) {
        const uint64_t w = up(uint64_t(floor.size.width) * (factorsOf(c) >> 4), hMax);
        const uint64_t h = up(uint64_t(floor.size.height) * (factorsOf(c) & 0x0F), vMax);
        // Example: a 16 x 16 frame with factors 2x2, 1x1, 1x1: hMax and vMax are 2; the first
        // component is 16 x 16 samples, four blocks; each other is 8 x 8, one block; 6 bits in
        // all, so 1 byte.
        floor.leastBits += lossless ? w * h : up(w, kBlockSide) * up(h, kBlockSide);
    }
    return floor;
}

}  // namespace

std::string UnreachableJpegSizeLine(const std::string& name, std::span<const uint8_t> data) {
    JpegMarkerWalk walk(data);
    std::optional<FrameFloor> floor;
    // Everything from the first scan's data on counts, later scans' headers and tables too.
    size_t scanStart = data.size();
    while (const std::optional<JpegMarker> marker = walk.Next()) {
        if (!floor && IsJpegFrameHeader(marker->code)) {
            floor = ScanFloor(data.subspan(marker->at, marker->end - marker->at), marker->code);
            // A frame header that ScanFloor refuses ends the check with no line.
            if (!floor) return "";
        } else if (floor && marker->code == kJpegStartOfScan) {
            // Scan bytes are counted from the end of the first scan header after the frame header.
            scanStart = marker->end;
            break;
        }
    }
    if (!floor) return "";
    // With no scan after the frame header, scanStart stays at the data's end and the scans count
    // as 0 bytes.
    const uint64_t scanBytes = data.size() - scanStart;
    const uint64_t leastBytes = (floor->leastBits + 7) / 8;
    // Example: a 640 x 480 one-component Huffman frame needs 80 x 60 = 4800 bits, 600 bytes; 500
    // bytes of scans give the line, 600 or more do not.
    if (scanBytes >= leastBytes) return "";
    return "skipped " + name + ": its JPEG data holds " + std::to_string(scanBytes) + " bytes of scans, and its " +
           std::to_string(floor->size.width) + " x " + std::to_string(floor->size.height) + " picture needs " +
           std::to_string(leastBytes) + " at the least\n";
}

std::array<uint8_t, kPixelHeaderSize> PixelPictureHeader(uint8_t format, PictureSize size) {
    std::array<uint8_t, kPixelHeaderSize> h{};
    h[0] = 3;
    h[1] = format;
    // Width and height keep their low 16 bits; bytes 2 and 3 stay zero.
    PutLe16(h.data() + 4, size.width);
    PutLe16(h.data() + 6, size.height);
    const auto bounds = PictureBounds(size);
    // The 16 bounds bytes fill offsets 8 to 23, the rest of the 24-byte header.
    std::memcpy(h.data() + 8, bounds.data(), bounds.size());
    return h;
}

PixelChunkWriter::PixelChunkWriter(std::FILE* out) : m_out(out), m_block(kDeflateBlock) {
    // Between deflate calls m_pending holds less than one chunk, so one block more never makes it
    // grow past this.
    m_pending.reserve(kDeflateBlock + kPixelChunkSize);
    if (deflateInit2(&m_zs, kDeflateLevel, Z_DEFLATED, kRawWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
        // m_started stays false, so the destructor does not end a stream that never began.
        m_failed = true;
        m_error = "zlib cannot start";
        return;
    }
    m_started = true;
    // The prefix is written once, before any chunk.
    if (std::fwrite(kChunkPrefix, 1, sizeof kChunkPrefix, m_out) != sizeof kChunkPrefix) {
        m_failed = true;
        m_error = "the pixel stream cannot be written";
    }
}

PixelChunkWriter::~PixelChunkWriter() {
    if (m_started) deflateEnd(&m_zs);
}

bool PixelChunkWriter::EmitChunk(const uint8_t* bytes, size_t size) {
    uint8_t length[2];
    PutLe16(length, static_cast<uint32_t>(size));
    // A size of 0 writes the length alone, the stream's closing mark.
    if (std::fwrite(length, 1, 2, m_out) != 2 || (size && std::fwrite(bytes, 1, size, m_out) != size)) {
        m_failed = true;
        m_error = "the pixel stream cannot be written";
        return false;
    }
    return true;
}

bool PixelChunkWriter::Deflate(int flush) {
    for (;;) {
        m_zs.next_out = m_block.data();
        // Each round hands deflate the whole block again, since its output was copied out below.
        m_zs.avail_out = static_cast<uInt>(m_block.size());
        const int ret = deflate(&m_zs, flush);
        // Only Z_STREAM_ERROR is taken as failure.
        if (ret == Z_STREAM_ERROR) {
            m_failed = true;
            m_error = "zlib failed";
            return false;
        }
        const size_t produced = m_block.size() - m_zs.avail_out;
        m_deflated += produced;
        m_pending.insert(m_pending.end(), m_block.begin(), m_block.begin() + static_cast<ptrdiff_t>(produced));
        size_t at = 0;
        // Full chunks are written at once; example: 5000 pending bytes give two chunks of 2048,
        // and 904 stay for later.
        while (m_pending.size() - at >= kPixelChunkSize) {
            if (!EmitChunk(m_pending.data() + at, kPixelChunkSize)) return false;
            at += kPixelChunkSize;
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<ptrdiff_t>(at));
        // A finish stops at Z_STREAM_END; otherwise all input must be taken and the block not
        // filled, since a full block may leave output inside zlib.
        if (flush == Z_FINISH ? ret == Z_STREAM_END : (m_zs.avail_in == 0 && m_zs.avail_out != 0)) return true;
    }
}

bool PixelChunkWriter::Write(std::span<const uint8_t> pixels) {
    // An empty span writes nothing and returns true unless an earlier call failed.
    if (m_failed) return false;
    // Fed in pieces that fit zlib's 32-bit counter.
    while (!pixels.empty()) {
        const size_t piece = std::min<size_t>(pixels.size(), UINT32_MAX / 2);
        m_zs.next_in = const_cast<Bytef*>(pixels.data());
        m_zs.avail_in = static_cast<uInt>(piece);
        if (!Deflate(Z_NO_FLUSH)) return false;
        pixels = pixels.subspan(piece);
    }
    return true;
}

bool PixelChunkWriter::Finish() {
    if (m_failed) return false;
    // No new input: Z_FINISH only drains what zlib still holds.
    m_zs.next_in = nullptr;
    m_zs.avail_in = 0;
    if (!Deflate(Z_FINISH)) return false;
    // The remainder, under 2048 bytes, is the last short chunk; with nothing left it is skipped.
    if (!m_pending.empty() && !EmitChunk(m_pending.data(), m_pending.size())) return false;
    m_pending.clear();
    return EmitChunk(nullptr, 0);
}

std::array<uint8_t, kBmpHeaderSize> BmpHeader(uint32_t fileSize, uint32_t pixelOffset, PictureSize size,
                                              uint16_t bitsPerPixel, uint32_t coloursUsed) {
    std::array<uint8_t, kBmpHeaderSize> h{};
    h[0] = 'B';
    h[1] = 'M';
    PutLe32(h.data() + 2, fileSize);
    PutLe32(h.data() + 10, pixelOffset);
    // 40 is the size of the info header that follows; the compression, image size and resolution
    // fields stay zero.
    PutLe32(h.data() + 14, 40);
    PutLe32(h.data() + 18, size.width);
    PutLe32(h.data() + 22, size.height);
    PutLe16(h.data() + 26, 1);
    PutLe16(h.data() + 28, bitsPerPixel);
    PutLe32(h.data() + 46, coloursUsed);
    return h;
}

uint64_t LosslessRowBytes(uint8_t format, uint32_t width) {
    switch (format) {
        // One byte a pixel, rounded up to 4: width 5 gives 8.
        case kPixelFormatColourTable: return (uint64_t(width) + 3) / 4 * 4;
        // Two bytes a pixel, rounded up to 4: width 5 gives 10, then 12.
        case kPixelFormat15Bit: return (uint64_t(width) * 2 + 3) / 4 * 4;
        // Format 5 and any other format count 4 bytes a pixel, already a multiple of 4.
        default: return uint64_t(width) * 4;
    }
}

}  // namespace tarq
