// DefineSound: rows of the sound table, the stored PCM read back from the FLA, the WAVE
// copies checked by sox, and the decoder's failures.
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "media/mp3_wave.h"
#include "platform/sound/mp3_decoder.h"
#include "sound_fixture.h"

namespace tarq::test {
namespace {

// The character id of every DefineSound here; the message and id checks compare against it.
constexpr uint16_t kId = 12;

// One sound tag, one frame and the end tag: the smallest movie in which the converter stores the
// sound.
Bytes OneSoundMovie(const Tag& sound) {
    SwfBuilder b;
    b.Add(sound).Add(ShowFrameTag()).Add(EndTag());
    return b.Build();
}


// Reads through at(), so a file too short for the field throws instead of reading past its end.
uint32_t Le32At(const Bytes& b, size_t at) {
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 | uint32_t(b.at(at + 3)) << 24;
}


// Zero crossings a second of one channel of 16-bit stereo PCM, over its middle 80 %.
double CrossingsPerSecond(const Bytes& pcm, int channel) {
    // Two 16-bit channels make four bytes per frame. The first and last tenth are left out; for
    // 44100 frames, the count runs from frame 4410 to frame 39690.
    const size_t frames = pcm.size() / 4;
    const size_t from = frames / 10;
    const size_t to = frames - frames / 10;
    auto sample = [&](size_t f) {
        return static_cast<int16_t>(pcm[f * 4 + 2 * channel] | (pcm[f * 4 + 2 * channel + 1] << 8));
    };
    size_t crossings = 0;
    for (size_t f = from + 1; f < to; ++f) {
        // A crossing is a change of sign between neighbouring samples. A 440 Hz sine has two per
        // cycle, so 880 per second.
        if ((sample(f - 1) < 0) != (sample(f) < 0)) ++crossings;
    }
    // Scales the crossings counted over to-from frames to one second at 44100 frames per second.
    return crossings * 44100.0 / static_cast<double>(to - from);
}

// Compares the left and right sample of each four-byte frame; the result is true when one source
// channel was copied to both. The f + 3 bound leaves a trailing partial frame out.
bool ChannelsEqual(const Bytes& pcm) {
    for (size_t f = 0; f + 3 < pcm.size(); f += 4) {
        if (pcm[f] != pcm[f + 2] || pcm[f + 1] != pcm[f + 3]) return false;
    }
    return true;
}

class DefineSoundTest : public SoundTest {
protected:
    // The decoder's fault switches are static, so they are reset after each test; otherwise later
    // tests would fail to decode.
    void TearDown() override {
        sound::Mp3Decoder::FailInitForTest(false);
        sound::Mp3Decoder::FailCreateForTest(false);
    }
    void ExtractTo(const std::string& folder) {
        // Enables the extract-sounds item and sets the folder, so each converted sound also gets a
        // WAVE copy there.
        dlg.m_menu.AddItem(ID_OPTIONS_EXTRACT_SOUNDS, true);
        dlg.m_strSoundsFolder = folder;
    }
    // Returns the first stored stream of Media kind, or null when none was stored.
    const StoredStream* MediaEntry() const {
        for (const StoredStream& s : dlg.m_storage.m_pStoredStreams)
            if (s.kind == StreamKind::Media) return &s;
        return nullptr;
    }
};

// Formats 0, 2 and 3 are converted. The others are skipped with one line naming the format, and an
// unknown number such as 15 is named by the number itself.
TEST_F(DefineSoundTest, FormatsTable) {
    struct Case {
        uint8_t format;
        bool converted;
        const char* why = "";  // a sound left out says so in the messages
    };
    const std::string skipped = "skipped DefineSound " + std::to_string(kId) + ": its format ";
    const Case cases[] = {
        {0, true},
        {1, false, "ADPCM"},
        {2, true},
        {3, true},
        {4, false, "Nellymoser 16 kHz"},
        {5, false, "Nellymoser 8 kHz"},
        {6, false, "Nellymoser"},
        {11, false, "Speex"},
        {15, false, "15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        // The fake decoder is set before every case, so an MP3 case decodes to 64 bytes whatever
        // came before.
        FakeDecoder({64});
        dlg.m_strLogText.clear();
        // Rate code 3, 16-bit, stereo: 8 frames of 32 bytes.
        ConvertAndWalk(OneSoundMovie(DefineSoundTag(kId, SoundFormatByte(c.format, 3, true, true), 8, Bytes(32, 1))));
        EXPECT_EQ(dlg.m_strMessages, c.converted ? "" : skipped + c.why + " is not converted\n");
        EXPECT_EQ(dlg.m_nSoundCount, c.converted ? 1u : 0u);
        EXPECT_EQ(dlg.m_anElementCounts[kCountSounds], c.converted ? 1u : 0u);
        EXPECT_EQ(dlg.m_strLogText.find("adding sound...") != std::string::npos, c.converted);
        EXPECT_EQ(streams.count("Media 1"), c.converted ? 1u : 0u);
        EXPECT_EQ(Media().size(), c.converted ? 1u : 0u);
        if (!c.converted) continue;
        EXPECT_EQ(dlg.m_pSoundIds[0], kId);
        EXPECT_EQ(Media()[0].id, kId);
        // 8 frames of 16-bit stereo at 44 kHz are taken as they are; the MP3 decodes to 64 bytes.
        EXPECT_EQ(dlg.m_pSoundSizes[0], c.format == 2 ? 64u : 32u);
    }
}

// 1000 unsigned 8-bit mono samples at rate code 0 are widened to 16-bit stereo at 44 kHz, eight
// frames per sample. That makes 8000 frames and 32000 bytes, far past 4096, so the stream goes
// into sectors.
TEST_F(DefineSoundTest, EightBitMonoAt5kHzWidensIntoSectors) {
    ConvertAndWalk(OneSoundMovie(DefineSoundTag(kId, SoundFormatByte(0, 0, false, false), 1000, Bytes(1000, 0x90))));
    ASSERT_EQ(dlg.m_nSoundCount, 1u);
    EXPECT_EQ(dlg.m_pSoundSizes[0], 32000u);
    ASSERT_NE(MediaEntry(), nullptr);
    EXPECT_TRUE(MediaEntry()->inSectors);
    Bytes expected;
    // 0x90 less the 8-bit midpoint 0x80 is 0x10. It becomes the high byte of 0x1000, written low
    // byte first for both channels.
    for (int i = 0; i < 8000; ++i) expected.insert(expected.end(), {0x00, 0x10, 0x00, 0x10});
    EXPECT_EQ(streams.at("Media 1"), expected);
    EXPECT_EQ(Media().at(0).soundFrames, 8000u);
}

// The final size decides the placement: 1023 frames are 4092 bytes and stay in the mini stream,
// while 1024 frames make 4096 bytes and go into sectors.
TEST_F(DefineSoundTest, MiniStreamAndSectorsByFinalSize) {
    struct Case {
        uint32_t frames;
        bool inSectors;
    };
    for (const Case& c : {Case{1023, false}, Case{1024, true}}) {
        SCOPED_TRACE(c.frames);
        Bytes data(c.frames * 4);
        // The bytes i × 13 + 1 vary, so a shifted or reordered copy would not match.
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 1);
        ConvertAndWalk(OneSoundMovie(DefineSoundTag(kId, SoundFormatByte(3, 3, true, true), c.frames, data)));
        ASSERT_EQ(dlg.m_nSoundCount, 1u);
        EXPECT_EQ(dlg.m_pSoundSizes[0], c.frames * 4);
        ASSERT_NE(MediaEntry(), nullptr);
        EXPECT_EQ(MediaEntry()->inSectors, c.inSectors);
        EXPECT_EQ(streams.at("Media 1"), data);
    }
}

// The ADPCM sound, id 4, is skipped and takes no media number. Ids 3 and 9 get Media 1 and 2, and
// the next free number is 3.
TEST_F(DefineSoundTest, MediaNumbersFollowTagOrder) {
    SwfBuilder b;
    b.Add(DefineSoundTag(3, SoundFormatByte(3, 3, true, true), 1, Bytes(4, 1)))
        .Add(DefineSoundTag(4, SoundFormatByte(1, 3, true, true), 1, Bytes(4, 1)))
        .Add(DefineSoundTag(9, SoundFormatByte(3, 3, true, true), 2, Bytes(8, 2)))
        .Add(ShowFrameTag())
        .Add(EndTag());
    ConvertAndWalk(b.Build());
    ASSERT_EQ(dlg.m_nSoundCount, 2u);
    EXPECT_EQ(dlg.m_pSoundIds, (std::vector<uint16_t>{3, 9}));
    EXPECT_EQ(dlg.m_pSoundMediaNumbers, (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(streams.at("Media 2"), Bytes(8, 2));
    EXPECT_EQ(dlg.m_storage.m_wNextMediaNumber, 3u);
}

// After the id and format byte, an uncompressed body needs at least four bytes and an MP3 body
// six. A body one byte short is skipped, and the sound counts and the next media number stay where
// they were.
TEST_F(DefineSoundTest, ShortBodiesAreSkippedWithALine) {
    struct Case {
        uint8_t format;
        size_t dataBytes;  // after id and format byte
        bool skipped;
    };
    for (const Case& c : {Case{3, 3, true}, Case{3, 4, false}, Case{2, 5, true}, Case{2, 6, false}, Case{0, 0, true}}) {
        SCOPED_TRACE(std::to_string(c.format) + " / " + std::to_string(c.dataBytes));
        FakeDecoder({8});
        dlg.m_strMessages.clear();
        ByteWriter w;
        w.U16(kId);
        w.U8(SoundFormatByte(c.format, 3, true, true));
        w.Append(Bytes(c.dataBytes, 0));
        ConvertAndWalk(OneSoundMovie(RawTag(kDefineSoundCode, w.bytes())));
        EXPECT_EQ(dlg.m_nSoundCount, c.skipped ? 0u : 1u);
        EXPECT_EQ(dlg.m_anElementCounts[kCountSounds], c.skipped ? 0u : 1u);
        EXPECT_EQ(dlg.m_storage.m_wNextMediaNumber, c.skipped ? 1u : 2u);
        EXPECT_EQ(dlg.m_strMessages.find("skipped: too short for its header") != std::string::npos, c.skipped)
            << dlg.m_strMessages;
    }
    // A body of one byte has no format byte at all.
    dlg.m_strMessages.clear();
    ConvertAndWalk(OneSoundMovie(RawTag(kDefineSoundCode, {1})));
    EXPECT_EQ(dlg.m_nSoundCount, 0u);
    // A one-byte body fails earlier, with a message that names the tag's offset instead.
    EXPECT_NE(dlg.m_strMessages.find("DefineSound at offset"), std::string::npos);
}

// 2000 16-bit mono samples at rate code 2 become 44.1 kHz stereo. The copy is a 44-byte header
// followed by exactly the stored PCM.
TEST_F(DefineSoundTest, WaveCopyOfAPcmSound) {
    const std::string folder = target.File("out_sounds");
    ExtractTo(folder);
    Bytes data(4000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 5);
    ConvertAndWalk(OneSoundMovie(DefineSoundTag(kId, SoundFormatByte(3, 2, true, false), 2000, data)));
    const std::string wav = folder + "/Media 1.wav";
    const Bytes copy = ReadFile(wav);
    ASSERT_GT(copy.size(), 44u);
    // The RIFF size field at offset 4 counts the file minus its first 8 bytes.
    EXPECT_EQ(Le32At(copy, 4), copy.size() - 8);
    EXPECT_EQ(Bytes(copy.begin() + 44, copy.end()), streams.at("Media 1"));
    EXPECT_EQ(Shell("soxi -r '" + wav + "'"), "44100\n");
    EXPECT_EQ(Shell("soxi -c '" + wav + "'"), "2\n");
    EXPECT_EQ(Shell("soxi -b '" + wav + "'"), "16\n");
    EXPECT_EQ(dlg.m_strMessages, "");
    // "Contents" names the copy as the item's source.
    EXPECT_EQ(Media().at(0).source, wav);
}

// A plain file stands where the sound folder should be, so no copy can be written. Each case must
// still store its sound, leave the file as it was, and report the failure in exactly one message
// line.
TEST_F(DefineSoundTest, CopyThatCannotBeWrittenIsSaidAndTheSoundKept) {
    const std::string mp3 = target.File("tone.mp3");
    int status = 0;
    Shell("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.5 -ac 1 -c:a libmp3lame "
          "-b:a 32k -write_xing 0 -id3v2_version 0 '" + mp3 + "'",
          &status);
    ASSERT_EQ(status, 0);
    const Bytes frames = ReadFile(mp3);
    ByteWriter mp3Sound;
    mp3Sound.S16(0);  // SeekSamples
    mp3Sound.Append(frames);
    SwfBuilder stream;
    stream.Add(StreamHeadTag()).Add(StreamBlockTag(frames, 11025)).Add(ShowFrameTag()).Add(EndTag());
    struct Case {
        const char* name;
        Bytes movie;
        size_t minimumPcm;  // bytes the stored sound holds at least
    };
    // For the MP3 rows, 0.5 s of tone at 44100 four-byte frames per second is 88200 bytes, the
    // least the decoded sound may hold.
    const Case cases[] = {
        {"uncompressed", OneSoundMovie(DefineSoundTag(kId, SoundFormatByte(3, 3, true, true), 4, Bytes(16, 3))), 16},
        {"MP3", OneSoundMovie(DefineSoundTag(kId, SoundFormatByte(2, 2, true, false), 11025, mp3Sound.bytes())), 88200},
        {"MP3 stream", stream.Build(), 88200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = target.File("not_a_folder");
        // Puts a one-byte file at the path that is then given as the sound folder.
        ASSERT_TRUE(WriteFileBytes(folder, {'x'}));
        ExtractTo(folder);
        dlg.m_strMessages.clear();
        ConvertAndWalk(c.movie);
        ASSERT_EQ(dlg.m_nSoundCount, 1u);
        EXPECT_GE(streams.at("Media 1").size(), c.minimumPcm);
        EXPECT_EQ(ReadFile(folder), Bytes{'x'});
        size_t lines = 0;
        for (char ch : dlg.m_strMessages) lines += ch == '\n';
        EXPECT_EQ(lines, 1u) << dlg.m_strMessages;
        EXPECT_EQ(dlg.m_strMessages.rfind("sound copy not written: " + folder + "/Media 1.wav (", 0), 0u)
            << dlg.m_strMessages;
        // Nothing of the copy beside the folder's place either.
        EXPECT_EQ(FolderEntries(target.Path()), (std::vector<std::string>{"in.swf", "not_a_folder", "out.fla", "tone.mp3"}));
    }
}

// Decodes a real one-second MP3. The stored length must follow the rule, the 440 Hz tone must
// survive, and the WAVE copy must match.
TEST_F(DefineSoundTest, Mp3SoundDecodedWithTheRealDecoder) {
    const std::string mp3 = target.File("tone.mp3");
    int status = 0;
    Shell("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -ac 1 -c:a libmp3lame "
        "-b:a 32k -write_xing 0 -id3v2_version 0 '" + mp3 + "'",
        &status);
    ASSERT_EQ(status, 0);
    const Bytes frames = ReadFile(mp3);
    ASSERT_GT(frames.size(), 100u);
    // The length rule of the decoding: data size x 44100 / average bytes a second.
    const std::string copyMp3 = target.File("copy.mp3");
    const std::string wrapped = target.File("copy.wav");
    ASSERT_TRUE(WriteFileBytes(copyMp3, frames));
    ASSERT_EQ(WrapMp3AsWave(copyMp3.c_str(), wrapped.c_str(), true), Mp3WaveResult::Wrapped);
    const Bytes wave = ReadFile(wrapped);
    // The test takes the u32 at 28 as the fmt chunk's average bytes per second and the one at 54
    // as the data size. For example, 4000 bytes at 4000 bytes per second give 44100 frames.
    const uint64_t expectedFrames = uint64_t(Le32At(wave, 54)) * 44100 / Le32At(wave, 28);
    ASSERT_GT(expectedFrames, 40000u);

    const std::string folder = target.File("sounds");
    ExtractTo(folder);
    ByteWriter data;
    data.S16(0);  // SeekSamples
    data.Append(frames);
    ConvertAndWalk(OneSoundMovie(DefineSoundTag(kId, SoundFormatByte(2, 2, true, false), 22050, data.bytes())));
    ASSERT_EQ(dlg.m_nSoundCount, 1u);
    const Bytes& pcm = streams.at("Media 1");
    // Four bytes per frame of 16-bit stereo.
    EXPECT_EQ(pcm.size(), expectedFrames * 4);
    EXPECT_EQ(dlg.m_pSoundSizes[0], pcm.size());
    // The mono tone must land identically on both channels.
    EXPECT_TRUE(ChannelsEqual(pcm));
    // 440 Hz gives 880 crossings per second; the margin of 44 allows 5 %.
    EXPECT_NEAR(CrossingsPerSecond(pcm, 0), 880.0, 44.0);
    const std::string wav = folder + "/Media 1.wav";
    const Bytes copy = ReadFile(wav);
    ASSERT_EQ(copy.size(), pcm.size() + 44);
    EXPECT_EQ(Le32At(copy, 4), copy.size() - 8);
    EXPECT_EQ(Bytes(copy.begin() + 44, copy.end()), pcm);
    EXPECT_EQ(Shell("soxi -r '" + wav + "'"), "44100\n");
    EXPECT_EQ(Shell("soxi -c '" + wav + "'"), "2\n");
    EXPECT_EQ(Shell("soxi -b '" + wav + "'"), "16\n");
    // Whole MP3 frames with the encoder's padding: the rule's length, a little over the tone's.
    EXPECT_EQ(Shell("soxi -s '" + wav + "'"), std::to_string(expectedFrames) + "\n");
    // No temporary sound file is left in the work folder.
    for (const char* name : {"extrSOU.tmp", "tmp.mp3", "tmp.wav", "extrwav.avi"})
        EXPECT_FALSE(std::filesystem::exists(work.Path() + "/" + name)) << name;
}

// When either decoder stage fails, the converter shows one error box with that stage's text and
// stores the sound as an empty media stream. Conversion then goes on to the tags after it.
TEST_F(DefineSoundTest, DecoderFailuresShowTheirBoxAndStoreNothing) {
    struct Case {
        bool failInit;
        const char* text;
    };
    for (const Case& c : {Case{true, "Could not convert Sounddata"}, Case{false, "Could not create timeline"}}) {
        SCOPED_TRACE(c.text);
        sound::Mp3Decoder::FailInitForTest(c.failInit);
        sound::Mp3Decoder::FailCreateForTest(!c.failInit);
        const size_t boxes = platform.Boxes().size();
        // The box is queued with an Ok answer before the conversion asks for it.
        platform.QueueBox({BoxAnswer::Ok, std::string("Error"), std::string(c.text)});
        // A frame header the wrapper takes: MPEG-2 layer III, 32 kbit/s, 22,050 Hz, mono.
        Bytes mp3 = {0, 0, 0xFF, 0xF3, 0x48, 0xC4};
        mp3.resize(mp3.size() + 200, 0x55);
        SwfBuilder b;
        b.Add(DefineSoundTag(kId, SoundFormatByte(2, 2, true, false), 1152, mp3))
            .Add(SetBackgroundColorTag(9, 8, 7))
            .Add(ShowFrameTag())
            .Add(EndTag());
        ConvertAndWalk(b.Build());
        ASSERT_EQ(platform.Boxes().size(), boxes + 1);
        EXPECT_EQ(platform.Boxes().back().text, c.text);
        EXPECT_EQ(platform.Boxes().back().title, "Error");
        ASSERT_EQ(dlg.m_nSoundCount, 1u);
        EXPECT_EQ(dlg.m_pSoundSizes[0], 0u);
        EXPECT_TRUE(streams.at("Media 1").empty());
        // The background tag after the sound is still read: red 9, green 8 and blue 7, held with
        // red in the low byte.
        EXPECT_EQ(dlg.m_rgbBackground, 0x070809u);
    }
}

// With the sample work file blocked, the conversion fails with a write error, and the FLA already
// at the target keeps its old bytes.
TEST_F(DefineSoundTest, UnwritableSampleFileFails) {
    BlockWorkFileOfTheRun("extrSOU.tmp");
    const Bytes old = {'o', 'l', 'd'};
    ASSERT_TRUE(WriteFileBytes(Fla(), old));
    const ConvertStatus st = Convert(OneSoundMovie(DefineSoundTag(kId, SoundFormatByte(3, 3, true, true), 1, Bytes(4, 1))));
    EXPECT_EQ(st.outcome, ConvertOutcome::Failed);
    EXPECT_NE(st.cause.find(kCauseWriteError), std::string::npos) << st.cause;
    EXPECT_EQ(ReadFile(Fla()), old);
}

}  // namespace
}  // namespace tarq::test
