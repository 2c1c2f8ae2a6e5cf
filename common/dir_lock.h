// One run at a time in a directory: an flock on a hidden file in it, held for as long as
// the run works there, with the run's process id written in the file so that another
// run can say who holds it. The kernel lets go of the lock when the process ends, however
// it ends, so a lock file left by a killed run is simply taken again. A directory may have
// several such locks under names of their own (the replies of each board in ReplyDir).
#pragma once

#include "common/errors.h"

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

class DirectoryLock {
public:
    // Hidden: no pattern lists it, so emptying the directory leaves it alone.
    static constexpr std::string_view FileName = ".tallpost.lock";
    // The lock of a board's replies in ReplyDir: "." bbsId ".lock" (bbsId a safe file name).
    static std::string boardFileName(const std::string& bbsId);

    DirectoryLock() = default;
    ~DirectoryLock() { release(); }
    DirectoryLock(DirectoryLock&& other) noexcept;
    DirectoryLock& operator=(DirectoryLock&& other) noexcept;
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    // Takes the lock named fileName in dir (a path ending with "/"), or keeps it when this
    // object holds it already. False when another open file of the lock holds it: another
    // run, or another object of this one; holder() then names its process (0 when the
    // file does not say). What stands under the lock's name and is no file of its own (a
    // symbolic link, a hard link to another file, a pipe) is removed and the lock file
    // made anew, so that nothing but the lock is ever written. Throws LockFileError when
    // the lock file cannot be made or opened. A lock held on another file is let go first.
    bool take(const std::string& dir, std::string_view fileName = FileName);
    // The lock file's name still names the file locked. Something that writes files by
    // name (an archiver unpacking a member of that name) may have put another file
    // there, which anybody could lock.
    bool namesItsFile() const;
    // Holds the lock again on what the name now names, when namesItsFile() says the
    // name went elsewhere. False (and no lock held) when another run took it in between
    // or it cannot be taken.
    bool renew();
    // Removes the lock file and lets go of the lock; nothing when none is held.
    void release() noexcept;

    bool held() const { return fd_ >= 0; }
    // The process that held the lock when take() last failed.
    pid_t holder() const { return holder_; }

    // The lock fileName of dir is held by another open file of it; the lock is not taken.
    static bool heldElsewhere(const std::string& dir, std::string_view fileName = FileName);

private:
    int fd_ = -1;
    std::string dir_;
    std::string name_;
    pid_t holder_ = 0;
};

// A lock file that could not be made or opened: its path, and what stood in the way in
// words that follow the path in a sentence ("is a directory").
class LockFileError : public IoError {
public:
    LockFileError(const IoError& failure, std::string reason)
        : IoError(failure), reason_(std::move(reason)) {}
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// Why a lock file could not be had: err is the failure (an errno value), found what
// stands at its name (nullptr when nothing does), user the one who asked.
std::string lockFailureReason(int err, const struct stat* found, uid_t user);
