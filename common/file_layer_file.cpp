// The File class: open files with read-ahead, text lines and records.
#include "common/file_layer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {
namespace {

constexpr std::size_t kReadAhead = 64 * 1024;
constexpr std::size_t kJumpRead = 4 * 1024;
constexpr char kCtrlZ = 26;

// The list of open files, so that closeAll() can reach every one of them.
File* g_openFiles = nullptr;

} // namespace

File::File(const std::string& path, Mode mode) : mode_(mode) {
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::Write: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case Mode::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    case Mode::Update: flags |= O_RDWR; break;
    case Mode::Random: flags |= O_RDWR | O_CREAT; break;
    case Mode::Create: flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    }
    std::string actual = resolve(path);
    int fd;
    do {
        fd = ::open(actual.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throw openFailure(errno, actual);
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw IoError::fromErrno(EISDIR, actual);
    }
    fd_ = fd;
    path_ = std::move(actual);
    link();
}

File::File(File&& other) noexcept
    : fd_(other.fd_), mode_(other.mode_), path_(std::move(other.path_)), pos_(other.pos_),
      buffer_(std::move(other.buffer_)), bufferStart_(other.bufferStart_),
      textEnded_(other.textEnded_) {
    if (other.fd_ >= 0) {
        other.unlink();
        other.fd_ = -1;
        link();
    }
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
            unlink();
        }
        fd_ = other.fd_;
        mode_ = other.mode_;
        path_ = std::move(other.path_);
        pos_ = other.pos_;
        buffer_ = std::move(other.buffer_);
        bufferStart_ = other.bufferStart_;
        textEnded_ = other.textEnded_;
        if (other.fd_ >= 0) {
            other.unlink();
            other.fd_ = -1;
            link();
        }
    }
    return *this;
}

File::~File() {
    if (fd_ >= 0) {
        ::close(fd_);
        unlink();
    }
}

void File::link() {
    prev_ = nullptr;
    next_ = g_openFiles;
    if (g_openFiles) {
        g_openFiles->prev_ = this;
    }
    g_openFiles = this;
}

void File::unlink() {
    if (prev_) {
        prev_->next_ = next_;
    } else if (g_openFiles == this) {
        g_openFiles = next_;
    }
    if (next_) {
        next_->prev_ = prev_;
    }
    prev_ = next_ = nullptr;
}

void File::close() {
    requireOpen();
    int fd = fd_;
    fd_ = -1;
    unlink();
    dropBuffer();
    // A write the system held back can still fail here (full disk on a network drive).
    if (::close(fd) != 0 && errno != EINTR) {
        throw IoError::fromErrno(errno, path_);
    }
}

void File::sync() {
    requireOpen();
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
        throw IoError::fromErrno(errno, path_);
    }
}

void File::requireOpen() const {
    if (fd_ < 0) {
        throw IoError(errors::BadFileNumber, path_);
    }
}

void File::dropBuffer() {
    buffer_.clear();
    bufferStart_ = 0;
}

std::int64_t File::size() const {
    requireOpen();
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        throw IoError::fromErrno(errno, path_);
    }
    return st.st_size;
}

void File::seek(std::int64_t position) {
    requireOpen();
    if (position < 0) {
        throw IoError(63, path_); // bad record number
    }
    pos_ = position;
    textEnded_ = false;
}

// Reads ahead from the position; false at the end of the file. Reading that goes on
// forward, at or shortly after where the last read ended, gets the long read-ahead; a
// jump elsewhere (headers of a conference scattered through MESSAGES.DAT) reads one
// page, so that scattered reads stay cheap.
bool File::fill() {
    std::int64_t end = bufferStart_ + static_cast<std::int64_t>(buffer_.size());
    bool sequential = pos_ >= end && pos_ - end < static_cast<std::int64_t>(kReadAhead);
    std::size_t want = sequential ? kReadAhead : kJumpRead;
    buffer_.resize(want);
    ssize_t n;
    do {
        n = ::pread(fd_, buffer_.data(), want, pos_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        int err = errno;
        dropBuffer();
        throw IoError::fromErrno(err, path_);
    }
    buffer_.resize(static_cast<std::size_t>(n));
    bufferStart_ = pos_;
    return n > 0;
}

std::size_t File::read(void* buffer, std::size_t count) {
    requireOpen();
    if (mode_ == Mode::Write || mode_ == Mode::Append) {
        throw IoError(errors::BadFileMode, path_);
    }
    char* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        std::int64_t offset = pos_ - bufferStart_;
        if (offset < 0 || offset >= static_cast<std::int64_t>(buffer_.size())) {
            if (!fill()) {
                break;
            }
            offset = 0;
        }
        std::size_t take =
            std::min(count - done, buffer_.size() - static_cast<std::size_t>(offset));
        std::memcpy(out + done, buffer_.data() + offset, take);
        done += take;
        pos_ += static_cast<std::int64_t>(take);
    }
    return done;
}

