// The SWF builder and AVM1 assembler checked against the independent npm parsers: what the
// builder meant is what they read back. FileLength, which they ignore, is checked here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/avm1_assembler.h"
#include "support/hello_movie.h"
#include "support/swf_builder.h"
#include "support/swf_oracle.h"

namespace tarq::test {
namespace {

using ::testing::HasSubstr;

// Raw or RawBody tags (a body the parser could not read) and Error actions, anywhere.
void CollectProblems(const JsonValue& tags, std::string& problems) {
    // Checks that the SWF builder and the AVM1 assembler produce what the independent npm parsers
    // read back, and checks FileLength directly because the parsers ignore it. Each test builds
    // one or more movies, reads them with ReadWithOracle (in one batch where several are built)
    // and compares the JSON field by field through the Expect helpers. Problems turns a failed
    // read, any raw tag or any Error action into text, so a clean read is the empty string.
    // Several tests also break lengths on purpose to show that the parser notices.
    for (size_t i = 0; i < tags.size(); ++i) {
        const JsonValue& t = tags[i];
        const std::string& type = t["type"].AsString();
        // Indexes count within the current list, so the tags inside a sprite are numbered from
        // zero again.
        if (type == "Raw" || type == "RawBody")
            problems += type + " tag #" + std::to_string(i) + " (code " + std::to_string(t["code"].AsInt()) + "); ";
        // Scans one action list. It is applied to the tag's own actions and to the actions of each
        // clip action.
        auto actions = [&](const JsonValue& list) {
            for (size_t k = 0; k < list.size(); ++k)
                if (list[k]["action"].AsString() == "Error")
                    problems += "Error action in tag #" + std::to_string(i) + ": " + list[k]["error"].AsString() + "; ";
        };
        actions(t["actions"]);
        for (size_t c = 0; c < t["clipActions"].size(); ++c) actions(t["clipActions"][c]["actions"]);
        // Recurses into nested tag lists, so problems inside sprites are found too.
        CollectProblems(t["tags"], problems);
    }
}

std::string Problems(const OracleReading& r) {
    // A failed read reports the parser's error instead of walking any tags.
    if (!r.ok) return r.error;
    std::string problems;
    CollectProblems(r.movie["tags"], problems);
    return problems;
}

// Reads a movie that must parse cleanly; the test stops on any problem.
#define READ_CLEAN(reading, bytes)                   \
    const OracleReading reading = ReadWithOracle(bytes); \
    ASSERT_EQ(Problems(reading), "") << reading.json

const JsonValue& Tags(const OracleReading& r) { return r.movie["tags"]; }

void ExpectRect(const JsonValue& v, const Rect& r) {
    EXPECT_EQ(v["xMin"].AsInt(), r.xMin);
    EXPECT_EQ(v["xMax"].AsInt(), r.xMax);
    EXPECT_EQ(v["yMin"].AsInt(), r.yMin);
    EXPECT_EQ(v["yMax"].AsInt(), r.yMax);
}

void ExpectMatrix(const JsonValue& v, const Matrix& m) {
    // A missing scale is expected as 0x10000, which is 1.0 in 16.16 fixed point, and a missing
    // rotation as 0. Translation is compared in every case.
    EXPECT_EQ(v["scaleX"].AsInt(), m.scale ? m.scale->first : 0x10000);
    EXPECT_EQ(v["scaleY"].AsInt(), m.scale ? m.scale->second : 0x10000);
    EXPECT_EQ(v["rotateSkew0"].AsInt(), m.rotate ? m.rotate->first : 0);
    EXPECT_EQ(v["rotateSkew1"].AsInt(), m.rotate ? m.rotate->second : 0);
    EXPECT_EQ(v["translateX"].AsInt(), m.translateX);
    EXPECT_EQ(v["translateY"].AsInt(), m.translateY);
}

void ExpectColor(const JsonValue& v, const Rgba& c) {
    EXPECT_EQ(v["r"].AsInt(), c.r);
    EXPECT_EQ(v["g"].AsInt(), c.g);
    EXPECT_EQ(v["b"].AsInt(), c.b);
    // Colors written without alpha may come back with no a field. Alpha is compared only when the
    // parser gives one.
    if (v.Has("a")) { EXPECT_EQ(v["a"].AsInt(), c.a); }
}

// Movies default to SWF 10; tests that need another version build their own.
SwfBuilder Movie() { return SwfBuilder().Version(10); }

TEST(SwfBuilderOracle, HeaderPlainAndCompressed) {
    // A negative xMin exercises signed fields. Leaving the last member empty lets the builder
    // choose the field width.
    const Rect stage{-100, 5000, 20, 3000, std::nullopt};
    std::vector<Bytes> movies;
    for (bool compressed : {false, true})
        movies.push_back(Movie().Compressed(compressed).FrameSize(stage).FrameRate(0x1880).FrameCount(3)
                             .Add(ShowFrameTag()).Add(ShowFrameTag()).Add(ShowFrameTag()).Add(EndTag()).Build());
    const std::vector<OracleReading> readings = ReadWithOracle(movies);
    for (size_t i = 0; i < 2; ++i) {
        const bool compressed = i == 1;
        SCOPED_TRACE(compressed ? "CWS" : "FWS");
        const OracleReading& r = readings[i];
        ASSERT_EQ(Problems(r), "");
        const JsonValue& h = r.movie["header"];
        EXPECT_EQ(h["swfVersion"].AsInt(), 10);
        ExpectRect(h["frameSize"], stage);
        EXPECT_EQ(h["frameRate"].AsInt(), 0x1880);
        EXPECT_EQ(h["frameCount"].AsInt(), 3);
        EXPECT_EQ(Tags(r).size(), 3u);

        // The header is also read raw, because the parser ignores FileLength. In both forms
        // FileLength is the uncompressed length, which for FWS equals the file size.
        const SwfHeaderBytes raw = ReadSwfHeaderBytes(movies[i]);
        ASSERT_TRUE(raw.ok);
        EXPECT_EQ(std::string(raw.signature, 3), compressed ? "CWS" : "FWS");
        EXPECT_EQ(raw.fileLength, raw.uncompressed.size());
        if (!compressed) { EXPECT_EQ(raw.fileLength, movies[i].size()); }
    }
}

TEST(SwfBuilderOracle, FileLengthForcedWrongIsOnlyVisibleToUs) {
    // A FileLength of 12345 that no longer matches the movie still parses cleanly.
    const Bytes swf = Movie().ForceFileLength(12345).Add(ShowFrameTag()).Add(EndTag()).Build();
    READ_CLEAN(r, swf);
    EXPECT_EQ(Tags(r).size(), 1u);
    EXPECT_EQ(ReadSwfHeaderBytes(swf).fileLength, 12345u);
    EXPECT_NE(swf.size(), 12345u);
}

TEST(SwfBuilderOracle, RectOfEveryFieldWidth) {
    std::vector<Rect> rects;
    std::vector<Bytes> movies;
    for (unsigned n = 1; n <= 31; ++n) {
        // The largest field needs exactly n bits: -2^(n-1) does.
        const int32_t low = n == 1 ? -1 : -static_cast<int32_t>(1u << (n - 1));
        const int32_t high = n == 1 ? 0 : static_cast<int32_t>((1u << (n - 1)) - 1);
        rects.push_back({low, high, n >= 2 ? (1 << (n - 2)) : 0, 0, std::nullopt});
        const Bytes bits = RectBytes(rects.back());
        // A RECT starts with a five-bit field width, so the top five bits of byte 0 give n.
        EXPECT_EQ(bits[0] >> 3, n);
        // Five width bits plus four fields of n bits, rounded up to whole bytes. For n = 8 that is
        // (5 + 32 + 7) / 8 = 5 bytes.
        EXPECT_EQ(bits.size(), (5 + 4 * n + 7) / 8);
    }
    rects.push_back({1, 2, 3, 4, 31u});  // wider than needed reads the same
    for (const Rect& rect : rects) movies.push_back(Movie().FrameSize(rect).Add(EndTag()).Build());
    const std::vector<OracleReading> readings = ReadWithOracle(movies);
    for (size_t i = 0; i < rects.size(); ++i) {
        // The trace value is n for the first 31 rects and 32 for the rect with the explicit width.
        SCOPED_TRACE(i + 1);
        ASSERT_EQ(Problems(readings[i]), "");
        ExpectRect(readings[i].movie["header"]["frameSize"], rects[i]);
    }
}

TEST(SwfBuilderOracle, ShortAndLongTagHeaders) {
    struct Case {
        const char* what;
        Tag tag;
        size_t headerBytes;
    };
    const std::string label61(61, 'x');  // body 62: the longest short form
    const std::string label62(62, 'y');  // body 63: must be long
    std::vector<Case> cases = {
        {"ShowFrame short", ShowFrameTag(), 2},
        {"ShowFrame long", RawTag(tag_code::kShowFrame, {}, true), 6},
        {"SetBackgroundColor long", SetBackgroundColorTag(1, 2, 3), 6},
        {"FrameLabel body 62", FrameLabelTag(label61), 2},
        {"FrameLabel body 63", FrameLabelTag(label62), 6},
    };
    // Set after the list is built, because SetBackgroundColor's short body would otherwise get the
    // short header form.
    cases[2].tag.forceLong = true;
    std::vector<Bytes> movies;
    for (const auto& c : cases) movies.push_back(Movie().Add(c.tag).Add(ShowFrameTag()).Add(EndTag()).Build());
    const std::vector<OracleReading> readings = ReadWithOracle(movies);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const OracleReading& r = readings[i];
        SCOPED_TRACE(c.what);
        // The encoded tag is the header plus the body. The header takes 2 bytes in the short form
        // and 6 when a 32-bit length follows; bodies of 63 bytes or more need the long form.
        EXPECT_EQ(EncodeTag(c.tag).size(), c.headerBytes + c.tag.body.size());
        ASSERT_EQ(Problems(r), "");
        ASSERT_EQ(Tags(r).size(), 2u);
        EXPECT_EQ(Tags(r)[1]["type"].AsString(), "ShowFrame");
        const JsonValue& t = Tags(r)[0];
        if (c.tag.code == tag_code::kSetBackgroundColor) {
            EXPECT_EQ(t["type"].AsString(), "SetBackgroundColor");
            ExpectColor(t["color"], {1, 2, 3, 255});
        } else if (c.tag.code == tag_code::kFrameLabel) {
            EXPECT_EQ(t["type"].AsString(), "FrameLabel");
            // The name drops the terminating zero byte, so it is one byte shorter than the body.
            EXPECT_EQ(t["name"].AsString().size() + 1, c.tag.body.size());
        } else {
            EXPECT_EQ(t["type"].AsString(), "ShowFrame");
        }
    }
}

// Every fill kind, line styles, and each record kind: moves, style selections, new styles,
// general, horizontal and vertical lines, curves.
Shape EveryRecordShape(int version) {
    Shape s;
    s.bounds = {-200, 4000, -300, 5000, std::nullopt};
    // The fills cover a linear gradient with a scaled, rotated matrix and translucent stops, a
    // radial copy with the identity matrix, and a bitmap fill of type 0x41 scaled by 20 in 16.16
    // fixed point.
    FillStyle linear;
    linear.type = 0x10;
    linear.matrix.scale = std::pair{0x8000, 0x18000};
    linear.matrix.rotate = std::pair{-0x4000, 0x2000};
    linear.matrix.translateX = 100;
    linear.stops = {{0, {255, 0, 0, 128}}, {255, {0, 0, 255, 64}}};
    FillStyle radial = linear;
    radial.type = 0x12;
    radial.matrix = Matrix{};
    FillStyle bitmap;
    bitmap.type = 0x41;
    bitmap.bitmapId = 7;
    bitmap.matrix.scale = std::pair{20 << 16, 20 << 16};
    s.fills = {FillStyle::Solid({10, 20, 30, 40}), linear, radial, bitmap};
    s.lines = {LineStyle{20, {1, 2, 3, 4}}, LineStyle{400, {5, 6, 7, 8}}};
    StyleChange first;
    first.moveTo = std::pair{-150, 4500};
    first.fill0 = 1;
    first.fill1 = 4;
    // Style indexes count from 1. fill1 = 4 picks the bitmap and line = 2 the second line style.
    first.line = 2;
    StyleChange second;
    // Index zero clears the left fill and the line.
    second.fill0 = 0;
    second.line = 0;
    s.records = {Change(first), Line(300, -400), Line(1000, 0), Line(0, -2000), Curve(-10, 20, 3000, -4000),
                 Change(second), Line(-1, 0)};
    // New styles inside the records are written only from DefineShape2 on, so version 1 stops
    // before them.
    if (version >= 2) {
        StyleChange fresh;
        fresh.moveTo = std::pair{0, 0};
        fresh.newStyles = std::pair{std::vector<FillStyle>{FillStyle::Solid({9, 9, 9, 9}), FillStyle::Solid({8, 8, 8, 8})},
                                    std::vector<LineStyle>{LineStyle{60, {7, 7, 7, 7}}}};
        fresh.fill1 = 2;
        fresh.line = 1;
        s.records.push_back(Change(fresh));
        s.records.push_back(Curve(65535, -65536, 1, 1));  // widest edge fields
        s.records.push_back(Line(0, 1));
    }
    return s;
}

void ExpectFills(const JsonValue& fills, const std::vector<FillStyle>& want, bool alpha) {
    ASSERT_EQ(fills.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const JsonValue& f = fills[i];
        const FillStyle& w = want[i];
        Rgba opaque = w.color;
        // Without alpha in the format, any alpha the parser reports must be 255.
        if (!alpha) opaque.a = 255;
        if (w.type == 0x00) {
            EXPECT_EQ(f["type"].AsString(), "Solid");
            ExpectColor(f["color"], opaque);
        } else if (w.type == 0x10 || w.type == 0x12) {
            EXPECT_EQ(f["type"].AsString(), w.type == 0x10 ? "LinearGradient" : "RadialGradient");
            ExpectMatrix(f["matrix"], w.matrix);
            const JsonValue& stops = f["gradient"]["colors"];
            ASSERT_EQ(stops.size(), w.stops.size());
            for (size_t k = 0; k < w.stops.size(); ++k) {
                EXPECT_EQ(stops[k]["ratio"].AsInt(), w.stops[k].ratio);
                Rgba c = w.stops[k].color;
                if (!alpha) c.a = 255;
                ExpectColor(stops[k]["color"], c);
            }
        } else {
            EXPECT_EQ(f["type"].AsString(), "Bitmap");
            EXPECT_EQ(f["bitmapId"].AsInt(), w.bitmapId);
            // Bitmap types with the low bit clear repeat, so 0x40 and 0x42 repeat while 0x41 and
            // 0x43 do not.
            EXPECT_EQ(f["repeating"].AsBool(), (w.type & 1) == 0);
            ExpectMatrix(f["matrix"], w.matrix);
        }
    }
}

void ExpectLines(const JsonValue& lines, const std::vector<LineStyle>& want, bool alpha) {
    ASSERT_EQ(lines.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(lines[i]["width"].AsInt(), want[i].width);
        Rgba c = want[i].color;
        if (!alpha) c.a = 255;
        ExpectColor(lines[i]["fill"]["color"], c);
    }
}

TEST(SwfBuilderOracle, DefineShapeEveryRecordKind) {
    std::vector<Bytes> movies;
    for (int version : {1, 2, 3})
        movies.push_back(Movie().Add(DefineShapeTag(version, 5, EveryRecordShape(version))).Add(EndTag()).Build());
    const std::vector<OracleReading> readings = ReadWithOracle(movies);
    for (int version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        const Shape shape = EveryRecordShape(version);
        const OracleReading& r = readings[version - 1];
        ASSERT_EQ(Problems(r), "");
        const JsonValue& t = Tags(r)[0];
        EXPECT_EQ(t["type"].AsString(), "DefineShape");
        EXPECT_EQ(t["id"].AsInt(), 5);
        ExpectRect(t["bounds"], shape.bounds);
        // Only DefineShape3 writes RGBA colors.
        const bool alpha = version >= 3;
        ExpectFills(t["shape"]["initialStyles"]["fill"], shape.fills, alpha);
        ExpectLines(t["shape"]["initialStyles"]["line"], shape.lines, alpha);
        const JsonValue& records = t["shape"]["records"];
        // The parser gives one record for each built record and lists no end record.
        ASSERT_EQ(records.size(), shape.records.size());
        for (size_t i = 0; i < shape.records.size(); ++i) {
            SCOPED_TRACE(i);
            const ShapeRecord& w = shape.records[i];
            const JsonValue& g = records[i];
            switch (w.kind) {
            case ShapeRecord::Kind::StyleChange: {
                EXPECT_EQ(g["type"].AsString(), "StyleChange");
                const StyleChange& c = w.change;
                // Each optional style-change field must be present in the reading exactly when it
                // was set.
                EXPECT_EQ(g.Has("moveTo"), c.moveTo.has_value());
                if (c.moveTo) {
                    EXPECT_EQ(g["moveTo"]["x"].AsInt(), c.moveTo->first);
                    EXPECT_EQ(g["moveTo"]["y"].AsInt(), c.moveTo->second);
                }
                EXPECT_EQ(g.Has("leftFill"), c.fill0.has_value());
                EXPECT_EQ(g.Has("rightFill"), c.fill1.has_value());
                EXPECT_EQ(g.Has("lineStyle"), c.line.has_value());
                if (c.fill0) { EXPECT_EQ(g["leftFill"].AsInt(), *c.fill0); }
                if (c.fill1) { EXPECT_EQ(g["rightFill"].AsInt(), *c.fill1); }
                if (c.line) { EXPECT_EQ(g["lineStyle"].AsInt(), *c.line); }
                EXPECT_EQ(g.Has("newStyles"), c.newStyles.has_value());
                if (c.newStyles) {
                    ExpectFills(g["newStyles"]["fill"], c.newStyles->first, alpha);
                    ExpectLines(g["newStyles"]["line"], c.newStyles->second, alpha);
                }
                break;
            }
            case ShapeRecord::Kind::Straight:
                EXPECT_EQ(g["type"].AsString(), "Edge");
                EXPECT_FALSE(g.Has("controlDelta"));
                EXPECT_EQ(g["delta"]["x"].AsInt(), w.straight.dx);
                EXPECT_EQ(g["delta"]["y"].AsInt(), w.straight.dy);
                break;
            case ShapeRecord::Kind::Curved:
                // The parser gives the control point and the whole edge from the start.
                EXPECT_EQ(g["type"].AsString(), "Edge");
                EXPECT_EQ(g["controlDelta"]["x"].AsInt(), w.curved.controlDx);
                EXPECT_EQ(g["controlDelta"]["y"].AsInt(), w.curved.controlDy);
                EXPECT_EQ(g["delta"]["x"].AsInt(), w.curved.controlDx + w.curved.anchorDx);
                EXPECT_EQ(g["delta"]["y"].AsInt(), w.curved.controlDy + w.curved.anchorDy);
                break;
            }
        }
    }
}

TEST(SwfBuilderOracle, DefineShape2ExtendedStyleCount) {
    Shape s;
    s.bounds = {0, 100, 0, 100, std::nullopt};
    // 300 fills exceed 255, which forces the extended style-count form that DefineShape2 allows.
    for (int i = 0; i < 300; ++i) s.fills.push_back(FillStyle::Solid({static_cast<uint8_t>(i), 0, 0, 255}));
    StyleChange pick;
    pick.moveTo = std::pair{1, 1};
    pick.fill1 = 300;  // needs nine bits
    s.records = {Change(pick), Line(10, 10)};
    READ_CLEAN(r, Movie().Add(DefineShapeTag(2, 1, s)).Add(EndTag()).Build());
    const JsonValue& shape = Tags(r)[0]["shape"];
    ASSERT_EQ(shape["initialStyles"]["fill"].size(), 300u);
    // Fill i has red i & 0xFF, so fill 299 reads back as 43.
    EXPECT_EQ(shape["initialStyles"]["fill"][299]["color"]["r"].AsInt(), 299 & 0xFF);
    EXPECT_EQ(shape["records"][0]["rightFill"].AsInt(), 300);
}

void ExpectCxform(const JsonValue& v, const ColorTransform& c, bool alpha) {
    const char* names[] = {"red", "green", "blue", "alpha"};
    for (int i = 0; i < (alpha ? 4 : 3); ++i) {
        // A missing multiplier is expected as 256, which is 1.0 in 8.8 fixed point, and a missing
        // addition as 0. The alpha terms are compared only for the alpha form.
        EXPECT_EQ(v[std::string(names[i]) + "Mult"].AsInt(), c.mult ? (*c.mult)[i] : 256) << names[i];
        EXPECT_EQ(v[std::string(names[i]) + "Add"].AsInt(), c.add ? (*c.add)[i] : 0) << names[i];
    }
}

TEST(SwfBuilderOracle, PlaceObject2EveryField) {
    PlaceObject2 p;
    p.depth = 300;
    // move set together with a character id reads back as isUpdate.
    p.move = true;
    p.characterId = 12;
    p.matrix = Matrix{};
    p.matrix->scale = std::pair{-0x20000, 0x8000};
    p.matrix->rotate = std::pair{0x100, -0x100};
    p.matrix->translateX = -5000;
    p.matrix->translateY = 70000;
    // Multipliers up to 512, a negative multiplier and negative additions exercise the signed
    // 16-bit color-transform fields.
    p.cxform = ColorTransform{std::array<int16_t, 4>{128, -256, 512, 255}, std::array<int16_t, 4>{-255, 0, 255, -1}};
    p.ratio = 65535;
    p.name = "clip_1";
    p.clipDepth = 400;
    // swf-parser 0.14.1 reads 32-bit event flags as a float, so from SWF 6 on it sees no
    // event (and no key code); the events are checked on SWF 5 below.
    p.clipActions = std::vector<ClipAction>{{0x00000001, std::nullopt, Avm1("Play")},
                                            {0x00000400, std::nullopt, Avm1("Stop\nNextFrame")}};
    READ_CLEAN(r, Movie().Add(PlaceObject2Tag(p, 10)).Add(ShowFrameTag()).Add(EndTag()).Build());
    const JsonValue& t = Tags(r)[0];
    EXPECT_EQ(t["type"].AsString(), "PlaceObject");
    EXPECT_TRUE(t["isUpdate"].AsBool());
    EXPECT_EQ(t["depth"].AsInt(), 300);
    EXPECT_EQ(t["characterId"].AsInt(), 12);
    ExpectMatrix(t["matrix"], *p.matrix);
    ExpectCxform(t["colorTransform"], *p.cxform, true);
    EXPECT_EQ(t["ratio"].AsInt(), 65535);
    EXPECT_EQ(t["name"].AsString(), "clip_1");
    EXPECT_EQ(t["clipDepth"].AsInt(), 400);
    const JsonValue& clips = t["clipActions"];
    ASSERT_EQ(clips.size(), 2u);
    // The second clip runs Stop and then NextFrame, so its action 1 is NextFrame.
    EXPECT_EQ(clips[0]["actions"][0]["action"].AsString(), "Play");
    EXPECT_EQ(clips[1]["actions"][1]["action"].AsString(), "NextFrame");
    EXPECT_EQ(Tags(r)[1]["type"].AsString(), "ShowFrame");

    // Only the depth: every flag clear.
    PlaceObject2 bare;
    bare.depth = 2;
    READ_CLEAN(r2, Movie().Add(PlaceObject2Tag(bare)).Add(EndTag()).Build());
    EXPECT_EQ(Tags(r2)[0]["depth"].AsInt(), 2);
    // With only the depth set, the reading holds no optional field, just depth, isUpdate and type.
    EXPECT_EQ(Tags(r2)[0].Keys(), (std::vector<std::string>{"depth", "isUpdate", "type"}));
}

TEST(SwfBuilderOracle, ClipActionsOfSwf5UseSixteenBitEvents) {
    PlaceObject2 p;
    p.characterId = 1;
    p.clipActions = std::vector<ClipAction>{{0x0004, std::nullopt, Avm1("Stop")},      // unload
                                            {0x8401, std::nullopt, Avm1("Play")}};     // load, press, dragOver
    // The movie is version 5, so the events are written in sixteen bits, which the parser decodes.
    READ_CLEAN(r, SwfBuilder().Version(5).Add(PlaceObject2Tag(p, 5)).Add(EndTag()).Build());
    const JsonValue& clips = Tags(r)[0]["clipActions"];
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_TRUE(clips[0]["events"]["unload"].AsBool());
    EXPECT_FALSE(clips[0]["events"]["load"].AsBool());
    for (const char* e : {"load", "press", "dragOver"}) EXPECT_TRUE(clips[1]["events"][e].AsBool()) << e;
    EXPECT_FALSE(clips[1]["events"]["release"].AsBool());
    EXPECT_EQ(clips[1]["actions"][0]["action"].AsString(), "Play");
}

TEST(SwfBuilderOracle, PlaceObjectRemoveAndExports) {
    Matrix m;
    m.translateX = 20;
    // Only additive terms are set. A PlaceObject color transform has no alpha, so three channels
    // are checked.
    const ColorTransform cx{std::nullopt, std::array<int16_t, 4>{10, -20, 30, 0}};
    READ_CLEAN(r, Movie()
                      .Add(PlaceObjectTag(3, 4, m, cx))
                      .Add(RemoveObjectTag(3, 4))
                      .Add(RemoveObject2Tag(9))
                      .Add(ExportAssetsTag({{3, "Shape3"}, {8, "Clip"}}))
                      .Add(DoInitActionTag(8, Avm1("Stop")))
                      .Add(FrameLabelTag("anchor", true))
                      .Add(EndTag())
                      .Build());
    const JsonValue& tags = Tags(r);
    ASSERT_EQ(tags.size(), 6u);
    EXPECT_EQ(tags[0]["characterId"].AsInt(), 3);
    EXPECT_EQ(tags[0]["depth"].AsInt(), 4);
    ExpectMatrix(tags[0]["matrix"], m);
    ExpectCxform(tags[0]["colorTransform"], cx, false);
    EXPECT_EQ(tags[1]["type"].AsString(), "RemoveObject");
    EXPECT_EQ(tags[1]["characterId"].AsInt(), 3);
    EXPECT_EQ(tags[2]["depth"].AsInt(), 9);
    // RemoveObject2 names only a depth, with no character id.
    EXPECT_FALSE(tags[2].Has("characterId"));
    EXPECT_EQ(tags[3]["assets"][1]["id"].AsInt(), 8);
    EXPECT_EQ(tags[3]["assets"][1]["name"].AsString(), "Clip");
    EXPECT_EQ(tags[4]["type"].AsString(), "DoInitAction");
    EXPECT_EQ(tags[4]["spriteId"].AsInt(), 8);
    EXPECT_EQ(tags[4]["actions"][0]["action"].AsString(), "Stop");
    // The second argument of FrameLabelTag marks the label as a named anchor.
    EXPECT_TRUE(tags[5]["isAnchor"].AsBool());
}

TEST(SwfBuilderOracle, NestedSprite) {
    PlaceObject2 p;
    p.characterId = 1;
    p.depth = 1;
    const Tag sprite = DefineSpriteTag(2, 2, {PlaceObject2Tag(p), FrameLabelTag("in"), ShowFrameTag(),
                                             DoActionTag(Avm1("Stop")), ShowFrameTag()});
    // The outer placement is a PlaceObject2 with only the character id set, built by a lambda that
    // is called at once.
    READ_CLEAN(r, Movie().Add(sprite).Add(PlaceObject2Tag([] { PlaceObject2 q; q.characterId = 2; return q; }()))
                      .Add(ShowFrameTag()).Add(EndTag()).Build());
    const JsonValue& tags = Tags(r);
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0]["type"].AsString(), "DefineSprite");
    EXPECT_EQ(tags[0]["id"].AsInt(), 2);
    EXPECT_EQ(tags[0]["frameCount"].AsInt(), 2);
    const JsonValue& inner = tags[0]["tags"];
    // The sprite's inner tags come back in the order they were built.
    ASSERT_EQ(inner.size(), 5u);
    const char* kinds[] = {"PlaceObject", "FrameLabel", "ShowFrame", "DoAction", "ShowFrame"};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(inner[i]["type"].AsString(), kinds[i]) << i;
    EXPECT_EQ(inner[1]["name"].AsString(), "in");
    EXPECT_EQ(tags[1]["characterId"].AsInt(), 2);
}

