// Measures the main timeline's placement handlers and the timeline writer on two large
// timelines: one frame placing 65,535 depths, and 100,000 placements over 20,000 frames of
// characters drawn from a library of 20,000 items.
// Usage: bench_main_timeline
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Drives the main timeline handlers directly with hand-built tag bodies, without parsing a movie.
class Timeline {
public:
    explicit Timeline(uint32_t items) {
        // Ids 1 to items are registered as graphics so every id that Place uses names a library
        // item.
        for (uint32_t i = 0; i < items; ++i) dlg.AddLibraryItem(static_cast<uint16_t>(i + 1), tarq::LibraryItemKind::Graphic);
        dlg.m_bOptionTimeline = 1;
        dlg.m_fpMainPage = std::tmpfile();
        dlg.m_fpSwf = std::tmpfile();
        // The page file receives its opening before BeginMainTimeline is called.
        dlg.m_pageRecords.WriteTimelinePageOpening(dlg.m_fpMainPage);
        dlg.BeginMainTimeline();
    }
    ~Timeline() {
        std::fclose(dlg.m_fpMainPage);
        std::fclose(dlg.m_fpSwf);
    }

    void Place(uint16_t depth, uint16_t id, bool move) {
        // Flags 0x02 mark a character, plus 0x01 for a move; depth and id follow low byte first,
        // so depth 300 with id 1 gives {0x02, 0x2C, 0x01, 0x01, 0x00}.
        const uint8_t body[5] = {static_cast<uint8_t>(0x02 | (move ? 0x01 : 0)), static_cast<uint8_t>(depth),
                                 static_cast<uint8_t>(depth >> 8), static_cast<uint8_t>(id),
                                 static_cast<uint8_t>(id >> 8)};
        tarq::TagContext tag;
        tag.code = tarq::tag::kPlaceObject2;
        tag.length = sizeof body;
        tag.body = tarq::BodyReader(std::span<const uint8_t>(body, sizeof body));
        Check(dlg.HandlePlaceObject2(tag));
    }
    // A ShowFrame; the last one is followed by End and writes the timeline.
    void ShowFrame(bool last) {
        // The two bytes are the header of the tag after this ShowFrame: another ShowFrame (0x40,
        // 0x00), or End (0x00, 0x00) for the last one.
        const uint8_t next[2] = {static_cast<uint8_t>(last ? 0x00 : 0x40), 0x00};
        std::rewind(dlg.m_fpSwf);
        std::fwrite(next, 1, 2, dlg.m_fpSwf);
        std::rewind(dlg.m_fpSwf);
        // The file is rewound before and after the write, and its size is set to 2, so the handler
        // reads only these two bytes from the start.
        dlg.m_nSwfSize = 2;
        tarq::TagContext tag;
        tag.code = tarq::tag::kShowFrame;
        Check(dlg.HandleEndOrShowFrame(tag));
    }
    // The page file is only appended to, so its position is the number of bytes written so far.
    long PageSize() { return std::ftell(dlg.m_fpMainPage); }
    // A timing of a failed handler would measure nothing: the run says so and fails.
    void Check(const tarq::TagStatus& status) {
        if (status) return;
        std::fprintf(stderr, "bench_main_timeline: %s\n", status.cause.c_str());
        failed = true;
    }
    bool failed = false;

    // platform is declared before dlg, so it is constructed before the dialog that is built from
    // it and destroyed after it.
    tarq::ScriptedPlatform platform;
    tarq::CConverterDlg dlg{platform};
};

}  // namespace

int main() {
    {
        Timeline t(1);
        auto start = Clock::now();
        // The loop variable is 32 bits, so it can reach 0xFFFF and stop; a 16-bit counter would
        // wrap back to 0.
        for (uint32_t d = 1; d <= 0xFFFF; ++d) t.Place(static_cast<uint16_t>(d), 1, false);
        const double placing = Seconds(start);
        start = Clock::now();
        t.ShowFrame(true);
        const double writing = Seconds(start);
        std::printf("65,535 depths: placing %.3f s, writing %.3f s, page %ld bytes\n", placing, writing, t.PageSize());
        if (t.failed) return 1;
    }
    {
        constexpr uint32_t kItems = 20000, kFrames = 20000, kPerFrame = 5;
        Timeline t(kItems);
        uint32_t n = 0;
        auto start = Clock::now();
        for (uint32_t f = 0; f < kFrames; ++f) {
            for (uint16_t d = 1; d <= kPerFrame; ++d) {
                // Stepping by 7919 modulo 20,000 scatters ids over the library: n = 1 gives 7,920
                // and n = 3 gives 3,758; after frame 0 each placement is a move.
                t.Place(d, static_cast<uint16_t>(n++ * 7919 % kItems + 1), f > 0);
            }
            // The last ShowFrame is left out of the loop so it falls into the separately timed
            // writing step.
            if (f + 1 < kFrames) t.ShowFrame(false);
        }
        const double placing = Seconds(start);
        start = Clock::now();
        t.ShowFrame(true);
        const double writing = Seconds(start);
        std::printf("%u placements over %u frames (%u items): placing %.3f s, writing %.3f s, page %ld bytes\n", n,
                    kFrames, kItems, placing, writing, t.PageSize());
        if (t.failed) return 1;
    }
    return 0;
}
