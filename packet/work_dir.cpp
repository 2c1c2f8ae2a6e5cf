/*
 * Tells the packet's files in the work directory from the user's own, so that emptying it removes
 * only the former. The user's files are known by name together with device and inode: otherFiles
 * gathers them, recordOwnFiles writes the names of the rest to a hidden list for a later run, and
 * the deleting functions spare what still matches. keepOthersAside must run before members are
 * unpacked, as emptyWorkDir restores a replaced file from the hard link it makes. Directory
 * strings are joined to names as they are, so they must end in a slash.
 */
#include "packet/work_dir.h"

#include "common/errors.h"
#include "common/file_layer.h"
#include "common/qwk.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace packet {

namespace fs = std::filesystem;

// Separators and NUL bytes turn into underscores, so the result is a single path component: "A/B"
// gives "A_B" and "../X" gives "_._X". An empty name stays empty.
std::string safeFileName(const std::string& name) {
    std::string out = name;
    for (char& ch : out) {
        if (ch == '/' || ch == '\\' || ch == '\0') {
            ch = '_';
        }
    }
    // A leading dot would make a hidden file, which the file layer never finds again.
    if (!out.empty() && out[0] == '.') {
        out[0] = '_';
    }
    return out;
}

bool isReplyFile(const std::string& dir, const std::string& name) {
    constexpr std::string_view kExtension = ".MSG";
    // The length test comes first so that the subtraction cannot wrap; a bare ".MSG" has no id
    // before it and fails too.
    if (name.size() <= kExtension.size() ||
        !files::sameName(std::string_view(name).substr(name.size() - kExtension.size()),
                         kExtension)) {
        return false;
    }
    std::string first;
    try {
        files::File f(dir + name, files::Mode::Read);
        if (f.size() < static_cast<std::int64_t>(qwk::BlockSize)) {
            return false;
        }
        first = f.readExact(qwk::BlockSize);
    } catch (const IoError&) {
        // A file that cannot be opened or read counts as no reply file, so one bad file does not
        // stop a caller that walks the directory.
        return false;
    }
    for (char ch : first) {
        // Without the cast, bytes from 128 up could be negative and fail the test below as control
        // characters.
        auto byte = static_cast<unsigned char>(ch);
        if (byte < 32 || byte == 127) {
            return false; // a header block is text; a message text block has 227s and more
        }
    }
    std::string_view id = qwk::trimBlanks(first);
    if (id.empty()) {
        return false;
    }
    std::string base = name.substr(0, name.size() - kExtension.size());
    // The id goes through safeFileName because the file's name did: an id of "A/B" has to match
    // "A_B.MSG".
    return files::sameName(safeFileName(std::string(id)), base);
}

std::vector<std::string> hiddenFiles(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error code overloads keep this from throwing for a directory that cannot be read: the
    // walk ends at the first error and the names found so far are returned.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code typeError;
        if (!name.empty() && name[0] == '.' && it->is_regular_file(typeError)) {
            names.push_back(name);
        }
    }
    return names;
}

namespace {

// The files the program itself makes in WorkDir while a packet is open, beside the reply
// file: the editor's file (also the RIP viewer's), the print file and the read marker.
constexpr std::string_view kProgramFiles[] = {"TTEMP.TXT", "TPRINT.TXT", "READ.TP"};

bool isProgramFile(const std::string& workDir, const std::string& name) {
    for (std::string_view own : kProgramFiles) {
        if (files::sameName(name, own)) {
            return true;
        }
    }
    // Compaction's work copy, beside the reply file it is made from.
    constexpr std::string_view kWorkCopy = ".TMP";
    // "ABC.TMP" is the program's only while a real reply file "ABC.MSG" lies beside it; without
    // one, a .TMP file may be the user's and is not claimed.
    if (name.size() > kWorkCopy.size() &&
        files::sameName(std::string_view(name).substr(name.size() - kWorkCopy.size()), kWorkCopy)) {
        const std::string replyFile = name.substr(0, name.size() - kWorkCopy.size()) + ".MSG";
        if (auto found = files::findFile(workDir, replyFile)) {
            return isReplyFile(workDir, *found);
        }
    }
    return false;
}

// The names of the list of own files; none when there is no list.
std::vector<std::string> recordedOwnFiles(const std::string& workDir) {
    std::vector<std::string> names;
    std::string bytes;
    try {
        // symlink_status does not follow links, so a symbolic link under the list's name is not
        // read, and a missing list simply gives no names.
        if (!fs::is_regular_file(fs::symlink_status(workDir + std::string(OwnFilesName)))) {
            return names;
        }
        bytes = files::readAll(workDir + std::string(OwnFilesName));
    } catch (const std::exception&) {
        return names;
    }
    std::size_t at = 0;
    // Each name ends at a NUL, the last one at the end of the data if its NUL is missing. For
    // "A.TXT", NUL, "B", NUL the names start at 0 and 6, and at 8, the size, the loop ends. Empty
    // names are dropped.
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\0', at);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        if (end > at) {
            names.push_back(bytes.substr(at, end - at));
        }
        at = end + 1;
    }
    return names;
}

