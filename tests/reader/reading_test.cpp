// Reading on the scripted back end: the conference index and the message list, the
// display of a message with its read marks, and walking through messages and
// conferences, over small packets written into a scratch WorkDir.
#include "packet/indexes.h"
#include "reader/list_lines.h"
#include "reader/main_window.h"
#include "tests/reader/list_line_of.h"
#include "tests/reader/reader_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

using namespace readertest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The fields left out keep the defaults of Message, which the window tests below see as JOHN
// SMITH, ALL and a text of "Hello.".
Message message(int conference, std::string subject) {
    Message m;
    m.conference = conference;
    m.subject = std::move(subject);
    return m;
}

// Pads to the width of a header field, since the labels show a field with its trailing blanks. A
// longer string would be cut to n.
std::string field(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// The unread field of a conference list line.
std::string unreadField(const std::string& line) { return line.substr(30, 14); }

class Reading : public ReaderTest {
public:
    std::size_t dialogsSeen() const { return dialogs().size(); }
    // The list of boxes grows over several run() calls in one test, so a test notes dialogsSeen()
    // first and passes it here. n must not be above the present count.
    std::vector<std::string> dialogsSince(std::size_t n) const {
        auto all = dialogs();
        return {all.begin() + static_cast<long>(n), all.end()};
    }
    // Answers with an empty string while the reader window is not loaded, instead of asking for
    // its form.
    std::string caption() { return tk.isLoaded("Main") ? tk.form("Main").caption() : ""; }
};

// ------------------------------------------------------------- message list window

TEST_F(Reading, PickingALineOpensItsMessageAndEscLeadsBack) {
    TestPacket p;
    p.conference(1, "GENERAL");
    p.addMany(1, 7);
    open(p);
    // The steps are queued here and play inside run(), so the checks in the lambdas see the
    // windows at that point of the script and not now.
    openConference(0).call([this] {
        EXPECT_FALSE(form("Conlist").isVisible());
        EXPECT_TRUE(form("Msglist").isVisible());
        EXPECT_EQ(form("Msglist").caption(), "Conference Area =GENERAL");
        EXPECT_EQ(messages().count(), 7);
        EXPECT_EQ(messages().listIndex(), -1);
    });
    // List rows count from 0 and positions from 1: row 2 is the third message and shows as 3 of 7.
    // Its line has the read mark while the list is still hidden.
    openMessage(2).call([this] {
        EXPECT_TRUE(reader().isVisible());
        EXPECT_FALSE(form("Msglist").isVisible());
        EXPECT_FALSE(form("Conlist").isVisible());
        EXPECT_EQ(shown("Subject"), field("Message 3", 25));
        EXPECT_EQ(positionShown(), " 3 of  7");
        EXPECT_EQ(messages().item(2).substr(0, 2), "* ");
    });
    // Esc in the reader is its Exit, and Esc in the message list its Exit.
    script().key(ui::key::Escape).call([this] {
        EXPECT_FALSE(reader().isVisible());
        EXPECT_TRUE(form("Msglist").isVisible());
        EXPECT_EQ(messages().count(), 7);
        // The list comes back with the message just read selected, though it opened without a
        // selection.
        EXPECT_EQ(messages().listIndex(), 2);
    });
    script().key(ui::key::Escape).call([this] {
        EXPECT_FALSE(form("Msglist").isVisible());
        EXPECT_TRUE(form("Conlist").isVisible());
    });
    run();
}

TEST_F(Reading, EnterOpensTheSelectedLineAndOtherKeysDoNot) {
    TestPacket p;
    p.conference(1, "GENERAL");
    p.addMany(1, 3);
    open(p);
    openConference(0);
    // Row 1 is selected but not opened. X and Space go to the list and must leave the reader
    // closed; Enter in the next step opens that same row.
    script().select("Msglist", "MSG_LIST", 1).key('X').key(ui::key::Space).call([this] {
        EXPECT_FALSE(reader().isVisible());
    });
    script().key(ui::key::Enter).call([this] {
        EXPECT_TRUE(reader().isVisible());
        EXPECT_EQ(shown("Subject"), field("Message 2", 25));
    });
    run();
}

TEST_F(Reading, ReadMarksStayWithTheListForTheNextVisit) {
    TestPacket p;
    p.conference(1, "GENERAL");
    p.addMany(1, 6);
    open(p);
    openConference(0);
    openMessage(0);
    // Three steps on from the first message leave four read, which gives the four marks, with the
    // selection on row 3.
    next();
    next();
    next();
    script().click("Main", "Command1", MainForm::Exit).call([this] {
        std::string marks;
        for (int i = 0; i < messages().count(); ++i) {
            // The first character of a list line is its read mark, a star or a blank.
            marks += messages().item(i)[0];
        }
        EXPECT_EQ(marks, "****  ");
        EXPECT_EQ(messages().listIndex(), 3);
    });
    run();
}

TEST_F(Reading, DoubleClickInAnEmptyListDoesNothing) {
    TestPacket p;
    p.conference(1, "GENERAL");
    p.addMany(1, 1);
    open(p);
    // Written after open(), which has put the packet's own files into WorkDir. An empty
    // PERSONAL.NDX still leads to the message list, unlike an ordinary conference without
    // messages, which stays in the conference window.
    work.write("PERSONAL.NDX", "");
    script().click("Conlist", "COM_BUTTON", ConlistForm::YourMail).call([this] {
        EXPECT_TRUE(form("Msglist").isVisible());
        EXPECT_EQ(messages().count(), 0);
    });
    // With no line to select, the double click and Enter find no message and must leave the list
    // window as it is.
    script().dblClick("Msglist", "MSG_LIST").key(ui::key::Enter).call([this] {
        EXPECT_TRUE(form("Msglist").isVisible());
        EXPECT_FALSE(reader().isVisible());
    });
    run();
}

TEST_F(Reading, ConferenceWithoutMessagesStaysInTheConferenceWindow) {
    TestPacket p;
    p.conference(1, "GENERAL").conference(2, "QUIET");
    p.addMany(1, 2);
    open(p);
    openConference(1).call([this] {
        EXPECT_TRUE(form("Conlist").isVisible());
        EXPECT_FALSE(form("Msglist").isVisible());
        // CurrentBlock 0 stands for no message. ConferenceRow has moved to the picked row all the
        // same.
        EXPECT_EQ(state.reading.CurrentBlock, 0);
        EXPECT_EQ(state.reading.ConferenceRow, 1);
    });
    run();
}

// ------------------------------------------------------------- conference index

TEST_F(Reading, PersonalModeFromTheIndexName) {
    TestPacket p;
    p.conference(1, "GENERAL");
    Message m = message(1, "To you");
    m.personal = true;
    p.add(m);
    open(p);
    struct Case {
        const char* name;
        bool personal;
    } cases[] = {{"personal.ndx", true},
                 {"  PERSONAL.NDX  ", true},
                 {"Personal.Ndx", true},
                 {"001.NDX", false},
                 {"001.ndx", false}};
    for (const auto& c : cases) {
        auto r = context();
        // The mode starts out as the opposite of what is expected, so a load that left it alone
        // would fail in both directions.
        state.reading.PersonalMode = !c.personal;
        LoadConferenceIndex(r, c.name);
        EXPECT_EQ(state.reading.PersonalMode, c.personal) << c.name;
        // Block 1 holds the banner, so the packet's single message begins at block 2, whichever of
        // the two indexes leads to it.
        EXPECT_EQ(state.reading.CurrentBlock, 2) << c.name;
        EXPECT_EQ(messages().count(), 1) << c.name;
    }
}

TEST_F(Reading, AnIndexIsListedInIndexOrderFromItsHeaders) {
    TestPacket p;
    p.conference(1, "GENERAL");
    // The blocks come back in the order the messages were added, so blocks[3] is the header of
    // Message 4.
    std::vector<std::int32_t> blocks = p.addMany(1, 7);
    open(p);
    // The board wrote the index in an order of its own.
    std::vector<qwk::IndexRecord> records;
    for (int i : {3, 0, 6, 1, 5, 2, 4}) {
        records.push_back({blocks[i], 1});
    }
    // Replaces the index that open() wrote; MESSAGES.DAT keeps its own order, so the two now
    // differ.
    files::writeAll(work / "001.NDX", qwk::indexBytes(records));
    auto r = context();
    LoadConferenceIndex(r, "001.NDX");
    EXPECT_EQ(state.reading.IndexCount, 7);
    EXPECT_EQ(state.reading.IndexPosition, 1);
    // The load leaves CurrentBlock on the first record's message, here the fourth in the file.
    EXPECT_EQ(state.reading.CurrentBlock, blocks[3]);
    ASSERT_EQ(messages().count(), 7);
    std::vector<std::string> subjects;
    for (int i = 0; i < 7; ++i) {
        subjects.push_back(messages().item(i).substr(49, 9));
        // The message's own number ends the line.
        EXPECT_TRUE(messages().item(i).ends_with("  #1")) << messages().item(i);
        // Reads the block number back out of the line, in a number place of 5 columns, and
        // compares it with the record of the same row.
        EXPECT_EQ(blockOfListLine(messages().item(i), 5), records[i].block);
    }
    EXPECT_THAT(subjects, ElementsAre("Message 4", "Message 1", "Message 7", "Message 2",
                                      "Message 6", "Message 3", "Message 5"));
    EXPECT_EQ(messages().listIndex(), -1);
    // Filling the list reads the headers one after the other, so CurrentHeader is left with the
    // last line's message and not with the first, to which CurrentBlock points.
    EXPECT_EQ(std::string(qwk::trimmedField(state.CurrentHeader.subject)), "Message 5");
    EXPECT_EQ(reader().caption(), "Conference Area =GENERAL");
}

// Whatever order an index has, each line is made from the header its record names:
// out of order, listed twice, the last message of one block at the very end. Records
// naming no message (past the end, the block cut short by the end of the file, block 1,
// block 0 and negative ones) are left out of the list and of the count.
TEST_F(Reading, EveryIndexLineIsTheHeaderItsRecordNames) {
    TestPacket p;
    p.conference(1, "GENERAL");
    std::vector<std::int32_t> blocks = p.addMany(1, 9);
    open(p);
    std::string dat = messagesDat();
    // Blocks count from 1, so the size of the file divided by 128 is the number of its last block.
    const auto last = static_cast<std::int32_t>(dat.size() / qwk::BlockSize);
    // A message of one block at the very end, and a copy of it cut off in its subject.
    std::string tail =
        dat.substr(static_cast<std::size_t>(blocks[8] - 1) * qwk::BlockSize, qwk::BlockSize);
    // The whole copy becomes block last + 1. The 90 bytes behind it begin block last + 2 but do
    // not fill it.
    dat += tail + tail.substr(0, 90);
    work.write("MESSAGES.DAT", dat);
    const std::int32_t whole = last + 1, cut = last + 2;
    std::vector<qwk::IndexRecord> records, listed;
    // Nine of the fourteen records name a whole block behind the banner and are expected in the
    // list, doubles included. The cut block, one 40 further on, block 1, block 0 and -2 are not.
    for (std::int32_t b : {blocks[7], blocks[2], cut, blocks[2], blocks[0], cut + 40, blocks[8], 1,
                           blocks[4], 0, blocks[7], -2, whole, blocks[1]}) {
        records.push_back({b, 1});
        if (b >= 2 && b <= whole) {
            listed.push_back({b, 1});
        }
    }
    files::writeAll(work / "001.NDX", qwk::indexBytes(records));
    auto r = context();
    LoadConferenceIndex(r, "001.NDX");
    ASSERT_EQ(messages().count(), static_cast<int>(listed.size()));
    EXPECT_EQ(state.reading.IndexCount, static_cast<int>(listed.size()));
    // The width of the number place follows from the highest block listed, which is the whole copy
    // at the end.
    const int digits = reader::blockDigitsFor(whole);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(i);
        qwk::Header h;
        // The expected line is built from the bytes of the file at the listed block, not from what
        // the load has read, so a line made from a wrong header shows up.
        std::memcpy(&h, dat.data() + static_cast<std::size_t>(listed[i].block - 1) * 128, sizeof h);
        EXPECT_EQ(messages().item(static_cast<int>(i)), listLineOf(h, listed[i].block, digits));
    }
    // The last record names blocks[1], and its header is the one the load leaves in CurrentHeader.
    EXPECT_EQ(listLineOf(state.CurrentHeader, blocks[1], digits),
              messages().item(static_cast<int>(listed.size()) - 1));
    EXPECT_THAT(asker.asked, IsEmpty());
}

