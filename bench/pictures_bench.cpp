// Time and peak memory of the picture handlers on large pictures, each conversion in a child
// process of its own so each peak is its own: a 4096 x 4096 DefineBitsLossless2, a 4096 x 4096
// DefineBitsJPEG3, and a 16384 x 16384 DefineBitsLossless from 20 bytes of zlib data. Beside
// them the floor: djpeg decoding the same JPEG data, zlib inflating the same lossless data.
// Needs cjpeg and djpeg.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Little-endian writers; PutLe32 is two PutLe16 calls, low half first.
void PutLe16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutLe32(Bytes& out, uint32_t v) {
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

// Wraps one tag in a complete movie. The 13-byte header comes first, then the tag in long form (an
// all-ones 6-bit length, then a 32-bit length) so bodies over 62 bytes fit. A code-1 tag with no
// body and a zero tag follow, and the total size is patched in last, little-endian, into bytes 4
// to 7.
Bytes Movie(uint16_t code, const Bytes& body) {
    Bytes m = {'F', 'W', 'S', 6, 0, 0, 0, 0, 0x00, 0x00, 0x0C, 0x01, 0x00};
    PutLe16(m, uint32_t(code) << 6 | 0x3F);
    PutLe32(m, uint32_t(body.size()));
    m.insert(m.end(), body.begin(), body.end());
    PutLe16(m, 1 << 6);
    PutLe16(m, 0);
    const uint32_t total = uint32_t(m.size());
    for (int i = 0; i < 4; ++i) m[4 + i] = uint8_t(total >> (8 * i));
    return m;
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file; the extra parentheses keep the declaration from being parsed as a
    // function.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes Compress(const Bytes& raw) {
    // compressBound is zlib's worst case for this input, so one compress2 call at level 6 fits;
    // the vector is then cut to the size it reports.
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), uLong(raw.size()), 6);
    out.resize(size);
    return out;
}

