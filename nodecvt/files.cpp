/*
 * Finds files by DOS-style names, reads a text file line by line and replaces an output file in
 * one step, turning errno values into DOS error codes. Names go through findFile to settle their
 * letter case before they are opened. LineReader takes in the whole input when constructed, and
 * readLine then only moves pos_ through that text. OutputFile gathers text in buffer_ and writes
 * it to a temporary file, which only close() renames over the target.
 */
#include "files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nodecvt {

const char* errorText(ErrorCode code) {
    switch (code) {
    case ErrorCode::IllegalFunctionCall: return "Illegal function call";
    case ErrorCode::OutOfMemory: return "Out of memory";
    case ErrorCode::BadFileNameOrNumber: return "Bad file name or number";
    case ErrorCode::FileNotFound: return "File not found";
    case ErrorCode::DeviceIoError: return "Device I/O error";
    case ErrorCode::FileAlreadyExists: return "File already exists";
    case ErrorCode::DiskFull: return "Disk full";
    case ErrorCode::InputPastEndOfFile: return "Input past end of file";
    case ErrorCode::BadFileName: return "Bad file name";
    case ErrorCode::TooManyFiles: return "Too many files";
    case ErrorCode::PermissionDenied: return "Permission denied";
    case ErrorCode::PathFileAccessError: return "Path/File access error";
    case ErrorCode::PathNotFound: return "Path not found";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from a number.
    return "Path/File access error";
}

namespace {

// Keeps the trailing slash, so "a/b.txt" gives "a/" and a bare name gives "". Callers can append
// an entry name directly, or skip dir.size() bytes to reach the last component.
std::string directoryOf(const std::string& name) {
    auto slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// The error comes by value, so the stat below may overwrite errno. The name matters only for
// ENOENT; with an empty one the answer is FileNotFound.
ErrorCode codeForErrno(int error, const std::string& name) {
    switch (error) {
    case ENOENT: {
        // DOS tells a missing directory from a missing file.
        std::string dir = directoryOf(name);
        struct stat st;
        if (!dir.empty() && ::stat(dir.c_str(), &st) != 0) {
            return ErrorCode::PathNotFound;
        }
        return ErrorCode::FileNotFound;
    }
    case ENOSPC:
    case EDQUOT: return ErrorCode::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return ErrorCode::PermissionDenied;
    case EEXIST: return ErrorCode::FileAlreadyExists;
    case EMFILE:
    case ENFILE: return ErrorCode::TooManyFiles;
    case EIO: return ErrorCode::DeviceIoError;
    case EBADF: return ErrorCode::BadFileNameOrNumber;
    case ENAMETOOLONG: return ErrorCode::BadFileName;
    case ENOMEM: return ErrorCode::OutOfMemory;
    default: return ErrorCode::PathFileAccessError;
    }
}

// Folds only ASCII letters: 'q' (113) becomes 'Q' (81). Other bytes, such as those of accented
// letters, must match exactly.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') {
            x -= 'a' - 'A';
        }
        if (y >= 'a' && y <= 'z') {
            y -= 'a' - 'A';
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Writes everything or returns the errno of the failure (0 on success).
int writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop goes on from the first unwritten
        // byte; an interrupted call is repeated.
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

std::string nodeListPath(const std::string& name) {
    // tallpost keeps its files beside a TALLPOST.CFG in the directory it starts in, else
    // in its XDG configuration directory; the node list goes where it will look.
    struct stat st;
    const std::string config = findFile("TALLPOST.CFG");
    // stat follows links, so a link to a regular file counts, while a directory of that name does
    // not.
    if (::stat(config.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        return findFile(name);
    }
    std::string dir;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        dir = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0') {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "/";
        }
        dir = std::string(home) + (std::string_view(home).ends_with('/') ? "" : "/") + ".config";
    }
    if (!dir.ends_with('/')) {
        dir += '/';
    }
    dir += "tallpost/";
    // Each missing directory on the way is made, for the user alone.
    for (std::size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1)) {
        const std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            throw Failure{codeForErrno(errno, part)};
        }
    }
    return findFile(dir + name);
}

std::string findFile(const std::string& name) {
    struct stat st;
    // lstat makes a dangling link count as existing. On an error other than ENOENT the name is
    // returned as it is, so that opening it reports the real cause.
    if (::lstat(name.c_str(), &st) == 0 || errno != ENOENT) {
        return name;
    }
    std::string dir = directoryOf(name);
    std::string_view base = std::string_view(name).substr(dir.size());
    // An empty name or one ending in a slash has no last component to match.
    if (base.empty()) {
        return name;
    }
    DIR* listing = ::opendir(dir.empty() ? "." : dir.c_str());
    if (listing == nullptr) {
        return name;
    }
    // Several spellings may match; the smallest in byte order makes the choice repeatable.
    std::string best;
    while (const dirent* entry = ::readdir(listing)) {
        std::string_view entryName = entry->d_name;
        if (entryName.empty() || entryName[0] == '.' || !sameIgnoringCase(entryName, base)) {
            continue;
        }
        std::string candidate = dir + std::string(entryName);
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            (best.empty() || candidate < best)) {
            best = std::move(candidate);
        }
    }
    ::closedir(listing);
    return best.empty() ? name : best;
}

