// The program's windows in terminals of several sizes: the main windows fill the
// terminal, their lists and text take the room, their buttons keep their order on the
// bottom row; the others keep their size in the middle; at 80 by 25 every place is the
// window's own table's. A resize keeps what the user sees and typed.
#include "aux/about.h"
#include "aux/ansi_window.h"
#include "aux/newfiles_window.h"
#include "aux/taglines.h"
#include "packet/conlist_window.h"
#include "reader/msglist_window.h"
#include "reader/reader_window.h"
#include "reply/rep_view_window.h"
#include "reply/reply_window.h"
#include "reply/viewrep_window.h"
#include "startup/config_window.h"
#include "startup/opening_window.h"

#include "tests/ui/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using ui::Rect;

struct Size {
    int cols;
    int rows;
};
const Size Sizes[] = {{80, 25}, {100, 30}, {132, 43}, {200, 60}};

struct Window {
    const char* title;
    const ui::FormLayout& (*layout)();
    bool grows;
};

const Window Windows[] = {
    {"opening", &OpeningForm::layout, true},
    {"conference", &ConlistForm::layout, true},
    {"message list", &MsglistForm::layout, true},
    {"reader", &MainForm::layout, true},
    {"reply list", &reply::ViewrepForm::layout, true},
    {"reply view", &reply::RepViewForm::layout, true},
    {"new files", &newfiles::WindowLayout, true},
    {"tag lines", &taglines::WindowLayout, true},
    {"about", &AboutForm::layout, false},
    {"configuration", &ConfigForm::layout, false},
    {"reply", &reply::ReplyForm::layout, false},
    {"bulletins", &textscreen::BulletinsLayout, false},
};

bool inside(Rect inner, Rect outer) {
    return inner.row >= outer.row && inner.col >= outer.col &&
           inner.row + inner.rows <= outer.row + outer.rows &&
           inner.col + inner.cols <= outer.col + outer.cols;
}

bool overlap(Rect a, Rect b) {
    return a.row < b.row + b.rows && b.row < a.row + a.rows && a.col < b.col + b.cols &&
           b.col < a.col + a.cols;
}

std::string str(Rect r) {
    return "{" + std::to_string(r.row) + "," + std::to_string(r.col) + "," +
           std::to_string(r.rows) + "," + std::to_string(r.cols) + "}";
}

std::string nameOf(const ui::Control& c) {
    return c.name() + (c.index() >= 0 ? "(" + std::to_string(c.index()) + ")" : "");
}

bool shown(const ui::Control& c) {
    for (const ui::Control* p = &c; p; p = p->container()) {
        if (!p->visible()) {
            return false;
        }
    }
    // A control of one cell is a hidden helper list (the tag window's new lines).
    return c.rect().rows > 1 || c.rect().cols > 1;
}

// Numbered entries, each one unique on the screen.
std::string entry(int n) {
    std::string digits = std::to_string(n);
    return "Entry " + std::string(3 - std::min<std::size_t>(3, digits.size()), '0') + digits + "|";
}

class WindowSizes : public uitest::UiTest {};