TEST(SwfBuilderOracle, DoActionEveryPushTypeAndBranch) {
    // One action list covers every push type, both constant-index forms, escaped strings, a
    // forward and a backward branch to labels, the frame, URL and target actions, a function, a
    // with block, an unknown action carrying data and a jump of zero.
    const Bytes code = Avm1(R"(
        ConstantPool "zero", "one"
        Push "text", float:1.5, null, undefined, r:3, true, false, double:-2.25, 123456, int:-5, c:1, c16:300
        top: Push "\x41\n\"q\""
        If forward
        Jump top
        GotoFrame 7
        GetURL "http://example.org/", "_blank"
        StoreRegister 2
        WaitForFrame 4, 1
        SetTarget "/clip"
        GoToLabel "start"
        WaitForFrame2 2
        GetURL2 0x42
        GotoFrame2 1, 5
        GotoFrame2 0
        Call
        DefineFunction "f", "a", "b", bodyEnd
        Push r:1
        Return
        bodyEnd: With blockEnd
        Pop
        blockEnd:
        forward: Action 0x4F
        Action 0xA0 01 02
        Jump +0
    )");
    READ_CLEAN(r, Movie().Add(DoActionTag(code)).Add(EndTag()).Build());
    const JsonValue& actions = Tags(r)[0]["actions"];
    // find returns the nth action with the given name, counting nth down as matches pass; a
    // missing action records a failure.
    auto find = [&](const std::string& name, int nth = 0) -> const JsonValue& {
        for (size_t i = 0; i < actions.size(); ++i)
            if (actions[i]["action"].AsString() == name && nth-- == 0) return actions[i];
        ADD_FAILURE() << "no " << name;
        return actions[actions.size()];
    };
    // at gives an action's byte offset within the list.
    auto at = [&](size_t index) { return actions[index]["at"].AsInt(); };

    EXPECT_EQ(find("ConstantPool")["pool"][1].AsString(), "one");
    const JsonValue& values = find("Push")["values"];
    const std::pair<const char*, std::string> want[] = {
        {"String", "text"}, {"Float32", "1.5"}, {"Null", ""}, {"Undefined", ""}, {"Register", "3"},
        {"Boolean", "true"}, {"Boolean", "false"}, {"Float64", "-2.25"}, {"Sint32", "123456"},
        {"Sint32", "-5"}, {"Constant", "1"}, {"Constant", "300"}};
    ASSERT_EQ(values.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const JsonValue& v = values[i];
        EXPECT_EQ(v["type"].AsString(), want[i].first) << i;
        // Each value is turned into text. Strings stay as they are, booleans become words and
        // numbers go through %g, so register 3 gives "3" and 1.5 gives "1.5". Null and undefined
        // carry no value and stay empty.
        std::string got;
        if (v["value"].kind() == JsonValue::Kind::String) got = v["value"].AsString();
        else if (v["value"].kind() == JsonValue::Kind::Bool) got = v["value"].AsBool() ? "true" : "false";
        else if (v.Has("value")) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g", v["value"].AsNumber());
            got = buf;
        }
        EXPECT_EQ(got, want[i].second) << i;
    }
    // The one-byte and two-byte constant forms differ in length only.
    EXPECT_EQ(find("Push", 1)["values"][0]["value"].AsString(), "A\n\"q\"");

    // Branch offsets count from the end of the branch: 5 bytes after its start.
    size_t topIndex = 0, forwardIndex = 0;
    // Finds the Push at the top label and the SetMember (action 0x4F) at the forward label.
    for (size_t i = 0; i < actions.size(); ++i) {
        if (actions[i]["action"].AsString() == "Push" && actions[i]["values"][0]["value"].AsString() == "A\n\"q\"") topIndex = i;
        if (actions[i]["action"].AsString() == "SetMember") forwardIndex = i;
    }
    ASSERT_GT(topIndex, 0u);
    ASSERT_GT(forwardIndex, 0u);
    const JsonValue& ifAction = actions[topIndex + 1];
    const JsonValue& jumpAction = actions[topIndex + 2];
    ASSERT_EQ(ifAction["action"].AsString(), "If");
    ASSERT_EQ(jumpAction["action"].AsString(), "Jump");
    // The If lands on the SetMember and the Jump lands back on the Push at top, so the Jump's
    // offset is negative.
    EXPECT_EQ(at(topIndex + 1) + 5 + ifAction["offset"].AsInt(), at(forwardIndex));
    EXPECT_EQ(at(topIndex + 2) + 5 + jumpAction["offset"].AsInt(), at(topIndex));
    EXPECT_LT(jumpAction["offset"].AsInt(), 0);

    EXPECT_EQ(find("GotoFrame")["frame"].AsInt(), 7);
    EXPECT_EQ(find("GetUrl")["url"].AsString(), "http://example.org/");
    EXPECT_EQ(find("GetUrl")["target"].AsString(), "_blank");
    EXPECT_EQ(find("StoreRegister")["register"].AsInt(), 2);
    EXPECT_EQ(find("WaitForFrame")["frame"].AsInt(), 4);
    EXPECT_EQ(find("WaitForFrame")["skip"].AsInt(), 1);
    EXPECT_EQ(find("SetTarget")["targetName"].AsString(), "/clip");
    EXPECT_EQ(find("GotoLabel")["label"].AsString(), "start");
    EXPECT_EQ(find("WaitForFrame2")["skip"].AsInt(), 2);
    EXPECT_TRUE(find("GetUrl2")["loadTarget"].AsBool());
    EXPECT_FALSE(find("GetUrl2")["loadVariables"].AsBool());
    EXPECT_TRUE(find("GotoFrame2")["play"].AsBool());
    EXPECT_EQ(find("GotoFrame2")["sceneBias"].AsInt(), 5);
    EXPECT_FALSE(find("GotoFrame2", 1)["play"].AsBool());
    EXPECT_EQ(find("GotoFrame2", 1)["sceneBias"].AsInt(), 0);
    find("Call");
    const JsonValue& function = find("DefineFunction");
    EXPECT_EQ(function["name"].AsString(), "f");
    EXPECT_EQ(function["parameters"].size(), 2u);
    EXPECT_EQ(function["parameters"][1].AsString(), "b");
    EXPECT_EQ(function["bodySize"].AsInt(), 5 + 1);  // Push r:1, Return
    EXPECT_EQ(find("With")["size"].AsInt(), 1);      // Pop
    const JsonValue& raw = find("Raw");
    EXPECT_EQ(raw["code"].AsInt(), 0xA0);
    EXPECT_EQ(raw["data"].AsString(), "0102");
    EXPECT_EQ(find("Jump", 1)["offset"].AsInt(), 0);
    EXPECT_EQ(actions[actions.size() - 1]["action"].AsString(), "End");
    // End is the single last byte of the list.
    EXPECT_EQ(static_cast<size_t>(at(actions.size() - 1)), code.size() - 1);
}

