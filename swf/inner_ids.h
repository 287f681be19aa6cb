// Ids for symbols the conversion makes itself rather than reads from the movie (wrapper
// symbols of nested masks, outline symbols of fonts). They count upwards from 0x9999 and skip
// every id a table of the conversion already holds; once 0xFFFF has been given or passed no
// further id exists, so an id never wraps round onto the movie's own low ids.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace tarq {

inline constexpr uint16_t kFirstInnerId = 0x9999;

struct InnerIdCursor {
    uint16_t next = kFirstInnerId;
    bool exhausted = false;  // 0xFFFF has been given or skipped
};

// The first id from cursor.next upwards for which inUse is false; the cursor then stands one
// past it. None (and the cursor exhausted) when every id up to 0xFFFF is in use.
std::optional<uint16_t> TakeInnerId(InnerIdCursor& cursor, const std::function<bool(uint16_t)>& inUse);

}  // namespace tarq
