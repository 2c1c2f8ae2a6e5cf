/*
 * Turns one member's deflated bytes into an output file, through a shared mapping or a heap
 * buffer. OutputMap::open settles which of the two applies; Pending::run then passes that target
 * to inflateInto, checks the CRC and writes the buffer out if nothing was mapped. Results are left
 * in Pending's fields, to be read once its thread has been joined.
 */
#include "tools/pkunzip/whole_member.h"

#include "tools/zip/exit_codes.h"
#include "tools/zip/file_io.h"
#include "tools/zip/names.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace archiver {

namespace code = unzip_exit;

int OutputMap::open(int fd, size_t bytes) {
    if (bytes == 0) {
        return 0;
    }
    // Reserving first matters: a store into a mapped hole on a full disk raises SIGBUS instead of
    // returning an error. Other failures, such as EOPNOTSUPP, leave `data` null and return 0.
    if (fallocate(fd, 0, 0, static_cast<off_t>(bytes)) != 0) {
        return errno == ENOSPC || errno == EFBIG || errno == EDQUOT ? errno : 0;
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (p == MAP_FAILED) {
        // Gives up the reserved length, so a plain write starts from an empty file.
        return ftruncate(fd, 0) == 0 ? 0 : errno;
    }
    data = static_cast<unsigned char*>(p);
    size = bytes;
    return 0;
}

OutputMap::~OutputMap() {
    if (data) {
        munmap(data, size);
    }
}

int inflateInto(libdeflate_decompressor* inflater, const Member& m, const zip_stat_t& st,
                const unsigned char* in, size_t compSize, unsigned char* target,
                std::string& failure) {
    auto size = static_cast<size_t>(st.size);
    size_t produced = 0;
    libdeflate_result r =
        libdeflate_deflate_decompress(inflater, in, compSize, target, size, &produced);
    const std::string name = shownName(m.name);
    if (r == LIBDEFLATE_INSUFFICIENT_SPACE) {
        failure = "pkunzip: " + name + ": data longer than its declared size of " +
                  std::to_string(static_cast<unsigned long long>(st.size)) + " bytes\n";
    } else if (r != LIBDEFLATE_SUCCESS) {
        failure = "pkunzip: " + name + ": Compressed data invalid\n";
    } else if (produced != size) {
        // libdeflate calls an early end a success when given `produced`: 990 bytes of a declared
        // 1000 end up here.
        failure = "pkunzip: " + name + ": data shorter than its declared size\n";
    } else {
        return -1;
    }
    return code::bad_archive;
}

Pending::~Pending() {
    // The thread uses the inflater and the buffers, so it has to end before they are freed.
    if (worker.joinable()) {
        worker.join();
    }
    if (inflater) {
        libdeflate_free_decompressor(inflater);
    }
}

void Pending::run() {
    auto size = static_cast<size_t>(st.size);
    unsigned char* target = mapped.data ? mapped.data : out.get();
    rc = inflateInto(inflater, member, st, in.get(), compSize, target, failure);
    in.reset();
    if (rc >= 0) {
        return;
    }
    // A mismatch leaves rc at -1, so the data is still written.
    crcError = libdeflate_crc32(0, target, size) != st.crc;
    if (!mapped.data && !writeAll(fd, target, size)) {
        failure = "pkunzip: writing " + shownName(dest) + ": " + std::strerror(errno) + "\n";
        rc = code::disk_full;
    }
}

} // namespace archiver
