/*
 * Checks the table of conferences built from a packet's CONTROL.DAT, its index files and the
 * status bytes in MESSAGES.DAT. The first tests fix the columns of the list lines and how numbers
 * are read back from them. The fixture then writes packets to a scratch directory, runs the build
 * with a fake asker and a recording progress, and lets the tests compare counts, lines, questions
 * and file bytes. Later tests damage the packets and compare a table prepared ahead with one built
 * at its turn. The fixture's write must come before statuses, which relies on the block numbers
 * stored by it.
 */
#include "packet/conference_table.h"
#include "packet/indexes.h"

#include "common/file_layer.h"
#include "common/guard.h"
#include "common/state.h"

#include "fakes.h"
#include "packet_files.h"
#include "raised_failures.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using packet::ConferenceEntry;
using packet::ConferenceTable;
using test_packet::Conference;
using test_packet::Message;
using testing_support::FakeAsker;
using testing_support::FakeScreen;
using testing_support::ScratchDir;

// Widens with spaces but never cuts: a string longer than the width comes back whole.
std::string padded(std::string s, std::size_t width) {
    s.resize(std::max(s.size(), width), ' ');
    return s;
}

TEST(ConferenceLines, ColumnsOfTheListLine) {
    EXPECT_EQ(packet::conferenceListLine(7, "5", "*", "3", "GENERAL"),
              " 7        5         *         3             GENERAL      ");
    // The rows cover the edges of the columns. 65535 is the largest number a std::uint16_t holds,
    // and the 14 digits of its unread text fill that column completely, so the name follows with
    // no space between.
    struct Case {
        std::uint16_t number;
        const char* total;
        const char* personal;
        const char* unread;
        const char* name;
    } cases[] = {
        {1, "1", "*", "*", "A"},
        {42, "2.4", "1", "2.4", "A NAME LONGER THAN 13"},
        {1001, "120", "3", "45", "Synchronet"},
        {10004, "99999", "1000", "123456", "Five digits"},
        {65535, "123456789", "123456789", "12345678901234", "Widest"},
        {2001, "7", "*", "7", "DOVE-Net Sync Programming and everything around it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const std::string name = c.name;
        const std::string shown = name.size() < 13 ? padded(name, 13) : name;
        std::string line =
            packet::conferenceListLine(c.number, c.total, c.personal, c.unread, c.name);
        ASSERT_EQ(line.size(), packet::conference_line::NameColumn + shown.size());
        EXPECT_EQ(line.substr(0, 10), padded(" " + std::to_string(c.number), 10));
        EXPECT_EQ(line.substr(10, 10), padded(c.total, 10));
        EXPECT_EQ(line.substr(20, 10), padded(c.personal, 10));
        EXPECT_EQ(line.substr(30, 14), padded(c.unread, 14));
        EXPECT_EQ(line.substr(44), shown);
        EXPECT_EQ(packet::conferenceOfListLine(line), c.number);

        std::string entry = packet::replyConferenceEntry(c.number, c.name);
        EXPECT_EQ(entry, " " + std::to_string(c.number) + " " + shown);
        EXPECT_EQ(packet::conferenceOfReplyEntry(entry), c.number);
    }
}

TEST(ConferenceLines, NumbersReadBack) {
    EXPECT_EQ(packet::conferenceOfListLine(" 1001     5"), 1001); // not 100
    EXPECT_EQ(packet::conferenceOfListLine(" 10004"), 10004);
    EXPECT_EQ(packet::conferenceOfListLine(" 7"), 7);
    // An empty line, a digit that stands in the total's column instead of the first one, a number
    // above 65535 and a digit followed by a letter all give no number.
    for (const char* bad : {"", "          5", " 70000    ", " 7x       "}) {
        EXPECT_FALSE(packet::conferenceOfListLine(bad)) << bad;
    }
    // In a reply entry the number ends at the next space instead of at a fixed column, and the
    // name may be missing.
    EXPECT_EQ(packet::conferenceOfReplyEntry(" 2001 GENERAL"), 2001);
    EXPECT_EQ(packet::conferenceOfReplyEntry(" 3"), 3);
    for (const char* bad : {"", "   ", " GENERAL", " 99999 BIG"}) {
        EXPECT_FALSE(packet::conferenceOfReplyEntry(bad)) << bad;
    }
}

// What the progress window was told.
struct RecordingProgress : packet::Progress {
    std::vector<std::string> calls;
    void start(int steps) override { calls.push_back("start " + std::to_string(steps)); }
    void advance(int step) override { calls.push_back(std::to_string(step)); }
    void finish() override { calls.push_back("finish"); }
};

class ConferenceTableTest : public ::testing::Test {
protected:
    ScratchDir dir;
    FakeAsker asker;
    FakeScreen screen;
    // Members are initialised in the order of their declaration, so asker and screen must stay
    // above context, and context above guard.
    GuardContext context{asker, screen};
    StandardGuard guard{context};
    RecordingProgress progress;
    // Block number of each message's header, in the order written. Blocks count from 1 and are 128
    // bytes long, so block b starts at byte (b - 1) * 128: block 2 at byte 128.
    std::vector<std::int32_t> blocks;

    // A packet of the messages given, with an index file for each of their conferences.
    void write(const std::vector<Conference>& conferences, const std::vector<Message>& messages,
               bool indexes = true) {
        // A test that writes several packets would otherwise count index files of the previous
        // one, since a conference without messages gets no new file to replace the old.
        files::deleteMatching(dir.path(), "*.NDX");
        dir.write("CONTROL.DAT", test_packet::controlDat(conferences));
        blocks = test_packet::writeMessages(dir, messages);
        if (indexes) {
            test_packet::writeIndexes(dir, messages, blocks);
        }
    }

    // personal holds one conference number for each personal message, so a number repeated three
    // times means three messages.
    ConferenceTable build(bool firstOpen = false, const std::vector<std::uint16_t>& personal = {}) {
        return packet::buildConferenceTable(dir.path(), firstOpen, personal, guard, progress);
    }

    // Reads the file again on each call and so shows what a build wrote to it. The status is the
    // first byte of a header block.
    std::vector<char> statuses() {
        std::string data = dir.read("MESSAGES.DAT");
        std::vector<char> out;
        for (std::int32_t b : blocks) {
            out.push_back(data[static_cast<std::size_t>(b - 1) * 128]);
        }
        return out;
    }
};

// Returns a pointer into the table given, valid no longer than that table, or null when the number
// is not listed.
const ConferenceEntry* find(const ConferenceTable& t, int number) {
    for (const auto& c : t.conferences) {
        if (c.number == number) {
            return &c;
        }
    }
    return nullptr;
}

// Makes one message for each character, which becomes its status: " - " gives an unread, a read
// and an unread message, and an empty string gives none.
std::vector<Message> inConference(int conference, const std::string& statuses) {
    std::vector<Message> out;
    for (char s : statuses) {
        Message m;
        m.conference = static_cast<std::uint16_t>(conference);
        m.status = s;
        out.push_back(m);
    }
    return out;
}

TEST_F(ConferenceTableTest, ConferenceZeroIsNeitherListedNorOffered) {
    write({{0, "Email"}, {1, "General"}, {2, "Other"}}, inConference(1, "  "));
    ConferenceTable t = build();
    EXPECT_TRUE(t.controlFound);
    EXPECT_FALSE(t.cancelled);
    EXPECT_EQ(t.listLines(), (std::vector<std::string>{
                                 " 1        2         *         2             General      ",
                                 " 2        *         *         *             Other        "}));
    EXPECT_EQ(t.replyEntries(), (std::vector<std::string>{" 1 General      ", " 2 Other        "}));
    // The steps are positions in CONTROL.DAT counted from 1. Conference 0 holds position 1 and is
    // included in the 3 given to start, but it is passed over without a step, so the first one is
    // 2.
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"start 3", "2", "3", "finish"}));
    EXPECT_TRUE(asker.asked.empty());
}