void File::readExact(void* buffer, std::size_t count) {
    if (read(buffer, count) != count) {
        throw IoError(errors::InputPastEnd, path_);
    }
}

std::string File::readExact(std::size_t count) {
    std::string bytes(count, '\0');
    readExact(bytes.data(), count);
    return bytes;
}

bool File::readLine(std::string& line) {
    requireOpen();
    if (mode_ == Mode::Write || mode_ == Mode::Append) {
        throw IoError(errors::BadFileMode, path_);
    }
    line.clear();
    if (textEnded_) {
        return false;
    }
    bool any = false;
    bool afterCr = false;
    for (;;) {
        std::int64_t offset = pos_ - bufferStart_;
        if (offset < 0 || offset >= static_cast<std::int64_t>(buffer_.size())) {
            if (!fill()) {
                return any;
            }
            offset = 0;
        }
        const char* begin = buffer_.data() + offset;
        const char* end = buffer_.data() + buffer_.size();
        if (afterCr) {
            // A CR ended the line; an LF right after it belongs to the same ending.
            if (*begin == '\n') {
                ++pos_;
            }
            return true;
        }
        const char* stop = begin;
        while (stop < end && *stop != '\r' && *stop != '\n' && *stop != kCtrlZ) {
            ++stop;
        }
        line.append(begin, stop);
        pos_ += stop - begin;
        if (stop > begin) {
            any = true;
        }
        if (stop == end) {
            continue;
        }
        if (*stop == kCtrlZ) {
            textEnded_ = true;
            return any;
        }
        ++pos_;
        if (*stop == '\n') {
            return true;
        }
        any = true;
        afterCr = true;
    }
}

void File::write(std::string_view bytes) {
    requireOpen();
    if (mode_ == Mode::Read) {
        throw IoError(errors::BadFileMode, path_);
    }
    dropBuffer();
    while (!bytes.empty()) {
        ssize_t n = mode_ == Mode::Append ? ::write(fd_, bytes.data(), bytes.size())
                                          : ::pwrite(fd_, bytes.data(), bytes.size(), pos_);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw IoError::fromErrno(errno, path_);
        }
        if (n == 0) {
            throw IoError(errors::DiskFull, path_);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        pos_ += n;
    }
}

void File::readRecord(std::int64_t index, void* buffer, std::size_t recordSize) {
    seek(index * static_cast<std::int64_t>(recordSize));
    readExact(buffer, recordSize);
}

void File::writeRecord(std::int64_t index, const void* data, std::size_t recordSize) {
    seek(index * static_cast<std::int64_t>(recordSize));
    write(std::string_view(static_cast<const char*>(data), recordSize));
}

void closeAll() {
    while (File* f = g_openFiles) {
        ::close(f->fd_);
        f->fd_ = -1;
        f->unlink();
        f->dropBuffer();
    }
}

int openCount() {
    int n = 0;
    for (File* f = g_openFiles; f; f = f->next_) {
        ++n;
    }
    return n;
}