TEST(SwfBuilderOracle, DefineFunction2AndTryBlocks) {
    // A DefineFunction2 whose flags 0x0105 set three preload bits, followed by three Try forms.
    // The first catches into a variable and has a finally block; the second catches into register
    // 3 and has no finally; the third has a finally and no catch.
    const Bytes code = Avm1(R"(
        DefineFunction2 "g", 4, 0x0105, 1, "x", 0, "y", gEnd
        Push r:1
        Return
        gEnd: Try "err", tryEnd, catchEnd, finallyEnd
        Push 1
        Throw
        tryEnd: Pop
        catchEnd: Stop
        Play
        finallyEnd: Try r:3, t2, c2, -
        Stop
        t2: Play
        c2: Try "e", t3, -, f3
        Stop
        t3: Play
        f3:
    )");
    READ_CLEAN(r, Movie().Add(DoActionTag(code)).Add(EndTag()).Build());
    const JsonValue& a = Tags(r)[0]["actions"];
    ASSERT_EQ(a[0]["action"].AsString(), "DefineFunction2");
    EXPECT_EQ(a[0]["name"].AsString(), "g");
    EXPECT_EQ(a[0]["registerCount"].AsInt(), 4);
    EXPECT_TRUE(a[0]["preloadThis"].AsBool());       // 0x0001
    EXPECT_TRUE(a[0]["preloadArguments"].AsBool());  // 0x0004
    EXPECT_TRUE(a[0]["preloadGlobal"].AsBool());     // 0x0100
    EXPECT_FALSE(a[0]["suppressThis"].AsBool());
    EXPECT_EQ(a[0]["parameters"][0]["register"].AsInt(), 1);
    EXPECT_EQ(a[0]["parameters"][1]["name"].AsString(), "y");
    EXPECT_EQ(a[0]["bodySize"].AsInt(), 5 + 1);  // Push r:1, Return
    ASSERT_EQ(a[3]["action"].AsString(), "Try");
    // bodySize spans from the body's first action to the Try that follows gEnd.
    EXPECT_EQ(a[0]["bodySize"].AsInt(), a[3]["at"].AsInt() - a[1]["at"].AsInt());
    // The try size spans Push 1 and Throw, up to the Pop at tryEnd.
    EXPECT_EQ(a[3]["try"].AsInt(), a[6]["at"].AsInt() - a[4]["at"].AsInt());
    EXPECT_EQ(a[3]["catch"]["size"].AsInt(), 1);   // Pop
    EXPECT_EQ(a[3]["finally"].AsInt(), 2);         // Stop, Play
    EXPECT_EQ(a[3]["catch"]["target"]["target"].AsString(), "err");
    ASSERT_EQ(a[9]["action"].AsString(), "Try");
    EXPECT_EQ(a[9]["try"].AsInt(), 1);
    EXPECT_EQ(a[9]["catch"]["size"].AsInt(), 1);
    EXPECT_EQ(a[9]["catch"]["target"]["target"].AsInt(), 3);
    EXPECT_FALSE(a[9].Has("finally"));
    ASSERT_EQ(a[12]["action"].AsString(), "Try");
    EXPECT_EQ(a[12]["try"].AsInt(), 1);
    EXPECT_FALSE(a[12].Has("catch"));
    EXPECT_EQ(a[12]["finally"].AsInt(), 1);
    EXPECT_EQ(a[15]["action"].AsString(), "End");
}

