/*
 * Makes a uniquely named directory and resolves its real path once, and the other methods put that
 * path before the names they are given. The destructor first opens up the directories inside and
 * then deletes the tree.
 */
#include "scratch_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace testing_support {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string& stem) {
    std::string base = fs::temp_directory_path().string() + "/" + stem + "XXXXXX";
    // mkdtemp replaces the X's in place, so base holds the real name afterwards.
    if (!::mkdtemp(base.data())) {
        throw std::runtime_error("no scratch directory");
    }
    path_ = fs::canonical(base).string() + "/";
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // Tests take permissions away; give them back so that everything can go.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        // chmod follows symbolic links, so a link is skipped to leave its target outside the tree
        // alone.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            ::chmod(it->path().c_str(), 0700);
        }
    }
    // The error code form does not throw for a file system error, as a destructor must not.
    fs::remove_all(path_, ec);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
    fs::path p(path_ + name);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool ScratchDir::has(const std::string& name) const { return fs::exists(path_ + name); }

std::string ScratchDir::read(const std::string& name) const {
    std::ifstream in(path_ + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace testing_support
