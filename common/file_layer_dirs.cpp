// Lookups and directory operations: finding a name as the directory spells it,
// listing, deleting, renaming and creating.
#include "common/file_layer.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace files {
namespace {

// Finds and changes directory entries by names whose letter case may differ from what is on disk.
// A path is split into directory and last name, and only that name is searched for, so the
// directory part must already be spelled right. Lookups test the exact spelling first and read the
// directory only when it fails. The functions that remove or move files turn their arguments into
// on-disk spellings this way before the system call. Directory and name are joined by plain
// concatenation, so a directory string must be empty, meaning the current one, or end in a slash.
const char* dirOrDot(const std::string& dir) { return dir.empty() ? "." : dir.c_str(); }

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

bool isRegularEntry(DIR* d, const dirent* e) {
    if (e->d_type == DT_REG) {
        return true;
    }
    if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) {
        return false;
    }
    // A link counts as what it points at.
    struct stat st;
    // The name is looked up relative to the open directory, and flag 0 follows links, so a link
    // whose target is gone fails here and is not a regular file.
    return ::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// Takes the error as a parameter because the directory check makes its own system call, which can
// overwrite errno. For "x.txt" the directory part is empty and stands for the current one, so
// ENOENT becomes FileNotFound.
IoError openFailure(int err, const std::string& path) {
    if (err == ENOENT) {
        bool dirThere = isDirectory(splitPath(path).dir);
        return IoError(dirThere ? errors::FileNotFound : errors::PathNotFound, path);
    }
    return IoError::fromErrno(err, path);
}
std::optional<std::string> findName(const std::string& dir, const std::string& name) {
    if (name.empty()) {
        return std::nullopt;
    }
    struct stat st;
    // lstat makes a dangling link count as found, so it can still be removed or renamed.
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
        // With README.TXT and readme.txt both regular, README.TXT wins because 'R' sorts before
        // 'r', whatever order readdir gives. If README.TXT is a directory, readme.txt wins.
        if (!best || (regular && !bestRegular) || (regular == bestRegular && e->d_name < *best)) {
            best = e->d_name;
            bestRegular = regular;
        }
    }
    return best;
}

// When nothing matches, the path comes back unchanged, so a caller can create the file under the
// spelling it asked for.
std::string resolve(const std::string& path) {
    SplitPath parts = splitPath(path);
    if (auto found = findName(parts.dir, parts.name)) {
        return parts.dir + *found;
    }
    return path;
}

std::vector<std::string> listMatching(const std::string& dir, const std::string& patternList) {
    return listMatching(dir, splitPatternList(patternList));
}

std::vector<std::string> listMatching(const std::string& dir,
                                      const std::vector<std::string>& patterns) {
    std::vector<std::string> names;
    DirHandle d = openDirectory(dir);
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // must be zero before each call.
    errno = 0;
    while (const dirent* e = ::readdir(d.get())) {
        if (matchesAny(patterns, e->d_name) && isRegularEntry(d.get(), e)) {
            names.emplace_back(e->d_name);
        }
        // Checking an entry may itself have set errno, for instance on a dangling link, which
        // would look like a failed read once the loop ends.
        errno = 0;
    }
    if (errno != 0) {
        throw IoError::fromErrno(errno, dir, errors::Missing::Directory);
    }
    std::sort(names.begin(), names.end(), nameLess);
    return names;
}

std::optional<std::string> findFile(const std::string& dir, const std::string& name) {
    // Hidden names never count as files, as in listings.
    if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos) {
        return std::nullopt;
    }
    struct stat st;
    // Unlike findName, an exact match that is not a regular file does not settle it: with a
    // directory DATA and a file data, asking for DATA goes on to the scan and gives data.
    if (::stat((dir + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        return name;
    }
    DIR* d = ::opendir(dirOrDot(dir));
    if (!d) {
        return std::nullopt;
    }
    DirHandle handle(d);
    std::optional<std::string> best;
    while (const dirent* e = ::readdir(d)) {
        if (sameName(e->d_name, name) && isRegularEntry(d, e) && (!best || e->d_name < *best)) {
            best = e->d_name;
        }
    }
    return best;
}

bool exists(const std::string& path) {
    SplitPath parts = splitPath(path);
    return findFile(parts.dir, parts.name).has_value();
}

// The empty path is refused here because isDirectory would take it as the current directory.
bool directoryExists(const std::string& path) { return !path.empty() && isDirectory(path); }

int deleteMatching(const std::string& dir, const std::string& patternList) {
    int count = 0;
    // The list is complete before the first unlink, so the directory does not change while it is
    // read. A failure part way leaves the earlier deletions done.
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
    // Renames to the spelling asked for, not to target: for readme.txt to README.TXT, target
    // resolves back to readme.txt and the case would never change.
    if (::rename(source.c_str(), to.c_str()) != 0) {
        throw openFailure(errno, to);
    }
}

void replace(const std::string& from, const std::string& to) {
    std::string source = resolve(from);
    std::string target = resolve(to);
    // Here the existing spelling is the destination, so new contents for README.TXT take the place
    // of readme.txt instead of adding a second file beside it.
    if (::rename(source.c_str(), target.c_str()) != 0) {
        // Saved first, since the lstat below may change errno.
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
        // Each round extends the prefix to the next slash: "/a/b" gives "/a", then "/a/b". Parents
        // made before a failure stay.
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
        // An existing directory, or a link to one, is fine; a plain file of that name is an error.
        if (err == EEXIST && isDirectory(reached)) {
            continue;
        }
        throw IoError::fromErrno(err, reached, errors::Missing::Directory);
    }
}

} // namespace files
