// Malformed action lists: lying lengths decode as far as the list reaches, and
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

TEST(HostileActions, MutantsRunThroughTheWholeFrame) {
    std::vector<Bytes> seeds;
    for (const auto& fixture : test::WellFormedAvm1Fixtures()) seeds.push_back(test::Avm1(fixture.text));
    for (const auto& fixture : test::LyingLengthFixtures()) seeds.push_back(fixture.bytes);
    std::mt19937 random(20261214);
    ActionDecompiler d;
    int runs = 0;
    for (int round = 0; round < 400; ++round) {
        for (const auto& seed : seeds) {
            const Bytes mutant = test::MutateActionList(seed, random);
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
