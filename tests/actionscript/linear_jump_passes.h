// The two jump passes as plain linear scans, record by record, exactly as their description
// reads: the reference the indexed passes must agree with.
#pragma once

#include <vector>

#include "actionscript/decoded_action.h"
#include "actionscript/jump_passes.h"

namespace tarq::reference {

// Unconditional reads marks that Conditional leaves on Ifs ('d', 'w', 'f', 'F') and on Jumps
// ('w'), so the tests call Conditional first. Extra holds an offset on a marked If, but an index
// on 't', 'w', 'j' and some 'c' Jumps.
class LinearPasses {
public:
    // n is taken once; records are rewritten in place but never added or removed, so it stays
    // valid.
    LinearPasses(DecodedActions& r, const ActionBytes& bytes)
        : m_r(r), m_bytes(bytes), n(static_cast<int>(r.size())) {}

    void Conditional() {
        // Loops entered at their test at the bottom, each known before any If inside it is read.
        for (int k = 0; k < n; ++k) {
            if (!IsIf(k) || !Backward(k)) continue;
            const int body = Find(m_r[k].target, 0);
            // The Jump just before a backward If's target must be unmarked and land strictly after
            // that target and before the If, with OnlyLoopTestFrom agreeing; it becomes 't' and
            // keeps the If's index.
            if (body < 1 || body >= k || !IsJump(body - 1) || Mark(body - 1) != 0) continue;
            const int64_t test = m_r[body - 1].target;
            if (test <= m_r[k].target || test >= int64_t{m_r[k].offset} || !OnlyLoopTestFrom(m_r, test, k)) continue;
            SetMark(body - 1, 't');
            m_r[body - 1].extra = k;
            MarkContinuesToLoopEnd(m_r, m_bytes, body - 1, Find(test, body));
        }
        // Ifs already marked, for example by an earlier If's chain, are skipped; later Ifs see
        // marks and switch spans left by earlier ones.
        for (int i = 0; i < n; ++i) {
            if (i == 0 || !IsIf(i) || Mark(i) != 0) continue;
            AnalyseIf(i);
        }
        // A conditional expression becomes an if chain when an If not marked '?' stands between
        // its head If and Jump; definition bodies are skipped by moving k to just before the
        // body's end. In the repaired row the inner If is 'i', so marks read I, i, X, L, E: the
        // head Jump is also in chain.jumps, so 'X' replaces its 'E', and the last Jump takes 'E'.
        for (const auto& chain : m_chains) {
            bool real = false;
            for (int k = chain.ifIndex + 1; k < chain.jumpIndex; ++k) {
                if (IsDefinition(k)) {
                    const int end = Find(m_r[k].target, k + 1);
                    if (end > k) k = end - 1;
                    continue;
                }
                real = real || (IsIf(k) && Mark(k) != '?');
            }
            if (!real) continue;
            SetMark(chain.ifIndex, 'I');
            SetMark(chain.jumpIndex, 'E');
            for (int x : chain.jumps) SetMark(x, 'X');
            if (!chain.jumps.empty()) SetMark(chain.jumps.back(), 'E');
            for (int x : chain.ifs) SetMark(x, 'L');
        }
    }

    // For an unmarked Jump, the first record JumpMarkFrom gives a mark decides it; a continue into
    // a do-while keeps that If's index. A 'w' Jump whose target is three records before a for-in
    // If becomes 'c', and the If kept in its extra turns plain 'i', ending at its own target.
    void Unconditional() {
        for (int i = 0; i < n; ++i) {
            if (!IsJump(i)) continue;
            DecodedAction& j = m_r[i];
            if (Mark(i) == 0) {
                for (int r = 0; r < n; ++r) {
                    const uint8_t mark = JumpMarkFrom(i, r);
                    if (mark) {
                        SetMark(i, mark);
                        if (mark == 'c' && IsIf(r) && Mark(r) == 'd') j.extra = r;
                        break;
                    }
                }
            } else if (Mark(i) == 'w') {
                for (int r = 0; r < n; ++r) {
                    if (IsIf(r) && Mark(r) == 'f' && r >= 3 && int64_t{m_r[r - 3].offset} == j.target) {
                        SetMark(i, 'c');
                        if (j.extra >= 0 && j.extra < n && IsIf(j.extra)) {
                            SetMark(j.extra, 'i');
                            m_r[j.extra].extra = m_r[j.extra].target;
                        }
                        break;
                    }
                }
            }
        }
    }

private:
    struct Chain {
        int ifIndex, jumpIndex;
        std::vector<int> ifs, jumps;
    };

