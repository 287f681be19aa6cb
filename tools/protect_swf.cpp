/*
 * Copies an uncompressed movie tag by tag into a ProtectSink, rewriting the first shape that
 * ProtectShape changes. ProtectMovie checks the signature, lets RepairSwfLength settle the movie's
 * real end, and copies the header through the frame count as it stands. It then walks the tags
 * with TagReader: shapes are read whole and offered to ProtectShape until one is rewritten, and
 * every other tag is streamed through CopyToSink. WriteTagHeader re-encodes each tag header. A
 * running count of written bytes becomes the header's FileLength at the end, and
 * ProtectFailureCause words each status as a cause line.
 */
#include "tools/protect_swf.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "swf/length_repair.h"
#include "swf/movie_view.h"
#include "swf/records.h"
#include "swf/tag_reader.h"
#include "tools/shape_record_rewriter.h"
#include "tools/tool_files.h"

namespace tarq {

namespace {

constexpr size_t kFileLengthOffset = 4;
constexpr size_t kRateAndCountSize = 4;

uint32_t ReadLe32(const uint8_t* p) {
    // A little-endian read; the top byte is widened first, so shifting it by 24 cannot overflow a
    // signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void PutLe32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

class FileSink final : public ProtectSink {
public:
    explicit FileSink(std::FILE* out) : m_out(out) {}
    // An empty write succeeds without calling fwrite.
    bool Write(const uint8_t* bytes, size_t size) override {
        return size == 0 || std::fwrite(bytes, 1, size, m_out) == size;
    }
    bool PatchFileLength(uint32_t length) override {
        uint8_t bytes[4];
        PutLe32(bytes, length);
        // Seeks back to the FileLength field, overwrites it, and returns to the end so that a
        // later write appends.
        return std::fseek(m_out, kFileLengthOffset, SEEK_SET) == 0 && std::fwrite(bytes, 1, 4, m_out) == 4 &&
               std::fseek(m_out, 0, SEEK_END) == 0;
    }

private:
    std::FILE* m_out;
};

enum class CopyStatus { Ok, ReadFailed, WriteFailed };

// The body of `tag` to `out` in bounded blocks, so a tag that is only passed on is never held whole.
CopyStatus CopyToSink(TagReader& tags, const TagHeader& tag, ProtectSink& out) {
    constexpr uint64_t kBlock = 1 << 16;
    // The buffer is no larger than the tag, so a zero-length tag allocates nothing and the loop
    // does not run.
    std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(tag.length, kBlock)));
    for (uint64_t at = 0; at < tag.length;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(tag.length - at, kBlock));
        if (!tags.ReadBody(tag, at, block.data(), n)) return CopyStatus::ReadFailed;
        if (!out.Write(block.data(), n)) return CopyStatus::WriteFailed;
        at += n;
    }
    return CopyStatus::Ok;
}

// Short form below 63 bytes, except for DefineBitsLossless2, which always takes the long one.
bool WriteTagHeader(ProtectSink& out, uint16_t code, uint32_t length, uint64_t& written) {
    uint8_t bytes[6];
    size_t size = 2;
    // The code goes in the upper ten bits and the length in the lower six. Example: code 2 with 10
    // bytes gives 0x008A, written as 8A 00. With 100 bytes, the low six bits hold kTagLongLength
    // and the four little-endian bytes 64 00 00 00 follow.
    if (length < kTagLongLength && code != tag::kDefineBitsLossless2) {
        const uint16_t value = static_cast<uint16_t>((code << 6) | length);
        bytes[0] = static_cast<uint8_t>(value);
        bytes[1] = static_cast<uint8_t>(value >> 8);
    } else {
        const uint16_t value = static_cast<uint16_t>((code << 6) | kTagLongLength);
        bytes[0] = static_cast<uint8_t>(value);
        bytes[1] = static_cast<uint8_t>(value >> 8);
        PutLe32(bytes + 2, length);
        size = 6;
    }
    // The header size is counted before the write; on a false return every caller ends the walk
    // with CannotWrite.
    written += size;
    return out.Write(bytes, size);
}

// The three shape tag codes that are offered to ProtectShape.
bool IsShapeTag(uint16_t code) {
    return code == tag::kDefineShape || code == tag::kDefineShape2 || code == tag::kDefineShape3;
}