// A conference without messages changes the captions and CurrentBlock; an index
// without a whole record is also open afterwards, with an empty message list.
TEST_F(Reading, LoadingAConferenceWithoutMessages) {
    // "bytes" is what the index file holds. None of the cases fills the five bytes of an index
    // record, so none of them yields a message.
    struct Case {
        const char* what;
        bool indexFile;
        std::string bytes;
    } cases[] = {
        {"no index file", false, ""},
        {"empty index", true, ""},
        {"one byte", true, std::string("\x82", 1)},
        {"four bytes of a record", true, std::string("\x00\x00\x00\x82", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestPacket p;
        p.conference(1, "GENERAL").conference(2, "QUIET");
        p.addMany(1, 3);
        open(p);
        work.write("002.NDX", c.bytes);
        // The file is written first for each case and taken away again for this one, so that
        // nothing of an earlier case or of the packet stands in its place.
        if (!c.indexFile) {
            std::remove((work / "002.NDX").c_str());
        }
        auto r = context();
        LoadConferenceIndex(r, "001.NDX");
        // A selection on row 1 of the first conference's list makes the difference visible: it is
        // gone once the list is emptied and stays if the index is missing.
        messages().setListIndex(1);
        // The captions take the name from the selected conference, so the row has to move to QUIET
        // before its index is loaded.
        conferences().setListIndex(1);
        LoadConferenceIndex(r, "002.NDX");
        EXPECT_EQ(state.reading.CurrentBlock, 0);
        EXPECT_EQ(reader().caption(), "Conference Area =QUIET");
        EXPECT_EQ(form("Msglist").caption(), "Conference Area =QUIET");
        // An index without messages that was opened empties the list, which always
        // shows the current index; a missing one leaves both as they were.
        EXPECT_EQ(messages().count(), c.indexFile ? 0 : 3);
        EXPECT_EQ(messages().listIndex(), c.indexFile ? -1 : 1);
        EXPECT_EQ(state.reading.IndexCount, c.indexFile ? 0 : 3);
        EXPECT_EQ(files::splitPath(state.reading.index.path()).name,
                  c.indexFile ? "002.NDX" : "001.NDX");
    }
}

// An empty packet: MESSAGES.DAT holds its banner block alone, and the index still names
// the messages the board had. The conference has no messages, and nothing is asked.
TEST_F(Reading, AnIndexNamingOnlyMessagesTheFileLacksHasNone) {
    TestPacket p;
    p.conference(1, "GENERAL").conference(2, "EMPTY");
    p.addMany(1, 2);
    open(p);
    std::vector<qwk::IndexRecord> records;
    // Gives 2349 records, for blocks 2, 4 and so on up to 4698, as if each message had a header
    // and one text block.
    for (std::int32_t b = 2; b < 2 + 2349 * 2; b += 2) {
        records.push_back({b, 2});
    }
    files::writeAll(work / "002.NDX", qwk::indexBytes(records));
    conferences().setItem(1, conferenceLine(2, "*", "*", "*", "EMPTY"));
    // Cuts the file down to block 1, so that even the lowest record, block 2, lies behind its end.
    work.write("MESSAGES.DAT", messagesDat().substr(0, qwk::BlockSize));
    const std::string before = messagesDat();
    openConference(1).call([this] {
        EXPECT_TRUE(form("Conlist").isVisible());
        EXPECT_FALSE(form("Msglist").isVisible());
        EXPECT_EQ(state.reading.CurrentBlock, 0);
        EXPECT_EQ(state.reading.IndexCount, 0);
        EXPECT_EQ(messages().count(), 0);
    });
    run();
    // Records that lead past the end must not make the file grow, for instance by a status byte
    // written there.
    EXPECT_EQ(messagesDat(), before);
    EXPECT_THAT(asker.asked, IsEmpty());
    EXPECT_THAT(dialogs(), IsEmpty());
}

TEST_F(Reading, AMessageFileThatCannotBeOpenedAsksAndCancelLeavesTheLoad) {
    TestPacket p;
    p.conference(1, "GENERAL");
    p.addMany(1, 2);
    open(p);
    // The file goes after open(), so the index is still there and the load gets as far as opening
    // the messages.
    std::remove((work / "MESSAGES.DAT").c_str());
    // One answer is enough: Cancel ends the load, so the question is not put a second time, and
    // the list stays empty.
    asker.answers = {msgbox::Cancel};
    auto r = context();
    LoadConferenceIndex(r, "001.NDX");
    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(asker.asked[0].code, errors::FileNotFound);
    EXPECT_EQ(messages().count(), 0);
}

// -------------------------------------------------------------------- numbers

// Message files beyond 12.8 MB have block numbers of six digits: the number place of a
// conference's lines grows when its messages lie there, and opening a line reads the
// whole number.
TEST_F(Reading, SixDigitBlockNumbers) {
    TestPacket p;
    p.conference(1, "LOW").conference(2, "HIGH");
    Message low = message(1, "Near the start");
    // Both senders begin with a digit, so a number read on into the name would come out as another
    // block.
    low.from = "4EVER YOUNG";
    std::int32_t lowBlock = p.add(low);
    // The next message goes to block 123456. The low one stays at the start of the file, so the
    // two conferences need number places of different width.
    p.startAt(123456);
    Message high = message(2, "Far away");
    high.from = "7 OF NINE";
    high.text = std::string(200, 'x');
    std::int32_t highBlock = p.add(high);
    ASSERT_EQ(highBlock, 123456);
    open(p);

    auto r = context();
    conferences().setListIndex(0);
    LoadConferenceIndex(r, "001.NDX");
    // Two columns for the mark, five for the number and one blank put the name at column 8. For
    // the six-digit block it moves to column 9.
    EXPECT_EQ(messages().item(0).substr(0, 19), "  2     4EVER YOUNG");
    conferences().setListIndex(1);
    LoadConferenceIndex(r, "002.NDX");
    EXPECT_EQ(messages().item(0).substr(0, 18), "  123456 7 OF NINE");
    // The wider number place does not shift the right part of the line: the subject still begins
    // at column 49, and the message's own number ends the line at 74 columns.
    EXPECT_EQ(messages().item(0).substr(49), "Far away" + std::string(15, ' ') + "#1");

    messages().setListIndex(0);
    OpenSelectedMessage(r);
    EXPECT_EQ(shown("Subject"), field("Far away", 25));
    // 200 characters fill two blocks, so the text box holds 256 with the blanks of the second
    // block.
    EXPECT_EQ(text(), field(std::string(200, 'x'), 256));
    // One header block and two text blocks: after the display CurrentBlock stands behind the
    // message.
    EXPECT_EQ(state.reading.CurrentBlock, 123456 + 3);
    // The read mark has gone to the block named by all six digits, and the message near the start
    // of the file is still unread.
    EXPECT_EQ(headerAt(messagesDat(), highBlock).status, '-');
    EXPECT_EQ(headerAt(messagesDat(), lowBlock).status, ' ');
}

// A MESSAGES.DAT past 2 GiB (a sparse file here) without index files: the index built
// for it names every header block exactly, also the odd ones above 2^24 that an MBF
// single cannot hold, and the list and the reader show those messages.
TEST_F(Reading, ABuiltIndexBeyondTwoGigabytesNamesEveryHeader) {
    TestPacket p;
    p.conference(1, "FAR").conference(2, "HUGE");
    // Seventeen messages of 999,999 blocks each, their texts holes in the file.
    for (int i = 0; i < 17; ++i) {
        Message huge = message(2, "Huge " + std::to_string(i));
        huge.blocksField = "999999";
        // Starts a message where the block count of the one before it ends, so a walk from header
        // to header lands on each of them.
        p.startAt(2 + i * 999'999);
        p.add(huge);
    }
    p.startAt(2 + 17 * 999'999);
    std::vector<std::int32_t> far;
    for (const char* subject : {"First far", "Second far", "Third far"}) {
        far.push_back(p.add(message(1, subject)));
    }
    // 2 + 17 * 999,999. The three messages take a header and one text block each, which puts them
    // at 16,999,985, 16,999,987 and 16,999,989, all odd. Above 2^24 a single with its 24 bits of
    // mantissa can hold only the even numbers.
    ASSERT_EQ(far[0], 16'999'985);
    ASSERT_GT(far[0], 1 << 24);
    open(p);
    // Takes away the indexes open() wrote, because buildMissingIndexes is to make them from the
    // headers here.
    files::deleteMatching(work.path(), "*.NDX");
    // Makes sure the sparse file has really passed the mark where a signed 32-bit byte offset
    // ends, or the test would prove nothing.
    ASSERT_GT(files::File(work / "MESSAGES.DAT", files::Mode::Read).size(), std::int64_t{2} << 30);
    packet::buildMissingIndexes(work.path());

    auto r = context();
    LoadConferenceIndex(r, "001.NDX");
    ASSERT_EQ(messages().count(), 3);
    // The block numbers of this conference have eight digits, so the number place grows to eight
    // columns.
    EXPECT_EQ(state.reading.blockDigits, 8);
    const char* subjects[] = {"First far", "Second far", "Third far"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(blockOfListLine(messages().item(i), 8), far[static_cast<std::size_t>(i)]);
        EXPECT_NE(messages().item(i).find(subjects[i]), std::string::npos) << messages().item(i);
    }
    messages().setListIndex(1);
    OpenSelectedMessage(r);
    EXPECT_EQ(shown("Subject"), field("Second far", 25));
    EXPECT_EQ(text().substr(0, 7), "Hello.\r");
    // The second message has two blocks, so reading it ends where the third begins.
    EXPECT_EQ(state.reading.CurrentBlock, far[2]);
    files::File dat(work / "MESSAGES.DAT", files::Mode::Read);
    // Read through a File and not with messagesDat(), which would bring more than 2 GiB into
    // memory. The neighbour must still be unread.
    EXPECT_EQ(qwk::readHeader(dat, far[1]).status, '-');
    EXPECT_EQ(qwk::readHeader(dat, far[0]).status, ' ');
}

TEST_F(Reading, FiveDigitNumberBeforeANameWithDigits) {
    TestPacket p;
    p.conference(1, "GENERAL");
    p.startAt(12345);
    Message m = message(1, "Numbers");
    m.from = "99 LUFTBALLONS";
    ASSERT_EQ(p.add(m), 12345);
    open(p);
    auto r = context();
    LoadConferenceIndex(r, "001.NDX");
    // A blank keeps the number that fills its place off the name.
    EXPECT_EQ(messages().item(0).substr(0, 22), "  12345 99 LUFTBALLONS");
    // Opening goes by the number in the list line. Read on into the name, "12345 99" would lead to
    // another block.
    messages().setListIndex(0);
    OpenSelectedMessage(r);
    EXPECT_EQ(state.reading.CurrentBlock, 12345 + 2);
    EXPECT_EQ(shown("FROM"), field("99 LUFTBALLONS", 25));
}

// ------------------------------------------------------------------ message display

TEST_F(Reading, StatusBytesBeforeAndAfterADisplay) {
    // "text" is what the first display shows and "textAgain" the second. The label shows the
    // status from before the display, so a new message says UNREAD while its byte on disk is
    // already the one for read.
    struct Case {
        char before;
        const char* text;
        char after; // on disk
        const char* unread;
        const char* textAgain; // shown again
    } cases[] = {
        {' ', "<Pub> UNREAD", '-', "4", "<Pub> READ"},
        {'~', "<Pub> UNREAD", '`', "4", "<Pub> READ"},
        {'%', "<Pub> UNREAD", '%', "5", "<Pub> UNREAD"},
        {'!', "<Pub> UNREAD", '!', "5", "<Pub> UNREAD"},
        {'*', "<Pri> UNREAD", '*', "5", "<Pri> UNREAD"},
        {'+', "<Pri> READ", '+', "5", "<Pri> READ"},
        {'-', "<Pub> READ", '-', "5", "<Pub> READ"},
        {'`', "<Pub> READ", '`', "5", "<Pub> READ"},
    };
    TestPacket p;
    p.conference(1, "GENERAL");
    std::vector<std::int32_t> blocks;
    for (const auto& c : cases) {
        Message m = message(1, "Status");
        m.status = c.before;
        blocks.push_back(p.add(m));
    }
    open(p);
    auto r = context();
    LoadConferenceIndex(r, "001.NDX");
    // Only the blank and the tilde change, to a hyphen and a backquote, and take one off the
    // unread count. The other six bytes stay as they are, so '%', '!' and '*' show UNREAD the
    // second time too.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::string("status '") + c.before + "'");
        // Puts the count back to 5 for each status, so a fall to 4 comes from this message alone.
        conferences().setItem(0, conferenceLine(1, "8", "*", "5", "GENERAL"));
        std::string before = messagesDat();
        // The count is checked after both displays: the second one finds the message read and must
        // not lower it again.
        for (const char* expected : {c.text, c.textAgain}) {
            messages().setListIndex(static_cast<int>(i));
            state.reading.CurrentBlock = blocks[i];
            ShowMessage(r);
            EXPECT_EQ(shown("MSG_STATUS"), expected);
            EXPECT_EQ(unreadField(conferences().item(0)), field(c.unread, 14));
        }
        // The status byte is the only byte that changes.
        std::string after = messagesDat();
        EXPECT_EQ(headerAt(after, blocks[i]).status, c.after);
        // With the old byte put back at the start of the header block, the file must equal its
        // earlier state, which shows that no other byte was written.
        after[static_cast<std::size_t>(blocks[i] - 1) * 128] = c.before;
        EXPECT_EQ(after, before);
    }
}

TEST_F(Reading, RoutedSubjectAddsToTheStatusText) {
    // Two greater-than signs anywhere in the subject add the word, at its start as well as in the
    // middle; a single one does not. It is added to READ and UNREAD alike.
    struct Case {
        char status;
        const char* subject;
        const char* text;
    } cases[] = {
        {'-', "Hello >>1:234/5", "<Pub> READ<Routed>"},
        {' ', ">>99", "<Pub> UNREAD<Routed>"},
        {'+', "One > two", "<Pri> READ"},
    };
    TestPacket p;
    p.conference(1, "GENERAL");
    std::vector<std::int32_t> blocks;
    for (const auto& c : cases) {
        Message m = message(1, c.subject);
        m.status = c.status;
        blocks.push_back(p.add(m));
    }
    open(p);
    auto r = context();
    LoadConferenceIndex(r, "001.NDX");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        messages().setListIndex(static_cast<int>(i));
        state.reading.CurrentBlock = blocks[i];
        ShowMessage(r);
        EXPECT_EQ(shown("MSG_STATUS"), cases[i].text);
    }
}

TEST_F(Reading, HeaderFieldsAsStored) {
    TestPacket p;
    p.conference(1, "GENERAL");
    // Subject and sender have exactly 25 characters, so the fields hold no blank and no end mark
    // behind them. Reading on into the next field would show in the labels.
    Message m = message(1, "A subject of 25 letters!!");
    m.from = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    m.to = "  SPACED  ";
    m.date = "12-31-99";
    m.time = "23:59";
    std::int32_t block = p.add(m);
    open(p);
    auto r = context();
    LoadConferenceIndex(r, "001.NDX");
    // The load alone leaves REPLY at NO; it turns to OFF once a message is on show, as checked
    // below.
    EXPECT_EQ(shown("REPLY"), "NO");
    messages().setListIndex(0);
    state.reading.CurrentBlock = block;
    ShowMessage(r);
    EXPECT_EQ(shown("FROM"), "ABCDEFGHIJKLMNOPQRSTUVWXY");
    // Leading blanks stay, unlike in the comparison with the user's name, which ignores them.
    EXPECT_EQ(shown("TO_WHO"), field("  SPACED  ", 25));
    EXPECT_EQ(shown("Subject"), "A subject of 25 letters!!");
    EXPECT_EQ(shown("MSG_DATE"), "12-31-99");
    EXPECT_EQ(shown("MSG_TIME"), "23:59");
    EXPECT_EQ(positionShown(), " 1 of  1");
    EXPECT_EQ(shown("REPLY"), "OFF");
    EXPECT_EQ(std::string(qwk::trimmedField(state.CurrentHeader.subject)),
              "A subject of 25 letters!!");
}

// The text is the blocks after the header, whole, with 227 made a carriage return.
TEST_F(Reading, TextFromTheBlocksTheHeaderCounts) {
    // "blocksAfter" counts the header block as well. A count of 0 gives an empty text and moves on
    // by one block, the same as a count of 1.
    struct Case {
        const char* what;
        std::string text;
        std::string blocksField;
        std::string shown;
        int blocksAfter; // CurrentBlock after the display, from the header
        int lines;
    } cases[] = {
        {"two lines", "Line one\xE3Line two\xE3", "", field("Line one\rLine two\r", 128), 2, 3},
        {"header only", "", "     1", "", 1, 1},
        {"count then blanks", std::string(300, 'a'), "4     ", field(std::string(300, 'a'), 384), 4,
         1},
        {"no separator", std::string(130, 'b'), "", field(std::string(130, 'b'), 256), 3, 1},
        {"count of zero", "", "0", "", 1, 1},
    };
    TestPacket p;
    p.conference(1, "GENERAL");
    std::vector<std::int32_t> blocks;
    for (const auto& c : cases) {
        Message m = message(1, c.what);
        m.text = c.text;
        m.blocksField = c.blocksField;
        blocks.push_back(p.add(m));
    }
    open(p);
    auto r = context();
    LoadConferenceIndex(r, "001.NDX");
    // The lines as they stand: the unwrapped view.
    static_cast<MainForm&>(reader()).setWrapped(false);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        messages().setListIndex(static_cast<int>(i));
        state.reading.CurrentBlock = blocks[i];
        ShowMessage(r);
        EXPECT_EQ(text(), c.shown);
        EXPECT_EQ(state.reading.CurrentBlock, blocks[i] + c.blocksAfter);
        // Counts the lines that separators make. In the wrapped view the 300 letters without a
        // separator would take several lines instead of one.
        EXPECT_EQ(static_cast<int>(reader().textBox("Message").lines().size()), c.lines);
    }
}

TEST_F(Reading, TextShowsCp437GlyphsAndANulAsABlank) {
    TestPacket p;
    p.conference(1, "GENERAL");
    Message m = message(1, "Glyphs");
    // The explicit length of 17 carries the string past the NUL, where the constructor would
    // otherwise stop.
    m.text = std::string("\xC9\xCD\xBB caf\x82 \x00x \xFE tag", 17) + "\xE3\xB0\xB1\xB2\xDB";
    std::int32_t block = p.add(m);
    open(p);
    auto r = context();
    LoadConferenceIndex(r, "001.NDX");
    messages().setListIndex(0);
    state.reading.CurrentBlock = block;
    ShowMessage(r);
    // ShowMessage fills the controls; the window has to be visible before its cells can be
    // compared.
    reader().show();
    // The window's inside starts at row 1, column 1; the text box at row 6, its text one
    // cell inside its border.
    EXPECT_EQ(cellsLike(7, 2, "╔═╗ café  x ■ tag"), "╔═╗ café  x ■ tag");
    EXPECT_EQ(cellsLike(8, 2, "░▒▓█"), "░▒▓█");
}

TEST_F(Reading, MessageToTheUserIsHighlightedWithTheBell) {
    TestPacket p;
    p.conference(1, "GENERAL");
    std::vector<std::int32_t> blocks;
    for (const char* to : {"JANE DOE", "ALL", "jane doe", "  JANE DOE"}) {
        Message m = message(1, "Hi");
        m.to = to;
        blocks.push_back(p.add(m));
    }
    open(p);
    // Blanks around the name count on neither side, as the first and the last message show. Upper
    // and lower case do count: "jane doe" is not taken for the user.
    state.UserName = " JANE DOE ";
    auto r = context();
    LoadConferenceIndex(r, "001.NDX");
    struct Expect {
        int fore, back;
        bool bell;
    } expected[] = {{14, 0, true}, {11, 3, false}, {11, 3, false}, {14, 0, true}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        // Counted before each display, so the check below sees the bell of this message and not
        // those of earlier ones.
        auto bells = std::count(backend.transcript().begin(), backend.transcript().end(), "bell");
        messages().setListIndex(static_cast<int>(i));
        state.reading.CurrentBlock = blocks[i];
        ShowMessage(r);
        auto& to = reader().label("TO_WHO");
        EXPECT_EQ(to.foreColor(), expected[i].fore);
        EXPECT_EQ(to.backColor(), expected[i].back);
        EXPECT_EQ(std::count(backend.transcript().begin(), backend.transcript().end(), "bell"),
                  bells + (expected[i].bell ? 1 : 0));
    }
}

TEST_F(Reading, UnreadCountOfTheConferenceFalls) {
    // A count of 1 falls to a star, the sign for none, and a star stays a star. From 1000 to 999
    // the number loses a digit, which must not move the columns behind it.
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {{"1", "*"}, {"5", "4"},      {"150", "149"},
                 {"*", "*"}, {"1000", "999"}, {"12345", "12344"}};
    TestPacket p;
    p.conference(2001, "MAIN");
    std::vector<std::int32_t> blocks;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // One fresh message for each case, because a message already read would not lower the
        // count.
        blocks.push_back(p.add(message(2001, "Unread")));
    }
    open(p);
    auto r = context();
    LoadConferenceIndex(r, "2001.NDX");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].before);
        std::string line = conferenceLine(2001, "5", "*", cases[i].before, "MAIN");
        conferences().setItem(0, line);
        messages().setListIndex(static_cast<int>(i));
        state.reading.CurrentBlock = blocks[i];
        ShowMessage(r);
        // The line the conference table writes for that count: the same columns.
        std::string lowered = conferences().item(0);
        EXPECT_EQ(unreadField(lowered), field(cases[i].after, 14));
        // Compares the whole line, so a change of its length or of another column fails too.
        EXPECT_EQ(lowered, conferenceLine(2001, "5", "*", cases[i].after, "MAIN"));
    }
}

