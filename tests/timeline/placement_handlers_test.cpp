// The placement handlers on a headless dialog, tag by tag, and through a whole conversion with
// the table that reaches the timeline writer recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../driver/driver_fixture.h"
#include "support/element_page_walker.h"
#include "support/swf_oracle.h"

namespace tarq::test {
namespace {

// Items 10 (graphic), 11 and 12 (movie clips) get item indices 0, 1 and 2. The main timeline is
// begun so that handlers write into the table that table() returns.
class PlacementHandlersTest : public DriverTest {
protected:
    PlacementHandlersTest() {
        dlg.AddLibraryItem(10, LibraryItemKind::Graphic);
        dlg.AddLibraryItem(11, LibraryItemKind::MovieClip);
        dlg.AddLibraryItem(12, LibraryItemKind::MovieClip);
        dlg.BeginMainTimeline();
    }

    // Wraps a built tag's body in a TagContext and sends it to the handler for its code. Any other
    // code fails, and cut or empty bodies reach the handler exactly as given.
    TagStatus Run(const Tag& t) {
        TagContext tag;
        tag.code = t.code;
        tag.length = static_cast<uint32_t>(t.body.size());
        tag.body = BodyReader(std::span<const uint8_t>(t.body.data(), t.body.size()));
        switch (t.code) {
            case tag_code::kPlaceObject2:
                return dlg.HandlePlaceObject2(tag);
            case tag_code::kRemoveObject2:
                return dlg.HandleRemoveObject2(tag);
            case tag_code::kFrameLabel:
                return dlg.HandleFrameLabel(tag);
            default:
                return TagStatus::Fail("not a placement tag");
        }
    }

    // Only the depth and id are set. Every other field keeps PlaceObject2's defaults.
    static PlaceObject2 Place(uint16_t depth, uint16_t id) {
        PlaceObject2 p;
        p.depth = depth;
        p.characterId = id;
        return p;
    }

