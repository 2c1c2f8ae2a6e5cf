/*
 * Cuts a run of data into pieces, deflates them on worker threads or on the reader's own, and
 * hands out the joined output in order. Workers take piece numbers from next_ and store results in
 * pieces_ under mutex_, while read() waits for the piece at serving_, copies it out, frees it and
 * moves on. changed_ wakes the reader when a piece is done, and the workers when the reader's
 * progress lets them go further ahead.
 */
#include "tools/deflate/deflate_pieces.h"

#include <libdeflate.h>
#include <zlib.h>

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace archiver {

// The affinity mask comes first: a process held to 2 of 16 processors gets 2 here, not 16.
// hardware_concurrency() may give 0, so the result is raised to 1.
unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) {
            return static_cast<unsigned>(n);
        }
    }
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

bool continueAfter(std::vector<unsigned char>& out) {
    // zlib stops at every block boundary under Z_BLOCK; the last boundary seen before the
    // stream's end is where the final block's header starts.
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        return false;
    }
    unsigned char sink[1 << 15];
    z.next_in = out.data();
    z.avail_in = static_cast<uInt>(out.size());
    std::size_t headerBit = 0; // from the start of the stream
    int unusedBits = -1;       // of the last byte, after the final block's end
    bool ended = false;
    for (;;) {
        z.next_out = sink;
        z.avail_out = sizeof sink;
        int rc = inflate(&z, Z_BLOCK);
        if (rc == Z_STREAM_END) {
            ended = true;
            break;
        }
        if (rc != Z_OK || (z.avail_in == 0 && z.avail_out != 0 && !(z.data_type & 128))) {
            break;
        }
        if (z.data_type & 128) {
            std::size_t used = static_cast<std::size_t>(z.next_in - out.data());
            if (z.data_type & 64) {
                unusedBits = z.data_type & 7; // the stream's end drops them
            } else {
                // The low three bits of data_type count the bits of the last byte taken that are
                // still unused. With 10 bytes taken and 3 bits unused, the next header starts at
                // bit 77. A raw stream gives no stop before its first block, so the starting value
                // 0 serves when that block is also the final one.
                headerBit = used * 8 - static_cast<std::size_t>(z.data_type & 7);
            }
        }
    }
    std::size_t used = static_cast<std::size_t>(z.next_in - out.data());
    inflateEnd(&z);
    if (!ended || used != out.size() || used == 0 || unusedBits < 0) {
        return false;
    }
    // Deflate fills each byte from its low bit up, and a block header's first bit marks the final
    // block. Bit 77 is bit 5 of byte 9.
    out[headerBit / 8] &= static_cast<unsigned char>(~(1u << (headerBit % 8)));
    // The padding is about to be read as header bits, so it must be zero. With 3 unused bits the
    // mask is 0x1F, which keeps the low five.
    if (unusedBits > 0) {
        out.back() &= static_cast<unsigned char>((1u << (8 - unusedBits)) - 1);
    }
    // The stored block's three header bits are zeros: in the last byte's padding when
    // they fit there, else in a byte of their own. Then LEN 0 and its complement.
    if (unusedBits < 3) {
        out.push_back(0x00);
    }
    for (unsigned char b : {0x00, 0x00, 0xFF, 0xFF}) {
        out.push_back(b);
    }
    return true;
}

PieceDeflater::PieceDeflater(const unsigned char* data, std::size_t size, unsigned threads,
                             std::function<void(std::size_t)> onPiece, std::size_t pieceSize)
    : data_(data), size_(size), pieceSize_(std::max<std::size_t>(pieceSize, 1)),
      onPiece_(std::move(onPiece)) {
    // Empty data still gets one piece, as it too needs a deflate stream; 9 MiB in 4 MiB pieces
    // gives 3. pieces_ has its full size before any thread starts.
    std::size_t count = size == 0 ? 1 : (size + pieceSize_ - 1) / pieceSize_;
    pieces_.resize(count);
    unsigned workers = static_cast<unsigned>(std::min<std::size_t>(threads, count));
    if (workers > 1) {
        window_ = std::size_t{2} * workers;
        try {
            for (unsigned i = 0; i < workers; ++i) {
                workers_.emplace_back([this] { work(); });
            }
        } catch (const std::system_error&) {
            // Fewer threads than asked: those that started do the work, or the reader
            // alone when none did.
        }
    }
}

