// An index file: every record read, written back and read again, and each block number
// read from a MESSAGES.DAT of a size taken from the input (a sparse file, so that a large
// one costs nothing).
#include "fuzz_support.h"

#include "common/errors.h"
#include "common/file_layer.h"
#include "common/qwk.h"

#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    // Three bytes keep the size below 2^24, and everything after them is the index.
    const std::int64_t messagesSize = in.number(3);
    const std::string bytes = in.rest();
    const auto records = qwk::parseIndex(bytes);
    auto& scratch = fuzz::Scratch::get();
    scratch.reset();
    const std::string path = scratch.root() + "MESSAGES.DAT";
    // resize_file() needs an existing file, and reset() has just removed the one of the previous
    // input.
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(messagesSize));
    files::File messages(path, files::Mode::Read);
    // A remainder is dropped: 12 bytes hold two records of 5 bytes, and the last 2 bytes give
    // none.
    fuzz::require(records.size() == bytes.size() / qwk::IndexRecordSize,
                  "every whole record is read, and only those");
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        // The cast keeps a byte above 127 from comparing as a negative char.
        fuzz::require(r.conference == static_cast<std::uint8_t>(bytes[i * 5 + 4]),
                      "the conference byte is taken as it stands");
        int fault = 0;
        try {
            qwk::readHeader(messages, r.block);
        } catch (const IoError& failure) {
            fault = failure.code();
        }
        // Blocks count from 1, so block n ends at n * 128: in a file of 300 bytes block 2 ends at
        // 256 and fits, block 3 would need 384. Widening to 64 bits first keeps a large block
        // number from overflowing the product.
        bool fits = r.block >= 1 && static_cast<std::int64_t>(r.block) * 128 <= messagesSize;
        fuzz::require((fault == 0) == fits,
                      "a block is good exactly when its whole header lies in the file");
        fuzz::require(fault == 0 || fault == (r.block < 1 ? 63 : errors::InputPastEnd),
                      "63 below block 1, 62 past the last whole block");
    }
    const auto again = qwk::parseIndex(qwk::indexBytes(records));
    fuzz::require(again.size() == records.size(), "written records read back as many");
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Negative numbers and those from 2^24 up are held only to the record count above.
        if (records[i].block >= 0 && records[i].block < (1 << 24)) {
            fuzz::require(again[i] == records[i], "a block number below 2^24 reads back exactly");
        }
    }
    return 0;
}
