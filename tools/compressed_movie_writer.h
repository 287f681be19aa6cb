// An uncompressed movie written through this sink reaches its file compressed, as the compress
// tool writes it: the 8-byte header with "C" for "F", then the rest as one zlib stream at
// level 6, fed in the compress tool's blocks. The protect tool writes a compressed movie's
// output through it, so no uncompressed copy of the output is ever on disk.
#pragma once

#include <zlib.h>

#include <cstdio>
#include <vector>

#include "tools/protect_swf.h"

namespace tarq {

class CompressedMovieWriter final : public ProtectSink {
public:
    // `out` takes the compressed movie from its current position, which is its start.
    explicit CompressedMovieWriter(std::FILE* out);
    ~CompressedMovieWriter() override;
    CompressedMovieWriter(const CompressedMovieWriter&) = delete;
    CompressedMovieWriter& operator=(const CompressedMovieWriter&) = delete;

    bool Write(const uint8_t* bytes, size_t size) override;
    // The header is written as it stands: its FileLength is patched in the file.
    bool PatchFileLength(uint32_t length) override;
    // Ends the zlib stream; false when any step failed.
    [[nodiscard]] bool Finish();

private:
    bool Deflate(int flush);

    std::FILE* m_out;
    z_stream m_stream{};
    bool m_ready = false;
    bool m_failed = false;
    size_t m_headerWritten = 0;
    std::vector<uint8_t> m_input;
    std::vector<uint8_t> m_output;
};

}  // namespace tarq
