// Reading the many headers an index names: MESSAGES.DAT mapped into memory, so that a
// header is a copy from the page cache wherever it lies in the file, and the blocks taken
// in file order. The file lies in the work directory, where nothing but this program
// changes it, and it never shrinks while a mapping of it is in use.
#pragma once

#include "common/file_layer.h"
#include "common/qwk.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace packet {

class HeaderReads {
public:
    // Maps the file `messages` has open, as it is now; without a mapping (an empty file, a
    // failure) every header is read through `messages` instead.
    explicit HeaderReads(files::File& messages);
    ~HeaderReads();
    HeaderReads(const HeaderReads&) = delete;
    HeaderReads& operator=(const HeaderReads&) = delete;

    // The header at block (1-based); throws IoError as qwk::readHeader does.
    qwk::Header read(std::int64_t block);

private:
    files::File& messages_;
    const unsigned char* map_ = nullptr;
    std::size_t size_ = 0;
};

// The positions 0..blocks.size()-1, ordered by block number (equal blocks in index order).
std::vector<std::size_t> fileOrder(const std::vector<std::int64_t>& blocks);

} // namespace packet
