#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>

#include "actionscript/jump_passes.h"
#include "actionscript/loop_interval_index.h"

#include <optional>

namespace tarq {

namespace {

// Actions that take two values and give one.
bool IsBinaryOperator(uint8_t c) {
    return (c >= kActionAdd && c <= kActionOr) || c == kActionStringEquals || c == kActionStringAdd ||
           c == kActionStringLess || c == kActionModulo ||
           (c >= kActionAdd2 && c <= kActionEquals2) || c == kActionInstanceOf ||
           (c >= kActionBitAnd && c <= kActionStringGreater);
}

}  // namespace

bool IsValueActionCode(uint8_t c) {
    return (c >= kActionAdd && c <= kActionStringExtract) || c == kActionToInteger || c == kActionGetVariable ||
           c == kActionStringAdd || c == kActionGetProperty || c == kActionStringLess ||
           (c >= kActionRandomNumber && c <= kActionMbAsciiToChar) || c == kActionCallFunction ||
           c == kActionModulo || c == kActionNewObject || (c >= kActionInitArray && c <= kActionGetMember) ||
           (c >= kActionIncrement && c <= kActionInstanceOf) || (c >= kActionBitAnd && c <= kActionBitURShift) ||
           c == kActionGreater || c == kActionStringGreater || c == kActionPush;
}

bool BranchLeavesValue(const DecodedActions& records, const ActionBytes& bytes, int32_t from, int32_t end) {
    int32_t depth = 0;
    end = std::min(end, static_cast<int32_t>(records.size()));
    // The scan ends at the first action that is not plain (a branch, a call): each record is
    // looked at for the nearest If before it only.
    for (int32_t k = std::max(from, 0); k < end; ++k) {
        const DecodedAction& r = records[static_cast<size_t>(k)];
        int32_t effect = 0;
        switch (r.code) {
            case kActionPush:
                effect = PushItemCount(bytes, r);
                if (effect < 0) return false;
                break;
            case kActionPushDuplicate: effect = 1; break;
            case kActionGetVariable: case kActionIncrement: case kActionDecrement: case kActionStoreRegister:
            case kActionNot: case kActionToNumber: case kActionToString: case kActionTypeOf: effect = 0; break;
            case kActionPop: case kActionGetMember: effect = -1; break;
            case kActionSetVariable: effect = -2; break;
            case kActionSetMember: effect = -3; break;
            default:
                if (!IsBinaryOperator(r.code)) return false;
                effect = -1;
                break;
        }
        depth += effect;
        if (depth < 0) return false;  // takes a value from before the branch
    }
    return depth == 1;
}

bool IsElseScanStopCode(uint8_t c) {
    if (c >= kFirstLongActionCode) return c != kActionPush && c != kActionCall;
    return (c >= kActionNextFrame && c <= kActionStopSounds) || c == kActionPop || c == kActionSetTarget2 ||
           (c >= kActionCloneSprite && c <= kActionEndDrag) || c == kActionThrow ||
           c == kActionCastOp || c == kActionImplementsOp || c == kActionDelete || c == kActionDelete2 ||
           c == kActionDefineLocal || c == kActionReturn || c == kActionDefineLocal2 || c == kActionEnumerate2 ||
           c == kActionStrictEquals || c == kActionExtends;
}

bool ShortListWithout(const DecodedActions& records, uint8_t code) {
    return records.size() <= kRecordsPerCallback &&
           std::none_of(records.begin(), records.end(), [code](const DecodedAction& r) { return r.code == code; });
}

void CountPassWork(DecodedActions& records, const JumpPassStep& step) {
    const int64_t n = static_cast<int64_t>(records.size());
    if (ActionRecordScratch* scratch = records.get_allocator().Scratch().get()) {
        for (int64_t block = 0; block < n; block += kRecordsPerCallback) {
            scratch->Tick(static_cast<uint32_t>(std::min<int64_t>(n - block, kRecordsPerCallback)));
        }
    }
    for (int64_t block = 0; block < n; block += kRecordsPerCallback) {
        if (!step(true)) return;
    }
}

int32_t FindRecordAtOffset(const DecodedActions& records, int64_t offset, int64_t from) {
    const int32_t at = FirstRecordNotBelow(records, offset, from);
    if (at < static_cast<int32_t>(records.size()) && records[static_cast<size_t>(at)].offset == offset) return at;
    return -1;
}

int32_t FirstRecordNotBelow(const DecodedActions& records, int64_t offset, int64_t from) {
    const int64_t n = static_cast<int64_t>(records.size());
    from = std::clamp<int64_t>(from, 0, n);
    // Most targets lie a few records past `from`: widening steps from there keep the search in
    // memory already at hand, where a plain halving of the whole list misses the cache on every
    // probe once the list is long.
    int64_t low = from;
    int64_t high = n;
    for (int64_t step = 1; low < n; step *= 2) {
        const int64_t probe = std::min(low + step - 1, n - 1);
        if (int64_t{records[static_cast<size_t>(probe)].offset} >= offset) {
            high = probe;
            break;
        }
        low = probe + 1;
    }
    const auto it = std::lower_bound(records.begin() + low, records.begin() + high, offset,
                                     [](const DecodedAction& r, int64_t o) { return int64_t{r.offset} < o; });
    return static_cast<int32_t>(it - records.begin());
}

bool OnlyLoopTestFrom(const DecodedActions& records, int64_t target, int32_t loopIf) {
    const int32_t from = FindRecordAtOffset(records, target, 0);
    if (from < 0 || loopIf < 0 || from >= loopIf || loopIf >= static_cast<int32_t>(records.size())) return false;
    const int64_t end = records[static_cast<size_t>(loopIf)].offset;
    for (int32_t k = from; k < loopIf; ++k) {
        const DecodedAction& r = records[static_cast<size_t>(k)];
        if (IsValueActionCode(r.code) || r.code == kActionNot || r.code == kActionPop ||
            r.code == kActionStoreRegister || r.code == kConsumedActionCode)
            continue;
        // A strict equality in the condition; one that an If tests at once is a switch's case,
        // unless the If stays inside the condition (the test of a ?: there).
        if (r.code == kActionStrictEquals) {
            const DecodedAction& next = records[static_cast<size_t>(k) + 1];
            if (k + 1 == loopIf || next.code != kActionIf ||
                (int64_t{next.target} > int64_t{next.offset} && int64_t{next.target} <= end))
                continue;
        }
        // The links of an && or || inside the condition, and the branches of a ?: there.
        if ((r.code == kActionIf || r.code == kActionJump) && int64_t{r.target} > int64_t{r.offset} &&
            int64_t{r.target} <= end)
            continue;
        return false;
    }
    return true;
}

bool TestsWhileLoop(const DecodedActions& records, int32_t k, int64_t headFrom) {
    if (k < 0 || k >= static_cast<int32_t>(records.size())) return false;
    const DecodedAction& test = records[static_cast<size_t>(k)];
    const int32_t end = FindRecordAtOffset(records, test.target, int64_t{k} + 1);
    if (end < 1) return false;
    const DecodedAction& back = records[static_cast<size_t>(end) - 1];
    return back.code == kActionJump && int64_t{back.target} >= headFrom && int64_t{back.target} <= int64_t{test.offset};
}

namespace {

// The compilers' switch from the case test at `k` on: only values and further case tests up to
// a forward Jump that comes before every case body. `stop` gets where the scan ended: no case
// test before it starts a switch either.
bool HasSwitchTestsFrom(const DecodedActions& records, int32_t k, int32_t& stop) {
    const int32_t n = static_cast<int32_t>(records.size());
    const DecodedAction& first = records[static_cast<size_t>(k)];
    stop = k;
    if (int64_t{first.target} <= int64_t{first.offset}) return false;
    int64_t firstBody = first.target;
    for (stop = k + 1; stop < n; ++stop) {
        const DecodedAction& r = records[static_cast<size_t>(stop)];
        if (r.code == kActionJump) return int64_t{r.target} > int64_t{r.offset} && firstBody > int64_t{r.offset};
        if (r.code == kActionStrictEquals && stop + 1 < n && records[static_cast<size_t>(stop) + 1].code == kActionIf) {
            const DecodedAction& test = records[static_cast<size_t>(stop) + 1];
            ++stop;
            if (int64_t{test.target} <= int64_t{test.offset}) return false;
            firstBody = std::min<int64_t>(firstBody, test.target);
            continue;
        }
        if (!IsValueActionCode(r.code) && r.code != kActionStoreRegister) return false;
    }
    return false;
}

}  // namespace

int32_t BottomTestEntry(const DecodedActions& records, int32_t loopIf) {
    const int32_t n = static_cast<int32_t>(records.size());
    if (loopIf < 0 || loopIf >= n) return -1;
    const DecodedAction& loop = records[static_cast<size_t>(loopIf)];
    if (loop.code != kActionIf || int64_t{loop.target} > int64_t{loop.offset}) return -1;
    const int32_t body = FindRecordAtOffset(records, loop.target, 0);
    if (body < 1 || body >= loopIf) return -1;
    const DecodedAction& entry = records[static_cast<size_t>(body) - 1];
    if (entry.code != kActionJump || (entry.BranchMark() != 0 && entry.BranchMark() != kMarkTestEntry)) return -1;
    if (int64_t{entry.target} <= int64_t{loop.target} || int64_t{entry.target} >= int64_t{loop.offset}) return -1;
    return OnlyLoopTestFrom(records, entry.target, loopIf) ? body - 1 : -1;
}

int32_t PlainTailStart(const DecodedActions& records, int32_t after, int32_t end) {
    int32_t start = end;
    while (start - 1 > after) {
        const uint8_t code = records[static_cast<size_t>(start) - 1].code;
        if (code == kActionIf || code == kActionJump ||
            (code >= kFirstLongActionCode && code != kActionPush && code != kActionStoreRegister))
            break;
        --start;
    }
    return start;
}

void MarkContinuesToLoopEnd(DecodedActions& records, const ActionBytes& bytes, int32_t loopIf, int32_t backJump) {
    const int32_t n = static_cast<int32_t>(records.size());
    if (loopIf < 0 || backJump <= loopIf || backJump >= n) return;
    const int32_t update = PlainTailStart(records, loopIf, backJump);
    // Per record, the lowest target of the loop ends after it and before the update: a jump from
    // inside such a loop to the update leaves that loop, and is its break.
    std::vector<int64_t> innerLoopFrom(static_cast<size_t>(update - loopIf), INT64_MAX);
    for (int32_t k = update - 1; k > loopIf; --k) {
        const DecodedAction& r = records[static_cast<size_t>(k)];
        int64_t lowest = innerLoopFrom[static_cast<size_t>(k - loopIf)];
        if ((r.code == kActionIf || r.code == kActionJump) && int64_t{r.target} <= int64_t{r.offset})
            lowest = std::min<int64_t>(lowest, r.target);
        innerLoopFrom[static_cast<size_t>(k - 1 - loopIf)] = lowest;
    }
    // Per end of a switch in the body, where its Jump to the default is: a jump from there to its
    // end is its break, even where the switch ends at the update. That Jump itself goes to the
    // default, which may be where the update seems to begin.
    std::unordered_map<int64_t, int64_t> switchBodiesByEnd;
    std::set<int32_t> defaultJumps;
    // The ends of the blocks opened so far inside the body (forward branches and function
    // bodies), read up to the record asked about: where the innermost block around it ends.
    std::multiset<int64_t> openEnds;
    int32_t opened = loopIf + 1;
    auto enclosingEnd = [&](int32_t at) {
        const int64_t offset = records[static_cast<size_t>(at)].offset;
        for (; opened < at; ++opened) {
            const DecodedAction& r = records[static_cast<size_t>(opened)];
            const bool opens = r.code == kActionIf || r.code == kActionJump || r.code == kActionDefineFunction ||
                               r.code == kActionDefineFunction2;
            if (opens && int64_t{r.target} > int64_t{r.offset}) openEnds.insert(r.target);
        }
        while (!openEnds.empty() && *openEnds.begin() <= offset) openEnds.erase(openEnds.begin());
        return openEnds.empty() ? int64_t{records[static_cast<size_t>(loopIf)].target} : *openEnds.begin();
    };
    for (int32_t k = loopIf + 1; k < update; ++k) {
        const DecodedAction& r = records[static_cast<size_t>(k)];
        if (r.code != kActionIf || records[static_cast<size_t>(k) - 1].code != kActionStrictEquals) continue;
        int32_t stop = k;
        if (!HasSwitchTestsFrom(records, k, stop)) {
            k = std::max(k, stop - 1);
            continue;
        }
        int32_t defaultJump = -1;
        // A jump that leaves the block around the switch (a continue of the loop from a switch
        // inside an if) is none of the switch's breaks.
        const int64_t end = SwitchEnd(records, bytes, k, defaultJump, enclosingEnd(k));
        if (end < 0) continue;
        // From the Jump to the default on: without a default it goes to the end too.
        const int64_t bodies = records[static_cast<size_t>(defaultJump)].offset;
        const auto [at, added] = switchBodiesByEnd.emplace(end, bodies);
        if (!added) at->second = std::min(at->second, bodies);
        defaultJumps.insert(defaultJump);
        k = defaultJump;
    }
    auto breaksSwitch = [&switchBodiesByEnd](const DecodedAction& jump) {
        const auto it = switchBodiesByEnd.find(jump.target);
        return it != switchBodiesByEnd.end() && int64_t{jump.offset} >= it->second;
    };
    // A block that began before the jump ends behind the jump or between the jump's own if and the
    // update: the jump leaves it, so it is no else-jump.
    std::multiset<int64_t> targetsBefore;
    std::multiset<int64_t> jumpTargetsBefore;  // of Jumps only: the ends of blocks a jump leaves
    for (int32_t k = loopIf + 1; k < backJump; ++k) {
        DecodedAction& r = records[static_cast<size_t>(k)];
        if (r.code != kActionIf && r.code != kActionJump) continue;
        if (r.code == kActionJump && r.BranchMark() == 0 && int64_t{r.target} > int64_t{r.offset} && k < update &&
            innerLoopFrom[static_cast<size_t>(k - loopIf)] > int64_t{r.offset} && !breaksSwitch(r) &&
            !defaultJumps.contains(k)) {
            const int32_t to = FindRecordAtOffset(records, r.target, int64_t{k} + 1);
            if (to >= update && to <= backJump) {
                const int64_t from = r.offset;
                const int64_t until = r.target;
                const auto crossing = targetsBefore.upper_bound(from + 5);
                // Besides the jump's own if, a block that ends right behind the jump; or a block
                // that another jump leaves for there (a switch whose last case continues).
                const bool endsBehind = targetsBefore.count(from + 5) >= 2 ||
                                        (until > from + 5 && jumpTargetsBefore.contains(from + 5));
                if ((crossing != targetsBefore.end() && *crossing < until) ||
                    endsBehind) r.SetBranchMark(kMarkContinue);
            }
        }
        targetsBefore.insert(r.target);
        if (r.code == kActionJump) jumpTargetsBefore.insert(r.target);
    }
}

namespace {

// The Jump that ends the case tests of the switch whose first test is the If at `firstIf`, the
// last label the tests lead to (the default's or the last case's body) and, when asked, every
// label they lead to, sorted; false when no Jump ends them.
bool ReadSwitchTests(const DecodedActions& records, int32_t firstIf, int32_t& testsJump, int64_t& lastLabel,
                     std::vector<int64_t>* labels = nullptr) {
    const int32_t n = static_cast<int32_t>(records.size());
    int64_t lastCase = records[static_cast<size_t>(firstIf)].target;
    if (labels) labels->assign(1, lastCase);
    int32_t k = firstIf + 1;
    for (; k < n && records[static_cast<size_t>(k)].code != kActionJump; ++k) {
        const DecodedAction& r = records[static_cast<size_t>(k)];
        if (r.code != kActionIf) continue;
        lastCase = std::max<int64_t>(lastCase, r.target);
        if (labels) labels->push_back(r.target);
    }
    if (k >= n) return false;
    testsJump = k;
    lastLabel = std::max<int64_t>(records[static_cast<size_t>(k)].target, lastCase);
    if (labels) std::sort(labels->begin(), labels->end());
    return true;
}

// Where the breaks before the switch's last label go: the nearest target past that label of a
// Jump among the bodies before it; -1 when none breaks there. When the last label is the
// default's, a jump over a case label to it is a break too: no body jumps into another.
int64_t EnclosingBlockEnd(const DecodedActions& records, const ActionBytes& bytes, int32_t at);

int64_t BreakTargetBefore(const DecodedActions& records, const ActionBytes& bytes, int32_t firstIf, int32_t testsJump,
                          int64_t lastLabel, const std::vector<int64_t>& labels, int64_t within = INT64_MAX) {
    const int32_t n = static_cast<int32_t>(records.size());
    const int64_t defaultLabel = records[static_cast<size_t>(testsJump)].target;
    int64_t end = -1;
    bool breaksToLastLabel = false;
    int64_t blockEnd = -1;  // read once, for the first continue of a do-while met
    for (int32_t m = testsJump + 1; m < n && int64_t{records[static_cast<size_t>(m)].offset} < lastLabel; ++m) {
        const DecodedAction& r = records[static_cast<size_t>(m)];
        if (r.code != kActionJump || int64_t{r.target} < lastLabel || int64_t{r.target} > within) continue;
        const uint8_t mark = r.BranchMark();
        if (mark == kMarkContinue && r.extra != kNoExtra) {
            // A continue of a do-while goes to the loop's test, where a switch that ends the
            // loop's body ends too (the switch was read so before the jump was known as a
            // continue); not from a switch inside an if or another block of that body.
            if (blockEnd < 0) blockEnd = EnclosingBlockEnd(records, bytes, firstIf);
            if (int64_t{r.target} > blockEnd) continue;
        } else if (mark != 0 && mark != kMarkElse && mark != kMarkFolded && mark != kMarkBreak) {
            continue;
        }
        if (int64_t{r.target} == lastLabel) {
            // So is the last body's own break, right before that label: no break goes to a default.
            const auto over = std::upper_bound(labels.begin(), labels.end(), int64_t{r.offset});
            breaksToLastLabel = breaksToLastLabel || (over != labels.end() && *over < lastLabel) ||
                                int64_t{r.target} == int64_t{r.offset} + 5;
            continue;
        }
        end = end < 0 ? r.target : std::min<int64_t>(end, r.target);
    }
    if (breaksToLastLabel && lastLabel == defaultLabel) return lastLabel;
    return end;
}

// Where the innermost block around the record at `at` ends: a function's body, a try, catch or
// finally part, or the target of a branch from before the record over it (an if, else or loop
// around it); past the list when none.
int64_t EnclosingBlockEnd(const DecodedActions& records, const ActionBytes& bytes, int32_t at) {
    const int64_t offset = records[static_cast<size_t>(at)].offset;
    int64_t end = INT64_MAX;
    for (int32_t m = 0; m < at; ++m) {
        const DecodedAction& r = records[static_cast<size_t>(m)];
        if (r.code == kActionTry) {
            // The try, catch and finally parts follow the action, each as long as its size says.
            int64_t partEnd = int64_t{r.offset} + 3 + r.payloadLength;
            for (const size_t size : {size_t{1}, size_t{3}, size_t{5}}) {
                const int64_t partStart = partEnd;
                partEnd += bytes.PayloadU16(r, size);
                if (offset >= partStart && offset < partEnd) end = std::min(end, partEnd);
            }
            continue;
        }
        if (r.code != kActionIf && r.code != kActionJump && r.code != kActionDefineFunction &&
            r.code != kActionDefineFunction2) {
            continue;
        }
        if (int64_t{r.target} > offset) end = std::min<int64_t>(end, r.target);
    }
    return end;
}

// An action that may end the value of a conditional's branch, right before its else jump.
bool IsConditionalValueEnd(uint8_t code) {
    return IsValueActionCode(code) || code == kActionStoreRegister || code == kActionPushDuplicate;
}

}  // namespace

int64_t SwitchEnd(const DecodedActions& records, const ActionBytes& bytes, int32_t firstIf, int32_t& defaultJump,
                  int64_t within) {
    const int32_t n = static_cast<int32_t>(records.size());
    defaultJump = -1;
    if (firstIf < 0 || firstIf >= n) return -1;
    int32_t k = -1;
    int64_t lastLabel = -1;
    std::vector<int64_t> labels;
    if (!ReadSwitchTests(records, firstIf, k, lastLabel, &labels)) return -1;
    defaultJump = k;
    // The default or the last case body starts at the last label; a break before it goes to the end.
    if (const int64_t end = BreakTargetBefore(records, bytes, firstIf, k, lastLabel, labels, within); end >= 0) return end;
    if (lastLabel == int64_t{records[static_cast<size_t>(k)].target}) return lastLabel;
    // No break before the last case: the first Jump of its body that no branch of the body
    // crosses leads to the end. A switch inside that body is passed over to where it ends, and
    // so is a function defined there. The body ends at the latest where the block around the
    // switch ends; a Jump that leaves that block, or the else jump of a conditional (a value
    // before it), is no break.
    const int64_t blockEnd = EnclosingBlockEnd(records, bytes, firstIf);
    int64_t reach = lastLabel;
    int32_t testsReadTo = -1;  // each record is read once as a possible switch's test, however hostile the list
    std::vector<int64_t> innerLabels;
    for (int32_t m = FindRecordAtOffset(records, lastLabel, k + 1); m >= 0 && m < n; ++m) {
        const DecodedAction& r = records[static_cast<size_t>(m)];
        if (int64_t{r.offset} >= blockEnd) return lastLabel;
        if (r.code == kActionDefineFunction || r.code == kActionDefineFunction2) {
            m = std::max(m, FirstRecordNotBelow(records, r.target, int64_t{m} + 1) - 1);
            continue;
        }
        if (r.code != kActionIf && r.code != kActionJump) continue;
        if (int64_t{r.target} <= int64_t{r.offset}) return lastLabel;
        if (int64_t{r.target} > blockEnd) continue;
        if (r.code == kActionJump && m > 0 && IsConditionalValueEnd(records[static_cast<size_t>(m) - 1].code)) {
            reach = std::max<int64_t>(reach, r.target);
            continue;
        }
        int32_t innerJump = -1;
        int64_t innerLast = -1;
        bool innerTests = false;
        if (r.code == kActionIf && m > testsReadTo && records[static_cast<size_t>(m) - 1].code == kActionStrictEquals) {
            innerTests = ReadSwitchTests(records, m, innerJump, innerLast, &innerLabels);
            testsReadTo = innerTests ? innerJump : n;
        }
        if (innerTests && records[static_cast<size_t>(innerJump) - 1].code == kActionIf &&
            innerLast > int64_t{records[static_cast<size_t>(innerJump)].offset}) {
            const int64_t innerEnd = BreakTargetBefore(records, bytes, m, innerJump, innerLast, innerLabels);
            reach = std::max(reach, std::max(innerEnd, innerLast));
            m = std::max(m, FirstRecordNotBelow(records, reach, int64_t{m} + 1) - 1);
            continue;
        }
        if (r.code == kActionJump && int64_t{r.target} >= reach) return r.target;
        reach = std::max<int64_t>(reach, r.target);
    }
    return lastLabel;
}

namespace {

// The pass over one list. Scans over "every record" are answered from indexes that
// hold only the records that can match, and give the same answers.
class ConditionalJumpPass {
public:
    ConditionalJumpPass(DecodedActions& records, const ActionBytes& bytes, const JumpPassStep& step)
        : m_r(records), m_bytes(bytes), m_n(static_cast<int32_t>(records.size())), m_step(step) {}

