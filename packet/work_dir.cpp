#include "packet/work_dir.h"

#include "common/errors.h"
#include "common/files.h"
#include "common/qwk.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <system_error>

namespace packet {

namespace fs = std::filesystem;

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
        return false;
    }
    for (char ch : first) {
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
    return files::sameName(safeFileName(std::string(id)), base);
}

std::vector<std::string> hiddenFiles(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code typeError;
        if (!name.empty() && name[0] == '.' && it->is_regular_file(typeError)) {
            names.push_back(name);
        }
    }
    return names;
}

std::vector<std::string> emptyWorkDir(const std::string& workDir, const ReplyFileFate& fate,
                                      const std::vector<std::string>& hiddenOfPacket) {
    std::vector<std::string> kept;
    std::optional<IoError> failure;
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
        if (keep || (!packed && isReplyFile(workDir, name))) {
            kept.push_back(name);
            continue;
        }
        removeOne(workDir + name);
    }
    for (const std::string& name : hiddenOfPacket) {
        std::error_code ec;
        if (fs::is_regular_file(fs::symlink_status(workDir + name, ec))) {
            if (!fs::remove(workDir + name, ec) && ec && !failure) {
                failure = IoError::fromErrno(ec.value(), workDir + name);
            }
        }
    }
    if (failure) {
        throw *failure;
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
    const std::string prefix = archiverTemporaryPrefix(at.name);
    const std::string dir = at.dir.empty() ? std::string("./") : at.dir;
    for (const std::string& name : hiddenFiles(dir)) {
        // The six characters mkstemp adds, and nothing else: never a longer name that
        // merely starts the same way.
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
            std::error_code ec;
            fs::remove(dir + name, ec);
        }
    }
}

} // namespace packet