// Builds a failure result; the offset and code are filled in only for the tag errors that report
// them.
ProtectResult Fail(ProtectStatus status, uint64_t offset = 0, uint16_t code = 0) {
    ProtectResult result;
    result.status = status;
    result.tagOffset = offset;
    result.tagCode = code;
    return result;
}

}  // namespace

ProtectResult ProtectMovie(std::FILE* in, uint64_t fileSize, std::FILE* out, const std::function<void()>& pump) {
    FileSink sink(out);
    return ProtectMovie(in, fileSize, sink, pump);
}

ProtectResult ProtectMovie(std::FILE* in, uint64_t fileSize, ProtectSink& out, const std::function<void()>& pump) {
    // A file smaller than kSmallestProtectableSwf is refused before anything is read.
    if (fileSize < kSmallestProtectableSwf) return Fail(ProtectStatus::InflatedTooShort);
    uint8_t head[8];
    if (std::fseek(in, 0, SEEK_SET) != 0 || std::fread(head, 1, sizeof head, in) != sizeof head)
        return Fail(ProtectStatus::HeaderCutOff);
    // Either "F" or "C" as the first letter is accepted; anything else, ZWS included, is NotSwf.
    if (!((head[0] == 'F' || head[0] == 'C') && head[1] == 'W' && head[2] == 'S'))
        return Fail(ProtectStatus::NotSwf);

    const uint32_t stated = ReadLe32(head + kFileLengthOffset);
    const LengthRepair repair = RepairSwfLength(in, fileSize, stated);
    // RepairSwfLength decides the movie's end. When its length and the size still disagree, the
    // detail quotes both numbers, for example "its header states 500 bytes, and it has 480".
    if (repair.fileLength != repair.swfSize) {
        ProtectResult result = Fail(ProtectStatus::LengthBeyondRepair);
        result.detail = "its header states " + std::to_string(stated) + " bytes, and it has " + std::to_string(fileSize);
        return result;
    }
    const uint64_t size = repair.swfSize;

    // pump runs once before the header work, then once per tag.
    if (pump) pump();
    // The frame RECT starts after the signature, version and FileLength, which take 8 bytes.
    if (std::fseek(in, 8, SEEK_SET) != 0) return Fail(ProtectStatus::HeaderCutOff);
    SwfRect frame;
    if (ReadSwfFrameRect(frame, in).overrun) return Fail(ProtectStatus::HeaderCutOff);
    const long rectEnd = std::ftell(in);
    if (rectEnd < 0 || static_cast<uint64_t>(rectEnd) + kRateAndCountSize > size)
        return Fail(ProtectStatus::HeaderCutOff);
    // Example: a RECT ending at offset 17 gives a 21-byte header, because the two-byte frame rate
    // and two-byte frame count follow it.
    const uint64_t headerSize = static_cast<uint64_t>(rectEnd) + kRateAndCountSize;

    std::vector<uint8_t> header(headerSize);
    if (std::fseek(in, 0, SEEK_SET) != 0 || std::fread(header.data(), 1, header.size(), in) != header.size())
        return Fail(ProtectStatus::HeaderCutOff);
    uint64_t written = 0;
    // The header is copied as read, its old FileLength included; PatchFileLength replaces that
    // field at the end.
    if (!out.Write(header.data(), header.size())) return Fail(ProtectStatus::CannotWrite);
    written += header.size();

    bool rewritten = false;
    StreamView view(in);
    if (!view) return Fail(ProtectStatus::TagHeaderCutOff, headerSize);
    // Tags are read from the header's end up to the repaired size, not up to the file size.
    TagReader tags(*view, headerSize, size);
    std::vector<uint8_t> body;
    while (tags.Pos() < size) {
        if (pump) pump();
        TagHeader tag;
        const TagReader::Step step = tags.Next(tag);
        // Checked before anything is allocated: a length from the file is only a claim.
        if (step == TagReader::Step::PastEnd) return Fail(ProtectStatus::TagRunsPastEnd, tag.pos, tag.code);
        if (step != TagReader::Step::Tag) return Fail(ProtectStatus::TagHeaderCutOff, tag.pos);
        // Only a shape that may be rewritten is read whole; every other tag is copied through.
        if (rewritten || !IsShapeTag(tag.code) || tag.length < 2) {
            if (!WriteTagHeader(out, tag.code, tag.length, written)) return Fail(ProtectStatus::CannotWrite);
            const CopyStatus copied = CopyToSink(tags, tag, out);
            // A body that cannot be read is reported as running past the end, with the tag's
            // position and code.
            if (copied == CopyStatus::ReadFailed) return Fail(ProtectStatus::TagRunsPastEnd, tag.pos, tag.code);
            if (copied == CopyStatus::WriteFailed) return Fail(ProtectStatus::CannotWrite);
            written += tag.length;
            continue;
        }
        // body is reused from shape to shape; a shape that ProtectShape leaves unchanged is
        // written back exactly as read.
        body.resize(tag.length);
        if (!tags.ReadBody(tag, 0, body.data(), body.size())) {
            return Fail(ProtectStatus::TagRunsPastEnd, tag.pos, tag.code);
        }

        uint32_t length = tag.length;
        if (!rewritten && IsShapeTag(tag.code) && body.size() >= 2) {
            // The first two body bytes, the shape's id, stay as they are; only what follows is
            // handed to ProtectShape.
            std::vector<uint8_t> shape(body.begin() + 2, body.end());
            // A nonzero return is taken as a rewrite: the id is kept, the new shape is appended,
            // the length is recomputed, and no later shape is offered.
            if (ProtectShape(tag.code, shape) != 0) {
                body.resize(2);
                body.insert(body.end(), shape.begin(), shape.end());
                length = static_cast<uint32_t>(body.size());
                rewritten = true;
            }
        }
        if (!WriteTagHeader(out, tag.code, length, written)) return Fail(ProtectStatus::CannotWrite);
        if (!out.Write(body.data(), body.size())) return Fail(ProtectStatus::CannotWrite);
        written += body.size();
    }

    // The header's FileLength tells the movie's real length, growth and repairs counted.
    if (written > 0xFFFFFFFFu || !out.PatchFileLength(static_cast<uint32_t>(written)))
        return Fail(ProtectStatus::CannotWrite);

    ProtectResult result;
    // Both outcomes leave a complete output; NoSuitableShape only means that no shape was changed.
    result.status = rewritten ? ProtectStatus::Protected : ProtectStatus::NoSuitableShape;
    result.outputSize = written;
    return result;
}

