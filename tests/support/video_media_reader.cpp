/*
 * Checks the byte layouts a converted video stream must have, and builds SWF video tags for tests.
 * ReadVideoMedia and ReadFlv walk a buffer with fixed-offset readers and fill their result
 * structs. They stop at the first difference, with a message in error and ok left false.
 * CheckLayout takes the media header as data: Fixed values plus ranges that must be zero. The tag
 * builders pack little-endian 16-bit fields into a body handed to RawTag.
 */
#include "support/video_media_reader.h"

#include <fstream>
#include <iterator>

namespace tarq::test {

namespace {

uint32_t Le32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// Big-endian readers for the FLV fields. Be32 places the first byte above the next three.
uint32_t Be24(const Bytes& b, size_t at) { return (b[at] << 16) | (b[at + 1] << 8) | b[at + 2]; }
uint32_t Be32(const Bytes& b, size_t at) { return (static_cast<uint32_t>(b[at]) << 24) | Be24(b, at + 1); }

// Offsets of a layout that must be zero: [from, to).
bool ZeroRange(const Bytes& b, size_t from, size_t to) {
    // Fails at the first nonzero byte, and an empty range passes.
    for (size_t i = from; i < to; ++i)
        if (b[i] != 0) return false;
    return true;
}

// One value the layout fixes at an offset. A width of 1 compares the byte, and any other width
// compares the little-endian 32-bit word at that offset.
struct Fixed {
    size_t at;
    uint32_t value;
    int width;  // 1 or 4
};

// Returns a message for the first fixed value that differs, then for the first range that is not
// all zero, in list order. It returns an empty string when all match, and the caller keeps every
// offset inside b.
std::string CheckLayout(const Bytes& b, const std::vector<Fixed>& fixed, const std::vector<std::pair<size_t, size_t>>& zeros) {
    for (const Fixed& f : fixed) {
        const uint32_t v = f.width == 1 ? b[f.at] : Le32(b, f.at);
        if (v != f.value) return "offset " + std::to_string(f.at) + " holds " + std::to_string(v);
    }
    for (const auto& [from, to] : zeros) {
        if (!ZeroRange(b, from, to)) return "bytes " + std::to_string(from) + " to " + std::to_string(to) + " are not 0";
    }
    return "";
}

// The little-endian bytes of a 16-bit value, low byte first.
Bytes Le16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

}  // namespace

VideoMediaRead ReadVideoMedia(const Bytes& m) {
    VideoMediaRead r;
    auto fail = [&](std::string why) {
        r.error = std::move(why);
        return r;
    };
    // Both forms need at least 80 bytes, so the offsets below 80 can be read before any other size
    // check.
    if (m.size() < 80) return fail("shorter than the header");
    // A first word of 2 marks the empty form: exactly 89 bytes, with no index and no data, only
    // the fixed values, the zero runs, and the width and height at 29 and 33.
    if (Le32(m, 0) == 2) {
        if (m.size() != 89) return fail("empty form of " + std::to_string(m.size()) + " bytes");
        r.error = CheckLayout(m, {{28, 0, 1}, {45, 1, 4}, {49, 1, 1}, {50, 1, 1}, {55, 0x4B, 1}, {64, 0x183FF000, 4}},
                              {{4, 28}, {37, 45}, {51, 55}, {56, 64}, {68, 89}});
        if (!r.error.empty()) return r;
        r.empty = true;
        r.width = Le32(m, 29);
        r.height = Le32(m, 33);
        r.ok = true;
        return r;
    }
    r.error = CheckLayout(m,
                          {{0, 0x202, 4}, {20, 0, 1}, {21, 0x10, 4}, {25, 1, 4}, {49, 1, 1}, {50, 1, 1}, {55, 0x4B, 1},
                           {64, 0x183FF000, 4}, {68, 0, 4}, {75, 1, 1}, {76, 0, 4}},
                          {{4, 20}, {37, 49}, {51, 55}, {56, 64}, {72, 75}});
    if (!r.error.empty()) return r;
    // Width and height sit in bytes 29 to 36, which neither list checks.
    r.width = Le32(m, 29);
    r.height = Le32(m, 33);
    // The index begins right after the 80-byte header, with one 17-byte row per entry: the size, a
    // fixed 1, the kind, the more flag, then the end offset.
    size_t at = 80;
    for (;;) {
        if (at + 17 > m.size()) return fail("the index runs past the stream");
        VideoIndexRow e{Le32(m, at), Le32(m, at + 8), m[at + 12], Le32(m, at + 13)};
        if (Le32(m, at + 4) != 1) return fail("entry " + std::to_string(r.index.size()) + " lacks its 1");
        if (e.more > 1) return fail("entry " + std::to_string(r.index.size()) + " has flag " + std::to_string(e.more));
        r.index.push_back(e);
        at += 17;
        // A more flag of 0 closes the index, and every earlier row carries 1.
        if (e.more == 0) break;
    }
    // The ends must be the running sum of the sizes: sizes of 100 and 50 need ends of 100 and 150.
    // The sum is 64-bit, so it cannot wrap.
    uint64_t end = 0;
    for (size_t i = 0; i < r.index.size(); ++i) {
        end += r.index[i].size;
        if (r.index[i].end != end) return fail("entry " + std::to_string(i) + " ends at " + std::to_string(r.index[i].end));
    }
    // The stream is the header, the index, the data and 9 end bytes, with nothing else: two rows
    // and 150 bytes of data make 80 + 34 + 150 + 9 = 273.
    if (m.size() != at + end + 9) return fail("the stream holds " + std::to_string(m.size()) + " bytes");
    r.data.assign(m.begin() + static_cast<long>(at), m.begin() + static_cast<long>(at + end));
    const Bytes tail(m.end() - 9, m.end());
    if (tail != Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0}) return fail("the end bytes differ");
    r.ok = true;
    return r;
}

