// Fuzz target: any bytes as an action list through the whole decompiler frame, then the same
// bytes as a program of token pushes and kind-0 emitter codes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "actionscript/action_event.h"
#include "actionscript/decompiler.h"

namespace {

const char* const kTokens[] = {"x",  "\"s\"", "\"\"", ")",    "(",          "!",       " + ",     " && ",
                               " ? ", " : ",  "null", "1",    "true",       "4294967295", "_target", "16384 + i",
                               "\"", "",      ", ",   "\"1x\"", " instanceof ", "0",    "\"-\"",   "(a + b)"};
constexpr size_t kTokenCount = sizeof kTokens / sizeof kTokens[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    tarq::ActionDecompiler d;
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    for (size_t i = 0; i < size; ++i) copy[i] = data[i];
    d.DecompileActions(copy.get(), static_cast<int32_t>(size));

    d.ResetDecompilerState();
    // A short program reaches every handler; longer ones only make the stack operations slow.
    const size_t programSize = size < 4096 ? size : 4096;
    for (size_t i = 0; i + 1 < programSize; i += 2) {
        const uint8_t op = data[i];
        const uint8_t arg = data[i + 1];
        if (op < 0x40) {
            d.InsertToken(kTokens[arg % kTokenCount], op < 0x20 ? -1 : static_cast<int32_t>(arg % 4));
        } else if (op < 0x48) {
            d.m_nTextMode = op & 3;
            d.m_bParenthesiseOperands = op & 4 ? 1 : 0;
            d.g_nConditionalDepth = arg & 1;
        } else {
            const int32_t code = op == 0xFF ? static_cast<int32_t>(tarq::kBlockEndLiteral) : arg;
            d.EmitAction(tarq::ActionEvent::WithOperand(code, static_cast<int32_t>(op) * 257 - 32768));
        }
    }
    return 0;
}
