// The reply file: the QWK reply message file BbsId.MSG in the work directory, and
// what goes into it: the text from the editor's file cut into 128-byte blocks, the
// header of each copy (the main one and the carbon copies), and entries appended whole.
// Nothing here draws; failures throw IoError.
#pragma once

#include "common/qwk.h"
#include "message/header_lines.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reply {

// The last line of every body the reply writer stores.
constexpr std::string_view Footer = " - Prepared with TallPost";

// Record numbers of the reply file are 16-bit signed numbers: a file of this many
// records is full.
constexpr std::int64_t MaxRecords = 32767;
// The code of a reply file that would grow past MaxRecords ("Overflow").
constexpr int OverflowCode = 6;

// ---------------------------------------------------------------- the editor's file

// The editor's file's bytes; nullopt when it is missing or empty (the user left the
// editor without saving). Other failures throw IoError.
std::optional<std::string> editorFileBytes(const std::string& path);

// ---------------------------------------------------------------------------- body

// The body as stored: every line followed by a line end; then, when given, a line end
// and the tag line; then a line end and the footer, when asked for. Line ends are the
// separator 227; nothing follows the last line.
std::string buildBody(const std::vector<std::string>& lines, const std::string* tagLine,
                      bool footer);

// The number of text blocks for a body of length characters: length / 128 + 1 taken to
// the nearest whole number, halves to the even one (64 gives 2, 192 gives 2). Never
// fewer than the body needs; sometimes one more, all blanks.
std::int64_t textBlockCount(std::size_t length);

// The body cut into textBlockCount blocks of 128 bytes, the last ones filled with blanks.
std::string textBlocks(std::string_view body);

// ------------------------------------------------------------------------- headers

// The fields every copy of one message shares. A field never assigned stays zero bytes.
struct CommonFields {
    bool isPrivate = false;
    std::uint16_t conference = 0;
    int month = 1, day = 1, year = 0; // year: the full year or its last two digits
    int hour = 0, minute = 0;
    // The number of the message answered (the reference field); 0 for a new message,
    // whose reference field stays zero bytes.
    std::int64_t answers = 0;
};

// Today's date and the current time, local.
void setNow(CommonFields& fields);

// The conference number at the start of a conference choice entry: a blank, then the
// digits, ended by the next blank. nullopt when the entry starts otherwise.
std::optional<std::uint16_t> entryConference(std::string_view entry);

// The routed subject: the subject (blanks at both ends removed) cut to 16 characters,
// its trailing blanks removed again, then " >>" and the first 6 characters of the
// node list entry.
std::string routedSubject(std::string_view subject, std::string_view nodeEntry);

// The subject without its routing part: the text before the first ">>", or the whole
// 25-character field when it holds none.
std::string baseSubject(const qwk::Header& header);

// The header of the main copy: To, From and Subject from the reply window's header,
// the common fields, the block count for textBlocks blocks, the number of the message
// answered in the reference field (left-aligned, blank-filled) when there is one.
// Everything else zero bytes.
qwk::Header mainHeader(const qwk::Header& fromWindow, const CommonFields& fields,
                       std::int64_t textBlocks);

// The header of a carbon copy made from the main copy's header. A routed entry (name
// column, ">>", node number) gets the name as To and the routed form of the base
// subject; a plain one the name with blanks at both ends removed and the base subject.
qwk::Header carbonCopyHeader(const qwk::Header& main, std::string_view entry);

// The routed carbon-copy entry for a node list entry: its characters 10 to 27 (the
// name column), ">>", its characters 1 to 6 (the node number).
std::string routedEntry(std::string_view nodeEntry);

// ------------------------------------------------------------- QWKE header lines

// The texts a header's fields may stand for whole, and the QWKE lines a reply to a CP437
// board carries for them (message/header_lines.h).
using message::qwkeHeaderLines;
using message::WholeFields;

// A QWKE line's text stands for a header field whole only where the writer would have
// written the line for that field: the text (blanks at both ends removed) is longer
// than the field's 25 bytes, and the field is full with its beginning, cut at 25 bytes
// or, in UTF-8, at the character boundary before them. A field that holds less is
// whole already: a line "To: ..." under it is the user's own text.
bool standsForField(std::string_view field, std::string_view text);

