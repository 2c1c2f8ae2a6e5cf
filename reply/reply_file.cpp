/*
 * Builds the records of a QWK reply file and stores them. The body comes from buildBody and is
 * padded by textBlocks; mainHeader makes the header for it, from which carbonCopyHeader derives
 * those of the copies. appendEntry then writes header and blocks through a RecordFile and commits
 * them, restoring the old contents on failure. Another group of functions recognises long To, From
 * and Subject texts at the top of a stored text, and guards user text that a board would mistake
 * for such lines. DiskRecordFile keeps the file in memory, so the disk changes only in commit.
 */
#include "reply/reply_file.h"

#include "common/cp437.h"
#include "common/errors.h"
#include "common/file_layer.h"
#include "reply/board_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace reply {

namespace {

std::string twoDigits(int value) {
    // The second addition and remainder bring a negative value into 0 to 99 as well; a full year
    // such as 2024 gives "24".
    value = ((value % 100) + 100) % 100;
    return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

std::string trimTrailing(std::string s) {
    while (!s.empty() && s.back() == ' ') {
        s.pop_back();
    }
    return s;
}

} // namespace

std::optional<std::string> editorFileBytes(const std::string& path) {
    const std::string found = files::resolve(path);
    if (!files::exists(found)) {
        return std::nullopt;
    }
    std::string bytes = files::readAll(found);
    if (bytes.empty()) {
        return std::nullopt;
    }
    return bytes;
}

std::string buildBody(const std::vector<std::string>& lines, const std::string* tagLine,
                      bool footer) {
    std::string body;
    for (const auto& line : lines) {
        body += line;
        body += qwk::LineEnd;
    }
    // The last text line already has its line end, so the one added here makes an empty line
    // before the tag line. With a tag line the footer follows directly on the next line; without
    // one, the empty line stands before the footer instead.
    if (tagLine) {
        body += qwk::LineEnd;
        body += *tagLine;
    }
    if (footer) {
        body += qwk::LineEnd;
        body += Footer;
    }
    return body;
}

std::int64_t textBlockCount(std::size_t length) {
    const auto total =
        static_cast<std::int64_t>(length) + static_cast<std::int64_t>(qwk::BlockSize);
    const std::int64_t whole = total / static_cast<std::int64_t>(qwk::BlockSize);
    const std::int64_t rest = total % static_cast<std::int64_t>(qwk::BlockSize);
    const std::int64_t half = static_cast<std::int64_t>(qwk::BlockSize) / 2;
    // The remainder is compared with half a block to round without floating point. A length of 65
    // gives a total of 193, so whole is 1 and rest 65, which rounds up to 2 blocks though one
    // would hold the text. A length of 0 still gives one block.
    if (rest > half || (rest == half && whole % 2 == 1)) {
        return whole + 1;
    }
    return whole;
}

std::string textBlocks(std::string_view body) {
    const auto n = static_cast<std::size_t>(textBlockCount(body.size()));
    std::string blocks(body);
    // The count is never less than the body needs, so this resize only adds blanks and never cuts
    // text.
    blocks.resize(n * qwk::BlockSize, ' ');
    return blocks;
}

void setNow(CommonFields& fields) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    fields.month = local.tm_mon + 1;
    fields.day = local.tm_mday;
    fields.year = local.tm_year + 1900;
    fields.hour = local.tm_hour;
    fields.minute = local.tm_min;
}

