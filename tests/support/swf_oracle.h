// The independent SWF and AVM1 parsers (npm, under tests/node) run on files; their reading
// comes back as JSON (see tests/node/swf_oracle.mjs for its shape).
#pragma once

#include <string>
#include <vector>

#include "support/json_value.h"
#include "support/swf_builder.h"

namespace tarq::test {

struct OracleReading {
    bool ok = false;
    // Why there is no reading: modules missing, node failing, or the parser rejecting the
    // file outright (it throws on a tag or tag header cut by the end of the file).
    std::string error;
    std::string json;  // the whole reading, for failure messages
    JsonValue movie;   // {"header": ..., "tags": [...]}
};

// Never skips: a missing node or missing modules is an error the caller's test reports.
std::vector<OracleReading> ReadWithOracle(const std::vector<std::string>& swfPaths);
OracleReading ReadWithOracle(const std::string& swfPath);
// Through files in the test temp folder; one node run for the whole list.
std::vector<OracleReading> ReadWithOracle(const std::vector<Bytes>& swfs);
OracleReading ReadWithOracle(const Bytes& swf);

}  // namespace tarq::test
