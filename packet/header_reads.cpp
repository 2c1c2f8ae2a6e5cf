/*
 * Serves message headers by block number from a read-only mapping made at construction, and reads
 * through the open file for a block the mapping does not cover. Sorting the wanted blocks
 * beforehand gives positions rather than blocks, so a caller can go through the file in order and
 * still put each result in its own place.
 */
#include "packet/header_reads.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace packet {

HeaderReads::HeaderReads(files::File& messages) : messages_(messages) {
    if (!messages.isOpen()) {
        return;
    }
    int fd = ::open(messages.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        // The mapping stays valid after the descriptor is closed.
        void* p = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) {
            map_ = static_cast<const unsigned char*>(p);
            size_ = static_cast<std::size_t>(st.st_size);
            madvise(p, size_, MADV_WILLNEED);
        }
    }
    ::close(fd);
}

HeaderReads::~HeaderReads() {
    if (map_) {
        munmap(const_cast<unsigned char*>(map_), size_);
    }
}

qwk::Header HeaderReads::read(std::int64_t block) {
    const auto blockSize = static_cast<std::int64_t>(qwk::BlockSize);
    // The division leaves out a partial last block.
    if (map_ && block >= 1 && block <= static_cast<std::int64_t>(size_) / blockSize) {
        qwk::Header h{};
        std::memcpy(&h, map_ + (block - 1) * blockSize, sizeof h);
        return h;
    }
    return qwk::readHeader(messages_, block);
}

std::vector<std::size_t> fileOrder(const std::vector<std::int64_t>& blocks) {
    std::vector<std::size_t> order(blocks.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Blocks {9, 4, 9} give {1, 0, 2}.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return blocks[a] < blocks[b]; });
    return order;
}

} // namespace packet
