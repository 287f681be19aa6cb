#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "swf/body_reader.h"
#include "swf/prepasses.h"
#include "swf/records.h"

namespace tarq {

namespace {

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
    PrePassStatus status = PrePassStatus::Ok;
    if (fseeko(in, static_cast<off_t>(firstTag), SEEK_SET) != 0) return PrePassStatus::InputError;
    uint64_t pos = firstTag;
    while (pos < swfSize) {
        TagHeader header;
        if (ReadTagHeader(in, pos, swfSize, header) != TagHeaderStatus::Ok || TagRunsPast(pos, header, swfSize)) {
            status = PrePassStatus::PastEnd;
            break;
        }
        pos += header.headerSize + static_cast<uint64_t>(header.length);
        if (header.code == tag::kExportAssets) {
            BodyReader body;
            const size_t inspected = std::min<size_t>(InspectedLength(header.code), header.length);
            if (inspected > 0 && !body.LoadFrom(in, static_cast<uint32_t>(inspected))) {
                status = PrePassStatus::InputError;
                break;
            }
            if (IsClassPackage(body)) {
                found = true;
                break;
            }
        }
        if (fseeko(in, static_cast<off_t>(pos), SEEK_SET) != 0) {
            status = PrePassStatus::InputError;
            break;
        }
    }
    fseeko(in, static_cast<off_t>(firstTag), SEEK_SET);
    return status;
}

StripResult StripAs2ClassesStream(std::FILE* in, uint64_t firstTag, uint64_t swfSize, std::FILE* out,
                                  std::vector<uint16_t>& classSpriteIds, std::string& messages) {
    StripResult result;
    std::vector<ClassRecord> classes;
    bool requested = false;
    if (fseeko(in, 0, SEEK_SET) != 0) {
        result.status = PrePassStatus::InputError;
        return result;
    }
    uint64_t pos = firstTag;
    auto copy = [&](uint64_t count) {
        const CopyStatus copied = CopyFileBytes(in, count, out);
        if (copied == CopyStatus::Ok) return true;
        result.status = copied == CopyStatus::ReadFailed ? PrePassStatus::InputError : PrePassStatus::OutputError;
        return false;
    };
    if (copy(firstTag)) {
        while (pos < swfSize) {
            TagHeader header;
            if (ReadTagHeader(in, pos, swfSize, header) != TagHeaderStatus::Ok || TagRunsPast(pos, header, swfSize)) {
                result.status = PrePassStatus::PastEnd;
                break;
            }
            const uint64_t bodyPos = pos + header.headerSize;
            pos = bodyPos + static_cast<uint64_t>(header.length);
            // Only the tags this pass may remove are read; every other one is copied through.
            const size_t inspected = std::min<size_t>(InspectedLength(header.code), header.length);
            BodyReader body;
            if (inspected > 0 && !body.LoadFrom(in, static_cast<uint32_t>(inspected))) {
                result.status = PrePassStatus::InputError;
                break;
            }
            bool keep = true;
            if (header.code == tag::kExportAssets && IsClassPackage(body)) {
                // The class name runs to its zero: the whole body is read, once.
                if (fseeko(in, static_cast<off_t>(bodyPos), SEEK_SET) != 0 || !body.LoadFrom(in, header.length)) {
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
                if (fseeko(in, static_cast<off_t>(pos), SEEK_SET) != 0) {
                    result.status = PrePassStatus::InputError;
                    break;
                }
                continue;
            }
            if (!WriteTagHeader(out, header)) {
                result.status = PrePassStatus::OutputError;
                break;
            }
            if (body.Size() > 0 && std::fwrite(body.Data(), 1, body.Size(), out) != body.Size()) {
                result.status = PrePassStatus::OutputError;
                break;
            }
            if (!copy(header.length - body.Size())) break;
        }
    }
    fseeko(in, static_cast<off_t>(firstTag), SEEK_SET);
    return result;
}

}  // namespace tarq
