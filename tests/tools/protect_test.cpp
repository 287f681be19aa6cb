/*
 * Tests the protect tool, which splices three zero-delta edge records into the first shape with
 * enough records and re-encodes every tag header. When no shape qualifies, it writes nothing.
 * ExpectedOutput predicts the output from the same Part list that SourceOf builds the source from.
 * ProtectAndCheck runs the tool through RunProtect and compares header, body, log entry and
 * leftover files. Further tests feed broken or oversized movies, starve the work folder of space,
 * watch the run folder while a compressed movie is inflated, send commands mid-run, cancel dialogs
 * and decode an ffmpeg-made movie before and after.
 */
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>

#include "app/path_rules.h"
#include "shape_fixtures.h"
#include "support/process_runner.h"
#include "support/swf_oracle.h"
#include "tool_fixture.h"
#include "platform/run_folder.h"
#include "tools/compress_swf.h"
#include "tools/protect_swf.h"

namespace tarq {
namespace {

using test::Bytes;
using test::Tag;

// Tag code whose headers ExpectedOutput always writes in long form.
constexpr uint16_t kLossless2 = 36;

// A DefineShape tag with three records (style change, edge, end) and a body of exactly
// `length` bytes: the style arrays take up the slack.
test::Shape ShapeForTagLength(size_t length) {
    // Tries fill counts 1 to 39 and line counts 0 to 39 in that order, and returns the first shape
    // whose tag body is exactly length bytes.
    for (size_t fills = 1; fills < 40; ++fills) {
        for (size_t lines = 0; lines < 40; ++lines) {
            test::Shape s = test::EdgeShape(1);
            s.fills.assign(fills, test::FillStyle::Solid({10, 20, 30, 255}));
            s.lines.assign(lines, test::LineStyle{20, {1, 2, 3, 255}});
            // With no line styles, the first record's line reference is cleared as well.
            if (lines == 0) s.records[0].change.line.reset();
            if (test::DefineShapeTag(1, 1, s).body.size() == length) return s;
        }
    }
    // A length that no combination reaches fails the test, and a plain edge shape is returned so
    // the caller can go on.
    ADD_FAILURE() << "no shape of " << length << " bytes";
    return test::EdgeShape(1);
}

// What the tool must write, built with the builder alone: every header re-encoded (short
// below 63 bytes, long for DefineBitsLossless2), the first suitable shape given the edges in
// front of record `k` (its index in `shapes`), FileLength the real length.
struct Expected {
    Bytes movie;
    // Whether a shape qualified. ProtectAndCheck then expects a completed entry, or otherwise the
    // too-simple refusal.
    bool rewritten = false;
};

struct Part {
    Tag tag;
    std::optional<test::Shape> shape;  // for DefineShape tags: what the body was built from
    // Shape version passed to RecordStart and ShapeBody; it is 1 for plain parts.
    int version = 1;
};

Expected ExpectedOutput(const std::vector<Part>& parts) {
    test::SwfBuilder b;
    Expected e;
    for (const Part& p : parts) {
        Tag t = p.tag;
        // forceLong is set only for kLossless2. With declaredLength cleared, the builder writes
        // each body's true length and chooses the short header below 63 bytes, so a source's
        // forced long headers and wrong lengths do not carry over.
        t.forceLong = t.code == kLossless2;
        t.declaredLength.reset();
        // Only the first shape with records.size() + 1 of at least 3 is changed. count is capped
        // at 200, and the edges go in before record count / 2; for example, 7 records give count 8
        // and index 4.
        if (p.shape && !e.rewritten && p.shape->records.size() + 1 >= 3) {
            const size_t count = std::min<size_t>(p.shape->records.size() + 1, 200);
            uint64_t start = 0;
            // RecordStart finds where that record begins in the rebuilt body, and SpliceEdges
            // inserts the edges at that position.
            EXPECT_TRUE(test::RecordStart(p.version, *p.shape, count / 2, start));
            const Bytes body = test::ShapeBody(p.version, *p.shape);
            const Bytes grown = test::SpliceEdges(body, start);
            // The original body's first two bytes are kept, and the grown shape body follows them.
            t.body.resize(2);
            t.body.insert(t.body.end(), grown.begin(), grown.end());
            e.rewritten = true;
        }
        b.Add(t);
    }
    e.movie = b.Build();
    return e;
}

// The source carries the tags exactly as given, including forced long headers and declared lengths
// that ExpectedOutput discards.
test::SwfBuilder SourceOf(const std::vector<Part>& parts) {
    test::SwfBuilder b;
    for (const Part& p : parts) b.Add(p.tag);
    return b;
}

Part ShapePart(int version, const test::Shape& s, uint16_t id = 1) {
    // The Part keeps the shape and version its tag was built from, so that ExpectedOutput can
    // rebuild the body.
    return Part{test::DefineShapeTag(version, id, s), s, version};
}
Part PlainPart(const Tag& t) { return Part{t, std::nullopt, 1}; }


class ProtectTest : public ToolTest {
protected:
    // Protects `source` into dst.swf; checks the output against `expected` (uncompressed) and
    // with the independent parser, and returns the output.
    Bytes ProtectAndCheck(const Bytes& source, const Expected& expected, bool compressedOutput) {
        const std::string src = Write("src.swf", source);
        const std::string dst = File("dst.swf");
        RunProtect(src, dst);
        const Bytes out = ReadBytes(dst);
        // The reader yields the uncompressed movie for a CWS output too, so the body compares
        // against the expected movie in both cases.
        const test::SwfHeaderBytes head = test::ReadSwfHeaderBytes(out);
        EXPECT_TRUE(head.ok);
        EXPECT_EQ(head.signature[0], compressedOutput ? 'C' : 'F');
        Bytes movie = expected.movie;
        if (compressedOutput) movie[0] = 'C';  // the reader keeps the signature it found
        EXPECT_EQ(head.uncompressed, movie);
        // The stated length must equal the real movie size, so a forced or stale FileLength does
        // not survive.
        EXPECT_EQ(head.fileLength, head.uncompressed.size());
        // The outcome follows rewritten: completed when a shape qualified, and the too-simple
        // refusal otherwise.
        EXPECT_EQ(LogFile(), ProtectEntry(src, dst,
                                          expected.rewritten ? "Protection completed.\r\n"
                                                             : "Protection failed.\r\nThe selected file is too "
                                                               "simple to be protcted.\r\n"));
        ExpectNoTemporaries({"src.swf", "dst.swf"});
        return out;
    }
};

TEST_F(ProtectTest, ShapeTagsGrowByFourInTheirHeaderForm) {
    struct Case {
        size_t length;
        size_t growth;  // file growth: 4 inserted, plus 4 when the header turns long
    };
    // Body lengths on either side of the short-header limit. 58 grows to 62 and stays short (+4),
    // while 59 grows to 63 and turns long (+8). 40 grows to 44 and 60 to 64, one on each side.
    for (const Case c : {Case{40, 4}, Case{60, 8}, Case{58, 4}, Case{59, 8}}) {
        SCOPED_TRACE(c.length);
        // The parts are rebuilt on each pass because the shape depends on the length.
        const std::vector<Part> parts = {PlainPart(test::SetBackgroundColorTag(1, 2, 3)),
                                         ShapePart(1, ShapeForTagLength(c.length)), PlainPart(test::ShowFrameTag()),
                                         PlainPart(test::EndTag())};
        const Bytes source = SourceOf(parts).Build();
        const Bytes out = ProtectAndCheck(source, ExpectedOutput(parts), false);
        EXPECT_EQ(out.size(), source.size() + c.growth);
        // The window shows a single block, since each run's text replaces the previous one.
        EXPECT_EQ(dlg->m_strLogText, "****************************\nSaving protected src.swf as:\n" +
                                         Spaced(File("dst.swf")) + "\n****************************\n\n" +
                                         "Protection completed.\n");
        ::unlink(File("src.swf").c_str());
        ::unlink(File("dst.swf").c_str());
        ::unlink((work + "/VELDMARSH TARQ.log").c_str());
    }
}

TEST_F(ProtectTest, HeadersAreReencodedAndOnlyTheFirstSuitableShapeChanges) {
    // The list mixes forced long and short raw headers, a frame label and three shapes, of which
    // index 5 is the first suitable one. The parser comparison below expects only index 5 to
    // differ.
    const std::vector<Part> parts = {
        PlainPart(test::RawTag(9, {1, 2, 3}, true)),                 // long, comes out short
        PlainPart(test::RawTag(kLossless2, {1, 2, 3, 4, 5}, false)),  // short, comes out long
        PlainPart(test::RawTag(kLossless2, {9, 9}, true)),            // long, stays long
        ShapePart(2, test::EdgeShape(0), 1),                          // too few records
        PlainPart(test::FrameLabelTag("x")),
        ShapePart(3, test::EdgeShape(7), 2),
        ShapePart(1, test::EdgeShape(3), 3),  // left alone: one shape only
        PlainPart(test::RawTag(1, {}, true)),
        PlainPart(test::EndTag()),
    };
    const Bytes source = SourceOf(parts).Build();
    const Bytes out = ProtectAndCheck(source, ExpectedOutput(parts), false);
    // -4 for the long background header, +4 for the short lossless one, +4 inserted, -4 for the long ShowFrame.
    EXPECT_EQ(out.size(), source.size());

    // The independent parser decodes source and output. Tag counts must match, no output tag may
    // come back as Raw, and every tag except index 5 must read the same.
    const std::vector<test::OracleReading> r = test::ReadWithOracle(std::vector<Bytes>{source, out});
    ASSERT_TRUE(r[0].ok) << r[0].error;
    ASSERT_TRUE(r[1].ok) << r[1].error;
    const test::JsonValue& before = r[0].movie["tags"];
    const test::JsonValue& after = r[1].movie["tags"];
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(after[i]["type"].AsString(), "Raw");
        if (i != 5) {
            EXPECT_EQ(JsonText(before[i]), JsonText(after[i]));
            continue;
        }
        const test::JsonValue& was = before[i]["shape"]["records"];
        const test::JsonValue& now = after[i]["shape"]["records"];
        ASSERT_EQ(now.size(), was.size() + 3);
        // Three zero-delta edges occupy positions k to k + 2, where k = (was + 1) / 2. With 8
        // records before, k = 4, so positions 4 to 6 are new and the later records move up by
        // three.
        const size_t k = (was.size() + 1) / 2;
        for (size_t j = 0; j < now.size(); ++j) {
            if (j >= k && j < k + 3) {
                EXPECT_EQ(JsonText(now[j]), "{delta:{x:0.000000,y:0.000000,},type:\"Edge\",}");
            } else {
                EXPECT_EQ(JsonText(now[j]), JsonText(was[j < k ? j : j - 3]));
            }
        }
    }
}

TEST_F(ProtectTest, CompressedSourceGivesCompressedOutput) {
    const std::vector<Part> parts = {ShapePart(2, test::EdgeShape(4)), PlainPart(test::ShowFrameTag()),
                                     PlainPart(test::EndTag())};
    test::SwfBuilder source = SourceOf(parts);
    source.Compressed();
    ProtectAndCheck(source.Build(), ExpectedOutput(parts), true);
    // The decompressing line must come immediately before the outcome line in the window text.
    EXPECT_NE(dlg->m_strLogText.find("\ndecompressing SWF...\nProtection completed.\n"), std::string::npos);
}

TEST_F(ProtectTest, TrailingBytesAfterTheLastFrameAreCut) {
    const std::vector<Part> parts = {ShapePart(1, test::EdgeShape(2)), PlainPart(test::ShowFrameTag()),
                                     PlainPart(test::EndTag())};
    test::SwfBuilder source = SourceOf(parts);
    // Five stray bytes follow the End tag, and the header states 7 bytes. The expected output has
    // neither, only the parts with their true length.
    source.Trailing({0x11, 0x22, 0x33, 0x44, 0x55});
    source.ForceFileLength(7);
    ProtectAndCheck(source.Build(), ExpectedOutput(parts), false);
}

// An unprotected copy under the protected name would pass for success: no file is written,
// one already there stays as it was, and the window says so at once.
TEST_F(ProtectTest, NoSuitableShapeWritesNoFileAndKeepsOneThere) {
    // EdgeShape(0) has too few records and no other shape is present, so nothing qualifies. Each
    // combination of FWS or CWS source, with or without a file already at dst, is tried.
    const std::vector<Part> parts = {ShapePart(1, test::EdgeShape(0)), PlainPart(test::RawTag(9, {1, 2, 3}, true)),
                                     PlainPart(test::ShowFrameTag()), PlainPart(test::EndTag())};
    const Bytes existing = {'k', 'e', 'e', 'p'};
    dlg->m_dwReady = kReadyMarker;  // the skin paints only once start-up is complete
    for (const bool compressed : {false, true}) {
        for (const bool fileThere : {false, true}) {
            SCOPED_TRACE(std::string(compressed ? "CWS" : "FWS") + (fileThere ? ", a file there" : ", no file there"));
            test::SwfBuilder source = SourceOf(parts);
            if (compressed) source.Compressed();
            const std::string src = Write("src.swf", source.Build());
            const std::string dst = File("dst.swf");
            ::unlink(dst.c_str());
            if (fileThere) Write("dst.swf", existing);
            platform.ClearPresented();
            const size_t failedBefore = dlg->m_vFailedTaskLines.size();
            RunProtect(src, dst);
            // Each refusal adds exactly one failed-task line with this wording.
            ASSERT_EQ(dlg->m_vFailedTaskLines.size(), failedBefore + 1);
            EXPECT_EQ(dlg->m_vFailedTaskLines.back(), "Protection failed: The selected file is too simple to be protcted.");
            if (fileThere) EXPECT_EQ(ReadBytes(dst), existing);
            else EXPECT_FALSE(PathExists(dst));
            // The log keeps the earlier passes' entries, so only its end is checked.
            EXPECT_TRUE(LogFile().ends_with(ProtectEntry(
                src, dst, "Protection failed.\r\nThe selected file is too simple to be protcted.\r\n")))
                << LogFile();
            EXPECT_TRUE(dlg->m_strLogText.ends_with("\nThe selected SWF cannot be protected.\n")) << dlg->m_strLogText;
            // Painted with the block, and again with the outcome line.
            ASSERT_EQ(platform.Presented().size(), 2u);
            EXPECT_EQ(platform.Presented().back(), (Rect{0, 0, 512, 512}));
            // A dst that was present before must remain, and nothing else may be left behind.
            ExpectNoTemporaries(fileThere ? std::vector<std::string>{"src.swf", "dst.swf"}
                                          : std::vector<std::string>{"src.swf"});
        }
    }
}

// One refused input: its bytes, its kind and the cause that must follow "Protection failed." in
// the log.
struct FailureCase {
    const char* name;
    Bytes source;  // empty: a directory, or the kind `special` names
    std::string cause;
    // Needed because an empty regular file and a directory both have empty source bytes.
    const char* special = nullptr;  // "pipe", "empty"
};


std::vector<FailureCase> FailureCases() {
    std::vector<FailureCase> cases;
    const std::vector<Part> good = {ShapePart(1, test::EdgeShape(2)), PlainPart(test::ShowFrameTag()),
                                    PlainPart(test::EndTag())};
    // Tag offsets in the messages are computed from this length. The first tag sits at firstTag,
    // and the tag after a ShowFrame sits at firstTag + 2.
    const size_t firstTag = SourceOf({}).Build().size();  // header length H
    cases.push_back({"text", Bytes{'j', 'u', 's', 't', ' ', 's', 'o', 'm', 'e', ' ', 't', 'e', 'x', 't', '!', '\n'},
                     "The selected file is not a SWF: it has no FWS, CWS or ZWS signature.\r\n"});
    cases.push_back({"fourteen bytes", Bytes{'F', 'W', 'S', 6, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                     "The selected movie is cut short: it has 14 bytes, and a movie has more than 14.\r\n"});
    cases.push_back({"LZMA", Bytes{'Z', 'W', 'S', 13, 30, 0, 0, 0, 5, 0, 0, 0, 0x5D, 0, 0, 16, 0},
                     "The selected movie is LZMA-compressed (ZWS), which is not protected.\r\n"});
    cases.push_back({"empty", Bytes{}, "The selected file is empty.\r\n", "empty"});
    cases.push_back({"directory", Bytes{}, "The selected file cannot be copied: Is a directory.\r\n"});
    cases.push_back({"pipe", Bytes{}, "The selected file cannot be copied: it is not a regular file.\r\n", "pipe"});
    {
        test::SwfBuilder b = SourceOf(good);
        b.ForceFileLength(3);
        Bytes movie = b.Build();
        movie.pop_back();  // no 40 00 00 00 left to repair the length with
        movie.push_back(1);
        cases.push_back({"length beyond repair", movie,
                         "The selected movie's length does not match its size and cannot be repaired: its header "
                         "states 3 bytes, and it has " + std::to_string(movie.size()) + ".\r\n"});
    }
    // Declared lengths at the top of the 32-bit range, where offset plus length exceeds 32 bits.
    // Each must be reported as running past the end at firstTag + 2.
    for (uint32_t length : {0xFFFFFFFBu, 0xFFFFFFFCu, 0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        Tag t = test::RawTag(9, {1, 2, 3}, true);
        t.declaredLength = length;
        test::SwfBuilder b;
        b.Add(test::ShowFrameTag()).Add(t);
        cases.push_back({"huge length", b.Build(), "Tag 9 at offset " + std::to_string(firstTag + 2) + " runs past the end.\r\n"});
    }
    {
        Tag t = DefineShapeTag(1, 1, test::EdgeShape(3));
        // The declared length is 10 bytes more than the body holds, for the first tag at firstTag.
        t.declaredLength = static_cast<uint32_t>(t.body.size() + 10);
        test::SwfBuilder b;
        b.Add(t);
        cases.push_back({"body cut short", b.Build(), "Tag 2 at offset " + std::to_string(firstTag) + " runs past the end.\r\n"});
    }
    {
        test::SwfBuilder b;
        // After ShowFrame the file ends inside the next tag header, in long form here and in short
        // form below, as the case names say. Both are reported at firstTag + 2.
        b.Add(test::ShowFrameTag()).Trailing({0x7F, 0x00, 0x01});
        cases.push_back({"long header cut off", b.Build(),
                         "The tag header at offset " + std::to_string(firstTag + 2) + " is cut off.\r\n"});
        test::SwfBuilder c;
        c.Add(test::ShowFrameTag()).Trailing({0x40});
        cases.push_back({"short header cut off", c.Build(),
                         "The tag header at offset " + std::to_string(firstTag + 2) + " is cut off.\r\n"});
    }
    cases.push_back({"rect of 31-bit fields",
                     Bytes{'F', 'W', 'S', 6, 15, 0, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                     "The movie header is cut off.\r\n"});
    {
        test::SwfBuilder b = SourceOf(good);
        b.Compressed();
        Bytes cws = b.Build();
        cws[10] = 0xFF;  // a deflate block of the reserved type
        cases.push_back({"damaged deflate data", cws, "The compressed data cannot be inflated.\r\n"});
        Bytes cut = b.Build();
        cut.resize(cut.size() - 12);
        cases.push_back({"zlib data cut short", cut, "The compressed data cannot be inflated.\r\n"});
    }
    {
        // 1 MiB past its stated length is the most inflated: the rest is no movie it speaks of.
        test::SwfBuilder b;
        // The zero-filled body alone is 4096 + 1,048,576 = 1,052,672 bytes, so with the headers
        // the inflated data passes the limit set by a stated 4096.
        b.Add(test::RawTag(77, Bytes((1u << 20) + 4096, 0), true)).Add(test::ShowFrameTag()).Add(test::EndTag());
        b.Compressed().ForceFileLength(4096);
        cases.push_back({"inflates past its stated length", b.Build(),
                         "The compressed data inflates past the 4096 bytes its header states.\r\n"});
    }
    {
        test::SwfBuilder b;
        b.Compressed().TruncateTo(10);
        Bytes ten = b.Build();
        // Padded with zeros to at least 15 bytes, beyond the 14 that count as cut short in the
        // case above. The file therefore reaches inflation and fails only on the inflated length.
        ten.resize(ten.size() > 15 ? ten.size() : 15, 0);
        cases.push_back({"inflates to 10 bytes", ten, "The inflated movie is too short.\r\n"});
    }
    return cases;
}

TEST_F(ProtectTest, FailuresWriteNoDestinationAndSayWhy) {
    const Bytes existing = {'k', 'e', 'e', 'p'};
    dlg->m_dwReady = kReadyMarker;  // the skin paints only once start-up is complete
    // One dst keeps its four bytes through every case.
    const std::string dst = Write("dst.swf", existing);
    std::string expectedLog;
    int n = 0;
    std::vector<std::string> names = {"dst.swf"};
    for (const FailureCase& c : FailureCases()) {
        SCOPED_TRACE(c.name);
        // Each source gets a fresh name (s0.swf, s1.swf and so on), and the list of allowed
        // leftovers grows with it.
        const std::string name = std::string("s").append(std::to_string(n++)) + ".swf";
        const std::string src = File(name);
        names.push_back(name);
        // Empty source bytes mean a directory, unless special names a pipe or an empty file.
        if (c.special && std::string(c.special) == "pipe")
            ASSERT_EQ(::mkfifo(src.c_str(), 0600), 0);
        else if (c.source.empty() && !c.special)
            ASSERT_EQ(::mkdir(src.c_str(), 0700), 0);
        else
            Write(name, c.source);
        platform.ClearPresented();
        RunProtect(src, dst);
        EXPECT_EQ(ReadBytes(dst), existing);
        // Under the heading of this movie, not of the one before.
        EXPECT_EQ(dlg->m_strLogText.rfind(ToolTargetBlock("protected", src, dst, '/'), 0), 0u) << dlg->m_strLogText;
        // The outcome line is painted at once, also where no block came before it.
        ASSERT_FALSE(platform.Presented().empty());
        EXPECT_EQ(platform.Presented().back(), (Rect{0, 0, 512, 512}));
        // Entries accumulate, one per case, in the order the cases run.
        expectedLog += ProtectEntry(src, dst, "Protection failed.\r\n" + c.cause);
        EXPECT_EQ(LogFile(), expectedLog);
        EXPECT_TRUE(dlg->m_strLogText.ends_with("The selected SWF cannot be protected.\n")) << dlg->m_strLogText;
        ExpectNoTemporaries(names);
    }
}

// The work folder must hold the copy of the movie and, for a compressed one, its inflated form
// at the most it is inflated to (its stated length and 1 MiB): with a byte less the protection
// fails before anything is written, and says where and how much.
TEST_F(ProtectTest, TooLittleWorkSpaceFailsBeforeAnythingIsWritten) {
    const std::vector<Part> parts = {ShapePart(1, test::EdgeShape(3)), PlainPart(test::ShowFrameTag()),
                                     PlainPart(test::EndTag())};
    const Bytes existing = {'k', 'e', 'e', 'p'};
    const std::string dst = Write("dst.swf", existing);
    uint64_t free = 0;
    // The replaced free-space query returns free for each run and must be asked about the work
    // folder.
    dlg->m_freeSpaceIn = [&](const std::string& folder) {
        EXPECT_EQ(folder, work);
        return std::optional<uint64_t>(free);
    };
    for (const bool compressed : {false, true}) {
        test::SwfBuilder b = SourceOf(parts);
        b.Compressed(compressed);
        const Bytes source = b.Build();
        // The stated length, read little-endian from bytes 4 to 7.
        const uint64_t stated = source[4] | (source[5] << 8) | (source[6] << 16) | (uint64_t{source[7]} << 24);
        // For example, a CWS file of 60 bytes stating 70 needs 60 + 70 + 1,048,576 = 1,048,706
        // bytes, while an FWS file needs only its own size.
        const uint64_t needed = source.size() + (compressed ? stated + (1u << 20) : 0);
        const std::string src = Write("src.swf", source);
        // One byte short must fail with dst untouched and the exact figures in the log; exactly
        // enough must succeed.
        for (const uint64_t room : {needed - 1, needed}) {
            SCOPED_TRACE(std::string(compressed ? "CWS" : "FWS") + ", " + std::to_string(room) + " bytes free");
            Write("dst.swf", existing);
            ::unlink((work + "/VELDMARSH TARQ.log").c_str());
            // Set before the run, so the query above returns this amount.
            free = room;
            const size_t failedBefore = dlg->m_vFailedTaskLines.size();
            RunProtect(src, dst);
            if (room < needed) {
                EXPECT_EQ(dlg->m_vFailedTaskLines.size(), failedBefore + 1);
                EXPECT_EQ(ReadBytes(dst), existing);
                EXPECT_EQ(LogFile(), ProtectEntry(src, dst,
                                                  "Protection failed.\r\nThe work folder " + work + " has " +
                                                      std::to_string(room) + " bytes free, and the work files need " +
                                                      std::to_string(needed) + " bytes.\r\n"));
            } else {
                EXPECT_EQ(dlg->m_vFailedTaskLines.size(), failedBefore);
                EXPECT_EQ(test::ReadSwfHeaderBytes(ReadBytes(dst)).uncompressed.size(), ExpectedOutput(parts).movie.size());
            }
            ExpectNoTemporaries({"src.swf", "dst.swf"});
        }
    }
}

// A file larger than any movie is refused before it is copied, which would take minutes and
// gigabytes: the work folder sees nothing but the task's log entry.
TEST_F(ProtectTest, AMovieOverTheSizeLimitIsRefusedBeforeItIsCopied) {
    constexpr off_t kBeyondTheLimit = off_t(9) << 29;  // 4.5 GiB
    const Bytes existing = {'k', 'e', 'e', 'p'};
    const std::string dst = Write("dst.swf", existing);
    std::string expectedLog;
    for (const char* signature : {"FWS", "CWS"}) {
        SCOPED_TRACE(signature);
        // Eight header bytes, after which truncate extends the file to the size above without
        // writing its data.
        const std::string src = Write("big.swf", {uint8_t(signature[0]), 'W', 'S', 10, 0xFF, 0xFF, 0xFF, 0xFF});
        ASSERT_EQ(::truncate(src.c_str(), kBeyondTheLimit), 0) << "a sparse file";
        // The watch is set up before the run and drained after it. The non-blocking read fails
        // once no events are left, which ends the loop.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, work.c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_DELETE), 0);
        RunProtect(src, dst);
        std::set<std::string> changed;
        alignas(inotify_event) char events[8192];
        for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                changed.insert(e->len ? e->name : "");
                // Each record is the fixed struct followed by len name bytes, so the next record
                // starts after both.
                at += ssize_t(sizeof(inotify_event)) + e->len;
            }
        }
        ::close(watch);
        // Only the log file may be created or changed in the work folder, so the refusal comes
        // before any copy.
        EXPECT_EQ(changed, std::set<std::string>{"VELDMARSH TARQ.log"});
        expectedLog += ProtectEntry(src, dst, "Protection failed.\r\nThe selected file is larger than 4 GB.\r\n");
        EXPECT_EQ(LogFile(), expectedLog);
        EXPECT_EQ(dlg->m_vFailedTaskLines.back(), "Protection failed: The selected file is larger than 4 GB.");
        EXPECT_EQ(ReadBytes(dst), existing);
        ExpectNoTemporaries({"big.swf", "dst.swf"});
        ::unlink(src.c_str());
    }
}

// A compressed movie is compressed again while it is protected: the work folder never holds
// more than the copy and one inflated movie, and the output is the compress tool's own.
TEST_F(ProtectTest, CompressedSourceKeepsOneInflatedCopy) {
    std::vector<Part> parts = {ShapePart(1, test::EdgeShape(3))};
    // Forty raw tags of 5000 to 8783 bytes, each filled with one repeated value, give the
    // inflation enough length to span several checks.
    for (int i = 0; i < 40; ++i) parts.push_back(PlainPart(test::RawTag(77, Bytes(5000 + 97 * i, uint8_t(i)), true)));
    parts.push_back(PlainPart(test::ShowFrameTag()));
    parts.push_back(PlainPart(test::EndTag()));
    std::vector<std::vector<std::string>> seen;
    bool watching = true;
    // Declared as a std::function so that the lambda can requeue itself through the reference it
    // captures. Each pump checks the work folder and records the run folder's names.
    std::function<void()> look = [&] {
        // The work folder holds the run's own folder, and that the run's work files.
        std::vector<std::string> inWork = FolderNames(work);
        // The log and the registry are left out, since they are not among the run's work files.
        std::erase(inWork, std::string("VELDMARSH TARQ.log"));
        std::erase(inWork, std::string("registry"));
        const std::string run = dlg->m_runFolder.Path();
        EXPECT_EQ(inWork, std::vector<std::string>{run.substr(run.rfind('/') + 1)});
        std::vector<std::string> names = FolderNames(run);
        // The run's lock file is left out as well.
        std::erase(names, std::string(kRunLockName));
        seen.push_back(names);
        platform.AdvanceClockMs(100);  // the next pump is a real one again
        if (watching) platform.QueueEvent(look);
    };
    platform.QueueEvent(look);
    test::SwfBuilder cws = SourceOf(parts);
    cws.Compressed();
    const Bytes out = ProtectAndCheck(cws.Build(), ExpectedOutput(parts), true);
    watching = false;
    // This pair of names must be seen at least five times. Every other snapshot may hold only the
    // first name or nothing, so no second inflated copy ever appears.
    const std::vector<std::string> inflating = {"___.___", "tmp.swf"};
    EXPECT_GE(std::count(seen.begin(), seen.end(), inflating), 5) << seen.size();
    for (const std::vector<std::string>& names : seen) {
        EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"___.___"} || names == inflating)
            << ::testing::PrintToString(names);
    }

