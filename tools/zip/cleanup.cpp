#include "tools/zip/cleanup.h"

#include "tools/zip/exit_codes.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace archiver {

namespace {

// Changed only inside a Changing scope, so the handler never sees it half-updated.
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

// An interrupt that comes while the list changes waits for the change to end. A flag
// rather than blocking the signals: two system calls a file saved, for many small files.
volatile sig_atomic_t g_changing = 0;
volatile sig_atomic_t g_pending = 0;

[[noreturn]] void removeAndExit() {
    for (const std::string& f : tempFiles()) {
        unlink(f.c_str());
    }
    static const char msg[] = "Interrupted: nothing was changed.\n";
    ssize_t ignored = write(STDERR_FILENO, msg, sizeof msg - 1);
    (void)ignored;
    _exit(interrupted_exit);
}

extern "C" void onInterrupt(int) {
    if (g_changing) {
        g_pending = 1;
        return;
    }
    removeAndExit();
}

class Changing {
public:
    Changing() {
        g_changing = 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    ~Changing() {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        g_changing = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (g_pending) {
            removeAndExit();
        }
    }
    Changing(const Changing&) = delete;
    Changing& operator=(const Changing&) = delete;
};

// Six characters for a temporary name; O_EXCL makes the name unique, these make a clash
// unlikely.
std::string randomSuffix() {
    static std::uint64_t state = [] {
        std::uint64_t seed = 0;
        if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed)) {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            seed = static_cast<std::uint64_t>(now.tv_nsec) ^
                   (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
                   static_cast<std::uint64_t>(getpid());
        }
        return seed;
    }();
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    state += 0x9E3779B97F4A7C15ull; // splitmix64
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    std::string out;
    for (int i = 0; i < 6; ++i) {
        out += letters[z % 62];
        z /= 62;
    }
    return out;
}

} // namespace

void installInterruptCleanup() {
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sa.sa_mask = interruptSignals();
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(sig, &sa, nullptr);
    }
}

int createTempFile(const std::string& dir, const std::string& prefix, std::string& path,
                   mode_t mode) {
    std::string base = dir;
    if (!base.empty() && base.back() != '/') {
        base += '/';
    }
    base += prefix;
    // Listed before it exists, so that an interrupt right after the open finds it; a name
    // that is never made is only an unlink that fails.
    Changing changing;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = base + randomSuffix();
        tempFiles().push_back(name);
        int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            path = name;
            return fd;
        }
        int err = errno;
        tempFiles().pop_back();
        if (err != EEXIST) {
            errno = err;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

int createListedFile(const std::string& path, mode_t mode) {
    Changing changing;
    tempFiles().push_back(path);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        int err = errno;
        tempFiles().pop_back(); // never made: nothing of anyone else's is removed
        errno = err;
    }
    return fd;
}

void forgetAllTempFiles() {
    Changing changing;
    tempFiles().clear();
}

void forgetTempFile(const std::string& path) {
    Changing changing;
    auto& files = tempFiles();
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
}

void removeTempFile(const std::string& path) {
    Changing changing;
    unlink(path.c_str());
    auto& files = tempFiles();
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
}

void removeAllTempFiles() {
    Changing changing;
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
