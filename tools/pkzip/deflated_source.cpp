/*
 * Feeds libzip a file's data as a raw deflate stream through a source callback. OPEN maps the file
 * and picks a BlockReencoder, which draws on an earlier member's bytes, or else a PieceDeflater;
 * READ passes on the chosen one's output, and the read that finds it finished records the CRC for
 * a later STAT. Both report their input to the caller's ProgressReport, whose total grows as each
 * source is built, so build the sources before the first one is read. FREE deletes the object,
 * which closes the descriptor.
 */
#include "tools/pkzip/deflated_source.h"

#include "tools/deflate/block_reencoder.h"
#include "tools/deflate/deflate_pieces.h"
#include "tools/zip/file_io.h"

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

void ProgressReport::deflated(std::uint64_t bytes) {
    done_ += bytes;
    if (fd_ < 0) {
        return;
    }
    // Rounds down and is capped by min(), because a source opened twice may count its bytes twice.
    // With a total of 1000, 259 bytes give 25 and 260 give 26, and only the second step writes a
    // new line. last_ starts at -1, so 0 can be written too.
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

// Below this a file is deflated whole: reading the earlier member through would save little.
constexpr std::size_t kReencodeFrom = std::size_t{1} << 20;

// An earlier member's deflated bytes, read from the archive as it stands.
class MemberBytes : public ByteSource {
public:
    MemberBytes(std::shared_ptr<zip_t> archive, zip_file_t* file)
        : archive_(std::move(archive)), file_(file) {}
    // The member file is closed here, before archive_ lets go of what may be the last reference to
    // the archive it belongs to.
    ~MemberBytes() override { zip_fclose(file_); }
    MemberBytes(const MemberBytes&) = delete;
    MemberBytes& operator=(const MemberBytes&) = delete;
    ssize_t read(void* out, std::size_t len) override {
        zip_int64_t n = zip_fread(file_, out, len);
        return n < 0 ? -1 : static_cast<ssize_t>(n);
    }

private:
    std::shared_ptr<zip_t> archive_;
    zip_file_t* file_;
};

// Opens the earlier member's deflated bytes from its start, once it is known to be a
// deflated member of the length expected; null otherwise.
OpenByteSource earlierBytes(const EarlierMember& earlier) {
    int error = 0;
    zip_t* za = zip_open(earlier.archive.c_str(), ZIP_RDONLY, &error);
    if (!za) {
        return {};
    }
    // A read-only handle separate from the one being updated, shared by the returned function and
    // the readers it makes; zip_discard closes it without writing.
    std::shared_ptr<zip_t> archive(za, zip_discard);
    zip_stat_t st;
    zip_stat_init(&st);
    constexpr zip_uint64_t needed =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    // The size is compared again because this is a fresh opening of the path. An encrypted or
    // stored member is no use, as its raw bytes are not a plain deflate stream.
    if (zip_stat_index(za, earlier.index, 0, &st) != 0 || (st.valid & needed) != needed ||
        st.comp_method != ZIP_CM_DEFLATE || st.encryption_method != ZIP_EM_NONE ||
        st.size != earlier.size) {
        return {};
    }
    zip_uint64_t index = earlier.index;
    return [archive, index]() -> std::unique_ptr<ByteSource> {
        // ZIP_FL_COMPRESSED yields the bytes as stored, and every call begins again at the first
        // one.
        zip_file_t* file = zip_fopen_index(archive.get(), index, ZIP_FL_COMPRESSED);
        if (!file) {
            return nullptr;
        }
        return std::make_unique<MemberBytes>(archive, file);
    };
}

// A file's bytes handed to libzip already deflated, so that libzip only copies them.
class DeflatedSource {
public:
    DeflatedSource(int fd, const struct stat& st, ProgressReport& progress,
                   const EarlierMember* earlier)
        : fd_(fd), size_(static_cast<std::size_t>(st.st_size)), mtime_(st.st_mtime),
          progress_(progress) {
        if (earlier) {
            // Copied, since the caller's struct need not live as long as this source.
            earlier_ = *earlier;
            hasEarlier_ = true;
        }
        zip_error_init(&error_);
        progress_.expect(size_);
    }
    ~DeflatedSource() {
        // Both were given a pointer into bytes_, so they go before the memory does.
        deflater_.reset();
        reencoder_.reset();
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
    bool map() {
        // mmap refuses a length of zero, so an empty file succeeds with bytes_ left null. A file
        // already mapped or copied is not loaded twice.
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
            // pread leaves the descriptor's offset alone, so a second attempt would again start at
            // byte 0.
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
            // CLOSE keeps the reencoder, so a later OPEN restarts it instead of building another.
            // reported_ is left as it was, and its bytes are not counted again.
            if (reencoder_) {
                reencoder_->restart();
                return 0;
            }
            reported_ = 0;
            // Only a file of exactly the earlier member's length qualifies, and only from 1048576
            // bytes up; one of 1048575 goes to the PieceDeflater. That is also the fallback when
            // make returns null.
            if (hasEarlier_ && size_ >= kReencodeFrom && earlier_.size == size_) {
                reencoder_ =
                    BlockReencoder::make(bytes_, size_, earlierBytes(earlier_), mostEarlierBytes(),
                                         [this](std::size_t done) { report(done); });
                hasEarlier_ = false; // tried once
            }
            if (!reencoder_) {
                deflater_ = std::make_unique<PieceDeflater>(
                    bytes_, size_, usableCores(), [this](std::size_t done) { report(done); });
            }
            return 0;
        case ZIP_SOURCE_READ: {
            ssize_t n = reencoder_  ? reencoder_->read(data, len)
                        : deflater_ ? deflater_->read(data, len)
                                    : -1;
            if (n < 0) {
                return fail(ZIP_ER_MEMORY, 0);
            }
            // Zero bytes alone do not prove the end, hence the finished() check. A zero here means
            // that one of the two objects exists, so the deflater_ branch cannot meet a null
            // pointer. The last report covers whatever input was not yet counted.
            if (n == 0 && (reencoder_ ? reencoder_->finished() : deflater_->finished())) {
                crc_ = reencoder_ ? reencoder_->crc() : deflater_->crc();
                crcKnown_ = true;
                report(size_);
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
            st->size = size_;
            st->mtime = mtime_;
            st->comp_method = ZIP_CM_DEFLATE;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME | ZIP_STAT_COMP_METHOD;
            // The CRC comes out of the deflating itself, so a STAT before the last read has to
            // leave it out rather than give a false 0.
            if (crcKnown_) {
                st->crc = crc_;
                st->valid |= ZIP_STAT_CRC;
            }
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, len);
        case ZIP_SOURCE_SUPPORTS:
            // Seeking is not offered, so libzip has to read this source from front to back. The
            // list ends at -1.
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
        default: return fail(ZIP_ER_OPNOTSUPP, 0);
        }
    }

    void report(std::size_t inputDone) {
        // The engines give a running total while ProgressReport wants increments: 100 and then 250
        // adds 100 and then 150. A figure that has not grown is ignored, which keeps the unsigned
        // subtraction from wrapping.
        if (inputDone > reported_) {
            progress_.deflated(inputDone - reported_);
            reported_ = inputDone;
        }
    }
    // The earlier member's deflated bytes and the new ones are held in memory together.
    static std::size_t mostEarlierBytes() {
        // At most 512 MiB, or a sixteenth of physical memory if that is less: 4 GiB of memory
        // gives 256 MiB, 16 GiB stays at 512. If sysconf cannot tell, the fixed limit stands.
        std::size_t most = std::size_t{512} << 20;
        long pages = sysconf(_SC_PHYS_PAGES);
        long pageSize = sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0) {
            most = std::min(most, static_cast<std::size_t>(pages) *
                                      static_cast<std::size_t>(pageSize) / 16);
        }
        return most;
    }

    int fd_;
    std::size_t size_;
    time_t mtime_;
    EarlierMember earlier_;
    bool hasEarlier_ = false;
    std::unique_ptr<BlockReencoder> reencoder_;
    ProgressReport& progress_;
    zip_error_t error_;
    // Points into the mapping when mapped_ is set, else into copy_; null while closed and for an
    // empty file.
    const unsigned char* bytes_ = nullptr;
    bool mapped_ = false;
    std::vector<unsigned char> copy_;
    std::unique_ptr<PieceDeflater> deflater_;
    std::size_t reported_ = 0;
    std::uint32_t crc_ = 0;
    bool crcKnown_ = false;
};

} // namespace

zip_source_t* deflatedSource(zip_t* za, int fd, ProgressReport& progress,
                             const EarlierMember* earlier) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return nullptr;
    }
    auto* source = new DeflatedSource(fd, st, progress, earlier);
    zip_source_t* src = zip_source_function(za, DeflatedSource::callback, source);
    if (!src) {
        // Without a source libzip will never send FREE, so the object is deleted here, and its
        // destructor closes fd.
        delete source;
    }
    return src;
}

} // namespace archiver
