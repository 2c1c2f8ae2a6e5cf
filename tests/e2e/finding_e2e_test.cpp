// Finding things on the real terminal: long conference names in the conference window,
// the digits that go to a conference and the key to the next one with unread mail, and
// the search of the message list and the reader; on a generated QWKE packet and on a
// packet another board wrote.
#include "programs.h"
#include "reader_setup.h"
#include "tmux_session.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <thread>

namespace {

using e2e::rowWith;
using e2e::run;
using e2e::TmuxSession;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class FindingE2e : public e2e::ReaderSetup {
protected:
    // Ctrl+F (or Ctrl+T) with the text typed into the input box.
    static void find(TmuxSession& s, const std::string& text, const char* key = "C-f") {
        s.keys(key);
        ASSERT_TRUE(s.waitFor("Find in From, To")) << e2e::dump(s);
        s.literal(text);
        s.keys("Enter");
        ASSERT_TRUE(s.waitWhile("Find in From, To")) << e2e::dump(s);
    }
};

TEST_F(FindingE2e, LongNamesDigitsUnreadAndSearchOnAGeneratedPacket) {
    ASSERT_EQ(run({QWKGEN_PATH, "-q", "--long-names", "--conferences", "8", "--numbering",
                   "synchronet", "--messages", "40", "--personal", "0", "--no-welcome",
                   "--read-percent", "0", "--ansi-percent", "0", at("mail/TALLBBS.QWK")}),
              0);
    auto s = openPacket("TALLBBS.QWK");
    std::string screen = s->screen();
    // Names past 13 characters, each as far as the line has room: the list's border
    // follows right after the cut.
    EXPECT_NE(rowWith(screen, "1001").find("DOVE-Net Sync General "), std::string::npos)
        << e2e::dump(*s);
    EXPECT_NE(rowWith(screen, "1002").find("DOVE-Net Sync Programming a\u2502"), std::string::npos)
        << e2e::dump(*s);
    EXPECT_NE(rowWith(screen, "1006").find("DOVE-Net Sync Linux and eve\u2502"), std::string::npos)
        << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("Type a number: go to it   U: next unread area")) << e2e::dump(*s);

    // The digits go to conference 1005; Enter opens it, the caption has its whole name.
    s->literal("1005");
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("Conference Area =DOVE-Net Sync Fidonet Chat")) << e2e::dump(*s);
    s->keys("Escape");
    ASSERT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
    // U: the next conference with unread mail, whose long name the caption shows whole.
    s->literal("u");
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("Conference Area =DOVE-Net Sync Linux and everything around it"))
        << e2e::dump(*s);

    // The message list: a search for the sender of its last line selects a line of that
    // sender, which Enter opens.
    ASSERT_TRUE(s->waitFor("Ctrl+F find  Ctrl+T find in the text too  F3 find again"))
        << e2e::dump(*s);
    std::smatch m;
    std::string list = s->screen();
    std::regex line("\u2551[ *] +[0-9]+ +([A-Z.']+(?: [A-Z.']+)*)  ");
    std::string sender;
    for (auto it = std::sregex_iterator(list.begin(), list.end(), line);
         it != std::sregex_iterator(); ++it) {
        sender = (*it)[1].str();
    }
    ASSERT_FALSE(sender.empty()) << e2e::dump(*s);
    find(*s, sender);
    s->keys("Enter");
    ASSERT_TRUE(s->waitForRegex("From: +" + sender)) << sender << "\n" << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("Ctrl+F find")) << e2e::dump(*s);

    // The reader: a search nothing matches says so and leaves the message shown.
    std::string position = rowWith(s->screen(), "Msg#:");
    find(*s, "no such words anywhere");
    ASSERT_TRUE(s->waitFor("Not found.")) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitWhile("Not found.")) << e2e::dump(*s);
    EXPECT_EQ(rowWith(s->screen(), "Msg#:"), position) << e2e::dump(*s);

    s->keys("Escape");
    ASSERT_TRUE(s->waitFor("* = Previously Read")) << e2e::dump(*s);
    s->keys("Escape");
    ASSERT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
    s->keys("M-x");
    ASSERT_TRUE(s->waitFor("Do you want to save your message pointers")) << e2e::dump(*s);
    s->keys("n");
    ASSERT_TRUE(s->waitFor("TALLBBS.QWK")) << e2e::dump(*s);
    s->keys("M-x");
    EXPECT_EQ(s->waitForExit(), 0) << e2e::dump(*s);
}