// The message's own conference is selected by the whole number in its header. One the
// list does not have (e-mail is conference 0, never listed) leaves the selection and
// every count alone and is named by its number.
TEST_F(Reading, MessageSelectsItsConference) {
    // The low byte comes first: 0xD1 and 0x07 make 0x07D1, which is 2001, while 0xD1 alone is 209.
    // A blank as the second byte does not count as 32 * 256, so the last case is conference 5.
    struct Case {
        const char* what;
        unsigned char low, high; // the header's conference number bytes
        int selected;            // LIST1 row afterwards
        const char* caption;     // after "Conference Area ="
        bool counted;            // the selected conference's unread count falls
    } cases[] = {
        {"conference 2001, whose low byte is 209", 0xD1, 0x07, 2, "SYNC 2001", true},
        {"conference 209", 0xD1, 0x00, 1, "LOW BYTE", true},
        {"a conference the list does not have", 77, 0, 1, "77", false},
        {"e-mail", 0, 0, 1, "0", false},
        {"one byte and a blank, as old doors wrote", 5, ' ', 0, "FIVE", true},
    };
    TestPacket p;
    p.conference(5, "FIVE").conference(209, "LOW BYTE").conference(2001, "SYNC 2001");
    p.conference(8, "EIGHT");
    std::vector<std::int32_t> blocks;
    for (const auto& c : cases) {
        // The packet files them under conference 8; the block below overwrites the two number
        // bytes in each header.
        Message m = message(8, c.what);
        m.personal = true;
        blocks.push_back(p.add(m));
    }
    open(p);
    // The header bytes as the board wrote them, and its PERSONAL.NDX, whose records
    // hold the conference's low byte.
    {
        files::File dat(work / "MESSAGES.DAT", files::Mode::Update);
        std::vector<qwk::IndexRecord> personal;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            qwk::Header h = headerAt(messagesDat(), blocks[i]);
            h.conference[0] = cases[i].low;
            h.conference[1] = cases[i].high;
            qwk::writeHeader(dat, blocks[i], h);
            // Holds the low byte alone, so the records for 2001 and for 209 name the same
            // conference. Only the header can tell them apart.
            personal.push_back({blocks[i], cases[i].low});
        }
        files::writeAll(work / "PERSONAL.NDX", qwk::indexBytes(personal));
    }
    // The reply window's conference choice follows the conference list.
    uitest::LayoutForm::Load fill = [this](ui::Form& f) {
        // One entry for each row of the conference list, in the same order, so one index serves
        // both lists.
        for (int i = 0; i < conferences().count(); ++i) {
            f.comboBox("CONFERENCE_LIST").addItem(conferences().item(i).substr(0, 5));
        }
    };
    define(
        uitest::window("REPLY_PR", {2, 2, 20, 70},
                       {uitest::control(ui::Kind::ComboBox, "CONFERENCE_LIST", {12, 14, 1, 33})}),
        fill);
    auto r = context();
    // Row 3 is the expected result of no case, so a first display that failed to move the
    // selection would be noticed.
    conferences().setListIndex(3);
    LoadConferenceIndex(r, "PERSONAL.NDX");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        for (int row = 0; row < conferences().count(); ++row) {
            auto line = conferences().item(row);
            // Rebuilds the line around its unread field, columns 30 to 43. With a 9 in each row, a
            // count lowered in the wrong row stands out.
            conferences().setItem(row, line.substr(0, 30) + field("9", 14) + line.substr(44));
        }
        messages().setListIndex(static_cast<int>(i));
        state.reading.CurrentBlock = blocks[i];
        EXPECT_TRUE(ShowMessage(r));
        // Asked of the display alone: the test sets CurrentBlock itself and leaves the selection
        // where the last case put it.
        EXPECT_EQ(conferences().listIndex(), c.selected);
        EXPECT_EQ(form("REPLY_PR").comboBox("CONFERENCE_LIST").listIndex(), c.selected);
        EXPECT_EQ(reader().caption(), std::string("Conference Area =") + c.caption);
        EXPECT_EQ(form("Msglist").caption(), std::string("Conference Area =") + c.caption);
        for (int row = 0; row < conferences().count(); ++row) {
            EXPECT_EQ(unreadField(conferences().item(row)),
                      field(row == c.selected && c.counted ? "8" : "9", 14))
                << "row " << row;
        }
        // Read all the same.
        EXPECT_EQ(headerAt(messagesDat(), blocks[i]).status, '-');
    }
}

