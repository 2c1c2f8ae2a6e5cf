/*
 * Walks the reply file in memory from header to header, gathers the blocks that stay in one
 * string, and swaps that string in for the old file by way of a work copy. The swap depends on its
 * order: write, sync and close the copy, rename it, then sync the directory. The marker file for
 * the read marks is written separately and takes no part in this.
 */
#include "packet/closing.h"

#include "common/files.h"
#include "common/qwk.h"

#include <algorithm>

namespace packet {

Compaction compactReplies(const std::string& replyPath, const std::string& workCopyPath) {
    Compaction result;
    if (!files::exists(replyPath)) {
        return result;
    }
    result.present = true;
    const std::string bytes = files::readAll(replyPath);
    constexpr std::size_t kBlock = qwk::BlockSize;
    const std::size_t blocks = bytes.size() / kBlock;
    if (blocks == 0) {
        return result;
    }
    std::string copy = bytes.substr(0, kBlock);
    std::size_t read = 1; // from 0: the block after the reply header block
    while (read < blocks) {
        qwk::Header h = qwk::headerFromBytes(std::string_view(bytes).substr(read * kBlock, kBlock));
        // At least 1, or a count of 0 would leave `read` standing on the same header for ever.
        std::size_t count = static_cast<std::size_t>(std::max<std::int64_t>(h.blockCount(), 1));
        // With 7 blocks in the file and a header at block 5 that claims 4, the 2 that are left are
        // taken.
        count = std::min(count, blocks - read);
        if (h.isDeletedReply()) {
            ++result.dropped;
        } else {
            copy.append(bytes, read * kBlock, count * kBlock);
            ++result.kept;
        }
        read += count;
    }
    try {
        // On the disk before it replaces the reply file: a crash then leaves one of the
        // two whole.
        files::File f(workCopyPath, files::Mode::Write);
        f.write(copy);
        f.sync();
        f.close();
    } catch (const IoError&) {
        try {
            files::remove(workCopyPath);
        } catch (const IoError&) {
            // Never made, or gone already.
        }
        throw;
    }
    files::replace(workCopyPath, replyPath);
    // The rename is a change to the directory, which needs a sync of its own to survive a crash.
    files::syncDirectory(files::splitPath(files::resolve(replyPath)).dir);
    return result;
}

Compaction compactReplyFile(const std::string& workDir, const std::string& bbsId) {
    return compactReplies(workDir + bbsId + ".MSG", workDir + bbsId + ".TMP");
}

void writeReadMarker(const std::string& workDir) {
    const std::string path = workDir + std::string(qwk::ReadMarkerName);
    if (files::exists(path)) {
        return;
    }
    files::writeWhole(path, std::string(qwk::ReadMarkerLine) + "\r\n");
}

} // namespace packet
