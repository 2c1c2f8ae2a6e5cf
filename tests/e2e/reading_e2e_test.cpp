// Reading on the real terminal: a conference opened from the conference window, Next
// across into the next conference, back to the lists with Esc, the read marks shown
// and, once saved at closing, kept by the next opening.
#include "programs.h"
#include "reader_setup.h"
#include "tmux_session.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace {

using e2e::run;
using e2e::TmuxSession;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The conference line of a conference in the conference window, as the screen shows it.
std::string conferenceLine(const std::string& screen, const std::string& name) {
    std::istringstream in(screen);
    std::string row;
    while (std::getline(in, row)) {
        if (row.find(name) != std::string::npos && row.find("\u2502\u2502") != std::string::npos) {
            return row;
        }
    }
    return {};
}

// The unread column (positions 31 to 44 of the line, the line starting after "││").
std::string unreadOf(const std::string& line) {
    auto at = line.find("\u2502\u2502");
    if (at == std::string::npos) {
        return {};
    }
    std::string rest = line.substr(at + std::string("\u2502\u2502").size());
    std::smatch m;
    std::regex fields(R"(^\s*(\d+)\s+(\S+)\s+(\S+)\s+(\S+)\s)");
    return std::regex_search(rest, m, fields) ? m[4].str() : std::string();
}

class ReadingE2e : public e2e::ReaderSetup {
protected:
    void SetUp() override {
        ReaderSetup::SetUp();
        // Every message with box drawing and accented letters, three conferences.
        ASSERT_EQ(run({QWKGEN_PATH,
                       "-q",
                       "--messages",
                       "12",
                       "--conferences",
                       "3",
                       "--numbering",
                       "sequential",
                       "--no-email",
                       "--no-welcome",
                       "--personal",
                       "0",
                       "--read-percent",
                       "0",
                       "--cp437-percent",
                       "100",
                       "--ansi-percent",
                       "0",
                       "--lines",
                       "2-3",
                       at("mail/TALLBBS.QWK")}),
                  0);
    }

    // tallpost past its About window and into the packet's conference window.
    std::unique_ptr<TmuxSession> openPacket() { return ReaderSetup::openPacket("TALLBBS.QWK"); }
};

TEST_F(ReadingE2e, ReadAcrossConferencesAndKeepTheReadMarks) {
    auto s = openPacket();
    std::string screen = s->screen();
    std::string generalBefore = unreadOf(conferenceLine(screen, "General"));
    ASSERT_FALSE(generalBefore.empty()) << e2e::dump(*s);
    int unreadBefore = std::stoi(generalBefore);
    ASSERT_GE(unreadBefore, 1);

    // The first conference, its message list, its first message.
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("* = Previously Read")) << e2e::dump(*s);
    ASSERT_TRUE(s->waitFor("Conference Area =General")) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitForRegex(R"(Msg#:\s+1 of\s+\d+)")) << e2e::dump(*s);
    // CP437 box drawing and shading inside the message text.
    EXPECT_TRUE(s->waitFor("\u2588\u2593\u2592\u2591 ")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("\u2551 \u2588\u2593\u2592\u2591")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("\u2554\u2550\u2550")) << e2e::dump(*s);

    // Next to the end of the conference, then on into the next one.
    for (int i = 1; i < unreadBefore; ++i) {
        s->keys("M-n");
        ASSERT_TRUE(s->waitForRegex("Msg#:\\s+" + std::to_string(i + 1) + " of"))
            << "message " << i + 1 << "\n"
            << e2e::dump(*s);
    }
    s->keys("M-n");
    ASSERT_TRUE(s->waitFor("This is the last message in this conference.")) << e2e::dump(*s);
    s->keys("y");
    ASSERT_TRUE(s->waitFor("Conference Area =")) << e2e::dump(*s);
    ASSERT_TRUE(s->waitWhile("Conference Area =General")) << e2e::dump(*s);
    ASSERT_TRUE(s->waitForRegex(R"(Msg#:\s+1 of)")) << e2e::dump(*s);

    // Esc leaves the reader for the message list, whose lines (borderless, inside the
    // window's frame) carry the read marks.
    s->keys("Escape");
    ASSERT_TRUE(s->waitFor("* = Previously Read")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("\u2551* ")) << e2e::dump(*s);
    s->keys("Escape");
    ASSERT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
    EXPECT_EQ(unreadOf(conferenceLine(s->screen(), "General")), "*") << e2e::dump(*s);

    // Closing saves the read marks into the packet.
    s->keys("M-x");
    ASSERT_TRUE(s->waitFor("Do you want to save your message pointers")) << e2e::dump(*s);
    s->keys("y");
    ASSERT_TRUE(s->waitFor("TALLBBS.QWK")) << e2e::dump(*s);
    s->keys("M-x");
    ASSERT_EQ(s->waitForExit(), 0) << e2e::dump(*s);

    auto again = openPacket();
    EXPECT_EQ(unreadOf(conferenceLine(again->screen(), "General")), "*") << e2e::dump(*again);
    again->keys("Enter");
    ASSERT_TRUE(again->waitFor("* = Previously Read")) << e2e::dump(*again);
    EXPECT_TRUE(again->waitFor("\u2551* ")) << e2e::dump(*again);
    // No line of the conference read before is unmarked.
    EXPECT_FALSE(std::regex_search(again->screen(), std::regex("\u2551  [0-9]")))
        << e2e::dump(*again);
}

