// Puts raw MPEG audio Layer III frames into a RIFF WAVE of format 0x0055, frame for frame.
#pragma once

namespace tarq {

// Reads mp3Path, writes wavPath, deletes mp3Path; the result is that of the deletion (0 when
// deleted). With no frame the WAVE is empty; when either file fails no WAVE is left.
int WrapMp3AsWave(const char* mp3Path, const char* wavPath, bool clearEmptyFrames);

}  // namespace tarq
