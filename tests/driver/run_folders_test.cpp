// A conversion's work files are its own: they live in a run folder of its own under the work
// folder, which goes with them however the run ends, and files of the same names that another
// run (or an older version) has in the work folder are never touched. A movie larger than any
// movie can be is refused before anything is written there.
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "driver_fixture.h"
#include "platform/run_folder.h"
#include "swf/temp_files.h"

namespace tarq::test {
namespace {

using Outcome = ConvertOutcome;

class RunFoldersTest : public DriverTest {};

TEST_F(RunFoldersTest, AConversionsWorkFilesAreItsOwn) {
    ConvertShapeFake shapes(dlg);
    const std::string others = "another run's";
    const char* const fixedNames[] = {kSwfWorkCopy, kInflatedSwf, kMainPageStream, kMediaDirectoryFile,
                                      kLosslessPixelDataGz};
    for (const char* name : fixedNames) ASSERT_TRUE(WriteWholeFile(work.File(name), others));
    RunFolder running;
    ASSERT_TRUE(running.Open(work.Path())) << running.Error();
    ASSERT_EQ(::chdir(startFolder.c_str()), 0);
    ASSERT_TRUE(WriteWholeFile(running.Path() + "/" + kSwfWorkCopy, others));
    const std::vector<std::string> before = FolderEntries(work.Path());

    struct Case {
        const char* what;
        Bytes movie;
        bool shapeFails;
        const char* workFile;  // the run's copy of the movie, seen before the walk
    };
    const Case cases[] = {
        {"a plain movie", HeroMovie().Build(), false, kSwfWorkCopy},
        {"a compressed movie", HeroMovie().Compressed().Build(), false, kInflatedSwf},
        {"a movie whose shape fails in the walk", HeroMovie().Build(), true, kSwfWorkCopy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shapes.failing = c.shapeFails;
        std::string runFolder, current, workFile;
        dlg.m_driverServices.optimizeMaskLayers = [&](CConverterDlg& d) {
            runFolder = d.RunWorkFolder();
            char path[4096] = {};
            if (::getcwd(path, sizeof path)) current = path;
            workFile = ReadWholeFile(d.WorkPath(c.workFile));
            return d.OptimizeMaskLayers();
        };
        const ConvertStatus status = Convert(c.movie);
        EXPECT_EQ(status.outcome, c.shapeFails ? Outcome::Failed : Outcome::Converted) << status.cause;
        EXPECT_EQ(runFolder.rfind(work.Path() + "/" + kRunFolderPrefix, 0), 0u) << runFolder;
        EXPECT_NE(runFolder, running.Path());
        EXPECT_EQ(current, runFolder) << "the run's folder is current while it runs";
        EXPECT_FALSE(workFile.empty());
        EXPECT_NE(workFile, others);
        // Nothing of another run was touched, and the run's own folder went.
        EXPECT_EQ(FolderEntries(work.Path()), before);
        for (const char* name : fixedNames) EXPECT_EQ(ReadWholeFile(work.File(name)), others) << name;
        EXPECT_EQ(ReadWholeFile(running.Path() + "/" + kSwfWorkCopy), others);
    }
}

// Refused before the copy, which would take minutes and gigabytes: the work folder sees no change
// at all, and an older FLA stays.
TEST_F(RunFoldersTest, AMovieOverTheSizeLimitIsRefusedBeforeAnythingIsWritten) {
    constexpr off_t kBeyondTheLimit = off_t(9) << 29;  // 4.5 GiB
    const std::string old = "an older document, not to be touched";
    for (const char* signature : {"FWS", "CWS"}) {
        SCOPED_TRACE(signature);
        const std::string movie = target.File("big.swf");
        ASSERT_TRUE(WriteWholeFile(movie, std::string(signature) + "\x0a\xff\xff\xff\xff"));
        ASSERT_EQ(::truncate(movie.c_str(), kBeyondTheLimit), 0) << "a sparse file";
        ASSERT_TRUE(WriteWholeFile(Fla(), old));
        dlg.m_strMessages.clear();
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, work.Path().c_str(),
                                      IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_DELETE | IN_ATTRIB | IN_CLOSE_WRITE),
                  0);
        const ConvertStatus status = dlg.ConvertSwfToFla(movie, Fla());
        char events[4096];
        const ssize_t seen = ::read(watch, events, sizeof events);
        ::close(watch);
        EXPECT_EQ(status.outcome, Outcome::Failed);
        EXPECT_EQ(status.cause, "the movie is larger than 4 GB");
        EXPECT_EQ(dlg.m_strMessages, "Conversion failed: the movie is larger than 4 GB\n");
        EXPECT_LT(seen, 0) << "the work folder saw a change";
        EXPECT_EQ(FolderEntries(work.Path()), std::vector<std::string>{});
        EXPECT_EQ(ReadWholeFile(Fla()), old);
        EXPECT_EQ(FolderEntries(target.Path()), (std::vector<std::string>{"big.swf", "out.fla"}));
        ::unlink(movie.c_str());
    }
}

}  // namespace
}  // namespace tarq::test
