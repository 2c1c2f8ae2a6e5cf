/*
 * Runs a program as a child process with its output kept in scratch files, and builds, alters and
 * reads the files and zip archives such a program works on. A Child forks and execs in its
 * constructor; wait() and poll() reap it and hand the status to collect(), which reads the output
 * back, and the destructor kills a child not yet reaped and removes the scratch files. Failed
 * system calls surface as exceptions carrying the errno text.
 */
#include "tests/tools/support.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tooltest {

namespace fs = std::filesystem;

namespace {

constexpr uid_t nobody = 65534;

// Reads errno, so it must be called straight after the failing call, before anything else can
// overwrite it.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string scratchRoot() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

} // namespace

Child::Child(const std::vector<std::string>& argv, const RunOptions& options) {
    // mkstemp writes the real name over the X's in place, so the path is copied out only after the
    // call.
    std::string tmpl = scratchRoot() + "/tooltest-out-XXXXXX";
    int outFd = mkstemp(tmpl.data());
    outPath_ = tmpl;
    tmpl = scratchRoot() + "/tooltest-err-XXXXXX";
    int errFd = mkstemp(tmpl.data());
    errPath_ = tmpl;
    if (outFd < 0 || errFd < 0) {
        fail("mkstemp");
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    bool drop = options.unprivileged && geteuid() == 0;
    // Opened while still root: "nobody" may not be able to reach the build directory.
    int exe = drop ? open(args[0], O_RDONLY | O_CLOEXEC) : -1;
    if (drop && exe < 0) {
        fail("open " + argv[0]);
    }

    pid_ = fork();
    if (pid_ < 0) {
        fail("fork");
    }
    if (pid_ == 0) {
        // Only async-signal-safe calls from here to exec.
        int devnull = open("/dev/null", O_RDONLY);
        // Standard input is /dev/null, so a program that asks a question sees end of file instead
        // of waiting.
        dup2(devnull, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) {
            _exit(126);
        }
        // The limit holds for stdout and stderr too, since both are regular files here.
        if (options.maxFileSize) {
            rlimit lim{static_cast<rlim_t>(*options.maxFileSize),
                       static_cast<rlim_t>(*options.maxFileSize)};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        if (options.ignoreFileSizeSignal) {
            signal(SIGXFSZ, SIG_IGN); // kept across exec
        }
        if (drop) {
            // The order matters: after setuid the process has lost the right to change its groups,
            // so setgroups and setgid come first.
            if ((options.cwd.empty() && chdir("/") != 0) || setgroups(0, nullptr) != 0 ||
                setgid(nobody) != 0 || setuid(nobody) != 0) {
                _exit(126);
            }
            fexecve(exe, args.data(), environ);
        } else {
            execv(args[0], args.data());
        }
        // Reached only when exec failed. 127 thus means "not started", and 126 a failed step
        // before it.
        _exit(127);
    }
    if (exe >= 0) {
        close(exe);
    }
    close(outFd);
    close(errFd);
}

// A positive pid_ means not yet reaped. Without the test, kill(-1) would signal every process it
// may reach.
Child::~Child() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    unlink(outPath_.c_str());
    unlink(errPath_.c_str());
}

RunResult Child::wait() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) {
            fail("waitpid");
        }
    }
    return collect(status);
}

// With WNOHANG, waitpid returns 0 while the child still runs, which becomes nullopt.
std::optional<RunResult> Child::poll() {
    int status = 0;
    pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == 0) {
        return std::nullopt;
    }
    if (got < 0) {
        fail("waitpid");
    }
    return collect(status);
}

// The child is reaped by now, so its pid may be reused; -1 keeps the destructor from killing a
// stranger. Neither wait() nor poll() may be called again after this, as waitpid takes -1 for any
// child.
RunResult Child::collect(int status) {
    RunResult r;
    pid_ = -1;
    if (WIFEXITED(status)) {
        r.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
    }
    r.out = readFile(outPath_);
    r.err = readFile(errPath_);
    return r;
}