// ------------------------------------------------------------------------ walking

TEST_F(Reading, NextOnFiveOfTwelve) {
    TestPacket p;
    p.conference(1, "GENERAL");
    p.addMany(1, 12);
    open(p);
    openConference(0);
    // Row 4 is the fifth message. IndexPosition counts like the position text, from 1, and the
    // selection in the list from 0, so after Next they are 6 and 5.
    openMessage(4).call([this] { EXPECT_EQ(positionShown(), " 5 of  12"); });
    next().call([this] {
        EXPECT_EQ(positionShown(), " 6 of  12");
        EXPECT_EQ(shown("Subject"), field("Message 6", 25));
        EXPECT_EQ(messages().listIndex(), 5);
        EXPECT_EQ(state.reading.IndexPosition, 6);
        EXPECT_EQ(messages().item(5)[0], '*');
    });
    previous().call([this] {
        EXPECT_EQ(positionShown(), " 5 of  12");
        EXPECT_EQ(messages().listIndex(), 4);
    });
    run();
    // Moves inside a conference ask nothing; the question comes at its two ends.
    EXPECT_THAT(dialogs(), IsEmpty());
}

// Both ends of a conference, with Yes and with No, in a packet of two conferences.
TEST_F(Reading, EndsOfAConference) {
    const std::string lastQuestion =
        "Change Areas|This is the last message in this conference.\\rMove to the next "
        "Conference?|4";
    const std::string firstQuestion =
        "Change Areas|This is the first message in this conference.\\rMove to the Previous "
        "Conference?|4";
    // Going back leads to the first message of the conference before, not to its last. Where there
    // is no conference to go to, a second box says so and the message on show stays.
    struct Case {
        const char* what;
        int conference; // row in LIST1
        int line;
        bool next;
        int answer;
        std::vector<std::string> dialogs; // after the question
        int shownRow;                     // LIST1 row of the message shown afterwards
        const char* position;
        const char* subject;
    } cases[] = {
        {"last, No", 1, 2, true, msgbox::No, {}, 1, " 3 of  3", "Message 3"},
        {"last, Yes", 0, 2, true, msgbox::Yes, {}, 1, " 1 of  3", "Message 1"},
        {"last of the last conference, Yes",
         1,
         2,
         true,
         msgbox::Yes,
         {"That's All|There are no more conferences with messages in this packet.|0"},
         1,
         " 3 of  3",
         "Message 3"},
        {"first, No", 1, 0, false, msgbox::No, {}, 1, " 1 of  3", "Message 1"},
        {"first, Yes: the previous conference's first message",
         1,
         0,
         false,
         msgbox::Yes,
         {},
         0,
         " 1 of  3",
         "Message 1"},
        {"first of the first conference, Yes",
         0,
         0,
         false,
         msgbox::Yes,
         {"That's All|This is the first conference in this packet.|0"},
         0,
         " 1 of  3",
         "Message 1"},
    };
    TestPacket p;
    // The conference numbers are one above the rows, which is why the index is looked up below
    // with shownRow + 1.
    p.conference(1, "FIRST").conference(2, "SECOND");
    p.addMany(1, 3);
    p.addMany(2, 3);
    open(p);
    const char* names[] = {"FIRST", "SECOND"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The windows and the record of boxes are shared by the cases, so each compares just the
        // boxes that came after this point.
        std::size_t seen = dialogsSeen();
        openConference(c.conference);
        openMessage(c.line);
        (c.next ? next() : previous()).answer(c.answer);
        for (std::size_t i = 0; i < c.dialogs.size(); ++i) {
            // Each further box waits for an answer of its own, which has to be in the script
            // before the checks.
            script().answer(msgbox::Ok);
        }
        // Capturing by reference works because run() plays the step before this pass of the loop
        // ends.
        script().call([&] {
            EXPECT_TRUE(reader().isVisible());
            EXPECT_EQ(conferences().listIndex(), c.shownRow);
            EXPECT_EQ(state.reading.ConferenceRow, c.shownRow);
            EXPECT_EQ(caption(), std::string("Conference Area =") + names[c.shownRow]);
            EXPECT_EQ(positionShown(), c.position);
            EXPECT_EQ(shown("Subject"), field(c.subject, 25));
            EXPECT_EQ(messages().count(), 3);
            // The selection is on the line of the message shown.
            const auto& index = p.indexes().at(c.shownRow + 1);
            // Position, subject and selection could agree by chance, as both conferences hold the
            // same subjects. The block number in the selected line is different for each message
            // and settles it.
            EXPECT_EQ(blockOfListLine(messages().item(messages().listIndex()), 5),
                      index[static_cast<std::size_t>(messages().listIndex())].block);
        });
        run();
        std::vector<std::string> expected{c.next ? lastQuestion : firstQuestion};
        expected.insert(expected.end(), c.dialogs.begin(), c.dialogs.end());
        EXPECT_EQ(dialogsSince(seen), expected);
    }
}

