// Walking the reply file: the replies it holds, found header by header from record 2,
// their list entries in the reply viewer, their texts, and the deleted mark written in
// place. Nothing here draws; failures throw IoError.
#pragma once

#include "common/qwk.h"
#include "reply/reply_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace reply {

struct StoredReply {
    std::int64_t record = 0; // of its header, from 1
    qwk::Header header{};
};

// Every header that lies whole inside the file, in file order, deleted ones included.
// A header's block count tells where the next one starts; a count below 1 counts as 1,
// so a damaged header never stops the walk, and a file of record 1 alone holds none.
std::vector<StoredReply> walkReplies(RecordFile& file);
// The same without the deleted ones: what the reply viewer lists.
std::vector<StoredReply> listedReplies(RecordFile& file);

// The reply file, opened only when it is there: a missing one is never made here.
std::unique_ptr<DiskRecordFile> openReplyFile(const std::string& path);
// A reply stored private (its status one of the two private ones).
bool storedPrivate(const qwk::Header& h);

// The header at a record that lies whole inside the file (record 2 or later); fails
// with 62 ("Input past end of file") for one that does not.
qwk::Header readReplyHeader(RecordFile& file, std::int64_t record);
// Writes the header over the one at record and commits the file.
void writeReplyHeader(RecordFile& file, std::int64_t record, const qwk::Header& header);

// Puts header and its text blocks in place of the entry at record (its header and the
// text blocks its block count gives, those inside the file), moving the entries after
// it, and commits the file: all of it replaced, or left as it was when that fails.
// Returns how many records the entries after it moved (negative: towards the start).
std::int64_t replaceEntry(RecordFile& file, std::int64_t record, const qwk::Header& header,
                          std::string_view blocks);

// Move's rewrite of the reply at record, whose text blocks as stored are `text` with
// topLength characters of QWKE lines at its top: its header becomes `header` (To, From,
// Subject, status and conference changed), and the old header lines give way to those
// of the new header and its whole fields (UTF-8 ones for a reply written in UTF-8). A
// reply that has and needs no header lines keeps its blocks. Commits the file; header
// gets the block count written. Returns how many records the entries after it moved.
std::int64_t rewriteStoredReply(RecordFile& file, std::int64_t record, qwk::Header& header,
                                std::string_view text, std::size_t topLength,
                                const WholeFields& whole, bool utf8);

// "***DELETED***" in To, From and Subject; every other field as it was.
void markDeleted(qwk::Header& header);

// The viewer's entry: a blank, the record number (at the right of a column `width`
// digits wide, or as long as it is), four blanks, To and Subject as stored, then the
// conference part (conferencePart of the reply's conference, or its number alone
// when the packet does not list it).
std::string replyListEntry(std::int64_t record, const qwk::Header& header,
                           std::string_view conference, std::size_t width = 0);
// The same for a reply written in UTF-8, its fields decoded and filled to 25 characters;
// the conference part in UTF-8.
std::string replyListEntryUtf8(std::int64_t record, const qwk::Header& header,
                               std::string_view conferenceUtf8, std::size_t width = 0);
// A conference as the viewer's conference column shows it, from its start: a blank, the
// number, a blank and the name, cut at 20 characters.
std::string conferencePart(std::uint16_t number, std::string_view name);
// The record number at the start of an entry: the digits after the leading blank and
// the blanks that put them at the right of their column, up to the next blank; 0 when
// there are none.
std::int64_t entryRecord(std::string_view entry);
// Where the entry's To column starts: after the record number and its four blanks.
std::size_t entryToColumn(std::string_view entry);
// The entry with another record number at its start, in a column `width` digits wide.
std::string renumberedEntry(std::string_view entry, std::int64_t record, std::size_t width = 0);

// The reply's text blocks (those inside the file) joined, as stored (a UTF-8 reply's
// lines end with LF, a CP437 one's with 227).
std::string replyBlocks(RecordFile& file, std::int64_t record, const qwk::Header& header);
// The reply's text blocks (those inside the file) joined, every separator 227 (LF in a
// reply written in UTF-8) turned into a carriage return; the blanks that fill the last
// block stay.
std::string replyText(RecordFile& file, std::int64_t record, const qwk::Header& header);

// The lines of a reply's text for the editor: the blanks that fill the last block
// removed, empty lines kept; a line end after the last line starts no line of its own.
std::vector<std::string> editLines(std::string_view text);
// The editor's file for those lines, CP437 turned into UTF-8, each line ended by CR LF.
// A quoted line (one that holds ">") directly next to a line whose first three
// characters differ gets an empty line between them; lines that already have an empty
// one between them get no more, so editing again does not grow the text.
// The lines of a UTF-8 reply (utf8) go as they are.
std::string editorFileText(const std::vector<std::string>& lines, bool utf8 = false);

} // namespace reply
