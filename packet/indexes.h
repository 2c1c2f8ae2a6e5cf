// The index files of a packet: reading them, walking MESSAGES.DAT header by header, and
// making the index files a packet came without.
#pragma once

#include "common/qwk.h"
#include "packet/control_dat.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files {
class File;
}

namespace packet {

class DirectoryNames;

// The index files this program builds are its own kind, never NNN.NDX: the name of the
// index they stand for with ".TPX" in place of ".NDX" (001.TPX, PERSONAL.TPX), and the
// same 5-byte records with the block as a 32-bit little-endian number in place of the
// MBF single, which holds block numbers exactly only up to 2^24 (a MESSAGES.DAT of
// 2 GiB). An index file the packet carries always comes first.
std::string builtIndexName(std::string_view indexName);
bool isBuiltIndexName(std::string_view name);
std::string builtIndexBytes(const std::vector<qwk::IndexRecord>& records);
std::vector<qwk::IndexRecord> parseBuiltIndex(std::string_view bytes);

// The file in workDir that holds the index named indexName ("001.NDX" or "PERSONAL.NDX",
// any letter case): the packet's own, else the one built for it; none when neither is.
std::optional<std::string> findIndexFile(const DirectoryNames& names, std::string_view indexName);
std::optional<std::string> findIndexFile(const std::string& workDir, std::string_view indexName);

// Every whole record of an index file, of either kind (told by the name). Throws IoError.
std::vector<qwk::IndexRecord> readIndexFile(const std::string& path);

// A record names a message when its block is a whole block of MESSAGES.DAT (of
// messagesSize bytes) after block 1, the packet's own. Any other record (block 0 or
// below, block 1, past the end: an empty packet's index often points at messages its
// MESSAGES.DAT does not hold) names no message and is left out of counts and lists.
bool namesMessage(const qwk::IndexRecord& record, std::int64_t messagesSize);

struct IndexedMessages {
    std::vector<qwk::IndexRecord> records; // the records that name a message, in index order
    std::int64_t leftOut = 0;              // the others
};
IndexedMessages indexedMessages(const std::vector<qwk::IndexRecord>& records,
                                std::int64_t messagesSize);

// What a walk of MESSAGES.DAT met besides messages.
struct WalkDamage {
    std::int64_t headers = 0;    // damaged headers passed over
    std::int64_t firstBlock = 0; // the block of the first of them, 0 when none
};

// Walks the messages of MESSAGES.DAT from block 2, one header after the other, and
// calls visit with each header's block and the header. A header whose block count is
// below 1 or runs past the end is damaged: it is passed over, and the walk goes on at
// the next block that reads as a message header (readsAsHeader), so that one bad count
// hides no other message. Throws IoError when a read fails.
WalkDamage walkMessages(files::File& messages,
                        const std::function<void(std::int32_t block, const qwk::Header&)>& visit);

// What a header block holds that a text block hardly does: a known status byte, the
// active flag 225 or 226, digits in the number field, an MM-DD-YY date and a block count
// of 1 or more that stays inside the file of `blocks` whole blocks.
bool readsAsHeader(const qwk::Header& header, std::int64_t block, std::int64_t blocks);

struct IndexBuild {
    std::vector<std::string> written; // the index files made, by name, in the order made
    std::int64_t messages = 0;        // headers walked, vote records left out
    std::int64_t votes = 0;           // vote records passed over
    WalkDamage damage;                // damaged headers the walk passed over
};

// Many packets come without index files for some conferences, or without any, and
// often without PERSONAL.NDX. This makes them from MESSAGES.DAT, right after
// unpacking, as built index files (builtIndexName): for each conference of CONTROL.DAT
// that has messages but no index file, its index (vote records left out); and the
// personal index, when PERSONAL.NDX is missing and messages addressed to the user exist
// (the To field, blanks at both ends removed, equal to the user's name without regard
// to letter case), in every conference. Index files the packet carries are left as they
// came; built ones left from before are made anew or removed. Each file is written under
// a passing name and renamed when whole, so a failure never leaves half an index.
// Throws IoError; after a failure, calling it again makes them all again.
IndexBuild buildMissingIndexes(const std::string& workDir, const ControlDat& control);
// The same with the packet's own CONTROL.DAT (as far as it can be read); nothing is
// made when the packet has no CONTROL.DAT or no MESSAGES.DAT.
IndexBuild buildMissingIndexes(const std::string& workDir);

} // namespace packet
