// The board's screens on the real terminal: bulletins page by page, a message drawn as
// an ANSI screen in its colours, the RIP viewer given the message, and a new files list
// of 24,000 lines.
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

using e2e::run;
using e2e::TmuxSession;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The binary mode keeps each CR LF as it is on disk. A file that can't be opened gives an empty
// string, so a missing file shows up as a failed comparison in the caller.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Blank rows in between are kept, so index n is terminal row n + 1. A newline at the very end adds
// no extra row.
std::vector<std::string> rows(const std::string& screen) {
    std::vector<std::string> out;
    std::istringstream in(screen);
    std::string row;
    while (std::getline(in, row)) {
        out.push_back(row);
    }
    return out;
}

// The rows that hold more than blanks.
int filledRows(const std::string& screen) {
    int n = 0;
    for (const auto& r : rows(screen)) {
        // The comparison adds 1 or 0. An empty row and a row of spaces both give npos and count as
        // 0.
        n += r.find_first_not_of(' ') != std::string::npos;
    }
    return n;
}

// Waits until the screen has at most that many rows with text; false after the timeout.
bool waitForFilledRowsAtMost(const TmuxSession& s, int most) {
    // 200 rounds with 50 ms sleeps wait at least 10 seconds. Counting rows tells a short last page
    // from a full one where both carry the same prompt, so waiting for the prompt's text would
    // return at once.
    for (int i = 0; i < 200; ++i) {
        if (filledRows(s.screen()) <= most) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

class ScreensE2e : public e2e::ReaderSetup {
protected:
    void SetUp() override {
        ReaderSetup::SetUp();
        fs::create_directories(at("bin"));
        // The RIP viewer keeps a copy of the file it is given.
        writeScript("bin/ripview", "#!/bin/sh\ncp \"$1\" \"" + at("rip-copy.txt") +
                                       "\"\necho \"$1\" > \"" + at("rip-argument.txt") + "\"\n");
        writeConfig("/bin/cat", at("bin/ripview"));
        ASSERT_EQ(run({QWKGEN_PATH,
                       "-q",
                       "--messages",
                       "6",
                       "--conferences",
                       "2",
                       "--numbering",
                       "sequential",
                       "--no-email",
                       "--no-welcome",
                       "--personal",
                       "0",
                       "--ansi-percent",
                       "100",
                       "--ansi-screens",
                       "--cp437-percent",
                       "0",
                       "--lines",
                       "4-8",
                       "--bulletins",
                       "2",
                       "--bulletin-lines",
                       "50",
                       "--newfiles-lines",
                       "24000",
                       at("mail/TALLBBS.QWK")}),
                  0);
    }

    // The first Alt+X leaves the packet and the second, from the opening window, ends the program.
    // An ASSERT that fails here returns from this function only.
    void closePacket(TmuxSession& s) {
        s.keys("M-x");
        ASSERT_TRUE(s.waitFor("Do you want to save your message pointers")) << e2e::dump(s);
        s.keys("n");
        ASSERT_TRUE(s.waitFor("Open Mail")) << e2e::dump(s);
        s.keys("M-x");
        ASSERT_EQ(s.waitForExit(), 0) << e2e::dump(s);
        EXPECT_EQ(e2e::terminalProblems(s), "") << e2e::dump(s);
    }
};

TEST_F(ScreensE2e, BulletinsPageByPageThenTheNextFile) {
    auto s = openPacket("TALLBBS.QWK");
    s->keys("M-b");
    ASSERT_TRUE(s->waitFor("Bulletins Available")) << e2e::dump(*s);
    ASSERT_TRUE(s->waitFor("BLT-0.2")) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("Bulletin 1 of The Tall Post BBS")) << e2e::dump(*s);
    // The first page: 23 lines, and the prompt on row 25 in yellow on black.
    auto page = rows(s->screen());
    ASSERT_EQ(page.size(), 25u) << e2e::dump(*s);
    EXPECT_EQ(page[0], "Bulletin 1 of The Tall Post BBS");
    EXPECT_NE(page[22].find_first_not_of(' '), std::string::npos) << "line 23" << e2e::dump(*s);
    EXPECT_EQ(page[23].find_first_not_of(' '), std::string::npos) << e2e::dump(*s);
    EXPECT_EQ(page[24].substr(0, 26), "Press Any Key To Continue.");
    EXPECT_EQ(s->display("#{alternate_on}"), "1") << "the plain screen is the program's own";
    std::string coloured = s->screenWithColours();
    std::string prompt = rows(coloured)[24];
    EXPECT_TRUE(prompt.find("93m") != std::string::npos ||
                (prompt.find("1m") != std::string::npos && prompt.find("33m") != std::string::npos))
        << testing::PrintToString(prompt);
    EXPECT_TRUE(std::regex_search(coloured, std::regex("\x1b\\[[0-9;]*44m[^\n]*Bulletin 1 of")))
        << "the bulletin's own colours";

    // A key: the next 23 lines on a cleared screen, then the last 4, then the windows.
    s->keys("x");
    ASSERT_TRUE(s->waitWhile("Bulletin 1 of")) << e2e::dump(*s);
    ASSERT_TRUE(s->waitFor("Press Any Key To Continue.")) << e2e::dump(*s);
    EXPECT_EQ(filledRows(s->screen()), 24) << e2e::dump(*s);
    s->keys("x");
    ASSERT_TRUE(waitForFilledRowsAtMost(*s, 5)) << e2e::dump(*s);
    EXPECT_EQ(rows(s->screen())[24].substr(0, 26), "Press Any Key To Continue.");
    s->keys("x");
    ASSERT_TRUE(s->waitFor("Bulletins Available")) << e2e::dump(*s);
    // The next file is selected: Enter shows it.
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("Bulletin 2 of The Tall Post BBS")) << e2e::dump(*s);
    s->keys("x");
    ASSERT_TRUE(s->waitWhile("Bulletin 2 of")) << e2e::dump(*s);
    s->keys("x");
    ASSERT_TRUE(waitForFilledRowsAtMost(*s, 5)) << e2e::dump(*s);
    s->keys("x");
    ASSERT_TRUE(s->waitFor("Bulletins Available")) << e2e::dump(*s);
    s->keys("Escape");
    ASSERT_TRUE(s->waitWhile("Bulletins Available")) << e2e::dump(*s);
    closePacket(*s);
}

