/*
 * Checks how index files are made from the headers in MESSAGES.DAT when a packet comes without
 * them. The fixture's write() puts CONTROL.DAT and the messages into a scratch directory and keeps
 * the block where each header landed. From those blocks expected() works out the right records,
 * while built() reads what buildMissingIndexes left on disk. A test that compares the two must
 * fill the messages first, then call write(), then run the build. The walk past damaged headers,
 * the test for a plausible header and the record format of built indexes are also checked
 * directly.
 */
#include "packet/indexes.h"

#include "common/file_layer.h"

#include "fakes.h"
#include "packet_files.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

namespace {

using test_packet::Message;
using testing_support::ScratchDir;
using Names = std::vector<std::string>;
using Records = std::vector<qwk::IndexRecord>;

// The defaults make an ordinary message that is not for the test user, so a test spells out only
// what matters to it. Status 'V' makes a vote, which gets no index record.
Message message(std::uint16_t conference, const std::string& to = "ALL", char status = ' ',
                const std::string& body = "Text") {
    Message m;
    m.conference = conference;
    m.to = to;
    m.status = status;
    m.body = body;
    return m;
}

class IndexBuildTest : public ::testing::Test {
protected:
    ScratchDir dir;
    std::vector<Message> messages;
    // Block numbers count from 1, and blocks[i] is that of the header of messages[i]. They are set
    // by write(), so a change to the messages after it leaves them out of date.
    std::vector<std::int32_t> blocks;

