#include "common/process.h"

#include "common/errors.h"
#include "common/file_layer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace process {
namespace {

// Owns one descriptor and closes it on every way out of execute(), thrown failures included; -1
// means there is none to close.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Ctrl-C and Ctrl-\ at the terminal reach the whole foreground group: they are the
// child's to act on while it runs, not ours. SIGCHLD must not be ignored meanwhile,
// or the child's status would be thrown away before we wait for it.
class WhileChildRuns {
public:
    // The old actions are saved as the new ones are set, so the destructor can put back exactly
    // what was there.
    WhileChildRuns() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGINT, &ignore, &oldInt_);
        ::sigaction(SIGQUIT, &ignore, &oldQuit_);
        ::sigaction(SIGCHLD, nullptr, &oldChld_);
        // Only an ignored SIGCHLD is replaced; a handler the program has installed stays in force
        // during the wait.
        if (oldChld_.sa_handler == SIG_IGN) {
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            sigemptyset(&dfl.sa_mask);
            ::sigaction(SIGCHLD, &dfl, nullptr);
        }
    }
    ~WhileChildRuns() {
        ::sigaction(SIGINT, &oldInt_, nullptr);
        ::sigaction(SIGQUIT, &oldQuit_, nullptr);
        ::sigaction(SIGCHLD, &oldChld_, nullptr);
    }
    WhileChildRuns(const WhileChildRuns&) = delete;
    WhileChildRuns& operator=(const WhileChildRuns&) = delete;

private:
    struct sigaction oldInt_ {};
    struct sigaction oldQuit_ {};
    struct sigaction oldChld_ {};
};

// Signals the child gets back to their defaults, whatever we ignore ourselves.
constexpr int kDefaultSignals[] = {SIGINT,  SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN,
                                   SIGTTOU, SIGCHLD, SIGHUP,  SIGTERM};

// Holds the two spawn objects for one start and destroys them on every path, also when execute()
// throws before the spawn.
class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attr);
        sigset_t defaults;
        sigemptyset(&defaults);
        // An ignored signal stays ignored across exec, so without this set the child would inherit
        // the SIG_IGN that WhileChildRuns has just put on Ctrl-C.
        for (int s : kDefaultSignals) {
            sigaddset(&defaults, s);
        }
        // The empty mask starts the child with no signal blocked, whatever this thread blocks.
        sigset_t none;
        sigemptyset(&none);
        ::posix_spawnattr_setsigdefault(&attr, &defaults);
        ::posix_spawnattr_setsigmask(&attr, &none);
        ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Left empty for an interactive program, which therefore inherits our terminal as its input
    // and output.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
};

// stat follows symbolic links, so a link to a program counts; a directory, or a path that cannot
// be examined, does not.
bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A program named by a path is the file its directory holds under any letter case, as
// the checks before the run found it ("PKUNZIP" for "pkunzip"); a bare name is PATH's.
std::string programFile(const std::string& program) {
    files::SplitPath parts = files::splitPath(program);
    if (parts.dir.empty()) {
        return program;
    }
    auto found = files::findFile(parts.dir, parts.name);
    // The found name is appended directly, so dir has to carry its trailing separator. Without a
    // match the name goes on unchanged and the spawn reports the error.
    return found ? parts.dir + *found : program;
}

} // namespace

std::optional<int> ProgressLines::take(std::string_view bytes) {
    std::optional<int> newest;
    for (char c : bytes) {
        if (c != '\n') {
            if (partial_.size() < 16) {
                partial_ += c;
            }
            continue;
        }
        std::string line = partial_;
        partial_.clear();
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line.size() > 3 ||
            line.find_first_not_of("0123456789") != std::string::npos) {
            continue; // not a figure of ours
        }
        newest = std::min(std::stoi(line), 100);
    }
    return newest;
}

std::vector<std::string> programWords(std::string_view setting) {
    std::size_t a = setting.find_first_not_of(' ');
    if (a == std::string_view::npos) {
        return {};
    }
    std::size_t b = setting.find_last_not_of(' ');
    std::string whole(setting.substr(a, b - a + 1));
    // The whole setting is tried as a file before it is split. With arguments behind it that test
    // fails, so "/opt/my tools/ed -x" becomes "/opt/my", "tools/ed" and "-x".
    if (whole.find(' ') == std::string::npos || isFile(whole)) {
        return {whole};
    }
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < whole.size()) {
        std::size_t end = whole.find(' ', i);
        if (end == std::string::npos) {
            end = whole.size();
        }
        // Two blanks in a row give end == i, an empty word, which is dropped.
        if (end > i) {
            words.push_back(whole.substr(i, end - i));
        }
        i = end + 1;
    }
    return words;
}

std::string userShell() {
    const char* shell = std::getenv("SHELL");
    // A SHELL that is set but empty counts as unset.
    return shell && *shell ? shell : "/bin/sh";
}

void ExitCapture::BeginExitCapture() {
    // A second call while installed must not clear a code that has been captured already.
    if (installed_) {
        return;
    }
    installed_ = true;
    captured_ = 0;
}

int ExitCapture::EndExitCapture() {
    installed_ = false;
    return captured_;
}

int ExitCapture::ChildReturnCode() const {
    // A negative status is kept apart from the byte conversion: it is the -1 of a child that gave
    // no exit code. A program that could not start reads 127.
    if (last_ < 0) {
        return -1;
    }
    int byte = last_ & 0xFF;
    return byte >= 128 ? byte - 256 : byte;
}

