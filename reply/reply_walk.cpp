/*
 * Treats the reply file as records of one block each, numbered from 1, with the first header at
 * record 2. A header's block count includes the header itself, and the walk finds the next reply
 * by adding it, so whatever rewrites a reply must keep that count true. Walking gives record
 * numbers, which go into the viewer's entries and are read back from them to reach a reply again.
 * Replacing an entry with one of another length shifts those behind it, and the returned shift
 * tells the caller how far their record numbers changed. Texts pass from stored blocks to lines
 * and then to the editor's file.
 */
#include "reply/reply_walk.h"

#include "common/cp437.h"
#include "common/errors.h"
#include "common/file_layer.h"
#include "reply/board_text.h"

#include <algorithm>

namespace reply {

namespace {

constexpr auto kBlock = static_cast<std::int64_t>(qwk::BlockSize);

// The division drops an incomplete record at the end: 300 bytes in blocks of 128 count as 2.
std::int64_t wholeRecords(RecordFile& file) { return file.size() / kBlock; }

qwk::Header headerAt(RecordFile& file, std::int64_t record) {
    return qwk::headerFromBytes(file.readAt((record - 1) * kBlock, qwk::BlockSize));
}

bool quoted(const std::string& line) { return line.find('>') != std::string::npos; }

} // namespace

std::vector<StoredReply> walkReplies(RecordFile& file) {
    std::vector<StoredReply> replies;
    const std::int64_t records = wholeRecords(file);
    for (std::int64_t r = 2; r <= records;) {
        qwk::Header h = headerAt(file, r);
        replies.push_back({r, h});
        // A header at record 2 with a count of 3 has text in records 3 and 4, so the next header
        // is at 5.
        r += std::max<std::int64_t>(h.blockCount(), 1);
    }
    return replies;
}

std::vector<StoredReply> listedReplies(RecordFile& file) {
    std::vector<StoredReply> replies = walkReplies(file);
    // Filtered after the walk, because a deleted reply still takes up its blocks and its count is
    // needed to reach the next one.
    std::erase_if(replies, [](const StoredReply& r) { return r.header.isDeletedReply(); });
    return replies;
}

qwk::Header readReplyHeader(RecordFile& file, std::int64_t record) {
    if (record < 2 || record > wholeRecords(file)) {
        throw IoError(errors::InputPastEnd);
    }
    return headerAt(file, record);
}

// Only the header's block is written. Its block count must still match the text stored behind it,
// or later walks land inside a text.
void writeReplyHeader(RecordFile& file, std::int64_t record, const qwk::Header& header) {
    if (record < 2 || record > wholeRecords(file)) {
        throw IoError(errors::InputPastEnd);
    }
    file.writeRecord(record, qwk::headerBytes(header));
    file.commit();
}

// The header is written as given, so the caller must already have set its block count to the text
// blocks plus one.
std::int64_t replaceEntry(RecordFile& file, std::int64_t record, const qwk::Header& header,
                          std::string_view blocks) {
    const std::int64_t records = wholeRecords(file);
    if (record < 2 || record > records) {
        throw IoError(errors::InputPastEnd);
    }
    const qwk::Header old = headerAt(file, record);
    // A count that runs past the end is clipped to the record after the last. In a file of 10
    // records, an entry at 4 with a count of 3 ends before 7; four new text blocks make taken 5
    // and moved 2.
    const std::int64_t next =
        std::min(record + std::max<std::int64_t>(old.blockCount(), 1), records + 1);
    const std::int64_t taken = static_cast<std::int64_t>(blocks.size()) / kBlock + 1;
    const std::int64_t moved = taken - (next - record);
    // Checked before anything is written, so a file that would grow too long is left untouched.
    if (records + moved > MaxRecords) {
        throw IoError(OverflowCode, {});
    }
    const std::int64_t start = (record - 1) * kBlock;
    const std::int64_t length = file.size();
    // Everything from the entry to the end is kept in memory, so that a failed write can be
    // undone.
    const std::string before = file.readAt(start, static_cast<std::size_t>(length - start));
    const std::int64_t rest = (next - 1) * kBlock;
    std::string after = qwk::headerBytes(header);
    // Only whole blocks are taken; a remainder at the end of blocks is dropped, as it was in the
    // count above.
    after.append(blocks.substr(0, static_cast<std::size_t>((taken - 1) * kBlock)));
    after += file.readAt(rest, static_cast<std::size_t>(length - rest));
    try {
        file.cutBack(start, after);
        file.commit();
    } catch (const IoError&) {
        try {
            file.cutBack(start, before);
        } catch (const IoError&) {
            // The first failure is the one to tell.
        }
        // Passes on the write's own error, even when restoring failed too.
        throw;
    }
    return moved;
}

bool storedPrivate(const qwk::Header& h) {
    return h.status == qwk::status::PrivateUnread || h.status == qwk::status::PrivateRead;
}

// The reply file, opened only when it is there: a missing one is never made here.
std::unique_ptr<DiskRecordFile> openReplyFile(const std::string& path) {
    const std::string found = files::resolve(path);
    if (!files::exists(found)) {
        throw IoError(errors::FileNotFound, found);
    }
    return std::make_unique<DiskRecordFile>(found);
}

// topLength must not exceed the length of text, as substr throws beyond it. The text must be the
// stored blocks, not replyText's, whose line ends are changed.
std::int64_t rewriteStoredReply(RecordFile& file, std::int64_t record, qwk::Header& header,
                                std::string_view text, std::size_t topLength,
                                const WholeFields& whole, bool utf8) {
    // The QWKE lines at the top of the text say what the header says, whole: the old
    // ones give way to those of the new header.
    const std::string lines = utf8 ? utf8HeaderLines(header, whole.to, whole.from, whole.subject)
                                   : qwkeHeaderLines(header, whole);
    const char lineEnd = utf8 ? '\n' : qwk::LineEnd;
    const bool needsGuard = needsGuardLine(text.substr(topLength), lineEnd);
    // With no lines to remove, add or guard against, the text stays and only the header is
    // written. Its block count must then be the stored one.
    if (topLength == 0 && lines.empty() && !needsGuard) {
        writeReplyHeader(file, record, header);
        return 0;
    }
    std::string body(text.substr(topLength));
    while (!body.empty() && body.back() == ' ') {
        body.pop_back(); // the blanks that filled the last block
    }
    body = lines + guardedText(body, lineEnd);
    qwk::Header changed = header;
    // One more for the header's own block: a body of three blocks gives 4.
    changed.setBlockCount(textBlockCount(body.size()) + 1);
    const std::int64_t moved = replaceEntry(file, record, changed, textBlocks(body));
    // Set only after the file was replaced, so a failure leaves the caller's header as it was.
    header = changed;
    return moved;
}

// Changes the header in memory only; writeReplyHeader stores it. The block count stays, so the
// walk still steps over the text.
void markDeleted(qwk::Header& header) {
    qwk::setField(header.to, qwk::DeletedReplyMark);
    qwk::setField(header.from, qwk::DeletedReplyMark);
    qwk::setField(header.subject, qwk::DeletedReplyMark);
}

namespace {

std::string recordColumn(std::int64_t record, std::size_t width) {
    std::string digits = std::to_string(record);
    // The comparison comes first because the unsigned subtraction would wrap for a number wider
    // than its column. Record 12 in width 4 gives two blanks and "12".
    return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
}

// Where the record number's digits end (the blanks in front of them skipped).
std::size_t recordEnd(std::string_view entry) {
    // Starts behind the entry's leading blank. For an empty entry that is already past the end,
    // which the min below corrects.
    std::size_t i = 1;
    while (i < entry.size() && entry[i] == ' ') {
        ++i;
    }
    while (i < entry.size() && entry[i] >= '0' && entry[i] <= '9') {
        ++i;
    }
    return std::min(i, entry.size());
}

} // namespace

std::string conferencePart(std::uint16_t number, std::string_view name) {
    std::string part = " " + std::to_string(number) + " " + std::string(qwk::trimBlanks(name));
    // The cut covers number and name together: " 123 " takes 5 of the 20 characters and leaves 15
    // for the name.
    return part.substr(0, std::min<std::size_t>(part.size(), 20));
}

std::string replyListEntry(std::int64_t record, const qwk::Header& header,
                           std::string_view conference, std::size_t width) {
    return " " + recordColumn(record, width) + "    " + std::string(qwk::fieldText(header.to)) +
           std::string(qwk::fieldText(header.subject)) + std::string(conference);
}

std::string replyListEntryUtf8(std::int64_t record, const qwk::Header& header,
                               std::string_view conferenceUtf8, std::size_t width) {
    // The 25 bytes of a field hold fewer characters: each is filled to 25 characters.
    auto column = [](std::string_view field) {
        std::u32string chars = decodeUtf8Text(qwk::trimBlanks(cutUtf8(field, field.size())));
        // Counted in decoded characters: twelve two-byte letters fill 24 bytes of the field but
        // get 13 blanks, so the next column still lines up.
        if (chars.size() < 25) {
            chars.append(25 - chars.size(), U' ');
        }
        return encodeUtf8(chars);
    };
    return " " + recordColumn(record, width) + "    " + column(qwk::fieldText(header.to)) +
           column(qwk::fieldText(header.subject)) + std::string(conferenceUtf8);
}

std::int64_t entryRecord(std::string_view entry) {
    if (entry.empty() || entry[0] != ' ') {
        return 0;
    }
    std::size_t i = 1;
    while (i < entry.size() && entry[i] == ' ') {
        ++i;
    }
    std::int64_t number = 0;
    for (; i < entry.size() && entry[i] >= '0' && entry[i] <= '9'; ++i) {
        number = number * 10 + (entry[i] - '0');
        // Tested after each digit, so a long run of digits cannot overflow. The 0 returned is no
        // valid record number.
        if (number > 1'000'000'000) {
            return 0;
        }
    }
    return number;
}

std::size_t entryToColumn(std::string_view entry) {
    // For record 12 in width 4 the digits end at 5 and To starts at 9. A shorter entry gives its
    // own length, which is still valid for substr.
    return std::min(recordEnd(entry) + 4, entry.size());
}

std::string renumberedEntry(std::string_view entry, std::int64_t record, std::size_t width) {
    // Everything behind the old digits is kept, so the width may change too: " 9    Bob" becomes "
    // 12    Bob" for record 12 in width 3.
    return " " + recordColumn(record, width) + std::string(entry.substr(recordEnd(entry)));
}

std::string replyBlocks(RecordFile& file, std::int64_t record, const qwk::Header& header) {
    // For a header at record 2 with a count of 3, last is 4 and two blocks are read from byte 256.
    // A count of 1 or less, or a header in the last record, gives an empty text.
    const std::int64_t last = std::min(record + header.blockCount() - 1, wholeRecords(file));
    if (last <= record) {
        return {};
    }
    return file.readAt(record * kBlock, static_cast<std::size_t>((last - record) * kBlock));
}

std::string replyText(RecordFile& file, std::int64_t record, const qwk::Header& header) {
    std::string text = replyBlocks(file, record, header);
    // In UTF-8, 227 is a lead byte: such a text's lines end with LF.
    std::replace(text.begin(), text.end(), isUtf8ReplyText(text) ? '\n' : qwk::LineEnd, '\r');
    return text;
}

// Expects carriage returns as line ends, as replyText gives them. "a", two returns, "b", a return
// and filling blanks give "a", an empty line and "b"; a text of blanks alone gives no lines.
std::vector<std::string> editLines(std::string_view text) {
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    std::vector<std::string> lines;
    if (text.empty()) {
        return lines;
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\r', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        if (start == text.size()) {
            break;
        }
    }
    return lines;
}

std::string editorFileText(const std::vector<std::string>& lines, bool utf8) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += utf8 ? lines[i] : cp437::toUtf8(lines[i]);
        out += "\r\n";
        if (i + 1 < lines.size()) {
            const std::string& a = lines[i];
            const std::string& b = lines[i + 1];
            if (!a.empty() && !b.empty() && (quoted(a) || quoted(b)) &&
                a.substr(0, 3) != b.substr(0, 3)) {
                out += "\r\n";
            }
        }
    }
    return out;
}

} // namespace reply
