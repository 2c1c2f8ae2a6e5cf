// Helpers for the archiver tests: running programs with an argument vector (never a
// shell), a scratch directory handed to "nobody", archives built in place, and Info-ZIP as
// the reference.
#pragma once

#include "file_times.h"
#include "scratch_dir.h"

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tooltest {

struct RunResult {
    int exitCode = -1; // -1 when ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string cwd;
    bool unprivileged = false;        // run as "nobody" when the test runs as root
    std::optional<off_t> maxFileSize; // RLIMIT_FSIZE for the child
    bool ignoreFileSizeSignal = false;

    RunOptions& in(std::string dir) {
        cwd = std::move(dir);
        return *this;
    }
    RunOptions& asNobody(bool yes = true) {
        unprivileged = yes;
        return *this;
    }
    RunOptions& fileSizeLimit(off_t bytes) {
        maxFileSize = bytes;
        return *this;
    }
    // Writes past the limit fail with EFBIG instead of killing the child: a full disk.
    RunOptions& diskFullAfter(off_t bytes) {
        maxFileSize = bytes;
        ignoreFileSizeSignal = true;
        return *this;
    }
};
inline RunOptions inDir(std::string dir) { return RunOptions().in(std::move(dir)); }

// Starts argv[0] with fork and exec, its output into files that wait() reads back.
class Child {
public:
    Child(const std::vector<std::string>& argv, const RunOptions& options = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t pid() const { return pid_; }
    RunResult wait();
    // The result when the child has already ended.
    std::optional<RunResult> poll();

private:
    RunResult collect(int status);

    pid_t pid_ = -1;
    std::string outPath_, errPath_;
};

RunResult run(const std::vector<std::string>& argv, const RunOptions& options = {});

// Polls until `ready` holds or the child ends; the child's result when it ended first.
std::optional<RunResult> waitUntil(Child& child, const std::function<bool()>& ready);

// "exit 3" / "signal 15", with the child's stderr, for assertion messages.
std::string describe(const RunResult& r);

using testing_support::ScratchDir;
// Hands the tree to "nobody" so that an unprivileged child may work in it.
void giveToNobody(const ScratchDir& dir);

void writeFile(const std::string& path, const std::string& data);
std::string readFile(const std::string& path);
bool exists(const std::string& path);
void makeDir(const std::string& path);
void setMtime(const std::string& path, time_t when);
time_t mtimeOf(const std::string& path);
// Local time to time_t.
using testing_times::localTime;

// The names in a directory (without "." and ".."), sorted.
std::vector<std::string> listDir(const std::string& dir);
// Every entry below `root`: relative path to a summary of type, size, time and contents.
std::map<std::string, std::string> snapshot(const std::string& root);

// Text that compresses like mail does.
std::string textOfSize(size_t size, unsigned seed = 1);

struct ZipMember {
    std::string name;
    std::string data;
    bool deflate = true;
    std::uint32_t unixMode = 0100644; // 0120777 makes a symbolic link to `data`
    time_t mtime = 0;                 // 0: now
};
// Builds an archive with libzip, names stored as given.
void makeZip(const std::string& path, const std::vector<ZipMember>& members);

// Header fields to rewrite, in the local and the central header alike.
struct HeaderPatch {
    std::optional<std::uint32_t> uncompressedSize;
    std::optional<std::uint32_t> crc;
    bool dosDateZero = false; // date and time 0, as some BBS software writes them
};
void patchMember(const std::string& archive, const std::string& name, const HeaderPatch& patch);

// Info-ZIP, the reference implementation; empty when not installed.
std::string infoZip();
std::string infoUnzip();
// Member names as `unzip -Z1` lists them.
std::vector<std::string> unzipNames(const std::string& archive);
// One member's data as `unzip -p` gives it.
std::string unzipData(const std::string& archive, const std::string& member);

std::string pkzip();
std::string pkunzip();

} // namespace tooltest