TEST_F(Reading, ConferencesWithoutMessagesAreSkipped) {
    // Three conferences in a row have no messages, each in its own way: no index file, an empty
    // one, and one with four bytes of a record.
    TestPacket p;
    p.conference(1, "FIRST").conference(2, "NO INDEX").conference(3, "EMPTY INDEX");
    p.conference(4, "PART RECORD").conference(5, "FIFTH");
    p.addMany(1, 2);
    p.addMany(5, 4);
    open(p);
    work.write("003.NDX", "");
    work.write("004.NDX", std::string("\x00\x00\x00\x82", 4));
    openConference(0);
    openMessage(1);
    // One Yes carries the walk from row 0 over three rows to row 4, and the next one carries it
    // back. The two boxes counted at the end show that the skipped conferences raise none.
    next().answer(msgbox::Yes).call([this] {
        EXPECT_EQ(conferences().listIndex(), 4);
        EXPECT_EQ(caption(), "Conference Area =FIFTH");
        EXPECT_EQ(positionShown(), " 1 of  4");
        EXPECT_EQ(messages().count(), 4);
        EXPECT_EQ(messages().listIndex(), 0);
    });
    previous().answer(msgbox::Yes).call([this] {
        EXPECT_EQ(conferences().listIndex(), 0);
        EXPECT_EQ(caption(), "Conference Area =FIRST");
        EXPECT_EQ(positionShown(), " 1 of  2");
    });
    run();
    EXPECT_EQ(dialogs().size(), 2u);
}

