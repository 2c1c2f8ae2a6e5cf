#include "tools/pkunzip/archive_file.h"

#include "tools/zip/exit_codes.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace archiver {

namespace code = unzip_exit;

int dataFailureCode(int zipError) {
    switch (zipError) {
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_EOF: return code::unexpected_end;
    default: return code::bad_archive;
    }
}

// A lost central directory behind a proper start means the file was cut short.
int openFailureCode(const std::string& path, int zipError) {
    switch (zipError) {
    case ZIP_ER_NOENT:
    case ZIP_ER_OPEN: return code::not_found;
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS: {
        unsigned char head[4] = {};
        FILE* f = std::fopen(path.c_str(), "rb");
        size_t n = f ? std::fread(head, 1, sizeof head, f) : 0;
        if (f) {
            std::fclose(f);
        }
        bool zipStart = n == 4 && head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4;
        return zipStart ? code::unexpected_end : code::bad_archive;
    }
    default: return dataFailureCode(zipError);
    }
}

// Archives up to this size are read into memory whole: libzip then reads every header and
// member from there, without a seek and a read of its own each.
constexpr off_t kArchiveInMemory = off_t{64} << 20;

std::vector<unsigned char> archiveBytes(const std::string& path, const struct stat& st) {
    std::vector<unsigned char> bytes;
    if (!S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > kArchiveInMemory) {
        return bytes;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return bytes;
    }
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    // One more byte would mean the file grew meanwhile: libzip then reads it as it is.
    unsigned char extra;
    if (got != bytes.size() || read(fd, &extra, 1) != 0) {
        bytes.clear();
    }
    close(fd);
    return bytes;
}

zip_t* openArchive(const std::string& path, const std::vector<unsigned char>& bytes, int& zerr) {
    if (bytes.empty()) {
        return zip_open(path.c_str(), ZIP_RDONLY, &zerr);
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
    if (!za) {
        zerr = zip_error_code_zip(&error);
        if (src) {
            zip_source_free(src);
        }
    }
    zip_error_fini(&error);
    return za;
}

} // namespace archiver