TEST(SwfBuilderOracle, OneByteShortTagIsCaught) {
    struct Case {
        const char* what;
        Tag tag;
    };
    Shape triangle;
    triangle.bounds = {0, 100, 0, 100, std::nullopt};
    triangle.fills = {FillStyle::Solid({1, 2, 3, 255})};
    StyleChange c;
    c.moveTo = std::pair{0, 0};
    c.fill1 = 1;
    triangle.records = {Change(c), Line(100, 0), Line(-50, 100), Line(-50, -100)};
    PlaceObject2 p;
    p.characterId = 1;
    p.name = "n";
    std::vector<Case> cases = {
        {"SetBackgroundColor", SetBackgroundColorTag(1, 2, 3)},
        {"DefineShape3", DefineShapeTag(3, 1, triangle)},
        {"PlaceObject2", PlaceObject2Tag(p)},
        {"DoAction", DoActionTag(Avm1("Stop"))},  // its End byte is left over as a tag header
        {"FrameLabel long", FrameLabelTag(std::string(80, 'z'))},
    };
    std::vector<Bytes> movies;
    for (auto& c : cases) {
        movies.push_back(Movie().Add(c.tag).Add(ShowFrameTag()).Add(EndTag()).Build());
        // The declared length is set one short only after the first movie is built. Each case
        // therefore yields a correct movie followed by its broken twin at the next index.
        c.tag.declaredLength = static_cast<uint32_t>(c.tag.body.size() - 1);
        movies.push_back(Movie().Add(c.tag).Add(ShowFrameTag()).Add(EndTag()).Build());
    }
    const std::vector<OracleReading> readings = ReadWithOracle(movies);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        // As meant, the movie reads cleanly; one byte short, it does not.
        EXPECT_EQ(Problems(readings[2 * i]), "");
        // A tag one byte short still parses, but the parser reads it as raw.
        ASSERT_TRUE(readings[2 * i + 1].ok) << readings[2 * i + 1].error;
        EXPECT_THAT(Problems(readings[2 * i + 1]), HasSubstr("Raw"));
    }
}

