// A preload library for the crash tests: it counts every call that changes a file (an
// open that creates or empties one, a write to a regular file, a truncation, a rename,
// a removal, a flush) across a process and every program it starts, and at the call
// numbered TP_KILL_AT kills the whole process group TP_KILL_GROUP with SIGKILL, before
// the call is made (only itself, should it be in another group). The count lives in
// the 8-byte file TP_KILL_COUNTER, shared by all of them.
// Built without sanitizers; nothing of the C++ library is used.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::uint64_t* g_counter = nullptr;
std::uint64_t g_killAt = 0;
pid_t g_group = 0;
bool g_ready = false;

void setUp() {
    if (g_ready) {
        return;
    }
    g_ready = true;
    const char* at = std::getenv("TP_KILL_AT");
    const char* counter = std::getenv("TP_KILL_COUNTER");
    if (!at || !counter) {
        return;
    }
    g_killAt = std::strtoull(at, nullptr, 10);
    if (const char* group = std::getenv("TP_KILL_GROUP")) {
        g_group = static_cast<pid_t>(std::strtol(group, nullptr, 10));
    }
    using OpenFn = int (*)(const char*, int, ...);
    auto realOpen = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open"));
    int fd = realOpen(counter, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    void* p = mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    using CloseFn = int (*)(int);
    reinterpret_cast<CloseFn>(dlsym(RTLD_NEXT, "close"))(fd);
    if (p != MAP_FAILED) {
        g_counter = static_cast<std::uint64_t*>(p);
    }
}

// One more file-changing call; the kill comes before the call numbered TP_KILL_AT.
void point() {
    int saved = errno;
    setUp();
    if (g_counter) {
        std::uint64_t n = __atomic_add_fetch(g_counter, 1, __ATOMIC_SEQ_CST);
        if (g_killAt != 0 && n == g_killAt) {
            // The group the test made for the run, and never another one.
            kill(g_group > 1 && getpgrp() == g_group ? 0 : getpid(), SIGKILL);
            for (;;) {
                pause();
            }
        }
    }
    errno = saved;
}

bool regular(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool changes(int flags) { return (flags & (O_CREAT | O_TRUNC)) != 0; }

template <class Fn> Fn real(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
    va_end(ap);
    if (changes(flags)) {
        point();
    }
    return real<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
    va_end(ap);
    if (changes(flags)) {
        point();
    }
    return real<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
    va_end(ap);
    if (changes(flags)) {
        point();
    }
    return real<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, mode);
}

int mkstemp(char* tmpl) {
    point();
    return real<int (*)(char*)>("mkstemp")(tmpl);
}

int mkostemp(char* tmpl, int flags) {
    point();
    return real<int (*)(char*, int)>("mkostemp")(tmpl, flags);
}

ssize_t write(int fd, const void* buf, size_t count) {
    if (regular(fd)) {
        point();
    }
    return real<ssize_t (*)(int, const void*, size_t)>("write")(fd, buf, count);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
    if (regular(fd)) {
        point();
    }
    return real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) {
    if (regular(fd)) {
        point();
    }
    return real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64")(fd, buf, count, offset);
}

int ftruncate(int fd, off_t length) {
    point();
    return real<int (*)(int, off_t)>("ftruncate")(fd, length);
}

int ftruncate64(int fd, off_t length) {
    point();
    return real<int (*)(int, off_t)>("ftruncate64")(fd, length);
}

int rename(const char* from, const char* to) {
    point();
    return real<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    point();
    return real<int (*)(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to);
}

int unlink(const char* path) {
    point();
    return real<int (*)(const char*)>("unlink")(path);
}

int unlinkat(int dir, const char* path, int flags) {
    point();
    return real<int (*)(int, const char*, int)>("unlinkat")(dir, path, flags);
}

int remove(const char* path) {
    point();
    return real<int (*)(const char*)>("remove")(path);
}

int fsync(int fd) {
    point();
    return real<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
    point();
    return real<int (*)(int)>("fdatasync")(fd);
}

} // extern "C"