TEST_F(ConferenceTableTest, CountsOnTheFirstAndOnLaterOpenings) {
    // Five messages, two of them marked read, in a packet opened for the first time.
    write({{1, "General"}}, inConference(1, " - - "));
    // On a first opening the read marks count for nothing and are cleared in the file: five spaces
    // remain, and all five messages are unread.
    ConferenceTable first = build(true);
    EXPECT_EQ(first.conferences.at(0).totalText, "5");
    EXPECT_EQ(first.conferences.at(0).unreadText, "5");
    EXPECT_EQ(statuses(), std::vector<char>(5, ' '));

    // The same two read again and the read marks saved: later openings keep them.
    std::string data = dir.read("MESSAGES.DAT");
    for (int i : {1, 3}) {
        data[static_cast<std::size_t>(blocks[static_cast<std::size_t>(i)] - 1) * 128] = '-';
    }
    dir.write("MESSAGES.DAT", data);
    ConferenceTable later = build(false);
    EXPECT_EQ(later.conferences.at(0).totalText, "5");
    // Five messages less the two marked ones leave 3 unread, and a later opening writes nothing to
    // the file.
    EXPECT_EQ(later.conferences.at(0).unreadText, "3");
    EXPECT_EQ(dir.read("MESSAGES.DAT"), data);
}

