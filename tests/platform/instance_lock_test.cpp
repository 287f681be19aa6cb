/*
 * Tests InstanceLock, which locks a file at a path. Acquire reports Acquired, Held when another
 * lock already has the file, or Failed with an Error naming the path. Existed tells whether the
 * file was already there, and both Release and the destructor delete it. A test hook replaces the
 * file between the open and the lock to exercise the retry, and a symbolic link in the lock's
 * place must be refused and left untouched.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/instance_lock.h"
#include "support/scratch_folder.h"

namespace tarq {
namespace {

TEST(InstanceLock, ASecondAcquisitionReportsHeldUntilRelease) {
    ScratchFolder scratch;
    const std::string path = scratch.File("qob");
    InstanceLock first;
    ASSERT_EQ(first.Acquire(path), LockResult::Acquired) << first.Error();
    EXPECT_TRUE(first.IsHeld());
    // No file was at the path before, so Existed is false.
    EXPECT_FALSE(first.Existed());
    EXPECT_TRUE(PathExists(path));

    // flock conflicts between two opens of one file, even within one process.
    InstanceLock second;
    // While the first holds it, a second lock gets Held and does not come to hold the file.
    EXPECT_EQ(second.Acquire(path), LockResult::Held);
    EXPECT_FALSE(second.IsHeld());

    first.Release();
    EXPECT_FALSE(first.IsHeld());
    EXPECT_FALSE(PathExists(path)) << "release deletes the file";

    // Release deleted the file, so this acquisition creates it anew and Existed is false again.
    EXPECT_EQ(second.Acquire(path), LockResult::Acquired);
    EXPECT_FALSE(second.Existed());
}

TEST(InstanceLock, AFileLeftByAnUncleanEndIsTakenOverAndReported) {
    ScratchFolder scratch;
    const std::string path = scratch.File("qob");
    // An empty file left at the path, with no lock on it, is taken over, and Existed reports that
    // it was there.
    ASSERT_TRUE(WriteWholeFile(path, ""));
    InstanceLock lock;
    ASSERT_EQ(lock.Acquire(path), LockResult::Acquired);
    EXPECT_TRUE(lock.Existed());
}

TEST(InstanceLock, AcquiringAgainWhileHoldingKeepsTheLock) {
    ScratchFolder scratch;
    const std::string path = scratch.File("qob");
    InstanceLock lock;
    ASSERT_EQ(lock.Acquire(path), LockResult::Acquired);
    // A second Acquire on the same object still reports Acquired and keeps the file in place.
    EXPECT_EQ(lock.Acquire(path), LockResult::Acquired);
    EXPECT_TRUE(PathExists(path));
    InstanceLock other;
    EXPECT_EQ(other.Acquire(path), LockResult::Held);
}

TEST(InstanceLock, ReleasedWhenDestroyed) {
    ScratchFolder scratch;
    const std::string path = scratch.File("qob");
    {
        InstanceLock lock;
        ASSERT_EQ(lock.Acquire(path), LockResult::Acquired);
    }
    // The destructor released the lock and deleted the file.
    EXPECT_FALSE(PathExists(path));
    InstanceLock again;
    EXPECT_EQ(again.Acquire(path), LockResult::Acquired);
}

TEST(InstanceLock, AFileReplacedAfterTheOpenIsDetectedAndTheNewOneLocked) {
    ScratchFolder scratch;
    const std::string path = scratch.File("qob");
    InstanceLock lock;
    int hookRuns = 0;
    // As if the holder released (deleted) the file and another start created it anew
    // between our open and our flock.
    lock.SetAfterLockHookForTest([&] {
        // Only the first run replaces the file; the hook runs again on the retry and changes
        // nothing, so the count ends at 2.
        if (hookRuns++ == 0) {
            ASSERT_EQ(::unlink(path.c_str()), 0);
            ASSERT_TRUE(WriteWholeFile(path, ""));
        }
    });
    ASSERT_EQ(lock.Acquire(path), LockResult::Acquired);
    EXPECT_EQ(hookRuns, 2) << "one retry";
    // The lock guards the file the path names now.
    InstanceLock other;
    // Held here proves the lock sits on the replacement file, not on the unlinked one.
    EXPECT_EQ(other.Acquire(path), LockResult::Held);
}

TEST(InstanceLock, AFileThatCannotBeCreatedFails) {
    ScratchFolder scratch;
    InstanceLock lock;
    // A folder that does not exist cannot take the file, so the result is Failed.
    EXPECT_EQ(lock.Acquire(scratch.File("missing/qob")), LockResult::Failed);
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_NE(lock.Error().find("missing/qob"), std::string::npos) << lock.Error();
}

TEST(InstanceLock, ALinkInTheLocksPlaceIsNotFollowed) {
    ScratchFolder scratch;
    const std::string path = scratch.File("qob");
    const std::string missing = scratch.File("named-by-the-link");
    const std::string present = scratch.File("present");
    ASSERT_TRUE(WriteWholeFile(present, "kept"));
    // Both a dangling link and a link to an existing file must be refused.
    for (const std::string& target : {missing, present}) {
        SCOPED_TRACE(target);
        ::unlink(path.c_str());
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
        InstanceLock lock;
        EXPECT_EQ(lock.Acquire(path), LockResult::Failed);
        EXPECT_FALSE(lock.IsHeld());
        EXPECT_NE(lock.Error().find("symbolic link"), std::string::npos) << lock.Error();
        // Release on a lock that never held anything must leave the link alone.
        lock.Release();
        struct stat link {};
        EXPECT_EQ(::lstat(path.c_str(), &link), 0) << "the link is left as it was";
        EXPECT_TRUE(S_ISLNK(link.st_mode));
    }
    // Refusing the link also means the dangling target is never created, and the existing one
    // keeps its contents.
    EXPECT_FALSE(PathExists(missing)) << "the file the link names is not created";
    EXPECT_EQ(ReadWholeFile(present), "kept");
}

}  // namespace
}  // namespace tarq
