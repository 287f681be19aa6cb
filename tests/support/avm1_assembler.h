// AVM1 byte code from readable mnemonics, so action fixtures read as what they do.
//
// Text form, one statement per line; `;` or `//` starts a comment outside strings:
//   ConstantPool "a", "b"
//   Push "text", 3, 1.5, float:2.5, int:-1, double:7, true, false, null, undefined, r:2, c:0, c16:1
//   loop:                        label (identifier and colon, alone or before a statement)
//   If done                      If/Jump take a label or a signed byte offset
//   GotoFrame 3
//   Action 0x81 03 00            any code with its payload in hex (0x80 and above get a length)
//   DefineFunction "f", "a", "b", end   parameters, then the label that ends the body
//   DefineFunction2 "f", 3, 0x0004, 1, "a", 0, "b", end
//                                registers, flags, (register, name) pairs, end of body
//   Try "e", tryEnd, catchEnd, finallyEnd   catch into a variable or r:N; "-" for no block
//   With end                     the label that ends the block
//   Try 0x03, tryEnd, catchEnd, finallyEnd, "e"   the same with the flags byte given, the catch
//                                name, or r:N when flags has bit 2, last
//   Bytes 96 ff 00 07           raw bytes as they stand (lengths that lie, cut actions)
// Bare integers push as Integer, numbers with a point or exponent as Double.
// End (0x00) is appended unless the options say otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarq::test {

using Bytes = std::vector<uint8_t>;

struct PushValue {
    enum class Type : uint8_t {
        String = 0,
        Float = 1,
        Null = 2,
        Undefined = 3,
        Register = 4,
        Boolean = 5,
        Double = 6,
        Integer = 7,
        Constant8 = 8,
        Constant16 = 9,
    };
    Type type = Type::Undefined;
    std::string text;      // String
    double number = 0;     // Float, Double
    int64_t integer = 0;   // Integer, Register, Boolean, Constant8/16

    static PushValue Str(std::string s) { return {Type::String, std::move(s), 0, 0}; }
    static PushValue F32(double v) { return {Type::Float, {}, v, 0}; }
    static PushValue F64(double v) { return {Type::Double, {}, v, 0}; }
    static PushValue Int(int64_t v) { return {Type::Integer, {}, 0, v}; }
    static PushValue Bool(bool v) { return {Type::Boolean, {}, 0, v ? 1 : 0}; }
    static PushValue Reg(uint8_t r) { return {Type::Register, {}, 0, r}; }
    static PushValue Const8(uint8_t i) { return {Type::Constant8, {}, 0, i}; }
    static PushValue Const16(uint16_t i) { return {Type::Constant16, {}, 0, i}; }
    static PushValue Null() { return {Type::Null, {}, 0, 0}; }
    static PushValue Undefined() { return {Type::Undefined, {}, 0, 0}; }
};

namespace avm1_code {
constexpr uint8_t kEnd = 0x00;
constexpr uint8_t kFirstWithPayload = 0x80;
constexpr uint8_t kGotoFrame = 0x81;
constexpr uint8_t kGetUrl = 0x83;
constexpr uint8_t kStoreRegister = 0x87;
constexpr uint8_t kConstantPool = 0x88;
constexpr uint8_t kWaitForFrame = 0x8A;
constexpr uint8_t kSetTarget = 0x8B;
constexpr uint8_t kGoToLabel = 0x8C;
constexpr uint8_t kWaitForFrame2 = 0x8D;
constexpr uint8_t kDefineFunction2 = 0x8E;
constexpr uint8_t kTry = 0x8F;
constexpr uint8_t kWith = 0x94;
constexpr uint8_t kPush = 0x96;
constexpr uint8_t kJump = 0x99;
constexpr uint8_t kGetUrl2 = 0x9A;
constexpr uint8_t kDefineFunction = 0x9B;
constexpr uint8_t kIf = 0x9D;
constexpr uint8_t kCall = 0x9E;
constexpr uint8_t kGotoFrame2 = 0x9F;
}  // namespace avm1_code

// Builds action records; label distances are patched in Finish.
class Avm1Assembler {
public:
    // An action without payload (codes below 0x80), or with a length and payload (0x80 up).
    void Action(uint8_t code);
    void Action(uint8_t code, const Bytes& payload);
    void Push(const std::vector<PushValue>& values);
    void ConstantPool(const std::vector<std::string>& strings);
    // If or Jump to a label, or by a fixed byte offset.
    void Branch(uint8_t code, const std::string& label);
    void BranchBy(uint8_t code, int16_t offset);
    // An action whose payload ends with a 16-bit field holding the distance from the end of
    // the action to a label (DefineFunction's code size, With's block size).
    void ActionSizedToLabel(uint8_t code, const Bytes& payloadBeforeSize, const std::string& label);
    struct FunctionParameter {
        uint8_t reg = 0;  // 0: not in a register
        std::string name;
    };
    void DefineFunction2(const std::string& name, uint8_t registerCount, uint16_t flags,
                         const std::vector<FunctionParameter>& parameters, const std::string& endLabel);
    // The try block follows the action; catch and finally blocks follow it in that order.
    // An empty label leaves that block out.
    struct CatchTarget {
        bool inRegister = false;
        uint8_t reg = 0;
        std::string name;
    };
    void Try(const CatchTarget& target, const std::string& tryEnd, const std::string& catchEnd,
             const std::string& finallyEnd);
    // An action whose payload holds 16-bit sizes at `sizeFields`, each the distance between two
    // labels (an empty `from` means the end of this action).
    struct LabelSpan {
        size_t field;  // offset of the 16-bit size inside the payload
        std::string from;
        std::string to;
    };
    void ActionWithLabelSpans(uint8_t code, const Bytes& payload, const std::vector<LabelSpan>& spans);
    // Bytes appended exactly as given.
    void Raw(const Bytes& bytes);
    void Label(const std::string& name);
    size_t size() const { return m_bytes.size(); }

    // False with a message for an unknown or duplicate label or a distance out of range.
    bool Finish(Bytes& out, std::string& error, bool appendEnd = true) const;

private:
    struct Fixup {
        size_t field;           // offset of the 16-bit field
        size_t base;            // distances count from here...
        std::string baseLabel;  // ...or from this label when set
        std::string label;
        bool isSigned;
    };
    Bytes m_bytes;
    std::vector<std::pair<std::string, size_t>> m_labels;
    std::vector<Fixup> m_fixups;
};

struct Avm1Options {
    bool appendEnd = true;
};

struct Avm1Result {
    bool ok = false;
    Bytes bytes;
    std::string error;  // "line N: cause"
};

Avm1Result AssembleAvm1(std::string_view text, const Avm1Options& options = {});
// The bytes, or a test failure naming the line when the text does not assemble.
Bytes Avm1(std::string_view text, const Avm1Options& options = {});

// Code of a payload-free action by its mnemonic (case-insensitive), or -1.
int Avm1SimpleActionCode(std::string_view mnemonic);

}  // namespace tarq::test