// Finding again in the message list past the last match says on the lower border that it went on
// from the top; a search whose only match is the selected message says nothing more is.
TEST_F(FindingE2e, GoingRoundIsToldOnTheLowerBorder) {
    ASSERT_EQ(
        run({QWKGEN_PATH, "-q", "--numbers", "1", "--no-email", "--messages", "8", "--personal",
             "0", "--no-welcome", "--read-percent", "0", at("mail/TALLBBS.QWK")}),
        0);
    auto s = openPacket("TALLBBS.QWK");
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("Ctrl+F find  Ctrl+T find in the text too  F3 find again"))
        << e2e::dump(*s);
    // The sender of the first line, and how many lines it has.
    std::smatch m;
    const std::string list = s->screen();
    const std::regex line("\u2551[ *] +[0-9]+ +([A-Z.']+(?: [A-Z.']+)*)  ");
    ASSERT_TRUE(std::regex_search(list, m, line)) << e2e::dump(*s);
    const std::string sender = m[1].str();
    std::size_t times = 0;
    for (auto it = std::sregex_iterator(list.begin(), list.end(), line);
         it != std::sregex_iterator(); ++it) {
        times += (*it)[1].str() == sender ? 1 : 0;
    }
    // Nothing is selected yet: the first search finds the first line. Then Ctrl+F
    // again, the text it offers (the last one) taken as it stands, once for each line.
    find(*s, sender);
    for (std::size_t i = 0; i < times; ++i) {
        s->keys("C-f");
        ASSERT_TRUE(s->waitFor("Find in From, To")) << e2e::dump(*s);
        s->keys("Enter");
        ASSERT_TRUE(s->waitWhile("Find in From, To")) << e2e::dump(*s);
    }
    ASSERT_TRUE(
        s->waitFor(times == 1 ? " Nothing more found \u2550" : " Found from the top again \u2550"))
        << e2e::dump(*s);
    EXPECT_NE(rowWith(s->screen(), "\u255a\u2550 F1 Keys"), "") << e2e::dump(*s);
    // The next key takes the word away.
    s->keys("Down");
    EXPECT_TRUE(s->waitWhile(" from the top again ") && s->waitWhile(" Nothing more found "))
        << e2e::dump(*s);
    s->keys("Escape");
    ASSERT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
    s->keys("M-x");
    ASSERT_TRUE(s->waitFor("Do you want to save your message pointers")) << e2e::dump(*s);
    s->keys("n");
    ASSERT_TRUE(s->waitFor("TALLBBS.QWK")) << e2e::dump(*s);
    s->keys("M-x");
    EXPECT_EQ(s->waitForExit(), 0) << e2e::dump(*s);
}

