// Movies of the conversion-speed families, made byte by byte so that the benchmark needs
// nothing but the core: a "mixed" movie (about 61 % shape bytes, 37 % frame scripts, the rest
// timeline), one frame of masked pairs, one script of nested ifs, one shape of many style sets,
// many small sprites, many buttons, and a "shapes" mix (curved shapes, placements, labels and
// short scripts).
// The same-bytes test converts small ones of each family too.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarq::speed {

using MovieBytes = std::vector<uint8_t>;

// `prefix` and the number, appended: a text put in front of another trips GCC 12's overlap
// warnings in optimised builds.
inline std::string Numbered(const char* prefix, uint64_t n) {
    std::string s(prefix);
    s += std::to_string(n);
    return s;
}

class BitPacker {
public:
    void Put(uint32_t value, unsigned n) {
        for (unsigned i = n; i-- > 0;) {
            cur_ = static_cast<uint8_t>(cur_ << 1 | ((value >> i) & 1));
            if (++used_ == 8) Flush();
        }
    }
    // Pads the last byte with zero bits and hands the bytes over.
    MovieBytes Take() {
        if (used_) {
            cur_ = static_cast<uint8_t>(cur_ << (8 - used_));
            Flush();
        }
        MovieBytes out = std::move(bytes_);
        bytes_.clear();
        return out;
    }

private:
    void Flush() {
        bytes_.push_back(cur_);
        cur_ = 0;
        used_ = 0;
    }
    MovieBytes bytes_;
    uint8_t cur_ = 0;
    unsigned used_ = 0;
};