    // Byte for byte what protecting the uncompressed movie and compressing the result gives.
    const std::string plain = Write("plain.swf", SourceOf(parts).Build());
    RunProtect(plain, File("plain_protected.swf"));
    // The protected plain movie, compressed by the compress tool, must equal the protect tool's
    // compressed output byte for byte.
    ASSERT_EQ(CompressSwfFile(File("plain_protected.swf"), File("recompressed.swf")).status, CompressStatus::Written);
    EXPECT_EQ(out, ReadBytes(File("recompressed.swf")));
}

TEST_F(ProtectTest, ConvertAndToolCommandsWhileProtectRunsAreIgnored) {
    const std::vector<Part> parts = {ShapePart(1, test::EdgeShape(3)), PlainPart(test::ShowFrameTag()),
                                     PlainPart(test::EndTag())};
    std::vector<bool> dispatched;
    // This event runs while the protect task is in progress. Each command must be refused and no
    // driver call made, and afterwards the window is enabled and no task is running.
    platform.QueueEvent([&] {
        dispatched.push_back(dlg->DispatchCommand(ID_SAVE_FLA));
        dispatched.push_back(dlg->DispatchCommand(ID_COMPRESS_SWF));
        dispatched.push_back(dlg->DispatchCommand(ID_PROTECT_SWF));
    });
    ProtectAndCheck(SourceOf(parts).Build(), ExpectedOutput(parts), false);
    EXPECT_EQ(dispatched, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(driverCalls, 0);
    EXPECT_TRUE(platform.WindowEnabled());
    EXPECT_FALSE(dlg->IsTaskRunning());
}

TEST_F(ProtectTest, CancelledDialogsLogNothing) {
    const std::string src = Write("in.swf", SourceOf({PlainPart(test::ShowFrameTag())}).Build());
    // The first run cancels at the save dialog and the second at the open dialog. No log file
    // appears, and the save dialog proposed in_protected.swf beside the source.
    RunProtect(src, std::nullopt);
    platform.ExpectOpenDialog(std::nullopt);
    EXPECT_TRUE(dlg->DispatchCommand(ID_PROTECT_SWF));
    platform.VerifyAllUsed();
    EXPECT_FALSE(PathExists(work + "/VELDMARSH TARQ.log"));
    const std::vector<RecordedDialog>& dialogs = platform.Dialogs();
    ASSERT_GE(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].request.title, "Select SWF To Protect");
    EXPECT_EQ(dialogs[1].request.title, "Save \"in.swf\" Protected As");
    EXPECT_EQ(dialogs[1].request.defaultName, File("in_protected.swf"));
}

}  // namespace
}  // namespace tarq