    void Run();

private:
    struct Chain {
        int32_t ifIndex;
        int32_t jumpIndex;
        std::vector<int32_t> ifs;
        std::vector<int32_t> jumps;
    };

    DecodedAction* At(int64_t k) { return k >= 0 && k < m_n ? &m_r[static_cast<size_t>(k)] : nullptr; }
    uint8_t Code(int64_t k) { return k >= 0 && k < m_n ? m_r[static_cast<size_t>(k)].code : 0xFF; }
    bool IsIf(int64_t k) { return k >= 0 && k < m_n && m_r[static_cast<size_t>(k)].code == kActionIf; }
    bool IsJump(int64_t k) { return k >= 0 && k < m_n && m_r[static_cast<size_t>(k)].code == kActionJump; }
    bool Backward(int64_t k) { return (PayloadByte(*At(k), 1) & 0x80) != 0; }
    uint8_t Mark(int64_t k) { return At(k)->BranchMark(); }
    uint8_t PayloadByte(const DecodedAction& r, size_t index) const { return m_bytes.PayloadByte(r, index); }
    uint16_t PayloadU16(const DecodedAction& r, size_t index) const { return m_bytes.PayloadU16(r, index); }
    int32_t Find(int64_t offset, int64_t from) { return FindRecordAtOffset(m_r, offset, from); }
    // Find(offset, 0)'s answer, searched outward from record `k`: branches land near their source,
    // and probes from the list's start would fault in pages all over a mapped list.
    int32_t FindNear(int64_t offset, int32_t k) {
        if (offset > int64_t{m_r[static_cast<size_t>(k)].offset}) return Find(offset, int64_t{k} + 1);
        int64_t low = k;
        for (int64_t step = 1; low > 0 && int64_t{m_r[static_cast<size_t>(low)].offset} > offset; step *= 2) {
            low = std::max<int64_t>(0, low - step);
        }
        return Find(offset, low);
    }

