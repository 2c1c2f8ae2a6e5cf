// The work directory between packets. It holds the unpacked packet while it is open,
// and nothing of it afterwards, with one exception: a reply file that never reached the
// reply directory (packing failed, the copy failed or was declined, the program was
// killed) stays until its own board's packet is closed and it is packed. Every emptying
// goes through emptyWorkDir, which keeps such files; only the closing that has just packed
// or copied a reply file names it to be deleted.
#pragma once

#include "common/state.h"

#include <optional>
#include <string>
#include <vector>

namespace packet {

// A board-supplied name used as a file name in our directories: only its last path
// component, so that it can never name a file elsewhere.
std::string safeFileName(const std::string& name);

// dir holds name as a reply file: "<id>.MSG" whose first 128-byte block is printable
// text, a board id filled with blanks, that names the file as the reply writer names it.
bool isReplyFile(const std::string& dir, const std::string& name);

// The hidden entries of dir (names starting with "."), which no pattern lists; the
// unpacking's new ones are the packet's and go with it.
std::vector<std::string> hiddenFiles(const std::string& dir);

// What an emptying may take beyond the packet's files.
struct ReplyFileFate {
    std::string packed; // the reply file just packed or copied: it may go
    std::string kept;   // the open packet's reply file that did not get out: it stays
};

// Deletes the files of workDir: every listed file but the reply files (fate.packed
// excepted, fate.kept included), and those of hiddenOfPacket that are there. Returns the
// files kept. Throws IoError (the first file that could not be deleted; the others are
// still tried).
std::vector<std::string> emptyWorkDir(const std::string& workDir, const ReplyFileFate& fate,
                                      const std::vector<std::string>& hiddenOfPacket);

// The device and inode of the regular file that dir holds under name (letter case
// ignored); none when there is no such file.
std::optional<FileIdentity> fileIdentity(const std::string& dir, const std::string& name);

// Renames the reply packet replyDir + name aside, to bbsId "-" N ".REP.BAD" with the
// first N from 1 that names no file there, and returns that name. The packet is never
// renamed over another file. Throws IoError.
std::string setAsideReplyPacket(const std::string& replyDir, const std::string& name,
                                const std::string& bbsId);

// The hidden temporary our pkzip writes a new archive into, beside archivePath, as a
// prefix: ".pkzip-" and the archive's name and "-" (six characters follow).
std::string archiverTemporaryPrefix(const std::string& archiveName);
// Removes what an archiver run that was killed left of its temporary for archivePath.
// Run only when no archiver is running on it (they run one at a time and are waited for).
void removeStaleArchiverTemporaries(const std::string& archivePath);

} // namespace packet