TEST_F(ConferenceTableTest, StatusBytesOnFirstAndLaterOpenings) {
    // On a first opening a dash becomes a space and counts as unread, while a backtick becomes a
    // tilde and does not. The other statuses keep their byte. That makes 2 unread messages on a
    // first opening and 1 on a later one, the message with the space.
    struct Case {
        char status;
        char afterFirst; // the byte after a first opening
        bool unreadFirst;
        bool unreadLater;
    } cases[] = {
        {' ', ' ', true, true},   {'-', ' ', true, false},  {'`', '~', false, false},
        {'~', '~', false, false}, {'*', '*', false, false}, {'+', '+', false, false},
        {'%', '%', false, false}, {'!', '!', false, false}, {'V', 'V', false, false},
    };
    for (bool firstOpen : {true, false}) {
        std::string statuses;
        for (const auto& c : cases) {
            statuses += c.status;
        }
        write({{1, "General"}}, inConference(1, statuses));
        const std::string before = dir.read("MESSAGES.DAT");
        ConferenceTable t = build(firstOpen);
        std::string after = dir.read("MESSAGES.DAT");
        int unread = 0;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const auto& c = cases[i];
            std::size_t at = static_cast<std::size_t>(blocks[i] - 1) * 128;
            EXPECT_EQ(after[at], firstOpen ? c.afterFirst : c.status) << c.status;
            unread += (firstOpen ? c.unreadFirst : c.unreadLater) ? 1 : 0;
            // Puts the checked byte back, so that the comparison after the loop covers the rest of
            // the file.
            after[at] = before[at];
        }
        EXPECT_EQ(after, before) << "only status bytes change";
        EXPECT_EQ(t.conferences.at(0).unread, unread) << firstOpen;
    }
}

TEST_F(ConferenceTableTest, PersonalColumn) {
    std::vector<Message> messages = inConference(2, "    ");
    auto more = inConference(2001, "  ");
    messages.insert(messages.end(), more.begin(), more.end());
    write({{1, "One"}, {2, "Two"}, {2001, "Big"}, {3, "Three"}}, messages);
    // Three personal messages in conference 2, 300 in conference 2001: all are counted,
    // not only the first 255, and conference numbers above 255 count too.
    std::vector<std::uint16_t> personal{2, 2, 2};
    // Appends 300 copies of the number 2001, not the numbers from 300 to 2001.
    personal.insert(personal.end(), 300, 2001);
    personal.push_back(3); // conference 3 has no index: no personal count
    ConferenceTable t = build(false, personal);
    EXPECT_EQ(find(t, 1)->personalText, "*");
    EXPECT_EQ(find(t, 2)->personalText, "3");
    // The conference has two messages, yet 300 is shown: the personal count comes from the list
    // given and is not capped by the total.
    EXPECT_EQ(find(t, 2001)->personalText, "300");
    EXPECT_EQ(find(t, 3)->personalText, "*");
    EXPECT_EQ(find(t, 2001)->listLine, " 2001     2         300       2             Big          ");
}