PieceDeflater::~PieceDeflater() {
    {
        // Set under the mutex, so that a worker between testing its condition and going to sleep
        // cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : workers_) {
        t.join();
    }
}

void PieceDeflater::deflatePiece(std::size_t index, libdeflate_compressor* compressor) {
    std::size_t from = index * pieceSize_;
    std::size_t len = std::min(pieceSize_, size_ - std::min(size_, from));
    Piece result;
    try {
        // The 8 spare bytes leave room for the 5 at most that continueAfter() appends.
        result.out.resize(libdeflate_deflate_compress_bound(compressor, len) + 8);
        std::size_t n = libdeflate_deflate_compress(compressor, data_ + from, len,
                                                    result.out.data(), result.out.size());
        result.out.resize(n);
        result.failed = n == 0 || (index + 1 < pieces_.size() && !continueAfter(result.out));
        result.crc = static_cast<std::uint32_t>(libdeflate_crc32(0, data_ + from, len));
    } catch (const std::bad_alloc&) {
        result.out.clear();
        result.failed = true;
    }
    // Set after a failure too, or read() would wait for this piece forever.
    result.done = true;
    std::lock_guard<std::mutex> lock(mutex_);
    pieces_[index] = std::move(result);
}

void PieceDeflater::work() {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(kDeflateLevel);
    for (;;) {
        std::size_t index;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Keeps finished output from piling up in memory. With 4 workers window_ is 8, so
            // while piece 3 is being read, pieces up to 10 may be taken.
            changed_.wait(lock, [this] {
                return stop_ || next_ >= pieces_.size() || next_ < serving_ + window_;
            });
            if (stop_ || next_ >= pieces_.size()) {
                break;
            }
            index = next_++;
            if (!compressor) {
                pieces_[index].done = pieces_[index].failed = true;
                changed_.notify_all();
                continue;
            }
        }
        deflatePiece(index, compressor);
        changed_.notify_all();
    }
    libdeflate_free_compressor(compressor);
}

ssize_t PieceDeflater::read(void* out, std::size_t len) {
    auto* to = static_cast<unsigned char*>(out);
    std::size_t copied = 0;
    while (copied < len && serving_ < pieces_.size()) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (workers_.empty() && !pieces_[serving_].done) {
            // deflatePiece() locks mutex_ itself, so it must not be held here.
            lock.unlock();
            libdeflate_compressor* compressor = libdeflate_alloc_compressor(kDeflateLevel);
            if (!compressor) {
                return -1;
            }
            deflatePiece(serving_, compressor);
            libdeflate_free_compressor(compressor);
            lock.lock();
        }
        changed_.wait(lock, [this] { return pieces_[serving_].done; });
        Piece& piece = pieces_[serving_];
        if (piece.failed) {
            return -1;
        }
        std::size_t n = std::min(len - copied, piece.out.size() - servedBytes_);
        std::memcpy(to + copied, piece.out.data() + servedBytes_, n);
        copied += n;
        servedBytes_ += n;
        if (servedBytes_ < piece.out.size()) {
            continue;
        }
        // crc32_combine() needs the length of the piece's input, not of its output. For 9 MiB in 4
        // MiB pieces the last one counts 1 MiB.
        std::size_t pieceLen = std::min(pieceSize_, size_ - std::min(size_, serving_ * pieceSize_));
        crc_ = serving_ == 0 ? piece.crc
                             : static_cast<std::uint32_t>(
                                   crc32_combine(crc_, piece.crc, static_cast<z_off_t>(pieceLen)));
        std::vector<unsigned char>().swap(piece.out);
        ++serving_;
        servedBytes_ = 0;
        std::size_t inputDone = std::min(size_, serving_ * pieceSize_);
        lock.unlock();
        changed_.notify_all();
        // Called with the mutex released, so workers go on while the callback runs.
        if (onPiece_) {
            onPiece_(inputDone);
        }
    }
    // This can happen in a call that still returns bytes, the one that copies the last of them;
    // the call after it returns 0.
    if (serving_ >= pieces_.size()) {
        finished_ = true;
    }
    return static_cast<ssize_t>(copied);
}

} // namespace archiver
