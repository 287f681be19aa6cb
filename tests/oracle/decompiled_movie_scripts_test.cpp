// Every action list of the real movies that tests/node holds (soundmanager2, whose class code
// the conversion strips but the decompiler must still read) and of the committed sample movie,
// decompiled on its own: its records balance, its text pairs its brackets and parses as
// ECMAScript 3 once the ActionScript-only forms are mapped.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/node_script_check.h"

namespace tarq::test {
namespace {

std::vector<std::string> MoviesWithScripts() {
    const std::string modules = std::string(TARQ_SOURCE_DIR) + "/tests/node/node_modules/soundmanager2/swf/";
    return {modules + "soundmanager2.swf", modules + "soundmanager2_debug.swf",
            std::string(TARQ_SOURCE_DIR) + "/samples/hello.swf"};
}

TEST(DecompiledMovieScripts, EveryScriptBalancesAndParses) {
    for (const std::string& movie : MoviesWithScripts()) {
        SCOPED_TRACE(movie);
        ASSERT_TRUE(std::filesystem::exists(movie)) << "run scripts/setup.sh (npm ci)";
        std::string error;
        const std::vector<NamedScript> scripts = ActionListsOfMovie(movie, error);
        ASSERT_EQ(error, "");
        ASSERT_FALSE(scripts.empty());
        for (const std::string& fault : DecompiledScriptFaults(scripts)) ADD_FAILURE() << fault;
    }
}

}  // namespace
}  // namespace tarq::test
