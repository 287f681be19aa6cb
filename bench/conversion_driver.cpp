// Measures a whole conversion of a 50 MB movie of DefineShape tags (about 2 KB each, squares
// drawn over and over) with the real shape converter and container writer.
// Usage: bench_conversion_driver [folder]   (default: the system temp folder)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace {

// Packs values most significant bit first; Take pads a partial last byte with zero bits on the
// right.
class Bits {
public:
    void Put(uint32_t value, unsigned n) {
        for (unsigned i = n; i-- > 0;) {
            cur_ = static_cast<uint8_t>(cur_ << 1 | ((value >> i) & 1));
            if (++used_ == 8) Flush();
        }
    }
    std::vector<uint8_t> Take() {
        if (used_) {
            cur_ = static_cast<uint8_t>(cur_ << (8 - used_));
            Flush();
        }
        return std::move(bytes_);
    }

private:
    void Flush() {
        bytes_.push_back(cur_);
        cur_ = 0;
        used_ = 0;
    }
    std::vector<uint8_t> bytes_;
    uint8_t cur_ = 0;
    unsigned used_ = 0;
};

// The records walk the four sides of the square in turn for `edges` edges. With 600 edges the
// records take 24 + 600 * 27 + 6 = 16,230 bits (2,029 bytes), so the body is 2 + 7 + 6 + 2,029 =
// 2,044 bytes.
std::vector<uint8_t> ShapeBody(uint16_t id, unsigned edges) {
    std::vector<uint8_t> body = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
    Bits rect;
    rect.Put(12, 5);
    for (uint32_t v : {0u, 2000u, 0u, 2000u}) rect.Put(v, 12);
    for (uint8_t b : rect.Take()) body.push_back(b);
    for (uint8_t b : {1, 0x00, 0xFF, 0x00, 0x00, 0}) body.push_back(b);  // one red fill, no lines
    Bits records;
    records.Put(1, 4);  // fill bits
    records.Put(0, 4);  // line bits
    records.Put(0b001001, 6);  // style change: fill 1 and move to
    records.Put(2, 5);
    records.Put(0, 2);
    records.Put(0, 2);
    records.Put(1, 1);
    static const int kSteps[4][2] = {{100, 0}, {0, 100}, {-100, 0}, {0, -100}};
    // i % 4 cycles through kSteps, so every fourth edge returns to the square's start and the next
    // one draws it again.
    for (unsigned i = 0; i < edges; ++i) {
        records.Put(0b11, 2);
        records.Put(10 - 2, 4);
        records.Put(1, 1);
        records.Put(static_cast<uint32_t>(kSteps[i % 4][0]) & 0x3FF, 10);
        records.Put(static_cast<uint32_t>(kSteps[i % 4][1]) & 0x3FF, 10);
    }
    records.Put(0, 6);
    for (uint8_t b : records.Take()) body.push_back(b);
    return body;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
    const std::string work = folder + "/tarq_driver_bench_work";
    std::filesystem::create_directories(work);
    const std::string moviePath = folder + "/tarq_driver_bench.swf";
    const std::string flaPath = folder + "/tarq_driver_bench.fla";

    // Tags are added until the size reaches 50 << 20 bytes, so the movie ends a little past it. At
    // 2,050 bytes a tag that is about 25,600 shapes, which stays within the 16-bit ids.
    constexpr size_t kTarget = 50u << 20;
    std::vector<uint8_t> movie = {'F', 'W', 'S', 6, 0, 0, 0, 0, 0x00, 0x00, 0x0C, 0x01, 0x00};
    uint32_t shapes = 0;
    while (movie.size() < kTarget) {
        const std::vector<uint8_t> body = ShapeBody(static_cast<uint16_t>(shapes + 1), 600);
        // Code 2 with all six length bits set forces the long header, and its four-byte
        // little-endian length follows; a 2 KB body always needs it.
        const uint32_t header = 2u << 6 | 0x3F;
        for (uint32_t v : {header & 0xFF, header >> 8}) movie.push_back(static_cast<uint8_t>(v));
        for (int i = 0; i < 4; ++i) movie.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
        movie.insert(movie.end(), body.begin(), body.end());
        ++shapes;
    }
    // The closing bytes go on before the length is patched, so the header's length counts them.
    movie.insert(movie.end(), {0x40, 0x00, 0x00, 0x00});
    // Bytes 4 to 7 hold the whole file's length, little-endian; they were left zero until the
    // final size was known.
    for (int i = 0; i < 4; ++i) movie[4 + i] = static_cast<uint8_t>(movie.size() >> (8 * i));
    std::FILE* out = std::fopen(moviePath.c_str(), "wb");
    // A failed open or a short write ends the run with 1 before any conversion is timed.
    if (!out || std::fwrite(movie.data(), 1, movie.size(), out) != movie.size()) return 1;
    std::fclose(out);

    tarq::ScriptedPlatform platform;
    tarq::CConverterDlg dlg(platform);
    dlg.m_szWorkFolder = work;
    // Only the shape and timeline options are set, so the converter's other parts are not
    // exercised.
    dlg.m_bOptionShapes = 1;
    dlg.m_bOptionTimeline = 1;
    // The timer covers only ConvertSwfToFla, not the building or writing of the movie.
    const auto start = std::chrono::steady_clock::now();
    const tarq::ConvertStatus status = dlg.ConvertSwfToFla(moviePath, flaPath);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%u shapes, %.1f MB in %.2f s: %.1f MB/s, status %s %s\n", shapes, movie.size() / 1048576.0, seconds,
                movie.size() / 1048576.0 / seconds,
                status.outcome == tarq::ConvertOutcome::Converted ? "converted" : "not converted",
                status.cause.c_str());
    // The movie, the FLA and the work folder are removed whatever the outcome, and the exit code
    // follows the status.
    std::filesystem::remove(moviePath);
    std::filesystem::remove(flaPath);
    std::filesystem::remove_all(work);
    return status.outcome == tarq::ConvertOutcome::Converted ? 0 : 1;
}
