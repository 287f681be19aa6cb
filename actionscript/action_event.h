// What the walk sends the emitter: an action or a structural event, made by a function named
// for it, so that a call says what each of its numbers is.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "actionscript/action_codes.h"
#include "actionscript/decompiler_codes.h"

namespace tarq {

// How a function assigned to a target is stored there.
enum FunctionStore : int32_t {
    kStoreVariable = 0,  // SetVariable
    kStoreMember = 1,    // SetMember
    kStoreLocal = 2,     // DefineLocal: written with var
};

struct ActionEvent {
    EmitterEvent kind = kEventAction;
    int32_t code = 0;
    int32_t a = 0;
    int32_t b = 0;
    std::string s1;
    std::string s2;

    // ---- actions and the codes sent in their place ----
    // An action; a set action or a delete with `valueUsed` is a value of the expression around.
    static ActionEvent Action(int32_t code, bool valueUsed = false) {
        return {kEventAction, code, valueUsed ? 1 : 0, 0, {}, {}};
    }
    // An action with the operand the walk read for it (a Jump's distance, a value flag).
    static ActionEvent WithOperand(int32_t code, int32_t operand) { return {kEventAction, code, operand, 0, {}, {}}; }
    static ActionEvent Jump(int32_t distance) { return WithOperand(kActionJump, distance); }
    // The end of a BlockEndList entry of `kind`.
    static ActionEvent BlockEnd(int32_t kind) { return {kEventAction, kind, 0, 0, {}, {}}; }
    static ActionEvent ConditionHead(HeadForm form, HeadKind head) {
        return {kEventAction, kConditionHead, form, head, {}, {}};
    }
    // `negated`: the loop goes on while the condition read fails.
    static ActionEvent DoWhileEnd(bool negated = false) {
        return {kEventAction, kConditionHead, kDoWhileEnd, negated ? 1 : 0, {}, {}};
    }
    static ActionEvent SwitchDefault() { return {kEventAction, kSwitchDefault, 0, 0, {}, {}}; }
    static ActionEvent CatchRegister(std::string name) {
        return {kEventAction, kCatchRegister, 0, 0, std::move(name), {}};
    }
    static ActionEvent CatchVariable(std::string name, std::string type) {
        return {kEventAction, kCatchVariable, 0, 0, std::move(name), std::move(type)};
    }

    // ---- operators and values ----
    // `code`: kComparisonEquals, kComparisonNotEquals, or a comparison action's code (+1 negated).
    static ActionEvent Comparison(int32_t code) { return {kEventComparison, code, 0, 0, {}, {}}; }
    // `code`: kSwitchHead, kSwitchCase or kSwitchHeadAlone.
    static ActionEvent SwitchTest(int32_t code) { return {kEventComparison, code, 0, 0, {}, {}}; }
    static ActionEvent StringEquality(bool negated) { return {kEventStringEquality, negated ? 1 : 0, 0, 0, {}, {}}; }
    static ActionEvent StringOrder(bool greater, bool negated) {
        return {kEventStringOrder, greater ? 1 : 0, negated ? 1 : 0, 0, {}, {}};
    }
    static ActionEvent Constant(std::string text) { return {kEventConstant, 0, 0, 0, std::move(text), {}}; }
    // A push item of `type` whose bits, index or flag is `value`.
    static ActionEvent TypedPush(int32_t type, int32_t value) { return {kEventTypedPush, type, value, 0, {}, {}}; }
    static ActionEvent PushedString(std::string text) { return {kEventPushedString, 0, 0, 0, std::move(text), {}}; }
    static ActionEvent Newline() { return {kEventNewline, 0, 0, 0, {}, {}}; }
    static ActionEvent Undefined() { return {kEventUndefined, 0, 0, 0, {}, {}}; }
    static ActionEvent Null() { return {kEventNull, 0, 0, 0, {}, {}}; }
    // The next two operands are joined in parentheses.
    static ActionEvent Parenthesise() { return {kEventParenthesise, 0, 0, 0, {}, {}}; }
    static ActionEvent ConditionalEnd() { return {kEventConditionalEnd, 0, 0, 0, {}, {}}; }

    // ---- function definitions ----
    // `storedAs`: kStoreLocal for a local declared by DefineLocal, else kStoreVariable.
    static ActionEvent FunctionDeclared(std::string name, FunctionStore storedAs) {
        return {kEventFunctionHead, 0, 0, storedAs, std::move(name), {}};
    }
    static ActionEvent FunctionLiteral(std::string name) { return {kEventFunctionHead, 1, 0, 0, std::move(name), {}}; }
    // A function assigned to the target on the stack; the last assignment of a chain begins the head.
    static ActionEvent FunctionAssigned(FunctionStore store, bool beginsHead, std::string name) {
        return {kEventFunctionHead, store, 1, beginsHead ? 1 : 0, std::move(name), {}};
    }
    static ActionEvent FunctionParameter(std::string name) {
        return {kEventFunctionParameter, 0, 0, 0, std::move(name), {}};
    }
    static ActionEvent FunctionBody(bool literal) { return {kEventFunctionBody, literal ? 1 : 0, 0, 0, {}, {}}; }

    // ---- frames, targets and blocks ----
    // `frame` counts from 1; from kPlayAfterJump up it is a gotoAndPlay.
    static ActionEvent GoToFrame(int32_t frame) { return {kEventGoToFrame, frame, 0, 0, {}, {}}; }
    static ActionEvent GoToFrame2(bool play, int32_t sceneBias) {
        return {kEventGoToFrame2, play ? 1 : 0, sceneBias, 0, {}, {}};
    }
    // A label ending in kPlayLabelSuffix is a gotoAndPlay.
    static ActionEvent GoToLabel(std::string label) { return {kEventGoToLabel, 0, 0, 0, std::move(label), {}}; }
    static ActionEvent GetUrl(std::string url, std::string window) {
        return {kEventGetUrl, 0, 0, 0, std::move(url), std::move(window)};
    }
    static ActionEvent GetUrl2(int32_t flags) { return {kEventGetUrl2, flags, 0, 0, {}, {}}; }
    // `frame` counts from 0.
    static ActionEvent WaitForFrame(int32_t frame, int32_t skip) { return {kEventWaitForFrame, frame, skip, 0, {}, {}}; }
    static ActionEvent WaitForFrame2(int32_t skip) { return {kEventWaitForFrame2, skip, 0, 0, {}, {}}; }
    // An empty target ends the open tellTarget.
    static ActionEvent TellTarget(std::string target) { return {kEventTellTarget, 0, 0, 0, std::move(target), {}}; }
    static ActionEvent With() { return {kEventWith, 0, 0, 0, {}, {}}; }
    static ActionEvent ForIn(bool byName, bool declared) {
        return {declared ? kEventForInDeclared : kEventForIn, 0, byName ? 1 : 0, 0, {}, {}};
    }
};

}  // namespace tarq
