/*
 * Compares, matches and looks up file names without regard to ASCII case, takes paths apart and
 * makes names printable. Comparison, wildcards and lookups all rest on foldChar. A lookup takes
 * the exact spelling whatever the entry's type, else the matching regular file that sorts first.
 * findInDirectory reads the directory again at each inexact lookup, while DirectoryIndex reads it
 * once in its constructor and does not see later changes.
 */
#include "tools/zip/names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace archiver {

namespace {

char foldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// lstat does not follow links, so a symbolic link to a file is not regular here.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool matchFrom(std::string_view p, std::string_view n) {
    // Iterative glob with one back-tracking point, enough for '*' and '?'.
    size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || foldChar(p[pi]) == foldChar(n[ni]))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            // The star takes no characters at first; each later mismatch returns here and lets it
            // take one more. For "a*c" and "abcc", mark goes 1, 2, 3 until the c matches the last
            // letter.
            star = pi++;
            mark = ni;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    // The name is used up: stars left over match the empty rest, anything else left over means no
    // match.
    while (pi < p.size() && p[pi] == '*') {
        ++pi;
    }
    return pi == p.size();
}

} // namespace

std::string foldCase(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        c = foldChar(c);
    }
    return out;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (foldChar(a[i]) != foldChar(b[i])) {
            return false;
        }
    }
    return true;
}

bool wildcardMatch(std::string_view pattern, std::string_view name) {
    // The general matcher would insist on a dot, so "README" would not match.
    if (pattern == "*.*") {
        return true;
    }
    return matchFrom(pattern, name);
}

std::string_view baseName(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string dirName(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return ".";
    }
    // Cutting at 0 would give an empty string in place of the root.
    if (slash == 0) {
        return "/";
    }
    return std::string(path.substr(0, slash));
}

std::string joinPath(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (!out.empty() && out.back() != '/') {
        out += '/';
    }
    out += name;
    return out;
}

std::optional<std::string> findInDirectory(const std::string& dir, std::string_view name) {
    struct stat st {};
    // lstat also succeeds for a link whose target is gone, so such a name counts as existing.
    if (lstat(joinPath(dir, name).c_str(), &st) == 0) {
        return std::string(name);
    }
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
    if (!d) {
        return std::nullopt;
    }
    std::optional<std::string> best;
    while (dirent* e = readdir(d.get())) {
        std::string_view entry = e->d_name;
        // readdir gives no fixed order, so the smallest spelling is kept. Names that cannot win
        // are passed over before the lstat in isRegularFile.
        if (!sameName(entry, name) || (best && entry >= *best)) {
            continue;
        }
        if (isRegularFile(joinPath(dir, entry))) {
            best = std::string(entry);
        }
    }
    return best;
}

DirectoryIndex::DirectoryIndex(const std::string& dir) {
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
    if (!d) {
        return;
    }
    readable_ = true;
    while (dirent* e = readdir(d.get())) {
        std::string entry = e->d_name;
        // Entries of every type go in here, since an exact spelling is accepted without a type
        // check.
        all_.insert(entry);
        if (!isRegularFile(joinPath(dir, entry))) {
            continue;
        }
        auto [it, inserted] = regularByFolded_.emplace(foldCase(entry), entry);
        // "README" and "readme" share the key "readme"; "README" is kept, as capitals sort first.
        if (!inserted && entry < it->second) {
            it->second = entry;
        }
    }
}

std::optional<std::string> DirectoryIndex::find(std::string_view name) const {
    if (all_.count(name)) {
        return std::string(name);
    }
    auto it = regularByFolded_.find(foldCase(name));
    if (it == regularByFolded_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::string resolvePath(const std::string& path) {
    std::string_view base = baseName(path);
    // An empty path or one ending in '/' has no last component to look for.
    if (base.empty()) {
        return path;
    }
    std::string dir = dirName(path);
    auto found = findInDirectory(dir, base);
    if (!found || *found == base) {
        return path;
    }
    // Only the last component is replaced, so the directory stays as the caller wrote it: "readme"
    // becomes "README", not "./README". Both spellings have the same length, as folding is byte by
    // byte.
    return path.substr(0, path.size() - base.size()) + *found;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string shownName(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    auto escape = [&](unsigned char c) {
        // A backslash, three octal digits and the closing NUL.
        char octal[5];
        std::snprintf(octal, sizeof octal, "\\%03o", c);
        shown += octal;
    };
    auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(name[i]); };
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = byteAt(i);
        // The length of a well-formed UTF-8 character starting here (overlong forms and
        // surrogates included: they only need to stay whole), else 0.
        std::size_t length = c >= 0xc2 && c < 0xe0   ? 2
                             : c >= 0xe0 && c < 0xf0 ? 3
                             : c >= 0xf0 && c < 0xf5 ? 4
                                                     : 0;
        // A character cut short by the end of the name, or with a wrong following byte, gets
        // length 0. That ends this loop too, and the first byte is then treated alone.
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= name.size() || (byteAt(i + k) & 0xc0) != 0x80) {
                length = 0;
            }
        }
        if (length > 0) {
            // Both bytes of such a control are escaped: U+009B is c2 9b and prints as "\302\233".
            const bool c1 = c == 0xc2 && byteAt(i + 1) < 0xa0; // U+0080 to U+009F
            for (std::size_t k = 0; k < length; ++k) {
                if (c1) {
                    escape(byteAt(i + k));
                } else {
                    shown += name[i + k];
                }
            }
            i += length;
            continue;
        }
        // A C0 control, DEL, or a lone C1 byte, which a terminal not in UTF-8 obeys.
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) {
            escape(c);
        } else {
            shown += static_cast<char>(c);
        }
        ++i;
    }
    return shown;
}

} // namespace archiver