    // Indexes outside the list read as 0xFF, which matches none of the codes this class compares,
    // so neighbour checks such as k - 1 or k + 1 need no bounds test of their own.
    uint8_t Code(int k) const { return k >= 0 && k < n ? m_r[k].code : 0xFF; }
    bool IsIf(int k) const { return Code(k) == 0x9D; }
    bool IsJump(int k) const { return Code(k) == 0x99; }
    // Payload byte 1 is the high byte of the signed 16-bit branch offset, so its top bit means a
    // backward branch; the "If -40" row is marked 'd' this way.
    bool Backward(int k) const { return (m_bytes.PayloadByte(m_r[k], 1) & 0x80) != 0; }
    uint8_t Mark(int k) const { return m_r[k].BranchMark(); }
    void SetMark(int k, uint8_t m) { m_r[k].SetBranchMark(m); }
    bool IsDefinition(int k) const { return Code(k) == 0x9B || Code(k) == 0x8E; }
    // First record at or after from (clamped to 0) that starts exactly at offset; -1 when none
    // does, as for a target inside a record, before from or past the end.
    int Find(int64_t offset, int from) const {
        for (int k = std::max(from, 0); k < n; ++k) {
            if (int64_t{m_r[k].offset} == offset) return k;
        }
        return -1;
    }
    // A fixed five-record shape ending at If k; k >= 4 keeps every index inside the list, and
    // payloadLength is checked before the payload byte is read.
    bool ForInTest(int k) const {
        return k >= 4 && (Code(k - 4) == 0x55 || Code(k - 4) == 0x46) && Code(k - 3) == 0x87 && Code(k - 2) == 0x96 &&
               m_r[k - 2].payloadLength == 1 && m_bytes.PayloadByte(m_r[k - 2], 0) == 2 && Code(k - 1) == 0x49 && IsIf(k);
    }
    // A forward If that is neither a for-in test nor preceded by the code switch tests look for;
    // only these can join an else-if chain.
    bool Eligible(int k) const { return IsIf(k) && !Backward(k) && Code(k - 1) != 0x66 && !ForInTest(k); }
    // The && order checks Code(k - 1) before the payload of record k - 1 is read, so that read
    // happens only when the record exists.
    bool Embedded(int k) const {
        const uint8_t c = Code(k);
        return k + 1 < n && (c == 0x1D || c == 0x4F || c == 0x23) && Code(k - 1) == 0x87 && Code(k + 1) == 0x96 &&
               m_bytes.PayloadByte(m_r[k + 1], 0) == 4 && m_bytes.PayloadByte(m_r[k + 1], 1) == m_bytes.PayloadByte(m_r[k - 1], 0);
    }
    // Case tests up to the Jump to the default, which follows the last test's If, every case
    // body after that Jump.
    bool SwitchTest(int i) const {
        // Each further case is the comparison code then a forward If, whose target is folded into
        // first; anything else must be a value action or one other fixed code. At the first Jump
        // it succeeds only if an If precedes it, it goes forward and every case target lies beyond
        // it; with no Jump, as in the strict-equality row, the If is a plain 'i'.
        if (Backward(i)) return false;
        int64_t first = m_r[i].target;
        for (int k = i + 1; k < n; ++k) {
            if (IsJump(k)) return IsIf(k - 1) && !Backward(k) && first > int64_t{m_r[k].offset};
            if (Code(k) == 0x66 && IsIf(k + 1) && !Backward(k + 1)) {
                first = std::min<int64_t>(first, m_r[k + 1].target);
                ++k;
            } else if (!IsValueActionCode(Code(k)) && Code(k) != 0x87) {
                return false;
            }
        }
        return false;
    }
    // The record keeps its index and offset, so Find and stored indexes stay valid; only its code
    // and payload change.
    void Consume(int k) {
        m_r[k].code = kConsumedActionCode;
        m_r[k].ClearPayload();
    }