// Both name and identity must match. A packet member that replaced a user's file has the same name
// but another inode, so it is not spared; a file that is gone has no identity and does not match
// either.
bool isOther(const std::string& workDir, const std::string& name,
             const std::vector<OtherFile>& others) {
    for (const OtherFile& other : others) {
        if (files::sameName(other.name, name)) {
            return fileIdentity(workDir, name) == other.identity;
        }
    }
    return false;
}

// The second name that keeps a file of the user's beside it through an unpacking.
std::string asideName(const std::string& name) { return ".tallpost.kept-" + name; }

// Takes the path exactly as spelled, where fileIdentity first looks up the spelling in the
// directory. lstat makes a symbolic link count as no regular file, whatever it points to.
std::optional<FileIdentity> identityAt(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

} // namespace

// A hard link shares the inode of the file it was made from, so comparing identities shows whether
// a second name still stands for the user's file. No contents are copied.
void keepOthersAside(const std::string& workDir, const std::vector<OtherFile>& others) {
    for (const OtherFile& other : others) {
        const std::string aside = workDir + asideName(other.name);
        if (identityAt(aside) == other.identity) {
            continue; // kept so since a killed run, its own name taken by a member
        }
        ::unlink(aside.c_str()); // an older second name
        // When no link can be made the file just goes without a second name; the opening of the
        // packet is not stopped for it.
        if (::link((workDir + other.name).c_str(), aside.c_str()) != 0) {
            continue;
        }
        if (identityAt(aside) != other.identity) {
            ::unlink(aside.c_str()); // replaced since it was seen: not the user's file
        }
    }
}

std::vector<OtherFile> otherFiles(const std::string& workDir) {
    const std::vector<std::string> recorded = recordedOwnFiles(workDir);
    std::vector<OtherFile> others;
    for (const std::string& name : files::listMatching(workDir, "*.*")) {
        // What the last run recorded, what the program makes and reply files are ruled out by name
        // or content; whatever remains is taken for the user's.
        if (std::any_of(recorded.begin(), recorded.end(),
                        [&](const std::string& r) { return files::sameName(r, name); }) ||
            isProgramFile(workDir, name) || isReplyFile(workDir, name)) {
            continue;
        }
        if (auto identity = identityAt(workDir + name)) {
            others.push_back({name, *identity});
        }
    }
    // A file of the user's that a killed run's packet took the name of: still the
    // user's, under its second name until the emptying gives it back its own.
    const std::string prefix = asideName("");
    for (const std::string& hidden : hiddenFiles(workDir)) {
        if (hidden.size() <= prefix.size() || hidden.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string name = hidden.substr(prefix.size());
        const auto identity = identityAt(workDir + hidden);
        // A file already found under its own name goes first; the second name only fills in for
        // one that is missing from the list.
        if (identity && std::none_of(others.begin(), others.end(), [&](const OtherFile& o) {
                return files::sameName(o.name, name);
            })) {
            others.push_back({name, *identity});
        }
    }
    return others;
}

// Since isOther compares identities, a member that took a user's file name is recorded here as the
// packet's. After a killed run otherFiles therefore passes over that name and finds the user's
// file through its second name instead.
void recordOwnFiles(const std::string& workDir, const std::vector<OtherFile>& others,
                    const std::vector<std::string>& also) {
    std::string list;
    auto add = [&](const std::string& name) {
        list += name;
        // A file name cannot contain NUL, so it separates any names without escaping.
        list += '\0';
    };
    for (const std::string& name : files::listMatching(workDir, "*.*")) {
        if (!isOther(workDir, name, others)) {
            add(name);
        }
    }
    for (const std::string& name : also) {
        add(name);
    }
    files::writeWhole(workDir + std::string(OwnFilesName), list);
}

void deleteOwnMatching(const std::string& workDir, const std::string& patternList,
                       const std::vector<OtherFile>& others) {
    for (const std::string& name : files::listMatching(workDir, patternList)) {
        if (isOther(workDir, name, others)) {
            continue;
        }
        const std::string path = workDir + name;
        // A file that has vanished meanwhile is as good as deleted. Any other error stops at once
        // and leaves the remaining matches, unlike emptyWorkDir, which tries them all.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            throw IoError::fromErrno(errno, path);
        }
    }
}

