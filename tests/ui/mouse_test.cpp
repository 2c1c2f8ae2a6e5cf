// The mouse on the controls: scroll bars that stop at the end of what they scroll and
// thumbs that drag, the wheel in an open combo list, the right button, and a click on a
// button that a question of the field left came between.
#include "harness.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

using namespace ui;
using namespace uitest;
using ::testing::ElementsAre;

// ---------------------------------------------------------------------------- scroll bars

// A window at 0,0 with a text box of both bars: its text area is screen rows 3-9 and
// columns 3-31; the horizontal bar is row 10 (arrows at columns 3 and 31, the track
// 4-30), the vertical bar column 32 (arrows at rows 3 and 9, the track 4-8). A list of
// 1,500 entries beside it shows rows 3-12, its bar at column 54 (the track 4-11).
class ScrollBarTest : public UiTest {
public:
    ScrollBarTest() {
        define(window("S", {0, 0, 16, 70},
                      {control(Kind::TextBox, "Memo", {1, 1, 10, 32}),
                       control(Kind::ListBox, "List", {1, 35, 12, 20})}));
        Form& s = form("S");
        memo().setMultiLine(true);
        memo().setScrollBars(TextBox::ScrollBars::Both);
        // 40 lines; the widest is 100 columns, 71 more than the area shows.
        std::string text;
        for (int i = 0; i < 40; ++i) {
            text += (i == 17 ? std::string(100, 'w') : "line " + std::to_string(i)) + "\r\n";
        }
        text.resize(text.size() - 2);
        memo().setText(text);
        for (int i = 0; i < 1500; ++i) {
            list().addItem("entry " + std::to_string(i));
        }
        list().setListIndex(0);
        s.show();
    }
    TextBox& memo() { return form("S").textBox("Memo"); }
    ListBox& list() { return form("S").listBox("List"); }
    void click(int row, int col) {
        tk.mouse({MouseAction::Press, row, col});
        tk.mouse({MouseAction::Release, row, col});
    }
};

