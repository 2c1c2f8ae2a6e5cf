/*
 * Gives DOS-style file access on top of POSIX calls: names are found without regard to letter
 * case, listed with wildcards, and opened as buffered File objects. A path is cut into directory
 * and name, the name is searched in the directory, and the spelling found there is what open and
 * unlink receive. An open File owns one descriptor and sits in a global linked list, which
 * closeAll() empties; opening, moving and closing keep the two in step. Reading goes through one
 * read-ahead buffer placed by pos_, and writing drops that buffer first. The list has no lock.
 */
#include "common/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace files {
namespace {

// Length of a read that carries on forward, and also how far past the last buffer a position may
// lie and still count as forward.
constexpr std::size_t kReadAhead = 64 * 1024;
constexpr std::size_t kJumpRead = 4 * 1024;
constexpr char kCtrlZ = 26;

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

const char* dirOrDot(const std::string& dir) {
    return dir.empty() ? "." : dir.c_str();
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One part of a name against one part of a pattern. "?" may also match nothing at
// the end, as in DOS, where "FILE????.TXT" finds FILE.TXT.
bool matchPart(std::string_view pattern, std::string_view text) {
    // Going back to the last "*" is enough: starP remembers it, starT how far its run reaches.
    // "*AB" against "AAB" matches the first A, fails on the second, lets the star take one
    // character and then matches the rest.
    std::size_t p = 0, t = 0;
    std::size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || lower(pattern[p]) == lower(text[t]))) {
            ++p;
            ++t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '?')) {
        ++p;
    }
    return p == pattern.size();
}

// The last dot decides: "A.B.TXT" gives "A.B" and "TXT". A name without a dot gets an empty
// extension, as does one ending in a dot.
std::pair<std::string_view, std::string_view> baseAndExtension(std::string_view s) {
    std::size_t dot = s.rfind('.');
    if (dot == std::string_view::npos) {
        return {s, {}};
    }
    return {s.substr(0, dot), s.substr(dot + 1)};
}

bool allStars(std::string_view s) {
    return !s.empty() && s.find_first_not_of('*') == std::string_view::npos;
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

DirHandle openDirectory(const std::string& dir) {
    DIR* d = ::opendir(dirOrDot(dir));
    if (!d) {
        throw IoError::fromErrno(errno, dir, errors::Missing::Directory);
    }
    return DirHandle(d);
}

// The type in the entry saves a stat for ordinary files. DT_UNKNOWN comes from file systems that
// do not report types, so it needs the stat as a link does.
bool isRegularEntry(DIR* d, const dirent* e) {
    if (e->d_type == DT_REG) {
        return true;
    }
    if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) {
        return false;
    }
    // A link counts as what it points at.
    struct stat st;
    return ::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// The list of open files, so that closeAll() can reach every one of them.
File* g_openFiles = nullptr;

} // namespace

IoError openFailure(int err, const std::string& path) {
    if (err == ENOENT) {
        bool dirThere = isDirectory(splitPath(path).dir);
        return IoError(dirThere ? errors::FileNotFound : errors::PathNotFound, path);
    }
    return IoError::fromErrno(err, path);
}

// "C/D/X.TXT" gives "C/D/" and "X.TXT"; "/X" gives "/" and "X". Because the slash stays with the
// directory, dir + name rebuilds the path.
SplitPath splitPath(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {"", path};
    }
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// Names equal but for letter case fall through to the byte comparison, so two different names do
// not compare as equal and the listing order is fixed. The unsigned comparison puts bytes above
// 127 after ASCII.
bool nameLess(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        char x = lower(a[i]), y = lower(b[i]);
        if (x != y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a < b;
}

bool matches(std::string_view pattern, std::string_view name) {
    if (name.empty() || name[0] == '.' || pattern.empty()) {
        return false;
    }
    // A pattern of stars alone has no dot, so its extension would be empty and "A.TXT" would fail
    // below; hence the early answer.
    if (allStars(pattern)) {
        return true;
    }
    // A pattern without a dot asks for an empty extension: "BLT*" takes "BLT1" but not "BLT1.TXT".
    auto [patternBase, patternExt] = baseAndExtension(pattern);
    auto [nameBase, nameExt] = baseAndExtension(name);
    return matchPart(patternBase, nameBase) && matchPart(patternExt, nameExt);
}

std::vector<std::string> splitPatternList(std::string_view patternList) {
    std::vector<std::string> patterns;
    while (!patternList.empty()) {
        std::size_t semi = patternList.find(';');
        std::string_view one = patternList.substr(0, semi);
        std::size_t a = one.find_first_not_of(" \t");
        if (a != std::string_view::npos) {
            std::size_t b = one.find_last_not_of(" \t");
            patterns.emplace_back(one.substr(a, b - a + 1));
        }
        if (semi == std::string_view::npos) {
            break;
        }
        patternList.remove_prefix(semi + 1);
    }
    return patterns;
}

bool matchesAny(const std::vector<std::string>& patterns, std::string_view name) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return matches(p, name); });
}

