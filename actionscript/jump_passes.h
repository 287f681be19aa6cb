// The two jump passes: they mark every If and Jump of a decoded list with the construct it
// belongs to (branch marks and extra cells), for the walk to read.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "actionscript/decoded_action.h"

namespace tarq {

// Branch marks, byte 2 of an If's or Jump's payload (the record's mark).
inline constexpr uint8_t kMarkShortCircuit = '|';
inline constexpr uint8_t kMarkMerged = '_';
inline constexpr uint8_t kMarkDoWhile = 'd';
inline constexpr uint8_t kMarkWhile = 'w';
inline constexpr uint8_t kMarkIf = 'i';
inline constexpr uint8_t kMarkIfStore = 'I';
inline constexpr uint8_t kMarkElseIf = 'l';
inline constexpr uint8_t kMarkElseIfStore = 'L';
inline constexpr uint8_t kMarkElse = 'e';
inline constexpr uint8_t kMarkElseStore = 'E';
inline constexpr uint8_t kMarkBranchStore = 'X';
inline constexpr uint8_t kMarkFolded = 'x';
inline constexpr uint8_t kMarkConditional = '?';
inline constexpr uint8_t kMarkConditionalElse = ':';
inline constexpr uint8_t kMarkForIn = 'f';
inline constexpr uint8_t kMarkForInCleaned = 'F';
inline constexpr uint8_t kMarkSwitchCase = 's';
inline constexpr uint8_t kMarkBreak = 'b';
// A continue of a do-while loop (a Jump to its test) holds the index of the loop's If in its
// extra cell: such a jump is one a switch around it may end at, as its breaks do.
inline constexpr uint8_t kMarkContinue = 'c';
inline constexpr uint8_t kMarkReturn = 'r';
// On the Jump that enters a for loop at its test, over the increment block before it; its extra
// cell holds the index of the loop's If.
inline constexpr uint8_t kMarkForEntry = 'j';
// On the Jump that enters a loop at its test at the bottom, before the body (the for loop of the
// compilers that test last); its extra cell holds the index of the loop's backward If.
inline constexpr uint8_t kMarkTestEntry = 't';

inline constexpr uint8_t kPushTypeNull = 2;
inline constexpr uint8_t kPushTypeRegister = 4;

// Codes whose action leaves a value on the stack.
bool IsValueActionCode(uint8_t code);

// Whether the records from `from` up to `end` (a branch's closing Jump) leave one value more on
// the stack, following only plain actions: a ?: branch whose last action gives no value, as a
// post-increment's update or a register store.
bool BranchLeavesValue(const DecodedActions& records, const ActionBytes& bytes, int32_t from, int32_t end);

// Codes that can only be a statement: an else part's scan stops at them.
bool IsElseScanStopCode(uint8_t code);

// One unit of work of a pass; `recordStart` is set once per kRecordsPerCallback records, before
// the first of them. False ends the pass (the decompiler's work budget is spent).
using JumpPassStep = std::function<bool(bool recordStart)>;

// Offsets strictly increase, so "the record whose offset is X, from index s on" is a binary
// search.
int32_t FindRecordAtOffset(const DecodedActions& records, int64_t offset, int64_t from);
// The first index from `from` on whose offset is not below `offset` (records.size() if none).
int32_t FirstRecordNotBelow(const DecodedActions& records, int64_t offset, int64_t from);

// Whether the records from `target` up to the loop's closing If at `loopIf` only compute the
// loop's condition, so that a forward jump there is the loop's continue.
bool OnlyLoopTestFrom(const DecodedActions& records, int64_t target, int32_t loopIf);

// The Jump that enters the loop closed by the backward If at `loopIf` at its test, from just
// before the loop's body, or -1: `Jump test; body: ...; test: condition; If body`.
int32_t BottomTestEntry(const DecodedActions& records, int32_t loopIf);

// The first of the plain statements (no branch, no block) that end the records after `after`
// and before `end`: where a loop's update may begin.
int32_t PlainTailStart(const DecodedActions& records, int32_t after, int32_t end);

// Where the switch whose first case test is the If at `firstIf` ends: past every case body and
// the default, where its breaks go; -1 when no Jump ends the tests. `defaultJump` gets the
// index of the Jump to the default (or to the end) that follows the tests. A Jump from a body
// past `within` leaves the block around the switch and is none of its breaks.
int64_t SwitchEnd(const DecodedActions& records, const ActionBytes& bytes, int32_t firstIf, int32_t& defaultJump,
                  int64_t within = INT64_MAX);

// Whether the If at `k` is the test of a while loop whose head lies at `headFrom` or later.
bool TestsWhileLoop(const DecodedActions& records, int32_t k, int64_t headFrom);

// Marks as continues the Jumps of the loop whose body lies between `loopIf` and `backJump` (a
// while loop's If and back Jump, or a bottom-tested loop's entry Jump and first test record)
// that go to the statements ending its body (a for loop's update, or `backJump` itself) from
// inside a block that ends before there.
void MarkContinuesToLoopEnd(DecodedActions& records, const ActionBytes& bytes, int32_t loopIf, int32_t backJump);

// Whether the list is short and holds no record of `code`: a pass finds nothing to mark in a
// list without its branches (most short scripts). A long list is not scanned for it: the
// scan could cost more than the pass saves there.
bool ShortListWithout(const DecodedActions& records, uint8_t code);
// What a pass does on a list it has nothing to mark in: the records count as scanned work, block
// by block, and each block is a step with `recordStart` set, as the pass's own loops would do.
void CountPassWork(DecodedActions& records, const JumpPassStep& step);

void AnalyseConditionalJumps(DecodedActions& records, const ActionBytes& bytes, const JumpPassStep& step);
void AnalyseUnconditionalJumps(DecodedActions& records, const JumpPassStep& step);

}  // namespace tarq
