// What the windows look like in the character buffer.
#include "harness.h"

#include <gmock/gmock.h>

namespace {

using namespace ui;
using namespace uitest;
using ::testing::HasSubstr;

// At row 2, column 10, 9 rows by 40: the inside starts at screen row 3, column 11; the
// frame's top border stands on row 6 from column 12.
class RenderTest : public UiTest {
public:
    RenderTest() {
        // A control's place counts from the inside of its container. Frame1 at 3,1 begins at
        // screen row 6, column 12, so its inside begins at 7,13, and Label2 at 1,2 within it lands
        // on 8,15. Captions are given as code page 437 bytes.
        define(window("Small", {2, 10, 9, 40},
                      {control(Kind::Label, "Label1", {1, 1, 1, 12}, "Name: Fred"),
                       control(Kind::Frame, "Frame1", {3, 1, 4, 30}, "Box"),
                       control(Kind::Label, "Label2", {1, 2, 1, 20},
                               "\xC9\xCD\xBB \x82t\x82 \xB0\xDB\xE1", -1, "Frame1"),
                       control(Kind::Button, "Command1", {1, 20, 1, 8}, "&Go")},
                      "Hello"));
        form("Small").show();
    }
};

TEST_F(RenderTest, WindowShowsCaptionLabelsAndFrame) {
    // The places follow from the window's 9 rows by 40 columns at 2,10: its last row is 10 and its
    // last column 49, so the two cells of the right corner start at 48. The label is 12 wide and
    // is padded with two blanks after its ten characters. The button fills its 8 cells, and the &
    // of its caption is not drawn.
    struct Case {
        const char* what;
        int row, col;
        std::string shown;
    } cases[] = {
        {"top left corner of the active window", 2, 10, "╔═"},
        {"caption centred in the top border", 2, 25, "═ Hello ═"},
        {"top right corner", 2, 48, "═╗"},
        {"side border", 5, 10, "║"},
        {"bottom of the window", 10, 10, "╚═"},
        {"label", 4, 12, "Name: Fred  "},
        {"frame with its caption", 6, 12, "┌─ Box ─"},
        {"frame's right corner", 6, 40, "─┐"},
        {"frame's bottom", 9, 12, "└──"},
        {"label inside the frame, from its inside, CP437 glyphs", 8, 15, "╔═╗ été ░█ß"},
        {"button with its caption", 4, 31, "<  Go  >"},
    };
    for (const auto& c : cases) {
        // cellsLike reads as many cells as the expected text takes, so a case gives no length, and
        // bytes of UTF-8 are not mistaken for columns.
        EXPECT_EQ(cellsLike(c.row, c.col, c.shown), c.shown) << c.what;
    }
}

TEST_F(RenderTest, CaptionsAreCp437TooAndAWindowBehindHasASingleBorder) {
    form("Small").setCaption("Caf\x82");
    // The caption with its two blanks takes 6 of the 40 columns, so it starts 17 columns into the
    // border, at 10 + 17 = 27.
    EXPECT_EQ(cells(2, 27, 6), " Café ");
    define(window("Front", {15, 0, 5, 20}, {}, "Front"));
    // Showing Front makes it the active window, and the double border moves to it. The two windows
    // do not overlap, so both corners can be read.
    form("Front").show();
    EXPECT_EQ(cells(2, 10, 1), "┌");
    EXPECT_EQ(cells(15, 0, 1), "╔");
}

TEST_F(RenderTest, PrintWritesOnTheInsideAndClsClearsIt) {
    // Inside from screen row 13, column 1.
    define(window("Paper", {12, 0, 8, 30}, {}));
    Form& f = form("Paper");
    f.show();
    // With false the line stays open and the next print continues it, giving "Printed here" on one
    // row. A print without it ends the line, and a carriage return inside the text does so too.
    f.print("Printed ", false);
    f.print("here");
    f.print("next\rline");
    EXPECT_EQ(cells(13, 1, 13), "Printed here ");
    EXPECT_EQ(cells(14, 1, 5), "next ");
    EXPECT_EQ(cells(15, 1, 5), "line ");
    // Rows count from 0 and three have been written, so the next print would go to row 3.
    EXPECT_EQ(f.currentRow(), 3);
    f.cls();
    EXPECT_EQ(cells(13, 1, 12), std::string(12, ' '));
    EXPECT_TRUE(f.printed().empty());
}

TEST_F(RenderTest, WindowsOffLeaveTheScreenEmptyAndWindowsOnBringThemBack) {
    std::string before = tk.screenText();
    EXPECT_THAT(before, HasSubstr("Hello"));
    tk.windowsOff();
    // An empty row is given as its line break alone, without trailing blanks, so an empty screen
    // is nothing but ScreenRows line breaks.
    EXPECT_EQ(tk.screenText(), std::string(ScreenRows, '\n'));
    tk.windowsOn();
    // The same picture has to return without the window being shown again by the test.
    EXPECT_EQ(tk.screenText(), before);
    EXPECT_THAT(backend.transcriptText(), HasSubstr("windows off\n  windows on\n"));
}

} // namespace