// A tab in a bulletin goes on to the next multiple of 8 columns on the plain terminal.
TEST_F(ScreensE2e, TabsInABulletinReachTheNextTabStop) {
    std::ofstream(at("BLT-0.9"), std::ios::binary) << "A\tB\tC\r\nabcdefgh\tX\r\n";
    ASSERT_EQ(
        run({std::string(TALLPOST_TOOLS_DIR) + "/pkzip", at("mail/TALLBBS.QWK"), at("BLT-0.9")}),
        0);
    auto s = openPacket("TALLBBS.QWK");
    s->keys("M-b");
    ASSERT_TRUE(s->waitFor("BLT-0.9")) << e2e::dump(*s);
    s->keys("Down Down Enter");
    ASSERT_TRUE(s->waitFor("Press Any Key To Continue.")) << e2e::dump(*s);
    auto page = rows(s->screen());
    ASSERT_GE(page.size(), 2u) << e2e::dump(*s);
    EXPECT_EQ(page[0].substr(0, 17), "A       B       C") << e2e::dump(*s);
    EXPECT_EQ(page[1].substr(0, 17), "abcdefgh        X") << e2e::dump(*s);
    s->keys("x");
    ASSERT_TRUE(s->waitFor("Bulletins Available")) << e2e::dump(*s);
    s->keys("Escape");
    ASSERT_TRUE(s->waitWhile("Bulletins Available")) << e2e::dump(*s);
    closePacket(*s);
}

