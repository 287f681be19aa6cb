// The movie's stream against a plain stdio file opened "rb+" on a copy of the same bytes: every
// seek, tell, read and write gives the same result on both, across the reader's window, and
// the two files end byte for byte the same.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "swf/body_reader.h"
#include "swf/swf_input_file.h"
#include "swf_test_files.h"

namespace tarq {
namespace {

using test::Bytes;

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(std::fclose(f), 0);
}

TEST(SwfInputFile, BehavesAsAFileOpenedForReadingAndWriting) {
    test::TempFolder folder;
    uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 4;
    };
    // Larger than two windows, so reads cross and leave them.
    Bytes bytes(2'500'000);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(next());
    WriteFile(folder / "plain", bytes);
    WriteFile(folder / "input", bytes);
    std::FILE* plain = std::fopen((folder / "plain").c_str(), "rb+");
    std::FILE* input = OpenSwfInput(folder / "input");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(input, nullptr);

    bool wrote = false;
    for (int step = 0; step < 3000; ++step) {
        const uint32_t op = next() % 10;
        // No relative seek straight after a write (see the header).
        const int whence = op < 6 || (op < 8 && wrote) ? SEEK_SET : op < 8 ? SEEK_CUR : SEEK_END;
        off_t offset = static_cast<off_t>(next() % 2'600'000);
        if (whence != SEEK_SET) offset -= 1'300'000;
        const int sought = fseeko(plain, offset, whence);
        ASSERT_EQ(fseeko(input, offset, whence), sought) << "step " << step;
        ASSERT_EQ(ftello(input), ftello(plain)) << "step " << step;
        if (sought != 0) continue;
        // Mostly small reads as the tag walk makes, some larger than the window.
        const size_t size = next() % 8 == 0 ? next() % 1'500'000 : next() % 300;
        wrote = next() % 5 == 0;
        if (wrote) {
            Bytes put(size + 1);  // never an empty buffer: stdio wants a real pointer
            for (uint8_t& b : put) b = static_cast<uint8_t>(next());
            ASSERT_EQ(std::fwrite(put.data(), 1, size, input), std::fwrite(put.data(), 1, size, plain)) << "step " << step;
        } else {
            Bytes fromPlain(size + 1), fromInput(size + 1);
            const size_t got = std::fread(fromPlain.data(), 1, size, plain);
            ASSERT_EQ(std::fread(fromInput.data(), 1, size, input), got) << "step " << step;
            ASSERT_EQ(fromInput, fromPlain) << "step " << step;
            ASSERT_EQ(std::feof(input) != 0, std::feof(plain) != 0) << "step " << step;
        }
        ASSERT_EQ(ftello(input), ftello(plain)) << "step " << step;
    }
    EXPECT_EQ(std::ferror(input), 0);
    EXPECT_EQ(std::fclose(input), 0);
    EXPECT_EQ(std::fclose(plain), 0);
    EXPECT_EQ(test::ReadFileBytes(folder / "input"), test::ReadFileBytes(folder / "plain"));
}

TEST(SwfInputFile, AMissingFileGivesNoStream) {
    test::TempFolder folder;
    errno = 0;
    EXPECT_EQ(OpenSwfInput(folder / "none"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST(SwfInputFile, ANegativePositionIsRefusedAndThePositionKept) {
    test::TempFolder folder;
    WriteFile(folder / "input", Bytes{1, 2, 3, 4});
    std::FILE* input = OpenSwfInput(folder / "input");
    ASSERT_NE(input, nullptr);
    ASSERT_EQ(fseeko(input, 2, SEEK_SET), 0);
    EXPECT_NE(fseeko(input, -3, SEEK_CUR), 0);
    EXPECT_EQ(ftello(input), 2);
    EXPECT_EQ(std::fgetc(input), 3);
    std::fclose(input);
}

TEST(BodyReader, LoadFromAfterPeekedBytesTakesTheRestFromTheFile) {
    test::TempFolder folder;
    WriteFile(folder / "body", Bytes{1, 2, 3, 4, 5, 6, 7});
    std::FILE* f = std::fopen((folder / "body").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fseeko(f, 3, SEEK_SET), 0);
    const uint8_t head[] = {0xA, 0xB, 0xC};
    BodyReader body;
    ASSERT_TRUE(body.LoadFrom(f, 6, head));
    EXPECT_EQ(Bytes(body.Body().begin(), body.Body().end()), (Bytes{0xA, 0xB, 0xC, 4, 5, 6}));
    EXPECT_EQ(ftello(f), 6);
    EXPECT_EQ(body.Data()[6], 0);  // the pad

    // A file that ends early: the length stands, the tail is zero.
    ASSERT_EQ(fseeko(f, 5, SEEK_SET), 0);
    EXPECT_FALSE(body.LoadFrom(f, 7, head));
    EXPECT_EQ(Bytes(body.Body().begin(), body.Body().end()), (Bytes{0xA, 0xB, 0xC, 6, 7, 0, 0}));

    // A head as long as the body reads nothing.
    EXPECT_TRUE(body.LoadFrom(f, 2, head));
    EXPECT_EQ(Bytes(body.Body().begin(), body.Body().end()), (Bytes{0xA, 0xB}));
    std::fclose(f);
}

}  // namespace
}  // namespace tarq
