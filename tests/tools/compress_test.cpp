/*
 * Checks the compress tool from end to end. MovieOfSize builds uncompressed movies of exact sizes,
 * and either CompressSwfFile or the dialog-driven RunCompress writes the output. python3's zlib
 * and an independent SWF parser then judge the result. The tests cover the exact deflate stream,
 * output naming, the log file and the window's log text, compressing onto the source and from a
 * read-only source, refused inputs that must leave the destination untouched, cancelled dialogs
 * and the log modes.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "app/path_rules.h"
#include "support/process_runner.h"
#include "support/swf_oracle.h"
#include "tool_fixture.h"
#include "tools/compress_swf.h"
#include "tools/tool_paths.h"

namespace tarq {
namespace {

using test::Bytes;

// python3's zlib as the reference: prints "ok" or what differs.
constexpr char kZlibCheck[] = R"(
import sys, zlib
src = open(sys.argv[1], 'rb').read()
out = open(sys.argv[2], 'rb').read()
if out != b'CWS' + src[3:8] + zlib.compress(src[8:], 6):
    print('differs from zlib.compress'); sys.exit()
d = zlib.decompressobj()
body = d.decompress(out[8:])
if body != src[8:] or not d.eof or d.unused_data:
    print('does not inflate cleanly'); sys.exit()
print('ok')
)";

// Returns python3's stdout, which is "ok\n" on success. A mismatch also exits with status 0, so
// its message comes back in place of "ok\n" and shows in the failed expectation. Only a process
// that could not start or that exited non-zero yields its stderr, with a prefix.
std::string ZlibVerdict(const std::string& src, const std::string& out) {
    const test::ProcessResult r = test::RunProcess({"python3", "-c", kZlibCheck, src, out});
    return r.started && r.exitCode == 0 ? r.out : "python3 failed: " + r.err;
}

// An uncompressed movie of exactly `size` bytes (size 8: the header alone), with binary data
// tags of varied content so that deflate has real work.
Bytes MovieOfSize(size_t size) {
    // The header alone: its stated length in bytes 4 to 7 is 8, the file's own size, and no tags
    // follow.
    if (size == 8) return {'F', 'W', 'S', 6, 8, 0, 0, 0};
    // A fixed seed makes every call with the same size produce the same bytes, so the separate
    // copies written by a test agree.
    uint32_t seed = 12345;
    test::SwfBuilder b;
    b.Add(test::SetBackgroundColorTag(1, 2, 3));
    const size_t base = b.Build().size() + 2 * 6 + 2;  // two data headers and ShowFrame
    // Everything beyond the fixed parts goes into the two data tag bodies. For size 1000 the
    // bodies share 1000 - base bytes, with the first taking half rounded down and the second the
    // rest. A size below base would wrap the unsigned left around.
    size_t left = size - base;
    for (int i = 0; i < 2; ++i) {
        size_t n = i == 0 ? left / 2 : left;
        left -= n;
        test::ByteWriter w;
        // Each body opens with a 16-bit value of 1 or 2 and a 32-bit zero. These six bytes are
        // counted in n, so the filler loop starts at k = 6 and the body is exactly n bytes.
        w.U16(static_cast<uint16_t>(i + 1));
        w.U32(0);
        for (size_t k = 6; k < n; ++k) {
            // A linear congruential step whose seed carries over from the first body into the
            // second. Values stay below 23 and are lifted by 'a' for the first 50 of every 97
            // positions, mixing letter-like runs with low bytes.
            seed = seed * 1103515245u + 12345u;
            w.U8(static_cast<uint8_t>((seed >> 16) % 23 + (k % 97 < 50 ? 'a' : 0)));
        }
        b.Add(test::RawTag(87, w.bytes(), true));
    }
    b.Add(test::ShowFrameTag());
    Bytes movie = b.Build();
    // Checks the arithmetic above; a mismatch means base no longer matches what the builder
    // writes.
    EXPECT_EQ(movie.size(), size);
    return movie;
}

class CompressTest : public ToolTest {};

TEST_F(CompressTest, OutputIsZlibCompressAtLevel6) {
    // The sizes cover the header-only movie, a small one and one of 3 MiB, so the output must
    // equal zlib level 6 for a large body too.
    for (size_t size : {size_t{8}, size_t{1000}, size_t{3 * 1024 * 1024}}) {
        SCOPED_TRACE(size);
        const std::string src = Write(std::string("m").append(std::to_string(size)) + ".swf", MovieOfSize(size));
        const std::string out = File(std::string("c").append(std::to_string(size)) + ".swf");
        const CompressResult r = CompressSwfFile(src, out);
        ASSERT_EQ(r.status, CompressStatus::Written);
        const Bytes written = ReadBytes(out);
        // saved may be negative: the 8-byte movie gains the zlib stream of an empty body, so its
        // output is larger than its source.
        EXPECT_EQ(r.saved, static_cast<int64_t>(size) - static_cast<int64_t>(written.size()));
        EXPECT_EQ(ZlibVerdict(src, out), "ok\n");
        // An empty body always compresses to the same stream, so its closing bytes are compared
        // outright, and the parser comparison below is skipped for it.
        if (size == 8) {
            const Bytes tail(written.end() - 8, written.end());
            EXPECT_EQ(tail, (Bytes{0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
            continue;
        }
        // The independent parser reads both files. Equal tag lists show that compression changed
        // nothing inside the movie.
        const std::vector<test::OracleReading> readings = test::ReadWithOracle(std::vector<std::string>{src, out});
        ASSERT_TRUE(readings[0].ok) << readings[0].error;
        ASSERT_TRUE(readings[1].ok) << readings[1].error;
        EXPECT_EQ(JsonText(readings[0].movie["tags"]), JsonText(readings[1].movie["tags"]));
    }
}

TEST(ToolPaths, ProposedAndChosenNames) {
    EXPECT_EQ(ProposedToolTarget("/m/intro.swf", kCompressedSuffix, kCompressedNameLimit), "/m/intro_compressed.swf");
    EXPECT_EQ(ProposedToolTarget("/m/intro.swf", kProtectedSuffix, kProtectedNameLimit), "/m/intro_protected.swf");
    // The proposed name falls back to the source path once the suffixed name would be 260
    // characters long. at248 with _compressed.swf gives 244 + 15 = 259 and is accepted, while
    // at249 would give 260 and comes back unchanged. The shorter _protected.swf still fits for
    // at249 (245 + 14 = 259) but not for at250.
    const std::string at248 = "/" + std::string(243, 'a') + ".swf";
    const std::string at249 = "/" + std::string(244, 'a') + ".swf";
    ASSERT_EQ(at249.size(), 249u);
    EXPECT_EQ(ProposedToolTarget(at248, kCompressedSuffix, kCompressedNameLimit),
              at248.substr(0, 244) + "_compressed.swf");
    EXPECT_EQ(ProposedToolTarget(at249, kCompressedSuffix, kCompressedNameLimit), at249);
    EXPECT_EQ(ProposedToolTarget(at249, kProtectedSuffix, kProtectedNameLimit), at249.substr(0, 245) + "_protected.swf");
    const std::string at250 = at249 + "x";
    EXPECT_EQ(ProposedToolTarget(at250, kProtectedSuffix, kProtectedNameLimit), at250);
    // A missing or empty extension gets .swf. An all-upper .SWF and a name ending in .swf.bak
    // stand as they are, while the mixed-case .Swf gets .swf appended.
    EXPECT_EQ(ApplySwfExtension("/a/out"), "/a/out.swf");
    EXPECT_EQ(ApplySwfExtension("/a/out."), "/a/out.swf");
    EXPECT_EQ(ApplySwfExtension("/a/OUT.SWF"), "/a/OUT.SWF");
    EXPECT_EQ(ApplySwfExtension("/a/x.swf.bak"), "/a/x.swf.bak");
    EXPECT_EQ(ApplySwfExtension("/a/x.Swf"), "/a/x.Swf.swf");
}

TEST_F(CompressTest, CommandNamesTheOutputAndLogsTheEntry) {
    struct Case {
        const char* chosen;
        const char* written;
    };
    // Each case pairs the name typed in the save dialog with the file that must appear: a bare
    // name or a trailing dot gets .swf, and an upper-case .SWF is kept.
    const Case cases[] = {{"out", "out.swf"}, {"dot.", "dot.swf"}, {"UP.SWF", "UP.SWF"}};
    dlg->m_dwReady = kReadyMarker;  // the skin paints only once start-up is complete
    const std::string src = Write("in.swf", MovieOfSize(1000));
    std::string expectedLog;
    // Runs the command three times from one source. The file log gains one entry per run, while
    // the window text holds only the latest run's block.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        RunCompress(src, File(c.chosen));
        const std::string out = File(c.written);
        EXPECT_EQ(ZlibVerdict(src, out), "ok\n");
        expectedLog += CompressEntry(src, out, "Compression completed.\r\n");
        EXPECT_EQ(LogFile(), expectedLog);
        EXPECT_EQ(dlg->m_strLogText, "****************************\nSaving compressed in.swf as:\n" +
                                         Spaced(out) + "\n****************************\n\nCompression completed.\n");
    }
    // Each run opens two dialogs, so three runs make six; only the first run's pair is inspected.
    const std::vector<RecordedDialog>& dialogs = platform.Dialogs();
    ASSERT_EQ(dialogs.size(), 6u);
    EXPECT_EQ(dialogs[0].request.title, "Select SWF To Compress");
    EXPECT_EQ(dialogs[0].request.filter, "SWF-files (*.swf)|*.SWF");
    EXPECT_TRUE(dialogs[0].request.mustExist);
    EXPECT_EQ(dialogs[1].request.title, "Save \"in.swf\" Compressed As");
    EXPECT_EQ(dialogs[1].request.defaultName, File("in_compressed.swf"));
    EXPECT_FALSE(platform.Presented().empty());
    EXPECT_EQ(platform.Presented().back(), (Rect{0, 0, 512, 512}));
    ExpectNoTemporaries({"in.swf", "out.swf", "dot.swf", "UP.SWF"});
}

TEST_F(CompressTest, OntoItselfAndFromAReadOnlySource) {
    const Bytes movie = MovieOfSize(1000);
    const std::string reference = Write("reference.swf", movie);
    const std::string self = Write("self.swf", movie);
    // Compressing a file onto itself replaces the source, so the zlib check reads the untouched
    // reference copy instead.
    RunCompress(self, self);
    EXPECT_EQ(ZlibVerdict(reference, self), "ok\n");

    const std::string readOnly = Write("ro.swf", movie);
    // A source without write permission must still be read and compressed, and no failed-task line
    // may appear.
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    RunCompress(readOnly, File("ro_out.swf"));
    EXPECT_EQ(ZlibVerdict(reference, File("ro_out.swf")), "ok\n");
    EXPECT_TRUE(dlg->m_vFailedTaskLines.empty());
    ExpectNoTemporaries({"reference.swf", "self.swf", "ro.swf", "ro_out.swf"});
}

// Each refusal says which kind of file it met, under the heading of the movie just chosen; a
// pipe is refused at once, never opened for reading (which would wait for a writer).
TEST_F(CompressTest, UnusableSourcesWriteNothingAndSayWhy) {
    enum class Kind { Bytes, Folder, Pipe };
    struct Case {
        const char* name;
        Kind kind;
        Bytes bytes;
        std::string cause;
    };
    // A movie the builder has already compressed, to be refused as such.
    test::SwfBuilder cws;
    cws.Compressed().Add(test::ShowFrameTag());
    const Case cases[] = {
        {"already.swf", Kind::Bytes, cws.Build(), "The selected movie is already compressed (CWS).\r\n"},
        {"lzma.swf", Kind::Bytes, Bytes{'Z', 'W', 'S', 13, 30, 0, 0, 0, 5, 0, 0, 0, 0x5D, 0, 0, 16, 0},
         "The selected movie is LZMA-compressed (ZWS); only an uncompressed movie (FWS) is compressed.\r\n"},
        {"text.swf", Kind::Bytes, Bytes{'h', 'e', 'l', 'l', 'o', '\n'},
         "The selected file is not a SWF: it has no FWS, CWS or ZWS signature.\r\n"},
        {"empty.swf", Kind::Bytes, Bytes{}, "The selected file is empty.\r\n"},
        {"cut.swf", Kind::Bytes, Bytes{'F', 'W', 'S', 6, 200},
         "The selected movie is cut short: it has 5 bytes, fewer than its 8-byte header.\r\n"},
        {"x.swf", Kind::Folder, {}, "The selected file cannot be read: Is a directory.\r\n"},
        {"pipe.swf", Kind::Pipe, {}, "The selected file cannot be read: it is not a regular file.\r\n"},
    };
    // dst holds four known bytes throughout, and every refusal must leave them as they are.
    const Bytes existing = {'k', 'e', 'e', 'p'};
    const std::string dst = Write("dst.swf", existing);
    dlg->m_dwReady = kReadyMarker;  // the skin paints only once start-up is complete
    std::string expectedLog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string src = File(c.name);
        switch (c.kind) {
            case Kind::Folder: ASSERT_EQ(::mkdir(src.c_str(), 0700), 0); break;
            case Kind::Pipe: ASSERT_EQ(::mkfifo(src.c_str(), 0600), 0); break;
            case Kind::Bytes: Write(c.name, c.bytes); break;
        }
        // Cleared for each case so that the count of two paints below belongs to this run alone.
        platform.ClearPresented();
        RunCompress(src, dst);
        EXPECT_EQ(ReadBytes(dst), existing);
        // The file log keeps every earlier entry, so the expected text grows by one entry per
        // case.
        expectedLog += CompressEntry(src, dst, std::string("Compression failed.\r\n") + c.cause);
        EXPECT_EQ(LogFile(), expectedLog);
        // The window says it too, under this movie's heading, and shows it at once.
        std::string onScreen = std::string("\nCompression failed.\n") + c.cause;
        // The file uses \r\n line ends and the window uses \n. For the empty file, the cause
        // "...empty.\r\n" becomes "Compression failed.\nThe selected file is empty.\n" once the
        // leading newline is dropped.
        onScreen.replace(onScreen.size() - 2, 2, "\n");
        EXPECT_EQ(dlg->m_strLogText, ToolTargetBlock("compressed", src, dst, '/') + onScreen.substr(1));
        // Painted with the block, and again with the outcome.
        ASSERT_EQ(platform.Presented().size(), 2u);
        EXPECT_EQ(platform.Presented().back(), (Rect{0, 0, 512, 512}));
    }

    // A destination whose folder is a regular file fails only when writing, after the source was
    // accepted. The file in the folder's place keeps its bytes.
    const std::string plain = Write("plain.txt", existing);
    const std::string src = Write("good.swf", MovieOfSize(1000));
    const std::string inside = plain + "/out.swf";
    RunCompress(src, inside);
    expectedLog += CompressEntry(src, inside, "Compression failed.\r\nThe compressed file " + inside +
                                                  " cannot be written: Not a directory.\r\n");
    EXPECT_EQ(LogFile(), expectedLog);
    EXPECT_EQ(ReadBytes(plain), existing);
}

TEST_F(CompressTest, CancelledDialogsLogNothing) {
    const std::string src = Write("in.swf", MovieOfSize(1000));
    // The first run cancels at the save dialog; the queued answer then cancels the open dialog
    // itself. The command still counts as handled, and neither run creates the log file.
    RunCompress(src, std::nullopt);
    platform.ExpectOpenDialog(std::nullopt);
    EXPECT_TRUE(dlg->DispatchCommand(ID_COMPRESS_SWF));
    // Confirms that the queued dialog answer was consumed.
    platform.VerifyAllUsed();
    EXPECT_FALSE(PathExists(work + "/VELDMARSH TARQ.log"));
    ExpectNoTemporaries({"in.swf"});
}

TEST_F(CompressTest, LogModesOverwriteAndNone) {
    const std::string src = Write("in.swf", MovieOfSize(1000));
    // In overwrite mode only the second run's entry remains. After the log is removed, none mode
    // creates no log while the output is still written.
    dlg->OnLogOverwrite();
    RunCompress(src, File("a.swf"));
    RunCompress(src, File("b.swf"));
    EXPECT_EQ(LogFile(), CompressEntry(src, File("b.swf"), "Compression completed.\r\n"));
    ASSERT_EQ(::unlink((work + "/VELDMARSH TARQ.log").c_str()), 0);
    dlg->OnLogNone();
    RunCompress(src, File("c.swf"));
    EXPECT_FALSE(PathExists(work + "/VELDMARSH TARQ.log"));
    EXPECT_EQ(ZlibVerdict(src, File("c.swf")), "ok\n");
}

}  // namespace
}  // namespace tarq
