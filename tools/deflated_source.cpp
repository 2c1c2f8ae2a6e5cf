/*
 * Feeds an open file to libzip as a source whose data is already deflated, and reports how far the
 * work has come. libzip drives it through callback(): OPEN maps the file and starts a
 * PieceDeflater over it, READ copies out the stream, STAT describes it, CLOSE drops both and FREE
 * deletes the object. The CRC is learnt only at the end of reading, so it is kept past CLOSE for a
 * later STAT.
 */
#include "tools/deflated_source.h"

#include "tools/deflate_pieces.h"
#include "tools/file_io.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace archiver {

// Writes a line only when the whole percentage rises. The count is capped at total_ because a
// source that is opened again reports its bytes again.
void ProgressReport::deflated(std::uint64_t bytes) {
    done_ += bytes;
    if (fd_ < 0) {
        return;
    }
    int percent = total_ == 0 ? 100 : static_cast<int>(std::min(done_, total_) * 100 / total_);
    if (percent <= last_) {
        return;
    }
    last_ = percent;
    char line[8];
    int n = std::snprintf(line, sizeof line, "%d\n", percent);
    if (!writeAll(fd_, line, static_cast<size_t>(n))) {
        fd_ = -1; // nobody reads it any more; the work goes on
    }
}

namespace {

// A file's bytes handed to libzip already deflated, so that libzip only copies them.
class DeflatedSource {
public:
    DeflatedSource(int fd, const struct stat& st, ProgressReport& progress)
        : fd_(fd), size_(static_cast<std::size_t>(st.st_size)), mtime_(st.st_mtime),
          progress_(progress) {
        zip_error_init(&error_);
        progress_.expect(size_);
    }
    ~DeflatedSource() {
        // The deflater's threads read the mapped bytes, so they must be joined before the mapping
        // goes.
        deflater_.reset();
        unmap();
        if (fd_ >= 0) {
            close(fd_);
        }
        zip_error_fini(&error_);
    }
    DeflatedSource(const DeflatedSource&) = delete;
    DeflatedSource& operator=(const DeflatedSource&) = delete;

    static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* source = static_cast<DeflatedSource*>(self);
        // FREE ends the object's life, so it is dealt with here and nothing touches source
        // afterwards.
        if (cmd == ZIP_SOURCE_FREE) {
            delete source;
            return 0;
        }
        return source->handle(data, len, cmd);
    }

private:
    zip_int64_t fail(int zipError, int sysError) {
        zip_error_set(&error_, zipError, sysError);
        return -1;
    }
    // mmap() refuses a length of 0, so an empty file succeeds with bytes_ left null. On failure
    // errno holds the reason for the caller and bytes_ stays null, so a later OPEN tries again.
    bool map() {
        if (size_ == 0 || bytes_) {
            return true;
        }
        void* at = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (at != MAP_FAILED) {
            madvise(at, size_, MADV_WILLNEED);
            mapped_ = true;
            bytes_ = static_cast<const unsigned char*>(at);
            return true;
        }
        // Not a file that maps: read it whole.
        try {
            copy_.resize(size_);
        } catch (const std::bad_alloc&) {
            errno = ENOMEM;
            return false;
        }
        std::size_t got = 0;
        while (got < size_) {
            // One call may give fewer bytes than asked, so got moves both the target and the file
            // offset on.
            ssize_t n = pread(fd_, copy_.data() + got, size_ - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                if (n == 0) {
                    errno = EIO; // shorter than it was
                }
                return false;
            }
            got += static_cast<std::size_t>(n);
        }
        bytes_ = copy_.data();
        return true;
    }
    void unmap() {
        // bytes_ may point into copy_ instead, which must not go to munmap(). Clearing both fields
        // lets the destructor call this again after CLOSE.
        if (mapped_) {
            munmap(const_cast<unsigned char*>(bytes_), size_);
        }
        mapped_ = false;
        bytes_ = nullptr;
        copy_.clear();
    }

    zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            if (!map()) {
                return fail(ZIP_ER_READ, errno);
            }
            reported_ = 0;
            deflater_ = std::make_unique<PieceDeflater>(
                bytes_, size_, usableCores(), [this](std::size_t inputDone) {
                    // inputDone is a running total, while the report adds up steps: 9 MiB in 4 MiB
                    // pieces arrives as 4, 8, 9 and is passed on as 4, 4, 1.
                    progress_.deflated(inputDone - reported_);
                    reported_ = inputDone;
                });
            return 0;
        case ZIP_SOURCE_READ: {
            ssize_t n = deflater_ ? deflater_->read(data, len) : -1;
            if (n < 0) {
                return fail(ZIP_ER_MEMORY, 0);
            }
            if (n == 0 && deflater_->finished()) {
                crc_ = deflater_->crc();
                crcKnown_ = true;
            }
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            deflater_.reset();
            unmap();
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &error_);
            if (!st) {
                return -1;
            }
            zip_stat_init(st);
            // The size is that of the file before deflating, though READ gives deflated bytes;
            // comp_method tells libzip so.
            st->size = size_;
            st->mtime = mtime_;
            st->comp_method = ZIP_CM_DEFLATE;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME | ZIP_STAT_COMP_METHOD;
            if (crcKnown_) {
                st->crc = crc_;
                st->valid |= ZIP_STAT_CRC;
            }
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error_, data, len);
        case ZIP_SOURCE_SUPPORTS:
            // No seek command is listed, so libzip can read this source only from front to back.
            // The -1 ends the argument list.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                  ZIP_SOURCE_SUPPORTS, -1);
        default:
            return fail(ZIP_ER_OPNOTSUPP, 0);
        }
    }

    int fd_;
    std::size_t size_;
    time_t mtime_;
    ProgressReport& progress_;
    zip_error_t error_;
    const unsigned char* bytes_ = nullptr;
    bool mapped_ = false;
    std::vector<unsigned char> copy_;
    std::unique_ptr<PieceDeflater> deflater_;
    std::size_t reported_ = 0;
    std::uint32_t crc_ = 0;
    bool crcKnown_ = false;
};

} // namespace

// Takes over fd: it is closed here when fstat() fails, and otherwise by the source's destructor.
// progress is held by reference and must outlive the source.
zip_source_t* deflatedSource(zip_t* za, int fd, ProgressReport& progress) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return nullptr;
    }
    auto* source = new DeflatedSource(fd, st, progress);
    zip_source_t* src = zip_source_function(za, DeflatedSource::callback, source);
    // Without a libzip source no FREE call will come, so the object is deleted here, which closes
    // fd as well.
    if (!src) {
        delete source;
    }
    return src;
}

} // namespace archiver