// Runs the step in a child; prints its wall time and the child's own peak RSS.
void Measure(const char* what, const std::function<int()>& step) {
    // The clock starts before fork, so the time includes process creation. The child runs the step
    // and leaves through _exit without flushing stdio, so a step must flush what it prints. wait4
    // returns the child's own rusage, whose ru_maxrss is that child's peak alone.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) _exit(step());
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A child ended by a signal prints exit -1; only the low 8 bits of a step's result survive as
    // its exit status.
    std::printf("%-44s %8.3f s   peak RSS %8ld KB   exit %d\n", what, seconds, usage.ru_maxrss,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

// A fresh dialog per child with the picture option on; success means the movie converted and
// exactly one bitmap was counted.
int Convert(const fs::path& dir, const fs::path& movie) {
    tarq::ScriptedPlatform platform;
    tarq::CConverterDlg dlg{platform};
    dlg.m_szWorkFolder = (dir / "work").string();
    fs::create_directories(dlg.m_szWorkFolder);
    dlg.m_bOptionPictures = 1;
    const tarq::ConvertStatus status = dlg.ConvertSwfToFla(movie.string(), (dir / "out.fla").string());
    return status.outcome == tarq::ConvertOutcome::Converted && dlg.m_nBitmapCount == 1 ? 0 : 1;
}

int InflateOnly(const Bytes& zlib) {
    // Inflates into one 64 KiB buffer reused each round, so the output is dropped and memory stays
    // flat. The loop stops on Z_STREAM_END, on an error, or on Z_BUF_ERROR, which a truncated
    // input reaches once no progress is possible.
    z_stream zs{};
    inflateInit(&zs);
    Bytes out(1 << 16);
    zs.next_in = const_cast<Bytef*>(zlib.data());
    zs.avail_in = uInt(zlib.size());
    int ret = Z_OK;
    while (ret == Z_OK) {
        zs.next_out = out.data();
        zs.avail_out = uInt(out.size());
        ret = inflate(&zs, Z_NO_FLUSH);
        if (ret == Z_BUF_ERROR) break;
    }
    inflateEnd(&zs);
    return 0;
}

// Writes every input into the folder: three movies, the JPEG and the zlib data of the floor.
int MakeInputs(const fs::path& dir) {
    constexpr uint32_t kSide = 4096;
    // 4096 x 4096 = 16,777,216 pixels, so the ARGB buffer is 64 MiB. Byte 0 of each pixel becomes
    // the alpha plane and bytes 1 to 3 become the PPM's RGB.
    const uint64_t pixels = uint64_t(kSide) * kSide;
    // A busy but compressible pattern.
    Bytes argb(pixels * 4);
    for (uint64_t i = 0; i < pixels; ++i) {
        const uint32_t x = uint32_t(i % kSide), y = uint32_t(i / kSide);
        argb[4 * i] = uint8_t(0xFF - (x ^ y) % 64);
        argb[4 * i + 1] = uint8_t(x * 3 + y);
        argb[4 * i + 2] = uint8_t((x * y) >> 6);
        argb[4 * i + 3] = uint8_t(y * 5 - x);
    }
    const Bytes losslessZlib = Compress(argb);
    WriteFile(dir / "lossless.zlib", losslessZlib);
    Bytes lossless2;
    // The body is a 16-bit 1, the byte 5, width, height, then the zlib data of all 64 MiB.
    PutLe16(lossless2, 1);
    lossless2.push_back(5);
    PutLe16(lossless2, kSide);
    PutLe16(lossless2, kSide);
    lossless2.insert(lossless2.end(), losslessZlib.begin(), losslessZlib.end());
    WriteFile(dir / "lossless2.swf", Movie(36, lossless2));

    // The JPEG of the same colours, and an alpha plane.
    {
        // The binary PPM is 48 MiB (4096 x 4096 x 3) and is removed once cjpeg has read it.
        Bytes ppm;
        const std::string head = "P6\n4096 4096\n255\n";
        ppm.assign(head.begin(), head.end());
        for (uint64_t i = 0; i < pixels; ++i) ppm.insert(ppm.end(), {argb[4 * i + 1], argb[4 * i + 2], argb[4 * i + 3]});
        WriteFile(dir / "in.ppm", ppm);
    }
    const std::string cjpeg =
        "cjpeg -quality 85 -outfile '" + (dir / "in.jpg").string() + "' '" + (dir / "in.ppm").string() + "'";
    if (std::system(cjpeg.c_str()) != 0) {
        std::fprintf(stderr, "cjpeg failed\n");
        return 1;
    }
    fs::remove(dir / "in.ppm");
    const Bytes jpeg = ReadFile(dir / "in.jpg");
    Bytes alpha(pixels);
    for (uint64_t i = 0; i < pixels; ++i) alpha[i] = argb[4 * i];
    const Bytes alphaZlib = Compress(alpha);
    WriteFile(dir / "alpha.zlib", alphaZlib);
    Bytes jpeg3;
    // A 16-bit 2, the JPEG's length as 32 bits, the JPEG itself, then the zlib alpha plane, which
    // starts right where that length ends.
    PutLe16(jpeg3, 2);
    PutLe32(jpeg3, uint32_t(jpeg.size()));
    jpeg3.insert(jpeg3.end(), jpeg.begin(), jpeg.end());
    jpeg3.insert(jpeg3.end(), alphaZlib.begin(), alphaZlib.end());
    WriteFile(dir / "jpeg3.swf", Movie(35, jpeg3));

    // 16384 x 16384 of format 5 from 20 bytes: the rest is padding.
    const Bytes twenty(losslessZlib.begin(), losslessZlib.begin() + 20);
    WriteFile(dir / "twenty.zlib", twenty);
    // The declared 16384 x 16384 picture is 1 GiB at 4 bytes a pixel, against 20 bytes cut from
    // the start of the lossless stream.
    Bytes huge;
    PutLe16(huge, 3);
    huge.push_back(5);
    PutLe16(huge, 16384);
    PutLe16(huge, 16384);
    huge.insert(huge.end(), twenty.begin(), twenty.end());
    WriteFile(dir / "huge.swf", Movie(20, huge));
    std::printf("one decoded %u x %u picture: %llu KB (ARGB)\n", kSide, kSide,
                static_cast<unsigned long long>(pixels * 4 / 1024));
    std::printf("lossless zlib %zu bytes, JPEG %zu bytes, alpha zlib %zu bytes\n", losslessZlib.size(), jpeg.size(),
                alphaZlib.size());
    // Flushed here because the child leaves through _exit, which would drop buffered lines.
    std::fflush(stdout);
    return 0;
}

// Inflates and deflates again at level 1, raw, block by block: the re-encoding the pixel
// stream needs, without any file.
int InflateAndDeflate(const Bytes& zlib) {
    // Each inflated block goes straight to a raw deflate (window bits -15, so no zlib header or
    // trailer). Both buffers are reused, so neither side's output is kept.
    z_stream in{};
    z_stream out{};
    inflateInit(&in);
    deflateInit2(&out, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes block(1 << 16), deflated(1 << 16);
    in.next_in = const_cast<Bytef*>(zlib.data());
    in.avail_in = uInt(zlib.size());
    int ret = Z_OK;
    while (ret == Z_OK) {
        in.next_out = block.data();
        in.avail_out = uInt(block.size());
        ret = inflate(&in, Z_NO_FLUSH);
        out.next_in = block.data();
        // The bytes inflate produced this round: the block size minus what was left unfilled.
        out.avail_in = uInt(block.size() - in.avail_out);
        // Once inflate stops returning Z_OK, the last block is finished. deflate is called again
        // while it fills the whole output buffer, since more output may be pending.
        const int flush = ret == Z_OK ? Z_NO_FLUSH : Z_FINISH;
        do {
            out.next_out = deflated.data();
            out.avail_out = uInt(deflated.size());
            deflate(&out, flush);
        } while (out.avail_out == 0);
    }
    inflateEnd(&in);
    deflateEnd(&out);
    return 0;
}

}  // namespace

// The inputs are made in a child too: the parent stays small, so each child's peak is its own.
int main(int argc, char** argv) {
    const fs::path dir = fs::temp_directory_path() / ("tarq_pictures_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    Measure("making the inputs", [&] { return MakeInputs(dir); });
    // An optional first argument, lossless2, jpeg3 or huge, runs only that group; the inputs are
    // made either way.
    const std::string only = argc > 1 ? argv[1] : "";
    auto wanted = [&](const char* name) { return only.empty() || only == name; };

    if (wanted("lossless2")) {
        // ReadFile runs inside the lambda, so the read happens in the child and its memory counts
        // toward that child's peak alone.
        Measure("floor: zlib inflating the Lossless2 data", [&] { return InflateOnly(ReadFile(dir / "lossless.zlib")); });
        Measure("floor: inflating, deflating at level 1", [&] { return InflateAndDeflate(ReadFile(dir / "lossless.zlib")); });
        Measure("DefineBitsLossless2 4096 x 4096", [&] { return Convert(dir, dir / "lossless2.swf"); });
    }
    if (wanted("jpeg3")) {
        const std::string djpeg = "djpeg -outfile /dev/null '" + (dir / "in.jpg").string() + "'";
        Measure("floor: djpeg decoding the JPEG data", [&] { return std::system(djpeg.c_str()) == 0 ? 0 : 1; });
        Measure("floor: zlib inflating the alpha plane", [&] { return InflateOnly(ReadFile(dir / "alpha.zlib")); });
        Measure("DefineBitsJPEG3 4096 x 4096", [&] { return Convert(dir, dir / "jpeg3.swf"); });
    }
    if (wanted("huge")) {
        Measure("floor: zlib inflating the 20 bytes", [&] { return InflateOnly(ReadFile(dir / "twenty.zlib")); });
        Measure("floor: deflating 1 GiB of zeros at level 1", [&] {
            // 16384 x 16384 x 4 = 1,073,741,824 bytes, under the 32-bit limit of avail_in. It is
            // fed in one call and finished with Z_FINISH until deflate stops returning Z_OK.
            Bytes zeros(uint64_t(16384) * 16384 * 4, 0);
            z_stream out{};
            deflateInit2(&out, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            Bytes deflated(1 << 16);
            out.next_in = zeros.data();
            out.avail_in = uInt(zeros.size());
            do {
                out.next_out = deflated.data();
                out.avail_out = uInt(deflated.size());
            } while (deflate(&out, Z_FINISH) == Z_OK);
            deflateEnd(&out);
            return 0;
        });
        Measure("DefineBitsLossless 16384 x 16384 from 20 B", [&] { return Convert(dir, dir / "huge.swf"); });
    }

    // The error_code overload keeps cleanup from throwing.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
