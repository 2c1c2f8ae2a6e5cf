/*
 * Settles which directory holds the program's own files, creates it, finds an editor to propose
 * and puts a first tag line file in place. Environment values arrive as parameters that may be
 * null or empty, and set() treats both alike. The directory from SettingsDirectory must keep its
 * closing "/", because InstallStarterTagLines joins the file name straight onto it. Ordinary
 * failures come back as a text, an empty string or false.
 */
#include "startup/settings.h"

#include "common/file_layer.h"
#include "common/file_utilities.h"
#include "common/process.h"
#include "startup/startup.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace startup {

namespace {

// An empty text would become "/", the root, so the callers here rule that out first.
std::string withSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

bool set(const char* value) { return value != nullptr && *value != '\0'; }

// stat follows links, so a link to a program passes; a directory fails the regular file test even
// though its execute bit is set.
bool executableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string onPath(const std::string& name, const char* path) {
    const std::string dirs = set(path) ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // With "/bin" the first pass sets end to 4 and start to 5, which is past the size and ends the
    // loop.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        const std::string dir = dirs.substr(start, end - start);
        // Empty and relative entries are skipped, so a result is always an absolute path that
        // holds from whichever directory it is used.
        if (!dir.empty() && dir.front() == '/') {
            const std::string candidate = withSlash(dir) + name;
            if (executableFile(candidate)) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return {};
}

} // namespace

std::string SettingsDirectory(const std::string& startDir, const char* xdgConfigHome,
                              const char* home) {
    if (files::findFile(startDir, ConfigFileName)) {
        return startDir;
    }
    if (set(xdgConfigHome) && xdgConfigHome[0] == '/') {
        return withSlash(xdgConfigHome) + "tallpost/";
    }
    std::string h = set(home) ? home : "/root";
    return withSlash(h) + ".config/tallpost/";
}

std::string MakeSettingsDirectory(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p(dir);
    if (fs::is_directory(p, ec)) {
        return {};
    }
    // Each missing directory on the way is made for the user alone, as XDG asks.
    fs::path made;
    for (const auto& part : p.lexically_normal()) {
        made /= part;
        // A closing "/" gives an empty last part, which names no directory to make.
        if (part.empty() || fs::is_directory(made, ec)) {
            continue;
        }
        // EEXIST is let through because another process may have just made the directory; a plain
        // file of that name is caught by the check after the loop.
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            return made.string() + ": " + std::strerror(errno);
        }
    }
    if (!fs::is_directory(p, ec)) {
        return dir + ": " + std::strerror(ENOTDIR);
    }
    return {};
}

std::string DefaultEditor(const char* visual, const char* editor, const char* path) {
    const char* const candidates[] = {visual, editor, "sensible-editor", "editor", "nano", "vi"};
    for (const char* candidate : candidates) {
        if (!set(candidate)) {
            continue;
        }
        std::string value = trim(candidate);
        std::vector<std::string> words = process::programWords(value);
        if (words.empty()) {
            continue;
        }
        // A bare program name is taken from the PATH, its own arguments kept after it.
        if (words[0].find('/') == std::string::npos) {
            std::string found = onPath(words[0], path);
            if (found.empty()) {
                continue;
            }
            // "nano -w" found in /usr/bin becomes "/usr/bin/nano -w"; the trimming above puts the
            // name at position 0, which this cut relies on.
            value = found + value.substr(words[0].size());
        }
        // Only what start-up takes for an editor is offered.
        words = process::programWords(value);
        if (!words.empty() && FileExists(words[0]) && executableFile(words[0])) {
            return value;
        }
    }
    return {};
}

std::string StarterTagLinesFile(const std::string& programDir) {
    if (programDir.empty()) {
        return {};
    }
    const std::string path = withSlash(programDir) + "../share/tallpost/TAGLINES.TP";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return {};
    }
    return std::filesystem::path(path).lexically_normal().string();
}

bool InstallStarterTagLines(const std::string& settingsDir, const std::string& programDir) {
    // An existing file is left alone, so the user's own tag lines are never overwritten.
    if (files::exists(settingsDir + "TAGLINES.TP")) {
        return false;
    }
    const std::string starter = StarterTagLinesFile(programDir);
    if (starter.empty()) {
        return false;
    }
    try {
        const std::string target = settingsDir + "TAGLINES.TP";
        // The starter is read in full before writing begins, so a failed read leaves no target
        // behind.
        files::writeWhole(target, files::readAll(starter));
        return true;
    } catch (const IoError&) {
        return false;
    }
}

} // namespace startup
