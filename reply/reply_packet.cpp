/*
 * Chooses what goes into an outgoing reply packet when the mail packet came with a HEADERS.DAT,
 * and turns the HEADERS.DAT of an earlier reply packet back into header lines in the reply file.
 * Packing looks up the Message-IDs of the answered messages, then writes a reply copy and its
 * sections to a scratch directory that lives as long as the object holding the member list.
 * Unpacking must keep two files of the same name apart: the mail packet's can be renamed aside for
 * a scope, or the reply packet's is extracted to a scratch directory. An IoError while packing or
 * folding falls back to the plain reply file.
 */
#include "reply/reply_packet.h"

#include "common/errors.h"
#include "common/file_layer.h"
#include "common/process.h"
#include "message/headers_dat.h"
#include "reply/reply_headers.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

namespace reply {

namespace {

namespace fs = std::filesystem;

// A directory of its own in the system's temporary directory; empty when none can be made.
std::string makeScratchDir() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) {
        base = "/tmp";
    }
    // mkdtemp writes the finished name over the six X's in this very string, so it must be
    // writable and is also the result. The slash added at the end lets callers append file names
    // directly.
    std::string pattern = (base / "tallpost-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        return {};
    }
    return pattern + "/";
}

// An empty name means no directory was made. Errors go to ec instead of being thrown, since a
// destructor calls this.
void removeScratchDir(const std::string& dir) {
    if (!dir.empty()) {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

std::string fileName(const std::string& path) { return fs::path(path).filename().string(); }

} // namespace

MessageIds answeredMessageIds(const std::string& headersPath, const std::string& messagesPath,
                              const std::set<MessageIds::key_type>& answered) {
    MessageIds ids;
    if (answered.empty()) {
        return ids;
    }
    files::File messages(messagesPath, files::Mode::Read);
    const std::int64_t size = messages.size();
    // No offset that passes the check below is negative, so -1 forces a header read for the first
    // one.
    std::int64_t lastOffset = -1;
    MessageIds::key_type lastKey;
    message::scanHeaderSections(
        headersPath, [&](std::int64_t offset, std::string_view key, std::string_view value) {
            // The whole header block must lie inside the file. With 256 bytes, offset 128 passes
            // and offset 129 is skipped, so a wrong section name costs one ID and not the whole
            // scan.
            if (key != "message-id" || offset < 0 ||
                offset + static_cast<std::int64_t>(qwk::BlockSize) > size) {
                return;
            }
            if (offset != lastOffset) {
                messages.seek(offset);
                const qwk::Header h = qwk::headerFromBytes(messages.readExact(qwk::BlockSize));
                lastKey = {h.conferenceNumber(), std::string(qwk::trimmedField(h.number))};
                lastOffset = offset;
            }
            // Where two sections lead to the same conference and number, the later one's value
            // stays.
            if (answered.count(lastKey)) {
                ids[lastKey] = std::string(value);
            }
        });
    return ids;
}

// Collecting the offsets first keeps the result as small as the reply file, however many sections
// the scan passes. A key repeated in one section keeps its last value.
HeaderSections foldedSections(const std::string& path, std::string_view replyFile) {
    std::set<std::int64_t> offsets;
    for (const ReplyEntry& e : replyEntries(replyFile)) {
        offsets.insert(e.offset);
    }
    HeaderSections sections;
    message::scanHeaderSections(
        path, [&](std::int64_t offset, std::string_view key, std::string_view value) {
            if (offsets.count(offset) &&
                (key == "to" || key == "sender" || key == "subject" || key == "utf8")) {
                sections[offset][std::string(key)] = std::string(value);
            }
        });
    return sections;
}

MailHeadersAside::MailHeadersAside(const std::string& workDir) : workDir_(workDir) {
    const auto name = files::findFile(workDir, "HEADERS.DAT");
    if (!name) {
        return;
    }
    name_ = *name;
    aside_ = files::temporaryPath(workDir, "HEADERS.DAT");
    // When the rename fails the mail packet's file is still under its own name. Stuck then keeps
    // putBack from deleting it as if it were the reply packet's.
    held_ = std::rename((workDir + name_).c_str(), aside_.c_str()) == 0 ? Held::Aside : Held::Stuck;
}

MailHeadersAside::~MailHeadersAside() { putBack(); }

bool MailHeadersAside::unpackedOne() const {
    // One that could not be moved is still the mail packet's.
    return (held_ == Held::None || held_ == Held::Aside) &&
           files::findFile(workDir_, "HEADERS.DAT").has_value();
}

// Works once: Back makes the destructor's call do nothing after an explicit one, which would
// otherwise delete the file just restored.
void MailHeadersAside::putBack() {
    if (held_ == Held::Stuck || held_ == Held::Back) {
        return;
    }
    try {
        // The reply packet's, in whatever spelling it came.
        while (const auto unpacked = files::findFile(workDir_, "HEADERS.DAT")) {
            // Names that differ in case can stand side by side, so the loop goes on until none is
            // found.
            files::remove(workDir_ + *unpacked);
        }
    } catch (const IoError&) {
        // Renamed over below, where it has the mail packet's spelling.
    }
    if (held_ == Held::Aside) {
        std::rename(aside_.c_str(), (workDir_ + name_).c_str());
    }
    held_ = Held::Back;
}

bool hasHeadersFile(const std::string& workDir) {
    return files::findFile(workDir, "HEADERS.DAT").has_value();
}

// The list starts as the reply file itself, so each early return leaves something to pack.
ReplyPacketFiles::ReplyPacketFiles(const std::string& workDir, const std::string& replyFile)
    : members_{replyFile} {
    const auto headers = files::findFile(workDir, "HEADERS.DAT");
    if (!headers) {
        return;
    }
    scratch_ = makeScratchDir();
    if (scratch_.empty()) {
        return;
    }
    try {
        const std::string replies = files::readAll(replyFile);
        MessageIds ids;
        if (const auto name = files::findFile(workDir, std::string(qwk::MessagesFileName))) {
            std::set<MessageIds::key_type> answered;
            for (const ReplyEntry& e : replyEntries(replies)) {
                // The reference field of a reply holds the number of the message it answers. It is
                // trimmed just as the number field is in answeredMessageIds, or the keys would not
                // match.
                answered.insert({e.header.conferenceNumber(),
                                 std::string(qwk::trimmedField(e.header.reference))});
            }
            ids = answeredMessageIds(workDir + *headers, workDir + *name, answered);
        }
        const PackedReplyFile packed = packWithHeaders(replies, ids);
        const std::string msg = scratch_ + fileName(replyFile);
        const std::string headersDat = scratch_ + "HEADERS.DAT";
        files::writeAll(msg, packed.msg);
        files::writeAll(headersDat, packed.headersDat);
        // Switched only after both files are written. The paths lead into the scratch directory,
        // so packing must finish before this object goes.
        members_ = {msg, headersDat};
    } catch (const IoError&) {
        members_ = {replyFile};
    }
}

ReplyPacketFiles::~ReplyPacketFiles() { removeScratchDir(scratch_); }

void FoldEarlierReplyHeaders(ProgramState& state, const std::string& replyPacket,
                             bool mailHeaders) {
    const Configuration& c = state.config;
    const auto msg = files::findFile(c.WorkDir, state.BbsId + ".MSG");
    std::string scratch;
    std::string headersPath;
    if (!mailHeaders) {
        // Nothing of the mail packet stood in the way: it was unpacked with the rest.
        if (const auto name = files::findFile(c.WorkDir, "HEADERS.DAT")) {
            headersPath = c.WorkDir + *name;
        }
    } else {
        // The mail packet's own HEADERS.DAT stays; the reply packet's comes out apart.
        scratch = makeScratchDir();
        if (scratch.empty()) {
            return;
        }
        state.exitCapture.BeginExitCapture();
        // Only this one member is extracted. If the packet has none, headersPath stays empty and
        // the replies are left alone.
        state.programs().runCaptured(c.ArchiverDir + "pkunzip",
                                     {replyPacket, scratch, "HEADERS.DAT"});
        state.exitCapture.EndExitCapture();
        if (const auto name = files::findFile(scratch, "HEADERS.DAT")) {
            headersPath = scratch + *name;
        }
    }
    try {
        if (!headersPath.empty()) {
            if (msg) {
                const std::string path = c.WorkDir + *msg;
                const std::string replies = files::readAll(path);
                // Sections are matched by byte offset in the file as unpacked. Folding lengthens
                // texts and shifts the later headers, so offsets and fold both work from the same
                // string read before the write.
                files::writeWhole(path, foldHeaders(replies, foldedSections(headersPath, replies)));
            }
            if (!mailHeaders) {
                files::remove(headersPath);
            }
        }
    } catch (const IoError&) {
        // The replies stay as they came; their long fields are then the headers' 25.
    }
    removeScratchDir(scratch);
}

} // namespace reply