std::optional<std::string> findName(const std::string& dir, const std::string& name) {
    if (name.empty()) {
        return std::nullopt;
    }
    struct stat st;
    if (::lstat((dir + name).c_str(), &st) == 0) {
        return name;
    }
    DIR* d = ::opendir(dirOrDot(dir));
    if (!d) {
        return std::nullopt;
    }
    DirHandle handle(d);
    // Of several spellings, a regular file wins, then the first in byte order.
    std::optional<std::string> best;
    bool bestRegular = false;
    while (const dirent* e = ::readdir(d)) {
        if (!sameName(e->d_name, name)) {
            continue;
        }
        bool regular = isRegularEntry(d, e);
        // A regular "Readme" replaces a directory "README"; between two regular files "README"
        // beats "Readme". The result does not depend on the order in which readdir delivers the
        // entries.
        if (!best || (regular && !bestRegular) || (regular == bestRegular && e->d_name < *best)) {
            best = e->d_name;
            bestRegular = regular;
        }
    }
    return best;
}

std::string resolve(const std::string& path) {
    SplitPath parts = splitPath(path);
    if (auto found = findName(parts.dir, parts.name)) {
        return parts.dir + *found;
    }
    return path;
}

std::vector<std::string> listMatching(const std::string& dir, const std::string& patternList) {
    std::vector<std::string> patterns = splitPatternList(patternList);
    std::vector<std::string> names;
    DirHandle d = openDirectory(dir);
    errno = 0;
    while (const dirent* e = ::readdir(d.get())) {
        if (matchesAny(patterns, e->d_name) && isRegularEntry(d.get(), e)) {
            names.emplace_back(e->d_name);
        }
        errno = 0;
    }
    if (errno != 0) {
        throw IoError::fromErrno(errno, dir, errors::Missing::Directory);
    }
    std::sort(names.begin(), names.end(), nameLess);
    return names;
}

// The last part goes through listMatching, so wildcards and ";" work in it. A directory that is
// missing or cannot be read counts as holding nothing.
bool exists(const std::string& pathPattern) {
    SplitPath parts = splitPath(pathPattern);
    try {
        return !listMatching(parts.dir, parts.name).empty();
    } catch (const IoError&) {
        return false;
    }
}

bool directoryExists(const std::string& path) {
    return !path.empty() && isDirectory(path);
}

int deleteMatching(const std::string& dir, const std::string& patternList) {
    int count = 0;
    // The list is complete before the first unlink, so deleting does not disturb a running
    // readdir.
    for (const std::string& name : listMatching(dir, patternList)) {
        std::string path = dir + name;
        if (::unlink(path.c_str()) == 0) {
            ++count;
        } else if (errno != ENOENT) { // gone meanwhile is as good as deleted
            throw IoError::fromErrno(errno, path);
        }
    }
    return count;
}

void remove(const std::string& path) {
    std::string actual = resolve(path);
    if (::unlink(actual.c_str()) != 0) {
        throw openFailure(errno, actual);
    }
}