LineReader::LineReader(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw Failure{codeForErrno(errno, path)};
    }
    struct stat st;
    // The descriptor is closed by hand before each throw, as the destructor does not run for an
    // object whose constructor fails.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw Failure{ErrorCode::PathFileAccessError};
    }
    // Only saves reallocations: the loop below reads to the end whatever size was reported, so
    // pipes work too.
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        text_.reserve(static_cast<std::size_t>(st.st_size));
    }
    char chunk[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            text_.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            int error = errno;
            ::close(fd);
            throw Failure{codeForErrno(error, std::string())};
        }
    }
    ::close(fd);
    // DOS editors end a text file with Ctrl-Z; it is no record of the list.
    while (!text_.empty() && text_.back() == '\x1a') {
        text_.pop_back();
    }
    encoding_ = isValidUtf8(text_) ? Encoding::Utf8 : Encoding::Cp437;
}

void LineReader::readLine(std::string& line) {
    const char* start = text_.data() + pos_;
    std::size_t left = text_.size() - pos_;
    const void* cr = std::memchr(start, '\r', left);
    // The search for LF stops at the first CR, so end is whichever comes first, or the end of the
    // text when neither is found.
    std::size_t span = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - start) : left;
    const void* lf = std::memchr(start, '\n', span);
    std::size_t end =
        pos_ + (lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : span);
    // The last line has no line end. When the text does end with one, pos_ already equals the size
    // after the line before, and atEnd() stops the caller without an extra empty line.
    if (end == text_.size()) {
        line.assign(text_, pos_);
        pos_ = text_.size();
        return;
    }
    line.assign(text_, pos_, end - pos_);
    pos_ = end + 1;
    // CR LF counts as one line end: in "A\r\nB" end is 1 and pos_ goes to 2, then to 3. LF CR
    // counts as two, with an empty line between.
    if (text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') {
        ++pos_;
    }
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
    // A link stays a link: the file it points at is the one replaced.
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            path_ = real;
            std::free(real);
        }
    }
    std::size_t slash = path_.rfind('/');
    std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    // Made anew under a name of this run's own, never opened through a link or a file
    // planted there. The name is the one TALLPOST gives its own temporary files, so that
    // its start-up removes one that a killed run left behind.
    static unsigned counter = 0;
    for (int tries = 0;; ++tries) {
        // The temporary file lies in the target's directory, because rename cannot cross file
        // systems. The counter rises on each try, so a name already taken is not tried again.
        temporary_ = path_.substr(0, nameAt) + ".tallpost-" + std::to_string(::getpid()) + "-" +
                     std::to_string(++counter) + "-" + path_.substr(nameAt);
        fd_ =
            ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            break;
        }
        // Only a taken name is worth another try, and after 101 attempts that fails as well.
        if (errno != EEXIST || tries >= 100) {
            throw Failure{codeForErrno(errno, path)};
        }
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        ::fchmod(fd_, st.st_mode & 07777); // who may read and write it stays
    }
    // put() appends before it checks the size, so the buffer can pass kFlushSize by the length of
    // the last text; the extra 1024 bytes spare a reallocation for texts up to that length.
    buffer_.reserve(kFlushSize + 1024);
}

OutputFile::~OutputFile() {
    // Reached on a failure: a conversion cut short never replaces a good node list.
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temporary_.c_str());
    }
}

int OutputFile::finish() {
    int fd = fd_;
    // Cleared first so that the destructor does not close the descriptor again. It then no longer
    // removes the temporary file either, which is why close() unlinks it on failure.
    fd_ = -1;
    int error = 0;
    // EINVAL and EROFS mean that the file cannot be synced at all, which is not a failed write.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        error = errno;
    }
    if (::close(fd) != 0 && errno != EINTR && error == 0) {
        error = errno;
    }
    // The rename comes last and only without an earlier error, so the old file is never replaced
    // by text that did not reach the disk.
    if (error == 0 && ::rename(temporary_.c_str(), path_.c_str()) != 0) {
        error = errno;
    }
    return error;
}

void OutputFile::flush() {
    int error = writeAll(fd_, buffer_.data(), buffer_.size());
    // Cleared even on failure; the error was kept beforehand and is thrown afterwards.
    buffer_.clear();
    if (error != 0) {
        throw Failure{codeForErrno(error, std::string())};
    }
}

// Call it once, as the last use of the object, since fd_ is -1 afterwards. If flush() throws, fd_
// is still open and the destructor removes the temporary file.
void OutputFile::close() {
    flush();
    if (int error = finish()) {
        ::unlink(temporary_.c_str());
        throw Failure{codeForErrno(error, std::string())};
    }
}

void Screen::flush() {
    // The result is dropped on purpose, and the buffer is emptied either way, so unshown text does
    // not pile up.
    writeAll(STDOUT_FILENO, buffer_.data(), buffer_.size());
    buffer_.clear();
}

} // namespace nodecvt