inline void PutU16(MovieBytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutU32(MovieBytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void Append(MovieBytes& to, const MovieBytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// Always the long tag header, so that a body's size never changes the header's.
inline void PutTag(MovieBytes& movie, uint16_t code, const MovieBytes& body) {
    PutU16(movie, static_cast<uint32_t>(code) << 6 | 0x3F);
    PutU32(movie, static_cast<uint32_t>(body.size()));
    Append(movie, body);
}
inline void PutShortTag(MovieBytes& movie, uint16_t code, const MovieBytes& body) {
    PutU16(movie, static_cast<uint32_t>(code) << 6 | static_cast<uint32_t>(body.size()));
    Append(movie, body);
}

// Header of an uncompressed movie, 550x400 at 12 fps, the frame count left 1.
inline MovieBytes MovieHead() {
    MovieBytes m = {'F', 'W', 'S', 6, 0, 0, 0, 0};
    BitPacker rect;
    rect.Put(15, 5);
    for (uint32_t v : {0u, 11000u, 0u, 8000u}) rect.Put(v, 15);
    Append(m, rect.Take());
    for (uint8_t b : {0x00, 0x0C, 0x01, 0x00}) m.push_back(b);
    return m;
}

// Ends the movie and stores its length; compressed, the body after the 8-byte header is
// deflated and the signature becomes CWS.
inline MovieBytes FinishMovie(MovieBytes movie, bool compressed) {
    PutShortTag(movie, 1, {});  // ShowFrame
    PutShortTag(movie, 0, {});  // End
    for (int i = 0; i < 4; ++i) movie[4 + i] = static_cast<uint8_t>(movie.size() >> (8 * i));
    if (!compressed) return movie;
    uLongf packedSize = compressBound(static_cast<uLong>(movie.size() - 8));
    MovieBytes out(8 + packedSize);
    if (compress2(out.data() + 8, &packedSize, movie.data() + 8, static_cast<uLong>(movie.size() - 8), 6) != Z_OK) {
        return {};
    }
    out.resize(8 + packedSize);
    for (int i = 0; i < 8; ++i) out[i] = movie[i];
    out[0] = 'C';
    return out;
}

inline MovieBytes RectOf(uint32_t w, uint32_t h) {
    BitPacker r;
    r.Put(16, 5);
    for (uint32_t v : {0u, w, 0u, h}) r.Put(v, 16);
    return r.Take();
}

// A DefineShape of one red fill drawn as `edges` straight steps around a square.
inline MovieBytes SquaresShape(uint16_t id, unsigned edges) {
    MovieBytes body;
    PutU16(body, id);
    Append(body, RectOf(2000, 2000));
    for (uint8_t b : {1, 0x00, 0xFF, 0x00, 0x00, 0}) body.push_back(b);  // one solid fill, no lines
    BitPacker rec;
    rec.Put(1, 4);
    rec.Put(0, 4);
    rec.Put(0b001001, 6);  // fill 1 and move to
    rec.Put(2, 5);
    rec.Put(0, 2);
    rec.Put(0, 2);
    rec.Put(1, 1);
    static const int kSteps[4][2] = {{100, 0}, {0, 100}, {-100, 0}, {0, -100}};
    for (unsigned i = 0; i < edges; ++i) {
        rec.Put(0b11, 2);
        rec.Put(10 - 2, 4);
        rec.Put(1, 1);
        rec.Put(static_cast<uint32_t>(kSteps[i % 4][0]) & 0x3FF, 10);
        rec.Put(static_cast<uint32_t>(kSteps[i % 4][1]) & 0x3FF, 10);
    }
    rec.Put(0, 6);
    Append(body, rec.Take());
    return body;
}

// A DefineShape3 of about `bytes` bytes: one RGBA fill and one line, drawn as general lines,
// curves, vertical and horizontal lines in turn, of three sizes (each pair form of the document),
// with the fills swapped every 64 edges.
inline MovieBytes CurvesShape3(uint16_t id, size_t bytes) {
    MovieBytes body;
    PutU16(body, id);
    Append(body, RectOf(4000, 4000));
    for (uint8_t b : {1, 0x00, 0x20, 0x40, 0xC0, 0xFF}) body.push_back(b);        // one solid RGBA fill
    for (uint8_t b : {1, 40, 0, 0x00, 0x00, 0x00, 0xFF}) body.push_back(b);       // one line, 2 px black
    body.push_back(0x21);  // two fill bits, one line bit
    constexpr unsigned kBits = 12;  // every delta field
    BitPacker rec;
    size_t bits = 8 * body.size();
    auto put = [&](uint32_t value, unsigned n) {
        rec.Put(value, n);
        bits += n;
    };
    put(0, 1);
    put(0b01101, 5);  // line, fill 1 and move to
    put(12, 5);
    put(1000, 12);
    put(1000, 12);
    put(1, 2);
    put(1, 1);
    static const int32_t kSizes[3] = {90, 900, 1900};  // below 128, 16384 and past 1024 twips doubled
    uint32_t state = id * 2654435761u;
    for (unsigned i = 0; bits / 8 < bytes; ++i) {
        if (i % 64 == 63) {
            put(0, 1);
            put(0b00110, 5);  // fill 0 and fill 1
            put(i / 64 % 2, 2);
            put(1 - i / 64 % 2, 2);
        }
        auto delta = [&] {
            state = state * 1664525u + 1013904223u;
            const int32_t size = kSizes[(i / 4) % 3];
            return static_cast<uint32_t>(static_cast<int32_t>(state >> 8) % (2 * size + 1) - size) & 0xFFF;
        };
        switch (i % 4) {
            case 0:  // general line
                put(0b11, 2);
                put(kBits - 2, 4);
                put(1, 1);
                put(delta(), kBits);
                put(delta(), kBits);
                break;
            case 1:  // curve
                put(0b10, 2);
                put(kBits - 2, 4);
                for (int k = 0; k < 4; ++k) put(delta(), kBits);
                break;
            default:  // vertical, then horizontal
                put(0b11, 2);
                put(kBits - 2, 4);
                put(0, 1);
                put(i % 4 == 2 ? 1 : 0, 1);
                put(delta(), kBits);
                break;
        }
    }
    put(0, 6);
    Append(body, rec.Take());
    return body;
}

// --- Script pieces ---------------------------------------------------------------------------
inline void PushString(MovieBytes& code, const std::string& s) {
    code.push_back(0x96);
    PutU16(code, static_cast<uint32_t>(s.size() + 2));
    code.push_back(0);
    code.insert(code.end(), s.begin(), s.end());
    code.push_back(0);
}
inline void PushInt(MovieBytes& code, uint32_t v) {
    code.push_back(0x96);
    PutU16(code, 5);
    code.push_back(7);
    PutU32(code, v);
}
// name = value;
inline void Assign(MovieBytes& code, const std::string& name, uint32_t value) {
    PushString(code, name);
    PushInt(code, value);
    code.push_back(0x1D);
}
// if (name) { ...`skip` bytes... }
inline void IfSet(MovieBytes& code, const std::string& name, size_t skip) {
    PushString(code, name);
    code.push_back(0x1C);  // GetVariable
    code.push_back(0x12);  // Not
    code.push_back(0x9D);
    PutU16(code, 2);
    PutU16(code, static_cast<uint32_t>(skip));
}

// A frame script of about `bytes` bytes: assignments, every tenth inside an if.
inline MovieBytes MixedScript(uint32_t seed, size_t bytes) {
    MovieBytes code;
    for (uint32_t i = 0; code.size() < bytes; ++i) {
        const std::string name = Numbered("v", (seed + i) % 1000);
        if (i % 10 == 9) {
            MovieBytes inner;
            Assign(inner, name, i);
            IfSet(code, Numbered("flag", i % 7), inner.size());
            Append(code, inner);
        } else {
            Assign(code, name, seed + i);
        }
    }
    code.push_back(0);
    return code;
}

// PlaceObject2 of `id` at `depth`, replacing what is there when `move`, masking up to
// `clipDepth` when not 0.
inline MovieBytes PlaceBody(uint16_t depth, uint16_t id, bool move, uint16_t clipDepth) {
    MovieBytes body;
    body.push_back(static_cast<uint8_t>(0x02 | 0x04 | (move ? 0x01 : 0) | (clipDepth ? 0x40 : 0)));
    PutU16(body, depth);
    PutU16(body, id);
    body.push_back(0x00);  // identity matrix
    if (clipDepth) PutU16(body, clipDepth);
    return body;
}

// --- Families --------------------------------------------------------------------------------
// Frames of a new shape (about 6 KB), a frame script (about 3.7 KB) and its placement, until
// the movie reaches `target` bytes.
inline MovieBytes MixedMovie(size_t target, bool compressed) {
    MovieBytes movie = MovieHead();
    for (uint32_t n = 0; movie.size() < target && n < 60000; ++n) {
        const uint16_t id = static_cast<uint16_t>(n + 1);
        PutTag(movie, 2, SquaresShape(id, 1900));
        PutTag(movie, 12, MixedScript(n, 3650));
        const uint16_t depth = static_cast<uint16_t>(1 + n % 40);
        PutTag(movie, 26, PlaceBody(depth, id, n >= 40, 0));
        PutShortTag(movie, 1, {});
    }
    return FinishMovie(std::move(movie), compressed);
}

// Frames of a new DefineShape3 (about 3 KB), five placements of it and of the shapes before,
// a frame script (about 1.3 KB) and a label every tenth frame, until the movie reaches `target`
// bytes.
inline MovieBytes ShapesMixMovie(size_t target) {
    MovieBytes movie = MovieHead();
    for (uint32_t n = 0; movie.size() < target && n < 60000; ++n) {
        const uint16_t id = static_cast<uint16_t>(n + 1);
        PutTag(movie, 32, CurvesShape3(id, 3000));
        for (uint32_t k = 0; k < 5; ++k) {
            const uint32_t placed = 5 * n + k;
            const uint16_t depth = static_cast<uint16_t>(1 + placed % 50);
            PutTag(movie, 26, PlaceBody(depth, static_cast<uint16_t>(id - k % (n + 1)), placed >= 50, 0));
        }
        if (n % 10 == 0) {
            const std::string label = Numbered("scene_", n);
            PutTag(movie, 43, MovieBytes(label.c_str(), label.c_str() + label.size() + 1));
        }
        PutTag(movie, 12, MixedScript(n, 1300));
        PutShortTag(movie, 1, {});
    }
    return FinishMovie(std::move(movie), false);
}

// One frame of `masks` masks, each over the one shape just above it.
inline MovieBytes MaskMovie(unsigned masks) {
    MovieBytes movie = MovieHead();
    PutTag(movie, 2, SquaresShape(1, 4));
    for (unsigned k = 0; k < masks; ++k) {
        const uint16_t depth = static_cast<uint16_t>(2 * k + 1);
        PutTag(movie, 26, PlaceBody(depth, 1, false, static_cast<uint16_t>(depth + 1)));
        PutTag(movie, 26, PlaceBody(static_cast<uint16_t>(depth + 1), 1, false, 0));
    }
    return FinishMovie(std::move(movie), false);
}

// One frame script of `depth` ifs, each inside the one before, each followed by an assignment.
inline MovieBytes NestedIfsMovie(unsigned depth) {
    MovieBytes block;
    Assign(block, "inner", 1);
    for (unsigned k = 0; k < depth; ++k) {
        MovieBytes after;
        Assign(after, Numbered("a", k), k);
        MovieBytes outer;
        IfSet(outer, Numbered("c", k), block.size() + after.size());
        Append(outer, block);
        Append(outer, after);
        block = std::move(outer);
    }
    block.push_back(0);
    MovieBytes movie = MovieHead();
    PutTag(movie, 12, block);
    return FinishMovie(std::move(movie), false);
}

// One frame script of about `bytes` bytes (the mixed movie's script, grown).
inline MovieBytes ScriptMovie(size_t bytes) {
    MovieBytes movie = MovieHead();
    PutTag(movie, 12, MixedScript(0, bytes));
    return FinishMovie(std::move(movie), false);
}

// One DefineShape2 of `sets` style sets, each a new fill drawn as a small square.
inline MovieBytes StyleSetsMovie(unsigned sets) {
    MovieBytes body;
    PutU16(body, 1);
    Append(body, RectOf(2000, 2000));
    body.push_back(0);  // no fills
    body.push_back(0);  // no lines
    MovieBytes records;
    records.push_back(0x00);  // no fill or line bits until the first new set
    // Each set: a style change with new styles (one fill) and a move, the byte-aligned style
    // arrays, a change to fill 1, then four edges.
    BitPacker bits;
    static const int kSteps[4][2] = {{50, 0}, {0, 50}, {-50, 0}, {0, -50}};
    for (unsigned s = 0; s < sets; ++s) {
        bits.Put(0, 1);
        bits.Put(0b10001, 5);
        bits.Put(9, 5);
        bits.Put(static_cast<uint32_t>(s % 16) * 10, 9);
        bits.Put(0, 9);
        Append(records, bits.Take());
        const uint8_t styles[] = {1, 0x00, static_cast<uint8_t>(s), 0x80, 0x00, 0};  // one solid fill, no lines
        records.insert(records.end(), styles, styles + sizeof styles);
        records.push_back(0x10);  // one fill bit, no line bits
        bits.Put(0, 1);
        bits.Put(0b00100, 5);
        bits.Put(1, 1);
        for (const auto& step : kSteps) {
            bits.Put(0b11, 2);
            bits.Put(8 - 2, 4);
            bits.Put(1, 1);
            bits.Put(static_cast<uint32_t>(step[0]) & 0xFF, 8);
            bits.Put(static_cast<uint32_t>(step[1]) & 0xFF, 8);
        }
    }
    bits.Put(0, 6);  // end of shape
    Append(records, bits.Take());
    Append(body, records);
    MovieBytes movie = MovieHead();
    PutTag(movie, 22, body);
    PutTag(movie, 26, PlaceBody(1, 1, false, 0));
    return FinishMovie(std::move(movie), false);
}

// `sprites` sprites of 20 frames, each frame a move of one shape and a small frame script, so
// that the sprite's page and its action layer are patched in every frame.
inline MovieBytes SpritesMovie(unsigned sprites) {
    MovieBytes movie = MovieHead();
    PutTag(movie, 2, SquaresShape(1, 4));
    for (unsigned k = 0; k < sprites; ++k) {
        MovieBytes sprite;
        PutU16(sprite, 2 + k);
        PutU16(sprite, 20);
        for (uint16_t f = 0; f < 20; ++f) {
            PutTag(sprite, 26, PlaceBody(1, 1, f > 0, 0));
            MovieBytes code;
            Assign(code, Numbered("s", f), k);
            code.push_back(0);
            PutTag(sprite, 12, code);
            PutShortTag(sprite, 1, {});
        }
        PutShortTag(sprite, 0, {});
        PutTag(movie, 39, sprite);
    }
    return FinishMovie(std::move(movie), false);
}

// `buttons` DefineButton2 buttons of one shape, each moved somewhere else (no two pages are
// alike) and with a release handler.
inline MovieBytes ButtonsMovie(unsigned buttons) {
    MovieBytes movie = MovieHead();
    PutTag(movie, 2, SquaresShape(1, 4));
    for (unsigned k = 0; k < buttons; ++k) {
        MovieBytes records;
        for (uint8_t states : {0x07, 0x08}) {
            records.push_back(states);
            PutU16(records, 1);
            PutU16(records, states == 0x07 ? 1 : 2);
            BitPacker matrix;  // a translation only, 16-bit fields
            matrix.Put(0, 2);
            matrix.Put(16, 5);
            matrix.Put(k % 30000, 16);
            matrix.Put(k / 30000, 16);
            Append(records, matrix.Take());
            records.push_back(0x00);  // colour transform without terms
        }
        records.push_back(0x00);  // end of the records
        MovieBytes button;
        PutU16(button, 2 + k);
        button.push_back(0x00);
        PutU16(button, static_cast<uint32_t>(2 + records.size()));
        Append(button, records);
        PutU16(button, 0);       // the last handler
        PutU16(button, 0x0008);  // release
        Assign(button, Numbered("b", k), k);
        button.push_back(0);
        PutTag(movie, 34, button);
    }
    return FinishMovie(std::move(movie), false);
}

}  // namespace tarq::speed
