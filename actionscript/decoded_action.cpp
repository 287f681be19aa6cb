/*
 * Decodes an AVM1 action list into fixed-size records and gives bounded reads and writes of each
 * record's payload through ActionBytes, which holds the list's bytes. DecodeActionList makes two
 * passes: one counts the records, then one fills them and resolves branch targets. The payload
 * readers rely on each record's offset, payloadLength and mark. The Push helpers walk a Push's
 * items from the first one, using PayloadByte to read them.
 */
#include "actionscript/decoded_action.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace tarq {

namespace {

// Release keeps a buffer whose capacity is at most this many bytes; a larger one is freed.
constexpr size_t kKeptActionBytes = 4096;

}  // namespace

void ActionBytes::Assign(const uint8_t* actions, size_t length) {
    // A null pointer copies nothing, whatever `length` says, so Size() is then 0.
    m_bytes.assign(actions, actions + (actions ? length : 0));
    m_length = m_bytes.size();
}

void ActionBytes::Adopt(std::vector<uint8_t>&& actions, size_t length) {
    m_bytes = std::move(actions);
    // A stated length past the vector is clamped: length 10 over 6 bytes gives Size() 6.
    m_length = std::min(length, m_bytes.size());
}

void ActionBytes::Release() {
    // Most scripts are short: their storage stays for the next one, which then needs no new
    // block. A long list's storage goes.
    if (m_bytes.capacity() > kKeptActionBytes) {
        std::vector<uint8_t>().swap(m_bytes);
    } else {
        m_bytes.clear();
    }
    m_length = 0;
    // The composed text's storage is always freed, whatever its size.
    std::string().swap(m_composed);
}

// Indices run over the payload plus its padding. For a record without payload they run over
// indices 0..2 only when a mark is set. The view points into the list while the record's mark
// equals the list's byte 2. Otherwise the text is built byte by byte in m_composed, with the mark
// substituted at index 2.
std::string_view ActionBytes::PayloadString(const DecodedAction& r, size_t index) {
    // A record without payload has only the mark's cells once marked.
    const size_t size = r.HasPayload() ? size_t{r.payloadLength} + kPayloadPadding : (r.mark ? kBranchMarkIndex + 1 : 0);
    if (index >= size) return {};
    // The 3 skips the code byte and the two length bytes.
    const size_t start = size_t{r.offset} + 3;
    // held counts only the payload bytes the list really has: payloadLength 10 with 4 bytes left
    // before the list's end gives 4.
    const size_t held =
        r.HasPayload() && start < m_length ? std::min<size_t>(r.payloadLength, m_length - start) : 0;
    const uint8_t listMark = kBranchMarkIndex < held ? m_bytes[start + kBranchMarkIndex] : 0;
    if (r.mark == listMark) {
        // Byte for byte what the list holds, then zeros: the text is a view of the list.
        if (index >= held) return {};
        const uint8_t* begin = m_bytes.data() + start + index;
        const size_t room = held - index;
        const auto* nul = static_cast<const uint8_t*>(std::memchr(begin, 0, room));
        return {reinterpret_cast<const char*>(begin), nul ? static_cast<size_t>(nul - begin) : room};
    }
    m_composed.clear();
    for (size_t i = index; i < size; ++i) {
        const uint8_t byte = PayloadByte(r, i);
        if (byte == 0) break;
        m_composed += static_cast<char>(byte);
    }
    return m_composed;
}

void ActionBytes::SetPayloadByte(DecodedAction& r, size_t index, uint8_t value) {
    // The mark is kept in the record, not written into the list, so PayloadString then composes
    // its text.
    if (index == kBranchMarkIndex) {
        r.mark = value;
        return;
    }
    const size_t at = size_t{r.offset} + 3 + index;
    // Writes past the stated payload or past the list are dropped.
    if (r.HasPayload() && index < r.payloadLength && at < m_length) m_bytes[at] = value;
}