// Alt+W lists the conferences with mail and the frame says so; on a packet without
// mail the list stays whole and the frame says that.
TEST_F(FindingE2e, AltWSaysWhatTheConferenceListShows) {
    ASSERT_EQ(run({QWKGEN_PATH, "-q", "--numbers", "1,2,3,4", "--no-email", "--messages", "6",
                   "--personal", "0", "--no-welcome", at("mail/TALLBBS.QWK")}),
              0);
    {
        auto s = openPacket("TALLBBS.QWK");
        s->keys("M-w");
        ASSERT_TRUE(s->waitFor("Select Area to Read: (with mail)")) << e2e::dump(*s);
        s->keys("M-w");
        ASSERT_TRUE(s->waitWhile("(with mail)")) << e2e::dump(*s);
        EXPECT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
        s->keys("M-x");
        ASSERT_TRUE(s->waitFor("Do you want to save your message pointers")) << e2e::dump(*s);
        s->keys("n");
        ASSERT_TRUE(s->waitFor("TALLBBS.QWK")) << e2e::dump(*s);
        s->keys("M-x");
        EXPECT_EQ(s->waitForExit(), 0) << e2e::dump(*s);
    }
    // A packet whose name comes first in the list, so that Enter opens it.
    ASSERT_EQ(
        run({QWKGEN_PATH, "-q", "--numbers", "1,2,3", "--no-email", "--messages", "0", "--personal",
             "0", "--no-welcome", "--bbsid", "QUIETBBS", at("mail/QUIETBBS.QWK")}),
        0);
    auto s = openPacket("QUIETBBS.QWK");
    s->keys("M-w");
    ASSERT_TRUE(s->waitFor("Select Area to Read: (no mail)")) << e2e::dump(*s);
    // Every conference is still listed.
    for (const char* row : {"1 +\\* +\\* +\\* +General", "2 +\\* +\\* +\\* +Programming",
                            "3 +\\* +\\* +\\* +Ham Radio"}) {
        EXPECT_TRUE(s->waitForRegex(std::string("\u2502 ") + row)) << row << "\n" << e2e::dump(*s);
    }
    s->keys("M-x");
    ASSERT_TRUE(s->waitFor("Do you want to save your message pointers")) << e2e::dump(*s);
    s->keys("n");
    ASSERT_TRUE(s->waitFor("QUIETBBS.QWK")) << e2e::dump(*s);
    s->keys("M-x");
    EXPECT_EQ(s->waitForExit(), 0) << e2e::dump(*s);
}

TEST_F(FindingE2e, AnotherBoardsPacketShowsItsLongConferenceName) {
    if (!fs::is_directory(TALLPOST_FIXTURES)) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    fs::copy_file(std::string(TALLPOST_FIXTURES) + "/vision3/TESTBBS.QWK", at("mail/TESTBBS.QWK"));
    fs::permissions(at("mail/TESTBBS.QWK"), fs::perms::owner_write, fs::perm_options::add);
    auto s = openPacket("TESTBBS.QWK");
    EXPECT_NE(rowWith(s->screen(), " 1 ").find("General Discussion"), std::string::npos)
        << e2e::dump(*s);
    // Its only conference is number 1.
    s->literal("1");
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("Conference Area =General Discussion")) << e2e::dump(*s);
    // The search in the message list finds the message by a word of its subject.
    find(*s, "very long");
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("Did this long subject line come")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitForRegex("From: +Felonius")) << e2e::dump(*s);
    // And in the reader, by its sender: round past the end to the same message.
    find(*s, "FELONIUS");
    EXPECT_TRUE(s->waitForRegex(R"(Msg#:\s+1 of\s+1)")) << e2e::dump(*s);
    EXPECT_FALSE(s->waitFor("Not found.", 500ms)) << e2e::dump(*s);
}

