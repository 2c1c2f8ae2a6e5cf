#include "packet/closing.h"

#include "common/file_layer.h"
#include "common/qwk.h"
#include "packet/work_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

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

NewReplyPacket::NewReplyPacket(const std::string& replyDir, const std::string& bbsId)
    : replyPacket_(files::resolve(replyDir + bbsId + ".REP")) {
    // One left under this name by a killed run that had our process id is not taken up.
    struct stat st {};
    do {
        archive_ = files::temporaryPath(replyDir, bbsId + ".REP");
    } while (::lstat(archive_.c_str(), &st) == 0);
}

NewReplyPacket::~NewReplyPacket() {
    struct stat st {};
    if (::lstat(archive_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        ::unlink(archive_.c_str());
    }
    removeStaleArchiverTemporaries(archive_);
}

bool NewReplyPacket::replaceReplyPacket() {
    struct stat made {};
    if (::lstat(archive_.c_str(), &made) != 0 || !S_ISREG(made.st_mode)) {
        return false;
    }
    struct stat old {};
    if (::stat(replyPacket_.c_str(), &old) == 0) {
        // A reply packet the user made read-only is not replaced, as pkzip would not add
        // to it; the permission bits say read-only even to root.
        if (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0 ||
            ::access(replyPacket_.c_str(), W_OK) != 0) {
            return false;
        }
        ::chmod(archive_.c_str(), old.st_mode & 07777);
    } else if (errno != ENOENT) {
        return false;
    }
    if (std::rename(archive_.c_str(), replyPacket_.c_str()) != 0) {
        return false;
    }
    files::syncDirectory(files::splitPath(replyPacket_).dir);
    return true;
}

void writeReadMarker(const std::string& workDir) {
    const std::string path = workDir + std::string(qwk::ReadMarkerName);
    if (files::exists(path)) {
        return;
    }
    files::writeWhole(path, std::string(qwk::ReadMarkerLine) + "\r\n");
}

} // namespace packet
