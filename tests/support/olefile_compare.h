// olefile in strict mode, comparing every stream of a Compound File with the bytes a test
// stored: the root's streams must be exactly the expected names, each read back byte for byte.
// Streams are opened by directory entry, so files with thousands of streams stay cheap.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarq::test {

struct OleCompare {
    bool ok = false;
    std::string output;  // the reader's report: "OK <count>" or what differs
};
// scratchDir receives the expected bytes (two files) for the reader.
OleCompare OleStrictCompare(const std::string& path, const std::map<std::string, std::vector<uint8_t>>& expected,
                            const std::string& scratchDir);

}  // namespace tarq::test
