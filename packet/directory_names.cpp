#include "packet/directory_names.h"

#include "common/file_layer.h"

namespace packet {
namespace {

std::string fold(std::string_view name) {
    std::string s(name);
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

} // namespace

DirectoryNames::DirectoryNames(const std::string& dir) {
    try {
        // Sorted, so that of several spellings the first in that order is kept.
        for (std::string& name : files::listMatching(dir, "*")) {
            folded_.emplace(fold(name), name);
            exact_.insert(std::move(name));
        }
    } catch (const IoError&) {
        // An unreadable directory holds nothing to find.
    }
}

std::optional<std::string> DirectoryNames::find(std::string_view name) const {
    if (auto it = exact_.find(std::string(name)); it != exact_.end()) {
        return *it;
    }
    if (auto it = folded_.find(fold(name)); it != folded_.end()) {
        return it->second;
    }
    return std::nullopt;
}

} // namespace packet
