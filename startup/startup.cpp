#include "startup/startup.h"

#include "common/cp437.h"
#include "common/dir_lock.h"
#include "common/file_layer.h"
#include "common/file_utilities.h"
#include "startup/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <pwd.h>
#include <unistd.h>

namespace startup {

const char* const ProgramTitle = "TALLPOST OffLine Mail Reader - for Linux terminals";

Configuration toConfiguration(const ConfigLines& l) {
    // A directory line edited by hand may lack its "/": file names are joined onto the
    // setting, so "/home/me/bin" would otherwise name "/home/me/binpkunzip".
    auto dir = [](std::string d) {
        if (!d.empty() && d.back() != '/') {
            d += '/';
        }
        return d;
    };
    return Configuration{dir(l[0]), dir(l[1]), dir(l[2]), dir(l[3]), l[4], l[5], l[6]};
}

std::string findConfigFile() {
    auto name = files::findName("./", ConfigFileName);
    return name ? *name : std::string();
}

ConfigLines readConfigLines(const std::string& path, bool allowShort) {
    // Every line is a path: bytes of the file system, taken as they stand whatever
    // encoding they happen to be in, so that a setting names what it named when saved.
    ConfigLines lines;
    files::File f(path, files::Mode::Read);
    for (auto& line : lines) {
        std::string raw;
        if (!f.readLine(raw)) {
            if (allowShort) {
                break;
            }
            throw IoError(errors::InputPastEnd, path);
        }
        line = raw;
    }
    f.close();
    return lines;
}

void writeConfigFile(const ConfigLines& lines) {
    std::string target = findConfigFile();
    if (target.empty()) {
        target = ConfigFileName;
    }
    std::string text;
    for (const auto& line : lines) {
        text += trimRight(line) + "\r\n";
    }
    // Written whole beside it first: a write that fails (a full disk, a kill) must not
    // leave the settings truncated, since an empty file is deleted at the next start.
    files::writeWhole(target, text);
}

namespace {

// Hidden regular files of dir whose names the test accepts, removed; how many went.
int removeHidden(const std::string& dir, const std::function<bool(const std::string&)>& test) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::string> doomed;
    for (fs::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code typeError;
        if (!name.empty() && test(name) && it->is_regular_file(typeError) &&
            !it->is_symlink(typeError)) {
            doomed.push_back(it->path().string());
        }
    }
    int removed = 0;
    for (const auto& path : doomed) {
        removed += ::unlink(path.c_str()) == 0;
    }
    return removed;
}

// The name mkstemp makes from a prefix: the prefix and six more characters.
bool madeFrom(const std::string& name, const std::string& prefix, bool anyMiddle) {
    if (name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    if (!anyMiddle) {
        return name.size() == prefix.size() + 6;
    }
    // ".pkzip-" ARCHIVE "-" and six characters.
    return name.size() > prefix.size() + 7 && name[name.size() - 7] == '-';
}

// The archiver's temporary for a board's reply packet in dir (".pkzip-" BBSID ".REP" "-"
// and six characters) while another run holds that board's lock: it is packing it now.
bool packingElsewhere(const std::string& dir, const std::string& name) {
    constexpr std::string_view prefix = ".pkzip-", extension = ".REP";
    if (name.size() < prefix.size() + extension.size() + 8) {
        return false;
    }
    const std::string archive =
        name.substr(prefix.size(), name.size() - prefix.size() - 7); // less "-" and six
    if (!files::sameName(std::string_view(archive).substr(archive.size() - extension.size()),
                         extension)) {
        return false;
    }
    std::string board = archive.substr(0, archive.size() - extension.size());
    // The closing has pkzip write a new reply packet under a temporary name of its own
    // (".tallpost-" PID "-" N "-" BBSID ".REP"), renamed over the old one once written.
    constexpr std::string_view ours = ".tallpost-";
    if (board.compare(0, ours.size(), ours) == 0) {
        const std::size_t pid = board.find('-', ours.size());
        const std::size_t n = pid == std::string::npos ? pid : board.find('-', pid + 1);
        if (n == std::string::npos) {
            return false;
        }
        board.erase(0, n + 1);
    }
    // The lock is named as the board id, which the packet's name may spell otherwise.
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string lock = it->path().filename().string();
        if (files::sameName(lock, DirectoryLock::boardFileName(board)) &&
            DirectoryLock::heldElsewhere(dir, lock)) {
            return true;
        }
    }
    return false;
}

} // namespace

