// Packets and reply packets made by other software, through the domain steps of
// opening (index building, personal mail, conference table) and of closing.
#include "common/file_layer.h"
#include "common/guard.h"
#include "common/state.h"
#include "packet/closing.h"
#include "packet/conference_table.h"
#include "packet/indexes.h"
#include "packet/personal_mail.h"

#include "fakes.h"
#include "packet_files.h"

#include <gtest/gtest.h>

namespace {

using testing_support::FakeAsker;
using testing_support::FakeScreen;
using testing_support::ScratchDir;
using Names = std::vector<std::string>;

// Each test unpacks a real packet into its own scratch directory, runs the domain steps through
// open(), and checks the returned values and the files left behind. No window is involved: errors
// reach the fake asker, which replies from its scripted answers and records what was asked.
class FixtureTest : public ::testing::Test {
protected:
    ScratchDir dir;
    FakeAsker asker;
    FakeScreen screen;
    // Members are built in declaration order, so asker and screen must stay above context, and
    // context above guard.
    GuardContext context{asker, screen};
    StandardGuard guard{context};

    // A skip raised here also keeps the test body from running, so the tests need no check of
    // their own.
    void SetUp() override {
        if (test_packet::fixturesDir().empty()) {
            GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
        }
    }
    void unpack(const std::string& packet, bool lowerCase = false) {
        // Several tests unpack more than one packet into this directory. An index file left from
        // the one before would count as present and not be built.
        files::deleteMatching(dir.path(), "*.*");
        test_packet::unzip(test_packet::fixturesDir() + packet, dir.path(), lowerCase);
    }