RunResult run(const std::vector<std::string>& argv, const RunOptions& options) {
    Child child(argv, options);
    return child.wait();
}

// `ready` is asked before the child, so it wins when both hold. The loop neither sleeps nor times
// out: one of the two must happen.
std::optional<RunResult> waitUntil(Child& child, const std::function<bool()>& ready) {
    for (;;) {
        if (ready()) {
            return std::nullopt;
        }
        if (auto done = child.poll()) {
            return done;
        }
    }
}

std::string describe(const RunResult& r) {
    std::string s =
        r.signal ? "signal " + std::to_string(r.signal) : "exit " + std::to_string(r.exitCode);
    return s + "\nstdout:\n" + r.out + "stderr:\n" + r.err;
}

// Does nothing unless root, the same condition under which Child drops its privileges. The
// iterator leaves out the root directory itself, hence the separate first lchown; links are
// changed, not their targets.
void giveToNobody(const ScratchDir& dir) {
    if (geteuid() != 0) {
        return;
    }
    const std::string path = dir.withoutSlash();
    if (lchown(path.c_str(), nobody, nobody) != 0) {
        fail("lchown " + path);
    }
    for (auto& e : fs::recursive_directory_iterator(path)) {
        if (lchown(e.path().c_str(), nobody, nobody) != 0) {
            fail("lchown " + e.path().string());
        }
    }
}

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!f) {
        fail("write " + path);
    }
}

// An empty file gives an empty string: inserting nothing sets failbit on `s`, but not on the file
// stream tested above.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        fail("read " + path);
    }
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// lstat makes a dangling symbolic link count as existing.
bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

void makeDir(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0) {
        fail("mkdir " + path);
    }
}

void setMtime(const std::string& path, time_t when) {
    timespec times[2] = {{when, 0}, {when, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        fail("utimensat " + path);
    }
}

// Follows symbolic links, whereas setMtime changes the link itself.
time_t mtimeOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        fail("stat " + path);
    }
    return st.st_mtime;
}

std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Two snapshots compare equal when nothing changed. Times are recorded for files but not for
// directories or links.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        struct stat st {};
        lstat(e.path().c_str(), &st);
        std::string what;
        if (S_ISLNK(st.st_mode)) {
            what = "link " + fs::read_symlink(e.path()).string();
        } else if (S_ISDIR(st.st_mode)) {
            what = "dir";
        } else {
            what = "file " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtime) + " " +
                   readFile(e.path());
        }
        out[rel] = what;
    }
    return out;
}

std::string textOfSize(size_t size, unsigned seed) {
    static const char* const words[] = {
        "lorem", "ipsum", "dolor",   "sit",    "amet",    "consectetur", "adipiscing", "elit",
        "sed",   "do",    "eiusmod", "tempor", "magna",   "aliqua",      "the",        "board",
        "reply", "mail",  "packet",  "sysop",  "message", "conference",  "upload",     "node"};
    std::string out;
    // The loop overshoots by at most 12 bytes: at size - 1 it can still add "consectetur" (11) and
    // a line break (2).
    out.reserve(size + 16);
    unsigned state = seed;
    size_t column = 0;
    while (out.size() < size) {
        state = state * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat quickly, so the index comes from the upper
        // ones. The same seed gives the same text.
        const char* w = words[(state >> 16) % (sizeof words / sizeof words[0])];
        out += w;
        column += std::strlen(w) + 1;
        if (column > 70) {
            out += "\r\n";
            column = 0;
        } else {
            out += ' ';
        }
    }
    out.resize(size);
    return out;
}