void rename(const std::string& from, const std::string& to) {
    std::string source = resolve(from);
    std::string target = resolve(to);
    struct stat s, t;
    if (::lstat(source.c_str(), &s) != 0) {
        throw openFailure(errno, source);
    }
    // DOS never renamed over a file; a change of letter case only is no clash.
    if (::lstat(target.c_str(), &t) == 0 && !(s.st_dev == t.st_dev && s.st_ino == t.st_ino)) {
        throw IoError(errors::FileAlreadyExists, target);
    }
    // The new name is passed as given, not as resolved: from "a.txt" to "A.TXT", target is the old
    // spelling, and renaming to that would change nothing.
    if (::rename(source.c_str(), to.c_str()) != 0) {
        throw openFailure(errno, to);
    }
}

void replace(const std::string& from, const std::string& to) {
    std::string source = resolve(from);
    std::string target = resolve(to);
    if (::rename(source.c_str(), target.c_str()) != 0) {
        int err = errno;
        struct stat st;
        // Which of the two names failed: the source when it is not there.
        throw openFailure(err, ::lstat(source.c_str(), &st) != 0 ? source : target);
    }
}

void createDirectoryPath(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        throw IoError(errors::PathNotFound, path);
    }
    std::string reached;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t next = path.find('/', i + 1);
        if (next == std::string::npos) {
            next = path.size();
        }
        reached = path.substr(0, next);
        i = next;
        if (reached.back() == '/') {
            continue; // "//" in the path
        }
        if (::mkdir(reached.c_str(), 0777) == 0) {
            continue;
        }
        int err = errno;
        if (err == EEXIST && isDirectory(reached)) {
            continue;
        }
        throw IoError::fromErrno(err, reached, errors::Missing::Directory);
    }
}

// ------------------------------------------------------------------------------ File

File::File(const std::string& path, Mode mode) : mode_(mode) {
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Read:
        flags |= O_RDONLY;
        break;
    case Mode::Write:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case Mode::Append:
        flags |= O_WRONLY | O_CREAT | O_APPEND;
        break;
    case Mode::Update:
        flags |= O_RDWR;
        break;
    case Mode::Random:
        flags |= O_RDWR | O_CREAT;
        break;
    }
    // The spelling on disk must be found before opening, or with O_CREAT a request for "USERS"
    // would create a second file beside "users".
    std::string actual = resolve(path);
    int fd;
    do {
        fd = ::open(actual.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throw openFailure(errno, actual);
    }
    // A directory can be opened for reading, so it is turned away here. The descriptor is closed
    // by hand because the destructor does not run when a constructor throws.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw IoError::fromErrno(EISDIR, actual);
    }
    fd_ = fd;
    path_ = std::move(actual);
    link();
}

// The list holds addresses, so the moved-from node is taken out and this one linked in its stead.
// Clearing other.fd_ keeps the other destructor from closing the descriptor that now belongs here.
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
        // The old descriptor must be closed and its node removed before fd_ is replaced. A failure
        // of that close is not reported; call close() beforehand where it matters.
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