std::optional<std::uint16_t> entryConference(std::string_view entry) {
    std::size_t pos = 0;
    while (pos < entry.size() && entry[pos] == ' ') {
        ++pos;
    }
    std::uint32_t number = 0;
    std::size_t digits = 0;
    // Six digits at most keep the number far from overflowing 32 bits, and the check below refuses
    // what does not fit in 16: 65535 passes, 65536 gives nullopt.
    while (pos < entry.size() && entry[pos] >= '0' && entry[pos] <= '9' && digits < 6) {
        number = number * 10 + static_cast<std::uint32_t>(entry[pos] - '0');
        ++pos, ++digits;
    }
    if (digits == 0 || number > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(number);
}

std::string routedSubject(std::string_view subject, std::string_view nodeEntry) {
    // The parts add up to the 25 characters of the subject field: 16 of subject, 3 for " >>" and 6
    // of node number. A longer base would push the node number out of the field.
    std::string base(qwk::trimBlanks(subject).substr(0, 16));
    return trimTrailing(base) + " >>" + std::string(nodeEntry.substr(0, 6));
}

std::string baseSubject(const qwk::Header& header) {
    std::string_view subject = qwk::fieldText(header.subject);
    std::size_t mark = subject.find(">>");
    return std::string(mark == std::string_view::npos ? subject : subject.substr(0, mark));
}

qwk::Header mainHeader(const qwk::Header& fromWindow, const CommonFields& fields,
                       std::int64_t textBlocks) {
    qwk::Header h{};
    h.status = fields.isPrivate ? qwk::status::PrivateUnread : qwk::status::PublicUnread;
    qwk::setField(h.number, " " + std::to_string(fields.conference));
    qwk::setField(h.date, twoDigits(fields.month) + "-" + twoDigits(fields.day) + "-" +
                              twoDigits(fields.year));
    qwk::setField(h.time, twoDigits(fields.hour) + ":" + twoDigits(fields.minute));
    std::copy(std::begin(fromWindow.to), std::end(fromWindow.to), h.to);
    std::copy(std::begin(fromWindow.from), std::end(fromWindow.from), h.from);
    std::copy(std::begin(fromWindow.subject), std::end(fromWindow.subject), h.subject);
    // The header's count includes the header block itself, so 2 text blocks are stored as 3.
    h.setBlockCount(textBlocks + 1);
    h.setConferenceNumber(fields.conference);
    // A number of more than eight digits is left out altogether, because a shortened one would
    // point to a different message.
    if (fields.answers > 0 && fields.answers <= 99'999'999) {
        qwk::setField(h.reference, std::to_string(fields.answers));
    }
    return h;
}

qwk::Header carbonCopyHeader(const qwk::Header& main, std::string_view entry) {
    qwk::Header h = main;
    // The routing part of the main copy is dropped first; otherwise a copy of a routed message
    // would carry the main copy's node, or two routing marks.
    const std::string base = baseSubject(main);
    std::size_t mark = entry.find(">>");
    if (mark != std::string_view::npos) {
        qwk::setField(h.to, entry.substr(0, mark));
        qwk::setField(h.subject, routedSubject(base, entry.substr(mark + 2)));
    } else {
        qwk::setField(h.to, qwk::trimBlanks(entry));
        qwk::setField(h.subject, base);
    }
    return h;
}

std::string routedEntry(std::string_view nodeEntry) {
    // The length check is needed because substr throws when its start lies beyond the end; a short
    // entry gives an empty name.
    std::string name = nodeEntry.size() > 9 ? std::string(nodeEntry.substr(9, 18)) : std::string();
    return name + ">>" + std::string(nodeEntry.substr(0, 6));
}

// ------------------------------------------------------------- QWKE header lines

namespace {

// The text of a line "Key: text" when the line starts with key and a colon, any letter
// case, blanks at both ends removed.
std::optional<std::string_view> keyedLine(std::string_view line, std::string_view key) {
    if (line.size() <= key.size() || line[key.size()] != ':') {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        // Only the line's letters are lowered, so a key must be passed in lower case or it never
        // matches.
        if (std::tolower(static_cast<unsigned char>(line[i])) != key[i]) {
            return std::nullopt;
        }
    }
    return qwk::trimBlanks(line.substr(key.size() + 1));
}

} // namespace

bool standsForField(std::string_view field, std::string_view text) {
    text = qwk::trimBlanks(text);
    // A text that fits in the field was never cut, so a line repeating it adds nothing. With a
    // 25-byte field, 25 bytes are refused here and 26 go on to the comparison.
    if (text.size() <= field.size()) {
        return false;
    }
    const std::string_view held = qwk::trimBlanks(field);
    // Both sides are trimmed because the cut may fall just after a blank, which cannot be told
    // from the field's padding. The second comparison covers a UTF-8 text whose last character
    // would have been split at the field's end.
    return held == qwk::trimBlanks(text.substr(0, field.size())) ||
           held == qwk::trimBlanks(cutUtf8(text, field.size()));
}

QwkeTop readQwkeHeaderLines(std::string_view text, const qwk::Header& header, char lineEnd) {
    QwkeTop top;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find(lineEnd, at);
        if (end == std::string_view::npos) {
            break; // the last line of the text is its body, never a header line
        }
        const std::string_view line = text.substr(at, end - at);
        struct Key {
            std::string_view name;
            std::string_view field;
            std::string* whole;
        } keys[] = {
            {"to", qwk::fieldText(header.to), &top.whole.to},
            {"from", qwk::fieldText(header.from), &top.whole.from},
            {"subject", qwk::fieldText(header.subject), &top.whole.subject},
        };
        bool taken = false;
        for (const Key& key : keys) {
            // Each key is taken once, in whatever order the lines come: an accepted value is
            // longer than its field and so not empty, which makes a second "To:" line fail the
            // empty() test and end the header lines.
            auto value = keyedLine(line, key.name);
            // Only a text that the full field begins is that field whole: a line
            // "To: Bob" of a reply to Bob, or "To: Somebody Else" under a short To, is
            // the user's own text.
            if (value && key.whole->empty() && standsForField(key.field, *value)) {
                *key.whole = std::string(*value);
                taken = true;
                break;
            }
        }
        if (!taken) {
            break;
        }
        at = end + 1;
        top.length = at;
    }
    // This applies only after at least one header line; an empty line that opens a plain text
    // belongs to the user and stays.
    if (top.length > 0 && top.length < text.size() && text[top.length] == lineEnd) {
        ++top.length; // the empty line that ends them
    }
    return top;
}

