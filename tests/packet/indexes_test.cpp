/*
 * Checks that index files missing from a packet are rebuilt from MESSAGES.DAT, and that the walk
 * over its headers stops where they stop making sense. A test fills messages, calls write() to put
 * CONTROL.DAT and MESSAGES.DAT into a scratch directory, and then runs the walk or the build
 * there. write() also records the header block of each message, from which the expected index
 * bytes are worked out without the code under test. Messages changed after write() need another
 * write(), or the recorded blocks no longer fit.
 */
#include "packet/indexes.h"

#include "common/files.h"

#include "fakes.h"
#include "packet_files.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace {

using test_packet::Message;
using testing_support::ScratchDir;
using Names = std::vector<std::string>;

// Sets just the fields that indexing looks at; sender, subject and block count keep their
// defaults.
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
    // Header block of each message, in step with messages: blocks[i] belongs to messages[i].
    std::vector<std::int32_t> blocks;

    // The user is always TEST USER, the name that decides what goes into PERSONAL.NDX.
    void write(const std::vector<test_packet::Conference>& conferences) {
        dir.write("CONTROL.DAT", test_packet::controlDat(conferences, "TEST USER"));
        blocks = test_packet::writeMessages(dir, messages);
    }
    // Votes, with status V, take up blocks in MESSAGES.DAT but get no index record.
    std::string expected(std::uint16_t conference) {
        return qwk::indexBytes(test_packet::indexOf(messages, blocks, [&](const Message& m) {
            return m.conference == conference && m.status != 'V';
        }));
    }
};

TEST_F(IndexBuildTest, WalkVisitsEveryHeaderInTurn) {
    // Messages of different lengths show that the walk steps by each header's own count. The 300
    // characters fill three text blocks and the vote has none, so the headers are in blocks 2, 4,
    // 8 and 9.
    messages = {message(1), message(2, "ALL", ' ', std::string(300, 'x')),
                message(1, "ALL", 'V', ""), message(3)};
    write({});
    files::File f(dir / "MESSAGES.DAT", files::Mode::Read);
    std::vector<std::int32_t> seen;
    EXPECT_TRUE(
        packet::walkMessages(f, [&](std::int32_t b, const qwk::Header&) { seen.push_back(b); }));
    EXPECT_EQ(seen, blocks);
}