    TimelineTable& table() { return dlg.m_mainTimeline; }
};

TEST_F(PlacementHandlersTest, KindsAndItemIndices) {
    // Id 40 is an alias of item 10.
    dlg.AddIdAlias(40, 10);
    // Each id is placed at a depth equal to itself, so the cases below look it up by depth.
    for (uint16_t id : {10, 11, 12, 40, 99}) ASSERT_TRUE(Run(PlaceObject2Tag(Place(id, id))));
    struct Case {
        uint16_t depth;
        uint8_t kind;
        int32_t item;
    } cases[] = {{10, kPlacedSymbol, 0}, {11, kPlacedMovieClip, 1}, {12, kPlacedMovieClip, 2},  // clip wins over button
                 {40, kPlacedButton, 0}, {99, kPlacedSymbol, -1}};
    // An alias places as a button with its target's item index, 0 for item 10. Unknown id 99
    // places as a symbol with item -1.
    for (const auto& c : cases) {
        DepthRow* row = table().FindDepth(c.depth);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Current().byKind, c.kind) << c.depth;
        EXPECT_EQ(row->Current().nItemIndex, c.item) << c.depth;
    }
}

// Hostile movies define one id twice, in one table or in two. The placement takes the
// stronger kind (item, edit text, static text, morph, video, alias) and its last definition.
TEST_F(PlacementHandlersTest, AnIdDefinedTwiceIsPlacedAsItsStrongerKind) {
    // Kinds are listed in the order of placedKind, so a Kind value indexes its expected placed
    // kind.
    enum Kind { Item, Edit, Static, Morph, Video, Alias };
    // Defines `id` as `kind`; returns the item index its placement takes.
    auto define = [&](Kind kind, uint16_t id) -> int32_t {
        // Builds a default row of any entry type with only its id field set, through a pointer to
        // that member.
        auto row = [id]<typename Row>(uint16_t Row::*idField) {
            Row r;
            r.*idField = id;
            return r;
        };
        switch (kind) {
            case Item:
                return static_cast<int32_t>(dlg.AddLibraryItem(id, LibraryItemKind::MovieClip));
            case Edit:
                return static_cast<int32_t>(dlg.AddEditText(row(&EditTextEntry::wEditId)));
            case Static:
                return static_cast<int32_t>(dlg.AddStaticText(row(&StaticTextEntry::wStaticId)));
            case Morph:
                return static_cast<int32_t>(dlg.AddMorph(row(&MorphEntry::wCharacterId)));
            case Video:
                return static_cast<int32_t>(dlg.AddVideoStream(row(&VideoStreamEntry::wVideoId)));
            case Alias:
                dlg.AddIdAlias(id, 10);
                return dlg.FindLibraryItem(10);
        }
        return kNoItem;
    };
    const uint8_t placedKind[] = {kPlacedMovieClip, kPlacedEditText, kPlacedStaticText,
                                  kPlacedMorph,     kPlacedVideo,    kPlacedButton};
    struct Case {
        Kind first, second;
        bool secondWins;
    } cases[] = {
        {Edit, Item, true},     {Item, Edit, false},    {Static, Edit, true},  {Edit, Static, false},
        {Morph, Static, true},  {Static, Morph, false}, {Video, Morph, true},   {Morph, Video, false},
        {Alias, Video, true},   {Video, Alias, false},  {Alias, Item, true},   {Item, Alias, false},
        {Alias, Static, true},  {Edit, Edit, true},     {Video, Video, true},  {Morph, Morph, true},
    };
    // Ids start at 100 and rise once per case, so each case defines a fresh id and places it at
    // its own depth.
    uint16_t id = 100;
    uint16_t morphThenVideo = 0, staticThenMorph = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "definitions " << c.first << ", " << c.second);
        const int32_t firstItem = define(c.first, id);
        const int32_t secondItem = define(c.second, id);
        ASSERT_TRUE(Run(PlaceObject2Tag(Place(id, id))));
        const FrameRow& placed = table().FindDepth(id)->Current();
        // The winner sets both the kind and the item index. For example, {Edit, Item, true} places
        // a movie clip with AddLibraryItem's index, and {Edit, Edit, true} takes the second
        // definition's index.
        EXPECT_EQ(placed.byKind, placedKind[c.secondWins ? c.second : c.first]);
        EXPECT_EQ(placed.nItemIndex, c.secondWins ? secondItem : firstItem);
        if (c.first == Morph && c.second == Video) morphThenVideo = id;
        if (c.first == Static && c.second == Morph) staticThenMorph = id;
        ++id;
    }
    // A video's id is not moved, even where a stronger kind took it; another id is.
    dlg.m_run.nFrame = 1;
    for (const uint16_t depth : {morphThenVideo, staticThenMorph}) {
        PlaceObject2 move;
        move.depth = depth;
        move.move = true;
        move.matrix = Matrix{std::nullopt, std::nullopt, 40, 60};
        ASSERT_TRUE(Run(PlaceObject2Tag(move)));
    }
    // The morph-then-video depth still has only its frame-0 row. The static-then-morph depth
    // gained a row at frame 1 and kept its static text kind.
    EXPECT_EQ(table().FindDepth(morphThenVideo)->nLastFrame, 0);
    EXPECT_EQ(table().FindDepth(staticThenMorph)->nLastFrame, 1);
    EXPECT_EQ(table().FindDepth(staticThenMorph)->Current().byKind, kPlacedStaticText);

    // An alias takes the item its target has when it is placed.
    define(Alias, id);
    const int32_t later = define(Item, 10);
    ASSERT_TRUE(Run(PlaceObject2Tag(Place(id, id))));
    EXPECT_EQ(table().FindDepth(id)->Current().byKind, kPlacedButton);
    EXPECT_EQ(table().FindDepth(id)->Current().nItemIndex, later);
}

