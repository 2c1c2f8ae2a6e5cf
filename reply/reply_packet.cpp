#include "reply/reply_packet.h"

#include "common/errors.h"
#include "common/files.h"
#include "common/process.h"
#include "reply/reply_headers.h"

#include <cstdlib>
#include <filesystem>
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
    std::string pattern = (base / "tallpost-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        return {};
    }
    return pattern + "/";
}

void removeScratchDir(const std::string& dir) {
    if (!dir.empty()) {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

std::string fileName(const std::string& path) {
    return fs::path(path).filename().string();
}

} // namespace

std::optional<std::string> headersFileBytes(const std::string& workDir) {
    try {
        if (const auto name = files::findFile(workDir, "HEADERS.DAT")) {
            return files::readAll(workDir + *name);
        }
    } catch (const IoError&) {
    }
    return std::nullopt;
}

void restoreHeadersFile(const std::string& workDir, const std::optional<std::string>& bytes) {
    try {
        const auto name = files::findFile(workDir, "HEADERS.DAT");
        if (bytes) {
            files::writeWhole(workDir + name.value_or("HEADERS.DAT"), *bytes);
        } else if (name) {
            files::remove(workDir + *name);
        }
    } catch (const IoError&) {
    }
}

bool hasHeadersFile(const std::string& workDir) {
    return files::findFile(workDir, "HEADERS.DAT").has_value();
}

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
        std::string messages;
        if (const auto name = files::findFile(workDir, std::string(qwk::MessagesFileName))) {
            messages = files::readAll(workDir + *name);
        }
        const PackedReplyFile packed =
            packWithHeaders(files::readAll(replyFile),
                                   messageIds(files::readAll(workDir + *headers), messages));
        const std::string msg = scratch_ + fileName(replyFile);
        const std::string headersDat = scratch_ + "HEADERS.DAT";
        files::writeAll(msg, packed.msg);
        files::writeAll(headersDat, packed.headersDat);
        members_ = {msg, headersDat};
    } catch (const IoError&) {
        members_ = {replyFile};
    }
}

ReplyPacketFiles::~ReplyPacketFiles() {
    removeScratchDir(scratch_);
}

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
        state.programs().runCaptured(c.ArchiverDir + "pkunzip",
                                     {replyPacket, scratch, "HEADERS.DAT"});
        state.exitCapture.EndExitCapture();
        if (const auto name = files::findFile(scratch, "HEADERS.DAT")) {
            headersPath = scratch + *name;
        }
    }
    try {
        if (!headersPath.empty()) {
            const std::string headers = files::readAll(headersPath);
            if (msg) {
                const std::string path = c.WorkDir + *msg;
                files::writeWhole(path, foldHeaders(files::readAll(path), headers));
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
