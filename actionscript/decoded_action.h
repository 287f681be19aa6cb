// Decoded AVM1 actions: one record per action of a list, with checked reads of the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace tarq {

inline constexpr uint8_t kActionEnd = 0x00;
inline constexpr uint8_t kConsumedActionCode = 0x01;
inline constexpr uint8_t kActionSetTarget2 = 0x20;
inline constexpr uint8_t kActionDefineFunction2 = 0x8E;
inline constexpr uint8_t kActionTry = 0x8F;
inline constexpr uint8_t kActionJump = 0x99;
inline constexpr uint8_t kActionDefineFunction = 0x9B;
inline constexpr uint8_t kActionIf = 0x9D;

// Codes from 0x80 carry a u16 length and that many payload bytes.
inline constexpr uint8_t kFirstLongActionCode = 0x80;
// The copy keeps this many zero bytes after the payload; the branch mark lives in them.
inline constexpr size_t kPayloadPadding = 5;
inline constexpr size_t kBranchMarkIndex = 2;
inline constexpr int32_t kNoTarget = -1;
inline constexpr int32_t kNoExtra = INT32_MIN;

struct DecodedAction {
    uint8_t code = 0;
    uint32_t offset = 0;
    int32_t target = kNoTarget;
    bool hasPayload = false;          // the code has bit 7 set
    uint16_t payloadLength = 0;       // the length the list states
    std::vector<uint8_t> payload;     // payloadLength + 5 bytes; what the list lacked is zero
    int32_t extra = kNoExtra;         // the value some branch marks carry

    // Every payload read goes through these: bytes past the copy read as 0, a string ends at
    // its NUL or at the copy's end.
    uint8_t PayloadByte(size_t index) const { return index < payload.size() ? payload[index] : 0; }
    uint16_t PayloadU16(size_t index) const {
        return static_cast<uint16_t>(PayloadByte(index) | (PayloadByte(index + 1) << 8));
    }
    std::string_view PayloadString(size_t index) const;

    uint8_t BranchMark() const { return PayloadByte(kBranchMarkIndex); }
    void SetBranchMark(uint8_t mark);
};

// Decodes `length` bytes of actions, up to and including the first ActionEnd. `onAction` runs
// once per decoded action (the caller pumps messages there).
std::vector<DecodedAction> DecodeActionList(const uint8_t* actions, int32_t length,
                                            const std::function<void()>& onAction);

}  // namespace tarq
