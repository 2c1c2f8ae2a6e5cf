// Names and DOS wildcard patterns: how a name is compared, sorted and matched.
#include "common/file_layer.h"

#include <algorithm>

namespace files {
namespace {

// Compares, orders and matches names without regard to letter case, folding only A to Z so that
// other bytes must be equal. A pattern list is split at semicolons, and a name passes when one of
// its patterns matches. Each pattern and name is cut at its last dot, and the two halves are
// matched separately.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// One part of a name against one part of a pattern. "?" may also match nothing at
// the end, as in DOS, where "FILE????.TXT" finds FILE.TXT.
bool matchPart(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0;
    std::size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // The star first matches nothing; its place is kept so that a later mismatch can come
            // back to it.
            starP = p++;
            starT = t;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || lower(pattern[p]) == lower(text[t]))) {
            ++p;
            ++t;
        } else if (starP != std::string_view::npos) {
            // Lets the last star take one more character and retries. With "*ab" on "aab", 'b'
            // fails against the second 'a', so the star takes the first 'a' and "ab" then fits.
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

std::pair<std::string_view, std::string_view> baseAndExtension(std::string_view s) {
    // "a.b.c" splits into "a.b" and "c". "README" and "README." both get an empty extension, so
    // "*." finds names without one.
    std::size_t dot = s.rfind('.');
    if (dot == std::string_view::npos) {
        return {s, {}};
    }
    return {s.substr(0, dot), s.substr(dot + 1)};
}

bool allStars(std::string_view s) {
    return !s.empty() && s.find_first_not_of('*') == std::string_view::npos;
}

} // namespace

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

bool nameLess(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        char x = lower(a[i]), y = lower(b[i]);
        if (x != y) {
            // Compared as unsigned so that bytes above 127 sort after ASCII even where char is
            // signed.
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    // Names differing only in case fall back to byte order, so the sorted result does not depend
    // on the order they were read in.
    return a < b;
}

bool matches(std::string_view pattern, std::string_view name) {
    if (name.empty() || name[0] == '.' || pattern.empty()) {
        return false;
    }
    // Without this, "*" would have an empty extension part and miss FILE.TXT.
    if (allStars(pattern)) {
        return true;
    }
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
        // Blank pieces are dropped: "*.TXT; ;*.DOC" gives two patterns. An empty list gives none
        // and so matches nothing.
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

} // namespace files
