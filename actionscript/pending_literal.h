// One assigned component parameter, as the decompiler collects it from a component
// instance's initialisation code and the document writer stores it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarq {

// One value of a component parameter; the second text is used only by object literals.
struct PendingValue {
    std::string first;
    std::string second;
};

// A copy of one assigned component parameter, owned by its row.
struct PendingLiteral {
    uint16_t kind = 0;           // 2 array, 3 object, 5 string, 6 other value, 7 boolean
    uint32_t pairFlag = 0;       // not 0: object literal, values are name/value pairs
    std::vector<PendingValue> values;
    std::string name;
};

}  // namespace tarq
