// The one reader of tag lists: the movie's, read through its view, and a sprite's, held in
// memory. A cursor over the list that yields each tag's code, length and place and reads its
// body; every tag is bounded by its parent: a header or a body that would run past the end of
// the list (the movie's size, or the sprite's body) is not given, and the cursor stays on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "swf/body_reader.h"
#include "swf/movie_view.h"
#include "swf/records.h"

namespace tarq {

// The two zero bytes that close a timeline: an End in the short form.
inline bool IsShortEnd(const TagHeader& tag) {
    return tag.code == tag::kEnd && tag.length == 0 && tag.headerSize == kShortTagHeaderSize;
}

class TagReader {
public:
    enum class Step {
        Tag,         // a tag that lies wholly inside the list; the cursor is past it
        Done,        // no byte is left before the end
        Cut,         // bytes are left, fewer than the header's form needs
        PastEnd,     // the body the header's length gives runs past the end
        ReadFailed,  // the movie could not be read
    };

    // A list held in memory; positions count from its first byte.
    explicit TagReader(std::span<const uint8_t> list, uint64_t from = 0)
        : m_bytes(list), m_pos(from), m_end(list.size()) {}
    // The movie's tags from `from` up to `end`, which lies within the file.
    TagReader(MovieView& view, uint64_t from, uint64_t end) : m_view(&view), m_pos(from), m_end(end) {}

    // The tag at the cursor. Unless it is a Tag, `tag.pos` says where the failing header
    // starts, and `tag.code` holds its code once its first two bytes were there.
    Step Next(TagHeader& tag);

    // The first `size` bytes of the body of `tag` (fewer when the body is shorter), valid
    // until the next call; false when they could not be read.
    [[nodiscard]] bool PeekBody(const TagHeader& tag, size_t size, std::span<const uint8_t>& bytes);
    // Bytes [from, from + size) of the body of `tag` into `out`; false when they do not lie in
    // the body or could not be read.
    [[nodiscard]] bool ReadBody(const TagHeader& tag, uint64_t from, uint8_t* out, size_t size);
    // The whole body of `tag` into `body`; false when it could not be read.
    [[nodiscard]] bool LoadBody(const TagHeader& tag, BodyReader& body);

    uint64_t Pos() const { return m_pos; }
    uint64_t EndPos() const { return m_end; }
    // Moves the cursor, e.g. into a sprite's tags behind its head; never past the end.
    void MoveTo(uint64_t pos) { m_pos = pos < m_end ? pos : m_end; }

private:
    std::span<const uint8_t> Look(uint64_t pos, size_t size);

    MovieView* m_view = nullptr;
    std::span<const uint8_t> m_bytes;
    uint64_t m_pos;
    uint64_t m_end;
};

}  // namespace tarq
