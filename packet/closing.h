// What packet closing does to the files of the work directory: the reply file loses
// the replies the user deleted, and the read marks get their marker file. Closing runs
// the compaction as one step of its own guard, so that Yes repeats it whole:
//
//     CompactionGuard guard(state.errors());
//     guard.run([&] { guard.step([&] { packet::compactReplyFile(workDir, state.BbsId); }); });
#pragma once

#include <cstdint>
#include <string>

namespace packet {

struct Compaction {
    bool present = false;  // the reply file was there
    std::int64_t kept = 0; // replies kept, in their order
    std::int64_t dropped = 0;
};

// Drops the deleted replies (To "***DELETED***") from the reply file at replyPath. The
// replies kept, with all their blocks, and block 1 are written to the work copy at
// workCopyPath, which is then renamed over the reply file: a failure on the way leaves
// the old reply file whole. A header's block count below 1 counts as 1, and one that
// runs past the end takes the blocks that are there; bytes after the last whole block
// are dropped. A file without a whole block is left as it is. Throws IoError.
Compaction compactReplies(const std::string& replyPath, const std::string& workCopyPath);
// The reply file of the open packet: workDir BbsId ".MSG", through workDir BbsId ".TMP".
Compaction compactReplyFile(const std::string& workDir, const std::string& bbsId);

// A reply packet made anew, holding exactly what is packed into it now. pkzip adds to an
// archive that is there, and nothing it held before may go out again (a HEADERS.DAT
// written for another reply file would readdress these replies), so pkzip makes the new
// archive under a temporary name of its own beside the reply packet, which is renamed
// over replyDir bbsId ".REP" only once pkzip has written it whole. What is left of it
// goes with this object; what a killed run left goes with the next start's temporaries.
class NewReplyPacket {
public:
    NewReplyPacket(const std::string& replyDir, const std::string& bbsId);
    ~NewReplyPacket();
    NewReplyPacket(const NewReplyPacket&) = delete;
    NewReplyPacket& operator=(const NewReplyPacket&) = delete;

    // Where pkzip is to make the archive: a name that nothing is under.
    const std::string& archive() const { return archive_; }
    // Puts the archive pkzip made in the place of the reply packet (in the spelling the
    // directory has, with the permission bits of the one it replaces). False, with the
    // reply packet left as it was, when pkzip made no archive, when the reply packet there
    // is read-only or no file, or when the rename fails.
    bool replaceReplyPacket();

private:
    std::string replyPacket_;
    std::string archive_;
};

// Makes READ.TP in workDir ("File has been read before" and CR LF) unless it is there.
// Throws IoError.
void writeReadMarker(const std::string& workDir);

} // namespace packet
