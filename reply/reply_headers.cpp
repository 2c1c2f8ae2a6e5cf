/*
 * Moves long header texts of replies between two forms: lines at the top of the stored text, and
 * separate header sections. packWithHeaders takes the lines out of each text and writes a section
 * for each entry, while foldHeaders puts the values of sections back as lines. Both copy the
 * file's first block unchanged, walk the rest through replyEntries, and rebuild the entries whose
 * text changes with entryBytes, so that block counts and padding fit the new length.
 */
#include "reply/reply_headers.h"

#include "message/header_lines.h"
#include "message/headers_dat.h"
#include "reply/board_text.h"
#include "reply/reply_file.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace reply {

namespace {

constexpr std::size_t Block = qwk::BlockSize;

// A text without the blanks that fill its last block.
std::string_view unpadded(std::string_view text) {
    // Blanks the user typed at the very end cannot be told from padding and go too; a text of
    // blanks alone becomes empty.
    const std::size_t end = text.find_last_not_of(' ');
    return text.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

// The header with its block count for a text, and the text cut into blocks.
std::string entryBytes(qwk::Header header, std::string_view text) {
    header.setBlockCount(textBlockCount(text.size()) + 1);
    return qwk::headerBytes(header) + textBlocks(text);
}

// The character that ends the lines of a stored text: LF in a UTF-8 one, else 227.
char lineEnd(std::string_view text) { return isUtf8ReplyText(text) ? '\n' : qwk::LineEnd; }

} // namespace

std::vector<ReplyEntry> replyEntries(std::string_view file) {
    std::vector<ReplyEntry> entries;
    std::size_t at = Block;
    while (at + Block <= file.size()) {
        ReplyEntry e;
        e.offset = static_cast<std::int64_t>(at);
        e.header = qwk::headerFromBytes(file.substr(at, Block));
        // The count includes the header, so 3 means 256 bytes of text. A count below 1 is taken as
        // 1, which still moves the walk on by a block, and a count reaching past the end of the
        // file is cut to the whole blocks present.
        const std::int64_t blocks = std::max<std::int64_t>(1, e.header.blockCount());
        const std::size_t textBytes =
            std::min(static_cast<std::size_t>(blocks - 1) * Block, file.size() - at - Block);
        e.text = std::string(file.substr(at + Block, textBytes - textBytes % Block));
        // The text's size is needed here, before the entry is moved away.
        at += Block + e.text.size();
        entries.push_back(std::move(e));
    }
    return entries;
}

TopFields qwkeTop(const qwk::Header& header, std::string_view text) {
    const QwkeTop top = readQwkeHeaderLines(text, header, lineEnd(text));
    return {top.whole.to, top.whole.from, top.whole.subject, top.length};
}

PackedReplyFile packWithHeaders(std::string_view replyFile, const MessageIds& ids) {
    PackedReplyFile packed;
    packed.msg = std::string(replyFile.substr(0, std::min(Block, replyFile.size())));
    for (const ReplyEntry& e : replyEntries(replyFile)) {
        const TopFields top = qwkeTop(e.header, e.text);
        // What the QWKE lines stood before must not become header lines at the board.
        const std::string body =
            guardedText(unpadded(std::string_view(e.text).substr(top.length)), lineEnd(e.text));
        // The offset is taken in the packed file before the entry is added. Entries shrink or grow
        // on the way, so e.offset, which counts in the input, would name the wrong place.
        const std::int64_t offset = static_cast<std::int64_t>(packed.msg.size());
        packed.msg += entryBytes(e.header, body);
        // The stored text is tested, not the body, so the section's character set matches the one
        // used to find the line ends.
        const bool utf8 = isUtf8ReplyText(e.text);
        const auto id = ids.find(
            {e.header.conferenceNumber(), std::string(qwk::trimmedField(e.header.reference))});
        packed.headersDat +=
            message::headersDatSection(offset, e.header, {top.to, top.from, top.subject}, utf8,
                                       id != ids.end() ? &id->second : nullptr);
    }
    return packed;
}

std::string foldHeaders(std::string_view replyFile, const HeaderSections& sections) {
    std::string out(replyFile.substr(0, std::min(Block, replyFile.size())));
    for (const ReplyEntry& e : replyEntries(replyFile)) {
        const auto found = sections.find(e.offset);
        // An entry that has such lines already is copied as it is, or they would stand there
        // twice.
        if (found == sections.end() || qwkeTop(e.header, e.text).length > 0) {
            out += qwk::headerBytes(e.header) + e.text;
            continue;
        }
        // A key the section lacks gives an empty text.
        auto value = [&found](const char* key) {
            const auto v = found->second.find(key);
            return v == found->second.end() ? std::string() : v->second;
        };
        const auto utf8 = found->second.find("utf8");
        const bool isUtf8 = utf8 != found->second.end() && message::saysTrue(utf8->second);
        const std::string lines =
            isUtf8 ? utf8HeaderLines(e.header, value("to"), value("sender"), value("subject"))
                   : qwkeHeaderLines(e.header, {value("to"), value("sender"), value("subject")});
        if (lines.empty()) {
            out += qwk::headerBytes(e.header) + e.text;
            continue;
        }
        // The padding is removed before the lines go in front, so the old blanks do not add
        // needless blocks.
        out += entryBytes(e.header, lines + std::string(unpadded(e.text)));
    }
    return out;
}

} // namespace reply
