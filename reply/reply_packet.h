// The reply packet and HEADERS.DAT: what closing packs for a board that sent a
// HEADERS.DAT, and what opening (or the reply viewer) makes of an earlier reply packet
// that holds one.
#pragma once

#include "common/state.h"
#include "reply/reply_headers.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace reply {

// The files pkzip packs into the reply packet. Without a HEADERS.DAT from the board, the
// reply file itself. With one, a copy of the reply file without its QWKE lines and the
// reply packet's HEADERS.DAT, made in a scratch directory that goes with this object. A
// copy that cannot be made leaves the reply file itself, which carries the long fields
// as QWKE lines.
class ReplyPacketFiles {
public:
    ReplyPacketFiles(const std::string& workDir, const std::string& replyFile);
    ~ReplyPacketFiles();
    ReplyPacketFiles(const ReplyPacketFiles&) = delete;
    ReplyPacketFiles& operator=(const ReplyPacketFiles&) = delete;
    const std::vector<std::string>& members() const { return members_; }

private:
    std::string scratch_;
    std::vector<std::string> members_;
};

// The Message-IDs of the messages the replies answer, from the mail packet's HEADERS.DAT
// at headersPath, read in pieces, and the headers it names in its MESSAGES.DAT. Only
// those answered are kept. Throws IoError.
MessageIds answeredMessageIds(const std::string& headersPath, const std::string& messagesPath,
                              const std::set<MessageIds::key_type>& answered);

// The sections of the HEADERS.DAT at path, read in pieces, that a fold of replyFile takes:
// those at the offsets of its messages, with the keys a fold reads. Throws IoError.
HeaderSections foldedSections(const std::string& path, std::string_view replyFile);

// The mail packet unpacked in workDir has a HEADERS.DAT.
bool hasHeadersFile(const std::string& workDir);

// After an earlier reply packet was unpacked into WorkDir (which had a HEADERS.DAT of
// the mail packet when mailHeaders): the reply packet's HEADERS.DAT, if it has one,
// folded into the reply file's QWKE lines. One that landed in WorkDir is taken away
// again, so that it is never read as the mail packet's own.
void FoldEarlierReplyHeaders(ProgramState& state, const std::string& replyPacket, bool mailHeaders);

// The mail packet's HEADERS.DAT in workDir, renamed aside (never read: it may be very
// large) while a reply packet is unpacked there, and put back by putBack() or at the end
// of the scope, over whatever the unpacking left under its name; one that was not there
// leaves none.
class MailHeadersAside {
public:
    explicit MailHeadersAside(const std::string& workDir);
    ~MailHeadersAside();
    MailHeadersAside(const MailHeadersAside&) = delete;
    MailHeadersAside& operator=(const MailHeadersAside&) = delete;

    // workDir holds a HEADERS.DAT again: the reply packet's.
    bool unpackedOne() const;
    void putBack();

private:
    enum class Held { None, Aside, Stuck, Back };
    std::string workDir_;
    std::string name_;  // the spelling it had
    std::string aside_; // where it is meanwhile
    Held held_ = Held::None;
};

} // namespace reply
