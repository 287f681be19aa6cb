#include "support/avm1_listing.h"

#include <cstdio>
#include <vector>

#include "actionscript/decoded_action.h"

namespace tarq::test {

namespace {

std::string Hex(const uint8_t* bytes, size_t size) {
    std::string out;
    char pair[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        out += pair;
    }
    return out;
}

// The payload as the decompiler reads it: the list's bytes, zeros where the list ends first.
std::string PayloadHex(const ActionBytes& bytes, const DecodedAction& r) {
    std::vector<uint8_t> payload;
    for (size_t i = 0; i < r.payloadLength; ++i) payload.push_back(bytes.PayloadByte(r, i));
    return Hex(payload.data(), payload.size());
}

}  // namespace

std::string DecodeListing(const Bytes& actions) {
    ActionBytes bytes;
    const auto records = DecodeActionList(actions.data(), static_cast<int32_t>(actions.size()), {}, bytes);
    std::string out;
    for (const auto& r : records) {
        out += std::to_string(r.offset) + " " + Hex(&r.code, 1) + " ";
        if (!r.HasPayload()) {
            out += "- - -\n";
            continue;
        }
        out += std::to_string(r.payloadLength) + " ";
        if (r.code == kActionTry) {
            out += "try=" + std::to_string(bytes.PayloadU16(r, 1)) + " catch=" + std::to_string(bytes.PayloadU16(r, 3)) +
                   " finally=" + std::to_string(bytes.PayloadU16(r, 5));
        } else if (r.target == kNoTarget) {
            out += "-";
        } else {
            out += std::to_string(r.target);
        }
        out += ' ';
        out += r.payloadLength ? PayloadHex(bytes, r) : std::string("-");
        out += '\n';
    }
    return out;
}

const std::vector<Avm1Fixture>& WellFormedAvm1Fixtures() {
    static const std::vector<Avm1Fixture> fixtures = {
        {"simple actions", "NextFrame\nPreviousFrame\nPlay\nStop\nToggleQuality\nStopSounds\nEndDrag"},
        {"push of every type",
         "Push \"text\", 3, 1.5, float:2.5, int:-1, double:7, true, false, null, undefined, r:2, c:0, c16:300\n"
         "Pop"},
        {"conditions to labels",
         "Push 1\nIf skip\nPush \"a\"\nTrace\nskip: Push 2\nloop: Push 3\nIf loop\nJump out\nPlay\nout: Stop"},
        {"branch by offsets", "If -5\nJump 0\nJump 32767\nIf -32768"},
        {"define function",
         "DefineFunction \"f\", \"a\", \"b\", end\nPush \"a\"\nGetVariable\nReturn\nend: Push \"f\"\nPop"},
        {"define function2",
         "DefineFunction2 \"g\", 4, 0x0024, 1, \"x\", 0, \"y\", done\nPush r:1\nReturn\ndone: Stop"},
        {"anonymous function", "DefineFunction \"\", body\nbody: Pop"},
        {"try catch finally",
         "Try \"e\", t, c, f\nPush \"x\"\nThrow\nt: Push \"e\"\nTrace\nc: Stop\nf: Play"},
        {"try catch register", "Try r:3, t2, c2, -\nPlay\nt2: Stop\nc2: Play"},
        {"try finally only", "Try \"\", t3, -, f3\nPlay\nt3: Stop\nf3: Play"},
        {"constant pool", "ConstantPool \"a\", \"b\", \"\"\nPush c:0, c:1\nSetVariable"},
        {"frames and urls",
         "GotoFrame 3\nGotoFrame2 1\nGotoFrame2 0, 2\nGoToLabel \"intro\"\nGetURL \"http://x\", \"_blank\"\n"
         "GetURL2 0x42\nSetTarget \"/mc\"\nSetTarget \"\""},
        {"with and waits", "Push \"o\"\nWith wend\nPlay\nwend: WaitForFrame 4, 1\nStop\nPush 2\nWaitForFrame2 1\nPlay"},
        {"store register and call", "Push 5\nStoreRegister 0\nPush \"2\"\nCall"},
        {"end in the middle", "Play\nEnd\nStop"},
        {"raw action", "Action 0xA0 01 02 03\nAction 0x42"},
        {"operators",
         "Push 1, 2\nAdd2\nPush 3\nMultiply\nPush 4\nModulo\nPush 5\nBitXor\nPush 6\nBitLShift\nTypeOf\nPop"},
    };
    return fixtures;
}

std::vector<LyingFixture> LyingLengthFixtures() {
    return {
        // A Push that claims 16 bytes with 3 left: copied as far as the list goes, the rest 0.
        {"push past the end", Avm1("Play\nBytes 96 10 00 07 01 02", {.appendEnd = false}),
         "0 06 - - -\n1 96 16 - 07010200000000000000000000000000\n"},
        // An If cut after its first offset byte: the missing byte counts as 0.
        {"if cut", Avm1("Bytes 9d 02 00 fb", {.appendEnd = false}), "0 9d 2 " + std::to_string(5 + 0xFB) + " fb00\n"},
        // The length word itself cut: a length of 0x07 with the high byte missing.
        {"length cut", Avm1("Stop\nBytes 8b 07", {.appendEnd = false}), "0 07 - - -\n1 8b 7 - 00000000000000\n"},
        // A length that swallows the End and what follows: decoding ends at the list's end.
        {"swallowing length", Avm1("Bytes 96 08 00 07 00 00 00\nEnd\nPlay", {.appendEnd = false}),
         "0 96 8 - 0700000000060000\n"},
        // A DefineFunction whose stated length cuts its own fields short.
        {"function cut", Avm1("Bytes 9b 09 00 66 00 01 00\nStop", {.appendEnd = false}),
         "0 9b 9 " + std::to_string(12 + 0) + " 660001000700000000\n"},
        // A Try claiming more than the list holds.
        {"try cut", Avm1("Bytes 8f 20 00 01 04 00", {.appendEnd = false}),
         "0 8f 32 try=4 catch=0 finally=0 010400" + std::string(58, '0') + "\n"},
    };
}

Bytes MutateActionList(const Bytes& original, std::mt19937& random) {
    Bytes bytes = original;
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    const int edits = 1 + static_cast<int>(pick(4));
    for (int e = 0; e < edits; ++e) {
        switch (pick(5)) {
            case 0:  // flip a byte
                if (!bytes.empty()) bytes[pick(bytes.size())] ^= static_cast<uint8_t>(1 + pick(255));
                break;
            case 1:  // make a long action's length lie
                for (size_t i = 0; i + 2 < bytes.size(); ++i) {
                    if (bytes[i] >= 0x80 && pick(3) == 0) {
                        bytes[i + 1] = static_cast<uint8_t>(pick(256));
                        bytes[i + 2] = static_cast<uint8_t>(pick(3) == 0 ? 0xFF : pick(4));
                        break;
                    }
                }
                break;
            case 2:  // cut the list
                if (!bytes.empty()) bytes.resize(pick(bytes.size()));
                break;
            case 3:  // a branching action with a wild offset
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(pick(bytes.size() + 1)),
                             {static_cast<uint8_t>(pick(2) ? 0x9D : 0x99), 0x02, 0x00,
                              static_cast<uint8_t>(pick(256)), static_cast<uint8_t>(pick(256))});
                break;
            default:  // a code byte of the long range anywhere
                if (!bytes.empty()) bytes[pick(bytes.size())] = static_cast<uint8_t>(0x80 + pick(128));
                break;
        }
    }
    return bytes;
}

}  // namespace tarq::test