// The bytes of an incomplete last record are no message: the counts are of whole records.
TEST_F(ConferenceTableTest, IndexFilesThatAreNotAMultipleOfFive) {
    // extraBytes follow whole records of 5 bytes: two records and 4 extra bytes make 14, which
    // still counts as two messages. One or four bytes alone hold no record, so the total is a
    // star, as is an unread count of zero.
    struct Case {
        std::size_t extraBytes;
        const char* statuses;
        const char* total;
        const char* unread;
    } cases[] = {
        {2, "  ", "2", "2"}, {2, "--", "2", "*"}, {3, "--", "2", "*"}, {4, "- ", "2", "1"},
        {1, "", "*", "*"},   {4, "", "*", "*"},   {4, " ", "1", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.extraBytes) + " bytes after \"" + c.statuses + "\"");
        write({{1, "General"}}, inConference(1, c.statuses));
        dir.write("001.NDX", dir.read("001.NDX") + std::string(c.extraBytes, '\x82'));
        const ConferenceTable t = build();
        const ConferenceEntry& e = t.conferences.at(0);
        EXPECT_EQ(e.totalText, c.total);
        EXPECT_EQ(e.unreadText, c.unread);
        EXPECT_EQ(e.listLine.substr(10, 34),
                  padded(c.total, 10) + padded("*", 10) + padded(c.unread, 14));
        EXPECT_EQ(e.badRecords, 0);
        EXPECT_TRUE(asker.asked.empty());
    }
}

// Index names have at least three digits: 7 becomes 007.NDX, while 1000 and 10004 keep all of
// theirs. Conference 5 has no messages and so no file.
TEST_F(ConferenceTableTest, IndexFileNamesOfEveryWidth) {
    std::vector<Message> messages;
    for (int conference : {7, 42, 123, 1000, 10004}) {
        auto some = inConference(conference, "  ");
        messages.insert(messages.end(), some.begin(), some.end());
    }
    write({{7, "A"}, {42, "B"}, {123, "C"}, {1000, "D"}, {10004, "E"}, {5, "No index"}}, messages);
    for (const char* name : {"007.NDX", "042.NDX", "123.NDX", "1000.NDX", "10004.NDX"}) {
        EXPECT_TRUE(dir.has(name)) << name;
    }
    ConferenceTable t = build();
    for (int conference : {7, 42, 123, 1000, 10004}) {
        EXPECT_EQ(find(t, conference)->totalText, "2") << conference;
        EXPECT_TRUE(find(t, conference)->hasIndex);
    }
    const ConferenceEntry* none = find(t, 5);
    EXPECT_FALSE(none->hasIndex);
    EXPECT_EQ(none->listLine.substr(10, 34), padded("*", 10) + padded("*", 10) + padded("*", 14));
}