namespace {

using namespace ui;
using namespace uitest;

// The terminal's cursor: at the caret of the focused text field, hidden on every other
// control. The window's inside starts at screen row 2, column 1.
class CursorTest : public UiTest {
public:
    CursorTest() {
        define(window("C", {1, 0, 14, 60},
                      {control(Kind::TextBox, "Text1", {0, 0, 1, 20}, "Hello world"),
                       control(Kind::TextBox, "Memo", {2, 0, 4, 20}),
                       control(Kind::ComboBox, "Combo1", {7, 0, 1, 20}),
                       control(Kind::ListBox, "List1", {0, 30, 5, 20}),
                       control(Kind::Option, "Opt1", {6, 30, 1, 20}, "&One"),
                       control(Kind::Button, "Command1", {9, 30, 3, 12}, "&OK")}));
        form("C").show();
        form("C").listBox("List1").addItem("first");
        form("C").listBox("List1").setListIndex(0);
        form("C").textBox("Memo").setMultiLine(true);
        form("C").textBox("Memo").setText("one\r\ntwo\r\nthree\r\nfour\r\nfive");
    }
    std::pair<int, int> cursor() {
        ScreenBuffer b;
        tk.render(b);
        // A negative row alone means that the cursor is hidden. The column is then set to -1 as
        // well, so that a hidden cursor always compares equal to {-1, -1}.
        return {b.cursorRow, b.cursorRow < 0 ? -1 : b.cursorCol};
    }
};

TEST_F(CursorTest, TheCursorStandsAtTheCaretOfTheFocusedTextFieldAndNowhereElse) {
    Form& f = form("C");
    struct Case {
        const char* what;
        std::function<void()> act;
        std::pair<int, int> at;
    } cases[] = {
        {"field, caret after \"Hel\"",
         [&] { f.textBox("Text1").setFocus(), f.textBox("Text1").setSelStart(3); },
         {2, 4}},
        {"the same field, caret at the end", [&] { tk.key(specialKey(key::End)); }, {2, 12}},
        {"multi-line field, third line, inside the border",
         [&] {
             f.textBox("Memo").setFocus();
             f.textBox("Memo").setSelStart(12);
         },
         {6, 4}}, // the box scrolled one line to show it
        {"multi-line field scrolled past its caret",
         [&] { f.textBox("Memo").scrollTo(4); },
         {-1, -1}},
        {"combo box field",
         [&] {
             f.comboBox("Combo1").setFocus();
             f.comboBox("Combo1").setText("ab");
         },
         {9, 1}},
        {"list box", [&] { f.listBox("List1").setFocus(); }, {-1, -1}},
        {"option button", [&] { f.option("Opt1").setFocus(); }, {-1, -1}},
        {"command button", [&] { f.button("Command1").setFocus(); }, {-1, -1}},
    };
    for (const auto& c : cases) {
        c.act();
        EXPECT_EQ(cursor(), c.at) << c.what;
    }
}

} // namespace