namespace {

// Up to count bytes at offset, fewer only at the end of the file.
std::size_t readAt(int fd, char* into, std::size_t count, std::int64_t offset,
                   const std::string& path) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd, into + done, count - done,
                            static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw IoError::fromErrno(errno, path);
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace

std::string readAll(const std::string& path) {
    File f(path, Mode::Read);
    // Read straight into the string: for the many small files read whole (a packet's
    // index files) the read-ahead buffer costs more than the file.
    std::string bytes(static_cast<std::size_t>(f.size()), '\0');
    bytes.resize(readAt(f.fd_, bytes.data(), bytes.size(), 0, f.path_));
    // A file that grew since size() was taken.
    char more[4096];
    while (std::size_t n =
               readAt(f.fd_, more, sizeof more, static_cast<std::int64_t>(bytes.size()), f.path_)) {
        bytes.append(more, n);
    }
    f.close();
    return bytes;
}

void writeAll(const std::string& path, std::string_view bytes) {
    File f(path, Mode::Write);
    f.write(bytes);
    f.close();
}

namespace {

constexpr std::string_view kTemporaryPrefix = ".tallpost-";

} // namespace

std::string temporaryPath(const std::string& dir, const std::string& name) {
    static unsigned counter = 0;
    return dir + std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-" +
           std::to_string(++counter) + "-" + name;
}

int removeStaleTemporaries(const std::string& dir) {
    const std::string where = dir.empty() ? std::string("./") : dir;
    DIR* d = ::opendir(where.c_str());
    if (!d) {
        return 0;
    }
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) {
            continue;
        }
        std::string_view rest = name.substr(kTemporaryPrefix.size());
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
            ++digits;
        }
        if (digits == 0 || digits > 9 || digits >= rest.size() || rest[digits] != '-') {
            continue; // not one of ours
        }
        pid_t pid = static_cast<pid_t>(std::stol(std::string(rest.substr(0, digits))));
        // This run's own are in use; another live run's are its own business.
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) {
            continue;
        }
        stale.emplace_back(name);
    }
    ::closedir(d);
    int removed = 0;
    for (const std::string& name : stale) {
        struct stat st;
        std::string path = where + name;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

void syncDirectory(const std::string& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

namespace {

// The temporary file of a whole write, made anew so that nothing planted under its name
// (a link to another file) is written through. A name of our own making that is taken
// gives way to the next one; a given name is that of a file which only a killed write
// leaves, so what is there goes first, unless it is a directory.
File createTemporary(std::string& temporary, const SplitPath& at, bool ownName) {
    for (int tries = 0;; ++tries) {
        if (!ownName) {
            struct stat there;
            if (::lstat(temporary.c_str(), &there) == 0) {
                if (S_ISDIR(there.st_mode)) {
                    throw IoError::fromErrno(EISDIR, temporary);
                }
                ::unlink(temporary.c_str());
            }
        }
        try {
            return File(temporary, Mode::Create);
        } catch (const IoError& e) {
            if (e.code() != errors::FileAlreadyExists || tries >= 100) {
                throw;
            }
        }
        if (ownName) {
            temporary = temporaryPath(at.dir, at.name);
        }
    }
}

} // namespace

void writeWhole(const std::string& path, std::string_view bytes, const std::string& given) {
    std::string target = resolve(path);
    struct stat st;
    bool there = ::stat(target.c_str(), &st) == 0;
    if (there && !S_ISREG(st.st_mode)) {
        // A device or a pipe is written as it is (a directory fails to open): a rename
        // would put a plain file in its place.
        writeAll(target, bytes);
        return;
    }
    // A link stays a link: the file it points at is the one replaced.
    struct stat link;
    if (there && ::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    // The rename could replace what an ordinary write could not change.
    if (there && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        throw IoError::fromErrno(errno, target);
    }
    const SplitPath at = splitPath(target);
    std::string temporary = given.empty() ? temporaryPath(at.dir, at.name) : given;
    File f = createTemporary(temporary, at, given.empty());
    try {
        if (there) {
            // Who owns it and who may read and write it stay; an owner the user may not
            // give it is left as the user.
            if (::fchown(f.fd_, st.st_uid, st.st_gid) != 0 &&
                ::fchown(f.fd_, static_cast<uid_t>(-1), st.st_gid) != 0) {
                // The user's own group, then, as for a file the user makes.
            }
            ::fchmod(f.fd_, st.st_mode & 07777);
        }
        f.write(bytes);
        f.sync();
        f.close();
        replace(temporary, target);
    } catch (const IoError&) {
        ::unlink(temporary.c_str());
        throw;
    }
    syncDirectory(at.dir);
}

} // namespace files