    struct Opened {
        packet::IndexBuild indexes;
        packet::PersonalMail personal;
        packet::ConferenceTable table;
    };
    // The domain steps of packet opening, in their order.
    Opened open() {
        Opened o;
        o.indexes = packet::buildMissingIndexes(dir.path());
        // This must come before the table, which takes the list of conferences holding personal
        // mail from this result.
        o.personal = packet::countPersonalMail(dir.path(), guard);
        packet::Progress none;
        // A packet counts as opened before once READ.TP is among its files; open() itself does not
        // write that file.
        bool firstOpen = !files::exists(dir / "READ.TP");
        o.table = packet::buildConferenceTable(dir.path(), firstOpen, o.personal.conferences, guard,
                                               none);
        return o;
    }
};

TEST_F(FixtureTest, Vision3) {
    for (bool lowerCase : {false, true}) {
        SCOPED_TRACE(lowerCase ? "lower-case members" : "as packed");
        unpack("vision3/VISION3.QWK", lowerCase);
        // Kept so that the end of the loop can show that opening left the message file unchanged.
        const std::string messages = dir.read(lowerCase ? "messages.dat" : "MESSAGES.DAT");
        Opened o = open();
        EXPECT_TRUE(o.indexes.written.empty());
        EXPECT_EQ(o.personal.conferences, std::vector<std::uint16_t>{1});
        // After the conference number come its messages, those to the user and those unread: here
        // 2, 1 and 2. A zero is shown as an asterisk.
        EXPECT_EQ(o.table.listLines(),
                  Names{" 1        2         1         2             General      "});
        EXPECT_EQ(o.table.replyEntries(), Names{" 1 General      "});
        ProgramState state;
        packet::storeOpenPacketValues(state, o.table);
        EXPECT_EQ(state.BbsId, "VISION3");
        EXPECT_EQ(state.UserName, "testuser");
        EXPECT_EQ(state.WelcomeFile, "HELLO");
        EXPECT_EQ(o.table.control.boardName, "ViSiON/3 BBS");
        EXPECT_EQ(o.table.control.sysopName, "SysOp");
        EXPECT_EQ(dir.read(lowerCase ? "messages.dat" : "MESSAGES.DAT"), messages);
        EXPECT_TRUE(asker.asked.empty());
    }
}

TEST_F(FixtureTest, TestbbsListsItsConferencesOutOfOrder) {
    unpack("vision3/TESTBBS.QWK");
    Opened o = open();
    EXPECT_TRUE(
        o.indexes.written.empty()); // conference 0 has no messages, nobody wrote to the user
    EXPECT_FALSE(o.personal.present);
    ASSERT_EQ(o.table.control.conferences.size(), 2u);
    // Conference 0 stands second in CONTROL.DAT and is parsed, but being empty it gets no line in
    // the list below.
    EXPECT_EQ(o.table.control.conferences[1].number, 0);
    EXPECT_EQ(o.table.listLines(),
              Names{" 1        1         *         1             General Discussion"});
    EXPECT_EQ(o.table.control.created, "07-01-2026,02:44");
    EXPECT_EQ(o.table.control.bbsId(), "TESTBBS");
}

TEST_F(FixtureTest, IndexFilesRemovedAreMadeAgainRecordForRecord) {
    struct Case {
        const char* packet;
        Names indexes;
    } cases[] = {
        {"vision3/VISION3.QWK", {"001.NDX", "PERSONAL.NDX"}},
        {"vision3/TESTBBS.QWK", {"001.NDX"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packet);
        unpack(c.packet);
        std::vector<std::string> carried;
        Names built;
        for (const auto& name : c.indexes) {
            carried.push_back(dir.read(name));
            files::remove(dir / name);
            built.push_back(packet::builtIndexName(name));
        }
        Opened o = open();
        EXPECT_EQ(o.indexes.written, built);
        for (std::size_t i = 0; i < c.indexes.size(); ++i) {
            EXPECT_EQ(packet::readIndexFile(dir / built[i]), qwk::parseIndex(carried[i]))
                << c.indexes[i];
        }
    }
}

TEST_F(FixtureTest, PacketsWithoutConferenceNumbersListTheirConferences) {
    // This generator leaves the conference numbers out of CONTROL.DAT, and the welcome
    // file line too when it has no welcome file: that much is asked about.
    struct Case {
        const char* packet;
        std::vector<qwk::IndexRecord> personal; // made from MESSAGES.DAT: "DEMO USER"
        std::vector<int> asked;                 // the failures asked about, answered No
        std::vector<std::pair<int, std::string>> conferences;
        Names lines;
        std::string welcome;
    } cases[] = {
        {"qwknet/DEMO1.QWK", {{2, 0}}, {}, {{0, "Main Board   "}}, {}, ""},
        // Its 001.NDX points into a text block and past the end: the one past the end
        // names no message.
        {"qwknet/MULTICNF.QWK",
         {{4, 1}},
         {},
         {{0, "Main Board   "}, {1, "General Discussion"}},
         {" 1        1         1         *             General Discussion"},
         ""},
        {"qwknet/ANSI_DEMO.QWK", {}, {}, {{0, "Main Board   "}}, {}, "WELCOME.ANS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packet);
        unpack(c.packet);
        asker = {};
        asker.answers = std::deque<int>(c.asked.size(), msgbox::No);
        Opened o = open();
        std::vector<int> asked;
        for (const auto& q : asker.asked) {
            asked.push_back(q.code);
        }
        EXPECT_EQ(asked, c.asked);
        EXPECT_TRUE(o.table.control.namesOnly);
        std::vector<std::pair<int, std::string>> conferences;
        for (const auto& conf : o.table.control.conferences) {
            conferences.emplace_back(conf.number, conf.name);
        }
        EXPECT_EQ(conferences, c.conferences);
        EXPECT_EQ(o.table.listLines(), c.lines);
        EXPECT_EQ(o.table.control.welcomeFile, c.welcome);
        EXPECT_FALSE(o.table.cancelled);
        EXPECT_EQ(o.table.control.bbsId(), o.table.control.registration.substr(6));
        const auto personalIndex = packet::findIndexFile(dir.path(), "PERSONAL.NDX");
        EXPECT_EQ(personalIndex ? packet::readIndexFile(dir / *personalIndex)
                                : std::vector<qwk::IndexRecord>{},
                  c.personal);
        EXPECT_EQ(o.personal.count(), c.personal.size());
    }
}

TEST_F(FixtureTest, AnIndexPointingIntoTextAndPastTheEnd) {
    // MULTICNF's 001.NDX points at blocks 5 (text) and 9 (past the end of its 7 blocks);
    // with the conference numbers added to its CONTROL.DAT the table gets that far.
    unpack("qwknet/MULTICNF.QWK");
    ASSERT_EQ(qwk::parseIndex(dir.read("001.NDX")),
              (std::vector<qwk::IndexRecord>{{5, 1}, {9, 1}}));
    dir.write("CONTROL.DAT", test_packet::controlDat({{0, "Main Board"}, {1, "General"}}));
    Opened o = open();
    // The text block is counted as it stands (not unread); block 9 names no message.
    EXPECT_TRUE(asker.asked.empty());
    EXPECT_EQ(o.table.listLines(),
              Names{" 1        1         *         *             General      "});
    EXPECT_EQ(o.table.conferences.at(0).badRecords, 1);
}

TEST_F(FixtureTest, ReplyPacketsSurviveCompaction) {
    struct Case {
        const char* packet;
        // Replies expected to remain after compaction. Nothing is dropped in these cases, so the
        // file must come out byte for byte the same, even where 0 are kept.
        std::int64_t kept;
    } cases[] = {
        {"multimail/vision3.rep", 1},
        {"multimail/vision3-private.rep", 1},
        {"vision3/VISION3.REP", 1},             // block 1 holds a banner: copied as it is
        {"vision3/malformed/TRUNCATED.REP", 0}, // 5 bytes: left alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packet);
        unpack(c.packet);
        const std::string before = dir.read("VISION3.MSG");
        packet::Compaction result = packet::compactReplyFile(dir.path(), "VISION3");
        EXPECT_TRUE(result.present);
        EXPECT_EQ(result.kept, c.kept);
        EXPECT_EQ(result.dropped, 0);
        EXPECT_EQ(dir.read("VISION3.MSG"), before);
    }
}

} // namespace
