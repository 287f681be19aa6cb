// A SWF 6 movie of two sprites, read first by the independent parser, then converted with
// sound extraction: sprite A carries a label, frame scripts, component actions, an event
// sound and an MP3 stream sound made by ffmpeg; sprite B places A with clip actions beside a
// mask and a nested mask. The FLA's "Contents", both sprites' pages and the sound copies are
// read back with the independent walkers and sox.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "swf/inner_ids.h"
#include "../sounds/sound_fixture.h"
#include "support/avm1_assembler.h"
#include "support/component_init.h"
#include "support/swf_oracle.h"

namespace tarq::test {
namespace {

constexpr uint16_t kSoundId = 8;
constexpr uint16_t kSpriteA = 10;
constexpr uint16_t kSpriteB = 11;
// typeFlags value that the test treats as a movie-clip symbol when it reads "Contents".
constexpr uint32_t kMovieClipFlags = 0x20000;
// Clip event bits for the handlers that the instances below carry.
constexpr uint32_t kEventLoad = 0x1;
constexpr uint32_t kEventEnterFrame = 0x2;
constexpr uint32_t kEventInitialize = 0x200;
// Action entry codes read back from the ActionScript layer of sprite A's page.
constexpr uint32_t kComponentHead = 57;
constexpr uint32_t kComponentEnd = 58;
constexpr uint32_t kTraceEntry = 27;
constexpr uint32_t kPlayEntry = 1;
constexpr uint32_t kStopEntry = 2;

// Sets only depth and character id; every other PlaceObject2 field keeps its default.
PlaceObject2 PlaceAt(uint16_t depth, uint16_t id) {
    PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    return p;
}

// The stream head and blocks of an audio-only SWF that ffmpeg writes, each as the raw tag.
std::vector<Tag> Mp3StreamTags(const std::string& swfPath) {
    std::vector<Tag> out;
    int status = 0;
    // ffmpeg makes a one-second 440 Hz sine, encodes it as mono 22050 Hz MP3 and writes it as a
    // SWF; status receives the exit code.
    Shell("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -c:a libmp3lame -ar 22050 "
          "-ac 1 -f swf '" + swfPath + "'",
          &status);
    // An empty result makes the caller's size check fail with its own message.
    if (status != 0) return out;
    const Bytes swf = ReadFile(swfPath);
    // Only an uncompressed 'F' signature is parsed; any other signature yields no tags.
    if (swf.size() < 9 || swf[0] != 'F') return out;
    // The frame RECT starts at byte 8, and its first 5 bits give the bit width of each of its four
    // fields.
    const size_t bits = swf[8] >> 3;
    // Skips the RECT, which is 5 + 4 * bits rounded up to whole bytes, then 4 bytes of frame rate
    // and count; with bits 15 that is 65 bits, so 9 bytes, and pos becomes 21.
    size_t pos = 8 + (5 + 4 * bits + 7) / 8 + 4;
    while (pos + 2 <= swf.size()) {
        // A tag header is a little-endian word: the top 10 bits are the code and the low 6 bits
        // are the length.
        const uint16_t word = static_cast<uint16_t>(swf[pos] | (swf[pos + 1] << 8));
        const uint16_t code = word >> 6;
        size_t length = word & 0x3F;
        size_t header = 2;
        // A short length of 0x3F means a 32-bit length follows, which makes the header 6 bytes.
        if (length == 0x3F) {
            if (pos + 6 > swf.size()) break;
            length = swf[pos + 2] | (swf[pos + 3] << 8) | (swf[pos + 4] << 16) | (static_cast<size_t>(swf[pos + 5]) << 24);
            header = 6;
        }
        // Stops at the End tag (code 0) or at a tag whose body would run past the end of the file.
        if (code == 0 || pos + header + length > swf.size()) break;
        // Keeps stream heads and blocks in file order, each as a tag rebuilt from its body alone.
        if (code == kStreamHeadCode || code == kStreamHead2Code || code == kStreamBlockCode) {
            const auto from = swf.begin() + static_cast<std::ptrdiff_t>(pos + header);
            out.push_back(RawTag(code, Bytes(from, from + static_cast<std::ptrdiff_t>(length))));
        }
        pos += header + length;
    }
    return out;
}

// Per frame, what the independent parser reads in a tag list.
std::vector<std::string> FramesOf(const JsonValue& tags) {
    // Starts with one open frame, and each ShowFrame opens the next, so the empty frame left after
    // the last ShowFrame is dropped below.
    std::vector<std::string> frames(1);
    for (size_t i = 0; i < tags.size(); ++i) {
        const JsonValue& t = tags[i];
        const std::string& type = t["type"].AsString();
        std::string& f = frames.back();
        if (type == "ShowFrame") {
            frames.emplace_back();
        } else if (type == "PlaceObject") {
            // A PlaceObject with isUpdate set prints as "move"; character id, clip depth and
            // handler count are added only when the parser reports them.
            f += (t["isUpdate"].AsBool() ? "move " : "place ") + std::to_string(t["depth"].AsInt());
            if (t.Has("characterId")) f += " id " + std::to_string(t["characterId"].AsInt());
            if (t.Has("clipDepth")) f += " clip " + std::to_string(t["clipDepth"].AsInt());
            if (t.Has("clipActions")) f += " handlers " + std::to_string(t["clipActions"].size());
            f += "; ";
        } else if (type == "FrameLabel") {
            f += "label " + t["name"].AsString() + "; ";
        } else if (type == "StartSound") {
            f += "sound " + std::to_string(t["soundId"].AsInt()) + "; ";
        } else {
            f += type + "; ";
        }
    }
    frames.pop_back();  // after the last ShowFrame
    return frames;
}

// Adds page-walking helpers to the sound fixture, whose streams, dlg and target the tests use.
class SpritesEndToEnd : public SoundTest {
protected:
    struct Walked {
        WalkedPage page;
        std::vector<WalkedElement> elements;
    };
    // Fails if the stream is missing; otherwise it also expects the walker to consume every byte.
    // It copies the elements out so callers can match them to layer frames by frameOffset.
    bool Walk(const std::string& stream, Walked& out) {
        if (!streams.count(stream)) return false;
        const std::string bytes(streams.at(stream).begin(), streams.at(stream).end());
        ElementPageWalker walker(bytes);
        const bool ok = walker.WalkAndNumber(out.page);
        EXPECT_TRUE(ok) << stream << ": " << walker.Error();
        EXPECT_EQ(out.page.end, bytes.size()) << stream;
        out.elements = walker.elements;
        return ok;
    }
    // Returns the first layer with that name, or nullptr if there is none.
    static const WalkedLayer* Layer(const Walked& w, const std::string& name) {
        for (const WalkedLayer& l : w.page.layers)
            if (l.name == name) return &l;
        return nullptr;
    }
    // Collects the elements whose frameOffset equals a frame of this layer, grouped by frame in
    // layer order.
    static std::vector<const WalkedElement*> ElementsOn(const Walked& w, const WalkedLayer& layer) {
        std::vector<const WalkedElement*> found;
        for (const WalkedFrame& f : layer.frames)
            for (const WalkedElement& e : w.elements)
                if (e.frameOffset == f.offset) found.push_back(&e);
        return found;
    }
    // The "Symbol N" stream of the item with this id.
    std::string SymbolOf(uint16_t id) const {
        // Returns an empty name when no library item has this character id.
        for (uint32_t i = 0; i < dlg.m_libraryItems.size(); ++i)
            if (dlg.m_libraryItems[i].wCharacterId == id) return "Symbol " + std::to_string(dlg.m_libraryItems[i].wSymbolNumber);
        return "";
    }
};

TEST_F(SpritesEndToEnd, TwoSpritesWithScriptsSoundsClipActionsAndMasks) {
    std::vector<Tag> stream = Mp3StreamTags(target.File("mp3.swf"));
    // Sprite A uses stream[0] as the head and stream[1] to stream[3] as one block per frame, so
    // four tags are needed.
    ASSERT_GE(stream.size(), 4u) << "ffmpeg wrote no MP3 stream";

    // 8820 bytes in the pattern i * 13 mod 256, so the sound copy is deterministic.
    Bytes pcm(4 * 2205);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 13);
    // A move at depth 1 that leaves the first two matrix parts unset and sets 300, 400.
    PlaceObject2 moved;
    moved.depth = 1;
    moved.move = true;
    moved.matrix = Matrix{std::nullopt, std::nullopt, 300, 400};
    // Three frames: frame 0 places shape 1, stops and starts the stream; frame 1 moves, labels "a"
    // and starts the event sound; frame 2 plays. Each frame carries one stream block.
    const std::vector<Tag> spriteA = {
        PlaceObject2Tag(PlaceAt(1, 1)), DoActionTag(Avm1("Stop")), stream[0], stream[1], ShowFrameTag(),
        PlaceObject2Tag(moved), FrameLabelTag("a"), StartSoundTag(kSoundId), stream[2], ShowFrameTag(),
        DoActionTag(Avm1("Play")), stream[3], ShowFrameTag(),
    };
    // Sprite A inside B has a load handler whose body is a single 0x00 byte and an enterFrame
    // handler; only the enterFrame handler is expected on B's page.
    PlaceObject2 clip = PlaceAt(1, kSpriteA);
    clip.clipActions = std::vector<ClipAction>{{kEventLoad, std::nullopt, {0x00}},
                                               {kEventEnterFrame, std::nullopt, Avm1("NextFrame")}};
    // The mask at depth 2 clips up to depth 6 and the one at depth 3 clips up to 5, so depths 4
    // and 5 sit under both masks and depth 6 only under the outer one.
    PlaceObject2 mask = PlaceAt(2, 2);
    mask.clipDepth = 6;
    PlaceObject2 nested = PlaceAt(3, 3);
    nested.clipDepth = 5;
    const std::vector<Tag> spriteB = {PlaceObject2Tag(clip), PlaceObject2Tag(mask), PlaceObject2Tag(nested),
                                      PlaceObject2Tag(PlaceAt(4, 4)), PlaceObject2Tag(PlaceAt(5, 5)), PlaceObject2Tag(PlaceAt(6, 6)),
                                      ShowFrameTag()};
    SwfBuilder b;
    b.Version(6);
    // Shapes 1 to 6 are the characters placed in sprite A and sprite B.
    for (uint16_t id = 1; id <= 6; ++id) b.Add(RedSquareTag(id));
    b.Add(DefineSoundTag(kSoundId, SoundFormatByte(3, 3, true, true), 2205, pcm))
        .Add(DoInitActionTag(kSpriteA, Avm1("Push \"init\"\nTrace")))
        .Add(DefineSpriteTag(kSpriteA, 3, spriteA))
        .Add(DefineSpriteTag(kSpriteB, 1, spriteB))
        .Add(PlaceObject2Tag(PlaceAt(1, kSpriteB)))
        .Add(ShowFrameTag())
        .Add(EndTag());
    const Bytes movie = b.Build();

