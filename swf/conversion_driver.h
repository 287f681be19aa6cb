// The conversion driver's types: the tag a handler receives, what a handler returns, the rows
// of the dispatch table, the run state of one conversion and the seams through which tests
// stand in for the handlers and services of other parts.
//
// A handler is a member of CConverterDlg with the signature
//     TagStatus CConverterDlg::HandleXxx(TagContext& tag);
// declared in swf/dlg_members.inc and defined in a file of its tag family. Tests replace any row
// through m_tagHandlerOverrides without touching the production handler.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fla/compound_file.h"
#include "media/pcm_wave_header.h"
#include "swf/body_reader.h"
#include "swf/records.h"
#include "swf/tag_codes.h"

namespace tarq {

class CConverterDlg;

// What a handler reports to the walk. A failure ends the conversion with its cause
// ("file error while writing", ...), leaving any old FLA in place.
struct [[nodiscard]] TagStatus {
    bool ok = true;
    std::string cause;
    bool placed = false;  // the cause names the tag it happened at already
    explicit operator bool() const { return ok; }
    static TagStatus Fail(std::string why) { return {false, std::move(why), false}; }
};

inline constexpr char kCauseWriteError[] = "file error while writing";
inline constexpr char kCauseReadError[] = "file error while reading";

// "file error while writing (what)": the cause of every failed write, naming what was written.
inline std::string WriteCause(const std::string& what) { return std::string(kCauseWriteError) + " (" + what + ")"; }

// The tag being dispatched. `body` holds exactly `length` bytes (plus the reader's zero pad);
// every read of the body goes through it. A handler may replace the tag by a synthetic one
// (new code and body) and set `redispatch`: the walk then dispatches it again from the top of
// the table without reading a new tag.
struct TagContext {
    uint16_t code = 0;
    uint32_t length = 0;
    uint64_t bodyPos = 0;  // file position of the body's first byte
    BodyReader body;
    bool redispatch = false;

    void Replace(uint16_t newCode, std::span<const uint8_t> newBody) {
        code = newCode;
        length = static_cast<uint32_t>(newBody.size());
        body = BodyReader(newBody);
        redispatch = true;
    }
};


// The rows of the dispatch table, in dispatch order; the tag kinds name the row that takes them.
enum class DispatchRow : uint8_t {
#define DISPATCH_ROW(row, main, sprite) row,
#include "swf/tag_kinds.def"
    None,  // skipped
};
inline constexpr size_t kDispatchRowCount = static_cast<size_t>(DispatchRow::None);

// Gates that change the output stay: fonts, edit texts and static texts have fixed limits.
inline constexpr uint32_t kFontLimit = 2000;
inline constexpr uint32_t kEditTextLimit = 2000;
inline constexpr uint32_t kStaticTextLimit = 1999;
inline constexpr uint16_t kFirstStreamSoundId = 19999;

// What the gates read besides the tag.
struct GateInputs {
    uint8_t linkages = 0, morphShapes = 0, pictures = 0, sounds = 0, timeline = 0, sprites = 0,
            buttons = 0, frameLabels = 0, frameActions = 0, texts = 0;
    uint32_t fontCount = 0;
    uint32_t editTexts = 0;
    uint32_t staticTexts = 0;
};

// The first row whose codes hold `code` and whose gate holds for `body`, or None.
DispatchRow FindDispatchRow(uint16_t code, const GateInputs& gates, const BodyReader& body);

// Run state of one conversion; made anew at its start.
struct ConversionRun {
    uint8_t bOptionSounds = 0;  // copy of m_bOptionSounds taken at the start
    bool bWalkRunning = true;   // the End handler of the main timeline clears it
    // Main layers used.
    uint8_t bMainActionLayerUsed = 0;
    uint8_t bMainStreamSoundLayerUsed = 0;
    uint8_t bMainEventSoundLayerUsed = 0;
    uint8_t bFrameHasScript = 1;
    uint8_t bPlacementsChanged = 1;
    uint8_t bStreamSoundLeadingFrame = 1;
    uint8_t bFrameHasStartSound = 0;
    uint8_t bPrevFrameHadStartSound = 0;
    uint8_t bEmptyFrameOpen = 0;
    // The main page's lead-byte state right after its timeline is written; the finish
    // joins the first layer file without its lead byte when set.
    uint8_t bJoinWithoutLeadByte = 0;
    bool bInputInflated = false;
    bool bMainStreamSound = false;  // a stream sound of the main timeline was taken
    uint16_t wNextStreamSoundId = kFirstStreamSoundId;
    uint16_t wTextCapacity = 2000;
    uint32_t nEditTexts = 0;
    uint32_t nStaticTexts = 0;
    uint32_t nFrame = 0;                // frame counter of the main timeline, from 0
    double dFrameDuration = 1000.0;     // milliseconds per frame
    uint16_t wFrameRate88 = 0;          // the header's 8.8 frame rate as it stands
    uint32_t nLabelCount = 0;           // from the placement prescan
    uint32_t nMostPlacements = 1;       // most placements on one depth, from the prescan
    // Positions the prologue writers returned for the three layer files ("m.g13", "m.g14",
    // "m.g15"): the frame count of each file's first frame.
    int64_t nActionLayerFramePos = -1;
    uint32_t nActionLayerEnd = 1;  // the frame after the last the action layer's records reach
    int64_t nStreamSoundLayerFramePos = -1;
    uint32_t nStreamSoundLayerEnd = 0;  // the frame after the last stream-sound record
    int64_t nEventSoundLayerFramePos = -1;
    int64_t nScriptLengthPos = -1;  // script-length field of the first frame of "m.g13"
    // Layers of further StartSounds in one frame, in the order they came; End puts them in
    // front of "m.g15", the latest first.
    std::vector<std::string> pExtraEventLayers;
};

// The whole frame rate of the header's u16 8.8 value, read unsigned, the frame duration in
// milliseconds (1000 for a whole rate of 0), and the 8.8 value itself for exact times.
struct FrameRate {
    uint16_t whole = 0;
    double durationMs = 1000.0;
    uint16_t rate88 = 0;
};
FrameRate DecodeFrameRate(uint16_t headerValue);

// Services of other parts reached through seams; a null member calls the production one.
struct DriverServices {
    // Shape page and where it was stored (stored only with the Shapes option on).
    std::function<StoreResult(CConverterDlg&, uint16_t code, uint8_t* body, size_t length)> convertShape;
    // Fills m_pMorphs[m_nMorphCount] but for its id, first frame and use count; 1 on success.
    std::function<uint8_t(CConverterDlg&, uint8_t* body, size_t length)> convertMorphShape;
    // The mask pass over the input before the walk; a failure ends the conversion.
    std::function<TagStatus(CConverterDlg&)> optimizeMaskLayers;
    // Decodes the MP3 frames of mp3Path (deleted afterwards) and appends the sound as 44,100
    // Hz 16-bit stereo PCM to `staged`, and to a WAVE copy at wavPath unless it is empty; the
    // copy's outcome, or nothing when "tmp.mp3", "tmp.wav" or `staged` could not be read or
    // written. A sound the decoder cannot render appends nothing and is no failure.
    std::function<std::optional<WaveCopyReport>(CConverterDlg&, const std::string& mp3Path, std::FILE* staged,
                                                const std::string& wavPath)>
        decodeMp3Sound;
};

using TagHandlerOverride = std::function<TagStatus(CConverterDlg&, TagContext&)>;

}  // namespace tarq