std::vector<std::string> emptyWorkDir(const std::string& workDir, const ReplyFileFate& fate,
                                      const std::vector<std::string>& hiddenOfPacket,
                                      const std::vector<OtherFile>& others) {
    std::vector<std::string> kept;
    std::optional<IoError> failure;
    // Keeps the first failure and goes on, so that one stubborn file does not leave the rest of
    // the packet behind.
    auto removeOne = [&](const std::string& path) {
        try {
            files::remove(path);
        } catch (const IoError& e) {
            if (!failure) {
                failure = e;
            }
        }
    };
    for (const std::string& name : files::listMatching(workDir, "*.*")) {
        bool packed = !fate.packed.empty() && files::sameName(name, fate.packed);
        bool keep = !fate.kept.empty() && files::sameName(name, fate.kept);
        // The kept name is tested before the packed one matters, so it wins if both name the same
        // file. With packed "ABC.MSG", that file may go while a reply file "XYZ.MSG" of another
        // board stays.
        if (keep || (!packed && isReplyFile(workDir, name))) {
            kept.push_back(name);
            continue;
        }
        if (isOther(workDir, name, others)) {
            continue;
        }
        removeOne(workDir + name);
    }
    // The user's files that members took the place of come back; a second name not needed
    // goes.
    for (const OtherFile& other : others) {
        const std::string aside = workDir + asideName(other.name);
        if (identityAt(aside) != other.identity) {
            continue;
        }
        // If the user's file still has its own name, the second is dropped. Otherwise it is
        // renamed back, but only onto a free name, which is why the members are deleted first; if
        // the name is still taken, the second name stays for a later emptying.
        if (fileIdentity(workDir, other.name) == other.identity) {
            ::unlink(aside.c_str());
        } else if (!files::findName(workDir, other.name) &&
                   ::rename(aside.c_str(), (workDir + other.name).c_str()) != 0 && !failure) {
            failure = IoError::fromErrno(errno, workDir + other.name);
        }
    }
    for (const std::string& name : hiddenOfPacket) {
        std::error_code ec;
        if (fs::is_regular_file(fs::symlink_status(workDir + name, ec))) {
            // fs::remove returns false without an error when the file is already gone, so only a
            // set error code counts as a failure.
            if (!fs::remove(workDir + name, ec) && ec && !failure) {
                failure = IoError::fromErrno(ec.value(), workDir + name);
            }
        }
    }
    // Throwing before the list is removed matters: the next run needs it to know the leftovers as
    // the packet's and not the user's.
    if (failure) {
        throw *failure;
    }
    // Nothing of the packet is left to know again.
    std::error_code ec;
    const std::string list = workDir + std::string(OwnFilesName);
    if (fs::is_regular_file(fs::symlink_status(list, ec))) {
        fs::remove(list, ec);
    }
    return kept;
}

std::optional<FileIdentity> fileIdentity(const std::string& dir, const std::string& name) {
    std::optional<std::string> spelled = files::findFile(dir, name);
    struct stat st {};
    if (!spelled || ::lstat((dir + *spelled).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

std::string setAsideReplyPacket(const std::string& replyDir, const std::string& name,
                                const std::string& bbsId) {
    for (int n = 1;; ++n) {
        std::string aside = bbsId + "-" + std::to_string(n) + ".REP.BAD";
        if (files::findName(replyDir, aside)) {
            continue;
        }
        // Never over a file that appeared since it was looked for.
        if (::renameat2(AT_FDCWD, (replyDir + name).c_str(), AT_FDCWD, (replyDir + aside).c_str(),
                        RENAME_NOREPLACE) == 0) {
            return aside;
        }
        // EEXIST means another file took the name after the lookup, so the next number is tried:
        // with "ABC-1.REP.BAD" there, the packet becomes "ABC-2.REP.BAD". Other errors would recur
        // for every number and end the loop.
        if (errno != EEXIST) {
            throw IoError::fromErrno(errno, replyDir + name);
        }
    }
}

std::string archiverTemporaryPrefix(const std::string& archiveName) {
    return ".pkzip-" + archiveName + "-";
}

void removeStaleArchiverTemporaries(const std::string& archivePath) {
    files::SplitPath at = files::splitPath(archivePath);
    // For "ABC.REP" the prefix is ".pkzip-ABC.REP-", 15 characters, so only names of 21 are
    // removed.
    const std::string prefix = archiverTemporaryPrefix(at.name);
    // An empty directory part means the current directory; it needs the "./" because names are
    // appended directly.
    const std::string dir = at.dir.empty() ? std::string("./") : at.dir;
    for (const std::string& name : hiddenFiles(dir)) {
        // The six characters mkstemp adds, and nothing else: never a longer name that
        // merely starts the same way.
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
            std::error_code ec;
            // A temporary that cannot be deleted is left without complaint, and the next call
            // tries it again.
            fs::remove(dir + name, ec);
        }
    }
}

} // namespace packet
