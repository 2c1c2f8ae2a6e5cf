/*
 * Keeps one process-wide list of temporary file names and lets a signal handler unlink them all
 * before it ends the program. The functions that change the list block the interrupt signals while
 * they do it, so the handler runs either before or after a change. A name is listed by
 * createTempFile and leaves the list when the file is forgotten or removed.
 */
#include "tools/cleanup.h"

#include "tools/exit_codes.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace archiver {

namespace {

// Changed only with the interrupt signals blocked, so the handler never sees it half-updated.
std::vector<std::string>& tempFiles() {
    static std::vector<std::string> files;
    return files;
}

sigset_t interruptSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

extern "C" void onInterrupt(int) {
    for (const std::string& f : tempFiles()) {
        unlink(f.c_str());
    }
    static const char msg[] = "Interrupted: nothing was changed.\n";
    ssize_t ignored = write(STDERR_FILENO, msg, sizeof msg - 1);
    (void)ignored;
    // _exit runs no destructors and flushes no stdio buffers, neither of which is allowed inside a
    // signal handler.
    _exit(interrupted_exit);
}

class Blocked {
public:
    Blocked() {
        sigset_t set = interruptSignals();
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    // Restores the earlier mask instead of unblocking, so a guard used inside an InterruptHold
    // leaves the signals blocked.
    ~Blocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    Blocked(const Blocked&) = delete;
    Blocked& operator=(const Blocked&) = delete;

private:
    sigset_t old_;
};

} // namespace

void installInterruptCleanup() {
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    // The other two signals wait while the handler runs, so one cannot interrupt another's
    // clean-up.
    sa.sa_mask = interruptSignals();
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(sig, &sa, nullptr);
    }
}

int createTempFile(const std::string& dir, const std::string& prefix, std::string& path) {
    std::string name = dir;
    if (!name.empty() && name.back() != '/') {
        name += '/';
    }
    name += prefix + "XXXXXX";
    // Taken before the file exists and held until its name is listed, so no interrupt can leave an
    // unlisted file behind.
    Blocked blocked;
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    tempFiles().push_back(name);
    path = name;
    return fd;
}

void forgetTempFile(const std::string& path) {
    Blocked blocked;
    auto& files = tempFiles();
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
}

void removeTempFile(const std::string& path) {
    Blocked blocked;
    unlink(path.c_str());
    auto& files = tempFiles();
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
}

void removeAllTempFiles() {
    Blocked blocked;
    for (const std::string& f : tempFiles()) {
        unlink(f.c_str());
    }
    tempFiles().clear();
}

InterruptHold::InterruptHold() {
    sigset_t set = interruptSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

InterruptHold::~InterruptHold() {
    if (release_) {
        sigset_t set = interruptSignals();
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
    }
}

} // namespace archiver