TEST(SwfBuilderOracle, TruncatedTagsAndTrailingJunk) {
    // swf-parser 0.14.1 rejects the whole file when a tag or a tag header runs past its end.
    Tag cut = SetBackgroundColorTag(1, 2, 3);
    // 40 declared bytes with no End after them, so the tag runs past the end of the file.
    cut.declaredLength = 40;
    // whole is only measured. Cutting 8 bytes drops its End tag, the three body bytes and the last
    // three bytes of the six-byte long header.
    const Bytes whole = Movie().Add(ShowFrameTag()).Add(RawTag(9, {1, 2, 3}, true)).Add(EndTag()).Build();
    const std::vector<OracleReading> readings = ReadWithOracle(std::vector<Bytes>{
        Movie().Add(ShowFrameTag()).Add(cut).Build(),
        // cut inside the long header, compressed after the cut
        Movie().Compressed().Add(ShowFrameTag()).Add(RawTag(9, {1, 2, 3}, true)).TruncateTo(whole.size() - 8).Build(),
        Movie().Add(ShowFrameTag()).Add(EndTag()).Trailing({0xFF, 0xFF, 0xFF, 0x7F, 1}).Build(),
    });
    EXPECT_FALSE(readings[0].ok);
    EXPECT_THAT(readings[0].error, HasSubstr("Not enough data"));
    EXPECT_FALSE(readings[1].ok);
    EXPECT_THAT(readings[1].error, HasSubstr("Not enough data"));
    // Junk after End is not read as tags.
    ASSERT_EQ(Problems(readings[2]), "");
    // Only the ShowFrame is listed; the bytes after End are neither read as tags nor reported as
    // problems.
    EXPECT_EQ(Tags(readings[2]).size(), 1u);
}