    {
        // The independent parser checks the built movie before any conversion, so a builder error
        // is not taken for a converter error.
        const OracleReading r = ReadWithOracle(movie);
        ASSERT_TRUE(r.ok) << r.error;
        const JsonValue& tags = r.movie["tags"];
        std::vector<std::string> sprites;
        std::string top;
        for (size_t i = 0; i < tags.size(); ++i) {
            const JsonValue& t = tags[i];
            const std::string& type = t["type"].AsString();
            if (type == "DefineSprite") {
                std::string s = std::to_string(t["id"].AsInt()) + ":";
                for (const std::string& f : FramesOf(t["tags"])) s += " [" + f + "]";
                sprites.push_back(s);
            } else if (type == "DoInitAction") {
                top += "init " + std::to_string(t["spriteId"].AsInt()) + "; ";
            } else if (type == "DefineSound") {
                top += "sound " + std::to_string(t["id"].AsInt()) + "; ";
            } else if (type == "DefineShape") {
                top += "shape " + std::to_string(t["id"].AsInt()) + "; ";
            }
        }
        // The JSON is cut to 4000 characters for the failure message.
        EXPECT_EQ(top, "shape 1; shape 2; shape 3; shape 4; shape 5; shape 6; sound 8; init 10; ") << r.json.substr(0, 4000);
        EXPECT_EQ(sprites,
                  (std::vector<std::string>{
                      "10: [place 1 id 1; DoAction; SoundStreamHead; SoundStreamBlock; ] [move 1; label a; sound 8; "
                          "SoundStreamBlock; ] [DoAction; SoundStreamBlock; ]",
                      "11: [place 1 id 10 handlers 2; place 2 id 2 clip 6; place 3 id 3 clip 5; place 4 id 4; "
                          "place 5 id 5; place 6 id 6; ]"}))
            << r.json.substr(0, 4000);
    }

