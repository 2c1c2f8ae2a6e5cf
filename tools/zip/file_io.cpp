/*
 * Loops write until a whole buffer is out, and derives the permissions of new files.
 */
#include "tools/zip/file_io.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace archiver {

bool writeAll(int fd, const void* data, size_t len) {
    auto p = static_cast<const char*>(data);
    while (len > 0) {
        ssize_t n = write(fd, p, len);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

mode_t newFileMode() {
    // umask can only be read by setting it, so the next line puts it back.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace archiver
