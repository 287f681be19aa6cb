// The passes over a movie's tags that run before the tag walk: stripping ActionScript 2 class
// packages, and counting labels and placements to size the timeline tables. Each works on
// explicit inputs so it can run on its own; the dialog's members wrap them. A tag whose header
// or body runs past the end of what is being read ends a pass as "past the end", with nothing
// of that tag read or allocated.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace tarq {

inline constexpr char kClassPackagePrefix[] = "__Packages.";
inline constexpr char kClassPathRequest[] =
    "Please export ActionScript 2.0 and set the Classpath for the following classes:\n";

enum class [[nodiscard]] PrePassStatus {
    Ok,
    PastEnd,      // a tag runs past the end of the movie or body
    InputError,   // the input could not be read (shorter than its stated size)
    OutputError,  // the stripped movie could not be written
    NoSpace,      // the stripped movie would not fit the work folder
};

// One class package found in an ExportAssets tag: its sprite id and its name with every "."
// made "\".
struct ClassRecord {
    uint16_t spriteId = 0;
    std::string name;
};

struct [[nodiscard]] StripResult {
    PrePassStatus status = PrePassStatus::Ok;
    uint32_t tagsRemoved = 0;
};

// Copies the movie `in` (swfSize bytes, first tag at firstTag) to `out` without the class
// packages: ExportAssets tags whose first name begins with "__Packages." and the DoInitAction
// tags of those classes. The ids of the classes are appended to classSpriteIds and the
// request for class paths to messages, also when the pass stops early. `in` is left at
// firstTag.
// Whether the movie holds a class package for StripAs2ClassesStream to remove: without one the
// copy would equal the movie. Reads tag headers only, and the start of ExportAssets bodies;
// `in` is left at firstTag.
PrePassStatus FindClassPackage(std::FILE* in, uint64_t firstTag, uint64_t swfSize, bool& found);

StripResult StripAs2ClassesStream(std::FILE* in, uint64_t firstTag, uint64_t swfSize, std::FILE* out,
                                  std::vector<uint16_t>& classSpriteIds, std::string& messages);

struct [[nodiscard]] PrescanResult {
    PrePassStatus status = PrePassStatus::Ok;
    uint32_t mostPlacements = 1;  // most PlaceObject/PlaceObject2 tags on one depth, at least 1
    uint32_t labelCount = 0;      // FrameLabel tags of the main timeline
    uint64_t pastEndAt = 0;       // on PastEnd, the header of the tag that runs past the end
};

// Counts from the file's position to the End tag or swfSize; the position is restored.
// DefineSprite tags are skipped whole: placements and labels inside sprites do not count.
PrescanResult PrescanPlacementsStream(std::FILE* in, uint64_t swfSize);

struct SpriteCounts {
    PrePassStatus status = PrePassStatus::Ok;
    uint32_t placements = 0;  // PlaceObject and PlaceObject2 tags, all depths together
    uint32_t labels = 0;      // FrameLabel tags
};

// Counts over a DefineSprite body (sprite id and frame count first) to its end; it does not
// stop at the sprite's End tag. A tag that runs past the body ends the count uncounted.
SpriteCounts CountPlacements(std::span<const uint8_t> body);

}  // namespace tarq