// A MESSAGES.DAT past 2 GiB (a sparse file here) without index files: the indexes built
// for it name the header blocks above 2^24 exactly, which an MBF single cannot hold.
TEST_F(ConferenceTableTest, IndexesBuiltBeyondTwoGigabytesCountEveryHeader) {
    dir.write("CONTROL.DAT", test_packet::controlDat({{1, "Far"}, {2, "Huge"}}));
    std::vector<std::int64_t> far;
    {
        files::File dat(dir / "MESSAGES.DAT", files::Mode::Write);
        dat.write(qwk::replyHeaderBlock("Produced by the tests"));
        auto put = [&](std::int64_t block, const Message& m) {
            // Seeking past the end before writing leaves a hole, so the file takes little disk
            // space where the file system supports that.
            dat.seek((block - 1) * 128);
            dat.write(test_packet::messageBlocks(m));
        };
        // Seventeen messages of 999,999 blocks each, their texts holes in the file.
        Message huge = inConference(2, " ")[0];
        huge.blockCountField = 999999;
        for (int i = 0; i < 17; ++i) {
            put(2 + i * 999'999, huge);
        }
        // 2 + 17 * 999,999 is 16,999,985, above 2^24 = 16,777,216. Its byte offset, 16,999,984 *
        // 128 = 2,175,997,952, lies past 2 GiB as well.
        std::int64_t block = 2 + 17 * 999'999;
        for (const Message& m : inConference(1, " - ")) {
            far.push_back(block);
            put(block, m);
            block += 2;
        }
    }
    ASSERT_GT(far[0], 1 << 24);
    // A 24-bit mantissa holds the even numbers just above 2^24 but not the odd ones, so an odd
    // block number shows a rounding that an even one would hide. Steps of two blocks keep the
    // later headers odd too.
    ASSERT_EQ(far[0] % 2, 1);
    // This has to come before the build: a conference without an index file shows a star instead
    // of its count.
    packet::buildMissingIndexes(dir.path());
    ConferenceTable t = build(true);
    EXPECT_EQ(find(t, 1)->totalText, "3");
    EXPECT_EQ(find(t, 1)->unreadText, "3");
    EXPECT_EQ(find(t, 2)->totalText, "17");
    EXPECT_TRUE(asker.asked.empty());
    // The read status reset on the first opening is the one of the second message.
    files::File dat(dir / "MESSAGES.DAT", files::Mode::Read);
    for (std::int64_t block : far) {
        EXPECT_EQ(qwk::readHeader(dat, block).status, ' ') << block;
    }
}

TEST_F(ConferenceTableTest, NoLimitOnTheNumberOfConferences) {
    std::vector<Conference> conferences;
    std::vector<Message> messages;
    for (int n = 1; n <= 1500; ++n) {
        conferences.push_back({n, "C" + std::to_string(n)});
        messages.push_back(inConference(n, " ")[0]);
    }
    write(conferences, messages);
    ConferenceTable t = build();
    ASSERT_EQ(t.conferences.size(), 1500u);
    EXPECT_EQ(t.conferences.back().listLine,
              " 1500     1         *         1             C1500        ");
    EXPECT_EQ(progress.calls.back(), "finish");
    // The last step equals the number of conferences, so the progress reaches its end just before
    // finish.
    EXPECT_EQ(progress.calls[progress.calls.size() - 2], "1500");
}

TEST_F(ConferenceTableTest, MemberNamesInLowerCase) {
    write({{1, "General"}}, inConference(1, "- "));
    for (const char* name : {"CONTROL.DAT", "MESSAGES.DAT", "001.NDX"}) {
        std::string lower = name;
        for (char& ch : lower) {
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        files::rename(dir / name, dir / lower);
    }
    ConferenceTable t = build(true);
    EXPECT_EQ(t.conferences.at(0).unreadText, "2");
    EXPECT_EQ(dir.read("messages.dat")[static_cast<std::size_t>(blocks[0] - 1) * 128], ' ');
    // Had the build written under an upper-case name, a second MESSAGES.DAT would turn up in this
    // list.
    EXPECT_EQ(files::listMatching(dir.path(), "*.*"),
              (std::vector<std::string>{"001.ndx", "control.dat", "messages.dat"}));
}

TEST_F(ConferenceTableTest, WithoutControlDatNothingIsDone) {
    ConferenceTable t = build();
    EXPECT_FALSE(t.controlFound);
    EXPECT_TRUE(t.conferences.empty());
    // Not even start is called here, so a progress cannot count on a finish either.
    EXPECT_TRUE(progress.calls.empty());
    EXPECT_TRUE(asker.asked.empty());
}

TEST_F(ConferenceTableTest, OpenPacketValuesForTheState) {
    dir.write("CONTROL.DAT",
              test_packet::controlDat({{1, "One"}}, "JOE USER", "JOESBBS", "WELCOME"));
    ConferenceTable t = build();
    ProgramState state;
    packet::storeOpenPacketValues(state, t);
    EXPECT_EQ(state.BbsId, "JOESBBS");
    EXPECT_EQ(state.UserName, "JOE USER");
    EXPECT_EQ(state.WelcomeFile, "WELCOME");
    EXPECT_EQ(state.ReplyHeaderBlock, padded("JOESBBS", 128));
    EXPECT_EQ(t.control.boardName, "Test Board");
    EXPECT_EQ(t.control.sysopName, "The Sysop");
}

// ------------------------------------------------------------------ damaged packets

// An empty packet (MESSAGES.DAT holds its banner block alone) whose index files still
// name the messages it had: no conference has a message, and nothing is asked.
TEST_F(ConferenceTableTest, RecordsNamingNoMessageAreLeftOutOfEveryCount) {
    write({{1, "One"}, {2, "Two"}}, {});
    std::vector<qwk::IndexRecord> one, two;
    // Blocks 2, 5, 8 and so on up to 7046: 2349 plausible numbers, none of which exists in a file
    // of one block.
    for (std::int32_t b = 2; b < 2 + 2349 * 3; b += 3) {
        one.push_back({b, 1});
    }
    for (std::int32_t b = 5; b < 5 + 1095 * 2; b += 2) {
        two.push_back({b, 2});
    }
    dir.write("001.NDX", qwk::indexBytes(one));
    dir.write("002.NDX", qwk::indexBytes(two));
    const std::string before = dir.read("MESSAGES.DAT");
    // This is a first opening with personal messages named. Neither may change MESSAGES.DAT, nor
    // may a personal count show for a conference that is left without messages.
    ConferenceTable t = build(true, {1, 1, 2});
    EXPECT_EQ(t.listLines(), (std::vector<std::string>{
                                 " 1        *         *         *             One          ",
                                 " 2        *         *         *             Two          "}));
    EXPECT_EQ(find(t, 1)->badRecords, 2349);
    EXPECT_EQ(find(t, 2)->badRecords, 1095);
    EXPECT_EQ(find(t, 1)->indexFile, "001.NDX");
    EXPECT_TRUE(asker.asked.empty());
    EXPECT_EQ(dir.read("MESSAGES.DAT"), before);
    EXPECT_FALSE(t.cancelled);
}

// Records of every kind that name no message, among good ones: block 0 (zero bytes),
// negative, block 1 (the packet's own), past the end, and the block cut short by the end
// of the file. 40,000 of them cost no failure each, and none is asked about.
TEST_F(ConferenceTableTest, DamagedIndexRecordsAreLeftOutWithoutAFailure) {
    write({{1, "One"}, {2, "Two"}}, inConference(1, " -"));
    // The two messages fill blocks 2 to 5, so the 100 bytes added begin block 6 without completing
    // it, and partial is 4 + 2 = 6.
    dir.write("MESSAGES.DAT", dir.read("MESSAGES.DAT") + std::string(100, ' '));
    const auto partial = static_cast<std::int32_t>(blocks[1] + 2);
    std::string damaged(20000 * qwk::IndexRecordSize, '\0');
    // Block 2 is a good record; -7, 1 and partial are bad ones. With the 20,000 before them and
    // the 19,997 after, the bad ones come to 40,000, and the last record of the file adds the
    // second good one.
    damaged += qwk::indexBytes({{2, 1}, {-7, 2}, {1, 2}, {partial, 2}});
    damaged += qwk::indexBytes(std::vector<qwk::IndexRecord>(19997, {99999, 2}));
    damaged += qwk::indexBytes({{blocks[1], 2}});
    dir.write("002.NDX", damaged);
    const std::int64_t before = testing_support::exceptionsThrown();
    ConferenceTable t = build();
    // The difference counts the exceptions of this build alone. One for each bad record would
    // bring it to 40,000.
    EXPECT_LT(testing_support::exceptionsThrown() - before, 10);
    EXPECT_TRUE(asker.asked.empty());
    const ConferenceEntry* e = find(t, 2);
    ASSERT_NE(e, nullptr);
    // Both messages were written for conference 1, yet they count for conference 2 as well: the
    // index file decides, not the number in the message.
    EXPECT_EQ(e->records, 2);
    EXPECT_EQ(e->badRecords, 40000);
    EXPECT_EQ(e->totalText, "2");
    EXPECT_EQ(e->unreadText, "1"); // block 2, an unread message; the other is read
    EXPECT_EQ(find(t, 1)->badRecords, 0);
    EXPECT_EQ(find(t, 1)->unreadText, "1");
}

TEST_F(ConferenceTableTest, CancelLeavesTheTableAsFarAsItGot) {
    write({{1, "One"}, {2, "Two"}, {3, "Three"}}, inConference(1, "  "));
    // Conference 2 is the first with an index, where MESSAGES.DAT cannot be opened.
    files::remove(dir / "001.NDX");
    files::remove(dir / "MESSAGES.DAT");
    dir.write("002.NDX", qwk::indexBytes({{2, 2}}));
    dir.write("003.NDX", qwk::indexBytes({{2, 3}}));
    asker.answers = {msgbox::Cancel};
    ConferenceTable t = build();
    EXPECT_TRUE(t.cancelled);
    // Conference 1 has no index and is finished before the failure. Conference 2 was under way and
    // is left out, and conference 3 is not begun.
    ASSERT_EQ(t.conferences.size(), 1u);
    EXPECT_EQ(t.conferences[0].number, 1);
    // The step for 2 is reported before its index is counted, so it is recorded although the
    // conference is not listed. A cancelled build still calls finish.
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"start 3", "1", "2", "finish"}));
}

