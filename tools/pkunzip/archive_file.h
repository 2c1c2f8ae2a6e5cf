// The archive pkunzip reads, and the exit codes of its faults.
#pragma once

#include <sys/stat.h>
#include <zip.h>

#include <string>
#include <vector>

namespace archiver {

// The exit code for a fault met while reading the archive (a libzip error code).
int dataFailureCode(int zipError);

// The exit code for an archive libzip would not open.
int openFailureCode(const std::string& path, int zipError);

// The archive's bytes, or empty when it is too large for memory or cannot be read at once
// (libzip then reads the file itself and reports any fault).
std::vector<unsigned char> archiveBytes(const std::string& path, const struct stat& st);

// The archive opened for reading, from `bytes` when they are there (they stay valid while
// it is open); null with `zerr` set when libzip cannot open it.
zip_t* openArchive(const std::string& path, const std::vector<unsigned char>& bytes, int& zerr);

} // namespace archiver
