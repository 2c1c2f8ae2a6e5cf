// The work directory between packets. It holds the unpacked packet while it is open,
// and nothing of it afterwards, with one exception: a reply file that never reached the
// reply directory (packing failed, the copy failed or was declined, the program was
// killed) stays until its own board's packet is closed and it is packed. Every emptying
// goes through emptyWorkDir, which keeps such files; only the closing that has just packed
// or copied a reply file names it to be deleted.
//
// Files of the user's own that the work directory held before the packet was opened are
// none of the packet's: emptying removes only what the packet and the program put there.
// What those are is known by the files' identities while the packet is open, and by a
// hidden list of them written at the opening, which a killed run leaves for the next.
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

// The hidden list of the files the packet and the program put into WorkDir, names
// separated by NUL bytes: written while a packet is open, removed by the emptying that
// leaves nothing of the packet.
inline constexpr std::string_view OwnFilesName = ".tallpost.files";

// The files of workDir that are not the program's: every listed file but the reply files,
// the files the program makes there (the editor's file, the print file, READ.TP, a reply
// file's work copy) and those that the list of own files names. Throws IoError when the
// directory cannot be listed.
std::vector<OtherFile> otherFiles(const std::string& workDir);

// Writes the list of own files: every listed file of workDir but the others, and the
// names in `also` (files the program may still make there). Throws IoError.
void recordOwnFiles(const std::string& workDir, const std::vector<OtherFile>& others,
                    const std::vector<std::string>& also = {});

// Deletes the files of workDir that match the pattern list, except the others. Throws
// IoError.
void deleteOwnMatching(const std::string& workDir, const std::string& patternList,
                       const std::vector<OtherFile>& others);

// Gives each of the others a second, hidden name beside it (a hard link), so that a member
// of the packet unpacked in its place does not take it: the emptying puts it back. Where
// the file system has no links, nothing is done.
void keepOthersAside(const std::string& workDir, const std::vector<OtherFile>& others);

// What an emptying may take beyond the packet's files.
struct ReplyFileFate {
    std::string packed; // the reply file just packed or copied: it may go
    std::string kept;   // the open packet's reply file that did not get out: it stays
};

// Deletes the files of workDir: every listed file but the reply files (fate.packed
// excepted, fate.kept included) and the others, and those of hiddenOfPacket that are
// there, and, when all of that went, the list of own files. One of the others that a
// member replaced comes back from its second name. Returns the reply files kept.
// Throws IoError (the first file that could not be deleted; the others are still tried).
std::vector<std::string> emptyWorkDir(const std::string& workDir, const ReplyFileFate& fate,
                                      const std::vector<std::string>& hiddenOfPacket,
                                      const std::vector<OtherFile>& others);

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
