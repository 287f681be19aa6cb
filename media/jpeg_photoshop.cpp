/*
 * Removes a leading block of bytes from a file whose bytes 6 to 14 spell "Photoshop" by keeping
 * everything from the first FF D8 pair on. StripPhotoshopPrefix reads the input in
 * kPrefixBlock-sized blocks and also catches a pair split across two blocks. It then hands the
 * current block and the pair's offset to CopyFileTail, which writes the rest of that block and the
 * remaining input to outPath. The input is deleted only after the copy succeeds, giving 1; every
 * other path gives 0.
 */
#include "media/jpeg_converter.h"

#include <cstring>
#include <vector>

#include "platform/sound/riff.h"

namespace tarq {

using sound::FilePtr;

namespace {
constexpr long kPhotoshopAt = 6;
}  // namespace

bool CJpegConverter::CopyFileTail(const char* outPath, std::FILE* in, uint8_t* block, int offset, uint32_t count,
                                  bool prefixFF) {
    FilePtr out(std::fopen(outPath, "wb"));
    if (!out) return false;
    const uint8_t ff = 0xFF;
    // In the split case the block begins at the D8, so the FF left at the end of the previous
    // block is written here first.
    bool ok = !(offset == 0 && prefixFF) || std::fwrite(&ff, 1, 1, out.get()) == 1;
    const size_t first = count - uint32_t(offset);
    ok = ok && std::fwrite(block + offset, 1, first, out.get()) == first;
    // Only a full block can have more input behind it, so a short read (at the end or on an error)
    // ends the loop.
    while (ok && count == kPrefixBlock) {
        count = uint32_t(std::fread(block, 1, kPrefixBlock, in));
        ok = std::fwrite(block, 1, count, out.get()) == count;
    }
    ok = ok && !std::ferror(in);
    ok = std::fclose(out.release()) == 0 && ok;
    // A partial output is deleted so that no truncated file is left at outPath.
    if (!ok) std::remove(outPath);
    return ok;
}

int CJpegConverter::StripPhotoshopPrefix(const char* inPath, const char* outPath) {
    FilePtr in(std::fopen(inPath, "rb"));
    if (!in) return 0;
    char name[9];
    if (std::fseek(in.get(), kPhotoshopAt, SEEK_SET) != 0 || std::fread(name, 1, 9, in.get()) != 9 ||
        std::memcmp(name, "Photoshop", 9) != 0)
        return 0;
    std::vector<uint8_t> block(kPrefixBlock);
    bool previousEndedFF = false;
    for (;;) {
        const size_t n = std::fread(block.data(), 1, kPrefixBlock, in.get());
        for (size_t i = 0; i + 1 < n; ++i) {
            bool prefixFF = false;
            if (i == 0 && previousEndedFF && block[0] == 0xD8) {
                prefixFF = true;  // the SOI straddles the two blocks
            } else if (!(block[i] == 0xFF && block[i + 1] == 0xD8)) {
                continue;
            }
            // Deleting the source is safe only once the copy is whole.
            if (!CopyFileTail(outPath, in.get(), block.data(), int(i), uint32_t(n), prefixFF)) return 0;
            in.reset();
            std::remove(inPath);
            return 1;
        }
        if (n < kPrefixBlock) return 0;
        // This is remembered so that an FF ending this block and a D8 starting the next are still
        // taken as one pair.
        previousEndedFF = block[n - 1] == 0xFF;
    }
}

}  // namespace tarq
