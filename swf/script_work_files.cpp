/*
 * Estimates the work-folder bytes a movie's scripts will need before they are converted.
 * ScriptCounter walks the main timeline's tags through a TagReader and descends one level into
 * sprite bodies. It adds each DoAction, each PlaceObject2 with clip actions and each button body
 * to running totals, and it keeps the script with the most actions. Frame scripts have their
 * actions counted by CountActions when exact counting is asked; otherwise every byte counts as one
 * action. ScriptWorkBytes turns the totals into a peak size using per-action and per-byte rates.
 */
#include "swf/script_work_files.h"

#include <sys/types.h>

#include <algorithm>
#include <vector>

#include "actionscript/action_codes.h"
#include "swf/place_fields.h"
#include "swf/records.h"
#include "swf/tag_codes.h"
#include "swf/tag_reader.h"

namespace tarq {

namespace {

constexpr uint64_t kSpriteHead = 4;  // sprite id and frame count
// Measured on scripts of short statements, the densest text per action there is: a decoded
// action takes 16 bytes, its share of the statement lines about 27, and of the layer's entries
// about 10. A long literal's text follows its bytes instead.
constexpr uint64_t kRecordBytesPerAction = 16;
constexpr uint64_t kLineBytesPerAction = 28;
constexpr uint64_t kLineBytesPerScriptByte = 3;
constexpr uint64_t kLayerBytesPerAction = 10;
constexpr uint64_t kLayerBytesPerScriptByte = 2;

struct Script {
    uint64_t bytes = 0;
    uint64_t actions = 0;
};

// Walks the action headers of the `length` bytes at `pos` of the movie.
bool CountActions(MovieView& view, uint64_t pos, uint64_t length, Script& script) {
    script.bytes = length;
    uint64_t skip = 0;  // payload bytes of the last action that lie in later blocks
    uint8_t pendingHead = 0;  // bytes of a long action's header still to come (its length field)
    uint16_t pendingLength = 0;
    while (length > 0) {
        // The view gives at most one window at a time, so an action's header or payload can
        // straddle blocks; the pending counters carry it over.
        const auto wanted = static_cast<size_t>(std::min<uint64_t>(length, MovieView::kWindowSize));
        const std::span<const uint8_t> block = view.Look(pos, wanted);
        if (block.empty()) return false;
        const size_t n = block.size();
        length -= n;
        pos += n;
        size_t at = 0;
        while (at < n) {
            if (pendingHead > 0) {
                // The length is little-endian: bytes 0x05 then 0x01 give 261 payload bytes to
                // skip.
                pendingLength |= static_cast<uint16_t>(block[at] << (pendingHead == 2 ? 0 : 8));
                ++at;
                if (--pendingHead == 0) skip = pendingLength;
                continue;
            }
            if (skip > 0) {
                const uint64_t step = std::min<uint64_t>(skip, n - at);
                at += static_cast<size_t>(step);
                skip -= step;
                continue;
            }
            // The action is counted before the test, so the closing action code 0 counts as one.
            ++script.actions;
            const uint8_t code = block[at++];
            if (code == 0) return true;
            if (code >= kFirstLongActionCode) {
                pendingHead = 2;
                pendingLength = 0;
            }
        }
    }
    return true;
}

class ScriptCounter {
public:
    ScriptCounter(MovieView& view, ActionCount how) : view_(view), how_(how) {}

    // The tags of [from, to): the main timeline when `main`, else a sprite's body.
    void Walk(uint64_t from, uint64_t to, bool main) {
        TagReader tags(view_, from, to);
        while (!counts.readFailed) {
            TagHeader header;
            // Any step but a tag, including a cut or failed read, ends this walk without marking a
            // failure.
            if (tags.Next(header) != TagReader::Step::Tag) return;
            switch (header.code) {
                case tag::kEnd: return;
                case tag::kDoAction: {
                    // Bytes and actions both start at the length, the bound of one action per
                    // byte.
                    Script script{header.length, header.length};
                    if (how_ == ActionCount::Exact) {
                        script.actions = 0;
                        // A failed read still adds what was counted so far, and it stops every
                        // walk.
                        if (!CountActions(view_, header.BodyPos(), header.length, script)) counts.readFailed = true;
                    }
                    Add(script, main);
                    break;
                }
                case tag::kPlaceObject2: {
                    std::span<const uint8_t> flags;
                    if (tags.PeekBody(header, 1, flags) && !flags.empty() && (flags[0] & kPlaceHasClipActions) != 0) {
                        // Clip actions count toward all scripts but never toward the main
                        // timeline's.
                        Add({header.length, header.length}, false);
                    }
                    break;
                }
                case tag::kDefineButton:
                case tag::kDefineButton2: Add({header.length, header.length}, false); break;
                case tag::kDefineSprite:
                    // Only the main walk descends, so sprites inside sprites are not counted; a
                    // body no longer than its 4-byte head holds no tags.
                    if (main && header.length > kSpriteHead) Walk(header.BodyPos() + kSpriteHead, header.End(), false);
                    break;
                default: break;
            }
        }
    }

    ScriptWorkCounts counts;

private:
    void Add(const Script& script, bool main) {
        counts.bytes += script.bytes;
        counts.actions += script.actions;
        if (main) {
            counts.mainBytes += script.bytes;
            counts.mainActions += script.actions;
        }
        // The largest script is the one with the most actions, and a tie goes to the one with more
        // bytes.
        if (script.actions > counts.largestActions ||
            (script.actions == counts.largestActions && script.bytes > counts.largestBytes)) {
            counts.largestActions = script.actions;
            counts.largestBytes = script.bytes;
        }
    }

    MovieView& view_;
    ActionCount how_;
};

// Takes whichever rate gives more: 100 bytes of 20 actions make max(28 * 20, 3 * 100) = 560 line
// bytes.
uint64_t LineBytes(uint64_t bytes, uint64_t actions) {
    return std::max(kLineBytesPerAction * actions, kLineBytesPerScriptByte * bytes);
}

uint64_t LayerBytes(uint64_t bytes, uint64_t actions) {
    return std::max(kLayerBytesPerAction * actions, kLayerBytesPerScriptByte * bytes);
}

}  // namespace

ScriptWorkCounts CountScriptWork(std::FILE* in, uint64_t firstTag, uint64_t swfSize, ActionCount how) {
    const off_t start = ftello(in);
    StreamView view(in);
    if (!view) {
        ScriptWorkCounts failed;
        failed.readFailed = true;
        return failed;
    }
    ScriptCounter counter(*view, how);
    counter.Walk(firstTag, swfSize, true);
    if (start < 0 || fseeko(in, start, SEEK_SET) != 0) counter.counts.readFailed = true;
    return counter.counts;
}

uint64_t ScriptWorkBytes(const ScriptWorkCounts& counts) {
    // The peak is either the largest script's records and lines beside every layer, or the main
    // layer twice. For example, all scripts at 1000 bytes and 300 actions give 3000 layer bytes,
    // and the largest script at 100 bytes and 20 actions gives 880. Main at 600 bytes and 200
    // actions gives 4000, which wins.
    const uint64_t scratch =
        kRecordBytesPerAction * counts.largestActions + LineBytes(counts.largestBytes, counts.largestActions);
    const uint64_t layers = LayerBytes(counts.bytes, counts.actions);
    const uint64_t joined = 2 * LayerBytes(counts.mainBytes, counts.mainActions);
    return std::max(scratch + layers, joined);
}

}  // namespace tarq
