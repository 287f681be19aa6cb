#include "actionscript/decoded_action.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace tarq {

void PayloadBytes::PutHead(uint8_t* block, size_t size, bool owned) {
    const uint32_t head = static_cast<uint32_t>(size) | (owned ? kOwnedBit : 0u);
    std::memcpy(block, &head, sizeof head);
}

PayloadBytes PayloadBytes::PlaceInStore(uint8_t* place, size_t size) {
    PayloadBytes bytes;
    if (size == 0) return bytes;
    if (size > kMaxSize) throw std::length_error("payload too large");
    PutHead(place, size, false);
    bytes.m_pBlock = place;
    return bytes;
}

PayloadBytes PayloadBytes::Owned(const uint8_t* data, size_t size) {
    PayloadBytes bytes;
    if (size == 0) return bytes;
    if (size > kMaxSize) throw std::length_error("payload too large");
    bytes.m_pBlock = new uint8_t[kPayloadHeadSize + size];
    PutHead(bytes.m_pBlock, size, true);
    std::copy_n(data, size, bytes.m_pBlock + kPayloadHeadSize);
    return bytes;
}

PayloadBytes::PayloadBytes(const PayloadBytes& other) : PayloadBytes(Owned(other.data(), other.size())) {}

PayloadBytes::PayloadBytes(PayloadBytes&& other) noexcept : m_pBlock(std::exchange(other.m_pBlock, nullptr)) {}

PayloadBytes& PayloadBytes::operator=(const PayloadBytes& other) {
    if (this != &other) *this = Owned(other.data(), other.size());
    return *this;
}

PayloadBytes& PayloadBytes::operator=(PayloadBytes&& other) noexcept {
    if (this != &other) {
        clear();
        m_pBlock = std::exchange(other.m_pBlock, nullptr);
    }
    return *this;
}

void PayloadBytes::resize(size_t size, uint8_t value) {
    PayloadBytes grown;
    if (size > 0) {
        if (size > kMaxSize) throw std::length_error("payload too large");
        grown.m_pBlock = new uint8_t[kPayloadHeadSize + size];
        PutHead(grown.m_pBlock, size, true);
        const size_t kept = std::min(size, this->size());
        std::copy_n(data(), kept, grown.data());
        std::fill(grown.data() + kept, grown.data() + size, value);
    }
    *this = std::move(grown);
}

void PayloadBytes::clear() {
    if (IsOwned()) delete[] m_pBlock;
    m_pBlock = nullptr;
}

std::string_view DecodedAction::PayloadString(size_t index) const {
    if (index >= payload.size()) return {};
    const auto begin = payload.begin() + static_cast<std::ptrdiff_t>(index);
    const auto end = std::find(begin, payload.end(), uint8_t{0});
    return {reinterpret_cast<const char*>(payload.data()) + index, static_cast<size_t>(end - begin)};
}

void DecodedAction::SetBranchMark(uint8_t mark) {
    if (payload.size() <= kBranchMarkIndex) payload.resize(kBranchMarkIndex + 1, 0);
    payload[kBranchMarkIndex] = mark;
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

namespace {

// Both forms of the decoder; with no store every record owns its payload.
std::vector<DecodedAction> Decode(const uint8_t* actions, int32_t length, const std::function<void()>& onAction,
                                  std::vector<uint8_t>* payloadStore) {
    std::vector<DecodedAction> records;
    if (payloadStore) payloadStore->clear();
    if (actions == nullptr || length <= 0) return records;
    const int64_t end = length;
    auto byteAt = [&](int64_t at) -> uint8_t { return at >= 0 && at < end ? actions[at] : 0; };

    // Counted first so the records and the payload store are placed once: on long lists,
    // moving them through every doubling of a vector cost more than the decoding itself, and
    // the store must never move while records view it.
    size_t count = 0;
    size_t storeBytes = 0;
    for (int64_t at = 0; at < end;) {
        ++count;
        const uint8_t code = actions[at];
        if (code == kActionEnd) break;
        if (code < kFirstLongActionCode) {
            ++at;
            continue;
        }
        const uint16_t stated = static_cast<uint16_t>(byteAt(at + 1) | (byteAt(at + 2) << 8));
        storeBytes += kPayloadHeadSize + size_t{stated} + kPayloadPadding;
        at += 3 + int64_t{stated};
    }
    records.reserve(count);
    if (payloadStore) payloadStore->assign(storeBytes, 0);
    size_t storeAt = 0;

    int64_t offset = 0;
    while (offset < end) {
        if (onAction) onAction();
        DecodedAction record;
        record.code = actions[offset];
        record.offset = static_cast<uint32_t>(offset);
        if (record.code == kActionEnd) {
            records.push_back(std::move(record));
            break;
        }
        if (record.code < kFirstLongActionCode) {
            ++offset;
            records.push_back(std::move(record));
            continue;
        }
        record.hasPayload = true;
        record.payloadLength = static_cast<uint16_t>(byteAt(offset + 1) | (byteAt(offset + 2) << 8));
        const size_t copySize = size_t{record.payloadLength} + kPayloadPadding;
        const int64_t dataStart = offset + 3;
        const int64_t available = std::clamp<int64_t>(end - dataStart, 0, record.payloadLength);
        if (payloadStore) {
            record.payload = PayloadBytes::PlaceInStore(payloadStore->data() + storeAt, copySize);
            storeAt += kPayloadHeadSize + copySize;
            std::copy_n(actions + std::min(dataStart, end), available, record.payload.begin());
        } else {
            record.payload.resize(copySize, 0);
            std::copy_n(actions + std::min(dataStart, end), available, record.payload.begin());
        }
        offset = dataStart + record.payloadLength;
        if (HasBranchTarget(record.code)) {
            const uint16_t raw = static_cast<uint16_t>(byteAt(offset - 2) | (byteAt(offset - 1) << 8));
            const bool isFunction = record.code == kActionDefineFunction || record.code == kActionDefineFunction2;
            const int64_t delta = isFunction ? int64_t{raw} : int64_t{static_cast<int16_t>(raw)};
            record.target = ClampOffset(offset + delta);
        }
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace

std::vector<DecodedAction> DecodeActionList(const uint8_t* actions, int32_t length,
                                            const std::function<void()>& onAction) {
    return Decode(actions, length, onAction, nullptr);
}

std::vector<DecodedAction> DecodeActionList(const uint8_t* actions, int32_t length,
                                            const std::function<void()>& onAction,
                                            std::vector<uint8_t>& payloadStore) {
    return Decode(actions, length, onAction, &payloadStore);
}

}  // namespace tarq