TEST_F(PlacementHandlersTest, MoveInheritsAndSameFrameReplaces) {
    // Placed at depth 3 in frame 0 with translate 40,60 and a name.
    PlaceObject2 first = Place(3, 10);
    first.matrix = Matrix{std::nullopt, std::nullopt, 40, 60};
    first.name = "hero";
    ASSERT_TRUE(Run(PlaceObject2Tag(first)));
    PlaceObject2 move;
    move.depth = 3;
    move.move = true;
    move.cxform = ColorTransform{std::nullopt, std::array<int16_t, 4>{1, 2, 3, 4}};
    // The move runs in the same frame, 0.
    ASSERT_TRUE(Run(PlaceObject2Tag(move)));
    DepthRow* row = table().FindDepth(3);
    ASSERT_NE(row, nullptr);
    // Same frame: one row remains, holding the second tag's values and the inherited matrix.
    EXPECT_EQ(row->nLastFrame, 0);
    EXPECT_EQ(row->Current().bMove, 1);
    EXPECT_EQ(row->Current().aMatrix[4], 40);
    // The move gives only add terms. The multiply terms stay at 256, and the add terms take the
    // move's values 1 to 4.
    EXPECT_EQ(row->Current().aColorTransform[0], 256);  // multiply terms untouched
    EXPECT_EQ(row->Current().aColorTransform[1], 1);
    // The move brought no name, and the replaced row's name is not carried over.
    EXPECT_EQ(row->Current().pszName, "");
    EXPECT_EQ(row->Current().wCharacterId, 10);

    // In a later frame the move opens a second row. The first row ends where the second begins,
    // and the second still inherits translate y 60.
    dlg.m_run.nFrame = 2;
    ASSERT_TRUE(Run(PlaceObject2Tag(move)));
    EXPECT_EQ(row->nLastFrame, 1);
    EXPECT_EQ(row->pFrames[0].wEndFrame, 2);
    EXPECT_EQ(row->pFrames[1].wFirstFrame, 2);
    EXPECT_EQ(row->pFrames[1].aMatrix[5], 60);
    dlg.m_run.nFrame = 4;
    // The removal at frame 4 ends the open row and clears the depth's character.
    ASSERT_TRUE(Run(RemoveObject2Tag(3)));
    EXPECT_EQ(row->pFrames[1].wEndFrame, 4);
    EXPECT_EQ(dlg.m_mainPlacements.CharacterAt(3), 0);
}

TEST_F(PlacementHandlersTest, ClipDepthsResolvedAndRaw) {
    PlaceObject2 resolved = Place(3, 10);
    resolved.clipDepth = 0x8003;
    PlaceObject2 raw = Place(0x7F00, 10);
    raw.clipDepth = 0x8003;
    ASSERT_TRUE(Run(PlaceObject2Tag(resolved)));
    ASSERT_TRUE(Run(PlaceObject2Tag(raw)));
    const DepthRow* r = table().FindDepth(3);
    // At depth 3 the clip depth is resolved into a mask of 3 layers, and the depth is not marked
    // as a mask itself.
    EXPECT_EQ(r->bResolvedMask, 1);
    EXPECT_EQ(r->bIsMask, 0);
    EXPECT_EQ(r->pFrames[0].wMaskLayers, 3);
    const DepthRow* m = table().FindDepth(0x7F00);
    // At depth 0x7F00 the same clip depth is kept as it came, the depth is marked as a mask, and
    // no mask layers are counted.
    EXPECT_EQ(m->bIsMask, 1);
    EXPECT_EQ(m->wClipDepth, 0x8003);
    EXPECT_EQ(m->pFrames[0].wMaskLayers, 0);
}

TEST_F(PlacementHandlersTest, LongNameKeeps299AndReadsPastIt) {
    PlaceObject2 p = Place(1, 10);
    p.name = std::string(400, 'x');
    p.clipDepth = 7;
    ASSERT_TRUE(Run(PlaceObject2Tag(p)));
    const DepthRow* r = table().FindDepth(1);
    // The 400-character name is cut to 299 characters.
    EXPECT_EQ(r->Current().pszName, std::string(299, 'x'));
    EXPECT_EQ(r->wClipDepth, 7);  // read behind the whole name
}

// The body sets a matrix, a ratio and a clip depth, so every prefix shorter than the whole body is
// missing a field the handler reads.
TEST_F(PlacementHandlersTest, CutBodiesAreSkippedWithOneLogLine) {
    PlaceObject2 p = Place(1, 10);
    p.matrix = Matrix{std::make_pair(0x20000, 0x20000), std::nullopt, 100, 100};
    p.ratio = 5;
    p.clipDepth = 9;
    const Bytes whole = PlaceObject2Tag(p).body;
    size_t skipped = 0;
    for (size_t n = 0; n < whole.size(); ++n) {
        // The log and the timeline are reset for each prefix, so each check sees only that cut's
        // log line and rows.
        dlg.m_strLogText.clear();
        dlg.BeginMainTimeline();
        Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        // A cut body still returns success. The skip shows only in the log and in the empty table.
        ASSERT_TRUE(Run(RawTag(tag_code::kPlaceObject2, cut)));
        const bool logged = dlg.m_strLogText.find("skipped") != std::string::npos;
        EXPECT_EQ(logged, table().rows.empty()) << n;
        skipped += logged;
    }
    // Every prefix length from 0 to size - 1 was skipped.
    EXPECT_EQ(skipped, whole.size());  // every field here is needed
    dlg.BeginMainTimeline();
    ASSERT_TRUE(Run(RawTag(tag_code::kPlaceObject2, whole)));
    EXPECT_EQ(table().rows.size(), 1u);
}

