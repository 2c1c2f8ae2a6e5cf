// HEADERS.DAT in the reply packet. Between sessions the long To, From and Subject of a
// reply live in its text, as QWKE lines, so that one file holds everything. A board that
// sent a HEADERS.DAT with its mail packet reads the long fields from a HEADERS.DAT in the
// reply packet instead: packing makes a copy of the reply file without the QWKE lines
// and a section for each of its messages, named by the byte offset of the message's
// header in that copy (lower-case hex, "[80]" for the first). Unpacking an earlier reply
// packet folds the sections back into QWKE lines.
#pragma once

#include "common/qwk.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reply {

// One message of a reply file: where its header stands, the header, and its text (the
// blocks after the header, as many as its block count says and the file holds).
struct ReplyEntry {
    std::int64_t offset = 0;
    qwk::Header header{};
    std::string text;
};
// The messages after block 1; a block count below 1 counts as 1.
std::vector<ReplyEntry> replyEntries(std::string_view replyFile);

// The QWKE lines at the top of a message's text that the reply writer wrote for its
// header (readQwkeHeaderLines: each stands for a full field of the header and is
// longer), ended by the text's own line end, and the empty line after them: their
// values and the bytes they take. A line the user typed is never one of them.
struct TopFields {
    std::string to, from, subject;
    std::size_t length = 0; // 0: no QWKE lines
};
TopFields qwkeTop(const qwk::Header& header, std::string_view text);

// HEADERS.DAT read as sections by their offset, each key (lower case) with its value.
using HeaderSections = std::map<std::int64_t, std::map<std::string, std::string>>;

// The Message-ID of each message of the mail packet, by conference and message number.
using MessageIds = std::map<std::pair<std::uint16_t, std::string>, std::string>;

struct PackedReplyFile {
    std::string msg;        // the reply file without QWKE lines
    std::string headersDat; // a section for every message of msg
};
// The reply file as it goes to a board that reads HEADERS.DAT: each text without its
// QWKE lines, and with a guard line before it where its top would read as header lines
// (guardedText). Every section holds
// Conference, To, Sender, Subject (whole), Utf8 (true for a UTF-8 reply) and, where
// the answered message's Message-ID is known, In-Reply-To; lines "Key: value", CR LF.
PackedReplyFile packWithHeaders(std::string_view replyFile, const MessageIds& ids);

// A reply file unpacked from an earlier reply packet, with the fields of its
// HEADERS.DAT (its sections read already; those of the reply file's offsets suffice)
// put back as QWKE lines wherever they are longer than the header's.
std::string foldHeaders(std::string_view replyFile, const HeaderSections& sections);

} // namespace reply