TEST_F(ConferenceTableTest, TruncatedMessagesDat) {
    std::vector<Message> messages = inConference(1, "   ");
    auto more = inConference(2, "   ");
    messages.insert(messages.end(), more.begin(), more.end());
    write({{1, "One"}, {2, "Two"}}, messages);
    std::string data = dir.read("MESSAGES.DAT");
    // The headers lie at blocks 2, 4, 6, 8, 10 and 12. blocks[4] is 10, so the file now ends at 9
    // * 128 + 60 = 1212 bytes, inside the fifth message's header. The fifth and sixth messages are
    // lost, the two bad records expected below.
    dir.write("MESSAGES.DAT", data.substr(0, static_cast<std::size_t>(blocks[4] - 1) * 128 + 60));
    ConferenceTable t = build();
    EXPECT_TRUE(asker.asked.empty());
    EXPECT_EQ(find(t, 1)->unreadText, "3");
    // The messages cut off are no messages.
    EXPECT_EQ(find(t, 2)->totalText, "1");
    EXPECT_EQ(find(t, 2)->unreadText, "1");
    EXPECT_EQ(find(t, 2)->badRecords, 2);
}

TEST_F(ConferenceTableTest, MissingMessagesDatIsAskedAboutOnce) {
    std::vector<Message> messages = inConference(1, "  ");
    auto more = inConference(2, " ");
    messages.insert(messages.end(), more.begin(), more.end());
    write({{1, "One"}, {2, "Two"}}, messages);
    files::remove(dir / "MESSAGES.DAT");
    asker.answers = {msgbox::No};
    ConferenceTable t = build(true);
    // Both conferences have an index that needs the missing file, but the No given for the first
    // also covers the second.
    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(asker.asked[0].code, 53);
    // Without it, no record names a message; that was told already.
    for (int conference : {1, 2}) {
        EXPECT_EQ(find(t, conference)->totalText, "*");
        EXPECT_EQ(find(t, conference)->unreadText, "*");
        EXPECT_EQ(find(t, conference)->badRecords, 0);
    }
}