namespace tarq {
namespace {

std::string FrameMd5(const std::string& path) {
    // ffmpeg's framemd5 listing, one line per decoded frame, or the error text when ffmpeg cannot
    // start or fails.
    const test::ProcessResult r =
        test::RunProcess({"ffmpeg", "-v", "error", "-i", path, "-f", "framemd5", "-"});
    return r.started && r.exitCode == 0 ? r.out : "ffmpeg failed: " + r.err;
}

TEST_F(ProtectTest, FfmpegMovieDecodesToTheSameFrames) {
    const std::string src = File("ff.swf");
    // ffmpeg writes a 2-second, 64x48 test pattern at 2 frames a second as MJPEG in an SWF.
    const test::ProcessResult made =
        test::RunProcess({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=2", "-t", "2",
                          "-c:v", "mjpeg", "-f", "swf", src});
    ASSERT_TRUE(made.started && made.exitCode == 0) << made.err;
    const std::string dst = File("ff_protected.swf");
    // Called directly on the dialog, without going through the file dialogs.
    EXPECT_EQ(dlg->ProtectSwfCommand(src, dst).status, ProtectStatus::Protected);
    const std::string before = FrameMd5(src);
    // A listing with frame lines contains ", ", so two failed decodes cannot match each other.
    EXPECT_NE(before.find(", "), std::string::npos) << before;
    EXPECT_EQ(FrameMd5(dst), before);
    // Growth of exactly 4 bytes: the inserted edges, with no header turning long.
    EXPECT_EQ(ReadBytes(dst).size(), ReadBytes(src).size() + 4);
}

}  // namespace
}  // namespace tarq