TEST_F(ScreensE2e, AMessageAsAnAnsiScreenAndHandedToTheRipViewer) {
    auto s = openPacket("TALLBBS.QWK");
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("* = Previously Read")) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitForRegex(R"(Msg#:\s+1 of)")) << e2e::dump(*s);
    // The reader shows the escapes as glyphs; Alt+A draws them.
    ASSERT_TRUE(s->waitFor("\u2190[2J")) << e2e::dump(*s);
    s->keys("M-a");
    ASSERT_TRUE(s->waitFor("Press Any key to Exit...")) << e2e::dump(*s);
    std::string screen = s->screen();
    EXPECT_EQ(screen.find("\u2190["), std::string::npos) << e2e::dump(*s);
    EXPECT_EQ(screen.find("Marlow's Mail Reader"), std::string::npos) << e2e::dump(*s);
    auto page = rows(screen);
    // The title bar on row 1, the badge placed at its right end with the cursor brought back.
    EXPECT_NE(page[0].find("TallGen"), std::string::npos) << e2e::dump(*s);
    EXPECT_EQ(page[0].find("TallGen"), 70u) << e2e::dump(*s);
    EXPECT_EQ(page[1].find_first_not_of(' '), std::string::npos) << e2e::dump(*s);
    std::string coloured = s->screenWithColours();
    // Bright white on blue for the title, bright yellow on red for the badge.
    EXPECT_TRUE(
        std::regex_search(coloured, std::regex("\x1b\\[[0-9;]*97[;m](\x1b\\[)?[0-9;]*44m ")))
        << coloured;
    EXPECT_TRUE(
        std::regex_search(coloured, std::regex("\x1b\\[[0-9;]*93[;m](\x1b\\[)?[0-9;]*41m TallGen")))
        << coloured;
    EXPECT_TRUE(std::regex_search(coloured, std::regex("\x1b\\[[0-9;]*31[;m]"))) << coloured;
    s->keys("x");
    ASSERT_TRUE(s->waitFor("Marlow's Mail Reader")) << e2e::dump(*s);
    // The windows come back in their own colours, nothing of the screen left.
    EXPECT_EQ(s->screen().find("Press Any key to Exit"), std::string::npos) << e2e::dump(*s);

    // Alt+V: the viewer gets TTemp.TXT in the work directory, the message without its
    // empty lines.
    s->keys("M-v");
    for (int i = 0; i < 100 && !fs::exists(at("rip-argument.txt")); ++i) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(s->waitFor("Marlow's Mail Reader")) << e2e::dump(*s);
    EXPECT_EQ(readFile(at("rip-argument.txt")), at("work/TTemp.TXT") + "\n");
    std::string given = readFile(at("rip-copy.txt"));
    EXPECT_EQ(given.rfind("\x1b[2J\x1b[1;37;44m ", 0), 0u) << given;
    EXPECT_NE(given.find("\x1b[s\x1b[1;70H\x1b[1;33;41m TallGen \x1b[u\x1b[0m\r\n\x1b[0;31m"),
              std::string::npos)
        << "the empty line after the badge is left out: " << given;
    EXPECT_EQ(given.find("\r\n\r\n"), std::string::npos);
    EXPECT_EQ(given, readFile(at("work/TTemp.TXT")));

    s->keys("Escape");
    ASSERT_TRUE(s->waitFor("* = Previously Read")) << e2e::dump(*s);
    s->keys("Escape");
    ASSERT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
    closePacket(*s);
}

TEST_F(ScreensE2e, NewFilesOf24000LinesScrollsToItsLastLineAndRequestFileTells) {
    auto s = openPacket("TALLBBS.QWK");
    s->keys("M-n");
    ASSERT_TRUE(s->waitFor("New Files Listing")) << e2e::dump(*s);
    ASSERT_TRUE(s->waitFor("New files since your last call")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("NF000001.ZIP")) << e2e::dump(*s);
    s->keys("C-End");
    ASSERT_TRUE(s->waitFor("End of the list: 23997 files")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("NF023997.ZIP")) << e2e::dump(*s);
    EXPECT_EQ(s->screen().find("NF000001.ZIP"), std::string::npos) << e2e::dump(*s);

    // The last file's name highlighted, then Request File.
    s->keys("Up");
    s->keys("Up");
    s->keys("Home");
    for (int i = 0; i < 12; ++i) {
        s->keys("S-Right");
    }
    s->keys("M-r");
    ASSERT_TRUE(s->waitFor("Request Files From BBS")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("Filename to Request")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitForRegex("\u2502NF023997\\.ZIP +\u2502")) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("Not impletemed yet!")) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitWhile("Not impletemed yet!")) << e2e::dump(*s);
    s->keys("M-x");
    ASSERT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
    EXPECT_EQ(s->screen().find("New Files Listing"), std::string::npos) << e2e::dump(*s);
    closePacket(*s);
}

} // namespace