TEST_F(WindowSizes, MainWindowsFillTheTerminalAndTheOthersStayInTheMiddle) {
    for (const Window& w : Windows) {
        const ui::FormLayout& table = w.layout();
        define(table);
        std::map<std::string, int> fromBottom; // each button's rows above the lower border
        for (const Size size : Sizes) {
            SCOPED_TRACE(std::string(w.title) + " at " + std::to_string(size.cols) + "x" +
                         std::to_string(size.rows));
            tk.setScreenSize(size.rows, size.cols);
            ui::Form& f = form(table.name);
            f.show();
            const int dy = size.rows - ui::ScreenRows;
            const int dx = size.cols - ui::ScreenCols;
            const Rect r = f.rect();
            if (w.grows) {
                EXPECT_EQ(r, (Rect{table.rect.row, table.rect.col, table.rect.rows + dy,
                                   table.rect.cols + dx}))
                    << str(r);
            } else {
                EXPECT_EQ(r, (Rect{table.rect.row + dy / 2, table.rect.col + dx / 2,
                                   table.rect.rows, table.rect.cols}))
                    << str(r);
            }
            EXPECT_TRUE(inside(r, Rect{0, 0, size.rows, size.cols})) << str(r);

            std::vector<const ui::Control*> controls;
            for (const auto& c : f.controls()) {
                if (shown(*c)) {
                    controls.push_back(c.get());
                }
            }
            for (const ui::Control* c : controls) {
                const Rect place = c->screenRect();
                EXPECT_TRUE(inside(place, f.clientRect()))
                    << nameOf(*c) << " " << str(place) << " outside " << str(f.clientRect());
                if (c->container()) {
                    EXPECT_TRUE(inside(place, c->container()->screenRect()))
                        << nameOf(*c) << " " << str(place) << " outside its frame";
                }
                // Frames stand behind what they hold; nothing else shares a cell.
                for (const ui::Control* o : controls) {
                    if (w.grows && o < c && c->kind() != ui::Kind::Frame &&
                        o->kind() != ui::Kind::Frame) {
                        EXPECT_FALSE(overlap(place, o->screenRect()))
                            << nameOf(*c) << " " << str(place) << " on " << nameOf(*o) << " "
                            << str(o->screenRect());
                    }
                }
            }

            // Each control as the table has it at 80 by 25; a stretching one takes the room
            // its window gained, and the buttons keep their order and their distance from
            // the lower border.
            std::vector<std::pair<int, std::string>> buttons;
            for (const ui::ControlSpec& placed : table.controls) {
                const ui::Control& c = f.control(placed.name, placed.index);
                if (size.cols == ui::ScreenCols && size.rows == ui::ScreenRows) {
                    EXPECT_EQ(c.rect(), placed.rect) << nameOf(c);
                }
                if (c.kind() == ui::Kind::Button) {
                    const int above = r.row + r.rows - c.screenRect().row;
                    if (size.cols == ui::ScreenCols && size.rows == ui::ScreenRows) {
                        fromBottom[nameOf(c)] = above;
                    }
                    EXPECT_EQ(above, fromBottom[nameOf(c)]) << nameOf(c);
                    buttons.emplace_back(c.rect().col, nameOf(c));
                }
                if (!placed.container.empty() || !w.grows) {
                    continue;
                }
                for (const ui::StretchSpec& s : table.stretch) {
                    if (s.name != placed.name) {
                        continue;
                    }
                    const bool down =
                        s.stretch == ui::Stretch::Down || s.stretch == ui::Stretch::Both;
                    const bool right =
                        s.stretch == ui::Stretch::Right || s.stretch == ui::Stretch::Both;
                    EXPECT_EQ(c.rect().rows, placed.rect.rows + (down ? dy : 0)) << nameOf(c);
                    EXPECT_EQ(c.rect().cols, placed.rect.cols + (right ? dx : 0)) << nameOf(c);
                }
            }
            std::vector<std::pair<int, std::string>> tableOrder;
            for (const ui::ControlSpec& placed : table.controls) {
                if (placed.kind == ui::Kind::Button) {
                    tableOrder.emplace_back(placed.rect.col,
                                            nameOf(f.control(placed.name, placed.index)));
                }
            }
            std::sort(buttons.begin(), buttons.end());
            std::sort(tableOrder.begin(), tableOrder.end());
            ASSERT_EQ(buttons.size(), tableOrder.size());
            for (std::size_t i = 0; i < buttons.size(); ++i) {
                EXPECT_EQ(buttons[i].second, tableOrder[i].second);
            }

            // Every row of a stretching list or text box shows a line, as many as fit.
            for (const ui::StretchSpec& s : table.stretch) {
                for (ui::Control* c : f.controlArray(s.name)) {
                    const Rect place = c->screenRect();
                    int rows = place.rows;
                    if (c->kind() == ui::Kind::ListBox) {
                        auto& list = static_cast<ui::ListBox&>(*c);
                        list.clear();
                        for (int i = 1; i <= 200; ++i) {
                            list.addItem(entry(i));
                        }
                        rows -= list.border() ? 2 : 0;
                    } else if (c->kind() == ui::Kind::TextBox) {
                        auto& box = static_cast<ui::TextBox&>(*c);
                        std::string text;
                        for (int i = 1; i <= 200; ++i) {
                            text += entry(i) + "\r\n";
                        }
                        box.setText(text);
                        box.scrollTo(0);
                        rows -= box.border() ? 2 : 0;
                    } else {
                        continue;
                    }
                    const std::string screen = tk.screenText();
                    for (int i = 1; i <= rows; ++i) {
                        EXPECT_NE(screen.find(entry(i)), std::string::npos)
                            << nameOf(*c) << " row " << i << "\n"
                            << screen;
                    }
                    EXPECT_EQ(screen.find(entry(rows + 1)), std::string::npos) << nameOf(*c) << "\n"
                                                                               << screen;
                }
            }
            f.hide();
        }
        tk.setScreenSize(ui::ScreenRows, ui::ScreenCols);
    }
}

