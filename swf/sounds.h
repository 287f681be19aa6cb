// The pieces of sound conversion that the main timeline, sprites and buttons share: the sound
// fields of a frame record, the StartSound fields they come from, the MP3 test of a stream
// head, the extra event-sound layer of a further sound in one frame, and the sources of tags
// over which a stream sound's blocks are gathered (the movie file, or a sprite's body).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "swf/body_reader.h"
#include "swf/movie_view.h"
#include "swf/records.h"
#include "swf/tag_place.h"
#include "swf/tag_reader.h"

namespace tarq {

// The sync values of a sound frame.
inline constexpr uint32_t kSoundSyncEvent = 0;
inline constexpr uint32_t kSoundSyncStart = 1;
inline constexpr uint32_t kSoundSyncStop = 2;
inline constexpr uint32_t kSoundSyncStream = 3;

// The 19 bytes that stand in a sound frame record between its short prologue and its empty
// frame tail.
inline constexpr size_t kSoundFrameFieldsSize = 19;
struct SoundFrameFields {
    uint16_t soundId = 0;
    uint16_t loopCount = 0;
    uint32_t sync = kSoundSyncEvent;
};
std::string SoundFrameFieldsBytes(const SoundFrameFields& fields);
// Unchecked like every record writer: the stream's error state tells.
void WriteSoundFrameFields(std::FILE* fp, const SoundFrameFields& fields);

// A sound id followed by SOUNDINFO (StartSound, and a button's sound): id, sync and loop count;
// in and out points and the envelope are passed over. Empty when read; otherwise the field
// the body is too short for.
std::string ReadStartSoundFields(BodyReader& body, SoundFrameFields& fields);

// A stream head (tags 18 and 45) carries MP3 when its StreamSoundCompression, the high four
// bits of body byte 1, is 2.
bool IsMp3StreamHead(uint8_t bodyByte1);

// The clock a stream's blocks keep: the timeline frame of the head, the head's
// StreamSoundRate (bits 2 and 3 of body byte 1) and the movie's 8.8 frame rate. The samples
// play at the rate of the sound's first MP3 frame, whatever the head says: `sampleRate` holds
// it once a block has shown it (0: the head's rate stands).
struct StreamSoundClock {
    uint32_t headFrame = 0;
    uint8_t rateCode = 0;
    uint16_t frameRate88 = 0;
    uint32_t sampleRate = 0;
};
StreamSoundClock MakeStreamSoundClock(uint32_t headFrame, uint8_t headByte1, uint16_t frameRate88);

// Whether a block in frame `frame` (counted from the first frame of its stream), after frames
// without a block, starts a sound of its own: the blocks so far delivered `delivered` samples,
// and the frame clock has run ahead of them by more than one MP3 frame.
bool StreamHasPaused(const StreamSoundClock& clock, uint32_t frame, uint64_t delivered);

// The layer "EventSound" of a further StartSound in frame `frame` of a timeline: 185 bytes in
// frame 0; from frame 1 on 312 bytes, an empty record spanning the frames before it first.
// The main timeline's such layers take neither the loop count nor the sync of their tag; a
// sprite's pass them on.
inline constexpr size_t kExtraEventLayerSize = 185;
inline constexpr size_t kExtraEventLayerLaterSize = 312;
std::string BuildExtraEventLayer(uint16_t soundId, uint32_t frame, uint16_t loopCount = 0,
                                 uint32_t sync = kSoundSyncEvent);

// Puts `layers` in front of everything the layer file holds and leaves the file at its end.
// Returns how far every position remembered in the file moves (the length of `layers`), or
// -1 when the file could not be read or written.
int64_t PutLayersInFront(std::FILE* layerFile, std::string_view layers);

// The u24 frame count at `countPos` (a position a prologue writer returned), read or written
// in place; the file is left where it was. The byte after the count is never touched.
[[nodiscard]] bool ReadFrameSpan(std::FILE* fp, int64_t countPos, uint32_t& frames);
[[nodiscard]] bool SetFrameSpan(std::FILE* fp, int64_t countPos, uint32_t frames);

// The tags that follow a stream head, for the read-ahead that gathers its blocks.
class StreamTagSource {
public:
    enum class Step { Tag, Done, PastEnd, ReadError };
    virtual ~StreamTagSource() = default;
    // The next tag's header; Done when no bytes are left, PastEnd when the tag (header or
    // body) would run past the end. `headerPos` says where it starts, for the message.
    virtual Step Next(TagHeader& header, uint64_t& headerPos) = 0;
    // Appends the body of the tag Next gave, from byte `from` on, to `out`; false when the
    // body could not be read or `out` not written.
    [[nodiscard]] virtual bool CopyBody(size_t from, std::FILE* out) = 0;
    // The first `size` bytes of the body of the tag Next gave (no more than its length).
    [[nodiscard]] virtual bool ReadBodyStart(uint8_t* out, size_t size) = 0;
    // Moves past the body of the tag Next gave; false when the source cannot be positioned.
    [[nodiscard]] virtual bool SkipBody() = 0;
    // The failure of the tag at `headerPos` that Next found running past the end, named there.
    virtual TagStatus PastEndFailure(uint64_t headerPos) = 0;
};

// The tags a tag reader gives, for the read-ahead.
class ReaderTagSource : public StreamTagSource {
public:
    Step Next(TagHeader& header, uint64_t& headerPos) override;
    [[nodiscard]] bool CopyBody(size_t from, std::FILE* out) override;
    [[nodiscard]] bool ReadBodyStart(uint8_t* out, size_t size) override;
    [[nodiscard]] bool SkipBody() override;
    TagStatus PastEndFailure(uint64_t headerPos) override;
    // Where the source stands: after the last tag it gave once that is skipped.
    uint64_t Pos() const { return m_pos; }

protected:
    ReaderTagSource() = default;
    void Begin(const TagReader& tags) {
        m_tags = tags;
        m_pos = tags.Pos();
    }

private:
    std::optional<TagReader> m_tags;  // none when the movie cannot be read
    uint64_t m_pos = 0;
    TagHeader m_tag;
};

// The movie file from `pos` up to `size`, through its view.
class FileTagSource : public ReaderTagSource {
public:
    FileTagSource(std::FILE* file, uint64_t pos, uint64_t size) : m_view(file) {
        if (m_view) Begin(TagReader(*m_view, pos, size));
    }

private:
    StreamView m_view;
};

// A sprite's body (its tags after the sprite id and frame count), from byte `pos` on.
class BodyTagSource : public ReaderTagSource {
public:
    BodyTagSource(std::span<const uint8_t> tags, size_t pos) { Begin(TagReader(tags, pos)); }
};

// The stream-sound layer a read-ahead writes into: "m.g14" of the main timeline or "m.g77" of
// a sprite, with the position of its current record's frame count, its leading-frame flag,
// whether it holds a sound record, and the timeline frame after its last sound record.
struct StreamSoundLayer {
    std::FILE* file = nullptr;
    int64_t& framePos;
    uint8_t& leadingFrame;
    uint8_t& soundWritten;
    uint32_t& endFrame;
};

// What the read-ahead found.
struct StreamSoundGathered {
    bool blocksSeen = false;
    bool recordWritten = false;  // a record of the stream is in the layer
    uint32_t sounds = 0;         // sound items stored: one, and one more after every pause
};

}  // namespace tarq
