// A larger terminal on the real program: the reader fills 132 by 43, shows a line of 120
// characters whole, and a resize to 80 by 25 and back keeps the message, its top line
// and the list's selection; a terminal made too small says so until it grows back.
#include "programs.h"
#include "reader_setup.h"
#include "tmux_session.h"
#include "zip_members.h"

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

// The numbered lines of the first message, and its line of 120 characters.
std::string numbered(int n) {
    return "Line " + std::string(n < 10 ? "0" : "") + std::to_string(n) + " of the first message";
}
const std::string LongLine = [] {
    std::string s = "LONG";
    while (s.size() < 120) {
        s += " " + std::to_string(s.size());
    }
    s.resize(119);
    return s + "!";
}();

std::vector<std::string> rows(const std::string& screen) {
    std::vector<std::string> out;
    std::istringstream in(screen);
    for (std::string row; std::getline(in, row);) {
        out.push_back(row);
    }
    return out;
}

// The first line of the message text that the screen shows ("Line 07 ..."), or empty.
std::string topTextLine(const std::string& screen) {
    const std::regex line(R"(Line \d\d of the first message|LONG 4 )");
    for (const std::string& row : rows(screen)) {
        std::smatch m;
        if (std::regex_search(row, m, line)) {
            return m.str();
        }
    }
    return {};
}

class WideE2e : public e2e::ReaderSetup {
protected:
    void SetUp() override {
        ReaderSetup::SetUp();
        const std::string packet = at("mail/TALLBBS.QWK");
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
                       "--read-percent",
                       "0",
                       "--cp437-percent",
                       "0",
                       "--ansi-percent",
                       "0",
                       "--lines",
                       "60-60",
                       packet}),
                  0);
        // The first message's text made our own, in the blocks it has.
        auto members = zip_members::read(packet);
        for (auto& m : members) {
            if (m.name != "MESSAGES.DAT") {
                continue;
            }
            std::string& data = m.bytes;
            ASSERT_GE(data.size(), 256u);
            const int blocks = std::stoi(data.substr(128 + 116, 6));
            ASSERT_GE(blocks, 10);
            std::string text;
            for (int i = 1; i <= 45; ++i) {
                text += numbered(i) + "\xE3";
                if (i == 3) {
                    text += LongLine + "\xE3";
                }
            }
            const std::size_t room = static_cast<std::size_t>(blocks - 1) * 128;
            ASSERT_LE(text.size(), room);
            text.resize(room, ' ');
            data.replace(256, room, text);
        }
        zip_members::write(packet, members);
    }
};

