// The lock that keeps a second run out of a work directory while a packet is open.
#include "common/dir_lock.h"

#include "common/errors.h"

#include "fakes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

std::string lockFile(const ScratchDir& dir) {
    return dir / std::string(DirectoryLock::FileName);
}

TEST(DirectoryLock, OneHolderAtATimeWhoIsNamed) {
    ScratchDir dir;
    DirectoryLock first;
    ASSERT_TRUE(first.take(dir.path()));
    EXPECT_TRUE(first.held());
    EXPECT_EQ(dir.read(std::string(DirectoryLock::FileName)), std::to_string(::getpid()) + "\n");
    EXPECT_TRUE(first.take(dir.path())); // held already

    DirectoryLock second;
    EXPECT_FALSE(second.take(dir.path()));
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.holder(), ::getpid());
    EXPECT_TRUE(DirectoryLock::heldElsewhere(dir.path()));

    // Let go, the lock file goes with it, and the next run takes it.
    first.release();
    EXPECT_FALSE(first.held());
    EXPECT_FALSE(fs::exists(lockFile(dir)));
    EXPECT_FALSE(DirectoryLock::heldElsewhere(dir.path()));
    EXPECT_TRUE(second.take(dir.path()));
    EXPECT_TRUE(fs::exists(lockFile(dir)));
}

// Another process holds it: the one that asks is told its process id.
TEST(DirectoryLock, HeldByAnotherProcess) {
    ScratchDir dir;
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(done[1]);
        DirectoryLock lock;
        char c = lock.take(dir.path()) ? 'y' : 'n';
        [[maybe_unused]] ssize_t w = ::write(ready[1], &c, 1);
        [[maybe_unused]] ssize_t r = ::read(done[0], &c, 1);
        ::_exit(0); // the kernel lets go of the lock; the file stays, as after a kill
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    DirectoryLock mine;
    EXPECT_FALSE(mine.take(dir.path()));
    EXPECT_EQ(mine.holder(), child);
    ::close(done[1]);
    ::waitpid(child, nullptr, 0);
    // The file the ended run left is taken again, with this run's id in it.
    ASSERT_TRUE(fs::exists(lockFile(dir)));
    EXPECT_TRUE(mine.take(dir.path()));
    EXPECT_EQ(dir.read(std::string(DirectoryLock::FileName)), std::to_string(::getpid()) + "\n");
    for (int fd : {ready[0], ready[1], done[0]}) {
        ::close(fd);
    }
}

// A lock file left empty (a full disk took its process id) still locks; the holder is
// then not known.
TEST(DirectoryLock, AnEmptyLockFileNamesNoHolder) {
    ScratchDir dir;
    DirectoryLock first;
    ASSERT_TRUE(first.take(dir.path()));
    fs::resize_file(lockFile(dir), 0);
    DirectoryLock second;
    EXPECT_FALSE(second.take(dir.path()));
    EXPECT_EQ(second.holder(), 0);
}

// What is in the lock file's place is never written through or taken for a lock.
TEST(DirectoryLock, ALinkOrDirectoryInItsPlaceFails) {
    struct Case {
        const char* what;
        void (*make)(const ScratchDir&);
    } cases[] = {
        {"link",
         [](const ScratchDir& d) {
             d.write("target", "someone's file");
             fs::create_symlink(d / "target", lockFile(d));
         }},
        {"directory", [](const ScratchDir& d) { fs::create_directory(lockFile(d)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        c.make(dir);
        DirectoryLock lock;
        EXPECT_THROW(lock.take(dir.path()), IoError);
        EXPECT_FALSE(lock.held());
        if (fs::exists(dir / "target")) {
            EXPECT_EQ(dir.read("target"), "someone's file");
        }
        EXPECT_FALSE(DirectoryLock::heldElsewhere(dir.path()));
    }
}

// A file put in the lock file's place by name (an archiver unpacking a member of that
// name) would be free for anybody to lock: renewing takes it over.
TEST(DirectoryLock, RenewedWhenItsNameWasTakenOver) {
    ScratchDir dir;
    DirectoryLock mine;
    ASSERT_TRUE(mine.take(dir.path()));
    EXPECT_TRUE(mine.namesItsFile());
    EXPECT_TRUE(mine.renew());
    dir.write("member", "a packet's member");
    fs::rename(dir / "member", lockFile(dir));
    EXPECT_FALSE(mine.namesItsFile());
    EXPECT_FALSE(DirectoryLock::heldElsewhere(dir.path()));
    ASSERT_TRUE(mine.renew());
    EXPECT_TRUE(mine.namesItsFile());
    EXPECT_EQ(dir.read(std::string(DirectoryLock::FileName)), std::to_string(::getpid()) + "\n");
    DirectoryLock other;
    EXPECT_FALSE(other.take(dir.path()));

    // Taken by another in between: renewing fails and holds nothing.
    dir.write("member", "again");
    fs::rename(dir / "member", lockFile(dir));
    ASSERT_TRUE(other.take(dir.path()));
    EXPECT_FALSE(mine.renew());
    EXPECT_FALSE(mine.held());
    EXPECT_TRUE(other.held());
}

TEST(DirectoryLock, AMissingDirectoryFails) {
    ScratchDir dir;
    DirectoryLock lock;
    try {
        lock.take(dir / "gone/");
        ADD_FAILURE();
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), 76);
    }
}

// Taken elsewhere and moved: one holder, and the lock goes when the last one does.
TEST(DirectoryLock, MovesWithItsHolder) {
    ScratchDir dir;
    DirectoryLock a;
    ASSERT_TRUE(a.take(dir.path()));
    DirectoryLock b = std::move(a);
    EXPECT_FALSE(a.held());
    EXPECT_TRUE(b.held());
    {
        DirectoryLock c;
        c = std::move(b);
        EXPECT_TRUE(DirectoryLock::heldElsewhere(dir.path()));
    }
    EXPECT_FALSE(fs::exists(lockFile(dir)));
}

} // namespace