    // p indexes the record at a branch's target, with a Jump at p - 1. While a forward Jump with a
    // non-zero offset stands at p - 2, the later one is marked 'x' and p moves back. Folding stops
    // when a branch targets that Jump, when the record it lands on has no Jump before it, or when
    // an earlier 'i', 'I' or 'w' If ends inside the earlier Jump's span. In the fold row, the
    // second Jump end becomes 'x' and the first the else 'e'.
    int Fold(int i, int p) {
        while (IsJump(p - 2) && !Backward(p - 2) && m_bytes.PayloadU16(m_r[p - 2], 0) != 0) {
            bool allowed = true;
            const DecodedAction& j1 = m_r[p - 1];
            const DecodedAction& j2 = m_r[p - 2];
            const int x = Find(j1.target, p);
            if (x >= 0 && !IsJump(x - 1)) allowed = false;
            for (int r = 0; r < n && allowed; ++r) {
                if (!IsIf(r) && !IsJump(r)) continue;
                if (m_r[r].target == int64_t{j1.offset}) allowed = false;
                const int64_t lo = j2.offset, hi = j2.target;
                if (r < i && IsIf(r) && (Mark(r) == 'i' || Mark(r) == 'I') && m_r[r].extra > lo && m_r[r].extra < hi)
                    allowed = false;
                if (r < i && IsIf(r) && Mark(r) == 'w' && m_r[r].target > lo && m_r[r].target < hi) allowed = false;
            }
            if (!allowed) break;
            SetMark(p - 1, 'x');
            --p;
        }
        return p;
    }

