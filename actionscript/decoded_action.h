// Decoded AVM1 actions: one record per action of a list, with checked reads of the payload.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// A record's payload bytes. The decompiler's records view one shared store that holds every
// payload of the list (one allocation instead of one per record); a copy, a resize and the
// payloads of a list decoded on its own own their bytes.
//
// The handle is one pointer, so that a record stays small: the byte count and whether the
// handle owns the block sit in a head of kPayloadHeadSize bytes in front of the bytes.
inline constexpr size_t kPayloadHeadSize = 4;

class PayloadBytes {
public:
    using value_type = uint8_t;
    using iterator = uint8_t*;
    using const_iterator = const uint8_t*;

    // The most bytes a payload holds; the head's top bit marks an owned block.
    static constexpr size_t kMaxSize = 0x7FFFFFFF;

    PayloadBytes() = default;
    // Writes the head of a `size`-byte payload at `place` and views the bytes after it; the
    // caller keeps the kPayloadHeadSize + `size` bytes alive and in place while this lives.
    static PayloadBytes PlaceInStore(uint8_t* place, size_t size);
    static PayloadBytes Owned(const uint8_t* data, size_t size);
    PayloadBytes(const PayloadBytes& other);
    PayloadBytes(PayloadBytes&& other) noexcept;
    PayloadBytes& operator=(const PayloadBytes& other);
    PayloadBytes& operator=(PayloadBytes&& other) noexcept;
    ~PayloadBytes() { clear(); }

    size_t size() const { return m_pBlock ? Head() & kSizeMask : 0; }
    bool empty() const { return size() == 0; }
    uint8_t* data() { return m_pBlock ? m_pBlock + kPayloadHeadSize : nullptr; }
    const uint8_t* data() const { return m_pBlock ? m_pBlock + kPayloadHeadSize : nullptr; }
    uint8_t& operator[](size_t index) { return data()[index]; }
    uint8_t operator[](size_t index) const { return data()[index]; }
    iterator begin() { return data(); }
    iterator end() { return data() + size(); }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size(); }
    // Byte `index`, or 0 past the end: one look at the head instead of size() and data() each.
    uint8_t ByteOrZero(size_t index) const {
        return m_pBlock && index < (Head() & kSizeMask) ? m_pBlock[kPayloadHeadSize + index] : 0;
    }
    // Always leaves the bytes owned: a viewed payload never grows into its neighbour's.
    void resize(size_t size, uint8_t value);
    void clear();

    friend bool operator==(const PayloadBytes& a, const std::vector<uint8_t>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    static constexpr uint32_t kOwnedBit = 0x80000000u;
    static constexpr uint32_t kSizeMask = 0x7FFFFFFFu;

    uint32_t Head() const {
        uint32_t head = 0;
        std::memcpy(&head, m_pBlock, sizeof head);
        return head;
    }
    bool IsOwned() const { return m_pBlock && (Head() & kOwnedBit) != 0; }
    static void PutHead(uint8_t* block, size_t size, bool owned);

    uint8_t* m_pBlock = nullptr;  // the head, then the bytes; null when there are none
};
static_assert(sizeof(void*) != 8 || sizeof(PayloadBytes) == 8);

// Fields ordered so that a record takes 24 bytes: a long script holds millions of them.
struct DecodedAction {
    uint8_t code = 0;
    bool hasPayload = false;          // the code has bit 7 set
    uint16_t payloadLength = 0;       // the length the list states
    uint32_t offset = 0;
    int32_t target = kNoTarget;
    int32_t extra = kNoExtra;         // the value some branch marks carry
    PayloadBytes payload;             // payloadLength + 5 bytes; what the list lacked is zero

    // Every payload read goes through these: bytes past the copy read as 0, a string ends at
    // its NUL or at the copy's end.
    uint8_t PayloadByte(size_t index) const { return payload.ByteOrZero(index); }
    uint16_t PayloadU16(size_t index) const {
        return static_cast<uint16_t>(PayloadByte(index) | (PayloadByte(index + 1) << 8));
    }
    std::string_view PayloadString(size_t index) const;

    uint8_t BranchMark() const { return PayloadByte(kBranchMarkIndex); }
    void SetBranchMark(uint8_t mark);
};
static_assert(sizeof(void*) != 8 || sizeof(DecodedAction) == 24);

// Decodes `length` bytes of actions, up to and including the first ActionEnd. `onAction` runs
// once per decoded action (the caller pumps messages there). Each record owns its payload.
std::vector<DecodedAction> DecodeActionList(const uint8_t* actions, int32_t length,
                                            const std::function<void()>& onAction);
// The same records, their payloads viewing `payloadStore`, which is filled here and must stay
// untouched while the records live.
std::vector<DecodedAction> DecodeActionList(const uint8_t* actions, int32_t length,
                                            const std::function<void()>& onAction,
                                            std::vector<uint8_t>& payloadStore);

}  // namespace tarq
