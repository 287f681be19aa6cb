// The first look at a file named as a movie: readable or not (never waiting on a pipe or a
// device), its size and its signature, and why it is no movie.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "support/scratch_folder.h"
#include "swf/movie_file_check.h"

namespace tarq {
namespace {

TEST(MovieFileCheck, SaysWhatEachFileIs) {
    ScratchFolder scratch;
    ASSERT_EQ(::mkdir(scratch.File("folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(scratch.File("pipe").c_str(), 0600), 0);
    const std::string fifteen(12, '\0');
    struct Case {
        const char* name;
        const char* bytes;  // null: the path is made above, or missing
        size_t size;
        std::string problem;
        MovieSignature signature;
        std::string notAMovie;
    };
    const Case cases[] = {
        {"fws", "FWS\x06\x0f\0\0\0\0\0\0\0\0\0\0", 15, "", MovieSignature::Uncompressed, ""},
        {"cws", "CWS\x06\x0f\0\0\0\0\0\0\0\0\0\0", 15, "", MovieSignature::Compressed, ""},
        {"zws", "ZWS\x0d\x0f\0\0\0\0\0\0\0\0\0\0", 15, "", MovieSignature::Lzma, ""},
        {"empty", "", 0, "", MovieSignature::None, "it is empty"},
        {"text", "just some text, no movie\n", 25, "", MovieSignature::None, "it has no FWS, CWS or ZWS signature"},
        {"two bytes", "FW", 2, "", MovieSignature::None, "it has no FWS, CWS or ZWS signature"},
        {"lower case", "fws\x06\x0f\0\0\0\0\0\0\0\0\0\0", 15, "", MovieSignature::None,
         "it has no FWS, CWS or ZWS signature"},
        {"fourteen bytes", "FWS\x06\x0e\0\0\0\0\0\0\0\0\0", 14, "", MovieSignature::Uncompressed,
         "it is cut short: it has 14 bytes, and a movie has more than 14"},
        {"folder", nullptr, 0, "Is a directory", MovieSignature::None, ""},
        {"pipe", nullptr, 0, "it is not a regular file", MovieSignature::None, ""},
        {"missing", nullptr, 0, "No such file or directory", MovieSignature::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.File(c.name);
        if (c.bytes) {
            ASSERT_TRUE(WriteWholeFile(path, std::string(c.bytes, c.size)));
        }
        // A check that opened the pipe for reading would wait for a writer: one comes after
        // 20 s, so that the test fails instead of hanging.
        auto checked = std::async(std::launch::async, [&] { return CheckMovieFile(path); });
        const bool answered = checked.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        if (!answered) ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
        EXPECT_TRUE(answered);
        const MovieFileCheck check = checked.get();
        EXPECT_EQ(check.problem, c.problem);
        EXPECT_EQ(check.size, c.bytes ? c.size : 0u);
        EXPECT_EQ(check.signature, c.signature);
        EXPECT_EQ(NotAMovieCause(check), c.notAMovie);
    }
    EXPECT_EQ(CheckMovieFile("").problem, "No such file or directory");
    EXPECT_EQ(CheckMovieFile("/dev/null").problem, "it is not a regular file");
}

}  // namespace
}  // namespace tarq
