// Small file helpers both archivers use.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace archiver {

// Writes all of `data`, retrying short writes; false with errno set on failure.
bool writeAll(int fd, const void* data, size_t len);

// The mode a newly created file gets under the current umask (0666 less the mask).
mode_t newFileMode();

} // namespace archiver