bool readsAsHeaderLine(std::string_view line) {
    if (!line.empty() && line.front() == '@') {
        return true;
    }
    for (std::string_view key : {"to", "from", "subject", "title"}) {
        if (keyedLine(line, key)) {
            return true;
        }
    }
    return line.size() > 1 && keyedLine(line.substr(1), "@subject");
}

bool needsGuardLine(std::string_view text, char lineEnd) {
    const std::size_t first = text.find_first_not_of(lineEnd);
    if (first == std::string_view::npos) {
        return false;
    }
    // When the line has no end, find returns npos and the difference is a huge count, which substr
    // limits to the rest of the text.
    return readsAsHeaderLine(text.substr(first, text.find(lineEnd, first) - first));
}

// Guarding twice adds nothing: after the first time, the first line that is not empty is the blank
// guard line, which does not read as a header line.
std::string guardedText(std::string_view text, char lineEnd) {
    if (!needsGuardLine(text, lineEnd)) {
        return std::string(text);
    }
    return std::string(GuardLine) + lineEnd + std::string(text);
}

std::size_t guardLength(std::string_view text, char lineEnd) {
    const std::size_t length = GuardLine.size() + 1;
    // The text behind the guard is tested again, so a blank line the user typed above ordinary
    // text counts as text and is not stripped.
    if (text.size() < length || text.substr(0, GuardLine.size()) != GuardLine ||
        text[GuardLine.size()] != lineEnd || !needsGuardLine(text.substr(length), lineEnd)) {
        return 0;
    }
    return length;
}

WholeFields carbonCopyWholeFields(const qwk::Header& copy, const qwk::Header& main,
                                  const WholeFields& mainWhole, std::string_view entry) {
    WholeFields w;
    // A routed copy gets no whole To; its To stays as the field holds it.
    if (entry.find(">>") == std::string_view::npos) {
        w.to = std::string(qwk::trimBlanks(entry));
    }
    w.from = mainWhole.from;
    // The stored bytes are compared, so a copy whose subject was given or lost a routing part does
    // not take over the main copy's long subject.
    if (std::equal(std::begin(copy.subject), std::end(copy.subject), std::begin(main.subject))) {
        w.subject = mainWhole.subject;
    }
    return w;
}

// ------------------------------------------------------------------ DiskRecordFile

DiskRecordFile::DiskRecordFile(const std::string& path) : path_(files::resolve(path)) {
    if (files::exists(path_)) {
        image_ = files::readAll(path_);
    } else {
        // Nothing there, or something that is no file (a directory): that fails here.
        int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        // A read-only open succeeds on a directory, so success here means that something other
        // than a file has the name.
        if (fd >= 0) {
            ::close(fd);
            throw IoError::fromErrno(EISDIR, path_);
        }
        if (errno != ENOENT) {
            throw files::openFailure(errno, path_);
        }
        // With the directory missing, the first commit could not make the file; failing now tells
        // the caller before work is put into records.
        if (!files::directoryExists(files::splitPath(path_).dir)) {
            throw files::openFailure(ENOENT, path_);
        }
        created_ = true;
    }
    committed_ = image_;
    open_ = true;
}

DiskRecordFile::~DiskRecordFile() {
    try {
        close();
    } catch (const IoError&) {
        // Whoever wanted the records kept committed them, and heard of a failure there.
    }
}

