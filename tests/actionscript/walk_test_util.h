// Helpers of the tests that run assembled lists through DecompileActions: a quiet host, the
// record lines in readable form ("^°" for the separator) and the usual record shapes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "actionscript/decompiler.h"
#include "emitter_test_util.h"
#include "support/avm1_assembler.h"

namespace tarq::testing {

inline std::string Readable(std::string_view line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        // The i + 1 bound keeps a trailing 5E from reading past the end, and the ++i below skips
        // the B0 already written.
        if (line[i] == '\x5E' && i + 1 < line.size() && line[i + 1] == '\xB0') {
            out += "^\xC2\xB0";
            ++i;
        } else {
            out += line[i];
        }
    }
    return out;
}

// Keeps log lines and converter messages in arrival order; pumping and progress steps do nothing.
class RecordingHost : public DecompilerHost {
public:
    void PumpMessages() override {}
    void AppendLogLine(std::string_view line) override { log.emplace_back(line); }
    void StepProgress(int32_t) override {}
    void AddConverterMessage(std::string_view line) override { messages.emplace_back(line); }
    std::vector<std::string> log;
    std::vector<std::string> messages;
};

// host is declared before d, so it is constructed first and the pointer d receives already refers
// to a live host.
struct WalkRun {
    RecordingHost host;
    ActionDecompiler d{&host};
};

// One script through the whole call, as the driver runs it; readable lines out.
inline std::vector<std::string> DecompileReadable(ActionDecompiler& d, const test::Bytes& bytes) {
    d.ResetDecompilerState();
    // At least one byte is allocated, so an empty list still passes a valid pointer along with a
    // length of 0.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    d.DecompileActions(copy.get(), static_cast<int32_t>(bytes.size()));
    std::vector<std::string> out;
    for (const std::string& line : Lines(d.m_RecordBuffer)) out.push_back(Readable(line));
    return out;
}

inline std::vector<std::string> DecompileReadable(std::string_view code) {
    WalkRun run;
    return DecompileReadable(run.d, test::Avm1(code));
}

// These builders produce record lines of 14 fields, each ending in "^°", with the text in the
// fourth field; they match the output of Readable.
inline std::string FreeLine(std::string_view text) {
    return "41^°1^°1^°" + std::string(text) + "^°^°^°^°^°1^°1^°0^°0^°0^°0^°";
}
inline std::string HeadLine(int id, std::string_view condition) {
    return std::to_string(id) + "^°0^°0^°" + std::string(condition) + "^°^°^°^°^°0^°0^°0^°0^°0^°0^°";
}
// expression goes in the ninth field; FreeLine puts 1 there and HeadLine puts 0.
inline std::string TraceLine(std::string_view text, int expression) {
    return "27^°0^°0^°" + std::string(text) + "^°^°^°^°^°" + std::to_string(expression) + "^°0^°0^°0^°0^°0^°";
}

// A named assembled list together with the readable record lines it must produce.
struct ListCase {
    const char* name;
    const char* code;
    std::vector<std::string> lines;
};

}  // namespace tarq::testing
