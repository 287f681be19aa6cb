/*
 * Marks the Jumps of a decoded action list as break, continue or return, using the loop and
 * function marks already on Ifs and function definitions. Run first scans every record in blocks.
 * It files marked Ifs by target, loop head, extra or for..in head offset, files function
 * definitions by body end, and puts do-while Ifs into a LoopIntervalIndex. A second scan then
 * classifies each unmarked Jump from the candidates those indexes give for it, and turns
 * while-marked Jumps that go to a for..in head into continues. The step callback is checked per
 * block and per candidate; when it returns false the pass stops and keeps the marks made so far.
 */
#include <algorithm>
#include <unordered_map>

#include "actionscript/jump_passes.h"
#include "actionscript/loop_interval_index.h"

#include <optional>

namespace tarq {

namespace {

// Both DefineFunction and DefineFunction2 count as function definitions.
bool IsFunctionCode(uint8_t code) { return code == kActionDefineFunction || code == kActionDefineFunction2; }

// The pass over one list. An unmarked Jump is classified by the first record, in index order,
// that can classify it; rather than trying every record, only the candidates are gathered
// (from maps by offset and the lists of loops), and the lowest of them that classifies it
// decides, which is the same record.
class UnconditionalJumpPass {
public:
    UnconditionalJumpPass(DecodedActions& records, const JumpPassStep& step)
        : m_r(records), m_n(static_cast<int32_t>(records.size())), m_step(step) {}

    void Run();

private:
    // Out-of-range indexes give nullptr or 0xFF instead of reading past the list.
    DecodedAction* At(int64_t k) { return k >= 0 && k < m_n ? &m_r[static_cast<size_t>(k)] : nullptr; }
    uint8_t Code(int64_t k) { return k >= 0 && k < m_n ? m_r[static_cast<size_t>(k)].code : 0xFF; }
    bool IsIf(int64_t k) { return Code(k) == kActionIf; }

    // Files If `r` under the loops and for..in heads its mark names.
    void IndexIf(int32_t r, const DecodedAction& rec, std::vector<int32_t>& doWhiles);
    uint8_t Classify(int32_t i, int32_t r, int32_t q);
    void ClassifyJump(int32_t i);
    void DissolveWhile(int32_t i);

    DecodedActions& m_r;
    const int32_t m_n;
    const JumpPassStep& m_step;

