// The mouse on the real terminal, as the terminal reports it (SGR: ESC [ < button ; column
// ; row, M as a button goes down, m as it is let go): a bulletin opened by a double-click,
// the scroll bars of the new files list, the wheel in an open combo list and the right
// button.
#include "programs.h"
#include "reader_setup.h"
#include "tmux_session.h"
#include "zip_members.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

namespace {

using e2e::run;
using e2e::TmuxSession;
using namespace std::chrono_literals;

std::vector<std::string> rows(const std::string& screen) {
    std::vector<std::string> out;
    std::istringstream in(screen);
    for (std::string row; std::getline(in, row);) {
        out.push_back(row);
    }
    return out;
}

// The screen column of a byte offset of a row: its UTF-8 characters before it.
int columnOf(const std::string& row, std::size_t offset) {
    int col = 0;
    for (std::size_t i = 0; i < offset && i < row.size(); ++i) {
        col += (static_cast<unsigned char>(row[i]) & 0xC0) != 0x80;
    }
    return col;
}

struct Place {
    int row = -1;
    int col = -1;
};

// Where a text first stands on the screen (from the row `from` on), row and column from 0.
Place placeOf(const std::string& screen, const std::string& text, int from = 0) {
    auto lines = rows(screen);
    for (int r = from; r < static_cast<int>(lines.size()); ++r) {
        auto at = lines[r].find(text);
        if (at != std::string::npos) {
            return {r, columnOf(lines[r], at)};
        }
    }
    return {};
}

// The SGR reports of the mouse at a cell.
std::string report(int button, Place p, char what) {
    return "\x1b[<" + std::to_string(button) + ";" + std::to_string(p.col + 1) + ";" +
           std::to_string(p.row + 1) + what;
}
std::string press(Place p, int button = 0) { return report(button, p, 'M'); }
std::string release(Place p, int button = 0) { return report(button, p, 'm'); }

// The rows that hold more than blanks.
int filledRows(const std::string& screen) {
    int n = 0;
    for (const auto& r : rows(screen)) {
        n += r.find_first_not_of(' ') != std::string::npos;
    }
    return n;
}

// Waits until the condition holds of the screen; false after ten seconds.
template <class F> bool waitUntil(const TmuxSession& s, F&& holds) {
    for (int i = 0; i < 200; ++i) {
        if (holds(s.screen())) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// The new files list: its first lines, one wider than the box (120 columns), then the
// generated list of 300 lines.
const std::string kLongLine = "LONGEST-LINE-START" + std::string(86, '-') + "LONGEST-LINE-END";

class MouseE2e : public e2e::ReaderSetup {
protected:
    void SetUp() override {
        ReaderSetup::SetUp();
        const std::string packet = at("mail/TALLBBS.QWK");
        ASSERT_EQ(run({QWKGEN_PATH, "-q", "--messages", "30", "--conferences", "20", "--no-email",
                       "--no-welcome", "--personal", "0", "--bulletins", "2", "--bulletin-lines",
                       "50", "--newfiles-lines", "300", packet}),
                  0);
        auto members = zip_members::read(packet);
        bool found = false;
        for (auto& m : members) {
            if (m.name == "NEWFILES.DAT") {
                m.bytes = "Files wider than the box\r\n" + kLongLine + "\r\n" + m.bytes;
                found = true;
            }
        }
        ASSERT_TRUE(found);
        zip_members::write(packet, members);
    }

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

TEST_F(MouseE2e, ABulletinOpenedByADoubleClickWaitsForAKeyOrAButtonPress) {
    auto s = openPacket("TALLBBS.QWK");
    s->keys("M-b");
    ASSERT_TRUE(s->waitFor("BLT-0.1")) << e2e::dump(*s);
    const Place entry = placeOf(s->screen(), "BLT-0.1");
    // Pressed, let go and pressed again: the second press opens the bulletin, and the
    // mouse is let go while its first page waits.
    s->literal(press(entry) + release(entry) + press(entry));
    ASSERT_TRUE(s->waitFor("Bulletin 1 of The Tall Post BBS")) << e2e::dump(*s);
    ASSERT_TRUE(s->waitFor("Press Any Key To Continue.")) << e2e::dump(*s);
    s->literal(release(entry));
    // That release, a move with a button held and the wheel answer nothing: the page stays.
    const Place elsewhere{10, 40};
    s->literal(report(32, elsewhere, 'M') + report(64, elsewhere, 'M') +
               report(65, elsewhere, 'M') + release(elsewhere));
    EXPECT_FALSE(s->waitWhile("Bulletin 1 of The Tall Post BBS", 1500ms)) << e2e::dump(*s);
    // A press is the answer, and the next 23 lines come.
    s->literal(press(elsewhere));
    ASSERT_TRUE(s->waitWhile("Bulletin 1 of")) << e2e::dump(*s);
    ASSERT_TRUE(s->waitFor("Press Any Key To Continue.")) << e2e::dump(*s);
    EXPECT_EQ(filledRows(s->screen()), 24) << e2e::dump(*s);
    // That press's release passes over the next page; the right button answers it.
    s->literal(release(elsewhere));
    s->literal(press(elsewhere, 2) + release(elsewhere, 2));
    ASSERT_TRUE(waitUntil(*s, [](const std::string& screen) { return filledRows(screen) <= 5; }))
        << e2e::dump(*s);
    EXPECT_NE(s->screen().find("Press Any Key To Continue."), std::string::npos) << e2e::dump(*s);
    // A key still answers: the windows come back, the next file selected.
    s->keys("x");
    ASSERT_TRUE(s->waitFor("Bulletins Available")) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("Bulletin 2 of The Tall Post BBS")) << e2e::dump(*s);
    s->keys("x");
    ASSERT_TRUE(s->waitWhile("Bulletin 2 of")) << e2e::dump(*s);
    s->keys("x");
    ASSERT_TRUE(waitUntil(*s, [](const std::string& screen) { return filledRows(screen) <= 5; }))
        << e2e::dump(*s);
    s->keys("x");
    ASSERT_TRUE(s->waitFor("Bulletins Available")) << e2e::dump(*s);
    s->keys("Escape");
    ASSERT_TRUE(s->waitWhile("Bulletins Available")) << e2e::dump(*s);
    closePacket(*s);
}

TEST_F(MouseE2e, TheHorizontalBarOfTheNewFilesStopsAtTheWidestLine) {
    auto s = openPacket("TALLBBS.QWK");
    s->keys("M-n");
    ASSERT_TRUE(s->waitFor("LONGEST-LINE-START")) << e2e::dump(*s);
    const std::string screen = s->screen();
    const Place left = placeOf(screen, "\u2190");
    const Place right = placeOf(screen, "\u2192", left.row);
    ASSERT_GE(left.row, 0) << e2e::dump(*s);
    ASSERT_EQ(right.row, left.row) << e2e::dump(*s);
    // The line's end in the box's last column: scrolled as far as it goes, and no further.
    auto endsAtTheRight = [&](const std::string& now) {
        const Place end = placeOf(now, "LONGEST-LINE-END");
        return end.row >= 0 && end.col + 15 == right.col;
    };
    struct Step {
        const char* name;
        int col;
        std::function<bool(const std::string&)> shows;
    } steps[] = {
        {"the track right of the thumb: a width on, as far as the widest line", right.col - 2,
         endsAtTheRight},
        {"the right arrow at the end", right.col, endsAtTheRight},
        {"the track right of the thumb again", right.col - 1, endsAtTheRight},
        // Back a width: the start, as the line is less than two widths wide.
        {"the track left of the thumb", left.col + 2,
         [&](const std::string& now) {
             return placeOf(now, "LONGEST-LINE-START").col == left.col &&
                    placeOf(now, "NF000001.ZIP").col == left.col;
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        s->click(left.row, step.col);
        EXPECT_TRUE(waitUntil(*s, step.shows)) << e2e::dump(*s);
    }
    s->keys("M-x");
    ASSERT_TRUE(s->waitWhile("New Files Listing")) << e2e::dump(*s);
    closePacket(*s);
}

TEST_F(MouseE2e, DraggingTheThumbOfTheNewFilesScrollsToTheEnd) {
    auto s = openPacket("TALLBBS.QWK");
    s->keys("M-n");
    ASSERT_TRUE(s->waitFor("NF000001.ZIP")) << e2e::dump(*s);
    const std::string screen = s->screen();
    const Place up = placeOf(screen, "\u2191");
    const Place down = placeOf(screen, "\u2193", up.row);
    ASSERT_GE(up.row, 0) << e2e::dump(*s);
    ASSERT_EQ(placeOf(screen, "\u2588", up.row).row, up.row + 1) << e2e::dump(*s);
    // The thumb, from the top of its track to the bottom.
    s->drag(up.row + 1, up.col, down.row - 1, down.col);
    ASSERT_TRUE(s->waitForRegex("End of the list: [0-9]+ files")) << e2e::dump(*s);
    EXPECT_EQ(s->screen().find("NF000001.ZIP"), std::string::npos) << e2e::dump(*s);
    // And half-way back up: neither end in sight.
    s->drag(down.row - 1, down.col, (up.row + down.row) / 2, down.col);
    ASSERT_TRUE(s->waitWhile("End of the list:")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitForRegex("NF0001[0-9][0-9]\\.ZIP")) << e2e::dump(*s);
    EXPECT_EQ(s->screen().find("NF000001.ZIP"), std::string::npos) << e2e::dump(*s);
    s->keys("M-x");
    ASSERT_TRUE(s->waitWhile("New Files Listing")) << e2e::dump(*s);
    closePacket(*s);
}

TEST_F(MouseE2e, TheWheelInTheOpenConferenceListStopsAtItsEnd) {
    auto s = openPacket("TALLBBS.QWK");
    s->keys("M-e");
    ASSERT_TRUE(s->waitFor("Send Message To")) << e2e::dump(*s);
    const Place field = placeOf(s->screen(), "Conference:");
    const Place arrow = placeOf(s->screen(), "\u25bc", field.row);
    ASSERT_EQ(arrow.row, field.row) << e2e::dump(*s);
    s->click(arrow.row, arrow.col);
    // The list opens above the field: eight of the twenty conferences.
    ASSERT_TRUE(s->waitFor("10 Programming")) << e2e::dump(*s);
    const Place top = placeOf(s->screen(), "\u2191");
    ASSERT_GE(top.row, 0) << e2e::dump(*s);
    std::string turns;
    for (int i = 0; i < 30; ++i) {
        turns += report(65, Place{top.row + 2, top.col - 10}, 'M');
    }
    s->literal(turns);
    // At the end the last conference stands on the list's last row, every row above it
    // holds one, and the thumb is at the end of its track.
    const std::regex entry("\u2502 [0-9]+ [A-Za-z]");
    ASSERT_TRUE(waitUntil(*s, [&](const std::string& now) {
        auto lines = rows(now);
        if (static_cast<int>(lines.size()) < top.row + 8) {
            return false;
        }
        for (int r = top.row; r < top.row + 8; ++r) {
            if (!std::regex_search(lines[r], entry)) {
                return false;
            }
        }
        return placeOf(now, "\u2588", top.row).row == top.row + 6;
    })) << e2e::dump(*s);
    // One turn up moves it again: the turns past the end have all been read.
    const std::string last = rows(s->screen())[top.row + 7];
    s->literal(report(64, Place{top.row + 2, top.col - 10}, 'M'));
    ASSERT_TRUE(waitUntil(*s, [&](const std::string& now) {
        return rows(now).size() > static_cast<std::size_t>(top.row + 7) &&
               rows(now)[top.row + 7] != last;
    })) << e2e::dump(*s);
    // Closed by Esc, and the window left.
    s->keys("Escape");
    ASSERT_TRUE(waitUntil(*s, [](const std::string& now) {
        return placeOf(now, "\u2191").row < 0;
    })) << e2e::dump(*s);
    s->keys("Escape");
    ASSERT_TRUE(s->waitWhile("Send Message To")) << e2e::dump(*s);
    closePacket(*s);
}

TEST_F(MouseE2e, TheRightButtonBacksOutOfAWindowAsEscDoes) {
    auto s = openPacket("TALLBBS.QWK");
    struct Case {
        const char* keys;
        const char* caption;
    } cases[] = {
        {"M-b", "Bulletins Available"},
        {"M-n", "New Files Listing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        s->keys(c.keys);
        ASSERT_TRUE(s->waitFor(c.caption)) << e2e::dump(*s);
        const Place p{12, 40};
        s->literal(press(p, 2));
        std::this_thread::sleep_for(60ms);
        s->literal(release(p, 2));
        ASSERT_TRUE(s->waitWhile(c.caption)) << e2e::dump(*s);
        EXPECT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
    }
    closePacket(*s);
}

} // namespace