// Built ahead of its turn, the table is the one built at its turn, with the same status
// changes on a first opening; presented, it moves the progress as counting it does.
TEST_F(ConferenceTableTest, APreparedTableIsTheBuiltOne) {
    for (bool firstOpen : {true, false}) {
        SCOPED_TRACE(firstOpen ? "first opening" : "later opening");
        std::vector<Message> messages = inConference(1, " - `");
        auto more = inConference(3, "-~ ");
        messages.insert(messages.end(), more.begin(), more.end());
        const std::vector<Conference> conferences = {
            {0, "Email"}, {1, "One"}, {2, "Two"}, {3, "Three"}};
        const std::vector<std::uint16_t> personal = {3, 1, 3};
        write(conferences, messages);
        progress = {};
        ConferenceTable built = build(firstOpen, personal);
        const std::vector<std::string> builtProgress = progress.calls;
        const std::string builtData = dir.read("MESSAGES.DAT");

        // Written afresh because a first opening has already changed the status bytes, and the
        // prepared table must start from the same data.
        write(conferences, messages);
        std::optional<ConferenceTable> prepared =
            packet::prepareConferenceTable(dir.path(), firstOpen, personal);
        ASSERT_TRUE(prepared.has_value());
        // Preparing alone has made the status changes, before anything is presented.
        EXPECT_EQ(dir.read("MESSAGES.DAT"), builtData);
        progress = {};
        ConferenceTable shown = packet::presentConferenceTable(std::move(*prepared), progress);
        EXPECT_EQ(progress.calls, builtProgress);
        EXPECT_EQ(shown.listLines(), built.listLines());
        EXPECT_EQ(shown.replyEntries(), built.replyEntries());
        EXPECT_EQ(shown.control.bbsId(), built.control.bbsId());
        EXPECT_TRUE(shown.controlFound);
        EXPECT_FALSE(shown.cancelled);
        EXPECT_TRUE(asker.asked.empty());
    }
}

