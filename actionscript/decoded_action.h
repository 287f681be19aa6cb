// Decoded AVM1 actions: one record per action of a list, with checked reads of the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "actionscript/action_codes.h"
#include "actionscript/record_scratch.h"

namespace tarq {

inline constexpr uint8_t kConsumedActionCode = 0x01;

// A payload reads as followed by this many zero bytes; the branch mark lives in them.
inline constexpr size_t kPayloadPadding = 5;
inline constexpr size_t kBranchMarkIndex = 2;
inline constexpr int32_t kNoTarget = -1;
inline constexpr int32_t kNoExtra = INT32_MIN;

// Fields ordered so that a record takes 16 bytes: a long script holds millions of them. A
// record holds no pointer; its payload is read from the list's own bytes (`ActionBytes`) at
// offset + 3.
struct DecodedAction {
    uint8_t code = 0;
    uint8_t mark = 0;                 // payload byte 2, where the jump passes put a branch mark
    uint16_t payloadLength = 0;       // the length the list states
    uint32_t offset = 0;
    int32_t target = kNoTarget;
    int32_t extra = kNoExtra;         // the value some branch marks carry

    // Only codes from 0x80 carry a payload; a record turned into another action loses it.
    bool HasPayload() const { return code >= kFirstLongActionCode; }
    uint8_t BranchMark() const { return mark; }
    void SetBranchMark(uint8_t value) { mark = value; }
    // For a record just turned into a code without payload: every payload byte reads 0.
    void ClearPayload() { mark = 0; }
};
static_assert(sizeof(DecodedAction) == 16);

// One list's records; a huge list's may live in a mapped scratch file (ActionRecordScratch).
using DecodedActions = std::vector<DecodedAction, ActionRecordAllocator<DecodedAction>>;

// The bytes of one action list, kept while its records are read. Every payload read goes
// through here: a payload is the list's payloadLength bytes after the record's code and length,
// followed by kPayloadPadding zero bytes; what the list lacks reads as 0, and byte 2 is the
// record's mark.
class ActionBytes {
public:
    // Copies the list.
    void Assign(const uint8_t* actions, size_t length);
    // Takes `actions` as the list's bytes, with nothing copied: its first `length` bytes are the list.
    void Adopt(std::vector<uint8_t>&& actions, size_t length);
    void Release();

    const uint8_t* Data() const { return m_bytes.data(); }
    size_t Size() const { return m_length; }

    uint8_t PayloadByte(const DecodedAction& r, size_t index) const {
        if (index == kBranchMarkIndex) return r.mark;
        if (!r.HasPayload() || index >= r.payloadLength) return 0;
        const size_t at = size_t{r.offset} + 3 + index;
        return at < m_length ? m_bytes[at] : 0;
    }
    uint16_t PayloadU16(const DecodedAction& r, size_t index) const {
        return static_cast<uint16_t>(PayloadByte(r, index) | (PayloadByte(r, index + 1) << 8));
    }
    // The text from byte `index` to its NUL, or to the end of the payload and its padding. The
    // view lasts until the next call.
    std::string_view PayloadString(const DecodedAction& r, size_t index);
    // Changes a byte the list holds; byte 2 is the record's mark. Bytes past the list stay 0.
    void SetPayloadByte(DecodedAction& r, size_t index, uint8_t value);

private:
    std::vector<uint8_t> m_bytes;
    size_t m_length = 0;
    std::string m_composed;  // a text that runs through a mark the list does not hold
};

// Whether a Push's items end with `count` (1 or 2) reads of register `reg`, its items walked
// from the first so that a number's bytes are not taken for a register item.
bool PushEndsWithRegisterReads(const ActionBytes& bytes, const DecodedAction& push, uint8_t reg, int count);

// How many items a Push holds, or -1 when its items do not end exactly at its payload's end.
int32_t PushItemCount(const ActionBytes& bytes, const DecodedAction& push);

// The records a pass handles between two calls of its per-record callback: a call per record
// cost more than many actions' own work.
inline constexpr uint32_t kRecordsPerCallback = 256;

// Decodes the list in `bytes`, up to and including the first ActionEnd. `onAction` runs once
// per kRecordsPerCallback decoded actions, before the first of them (the caller pumps messages
// there). The records are placed through `allocator`.
DecodedActions DecodeActionList(const ActionBytes& bytes, const std::function<void()>& onAction,
                                const ActionRecordAllocator<DecodedAction>& allocator = {});
// The same into `records`, emptied first: storage it already has is used again.
void DecodeActionList(const ActionBytes& bytes, const std::function<void()>& onAction, DecodedActions& records);
// The same for `length` bytes at `actions`, which are first copied into `bytes`.
DecodedActions DecodeActionList(const uint8_t* actions, int32_t length,
                                            const std::function<void()>& onAction, ActionBytes& bytes);

}  // namespace tarq