namespace {

using namespace ui;
using namespace uitest;

// The selected entry of a list is a bar of its own background, whatever colours the
// list has; with the focus and nothing selected the first entry shows as the current one.
TEST(ListSelection, TheSelectedEntryStandsOutByItsBackground) {
    struct Case {
        const char* what;
        int fore, back; // the list's colours (Default: its own)
        bool focused;
        int selected;
        int row;              // the entry drawn as current, -1 for none
        int selFore, selBack; // its colours
    } cases[] = {
        {"own colours, focused", color::Default, color::Default, true, 2, 2, color::White,
         color::Blue},
        {"own colours, not focused", color::Default, color::Default, false, 2, 2, color::Black,
         color::Cyan},
        {"yellow on blue, focused: reversed", color::Yellow, color::Blue, true, 1, 1, color::Blue,
         color::Yellow},
        {"yellow on blue, not focused", color::Yellow, color::Blue, false, 1, 1, color::Black,
         color::Cyan},
        {"black on cyan, not focused: reversed", color::Black, color::Cyan, false, 0, 0,
         color::Cyan, color::Black},
        {"yellow on blue, focused, none selected", color::Yellow, color::Blue, true, -1, 0,
         color::Blue, color::Yellow},
        {"none selected, not focused", color::Yellow, color::Blue, false, -1, -1, 0, 0},
    };
    for (const auto& c : cases) {
        headless::Backend backend;
        Toolkit tk(backend);
        FormLayout l = window("L", {0, 0, 10, 40},
                              {control(Kind::ListBox, "List1", {0, 0, 5, 20}),
                               control(Kind::Button, "Command1", {6, 0, 1, 10}, "&OK")});
        l.controls[0].fore = c.fore;
        l.controls[0].back = c.back;
        tk.registerForm("L", [&] { return std::make_unique<LayoutForm>(tk, l, nullptr); });
        Form& f = tk.form("L");
        f.show();
        auto& list = f.listBox("List1");
        for (auto s : {"one", "two", "three"}) {
            list.addItem(s);
        }
        if (c.selected >= 0) {
            list.setListIndex(c.selected);
        }
        (c.focused ? static_cast<Control&>(list) : f.button("Command1")).setFocus();
        ScreenBuffer b;
        tk.render(b);
        int listFore = c.fore == color::Default ? color::Black : c.fore;
        int listBack = c.back == color::Default ? color::White : c.back;
        // The entries stand from screen row 2, column 2 (inside the window and the
        // list's border); the last column of an entry's bar is checked too.
        for (int i = 0; i < 3; ++i) {
            for (int col : {2, 19}) {
                const Cell& cell = b.at(2 + i, col);
                bool current = i == c.row;
                EXPECT_EQ(cell.fore, current ? c.selFore : listFore) << c.what << ", entry " << i;
                EXPECT_EQ(cell.back, current ? c.selBack : listBack) << c.what << ", entry " << i;
                // A screen without colours shows it in reverse video.
                EXPECT_EQ(cell.selected, current) << c.what << ", entry " << i;
            }
        }
    }
}

// The cells a screen without colours draws in reverse video: the focused button's
// caption, the active window's caption and the selected text of a field; nothing else.
TEST(ListSelection, TheFocusAndTheSelectionAreMarkedForAScreenWithoutColours) {
    headless::Backend backend;
    Toolkit tk(backend);
    FormLayout l = window("L", {0, 0, 10, 40},
                          {control(Kind::TextBox, "Text1", {0, 0, 1, 20}),
                           control(Kind::Button, "Command1", {6, 0, 1, 10}, "&OK"),
                           control(Kind::Button, "Command2", {6, 12, 1, 10}, "&No")},
                          "Caption");
    tk.registerForm("L", [&] { return std::make_unique<LayoutForm>(tk, l, nullptr); });
    Form& f = tk.form("L");
    f.show();
    auto& text = f.textBox("Text1");
    text.setText("abcdef");
    text.setSelStart(1);
    text.setSelLength(2);
    ScreenBuffer b;
    tk.render(b);
    auto marked = [&](int row, int from, int to) {
        std::string out;
        for (int col = from; col < to; ++col) {
            out += b.at(row, col).selected ? '#' : '.';
        }
        return out;
    };
    // The field from screen column 1: "a" plain, "bc" selected, the rest plain.
    EXPECT_EQ(marked(1, 1, 7), ".##...");
    EXPECT_EQ(marked(7, 1, 23), "......................");
    f.button("Command1").setFocus();
    tk.render(b);
    // The field keeps its selection shown; the focused button's caption between its
    // brackets is marked, the other button's not.
    EXPECT_EQ(marked(1, 1, 7), ".##...");
    EXPECT_EQ(marked(7, 1, 23), ".########.............");
    EXPECT_NE(marked(0, 0, 40).find("#########"), std::string::npos) << marked(0, 0, 40);
}

// Removing the selected entry leaves the entry drawn as selected the selected one, with
// the focus and without it: the one that took its place, else the new last one; click
// fires for it as for the user's choice. Entries elsewhere keep the selection on its entry.
TEST(ListSelection, AfterARemovalTheEntryDrawnSelectedIsTheSelectedOne) {
    struct Case {
        const char* what;
        int entries, selected, removed;
        int after;              // listIndex() afterwards
        std::string afterEntry; // its text
        bool focused;
        bool clicked;
    } cases[] = {
        {"first of three, focused", 3, 0, 0, 0, "two", true, true},
        {"middle of three", 3, 1, 1, 1, "three", false, true},
        {"last of three, focused", 3, 2, 2, 1, "two", true, true},
        {"last of three", 3, 2, 2, 1, "two", false, true},
        {"another entry before it", 3, 2, 0, 1, "three", true, false},
        {"another entry after it", 3, 0, 2, 0, "one", true, false},
        {"the only one", 1, 0, 0, -1, "", true, false},
        {"none selected", 3, -1, 1, -1, "", false, false},
    };
    const char* names[] = {"one", "two", "three"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        headless::Backend backend;
        Toolkit tk(backend);
        FormLayout l = window("L", {0, 0, 10, 40},
                              {control(Kind::ListBox, "List1", {0, 0, 5, 20}),
                               control(Kind::Button, "Command1", {6, 0, 1, 10}, "&OK")});
        tk.registerForm("L", [&] { return std::make_unique<LayoutForm>(tk, l, nullptr); });
        Form& f = tk.form("L");
        f.show();
        auto& list = f.listBox("List1");
        for (int i = 0; i < c.entries; ++i) {
            list.addItem(names[i]);
        }
        list.setListIndex(c.selected);
        (c.focused ? static_cast<Control&>(list) : f.button("Command1")).setFocus();
        std::vector<int> clicks;
        f.on("List1").click = [&](int) { clicks.push_back(list.listIndex()); };
        list.removeItem(c.removed);
        EXPECT_EQ(list.listIndex(), c.after);
        if (c.after >= 0) {
            EXPECT_EQ(list.item(c.after), c.afterEntry);
        }
        EXPECT_EQ(clicks, c.clicked ? std::vector<int>{c.after} : std::vector<int>{});
        // The bar stands on the selected entry alone (entries from screen row 2,
        // column 2); with the focus and none left selected there is no entry to draw.
        ScreenBuffer b;
        tk.render(b);
        const int barBack = c.focused ? color::Blue : color::Cyan;
        for (int i = 0; i < list.count(); ++i) {
            EXPECT_EQ(b.at(2 + i, 2).back == barBack, i == list.listIndex()) << "entry " << i;
        }
    }
}

TEST_F(UiTest, WithNothingSelectedTheKeysMoveFromTheFirstEntry) {
    define(window("L", {0, 0, 10, 40}, {control(Kind::ListBox, "List1", {0, 0, 5, 20})}));
    form("L").show();
    auto& list = form("L").listBox("List1");
    for (auto s : {"one", "two", "three"}) {
        list.addItem(s);
    }
    struct Case {
        int key;
        int selected;
    } cases[] = {{key::Down, 1}, {key::Up, 0}, {key::End, 2}, {key::Home, 0}};
    for (const auto& c : cases) {
        // Each key has to start with nothing selected. Down then gives 1, not 0, because the first
        // entry already counts as the current one; Up has nowhere to go from there and selects it.
        list.setListIndex(-1);
        tk.key(specialKey(c.key));
        EXPECT_EQ(list.listIndex(), c.selected) << c.key;
    }
}

} // namespace
