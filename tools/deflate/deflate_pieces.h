// One member's data deflated with libdeflate, on every core for a large member.
//
// A member larger than one piece is cut into pieces that are deflated at the same time,
// each on its own. Every piece but the last is made to end on a byte boundary without
// ending the stream: its final-block bit is cleared and an empty stored block follows it
// (what zlib's sync flush writes). The pieces joined in order are one deflate stream that
// any inflater reads. A piece starts without the previous piece's last 32 KB to refer
// back to, which costs a few hundred bytes a piece.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct libdeflate_compressor;

namespace archiver {

// libdeflate's level 7: the first level whose output stays within a fraction of a per
// cent of zlib's best on mail packets; level 6 is a few per cent larger on some.
constexpr int kDeflateLevel = 7;
constexpr std::size_t kDeflatePieceSize = std::size_t{4} << 20;

// The processors this run may use.
unsigned usableCores();

// Makes a piece's raw deflate stream (out[0..size)) end on a byte boundary without ending
// the stream, so another stream can follow it: clears the final block's bit and appends
// an empty stored block. False when the bytes are no whole deflate stream.
bool continueAfter(std::vector<unsigned char>& out);

class PieceDeflater {
public:
    // data stays valid and unchanged while this lives. threads 0 or 1 deflates on the
    // calling thread, a piece at a time as it is read. onPiece, when given, is called on
    // the reading thread with the count of input bytes whose output has been read.
    PieceDeflater(const unsigned char* data, std::size_t size, unsigned threads,
                  std::function<void(std::size_t inputDone)> onPiece = {},
                  std::size_t pieceSize = kDeflatePieceSize);
    ~PieceDeflater();
    PieceDeflater(const PieceDeflater&) = delete;
    PieceDeflater& operator=(const PieceDeflater&) = delete;

    // Copies up to len bytes of the joined stream into out; 0 at its end, -1 when a piece
    // could not be made (out of memory).
    ssize_t read(void* out, std::size_t len);
    // The CRC-32 of the data, known once read() has returned 0.
    std::uint32_t crc() const { return crc_; }
    bool finished() const { return finished_; }

private:
    struct Piece {
        std::vector<unsigned char> out;
        std::uint32_t crc = 0;
        bool done = false;
        bool failed = false;
    };
    void work();
    void deflatePiece(std::size_t index, libdeflate_compressor* compressor);

    const unsigned char* data_;
    std::size_t size_;
    std::size_t pieceSize_;
    std::function<void(std::size_t)> onPiece_;
    std::vector<Piece> pieces_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;    // the next piece a worker takes
    std::size_t serving_ = 0; // the piece read() is copying out
    std::size_t servedBytes_ = 0;
    std::size_t window_ = 0; // pieces made ahead of the reader at most
    bool stop_ = false;
    std::uint32_t crc_ = 0;
    bool finished_ = false;
};

} // namespace archiver
