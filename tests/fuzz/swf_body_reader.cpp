// Fuzzes the checked body reader with a script of reads taken from the input, the tag
// header decoder and the sprite placement count over the input as a body.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "swf/body_reader.h"
#include "swf/prepasses.h"
#include "swf/records.h"
#include "swf/tag_reader.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarq;
    const std::vector<uint8_t> input(data, data + size);
    // The first third of the input is the script and the rest the body, so 9 bytes give 3
    // operations over 6 body bytes.
    const size_t script = size / 3;
    BodyReader body(std::span<const uint8_t>(input.data() + script, size - script));
    for (size_t i = 0; i < script; ++i) {
        const size_t before = body.Pos();
        switch (input[i] % 7) {
            case 0: body.U8(); break;
            case 1: body.U16(); break;
            case 2: body.U32(); break;
            case 3: body.CString(); break;
            // Skip and Seek take amounts of 0 to 31 from the script byte's upper bits.
            case 4: body.Skip(input[i] >> 3); break;
            case 5: body.Seek(input[i] >> 3); break;
            // The byte just past the body must be readable and zero.
            default: Check(body.Data()[body.Size()] == 0); break;
        }
        Check(body.Pos() <= body.Size());
        // A fixed-size read that does not overrun must advance the position; CString is exempt.
        if (input[i] % 7 < 4 && !body.Overrun()) Check(body.Pos() > before || input[i] % 7 == 3);
    }

    TagReader tags(input);
    TagHeader header;
    const TagReader::Step step = tags.Next(header);
    if (step == TagReader::Step::Tag) {
        // A decoded tag ends within the input, the reader stands at its end, and its body loads at
        // exactly its stated length.
        Check(header.End() <= size && tags.Pos() == header.End());
        BodyReader whole;
        Check(tags.LoadBody(header, whole) && whole.Size() == header.length);
    } else {
        // Without a tag the reader stays at 0, and reading from memory never reports a failed
        // read.
        Check(tags.Pos() == 0 && step != TagReader::Step::ReadFailed);
    }
    const SpriteCounts counts = CountPlacements(input);
    // Each count is bounded by half the input.
    Check(counts.placements <= size / 2 && counts.labels <= size / 2);
    return 0;
}
