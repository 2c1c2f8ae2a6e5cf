// The lock that keeps a second run out of a work directory while a packet is open, and
// out of a board's replies in the reply directory.
#include "common/dir_lock.h"

#include "common/errors.h"

#include "fakes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

std::string lockFile(const ScratchDir& dir) { return dir / std::string(DirectoryLock::FileName); }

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

// What stands under the lock file's name and is no file of its own is never written
// through: it is removed and the lock file made anew, and the file it led to is left as
// it was.
TEST(DirectoryLock, WhatIsNoFileOfItsOwnIsReplaced) {
    struct Case {
        const char* what;
        void (*make)(const ScratchDir&);
    } cases[] = {
        {"symbolic link to a file",
         [](const ScratchDir& d) { fs::create_symlink(d / "target", lockFile(d)); }},
        {"symbolic link to nothing",
         [](const ScratchDir& d) { fs::create_symlink(d / "nothing", lockFile(d)); }},
        {"symbolic link to a directory",
         [](const ScratchDir& d) {
             fs::create_directory(d / "sub");
             fs::create_directory_symlink(d / "sub", lockFile(d));
         }},
        {"hard link to a file",
         [](const ScratchDir& d) { fs::create_hard_link(d / "target", lockFile(d)); }},
        {"pipe", [](const ScratchDir& d) { ASSERT_EQ(::mkfifo(lockFile(d).c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("target", "someone's file");
        c.make(dir);
        DirectoryLock lock;
        ASSERT_TRUE(lock.take(dir.path()));
        EXPECT_TRUE(lock.namesItsFile());
        struct stat st {};
        ASSERT_EQ(::lstat(lockFile(dir).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(dir.read(std::string(DirectoryLock::FileName)),
                  std::to_string(::getpid()) + "\n");
        EXPECT_EQ(dir.read("target"), "someone's file");
        EXPECT_EQ(fs::hard_link_count(dir / "target"), 1u);
        DirectoryLock other;
        EXPECT_FALSE(other.take(dir.path()));
        EXPECT_TRUE(DirectoryLock::heldElsewhere(dir.path()));
        lock.release();
        EXPECT_FALSE(fs::exists(fs::symlink_status(lockFile(dir))));
        EXPECT_EQ(dir.read("target"), "someone's file");
    }
}

// A hard link made to a lock that a run holds opens no way past it.
TEST(DirectoryLock, ALinkToAHeldLockLeavesItHeld) {
    ScratchDir dir;
    DirectoryLock first;
    ASSERT_TRUE(first.take(dir.path()));
    fs::create_hard_link(lockFile(dir), dir / "planted");
    DirectoryLock second;
    EXPECT_FALSE(second.take(dir.path()));
    EXPECT_EQ(second.holder(), ::getpid());
    EXPECT_TRUE(first.namesItsFile());
}

// A lock that cannot be had is told with its path and what is in the way.
TEST(DirectoryLock, ADirectoryInItsPlaceIsNamed) {
    ScratchDir dir;
    fs::create_directory(lockFile(dir));
    DirectoryLock lock;
    try {
        lock.take(dir.path());
        ADD_FAILURE() << "taken";
    } catch (const LockFileError& e) {
        EXPECT_EQ(e.path(), lockFile(dir));
        EXPECT_EQ(e.reason(), "is a directory");
    }
    EXPECT_FALSE(lock.held());
    EXPECT_TRUE(fs::is_directory(lockFile(dir)));
    EXPECT_FALSE(DirectoryLock::heldElsewhere(dir.path()));
}

// Another user's lock file, left by a run of theirs in a directory both use, is named
// as theirs. The other user is played by a child process that gives up root.
TEST(DirectoryLock, AnotherUsersLockFileIsNamed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to act as another user";
    }
    ScratchDir dir;
    {
        DirectoryLock mine;
        ASSERT_TRUE(mine.take(dir.path()));
        // Left as a killed run leaves it.
        fs::create_hard_link(lockFile(dir), dir / "kept");
    }
    fs::rename(dir / "kept", lockFile(dir));
    fs::permissions(dir.path(), fs::perms::all);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    pid_t child = ::fork();
    if (child == 0) {
        std::string told = "taken";
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            told = "no setuid";
        } else {
            try {
                DirectoryLock lock;
                lock.take(dir.path());
            } catch (const LockFileError& e) {
                told = e.path() + "|" + e.reason();
            }
        }
        [[maybe_unused]] ssize_t w = ::write(report[1], told.data(), told.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string told;
    char buf[512];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) {
        told.append(buf, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(told, lockFile(dir) + "|belongs to another user (root)");
}

TEST(DirectoryLock, FailureReasons) {
    auto st = [](mode_t mode, uid_t owner, nlink_t links) {
        struct stat s {};
        s.st_mode = mode;
        s.st_uid = owner;
        s.st_nlink = links;
        return s;
    };
    const uid_t me = 1000;
    struct Case {
        int err;
        std::optional<struct stat> found;
        std::string reason;
    } cases[] = {
        {ENOENT, std::nullopt, "cannot be made (Path NOT found)"},
        {EACCES, std::nullopt, "cannot be made (Permission denied)"},
        {EROFS, std::nullopt, "cannot be made (Read-only file system)"},
        {ENOSPC, std::nullopt, "cannot be made (Disk full)"},
        {EISDIR, st(S_IFDIR | 0700, me, 2), "is a directory"},
        {EACCES, st(S_IFREG | 0600, 0, 1), "belongs to another user (root)"},
        {EACCES, st(S_IFREG | 0400, me, 1), "cannot be opened (Permission denied)"},
        {EPERM, st(S_IFLNK | 0777, me, 1),
         "is a symbolic link, which cannot be removed (Permission denied)"},
        {EPERM, st(S_IFREG | 0600, me, 2),
         "is a link to another file, which cannot be removed (Permission denied)"},
        {EPERM, st(S_IFIFO | 0600, me, 1),
         "is no regular file, and cannot be removed (Permission denied)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lockFailureReason(c.err, c.found ? &*c.found : nullptr, me), c.reason)
            << c.reason;
    }
}

// Locks of their own names in one directory: each held by one at a time, apart from
// the others.
TEST(DirectoryLock, LocksOfTheirOwnNames) {
    ScratchDir dir;
    EXPECT_EQ(DirectoryLock::boardFileName("VISION3"), ".VISION3.lock");
    DirectoryLock vision3, testbbs, work;
    ASSERT_TRUE(vision3.take(dir.path(), ".VISION3.lock"));
    ASSERT_TRUE(testbbs.take(dir.path(), ".TESTBBS.lock"));
    ASSERT_TRUE(work.take(dir.path()));
    EXPECT_TRUE(DirectoryLock::heldElsewhere(dir.path(), ".VISION3.lock"));
    EXPECT_FALSE(DirectoryLock::heldElsewhere(dir.path(), ".OTHER.lock"));
    DirectoryLock second;
    EXPECT_FALSE(second.take(dir.path(), ".VISION3.lock"));
    EXPECT_EQ(second.holder(), ::getpid());
    EXPECT_EQ(dir.read(".VISION3.lock"), std::to_string(::getpid()) + "\n");

    // Taken over by name and renewed under the same name.
    dir.write("member", "a member");
    fs::rename(dir / "member", dir / ".VISION3.lock");
    ASSERT_TRUE(vision3.renew());
    EXPECT_TRUE(vision3.namesItsFile());
    EXPECT_EQ(dir.read(".VISION3.lock"), std::to_string(::getpid()) + "\n");

    vision3.release();
    EXPECT_FALSE(fs::exists(dir / ".VISION3.lock"));
    EXPECT_TRUE(fs::exists(dir / ".TESTBBS.lock"));
    EXPECT_TRUE(DirectoryLock::heldElsewhere(dir.path()));
    EXPECT_TRUE(second.take(dir.path(), ".VISION3.lock"));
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
