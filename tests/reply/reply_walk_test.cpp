// Walking the reply file: which headers the viewer lists, where a damaged block count
// leads the walk, the entries and their record numbers, and the editor's file an Edit
// writes from a stored text.
#include "common/errors.h"
#include "common/file_layer.h"
#include "common/qwk.h"
#include "reply/board_text.h"
#include "reply/reply_file.h"
#include "reply/reply_walk.h"

#include "fakes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

// The lines of the editor's file as the reply writer stores them for a CP437 board.
std::vector<std::string> editorLines(std::string_view utf8) {
    std::vector<std::string> out;
    for (const auto& line : reply::editorTextLines(utf8)) {
        out.push_back(reply::toBoardCp437(line));
    }
    return out;
}

using testing_support::ScratchDir;
using Lines = std::vector<std::string>;
using Records = std::vector<std::int64_t>;

// Byte 227 ends a line in stored reply text; replyText hands it back as '\r'.
const char Sep = static_cast<char>(227);

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// textBlocks counts the text alone. The number written into the header may differ from what a test
// then puts into the file, which is how damaged files are made.
qwk::Header replyHeader(const std::string& to, const std::string& subject, std::int64_t textBlocks,
                        std::uint16_t conference = 1) {
    qwk::Header h{};
    h.status = ' ';
    qwk::setField(h.number, " " + std::to_string(conference));
    qwk::setField(h.to, to);
    qwk::setField(h.from, "JOHN DOE");
    qwk::setField(h.subject, subject);
    // The stored count includes the header's own record: a header at record 2 with two text blocks
    // stores 3, so the next header is at 2 + 3 = 5.
    h.setBlockCount(textBlocks + 1);
    h.setConferenceNumber(conference);
    return h;
}

// A reply file built record by record.
struct File {
    ScratchDir dir;
    // Record 1 is the board's id block, so the first reply added gets record 2.
    std::string bytes = qwk::replyHeaderBlock("TALLBBS");

    // Appends a header and its text blocks (filled with the letter); its record number.
    std::int64_t add(const qwk::Header& h, std::int64_t textBlocks, char fill = 't') {
        // Records count from 1: with only the id block there, 128 / 128 + 1 = 2.
        std::int64_t record = static_cast<std::int64_t>(bytes.size() / 128) + 1;
        bytes += qwk::headerBytes(h);
        bytes += std::string(static_cast<std::size_t>(textBlocks) * 128, fill);
        return record;
    }
    std::int64_t add(const std::string& to, std::int64_t textBlocks = 1) {
        return add(replyHeader(to, "Subject", textBlocks), textBlocks);
    }
    // Writes the file afresh from bytes, so anything added later reaches the disk only through
    // another call.
    std::string path() {
        dir.write("TALLBBS.MSG", bytes);
        return dir / "TALLBBS.MSG";
    }
    Records listed() {
        reply::DiskRecordFile f(path());
        Records r;
        for (const auto& reply : reply::listedReplies(f)) {
            r.push_back(reply.record);
        }
        return r;
    }
};

// A deleted reply is left out of the list but still takes up its records: 2 + 3 = 5 for the
// deleted one, 5 + 2 = 7 for the third.
TEST(ReplyWalk, DeletedRepliesAreNotListed) {
    File f;
    const std::int64_t first = f.add("Bob", 2);
    qwk::Header gone = replyHeader("Ann", "Subject", 1);
    reply::markDeleted(gone);
    f.add(gone, 1);
    const std::int64_t third = f.add("Carl", 1);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(third, 7);
    EXPECT_EQ(f.listed(), (Records{2, 7}));

    // walkReplies keeps the deleted header that listedReplies drops.
    reply::DiskRecordFile file(f.path());
    const auto all = reply::walkReplies(file);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].record, 5);
    EXPECT_TRUE(all[1].header.isDeletedReply());
}

