// File names as DOS compares them: letter case does not matter. Only ASCII letters fold;
// packet member names are plain ASCII in practice and other bytes are compared as they are.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace archiver {

std::string foldCase(std::string_view name);
bool sameName(std::string_view a, std::string_view b);

// DOS wildcard match ("*", "?"), without regard to case; "*.*" matches every name.
bool wildcardMatch(std::string_view pattern, std::string_view name);

// The part after the last '/'.
std::string_view baseName(std::string_view path);
// The part up to the last '/' ("." when there is none, "/" for a file in the root).
std::string dirName(std::string_view path);
std::string joinPath(std::string_view dir, std::string_view name);

// The spelling of an entry in `dir` that matches `name` without regard to case: the exact
// spelling when it exists, else the first matching regular file in byte order. Nothing
// when no entry matches (or `dir` cannot be read).
std::optional<std::string> findInDirectory(const std::string& dir, std::string_view name);

// The names in one directory, read once, for many case-insensitive lookups.
class DirectoryIndex {
public:
    explicit DirectoryIndex(const std::string& dir);
    bool readable() const { return readable_; }
    // Same rule as findInDirectory.
    std::optional<std::string> find(std::string_view name) const;

private:
    bool readable_ = false;
    std::set<std::string, std::less<>> all_;
    std::map<std::string, std::string, std::less<>> regularByFolded_;
};

// A name as the archivers print it: control characters (C0, DEL and the C1 range, raw or
// in UTF-8) become octal escapes ("\033"), so that a member name cannot send sequences to
// the terminal; every other byte stays as it is.
std::string shownName(std::string_view name);

// Whether `path` names a directory (or a link to one).
bool isDirectory(const std::string& path);

// `path` itself when it exists, else the same directory with the first case-insensitive
// match of its last component, else `path` unchanged.
std::string resolvePath(const std::string& path);

} // namespace archiver
