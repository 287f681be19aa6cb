// Backward Ifs (loop ends) ordered by offset, answering "which loops span this offset" in time
// that follows the number of answers: each loop spans its target up to its own offset.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "actionscript/decoded_action.h"

namespace tarq {

class LoopIntervalIndex {
public:
    // `indexes` in increasing record order (so in increasing offset).
    LoopIntervalIndex(const DecodedActions& records, std::vector<int32_t> indexes)
        : m_records(records), m_indexes(std::move(indexes)) {
        // Most lists have no loop at all: they cost no tree.
        if (m_indexes.empty()) return;
        m_size = 1;
        while (m_size < m_indexes.size()) m_size *= 2;
        m_minTarget.assign(2 * m_size, kNone);
        for (size_t k = 0; k < m_indexes.size(); ++k) m_minTarget[m_size + k] = TargetOf(m_indexes[k]);
        for (size_t k = m_size; k-- > 1;) m_minTarget[k] = std::min(m_minTarget[2 * k], m_minTarget[2 * k + 1]);
    }

    // The record's target changed, or it is no loop end any more.
    void Refresh(int32_t recordIndex, bool stillLoop) {
        const auto it = std::lower_bound(m_indexes.begin(), m_indexes.end(), recordIndex);
        if (it == m_indexes.end() || *it != recordIndex) return;
        size_t k = m_size + static_cast<size_t>(it - m_indexes.begin());
        m_minTarget[k] = stillLoop ? TargetOf(recordIndex) : kNone;
        for (k /= 2; k >= 1; k /= 2) m_minTarget[k] = std::min(m_minTarget[2 * k], m_minTarget[2 * k + 1]);
    }

    // Record indexes, in increasing order, of the loop ends r with target(r) <= x < offset(r).
    std::vector<int32_t> Spanning(int64_t x) const {
        std::vector<int32_t> out;
        if (m_indexes.empty()) return out;
        const auto first = std::upper_bound(m_indexes.begin(), m_indexes.end(), x, [this](int64_t v, int32_t r) {
            return v < int64_t{m_records[static_cast<size_t>(r)].offset};
        });
        Collect(1, 0, m_size, static_cast<size_t>(first - m_indexes.begin()), x, out);
        return out;
    }

private:
    static constexpr int64_t kNone = std::numeric_limits<int64_t>::max();

    int64_t TargetOf(int32_t r) const { return m_records[static_cast<size_t>(r)].target; }

    void Collect(size_t node, size_t lo, size_t hi, size_t from, int64_t x, std::vector<int32_t>& out) const {
        if (hi <= from || m_minTarget[node] > x) return;
        if (hi - lo == 1) {
            out.push_back(m_indexes[lo]);
            return;
        }
        const size_t mid = (lo + hi) / 2;
        Collect(2 * node, lo, mid, from, x, out);
        Collect(2 * node + 1, mid, hi, from, x, out);
    }

    const DecodedActions& m_records;
    std::vector<int32_t> m_indexes;
    size_t m_size = 1;
    std::vector<int64_t> m_minTarget;
};

}  // namespace tarq