TEST_F(PlacementHandlersTest, MorePlacementsThanCounted) {
    // Only one placement is counted ahead, yet 10001 follow.
    dlg.m_run.nMostPlacements = 1;
    for (uint32_t i = 0; i < 10001; ++i) {
        PlaceObject2 p = Place(static_cast<uint16_t>(1 + i % 3), 10);
        dlg.m_run.nFrame = i;
        ASSERT_TRUE(Run(PlaceObject2Tag(p)));
    }
    // Each placement replaced the object its depth showed.
    EXPECT_EQ(dlg.m_mainPlacements.m_nPlacements(), 3u);
    // Depth 1 is placed at frames 0, 3, … 9999, which is 3334 placements, so its last row index is
    // 3333.
    EXPECT_EQ(table().FindDepth(1)->nLastFrame, 3333);
    // The list of objects shown has no fixed room either.
    for (uint32_t i = 0; i < 10001; ++i) ASSERT_TRUE(Run(PlaceObject2Tag(Place(static_cast<uint16_t>(100 + i), 10))));
    EXPECT_EQ(dlg.m_mainPlacements.m_nPlacements(), 10004u);
}

TEST_F(PlacementHandlersTest, Labels) {
    ASSERT_TRUE(Run(FrameLabelTag("plain")));
    dlg.m_run.nFrame = 1;
    ASSERT_TRUE(Run(FrameLabelTag("anchor", true)));
    // A label tag with an empty body adds no label and no message.
    ASSERT_TRUE(Run(RawTag(tag_code::kFrameLabel, {})));
    ASSERT_EQ(table().labels.size(), 2u);
    EXPECT_EQ(table().LabelName(table().labels[0]), "plain");
    EXPECT_EQ(table().labels[0].bNamedAnchor, 0);
    EXPECT_EQ(table().labels[0].wFrame, 0);
    EXPECT_EQ(table().LabelName(table().labels[1]), "anchor");
    EXPECT_EQ(table().labels[1].bNamedAnchor, 1);
    EXPECT_EQ(table().labels[1].wFrame, 1);
    EXPECT_EQ(dlg.m_strMessages, "");
}

// Every label of a frame is kept, however many: the page holds each name once and one Labels
// layer per label of the frame that has the most.
TEST_F(PlacementHandlersTest, EveryLabelOfAFrameIsKept) {
    SwfBuilder b;
    b.Add(FrameLabelTag("alpha"));
    // Frame 0 carries alpha and alpha_0 to alpha_999, 1001 labels in all. Frame 1 carries 3 and
    // frame 2 carries 1, for 1005.
    for (int i = 0; i < 1000; ++i) b.Add(FrameLabelTag("alpha_" + std::to_string(i)));
    b.Add(ShowFrameTag()).Add(FrameLabelTag("beta")).Add(FrameLabelTag("beta_0")).Add(FrameLabelTag("beta_1"));
    b.Add(ShowFrameTag()).Add(FrameLabelTag("gamma")).Add(ShowFrameTag()).Add(EndTag());
    ASSERT_EQ(Convert(b.Build()).outcome, ConvertOutcome::Converted);
    EXPECT_EQ(dlg.m_strMessages, "");
    EXPECT_EQ(dlg.m_anElementCounts[kCountFrameLabels], 1005u);
    const Streams streams = ReadStreams(Fla());
    ASSERT_TRUE(streams.count("Page 1"));
    const Bytes& page = streams.at("Page 1");
    for (const std::string kept : {"alpha_0", "alpha_999", "beta_0", "beta_1", "gamma", "Labels 1001"})
        EXPECT_TRUE(Contains(page, kept)) << kept;
    // The frame with the most labels holds 1001, so the layers stop at Labels 1001.
    EXPECT_FALSE(Contains(page, "Labels 1002"));
}

