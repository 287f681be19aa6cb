// DefineBitsJPEG3, DefineBitsLossless and DefineBitsLossless2: the pixels gathered row by row,
// deflated into the chunks of a `PixelPictureData` stream staged in the work folder, stored as
// "Media N", and the ".bmp" copy when extraction is asked for. Rows stream through files, so
// memory stays a few rows whatever the picture's size.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "app/ConverterDlg.h"
#include "media/jpeg_converter.h"
#include "platform/atomic_output.h"
#include "swf/inflate.h"
#include "swf/picture_data.h"
#include "swf/picture_files.h"

namespace tarq {

using namespace pictures;

namespace {

constexpr size_t kJpeg3HeaderSize = 6;  // id and the JPEG data's length
// Id, format byte, width and height: 2 + 1 + 2 + 2 bytes, read at body offsets 0, 2, 3 and 5 in
// HandleBitsLossless; a colour-table picture adds the count byte at offset 7.
constexpr size_t kLosslessHeaderSize = 7;
constexpr size_t kLosslessTableHeaderSize = 8;  // with the colour count
// Pixel data past the colour table moves from the inflated file to the chunk writer in pieces of
// this size, so memory stays bounded however large the picture.
constexpr size_t kCopyBlock = 65536;
constexpr int kNoReencoding = 101;
// Alpha given to pixels the alpha plane did not cover, and to Lossless colour-table entries, which
// carry no alpha of their own.
constexpr uint8_t kOpaque = 0xFF;

// An inflated file read at any offset: bytes past what inflation wrote read as 0, so short
// data gives pixels of their full size without writing the padding.
class PaddedReader {
public:
    // The reader neither owns nor closes the file; `written` is how many bytes inflation put in
    // it, and anything at or past it reads as zero.
    PaddedReader(std::FILE* file, uint64_t written) : m_file(file), m_written(written) {}
    bool Read(uint64_t offset, uint8_t* out, size_t size) {
        if (size == 0) return true;
        // Only the part before m_written comes from the file: with 100 bytes written, a 20-byte
        // read at offset 90 takes 10 from the file and zeroes 10, and one at offset 120 takes none
        // and never seeks.
        const size_t fromFile = offset < m_written ? static_cast<size_t>(std::min<uint64_t>(size, m_written - offset)) : 0;
        if (fromFile) {
            // Seeking on every call lets callers read in any order; the copy reads rows from the
            // last one back.
            if (fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
            if (std::fread(out, 1, fromFile, m_file) != fromFile) return false;
        }
        std::memset(out + fromFile, 0, size - fromFile);
        return true;
    }

private:
    std::FILE* m_file;
    uint64_t m_written;
};

// Little-endian, low byte first; only the low 16 bits of v are kept, which holds the colour counts
// of 1 to 256 written with it.
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// The decoded JPEG's header as the decoder writes it: 24 bits, rows from the top, R G B.
bool ReadDecodedHeader(std::FILE* bmp, PictureSize& size) {
    uint8_t h[kBmpHeaderSize];
    // A file shorter than the header or not starting with "BM" is refused before any field is
    // read.
    if (std::fread(h, 1, sizeof h, bmp) != sizeof h || h[0] != 'B' || h[1] != 'M') return false;
    auto le32 = [&](size_t at) {
        return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24;
    };
    // Refuses any layout but pixels right after the fixed header (offset field at byte 10) and 24
    // bits per pixel (field at byte 28), the only layout the row reader handles.
    if (le32(10) != kBmpHeaderSize || (h[28] | h[29] << 8) != 24) return false;
    // Width at byte 18 and height at byte 22, each read as unsigned 32 bits.
    size = {le32(18), le32(22)};
    // Sizes above 65535 are refused, which keeps width times height and the row arithmetic well
    // inside 64 bits.
    if (size.width > 0xFFFF || size.height > 0xFFFF) return false;
    if (fseeko(bmp, 0, SEEK_END) != 0) return false;
    const off_t length = ftello(bmp);
    // The file must hold every padded row, the header plus BmpStride(width) times height bytes, so
    // the row loop never reads short on a whole file.
    if (length < 0 || uint64_t(length) < kBmpHeaderSize + BmpStride(size.width) * uint64_t(size.height)) return false;
    // Leaves the file at the first pixel row, where WriteJpegRowsWithAlpha starts reading.
    return fseeko(bmp, kBmpHeaderSize, SEEK_SET) == 0;
}

// One row of a lossless bitmap as the copy's BMP writes it.
void LosslessCopyRow(uint8_t format, bool withAlpha, std::span<const uint8_t> table, uint32_t colours,
                     const uint8_t* row, uint32_t width, uint8_t* out) {
    for (uint32_t x = 0; x < width; ++x) {
        if (format == kPixelFormatColourTable) {
            // Only Lossless2 comes here: each index through its R G B A entry.
            const uint32_t index = row[x];
            uint8_t* o = out + 4 * size_t(x);
            // An index past the table's last entry gives a transparent black pixel: with 16
            // colours, index 200 writes 0 0 0 0.
            if (index < colours) {
                const uint8_t* e = table.data() + 4 * size_t(index);
                // The SWF entry is R G B A; the BMP wants B G R A.
                o[0] = e[2], o[1] = e[1], o[2] = e[0], o[3] = e[3];
            } else {
                o[0] = o[1] = o[2] = o[3] = 0;
            }
        } else if (format == kPixelFormat15Bit) {
            // One 0 bit, then red, green and blue in 5 bits each, the most significant first.
            const uint32_t v = uint32_t(row[2 * size_t(x)]) << 8 | row[2 * size_t(x) + 1];
            uint8_t* o = out + 3 * size_t(x);
            // Blue is the low 5 bits and goes first, as BMP stores B G R: v = 0x7C00 has red 31
            // and gives Widen5(0), Widen5(0), Widen5(31).
            o[0] = Widen5(v & 0x1F), o[1] = Widen5((v >> 5) & 0x1F), o[2] = Widen5((v >> 10) & 0x1F);
        } else {
            // 32-bit pixels arrive as A R G B and leave as B G R, with alpha last only when the
            // tag carries it; Lossless drops it and writes 3 bytes a pixel, leaving the row's
            // padding untouched.
            const uint8_t* p = row + 4 * size_t(x);
            uint8_t* o = out + (withAlpha ? 4 : 3) * size_t(x);
            o[0] = p[3], o[1] = p[2], o[2] = p[1];
            if (withAlpha) o[3] = p[0];
        }
    }
}

// The picture's rows into the staged stream (A R G B, from the top) and the copy (B G R A, from
// the bottom): colours from the decoded JPEG when there is one, alpha from the plane and opaque
// where it ran out.
TagStatus WriteJpegRowsWithAlpha(std::FILE* staged, const std::string& stagedPath, PictureSize size, std::FILE* bmp,
                                 std::FILE* alpha, uint64_t alphaValues, PictureCopy& copy) {
    // Four bytes a pixel need no row padding in the 32-bit copy, so a copy row is exactly 4 x
    // width.
    const uint64_t copyRow = 4 * uint64_t(size.width);
    const auto header = PixelPictureHeader(kPixelFormat32Bit, size);
    const uint8_t alphaFlag = 1;
    // The stream's lead is the picture header and one alpha flag of 1, as HandleBitsLossless
    // writes for a Lossless2 without a colour table.
    if (!WriteBytes(staged, header) || !WriteBytes(staged, {&alphaFlag, 1})) {
        return WriteFailure(stagedPath + ": " + SystemError());
    }
    PixelChunkWriter chunks(staged);
    // Sized to the decoded file's padded row so each read also consumes the padding; with no
    // decoded file it stays all zero and every colour is black.
    std::vector<uint8_t> rgb(BmpStride(size.width), 0);
    std::vector<uint8_t> alphaRow(size.width);
    std::vector<uint8_t> argb(copyRow);
    std::vector<uint8_t> bgra(copyRow);
    // Alpha values inflated but not yet used; they are handed out in order, a row at a time.
    uint64_t alphaLeft = alphaValues;
    for (uint32_t y = 0; y < size.height; ++y) {
        if (bmp && std::fread(rgb.data(), 1, rgb.size(), bmp) != rgb.size()) {
            return WriteFailure("the decoded picture cannot be read");
        }
        // A row takes what is left, up to its width: width 100 with 250 values gives rows 0 and 1
        // full, row 2 its first 50, and every later row none.
        const size_t have = static_cast<size_t>(std::min<uint64_t>(alphaLeft, size.width));
        if (have && std::fread(alphaRow.data(), 1, have, alpha) != have) {
            return WriteFailure("the alpha plane cannot be read");
        }
        // The rest of the row is opaque; the buffer is refilled each row, so no value from an
        // earlier row survives.
        std::fill(alphaRow.begin() + static_cast<ptrdiff_t>(have), alphaRow.end(), kOpaque);
        alphaLeft -= have;
        for (size_t x = 0; x < size.width; ++x) {
            const uint8_t a = alphaRow[x];
            // A fully transparent pixel has its colour set to 0 in both outputs.
            const uint8_t r = a ? rgb[3 * x] : 0, g = a ? rgb[3 * x + 1] : 0, b = a ? rgb[3 * x + 2] : 0;
            uint8_t* o = argb.data() + 4 * x;
            o[0] = a, o[1] = r, o[2] = g, o[3] = b;
            uint8_t* c = bgra.data() + 4 * x;
            c[0] = b, c[1] = g, c[2] = r, c[3] = a;
        }
        if (!chunks.Write(argb)) return WriteFailure(stagedPath + ": " + chunks.Error());
        if (copy.Active()) {
            // The copy is bottom-up, so row y lands in slot height - 1 - y: with height 10, row 0
            // goes to the header plus 9 rows. Writing by offset lets the rows arrive top-down.
            copy.WriteAt(kBmpHeaderSize + (uint64_t(size.height) - 1 - y) * copyRow, bgra.data(), bgra.size());
        }
    }
    // The last chunk is closed before the stream is stored.
    if (!chunks.Finish()) return WriteFailure(stagedPath + ": " + chunks.Error());
    return {};
}

// What a lossless picture's pixel data holds, row by row.
struct LosslessLayout {
    uint8_t format;
    bool withAlpha;
    PictureSize size;
    uint32_t colours;
    // Bytes of one row in the inflated data, as LosslessRowBytes gives it for the format and
    // width.
    uint64_t rowBytes;
    std::span<const uint8_t> table;  // the colour table in front of the rows
};

// The ".bmp" copy of a lossless picture, rows from the bottom up.
TagStatus WriteLosslessCopy(CConverterDlg& d, uint16_t number, const LosslessLayout& pixels, PaddedReader& source,
                            const std::string& inflatedPath) {
    const uint8_t format = pixels.format;
    const bool withAlpha = pixels.withAlpha;
    const PictureSize size = pixels.size;
    const uint32_t colours = pixels.colours;
    const uint64_t rowBytes = pixels.rowBytes;
    const uint64_t tableBytes = pixels.table.size();
    const std::span<const uint8_t> table = pixels.table;
    // Colour indices of Lossless keep their palette; every other kind is written out in colour.
    const bool paletted = format == kPixelFormatColourTable && !withAlpha;
    // Alpha is kept only where the source has it: Lossless2 colour tables and 32-bit pixels give
    // 32-bit copies, Lossless2 15-bit pixels a 24-bit one.
    const bool thirtyTwo = withAlpha && format != kPixelFormat15Bit;
    // A paletted row is the source row unchanged, a 32-bit row is 4 x width, and a 24-bit row is
    // padded by BmpStride.
    const uint64_t outRow = paletted ? rowBytes : thirtyTwo ? 4 * uint64_t(size.width) : BmpStride(size.width);
    // A palette of 4 bytes a colour sits between header and pixels: 256 colours put the pixels
    // 1024 bytes after the header.
    const uint32_t pixelOffset = kBmpHeaderSize + (paletted ? 4 * colours : 0);
    const uint64_t copyBytes = pixelOffset + outRow * size.height;
    PictureCopy copy(d);
    copy.Open(d.PictureCopyPath(number, ".bmp"), copyBytes);
    // A copy that did not open is no failure: the picture is already stored.
    if (!copy.Active()) return {};
    const auto copyHeader = BmpHeader(static_cast<uint32_t>(copyBytes), pixelOffset, size,
                                      paletted ? 8 : thirtyTwo ? 32 : 24, paletted ? colours : 0);
    copy.Append(copyHeader.data(), copyHeader.size());
    if (paletted) {
        for (uint32_t c = 0; c < colours; ++c) {
            const uint8_t* e = table.data() + 3 * size_t(c);
            // Lossless entries are R G B; the BMP palette wants B G R and an unused fourth byte.
            const uint8_t entry[4] = {e[2], e[1], e[0], 0};
            copy.Append(entry, sizeof entry);
        }
    }
    std::vector<uint8_t> row(rowBytes);
    // Zero-filled once; LosslessCopyRow never writes a 24-bit row's padding, so it stays 0 in
    // every row.
    std::vector<uint8_t> out(outRow, 0);
    // Checking Active each row ends the loop as soon as the copy stops taking data.
    for (uint32_t k = 0; k < size.height && copy.Active(); ++k) {
        // Rows are read from the last one back to match the bottom-up copy: with height 4, k = 0
        // reads the row at tableBytes + 3 x rowBytes; bytes past what inflation wrote read as 0.
        const uint64_t from = tableBytes + (uint64_t(size.height) - 1 - k) * rowBytes;
        if (!source.Read(from, row.data(), row.size())) return WriteFailure(inflatedPath + ": " + SystemError());
        if (paletted) {
            copy.Append(row.data(), row.size());
        } else {
            LosslessCopyRow(format, withAlpha, table, colours, row.data(), size.width, out.data());
            copy.Append(out.data(), out.size());
        }
    }
    copy.Finish();
    return {};
}

}  // namespace

TagStatus CConverterDlg::HandleBitsJpeg3(TagContext& tag) {
    const auto body = tag.body.Body();
    // A body too short for id and length is reported and skipped; the empty status lets the walk
    // go on.
    if (body.size() < kJpeg3HeaderSize) {
        m_strMessages += "skipped a DefineBitsJPEG3 of " + std::to_string(body.size()) + " bytes\n";
        return {};
    }
    tag.body.Seek(0);
    const uint16_t id = tag.body.U16();
    const uint32_t jpegLength = tag.body.U32();
    const std::string name = "DefineBitsJPEG3 " + std::to_string(id);
    // Comparing with the room left, not adding to the offset, cannot overflow for a length near
    // 2^32; body.size() is at least 6 here.
    if (jpegLength > body.size() - kJpeg3HeaderSize) {
        m_strMessages += "skipped " + name + ": its JPEG data of " + std::to_string(jpegLength) +
                         " bytes runs past the tag\n";
        return {};
    }
    // A PNG or GIF holds its own transparency; the alpha table is for JPEG data only.
    const auto imageData = body.subspan(kJpeg3HeaderSize, jpegLength);
    // Data that is not JPEG is stored as it is, and any alpha data behind it is not used.
    if (const EmbeddedKind kind = EmbeddedKindOf(imageData); kind != EmbeddedKind::Jpeg) {
        return StoreEmbeddedPicture(id, name, imageData, kind);
    }
    // Whatever follows the image data is the deflated alpha plane; it may be empty, which makes
    // every pixel opaque.
    const auto alphaData = body.subspan(kJpeg3HeaderSize + jpegLength);
    const std::vector<uint8_t> jpeg = RepairJpegStream(imageData);
    if (const std::string odd = OddJpegComponentsLine(name, jpeg); !odd.empty()) {
        m_strMessages += odd;
        return {};
    }
    const std::optional<PictureSize> frame = JpegFrameSize(jpeg);
    // A size its data cannot reach is not decoded (one over the cap is said so by the decoder).
    if (const std::string unreachable = frame && frame->Pixels() > m_maxPicturePixels
                                            ? std::string()
                                            : UnreachableJpegSizeLine(name, jpeg);
        !unreachable.empty()) {
        m_strMessages += unreachable;
        return {};
    }

    WorkFiles files(*this, {kJpegImage, kJpegWithoutPrefix, kDecodedBitmap, kAlphaPlane, kMergedBitmapPixelsGz});
    const std::string jpegPath = WorkPath(kJpegImage);
    {
        OpenFile out(std::fopen(jpegPath.c_str(), "wb"));
        if (!out.f) return WriteFailure(jpegPath + ": " + SystemError());
        const bool written = WriteBytes(out.f, jpeg);
        if (!out.Close() || !written) return WriteFailure(jpegPath + ": " + SystemError());
    }
    const std::string strippedPath = WorkPath(kJpegWithoutPrefix);
    // A result of 1 means a copy without the prefix was written, and the decoder reads that copy
    // instead.
    const bool stripped = m_jpegConverter.StripPhotoshopPrefix(jpegPath.c_str(), strippedPath.c_str()) == 1;
    const std::string bmpPath = WorkPath(kDecodedBitmap);
    uint32_t rowsGiven = 0;
    const int decoded = m_jpegConverter.DecodeJpegToBitmap((stripped ? strippedPath : jpegPath).c_str(), kNoReencoding,
                                                           0, nullptr, 0, bmpPath, m_platform, m_maxPicturePixels,
                                                           &rowsGiven);
    // Not reading the JPEG back or not writing the bitmap fails the tag; too little memory or
    // short data only skips it.
    if (decoded == kJpegNotOpened) return WriteFailure("the JPEG data cannot be read back from " + jpegPath);
    if (decoded == kJpegNotWritten) return WriteFailure("the decoded picture cannot be written to " + bmpPath);
    if (decoded == kJpegNoMemory) {
        SayPictureTooLarge(name, " or no memory is left for it");
        return {};
    }
    if (decoded == kJpegDataShort) {
        SayJpegDataShort(name, rowsGiven, frame.value_or(PictureSize{}));
        return {};
    }

    PictureSize size;
    OpenFile bmp;
    // Only a written bitmap supplies size and colours; any other result falls back to the frame
    // size with black colours, and a missing frame size gives 0 x 0.
    if (decoded == kJpegBitmapWritten) {
        bmp.f = std::fopen(bmpPath.c_str(), "rb");
        if (!bmp.f || !ReadDecodedHeader(bmp.f, size)) return WriteFailure("the decoded picture cannot be read");
    } else {
        size = frame.value_or(PictureSize{});
        if (size.Pixels() > m_maxPicturePixels) {
            SayPictureTooLarge(name);
            return {};
        }
    }
    // Counted only once the picture will be stored; every skip above leaves the count alone.
    ++m_anElementCounts[kCountPictures];
    AppendLogLine("adding picture...");
    if (decoded != kJpegBitmapWritten) {
        m_strMessages += name + ": its JPEG data cannot be decoded; its colours are black\n";
    }

    const uint64_t pixels = size.Pixels();
    const std::string alphaPath = WorkPath(kAlphaPlane);
    // One alpha byte is asked for per pixel.
    const InflateResult alpha = InflateToFile(alphaData, alphaPath, pixels);
    // Only output and input errors fail the tag; any other result keeps what was inflated, and the
    // shortfall below is reported and made opaque.
    if (alpha.status == InflateStatus::OutputError || alpha.status == InflateStatus::InputError) {
        return WriteFailure("the alpha plane: " + alpha.message);
    }
    if (alpha.written < pixels) {
        m_strMessages += name + ": " + std::to_string(pixels - alpha.written) + " of " + std::to_string(pixels) +
                         " alpha values are missing; they are opaque\n";
    }
    OpenFile alphaFile(std::fopen(alphaPath.c_str(), "rb"));
    if (!alphaFile.f) return WriteFailure(alphaPath + ": " + SystemError());

    // Read before StoreStream, so the copy is named by the number current when this picture's
    // stream is stored.
    const uint16_t number = m_storage.m_wNextMediaNumber;
    PictureCopy copy(*this);
    // A 32-bit copy with pixels right after the header; its rows are filled by offset as
    // WriteJpegRowsWithAlpha produces them.
    const uint64_t copyRow = 4 * uint64_t(size.width);
    const uint64_t copyBytes = kBmpHeaderSize + copyRow * size.height;
    copy.Open(PictureCopyPath(number, ".bmp"), copyBytes);
    const auto copyHeader = BmpHeader(static_cast<uint32_t>(copyBytes), kBmpHeaderSize, size, 32, 0);
    copy.Append(copyHeader.data(), copyHeader.size());

    const std::string stagedPath = WorkPath(kMergedBitmapPixelsGz);
    // Opened for update: the chunks are written through this handle, then StoreStream is given the
    // same handle.
    OpenFile staged(std::fopen(stagedPath.c_str(), "wb+"));
    if (!staged.f) return WriteFailure(stagedPath + ": " + SystemError());
    if (TagStatus merged = WriteJpegRowsWithAlpha(staged.f, stagedPath, size, bmp.f, alphaFile.f, alpha.written, copy);
        !merged) {
        return merged;
    }
    copy.Finish();

    const StoreResult stored = m_storage.StoreStream(StreamKind::Media, staged.f);
    if (!stored.status) return WriteFailure(stored.status.reason);
    AppendBitmapRow(id, false, true, stored.size);
    return {};
}

TagStatus CConverterDlg::HandleBitsLossless(TagContext& tag) {
    const bool withAlpha = tag.code == tag::kDefineBitsLossless2;
    const std::string kind = withAlpha ? "DefineBitsLossless2" : "DefineBitsLossless";
    const auto body = tag.body.Body();
    // Read before the length check, since the header size depends on it; a body of 2 bytes or
    // fewer gives format 0 and is skipped as short below.
    const uint8_t format = body.size() > 2 ? body[2] : 0;
    const size_t headerSize = format == kPixelFormatColourTable ? kLosslessTableHeaderSize : kLosslessHeaderSize;
    if (body.size() < headerSize) {
        m_strMessages += "skipped a " + kind + " of " + std::to_string(body.size()) + " bytes, shorter than its header\n";
        return {};
    }
    tag.body.Seek(0);
    const uint16_t id = tag.body.U16();
    const std::string name = kind + " " + std::to_string(id);
    if (format != kPixelFormatColourTable && format != kPixelFormat15Bit && format != kPixelFormat32Bit) {
        m_strMessages += "skipped " + name + ": its format " + std::to_string(format) + " is not 3, 4 or 5\n";
        return {};
    }
    tag.body.Seek(3);
    PictureSize size;
    size.width = tag.body.U16();
    size.height = tag.body.U16();
    // The size is capped before anything is inflated, so a header alone cannot make the work files
    // large.
    if (size.Pixels() > m_maxPicturePixels) {
        SayPictureTooLarge(name);
        return {};
    }
    // The count byte holds one less than the colours: 255 gives 256, 0 gives 1.
    const uint32_t colours = format == kPixelFormatColourTable ? uint32_t(body[7]) + 1 : 0;
    // Entries are R G B for Lossless and R G B A for Lossless2: 256 colours take 768 or 1024
    // bytes.
    const uint64_t tableBytes = uint64_t(colours) * (withAlpha ? 4 : 3);
    const uint64_t rowBytes = LosslessRowBytes(format, size.width);
    // Table and every row; inflation is asked for no more than this.
    const uint64_t total = tableBytes + rowBytes * size.height;

    WorkFiles files(*this, {kInflatedScratch, kLosslessPixelDataGz});
    const std::string inflatedPath = WorkPath(kInflatedScratch);
    OpenFile inflatedFile(std::fopen(inflatedPath.c_str(), "wb+"));
    if (!inflatedFile.f) return WriteFailure(inflatedPath + ": " + SystemError());
    // Only the data behind the header is inflated; the count byte of a colour-table picture
    // belongs to the header.
    const InflateResult inflated = InflateBufferToFile(body.subspan(headerSize), inflatedFile.f, total);
    // Flushing and checking the stream here makes every inflated byte visible to the reads through
    // PaddedReader below.
    if (inflated.status == InflateStatus::OutputError || inflated.status == InflateStatus::InputError ||
        std::fflush(inflatedFile.f) != 0 || std::ferror(inflatedFile.f)) {
        return WriteFailure(inflatedPath + ": " + (inflated.message.empty() ? SystemError() : inflated.message));
    }
    // Filled out to its stated size only when its data gave most of it: a picture is bounded by
    // its data, not by what a few bytes of header claim.
    if (const uint64_t missing = total - std::min(inflated.written, total);
        PictureDataTooShort(inflated.written, missing)) {
        m_strMessages += "skipped " + name + ": its pixel data gives " + std::to_string(inflated.written) + " of the " +
                         std::to_string(total) + " bytes its " + std::to_string(size.width) + " x " +
                         std::to_string(size.height) + " picture needs\n";
        return {};
    }
    ++m_anElementCounts[kCountPictures];
    AppendLogLine("adding picture...");
    // Short data within the limit is not written out; PaddedReader gives its missing bytes as 0.
    if (inflated.written < total) {
        m_strMessages += name + ": its pixel data is damaged or short; " + std::to_string(total - inflated.written) +
                         " missing bytes are 0\n";
    }
    PaddedReader source(inflatedFile.f, inflated.written);
    std::vector<uint8_t> table(tableBytes);
    // A table cut short by inflation reads its missing entries as 0.
    if (!source.Read(0, table.data(), table.size())) return WriteFailure(inflatedPath + ": " + SystemError());

    const std::string stagedPath = WorkPath(kLosslessPixelDataGz);
    OpenFile staged(std::fopen(stagedPath.c_str(), "wb+"));
    if (!staged.f) return WriteFailure(stagedPath + ": " + SystemError());
    const auto header = PixelPictureHeader(format, size);
    std::vector<uint8_t> lead(header.begin(), header.end());
    // A colour table goes into the stream as a flag of 1, the count, and each entry as A R G B: a
    // Lossless entry 10 20 30 becomes FF 0A 14 1E.
    if (colours > 0) {
        lead.push_back(1);
        PutU16(lead, colours);
        for (uint32_t c = 0; c < colours; ++c) {
            const uint8_t* e = table.data() + (withAlpha ? 4 : 3) * size_t(c);
            lead.insert(lead.end(), {withAlpha ? e[3] : kOpaque, e[0], e[1], e[2]});
        }
    } else {
        // Without a table, the byte after the header flags whether the pixels carry alpha.
        lead.push_back(withAlpha ? 1 : 0);
    }
    if (!WriteBytes(staged.f, lead)) return WriteFailure(stagedPath + ": " + SystemError());
    PixelChunkWriter chunks(staged.f);
    std::vector<uint8_t> block(kCopyBlock);
    // Everything after the table goes through unchanged, 64 KiB at a time; the last piece is
    // whatever remains, and zeros cover bytes inflation did not write.
    for (uint64_t at = tableBytes; at < total;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(block.size(), total - at));
        if (!source.Read(at, block.data(), piece)) return WriteFailure(inflatedPath + ": " + SystemError());
        if (!chunks.Write({block.data(), piece})) return WriteFailure(stagedPath + ": " + chunks.Error());
        at += piece;
    }
    if (!chunks.Finish()) return WriteFailure(stagedPath + ": " + chunks.Error());

    // Read before StoreStream, so the copy is named by the number current when this picture's
    // stream is stored.
    const uint16_t number = m_storage.m_wNextMediaNumber;
    const StoreResult stored = m_storage.StoreStream(StreamKind::Media, staged.f);
    if (!stored.status) return WriteFailure(stored.status.reason);
    AppendBitmapRow(id, true, true, stored.size);

    // The copy reads the inflated file again, so it is made while the scratch file is still open;
    // its table span points into `table`, which lives until the return.
    return WriteLosslessCopy(*this, number, {format, withAlpha, size, colours, rowBytes, table}, source, inflatedPath);
}

}  // namespace tarq