    const std::string folder = target.File("out_sounds");
    // Sound extraction is switched on through its menu item, and the output folder is set, before
    // Convert runs.
    dlg.m_menu.AddItem(ID_OPTIONS_EXTRACT_SOUNDS, true);
    dlg.m_strSoundsFolder = folder;
    const ConvertStatus st = Convert(movie);
    ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
    EXPECT_EQ(CompoundFileProblems(Fla()), "");
    streams = ReadStreams(Fla());
    // Counts the two defined sprites; the wrapper made for the nested mask is not among them.
    EXPECT_EQ(dlg.m_anElementCounts[kCountSprites], 2u);

    // "Contents": A, then the wrapper B's nested mask made, then B, all movie clips.
    const ContentsWalk contents = WalkContents(streams.at("Contents"));
    ASSERT_TRUE(contents.ok) << contents.error;
    std::vector<uint16_t> clips;
    for (const WalkedSymbol& s : contents.symbols)
        if (s.typeFlags == kMovieClipFlags) clips.push_back(s.id);
    // The expected order is A, then the wrapper at kFirstInnerId, then B.
    EXPECT_EQ(clips, (std::vector<uint16_t>{kSpriteA, kFirstInnerId, kSpriteB}));
    size_t sounds = 0;
    // One CMediaSound for the event sound and one for the stream.
    for (const WalkedMedia& m : contents.media) sounds += m.className == "CMediaSound";
    EXPECT_EQ(sounds, 2u);