    // Shapes are tried in a fixed order and the first match decides: switch test, for-in test,
    // short-circuit, backward If, then forward Ifs by the Jump before their target.
    void AnalyseIf(int i) {
        DecodedAction& h = m_r[i];
        if (Code(i - 1) == 0x66 && SwitchTest(i)) {
            SetMark(i, 's');
            int jump = -1;
            // When SwitchEnd finds the end, the span from the record after the default Jump to
            // that end is kept, so Jumps to the end from inside it become breaks.
            const int64_t end = SwitchEnd(m_r, m_bytes, i, jump);
            if (end >= 0 && jump + 1 < n) m_switches.push_back({m_r[jump + 1].offset, end});
            return;
        }
        if (ForInTest(i)) {
            SetMark(i, 'f');
            const int j = Find(h.target, i + 1);
            if (j < 0) return;
            const int64_t head = m_r[i - 3].offset;
            // A Jump to the loop head just before the exit target is the plain for-in loop's back
            // Jump.
            if (IsJump(j - 1) && m_r[j - 1].target == head) {
                SetMark(j - 1, 'f');
            } else if (j - 5 >= 0 && IsJump(j - 5) && m_r[j - 5].target == head && Code(j - 4) == 0x96 &&
                       m_r[j - 4].payloadLength == 1 && m_bytes.PayloadByte(m_r[j - 4], 0) == 2 && Code(j - 3) == 0x49 &&
                       Code(j - 2) == 0x12 && IsIf(j - 1)) {
                // The four records after the back Jump are consumed, both the Jump and the test If
                // become 'F', and the If keeps the cleanup's offset, which JumpMarkFrom takes as
                // the break target.
                const int32_t cleanup = static_cast<int32_t>(m_r[j - 4].offset);
                for (int k = j - 4; k <= j - 1; ++k) Consume(k);
                SetMark(j - 5, 'F');
                SetMark(i, 'F');
                h.extra = cleanup;
            }
            return;
        }
        // Extra keeps the original target; while the record at the target repeats the code this
        // pattern needs before the If and an If follows it, directly or after one record, the
        // target moves to that If's. In the short-circuit row the first If, aimed at a:, ends
        // aimed at b:.
        if (i + 1 < n && Code(i + 1) == 0x17 && (Code(i - 1) == 0x4C || (Code(i - 2) == 0x4C && Code(i - 1) == 0x12))) {
            SetMark(i, '|');
            h.extra = h.target;
            int from = i + 1;
            while (true) {
                const int x = Find(h.target, from);
                if (x < 0 || Code(x) != 0x4C) break;
                int next = -1;
                if (IsIf(x + 1)) {
                    next = x + 1;
                } else if (Code(x + 1) == 0x12 && IsIf(x + 2)) {
                    next = x + 2;
                }
                if (next < 0) break;
                h.target = m_r[next].target;
                from = x + 1;
            }
            return;
        }
        if (Backward(i)) {
            SetMark(i, 'd');
            return;
        }
        const int j = Find(h.target, i + 1);
        if (j < 0) return;
        auto plain = [&] {
            SetMark(i, 'i');
            h.extra = h.target;
        };
        if (!IsJump(j - 1)) {
            plain();
            return;
        }
        const int c = Fold(i, j) - 1;
        DecodedAction& cj = m_r[c];
        const int64_t t = cj.target;
        bool breaks = false;
        // A switch break lies inside a recorded case-body span and leads to that switch's end.
        for (const auto& [bodies, end] : m_switches) {
            breaks = breaks || (int64_t{cj.offset} >= bodies && int64_t{cj.offset} < end && t == end);
        }
        if (Mark(c) == 0 && breaks) {
            SetMark(c, 'b');
            plain();
            return;
        }
        // A Jump back to or before this If: a continue of an enclosing 'w' loop leaves the If
        // plain; otherwise, if unmarked, If and Jump form a while loop, the If keeping the loop
        // head offset and the Jump the If's index.
        if (t < int64_t{h.offset}) {
            // A Jump back to the head of a while loop around this If is a continue.
            bool continues = false;
            for (int r = 0; r < i; ++r) {
                continues = continues || (IsIf(r) && Mark(r) == 'w' && m_r[r].extra == t &&
                                          m_r[r].offset < h.offset && int64_t{h.offset} < m_r[r].target);
            }
            if (Mark(c) == 0 && continues) {
                plain();
            } else if (Mark(c) == 0) {
                SetMark(i, 'w');
                h.extra = cj.target;
                SetMark(c, 'w');
                cj.extra = i;
                MarkContinuesToLoopEnd(m_r, m_bytes, i, c);
                // The Jump before the block at the loop head that enters the loop at its test.
                int inc = 0;
                while (inc < n && int64_t{m_r[inc].offset} != t) ++inc;
                // The loop head must follow an unmarked forward Jump landing after the head and no
                // later than this If, at a record at or before the If; that Jump becomes 'j',
                // giving the leading 'j' of "jwicw".
                if (inc >= 1 && inc < i && IsJump(inc - 1) && Mark(inc - 1) == 0 && !Backward(inc - 1) &&
                    int64_t{m_r[inc - 1].target} > t && m_r[inc - 1].target <= int64_t{h.offset}) {
                    int test = inc + 1;
                    while (test < n && int64_t{m_r[test].offset} != m_r[inc - 1].target) ++test;
                    if (test <= i) {
                        SetMark(inc - 1, 'j');
                        m_r[inc - 1].extra = i;
                    }
                }
            } else {
                plain();
            }
            return;
        }
        // A Jump that leads into the then part itself, or one already marked, leaves the If plain.
        if (t < int64_t{cj.offset} || Mark(c) != 0) {
            plain();
            return;
        }
        // k is the first record at or past the target; a 'w' Jump just before it means the target
        // is a while loop's exit, so this Jump is a break, as in "wibw".
        int k = j;
        while (k < n && int64_t{m_r[k].offset} < t) ++k;
        if (IsJump(k - 1) && Mark(k - 1) == 'w') {
            SetMark(c, 'b');
            plain();
            return;
        }
        // An If record takes five bytes, so offset + 5 is the record after a backward If; a Jump
        // there from inside that do-while is a break, as in "ibd".
        for (int r = c + 1; r < n; ++r) {
            if (IsIf(r) && Backward(r) && int64_t{m_r[r].offset} + 5 == t && m_r[r].target <= int64_t{cj.offset}) {
                SetMark(c, 'b');
                plain();
                return;
            }
        }
        Else(i, c);
    }

    // Ends the else scan on a code IsElseScanStopCode accepts, or on one of three codes outside
    // the Embedded pattern.
    bool Statement(int k) {
        const uint8_t code = Code(k);
        return IsElseScanStopCode(code) || ((code == 0x1D || code == 0x4F || code == 0x23) && !Embedded(k));
    }