namespace {

bool HasBranchTarget(uint8_t code) {
    return code == kActionIf || code == kActionJump || code == kActionTry || code == kActionDefineFunction ||
           code == kActionDefineFunction2;
}

int32_t ClampOffset(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

DecodedActions DecodeActionList(const ActionBytes& bytes, const std::function<void()>& onAction,
                                const ActionRecordAllocator<DecodedAction>& allocator) {
    DecodedActions records(allocator);
    DecodeActionList(bytes, onAction, records);
    return records;
}

// clear keeps the vector's capacity for reuse.
void DecodeActionList(const ActionBytes& bytes, const std::function<void()>& onAction, DecodedActions& records) {
    records.clear();
    const uint8_t* actions = bytes.Data();
    // Capping at INT32_MAX keeps every offset within the record's uint32 offset and int32 target.
    const int64_t end = static_cast<int64_t>(std::min<size_t>(bytes.Size(), INT32_MAX));
    if (actions == nullptr || end <= 0) return;
    auto byteAt = [&](int64_t at) -> uint8_t { return at >= 0 && at < end ? actions[at] : 0; };

    // A long action's stated payload length; a header cut off by the list's end reads as 0.
    auto payloadLengthAt = [&](int64_t at) -> uint16_t {
        if (at + 2 < end) return static_cast<uint16_t>(actions[at + 1] | (actions[at + 2] << 8));
        // With only the low length byte inside the list, that byte alone is the length.
        return byteAt(at + 1);
    };

    // Counted first so the records are placed once: on long lists, moving them through every
    // doubling of a vector cost more than the decoding itself.
    size_t count = 0;
    for (int64_t at = 0; at < end;) {
        ++count;
        const uint8_t code = actions[at];
        if (code == kActionEnd) break;
        // A Push at offset 0 stating length 5 moves to offset 8. A stated length running past the
        // end stops the count.
        at += code < kFirstLongActionCode ? 1 : 3 + int64_t{payloadLengthAt(at)};
    }
    records.reserve(count);

    // The records are those the count stepped over, at the same offsets: none is past the end.
    int64_t offset = 0;
    // With 600 records, onAction runs at records 0, 256 and 512.
    for (size_t block = 0; block < count; block += kRecordsPerCallback) {
        if (onAction) onAction();
        const size_t blockEnd = std::min<size_t>(count, block + kRecordsPerCallback);
        for (size_t k = block; k < blockEnd; ++k) {
            DecodedAction record;
            record.code = actions[offset];
            record.offset = static_cast<uint32_t>(offset);
            if (record.code < kFirstLongActionCode) {
                records.push_back(record);
                ++offset;
                continue;
            }
            record.payloadLength = payloadLengthAt(offset);
            const int64_t dataStart = offset + 3;
            // The mark is read only when the payload reaches index 2; past the list's end it reads
            // 0.
            if (record.payloadLength > kBranchMarkIndex) record.mark = byteAt(dataStart + int64_t{kBranchMarkIndex});
            offset = dataStart + record.payloadLength;
            if (HasBranchTarget(record.code)) {
                // The offset is the payload's last two bytes, little-endian, ending where the next
                // action starts.
                const uint16_t raw = static_cast<uint16_t>(byteAt(offset - 2) | (byteAt(offset - 1) << 8));
                const bool isFunction = record.code == kActionDefineFunction || record.code == kActionDefineFunction2;
                // Function definitions give an unsigned body length; the other codes give a signed
                // jump. A Jump ending at 15 with raw 0xFFF6 targets 5.
                const int64_t delta = isFunction ? int64_t{raw} : int64_t{static_cast<int16_t>(raw)};
                record.target = ClampOffset(offset + delta);
            }
            records.push_back(record);
        }
    }
}

// A negative length decodes nothing.
DecodedActions DecodeActionList(const uint8_t* actions, int32_t length,
                                            const std::function<void()>& onAction, ActionBytes& bytes) {
    bytes.Assign(actions, length > 0 ? static_cast<size_t>(length) : 0);
    return DecodeActionList(bytes, onAction);
}

namespace {

// Moves `position` past the push item that starts there; false for an item type no player knows.
bool SkipPushItem(const ActionBytes& bytes, const DecodedAction& push, size_t& position) {
    const size_t length = push.payloadLength;
    const uint8_t type = bytes.PayloadByte(push, position++);
    switch (type) {
        // A string item runs to its NUL, within the payload, and the NUL is skipped.
        case 0:
            while (position < length && bytes.PayloadByte(push, position) != 0) ++position;
            ++position;
            return true;
        // Each case skips the fixed data size of its type; types 2 and 3 carry no data.
        case 1: case 7: position += 4; return true;
        case 6: position += 8; return true;
        case 4: case 5: case 8: position += 1; return true;
        case 9: position += 2; return true;
        case 2: case 3: return true;
        default: return false;
    }
}

}  // namespace

// An empty payload counts 0 items. Payload 6 holding a 4-byte item (5 bytes with its type) and
// then a register item (2 bytes) ends at 7, so -1.
int32_t PushItemCount(const ActionBytes& bytes, const DecodedAction& push) {
    const size_t length = push.payloadLength;
    size_t position = 0;
    int32_t count = 0;
    while (position < length) {
        ++count;
        if (!SkipPushItem(bytes, push, position)) return -1;
    }
    return position == length ? count : -1;
}

bool PushEndsWithRegisterReads(const ActionBytes& bytes, const DecodedAction& push, uint8_t reg, int count) {
    constexpr uint8_t kRegisterItem = 4;
    // Only Push records qualify, and only for count 1 or 2.
    if (push.code != kActionPush || count < 1 || count > 2) return false;
    const size_t length = push.payloadLength;
    size_t position = 0;
    size_t starts[2] = {SIZE_MAX, SIZE_MAX};  // the last two items' starts, newest first
    while (position < length) {
        starts[1] = starts[0];
        starts[0] = position;
        if (!SkipPushItem(bytes, push, position)) return false;
    }
    // An item that runs past the payload's end fails the check.
    if (position != length) return false;
    for (int k = 0; k < count; ++k) {
        const size_t at = starts[k];
        // Each checked item must be a register item for `reg` that is exactly 2 bytes long.
        // Payload 04 r 04 r with count 2 gives starts 2 and 0, each ending where the next item
        // begins.
        if (at == SIZE_MAX || bytes.PayloadByte(push, at) != kRegisterItem || bytes.PayloadByte(push, at + 1) != reg ||
            at + 2 != (k == 0 ? length : starts[k - 1])) {
            return false;
        }
    }
    return true;
}

}  // namespace tarq