void makeZip(const std::string& path, const std::vector<ZipMember>& members) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) {
        throw std::runtime_error("zip_open " + path);
    }
    for (const ZipMember& m : members) {
        // The last argument 0 leaves the buffer with the caller: libzip reads it in zip_close, so
        // `members` must live until then.
        zip_source_t* src = zip_source_buffer(za, m.data.data(), m.data.size(), 0);
        // The archive owns the source once zip_file_add succeeds; after a failure it is still ours
        // to free.
        zip_int64_t i = src ? zip_file_add(za, m.name.c_str(), src, ZIP_FL_ENC_GUESS) : -1;
        if (i < 0) {
            zip_source_free(src);
            std::string why = zip_strerror(za);
            zip_discard(za);
            throw std::runtime_error("zip_file_add " + m.name + ": " + why);
        }
        auto index = static_cast<zip_uint64_t>(i);
        zip_set_file_compression(za, index, m.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        // Unix modes sit in the upper 16 bits of the attributes: 0100644 is 0x81a4, stored as
        // 0x81a40000.
        zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, m.unixMode << 16);
        zip_file_set_mtime(za, index, m.mtime ? m.mtime : std::time(nullptr), 0);
    }
    // The archive is written here. On failure the handle stays open, so its error text is copied
    // before zip_discard frees it.
    if (zip_close(za) != 0) {
        std::string why = zip_strerror(za);
        zip_discard(za);
        throw std::runtime_error("zip_close " + path + ": " + why);
    }
}

namespace {

// Little-endian; the unsigned casts stop bytes above 0x7f from being sign-extended. Bytes 34 12
// (hex) give 0x1234.
std::uint16_t get16(const std::string& b, size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

void put32(std::string& b, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
    }
}

} // namespace

void patchMember(const std::string& archive, const std::string& name, const HeaderPatch& patch) {
    std::string b = readFile(archive);
    int patched = 0;
    // Local header: time and date at 10, CRC at 14, sizes at 18 and 22, name length at 26,
    // name at 30. Central header: the same from 12, 16, 20 and 24, 28, and 46.
    struct Layout {
        const char* signature;
        size_t dateTime, crc, size, nameLength, nameAt;
    } layouts[] = {{"PK\x03\x04", 10, 14, 22, 26, 30}, {"PK\x01\x02", 12, 16, 24, 28, 46}};
    for (const Layout& l : layouts) {
        for (size_t at = b.find(l.signature); at != std::string::npos;
             at = b.find(l.signature, at + 1)) {
            // The bounds test comes first, so that the length field, which lies before the name,
            // can be read. The last test rejects a name cut short by the end of the archive, which
            // compare would clip.
            if (at + l.nameAt > b.size() ||
                b.compare(at + l.nameAt, get16(b, at + l.nameLength), name) != 0 ||
                get16(b, at + l.nameLength) != name.size()) {
                continue;
            }
            if (patch.uncompressedSize) {
                put32(b, at + l.size, *patch.uncompressedSize);
            }
            if (patch.crc) {
                put32(b, at + l.crc, *patch.crc);
            }
            if (patch.dosDateZero) {
                put32(b, at + l.dateTime, 0);
            }
            ++patched;
        }
    }
    // One local and one central header must match. Two members of the same name would give four
    // and throw; the archive is not written in that case.
    if (patched != 2) {
        throw std::runtime_error("patchMember: headers of " + name + " not found");
    }
    writeFile(archive, b);
}

std::string infoZip() { return INFOZIP_ZIP; }
std::string infoUnzip() { return INFOZIP_UNZIP; }

std::vector<std::string> unzipNames(const std::string& archive) {
    RunResult r = run({infoUnzip(), "-Z1", archive});
    // EXPECT, not ASSERT, because ASSERT returns without a value and this function returns one.
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    std::vector<std::string> names;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        names.push_back(line);
    }
    return names;
}

std::string unzipData(const std::string& archive, const std::string& member) {
    RunResult r = run({infoUnzip(), "-p", archive, member});
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    return r.out;
}

std::string pkzip() { return PKZIP_PATH; }
std::string pkunzip() { return PKUNZIP_PATH; }

} // namespace tooltest
