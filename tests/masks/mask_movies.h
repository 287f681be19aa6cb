// Movies and sprite bodies for the mask pass: placements built tag by tag with the SWF builder,
// the pass run in file mode over a work file or in buffer mode over a sprite body, and the
// rewritten bytes compared with what the builder makes of the expected tags.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "support/swf_builder.h"

namespace tarq::test {

inline Tag Put(uint16_t depth, uint16_t id, std::optional<uint16_t> clip = std::nullopt) {
    PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.clipDepth = clip;
    return PlaceObject2Tag(p);
}

inline Matrix Shifted(int32_t x) {
    Matrix m;
    m.translateX = x;
    return m;
}

// A move (PlaceFlagMove); with an id it replaces the character.
inline Tag Moved(uint16_t depth, std::optional<uint16_t> id = std::nullopt, std::optional<uint16_t> clip = std::nullopt,
                 std::optional<Matrix> matrix = std::nullopt) {
    PlaceObject2 p;
    p.depth = depth;
    p.move = true;
    p.characterId = id;
    p.clipDepth = clip;
    p.matrix = matrix;
    return PlaceObject2Tag(p);
}

// The tag as the pass leaves a dropped move: the high header byte 0xFF, codes 1020 to 1023.
inline Tag Dropped(Tag t) {
    t.code = static_cast<uint16_t>(1020 | (t.code & 3));
    return t;
}

inline std::vector<Tag> Frames(size_t n) { return std::vector<Tag>(n, ShowFrameTag()); }

inline std::vector<Tag> Join(std::initializer_list<std::vector<Tag>> parts) {
    std::vector<Tag> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes MovieOf(const std::vector<Tag>& tags) {
    SwfBuilder b;
    for (const Tag& t : tags) b.Add(t);
    return b.Build();
}

// A DefineSprite body: id, frame count, the tags as given.
inline Bytes SpriteBodyOf(const std::vector<Tag>& tags, uint16_t id = 77) {
    ByteWriter w;
    w.U16(id);
    w.U16(1);
    for (const Tag& t : tags) w.Append(EncodeTag(t));
    return w.bytes();
}

// Offset of the first tag of a movie the builder made (uncompressed).
inline size_t FirstTagOffset(const Bytes& movie) {
    const unsigned nBits = movie.at(8) >> 3;
    return 8 + (5 + 4 * nBits + 7) / 8 + 4;
}

inline Bytes ReadBytes(const std::string& path) {
    Bytes out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
        std::fclose(f);
    }
    return out;
}

struct FileModeRun {
    TagStatus status;
    Bytes after;
    long position = -1;  // where the pass left the file
    long start = -1;     // where it found it
};

// Runs the pass over the movie as the driver does: the work file open "rb+" at its first tag.
inline FileModeRun RunFileMode(CConverterDlg& dlg, const Bytes& movie, const std::string& path) {
    FileModeRun run;
    EXPECT_TRUE(WriteFileBytes(path, movie));
    dlg.m_fpSwf = std::fopen(path.c_str(), "rb+");
    EXPECT_NE(dlg.m_fpSwf, nullptr);
    if (!dlg.m_fpSwf) return run;
    dlg.m_nSwfSize = static_cast<uint32_t>(movie.size());
    run.start = static_cast<long>(FirstTagOffset(movie));
    std::fseek(dlg.m_fpSwf, run.start, SEEK_SET);
    run.status = dlg.OptimizeMaskLayers();
    run.position = std::ftell(dlg.m_fpSwf);
    std::fclose(dlg.m_fpSwf);
    dlg.m_fpSwf = nullptr;
    run.after = ReadBytes(path);
    return run;
}

inline std::string EndsText(const std::vector<ScheduledEnd>& ends) {
    std::string s;
    for (const ScheduledEnd& e : ends) {
        s += "{";
        s += std::to_string(e.frame);
        s += ", ";
        s += std::to_string(e.depth);
        s += ", moved to ";
        s += std::to_string(e.wMovedTo);
        if (e.bGoesOnAtOnce) s += " at once";
        if (e.wClipDepth != 0) s += " clipping " + std::to_string(e.wClipDepth);
        s += "} ";
    }
    return s;
}

// The worked examples of nested and narrowing masks, without the shapes they place.
namespace mask_movies {

// A mask at depth 1 clipping 6 and one at depth 3 clipping 5, showing together.
inline std::vector<Tag> Nested(uint16_t innerClip = 5) {
    return {Put(1, 1, 6), Put(2, 2), Put(3, 3, innerClip), Put(4, 4), Put(5, 5), Put(6, 6), ShowFrameTag(), EndTag()};
}

// A mask at depth 1 clips to 5, from frame 10 only to 3; depth 4 holds a placement from frame 1
// and a move (or a replacing move with `replaceId`) from frame 10; depth 6 lies above.
inline std::vector<Tag> Narrowing(bool rewritten, std::optional<uint16_t> replaceId = std::nullopt) {
    const uint16_t moved = rewritten ? 9 : 4;
    return Join({{Put(1, 1, 5), Put(4, 2), Put(rewritten ? 11 : 6, 3)},
                 Frames(9),
                 {Moved(1, std::nullopt, rewritten ? 5 : 3), Moved(moved, replaceId, std::nullopt, Shifted(400)),
                  ShowFrameTag(), EndTag()}});
}

}  // namespace mask_movies

}  // namespace tarq::test