// A layer holds 65,535 frames: a label after them is never kept, and said once; the FLA is the
// one of the movie without those labels.
TEST_F(PlacementHandlersTest, LabelsPastTheLastFrameAreNotKept) {
    // first sits at frame 0. After 65534 ShowFrames, last falls in the 65535th frame, and each
    // label beyond that gets a frame of its own.
    auto movie = [](int labelsBeyond) {
        SwfBuilder b;
        b.Add(FrameLabelTag("first"));
        for (int i = 0; i < 65534; ++i) b.Add(ShowFrameTag());
        b.Add(FrameLabelTag("last")).Add(ShowFrameTag());
        for (int i = 0; i < labelsBeyond; ++i) b.Add(FrameLabelTag("beyond" + std::to_string(i))).Add(ShowFrameTag());
        return b.Add(EndTag()).Build();
    };
    ASSERT_EQ(Convert(movie(0)).outcome, ConvertOutcome::Converted);
    const Streams kept = ReadStreams(Fla());
    ASSERT_TRUE(kept.count("Page 1"));
    EXPECT_TRUE(Contains(kept.at("Page 1"), "first"));
    EXPECT_TRUE(Contains(kept.at("Page 1"), "last"));
    EXPECT_EQ(dlg.m_strMessages, "");

    ASSERT_EQ(Convert(movie(3)).outcome, ConvertOutcome::Converted);
    // The movie with 3 labels beyond gives the same streams as the movie with none.
    EXPECT_EQ(ReadStreams(Fla()), kept);
    EXPECT_EQ(dlg.m_strMessages,
              "frame labels after frame 65535 left out: a layer holds no more frames\n"
              "frames after frame 65535 of the main timeline left out: a layer holds no more frames\n");
    // first, last and the 3 labels beyond make 5; the ones left out are still counted.
    EXPECT_EQ(dlg.m_anElementCounts[kCountFrameLabels], 5u);
}

// Frames shown after the last one a layer holds are cut from every layer of their timeline:
// said once per timeline, with its name; a timeline that ends there loses nothing.
TEST_F(PlacementHandlersTest, FramesPastTheLastFrameAreSaidOncePerTimeline) {
    // Builds count ShowFrame tags. withEnd closes a sprite body with an End tag.
    auto frames = [](int count) { return std::vector<Tag>(static_cast<size_t>(count), ShowFrameTag()); };
    auto withEnd = [](std::vector<Tag> tags) {
        tags.push_back(EndTag());
        return tags;
    };
    const std::string mainLine = "frames after frame 65535 of the main timeline left out: a layer holds no more frames\n";
    const std::string spriteLine = "frames after frame 65535 of sprite 7 left out: a layer holds no more frames\n";
    struct Case {
        const char* name;
        std::vector<Tag> tags;
        std::string messages;
    };
    const Case cases[] = {
        {"main timeline of 65,535 frames", frames(65535), ""},
        {"main timeline of 65,537 frames", frames(65537), mainLine},
        {"sprite of 65,535 frames", {DefineSpriteTag(7, 0xFFFF, withEnd(frames(65535))), ShowFrameTag()}, ""},
        {"sprite of 65,537 frames", {DefineSpriteTag(7, 0xFFFF, withEnd(frames(65537))), ShowFrameTag()}, spriteLine},
    };
    // The sprite comes first, so its line comes before the main timeline's line. 65536 frames in
    // each is one past the limit.
    std::vector<Tag> both = {DefineSpriteTag(7, 0xFFFF, withEnd(frames(65536)))};
    for (const Tag& t : frames(65536)) both.push_back(t);
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back({"sprite and main timeline, each of 65,536 frames", both, spriteLine + mainLine});
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        SwfBuilder b;
        for (const Tag& t : c.tags) b.Add(t);
        // The End tag is added after each case's tags. A sprite's own End sits inside its body.
        ASSERT_EQ(Convert(b.Add(EndTag()).Build()).outcome, ConvertOutcome::Converted);
        EXPECT_EQ(dlg.m_strMessages, c.messages);
    }
}