void ExitCapture::childEnded(int status) {
    // Recorded whether or not the watcher is installed, since ChildReturnCode() does not depend on
    // it.
    last_ = status;
    if (installed_) {
        captured_ = status;
    }
}

Outcome Runner::runInteractive(std::string_view setting, const std::vector<std::string>& args,
                               const std::string& workingDir) {
    Request r;
    r.argv = programWords(setting);
    r.argv.insert(r.argv.end(), args.begin(), args.end());
    r.mode = Mode::Interactive;
    r.workingDir = workingDir;
    return run(r);
}

Outcome Runner::runCaptured(std::string_view setting, const std::vector<std::string>& args,
                            const std::string& outputFile,
                            std::function<void(int percent)> progress) {
    Request r;
    r.argv = programWords(setting);
    r.argv.insert(r.argv.end(), args.begin(), args.end());
    r.mode = Mode::Captured;
    r.outputFile = outputFile;
    r.progress = std::move(progress);
    return run(r);
}

Outcome Runner::run(const Request& asked) {
    // Works on a copy because argv[0] may be replaced by the name as the directory spells it.
    Request request = asked;
    if (!request.argv.empty()) {
        request.argv[0] = programFile(request.argv[0]);
    }
    Outcome outcome;
    if (request.mode == Mode::Interactive) {
        // A destructor turns the windows on again, so they also return when execute() throws.
        struct WindowsBack {
            ScreenAccess& screen;
            ~WindowsBack() { screen.windowsOn(); }
        };
        screen_.windowsOff();
        WindowsBack back{screen_};
        outcome = execute(request);
    } else {
        outcome = execute(request);
    }
    // Reached for a program that did not start as well, which is captured as 127. A failure thrown
    // by execute() skips it and leaves the earlier codes standing.
    capture_.childEnded(outcome.status);
    return outcome;
}

Outcome Runner::execute(const Request& request) {
    Outcome outcome;
    if (request.argv.empty() || request.argv[0].empty()) {
        outcome.startError = ENOENT;
        outcome.status = NotStarted;
        return outcome;
    }
    SpawnSetup setup;
    Fd out;
    std::string input; // outlives the spawn, which reads the path
    if (request.mode == Mode::Captured) {
        std::string target = request.outputFile.empty() ? std::string("/dev/null")
                                                        : files::resolve(request.outputFile);
        out.fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (out.fd < 0) {
            throw files::openFailure(errno, target);
        }
        if (!request.inputFile.empty() && !files::exists(request.inputFile)) {
            throw files::openFailure(ENOENT, request.inputFile);
        }
        input = request.inputFile.empty() ? std::string("/dev/null")
                                          : files::resolve(request.inputFile);
        ::posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, input.c_str(), O_RDONLY,
                                           0);
        ::posix_spawn_file_actions_adddup2(&setup.actions, out.fd, STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&setup.actions, out.fd, STDERR_FILENO);
    }
    Fd progressIn, progressOut;
    if (request.mode == Mode::Captured && request.progress) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            throw files::openFailure(errno, "pipe");
        }
        progressIn.fd = ends[0];
        progressOut.fd = ends[1];
        if (progressOut.fd == ProgressFd) {
            // dup2 onto itself would leave it closed at the exec.
            progressOut.fd = ::fcntl(ends[1], F_DUPFD_CLOEXEC, ProgressFd + 1);
            ::close(ends[1]);
            if (progressOut.fd < 0) {
                throw files::openFailure(errno, "pipe");
            }
        }
        ::posix_spawn_file_actions_adddup2(&setup.actions, progressOut.fd, ProgressFd);
    }

    if (!request.workingDir.empty()) {
        ::posix_spawn_file_actions_addchdir_np(&setup.actions, request.workingDir.c_str());
    }

    std::vector<char*> argv;
    argv.reserve(request.argv.size() + 1);
    for (const std::string& a : request.argv) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    WhileChildRuns signals;
    pid_t pid;
    int err = ::posix_spawnp(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), environ);
    if (err != 0) {
        outcome.startError = err;
        outcome.status = NotStarted;
        return outcome;
    }
    outcome.started = true;
    std::exception_ptr failedReport;
    if (progressIn.fd >= 0) {
        // Ours closed, the pipe ends when the program does.
        ::close(progressOut.fd);
        progressOut.fd = -1;
        ProgressLines lines;
        char buf[256];
        for (;;) {
            ssize_t n = ::read(progressIn.fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            std::optional<int> percent =
                lines.take(std::string_view(buf, static_cast<std::size_t>(n)));
            if (percent && !failedReport) {
                try {
                    request.progress(*percent);
                } catch (...) {
                    failedReport = std::current_exception(); // once the child is waited for
                }
            }
        }
    }
    int wstatus = 0;
    pid_t got;
    do {
        got = ::waitpid(pid, &wstatus, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        outcome.status = -1; // lost to someone else's SIGCHLD handling
    } else if (WIFEXITED(wstatus)) {
        outcome.status = WEXITSTATUS(wstatus);
    } else {
        outcome.status = -1;
        outcome.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    }
    if (failedReport) {
        std::rethrow_exception(failedReport);
    }
    return outcome;
}

} // namespace process
