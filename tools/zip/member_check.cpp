/*
 * Sorts an archive member into file, directory or unsafe. The tests on the raw name come first,
 * then those on the file type, and the first that fails supplies the reason. Directories are told
 * apart only after these, so "../" is unsafe and not a directory.
 */
#include "tools/zip/member_check.h"

#include <sys/stat.h>

namespace archiver {

namespace {

bool hasDotDotComponent(std::string_view name) {
    size_t start = 0;
    // Runs also when start equals the size, for the empty part after a trailing '/'; the next
    // start lies past the size and ends the loop. Only whole components count, so "a..b" passes.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        if (name.substr(start, end - start) == "..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

} // namespace

MemberKind classifyMember(std::string_view name, std::uint32_t attributes, const char** why) {
    auto unsafe = [why](const char* reason) {
        if (why) {
            *why = reason;
        }
        return MemberKind::Unsafe;
    };
    if (name.empty()) {
        return unsafe("empty name");
    }
    if (name.front() == '/') {
        return unsafe("absolute name");
    }
    if (name.find('\\') != std::string_view::npos) {
        return unsafe("backslash in name");
    }
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        return unsafe("drive letter in name");
    }
    if (hasDotDotComponent(name)) {
        return unsafe("\"..\" in name");
    }
    // Unix-style archivers keep st_mode in the upper half; DOS ones leave it zero. It is
    // read whatever the host system says, so a link cannot hide behind another host byte.
    std::uint32_t mode = attributes >> 16;
    std::uint32_t type = mode & S_IFMT;
    if (type == S_IFLNK) {
        return unsafe("symbolic link");
    }
    if (type != 0 && type != S_IFREG && type != S_IFDIR) {
        return unsafe("special file");
    }
    // Without a '/', rfind gives npos, and npos + 1 wraps to 0: last is the whole name.
    std::string_view last = name.substr(name.rfind('/') + 1);
    if (name.back() == '/' || type == S_IFDIR) {
        return MemberKind::Directory;
    }
    if (last == ".") {
        return unsafe("\".\" as file name");
    }
    return MemberKind::File;
}

} // namespace archiver