TEST_F(WideE2e, TheReaderFillsALargeTerminalAndAResizeKeepsWhatItShows) {
    e2e::SessionOptions o;
    o.cwd = dir.withoutSlash();
    o.env = {{"HOME", dir.withoutSlash()}};
    o.cols = 132;
    o.rows = 43;
    TmuxSession s(std::vector<std::string>{TALLPOST_PATH}, o);
    ASSERT_TRUE(s.waitFor("Mhz.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("TALLBBS.QWK")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("There are no Personnel Messages.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Select Area to Read:")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("* = Previously Read")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitForRegex(R"(Msg#:\s+1 of)")) << e2e::dump(s);
    ASSERT_TRUE(s.waitFor(numbered(1))) << e2e::dump(s);

    // 30 lines of text and more, and the long line whole on one row.
    std::string screen = s.screen();
    int textLines = 0;
    bool longWhole = false;
    for (const std::string& row : rows(screen)) {
        textLines += row.find(" of the first message") != std::string::npos ? 1 : 0;
        longWhole = longWhole || row.find(LongLine) != std::string::npos;
    }
    EXPECT_GE(textLines, 30) << screen;
    EXPECT_TRUE(longWhole) << screen;

    // Down a page: the top line is one further down the text.
    s.keys("PageDown");
    ASSERT_TRUE(s.waitWhile(numbered(1))) << e2e::dump(s);
    const std::string top = topTextLine(s.screen());
    ASSERT_FALSE(top.empty()) << e2e::dump(s);

    const struct { int cols, rows; } sizes[] = {{80, 25}, {132, 43}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
        s.resize(size.cols, size.rows);
        // The bottom border's key line stands on the last row of the new size.
        ASSERT_TRUE(
            s.waitForRegex(size.rows == 25 ? R"(^(.*\n){24}.*F1 Keys)" : R"(^(.*\n){42}.*F1 Keys)"))
            << e2e::dump(s);
        screen = s.screen();
        EXPECT_TRUE(std::regex_search(screen, std::regex(R"(Msg#:\s+1 of)"))) << screen;
        EXPECT_EQ(topTextLine(screen), top) << screen;
    }

    // The message list keeps its selection (the second message) across a resize: Enter
    // opens that one.
    s.keys("Escape");
    ASSERT_TRUE(s.waitFor("* = Previously Read")) << e2e::dump(s);
    s.keys("Down");
    for (const auto& size : sizes) {
        s.resize(size.cols, size.rows);
        ASSERT_TRUE(
            s.waitForRegex(size.rows == 25 ? R"(^(.*\n){24}.*F1 Keys)" : R"(^(.*\n){42}.*F1 Keys)"))
            << e2e::dump(s);
    }
    s.keys("Enter");
    ASSERT_TRUE(s.waitForRegex(R"(Msg#:\s+2 of)")) << e2e::dump(s);
    s.keys("Escape");
    ASSERT_TRUE(s.waitFor("* = Previously Read")) << e2e::dump(s);

    // Too small for the windows: the program says so until the terminal grows back.
    s.resize(70, 20);
    ASSERT_TRUE(s.waitFor("tallpost: terminal too small, needs 80x25 (has 70x20)")) << e2e::dump(s);
    s.resize(132, 43);
    ASSERT_TRUE(s.waitWhile("terminal too small")) << e2e::dump(s);
    ASSERT_TRUE(s.waitFor("* = Previously Read")) << e2e::dump(s);
}

// The message list of a UTF-8 conference with HEADERS.DAT and long subjects, on the
// real screen: the message's own number ends its row in one column at 132 by 43 (with a
// scroll bar) and at 80 by 25; a resize gives the rows a fresh load gives; reading a
// message sets its read mark and keeps its characters.
class ListE2e : public e2e::ReaderSetup {
protected:
    void SetUp() override {
        ReaderSetup::SetUp();
        ASSERT_EQ(run({QWKGEN_PATH,
                       "-q",
                       "--messages",
                       "100",
                       "--conferences",
                       "2",
                       "--numbering",
                       "sequential",
                       "--no-email",
                       "--no-welcome",
                       "--personal",
                       "0",
                       "--read-percent",
                       "0",
                       "--private-percent",
                       "0",
                       "--headers-dat",
                       "--utf8-conference",
                       "1",
                       "--long-subject-percent",
                       "30",
                       at("mail/TALLBBS.QWK")}),
                  0);
    }

    // The list's rows: from the row below the headings to the row above the mark's key.
    static std::vector<std::string> listRows(const std::string& screen) {
        std::vector<std::string> all = rows(screen), out;
        for (std::size_t i = 3;
             i < all.size() && all[i].find("* = Previously Read") == std::string::npos; ++i) {
            out.push_back(all[i]);
        }
        return out;
    }
    // The screen column (from 0) after the last character of the row's "#digits", -1
    // for a row without one.
    static int numberEnd(const std::string& row) {
        static const std::regex number("#[0-9]+");
        int end = -1;
        for (auto it = std::sregex_iterator(row.begin(), row.end(), number);
             it != std::sregex_iterator(); ++it) {
            end = static_cast<int>(it->position() + it->length());
        }
        if (end < 0) {
            return -1;
        }
        int cells = 0;
        for (int i = 0; i < end; ++i) {
            cells += (static_cast<unsigned char>(row[i]) & 0xC0) != 0x80 ? 1 : 0;
        }
        return cells;
    }
    // Waits until the program has drawn its window for the new size: as many rows as the
    // terminal has, the last one the bottom border with its key line, closed by its corner.
    static bool drawnFor(const TmuxSession& s, int height) {
        const auto until = std::chrono::steady_clock::now() + 10s;
        do {
            const std::vector<std::string> all = rows(s.screen());
            if (static_cast<int>(all.size()) == height) {
                std::string last = all.back();
                last.erase(last.find_last_not_of(' ') + 1);
                if (last.find("F1 Keys") != std::string::npos && last.ends_with("\u255D")) {
                    return true;
                }
            }
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }
    static std::string unmarked(std::string row) {
        if (row.size() > 4 && row.compare(1, 3, "\u2551") == 0 && row[4] == '*') {
            row[4] = ' ';
        }
        return row;
    }
};

TEST_F(ListE2e, TheMessagesNumberStandsInTheListsLastColumnsAtEverySize) {
    auto s = openPacket("TALLBBS.QWK");
    const struct {
        int cols, rows;
        int numberEnd; // the column after the numbers
        bool everyRow; // every row shows its number
    } sizes[] = {{132, 43, 128, true}, {80, 25, 76, false}};
    std::vector<std::vector<std::string>> fresh;
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
        s->resize(size.cols, size.rows);
        ASSERT_TRUE(drawnFor(*s, size.rows)) << e2e::dump(*s);
        s->keys("Enter");
        ASSERT_TRUE(s->waitFor("* = Previously Read")) << e2e::dump(*s);
        const std::string screen = s->screen();
        // A scroll bar: more messages than rows.
        EXPECT_NE(screen.find("\u2193"), std::string::npos) << screen;
        fresh.push_back(listRows(screen));
        int numbered = 0;
        for (const std::string& row : fresh.back()) {
            const int end = numberEnd(row);
            if (end >= 0) {
                ++numbered;
                EXPECT_EQ(end, size.numberEnd) << row;
            } else {
                EXPECT_FALSE(size.everyRow) << row;
            }
        }
        EXPECT_GT(numbered, 0) << screen;
        s->keys("Escape");
        ASSERT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
    }
    // Read the first three messages at 80 by 25; then each size shows the rows of a fresh
    // load, with those read marked and their characters kept.
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("* = Previously Read")) << e2e::dump(*s);
    for (int i = 0; i < 3; ++i) {
        s->keys("Enter");
        ASSERT_TRUE(s->waitForRegex(R"(Msg#:\s+)" + std::to_string(i + 1) + " of"))
            << e2e::dump(*s);
        s->keys("Escape");
        ASSERT_TRUE(s->waitFor("* = Previously Read")) << e2e::dump(*s);
        s->keys("Down");
    }
    for (std::size_t k : {0u, 1u}) {
        SCOPED_TRACE(std::to_string(sizes[k].cols) + "x" + std::to_string(sizes[k].rows));
        s->resize(sizes[k].cols, sizes[k].rows);
        ASSERT_TRUE(drawnFor(*s, sizes[k].rows)) << e2e::dump(*s);
        const std::vector<std::string> now = listRows(s->screen());
        ASSERT_EQ(now.size(), fresh[k].size()) << s->screen();
        for (std::size_t i = 0; i < now.size(); ++i) {
            EXPECT_EQ(unmarked(now[i]), fresh[k][i]);
            EXPECT_EQ(now[i].substr(4, 1), i < 3 ? "*" : " ") << now[i];
        }
    }
}

} // namespace