int RemoveLeftovers(const Configuration& config) {
    int removed = files::removeStaleTemporaries("");
    // Tag lines are saved under one fixed name, only while the program ends; NODECVT
    // writes the node list under one too.
    removed += removeHidden("", [](const std::string& n) {
        return files::sameName(n, ".TAGLINES.TP.new") || files::sameName(n, ".CNET.TP.new");
    });
    // A run with a packet open in WorkDir (the same configuration, started twice) may be
    // packing or compacting right now: what its archivers and compaction write is theirs.
    const bool workDirInUse =
        !config.WorkDir.empty() && DirectoryLock::heldElsewhere(config.WorkDir);
    for (const std::string* dir : {&config.WorkDir, &config.ReplyDir, &config.MailPacketDir}) {
        if (dir->empty() || startup::sameDirectory(*dir, "")) {
            continue;
        }
        removed += files::removeStaleTemporaries(*dir);
        if (workDirInUse) {
            continue;
        }
        // A run with a WorkDir of its own may be packing a board's replies in ReplyDir.
        const std::string& where = *dir;
        removed += removeHidden(where, [&](const std::string& n) {
            return (madeFrom(n, ".pkzip-", true) && !packingElsewhere(where, n)) ||
                   madeFrom(n, ".pkunzip-", false);
        });
    }
    // Compaction's work copy, left when a kill came between writing it and renaming it
    // over the reply file beside it, which is whole.
    if (!config.WorkDir.empty() && !workDirInUse) {
        std::vector<std::string> copies;
        try {
            copies = files::listMatching(config.WorkDir, "*.TMP");
        } catch (const IoError&) {
        }
        for (const std::string& name : copies) {
            std::string base = name.substr(0, name.size() - 4);
            if (files::findFile(config.WorkDir, base + ".MSG")) {
                removed += ::unlink((config.WorkDir + name).c_str()) == 0;
            }
        }
    }
    return removed;
}

std::string trimRight(const std::string& s) {
    size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::string trim(const std::string& s) {
    size_t start = s.find_first_not_of(' ');
    if (start == std::string::npos) {
        return {};
    }
    return s.substr(start, s.find_last_not_of(' ') - start + 1);
}

std::string withTrailingSlash(const std::string& dir) {
    std::string d = trimRight(dir);
    if (d.empty() || d.back() != '/') {
        d += '/';
    }
    return d;
}

bool isMailPacketName(const std::string& name) {
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (upper.find('.') == std::string::npos) {
        return false;
    }
    static const char* const refused3[] = {"BAT", "EXE", "COM", "OVL", "ZIP", "ARJ",
                                           "LZH", "OLD", "DOC", "TXT", "DAT", "FRM",
                                           "BAS", "CFG", "BAK", "MAK", "REP"};
    auto endsWith = [&](const char* tail) {
        std::string t = tail;
        return upper.size() >= t.size() && upper.compare(upper.size() - t.size(), t.size(), t) == 0;
    };
    for (const char* t : refused3) {
        if (endsWith(t)) {
            return false;
        }
    }
    return !endsWith("TP") && !endsWith("BI");
}

std::string groupedNumber(std::int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    int count = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (count > 0 && count % 3 == 0) {
            out += ',';
        }
        out += *it;
        ++count;
    }
    if (n < 0) {
        out += '-';
    }
    return std::string(out.rbegin(), out.rend());
}

namespace {

std::string twoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

} // namespace

std::string FileInfoLine(GuardContext& guards, const std::string& path) {
    std::string info;
    StandardGuard guard(guards);
    guard.run([&] {
        guard.step([&] {
            if (!FileExists(path)) {
                return;
            }
            std::int16_t month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
            FileDate(path, month, day, year);
            FileTime(path, hour, minute, second);
            std::int32_t size = FileSize(path);
            info = twoDigits(month) + "/" + twoDigits(day) + "/" + std::to_string(year) + " - " +
                   twoDigits(hour) + ":" + twoDigits(minute) + " - " + groupedNumber(size) +
                   " Bytes";
        });
    });
    return info;
}

