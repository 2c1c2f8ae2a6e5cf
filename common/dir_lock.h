// One run at a time in a directory: an flock on a hidden file in it, held for as long as
// the run works there, with the run's process id written in the file so that another
// run can say who holds it. The kernel lets go of the lock when the process ends, however
// it ends, so a lock file left by a killed run is simply taken again.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

class DirectoryLock {
public:
    // Hidden: no pattern lists it, so emptying the directory leaves it alone.
    static constexpr std::string_view FileName = ".tallpost.lock";

    DirectoryLock() = default;
    ~DirectoryLock() { release(); }
    DirectoryLock(DirectoryLock&& other) noexcept;
    DirectoryLock& operator=(DirectoryLock&& other) noexcept;
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    // Takes the lock of dir (a path ending with "/"), or keeps it when this object
    // holds it already. False when another open file of the lock holds it: another
    // run, or another object of this one; holder() then names its process (0 when the
    // file does not say). Throws IoError when the lock file cannot be made or opened,
    // or is no regular file. A lock held on another directory is let go first.
    bool take(const std::string& dir);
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

    // The lock of dir is held by another open file of it; the lock is not taken.
    static bool heldElsewhere(const std::string& dir);

private:
    int fd_ = -1;
    std::string path_;
    pid_t holder_ = 0;
};
