// The numbers the decompiler's walk and emitter share, named once: the statement ids and block
// codes of the record lines, the kinds of the walk's block ends, and the codes and events the
// walk sends the emitter beside the action codes.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarq {

// Statement ids of the field records, and block codes of the lines that are a code alone.
enum StatementId : int32_t {
    kStmtGoToFrame = 0,
    kBlockPlay = 1,
    kBlockStop = 2,
    kBlockToggleQuality = 3,
    kBlockStopSounds = 4,
    kStmtGetUrl = 5,
    kStmtFsCommand = 6,
    kStmtLoadMovie = 7,
    kStmtTellTarget = 8,
    kBlockEndTellTarget = 9,
    kStmtIfFrameLoaded = 10,
    kStmtIf = 15,
    kBlockElse = 16,
    kStmtElseIf = 17,
    kBlockCloseIf = 18,
    kBlockCloseFrameLoaded = 19,
    kStmtWhile = 20,
    kBlockCloseWhile = 21,
    kStmtCall = 22,
    kStmtSetProperty = 23,
    kStmtDuplicateClip = 25,
    kStmtStartDrag = 26,
    kStmtTrace = 27,
    kBlockStopDrag = 29,
    kStmtRemoveClip = 30,
    kStmtUnloadMovie = 31,
    kStmtLoadVariables = 32,
    kStmtDelete = 36,
    kStmtFunction = 37,
    kBlockCloseFunction = 38,
    kStmtVar = 39,
    kStmtReturnValue = 40,
    kStmtFree = 41,
    kBlockDoHead = 42,
    kStmtDoWhileEnd = 43,
    kBlockBreak = 46,
    kStmtForIn = 47,
    kBlockCloseForIn = 48,
    kStmtWith = 50,
    kBlockCloseWith = 51,
    kBlockContinue = 52,
    kStmtSwitch = 53,
    kBlockCloseSwitch = 54,
    kStmtCase = 55,
    kStmtDefault = 56,
    kStmtMethod = 60,
    kBlockCloseMethod = 61,
};

inline constexpr uint32_t kGoToNextFrame = 3;
inline constexpr uint32_t kGoToPreviousFrame = 4;

// The kind of a BlockEndList entry, which the walk also sends the emitter as the block's end.
enum BlockEndKind : int32_t {
#define TARQ_BLOCK_END(name, code, closing) kBlockEnd##name = (code),
#include "actionscript/block_ends.def"
#undef TARQ_BLOCK_END
};

// The walk closes a try's parts as one range of kinds.
static_assert(kBlockEndClause < kBlockEndTry && kBlockEndTry < kBlockEndCatch && kBlockEndCatch < kBlockEndStatement);

// The block code line that ends a block of `kind` in a statement list, or 0.
constexpr uint32_t ClosingBlockCode(int32_t kind) {
    switch (kind) {
#define TARQ_BLOCK_END(name, code, closing) \
    case (code): return (closing);
#include "actionscript/block_ends.def"
#undef TARQ_BLOCK_END
        default: return 0;
    }
}

// Codes the walk sends in an action's place, beside the action codes.
enum EmitterCode : int32_t {
    // The parts of a try statement, written as text.
    kTryBegin = 0x100,
    kCatchRegister = 0x101,
    kCatchVariable = 0x102,
    kFinally = 0x103,
    kTryWithoutFinally = 0x104,
    // An If's head or a do-while's end; the head's form and kind go with it.
    kConditionHead = 0x485,
    kSwitchDefault = 99980,
};

// The emitter takes the codes between the switch default and a method's end as block ends.
static_assert(int32_t{kSwitchDefault} < kBlockEndClause && kBlockEndFunction < kBlockEndMethod);

// What a condition head opens, and how its If reads.
enum HeadKind : int32_t {
    kHeadIf = 0x30303069,      // "i000"
    kHeadElseIf = 0x3030306C,  // "l000"
    kHeadWhile = 0x30303077,   // "w000"
};
enum HeadForm : int32_t {
    kHeadPlain = 0,      // the If jumps past the body when its condition fails
    kDoWhileEnd = 1,     // a backward If: the end of a do-while
    kNegatedHead = 2,    // the If jumps past the body when its condition holds
};

// The events the walk sends the emitter besides actions: the kind, then its numbers and texts.
enum EmitterEvent : int32_t {
    kEventAction = 0,          // an action code or an EmitterCode
    kEventComparison = 3,      // ==, != or an ordering; a switch's head and cases from 301 up
    kEventStringEquality = 4,  // eq, ne
    kEventStringOrder = 5,     // lt, gt and their negations
    kEventGoToFrame = 6,
    kEventGetUrl = 7,
    kEventGetUrl2 = 8,
    kEventFunctionHead = 9,
    kEventFunctionParameter = 10,
    kEventFunctionBody = 11,
    kEventConstant = 12,
    kEventWaitForFrame = 13,
    kEventWaitForFrame2 = 14,
    kEventGoToFrame2 = 15,
    kEventWith = 16,
    kEventTypedPush = 20,
    kEventPushedString = 21,
    kEventTellTarget = 22,
    kEventGoToLabel = 23,
    kEventForIn = 26,
    kEventConditionalEnd = 32,
    kEventNewline = 46,
    kEventUndefined = 48,
    kEventNull = 49,
    kEventParenthesise = 71,
    kEventForInDeclared = 0x10442,
};

// The codes of a comparison event: equality, inequality, or the comparison action's code (+1
// when negated); from kSwitchHead up, a switch's case tests.
inline constexpr int32_t kComparisonEquals = 0;
inline constexpr int32_t kComparisonNotEquals = 1;
inline constexpr int32_t kSwitchHead = 301;
inline constexpr int32_t kSwitchCase = 302;
inline constexpr int32_t kSwitchHeadAlone = 303;  // the head without the first case's label

// A frame number from here up is a gotoAndPlay of the frame this much lower.
inline constexpr int32_t kPlayAfterJump = 100000;
// A label that ends so is a gotoAndPlay of the label without it.
inline constexpr std::string_view kPlayLabelSuffix = "||||";

}  // namespace tarq
