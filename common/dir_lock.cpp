#include "common/dir_lock.h"

#include "common/errors.h"
#include "common/files.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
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
    int fd = ::open(path.c_str(), flags | O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

} // namespace

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), holder_(other.holder_) {}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        holder_ = other.holder_;
    }
    return *this;
}

bool DirectoryLock::take(const std::string& dir) {
    const std::string path = dir + std::string(FileName);
    if (held() && path == path_) {
        return true;
    }
    release();
    holder_ = 0;
    for (;;) {
        int fd = openLockFile(path, O_CREAT);
        if (fd < 0) {
            throw files::openFailure(errno == EINVAL ? ENOTDIR : errno, path);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int err = errno;
            if (err == EWOULDBLOCK) {
                holder_ = writtenPid(fd);
                ::close(fd);
                return false;
            }
            ::close(fd);
            throw IoError::fromErrno(err, path);
        }
        // Its holder removes the file as it lets go: the lock just taken may be that of
        // a file no longer there, while another run holds the one made anew.
        struct stat mine {}, named {};
        if (::fstat(fd, &mine) != 0 || ::lstat(path.c_str(), &named) != 0 ||
            mine.st_dev != named.st_dev || mine.st_ino != named.st_ino) {
            ::close(fd);
            continue;
        }
        // Only for telling who holds it: a full disk leaves the file empty, and the
        // lock holds all the same.
        std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
        }
        fd_ = fd;
        path_ = path;
        return true;
    }
}

bool DirectoryLock::namesItsFile() const {
    struct stat mine {}, named {};
    return held() && ::fstat(fd_, &mine) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
           mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

bool DirectoryLock::renew() {
    if (!held()) {
        return false;
    }
    if (namesItsFile()) {
        return true;
    }
    // The old lock is of a file nobody can reach by name any more; it goes once the new
    // one is held.
    const std::string dir = path_.substr(0, path_.size() - FileName.size());
    const int old = std::exchange(fd_, -1);
    path_.clear();
    bool taken = false;
    try {
        taken = take(dir);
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
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

bool DirectoryLock::heldElsewhere(const std::string& dir) {
    int fd = openLockFile(dir + std::string(FileName), 0);
    if (fd < 0) {
        return false; // no lock file, no lock
    }
    bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}
