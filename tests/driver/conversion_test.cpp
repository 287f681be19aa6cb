/*
 * End-to-end checks of ConvertSwfToFla through the DriverTest fixture, which writes a movie into
 * the target folder, converts it to out.fla there and offers the dialog's hooks for free space,
 * mask passes and shape output. One test table of broken headers feeds two tests: one with no
 * existing FLA and one where an older FLA must survive every early exit. Other tests cover
 * compressed input, repairs of a wrong FileLength, the cap on how far a compressed body is
 * inflated, the free-space check made before any work file exists, relative paths, frame-rate
 * decoding and what the start of a conversion stops and copies.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "driver_fixture.h"
#include "swf/inflate.h"

namespace tarq::test {
namespace {

using Outcome = ConvertOutcome;

// With ConvertShapeFake installed, the only shape definition becomes Symbol 1 and its stream must
// equal the fake's fixed page, so the test checks the stream's routing rather than shape drawing.
TEST_F(DriverTest, ConvertsAMovieEndToEnd) {
    ConvertShapeFake shapes(dlg);
    const ConvertStatus status = Convert(HeroMovie().Build());
    ASSERT_EQ(status.outcome, Outcome::Converted) << status.cause << dlg.m_strMessages;
    EXPECT_TRUE(dlg.m_strMessages.empty()) << dlg.m_strMessages;
    EXPECT_EQ(CompoundFileProblems(Fla()), "");

    const Streams streams = ReadStreams(Fla());
    ASSERT_TRUE(streams.count("Contents") && streams.count("Page 1") && streams.count("Symbol 1"))
        << streams.size();
    EXPECT_TRUE(Contains(streams.at("Contents"), "hero"));
    EXPECT_EQ(streams.at("Symbol 1"), ConvertShapeFake::Page());
    EXPECT_EQ(dlg.m_anElementCounts[kCountShapes], 1u);
    EXPECT_EQ(dlg.m_anElementCounts[kCountLinkages], 1u);
    // The expected colour packs 11, 22 and 33 from the low byte up, so the three components must
    // land in the low, middle and high bytes in that order.
    EXPECT_EQ(dlg.m_rgbBackground, 11u | (22u << 8) | (33u << 16));

    const std::string& log = dlg.m_strLogText;
    const size_t banner = log.find("analyzing SWF...");
    const size_t shape = log.find("adding shape...");
    const size_t linkage = log.find("adding linkage...");
    const size_t idle = log.find("idle...");
    // Only idle is checked against npos: a missing later entry (npos, the largest value) fails the
    // EXPECT_LT before it, and a missing banner fails EXPECT_LT(banner, shape) in the same way.
    ASSERT_NE(idle, std::string::npos) << log;
    EXPECT_LT(banner, shape);
    EXPECT_LT(shape, linkage);
    EXPECT_LT(linkage, idle);
    // Nothing of the conversion stays in the work folder.
    EXPECT_EQ(FolderEntries(work.Path()), std::vector<std::string>{});
    // The target folder holds nothing but the movie the fixture wrote and the result, so no
    // temporary file is left next to the output.
    EXPECT_EQ(FolderEntries(target.Path()), (std::vector<std::string>{"in.swf", "out.fla"}));
}

// Both conversions write the same out.fla, so the plain streams are read before the compressed
// movie overwrites them.
TEST_F(DriverTest, CompressedMovieGivesTheSameStreams) {
    ConvertShapeFake shapes(dlg);
    ASSERT_EQ(Convert(HeroMovie().Build()).outcome, Outcome::Converted);
    const Streams plain = ReadStreams(Fla());
    ASSERT_FALSE(plain.empty());

    ASSERT_EQ(Convert(HeroMovie().Compressed().Build()).outcome, Outcome::Converted) << dlg.m_strMessages;
    EXPECT_NE(dlg.m_strLogText.find("decompressing SWF..."), std::string::npos);
    EXPECT_EQ(ReadStreams(Fla()), plain);
    // The inflated copy lives in the work folder only during the conversion and must be gone
    // afterwards.
    EXPECT_FALSE(PathExists(work.File(kInflatedSwf)));
    EXPECT_EQ(FolderEntries(work.Path()), std::vector<std::string>{});
}

TEST_F(DriverTest, ConvertsAMovieMadeByFfmpeg) {
    const std::string movie = target.File("ff.swf");
    // The movie comes from an outside encoder rather than SwfBuilder, so this test needs ffmpeg on
    // the PATH; a two-second 64x48 test picture at two frames a second, stored as MJPEG frames in
    // SWF.
    const ProcessResult made = RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "testsrc=size=64x48:rate=2", "-t", "2", "-c:v", "mjpeg", "-f", "swf",
                                           movie});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const ConvertStatus status = dlg.ConvertSwfToFla(movie, Fla());
    ASSERT_EQ(status.outcome, Outcome::Converted) << status.cause;
    EXPECT_EQ(CompoundFileProblems(Fla()), "");
    EXPECT_TRUE(ReadStreams(Fla()).count("Page 1"));
}

// One broken-header case: the movie, the outcome it must give, and a piece of text that must
// appear in the dialog's messages.
struct HeaderCase {
    const char* name;
    Bytes movie;
    Outcome outcome;
    const char* messagePart;
};

std::vector<HeaderCase> HeaderCases() {
    Bytes junkAfterEnd = SwfBuilder().Add(ShowFrameTag()).Add(EndTag()).Trailing({1, 2, 3, 4, 5, 6}).Build();
    // FileLength is forced to 999 and the movie has no End tag to repair it from, so the header is
    // rejected as not a movie.
    Bytes wrongLength = SwfBuilder().Add(ShowFrameTag()).ForceFileLength(999).Build();
    // A SetBackgroundColor tag that states 200 body bytes but carries three, so reading it runs
    // off the end of the movie.
    Bytes pastEnd = SwfBuilder()
                        .Version(5)
                        .Add(SetBackgroundColorTag(1, 2, 3))
                        .Add(Tag{9, {1, 2, 3}, false, 200})
                        .Add(EndTag())
                        .Build();
    // A long-form tag header whose stated length is the largest 32-bit value; the failure must
    // come from the bounds check and not from an overflowing sum.
    Bytes longLength = SwfBuilder().Version(5).Add(Tag{9, {1, 2, 3}, true, 0xFFFFFFFFu}).Build();
    // "CWS" whose body inflates to two bytes.
    Bytes tiny = SwfBuilder().Compressed().TruncateTo(10).Build();
    return {
        {"fourteen bytes", Bytes{'F', 'W', 'S', 6, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Outcome::NotAMovie, "14 bytes"},
        {"XYZ signature", [] {
             Bytes b = SwfBuilder().Add(ShowFrameTag()).Add(EndTag()).Build();
             // Only the three signature bytes change; the rest of the movie is valid, so the
             // signature alone causes the rejection.
             b[0] = 'X', b[1] = 'Y', b[2] = 'Z';
             return b;
         }(),
         Outcome::NotAMovie, "signature"},
        {"length not repairable", wrongLength, Outcome::NotAMovie, "length"},
        {"inflates below 14 bytes", tiny, Outcome::Failed, "fewer than 14 bytes"},
        {"tag past the end", pastEnd, Outcome::Failed,
         "Conversion failed: SetBackgroundColor at byte 26: it runs past the end of the movie\n"},
        {"long length 0xFFFFFFFF", longLength, Outcome::Failed,
         "Conversion failed: SetBackgroundColor at byte 21: it runs past the end of the movie\n"},
    };
}

TEST_F(DriverTest, HeaderTableWithoutAnExistingFla) {
    for (const HeaderCase& c : HeaderCases()) {
        SCOPED_TRACE(c.name);
        // Messages are cleared and the FLA deleted before each case, so the checks below see only
        // what that case produced.
        dlg.m_strMessages.clear();
        ::unlink(Fla().c_str());
        const ConvertStatus status = Convert(c.movie);
        EXPECT_EQ(status.outcome, c.outcome) << status.cause;
        EXPECT_NE(dlg.m_strMessages.find(c.messagePart), std::string::npos) << dlg.m_strMessages;
        // Exactly one newline means every early exit reports a single message line.
        EXPECT_EQ(std::count(dlg.m_strMessages.begin(), dlg.m_strMessages.end(), '\n'), 1);
        // No status but "converted" leaves a file that looks like a result.
        EXPECT_FALSE(PathExists(Fla()));
        EXPECT_EQ(FolderEntries(target.Path()), std::vector<std::string>{"in.swf"});
        EXPECT_FALSE(PathExists(work.File(kSectorStreamFile)));
        EXPECT_EQ(FolderEntries(work.Path()), std::vector<std::string>{});
    }
}

// The work copy, or a compressed movie's inflated form at its stated length (it is inflated
// from the movie itself, with no copy), must fit the work folder before it is made: a 2 MB movie
// that states 2 GiB once made 4 GiB of work files.
TEST_F(DriverTest, WorkFilesThatWouldNotFitEndTheConversionAtOnce) {
    // The plain movie needs room for its work copy, which is its own size; the compressed one
    // needs its stated length plus kStatedLengthMargin, however small its body is.
    const Bytes plain = HeroMovie().Build();
    const Bytes stated2GiB = HeroMovie().Compressed().ForceFileLength(0x80000000u).Build();
    struct Case {
        const char* name;
        Bytes movie;
        uint64_t free;
        uint64_t needed;  // 0: it fits
    };
    // Worked cases: one byte below the plain size fails and the exact size passes; 1 GiB free is
    // far below 0x80000000 plus the margin, and even that sum less one byte fails.
    const Case cases[] = {
        {"plain movie, one byte short", plain, plain.size() - 1, plain.size()},
        {"plain movie, just fits", plain, plain.size(), 0},
        {"compressed movie stating 2 GiB", stated2GiB, 1u << 30, 0x80000000u + kStatedLengthMargin},
        {"compressed movie stating 2 GiB, one byte short", stated2GiB, 0x80000000u + kStatedLengthMargin - 1,
         0x80000000u + kStatedLengthMargin},
    };
    const std::string old = "an older document, not to be touched";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An older FLA is written first so each failing case can prove it left that file
        // untouched.
        ASSERT_TRUE(WriteWholeFile(Fla(), old));
        dlg.m_strMessages.clear();
        // The free-space hook captures the current case by reference; it is replaced on every
        // iteration, before the case goes out of scope.
        dlg.m_freeSpaceIn = [&c](const std::string&) { return std::optional<uint64_t>(c.free); };
        const ConvertStatus status = Convert(c.movie);
        if (c.needed == 0) {
            EXPECT_EQ(status.outcome, Outcome::Converted) << status.cause;
            continue;
        }
        EXPECT_EQ(status.outcome, Outcome::Failed);
        // The cause is compared in full, so both byte counts and the work folder's path must
        // appear in exactly this order.
        EXPECT_EQ(status.cause, "the work folder " + work.Path() + " has " + std::to_string(c.free) +
                                    " bytes free, and the work files need " + std::to_string(c.needed) + " bytes");
        EXPECT_EQ(ReadWholeFile(Fla()), old);
        EXPECT_EQ(FolderEntries(work.Path()), std::vector<std::string>{});
    }
}

// Every header case, a missing movie, a failing shape writer and a success, each starting over an
// existing out.fla that only a converted outcome may replace.
TEST_F(DriverTest, EveryEarlyExitKeepsTheOldFla) {
    const std::string old = "an older document, not to be touched";
    std::vector<HeaderCase> cases = HeaderCases();
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteWholeFile(Fla(), old));
        const ConvertStatus status = Convert(c.movie);
        EXPECT_EQ(status.outcome, c.outcome);
        EXPECT_EQ(ReadWholeFile(Fla()), old);
        EXPECT_EQ(FolderEntries(target.Path()), (std::vector<std::string>{"in.swf", "out.fla"}));
    }
    {
        SCOPED_TRACE("a movie that cannot be read");
        const ConvertStatus status = dlg.ConvertSwfToFla(target.File("missing.swf"), Fla());
        EXPECT_EQ(status.outcome, Outcome::Failed);
        // The cause ends with the system's error text for a missing file.
        EXPECT_EQ(status.cause, "the movie cannot be read: No such file or directory");
        EXPECT_EQ(ReadWholeFile(Fla()), old);
    }
    {
        SCOPED_TRACE("failing ConvertShape");
        ConvertShapeFake shapes(dlg);
        shapes.failing = true;
        dlg.m_strMessages.clear();
        const ConvertStatus status = Convert(HeroMovie().Build());
        EXPECT_EQ(status.outcome, Outcome::Failed);
        EXPECT_NE(status.cause.find(kCauseWriteError), std::string::npos) << status.cause;
        EXPECT_EQ(ReadWholeFile(Fla()), old);
        EXPECT_EQ(FolderEntries(target.Path()), (std::vector<std::string>{"in.swf", "out.fla"}));
        // After a failure in the middle of writing, the library, the count of symbol streams and
        // the next symbol number are back at their start values.
        EXPECT_EQ(dlg.m_libraryItems.size(), 0u);
        EXPECT_EQ(dlg.m_nSymbolStreams, 0u);
        EXPECT_EQ(dlg.m_storage.m_wNextSymbolNumber, 1);
    }
    {
        SCOPED_TRACE("success replaces it");
        ConvertShapeFake shapes(dlg);
        ASSERT_EQ(Convert(HeroMovie().Build()).outcome, Outcome::Converted);
        EXPECT_NE(ReadWholeFile(Fla()), old);
        EXPECT_EQ(CompoundFileProblems(Fla()), "");
    }
}

TEST_F(DriverTest, RepairedLengthConvertsUpToTheEnd) {
    ConvertShapeFake shapes(dlg);
    Bytes movie = HeroMovie().Build();
    // Junk after the final ShowFrame-End pair (40 00 00 00); FileLength is the real length.
    movie.insert(movie.end(), {0xAA, 0xBB, 0xCC, 0x40, 0x00, 0x00});
    const ConvertStatus status = Convert(movie);
    ASSERT_EQ(status.outcome, Outcome::Converted) << status.cause;
    EXPECT_TRUE(ReadStreams(Fla()).count("Symbol 1"));
}

// A body that inflates to many times its stated length is read only to that length and the
// margin; the length repair then works on what was kept: a 2 MB movie once made 2 GiB of work files.
TEST_F(DriverTest, InflationStopsPastTheStatedLength) {
    ConvertShapeFake shapes(dlg);
    const Bytes hero = HeroMovie().Build();
    ASSERT_EQ(Convert(hero).outcome, Outcome::Converted);
    const Streams plain = ReadStreams(Fla());
    const uint32_t heroLength = static_cast<uint32_t>(hero.size());
    // 16 MiB of padding, far more than the movie's stated length and margin, so an uncapped
    // inflation would show up in the work file's size.
    constexpr size_t kPadding = 16u << 20;
    // The padding, then the marker 40 00 00 00, made whole: GCC misreads an insert at its end.
    Bytes farMarker(kPadding + 4, 0x00);
    std::fill_n(farMarker.begin(), kPadding, uint8_t{0x11});
    farMarker[kPadding] = 0x40;
    struct Case {
        const char* name;
        Bytes movie;
        uint32_t stated;
        Outcome outcome;
    };
    const Case cases[] = {
        // The movie's End tag lies within the stated length: it converts as without the padding.
        {"zeros after the end", HeroMovie().Trailing(Bytes(kPadding, 0)).ForceFileLength(heroLength).Compressed().Build(),
         heroLength, Outcome::Converted},
        // The only End tag lies past the margin, where nothing is read: no length can be repaired.
        {"end tag past the margin",
         SwfBuilder().Version(5).Add(SetBackgroundColorTag(1, 2, 3)).Trailing(farMarker).ForceFileLength(40).Compressed().Build(),
         40, Outcome::NotAMovie},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The compressed movie must be under 256 KiB, one sixty-fourth of the padding, so the case
        // really is a small body that inflates many times over.
        ASSERT_LT(c.movie.size(), kPadding / 64);
        dlg.m_strMessages.clear();
        int64_t inflatedSize = -1;
        // The inflated work file is measured from inside the conversion because the work folder is
        // emptied before Convert returns; the hook then runs the real mask pass, so the output
        // stays unchanged.
        dlg.m_driverServices.optimizeMaskLayers = [&](CConverterDlg& d) {
            struct stat st {};
            if (::stat(d.WorkPath(kInflatedSwf).c_str(), &st) == 0) inflatedSize = st.st_size;
            return d.OptimizeMaskLayers();
        };
        const ConvertStatus status = Convert(c.movie);
        // The hook captures inflatedSize, a local of this iteration, by reference, so it is
        // cleared before that variable goes out of scope.
        dlg.m_driverServices.optimizeMaskLayers = nullptr;
        EXPECT_EQ(status.outcome, c.outcome) << status.cause;
        // For the "end tag past the margin" case the line reads "past the 40 bytes" and "only its
        // first" 40 plus kStatedLengthMargin bytes.
        const std::string line = "the compressed body inflates past the " + std::to_string(c.stated) +
                                 " bytes its header states; only its first " +
                                 std::to_string(c.stated + kStatedLengthMargin) + " bytes are read\n";
        EXPECT_NE(dlg.m_strMessages.find(line), std::string::npos) << dlg.m_strMessages;
        if (c.outcome == Outcome::Converted) {
            // The work file holds exactly the stated length plus the margin, and no more of the 16
            // MiB of padding.
            EXPECT_EQ(inflatedSize, static_cast<int64_t>(c.stated + kStatedLengthMargin));
            EXPECT_EQ(ReadStreams(Fla()), plain);
        } else {
            EXPECT_NE(dlg.m_strMessages.find("cannot be repaired"), std::string::npos) << dlg.m_strMessages;
        }
        EXPECT_EQ(FolderEntries(work.Path()), std::vector<std::string>{});
    }
}

TEST_F(DriverTest, HeaderFileLengthZeroDoesNotCrash) {
    // A stated length of zero, below even the header's size, must end with a message and an
    // outcome other than converted.
    const ConvertStatus status = Convert(SwfBuilder().Add(ShowFrameTag()).ForceFileLength(0).Build());
    EXPECT_NE(status.outcome, Outcome::Converted);
    EXPECT_FALSE(dlg.m_strMessages.empty());
}

TEST_F(DriverTest, RelativePathsAreTakenFromTheCurrentFolder) {
    ConvertShapeFake shapes(dlg);
    // Movie() writes in.swf into the target folder, which becomes the current folder below so that
    // both bare names resolve there.
    Movie(HeroMovie().Build());
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(::chdir(target.Path().c_str()), 0);
    const ConvertStatus status = dlg.ConvertSwfToFla("in.swf", "rel.fla");
    // The old folder is restored before any ASSERT can return, so a failure does not leave later
    // tests running in the target folder.
    ASSERT_EQ(::chdir(before), 0);
    ASSERT_EQ(status.outcome, Outcome::Converted) << status.cause;
    EXPECT_TRUE(PathExists(target.File("rel.fla")));
    EXPECT_FALSE(PathExists(work.File("rel.fla")));
    EXPECT_EQ(CompoundFileProblems(target.File("rel.fla")), "");
}

TEST_F(DriverTest, MissingEndGivesTheSameStreamsAsEnd) {
    ConvertShapeFake shapes(dlg);
    const Bytes full = HeroMovie().Build();
    // The same movie without its last two bytes (the End header), FileLength matching.
    Bytes cut(full.begin(), full.end() - 2);
    // Only the two low bytes of the little-endian FileLength field at offset 4 are rewritten; the
    // two high bytes stay as they were, which holds while the movie is under 64 KiB.
    cut[4] = static_cast<uint8_t>(cut.size());
    cut[5] = static_cast<uint8_t>(cut.size() >> 8);
    ASSERT_EQ(Convert(full).outcome, Outcome::Converted);
    const Streams expected = ReadStreams(Fla());
    const ConvertStatus status = Convert(cut);
    ASSERT_EQ(status.outcome, Outcome::Converted) << status.cause;
    EXPECT_EQ(ReadStreams(Fla()), expected);
}

// The whole rate is the header's high byte, read unsigned: 0x1800 gives 24 and a frame of 1000/24
// ms, 0x8000 gives 128 rather than a negative value, and a high byte of 0 (0x0080 or 0x0000) gives
// 0 with a 1000 ms frame.
TEST(FrameRate, WholeRateReadUnsigned) {
    struct Case {
        uint16_t header;
        uint16_t whole;
        double duration;
    };
    for (const Case& c : {Case{0x1800, 24, 1000.0 / 24}, Case{0x0C80, 12, 1000.0 / 12}, Case{0x8000, 128, 1000.0 / 128},
                          Case{0x0080, 0, 1000.0}, Case{0x0000, 0, 1000.0}}) {
        const FrameRate r = DecodeFrameRate(c.header);
        EXPECT_EQ(r.whole, c.whole) << c.header;
        EXPECT_DOUBLE_EQ(r.durationMs, c.duration) << c.header;
    }
}

TEST_F(DriverTest, FrameRateOfTheHeaderReachesTheDialog) {
    for (const uint16_t rate : {uint16_t{0x8000}, uint16_t{0x0080}}) {
        // A movie holding only an End tag is enough for the header's rate to be decoded and
        // stored.
        ASSERT_EQ(Convert(SwfBuilder().Version(5).FrameRate(rate).Add(EndTag()).Build()).outcome, Outcome::Converted);
        EXPECT_EQ(dlg.m_wFrameRate, rate >> 8);
        // The same rule as DecodeFrameRate: 0x8000 gives 128 and 1000/128 ms, 0x0080 gives 0 and
        // 1000 ms.
        EXPECT_DOUBLE_EQ(dlg.m_run.dFrameDuration, rate >> 8 ? 1000.0 / (rate >> 8) : 1000.0);
    }
}

TEST_F(DriverTest, StartStopsTheLeftoverSweepAndCopiesTheSoundsOption) {
    // The leftover-sweep timer is running before the conversion, and the start of the conversion
    // must kill it.
    platform.SetTimer(IDT_DELETE_LEFTOVERS, kLeftoverSweepMs);
    dlg.m_nLeftoverTimer = IDT_DELETE_LEFTOVERS;
    dlg.m_bOptionSounds = 1;
    HandlerRecorder rec(dlg);
    // Turning the option off mid-conversion does not close the sound gate.
    rec.act[DispatchRow::BackgroundColor] = [](CConverterDlg& d, TagContext&) {
        d.m_bOptionSounds = 0;
        return TagStatus{};
    };
    // The second body byte carries the MP3 format (2) in its high nibble, the form the
    // SoundStreamHead gate accepts.
    const Bytes mp3Head = {0x00, 0x22, 0x00, 0x00};
    const ConvertStatus status = Convert(SwfBuilder()
                                             .Version(5)
                                             .Add(SetBackgroundColorTag(1, 2, 3))
                                             .Add(RawTag(18, mp3Head))
                                             .Add(EndTag())
                                             .Build());
    ASSERT_EQ(status.outcome, Outcome::Converted) << status.cause;
    EXPECT_EQ(platform.ActiveTimers().count(IDT_DELETE_LEFTOVERS), 0u);
    EXPECT_EQ(dlg.m_nNextLeftoverName, 0x10000u);
    ASSERT_GE(rec.calls.size(), 2u);
    // Call 0 is the background colour handler; call 1 being SoundStreamHead shows the sound tag
    // passed its gate after the option was cleared.
    EXPECT_EQ(rec.calls[1].row, DispatchRow::SoundStreamHead);
}

}  // namespace
}  // namespace tarq::test
