// The names of a directory's files, read once, for the many lookups of one step (a
// packet may list thousands of conferences, each looked up by its index file's name).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace packet {

class DirectoryNames {
public:
    // The regular, non-hidden files of dir; none when it cannot be read.
    explicit DirectoryNames(const std::string& dir);

    // The spelling under which the directory holds name, letter case ignored; the
    // exact spelling first, when it is there.
    std::optional<std::string> find(std::string_view name) const;
    bool has(std::string_view name) const { return find(name).has_value(); }

private:
    std::unordered_set<std::string> exact_;
    std::unordered_map<std::string, std::string> folded_;
};

} // namespace packet
