// Measures the mask pass in file mode on two main timelines: 20,000 placements over 2,000
// depths with 200 masks, 50 of them nested (to stay under 1 s), and a movie of mixed depths
// whose fixes lift the depths above them until one would pass 0xFFFF, so the pass gives up at
// its default limit (to stay under 10 s).
// Usage: bench_mask_pass
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void Tag(Bytes& out, uint16_t code, const Bytes& body) {
    const auto word = static_cast<uint16_t>((code << 6) | 0x3F);
    out.push_back(static_cast<uint8_t>(word));
    out.push_back(static_cast<uint8_t>(word >> 8));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
}

// PlaceObject2 with a character, or a move with a matrix translating by x; an optional clip.
void Place(Bytes& out, uint16_t depth, bool move, uint16_t id, int clip) {
    uint8_t flags = move ? 0x01 | 0x04 : 0x02;
    if (clip > 0) flags |= 0x40;
    Bytes body = {flags, static_cast<uint8_t>(depth), static_cast<uint8_t>(depth >> 8)};
    if (move) {
        body.push_back(0x00);  // a MATRIX without scale, rotation or translation
    } else {
        body.push_back(static_cast<uint8_t>(id));
        body.push_back(static_cast<uint8_t>(id >> 8));
    }
    if (clip > 0) {
        body.push_back(static_cast<uint8_t>(clip));
        body.push_back(static_cast<uint8_t>(clip >> 8));
    }
    Tag(out, 26, body);
}

Bytes Movie(const Bytes& tags) {
    Bytes m = {'F', 'W', 'S', 6, 0, 0, 0, 0, 0x00, 0x00, 0x0C, 0x01, 0x00};
    m.insert(m.end(), tags.begin(), tags.end());
    m.push_back(0x00);
    m.push_back(0x00);
    const auto size = static_cast<uint32_t>(m.size());
    for (int i = 0; i < 4; ++i) m[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    return m;
}

// 2,000 depths placed in frame 1 and moved in frames 2 to 10: 20,000 placements. Every tenth
// depth is a mask over the next five; every fourth of those reaches over the next mask.
Bytes MaskedTimeline() {
    Bytes tags;
    int masks = 0, nested = 0;
    for (uint16_t d = 1; d <= 2000; ++d) {
        int clip = 0;
        if (d % 10 == 1) {
            ++masks;
            clip = d + 5;
            if ((d / 10) % 4 == 0 && d + 10 <= 2000) {
                clip = d + 12;
                ++nested;
            }
        }
        Place(tags, d, false, d, clip);
    }
    for (int f = 2; f <= 10; ++f) {
        Tag(tags, 1, {});
        for (uint16_t d = 1; d <= 2000; ++d) Place(tags, d, true, 0, 0);
    }
    Tag(tags, 1, {});
    std::printf("masked timeline: %d masks, %d reaching over the next\n", masks, nested);
    return Movie(tags);
}

// 20,000 mixed depths (even depths: a mask over the next depth in frame 1, a plain object
// from frame 2) between plain ones: every fix lifts the depths above by 2, until one would
// pass 0xFFFF after some 12,800 fixes.
Bytes GiveUpTimeline() {
    Bytes tags;
    const uint16_t n = 40000;
    for (uint16_t d = 1; d <= n; ++d) Place(tags, d, false, d, d % 2 == 0 ? d + 1 : 0);
    Tag(tags, 1, {});
    for (uint16_t d = 2; d <= n; d += 2) {
        Tag(tags, 28, {static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8)});
        Place(tags, d, false, d, 0);
    }
    Tag(tags, 1, {});
    return Movie(tags);
}

// 25,000 depths, each a mask over the next in frame 1 and a plain object from frame 2: each
// nested mask is resolved, then the mixed depths are split; some 50,000 fixes.
Bytes NestedChainTimeline() {
    Bytes tags;
    const uint16_t n = 25000;
    for (uint16_t d = 1; d <= n; ++d) Place(tags, d, false, d, d + 1);
    Tag(tags, 1, {});
    for (uint16_t d = 1; d <= n; ++d) {
        Tag(tags, 28, {static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8)});
        Place(tags, d, false, d, 0);
    }
    Tag(tags, 1, {});
    return Movie(tags);
}

double Run(const char* name, const Bytes& movie) {
    tarq::ScriptedPlatform platform;
    tarq::CConverterDlg dlg{platform};
    dlg.m_bOptionTimeline = 1;
    std::FILE* f = std::tmpfile();
    std::fwrite(movie.data(), 1, movie.size(), f);
    std::fseek(f, 13, SEEK_SET);
    dlg.m_fpSwf = f;
    dlg.m_nSwfSize = static_cast<uint32_t>(movie.size());
    const auto start = Clock::now();
    const tarq::TagStatus status = dlg.OptimizeMaskLayers();
    const double seconds = Seconds(start);
    std::rewind(f);
    Bytes after(movie.size());
    const size_t read = std::fread(after.data(), 1, after.size(), f);
    std::fclose(f);
    dlg.m_fpSwf = nullptr;
    std::printf("%-16s %8zu bytes  %.3f s  %s, %s, %zu scheduled ends%s\n", name, movie.size(), seconds,
                status ? "ok" : status.cause.c_str(), read == movie.size() && after != movie ? "rewritten" : "unchanged",
                dlg.m_pMaskRows.size(), dlg.m_strMessages.empty() ? "" : ", gave up");
    return seconds;
}

}  // namespace

int main() {
    const double masked = Run("masked timeline", MaskedTimeline());
    const double gaveUp = Run("give-up timeline", GiveUpTimeline());
    Run("nested chain", NestedChainTimeline());
    std::printf("limits: masked %s 1 s, give-up %s 10 s\n", masked < 1 ? "under" : "OVER", gaveUp < 10 ? "under" : "OVER");
    return masked < 1 && gaveUp < 10 ? 0 : 1;
}
