// Fuzzes the three pre-passes and the length repair over an in-memory movie: the input is the
// whole SWF file, its first tag found behind the frame RECT as the converter finds it.
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "swf/length_repair.h"
#include "swf/prepasses.h"
#include "swf/records.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarq;
    // The input must hold the fixed header and at least one more byte.
    if (size < kSwfHeaderFixedSize + 1) return 0;
    std::vector<uint8_t> movie(data, data + size);
    std::FILE* in = fmemopen(movie.data(), movie.size(), "rb");
    if (!in) return 0;

    // FileLength is the little-endian u32 at bytes 4 to 7.
    const uint32_t fileLength = movie[4] | (movie[5] << 8) | (movie[6] << 16) | (uint32_t{movie[7]} << 24);
    const LengthRepair repair = RepairSwfLength(in, size, fileLength);
    // The repaired size never exceeds the real size, and the stream is left just past the fixed
    // header, where the frame RECT is read.
    Check(repair.swfSize <= size && ftello(in) == static_cast<off_t>(kSwfHeaderFixedSize));

    SwfRect frame;
    const BitRecordRead rect = ReadSwfFrameRect(frame, in);
    // The first tag follows the frame RECT and 4 bytes of frame rate and frame count, clamped to
    // the repaired size.
    const uint64_t firstTag = std::min<uint64_t>(kSwfHeaderFixedSize + rect.bytes + 4, repair.swfSize);

    char* written = nullptr;
    size_t writtenSize = 0;
    std::FILE* out = open_memstream(&written, &writtenSize);
    if (out) {
        std::vector<uint16_t> ids;
        std::string messages;
        const StripResult strip = StripAs2ClassesStream(in, firstTag, repair.swfSize, out, ids, messages);
        std::fclose(out);
        // A successful strip never writes more than the movie's size.
        if (strip.status == PrePassStatus::Ok) Check(writtenSize <= repair.swfSize);
        // Each pass must return the input stream to the first tag, so the next pass starts from
        // there.
        Check(ftello(in) == static_cast<off_t>(firstTag));
        std::free(written);
    }

    const PrescanResult prescan = PrescanPlacementsStream(in, repair.swfSize);
    // The prescan reports at least one placement even for a movie with none.
    Check(prescan.mostPlacements >= 1 && ftello(in) == static_cast<off_t>(firstTag));

    const SpriteCounts counts = CountPlacements(movie);
    Check(counts.placements + counts.labels <= size / 2);
    std::fclose(in);
    return 0;
}