    // A's page.
    Walked a;
    ASSERT_TRUE(Walk(SymbolOf(kSpriteA), a));
    std::vector<std::string> names;
    for (const WalkedLayer& l : a.page.layers) names.push_back(l.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Level 1", "Labels", "ActionScript", "EventSound", "StreamSound"}));
    // The tail closes "m.g77", the last file joined, with its lead byte.
    EXPECT_EQ(a.page.tailValue, 3u);
    EXPECT_TRUE(a.page.tailLead);
    // Two keyframes spanning frames 0-1 and frame 2; the first holds the DoInitAction as a
    // component head, a trace and a component end, followed by frame 0's Stop.
    if (const WalkedLayer* as = Layer(a, "ActionScript")) {
        ASSERT_EQ(as->frames.size(), 2u);
        EXPECT_EQ(as->frames[0].span, 2u);
        EXPECT_EQ(as->frames[1].span, 1u);
        std::vector<uint32_t> first;
        for (const ReadActionEntry& e : as->frames[0].entries) first.push_back(e.code);
        EXPECT_EQ(first, (std::vector<uint32_t>{kComponentHead, kTraceEntry, kComponentEnd, kStopEntry}));
        if (first.size() == 4) {
            EXPECT_EQ(as->frames[0].entries[0].componentIndex, "0");
            EXPECT_EQ(as->frames[0].entries[1].T[0], "init");
        }
        ASSERT_EQ(as->frames[1].entries.size(), 1u);
        EXPECT_EQ(as->frames[1].entries[0].code, kPlayEntry);
    } else {
        ADD_FAILURE() << "no ActionScript layer";
    }
    // Turns spans into start frames; with spans 1, 1, 1 the starts are 0, 1, 2, and only frame 1
    // has a sound.
    if (const WalkedLayer* events = Layer(a, "EventSound")) {
        std::vector<std::pair<uint32_t, uint16_t>> frames;  // first frame, sound id (0: none)
        uint32_t at = 0;
        for (const WalkedFrame& f : events->frames) {
            frames.emplace_back(at, f.sound ? f.soundId : 0);
            at += f.span;
        }
        EXPECT_EQ(frames, (std::vector<std::pair<uint32_t, uint16_t>>{{0, 0}, {1, kSoundId}, {2, 0}}));
    } else {
        ADD_FAILURE() << "no EventSound layer";
    }
    // The stream sound is a single keyframe spanning all three frames of A.
    if (const WalkedLayer* streamLayer = Layer(a, "StreamSound")) {
        ASSERT_EQ(streamLayer->frames.size(), 1u);
        EXPECT_EQ(streamLayer->frames[0].span, 3u);
        EXPECT_TRUE(streamLayer->frames[0].sound);
    } else {
        ADD_FAILURE() << "no StreamSound layer";
    }
    // The label position is the sum of the spans before it, so "a" on the second keyframe gives
    // "a@1"; this layer is not required to exist.
    if (const WalkedLayer* labels = Layer(a, "Labels")) {
        uint32_t at = 0;
        std::string where;
        for (const WalkedFrame& f : labels->frames) {
            if (!f.label.empty()) where += f.label + "@" + std::to_string(at);
            at += f.span;
        }
        EXPECT_EQ(where, "a@1");
    }

    // B's page: A with only its enterFrame handler, the wrapper on the nested mask's layer.
    Walked bPage;
    ASSERT_TRUE(Walk(SymbolOf(kSpriteB), bPage));
    // If several elements match, the last one is kept.
    const WalkedElement* instance = nullptr;
    for (const WalkedElement& e : bPage.elements)
        if (e.className == "CPicSprite" && e.id == kSpriteA) instance = &e;
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->clipActions.handlers.size(), 1u);
    EXPECT_FALSE(instance->clipActions.handlers[0].buttonStyle);
    EXPECT_EQ(instance->clipActions.handlers[0].events, kEventEnterFrame);
    // Level 3 is the nested mask's depth, where the only element must be the wrapper sprite.
    const WalkedLayer* level3 = Layer(bPage, "Level 3");
    ASSERT_NE(level3, nullptr);
    const auto onLevel3 = ElementsOn(bPage, *level3);
    ASSERT_EQ(onLevel3.size(), 1u);
    EXPECT_EQ(onLevel3[0]->className, "CPicSprite");
    EXPECT_EQ(onLevel3[0]->id, kFirstInnerId);

