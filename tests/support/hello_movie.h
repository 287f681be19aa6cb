// The committed sample movie, built here so a test can rebuild it byte for byte.
#pragma once

#include "support/swf_builder.h"

namespace tarq::test {

// A background colour, one shape placed once, a frame label and a frame script.
Bytes BuildHelloSwf();

}  // namespace tarq::test
