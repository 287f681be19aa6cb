// Decodes the MPEG Layer-3 WAVE of one sound into the AVI file the extraction reads.
#pragma once

#include <functional>
#include <string>

namespace tarq {

constexpr const char* kCouldNotConvertSound = "Could not convert Sounddata";
constexpr const char* kCouldNotCreateTimeline = "Could not create timeline";

using ShowErrorFn = std::function<void(const std::string& text)>;

// Writes aviPath with exactly floor(data size x 44100 / average bytes per second) frames of
// 44,100 Hz 16-bit stereo PCM, or leaves no AVI. Failures of the decoder go to showError.
void DecodeSoundFile(const std::string& path, const std::string& aviPath, const ShowErrorFn& showError);

}  // namespace tarq
