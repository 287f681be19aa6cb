// DefineVideoStream: the stream's frames are VideoFrame tags anywhere after the definition, in
// sprites too, so the handler reads the rest of the movie twice (once to learn how the frames
// mark their kind, once to collect them) and returns the input to where it stood. The frames
// become one "Media N" stream (header, frame index, data, end bytes) and, with the extraction
// option, an FLV file beside the document.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/ConverterDlg.h"
#include "platform/atomic_output.h"
#include "swf/movie_view.h"
#include "swf/tag_place.h"
#include "swf/tag_reader.h"
#include "swf/video_streams.h"

namespace tarq {

namespace {

constexpr uint32_t kSpriteHeadSize = 4;  // id and frame count; the sprite's tags follow
constexpr int kSpriteNesting = 2;
constexpr size_t kCopyBlock = 8192;
constexpr uint32_t kWholeData = UINT32_MAX;

TagStatus ReadFailed() { return TagStatus::Fail("the movie could not be read"); }

TagStatus WriteFailed(const std::string& what) {
    return TagStatus::Fail(WriteCause(what));
}

enum class Visit { More, Stop };

// Where a frame's tag stands: the timeline that holds it (0 the main one, else the position of
// its sprite's tag) and the frame of that timeline, counted from the definition's frame (0) on
// the main timeline and from the sprite's first frame (0) in a sprite.
struct FrameTagPlace {
    uint64_t timeline = 0;
    uint32_t frame = 0;
};

// Walks the tags from `start` as the main loop reads them, while the position is below the
// movie's size and the nesting level (1 at the start) above 0: End lowers the level, a
// DefineSprite sets it to 2 and only its head is passed over, so that its tags are read too.
// Calls onFrame(frame number, place, data) for every VideoFrame of `streamId`, with at
// most `dataLimit` bytes of its data loaded; onFrame may stop the walk.
template <typename OnFrame>
TagStatus ReadAheadFrames(CConverterDlg& d, uint64_t start, uint16_t streamId, uint32_t dataLimit, OnFrame&& onFrame) {
    const uint64_t size = d.m_nSwfSize;
    StreamView view(d.m_fpSwf);
    if (!view) return ReadFailed();
    TagReader tags(*view, start, size);
    int nesting = 1;
    FrameTagPlace main, sprite;
    while (tags.Pos() < size && nesting > 0) {
        d.PumpMessages();
        TagHeader header;
        if (const TagReader::Step step = tags.Next(header); step != TagReader::Step::Tag) {
            return step == TagReader::Step::ReadFailed ? ReadFailed() : TagPastEndFailure(tags, header.pos);
        }
        FrameTagPlace& place = nesting == kSpriteNesting ? sprite : main;
        if (header.code == tag::kEnd) {
            --nesting;
        } else if (header.code == tag::kShowFrame) {
            ++place.frame;
        } else if (header.code == tag::kDefineSprite && header.length >= kSpriteHeadSize) {
            nesting = kSpriteNesting;
            sprite = {header.pos, 0};
            tags.MoveTo(header.BodyPos() + kSpriteHeadSize);
        } else if (header.code == tag::kVideoFrame && header.length >= kVideoFrameHeadSize) {
            std::span<const uint8_t> prefix;
            if (!tags.PeekBody(header, kVideoFrameHeadSize, prefix)) return ReadFailed();
            BodyReader head(prefix);
            if (head.U16() == streamId) {
                const uint16_t frame = head.U16();
                BodyReader data;
                const uint32_t taken = std::min(header.length - static_cast<uint32_t>(kVideoFrameHeadSize), dataLimit);
                if (!tags.ReadBody(header, kVideoFrameHeadSize, data.Prepare(taken).data(), taken)) return ReadFailed();
                if (onFrame(frame, place, data) == Visit::Stop) return {};
            }
        }
    }
    return {};
}

bool WriteAll(std::FILE* file, std::span<const uint8_t> bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

class VideoStreamConversion {
public:
    VideoStreamConversion(CConverterDlg& d, VideoStreamEntry& row, uint8_t codec) : d_(d), row_(row), codec_(codec) {}
    ~VideoStreamConversion();

    // Collects the frames from `start` on and stores the media stream.
    TagStatus Run(uint64_t start);

private:
    TagStatus Sample(uint64_t start);
    TagStatus Collect(uint64_t start);
    Visit TakeFrame(uint16_t frame, const FrameTagPlace& place, const BodyReader& data);
    uint32_t EntryOf(uint16_t frame, const FrameTagPlace& place);
    bool PutEntry(uint32_t size, uint32_t kind);
    TagStatus StoreFrames();
    TagStatus StoreEmpty();

    void OpenFlv();
    void WriteFlvFrame(uint32_t entry, bool keyFrame, std::span<const uint8_t> data);
    void DropFlv(const std::string& why);
    void CloseFlv();
    std::string FlvName() const { return MakeMediaName(row_.wVideoMediaNumber) + ".flv"; }

    CConverterDlg& d_;
    VideoStreamEntry& row_;
    const uint8_t codec_;
    std::optional<size_t> frameTypeByte_;

    std::FILE* data_ = nullptr;    // "tmp.vst": the frame data
    std::FILE* header_ = nullptr;  // "head.vst": the header and the frame index
    bool tempFilesMade_ = false;
    std::string tempFailure_;
    uint32_t nextFrame_ = 0;  // the index entry the next frame takes at the earliest
    bool frameSeen_ = false;
    // The first frame met on the timeline of the latest: its place and its entry.
    FrameTagPlace anchorPlace_;
    uint32_t anchorEntry_ = 0;
    uint64_t dataEnd_ = 0;
    // The newest index entry stays here until the next one comes: the last one's flag differs.
    std::optional<std::array<uint32_t, 3>> pendingEntry_;  // size, kind, end offset

    AtomicOutput flvOutput_;
    std::FILE* flv_ = nullptr;  // flvOutput_'s stream while the copy is being written
    std::string flvPath_;
};

VideoStreamConversion::~VideoStreamConversion() {
    if (data_) std::fclose(data_);
    if (header_) std::fclose(header_);
    if (tempFilesMade_) {
        ::unlink(d_.WorkPath(kVideoFrameData).c_str());
        ::unlink(d_.WorkPath(kVideoHeader).c_str());
    }
    // An FLV still open here is half written: flvOutput_ drops it, an older copy stays.
}

TagStatus VideoStreamConversion::Run(uint64_t start) {
    if (row_.wVideoFrames == 0) return StoreEmpty();
    if (TagStatus sampled = Sample(start); !sampled) return sampled;

    tempFilesMade_ = true;
    data_ = std::fopen(d_.WorkPath(kVideoFrameData).c_str(), "wb+");
    header_ = std::fopen(d_.WorkPath(kVideoHeader).c_str(), "wb+");
    if (!data_ || !header_) return WriteFailed("the video stream's temporary files could not be created");
    if (!WriteAll(header_, VideoMediaHeader(row_.wVideoWidth, row_.wVideoHeight)))
        return WriteFailed("the video stream's header could not be written");

    if (TagStatus collected = Collect(start); !collected) return collected;
    if (!tempFailure_.empty()) return WriteFailed(tempFailure_);
    CloseFlv();
    return frameSeen_ ? StoreFrames() : StoreEmpty();
}

TagStatus VideoStreamConversion::Sample(uint64_t start) {
    std::vector<VideoSample> samples;
    const TagStatus walked = ReadAheadFrames(
        d_, start, row_.wVideoId, kSampleEnd - kVideoFrameHeadSize,
        [&](uint16_t, const FrameTagPlace&, const BodyReader& data) {
            const auto bytes = data.Body();
            if (bytes.size() < kSampleEnd - kVideoFrameHeadSize) return Visit::More;
            const size_t at = kFirstSampledOffset - kVideoFrameHeadSize;
            samples.push_back({bytes[at], bytes[at + 1], bytes[at + 2]});
            return samples.size() < kMaxSampledFrames ? Visit::More : Visit::Stop;
        });
    if (!walked) return walked;
    frameTypeByte_ = FindFrameTypeByte(samples);
    return {};
}

TagStatus VideoStreamConversion::Collect(uint64_t start) {
    return ReadAheadFrames(d_, start, row_.wVideoId, kWholeData,
                           [&](uint16_t frame, const FrameTagPlace& place, const BodyReader& data) {
                               return TakeFrame(frame, place, data);
                           });
}

// The index entry of a frame: the entries play one per frame of the timeline from the video's
// first frame on, so a frame takes the entry of the timeline frame its tag stands in, counted
// from the first frame met on that timeline, which takes the entry of its frame number. A frame
// whose entry is taken (two in one timeline frame, or a number below one met) takes the next.
uint32_t VideoStreamConversion::EntryOf(uint16_t frame, const FrameTagPlace& place) {
    if (!frameSeen_ || place.timeline != anchorPlace_.timeline) {
        anchorPlace_ = place;
        anchorEntry_ = std::max<uint32_t>(nextFrame_, frame);
    }
    // Entries go as far as frame numbers reach (65,535), no further: a frame beyond follows the last.
    const uint64_t shown = uint64_t{anchorEntry_} + (place.frame - anchorPlace_.frame);
    return std::max(nextFrame_, static_cast<uint32_t>(std::min<uint64_t>(shown, UINT16_MAX)));
}

Visit VideoStreamConversion::TakeFrame(uint16_t frame, const FrameTagPlace& place, const BodyReader& data) {
    const uint32_t entry = EntryOf(frame, place);
    if (!frameSeen_) {
        frameSeen_ = true;
        if (d_.m_menu.IsChecked(ID_OPTIONS_EXTRACT_VIDEOS)) OpenFlv();
    }
    // Timeline frames that show no new frame get empty entries.
    for (; nextFrame_ < entry; ++nextFrame_) {
        if (!PutEntry(0, kVideoFrameMissing)) return Visit::Stop;
    }
    nextFrame_ = entry + 1;

    const auto bytes = data.Body();
    if (!WriteAll(data_, bytes)) {
        tempFailure_ = "the video stream's frame data could not be written";
        return Visit::Stop;
    }
    dataEnd_ += bytes.size();
    const uint32_t kind = VideoFrameKind(codec_, frameTypeByte_, bytes);
    if (!PutEntry(static_cast<uint32_t>(bytes.size()), kind)) return Visit::Stop;
    if (flv_) WriteFlvFrame(entry, kind == kVideoFrameKey, bytes);
    return Visit::More;
}

bool VideoStreamConversion::PutEntry(uint32_t size, uint32_t kind) {
    if (pendingEntry_) {
        const auto& [pendingSize, pendingKind, pendingEnd] = *pendingEntry_;
        if (!WriteAll(header_, VideoIndexEntry(pendingSize, pendingKind, false, pendingEnd))) {
            tempFailure_ = "the video stream's frame index could not be written";
            return false;
        }
    }
    // Offsets past 4 GiB cannot be stored; the store refuses such a stream by its size.
    pendingEntry_ = {size, kind, static_cast<uint32_t>(dataEnd_)};
    return true;
}

TagStatus VideoStreamConversion::StoreFrames() {
    const auto& [size, kind, end] = *pendingEntry_;
    if (!WriteAll(header_, VideoIndexEntry(size, kind, true, end)))
        return WriteFailed("the video stream's frame index could not be written");
    if (std::fflush(data_) != 0 || std::ferror(data_) || fseeko(data_, 0, SEEK_SET) != 0)
        return WriteFailed("the video stream's frame data could not be written");
    std::vector<uint8_t> block(kCopyBlock);
    for (;;) {
        const size_t got = std::fread(block.data(), 1, block.size(), data_);
        if (got == 0) break;
        if (!WriteAll(header_, {block.data(), got}))
            return WriteFailed("the video stream's media could not be written");
    }
    if (std::ferror(data_)) return WriteFailed("the video stream's frame data could not be read back");
    if (!WriteAll(header_, kVideoMediaEnd)) return WriteFailed("the video stream's media could not be written");

    const StoreResult stored = d_.m_storage.StoreStream(StreamKind::Media, header_);
    if (!stored.status) return WriteFailed(stored.status.reason);
    row_.nVideoMediaSize = stored.size;
    row_.nVideoMediaStart = stored.start;
    ++d_.m_anElementCounts[kCountVideos];
    return {};
}

TagStatus VideoStreamConversion::StoreEmpty() {
    const auto empty = EmptyVideoMedia(row_.wVideoWidth, row_.wVideoHeight);
    const StoreResult stored = d_.m_storage.StoreStream(StreamKind::Media, empty);
    if (!stored.status) return WriteFailed(stored.status.reason);
    row_.nVideoMediaSize = stored.size;
    row_.nVideoMediaStart = stored.start;
    return {};
}

void VideoStreamConversion::OpenFlv() {
    if (!CodecHasFlvForm(codec_)) {
        d_.m_strMessages += FlvName() + " not written: video codec " + std::to_string(codec_) + " has no FLV form\n";
        return;
    }
    const std::string& folder = d_.m_strVideosFolder;
    if (folder.empty()) {
        d_.m_strMessages += FlvName() + " not written: no folder for extracted videos\n";
        return;
    }
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        d_.m_strMessages += FlvName() + " not written: the folder " + folder + " could not be made\n";
        return;
    }
    flvPath_ = JoinSourcePath(folder, d_.m_chPathSeparator, MakeMediaName(row_.wVideoMediaNumber), ".flv");
    flv_ = flvOutput_.Open(flvPath_) ? flvOutput_.File() : nullptr;
    if (!flv_) {
        d_.m_strMessages += flvPath_ + " could not be created; the video is not extracted\n";
        return;
    }
    if (!WriteAll(flv_, FlvFileHeader())) DropFlv("could not be written");
}

void VideoStreamConversion::WriteFlvFrame(uint32_t entry, bool keyFrame, std::span<const uint8_t> data) {
    const std::optional<FlvTagHead> head =
        MakeFlvTagHead(codec_, keyFrame, FlvTimestamp(entry, d_.m_run.wFrameRate88), data.size());
    if (!head) {
        d_.m_strMessages += FlvName() + ": frame " + std::to_string(entry) + " (" + std::to_string(data.size()) +
                            " bytes) is too large for FLV and left out\n";
        return;
    }
    if (!WriteAll(flv_, {head->bytes.data(), head->length}) || !WriteAll(flv_, data) || !WriteAll(flv_, head->closing)) {
        DropFlv("could not be written");
    }
}

void VideoStreamConversion::DropFlv(const std::string& why) {
    flvOutput_.Abandon();
    flv_ = nullptr;
    d_.m_strMessages += flvPath_ + " " + why + "; the video is not extracted\n";
}

void VideoStreamConversion::CloseFlv() {
    if (!flv_) return;
    flv_ = nullptr;
    if (!flvOutput_.Commit()) {
        d_.m_strMessages += flvPath_ + " could not be written; the video is not extracted\n";
    }
}

}  // namespace

TagStatus CConverterDlg::HandleVideoStream(TagContext& tag) {
    AppendLogLine("adding stream video...");
    BodyReader& b = tag.body;
    if (b.Size() < kVideoDefinitionSize) {
        m_strMessages += "skipped a video stream whose definition is shorter than " +
                         std::to_string(kVideoDefinitionSize) + " bytes\n";
        return {};
    }
    if (!m_fpSwf) return ReadFailed();
    b.Seek(0);
    VideoStreamEntry row;
    row.wVideoId = b.U16();
    row.wVideoFrames = b.U16();
    row.wVideoWidth = b.U16();
    row.wVideoHeight = b.U16();
    b.U8();  // flags
    const uint8_t codec = b.U8();
    row.wVideoMediaNumber = m_storage.m_wNextMediaNumber;

    {
        VideoStreamConversion conversion(*this, row, codec);
        if (TagStatus done = conversion.Run(tag.bodyPos + tag.length); !done) return done;
    }

    AddVideoStream(row);
    ++m_storage.m_wNextMediaNumber;
    ++m_nSymbolStreams;
    return {};
}

}  // namespace tarq