    // Inside the body of a do-while (a backward If) that starts at `from` or later.
    bool InDoWhile(int k, int64_t from) {
        const int64_t at = m_r[k].offset;
        for (int r = k + 1; r < n; ++r) {
            if (IsIf(r) && Backward(r) && m_r[r].target >= from && m_r[r].target <= at) return true;
        }
        return false;
    }

    // leaves is set when the Jump exits or continues a loop: do-while break or continue, while
    // exit, for-in continue or cleanup break. With pastEnclosingEnd too, the Jump stays unmarked
    // for Unconditional and the If is plain.
    void Else(int i, int c) {
        DecodedAction& h = m_r[i];
        DecodedAction& cj = m_r[c];
        const int64_t t = cj.target;
        const int64_t oc = cj.offset;
        bool leaves = false;
        for (int r = 0; r < n && !leaves; ++r) {
            if (!IsIf(r)) continue;
            const DecodedAction& R = m_r[r];
            const bool back = Backward(r);
            const bool inside = oc >= R.target && oc < int64_t{R.offset};
            if (back && t == int64_t{R.offset} + 5 && inside) leaves = true;
            if (back && oc < t && t > R.target && t < int64_t{R.offset} && inside && OnlyLoopTestFrom(m_r, t, r))
                leaves = true;
            if (Mark(r) == 'w' && t == R.target && oc > int64_t{R.offset} && oc < R.target) leaves = true;
            if (Mark(r) == 'f' && r >= 3 && t == int64_t{m_r[r - 3].offset}) leaves = true;
            if (Mark(r) == 'F' && t == R.extra) leaves = true;
        }
        // A loop's continue or break past where an if before this one ends its then or else part.
        bool pastEnclosingEnd = false;
        for (int r = 0; r < i; ++r) {
            if (!IsIf(r) || (Mark(r) != 'i' && Mark(r) != 'I')) continue;
            for (const int64_t end : {int64_t{m_r[r].target}, int64_t{m_r[r].extra}}) {
                pastEnclosingEnd = pastEnclosingEnd || (end > oc && end < t);
            }
        }
        if (leaves && pastEnclosingEnd) {
            SetMark(i, 'i');
            h.extra = h.target;
            return;
        }
        // An eligible If that is not a loop test either targets t, ending the chain, or has a Jump
        // before its target that folds to t; that Jump is 'x' when the next If continues the
        // chain, else 'e'. The three-branch row yields i, x, l, x, l.
        std::vector<int> ifs, jumps;
        int k = c + 1;
        while (k < n && int64_t{m_r[k].offset} < t) {
            if (Eligible(k) && !TestsWhileLoop(m_r, k, m_r[c + 1].offset) && !InDoWhile(k, m_r[c + 1].offset)) {
                if (m_r[k].target == t) {
                    SetMark(c, 'x');
                    jumps.push_back(c);
                    SetMark(k, 'l');
                    ifs.push_back(k);
                    break;
                }
                int m = Find(m_r[k].target, k + 2);
                if (m < 0 || !IsJump(m - 1)) {
                    ++k;
                    continue;
                }
                m = Fold(i, m);
                if (m_r[m - 1].target != t) {
                    ++k;
                    continue;
                }
                SetMark(k, 'l');
                ifs.push_back(k);
                SetMark(c, 'x');
                jumps.push_back(c);
                int q = m;
                bool statement = false;
                for (; q < n && !IsIf(q) && int64_t{m_r[q].offset} < t; ++q) statement = statement || Statement(q);
                bool next = false;
                if (q < n && !statement && Eligible(q) && !TestsWhileLoop(m_r, q, m_r[m].offset) &&
                    !InDoWhile(q, m_r[m].offset)) {
                    if (m_r[q].target == t) {
                        next = true;
                    } else {
                        int r = q + 1;
                        while (r < n && int64_t{m_r[r].offset} < m_r[q].target) ++r;
                        if (r < n && int64_t{m_r[r].offset} == m_r[q].target && IsJump(r - 1)) {
                            while (IsJump(r - 2)) --r;
                            next = m_r[r - 1].target == t;
                        }
                    }
                }
                SetMark(m - 1, next ? 'x' : 'e');
                jumps.push_back(m - 1);
                if (!next) break;
                k = q;
                continue;
            }
            if (IsIf(k) || Statement(k)) break;
            ++k;
        }
        // The first definition of all that ends at the Jump, when it lies in the branch and has
        // no name, is a function literal: the branch's value.
        bool literal = false;
        for (int d = 0; d < n; ++d) {
            if (!IsDefinition(d) || int64_t{m_r[d].target} != int64_t{cj.offset}) continue;
            literal = d > i && d < c && m_r[d].payloadLength > 0 && m_bytes.PayloadByte(m_r[d], 0) == 0;
            break;
        }
        // No value from the branch means an if statement: with a chain, extra is t; a Jump leaving
        // a loop stays unmarked with extra the If's own target; otherwise the Jump is the else
        // 'e', as in "ie".
        if (!IsValueActionCode(Code(c - 1)) && !BranchLeavesValue(m_r, m_bytes, i + 1, c) && !literal) {
            SetMark(i, 'i');
            if (!ifs.empty()) {
                h.extra = cj.target;
                return;
            }
            if (leaves) {
                h.extra = h.target;
            } else {
                SetMark(c, 'e');
                h.extra = cj.target;
            }
            return;
        }
        // A value from the branch: a conditional expression, unless the chain ended on an If aimed
        // at t. The chain is saved for the check at the end of Conditional.
        if (ifs.empty() || Mark(jumps.back()) == 'e') {
            SetMark(i, '?');
            SetMark(c, ':');
            h.extra = cj.target;
            for (int x : ifs) SetMark(x, '?');
            for (int x : jumps) SetMark(x, ':');
            m_chains.push_back({i, c, ifs, jumps});
            return;
        }
        SetMark(i, 'I');
        h.extra = cj.target;
        for (int x : ifs) SetMark(x, 'L');
    }

