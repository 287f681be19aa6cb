// Movies with sounds, built tag by tag, converted through the driver; the decoding seam bound
// to PCM of chosen lengths; "Page 1" and "Contents" read back with the independent walkers.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../driver/driver_fixture.h"
#include "app/resource_ids.h"
#include "support/contents_walker.h"
#include "support/element_page_walker.h"

namespace tarq::test {

inline constexpr uint16_t kDefineSoundCode = 14;
inline constexpr uint16_t kStartSoundCode = 15;
inline constexpr uint16_t kStreamHeadCode = 18;
inline constexpr uint16_t kStreamBlockCode = 19;
inline constexpr uint16_t kStreamHead2Code = 45;

// Runs a command line the test built from its own paths; its standard output.
inline std::string Shell(const std::string& command, int* status = nullptr) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        const int rc = pclose(p);
        if (status) *status = rc;
    }
    return out;
}

inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// DefineSound: id, format byte, SoundSampleCount, data (MP3 data begin with SeekSamples).
inline Tag DefineSoundTag(uint16_t id, uint8_t formatByte, uint32_t samples, const Bytes& data) {
    ByteWriter w;
    w.U16(id);
    w.U8(formatByte);
    w.U32(samples);
    w.Append(data);
    return RawTag(kDefineSoundCode, w.bytes());
}

// Format byte: format << 4 | rate << 2 | 16 bits << 1 | stereo.
inline uint8_t SoundFormatByte(uint8_t format, uint8_t rate, bool sixteen, bool stereo) {
    return static_cast<uint8_t>(format << 4 | rate << 2 | (sixteen ? 2 : 0) | (stereo ? 1 : 0));
}

inline Tag StartSoundTag(uint16_t id, uint8_t flags = 0, const Bytes& rest = {}) {
    ByteWriter w;
    w.U16(id);
    w.U8(flags);
    w.Append(rest);
    return RawTag(kStartSoundCode, w.bytes());
}

// A stream head of the given compression (2: MP3), 22 kHz 16-bit mono.
inline Tag StreamHeadTag(uint8_t compression = 2, uint16_t code = kStreamHead2Code) {
    ByteWriter w;
    w.U8(0x0A);
    w.U8(static_cast<uint8_t>(compression << 4 | 2 << 2 | 2));
    w.U16(1152);
    if (compression == 2) w.U16(0);
    return RawTag(code, w.bytes());
}

// A fifth of a second at 22,050 Hz: more than a frame at the builder's 12 fps, so that a frame
// or two without a block stay inside the stream.
inline constexpr uint16_t kAheadSamples = 4410;

// A block: SampleCount, SeekSamples, then `frames`.
inline Tag StreamBlockTag(const Bytes& frames, uint16_t samples = kAheadSamples) {
    ByteWriter w;
    w.U16(samples);
    w.U16(0);
    w.Append(frames);
    return RawTag(kStreamBlockCode, w.bytes());
}

// A block body of exactly `size` bytes (5 or fewer: no MP3 data).
inline Tag StreamBlockOfSize(size_t size) { return RawTag(kStreamBlockCode, Bytes(size, 0x11)); }

class SoundTest : public DriverTest {
protected:
    // Binds the decoding seam: every sound decodes to the next length of `lengths` (the last
    // repeats), a pattern of bytes; the MP3 data it was given are kept.
    void FakeDecoder(std::vector<uint32_t> lengths) {
        pcmLengths = std::move(lengths);
        dlg.m_driverServices.decodeMp3Sound = [this](CConverterDlg&, const std::string& mp3, std::FILE* staged,
                                                     const std::string& wav) -> std::optional<WaveCopyReport> {
            std::FILE* in = std::fopen(mp3.c_str(), "rb");
            Bytes data;
            if (in) {
                int c;
                while ((c = std::fgetc(in)) != EOF) data.push_back(static_cast<uint8_t>(c));
                std::fclose(in);
            }
            std::remove(mp3.c_str());
            decodedMp3.push_back(data);
            const uint32_t length = pcmLengths.empty() ? 0 : pcmLengths[std::min(decodes, pcmLengths.size() - 1)];
            ++decodes;
            Bytes pcm(length);
            for (uint32_t i = 0; i < length; ++i) pcm[i] = static_cast<uint8_t>(i * 7 + decodes);
            madePcm.push_back(pcm);
            if (!pcm.empty()) std::fwrite(pcm.data(), 1, pcm.size(), staged);
            wavPaths.push_back(wav);
            return WaveCopyReport{};
        };
    }

    // Converts and walks "Page 1"; the page's layers by name.
    void ConvertAndWalk(const Bytes& movie) {
        const ConvertStatus st = Convert(movie);
        ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
        ASSERT_EQ(CompoundFileProblems(Fla()), "");
        streams = ReadStreams(Fla());
        ASSERT_EQ(streams.count("Page 1"), 1u);
        page.assign(streams.at("Page 1").begin(), streams.at("Page 1").end());
        walked = WalkedPage{};
        ElementPageWalker walker(page);
        ASSERT_TRUE(walker.WalkAndNumber(walked)) << walker.Error();
    }

    std::vector<const WalkedLayer*> Layers(const std::string& name) const {
        std::vector<const WalkedLayer*> found;
        for (const WalkedLayer& layer : walked.layers)
            if (layer.name == name) found.push_back(&layer);
        return found;
    }

    static std::vector<uint32_t> Spans(const WalkedLayer& layer) {
        std::vector<uint32_t> spans;
        for (const WalkedFrame& f : layer.frames) spans.push_back(f.span);
        return spans;
    }

    // The media records of "Contents".
    std::vector<WalkedMedia> Media() const {
        const ContentsWalk contents = WalkContents(streams.at("Contents"));
        EXPECT_TRUE(contents.ok) << contents.error;
        return contents.media;
    }

    std::vector<uint32_t> pcmLengths;
    size_t decodes = 0;
    std::vector<Bytes> decodedMp3;
    std::vector<Bytes> madePcm;
    std::vector<std::string> wavPaths;
    Streams streams;
    std::string page;
    WalkedPage walked;
};

// Two sound ids and a small uncompressed stereo sound of each, for the StartSound layers.
inline constexpr uint16_t kSoundA = 5;
inline constexpr uint16_t kSoundB = 6;
inline Tag PcmSound(uint16_t id) { return DefineSoundTag(id, SoundFormatByte(3, 3, true, true), 4, Bytes(16, 0x21)); }

}  // namespace tarq::test