// Frame 0 places depths 1 and 3 and is labelled start. Frame 1 moves depth 1 to 20,40. Frame 2
// removes depth 3 and is labelled mid as an anchor. Frame 3 places depth 2, and frame 4 is empty.
TEST_F(PlacementHandlersTest, FiveFrameMovieEndToEnd) {
    SwfBuilder b;
    PlaceObject2 moveOne;
    moveOne.depth = 1;
    moveOne.move = true;
    moveOne.matrix = Matrix{std::nullopt, std::nullopt, 20, 40};
    b.Add(RedSquareTag(1))
        .Add(PlaceObject2Tag(Place(1, 1)))
        .Add(PlaceObject2Tag(Place(3, 1)))
        .Add(FrameLabelTag("start"))
        .Add(ShowFrameTag())
        .Add(PlaceObject2Tag(moveOne))
        .Add(ShowFrameTag())
        .Add(RemoveObject2Tag(3))
        .Add(FrameLabelTag("mid", true))
        .Add(ShowFrameTag())
        .Add(PlaceObject2Tag(Place(2, 1)))
        .Add(ShowFrameTag())
        .Add(ShowFrameTag())
        .Add(EndTag());
    const Bytes movie = b.Build();
    // The independent parser first confirms what each frame places, removes and labels.
    {
        const OracleReading r = ReadWithOracle(movie);
        ASSERT_TRUE(r.ok) << r.error;
        const JsonValue& tags = r.movie["tags"];
        // A string is opened for each ShowFrame, so the End after the fifth frame leaves a sixth,
        // empty entry.
        std::vector<std::string> frames(1);
        for (size_t i = 0; i < tags.size(); ++i) {
            const JsonValue& t = tags[i];
            const std::string& type = t["type"].AsString();
            std::string& f = frames.back();
            if (type == "ShowFrame") {
                frames.emplace_back();
            } else if (type == "PlaceObject") {
                f += (t["isUpdate"].AsBool() ? "move " : "place ") + std::to_string(t["depth"].AsInt());
                if (t.Has("characterId")) f += " id " + std::to_string(t["characterId"].AsInt());
                if (t.Has("matrix")) f += " at " + std::to_string(t["matrix"]["translateX"].AsInt()) + "," +
                                         std::to_string(t["matrix"]["translateY"].AsInt());
                f += "; ";
            } else if (type == "RemoveObject") {
                f += "remove " + std::to_string(t["depth"].AsInt()) + "; ";
            } else if (type == "FrameLabel") {
                f += "label " + t["name"].AsString() + (t["isAnchor"].AsBool() ? " anchor" : "") + "; ";
            }
        }
        EXPECT_EQ(frames, (std::vector<std::string>{"place 1 id 1; place 3 id 1; label start; ", "move 1 at 20,40; ",
                                                    "remove 3; label mid anchor; ", "place 2 id 1; ", "", ""}))
            << r.json;
    }
    uint16_t recordedFrames = 0;
    size_t recordedRows = 0;
    // Records the frame count and row count of the table that reaches the timeline writer.
    dlg.m_timelineRecorder = [&](const TimelineTable& t, uint16_t frames) {
        recordedFrames = frames;
        recordedRows = t.rows.size();
    };
    const ConvertStatus st = Convert(movie);
    ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
    EXPECT_EQ(recordedFrames, 5);
    // One row for each of depths 1, 2 and 3.
    EXPECT_EQ(recordedRows, 3u);
    EXPECT_EQ(CompoundFileProblems(Fla()), "");
    const Streams streams = ReadStreams(Fla());
    ASSERT_EQ(streams.count("Page 1"), 1u);
    const Bytes& page = streams.at("Page 1");
    const std::string bytes(page.begin(), page.end());
    ElementPageWalker walker(bytes);
    WalkedPage walked;
    ASSERT_TRUE(walker.WalkAndNumber(walked)) << walker.Error();
    std::vector<std::string> names;
    for (const auto& l : walked.layers) names.push_back(l.name);
    // One Level layer per depth in depth order, then the labels layer, then the credit layer.
    EXPECT_EQ(names, (std::vector<std::string>{"Level 1", "Level 2", "Level 3", "Labels", "TARQ"}));
    // Labels: "start" at frame 0, a span of 1, "mid" (anchor) at frame 2.
    ASSERT_EQ(walked.layers[3].frames.size(), 3u);
    EXPECT_EQ(walked.layers[3].frames[0].label, "start");
    EXPECT_EQ(walked.layers[3].frames[1].span, 1u);
    EXPECT_EQ(walked.layers[3].frames[2].label, "mid");
    EXPECT_EQ(walked.layers[3].frames[2].anchor, 1);
    // The credit layer: one frame with the three texts as statement-28 entries.
    ASSERT_EQ(walked.layers[4].frames.size(), 1u);
    const auto& credit = walked.layers[4].frames[0].entries;
    ASSERT_EQ(credit.size(), 3u);
    EXPECT_EQ(credit[0].T[0], std::string(kCreditName));
    EXPECT_EQ(walked.layers[4].afterName, 1);
    // 3 is the tail value of a page with no sound layers and no script layer.
    EXPECT_EQ(walked.tailValue, 3u);
    // depth 1: placed 0..1, moved from 1 to the end
    ASSERT_EQ(walked.layers[0].frames.size(), 2u);
    EXPECT_EQ(walked.layers[0].frames[0].span, 1u);
    // Depth 1 shows its placement in frame 0, then the moved row from frame 1 to the end.
    EXPECT_EQ(walked.layers[0].frames[1].span, 4u);
    // depth 2: a span of 3, then placed to the end
    ASSERT_EQ(walked.layers[1].frames.size(), 2u);
    EXPECT_EQ(walked.layers[1].frames[0].span, 3u);
    // Depth 2 has an empty span over frames 0 to 2, then is placed over frames 3 to 4.
    EXPECT_EQ(walked.layers[1].frames[1].span, 2u);
    // depth 3: placed 0..2
    ASSERT_EQ(walked.layers[2].frames.size(), 1u);
    // Depth 3 is placed at frame 0 and removed at frame 2.
    EXPECT_EQ(walked.layers[2].frames[0].span, 2u);
    // The second element walked is depth 1's moved instance, carrying the move's translate x.
    EXPECT_EQ(walker.elements[1].tx, 20);
    EXPECT_NE(bytes.find("TARQ"), std::string::npos);
}

}  // namespace
}  // namespace tarq::test