FlvRead ReadFlv(const Bytes& f, bool allowScriptTags) {
    FlvRead r;
    auto fail = [&](std::string why) {
        r.error = std::move(why);
        return r;
    };
    if (f.size() < 13) return fail("shorter than the header");
    // The FLV signature, version 1, flags 1, a header size of 9 and a zero first previous-tag
    // size.
    if (f[0] != 'F' || f[1] != 'L' || f[2] != 'V' || f[3] != 1 || f[4] != 1 || Be32(f, 5) != 9 || Be32(f, 9) != 0)
        return fail("the header differs");
    size_t at = 13;
    while (at < f.size()) {
        if (at + 11 > f.size()) return fail("a tag header is cut");
        FlvTagRead t;
        // Script-data tags (type 18) are stepped over by their size plus the header and closing
        // size, with no further checks.
        if (allowScriptTags && f[at] == 18) {
            const uint32_t size = Be24(f, at + 1);
            at += 11 + size + 4;
            continue;
        }
        if (f[at] != 9) return fail("a tag of type " + std::to_string(f[at]));
        t.dataSize = Be24(f, at + 1);
        // The 24-bit timestamp takes the extension byte as its top 8 bits.
        t.timestamp = Be24(f, at + 4) | (static_cast<uint32_t>(f[at + 7]) << 24);
        if (Be24(f, at + 8) != 0) return fail("a stream id is not 0");
        // A tag needs at least its header byte, and its data and closing size must lie inside the
        // file.
        if (t.dataSize == 0 || at + 11 + t.dataSize + 4 > f.size()) return fail("a tag runs past the file");
        t.header = f[at + 11];
        t.payload.assign(f.begin() + static_cast<long>(at + 12), f.begin() + static_cast<long>(at + 11 + t.dataSize));
        t.closingSize = Be32(f, at + 11 + t.dataSize);
        // Each closing size counts the 11-byte tag header plus the data.
        if (t.closingSize != t.dataSize + 11) return fail("a closing size differs");
        r.tags.push_back(std::move(t));
        at += 11 + t.dataSize + 4;
    }
    r.ok = true;
    return r;
}

// A DefineVideoStream body (tag 60): id, frame count, width and height as 16-bit values, then
// flags and codec, one byte each.
Tag DefineVideoStreamTag(uint16_t id, uint16_t frames, uint16_t width, uint16_t height, uint8_t codec, uint8_t flags) {
    Bytes body;
    for (uint16_t v : {id, frames, width, height}) {
        const Bytes b = Le16(v);
        body.insert(body.end(), b.begin(), b.end());
    }
    body.push_back(flags);
    body.push_back(codec);
    return RawTag(60, body);
}

// A VideoFrame body (tag 61): the stream id and the frame number, then the frame data as given.
Tag VideoFrameTag(uint16_t id, uint16_t frame, const Bytes& data) {
    Bytes body = Le16(id);
    const Bytes f = Le16(frame);
    body.insert(body.end(), f.begin(), f.end());
    body.insert(body.end(), data.begin(), data.end());
    return RawTag(61, body);
}

// A path that cannot be opened yields no bytes.
Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tarq::test