TEST_F(ScrollBarTest, TheHorizontalBarStopsAtTheWidestLineAndItsTrackMovesAWidth) {
    struct Case {
        const char* name;
        int startCol;
        std::vector<int> clicks; // columns of row 10
        int leftCol;
    } cases[] = {
        {"the right arrow, a column a click up to the widest line's end", 0,
         std::vector<int>(80, 31), 71},
        {"the right arrow once", 5, {31}, 6},
        {"the left arrow once", 71, {3}, 70},
        {"the track right of the thumb, a width a click", 0, {29}, 29},
        {"the track right of the thumb, up to the end", 0, {29, 29, 29}, 71},
        {"the track left of the thumb, a width back", 71, {10}, 42},
        {"the track left of the thumb, no further than the start", 20, {3, 4}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        memo().scrollTo(0, c.startCol);
        for (int col : c.clicks) {
            click(10, col);
        }
        EXPECT_EQ(memo().leftCol(), c.leftCol);
        EXPECT_EQ(memo().topLine(), 0);
    }
    // Scrolled to the end, the widest line's last column is the area's last.
    memo().scrollTo(17, 0);
    for (int i = 0; i < 5; ++i) {
        click(10, 29);
    }
    EXPECT_EQ(cells(3, 31, 2), "w\u2191"); // the last 'w', and the vertical bar
}

TEST_F(ScrollBarTest, DraggingAThumbScrolls) {
    struct Case {
        const char* name;
        int pressRow, pressCol;
        std::vector<std::pair<int, int>> drags;
        int topLine, leftCol, topIndex;
    } cases[] = {
        {"the text box's vertical thumb to the track's end", 4, 32, {{6, 32}, {8, 32}}, 33, 0, 0},
        {"the text box's vertical thumb half-way", 4, 32, {{6, 32}}, 17, 0, 0},
        {"past the track, as far as it goes", 4, 32, {{20, 40}}, 33, 0, 0},
        {"the text box's horizontal thumb", 10, 4, {{10, 30}}, 0, 71, 0},
        {"the horizontal thumb part of the way", 10, 4, {{10, 17}}, 0, 36, 0},
        {"the list's thumb to the end", 4, 54, {{11, 54}}, 0, 0, 1490},
        {"the list's thumb part of the way", 4, 54, {{7, 54}}, 0, 0, 639},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        memo().scrollTo(0, 0);
        list().setTopIndex(0);
        tk.mouse({MouseAction::Press, c.pressRow, c.pressCol});
        for (auto [row, col] : c.drags) {
            tk.mouse({MouseAction::Drag, row, col});
        }
        tk.mouse({MouseAction::Release, c.drags.back().first, c.drags.back().second});
        EXPECT_EQ(memo().topLine(), c.topLine);
        EXPECT_EQ(memo().leftCol(), c.leftCol);
        EXPECT_EQ(list().topIndex(), c.topIndex);
        // The thumb scrolls only: no text is selected, no entry chosen.
        EXPECT_EQ(memo().selLength(), 0);
        EXPECT_EQ(list().listIndex(), 0);
    }
    // Let go, the thumb no longer follows the mouse.
    tk.mouse({MouseAction::Drag, 4, 54});
    EXPECT_EQ(list().topIndex(), 639);
}

TEST_F(ScrollBarTest, ArrowsAndTrackOfTheVerticalBarsStillScrollByLineAndPage) {
    click(9, 32); // the text box's down arrow
    EXPECT_EQ(memo().topLine(), 1);
    click(8, 32); // its track below the thumb
    EXPECT_EQ(memo().topLine(), 8);
    click(12, 54); // the list's down arrow
    EXPECT_EQ(list().topIndex(), 1);
    EXPECT_EQ(list().listIndex(), 0);
}

// ---------------------------------------------------------------------------- combo list

TEST_F(UiTest, TheWheelInAnOpenComboListStopsAtItsEnd) {
    // The field on screen row 2 from column 2; the open list's eight rows are 4-11.
    define(window("C", {0, 0, 20, 40}, {control(Kind::ComboBox, "Combo", {1, 1, 1, 20})}));
    Form& c = form("C");
    for (int i = 0; i < 20; ++i) {
        c.comboBox("Combo").addItem("E" + std::to_string(i));
    }
    c.show();
    c.comboBox("Combo").setDroppedDown(true);
    struct Case {
        const char* name;
        MouseAction wheel;
        int turns;
        std::string first, last;
    } cases[] = {
        {"down, past the end", MouseAction::WheelDown, 30, "E12", "E19"},
        {"up again a little", MouseAction::WheelUp, 2, "E10", "E17"},
        {"up, past the start", MouseAction::WheelUp, 30, "E0 ", "E7 "},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        for (int i = 0; i < k.turns; ++i) {
            tk.mouse({k.wheel, 6, 5});
        }
        EXPECT_EQ(cells(4, 3, 3), k.first);
        EXPECT_EQ(cells(11, 3, 3), k.last);
    }
    EXPECT_TRUE(c.comboBox("Combo").droppedDown());
}

// ---------------------------------------------------------------------------- right button

TEST_F(UiTest, TheRightButtonBacksOutAsEscDoes) {
    define(window("R", {2, 2, 12, 40},
                  {control(Kind::ComboBox, "Combo", {1, 1, 1, 20}),
                   control(Kind::Button, "Cancel", {5, 1, 1, 12}, "Ca&ncel")}));
    std::vector<std::string> seen;
    Form& r = form("R");
    r.comboBox("Combo").addItem("One");
    r.button("Cancel").setCancel(true);
    r.on("Cancel").click = [&](int) { seen.push_back("cancel"); };
    r.show();
    struct Case {
        const char* name;
        bool listOpen;
        bool swallowEsc;
        std::vector<std::string> seen;
    } cases[] = {
        {"presses the cancel button, wherever the pointer is", false, false, {"cancel"}},
        {"closes an open combo list first", true, false, {}},
        {"goes where Esc goes: a key-down procedure that takes Esc takes it", false, true, {"esc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        r.comboBox("Combo").setFocus();
        r.comboBox("Combo").setDroppedDown(c.listOpen);
        r.on("Combo").keyDown = [&](int, int& code, int) {
            if (c.swallowEsc && code == key::Escape) {
                seen.push_back("esc");
                code = 0;
            }
        };
        tk.mouse({MouseAction::RightPress, 20, 70});
        EXPECT_EQ(seen, c.seen);
        EXPECT_FALSE(r.comboBox("Combo").droppedDown());
    }
}

// ---------------------------------------------------------------------------- questions

// A field whose lost-focus procedure asks a question (as the configuration window asks
// to create a directory), and a Save button: screen row 6, columns 4-13.
template <class B> class QuestionTest : public Harness<B> {
public:
    QuestionTest() {
        this->define(window("Q", {2, 2, 12, 60},
                            {control(Kind::TextBox, "Dir", {1, 1, 1, 20}),
                             control(Kind::Button, "Save", {3, 1, 1, 10}, "&Save")}));
        Form& q = this->form("Q");
        q.on("Dir").lostFocus = [this](int) {
            answers.push_back(this->tk.messageBox("Create it?", msgbox::YesNo, "Create"));
        };
        q.on("Save").click = [this](int) { pressed.push_back("Save"); };
        q.show();
        q.textBox("Dir").setFocus();
    }
    std::vector<int> answers;
    std::vector<std::string> pressed;
};

using QuestionShownTest = QuestionTest<DialogBackend>;
using QuestionAnsweredTest = QuestionTest<headless::Backend>;

TEST_F(QuestionShownTest, AClickOnAButtonStillPressesItOnceTheQuestionIsAnswered) {
    struct Case {
        const char* name;
        std::function<void(headless::Script&)> whileAsked;
        std::function<void(headless::Script&)> after;
    } cases[] = {
        // As a terminal sends it: the button is let go while the question is on the screen.
        {"let go while asked, answered by a key",
         [](headless::Script& s) { s.mouse(MouseAction::Release, 6, 5).key(charKey('y')); },
         [](headless::Script&) {}},
        {"let go while asked, answered by a click",
         [](headless::Script& s) {
             s.mouse(MouseAction::Release, 6, 5).click("MsgBox", "Button", 0);
         },
         [](headless::Script&) {}},
        // Held down through the question and let go after: pressed once, not twice.
        {"let go after the answer", [](headless::Script& s) { s.key(charKey('y')); },
         [](headless::Script& s) { s.mouse(MouseAction::Release, 6, 5); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answers.clear();
        pressed.clear();
        form("Q").textBox("Dir").setFocus();
        script().mouse(MouseAction::Press, 6, 5);
        c.whileAsked(script());
        c.after(script());
        play();
        EXPECT_THAT(answers, ElementsAre(msgbox::Yes));
        EXPECT_THAT(pressed, ElementsAre("Save"));
        EXPECT_TRUE(backend.scriptDone());
    }
}

TEST_F(QuestionAnsweredTest, AClickOnAButtonAfterAnAnsweredQuestionPressesItOnce) {
    script().mouse(MouseAction::Press, 6, 5).answer(msgbox::No).mouse(MouseAction::Release, 6, 5);
    play();
    EXPECT_THAT(answers, ElementsAre(msgbox::No));
    EXPECT_THAT(pressed, ElementsAre("Save"));
    // Without a question between, the button is pressed as the mouse is let go.
    pressed.clear();
    tk.mouse({MouseAction::Press, 6, 5});
    EXPECT_TRUE(pressed.empty());
    tk.mouse({MouseAction::Release, 6, 5});
    EXPECT_THAT(pressed, ElementsAre("Save"));
}

} // namespace

namespace {

TEST_F(UiTest, AWindowThatADoubleClickOpensTakesTheMovesOfTheMouseThatFollow) {
    // A list on screen rows 3-6 from column 3; its double-click opens a window over it.
    define(window("L", {0, 0, 12, 40}, {control(Kind::ListBox, "List", {1, 1, 6, 20})}));
    define(
        window("Over", {8, 0, 6, 40}, {control(Kind::Button, "Close", {1, 1, 1, 10}, "&Close")}));
    Form& l = form("L");
    for (int i = 0; i < 4; ++i) {
        l.listBox("List").addItem("entry " + std::to_string(i));
    }
    l.on("List").dblClick = [this](int) { form("Over").showModal(); };
    form("Over").on("Close").click = [this](int) { form("Over").hide(); };
    l.show();
    script()
        .mouse(MouseAction::Press, 3, 5)
        .mouse(MouseAction::Release, 3, 5)
        .mouse(MouseAction::DoubleClick, 3, 5)
        // In the window opened: the mouse moves down over the list's rows and is let go.
        .mouse(MouseAction::Drag, 4, 5)
        .mouse(MouseAction::Drag, 6, 5)
        .mouse(MouseAction::Release, 6, 5)
        .key(altKey('c'));
    play();
    EXPECT_TRUE(backend.scriptDone());
    EXPECT_EQ(l.listBox("List").listIndex(), 0);
}

} // namespace
