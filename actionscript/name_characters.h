// The characters above ASCII that may stand in a name: the identifier characters of Unicode's
// Basic Multilingual Plane that ECMAScript parsers take, first in a name or after its first.
#pragma once

#include <cstdint>

namespace tarq {

bool IsNameCodePoint(uint32_t codePoint, bool first);

}  // namespace tarq