    // The conferences go into CONTROL.DAT alone; messages may belong to others that are not
    // listed. The user is always TEST USER, and mail addressed to that name belongs in the
    // personal index.
    void write(const std::vector<test_packet::Conference>& conferences) {
        dir.write("CONTROL.DAT", test_packet::controlDat(conferences, "TEST USER"));
        blocks = test_packet::writeMessages(dir, messages);
    }
    // Works from the messages themselves and not from the file, so it knows nothing of damage.
    // Votes are left out, and the conference is compared as a whole number, not by its low byte.
    Records expected(std::uint16_t conference) {
        return test_packet::indexOf(messages, blocks, [&](const Message& m) {
            return m.conference == conference && m.status != 'V';
        });
    }
    // The records of the index built for a conference.
    Records built(std::uint16_t conference) {
        // Turns the .NDX name into the .TPX one, so an index that the packet brought along is
        // never read here. A conference for which nothing was built gives no records.
        return packet::readIndexFile(dir / packet::builtIndexName(qwk::IndexFileName(conference)));
    }
};

TEST_F(IndexBuildTest, WalkVisitsEveryHeaderInTurn) {
    // The lengths differ on purpose: 300 characters fill three text blocks, so the second message,
    // at block 4, is followed by a header at block 8. A walk in steps of two would go wrong. The
    // vote must be visited too, although no index lists it.
    messages = {message(1), message(2, "ALL", ' ', std::string(300, 'x')),
                message(1, "ALL", 'V', ""), message(3)};
    write({});
    files::File f(dir / "MESSAGES.DAT", files::Mode::Read);
    std::vector<std::int32_t> seen;
    EXPECT_EQ(
        packet::walkMessages(f, [&](std::int32_t b, const qwk::Header&) { seen.push_back(b); })
            .headers,
        0);
    EXPECT_EQ(seen, blocks);
}

// A damaged header is passed over, and the walk goes on at the next block that reads as a
// header: one bad block count hides no later message.
TEST_F(IndexBuildTest, WalkGoesOnAtTheNextHeaderAfterADamagedOne) {
    // Five messages of two blocks each, headers in blocks 2, 4, 6, 8 and 10.
    struct Case {
        const char* what;
        std::vector<std::pair<int, const char*>> counts; // message, its block count field
        int cut;                                         // bytes cut from the end
        std::string tail;                                // bytes added at the end
        std::vector<int> visited;                        // the messages walked
        std::int64_t damaged;                            // headers passed over
        // -1 when no header is damaged; the walk then reports block 0, which is no block number.
        int firstDamaged;                                // the message of the first
    } cases[] = {
        {"a whole packet", {}, 0, "", {0, 1, 2, 3, 4}, 0, -1},
        {"a partial block after the last message", {}, 0, "tail", {0, 1, 2, 3, 4}, 0, -1},
        {"block count 999999", {{2, "999999"}}, 0, "", {0, 1, 3, 4}, 1, 2},
        {"block count 0", {{2, "0     "}}, 0, "", {0, 1, 3, 4}, 1, 2},
        {"no digits", {{1, "abc   "}}, 0, "", {0, 2, 3, 4}, 1, 1},
        {"blanks", {{1, "      "}}, 0, "", {0, 2, 3, 4}, 1, 1},
        {"count past the end by one", {{3, " 5    "}}, 0, "", {0, 1, 2, 4}, 1, 3},
        {"the first header", {{0, "999999"}}, 0, "", {1, 2, 3, 4}, 1, 0},
        {"two damaged headers", {{1, "0"}, {3, "999999"}}, 0, "", {0, 2, 4}, 2, 1},
        {"last message cut short", {}, 100, "", {0, 1, 2, 3}, 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // "Text" fits in one block, so each message is a header and one text block.
        messages = std::vector<Message>(5, message(1));
        write({});
        std::string data = dir.read("MESSAGES.DAT");
        for (const auto& [m, count] : c.counts) {
            // The block count is a field of six characters at byte 116 of the header, padded with
            // blanks. For message 2 in block 6 that is byte 5 * 128 + 116 = 756. A count of 5 in
            // message 3 claims blocks 8 to 12 of a file that has 11, one too many.
            data.replace(static_cast<std::size_t>(blocks[m] - 1) * 128 + 116, 6,
                         std::string(count) + std::string(6 - std::strlen(count), ' '));
        }
        // The whole file is 11 blocks, 1408 bytes. Cutting 100 leaves 1308, so block 11 is no
        // longer whole and the last message, at block 10 with a count of 2, runs past the end.
        data.resize(data.size() - static_cast<std::size_t>(c.cut));
        dir.write("MESSAGES.DAT", data + c.tail);
        files::File f(dir / "MESSAGES.DAT", files::Mode::Read);
        std::vector<std::int32_t> seen;
        packet::WalkDamage damage =
            packet::walkMessages(f, [&](std::int32_t b, const qwk::Header&) { seen.push_back(b); });
        std::vector<std::int32_t> want;
        for (int m : c.visited) {
            want.push_back(blocks[static_cast<std::size_t>(m)]);
        }
        EXPECT_EQ(seen, want);
        EXPECT_EQ(damage.headers, c.damaged);
        // The first damaged header is the one reported, even when more follow: with messages 1 and
        // 3 damaged it is the block of message 1.
        EXPECT_EQ(damage.firstBlock, c.firstDamaged < 0 ? 0 : blocks[c.firstDamaged]);
    }
}

// After a damaged header, only a block that holds all a header holds is taken for one.
TEST(ReadsAsHeader, EveryPartOfAHeaderCounts) {
    test_packet::Message m;
    m.body = std::string(200, 'x'); // three blocks: the header and two of text
    // A header that passes, from which each case changes one thing.
    const qwk::Header good = qwk::headerFromBytes(test_packet::messageBlocks(m));
    struct Case {
        const char* what;
        std::function<void(qwk::Header&)> change;
        // The block the header stands in, counted from 1, and the number of blocks in the file.
        // Three blocks from block 2 end at block 4, so a file of 4 holds the message and a file of
        // 3 does not. A single block at 4 of 4 just fits.
        std::int64_t block, blocks;
        bool header;
    } cases[] = {
        {"a header", [](qwk::Header&) {}, 2, 4, true},
        {"filling the file", [](qwk::Header&) {}, 2, 3, false},
        {"a header of one block", [](qwk::Header& h) { h.setBlockCount(1); }, 4, 4, true},
        {"status V", [](qwk::Header& h) { h.status = 'V'; }, 2, 4, true},
        {"status $", [](qwk::Header& h) { h.status = '$'; }, 2, 4, true},
        {"status x", [](qwk::Header& h) { h.status = 'x'; }, 2, 4, false},
        {"status 0", [](qwk::Header& h) { h.status = '\0'; }, 2, 4, false},
        {"killed", [](qwk::Header& h) { h.active = 226; }, 2, 4, true},
        {"active flag 0", [](qwk::Header& h) { h.active = 0; }, 2, 4, false},
        {"active flag blank", [](qwk::Header& h) { h.active = ' '; }, 2, 4, false},
        {"number right-aligned", [](qwk::Header& h) { qwk::setField(h.number, "   1234"); }, 2, 4,
         true},
        {"number of letters", [](qwk::Header& h) { qwk::setField(h.number, "12a"); }, 2, 4, false},
        {"number empty", [](qwk::Header& h) { qwk::setField(h.number, ""); }, 2, 4, false},
        {"date 12-31-99", [](qwk::Header& h) { qwk::setField(h.date, "12-31-99"); }, 2, 4, true},
        {"month 13", [](qwk::Header& h) { qwk::setField(h.date, "13-01-25"); }, 2, 4, false},
        {"day 00", [](qwk::Header& h) { qwk::setField(h.date, "01-00-25"); }, 2, 4, false},
        {"slashes", [](qwk::Header& h) { qwk::setField(h.date, "01/02/25"); }, 2, 4, false},
        {"year of letters", [](qwk::Header& h) { qwk::setField(h.date, "01-02-2x"); }, 2, 4, false},
        {"block count 0", [](qwk::Header& h) { h.setBlockCount(0); }, 2, 4, false},
        {"block count past the end", [](qwk::Header& h) { h.setBlockCount(999999); }, 2, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps one change from reaching the next.
        qwk::Header h = good;
        c.change(h);
        EXPECT_EQ(packet::readsAsHeader(h, c.block, c.blocks), c.header);
    }
}

TEST_F(IndexBuildTest, MissingIndexFilesAreMadeFromMessagesDat) {
    // Three spellings of the user's name, with other letter case and with blanks before or after,
    // must all count as the user. Conference 7 is used although CONTROL.DAT will not list it.
    messages = {message(1),
                message(0, "Test User "),
                message(2001),
                message(1, "ALL", 'V', ""),
                message(7, "test user"),
                message(1, " TEST USER", '*'),
                message(2001, "SOMEONE ELSE"),
                message(0)};
    write({{0, "Email"}, {1, "General"}, {2, "Empty"}, {2001, "Synchronet"}});
    packet::IndexBuild build = packet::buildMissingIndexes(dir.path());
    // Conference 2 has no messages, conference 7 is not in CONTROL.DAT.
    EXPECT_EQ(build.written, (Names{"000.TPX", "001.TPX", "2001.TPX", "PERSONAL.TPX"}));
    // Eight messages less the vote. The one in the unlisted conference 7 counts, although it gets
    // no conference index.
    EXPECT_EQ(build.messages, 7);
    EXPECT_EQ(build.votes, 1);
    EXPECT_EQ(build.damage.headers, 0);
    for (std::uint16_t conference : {0, 1, 2001}) {
        EXPECT_EQ(built(conference), expected(conference)) << conference;
    }
    // A record has one byte for the conference, so 2001 is kept as its low byte: 2001 - 7 * 256 =
    // 209.
    EXPECT_EQ(packet::readIndexFile(dir / "2001.TPX")[0],
              (qwk::IndexRecord{blocks[2], 2001 & 0xFF}));
    // Messages to the user in every conference, conference 0 and unlisted ones included.
    EXPECT_EQ(packet::readIndexFile(dir / "PERSONAL.TPX"),
              (Records{{blocks[1], 0}, {blocks[4], 7}, {blocks[5], 1}}));
    // An index is written under a passing .TMP name first, and none may be left behind.
    EXPECT_EQ(files::listMatching(dir.path(), "*.TMP"), Names{});
    EXPECT_EQ(files::listMatching(dir.path(), "*.NDX"), Names{});
}

TEST_F(IndexBuildTest, IndexFilesThePacketCarriesAreLeftAsTheyCame) {
    messages = {message(1, "TEST USER"), message(2), message(3)};
    write({{1, "One"}, {2, "Two"}, {3, "Three"}});
    // Being there is enough: an index with odd contents or none at all still counts as the
    // packet's own, and its name is matched without regard to letter case.
    dir.write("001.ndx", "odd bytes");
    dir.write("Personal.Ndx", "");
    dir.write("003.NDX", "");
    packet::IndexBuild build = packet::buildMissingIndexes(dir.path());
    // Message 1 is for the user, yet no PERSONAL.TPX is made, because the empty Personal.Ndx
    // already stands for it.
    EXPECT_EQ(build.written, Names{"002.TPX"});
    EXPECT_EQ(dir.read("001.ndx"), "odd bytes");
    EXPECT_EQ(dir.read("Personal.Ndx"), "");
    EXPECT_EQ(dir.read("003.NDX"), "");
    EXPECT_EQ(files::listMatching(dir.path(), "*.NDX"),
              (Names{"001.ndx", "003.NDX", "Personal.Ndx"}));
    // The packet's own index comes first, the built one stands in for a missing one.
    EXPECT_EQ(packet::findIndexFile(dir.path(), "001.NDX"), "001.ndx");
    // Callers ask by the .NDX name in both cases and get back the name of the file that is really
    // there.
    EXPECT_EQ(packet::findIndexFile(dir.path(), "002.NDX"), "002.TPX");
    EXPECT_EQ(packet::findIndexFile(dir.path(), "personal.ndx"), "Personal.Ndx");
    EXPECT_EQ(packet::findIndexFile(dir.path(), "004.NDX"), std::nullopt);
}

TEST_F(IndexBuildTest, MembersInLowerCase) {
    messages = {message(1, "TEST USER"), message(1)};
    write({{1, "One"}});
    // The files are renamed after write(), which creates them in upper case.
    files::rename(dir / "CONTROL.DAT", dir / "control.dat");
    files::rename(dir / "MESSAGES.DAT", dir / "messages.dat");
    packet::IndexBuild build = packet::buildMissingIndexes(dir.path());
    EXPECT_EQ(build.written, (Names{"001.TPX", "PERSONAL.TPX"}));
    EXPECT_EQ(built(1), expected(1));
}

// One header with a wrong block count among a thousand messages: the 999 others are
// indexed, and the damage is told.
TEST_F(IndexBuildTest, ADamagedHeaderHidesNoLaterMessage) {
    messages = std::vector<Message>(1000, message(1, "TEST USER"));
    // Index 499 is the 500th message. At two blocks a message its header is in block 2 + 499 * 2 =
    // 1000.
    messages[499].blockCountField = 999999;
    write({{1, "One"}});
    packet::IndexBuild build = packet::buildMissingIndexes(dir.path());
    EXPECT_EQ(build.messages, 999);
    EXPECT_EQ(build.damage.headers, 1);
    EXPECT_EQ(build.damage.firstBlock, blocks[499]);
    Records want = expected(1);
    // expected() still lists the damaged message, so its record is taken out before comparing.
    want.erase(want.begin() + 499);
    EXPECT_EQ(built(1), want);
    EXPECT_EQ(packet::readIndexFile(dir / "PERSONAL.TPX").size(), 999u);
}

// Built indexes hold every block number exactly: an MBF single holds those above 2^24
// (past 2 GiB of MESSAGES.DAT) only to the nearest even number or worse.
TEST(BuiltIndexRecords, BlockNumbersBeyondTheMbfSingle) {
    // An MBF single has 24 bits for the digits, so 2^24 is exact but 2^24 + 1 is not. Above 2^25
    // the steps are 4 wide, which 33,554,435 falls between. The last record is the largest block
    // number the type can hold.
    const Records records{{2, 1},          {16'777'216, 2},
                          {16'777'217, 3}, {16'777'219, 4},
                          {33'554'435, 5}, {std::numeric_limits<std::int32_t>::max(), 6}};
    const std::string bytes = packet::builtIndexBytes(records);
    EXPECT_EQ(bytes.size(), records.size() * qwk::IndexRecordSize);
    // The second record: 2^24 as four bytes with the lowest first, then the conference byte. The
    // length is given because the string would otherwise end at its first zero byte.
    EXPECT_EQ(bytes.substr(5, 5), std::string("\x00\x00\x00\x01\x02", 5));
    EXPECT_EQ(packet::parseBuiltIndex(bytes), records);
    // An incomplete last record does not count.
    EXPECT_EQ(packet::parseBuiltIndex(bytes + "\x01\x02"), records);
    // The same records written in the packet's own .NDX format do not come back unchanged, which
    // is why built indexes have another format.
    EXPECT_NE(qwk::parseIndex(qwk::indexBytes(records)), records);
}

TEST_F(IndexBuildTest, NothingToDo) {
    // No MESSAGES.DAT, no CONTROL.DAT, nobody named as the user.
    dir.write("CONTROL.DAT", test_packet::controlDat({{1, "One"}}));
    EXPECT_TRUE(packet::buildMissingIndexes(dir.path()).written.empty());
    files::remove(dir / "CONTROL.DAT");
    messages = {message(1)};
    // Writes the messages directly, since write() would bring back the CONTROL.DAT that was just
    // removed.
    test_packet::writeMessages(dir, messages);
    EXPECT_TRUE(packet::buildMissingIndexes(dir.path()).written.empty());
    // This list is handed over in place of a CONTROL.DAT. The one message is in conference 1,
    // which it does not name, and with no user there is no personal index either.
    packet::ControlDat noUser;
    noUser.conferences = {{2, "Two"}};
    EXPECT_TRUE(packet::buildMissingIndexes(dir.path(), noUser).written.empty());
    EXPECT_EQ(files::listMatching(dir.path(), "*.NDX;*.TPX"), Names{});
}

// A built index left from another packet never stands for this one's.
TEST_F(IndexBuildTest, BuiltIndexesLeftFromBeforeAreMadeAnew) {
    dir.write("001.TPX", packet::builtIndexBytes({{99, 1}}));
    dir.write("002.TPX", packet::builtIndexBytes({{99, 2}}));
    dir.write("PERSONAL.TPX", packet::builtIndexBytes({{99, 1}}));
    messages = {message(1), message(3)};
    write({{1, "One"}, {2, "Two"}, {3, "Three"}});
    // Written after write(), which sets blocks. With its own index in the packet, conference 3
    // needs no built one.
    dir.write("003.NDX", qwk::indexBytes({{blocks[1], 3}}));
    EXPECT_EQ(packet::buildMissingIndexes(dir.path()).written, Names{"001.TPX"});
    EXPECT_EQ(built(1), expected(1));
    // The old 002.TPX and PERSONAL.TPX are gone although nothing replaces them: conference 2 has
    // no message now, and none is for the user.
    EXPECT_EQ(files::listMatching(dir.path(), "*.TPX"), Names{"001.TPX"});
}

TEST_F(IndexBuildTest, AFailedWriteLeavesNoHalfIndexAndATryAgainFinishes) {
    messages = {message(1), message(2), message(3)};
    write({{1, "One"}, {2, "Two"}, {3, "Three"}});
    // A directory under that name keeps the file from being created, so the build fails at its
    // second index, after 001.TPX is done.
    std::filesystem::create_directory(dir / "002.TPX.TMP"); // the passing name is taken
    try {
        packet::buildMissingIndexes(dir.path());
        // Reached only if the build throws nothing.
        ADD_FAILURE();
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), 75);
    }
    // The finished index stays, the failed one leaves no .TPX, and the third was not begun.
    EXPECT_EQ(files::listMatching(dir.path(), "*.TPX"), Names{"001.TPX"});
    std::filesystem::remove(dir / "002.TPX.TMP");
    // The second run lists 001.TPX again: a built index left from the first run is made anew, not
    // taken over.
    EXPECT_EQ(packet::buildMissingIndexes(dir.path()).written,
              (Names{"001.TPX", "002.TPX", "003.TPX"}));
    for (std::uint16_t conference : {1, 2, 3}) {
        EXPECT_EQ(built(conference), expected(conference));
    }
}

} // namespace
