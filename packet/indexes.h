// The index files of a packet: reading them, walking MESSAGES.DAT header by header, and
// making the index files a packet came without.
#pragma once

#include "common/qwk.h"
#include "packet/control_dat.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace files {
class File;
}

namespace packet {

// Every whole record of an index file. Throws IoError.
std::vector<qwk::IndexRecord> readIndexFile(const std::string& path);

// Walks the messages of MESSAGES.DAT from block 2, one header after the other, and
// calls visit with each header's block and the header. It stops at the end of the
// file, or at a header whose block count is below 1 or runs past the end; it returns
// false in those two cases. Throws IoError when a read fails.
bool walkMessages(files::File& messages,
                  const std::function<void(std::int32_t block, const qwk::Header&)>& visit);

struct IndexBuild {
    std::vector<std::string> written; // the index files made, by name, in the order made
    std::int64_t messages = 0;        // headers walked, vote records left out
    std::int64_t votes = 0;           // vote records passed over
    bool stoppedEarly = false;        // the walk ended at a broken header
};

// Many packets come without index files for some conferences, or without any, and
// often without PERSONAL.NDX. This makes them from MESSAGES.DAT, right after
// unpacking: for each conference of CONTROL.DAT that has messages but no index file,
// its index file (vote records left out); and PERSONAL.NDX, when it is missing and
// messages addressed to the user exist (the To field, blanks at both ends removed,
// equal to the user's name without regard to letter case), in every conference.
// Index files the packet carries are left as they came. Each file is written under a
// passing name and renamed when whole, so a failure never leaves half an index.
// Throws IoError; after a failure, calling it again makes the files still missing.
IndexBuild buildMissingIndexes(const std::string& workDir, const ControlDat& control);
// The same with the packet's own CONTROL.DAT (as far as it can be read); nothing is
// made when the packet has no CONTROL.DAT or no MESSAGES.DAT.
IndexBuild buildMissingIndexes(const std::string& workDir);

} // namespace packet