std::string packetLine(const std::string& name, const std::string& info) {
    std::string line = name;
    // Names longer than DOS allowed are shown whole, a blank before their information.
    if (line.size() < 15) {
        line.resize(15, ' ');
    } else {
        line += ' ';
    }
    return line + info;
}

bool sameDirectory(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    // Settings are prefixes of file names: an empty one is the current directory.
    auto real = [](const std::string& dir, std::error_code& ec) {
        fs::path p = fs::absolute(dir.empty() ? "." : dir, ec);
        return ec ? p : fs::weakly_canonical(p, ec);
    };
    std::error_code ea, eb;
    fs::path pa = real(a, ea);
    fs::path pb = real(b, eb);
    if (ea || eb) {
        return false;
    }
    std::error_code e;
    if (fs::exists(pa, e) && fs::exists(pb, e)) {
        return fs::equivalent(pa, pb, e);
    }
    auto strip = [](std::string s) {
        while (s.size() > 1 && s.back() == '/') {
            s.pop_back();
        }
        return s;
    };
    return strip(pa.string()) == strip(pb.string());
}

std::vector<NamedDirectory> sharedSystemDirectories() {
    namespace fs = std::filesystem;
    std::vector<NamedDirectory> dirs = {{"/", "the root directory"}};
    if (const char* home = std::getenv("HOME"); home && *home) {
        dirs.push_back({home, "your home directory"});
    }
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) {
        dirs.push_back({pw->pw_dir, "your home directory"});
    }
    for (const char* top : {"/", "/usr/", "/usr/local/", "/var/"}) {
        std::error_code ec;
        for (fs::directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code isDir;
            if (it->is_directory(isDir)) {
                dirs.push_back({it->path().string(), "a directory of the system"});
            }
        }
    }
    return dirs;
}

std::string realDirectory(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(dir.empty() ? "." : dir, ec);
    if (!ec) {
        fs::path real = fs::weakly_canonical(p, ec);
        if (!ec) {
            p = real;
        }
    }
    std::string text = p.lexically_normal().string();
    if (text.empty() || text.back() != '/') {
        text += '/';
    }
    return text;
}

std::string sharedWorkDirText(const std::string& workDir, const std::string& what) {
    const std::string real = realDirectory(workDir);
    std::string named = workDir;
    if (!named.empty() && named.back() != '/') {
        named += '/';
    }
    std::string where = named.empty() ? real : named == real ? named : workDir + " (" + real + ")";
    return "The work directory cannot be the same as " + what + ".\r" + "Your Work directory is " +
           where + ".\r" +
           "Tallpost deletes all of files in the work directory, please change\r"
           "the work directory to one of its own.";
}

ConfigLines defaultConfigLines(const std::string& programDir) {
    const char* home = std::getenv("HOME");
    std::string h = home && *home ? home : "/root";
    if (h.back() == '/') {
        h.pop_back();
    }
    return {h + "/TallPost/Download/",
            h + "/TallPost/Upload/",
            h + "/TallPost/Work/",
            defaultArchiverDir(programDir),
            DefaultEditor(std::getenv("VISUAL"), std::getenv("EDITOR"), std::getenv("PATH")),
            "NONE",
            "NONE"};
}

const char* const ArchiversFromProgramDir = TALLPOST_ARCHIVERS_FROM_BIN;

std::string installedArchiverDir(const std::string& programDir) {
    std::string dir = std::filesystem::path(programDir + "/" + ArchiversFromProgramDir)
                          .lexically_normal()
                          .string();
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

bool holdsArchivers(const std::string& dir) {
    return files::findFile(dir, "pkzip") && files::findFile(dir, "pkunzip");
}

std::string defaultArchiverDir(const std::string& programDir) {
    std::string installed = installedArchiverDir(programDir);
    return holdsArchivers(installed) ? installed : programDir;
}

std::string movedArchiverDir(const std::string& configured, const std::string& programDir) {
    std::string installed = installedArchiverDir(programDir);
    if (holdsArchivers(configured) || !holdsArchivers(installed)) {
        return {};
    }
    return installed;
}

} // namespace startup