// The QWKE lines at the top of a stored text, as qwkeHeaderLines writes them: the
// lines "To: ", "From: " and "Subject: " (any letter case) whose text stands for the
// header's field (standsForField), then the empty line after them. lineEnd is the
// character that ends the text's lines (227 as stored, LF in a UTF-8 reply, CR as the
// viewer shows it).
struct QwkeTop {
    WholeFields whole;      // the texts the lines give, blanks at both ends removed; empty
                            // for a field without a line
    std::size_t length = 0; // how many characters of the text they take, line ends included
};
QwkeTop readQwkeHeaderLines(std::string_view text, const qwk::Header& header, char lineEnd);

// A line that a board takes from the top of a message's text for a header line of its
// own, and removes from the text: "To:", "From:", "Subject:" and WWIV's "Title:" (any
// letter case), any line that begins with "@" (the kludges "@VIA:", "@MSGID:" ... and
// Synchronet takes every such line), and "@Subject:" after one character.
bool readsAsHeaderLine(std::string_view line);

// What stands before a text whose top a board would read as header lines: a line of one
// blank. An empty line does not do: boards pass over empty lines while they look for
// header lines.
constexpr std::string_view GuardLine = " ";

// Whether a text's first line that is not empty reads as a header line, its lines ended
// by lineEnd.
bool needsGuardLine(std::string_view text, char lineEnd);
// The text as it goes into a reply: GuardLine and lineEnd before it when it needs them.
std::string guardedText(std::string_view text, char lineEnd);
// How many characters at the start of a text are a guard line put there by guardedText
// (GuardLine and its line end before a text that needs them); 0 when there is none.
std::size_t guardLength(std::string_view text, char lineEnd);

// The whole fields of a carbon copy: its own To (the entry's name, for a plain entry),
// the main copy's From, and the main copy's Subject when the copy keeps it.
WholeFields carbonCopyWholeFields(const qwk::Header& copy, const qwk::Header& main,
                                  const WholeFields& mainWhole, std::string_view entry);

// -------------------------------------------------------------------- the file itself

// The reply file as records of 128 bytes, numbered from 1. Tests put a failing one in.
class RecordFile {
public:
    virtual ~RecordFile() = default;
    virtual std::int64_t size() = 0;
    virtual std::string readAt(std::int64_t offset, std::size_t count) = 0;
    // One record: 128 bytes at (record - 1) * 128.
    virtual void writeRecord(std::int64_t record, std::string_view bytes) = 0;
    // Back to length bytes, then bytes written at that length (a cut-off tail put back).
    virtual void cutBack(std::int64_t length, std::string_view tail) = 0;
    // Makes the records written so far lasting, all of them or none.
    virtual void commit() {}
};

// The reply file on disk, created when missing. Its records are changed in memory and
// commit() replaces the file whole (files::writeWhole): a kill or a full disk at any
// moment leaves the file as it was before the entry or with the whole entry, and a new
// file is made only by its first commit.
class DiskRecordFile : public RecordFile {
public:
    explicit DiskRecordFile(const std::string& path);
    ~DiskRecordFile() override;
    std::int64_t size() override;
    std::string readAt(std::int64_t offset, std::size_t count) override;
    void writeRecord(std::int64_t record, std::string_view bytes) override;
    void cutBack(std::int64_t length, std::string_view tail) override;
    void commit() override;
    // True when nothing was there before this object.
    bool created() const { return created_; }
    // Commits what is not committed yet; afterwards every call fails with 52.
    void close();

private:
    void requireOpen() const;

    std::string path_;
    bool open_ = false;
    bool created_ = false;
    std::string image_;     // the file as it is to become
    std::string committed_; // the file as it is on the disk
};

// A whole record of the file written over in the same commit as an entry: the deleted
// mark of the reply that an edited one replaces, say.
struct RecordChange {
    std::int64_t record = 0;
    std::string bytes; // 128 bytes
};

// Appends one entry, the header and its text blocks, after the last whole record (a
// partial last record is overwritten), with the reply header block of bbsId first when
// the file holds no whole record yet, and commits it together with the changes given.
// The entry and the changes go in whole or not at all: when a write or the commit
// fails, the file is cut back to its length before the entry, the bytes it held there
// and in the changed records put back, and the failure thrown. A change of a record
// that does not lie whole in the file before the entry fails with 62 ("Input past end
// of file") before anything is written. Returns the entry's header record number.
std::int64_t appendEntry(RecordFile& file, std::string_view bbsId, const qwk::Header& header,
                         std::string_view blocks, const std::vector<RecordChange>& with = {});

} // namespace reply
