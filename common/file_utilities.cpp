#include "common/file_utilities.h"

#include "common/file_layer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBlock = 16384;

// Closes on every way out.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// The stat of a regular file that can be opened for reading, or nullopt.
std::optional<struct stat> statReadable(const std::string& name) {
    if (name.empty()) {
        return std::nullopt;
    }
    Fd f{::open(files::resolve(name).c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st;
    if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return st;
}

std::optional<std::tm> localStamp(const std::string& name) {
    auto st = statReadable(name);
    if (!st) {
        return std::nullopt;
    }
    std::tm tm{};
    time_t t = st->st_mtim.tv_sec;
    if (!::localtime_r(&t, &tm)) {
        return std::nullopt;
    }
    return tm;
}

// read() until the block is full or the file ends; -1 on failure.
ssize_t readBlock(int fd, char* buffer) {
    std::size_t done = 0;
    while (done < kBlock) {
        ssize_t n = ::read(fd, buffer + done, kBlock - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

bool FileExists(const std::string& name) { return !name.empty() && files::exists(name); }

namespace {

// A new file of no name anyone looks for, beside the target: hidden names never match a
// listing or a lookup, and one a killed run left is removed at the next start. Returns
// its descriptor, or -1 with errno set.
int createTemporary(const std::string& dir, const std::string& name, std::string& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = files::temporaryPath(dir, name);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// Writes the whole source to fd; 0 or the error number.
int copyBlocks(int in, int out) {
    std::unique_ptr<char[]> buffer(new char[kBlock]);
    for (;;) {
        ssize_t got = readBlock(in, buffer.get());
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        ssize_t put = 0;
        while (put < got) {
            ssize_t n = ::write(out, buffer.get() + put, static_cast<std::size_t>(got - put));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return errno;
            }
            if (n == 0) {
                return ENOSPC;
            }
            put += n;
        }
        if (static_cast<std::size_t>(got) < kBlock) {
            return 0;
        }
    }
}

} // namespace

int CopyFileKeepStamp(const std::string& source, const std::string& destination) {
    if (source.empty() || destination.empty()) {
        return ENOENT; // 2, "file not found", as the DOS call gave
    }
    Fd in{::open(files::resolve(source).c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) {
        return errno;
    }
    struct stat st;
    if (::fstat(in.fd, &st) != 0) {
        return errno;
    }
    if (S_ISDIR(st.st_mode)) {
        return EISDIR;
    }
    std::string target = files::resolve(destination);
    struct stat existing;
    bool replacing = ::stat(target.c_str(), &existing) == 0;
    if (replacing && existing.st_dev == st.st_dev && existing.st_ino == st.st_ino) {
        return 0; // replacing the destination would destroy the source
    }
    if (replacing && S_ISDIR(existing.st_mode)) {
        return EISDIR;
    }
    // A link stays a link: the copy replaces the file it points at.
    struct stat link;
    if (replacing && ::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(target.c_str(), nullptr),
                                                         &std::free);
        if (!real) {
            return errno;
        }
        target = real.get();
    }
    // The copy is made beside the destination and renamed over it once it is whole, so
    // that a failure part-way (a full disk) leaves whatever was there before.
    std::string temporary;
    const files::SplitPath at = files::splitPath(target);
    Fd out{createTemporary(at.dir, at.name, temporary)};
    if (out.fd < 0) {
        return errno;
    }
    auto fail = [&](int err) {
        ::close(out.fd);
        out.fd = -1;
        ::unlink(temporary.c_str());
        return err;
    };
    if (int err = copyBlocks(in.fd, out.fd)) {
        return fail(err);
    }
    if (replacing) {
        ::fchmod(out.fd, existing.st_mode & 07777); // as the file it replaces
    }
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    if (::futimens(out.fd, times) != 0) {
        return fail(errno);
    }
    // On the disk before the rename, so that a crash leaves the old file or the new one.
    if (::fsync(out.fd) != 0 && errno != EINVAL && errno != EROFS) {
        return fail(errno);
    }
    int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        int err = errno;
        ::unlink(temporary.c_str());
        return err;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(temporary.c_str());
        return err;
    }
    files::syncDirectory(at.dir);
    return 0;
}

void FileDate(const std::string& name, std::int16_t& month, std::int16_t& day, std::int16_t& year) {
    auto tm = localStamp(name);
    if (!tm) {
        month = -1;
        return;
    }
    month = static_cast<std::int16_t>(tm->tm_mon + 1);
    day = static_cast<std::int16_t>(tm->tm_mday);
    year = static_cast<std::int16_t>(tm->tm_year + 1900);
}

void FileTime(const std::string& name, std::int16_t& hour, std::int16_t& minute,
              std::int16_t& second) {
    auto tm = localStamp(name);
    if (!tm) {
        hour = -1;
        return;
    }
    hour = static_cast<std::int16_t>(tm->tm_hour);
    minute = static_cast<std::int16_t>(tm->tm_min);
    // A leap second (60) becomes 58, as DOS had no room for it either.
    second = static_cast<std::int16_t>(std::min(tm->tm_sec, 59) / 2 * 2);
}

std::int32_t FileSize(const std::string& name) {
    auto st = statReadable(name);
    if (!st) {
        return 0;
    }
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    return st->st_size > kMax ? kMax : static_cast<std::int32_t>(st->st_size);
}
