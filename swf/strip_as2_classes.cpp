#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "swf/body_reader.h"
#include "swf/prepasses.h"
#include "swf/records.h"
#include "swf/tag_reader.h"

namespace tarq {

namespace {

// Bytes passed on at a time: a tag that is only copied through is never held whole.
constexpr uint64_t kCopyBlock = 1 << 16;
constexpr size_t kPrefixLength = sizeof kClassPackagePrefix - 1;
// ExportAssets: u16 count, then the first asset's u16 id and its name.
constexpr size_t kFirstAssetIdOffset = 2;
constexpr size_t kFirstAssetNameOffset = 4;
constexpr size_t kClassNameOffset = kFirstAssetNameOffset + kPrefixLength;

bool WriteTagHeader(std::FILE* out, const TagHeader& header) {
    uint8_t bytes[kLongTagHeaderSize];
    const uint16_t lengthField = header.headerSize == kLongTagHeaderSize ? kTagLongLength : header.length;
    const uint16_t value = static_cast<uint16_t>((header.code << 6) | lengthField);
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
    for (int i = 0; i < 4; ++i) bytes[2 + i] = static_cast<uint8_t>(header.length >> (8 * i));
    return std::fwrite(bytes, 1, header.headerSize, out) == header.headerSize;
}

// The bytes of a tag's body this pass looks at before it decides: the asset id and the class
// package prefix of an ExportAssets, the sprite id of a DoInitAction.
size_t InspectedLength(uint16_t code) {
    if (code == tag::kExportAssets) return kClassNameOffset;
    if (code == tag::kDoInitAction) return 2;
    return 0;
}

bool IsClassPackage(const BodyReader& body) {
    return body.Size() >= kClassNameOffset &&
           std::memcmp(body.Data() + kFirstAssetNameOffset, kClassPackagePrefix, kPrefixLength) == 0;
}

ClassRecord ClassFrom(BodyReader& body) {
    ClassRecord record;
    body.Seek(kFirstAssetIdOffset);
    record.spriteId = body.U16();
    body.Seek(kClassNameOffset);
    record.name = body.CString();
    std::replace(record.name.begin(), record.name.end(), '.', '\\');
    return record;
}

// Each package level is shown with a space either side of its separator.
std::string ListedName(const std::string& name) {
    std::string listed;
    for (char c : name) {
        if (c == '\\')
            listed += " \\ ";
        else
            listed += c;
    }
    return listed;
}

}  // namespace

PrePassStatus FindClassPackage(std::FILE* in, uint64_t firstTag, uint64_t swfSize, bool& found) {
    found = false;
    StreamView view(in);
    if (!view) return PrePassStatus::InputError;
    PrePassStatus status = PrePassStatus::Ok;
    TagReader tags(*view, firstTag, swfSize);
    for (;;) {
        TagHeader header;
        const TagReader::Step step = tags.Next(header);
        if (step == TagReader::Step::Done) break;
        if (step != TagReader::Step::Tag) {
            status = step == TagReader::Step::ReadFailed ? PrePassStatus::InputError : PrePassStatus::PastEnd;
            break;
        }
        if (header.code != tag::kExportAssets) continue;
        std::span<const uint8_t> head;
        if (!tags.PeekBody(header, InspectedLength(header.code), head)) {
            status = PrePassStatus::InputError;
            break;
        }
        if (IsClassPackage(BodyReader(head))) {
            found = true;
            break;
        }
    }
    // An input that is not back at its first tag cannot be walked, whatever the scan found.
    if (fseeko(in, static_cast<off_t>(firstTag), SEEK_SET) != 0) status = PrePassStatus::InputError;
    return status;
}

StripResult StripAs2ClassesStream(std::FILE* in, uint64_t firstTag, uint64_t swfSize, std::FILE* out,
                                  std::vector<uint16_t>& classSpriteIds, std::string& messages) {
    StripResult result;
    std::vector<ClassRecord> classes;
    bool requested = false;
    StreamView view(in);
    if (!view || firstTag > swfSize) {
        result.status = PrePassStatus::InputError;
        return result;
    }
    std::vector<uint8_t> block;
    // Bytes [from, from + count) of the movie to `out`, block by block.
    auto copy = [&](uint64_t from, uint64_t count, const auto& read) {
        block.resize(static_cast<size_t>(std::min<uint64_t>(count, kCopyBlock)));
        for (uint64_t done = 0; done < count;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(count - done, block.size()));
            if (!read(from + done, block.data(), n)) {
                result.status = PrePassStatus::InputError;
                return false;
            }
            if (std::fwrite(block.data(), 1, n, out) != n) {
                result.status = PrePassStatus::OutputError;
                return false;
            }
            done += n;
        }
        return true;
    };
    const auto fromMovie = [&](uint64_t at, uint8_t* to, size_t n) { return view->Read(at, to, n); };
    TagReader tags(*view, firstTag, swfSize);
    if (copy(0, firstTag, fromMovie)) {
        for (;;) {
            TagHeader header;
            const TagReader::Step step = tags.Next(header);
            if (step == TagReader::Step::Done) break;
            if (step != TagReader::Step::Tag) {
                result.status =
                    step == TagReader::Step::ReadFailed ? PrePassStatus::InputError : PrePassStatus::PastEnd;
                break;
            }
            // Only the tags this pass may remove are read; every other one is copied through.
            std::span<const uint8_t> head;
            if (!tags.PeekBody(header, InspectedLength(header.code), head)) {
                result.status = PrePassStatus::InputError;
                break;
            }
            BodyReader body(head);
            bool keep = true;
            if (header.code == tag::kExportAssets && IsClassPackage(body)) {
                // The class name runs to its zero: the whole body is read, once.
                if (!tags.LoadBody(header, body)) {
                    result.status = PrePassStatus::InputError;
                    break;
                }
                classes.push_back(ClassFrom(body));
                classSpriteIds.push_back(classes.back().spriteId);
                keep = false;
            } else if (header.code == tag::kDoInitAction && body.Size() >= 2) {
                const uint16_t spriteId = body.U16();
                const auto match = std::find_if(classes.begin(), classes.end(),
                                                [spriteId](const ClassRecord& c) { return c.spriteId == spriteId; });
                if (match != classes.end()) {
                    if (!requested) messages += kClassPathRequest;
                    requested = true;
                    messages += ListedName(match->name);
                    messages += '\n';
                    keep = false;
                }
            }
            if (!keep) {
                ++result.tagsRemoved;
                continue;
            }
            if (!WriteTagHeader(out, header)) {
                result.status = PrePassStatus::OutputError;
                break;
            }
            const auto fromBody = [&](uint64_t at, uint8_t* to, size_t n) { return tags.ReadBody(header, at, to, n); };
            if (!copy(0, header.length, fromBody)) break;
        }
    }
    // An input that is not back at its first tag cannot be walked, whatever the copy came to.
    if (fseeko(in, static_cast<off_t>(firstTag), SEEK_SET) != 0) result.status = PrePassStatus::InputError;
    return result;
}

}  // namespace tarq
