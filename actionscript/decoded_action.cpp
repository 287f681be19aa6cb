#include "actionscript/decoded_action.h"

#include <algorithm>
#include <limits>

namespace tarq {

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

std::vector<DecodedAction> DecodeActionList(const uint8_t* actions, int32_t length,
                                            const std::function<void()>& onAction) {
    std::vector<DecodedAction> records;
    if (actions == nullptr || length <= 0) return records;
    const int64_t end = length;
    auto byteAt = [&](int64_t at) -> uint8_t { return at >= 0 && at < end ? actions[at] : 0; };

    // Counted first so the records are placed once: on long lists, moving them through every
    // doubling of the vector (onto fresh pages each time) cost more than the decoding itself.
    size_t count = 0;
    for (int64_t at = 0; at < end;) {
        ++count;
        const uint8_t code = actions[at];
        if (code == kActionEnd) break;
        at += code < kFirstLongActionCode ? 1 : 3 + int64_t{static_cast<uint16_t>(byteAt(at + 1) | (byteAt(at + 2) << 8))};
    }
    records.reserve(count);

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
        record.payload.assign(record.payloadLength + kPayloadPadding, 0);
        const int64_t dataStart = offset + 3;
        const int64_t available = std::clamp<int64_t>(end - dataStart, 0, record.payloadLength);
        std::copy_n(actions + std::min(dataStart, end), available, record.payload.begin());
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

}  // namespace tarq