TEST(ReplyWalk, ARecordFarIntoTheFileKeepsItsWholeNumber) {
    File f;
    f.add("Bob", 1197); // records 2 to 1199
    const std::int64_t far = f.add("Carl", 1);
    ASSERT_EQ(far, 1200);
    EXPECT_EQ(f.listed(), (Records{2, 1200}));
    // The number stands between one blank and four, so the column grows with its digits instead of
    // cutting them: " 1200    " is nine characters, where record 2 takes six.
    const std::string entry =
        reply::replyListEntry(far, replyHeader("Carl", "Far", 1), "      GENERAL");
    EXPECT_EQ(entry.substr(0, 9), " 1200    ");
    EXPECT_EQ(reply::entryRecord(entry), 1200);
}

// A header needs all of its 128 bytes to be listed; its text may be cut short.
TEST(ReplyWalk, OnlyHeadersThatLieWholeInTheFileAreListed) {
    struct Case {
        const char* what;
        std::string tail; // after record 1
        Records listed;
    } cases[] = {
        {"record 1 alone", "", {}},
        {"record 1 and part of a record", std::string(60, 'x'), {}},
        {"a header cut short", qwk::headerBytes(replyHeader("Bob", "S", 1)).substr(0, 127), {}},
        {"a header whose text runs past the end",
         qwk::headerBytes(replyHeader("Bob", "S", 5)) + std::string(128, 't'),
         {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        File f;
        // Appended raw, not through add, because a tail need not be a whole number of records.
        f.bytes += c.tail;
        EXPECT_EQ(f.listed(), c.listed);
    }
    // Without even the id block the walk finds nothing and throws nothing.
    File empty;
    empty.bytes.clear();
    EXPECT_EQ(empty.listed(), Records{});
}

// Zero, blank, negative and non-numeric counts each move the walk on by one record. The step can
// therefore never be zero or backwards, which would keep the walk from ending.
TEST(ReplyWalk, ABlockCountBelowOneCountsAsOne) {
    for (const char* count : {" 0    ", "      ", "-3    ", "x     "}) {
        SCOPED_TRACE(count);
        File f;
        qwk::Header bad = replyHeader("Bob", "S", 1);
        // The field is six bytes wide with no terminator, so each literal is exactly six
        // characters long.
        std::copy(count, count + 6, bad.blocks);
        f.add(bad, 0);
        f.add("Carl", 1);
        // The walk goes on at the next record and ends at the end of the file.
        EXPECT_EQ(f.listed(), (Records{2, 3}));
    }
    // A count that points one record past the end stops the walk there.
    File f;
    // The header claims three records from record 2 on, which leads to record 5 in a file of
    // three.
    f.add(replyHeader("Bob", "S", 2), 1);
    EXPECT_EQ(f.listed(), (Records{2}));
}

TEST(ReplyWalk, HeadersOutsideTheFileAreNeitherReadNorWritten) {
    File f;
    const std::string path = f.path();
    reply::DiskRecordFile file(path);
    // The file holds one record: 0 is before it, 1 is the id block and no reply, and 2 lies past
    // the end.
    for (std::int64_t record : {0, 1, 2}) {
        SCOPED_TRACE(record);
        // Caught by hand because the error code matters as well as the type.
        try {
            reply::writeReplyHeader(file, record, replyHeader("Bob", "S", 1));
            ADD_FAILURE() << "written";
        } catch (const IoError& e) {
            EXPECT_EQ(e.code(), errors::InputPastEnd);
        }
        EXPECT_THROW(reply::readReplyHeader(file, record), IoError);
    }
    // Closed before the comparison, so that the bytes on disk are the final ones.
    file.close();
    EXPECT_EQ(files::readAll(path), f.bytes);
}

TEST(ReplyWalk, EntriesAndTheirRecordNumbers) {
    const qwk::Header h = replyHeader("Bob Smith", "Plans", 1);
    const std::string entry =
        reply::replyListEntry(2, h, reply::conferencePart(1, "GENERAL CHATTER AREA"));
    EXPECT_EQ(entry,
              " 2    Bob Smith" + blanks(16) + "Plans" + blanks(20) + " 1 GENERAL CHATTER A");
    // The record number at the right of its column.
    EXPECT_EQ(reply::replyListEntry(8, h, " 7", 3),
              "   8    Bob Smith" + blanks(16) + "Plans" + blanks(20) + " 7");
    struct Case {
        const char* entry;
        std::int64_t record;
        std::size_t toColumn;
    } cases[] = {{" 2    x", 2, 6},   {" 1200    x", 1200, 9}, {" 31", 31, 3},
                 {"", 0, 0},          {"2    x", 0, 6},        {" x", 0, 2},
                 {"   8    x", 8, 8}, {"  12    x", 12, 8}};
    for (const auto& c : cases) {
        EXPECT_EQ(reply::entryRecord(c.entry), c.record) << c.entry;
        EXPECT_EQ(reply::entryToColumn(c.entry), c.toColumn) << c.entry;
    }
}

// The conference column shows a conference from its start, cut at the end.
TEST(ReplyWalk, TheConferenceColumnShowsTheNumberAndTheNameFromTheirStart) {
    struct Case {
        std::uint16_t number;
        const char* name;
        const char* shown;
    } cases[] = {
        {1, "GENERAL", " 1 GENERAL"},
        {12, "Hardware/Software Help", " 12 Hardware/Softwar"},
        {1002, "  SHORT  ", " 1002 SHORT"},
        {65535, "", " 65535 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reply::conferencePart(c.number, c.name), c.shown) << c.name;
    }
}

TEST(ReplyWalk, ARenumberedEntryKeepsItsColumns) {
    struct Case {
        const char* entry;
        std::int64_t record;
        std::size_t width;
        const char* renumbered;
    } cases[] = {
        {" 12    Carl", 7, 0, " 7    Carl"},
        {" 12    Carl", 7, 2, "  7    Carl"},
        {"  7    Carl", 112, 3, " 112    Carl"},
        {"  7    Carl", 7, 1, " 7    Carl"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reply::renumberedEntry(c.entry, c.record, c.width), c.renumbered) << c.entry;
    }
}

// The reply file whose replacement fails, as on a full disk; what it holds is written
// when it goes.
class FullDiskFile : public reply::RecordFile {
public:
    explicit FullDiskFile(const std::string& path) : disk_(path) {}
    std::int64_t size() override { return disk_.size(); }
    std::string readAt(std::int64_t offset, std::size_t count) override {
        return disk_.readAt(offset, count);
    }
    void writeRecord(std::int64_t record, std::string_view bytes) override {
        disk_.writeRecord(record, bytes);
    }
    void cutBack(std::int64_t length, std::string_view tail) override {
        disk_.cutBack(length, tail);
    }
    void commit() override { throw IoError(errors::DiskFull); }

private:
    reply::DiskRecordFile disk_;
};

// An entry given a text of another length: the entries after it move with it, whole;
// when the file cannot be replaced it stays as it was.
TEST(ReplyWalk, AnEntryReplacedMovesTheOnesAfterIt) {
    struct Case {
        const char* what;
        std::int64_t blocks; // of the new text
        bool fails;
    } cases[] = {{"longer", 3, false},
                 {"shorter", 1, false},
                 {"as long", 2, false},
                 {"the disk full", 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        File f;
        f.add("Ann");
        const std::int64_t replaced = f.add(replyHeader("Bob", "Old", 2), 2, 'o');
        f.add(replyHeader("Carl", "After", 1), 1, 'a');
        const std::string path = f.path();
        const qwk::Header h = replyHeader("Bob", "New", c.blocks);
        const std::string text(static_cast<std::size_t>(c.blocks) * 128, 'n');
        if (c.fails) {
            FullDiskFile file(path);
            EXPECT_THROW(reply::replaceEntry(file, replaced, h, text), IoError);
        } else {
            reply::DiskRecordFile file(path);
            EXPECT_EQ(reply::replaceEntry(file, replaced, h, text), c.blocks - 2);
        }
        if (c.fails) {
            EXPECT_EQ(files::readAll(path), f.bytes);
            continue;
        }
        const std::string expected = f.bytes.substr(0, (replaced - 1) * 128) + qwk::headerBytes(h) +
                                     text + f.bytes.substr(replaced * 128 + 256);
        EXPECT_EQ(files::readAll(path), expected);
        reply::DiskRecordFile file(path);
        const auto replies = reply::walkReplies(file);
        ASSERT_EQ(replies.size(), 3u);
        EXPECT_EQ(replies[2].record, replaced + 1 + c.blocks);
        EXPECT_EQ(qwk::trimmedField(replies[2].header.to), "Carl");
    }
    EXPECT_EQ(reply::renumberedEntry(" 12    Carl", 7), " 7    Carl");
}

// Move rewrites a stored reply: the header lines at the top of its text follow the new
// header, a text whose top a board would read as header lines gets the guard line, and
// a reply that has and needs no header lines keeps its blocks; the reply after it moves
// with it.
TEST(ReplyWalk, ARewrittenReplyGetsTheHeaderLinesOfItsNewHeader) {
    const std::string S(1, Sep);
    const std::string longSubject = "A SUBJECT LONGER THAN ITS FIELD";
    struct Case {
        const char* what;
        std::string stored;  // the text before the rewrite
        std::size_t top;     // of it, the old header lines
        std::string subject; // the new subject whole
        std::string text;    // the text after it, without the blanks that fill its last block
        std::int64_t moved;
        bool headerOnly;
    } cases[] = {
        {"no header lines", "Hello" + S, 0, "New", "Hello" + S, 0, true},
        {"a long subject gets its line", "Hello" + S, 0, longSubject,
         "Subject: " + longSubject + S + S + "Hello" + S, 0, false},
        {"the old lines go", "Subject: " + longSubject + S + S + "Hello" + S,
         ("Subject: " + longSubject + S + S).size(), "New", "Hello" + S, 0, false},
        {"a top that reads as a header line", "To: Carl" + S, 0, "New", " " + S + "To: Carl" + S, 0,
         false},
        {"a text that grows by a block", std::string(30, 'x') + S, 0, longSubject,
         "Subject: " + longSubject + S + S + std::string(30, 'x') + S, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        File f;
        const std::string blocks = reply::textBlocks(c.stored);
        const std::int64_t stored = static_cast<std::int64_t>(blocks.size() / 128);
        const std::int64_t record = f.add("Ann");
        ASSERT_EQ(record, 2);
        f.bytes += qwk::headerBytes(replyHeader("Bob", "Old", stored)) + blocks;
        f.add(replyHeader("Carl", "After", 1), 1, 'a');
        const std::string path = f.path();
        qwk::Header h = replyHeader("Dan", c.subject.substr(0, 25), stored, 2);
        const reply::WholeFields whole{"", "", c.subject.size() > 25 ? c.subject : ""};
        {
            reply::DiskRecordFile file(path);
            EXPECT_EQ(reply::rewriteStoredReply(file, 4, h, blocks, c.top, whole, false), c.moved);
        }
        reply::DiskRecordFile file(path);
        const auto replies = reply::walkReplies(file);
        ASSERT_EQ(replies.size(), 3u);
        EXPECT_EQ(qwk::trimmedField(replies[1].header.to), "Dan");
        EXPECT_EQ(replies[1].header.conferenceNumber(), 2);
        EXPECT_EQ(replies[1].header.blockCount(), h.blockCount());
        std::string text = reply::replyBlocks(file, 4, replies[1].header);
        if (c.headerOnly) {
            EXPECT_EQ(text, blocks);
        }
        text.erase(text.find_last_not_of(' ') + 1);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(replies[2].record, 4 + h.blockCount());
        EXPECT_EQ(qwk::trimmedField(replies[2].header.to), "Carl");
    }
}

TEST(ReplyWalk, MarkDeletedChangesOnlyToFromAndSubject) {
    qwk::Header h = replyHeader("Bob", "Plans", 3);
    // Status and date get values of their own, so that a change to either would show.
    h.status = '*';
    qwk::setField(h.date, "07-04-96");
    qwk::Header marked = h;
    reply::markDeleted(marked);
    const std::string before = qwk::headerBytes(h), after = qwk::headerBytes(marked);
    // 13 characters and 12 blanks fill one 25-byte field. Three such fields start at offset 21 and
    // end before 96.
    const std::string mark = "***DELETED***" + blanks(12);
    EXPECT_EQ(after.substr(21, 75), mark + mark + mark);
    EXPECT_EQ(after.substr(0, 21), before.substr(0, 21));
    EXPECT_EQ(after.substr(96), before.substr(96));
    EXPECT_TRUE(marked.isDeletedReply());
}

TEST(ReplyWalk, TextJoinsTheBlocksInsideTheFile) {
    File f;
    const std::string body = std::string("Hi") + Sep + "Bye" + Sep;
    // Two text blocks make 256 bytes: seven of body, the rest blanks, which replyText leaves in
    // place.
    qwk::Header h = replyHeader("Bob", "S", 2);
    f.bytes += qwk::headerBytes(h);
    f.bytes += body + blanks(256 - body.size());
    reply::DiskRecordFile file(f.path());
    EXPECT_EQ(reply::replyText(file, 2, h), "Hi\rBye\r" + blanks(256 - body.size()));
    // Blocks past the end are not there to read.
    h.setBlockCount(9);
    EXPECT_EQ(reply::replyText(file, 2, h).size(), 256u);
    // A count of 0 leaves no text blocks after the header, so the text is empty.
    h.setBlockCount(0);
    EXPECT_EQ(reply::replyText(file, 2, h), "");
}

// ------------------------------------------------------------- the editor's file

TEST(EditLines, EmptyLinesStayAndThePaddingGoes) {
    // Only the blanks at the very end of the text are padding. A line end just before them closes
    // the last line and adds no empty one.
    struct Case {
        const char* what;
        std::string text;
        Lines lines;
    } cases[] = {
        {"written by the reply writer",
         "Hi\r\rBye\r\rTag\r - Prepared with TallPost" + blanks(40),
         {"Hi", "", "Bye", "", "Tag", " - Prepared with TallPost"}},
        {"stored by an edit: a line end after the last line",
         "Hi\r\rBye\r" + blanks(100),
         {"Hi", "", "Bye"}},
        {"blanks inside a line stay", "  indented  \rend", {"  indented  ", "end"}},
        {"a block all blanks", blanks(256), {}},
        {"a text that starts with a line end", "\rHi", {"", "Hi"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reply::editLines(c.text), c.lines) << c.what;
    }
}

TEST(EditLines, QuotedPassagesGetAnEmptyLineAroundThemOnce) {
    const Lines lines{"Hello Bob,", " BS> your plan", " BS> works", "I agree.", "", "Bye"};
    const std::string once = reply::editorFileText(lines);
    EXPECT_EQ(once,
              "Hello Bob,\r\n\r\n BS> your plan\r\n BS> works\r\n\r\nI agree.\r\n\r\nBye\r\n");
    // Stored again and edited again, the text keeps its lines.
    const Lines stored = editorLines(once);
    EXPECT_EQ(reply::editorFileText(stored), once);
    // CP437 goes out as UTF-8.
    EXPECT_EQ(reply::editorFileText({"\xC9\xCD caf\x82"}),
              "\xE2\x95\x94\xE2\x95\x90 caf\xC3\xA9\r\n");
}

TEST(EditLines, AnEditedTextStoredAndEditedAgainIsTheSame) {
    // What an edit stores is each line with its separator, blocks filled with blanks.
    const Lines first{"Hi", "", "Bye", "", "Tag", " - Prepared with TallPost"};
    std::string body = reply::buildBody(editorLines(reply::editorFileText(first)), nullptr, false);
    std::string blocks = reply::textBlocks(body);
    std::replace(blocks.begin(), blocks.end(), Sep, '\r');
    EXPECT_EQ(reply::editLines(blocks), first);
}

} // namespace