    // The sounds: the event sound and the stream, each copied beside as 44.1 kHz 16-bit stereo.
    ASSERT_EQ(dlg.m_nSoundCount, 2u);
    // Each extracted sound is stored as "Media N" and copied into the folder under the same name.
    for (uint32_t i = 0; i < dlg.m_nSoundCount; ++i) {
        const std::string media = "Media " + std::to_string(dlg.m_pSoundMediaNumbers[i]);
        SCOPED_TRACE(media);
        ASSERT_EQ(streams.count(media), 1u);
        const size_t stored = streams.at(media).size();
        const std::string wav = folder + "/" + media + ".wav";
        // The copy is the stored bytes plus a 44-byte WAV header.
        EXPECT_EQ(ReadFile(wav).size(), stored + 44);
        EXPECT_EQ(Shell("soxi -r '" + wav + "'"), "44100\n");
        EXPECT_EQ(Shell("soxi -c '" + wav + "'"), "2\n");
        EXPECT_EQ(Shell("soxi -b '" + wav + "'"), "16\n");
        // At 16-bit stereo a sample is 4 bytes, so for example 176400 stored bytes give 44100
        // samples.
        EXPECT_EQ(Shell("soxi -s '" + wav + "'"), std::to_string(stored / 4) + "\n");
    }
}

// One line per parameter for failure messages; values print as "first=second" only when pairFlag
// is set, as in "opts kind 3 pairs 1: k=4".
std::string Describe(const std::vector<WalkedComponentParam>& params) {
    std::string out;
    for (const WalkedComponentParam& p : params) {
        out += p.name + " kind " + std::to_string(p.kind) + " pairs " + std::to_string(p.pairFlag) + ":";
        for (const auto& [first, second] : p.values) out += " " + first + (p.pairFlag ? "=" + second : "");
        out += "\n";
    }
    return out;
}

// The parameters, in order, that the test expects the kComponentInit script to give an instance of
// component 5.
std::vector<WalkedComponentParam> ExpectedParams() {
    return {
        {"label", 5, 0, {{"Go", ""}}},
        {"items", 2, 0, {{"a", ""}, {"b", ""}}},
        {"opts", 3, 1, {{"k", "4"}}},
        {"on", 7, 0, {{"true", ""}}},
        {"n", 6, 0, {{"7", ""}}},
    };
}

TEST_F(SpritesEndToEnd, ComponentInstanceCarriesItsParametersIntoContentsAndItsElement) {
    // Component 5 (a DoInitAction makes it one), an instance with the init handler inside
    // sprite 6 and one on the main timeline with a parameter of its own.
    PlaceObject2 inSprite = PlaceAt(1, 5);
    // Inside sprite 6, the instance's initialize handler runs kComponentInit.
    inSprite.clipActions = std::vector<ClipAction>{{kEventInitialize, std::nullopt, Avm1(kComponentInit)}};
    PlaceObject2 onMain = PlaceAt(1, 5);
    // On the main timeline the instance's handler sets only "label" to "Stop".
    onMain.clipActions = std::vector<ClipAction>{{kEventInitialize, std::nullopt, Avm1("Push \"label\", \"Stop\"\nSetVariable")}};
    SwfBuilder b;
    b.Version(6)
        .Add(RedSquareTag(1))
        .Add(DoInitActionTag(5, Avm1("Push \"init\"\nTrace")))
        .Add(DefineSpriteTag(5, 1, {PlaceObject2Tag(PlaceAt(1, 1)), ShowFrameTag()}))
        .Add(DefineSpriteTag(6, 1, {PlaceObject2Tag(inSprite), ShowFrameTag()}))
        .Add(PlaceObject2Tag(onMain))
        .Add(ShowFrameTag())
        .Add(EndTag());
    const Bytes movie = b.Build();
    {
        const OracleReading r = ReadWithOracle(movie);
        ASSERT_TRUE(r.ok) << r.error;
        size_t initHandlers = 0;
        const JsonValue& tags = r.movie["tags"];
        for (size_t i = 0; i < tags.size(); ++i) {
            const JsonValue& t = tags[i];
            // For a DefineSprite the inner tags are scanned; otherwise the list is the top level,
            // and only the tag at i itself is checked, so each top-level tag is counted once.
            const JsonValue& list = t["type"].AsString() == "DefineSprite" ? t["tags"] : tags;
            for (size_t k = 0; k < list.size(); ++k) {
                if (&list == &tags && k != i) continue;
                const JsonValue& p = list[k];
                if (p["type"].AsString() == "PlaceObject" && p.Has("clipActions") && p["clipActions"].size() == 1 &&
                    p["characterId"].AsInt() == 5)
                    ++initHandlers;
            }
        }
        // One instance inside sprite 6 and one on the main timeline.
        EXPECT_EQ(initHandlers, 2u) << r.json.substr(0, 4000);
    }
    const ConvertStatus st = Convert(movie);
    ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
    EXPECT_EQ(CompoundFileProblems(Fla()), "");
    streams = ReadStreams(Fla());

    // The component's symbol keeps the parameters of its first instance.
    const ContentsWalk contents = WalkContents(streams.at("Contents"));
    ASSERT_TRUE(contents.ok) << contents.error;
    const WalkedSymbol* component = nullptr;
    for (const WalkedSymbol& s : contents.symbols)
        if (s.id == 5) component = &s;
    ASSERT_NE(component, nullptr);
    std::vector<WalkedComponentParam> stored;
    // Copies the walked parameters into the type that ExpectedParams returns, so the two lists can
    // be compared directly.
    for (const WalkedParam& p : component->params) stored.push_back({p.name, p.kind, p.pairFlag, p.values});
    // "Contents" writes an array parameter without its items.
    std::vector<WalkedComponentParam> inContents = ExpectedParams();
    // Index 1 is "items", the array parameter.
    inContents[1].values.clear();
    EXPECT_TRUE(stored == inContents) << Describe(stored);

    Walked inner;
    // Sprite 6's instance carries all five parameters and no clip action handler.
    ASSERT_TRUE(Walk(SymbolOf(6), inner));
    ASSERT_EQ(inner.elements.size(), 1u);
    EXPECT_TRUE(inner.elements[0].componentParams == ExpectedParams()) << Describe(inner.elements[0].componentParams);
    EXPECT_EQ(inner.elements[0].clipActions.handlers.size(), 0u);

    Walked main;
    ASSERT_TRUE(Walk("Page 1", main));
    const WalkedElement* onPage = nullptr;
    // If several elements have id 5, the last one is kept.
    for (const WalkedElement& e : main.elements)
        if (e.id == 5) onPage = &e;
    ASSERT_NE(onPage, nullptr);
    EXPECT_TRUE(onPage->componentParams == (std::vector<WalkedComponentParam>{{"label", 5, 0, {{"Stop", ""}}}}));
}

}  // namespace
}  // namespace tarq::test