    bool IsForInTest(int64_t k);
    bool IsEligibleInnerIf(int64_t k);
    bool IsEmbeddedAssignment(int64_t k);
    // A statement, where an else part's scan for the next else-if stops.
    bool IsElseStatement(int64_t k);
    // Whether the record at `k` lies in the body of a do-while that starts at `from` or later.
    bool InsideDoWhileFrom(int32_t k, int64_t from);
    bool IsSwitchTest(int32_t i);
    // A Jump from inside a switch's bodies to its end.
    bool BreaksSwitch(const DecodedAction& jump) const {
        for (const auto& [bodies, end] : m_switches) {
            if (int64_t{jump.offset} >= bodies && int64_t{jump.offset} < end && int64_t{jump.target} == end) return true;
        }
        return false;
    }
    void CountBranch(int64_t target, int32_t delta) {
        const int32_t at = Find(target, 0);
        if (at < 0) return;
        if (int32_t* count = BranchCount(at)) {
            *count += delta;
        } else {
            m_laterBranchesInto[at] += delta;
        }
    }
    bool IsBranchedInto(int32_t k) {
        if (const int32_t* count = BranchCount(k)) return *count > 0;
        const auto later = m_laterBranchesInto.find(k);
        return later != m_laterBranchesInto.end() && later->second > 0;
    }
    int32_t* BranchCount(int32_t k) {
        const auto at = std::lower_bound(m_branchesInto.begin(), m_branchesInto.end(), k,
                                         [](const BranchesInto& e, int32_t record) { return e.record < record; });
        return at != m_branchesInto.end() && at->record == k ? &at->count : nullptr;
    }
    void CountFirstBranches(std::vector<int32_t> targets);
    void SetTarget(int32_t k, int32_t target);
    void Consume(int32_t k);
    int32_t FoldJumps(int32_t i, int32_t p);
    bool FoldingAllowed(int32_t i, int32_t p);
    void AnalyseIf(int32_t i);
    void AnalyseElse(int32_t i, int32_t c);
    bool ClosingJumpLeavesLoop(int32_t c, int32_t target);
    // Whether an if analysed before ends its then part or its else part between the Jump at c
    // and that Jump's target: the Jump leaves the block it stands in.
    bool JumpsPastEnclosingEnd(int32_t c);
    bool ContinuesEnclosingWhile(int32_t i, int64_t head);
    void MarkForLoopEntry(int32_t i, int64_t incrementStart);
    int32_t ForLoopEntry(int32_t i, int64_t incrementStart);
    void Remember(int32_t i);
    void RepairChains();
    // Whether the value before the Jump at c, in the branch of the If at i, is a function
    // literal whose body ends at that Jump.
    bool EndsWithFunctionLiteral(int32_t i, int32_t c);

