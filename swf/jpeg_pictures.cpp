// JPEGTables, DefineBits and DefineBitsJPEG2: the JPEG data made whole, stored as "Media N"
// with its bounds, a bitmap row, and the ".jpg" copy when extraction is asked for.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/ConverterDlg.h"
#include "app/resource_ids.h"
#include "fla/contents_document.h"
#include "platform/atomic_output.h"
#include "media/decoded_picture.h"
#include "swf/picture_data.h"

namespace tarq {

namespace {

constexpr size_t kIdSize = 2;
// Both JPEG kinds need the id and a marker after it.
constexpr size_t kShortestJpegBody = 4;
// CMYK and YCCK pictures.
constexpr int kFourColours = 4;

std::string IdText(uint16_t id) { return std::to_string(id); }

}  // namespace

std::optional<std::string> CConverterDlg::PictureCopyPath(uint16_t mediaNumber, std::string_view extension) {
    // With the option off, no copy is made and no folder is created.
    if (!m_menu.IsChecked(ID_OPTIONS_EXTRACT_PICTURES)) return std::nullopt;
    const std::string name = MakeMediaName(mediaNumber);
    // An existing folder is fine; a file in its place shows when the copy cannot be opened.
    if (::mkdir(m_strPicturesFolder.c_str(), 0777) != 0 && errno != EEXIST) {
        m_strMessages += "no copy of " + name + std::string(extension) + ": the folder " + m_strPicturesFolder +
                         " cannot be made (" + std::strerror(errno) + ")\n";
        // No copy is made, but the picture itself is still stored; the message only records the
        // missing folder.
        return std::nullopt;
    }
    return JoinSourcePath(m_strPicturesFolder, m_chPathSeparator, name, extension);
}

bool CConverterDlg::PictureCopyFits(const std::string& path, uint64_t bytes) {
    // When the free space cannot be learned, the copy is tried anyway; only a known shortfall
    // drops it, with a message.
    const std::optional<uint64_t> free = m_freeSpaceIn(m_strPicturesFolder);
    if (!free || bytes <= *free) return true;
    DropPictureCopy(path, "it needs " + std::to_string(bytes) + " bytes and the folder " + m_strPicturesFolder +
                              " has " + std::to_string(*free) + " bytes free");
    return false;
}

void CConverterDlg::SayPictureTooLarge(const std::string& name, const char* rest) {
    m_strMessages += "skipped " + name + ": its picture has more than " + PixelCapText(m_maxPicturePixels) + " pixels" +
                     rest + "\n";
}

void CConverterDlg::SayJpegDataShort(const std::string& name, uint32_t rowsGiven, PictureSize size) {
    m_strMessages += "skipped " + name + ": its JPEG data ends after " + std::to_string(rowsGiven) + " of the " +
                     std::to_string(size.height) + " rows of its " + std::to_string(size.width) + " x " +
                     std::to_string(size.height) + " picture\n";
}

void CConverterDlg::DropPictureCopy(const std::string& path, const std::string& why) {
    m_strMessages += "no copy " + path + ": " + why + "\n";
}

void CConverterDlg::AppendBitmapRow(uint16_t id, bool lossless, bool pixels, uint32_t size) {
    // The row goes at the counted position, not at the end of the vectors. A table longer than the
    // count is overwritten there, and it is never shrunk.
    const size_t row = m_nBitmapCount;
    const size_t need = row + 1;
    for (auto* column : {&m_pBitmapIsLossless, &m_pBitmapIsPixels, &m_pBitmapSizeKnown}) {
        if (column->size() < need) column->resize(need);
    }
    if (m_pBitmapIds.size() < need) m_pBitmapIds.resize(need);
    if (m_pBitmapMediaNumbers.size() < need) m_pBitmapMediaNumbers.resize(need);
    if (m_pBitmapSizes.size() < need) m_pBitmapSizes.resize(need);
    m_pBitmapIds[row] = id;
    m_pBitmapIsLossless[row] = lossless ? 1 : 0;
    m_pBitmapIsPixels[row] = pixels ? 1 : 0;
    // JPEG streams carry their bounds after the data; the record then states the data size.
    m_pBitmapSizeKnown[row] = pixels ? 0 : 1;
    m_pBitmapSizes[row] = size;
    // Each row takes the current media number and advances it, so the next bitmap gets the next
    // number.
    m_pBitmapMediaNumbers[row] = m_storage.m_wNextMediaNumber;
    ++m_storage.m_wNextMediaNumber;
    ++m_nBitmapCount;
}

TagStatus CConverterDlg::StoreJpegPicture(uint16_t id, std::vector<uint8_t> jpeg, const char* kind) {
    // A camera's file holds its previews after the picture: the picture is the first.
    jpeg.resize(FirstJpegPictureLength(jpeg));
    const std::string name = std::string(kind) + " " + IdText(id);
    // An odd component line skips the picture: it is reported, nothing is stored and the tag still
    // counts as handled.
    if (const std::string odd = OddJpegComponentsLine(name, jpeg); !odd.empty()) {
        m_strMessages += odd;
        return {};
    }
    const std::optional<PictureSize> size = JpegFrameSize(jpeg);
    // With no frame size found, a picture is never over the cap here.
    const bool overCap = size && size->Pixels() > m_maxPicturePixels;
    if (JpegFrameComponents(jpeg) == kFourColours) {
        // The FLA's JPEG items show three colours at most: a CMYK or YCCK picture is decoded, unless
        // its data cannot reach its size (one over the cap the decoder says so).
        if (const std::string unreachable = overCap ? std::string() : UnreachableJpegSizeLine(name, jpeg);
            !unreachable.empty()) {
            m_strMessages += unreachable;
            return {};
        }
        DecodedPicture picture;
        uint32_t rowsGiven = 0;
        // rowsGiven receives how many rows were produced before the data ran out.
        const int decoded =
            m_jpegConverter.DecodeJpegToRgb(jpeg, m_platform, picture, m_maxPicturePixels, &rowsGiven);
        if (decoded == kJpegNoMemory) {
            SayPictureTooLarge(name, " or no memory is left for it");
            return {};
        }
        if (decoded == kJpegDataShort) {
            // With no known size, the message speaks of a 0 x 0 picture.
            SayJpegDataShort(name, rowsGiven, size.value_or(PictureSize{}));
            return {};
        }
        // A decoded four-colour picture is stored as a bitmap, not as a JPEG stream.
        if (decoded == kJpegBitmapWritten) return StoreDecodedPicture(id, name, picture);
        // Any other decoder result falls through: the JPEG is stored unchanged, still subject to
        // the cap below.
        m_strMessages += name + ": its CMYK JPEG data cannot be decoded; it is stored as it stands\n";
    }
    if (overCap) {
        SayPictureTooLarge(name);
        return {};
    }
    // The count and the log line are made only for a picture that is going on to be stored.
    ++m_anElementCounts[kCountPictures];
    AppendLogLine("adding picture...");
    if (!size) {
        m_strMessages += std::string(kind) + " " + IdText(id) + ": no frame size in its JPEG data; its bounds are 0\n";
    }

    // The stored stream is the JPEG bytes followed by kPictureBoundsSize bytes of bounds; bounds
    // of 0 when no size was found.
    std::vector<uint8_t> stream;
    stream.reserve(jpeg.size() + kPictureBoundsSize);
    stream.insert(stream.end(), jpeg.begin(), jpeg.end());
    const auto bounds = PictureBounds(size.value_or(PictureSize{}));
    stream.insert(stream.end(), bounds.begin(), bounds.end());
    // The number is read before the stream is stored, and the copy below is named with it.
    const uint16_t number = m_storage.m_wNextMediaNumber;
    const StoreResult stored = m_storage.StoreStream(StreamKind::Media, stream);
    // A failed store ends the tag with a failure: no bitmap row is added and no copy is made.
    if (!stored.status) return TagStatus::Fail(WriteCause(stored.status.reason));
    // The row's size is the JPEG byte count without the bounds.
    AppendBitmapRow(id, false, false, static_cast<uint32_t>(jpeg.size()));

    // A copy is tried only after the stream is stored. Its failure adds a message, and the tag
    // still succeeds.
    if (const auto path = PictureCopyPath(number, ".jpg"); path && PictureCopyFits(*path, jpeg.size())) {
        AtomicOutput copy;
        if (!copy.Open(*path) || !copy.Write(jpeg.data(), jpeg.size()) || !copy.Commit()) {
            // The copy's own error text is used when it has one, otherwise errno.
            DropPictureCopy(*path, copy.Error().empty() ? std::strerror(errno) : copy.Error());
        }
    }
    return {};
}

TagStatus CConverterDlg::HandleJpegTables(TagContext& tag) {
    const auto body = tag.body.Body();
    // Each JPEGTables tag replaces the tables kept before it, so DefineBits tags use the latest.
    m_pJpegTables = JpegTablesFromBody(body);
    if (body.size() < kShortestJpegBody) {
        m_strMessages += "JPEG tables of " + std::to_string(body.size()) + " bytes are too short; the tables are empty\n";
    }
    return {};
}

TagStatus CConverterDlg::HandleDefineBits(TagContext& tag) {
    const auto body = tag.body.Body();
    if (body.size() < kShortestJpegBody) {
        m_strMessages += "skipped a DefineBits of " + std::to_string(body.size()) + " bytes\n";
        return {};
    }
    // The reader is rewound so the id is read from the first two bytes of the body.
    tag.body.Seek(0);
    const uint16_t id = tag.body.U16();
    // A DefineBits body after its id is joined with the kept tables before it is stored.
    return StoreJpegPicture(id, SpliceJpegTables(body.subspan(kIdSize), m_pJpegTables), "DefineBits");
}

TagStatus CConverterDlg::HandleBitsJpeg2(TagContext& tag) {
    const auto body = tag.body.Body();
    if (body.size() < kShortestJpegBody) {
        m_strMessages += "skipped a DefineBitsJPEG2 of " + std::to_string(body.size()) + " bytes\n";
        return {};
    }
    tag.body.Seek(0);
    const uint16_t id = tag.body.U16();
    const auto data = body.subspan(kIdSize);
    // Data that is not JPEG goes to the embedded-picture path, under the same id and name.
    if (const EmbeddedKind kind = EmbeddedKindOf(data); kind != EmbeddedKind::Jpeg) {
        return StoreEmbeddedPicture(id, "DefineBitsJPEG2 " + IdText(id), data, kind);
    }
    // JPEG data is repaired before it is stored.
    return StoreJpegPicture(id, RepairJpegStream(data), "DefineBitsJPEG2");
}

}  // namespace tarq
