// Measures whole conversions (the placed character is never defined: the sprites are what
// is measured) of sprite-heavy movies: one clip of 20,000 frames with a
// placement change in every frame, and 2,000 small sprites. For the latter each sprite's own
// handling is timed inside the conversion, and the first and the last 200 compared, which shows
// whether the cost per sprite grows with the library; the conversion runs several times and
// each sprite keeps its fastest time, so that one slow moment of a shared machine does not
// count as growth.
// Usage: bench_sprites
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void Tag(Bytes& out, uint16_t code, const Bytes& body) {
    auto u16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    if (body.size() < 0x3F) {
        u16(static_cast<uint32_t>(code << 6 | body.size()));
    } else {
        u16(static_cast<uint32_t>(code << 6 | 0x3F));
        u16(static_cast<uint32_t>(body.size()));
        u16(static_cast<uint32_t>(body.size() >> 16));
    }
    out.insert(out.end(), body.begin(), body.end());
}

Bytes Place(uint16_t depth, uint16_t id, bool move, int32_t x) {
    Bytes b = {static_cast<uint8_t>(move ? 0x05 : 0x06), static_cast<uint8_t>(depth), static_cast<uint8_t>(depth >> 8)};
    if (move) {
        // A matrix of translation only: no scale, no rotation, 16-bit fields, 39 bits in all.
        const uint64_t tx = static_cast<uint32_t>(x) & 0xFFFF;
        const uint64_t bits = ((uint64_t{16} << 32) | (tx << 16)) << 1;
        for (int i = 4; i >= 0; --i) b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    } else {
        b.push_back(static_cast<uint8_t>(id));
        b.push_back(static_cast<uint8_t>(id >> 8));
    }
    return b;
}

Bytes Movie(const Bytes& tags) {
    Bytes body = {0x00, 0x00, 0x0C, 0x01, 0x00};
    body.insert(body.end(), tags.begin(), tags.end());
    Tag(body, 1, {});
    Tag(body, 0, {});
    Bytes out = {'F', 'W', 'S', 6};
    const uint32_t length = static_cast<uint32_t>(body.size() + 8);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(length >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes Sprite(uint16_t id, uint16_t frames, const Bytes& tags) {
    Bytes b;
    b.reserve(4 + tags.size() + 2);
    for (const uint16_t field : {id, frames}) {
        b.push_back(static_cast<uint8_t>(field));
        b.push_back(static_cast<uint8_t>(field >> 8));
    }
    b.insert(b.end(), tags.begin(), tags.end());
    Tag(b, 0, {});
    return b;
}

using SpriteTimes = std::vector<double>;

// Converts `movie`; with `spriteTimes`, each DefineSprite's handling is timed on its own and
// the times appended in the movie's order.
double Convert(const Bytes& movie, const std::string& folder, SpriteTimes* spriteTimes = nullptr) {
    const std::string swf = folder + "/in.swf";
    std::FILE* f = std::fopen(swf.c_str(), "wb");
    if (!f) return -1;
    std::fwrite(movie.data(), 1, movie.size(), f);
    std::fclose(f);
    tarq::ScriptedPlatform platform;
    tarq::CConverterDlg dlg(platform);
    dlg.m_szWorkFolder = folder;
    for (uint8_t* o : {&dlg.m_bOptionTimeline, &dlg.m_bOptionSprites, &dlg.m_bOptionShapes, &dlg.m_bOptionFrameActions,
                       &dlg.m_bOptionObjectActions, &dlg.m_bOptionFrameLabels}) {
        *o = 1;
    }
    if (spriteTimes) {
        dlg.m_tagHandlerOverrides[static_cast<size_t>(tarq::DispatchRow::Sprite)] =
            [spriteTimes](tarq::CConverterDlg& d, tarq::TagContext& tag) {
                const auto began = Clock::now();
                const tarq::TagStatus status = d.HandleSprite(tag);
                spriteTimes->push_back(Seconds(began));
                return status;
            };
    }
    const auto start = Clock::now();
    const tarq::ConvertStatus st = dlg.ConvertSwfToFla(swf, folder + "/out.fla");
    const double s = Seconds(start);
    if (st.outcome != tarq::ConvertOutcome::Converted) std::printf("  not converted: %s\n", st.cause.c_str());
    return s;
}

}  // namespace

int main() {
    char folderName[] = "/tmp/tarq_sprites_bench_XXXXXX";
    if (!mkdtemp(folderName)) return 1;
    const std::string folder = folderName;
    {
        Bytes inner;
        Tag(inner, 26, Place(1, 1, false, 0));
        for (uint32_t f = 0; f < 20000; ++f) {
            Tag(inner, 26, Place(1, 1, true, static_cast<int32_t>(f % 4000)));
            Tag(inner, 1, {});
        }
        Bytes tags;
        Tag(tags, 39, Sprite(2, 20000, inner));
        Tag(tags, 26, Place(1, 2, false, 0));
        std::printf("a clip of 20,000 frames: %.3f s (limit 2 s)\n", Convert(Movie(tags), folder));
    }
    {
        constexpr uint16_t kSprites = 2000;
        Bytes tags;
        for (uint16_t i = 0; i < kSprites; ++i) {
            Bytes inner;
            Tag(inner, 26, Place(1, 1, false, 0));
            Tag(inner, 1, {});
            Tag(tags, 39, Sprite(static_cast<uint16_t>(i + 2), 1, inner));
        }
        constexpr int kRuns = 7;
        constexpr size_t kEnd = 200;
        double fastestWhole = 0;
        SpriteTimes fastest;
        for (int run = 0; run < kRuns; ++run) {
            SpriteTimes times;
            const double whole = Convert(Movie(tags), folder, &times);
            if (times.size() != kSprites) {
                std::printf("  %zu sprites timed, not %u\n", times.size(), unsigned{kSprites});
                std::error_code ec;
                std::filesystem::remove_all(folder, ec);
                return 1;
            }
            fastestWhole = run == 0 ? whole : std::min(fastestWhole, whole);
            if (fastest.empty()) fastest = times;
            for (size_t i = 0; i < times.size(); ++i) fastest[i] = std::min(fastest[i], times[i]);
        }
        double firstPart = 0;
        double lastPart = 0;
        for (size_t i = 0; i < kEnd; ++i) {
            firstPart += fastest[i];
            lastPart += fastest[fastest.size() - kEnd + i];
        }
        std::printf("2,000 sprites: %.3f s (limit 5 s); first 200 %.4f s, last 200 %.4f s, ratio %.2f (at most 2; "
                    "each sprite's fastest of %d runs)\n",
                    fastestWhole, firstPart, lastPart, firstPart > 0 ? lastPart / firstPart : 0.0, kRuns);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