    DecodedActions& m_r;
    const ActionBytes& m_bytes;
    const int32_t m_n;
    const JumpPassStep& m_step;
    bool m_stopped = false;

    // How many Ifs and Jumps branch to a record's offset, for the records they branch to, sorted
    // by record; a target between records is never asked about, so it is not counted. A record
    // that only a changed target reaches is counted in the map, so no insert shifts the table.
    struct BranchesInto {
        int32_t record;
        int32_t count;
    };
    std::vector<BranchesInto> m_branchesInto;
    std::map<int32_t, int32_t> m_laterBranchesInto;
    std::multiset<int32_t> m_ifExtrasBefore;               // extra cells of i and I Ifs analysed
    std::multiset<int32_t> m_ifTargetsBefore;              // targets of i and I Ifs analysed
    std::multiset<int32_t> m_whileTargetsBefore;           // targets of w Ifs analysed
    std::optional<LoopIntervalIndex> m_backwardIfs;
    std::unordered_map<int32_t, std::vector<int32_t>> m_whileIfsByTarget;
    std::unordered_map<int32_t, std::vector<int32_t>> m_whileIfsByHead;
    std::unordered_map<int64_t, std::vector<int32_t>> m_forInIfsByHead;
    std::unordered_map<int32_t, std::vector<int32_t>> m_cleanedForInIfsByExtra;
    std::vector<Chain> m_chains;
    std::unordered_map<int64_t, int32_t> m_functionsByEnd;  // the outermost definition ending at an offset
    std::vector<std::pair<int64_t, int64_t>> m_switches;  // where each switch's bodies start and end
    int32_t m_switchTestsEnd = -1;                         // the Jump after the last switch's tests
};

void ConditionalJumpPass::CountFirstBranches(std::vector<int32_t> targets) {
    std::sort(targets.begin(), targets.end());
    size_t distinct = 0;
    for (size_t k = 0; k < targets.size(); ++k) {
        if (k == 0 || targets[k] != targets[k - 1]) ++distinct;
    }
    m_branchesInto.reserve(distinct);
    for (const int32_t at : targets) {
        if (!m_branchesInto.empty() && m_branchesInto.back().record == at) {
            ++m_branchesInto.back().count;
        } else {
            m_branchesInto.push_back({at, 1});
        }
    }
}

bool ConditionalJumpPass::IsForInTest(int64_t k) {
    if (k < 4) return false;
    const uint8_t enumerate = Code(k - 4);
    if (enumerate != kActionEnumerate2 && enumerate != kActionEnumerate) return false;
    if (Code(k - 3) != kActionStoreRegister || Code(k - 2) != kActionPush) return false;
    const DecodedAction& push = *At(k - 2);
    return push.payloadLength == 1 && PayloadByte(push, 0) == kPushTypeNull && Code(k - 1) == kActionEquals2 &&
           IsIf(k);
}

bool ConditionalJumpPass::IsEligibleInnerIf(int64_t k) {
    return IsIf(k) && !Backward(k) && Code(k - 1) != kActionStrictEquals && !IsForInTest(k);
}

bool ConditionalJumpPass::IsElseStatement(int64_t k) {
    const uint8_t code = Code(k);
    return IsElseScanStopCode(code) ||
           ((code == kActionSetVariable || code == kActionSetMember || code == kActionSetProperty) &&
            !IsEmbeddedAssignment(k));
}

bool ConditionalJumpPass::InsideDoWhileFrom(int32_t k, int64_t from) {
    const int64_t offset = At(k)->offset;
    for (const int32_t r : m_backwardIfs->Spanning(offset)) {
        const DecodedAction& loop = *At(r);
        if (IsIf(r) && int64_t{loop.target} >= from && int64_t{loop.target} <= offset && int64_t{loop.offset} > offset)
            return true;
    }
    return false;
}

bool ConditionalJumpPass::IsEmbeddedAssignment(int64_t k) {
    if (k + 1 >= m_n) return false;
    const uint8_t c = Code(k);
    if (c != kActionSetVariable && c != kActionSetMember && c != kActionSetProperty) return false;
    if (Code(k - 1) != kActionStoreRegister || Code(k + 1) != kActionPush) return false;
    const DecodedAction& push = *At(k + 1);
    return PayloadByte(push, 0) == kPushTypeRegister && PayloadByte(push, 1) == PayloadByte(*At(k - 1), 0);
}

// The compilers' switch: from this case test on, only values and further case tests up to
// the Jump to the default or the end, which follows the last test's If directly (a value
// before it is the else part of a conditional), and every case body after that Jump.
bool ConditionalJumpPass::IsSwitchTest(int32_t i) {
    if (Backward(i)) return false;
    int64_t firstBody = At(i)->target;
    for (int32_t k = i + 1; k < m_n; ++k) {
        if (!m_step(false)) {
            m_stopped = true;
            return false;
        }
        const uint8_t code = Code(k);
        if (code == kActionJump) return IsIf(k - 1) && !Backward(k) && firstBody > int64_t{At(k)->offset};
        if (code == kActionStrictEquals && IsIf(k + 1) && !Backward(k + 1)) {
            firstBody = std::min<int64_t>(firstBody, At(k + 1)->target);
            ++k;
            continue;
        }
        if (!IsValueActionCode(code) && code != kActionStoreRegister) return false;
    }
    return false;
}

void ConditionalJumpPass::SetTarget(int32_t k, int32_t target) {
    DecodedAction& r = *At(k);
    CountBranch(r.target, -1);
    r.target = target;
    CountBranch(target, 1);
    m_backwardIfs->Refresh(k, true);
}

void ConditionalJumpPass::Consume(int32_t k) {
    DecodedAction& r = *At(k);
    if (r.code == kActionIf || r.code == kActionJump) {
        CountBranch(r.target, -1);
    }
    r.code = kConsumedActionCode;
    r.ClearPayload();
    m_backwardIfs->Refresh(k, false);
}

bool ConditionalJumpPass::FoldingAllowed(int32_t i, int32_t p) {
    const DecodedAction& closing = *At(p - 1);
    const DecodedAction& before = *At(p - 2);
    const int32_t found = Find(closing.target, p);
    if (found >= 0 && !IsJump(found - 1)) return false;
    if (IsBranchedInto(p - 1)) return false;
    (void)i;  // the sets hold exactly the Ifs below i
    const int64_t low = before.offset;
    const int64_t high = before.target;
    auto anyStrictlyBetween = [low, high](const std::multiset<int32_t>& values) {
        const auto it = values.upper_bound(static_cast<int32_t>(std::clamp<int64_t>(low, INT32_MIN, INT32_MAX)));
        return it != values.end() && *it < high;
    };
    return !anyStrictlyBetween(m_ifExtrasBefore) && !anyStrictlyBetween(m_whileTargetsBefore);
}

int32_t ConditionalJumpPass::FoldJumps(int32_t i, int32_t p) {
    while (IsJump(p - 2) && !Backward(p - 2) && PayloadU16(*At(p - 2), 0) != 0) {
        if (!m_step(false)) {
            m_stopped = true;
            break;
        }
        if (!FoldingAllowed(i, p)) break;
        At(p - 1)->SetBranchMark(kMarkFolded);
        --p;
    }
    return p;
}

bool ConditionalJumpPass::ClosingJumpLeavesLoop(int32_t c, int32_t target) {
    const int64_t offC = At(c)->offset;
    const int64_t t = target;
    auto contains = [&](const DecodedAction& r) { return offC >= r.target && offC < int64_t{r.offset}; };
    const int32_t atEnd = Find(t - 5, 0);
    if (atEnd >= 0 && IsIf(atEnd) && Backward(atEnd) && contains(*At(atEnd))) return true;
    if (offC < t) {
        for (const int32_t r : m_backwardIfs->Spanning(offC)) {
            if (!IsIf(r)) continue;
            const DecodedAction& loop = *At(r);
            if (t > loop.target && t < int64_t{loop.offset} && contains(loop) && OnlyLoopTestFrom(m_r, t, r))
                return true;
        }
    }
    if (const auto it = m_whileIfsByTarget.find(target); it != m_whileIfsByTarget.end()) {
        for (const int32_t r : it->second) {
            const DecodedAction& loop = *At(r);
            if (IsIf(r) && Mark(r) == kMarkWhile && loop.target == target && offC > int64_t{loop.offset} &&
                offC < loop.target)
                return true;
        }
    }
    if (const auto it = m_forInIfsByHead.find(t); it != m_forInIfsByHead.end()) {
        for (const int32_t r : it->second) {
            if (IsIf(r) && Mark(r) == kMarkForIn) return true;
        }
    }
    if (const auto it = m_cleanedForInIfsByExtra.find(target); it != m_cleanedForInIfsByExtra.end()) {
        for (const int32_t r : it->second) {
            if (IsIf(r) && Mark(r) == kMarkForInCleaned && At(r)->extra == target) return true;
        }
    }
    return false;
}

// An If whose closing Jump goes back to `head` inside a while loop that starts there (its If,
// marked before this one, lies between the head and this If) closes no loop of its own.
bool ConditionalJumpPass::ContinuesEnclosingWhile(int32_t i, int64_t head) {
    const auto it = m_whileIfsByHead.find(static_cast<int32_t>(head));
    if (it == m_whileIfsByHead.end()) return false;
    const int64_t offset = At(i)->offset;
    for (const int32_t r : it->second) {
        const DecodedAction& loop = *At(r);
        if (IsIf(r) && Mark(r) == kMarkWhile && int64_t{loop.offset} < offset && offset < int64_t{loop.target}) return true;
    }
    return false;
}

// A compiler that tests first lays a for loop out as: Jump to the test, the increment block,
// the test and its If, the body, and a Jump back to the increment block. The entry Jump is
// marked, so that the walk writes a for loop and not a jump out of nowhere.
void ConditionalJumpPass::MarkForLoopEntry(int32_t i, int64_t incrementStart) {
    const int32_t entry = ForLoopEntry(i, incrementStart);
    if (entry < 0) return;
    At(entry)->SetBranchMark(kMarkForEntry);
    At(entry)->extra = i;
}

// The Jump that enters at the test of If i a for loop whose increment block starts at
// `incrementStart`, or -1.
int32_t ConditionalJumpPass::ForLoopEntry(int32_t i, int64_t incrementStart) {
    const int32_t increment = Find(incrementStart, 0);
    if (increment < 1 || increment >= i || !IsJump(increment - 1)) return -1;
    const DecodedAction& entry = *At(increment - 1);
    if (entry.BranchMark() != 0 || Backward(increment - 1)) return -1;
    if (int64_t{entry.target} <= incrementStart || entry.target > int64_t{At(i)->offset}) return -1;
    const int32_t test = Find(entry.target, int64_t{increment} + 1);
    if (test < 0 || test > i) return -1;
    return increment - 1;
}

bool ConditionalJumpPass::JumpsPastEnclosingEnd(int32_t c) {
    const int64_t from = At(c)->offset;
    const int64_t to = At(c)->target;
    auto anyStrictlyBetween = [from, to](const std::multiset<int32_t>& values) {
        const auto it = values.upper_bound(static_cast<int32_t>(std::clamp<int64_t>(from, INT32_MIN, INT32_MAX)));
        return it != values.end() && *it < to;
    };
    return anyStrictlyBetween(m_ifTargetsBefore) || anyStrictlyBetween(m_ifExtrasBefore);
}

void ConditionalJumpPass::AnalyseElse(int32_t i, int32_t c) {
    DecodedAction& closing = *At(c);
    const int64_t t = closing.target;
    // A loop's continue or break past the end of the if around this one: no else part, nor an
    // else-if after it, can end where it goes.
    if (JumpsPastEnclosingEnd(c) && ClosingJumpLeavesLoop(c, closing.target)) {
        At(i)->SetBranchMark(kMarkIf);
        At(i)->extra = At(i)->target;
        return;
    }
    std::vector<int32_t> elseIfs;
    std::vector<int32_t> elseJumps;
    int32_t k = c + 1;
    while (k < m_n && int64_t{At(k)->offset} < t) {
        if (!m_step(false)) {
            m_stopped = true;
            return;
        }
        // A while or do-while loop that opens the else part is no else-if.
        if (IsEligibleInnerIf(k) && !TestsWhileLoop(m_r, k, At(c + 1)->offset) &&
            !InsideDoWhileFrom(k, At(c + 1)->offset)) {
            DecodedAction& inner = *At(k);
            if (inner.target == t) {
                closing.SetBranchMark(kMarkFolded);
                elseJumps.push_back(c);
                inner.SetBranchMark(kMarkElseIf);
                elseIfs.push_back(k);
                break;
            }
            int32_t m = Find(inner.target, int64_t{k} + 2);
            if (m < 0 || !IsJump(m - 1)) {
                ++k;
                continue;
            }
            m = FoldJumps(i, m);
            if (m_stopped) return;
            DecodedAction& d = *At(m - 1);
            if (d.target != t) {
                ++k;
                continue;
            }
            inner.SetBranchMark(kMarkElseIf);
            elseIfs.push_back(k);
            closing.SetBranchMark(kMarkFolded);
            elseJumps.push_back(c);
            int32_t q = m;
            bool statementBefore = false;
            while (q < m_n && !IsIf(q) && int64_t{At(q)->offset} < t) {
                if (!m_step(false)) {
                    m_stopped = true;
                    return;
                }
                statementBefore = statementBefore || IsElseStatement(q);
                ++q;
            }
            bool nextBranch = false;
            // A while loop that opens the next else part is no else-if either, nor an if after a
            // statement or inside a do-while that the else part opens: its jump to the chain's
            // end is that if's else jump or the loop's break.
            if (q < m_n && !statementBefore && IsEligibleInnerIf(q) && !TestsWhileLoop(m_r, q, At(m)->offset) &&
                !InsideDoWhileFrom(q, At(m)->offset)) {
                const DecodedAction& next = *At(q);
                if (next.target == t) {
                    nextBranch = true;
                } else {
                    int32_t r = FirstRecordNotBelow(m_r, next.target, int64_t{q} + 1);
                    if (r < m_n && int64_t{At(r)->offset} == next.target && IsJump(r - 1)) {
                        while (IsJump(r - 2)) --r;
                        nextBranch = At(r - 1)->target == t;
                    }
                }
            }
            d.SetBranchMark(nextBranch ? kMarkFolded : kMarkElse);
            elseJumps.push_back(m - 1);
            if (!nextBranch) break;
            k = q;
            continue;
        }
        if (IsIf(k) || IsElseStatement(k)) break;
        ++k;
    }

    DecodedAction& head = *At(i);
    if (!IsValueActionCode(Code(c - 1)) && !BranchLeavesValue(m_r, m_bytes, i + 1, c) &&
        !EndsWithFunctionLiteral(i, c)) {
        head.SetBranchMark(kMarkIf);
        if (elseIfs.empty()) {
            if (ClosingJumpLeavesLoop(c, closing.target)) {
                head.extra = head.target;
            } else {
                closing.SetBranchMark(kMarkElse);
                head.extra = closing.target;
            }
        } else {
            head.extra = closing.target;
        }
        return;
    }
    if (elseIfs.empty() || Mark(elseJumps.back()) == kMarkElse) {
        head.SetBranchMark(kMarkConditional);
        closing.SetBranchMark(kMarkConditionalElse);
        head.extra = closing.target;
        for (const int32_t x : elseIfs) At(x)->SetBranchMark(kMarkConditional);
        for (const int32_t x : elseJumps) At(x)->SetBranchMark(kMarkConditionalElse);
        m_chains.push_back({i, c, std::move(elseIfs), std::move(elseJumps)});
        return;
    }
    head.SetBranchMark(kMarkIfStore);
    head.extra = closing.target;
    for (const int32_t x : elseIfs) At(x)->SetBranchMark(kMarkElseIfStore);
}

void ConditionalJumpPass::AnalyseIf(int32_t i) {
    DecodedAction& head = *At(i);
    // The later tests of a switch already read belong to it.
    if (Code(i - 1) == kActionStrictEquals && (i < m_switchTestsEnd || IsSwitchTest(i))) {
        head.SetBranchMark(kMarkSwitchCase);
        if (i < m_switchTestsEnd) return;
        int32_t defaultJump = -1;
        const int64_t end = SwitchEnd(m_r, m_bytes, i, defaultJump);
        if (end >= 0 && defaultJump + 1 < m_n) m_switches.push_back({At(defaultJump + 1)->offset, end});
        m_switchTestsEnd = defaultJump;
        return;
    }
    if (IsForInTest(i)) {
        head.SetBranchMark(kMarkForIn);
        const int32_t j = Find(head.target, int64_t{i} + 1);
        if (j < 0) return;
        const int64_t loopHead = At(i - 3)->offset;
        if (IsJump(j - 1) && At(j - 1)->target == loopHead) {
            At(j - 1)->SetBranchMark(kMarkForIn);
            return;
        }
        const DecodedAction* push = At(j - 4);
        if (IsJump(j - 5) && At(j - 5)->target == loopHead && Code(j - 4) == kActionPush && push->payloadLength == 1 &&
            PayloadByte(*push, 0) == kPushTypeNull && Code(j - 3) == kActionEquals2 && Code(j - 2) == kActionNot &&
            IsIf(j - 1)) {
            const int32_t cleanup = static_cast<int32_t>(At(j - 4)->offset);
            for (int32_t k = j - 4; k <= j - 1; ++k) Consume(k);
            At(j - 5)->SetBranchMark(kMarkForInCleaned);
            head.SetBranchMark(kMarkForInCleaned);
            head.extra = cleanup;
        }
        return;
    }
    if (i + 1 < m_n && Code(i + 1) == kActionPop &&
        (Code(i - 1) == kActionPushDuplicate || (Code(i - 2) == kActionPushDuplicate && Code(i - 1) == kActionNot))) {
        head.SetBranchMark(kMarkShortCircuit);
        head.extra = head.target;
        int64_t from = int64_t{i} + 1;
        while (true) {
            if (!m_step(false)) {
                m_stopped = true;
                return;
            }
            const int32_t x = Find(head.target, from);
            if (x < 0 || Code(x) != kActionPushDuplicate) break;
            int32_t next = -1;
            if (IsIf(x + 1)) {
                next = x + 1;
            } else if (Code(x + 1) == kActionNot && IsIf(x + 2)) {
                next = x + 2;
            }
            if (next < 0) break;
            SetTarget(i, At(next)->target);
            from = int64_t{x} + 1;
        }
        return;
    }
    if (Backward(i)) {
        head.SetBranchMark(kMarkDoWhile);
        return;
    }
    const int32_t j = Find(head.target, int64_t{i} + 1);
    if (j < 0) return;
    if (!IsJump(j - 1)) {
        head.SetBranchMark(kMarkIf);
        head.extra = head.target;
        return;
    }
    // A break that ends a for loop's body stands before the Jump back to the increment block:
    // that Jump closes the loop and is not folded into the break.
    const bool forLoopEnd = Backward(j - 1) && ForLoopEntry(i, At(j - 1)->target) >= 0;
    const int32_t p = forLoopEnd ? j : FoldJumps(i, j);
    if (m_stopped) return;
    const int32_t c = p - 1;
    DecodedAction& closing = *At(c);
    const int64_t t = closing.target;
    auto plainIf = [&] {
        head.SetBranchMark(kMarkIf);
        head.extra = head.target;
    };
    if (closing.BranchMark() == 0 && BreaksSwitch(closing)) {
        closing.SetBranchMark(kMarkBreak);
        plainIf();
        return;
    }
    if (t < int64_t{head.offset}) {
        if (closing.BranchMark() == 0 && ContinuesEnclosingWhile(i, t)) {
            // `if (c) continue;`: the unconditional-jump pass makes the Jump the continue.
            plainIf();
        } else if (closing.BranchMark() == 0) {
            head.SetBranchMark(kMarkWhile);
            head.extra = closing.target;
            closing.SetBranchMark(kMarkWhile);
            closing.extra = i;
            MarkForLoopEntry(i, t);
            MarkContinuesToLoopEnd(m_r, m_bytes, i, c);
        } else {
            plainIf();
        }
        return;
    }
    if (t < int64_t{closing.offset} || closing.BranchMark() != 0) {
        plainIf();
        return;
    }
    const int32_t k = FirstRecordNotBelow(m_r, t, j);
    if (IsJump(k - 1) && Mark(k - 1) == kMarkWhile) {
        closing.SetBranchMark(kMarkBreak);
        plainIf();
        return;
    }
    // A jump past the If that closes a loop around it is that loop's break: no else part can
    // end there, so the ifs after it are no else-ifs.
    const int32_t loopEnd = Find(t - 5, 0);
    if (loopEnd > c && IsIf(loopEnd) && Backward(loopEnd) && At(loopEnd)->target <= int64_t{closing.offset}) {
        closing.SetBranchMark(kMarkBreak);
        plainIf();
        return;
    }
    AnalyseElse(i, c);
}

void ConditionalJumpPass::Remember(int32_t i) {
    const DecodedAction& head = *At(i);
    switch (head.BranchMark()) {
        case kMarkIf:
        case kMarkIfStore:
            m_ifExtrasBefore.insert(head.extra);
            m_ifTargetsBefore.insert(head.target);
            break;
        case kMarkWhile:
            m_whileTargetsBefore.insert(head.target);
            m_whileIfsByTarget[head.target].push_back(i);
            m_whileIfsByHead[head.extra].push_back(i);
            break;
        case kMarkForIn: m_forInIfsByHead[At(i - 3)->offset].push_back(i); break;
        case kMarkForInCleaned:
            m_forInIfsByHead[At(i - 3)->offset].push_back(i);
            m_cleanedForInIfsByExtra[head.extra].push_back(i);
            break;
        default: break;
    }
}

bool ConditionalJumpPass::EndsWithFunctionLiteral(int32_t i, int32_t c) {
    const auto found = m_functionsByEnd.find(At(c)->offset);
    if (found == m_functionsByEnd.end() || found->second <= i || found->second >= c) return false;
    const DecodedAction& definition = *At(found->second);
    return definition.payloadLength > 0 && PayloadByte(definition, 0) == 0;  // no name: a value
}

void ConditionalJumpPass::RepairChains() {
    for (const Chain& chain : m_chains) {
        bool realIf = false;
        for (int32_t k = chain.ifIndex + 1; k < chain.jumpIndex && !realIf; ++k) {
            // A function literal's body is a value's inside: its statements are its own.
            if (Code(k) == kActionDefineFunction || Code(k) == kActionDefineFunction2) {
                const int32_t end = Find(At(k)->target, int64_t{k} + 1);
                if (end > k) k = end - 1;
                continue;
            }
            // The links of an && or || inside a branch are parts of its value.
            realIf = IsIf(k) && Mark(k) != kMarkConditional && Mark(k) != kMarkShortCircuit;
        }
        if (!realIf) continue;
        At(chain.ifIndex)->SetBranchMark(kMarkIfStore);
        At(chain.jumpIndex)->SetBranchMark(kMarkElseStore);
        for (const int32_t x : chain.jumps) At(x)->SetBranchMark(kMarkBranchStore);
        if (!chain.jumps.empty()) At(chain.jumps.back())->SetBranchMark(kMarkElseStore);
        for (const int32_t x : chain.ifs) At(x)->SetBranchMark(kMarkElseIfStore);
    }
}

void ConditionalJumpPass::Run() {
    std::vector<int32_t> backward;
    std::vector<int32_t> targets;  // the record each If and Jump branches to
    // A scan of every record counts as work on them, so that mapped records go back to their file.
    const auto allocator = m_r.get_allocator();
    ActionRecordScratch* scratch = allocator.Scratch().get();
    // The passes mark records but never add or remove one: the records stay where they are.
    const DecodedAction* const records = m_r.data();
    for (int32_t block = 0; block < m_n; block += static_cast<int32_t>(kRecordsPerCallback)) {
        const int32_t blockEnd = static_cast<int32_t>(std::min<int64_t>(m_n, int64_t{block} + kRecordsPerCallback));
        if (scratch) scratch->Tick(static_cast<uint32_t>(blockEnd - block));
        for (int32_t k = block; k < blockEnd; ++k) {
            const DecodedAction& r = records[k];
            if (r.code == kActionDefineFunction || r.code == kActionDefineFunction2) {
                m_functionsByEnd.try_emplace(r.target, k);
                continue;
            }
            if (r.code != kActionIf && r.code != kActionJump) continue;
            if (const int32_t at = FindNear(r.target, k); at >= 0) targets.push_back(at);
            if (r.code == kActionIf && Backward(k)) backward.push_back(k);
        }
    }
    CountFirstBranches(std::move(targets));
    // A loop entered at its test at the bottom is known before any If inside it is read: its
    // entry Jump is no else-jump, and its continues leave the blocks they are in.
    for (const int32_t k : backward) {
        if (!m_step(false)) return;
        const int32_t entry = BottomTestEntry(m_r, k);
        if (entry < 0) continue;
        At(entry)->SetBranchMark(kMarkTestEntry);
        At(entry)->extra = k;
        MarkContinuesToLoopEnd(m_r, m_bytes, entry, Find(At(entry)->target, int64_t{entry} + 1));
    }
    m_backwardIfs.emplace(m_r, std::move(backward));
    for (int32_t block = 0; block < m_n; block += static_cast<int32_t>(kRecordsPerCallback)) {
        if (!m_step(true)) return;
        const int32_t blockEnd = static_cast<int32_t>(std::min<int64_t>(m_n, int64_t{block} + kRecordsPerCallback));
        for (int32_t i = std::max(block, 1); i < blockEnd; ++i) {
            const DecodedAction& r = records[i];
            if (r.code != kActionIf || r.BranchMark() != 0) continue;
            AnalyseIf(i);
            Remember(i);
            if (m_stopped) return;
        }
    }
    RepairChains();
}

}  // namespace

void AnalyseConditionalJumps(DecodedActions& records, const ActionBytes& bytes, const JumpPassStep& step) {
    // Every mark of this pass starts from an If.
    if (ShortListWithout(records, kActionIf)) return CountPassWork(records, step);
    ConditionalJumpPass(records, bytes, step).Run();
}

}  // namespace tarq
