// A fresh directory for one test to work in: every test's scratch space.
#pragma once

#include <string>

namespace testing_support {

// A new directory under the system's temporary directory ($TMPDIR, else /tmp), removed with
// everything in it afterwards, even where the test took permissions away. Its path is the
// real one (symbolic links resolved) and ends with "/", as directory settings do.
class ScratchDir {
public:
    // The directory's name begins with the stem; a short one keeps a path within a
    // field's width.
    explicit ScratchDir(const std::string& stem = "tallpost-test-");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    // The same path without its "/", as a working directory or HOME is given.
    std::string withoutSlash() const { return path_.substr(0, path_.size() - 1); }
    std::string operator/(const std::string& name) const { return path_ + name; }
    // Writes a file (and the directories it needs) under the scratch directory.
    void write(const std::string& name, const std::string& bytes) const;
    bool has(const std::string& name) const;
    std::string read(const std::string& name) const;

private:
    std::string path_;
};

} // namespace testing_support
