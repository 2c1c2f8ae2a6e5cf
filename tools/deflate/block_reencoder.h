// A file's new deflate stream made from its earlier one, for data of the same length that
// changed in places (a mail packet's MESSAGES.DAT after reading: the status byte of each
// message whose read mark changed, all through the file).
//
// The earlier stream is decoded into its literals and matches, and each is checked against
// the new data: a literal that now stands for another byte becomes that byte, and a match
// whose copy no longer gives the new bytes is cut into the matches that still hold and
// literals for the rest. Every block is then written again with Huffman codes made for
// its symbols (stored blocks stay stored, with the new bytes). No match is searched for,
// so this takes about as long as inflating, and the stream stays as small as the
// earlier deflater made it. The new stream is inflated and compared with the data before
// a byte of it is handed out; any doubt gives none, and the caller deflates the file whole.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace archiver {

// The earlier stream's bytes in order, from its start.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to len bytes; 0 at the end, -1 when it cannot be read.
    virtual ssize_t read(void* out, std::size_t len) = 0;
};
// Opens the earlier stream from its start; null when it cannot be.
using OpenByteSource = std::function<std::unique_ptr<ByteSource>()>;

class BlockReencoder {
public:
    // Null when the earlier stream cannot serve: unreadable, longer than mostEarlierBytes,
    // or no whole deflate stream of exactly `size` bytes of data. data stays valid and
    // unchanged while the result lives. onProgress, when given, is called with a growing
    // count of the data's bytes (up to size) as the work goes on.
    static std::unique_ptr<BlockReencoder>
    make(const unsigned char* data, std::size_t size, const OpenByteSource& earlier,
         std::size_t mostEarlierBytes, const std::function<void(std::size_t)>& onProgress = {});

    // Starts the stream over, for a reader that opens it again.
    void restart() { at_ = 0; }
    // Copies up to len bytes of the new stream into out; 0 at its end.
    ssize_t read(void* out, std::size_t len);
    std::uint32_t crc() const { return crc_; }
    bool finished() const { return at_ == stream_.size(); }
    // The literals and matches that had to change.
    std::size_t patched() const { return patched_; }

private:
    BlockReencoder() = default;

    std::vector<unsigned char> stream_;
    std::size_t at_ = 0;
    std::uint32_t crc_ = 0;
    std::size_t patched_ = 0;
};

} // namespace archiver
