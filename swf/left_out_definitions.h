// Definitions that the walk passes over although the options ask for their kind: the line of
// the converter's messages that says which and why.
#pragma once

#include <cstdint>
#include <string>

#include "swf/body_reader.h"
#include "swf/conversion_driver.h"
#include "swf/tag_codes.h"

namespace tarq {


// For a tag no row takes: the message line (without its line end) of a definition whose kind
// the options ask for but that is left out, with its id and why; empty for any other tag (a
// kind switched off is the user's choice). `shapes` is the shapes option, which no gate reads;
// `body` holds at least the body's first 4 bytes.
std::string LeftOutDefinitionLine(uint16_t code, const GateInputs& gates, uint8_t shapes, const BodyReader& body);

}  // namespace tarq