namespace tarq::test {
namespace {

// Each case sets the stream sound, event sound and script flags and expects a 32-bit value 6 bytes
// before the page's end. None gives 3, scripts alone give 4, any case with event sound but not
// stream sound gives 2, stream alone gives 2, and all three give 3.
TEST_F(PlacementHandlersTest, PageTailGoesOnTheLayerJoinedLast) {
    struct Case {
        uint8_t stream, event, scripts;
        uint32_t value;
    } cases[] = {{0, 0, 0, 3}, {0, 0, 1, 4}, {0, 1, 0, 2}, {0, 1, 1, 2}, {1, 0, 0, 2}, {1, 1, 1, 3}};
    for (const auto& c : cases) {
        // The layers' own handlers are not here yet: a stand-in marks them used.
        dlg.m_tagHandlerOverrides[static_cast<size_t>(DispatchRow::BackgroundColor)] = [&](CConverterDlg& d, TagContext&) {
            d.m_run.bMainStreamSoundLayerUsed = c.stream;
            d.m_run.bMainEventSoundLayerUsed = c.event;
            d.m_run.bMainActionLayerUsed = c.scripts;
            return TagStatus{};
        };
        SwfBuilder b;
        b.Add(SetBackgroundColorTag(1, 2, 3)).Add(ShowFrameTag()).Add(EndTag());
        const ConvertStatus st = Convert(b.Build());
        ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
        const Streams streams = ReadStreams(Fla());
        ASSERT_EQ(streams.count("Page 1"), 1u);
        const Bytes& page = streams.at("Page 1");
        ASSERT_GE(page.size(), 6u);
        const size_t at = page.size() - 6;
        // Read low byte first. The last two bytes of the page are not checked.
        const uint32_t value = page[at] | (page[at + 1] << 8) | (page[at + 2] << 16) | (static_cast<uint32_t>(page[at + 3]) << 24);
        EXPECT_EQ(value, c.value) << int(c.stream) << int(c.event) << int(c.scripts);
        const std::string bytes(page.begin(), page.end());
        // The EventSound and ActionScript names appear only when their flags are set. The stream
        // flag has no name check here.
        EXPECT_EQ(bytes.find("EventSound") != std::string::npos, c.event != 0);
        EXPECT_EQ(bytes.find("ActionScript") != std::string::npos, c.scripts != 0);
    }
}

}  // namespace
}  // namespace tarq::test