TEST_F(IndexBuildTest, WalkStopsAtABrokenHeader) {
    // Four messages of two blocks each, headers in blocks 2, 4, 6 and 8.
    struct Case {
        const char* what;
        const char* thirdCount; // the third header's block count field, if changed
        std::string tail;       // cut from the end (negative size) or added
        int cut;
        std::size_t visited;
        bool whole;
    } cases[] = {
        {"block count 0", "0     ", "", 0, 2, false},
        {"no digits", "abc   ", "", 0, 2, false},
        {"count past the end", " 99   ", "", 0, 2, false},
        {"last message cut short", nullptr, "", 100, 3, false},
        {"a partial block after the last message", nullptr, "tail", 0, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages = {message(1), message(1), message(1), message(1)};
        write({});
        std::string data = dir.read("MESSAGES.DAT");
        if (c.thirdCount) {
            // The count field is 6 characters at byte 116 of the header. The third header is in
            // block 6, so the change lands at 5 * 128 + 116 = 756.
            data.replace(static_cast<std::size_t>(blocks[2] - 1) * 128 + 116, 6, c.thirdCount);
        }
        // Cutting 100 bytes leaves the fourth header whole but its text block incomplete, so that
        // message is not visited. Added bytes that do not fill a block are not taken for a header,
        // and the walk still counts as complete.
        data.resize(data.size() - static_cast<std::size_t>(c.cut));
        dir.write("MESSAGES.DAT", data + c.tail);
        files::File f(dir / "MESSAGES.DAT", files::Mode::Read);
        std::size_t visited = 0;
        EXPECT_EQ(packet::walkMessages(f, [&](std::int32_t, const qwk::Header&) { ++visited; }),
                  c.whole);
        EXPECT_EQ(visited, c.visited);
    }
}

TEST_F(IndexBuildTest, MissingIndexFilesAreMadeFromMessagesDat) {
    // The spellings of the user's name differ in case and in outer spaces, and all of them must
    // match TEST USER.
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
    EXPECT_EQ(build.written, (Names{"000.NDX", "001.NDX", "2001.NDX", "PERSONAL.NDX"}));
    // Eight messages less the vote. The one in conference 7 counts, although that conference gets
    // no index file.
    EXPECT_EQ(build.messages, 7);
    EXPECT_EQ(build.votes, 1);
    EXPECT_FALSE(build.stoppedEarly);
    for (std::uint16_t conference : {0, 1, 2001}) {
        EXPECT_EQ(dir.read(qwk::IndexFileName(conference)), expected(conference)) << conference;
    }
    // An index record has one byte for the conference, so 2001 is stored as its low byte, 209.
    EXPECT_EQ(qwk::parseIndex(dir.read("2001.NDX"))[0], (qwk::IndexRecord{blocks[2], 2001 & 0xFF}));
    // Messages to the user in every conference, conference 0 and unlisted ones included.
    EXPECT_EQ(dir.read("PERSONAL.NDX"),
              qwk::indexBytes({{blocks[1], 0}, {blocks[4], 7}, {blocks[5], 1}}));
    // Index files are written under a .TMP name first, and none of those may remain.
    EXPECT_EQ(files::listMatching(dir.path(), "*.TMP"), Names{});
}

TEST_F(IndexBuildTest, IndexFilesThePacketCarriesAreLeftAsTheyCame) {
    messages = {message(1, "TEST USER"), message(2), message(3)};
    write({{1, "One"}, {2, "Two"}, {3, "Three"}});
    // A file counts as present whatever its case and content, so neither junk nor an empty file is
    // replaced.
    dir.write("001.ndx", "odd bytes");
    dir.write("Personal.Ndx", "");
    dir.write("003.NDX", "");
    packet::IndexBuild build = packet::buildMissingIndexes(dir.path());
    EXPECT_EQ(build.written, Names{"002.NDX"});
    EXPECT_EQ(dir.read("001.ndx"), "odd bytes");
    EXPECT_EQ(dir.read("Personal.Ndx"), "");
    EXPECT_EQ(dir.read("003.NDX"), "");
    EXPECT_EQ(files::listMatching(dir.path(), "*.NDX"),
              (Names{"001.ndx", "002.NDX", "003.NDX", "Personal.Ndx"}));
    // A second run finds nothing missing.
    EXPECT_TRUE(packet::buildMissingIndexes(dir.path()).written.empty());
}

TEST_F(IndexBuildTest, MembersInLowerCase) {
    messages = {message(1, "TEST USER"), message(1)};
    write({{1, "One"}});
    files::rename(dir / "CONTROL.DAT", dir / "control.dat");
    files::rename(dir / "MESSAGES.DAT", dir / "messages.dat");
    packet::IndexBuild build = packet::buildMissingIndexes(dir.path());
    // New index files get upper-case names even when the packet's own members are in lower case.
    EXPECT_EQ(build.written, (Names{"001.NDX", "PERSONAL.NDX"}));
    EXPECT_EQ(dir.read("001.NDX"), expected(1));
}

TEST_F(IndexBuildTest, AWalkThatStopsEarlyIndexesTheMessagesBeforeTheBreak) {
    messages = {message(1), message(1), message(1)};
    // The file has 7 blocks, so a count of 50 points far past its end and the walk stops at the
    // second message.
    messages[1].blockCountField = 50;
    write({{1, "One"}});
    packet::IndexBuild build = packet::buildMissingIndexes(dir.path());
    EXPECT_TRUE(build.stoppedEarly);
    EXPECT_EQ(dir.read("001.NDX"), qwk::indexBytes({{blocks[0], 1}}));
}

TEST_F(IndexBuildTest, NothingToDo) {
    // No MESSAGES.DAT, no CONTROL.DAT, nobody named as the user.
    dir.write("CONTROL.DAT", test_packet::controlDat({{1, "One"}}));
    EXPECT_TRUE(packet::buildMissingIndexes(dir.path()).written.empty());
    files::remove(dir / "CONTROL.DAT");
    messages = {message(1)};
    test_packet::writeMessages(dir, messages);
    EXPECT_TRUE(packet::buildMissingIndexes(dir.path()).written.empty());
    // This ControlDat is passed in directly, as the file is gone. The only message is in
    // conference 1, which it does not list, and without a user name there is no PERSONAL.NDX to
    // make.
    packet::ControlDat noUser;
    noUser.conferences = {{2, "Two"}};
    EXPECT_TRUE(packet::buildMissingIndexes(dir.path(), noUser).written.empty());
    EXPECT_EQ(files::listMatching(dir.path(), "*.NDX"), Names{});
}

TEST_F(IndexBuildTest, AFailedWriteLeavesNoHalfIndexAndATryAgainFinishes) {
    messages = {message(1), message(2), message(3)};
    write({{1, "One"}, {2, "Two"}, {3, "Three"}});
    // A directory under that name makes the write of 002.NDX fail. The files are made in order, so
    // 001.NDX is already finished and 003.NDX is not reached.
    std::filesystem::create_directory(dir / "002.NDX.TMP"); // the passing name is taken
    try {
        packet::buildMissingIndexes(dir.path());
        ADD_FAILURE();
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), 75);
    }
    EXPECT_EQ(files::listMatching(dir.path(), "*.NDX"), Names{"001.NDX"});
    std::filesystem::remove(dir / "002.NDX.TMP");
    // The finished index is kept, and the second run makes only what is still missing.
    EXPECT_EQ(packet::buildMissingIndexes(dir.path()).written, (Names{"002.NDX", "003.NDX"}));
    for (std::uint16_t conference : {1, 2, 3}) {
        EXPECT_EQ(dir.read(qwk::IndexFileName(conference)), expected(conference));
    }
}

} // namespace