// After a search that found nothing (CurrentBlock 0), the walk resumes from the
// conference selected last, without asking again about changing conference.
TEST_F(Reading, NextAndPreviousAfterThatsAll) {
    const std::string noMore =
        "That's All|There are no more conferences with messages in this packet.|0";
    TestPacket p;
    // The conference without messages stands last, so the search for a next one ends on it.
    p.conference(1, "FIRST").conference(2, "SECOND").conference(3, "EMPTY");
    p.addMany(1, 2);
    p.addMany(2, 3);
    open(p);
    openConference(1);
    openMessage(2);
    // Yes starts the search and Ok closes the box that reports no more. The selection and the
    // caption are then on EMPTY, while the labels still show the last message read.
    next().answer(msgbox::Yes).answer(msgbox::Ok).call([this] {
        EXPECT_EQ(state.reading.CurrentBlock, 0);
        EXPECT_EQ(conferences().listIndex(), 2);
        EXPECT_EQ(caption(), "Conference Area =EMPTY");
        EXPECT_EQ(shown("Subject"), field("Message 3", 25));
    });
    // CurrentBlock is 0, so Next goes straight to the search and a single Ok is needed.
    next().answer(msgbox::Ok).call([this] {
        EXPECT_EQ(state.reading.CurrentBlock, 0);
        EXPECT_EQ(shown("Subject"), field("Message 3", 25));
    });
    // Starts from row 2, where the search ended, and finds SECOND just before it. It lands on the
    // first message there, again without a question.
    previous().call([this] {
        EXPECT_EQ(conferences().listIndex(), 1);
        EXPECT_EQ(caption(), "Conference Area =SECOND");
        EXPECT_EQ(positionShown(), " 1 of  3");
        EXPECT_EQ(shown("Subject"), field("Message 1", 25));
    });
    run();
    EXPECT_THAT(dialogs(),
                ElementsAre("Change Areas|This is the last message in this conference.\\rMove to "
                            "the next Conference?|4",
                            noMore, noMore));
}

TEST_F(Reading, PersonalMailAtBothEnds) {
    TestPacket p;
    p.conference(1, "FIRST").conference(2, "SECOND");
    p.addMany(1, 2);
    // The personal messages lie in conferences 1, 2 and 2, so a walk through PERSONAL.NDX crosses
    // from one conference to the other with no question.
    for (int conference : {1, 2, 2}) {
        Message m = message(conference, "For you");
        m.to = "JANE DOE";
        m.personal = true;
        p.add(m);
    }
    open(p);
    script().click("Conlist", "COM_BUTTON", ConlistForm::YourMail);
    // The second personal message belongs to SECOND, so the selection follows it there. Of that
    // conference's two messages one is now read, which leaves an unread count of 1.
    openMessage(1).call([this] {
        EXPECT_TRUE(state.reading.PersonalMode);
        EXPECT_EQ(positionShown(), " 2 of  3");
        EXPECT_EQ(conferences().listIndex(), 1);
        EXPECT_EQ(caption(), "Conference Area =SECOND");
        EXPECT_EQ(unreadField(conferences().item(1)), field("1", 14));
    });
    next();
    // At the end of the personal mail one box is shown and the reader closes to the conference
    // window, with its first row selected. The position stays on the last message.
    next().answer(msgbox::Ok).call([this] {
        EXPECT_TRUE(form("Conlist").isVisible());
        EXPECT_FALSE(reader().isVisible());
        EXPECT_EQ(conferences().listIndex(), 0);
        EXPECT_EQ(state.reading.IndexPosition, 3);
    });
    script().click("Conlist", "COM_BUTTON", ConlistForm::YourMail);
    openMessage(0).call([this] { EXPECT_EQ(conferences().listIndex(), 0); });
    // The same at the other end: there is no conference before the first personal message to move
    // to.
    previous().answer(msgbox::Ok).call([this] {
        EXPECT_TRUE(form("Conlist").isVisible());
        EXPECT_FALSE(reader().isVisible());
        EXPECT_EQ(conferences().listIndex(), 0);
        EXPECT_EQ(state.reading.IndexPosition, 1);
    });
    run();
    EXPECT_THAT(dialogs(),
                ElementsAre("Personal Mail|This is the last of your Personal Messages.|0",
                            "Personal Mail|This is the First of your Personal Messages.|0"));
}

// ------------------------------------------------------------- damaged packets

// Index files are used as they come: a record may point at a text block, or at a block
// that looks like a header of another conference. Such a block is shown, but its
// "status byte" is not the message's, and nothing is written back.
TEST_F(Reading, ARecordThatIsNoHeaderOfTheIndexIsShownWithoutWritingBack) {
    // An empty "block" says that the header stays in place and a single field of it is changed
    // further down.
    struct Case {
        const char* what;
        std::string block;   // 128 bytes at the block the record names
        const char* caption; // after "Conference Area ="
    } cases[] = {
        // Blanks where a header has its conference number: the old doors' conference 32.
        {"a text block starting with a blank", field(" indented line\xE3more text", 128),
         "GENERAL"},
        {"a text block starting with a tilde", field("~~~ a rule of tildes", 128), "GENERAL"},
        {"a block count of letters", "", "GENERAL"},
        {"a block count of 0", "", "GENERAL"},
        {"a header of conference 7", "", "7"},
    };
    TestPacket p;
    // Conference 32 is in the list on purpose: a text block with blanks at the place of the number
    // would select it if that number were believed.
    p.conference(1, "GENERAL").conference(32, "BLANKS");
    Message m = message(1, "Genuine");
    // 300 characters take three text blocks, and the check at the end of the test looks at the
    // first of them.
    m.text = std::string(300, 'x');
    std::int32_t genuine = p.add(m);
    std::vector<std::int32_t> blocks;
    for (const auto& c : cases) {
        blocks.push_back(p.add(message(1, c.what)));
    }
    open(p);
    {
        files::File dat(work / "MESSAGES.DAT", files::Mode::Update);
        // Reads the header as it stands, lets "change" alter it and writes it back to the same
        // block, so the other fields stay valid.
        auto patch = [&](std::int32_t block, auto change) {
            qwk::Header h = headerAt(messagesDat(), block);
            change(h);
            qwk::writeHeader(dat, block, h);
        };
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            if (!cases[i].block.empty()) {
                // Blocks count from 1, so block n begins at byte (n - 1) * 128. The text replaces
                // the whole header.
                dat.seek((blocks[i] - 1) * 128);
                dat.write(cases[i].block);
            }
        }
        // These three go by position: blocks[2], [3] and [4] belong to the cases with an empty
        // "block", in the order of the table.
        patch(blocks[2], [](qwk::Header& h) { qwk::setField(h.blocks, "ab"); });
        patch(blocks[3], [](qwk::Header& h) { qwk::setField(h.blocks, "     0"); });
        patch(blocks[4], [](qwk::Header& h) { h.setConferenceNumber(7); });
    }
    // The genuine message comes first, so case i is on row i + 1 and shows as i + 2 of 6.
    std::vector<qwk::IndexRecord> records{{genuine, 1}};
    for (std::int32_t b : blocks) {
        records.push_back({b, 1});
    }
    files::writeAll(work / "001.NDX", qwk::indexBytes(records));
    auto r = context();
    LoadConferenceIndex(r, "001.NDX");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        conferences().setItem(0, conferenceLine(1, "6", "*", "6", "GENERAL"));
        // Taken before each display. The first two blocks begin with a blank and a tilde, the
        // bytes that a display turns into a read mark, so a write would change the file.
        const std::string before = messagesDat();
        messages().setListIndex(static_cast<int>(i) + 1);
        state.reading.CurrentBlock = blocks[i];
        EXPECT_TRUE(ShowMessage(r));
        EXPECT_EQ(shown("MSG_STATUS"), "<Pub> UNREAD");
        EXPECT_EQ(positionShown(), " " + std::to_string(i + 2) + " of  6");
        EXPECT_EQ(conferences().listIndex(), 0);
        EXPECT_EQ(caption(), std::string("Conference Area =") + c.caption);
        EXPECT_EQ(messagesDat(), before);
        // Such a block is not counted as read either: the unread count stays at 6.
        EXPECT_EQ(unreadField(conferences().item(0)), field("6", 14));
    }
    // The text block the first record's message holds stays text.
    EXPECT_EQ(messagesDat().substr(static_cast<std::size_t>(genuine) * 128, 3), "xxx");
    EXPECT_THAT(asker.asked, IsEmpty());
}