// Does nothing for an object outside the list: both its pointers are null and it is not the head.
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
    // The object is marked closed before the system call, so that even after a failure neither the
    // destructor nor closeAll() closes the number again, which may by then belong to another file.
    int fd = fd_;
    fd_ = -1;
    unlink();
    dropBuffer();
    // A write the system held back can still fail here (full disk on a network drive).
    if (::close(fd) != 0 && errno != EINTR) {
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

// With O_APPEND the system puts writes at the end, while pos_ starts at 0 whatever the file holds,
// so the size is the true position.
std::int64_t File::position() const {
    requireOpen();
    return mode_ == Mode::Append ? size() : pos_;
}

void File::seek(std::int64_t position) {
    requireOpen();
    if (position < 0) {
        throw IoError(63, path_); // bad record number
    }
    // A position past the end is accepted: reading there gives nothing, writing there extends the
    // file. The buffer can stay, because readers check pos_ against its range.
    pos_ = position;
    textEnded_ = false;
}

bool File::atEnd() const {
    return pos_ >= size();
}

bool File::atTextEnd() {
    requireOpen();
    if (textEnded_) {
        return true;
    }
    // The place of pos_ within the buffer. When it lies outside, fill() reloads the buffer to
    // begin at pos_, which makes the offset 0; read() and readLine() work the same way.
    std::int64_t offset = pos_ - bufferStart_;
    if (offset < 0 || offset >= static_cast<std::int64_t>(buffer_.size())) {
        if (!fill()) {
            return true;
        }
        offset = 0;
    }
    return buffer_[static_cast<std::size_t>(offset)] == kCtrlZ;
}

// Reads ahead from the position; false at the end of the file. Reading that goes on
// forward, at or shortly after where the last read ended, gets the long read-ahead; a
// jump elsewhere (headers of a conference scattered through MESSAGES.DAT) reads one
// page, so that scattered reads stay cheap.
bool File::fill() {
    std::int64_t end = bufferStart_ + static_cast<std::int64_t>(buffer_.size());
    // After a 4096-byte read at 100000 the end is 104096: going on from there asks for 65536
    // bytes, while a jump to 50000 or 300000 asks for 4096. A newly opened file has end and
    // position at 0, so its first read is long.
    bool sequential = pos_ >= end && pos_ - end < static_cast<std::int64_t>(kReadAhead);
    std::size_t want = sequential ? kReadAhead : kJumpRead;
    buffer_.resize(want);
    ssize_t n;
    do {
        n = ::pread(fd_, buffer_.data(), want, pos_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        // The buffer has already been resized, so it is dropped lest its bytes pass for file
        // contents.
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
    // A request longer than the buffer is served in pieces, with a refill between them. Ctrl-Z is
    // plain data here.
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
    // any records that a line has begun, so a last line without an ending is still returned.
    // afterCr is carried over to the next round because the LF of a CR LF may lie in the next
    // buffer.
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
        // pos_ stays on the Ctrl-Z. "AB" before it is returned as a line with true; the next call
        // gives false through textEnded_, until seek() clears that.
        if (*stop == kCtrlZ) {
            textEnded_ = true;
            return any;
        }
        ++pos_;
        if (*stop == '\n') {
            return true;
        }
        // With a CR as the last byte of the file the next refill finds nothing; any makes that
        // round still report the line, even an empty one.
        any = true;
        afterCr = true;
    }
}

std::string File::readLine() {
    std::string line;
    if (!readLine(line)) {
        throw IoError(errors::InputPastEnd, path_);
    }
    return line;
}

void File::write(std::string_view bytes) {
    requireOpen();
    if (mode_ == Mode::Read) {
        throw IoError(errors::BadFileMode, path_);
    }
    // The buffer may hold old bytes of the range about to be written; a later read has to fetch
    // them anew.
    dropBuffer();
    while (!bytes.empty()) {
        // The system may take just part of the bytes, so the loop goes on with the rest. pwrite
        // needs pos_ moved on after each piece, or the next would overwrite the last.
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

void File::writeLine(std::string_view line) {
    std::string bytes;
    bytes.reserve(line.size() + 2);
    bytes.append(line);
    bytes.append("\r\n");
    write(bytes);
}

void File::readRecord(std::int64_t index, void* buffer, std::size_t recordSize) {
    // Record 3 of 128 bytes starts at byte 384; a negative position is refused by seek().
    seek(index * static_cast<std::int64_t>(recordSize));
    readExact(buffer, recordSize);
}

void File::writeRecord(std::int64_t index, const void* data, std::size_t recordSize) {
    seek(index * static_cast<std::int64_t>(recordSize));
    write(std::string_view(static_cast<const char*>(data), recordSize));
}

void closeAll() {
    // unlink() moves the head on, which ends the loop. The objects live on and answer later calls
    // with 52. Close failures are ignored here, so that one bad file does not keep the others
    // open.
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

std::string readAll(const std::string& path) {
    File f(path, Mode::Read);
    // The size is a first guess: the resize below cuts the string to what was really read, should
    // the file have shrunk.
    std::string bytes(static_cast<std::size_t>(f.size()), '\0');
    bytes.resize(f.read(bytes.data(), bytes.size()));
    // A file that grew since size() was taken.
    char more[4096];
    while (std::size_t n = f.read(more, sizeof more)) {
        bytes.append(more, n);
    }
    f.close();
    return bytes;
}

void writeAll(const std::string& path, std::string_view bytes) {
    File f(path, Mode::Write);
    f.write(bytes);
    // Closing here turns a late write failure into an exception, which the destructor would
    // swallow.
    f.close();
}

} // namespace files
