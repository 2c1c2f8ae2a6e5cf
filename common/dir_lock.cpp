#include "common/dir_lock.h"

#include "common/errors.h"
#include "common/file_layer.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The process id written in the lock file, 0 when there is none.
pid_t writtenPid(int fd) {
    char text[24] = {};
    ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) {
        return 0;
    }
    long pid = 0;
    auto [end, ec] = std::from_chars(text, text + n, pid);
    return ec == std::errc() && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

int openLockFile(const std::string& path, int flags) {
    return ::open(path.c_str(), flags | O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The open file is what path names now.
bool namedBy(int fd, const std::string& path) {
    struct stat mine {
    }, named{};
    return ::fstat(fd, &mine) == 0 && ::lstat(path.c_str(), &named) == 0 && sameFile(mine, named);
}

// The lock file could not be had: the failure named with its path and its reason.
LockFileError failure(int err, const std::string& path) {
    struct stat st {};
    const bool found = ::lstat(path.c_str(), &st) == 0;
    return LockFileError(files::openFailure(err, path),
                         lockFailureReason(err, found ? &st : nullptr, ::geteuid()));
}

} // namespace

std::string lockFailureReason(int err, const struct stat* found, uid_t user) {
    // Made with O_CREAT, a lock file is missing only when its directory is.
    const std::string why(
        IoError::fromErrno(err, {}, found ? errors::Missing::File : errors::Missing::Directory)
            .text());
    if (!found) {
        return "cannot be made (" + why + ")";
    }
    if (S_ISDIR(found->st_mode)) {
        return "is a directory";
    }
    if ((err == EACCES || err == EPERM) && found->st_uid != user) {
        const passwd* pw = ::getpwuid(found->st_uid);
        return "belongs to another user (" +
               (pw && pw->pw_name ? std::string(pw->pw_name)
                                  : "user " + std::to_string(found->st_uid)) +
               ")";
    }
    if (S_ISLNK(found->st_mode)) {
        return "is a symbolic link, which cannot be removed (" + why + ")";
    }
    if (!S_ISREG(found->st_mode)) {
        return "is no regular file, and cannot be removed (" + why + ")";
    }
    if (found->st_nlink != 1) {
        return "is a link to another file, which cannot be removed (" + why + ")";
    }
    return "cannot be opened (" + why + ")";
}

std::string DirectoryLock::boardFileName(const std::string& bbsId) { return "." + bbsId + ".lock"; }

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), dir_(std::move(other.dir_)), name_(std::move(other.name_)),
      holder_(other.holder_) {}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        dir_ = std::move(other.dir_);
        name_ = std::move(other.name_);
        holder_ = other.holder_;
    }
    return *this;
}

bool DirectoryLock::take(const std::string& dir, std::string_view fileName) {
    if (held() && dir == dir_ && fileName == name_) {
        return true;
    }
    release();
    holder_ = 0;
    const std::string path = dir + std::string(fileName);
    // After something else was removed from the lock's name, the lock file is made anew:
    // never opened through whatever took its place in between.
    int create = O_CREAT;
    for (;;) {
        int fd = openLockFile(path, create);
        if (fd < 0) {
            const int err = errno;
            if (err == EEXIST && create != O_CREAT) {
                create = O_CREAT; // another run made it first
                continue;
            }
            if (err == ELOOP) {
                // A symbolic link: removed, never followed.
                if (::unlink(path.c_str()) == 0 || errno == ENOENT) {
                    create = O_CREAT | O_EXCL;
                    continue;
                }
                throw failure(errno, path);
            }
            throw failure(err, path);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int err = errno;
            if (err == EWOULDBLOCK) {
                holder_ = writtenPid(fd);
                ::close(fd);
                return false;
            }
            ::close(fd);
            throw failure(err, path);
        }
        // Its holder removes the file as it lets go: the lock just taken may be that of
        // a file no longer there, while another run holds the one made anew.
        if (!namedBy(fd, path)) {
            ::close(fd);
            create = O_CREAT;
            continue;
        }
        // The pid goes only into a file of the lock's own: a hard link to another file, or
        // a pipe or device put under the name, is removed (while locked, so that no other
        // run takes it meanwhile) and the lock file made anew.
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
            if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
                const int err = errno;
                ::close(fd);
                throw failure(err, path);
            }
            ::close(fd);
            create = O_CREAT | O_EXCL;
            continue;
        }
        // Only for telling who holds it: a full disk leaves the file empty, and the
        // lock holds all the same.
        std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
        }
        fd_ = fd;
        dir_ = dir;
        name_ = std::string(fileName);
        return true;
    }
}

bool DirectoryLock::namesItsFile() const { return held() && namedBy(fd_, dir_ + name_); }

bool DirectoryLock::renew() {
    if (!held()) {
        return false;
    }
    if (namesItsFile()) {
        return true;
    }
    // The old lock is of a file nobody can reach by name any more; it goes once the new
    // one is held.
    const std::string dir = std::move(dir_);
    const std::string name = std::move(name_);
    const int old = std::exchange(fd_, -1);
    dir_.clear();
    name_.clear();
    bool taken = false;
    try {
        taken = take(dir, name);
    } catch (const IoError&) {
        taken = false;
    }
    ::close(old);
    return taken;
}

void DirectoryLock::release() noexcept {
    if (fd_ < 0) {
        return;
    }
    // Removed while still held, so that no run takes the lock of a file on its way out
    // (take() looks again after locking).
    ::unlink((dir_ + name_).c_str());
    ::close(fd_);
    fd_ = -1;
    dir_.clear();
    name_.clear();
}

bool DirectoryLock::heldElsewhere(const std::string& dir, std::string_view fileName) {
    int fd = openLockFile(dir + std::string(fileName), 0);
    if (fd < 0) {
        return false; // no lock file, no lock
    }
    struct stat st {};
    bool held = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}