TEST_F(ReadingE2e, AFixturePacketReadsAsItsBoardWroteIt) {
    if (!fs::is_directory(TALLPOST_FIXTURES)) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    // A packet another board wrote: its first message and the personal mail.
    fs::remove(at("mail/TALLBBS.QWK"));
    fs::copy_file(std::string(TALLPOST_FIXTURES) + "/vision3/VISION3.QWK", at("mail/VISION3.QWK"));
    fs::permissions(at("mail/VISION3.QWK"), fs::perms::owner_write, fs::perm_options::add);
    e2e::SessionOptions o;
    o.cwd = dir.withoutSlash();
    o.env = {{"HOME", dir.withoutSlash()}};
    TmuxSession s({TALLPOST_PATH}, o);
    ASSERT_TRUE(s.waitFor("Mhz.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("VISION3.QWK")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("You have 1 personnel messages.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Select Area to Read:")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Conference Area =General")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Welcome to ViSiON/3.")) << e2e::dump(s);
    EXPECT_TRUE(s.waitFor("Enjoy your stay.")) << e2e::dump(s);
    EXPECT_TRUE(s.waitForRegex(R"(From:\s+SysOp)")) << e2e::dump(s);
    // Back to the conference window and to the personal mail.
    s.keys("Escape");
    ASSERT_TRUE(s.waitFor("* = Previously Read")) << e2e::dump(s);
    s.keys("Escape");
    ASSERT_TRUE(s.waitFor("Select Area to Read:")) << e2e::dump(s);
    s.keys("M-y");
    ASSERT_TRUE(s.waitFor("* = Previously Read")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitForRegex(R"(Msg#:\s+1 of\s+1)")) << e2e::dump(s);
}

// A conference of more messages than the list has rows: each line is shown whole beside
// the scroll bar, and after Alt+N and Alt+P the keys scroll the message text.
TEST_F(ReadingE2e, WholeListLinesAndTheKeysScrollAfterNextAndPrevious) {
    fs::remove(at("mail/TALLBBS.QWK"));
    ASSERT_EQ(run({QWKGEN_PATH, "-q", "--messages", "60", "--conferences", "1", "--no-email",
                   "--numbering", "sequential", "--no-welcome", "--personal", "0", "--read-percent",
                   "0", "--ansi-percent", "0", "--lines", "40-50", at("mail/TALLBBS.QWK")}),
              0);
    auto s = openPacket();
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("* = Previously Read")) << e2e::dump(*s);
    // The subject's 25 columns (the last a blank here), then the scroll bar.
    EXPECT_TRUE(s->waitForRegex("A very long subject line (\u2191|\u2193|\u2591|\u2588)\u2551"))
        << e2e::dump(*s);

    // The first text row of the reader (screen row 7).
    auto textRow = [&s] {
        std::istringstream in(s->screen());
        std::string row;
        for (int i = 0; i <= 7 && std::getline(in, row); ++i) {
        }
        return row;
    };
    s->keys("Enter");
    ASSERT_TRUE(s->waitForRegex(R"(Msg#:\s+1 of\s+60)")) << e2e::dump(*s);
    for (const char* move : {"M-n", "M-p"}) {
        SCOPED_TRACE(move);
        s->keys(move);
        ASSERT_TRUE(
            s->waitForRegex(std::string(R"(Msg#:\s+)") + (move[2] == 'n' ? "2" : "1") + " of"))
            << e2e::dump(*s);
        for (const char* key : {"PageDown", "C-End"}) {
            std::string before = textRow();
            s->keys(key);
            EXPECT_TRUE(s->waitWhile(before)) << key << "\n" << e2e::dump(*s);
        }
    }
}

} // namespace