std::string ProtectFailureCause(const ProtectResult& result, const std::string& destinationPath) {
    switch (result.status) {
        case ProtectStatus::Protected:
            return "";
        case ProtectStatus::NoSuitableShape:
            return "The selected file is too simple to be protcted.\n";
        case ProtectStatus::Empty:
            return kEmptyFileCause;
        case ProtectStatus::NotSwf:
            return kNotSwfCause;
        case ProtectStatus::LzmaCompressed:
            return "The selected movie is LZMA-compressed (ZWS), which is not protected.\n";
        case ProtectStatus::CutShort:
            return "The selected movie is cut short: it has " + result.detail + " bytes, and a movie has more than 14.\n";
        case ProtectStatus::LengthBeyondRepair:
            return "The selected movie's length does not match its size and cannot be repaired: " + result.detail +
                   ".\n";
        case ProtectStatus::TooLarge:
            return "The selected file is larger than 4 GB.\n";
        case ProtectStatus::CannotCopy:
            return "The selected file cannot be copied: " + result.detail + ".\n";
        case ProtectStatus::NoWorkSpace: {
            std::string line = result.detail;
            // The detail becomes a sentence by capitalising its first letter; an empty detail
            // leaves just a full stop and a newline.
            if (!line.empty()) line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
            return line + ".\n";
        }
        case ProtectStatus::CannotInflate:
            return "The compressed data cannot be inflated.\n";
        case ProtectStatus::InflatedPastStated:
            return "The compressed data inflates past the " + result.detail + " bytes its header states.\n";
        case ProtectStatus::InflatedNotWritten:
            return "The inflated movie cannot be written: " + result.detail + ".\n";
        case ProtectStatus::InflatedTooShort:
            return "The inflated movie is too short.\n";
        case ProtectStatus::HeaderCutOff:
            return "The movie header is cut off.\n";
        case ProtectStatus::TagHeaderCutOff:
            return "The tag header at offset " + std::to_string(result.tagOffset) + " is cut off.\n";
        case ProtectStatus::TagRunsPastEnd:
            return "Tag " + std::to_string(result.tagCode) + " at offset " + std::to_string(result.tagOffset) +
                   " runs past the end.\n";
        case ProtectStatus::CannotWrite:
            return "The protected file " + destinationPath + " cannot be written: " +
                   (result.detail.empty() ? std::string("the data could not be compressed") : result.detail) + ".\n";
    }
    return "";
}

}  // namespace tarq