// Any failure leaves the table to be built at its turn, where it is asked about: nothing is
// asked ahead of it.
TEST_F(ConferenceTableTest, APreparedTableIsLeftForItsTurnAtAnyFailure) {
    struct Case {
        const char* what;
        std::function<void(ScratchDir&)> damage;
    } cases[] = {
        {"no CONTROL.DAT", [](ScratchDir& d) { files::remove(d / "CONTROL.DAT"); }},
        {"CONTROL.DAT cut short",
         [](ScratchDir& d) { d.write("CONTROL.DAT", "Board\nCity\nPhone\nSysop\n"); }},
        {"no MESSAGES.DAT", [](ScratchDir& d) { files::remove(d / "MESSAGES.DAT"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write({{1, "One"}, {2, "Two"}}, inConference(1, "  "));
        c.damage(dir);
        // No guard is passed here, unlike in build; an empty optional is how a failure is
        // reported.
        EXPECT_FALSE(packet::prepareConferenceTable(dir.path(), true, {}).has_value());
        EXPECT_TRUE(asker.asked.empty());
    }
}

TEST_F(ConferenceTableTest, ControlDatFaultsAreFailingSteps) {
    // code is that of the expected question, or 0 where none may come. The conference count on the
    // eleventh line is one less than the conferences that follow: 1 stands for two, 2 for three.
    struct Case {
        const char* what;
        std::string control;
        int code;
        std::vector<int> listed; // after No
    } cases[] = {
        {"cut short", "Board\nCity\nPhone\nSysop\n", 62, {}},
        {"no welcome line",
         "Board\r\nCity\r\nPhone\r\nSysop\r\n0,ID\r\nDate\r\nUSER\r\n\r\n0\r\n0\r\n1\r\n"
         "1\r\nOne\r\n2\r\nTwo\r\n",
         62,
         {1, 2}},
        // A bad number costs its own conference; the list goes on after it.
        {"a name where a number belongs",
         "Board\r\nCity\r\nPhone\r\nSysop\r\n0,ID\r\nDate\r\nUSER\r\n\r\n0\r\n0\r\n2\r\n"
         "1\r\nOne\r\nGames, Fun\r\nTwo\r\n3\r\nThree\r\nHELLO\r\n",
         13,
         {1, 3}},
        // No failure: the names are numbered by position, and conference 0 is left out.
        {"without conference numbers",
         "Board\r\nCity\r\nPhone\r\nSysop\r\n0,ID\r\nDate\r\nUSER\r\n\r\n0\r\n1\r\n2\r\n"
         "Main Board\r\nGeneral Discussion\r\nFiles, Misc\r\n\r\nQWKGEN\r\n",
         0,
         {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the questions and answers of the previous case, so that the size checked below
        // counts those of this one alone.
        asker = {};
        asker.answers = {msgbox::No};
        dir.write("CONTROL.DAT", c.control);
        test_packet::writeMessages(dir, {});
        ConferenceTable t = build();
        if (c.code == 0) {
            EXPECT_TRUE(asker.asked.empty());
        } else {
            ASSERT_EQ(asker.asked.size(), 1u);
            EXPECT_EQ(asker.asked[0].code, c.code);
        }
        std::vector<int> listed;
        for (const auto& e : t.conferences) {
            listed.push_back(e.number);
        }
        EXPECT_EQ(listed, c.listed);
        // Answering No goes on with the conferences that could be read and does not count as a
        // cancel.
        EXPECT_FALSE(t.cancelled);
    }
}

} // namespace
