/*
 * Creates, fills, reads and removes the scratch directory of a test, working on names appended to
 * one stored path.
 */
#include "fakes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

ScratchDir::ScratchDir() {
    // mkdtemp replaces the X's in this very string, so base holds the real name afterwards.
    std::string base = std::filesystem::temp_directory_path().string() + "/tallpost-test-XXXXXX";
    if (!::mkdtemp(base.data())) {
        throw std::runtime_error("no scratch directory");
    }
    path_ = base + "/";
}

ScratchDir::~ScratchDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path p(path_ + name);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool ScratchDir::has(const std::string& name) const {
    return std::filesystem::exists(path_ + name);
}

std::string ScratchDir::read(const std::string& name) const {
    std::ifstream in(path_ + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace testing_support