TEST(SwfBuilderOracle, SampleMovieReadsAsMeant) {
    // READ_CLEAN also accepts a path to a movie file.
    READ_CLEAN(r, std::string(TARQ_SOURCE_DIR) + "/samples/hello.swf");
    std::vector<std::string> kinds;
    for (size_t i = 0; i < Tags(r).size(); ++i) kinds.push_back(Tags(r)[i]["type"].AsString());
    EXPECT_EQ(kinds, (std::vector<std::string>{"SetBackgroundColor", "DefineShape", "PlaceObject", "FrameLabel",
                                               "DoAction", "ShowFrame"}));
    EXPECT_EQ(Tags(r)[3]["name"].AsString(), "start");
    // The DoAction opens with a constant pool whose first entry is "greeting".
    EXPECT_EQ(Tags(r)[4]["actions"][0]["pool"][0].AsString(), "greeting");
}

TEST(SwfBuilderOracle, DefineMorphShapeEveryFillType) {
    MorphShape m;
    m.startBounds = {0, 500, 0, 300, std::nullopt};
    m.endBounds = {-10, 600, 0, 400, std::nullopt};
    m.fills.push_back(MorphFillStyle::Solid({1, 2, 3, 4}, {5, 6, 7, 8}));
    // Two gradient types and four bitmap types. Each bitmap id is set to its type so the fills
    // stay distinct.
    for (uint8_t type : {0x10, 0x12, 0x40, 0x41, 0x42, 0x43}) {
        MorphFillStyle f;
        f.type = type;
        f.startMatrix.scale = std::make_pair(0x20000, 0x8000);
        f.startMatrix.translateX = 40;
        f.endMatrix.rotate = std::make_pair(300, -300);
        f.endMatrix.translateY = -60;
        f.bitmapId = type;
        // Each stop carries start and end ratios and colors, which read back as ratio and
        // morphRatio, color and morphColor.
        f.stops = {{0, 10, {9, 9, 9, 255}, {8, 8, 8, 128}}, {255, 250, {7, 7, 7, 255}, {6, 6, 6, 0}}};
        m.fills.push_back(f);
    }
    // The second line style grows from width 0 to 100.
    m.lines = {MorphLineStyle{20, 40, {1, 1, 1, 255}, {2, 2, 2, 255}}, MorphLineStyle{0, 100, {3, 3, 3, 3}, {4, 4, 4, 4}}};
    StyleChange start;
    start.moveTo = std::make_pair(10, 20);
    start.fill0 = 1;
    // fill1 = 7 picks the last fill, after the solid and the six others.
    start.fill1 = 7;
    start.line = 2;
    StyleChange end;
    end.moveTo = std::make_pair(-5, 30);
    // The start and end edges pair one for one, and the parser merges each pair into a single
    // record with morph fields.
    m.startRecords = {Change(start), Line(100, 0), Curve(50, 50, -50, 50), Line(0, -100)};
    m.endRecords = {Change(end), Line(200, 0), Curve(20, 20, -20, 20), Line(0, -40)};
    READ_CLEAN(r, Movie().Add(DefineMorphShapeTag(3, m)).Add(EndTag()).Build());
    const JsonValue& t = Tags(r)[0];
    ASSERT_EQ(t["type"].AsString(), "DefineMorphShape") << r.json;
    EXPECT_EQ(t["id"].AsInt(), 3);
    // The start bounds read back as bounds and the end bounds as morphBounds.
    ExpectRect(t["bounds"], m.startBounds);
    ExpectRect(t["morphBounds"], m.endBounds);
    const JsonValue& fills = t["shape"]["initialStyles"]["fill"];
    ASSERT_EQ(fills.size(), m.fills.size()) << r.json;
    ExpectColor(fills[0]["color"], m.fills[0].startColor);
    ExpectColor(fills[0]["morphColor"], m.fills[0].endColor);
    for (size_t i = 1; i < m.fills.size(); ++i) {
        SCOPED_TRACE(i);
        const JsonValue& f = fills[i];
        const MorphFillStyle& w = m.fills[i];
        ExpectMatrix(f["matrix"], w.startMatrix);
        ExpectMatrix(f["morphMatrix"], w.endMatrix);
        if (w.type >= 0x40) {
            EXPECT_EQ(f["type"].AsString(), "Bitmap");
            EXPECT_EQ(f["bitmapId"].AsInt(), w.bitmapId);
            EXPECT_EQ(f["repeating"].AsBool(), w.type == 0x40 || w.type == 0x42);
            EXPECT_EQ(f["smoothed"].AsBool(), w.type < 0x42);
        } else {
            EXPECT_EQ(f["type"].AsString(), w.type == 0x10 ? "LinearGradient" : "RadialGradient");
            const JsonValue& stops = f["gradient"]["colors"];
            ASSERT_EQ(stops.size(), 2u);
            EXPECT_EQ(stops[1]["ratio"].AsInt(), 255);
            EXPECT_EQ(stops[1]["morphRatio"].AsInt(), 250);
            ExpectColor(stops[0]["morphColor"], w.stops[0].endColor);
        }
    }
    const JsonValue& lines = t["shape"]["initialStyles"]["line"];
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["width"].AsInt(), 0);
    EXPECT_EQ(lines[1]["morphWidth"].AsInt(), 100);
    // Start and end records side by side: the move-to, a line, a curve, a line.
    const JsonValue& records = t["shape"]["records"];
    ASSERT_EQ(records.size(), 4u) << r.json;
    EXPECT_EQ(records[0]["moveTo"]["x"].AsInt(), 10);
    EXPECT_EQ(records[0]["morphMoveTo"]["y"].AsInt(), 30);
    EXPECT_EQ(records[0]["leftFill"].AsInt(), 1);
    EXPECT_EQ(records[0]["rightFill"].AsInt(), 7);
    EXPECT_EQ(records[1]["morphDelta"]["x"].AsInt(), 200);
    EXPECT_EQ(records[2]["controlDelta"]["x"].AsInt(), 50);
    EXPECT_EQ(records[2]["morphControlDelta"]["x"].AsInt(), 20);
    EXPECT_EQ(records[2]["morphDelta"]["y"].AsInt(), 40);
    EXPECT_EQ(records[3]["morphDelta"]["y"].AsInt(), -40);
}

}  // namespace
}  // namespace tarq::test
