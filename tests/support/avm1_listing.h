// Our decoder's listing of an action list, in the form the independent AVM1 parser's listing
// is printed by tests/node/avm1_listing.mjs, so the two compare line by line.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/avm1_assembler.h"

namespace tarq::test {

// One line per decoded action: "offset code length target payload". Codes in two hex digits,
// the length and payload "-" below 0x80, the target "-" for actions without one; Try lists
// "try=T catch=C finally=F" in place of its target.
std::string DecodeListing(const Bytes& actions);

struct Avm1Fixture {
    const char* name;
    const char* text;  // assembler text
};

// Well-formed action lists that use every form the assembler writes.
const std::vector<Avm1Fixture>& WellFormedAvm1Fixtures();

struct LyingFixture {
    const char* name;
    Bytes bytes;
    std::string listing;  // what decoding must give
};

// Lists whose stated lengths run past the list.
std::vector<LyingFixture> LyingLengthFixtures();

// A mutant of an action list: flipped bytes, lying lengths, cuts, wild branches.
Bytes MutateActionList(const Bytes& original, std::mt19937& random);

}  // namespace tarq::test