// An empty index at the end of the list: after "That's All" the reader still shows the
// last message, and the message list holds what the current (empty) index names:
// nothing to reopen, nothing of another conference to show or mark.
TEST_F(Reading, AnEmptyIndexAtTheEndNamesNothingToOpen) {
    // A fresh set of windows for each case.
    struct Fresh : ReaderTest {
        // Test has a pure virtual TestBody, so this empty one is needed before the fixture can be
        // created as a plain object.
        void TestBody() override {}
    };
    // Both an empty index and one with three bytes of a record are open after the load and hold no
    // message.
    for (const std::string& bytes : {std::string(), std::string("\x00\x00\x82", 3)}) {
        SCOPED_TRACE(bytes.size());
        Fresh t;
        TestPacket p;
        // The other conference's message follows the first's in MESSAGES.DAT.
        p.conference(5, "OTHER").conference(1, "FIRST").conference(2, "EMPTY");
        p.addMany(1, 3);
        // Lies right behind the three messages of FIRST, so reading on past their end would show
        // it and mark it read.
        std::int32_t other = p.add(message(5, "Elsewhere"));
        t.open(p);
        t.work.write("002.NDX", bytes);
        const std::string noMore =
            "That's All|There are no more conferences with messages in this packet.|0";
        t.openConference(1);
        t.script().select("Msglist", "MSG_LIST", 2).dblClick("Msglist", "MSG_LIST");
        // The first Next asks about changing conference, finds nothing and reports it. The second
        // one finds no current message and needs just the Ok.
        t.script().click("Main", "Command1", 0).answer(msgbox::Yes).answer(msgbox::Ok);
        t.script().click("Main", "Command1", 0).answer(msgbox::Ok).call([&t] {
            EXPECT_EQ(t.shown("Subject"), field("Message 3", 25));
            EXPECT_EQ(t.positionShown(), " 3 of  3");
        });
        // Back to the message list, and Enter to reopen what it shows.
        t.script().click("Main", "Command1", MainForm::Exit).call([&t] {
            EXPECT_EQ(t.messages().count(), 0);
        });
        // The list is empty, so Enter must open nothing, although the reader was still showing
        // Message 3 a moment ago.
        t.script().key(ui::key::Enter).call([&t] {
            EXPECT_FALSE(t.reader().isVisible());
            EXPECT_TRUE(t.form("Msglist").isVisible());
        });
        t.run();
        // Still unread, so none of the steps has reached the other conference's message.
        EXPECT_EQ(headerAt(t.messagesDat(), other).status, ' ');
        EXPECT_THAT(t.asker.asked, IsEmpty());
        // With no records the position may be at most 1, otherwise at most the number of records.
        EXPECT_LE(t.state.reading.IndexPosition, std::max(1, t.state.reading.IndexCount));
        auto seen = t.dialogs();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), noMore), 2);
    }
}

// Records naming no message inside an index (block 0, negative blocks): the list, the
// count and Next and Previous know only the messages on either side of them.
TEST_F(Reading, RecordsNamingNoMessageAreLeftOutOfTheWalk) {
    TestPacket p;
    p.conference(1, "GENERAL").conference(2, "SECOND");
    // Message 2 is left out of the index below, so the two listed messages are the first and the
    // third.
    std::vector<std::int32_t> blocks = p.addMany(1, 3);
    p.addMany(2, 2);
    open(p);
    files::writeAll(work / "001.NDX",
                    qwk::indexBytes({{blocks[0], 1},
                                     {0, 1},
                                     {-5, 1},
                                     {std::numeric_limits<std::int32_t>::min(), 1},
                                     {blocks[2], 1},
                                     {-1, 1}}));
    openConference(0).call([this] { ASSERT_EQ(messages().count(), 2); });
    openMessage(0).call([this] { EXPECT_EQ(positionShown(), " 1 of  2"); });
    // One step crosses the three records that name no message and arrives at Message 3, the second
    // of two.
    next().call([this] {
        EXPECT_EQ(shown("Subject"), field("Message 3", 25));
        EXPECT_EQ(positionShown(), " 2 of  2");
        EXPECT_EQ(messages().listIndex(), 1);
    });
    // The last record, -1, does not count as a further message: Next asks at once, and No leaves
    // position and selection where they are.
    next().answer(msgbox::No).call([this] {
        EXPECT_EQ(shown("Subject"), field("Message 3", 25));
        EXPECT_EQ(state.reading.IndexPosition, 2);
        EXPECT_EQ(messages().listIndex(), 1);
    });
    previous().call([this] {
        EXPECT_EQ(shown("Subject"), field("Message 1", 25));
        EXPECT_EQ(positionShown(), " 1 of  2");
        EXPECT_EQ(messages().listIndex(), 0);
    });
    run();
    EXPECT_THAT(dialogs(), ElementsAre(::testing::HasSubstr("This is the last message")));
    EXPECT_THAT(asker.asked, IsEmpty());
}

// A header naming another conference than its index moves the selection to that
// conference; Next at the end still goes on from the conference being read.
TEST_F(Reading, NextMovesOnFromAConferenceWhoseHeaderNamesAnother) {
    TestPacket p;
    p.conference(1, "FIRST").conference(2, "SECOND").conference(3, "THIRD");
    p.addMany(1, 2);
    std::vector<std::int32_t> second = p.addMany(2, 2);
    p.addMany(3, 1);
    open(p);
    {
        files::File dat(work / "MESSAGES.DAT", files::Mode::Update);
        qwk::Header h = headerAt(messagesDat(), second[1]);
        // The second message of SECOND now says it belongs to conference 1, while the index still
        // lists it under 2.
        h.setConferenceNumber(1);
        qwk::writeHeader(dat, second[1], h);
    }
    openConference(1);
    openMessage(0);
    next().call([this] { EXPECT_EQ(caption(), "Conference Area =FIRST"); });
    // The selection stands on FIRST at this point. Going on from there would lead to SECOND again;
    // the walk goes on from the conference being read and reaches THIRD.
    next().answer(msgbox::Yes).call([this] {
        EXPECT_EQ(conferences().listIndex(), 2);
        EXPECT_EQ(caption(), "Conference Area =THIRD");
        EXPECT_EQ(positionShown(), " 1 of  1");
    });
    // Previous goes from THIRD to SECOND and opens its first message, whose header still names
    // SECOND.
    previous().answer(msgbox::Yes).call([this] {
        EXPECT_EQ(conferences().listIndex(), 1);
        EXPECT_EQ(caption(), "Conference Area =SECOND");
    });
    run();
    EXPECT_EQ(dialogs().size(), 2u);
}

// ------------------------------------------------------------------- focus

// Alt+N and Alt+P press their buttons; the focus goes back to the text, where PgDn and
// End scroll the message. Opening from the list also starts in the text.
TEST_F(Reading, TheFocusIsOnTheTextAfterEveryMove) {
    TestPacket p;
    p.conference(1, "GENERAL");
    for (int i = 1; i <= 3; ++i) {
        Message m = message(1, "Long " + std::to_string(i));
        m.text.clear();
        // Forty lines are more than the text box shows, so the keys below have something to
        // scroll.
        for (int line = 1; line <= 40; ++line) {
            m.text += "Line " + std::to_string(line) + "\xE3";
        }
        p.add(m);
    }
    open(p);
    openConference(0);
    // Gives a step that checks the focus and the scroll position: 0 asks for the top of the text,
    // another value for a text scrolled down. "top" is captured by value because the step runs
    // later, in run().
    auto onText = [this](int top) {
        return [this, top] {
            auto& box = reader().textBox("Message");
            EXPECT_EQ(reader().activeControl(), &box);
            if (top == 0) {
                EXPECT_EQ(box.topLine(), 0);
            } else {
                EXPECT_GT(box.topLine(), 0);
            }
        };
    };
    openMessage(0).call(onText(0));
    script().key(ui::altKey('n')).call([this] { EXPECT_EQ(positionShown(), " 2 of  3"); });
    script().call(onText(0)).key(ui::key::PageDown).call(onText(1));
    script().key(ui::altKey('p')).call([this] { EXPECT_EQ(positionShown(), " 1 of  3"); });
    script().call(onText(0)).key(ui::key::End, ui::shift::Ctrl).call(onText(1));
    // At the last message, No shows it again, also on the text.
    script().key(ui::altKey('n')).key(ui::altKey('n')).key(ui::altKey('n')).answer(msgbox::No);
    script().call(onText(0)).key(ui::key::PageDown).call(onText(1));
    // A click on a button does the same.
    script().click("Main", "Command1", MainForm::Previous).call(onText(0));
    script().click("Main", "Command1", MainForm::Exit);
    // Opening from the list is the other way into the reader and has to put the focus on the text
    // just the same.
    openMessage(2).call(onText(0));
    run();
}

// ------------------------------------------------------------- message list lines

