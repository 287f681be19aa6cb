// What a movie's scripts will need in the work folder while they are converted, counted before
// the walk so that a run that cannot fit ends before it writes anything of them.
#pragma once

#include <cstdint>
#include <cstdio>

namespace tarq {

struct ScriptWorkCounts {
    uint64_t bytes = 0;            // action bytes of every script
    uint64_t actions = 0;          // actions of every script
    uint64_t mainBytes = 0;        // of the main timeline's frame scripts
    uint64_t mainActions = 0;
    uint64_t largestBytes = 0;     // the one script with the most actions
    uint64_t largestActions = 0;
    bool readFailed = false;
};

// How a frame script's actions are counted: one by one, or bounded by its bytes (an action takes
// at least one), which reads no script and settles every run whose work folder has room for it.
enum class ActionCount { Exact, BoundedByBytes };

// Counts the scripts of the tags from `firstTag` to the End tag or `swfSize`: frame scripts of
// the main timeline and of sprites by their actions; clip actions and buttons, whose bodies are
// mostly actions, as if every byte were one. A tag that runs past the end ends the count. The
// file's position is restored.
ScriptWorkCounts CountScriptWork(std::FILE* in, uint64_t firstTag, uint64_t swfSize,
                                 ActionCount how = ActionCount::Exact);

// The work-folder bytes those scripts need at their peak: the largest script's decoded actions
// and statement lines (spilled to scratch files past their limits) beside the action layers of
// all of them, or the main action layer beside its copy in the page at the finish.
uint64_t ScriptWorkBytes(const ScriptWorkCounts& counts);

}  // namespace tarq
