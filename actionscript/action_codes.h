// Every AVM1 action code the program knows, named once: the decoder, the jump passes, the walk
// and the emitters compare against these names, never against bare numbers.
#pragma once

#include <cstdint>

namespace tarq {

inline constexpr uint8_t kActionEnd = 0x00;
// NextFrame through StopSounds (0x04 to 0x09) form one range of statements where an else part's
// scan for the next else-if stops.
inline constexpr uint8_t kActionNextFrame = 0x04;
inline constexpr uint8_t kActionPreviousFrame = 0x05;
inline constexpr uint8_t kActionPlay = 0x06;
inline constexpr uint8_t kActionStop = 0x07;
inline constexpr uint8_t kActionToggleQuality = 0x08;
inline constexpr uint8_t kActionStopSounds = 0x09;
// Add through Or (0x0A to 0x11) are tested as one range of two-value operators, and Add through
// StringExtract (0x0A to 0x15) as one range of value actions, so these numbers must keep their
// order for those range checks to hold.
inline constexpr uint8_t kActionAdd = 0x0A;
inline constexpr uint8_t kActionSubtract = 0x0B;
inline constexpr uint8_t kActionMultiply = 0x0C;
inline constexpr uint8_t kActionDivide = 0x0D;
inline constexpr uint8_t kActionEquals = 0x0E;
inline constexpr uint8_t kActionLess = 0x0F;
inline constexpr uint8_t kActionAnd = 0x10;
inline constexpr uint8_t kActionOr = 0x11;
inline constexpr uint8_t kActionNot = 0x12;
inline constexpr uint8_t kActionStringEquals = 0x13;
inline constexpr uint8_t kActionStringLength = 0x14;
inline constexpr uint8_t kActionStringExtract = 0x15;
// When checking whether a branch leaves one value, Pop counts as taking one value off the stack.
inline constexpr uint8_t kActionPop = 0x17;
inline constexpr uint8_t kActionToInteger = 0x18;
// GetVariable counts as zero in that stack count: it takes a name and gives back a value.
inline constexpr uint8_t kActionGetVariable = 0x1C;
// SetVariable counts as minus two (name and value) in that count.
inline constexpr uint8_t kActionSetVariable = 0x1D;
inline constexpr uint8_t kActionSetTarget2 = 0x20;
inline constexpr uint8_t kActionStringAdd = 0x21;
inline constexpr uint8_t kActionGetProperty = 0x22;
inline constexpr uint8_t kActionSetProperty = 0x23;
// CloneSprite through EndDrag (0x24 to 0x28) are one range of else-scan stop codes.
inline constexpr uint8_t kActionCloneSprite = 0x24;
inline constexpr uint8_t kActionRemoveSprite = 0x25;
inline constexpr uint8_t kActionTrace = 0x26;
inline constexpr uint8_t kActionStartDrag = 0x27;
inline constexpr uint8_t kActionEndDrag = 0x28;
inline constexpr uint8_t kActionStringLess = 0x29;
inline constexpr uint8_t kActionThrow = 0x2A;
inline constexpr uint8_t kActionCastOp = 0x2B;
inline constexpr uint8_t kActionImplementsOp = 0x2C;
inline constexpr uint8_t kActionFsCommand2 = 0x2D;
// RandomNumber through MbAsciiToChar (0x30 to 0x37) are all value actions, tested as one range.
inline constexpr uint8_t kActionRandomNumber = 0x30;
inline constexpr uint8_t kActionMbStringLength = 0x31;
inline constexpr uint8_t kActionCharToAscii = 0x32;
inline constexpr uint8_t kActionAsciiToChar = 0x33;
inline constexpr uint8_t kActionGetTime = 0x34;
inline constexpr uint8_t kActionMbStringExtract = 0x35;
inline constexpr uint8_t kActionMbCharToAscii = 0x36;
inline constexpr uint8_t kActionMbAsciiToChar = 0x37;
inline constexpr uint8_t kActionDelete = 0x3A;
inline constexpr uint8_t kActionDelete2 = 0x3B;
inline constexpr uint8_t kActionDefineLocal = 0x3C;
inline constexpr uint8_t kActionCallFunction = 0x3D;
inline constexpr uint8_t kActionReturn = 0x3E;
inline constexpr uint8_t kActionModulo = 0x3F;
inline constexpr uint8_t kActionNewObject = 0x40;
inline constexpr uint8_t kActionDefineLocal2 = 0x41;
// InitArray through GetMember (0x42 to 0x4E) are value actions tested as one range, and Add2
// through Equals2 inside it are also two-value operators.
inline constexpr uint8_t kActionInitArray = 0x42;
inline constexpr uint8_t kActionInitObject = 0x43;
inline constexpr uint8_t kActionTypeOf = 0x44;
inline constexpr uint8_t kActionTargetPath = 0x45;
inline constexpr uint8_t kActionEnumerate = 0x46;
inline constexpr uint8_t kActionAdd2 = 0x47;
inline constexpr uint8_t kActionLess2 = 0x48;
inline constexpr uint8_t kActionEquals2 = 0x49;
inline constexpr uint8_t kActionToNumber = 0x4A;
inline constexpr uint8_t kActionToString = 0x4B;
inline constexpr uint8_t kActionPushDuplicate = 0x4C;
inline constexpr uint8_t kActionStackSwap = 0x4D;
inline constexpr uint8_t kActionGetMember = 0x4E;
// SetMember counts as minus three (object, name and value) when the values a branch leaves are
// counted.
inline constexpr uint8_t kActionSetMember = 0x4F;
// Increment through InstanceOf (0x50 to 0x54) are one range of value actions.
inline constexpr uint8_t kActionIncrement = 0x50;
inline constexpr uint8_t kActionDecrement = 0x51;
inline constexpr uint8_t kActionCallMethod = 0x52;
inline constexpr uint8_t kActionNewMethod = 0x53;
inline constexpr uint8_t kActionInstanceOf = 0x54;
inline constexpr uint8_t kActionEnumerate2 = 0x55;
// BitAnd through StringGreater (0x60 to 0x68) are two-value operators. BitAnd through BitURShift
// are also value actions.
inline constexpr uint8_t kActionBitAnd = 0x60;
inline constexpr uint8_t kActionBitOr = 0x61;
inline constexpr uint8_t kActionBitXor = 0x62;
inline constexpr uint8_t kActionBitLShift = 0x63;
inline constexpr uint8_t kActionBitRShift = 0x64;
inline constexpr uint8_t kActionBitURShift = 0x65;
// A StrictEquals right before a forward If marks a switch's case test. On its own it stops an else
// part's scan.
inline constexpr uint8_t kActionStrictEquals = 0x66;
inline constexpr uint8_t kActionGreater = 0x67;
inline constexpr uint8_t kActionStringGreater = 0x68;
inline constexpr uint8_t kActionExtends = 0x69;
// The first code at or above kFirstLongActionCode, so it and every code after it carry a u16
// length and a payload.
inline constexpr uint8_t kActionGotoFrame = 0x81;
inline constexpr uint8_t kActionGetUrl = 0x83;
inline constexpr uint8_t kActionStoreRegister = 0x87;
inline constexpr uint8_t kActionConstantPool = 0x88;
inline constexpr uint8_t kActionWaitForFrame = 0x8A;
inline constexpr uint8_t kActionSetTarget = 0x8B;
inline constexpr uint8_t kActionGoToLabel = 0x8C;
inline constexpr uint8_t kActionWaitForFrame2 = 0x8D;
inline constexpr uint8_t kActionDefineFunction2 = 0x8E;
inline constexpr uint8_t kActionTry = 0x8F;
inline constexpr uint8_t kActionWith = 0x94;
// Push and Call are the only long actions that don't stop an else part's scan. A Push's item count
// is how many values it adds.
inline constexpr uint8_t kActionPush = 0x96;
// A Jump counts as backward when the high bit of its second payload byte is set. A backward Jump
// closes a loop.
inline constexpr uint8_t kActionJump = 0x99;
inline constexpr uint8_t kActionGetUrl2 = 0x9A;
inline constexpr uint8_t kActionDefineFunction = 0x9B;
// A backward If is read as a do-while test. An If after PushDuplicate and followed by Pop is a
// link of && or ||.
inline constexpr uint8_t kActionIf = 0x9D;
inline constexpr uint8_t kActionCall = 0x9E;
inline constexpr uint8_t kActionGotoFrame2 = 0x9F;

// Codes from here up carry a u16 length and that many payload bytes.
inline constexpr uint8_t kFirstLongActionCode = 0x80;

}  // namespace tarq