// A resize while the windows are shown: the reader's text keeps its top line, its caret
// and what is selected, the message list its selection in view, the reply window what
// was typed, at every size and back.
TEST_F(WindowSizes, AResizeKeepsTheTopLineTheSelectionAndWhatWasTyped) {
    define(MsglistForm::layout());
    define(MainForm::layout());
    define(reply::ReplyForm::layout());
    auto& list = form(MsglistForm::Name).listBox("MSG_LIST");
    for (int i = 1; i <= 300; ++i) {
        list.addItem(entry(i));
    }
    form(MsglistForm::Name).show();
    list.setListIndex(150);

    ui::Form& reader = form(MainForm::Name);
    reader.show();
    auto& text = reader.textBox("Message");
    text.setWordWrap(true);
    std::string body;
    for (int i = 1; i <= 120; ++i) {
        body +=
            entry(i) + " " + std::string(static_cast<std::size_t>(i % 7) * 20, 'x') + " end\r\n";
    }
    text.setText(body);
    // A shown line that starts a line of the text, some way down.
    int shownTop = 40;
    while (body[static_cast<std::size_t>(text.lines()[static_cast<std::size_t>(shownTop)].start) -
                1] != '\n') {
        ++shownTop;
    }
    text.scrollTo(shownTop);
    const int top = text.topOffset();
    const int topEntry = static_cast<int>(std::count(body.begin(), body.begin() + top, '\n')) + 1;
    text.setSelStart(top + 3);
    text.setSelLength(5);

    ui::Form& replyWindow = form(reply::ReplyForm::Name);
    auto& subject = replyWindow.textBox("R_Text", 1);
    subject.setText("Half a subj");
    subject.setSelStart(4);

    const Size sizes[] = {{132, 43}, {80, 25}, {200, 60}, {100, 30}, {132, 43}};
    for (const Size size : sizes) {
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
        tk.setScreenSize(size.rows, size.cols);
        // The first character of the top line is on the top line still.
        const auto& lines = text.lines();
        const auto& topLine = lines[static_cast<std::size_t>(text.topLine())];
        EXPECT_LE(topLine.start, top);
        EXPECT_GT(topLine.start + std::max(1, topLine.length), top);
        EXPECT_EQ(text.selStart(), top + 3);
        EXPECT_EQ(text.selLength(), 5);
        EXPECT_EQ(list.listIndex(), 150);
        EXPECT_LE(list.topIndex(), 150);
        EXPECT_LT(150, list.topIndex() + list.rect().rows - 2);
        EXPECT_EQ(subject.text(), "Half a subj");
        EXPECT_EQ(subject.selStart(), 4);
        // The reader is on top: its top line is on the screen.
        EXPECT_NE(tk.screenText().find(entry(topEntry)), std::string::npos) << tk.screenText();
        EXPECT_EQ(tk.screenText().find(entry(topEntry - 1)), std::string::npos) << tk.screenText();
    }
}

// A terminal smaller than 80 by 25 shows only the line that says so, and takes no key,
// until it is large enough again.
TEST_F(WindowSizes, ATerminalTooSmallShowsItsSizeUntilItGrowsBack) {
    define(OpeningForm::layout());
    auto& list = form("Opening").listBox("PACKETS");
    for (int i = 1; i <= 5; ++i) {
        list.addItem(entry(i));
    }
    form("Opening").show();
    list.setListIndex(0);
    for (const Size small : {Size{79, 25}, Size{80, 24}, Size{60, 20}}) {
        tk.setScreenSize(small.rows, small.cols);
        const std::string message = "tallpost: terminal too small, needs 80x25 (has " +
                                    std::to_string(small.cols) + "x" + std::to_string(small.rows) +
                                    ")";
        EXPECT_EQ(tk.screenText(),
                  message + std::string(static_cast<std::size_t>(small.rows), '\n'));
        script().key(ui::key::Down);
        play();
        EXPECT_EQ(list.listIndex(), 0);
    }
    tk.setScreenSize(25, 80);
    EXPECT_NE(tk.screenText().find(entry(1)), std::string::npos);
    script().key(ui::key::Down);
    play();
    EXPECT_EQ(list.listIndex(), 1);
}

// Odd sizes, the smallest and a very large one among them: every window is laid out and
// drawn without a fault, inside the screen once it is 80 by 25 or more.
TEST_F(WindowSizes, EveryWindowTakesOddSizes) {
    const Size odd[] = {{1, 1}, {81, 25}, {80, 26}, {79, 60}, {300, 24}, {333, 111}, {80, 25}};
    for (const Window& w : Windows) {
        define(w.layout());
    }
    for (const Size size : odd) {
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
        tk.setScreenSize(size.rows, size.cols);
        for (const Window& w : Windows) {
            ui::Form& f = form(w.layout().name);
            f.show();
            const std::string screen = tk.screenText();
            EXPECT_EQ(static_cast<int>(std::count(screen.begin(), screen.end(), '\n')), size.rows);
            if (size.rows >= ui::ScreenRows && size.cols >= ui::ScreenCols) {
                EXPECT_TRUE(inside(f.rect(), Rect{0, 0, size.rows, size.cols})) << w.title;
            } else {
                // As much of the line as the row holds.
                const std::string line = "tallpost: terminal too small, needs ";
                const auto n = std::min<std::size_t>(36, static_cast<std::size_t>(size.cols));
                EXPECT_EQ(screen.substr(0, n), line.substr(0, n)) << w.title;
            }
            f.hide();
        }
    }
}

} // namespace