// After Your Mail closes, the focus is back on the conference list: "1005" typed then
// goes to conference 1005, and the "x" after it presses no Exit button; the packet
// stays open and Enter reads that conference.
TEST_F(FindingE2e, DigitsAfterYourMailGoToTheConferenceAndALetterClosesNothing) {
    ASSERT_EQ(
        run({QWKGEN_PATH, "-q", "--numbers", "1,1005,2002", "--no-welcome", "--personal", "2",
             "--messages", "6", "--bulletins", "0", "--no-newfiles", at("mail/DIGITBBS.QWK")}),
        0);
    e2e::SessionOptions o;
    o.cwd = dir.withoutSlash();
    o.env = {{"HOME", dir.withoutSlash()}};
    TmuxSession s(std::vector<std::string>{TALLPOST_PATH}, o);
    ASSERT_TRUE(s.waitFor("Mhz.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("DIGITBBS.QWK")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("You have 2 personnel messages.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Select Area to Read:")) << e2e::dump(s);
    s.keys("M-y");
    ASSERT_TRUE(s.waitWhile("Select Area to Read:")) << e2e::dump(s);
    s.keys("Escape");
    ASSERT_TRUE(s.waitFor("Select Area to Read:")) << e2e::dump(s);
    s.literal("1005");
    s.literal("x");
    EXPECT_FALSE(s.waitFor("Do you want to save your message pointers", 1s)) << e2e::dump(s);
    ASSERT_TRUE(s.waitFor("Select Area to Read:")) << e2e::dump(s);
    // The window's keys on its lower border; F1 and Alt+H list them, and once the list
    // is closed the conference list has the keys again.
    EXPECT_NE(e2e::rowWith(s.screen(), "\u255a\u2550 F1 Keys  Enter Read area").find("\u255d"),
              std::string::npos)
        << e2e::dump(s);
    for (const char* help : {"F1", "M-h"}) {
        s.keys(help);
        ASSERT_TRUE(s.waitFor("Keys: TALLPOST - off-line mail")) << e2e::dump(s);
        EXPECT_TRUE(s.waitFor("0-9         Go to the area with that number")) << e2e::dump(s);
        s.keys("Enter");
        ASSERT_TRUE(s.waitWhile("Keys: TALLPOST - off-line mail")) << e2e::dump(s);
    }
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Conference Area =Programming")) << e2e::dump(s);
    s.keys("Escape");
    ASSERT_TRUE(s.waitFor("Select Area to Read:")) << e2e::dump(s);
    s.keys("M-x");
    ASSERT_TRUE(s.waitFor("Do you want to save your message pointers")) << e2e::dump(s);
    s.keys("n");
    ASSERT_TRUE(s.waitWhile("Select Area to Read:")) << e2e::dump(s);
    s.keys("M-x");
    EXPECT_EQ(s.waitForExit(), 0) << e2e::dump(s);
}

} // namespace

namespace {

// In the conference window: the whole description of the selected conference on the
// list's frame, Alt+W for the conferences with messages, and Ctrl+F through the whole
// packet to the message found, which opens in the reader.
TEST_F(FindingE2e, TheConferenceWindowFindsInTheWholePacket) {
    // More conferences than messages: some have none.
    ASSERT_EQ(run({QWKGEN_PATH, "-q", "--long-names", "--conferences", "12", "--numbering",
                   "synchronet", "--messages", "6", "--personal", "0", "--no-welcome",
                   "--read-percent", "0", "--ansi-percent", "0", at("mail/TALLBBS.QWK")}),
              0);
    auto s = openPacket("TALLBBS.QWK");
    // The first conference is selected: its description whole on the frame's edge.
    ASSERT_TRUE(s->waitFor("\u2514\u2500 DOVE-Net Sync General \u2500\u2500")) << e2e::dump(*s);
    s->keys("Down");
    ASSERT_TRUE(s->waitFor("\u2514\u2500 DOVE-Net Sync Programming and everything around it "))
        << e2e::dump(*s);

    // Alt+W: only the conferences whose total is not "*".
    const std::regex emptyRow("\u2502 \\d+ +\\* ");
    auto rowsWithoutMessages = [&] {
        const std::string screen = s->screen();
        return std::distance(std::sregex_iterator(screen.begin(), screen.end(), emptyRow),
                             std::sregex_iterator());
    };
    ASSERT_GT(rowsWithoutMessages(), 0) << e2e::dump(*s);
    s->keys("M-w");
    ASSERT_TRUE(s->waitWhile("DOVE-Net Sync General")) << e2e::dump(*s);
    // The conference selected has none: the first one listed is selected instead.
    ASSERT_TRUE(s->waitFor("\u2514\u2500 DOVE-Net Sync Ham Radio \u2500")) << e2e::dump(*s);
    for (int i = 0; i < 50 && rowsWithoutMessages() > 0; ++i) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(rowsWithoutMessages(), 0) << e2e::dump(*s);
    s->keys("M-w");
    for (int i = 0; i < 50 && rowsWithoutMessages() == 0; ++i) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_GT(rowsWithoutMessages(), 0) << e2e::dump(*s);

    // Ctrl+F finds a message of another conference and opens it; Esc twice comes back.
    find(*s, "a");
    ASSERT_TRUE(s->waitFor("Msg#:")) << e2e::dump(*s);
    ASSERT_TRUE(s->waitFor("Conference Area =")) << e2e::dump(*s);
    s->keys("Escape");
    ASSERT_TRUE(s->waitFor("* = Previously Read")) << e2e::dump(*s);
    s->keys("Escape");
    ASSERT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
    find(*s, "no such text anywhere");
    ASSERT_TRUE(s->waitFor("Not found.")) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitWhile("Not found.")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
}

} // namespace
