// Peak memory of conversions whose main timeline holds one frame label per frame: 250,000 and
// 2,000,000 labels, as CWS movies; and 2,000,000 labels all on one frame. A layer holds 65,535
// frames and a frame one label, so all should cost about the same; each conversion runs in a
// child of its own, so its peak RSS is its own.
// Usage: bench_frame_labels [folder]   (default: the system temp folder)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "bench_movies.h"

namespace {

using tarq::bench::Bytes;
// Tag code that StreamBody writes in front of each label's name.
constexpr uint16_t kFrameLabel = 43;
// The body reaches the sink in blocks of at least this many bytes, so even 2,000,000 labels never
// sit in memory at once; it is also the size of the deflate output buffer.
constexpr size_t kBlock = 1 << 20;

// The body after the 8-byte header: a frame rectangle, 12 fps, the frame count, then
// FrameLabel and ShowFrame for every frame, and End.
void StreamBody(uint32_t labels, bool oneFrame, const std::function<void(const Bytes&)>& sink) {
    Bytes head = tarq::bench::Rect(15, 11000, 8000);
    // The header's frame count is 16 bits, so it is clamped: 250,000 and 2,000,000 labels both
    // state 65,535 frames, and the one-frame movie states 1.
    const uint16_t frames = oneFrame ? 1 : static_cast<uint16_t>(std::min<uint32_t>(labels, 0xFFFF));
    // The rate comes first, low byte then high byte (0x00, 0x0C is 12 fps), followed by the frame
    // count low byte first; for 65,535 frames the count bytes are 0xFF, 0xFF.
    for (uint8_t x : {uint8_t{0x00}, uint8_t{0x0C}, static_cast<uint8_t>(frames), static_cast<uint8_t>(frames >> 8)})
        head.push_back(x);
    sink(head);
    Bytes block;
    for (uint32_t i = 0; i < labels; ++i) {
        const std::string name = "label" + std::to_string(i);
        // The tag length counts the name plus its terminating zero: label 7 is "label7", so its
        // length is 7.
        Bytes tag = tarq::bench::TagHeader(kFrameLabel, static_cast<uint32_t>(name.size() + 1));
        block.insert(block.end(), tag.begin(), tag.end());
        block.insert(block.end(), name.begin(), name.end());
        block.push_back(0);
        // With oneFrame, a ShowFrame follows only the last label, so every label lands on frame 1;
        // otherwise each label is followed by its own ShowFrame.
        if (!oneFrame || i + 1 == labels) {
            block.push_back(0x40);  // ShowFrame
            block.push_back(0x00);
        }
        // A block is passed on once it reaches 1 MiB, so a sunk block is at most one label tag
        // past kBlock.
        if (block.size() >= kBlock) {
            sink(block);
            block.clear();
        }
    }
    // End goes into the last, partly filled block, which is always sunk, even when no label
    // followed the last flush.
    block.push_back(0x00);  // End
    block.push_back(0x00);
    sink(block);
}

bool WriteCws(const std::string& path, uint32_t labels, bool oneFrame) {
    // The first pass only counts bytes, so the header can state the uncompressed length before any
    // compressed byte is written; 8 is the header itself.
    uint64_t total = 8;
    StreamBody(labels, oneFrame, [&](const Bytes& b) { total += b.size(); });
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    std::fwrite("CWS\x06", 1, 4, out);
    // The stated length is written as four bytes, low byte first.
    for (int i = 0; i < 4; ++i) std::fputc(static_cast<int>((total >> (8 * i)) & 0xFF), out);
    z_stream z{};
    deflateInit(&z, 9);
    Bytes outBlock(kBlock);
    // deflate is called until it leaves room in the output buffer; a full buffer means it may
    // still hold output.
    auto drain = [&](int flush) {
        do {
            z.next_out = outBlock.data();
            z.avail_out = static_cast<uInt>(outBlock.size());
            deflate(&z, flush);
            std::fwrite(outBlock.data(), 1, outBlock.size() - z.avail_out, out);
        } while (z.avail_out == 0);
    };
    // The second pass generates the same body again and compresses it block by block, so only one
    // input block and one output block are held at a time.
    StreamBody(labels, oneFrame, [&](const Bytes& b) {
        z.next_in = const_cast<Bytef*>(b.data());
        z.avail_in = static_cast<uInt>(b.size());
        drain(Z_NO_FLUSH);
    });
    // The last input block belonged to StreamBody and no longer exists, so Z_FINISH is given no
    // input to read.
    z.avail_in = 0;
    drain(Z_FINISH);
    deflateEnd(&z);
    return std::fclose(out) == 0;
}

// Called in the child process with every option on; its return value becomes the child's exit
// code, which the parent reads.
int Convert(const std::string& movie, const std::string& fla, const std::string& work) {
    tarq::ScriptedPlatform platform;
    tarq::CConverterDlg dlg(platform);
    dlg.m_szWorkFolder = work;
    for (uint8_t* option : {&dlg.m_bOptionButtons, &dlg.m_bOptionMorphShapes, &dlg.m_bOptionTimeline,
                            &dlg.m_bOptionSprites, &dlg.m_bOptionSounds, &dlg.m_bOptionShapes, &dlg.m_bOptionTexts,
                            &dlg.m_bOptionFrameActions, &dlg.m_bOptionObjectActions, &dlg.m_bOptionPictures,
                            &dlg.m_bOptionFrameLabels, &dlg.m_bOptionLinkages}) {
        *option = 1;
    }
    const tarq::ConvertStatus status = dlg.ConvertSwfToFla(movie, fla);
    if (status.outcome != tarq::ConvertOutcome::Converted) {
        std::fprintf(stderr, "conversion failed: %s\n", status.cause.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
    const std::string work = folder + "/tarq_frame_labels_work";
    std::filesystem::create_directories(work);
    std::printf("frame labels, CWS movies converted in a child each:\n");
    // ru_maxrss on Linux is in KiB, so the peaks and the 64 * 1024 bound below are in KiB.
    long peaks[3] = {};
    int failed = 0;
    // The last two rows use the same label count; only the third puts all its labels on one frame.
    const uint32_t counts[3] = {250000, 2000000, 2000000};
    for (int i = 0; i < 3; ++i) {
        const bool oneFrame = i == 2;
        const std::string movie = folder + "/tarq_frame_labels_" + std::to_string(counts[i]) + ".swf";
        const std::string fla = folder + "/tarq_frame_labels.fla";
        if (!WriteCws(movie, counts[i], oneFrame)) {
            std::perror(movie.c_str());
            return 1;
        }
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        // The child leaves through _exit, so stdio buffers inherited from the parent are not
        // flushed a second time.
        if (pid == 0) ::_exit(Convert(movie, fla, work));
        int status = 0;
        struct rusage usage {};
        ::wait4(pid, &status, 0, &usage);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A child that was killed or exited with a nonzero code counts as a failure.
        const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        failed += ok ? 0 : 1;
        peaks[i] = usage.ru_maxrss;
        std::printf("  %9u labels%s, CWS of %6.2f MB: %7.2f s  peak RSS %7.1f MB%s\n", counts[i],
                    oneFrame ? " on one frame" : "", std::filesystem::file_size(movie) / 1e6, seconds,
                    usage.ru_maxrss / 1024.0, ok ? "" : "  FAILED");
        std::filesystem::remove(movie);
        std::filesystem::remove(fla);
    }
    std::filesystem::remove_all(work);
    const long largest = std::max(peaks[1], peaks[2]);
    // Both large rows must stay within twice the peak of the 250,000-label row: 30,000 KiB and
    // 55,000 KiB give a ratio of 1.83 and pass.
    const bool flat = largest <= 2 * peaks[0];
    const bool small = largest < 64 * 1024;
    std::printf("  peak RSS ratio %.2f (bound 2), largest peak %s 64 MB\n", static_cast<double>(largest) / peaks[0],
                small ? "under" : "OVER");
    // The run succeeds only when all three conversions succeeded and both bounds held.
    return failed == 0 && flat && small ? 0 : 1;
}
