// Inflation of CWS movies, lossless bitmaps and alpha planes, with zlib streams made by
// python3's zlib; gzip files checked with the gzip tool.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <random>

#include "support/swf_builder.h"
#include "swf/gzip_file.h"
#include "swf/inflate.h"
#include "swf_test_files.h"

namespace tarq {
namespace {

using test::Bytes;

// Repeats a 23-character text, adding 0, 1 or 2 to each byte by its 4096-byte block, so the data
// compresses well without one period across the whole buffer; for example i = 4096 has i % 23 = 2
// and adds 1.
Bytes Compressible(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>("ShowFrame PlaceObject2 "[i % 23] + (i / 4096) % 3);
    return b;
}

// Seeded generator, so each seed gives the same bytes on every run.
Bytes Random(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& v : b) v = static_cast<uint8_t>(gen());
    return b;
}

// The CWS form of an FWS movie: the same 8 header bytes with "C", then python's zlib stream.
Bytes CwsFrom(const Bytes& fws, int level, bool trailer = true) {
    // The 8 header bytes are copied with their file length; only the signature's first byte
    // changes from "F" to "C".
    Bytes cws(fws.begin(), fws.begin() + 8);
    cws[0] = 'C';
    // Only the body after byte 8 is compressed; trailer false leaves out the Adler-32 trailer at
    // the end.
    const Bytes packed = test::PythonZlib(Bytes(fws.begin() + 8, fws.end()), level, trailer);
    cws.insert(cws.end(), packed.begin(), packed.end());
    return cws;
}

TEST(DecompressSwf, InflationTableGivesTheOriginalByteForByte) {
    // 100, 1000 and 16384 are the bodies a gzip-wrapped route inflates to nothing; the
    // larger ones lose their tail that way.
    const size_t sizes[] = {100, 1000, 16384, 16385, 20000, 1000000};
    // Each compression level is paired with the second zlib header byte it is expected to produce.
    const struct {
        int level;
        uint8_t flg;
    } levels[] = {{1, 0x01}, {6, 0x9C}, {9, 0xDA}};
    test::TempFolder folder;
    unsigned seed = 1;
    for (size_t size : sizes) {
        for (bool random : {false, true}) {
            const Bytes fws = test::FwsMovie(random ? Random(size, seed++) : Compressible(size));
            for (const auto& level : levels) {
                SCOPED_TRACE(testing::Message() << size << (random ? " random" : " compressible") << " level "
                                                << level.level);
                const Bytes cws = CwsFrom(fws, level.level);
                // Byte 8 is the first byte of the zlib stream, checked to confirm the helper
                // produced the stream the level implies.
                ASSERT_EQ(cws[8], 0x78);
                ASSERT_EQ(cws[9], level.flg);
                ASSERT_TRUE(test::WriteFileBytes(folder / "___.___", cws));
                const InflateResult result = DecompressSwf(folder / "___.___", folder / "tmp.swf");
                EXPECT_EQ(result.status, InflateStatus::Ok) << result.message;
                // written counts only the inflated body, without the 8 header bytes, while the
                // output file holds header and body.
                EXPECT_EQ(result.written, size);
                const Bytes out = test::ReadFileBytes(folder / "tmp.swf");
                ASSERT_EQ(out.size(), fws.size());
                // The output equals the FWS movie, so the signature's first byte is set back to
                // "F".
                EXPECT_TRUE(out == fws);
            }
        }
    }
}

TEST(DecompressSwf, AWrongFileLengthDoesNotChangeTheOutput) {
    test::TempFolder folder;
    const Bytes body = Compressible(1000);
    for (uint32_t forced : {0u, 8u, 999u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(forced);
        Bytes fws = test::FwsMovie(body);
        // Bytes 4 to 7 are the little-endian file length, forced to values from 0 to the largest
        // uint32_t.
        for (int i = 0; i < 4; ++i) fws[4 + i] = static_cast<uint8_t>(forced >> (8 * i));
        ASSERT_TRUE(test::WriteFileBytes(folder / "in", CwsFrom(fws, 6)));
        EXPECT_EQ(DecompressSwf(folder / "in", folder / "tmp.swf").status, InflateStatus::Ok);
        // Inflation neither trusts nor rewrites the stored length: the output keeps the forced
        // bytes and the whole body.
        EXPECT_EQ(test::ReadFileBytes(folder / "tmp.swf"), fws);  // FileLength kept as it was
    }
}

TEST(DecompressSwf, TrailerAndDamageTable) {
    test::TempFolder folder;
    const Bytes fws = test::FwsMovie(Random(20000, 99));
    const Bytes good = CwsFrom(fws, 6);
    Bytes wrongAdler = good;
    // Flipping bits in the last byte damages only the Adler-32 trailer, which does not turn the
    // result into an error.
    wrongAdler.back() ^= 0x5A;
    const Bytes cut(good.begin(), good.begin() + good.size() / 2);
    Bytes badBlock = good;
    // Byte 10 is the first byte of the deflate data, just after the two zlib header bytes.
    badBlock[10] = 0xFF;  // block type 3 does not exist

    struct Case {
        const char* name;
        Bytes cws;
        InflateStatus status;
        bool whole;  // every byte of the original comes out
    };
    // Trailer problems give Ok with all bytes, damaged or cut deflate data gives Damaged with a
    // partial output, and fewer than 8 bytes gives InputError.
    const Case cases[] = {
        {"trailer missing", CwsFrom(fws, 9, false), InflateStatus::Ok, true},
        {"wrong Adler-32", wrongAdler, InflateStatus::Ok, true},
        {"trailer and junk after it", [&] { Bytes b = good; b.insert(b.end(), 50, 0x77); return b; }(),
         InflateStatus::Ok, true},
        {"cut in the middle", cut, InflateStatus::Damaged, false},
        {"bad block type", badBlock, InflateStatus::Damaged, false},
        {"header only", Bytes(good.begin(), good.begin() + 10), InflateStatus::Damaged, false},
        {"half a zlib header", Bytes(good.begin(), good.begin() + 9), InflateStatus::Damaged, false},
        {"shorter than the movie header", Bytes(good.begin(), good.begin() + 5), InflateStatus::InputError, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous output is removed so a stale file from an earlier case is never read as
        // this one's result.
        std::remove((folder / "tmp.swf").c_str());
        ASSERT_TRUE(test::WriteFileBytes(folder / "in", c.cws));
        const InflateResult result = DecompressSwf(folder / "in", folder / "tmp.swf");
        EXPECT_EQ(result.status, c.status) << result.message;
        // With InputError the output file is not examined at all.
        if (c.status == InflateStatus::InputError) continue;
        const Bytes out = test::ReadFileBytes(folder / "tmp.swf");
        if (c.whole) {
            EXPECT_EQ(out, fws);
        } else {
            // What came out is the original up to the damage.
            ASSERT_GE(out.size(), 8u);
            ASSERT_LT(out.size(), fws.size());
            EXPECT_TRUE(std::equal(out.begin(), out.end(), fws.begin()));
            // written again excludes the 8 header bytes that were copied before inflation.
            EXPECT_EQ(result.written, out.size() - 8);
        }
    }
    // A stream cut in its middle keeps what came before the cut: random data is stored
    // nearly as it is, so most of the first half is there.
    ASSERT_TRUE(test::WriteFileBytes(folder / "in", cut));
    // The cut keeps about 10000 of roughly 20000 stored bytes, so more than 8000 body bytes come
    // out.
    EXPECT_GT(DecompressSwf(folder / "in", folder / "tmp.swf").written, 8000u);
}

TEST(DecompressSwf, StopsAtTheLimit) {
    test::TempFolder folder;
    // A million zero bytes pack into a tiny stream at level 9, so only the limit can stop the
    // output.
    const Bytes fws = test::FwsMovie(Bytes(1000000, 0));
    ASSERT_TRUE(test::WriteFileBytes(folder / "in", CwsFrom(fws, 9)));
    const uint64_t limit = 64 * 1024;
    const InflateResult result = DecompressSwf(folder / "in", folder / "tmp.swf", limit);
    EXPECT_EQ(result.status, InflateStatus::LimitReached);
    struct stat st {};
    ASSERT_EQ(::stat((folder / "tmp.swf").c_str(), &st), 0);
    // The file is exactly the limit in size, so the limit counts the 8 header bytes as well as the
    // body.
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), limit);

    // Exactly as much as the limit allows is no error.
    EXPECT_EQ(DecompressSwf(folder / "in", folder / "tmp.swf", fws.size()).status, InflateStatus::Ok);
    // With a body of 1000000 a limit of 1000008 passes and 1000007 stops, which shows that the
    // limit covers the whole output file.
    EXPECT_EQ(DecompressSwf(folder / "in", folder / "tmp.swf", fws.size() - 1).status, InflateStatus::LimitReached);
}

TEST(InflateBufferToFile, ZerosUnderALimitStopThere) {
    const Bytes packed = test::PythonZlib(Bytes(1000000, 0), 6);
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    // The limit stops inflation exactly at 65536 bytes written into the already open file.
    const InflateResult result = InflateBufferToFile(packed, out, 65536);
    EXPECT_EQ(result.status, InflateStatus::LimitReached);
    EXPECT_EQ(result.written, 65536u);
    // The file position matches written, so no extra bytes went out after the limit.
    EXPECT_EQ(std::ftell(out), 65536);
    std::fclose(out);
}

TEST(InflateLosslessBitmap, TableIsKeptInTmpAndDroppedFromTheGzip) {
    struct Case {
        uint16_t tagCode;
        uint32_t entries;
        size_t tableBytes;
    };
    // With 256 entries tag 20 has 3 bytes per entry, 768 in all, and tag 36 has 4 bytes, 1024 in
    // all; 0 entries means no table.
    const Case cases[] = {{20, 256, 768}, {36, 256, 1024}, {20, 0, 0}, {36, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tagCode << "/" << c.entries);
        test::TempFolder folder;
        // The inflated data is the table followed by 1200 pixel bytes.
        const Bytes data = Random(c.tableBytes + 40 * 30, c.tagCode + c.entries);
        const Bytes packed = test::PythonZlib(data, 6);
        const InflateResult result =
            InflateLosslessBitmap(packed, folder / "tmp.tmp", folder / "bmp.tmp", c.tagCode, c.entries, 1 << 20);
        EXPECT_EQ(result.status, InflateStatus::Ok) << result.message;
        // The tmp file keeps everything inflated, table included.
        EXPECT_EQ(test::ReadFileBytes(folder / "tmp.tmp"), data);
        EXPECT_EQ(test::RunCommand("gzip -t '" + folder / "bmp.tmp.gz" + "'"), 0);
        bool ok = false;
        const Bytes pixels = test::GunzipWithTool(folder / "bmp.tmp.gz", ok);
        EXPECT_TRUE(ok);
        // The gzip file holds only the bytes after the table.
        EXPECT_EQ(pixels, Bytes(data.begin() + c.tableBytes, data.end()));
        // The uncompressed bmp.tmp is removed once it has been gzipped.
        EXPECT_FALSE(test::FileExists(folder / "bmp.tmp"));
        // Level 1: the gzip header's extra flags say "fastest".
        const Bytes gz = test::ReadFileBytes(folder / "bmp.tmp.gz");
        ASSERT_GT(gz.size(), 9u);
        EXPECT_EQ(gz[8], 4);
    }
}

TEST(InflateLosslessBitmap, ATableLongerThanTheDataLeavesNoPixels) {
    test::TempFolder folder;
    const Bytes data = Random(100, 5);
    // A 256-entry table for tag 36 needs 1024 bytes but only 100 are inflated, so nothing is left
    // for the pixels.
    const InflateResult result =
        InflateLosslessBitmap(test::PythonZlib(data, 1), folder / "tmp.tmp", folder / "bmp.tmp", 36, 256, 1 << 20);
    EXPECT_EQ(result.status, InflateStatus::Ok);
    bool ok = false;
    // The result is still a valid, empty gzip file, and Ok.
    EXPECT_TRUE(test::GunzipWithTool(folder / "bmp.tmp.gz", ok).empty());
    EXPECT_TRUE(ok);
}

TEST(InflateToFile, AlphaPlaneWithoutAnyGzipFile) {
    test::TempFolder folder;
    const Bytes alpha = Compressible(30000);
    // A limit equal to the data size is no error here either.
    const InflateResult result = InflateToFile(test::PythonZlib(alpha, 9), folder / "JpgA.tmp", 30000);
    EXPECT_EQ(result.status, InflateStatus::Ok);
    EXPECT_EQ(test::ReadFileBytes(folder / "JpgA.tmp"), alpha);
    // Unlike the lossless bitmaps, an alpha plane is written plain, with no gzip file beside it.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_NE(entry.path().extension(), ".gz") << entry.path();
}

TEST(GzipFile, LevelsOneAndSixRoundTripAndDeleteTheInput) {
    for (const char* mode : {"wb1", "wb6 "}) {
        SCOPED_TRACE(mode);
        test::TempFolder folder;
        const Bytes data = Compressible(100000);
        const std::string name = folder / "gz.tmp";
        ASSERT_TRUE(test::WriteFileBytes(name, data));
        // GzipFile writes name plus ".gz" with the given mode and removes the input on success.
        const GzipResult result = GzipFile(name, mode);
        EXPECT_TRUE(result.ok) << result.message;
        EXPECT_FALSE(test::FileExists(name));
        // The gzip tool checks the output's integrity, and its decompressed bytes must equal the
        // input.
        EXPECT_EQ(test::RunCommand("gzip -t '" + name + ".gz'"), 0);
        bool ok = false;
        EXPECT_EQ(test::GunzipWithTool(name + ".gz", ok), data);
        EXPECT_TRUE(ok);
    }
}

TEST(GzipFile, AnOutputThatCannotBeCreatedIsReturnedAndTheInputStays) {
    test::TempFolder folder;
    const std::string name = folder / "gz.tmp";
    ASSERT_TRUE(test::WriteFileBytes(name, Compressible(100)));
    // A directory at the output's name cannot be opened for writing, not even by root.
    ASSERT_EQ(::mkdir((name + ".gz").c_str(), 0700), 0);
    testing::internal::CaptureStderr();
    const GzipResult result = GzipFile(name, "wb1");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(result.ok);
    // The failure is reported on stderr with the exact name of the output that could not be
    // opened.
    EXPECT_EQ(err, "tarq: can't gzopen " + name + ".gz\n");
    // On failure the input keeps all its 100 bytes instead of being removed.
    EXPECT_TRUE(test::FileExists(name));
    EXPECT_EQ(test::ReadFileBytes(name).size(), 100u);

    // A missing input also fails, and no output file is created for it.
    const GzipResult missing = GzipFile(folder / "absent", "wb1");
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(test::FileExists(folder / "absent.gz"));
}

}  // namespace
}  // namespace tarq
