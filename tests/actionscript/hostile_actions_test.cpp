// Malformed action lists: lying lengths decode as the format's failure rules say, and
// thousands of mutants of the fixtures go through the whole frame without a sanitizer report.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "actionscript/decompiler.h"
#include "support/avm1_listing.h"

namespace tarq {
namespace {

using test::Bytes;

TEST(HostileActions, LyingLengthsDecodeAsFarAsTheListReaches) {
    for (const auto& fixture : test::LyingLengthFixtures()) {
        EXPECT_EQ(test::DecodeListing(fixture.bytes), fixture.listing) << fixture.name;
    }
}

TEST(HostileActions, WellFormedFixturesAssemble) {
    for (const auto& fixture : test::WellFormedAvm1Fixtures()) {
        const auto result = test::AssembleAvm1(fixture.text);
        EXPECT_TRUE(result.ok) << fixture.name << ": " << result.error;
    }
}

// Decodes a copy of exactly `bytes.size()` bytes on the heap.
void DecompileExact(ActionDecompiler& d, const Bytes& bytes) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    d.DecompileActions(copy.get(), static_cast<int32_t>(bytes.size()));
}

Bytes Mutate(const Bytes& original, std::mt19937& random) {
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

TEST(HostileActions, MutantsRunThroughTheWholeFrame) {
    std::vector<Bytes> seeds;
    for (const auto& fixture : test::WellFormedAvm1Fixtures()) seeds.push_back(test::Avm1(fixture.text));
    for (const auto& fixture : test::LyingLengthFixtures()) seeds.push_back(fixture.bytes);
    std::mt19937 random(20261214);
    ActionDecompiler d;
    int runs = 0;
    for (int round = 0; round < 400; ++round) {
        for (const auto& seed : seeds) {
            const Bytes mutant = Mutate(seed, random);
            d.ResetDecompilerState();
            DecompileExact(d, mutant);
            // The decoded listing of the same bytes always ends inside the list.
            const std::string listing = test::DecodeListing(mutant);
            ASSERT_EQ(listing.empty(), mutant.empty());
            ++runs;
        }
    }
    EXPECT_GT(runs, 5000);
    EXPECT_LE(d.TokenCount(), 1);
}

}  // namespace
}  // namespace tarq