// The list shows each line whole beside its scroll bar: a 20-character From and a
// 25-character Subject, in a conference of more lines than the list has rows.
TEST_F(Reading, MessageListLinesAreShownWhole) {
    TestPacket p;
    p.conference(1, "GENERAL");
    for (int i = 0; i < 20; ++i) {
        // The remainder keeps the added number to one digit, so the subject has exactly 25
        // characters in all twenty messages.
        Message m = message(1, "Subject of 25 characters" + std::to_string(i % 10));
        m.from = "ABCDEFGHIJKLMNOPQRST";
        m.to = "TWENTY CHARACTERS TO";
        p.add(m);
    }
    open(p);
    openConference(0).call([this] {
        ASSERT_EQ(messages().count(), 20);
        // 49 columns and a full subject of 25 make 74. A subject of that length leaves no room for
        // the message's own number, which shorter ones have at the end of the line.
        ASSERT_EQ(messages().item(0).size(), 74u);
        // The list's first line is the window's inside row 2 (screen row 3), from its
        // first column (screen column 2); the scroll bar follows the line.
        for (int row = 0; row < 18; ++row) {
            EXPECT_EQ(cells(3 + row, 2, 74), messages().item(row)) << "row " << row;
        }
        // Column 49 of the line stands at screen column 51, as the line begins at column 2.
        EXPECT_EQ(cells(3, 51, 25), "Subject of 25 characters0");
        // The line covers columns 2 to 75, so the scroll bar is at 76.
        EXPECT_NE(cells(3, 76, 1), " ");
    });
    run();
}

// A bogus record (far past the end of MESSAGES.DAT) names no message: it is not listed,
// and does not widen the number place of the other lines.
TEST_F(Reading, ABogusRecordIsNotListed) {
    TestPacket p;
    p.conference(1, "GENERAL");
    std::vector<std::int32_t> blocks = p.addMany(1, 2);
    open(p);
    // A number of ten digits: if it took part in finding the width, the place of five columns
    // below would be twice as wide.
    const std::int32_t bogus = 1'000'000'000;
    files::writeAll(work / "001.NDX",
                    qwk::indexBytes({{blocks[0], 1}, {bogus, 1}, {blocks[1], 1}}));
    openConference(0).call([this, &blocks] {
        ASSERT_EQ(messages().count(), 2);
        EXPECT_EQ(state.reading.blockDigits, 5);
        EXPECT_EQ(messages().item(0).substr(0, 18), "  2     JOHN SMITH");
        EXPECT_EQ(messages().item(1).substr(0, 8), "  " + std::to_string(blocks[1]) + "     ");
        EXPECT_EQ(messages().item(1).substr(49, 9), "Message 2");
    });
    // Row 1 is the third record of the index. Its position, 2 of 2, leaves the bogus one out as
    // well.
    openMessage(1).call([this] {
        EXPECT_TRUE(reader().isVisible());
        EXPECT_EQ(positionShown(), " 2 of  2");
        EXPECT_EQ(shown("Subject"), field("Message 2", 25));
    });
    run();
    EXPECT_THAT(asker.asked, IsEmpty());
    EXPECT_THAT(dialogs(), IsEmpty());
}

// -------------------------------------------------------------------- the window

TEST_F(Reading, ReaderWindowOnTheScreen) {
    TestPacket p;
    p.conference(1, "GENERAL");
    p.add(message(1, "Layout"));
    open(p);
    openConference(0);
    openMessage(0).call([this] {
        // Screen row and column, the text there and its two colours. Captions and field contents
        // have different foregrounds on the same background.
        struct Case {
            int row, col;
            std::string shown;
            int fore, back;
        } cases[] = {
            {1, 3, " Marlow's Mail Reader ", 15, 3}, // the frame's caption
            {2, 2, "Msg#:", 15, 3},
            {2, 10, " 1 of  1", 14, 3},
            {2, 37, "Date:", 15, 3},
            {2, 46, "10-17-93", 10, 3},
            {2, 56, "21:05", 10, 3},
            {3, 2, "From:", 15, 3},
            {3, 10, "JOHN SMITH", 11, 3},
            {3, 37, "Read:", 15, 3},
            {3, 46, "<Pub> UNREAD", 0, 3},
            {3, 60, "Replied:", 15, 3},
            {3, 69, "OFF", 12, 3},
            {4, 2, "To:", 15, 3},
            {4, 10, "ALL", 11, 3},
            {4, 37, "Subject:", 15, 3},
            {4, 46, "Layout", 11, 3},
            {7, 2, "Hello.", 14, 1},
            {22, 3, "Previous", 0, 7},
            {22, 18, "Next", 0, 7},
            {22, 30, "Reply", 0, 7},
            {22, 43, "Export", 0, 7},
            {22, 55, "Take Tag", 0, 7},
            {22, 70, "Exit", 0, 7},
        };
        // The cells are compared through cellsLike; this separate rendering is for the colours.
        ui::ScreenBuffer b;
        tk.render(b);
        for (const auto& c : cases) {
            EXPECT_EQ(cellsLike(c.row, c.col, c.shown), c.shown) << c.row << "," << c.col;
            // The last letter: the first may be an access key, drawn in its own colour.
            const auto& cell = b.at(c.row, c.col + static_cast<int>(c.shown.size()) - 1);
            EXPECT_EQ(cell.fore, c.fore) << c.shown;
            EXPECT_EQ(cell.back, c.back) << c.shown;
        }
        EXPECT_EQ(reader().rect(), (ui::Rect{0, 0, 25, 80}));
        // Wrapped at the box's width, with the vertical scroll bar alone; Alt+W gives the
        // lines as they stand with both scroll bars.
        EXPECT_EQ(reader().textBox("Message").scrollBars(), ui::TextBox::ScrollBars::Vertical);
        EXPECT_TRUE(reader().textBox("Message").wordWrap());
    });
    // The text first, then the buttons from left to right.
    std::vector<std::string> order;
    // Writes down the control that has the focus, its name followed by its index. A control that
    // is not one of several has the index -1, which gives "Message-1"; "Command11" is button 1 of
    // Command1.
    auto note = [this, &order] {
        auto* c = reader().activeControl();
        order.push_back(c->name() + std::to_string(c->index()));
    };
    script().call(note);
    // Six presses lead from the text over the six buttons. Their order is the one on the screen
    // and not that of their indexes: Previous has index 1 and comes before Next with 0.
    for (int i = 0; i < 6; ++i) {
        script().key(ui::key::Tab).call(note);
    }
    run();
    EXPECT_THAT(order, ElementsAre("Message-1", "Command11", "Command10", "Command12", "Command14",
                                   "Command15", "Command13"));
}

TEST_F(Reading, MessageListWindowOnTheScreen) {
    TestPacket p;
    p.conference(1, "GENERAL");
    p.add(message(1, "Listed"));
    open(p);
    openConference(0).call([this] {
        // The headings are checked at fixed places over the columns of the list, and the first
        // line with the number that ends it.
        struct Case {
            int row, col;
            std::string shown;
        } cases[] = {
            {0, 26, " Conference Area =GENERAL "},
            {1, 3, "Date:"},
            {1, 63, "Time:"},
            {2, 8, "From"},
            {2, 31, "To"},
            {2, 56, "Subject"},
            {3, 2, "  2     JOHN SMITH"},
            {3, 74, "#1"},
            {21, 4, "* = Previously Read"},
            {22, 67, "Exit"},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(cellsLike(c.row, c.col, c.shown), c.shown) << c.row << "," << c.col;
        }
        // 77 columns are the 74 of a line, one for the scroll bar and the two sides of the frame.
        EXPECT_EQ(form("Msglist").rect(), (ui::Rect{0, 1, 25, 77}));
        EXPECT_EQ(form("Msglist").activeControl(), &messages());
    });
    run();
}

TEST_F(Reading, CommandsLeftToOtherModules) {
    std::vector<std::string> calls;
    // The hooks take references to "calls", which has to live until run() has played the script.
    hooks.reply = [&] { calls.push_back("reply"); };
    hooks.exportMessage = [&] { calls.push_back("export"); };
    hooks.takeTag = [&](const std::string& s) { calls.push_back("tag " + s); };
    hooks.ansiView = [&] { calls.push_back("ansi"); };
    hooks.ripView = [&] { calls.push_back("rip"); };
    // The fixture has registered the windows with empty hooks in its constructor, so they are
    // registered again now that the hooks are filled.
    RegisterReaderWindows(tk, state, hooks);
    TestPacket p;
    p.conference(1, "GENERAL");
    Message m = message(1, "Hooks");
    m.text = "Pick me\xE3";
    p.add(m);
    open(p);
    openConference(0);
    openMessage(0);
    script().click("Main", "Command1", MainForm::Reply);
    script().click("Main", "Command1", MainForm::Export);
    script().focus("Main", "Message");
    // Four steps to the right with Shift, over these two lines, select "Pick". Alt+T hands on just
    // this selection and not the line.
    script().key(ui::key::Right, ui::shift::Shift).key(ui::key::Right, ui::shift::Shift);
    script().key(ui::key::Right, ui::shift::Shift).key(ui::key::Right, ui::shift::Shift);
    script().key(ui::altKey('t'));
    script().key(ui::altKey('a'));
    // Alt+V is pressed with the focus on a button, where Alt+A was pressed in the text: the keys
    // do not depend on the control that has the focus.
    script().focus("Main", "Command1", MainForm::Next).key(ui::altKey('v'));
    run();
    // The list also shows the order, and that each command called its hook once.
    EXPECT_THAT(calls, ElementsAre("reply", "export", "tag Pick", "ansi", "rip"));
    EXPECT_THAT(dialogs(), IsEmpty());
}

} // namespace