    std::optional<LoopIntervalIndex> m_doWhileIfs;
    std::unordered_map<int32_t, std::vector<int32_t>> m_whileIfsByTarget;
    std::unordered_map<int32_t, std::vector<int32_t>> m_whileIfsByHead;
    std::unordered_map<int64_t, std::vector<int32_t>> m_forInIfsByHead;
    std::unordered_map<int32_t, std::vector<int32_t>> m_cleanedForInIfsByExtra;
    std::unordered_map<int32_t, std::vector<int32_t>> m_functionsByEnd;
};

// What record r makes of the Jump at i (0: nothing). q is the first record after i at the
// Jump's target (-1 when there is none).
uint8_t UnconditionalJumpPass::Classify(int32_t i, int32_t r, int32_t q) {
    // i and r must be valid indexes, since At is dereferenced without a check.
    const DecodedAction& j = *At(i);
    const DecodedAction& rec = *At(r);
    const int64_t jo = j.offset;
    const int64_t jt = j.target;
    if (rec.code == kActionIf) {
        const int64_t ro = rec.offset;
        const int64_t rt = rec.target;
        switch (rec.BranchMark()) {
            case kMarkDoWhile: {
                // A do-while If at ro jumps back to rt, so its body spans [rt, ro). A Jump to ro +
                // 5, just past the If, leaves the loop. For example, with the If at 200 and its
                // target at 120, a Jump at 150 to 205 is a break.
                const bool inside = jo >= rt && jo < ro;
                if (jt == ro + 5 && inside) return kMarkBreak;
                // A forward Jump inside the body to a point after rt, from which OnlyLoopTestFrom
                // finds only the loop's test up to r, is a continue.
                if (jo < jt && jt > rt && jt < ro && inside && OnlyLoopTestFrom(m_r, jt, r)) return kMarkContinue;
                return 0;
            }
            case kMarkWhile: {
                // A while If at ro jumps forward to rt to leave the loop, so the body lies between
                // the two. extra is the loop head that a continue goes back to.
                const bool inside = jo > ro && jo < rt;
                if (jt == rt && inside) return kMarkBreak;
                if (jt == rec.extra && inside) return kMarkContinue;
                return 0;
            }
            case kMarkForIn: {
                // The for..in head record is three records before its If. At(r - 3) is null when r
                // < 3.
                const DecodedAction* head = At(r - 3);
                return head && jt == head->offset ? kMarkContinue : 0;
            }
            case kMarkForInCleaned: return jt == rec.extra ? kMarkBreak : 0;
            default: return 0;
        }
    }
    if (!IsFunctionCode(rec.code)) return 0;
    if (rec.target == j.target) return kMarkReturn;
    // The Jump goes to a point inside the function's body, and register restores start there.
    // StoreRegister/Pop pairs are skipped, and if they end exactly at the body's end, the Jump is
    // a return. For example, with the body ending at 300 and a pair at 290, k moves to the record
    // at 300, which matches.
    if (jt < rec.target && jo > int64_t{rec.offset} && q >= 0 && Code(q) == kActionStoreRegister) {
        const int64_t end = rec.target;
        int64_t k = q;
        while (Code(k) == kActionStoreRegister && k + 1 < m_n && Code(k + 1) == kActionPop &&
               int64_t{At(k)->offset} < end)
            k += 2;
        if (k < m_n && int64_t{At(k)->offset} == end) return kMarkReturn;
    }
    return 0;
}

void UnconditionalJumpPass::ClassifyJump(int32_t i) {
    DecodedAction& j = *At(i);
    const int64_t jt = j.target;
    // q is searched for from i + 1 on.
    const int32_t q = FindRecordAtOffset(m_r, jt, int64_t{i} + 1);
    std::vector<int32_t> candidates;
    auto addAll = [&](const auto& map, auto key) {
        if (const auto it = map.find(key); it != map.end()) {
            candidates.insert(candidates.end(), it->second.begin(), it->second.end());
        }
    };
    // A do-while If at jt - 5 would end exactly where the Jump goes. For example, a Jump to 205
    // looks up the record at offset 200.
    if (const int32_t loopEnd = FindRecordAtOffset(m_r, jt - 5, 0); loopEnd >= 0) candidates.push_back(loopEnd);
    // The do-while Ifs whose body contains the Jump's offset.
    for (const int32_t r : m_doWhileIfs->Spanning(j.offset)) candidates.push_back(r);
    addAll(m_whileIfsByTarget, j.target);
    addAll(m_whileIfsByHead, j.target);
    addAll(m_forInIfsByHead, jt);
    addAll(m_cleanedForInIfsByExtra, j.target);
    addAll(m_functionsByEnd, j.target);
    if (q >= 0 && Code(q) == kActionStoreRegister) {
        // The functions whose body ends somewhere along the register restores from q on.
        int64_t k = q;
        while (true) {
            addAll(m_functionsByEnd, static_cast<int32_t>(At(k)->offset));
            if (!(Code(k) == kActionStoreRegister && k + 1 < m_n && Code(k + 1) == kActionPop)) break;
            k += 2;
            if (k >= m_n) break;
            // When the step fails, the Jump is left unmarked.
            if (!m_step(false)) return;
        }
    }
    // Sorting and removing duplicates tries each candidate once, in index order, so the lowest
    // record that classifies the Jump decides.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (const int32_t r : candidates) {
        if (!m_step(false)) return;
        if (const uint8_t mark = Classify(i, r, q); mark != 0) {
            j.SetBranchMark(mark);
            // A continue in a do-while records the loop If's index in extra.
            if (mark == kMarkContinue && At(r)->code == kActionIf && At(r)->BranchMark() == kMarkDoWhile) j.extra = r;
            return;
        }
    }
}

// A Jump already marked while that goes to a for..in head becomes a continue when some If under
// that head still carries the for..in mark. The If at its extra then becomes a plain If whose
// extra equals its target.
void UnconditionalJumpPass::DissolveWhile(int32_t i) {
    DecodedAction& j = *At(i);
    const auto it = m_forInIfsByHead.find(j.target);
    if (it == m_forInIfsByHead.end()) return;
    for (const int32_t r : it->second) {  // in index order
        if (!IsIf(r) || At(r)->BranchMark() != kMarkForIn) continue;
        j.SetBranchMark(kMarkContinue);
        if (DecodedAction* loopTest = At(j.extra); loopTest && loopTest->code == kActionIf) {
            loopTest->SetBranchMark(kMarkIf);
            loopTest->extra = loopTest->target;
        }
        return;
    }
}

void UnconditionalJumpPass::Run() {
    std::vector<int32_t> doWhiles;
    // A scan of every record counts as work on them, so that mapped records go back to their file.
    const auto allocator = m_r.get_allocator();
    ActionRecordScratch* scratch = allocator.Scratch().get();
    // The pass marks records but never adds or removes one: the records stay where they are.
    DecodedAction* const records = m_r.data();
    for (int32_t block = 0; block < m_n; block += static_cast<int32_t>(kRecordsPerCallback)) {
        const int32_t blockEnd = static_cast<int32_t>(std::min<int64_t>(m_n, int64_t{block} + kRecordsPerCallback));
        // The scratch may be null, and then no work is ticked.
        if (scratch) scratch->Tick(static_cast<uint32_t>(blockEnd - block));
        for (int32_t r = block; r < blockEnd; ++r) {
            const DecodedAction& rec = records[r];
            if (rec.code == kActionIf) {
                IndexIf(r, rec, doWhiles);
            } else if (IsFunctionCode(rec.code)) {
                m_functionsByEnd[rec.target].push_back(r);
            }
        }
    }
    // Built only after the scan, from every do-while If, so that Spanning sees all of them.
    m_doWhileIfs.emplace(m_r, std::move(doWhiles));
    for (int32_t block = 0; block < m_n; block += static_cast<int32_t>(kRecordsPerCallback)) {
        if (!m_step(true)) return;
        const int32_t blockEnd = static_cast<int32_t>(std::min<int64_t>(m_n, int64_t{block} + kRecordsPerCallback));
        for (int32_t i = block; i < blockEnd; ++i) {
            if (records[i].code != kActionJump) continue;
            const uint8_t mark = records[i].BranchMark();
            // Jumps with any other mark are left as they are.
            if (mark == 0) {
                ClassifyJump(i);
            } else if (mark == kMarkWhile) {
                DissolveWhile(i);
            }
        }
    }
}

void UnconditionalJumpPass::IndexIf(int32_t r, const DecodedAction& rec, std::vector<int32_t>& doWhiles) {
    switch (rec.BranchMark()) {
        case kMarkDoWhile: doWhiles.push_back(r); break;
        case kMarkWhile:
            m_whileIfsByTarget[rec.target].push_back(r);
            m_whileIfsByHead[rec.extra].push_back(r);
            break;
        case kMarkForIn:
            // The for..in If is filed under its head's offset, three records earlier. It is
            // skipped when r < 3.
            if (const DecodedAction* head = At(r - 3)) m_forInIfsByHead[head->offset].push_back(r);
            break;
        case kMarkForInCleaned: m_cleanedForInIfsByExtra[rec.extra].push_back(r); break;
        default: break;
    }
}

}  // namespace

void AnalyseUnconditionalJumps(DecodedActions& records, const JumpPassStep& step) {
    // This pass marks only Jumps.
    if (ShortListWithout(records, kActionJump)) return CountPassWork(records, step);
    UnconditionalJumpPass(records, step).Run();
}

}  // namespace tarq