    // Against a marked If: break or continue of a do-while, a while (exit target, or loop head in
    // extra), a for-in head or cleanup; break wins when both hold. Against a definition: a return
    // when the Jump shares its end, or lies in the body and lands on record pairs reaching the end
    // exactly, as the register restores do.
    uint8_t JumpMarkFrom(int i, int r) const {
        const DecodedAction& j = m_r[i];
        const DecodedAction& R = m_r[r];
        const int64_t jo = j.offset, jt = j.target;
        if (IsIf(r)) {
            const int64_t ro = R.offset, rt = R.target;
            const uint8_t m = Mark(r);
            bool b = false, c = false;
            if (m == 'd' && jt == ro + 5 && jo >= rt && jo < ro) b = true;
            if (m == 'd' && jo < jt && jt > rt && jt < ro && jo >= rt && jo < ro && OnlyLoopTestFrom(m_r, jt, r)) c = true;
            if (m == 'w' && jt == rt && jo > ro && jo < rt) b = true;
            if (m == 'w' && jt == R.extra && jo > ro && jo < rt) c = true;
            if (m == 'f' && r >= 3 && jt == int64_t{m_r[r - 3].offset}) c = true;
            if (m == 'F' && jt == R.extra) b = true;
            return b ? 'b' : c ? 'c' : 0;
        }
        if (R.code != 0x9B && R.code != 0x8E) return 0;
        if (R.target == j.target) return 'r';
        if (jt < R.target && jo > int64_t{R.offset}) {
            const int q0 = Find(jt, i + 1);
            if (q0 >= 0 && Code(q0) == 0x87) {
                int q = q0;
                while (Code(q) == 0x87 && q + 1 < n && Code(q + 1) == 0x17 && int64_t{m_r[q].offset} < R.target) q += 2;
                if (q < n && int64_t{m_r[q].offset} == R.target) return 'r';
            }
        }
        return 0;
    }

    // Records and bytes are borrowed; both must outlive the passes.
    DecodedActions& m_r;
    const ActionBytes& m_bytes;
    const int n;
    // Conditional expressions found by Else, rechecked at the end of Conditional, and switch spans
    // as first case-body offset and end offset.
    std::vector<Chain> m_chains;
    std::vector<std::pair<int64_t, int64_t>> m_switches;
};

}  // namespace tarq::reference