void DiskRecordFile::close() {
    if (open_) {
        // The commit must come before open_ is cleared, since it requires an open file. If it
        // throws, the file stays open and its records stay in memory for another try.
        commit(); // nothing written is ever dropped unseen
    }
    open_ = false;
}

void DiskRecordFile::requireOpen() const {
    if (!open_) {
        throw IoError(errors::BadFileNumber, path_);
    }
}

std::int64_t DiskRecordFile::size() {
    requireOpen();
    return static_cast<std::int64_t>(image_.size());
}

std::string DiskRecordFile::readAt(std::int64_t offset, std::size_t count) {
    requireOpen();
    const auto from = static_cast<std::size_t>(std::max<std::int64_t>(offset, 0));
    return from >= image_.size() ? std::string() : image_.substr(from, count);
}

void DiskRecordFile::writeRecord(std::int64_t record, std::string_view bytes) {
    requireOpen();
    const auto at =
        static_cast<std::size_t>((record - 1) * static_cast<std::int64_t>(qwk::BlockSize));
    // Records count from 1, so record 3 starts at byte 256; a number below 1 must not be passed.
    // Writing beyond the end fills the gap with zero bytes.
    if (image_.size() < at + bytes.size()) {
        image_.resize(at + bytes.size(), '\0');
    }
    image_.replace(at, bytes.size(), bytes);
}

void DiskRecordFile::cutBack(std::int64_t length, std::string_view tail) {
    requireOpen();
    image_.resize(static_cast<std::size_t>(length));
    image_.append(tail);
}

void DiskRecordFile::commit() {
    requireOpen();
    if (image_ == committed_) {
        return;
    }
    files::writeWhole(path_, image_);
    // This is reached only when the write succeeded. After a failure the two images still differ,
    // so a later commit writes again.
    committed_ = image_;
}

// -------------------------------------------------------------------- appendEntry

std::int64_t appendEntry(RecordFile& file, std::string_view bbsId, const qwk::Header& header,
                         std::string_view blocks, const std::vector<RecordChange>& with) {
    constexpr auto kBlock = static_cast<std::int64_t>(qwk::BlockSize);
    const std::int64_t length = file.size();
    const std::int64_t whole = length / kBlock;
    std::int64_t record = whole + 1;
    const std::int64_t start = whole * kBlock;
    const auto textCount = static_cast<std::int64_t>(blocks.size()) / kBlock;
    // For a file of 300 bytes, whole is 2, start 256 and the tail 44 bytes; an entry with 3 text
    // blocks has its header at record 3 and ends at record 6. An empty file needs one record more,
    // for the reply header block, and its first entry's header is record 2.
    const std::int64_t last = record + (whole == 0 ? 1 : 0) + textCount;
    if (last > MaxRecords) {
        throw IoError(OverflowCode, {});
    }
    // What the entry writes over: a partial last record, put back if the entry fails;
    // and the records changed with it, as they were.
    const std::string tail = file.readAt(start, static_cast<std::size_t>(length - start));
    // All old contents are read before the first write, so even a record listed twice gets its
    // original bytes back.
    std::vector<RecordChange> before;
    for (const RecordChange& change : with) {
        if (change.record < 1 || change.record > whole) {
            throw IoError(errors::InputPastEnd);
        }
        before.push_back(
            {change.record, file.readAt((change.record - 1) * kBlock, qwk::BlockSize)});
    }
    try {
        for (const RecordChange& change : with) {
            file.writeRecord(change.record, change.bytes);
        }
        if (whole == 0) {
            file.writeRecord(record++, qwk::replyHeaderBlock(bbsId));
        }
        const std::int64_t headerRecord = record;
        file.writeRecord(record++, qwk::headerBytes(header));
        for (std::int64_t k = 0; k < textCount; ++k) {
            file.writeRecord(record++, blocks.substr(static_cast<std::size_t>(k * kBlock),
                                                     static_cast<std::size_t>(kBlock)));
        }
        file.commit();
        return headerRecord;
    } catch (const IoError&) {
        try {
            // Without this, records of the failed entry would remain in the file object, and a
            // DiskRecordFile would store them with its next commit, at the latest on closing,
            // although the caller was told of a failure.
            file.cutBack(start, tail);
            for (const RecordChange& old : before) {
                file.writeRecord(old.record, old.bytes);
            }
        } catch (const IoError&) {
            // The first failure is the one to tell; the cut-back is tried again with
            // the step when the user answers Yes.
        }
        throw;
    }
}

} // namespace reply
