// The controls: buttons and access keys, focus order, control arrays, key events,
// text boxes, list and combo boxes, option buttons, the gauge and the file list box.
#include "harness.h"

#include <gmock/gmock.h>

#include <cctype>
#include <functional>
#include <optional>

namespace {

using namespace ui;
using namespace uitest;
using headless::Script;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using Steps = std::function<void(Script&)>;
// Captures the stroke by value, so the step can be stored in a table and run later.
Steps press(KeyStroke k) {
    return [k](Script& s) { s.key(k); };
}

// ---------------------------------------------------------------------------- buttons

// A window at 2,2: its inside starts at screen row 3, column 3.
FormLayout buttonWindow() {
    // Rectangles read row, column, height, width, counted from the window's inside. Save at 3,1
    // therefore stands on screen row 6 from column 4 and, 10 cells wide, ends at column 13. The
    // mouse test depends on these places.
    return window("W", {2, 2, 12, 60},
                  {control(Kind::TextBox, "Text1", {1, 1, 1, 20}),
                   control(Kind::Button, "Save", {3, 1, 1, 10}, "&Save"),
                   control(Kind::Button, "Exit", {3, 12, 1, 10}, "E&xit"),
                   control(Kind::Button, "Delete", {3, 24, 1, 10}, "&Delete"),
                   control(Kind::Button, "Print", {3, 36, 1, 10}, "&Print"),
                   control(Kind::Button, "Cancel", {5, 1, 1, 12}, "Ca&ncel")});
}

// Shows the button window with one button in each state of interest: Delete disabled, Print
// invisible, Cancel answering Esc, Save and Exit ordinary. The click handlers add the button's
// name to `pressed`, so a test reads from it which buttons fired and in what order.
class ButtonTest : public UiTest {
public:
    ButtonTest() {
        define(buttonWindow(), [this](Form& f) {
            for (std::string name : {"Save", "Exit", "Delete", "Print", "Cancel"}) {
                // `name` is copied into the handler because the loop variable is gone by the time
                // a click arrives.
                f.on(name).click = [this, name](int) { pressed.push_back(name); };
            }
            f.button("Delete").setEnabled(false);
            f.button("Print").setVisible(false);
            f.button("Cancel").setCancel(true);
        });
        form("W").show();
    }
    std::vector<std::string> pressed;
};

// Each row puts the focus somewhere, sends one key and compares both the buttons pressed and the
// text typed. The rule behind the rows: with Alt a letter is an access key from anywhere, without
// Alt only while a button has the focus, since a text box takes it as typing. Upper and lower case
// count the same.
TEST_F(ButtonTest, AccessKeysEnterSpaceAndEscPressTheRightButton) {
    struct Case {
        const char* name;
        const char* focus;
        KeyStroke stroke;
        std::vector<std::string> pressed;
        // Empty by default, so a row names a text only when its key should reach the text box.
        std::string text = {};
    } cases[] = {
        {"Alt+S in the text box", "Text1", altKey('s'), {"Save"}},
        {"Alt+X, letter inside the caption", "Text1", altKey('X'), {"Exit"}},
        {"plain S in the text box types it", "Text1", charKey('s'), {}, "s"},
        {"plain x on a button", "Save", charKey('x'), {"Exit"}},
        {"shifted X on a button", "Save", charKey('X'), {"Exit"}},
        {"plain n on a button", "Exit", charKey('n'), {"Cancel"}},
        {"Ctrl+X is no access key", "Save", KeyStroke{'X', shift::Ctrl, 0}, {}},
        {"Alt+D of a disabled button", "Text1", altKey('d'), {}},
        {"Alt+P of an invisible button", "Text1", altKey('p'), {}},
        {"Alt+Q of no button", "Save", altKey('q'), {}},
        {"Esc in the text box", "Text1", specialKey(key::Escape), {"Cancel"}},
        {"Esc on another button", "Save", specialKey(key::Escape), {"Cancel"}},
        {"Enter on a button", "Exit", specialKey(key::Enter), {"Exit"}},
        {"Space on a button", "Save", specialKey(key::Space), {"Save"}},
        {"Enter in a one-line text box", "Text1", specialKey(key::Enter), {}},
    };
    Form& w = form("W");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one window. An access key moves the focus and a typed letter stays in the
        // box, so log, text and focus are all set afresh or one row would spoil the next.
        pressed.clear();
        w.textBox("Text1").setText("");
        w.control(c.focus).setFocus();
        tk.key(c.stroke);
        EXPECT_EQ(pressed, c.pressed);
        EXPECT_EQ(w.textBox("Text1").text(), c.text);
    }
}

// An access key does not just press the button from afar: the focus leaves the text box and stays
// on the button. The comparison is by address, so it must be that very control.
TEST_F(ButtonTest, AccessKeyMovesTheFocusToItsButton) {
    form("W").textBox("Text1").setFocus();
    tk.key(altKey('x'));
    EXPECT_EQ(form("W").activeControl(), &form("W").control("Exit"));
}

TEST_F(ButtonTest, OnlyOneButtonOfAWindowIsTheCancelButton) {
    Form& w = form("W");
    // Cancel already holds the role from the fixture. Giving it to Save must take it away there,
    // or Esc would have two candidates.
    w.button("Save").setCancel(true);
    EXPECT_TRUE(w.button("Save").isCancel());
    EXPECT_FALSE(w.button("Cancel").isCancel());
    EXPECT_EQ(w.cancelButton(), &w.control("Save"));
    tk.key(specialKey(key::Escape));
    EXPECT_EQ(pressed, std::vector<std::string>{"Save"});
}

// Covers two situations with one check at the end: first a cancel button that exists but is
// disabled, then no cancel button at all. A press from either Esc would remain in `pressed`.
TEST_F(ButtonTest, EscPressesNothingWhenTheCancelButtonIsDisabledOrThereIsNone) {
    Form& w = form("W");
    // Disabling is undone before the second Esc, so that one tests the missing role and not the
    // disabled state.
    w.button("Cancel").setEnabled(false);
    tk.key(specialKey(key::Escape));
    w.button("Cancel").setEnabled(true);
    w.button("Cancel").setCancel(false);
    tk.key(specialKey(key::Escape));
    EXPECT_TRUE(pressed.empty());
    EXPECT_EQ(w.cancelButton(), nullptr);
}

// A click takes a press and a release on the same button, though not on the same cell. Exit covers
// columns 15 to 24, so 16 then 23 counts; pressing Save at 5 and letting go at 30 presses neither
// Save nor the button under the pointer.
TEST_F(ButtonTest, MouseFiresOnlyALiveButtonReleasedOverIt) {
    // Buttons on screen row 6: Save at 4-13, Exit 15-24, Delete 27-36, Print 39-48.
    struct Case {
        const char* name;
        int pressCol, releaseCol;
        std::vector<std::string> pressed;
    } cases[] = {
        {"Save", 5, 5, {"Save"}},
        {"Exit, let go elsewhere on it", 16, 23, {"Exit"}},
        {"Save, let go outside it", 5, 30, {}},
        {"disabled Delete", 28, 28, {}},
        {"where the invisible Print stands", 40, 40, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pressed.clear();
        // Screen row 6 is the inside's first row, 3, plus the buttons' own row, 3.
        tk.mouse({MouseAction::Press, 6, c.pressCol});
        tk.mouse({MouseAction::Release, 6, c.releaseCol});
        EXPECT_EQ(pressed, c.pressed);
    }
}

// Save is clicked last on purpose: an ignored click must leave a note in the transcript and let
// the script go on, not end it.
TEST_F(ButtonTest, ScriptClickOnADisabledOrInvisibleButtonIsIgnored) {
    script().click("W", "Delete").click("W", "Print").click("W", "Save");
    play();
    EXPECT_EQ(pressed, std::vector<std::string>{"Save"});
    EXPECT_THAT(backend.transcriptText(), HasSubstr("click on Delete ignored"));
    EXPECT_THAT(backend.transcriptText(), HasSubstr("click on Print ignored"));
}

// ---------------------------------------------------------------------------- focus

TEST_F(UiTest, TabAndShiftTabFollowTheLayoutOverLiveTabStops) {
    // The order of this list is the tab order, and it differs from the screen order on purpose:
    // List1 on row 5 comes before Command2 on row 3, and Text2 on the first row comes last.
    // Option1 takes its turn at the place where it is listed, inside its frame.
    define(window("T", {1, 1, 16, 60},
                  {control(Kind::TextBox, "Text1", {1, 1, 1, 10}),
                   control(Kind::Label, "Label1", {1, 12, 1, 10}, "Label"),
                   control(Kind::Button, "Command1", {3, 1, 1, 10}, "One"),
                   control(Kind::ListBox, "List1", {5, 1, 4, 20}),
                   control(Kind::Button, "Command2", {3, 12, 1, 10}, "Two"),
                   control(Kind::Button, "Command3", {3, 24, 1, 10}, "Three"),
                   control(Kind::Frame, "Frame1", {9, 1, 4, 30}, "Pick"),
                   control(Kind::Option, "Option1", {1, 1, 1, 10}, "A", -1, "Frame1"),
                   control(Kind::TextBox, "Text2", {1, 30, 1, 10})}));
    std::vector<std::string> events;
    Form& t = form("T");
    // Three buttons drop out for three different reasons: no tab stop, disabled, invisible. With
    // the label and the frame passed over as well, Text1, List1, Option1 and Text2 remain.
    t.button("Command1").setTabStop(false);
    t.button("Command2").setEnabled(false);
    t.button("Command3").setVisible(false);
    // The buttons that should be skipped get handlers too, so a wrong stop on one of them would
    // show in `events`.
    for (std::string name :
         {"Text1", "Command1", "List1", "Command2", "Command3", "Option1", "Text2"}) {
        t.on(name).gotFocus = [&events, name](int) { events.push_back("got " + name); };
        t.on(name).lostFocus = [&events, name](int) { events.push_back("lost " + name); };
    }
    t.show();
    // Showing the window focuses the first control. Nothing had the focus before, so there is no
    // "lost" event.
    EXPECT_THAT(events, ElementsAre("got Text1"));

    auto tab = specialKey(key::Tab);
    auto backTab = specialKey(key::Tab, shift::Shift);
    struct Case {
        KeyStroke stroke;
        const char* to;
    } moves[] = {
        {tab, "List1"},     {tab, "Option1"},     {tab, "Text2"},     {tab, "Text1"},
        {backTab, "Text2"}, {backTab, "Option1"}, {backTab, "List1"},
    };
    // Carries the current control from row to row, so the moves form one walk. It goes round the
    // end both ways: Tab from Text2 to Text1, then Shift+Tab from Text1 back to Text2.
    std::string from = "Text1";
    for (const auto& m : moves) {
        events.clear();
        tk.key(m.stroke);
        // Exactly two events are allowed, and the old control must hear of its loss before the new
        // one hears of its gain.
        EXPECT_THAT(events, ElementsAre("lost " + from, std::string("got ") + m.to));
        from = m.to;
    }

    // Controls of a hidden frame drop out of the order.
    t.frame("Frame1").setVisible(false);
    // The walk ended on List1, and events from hiding the frame are not of interest here.
    events.clear();
    tk.key(tab);
    // Option1 would be next after List1, but it has gone with its frame, so Text2 follows
    // directly.
    EXPECT_THAT(events, ElementsAre("lost List1", "got Text2"));
    // A button that is no tab stop still takes the focus when told to.
    events.clear();
    t.button("Command1").setFocus();
    EXPECT_THAT(events, ElementsAre("lost Text2", "got Command1"));
}

TEST_F(UiTest, ArrowsMoveTheFocusBetweenButtons) {
    // The three buttons stand side by side in one row, yet Down and Up work as well: Right and
    // Down go to the next button, Left and Up to the previous one.
    define(window("W", {1, 1, 6, 40},
                  {control(Kind::Button, "A", {1, 1, 1, 6}, "A"),
                   control(Kind::Button, "B", {1, 8, 1, 6}, "B"),
                   control(Kind::Button, "C", {1, 16, 1, 6}, "C")}));
    Form& w = form("W");
    w.show();
    tk.key(specialKey(key::Right));
    EXPECT_EQ(w.activeControl(), &w.control("B"));
    tk.key(specialKey(key::Down));
    EXPECT_EQ(w.activeControl(), &w.control("C"));
    // From C the two keys lead over B to A; only the end of the walk is checked.
    tk.key(specialKey(key::Left));
    tk.key(specialKey(key::Up));
    EXPECT_EQ(w.activeControl(), &w.control("A"));
}

// ---------------------------------------------------------------------------- control arrays

TEST_F(UiTest, ControlArrayHasOneProcedureKeyedByIndex) {
    // The indexes need not follow the screen order.
    define(window("W", {1, 1, 8, 60},
                  {control(Kind::Button, "COM_BUTTON", {1, 1, 1, 10}, "&Read", 3),
                   control(Kind::Button, "COM_BUTTON", {1, 12, 1, 10}, "&Write", 0),
                   control(Kind::Button, "COM_BUTTON", {1, 24, 1, 10}, "&Quit", 1),
                   control(Kind::Label, "Label1", {3, 1, 1, 10}, "zero", 0),
                   control(Kind::Label, "Label1", {4, 1, 1, 10}, "one", 1)}));
    // The layout lists the buttons as 3, 0, 1. Index 2 is left out, so the tests below can tell an
    // index from a position.
    Form& w = form("W");
    std::vector<std::string> events;
    // One set of handlers serves the whole array, and the argument tells which member it was. A
    // control outside an array gets the same signature and ignores the number.
    Events buttons;
    buttons.click = [&](int i) { events.push_back("click " + std::to_string(i)); };
    buttons.gotFocus = [&](int i) { events.push_back("focus " + std::to_string(i)); };
    w.onArray("COM_BUTTON", buttons);
    Events labels;
    labels.click = [&](int i) { events.push_back("label " + std::to_string(i)); };
    w.onArray("Label1", labels);
    w.show();
    // The window's inside starts at screen row 2, column 2; Label1(1) stands on row 6.
    script()
        .click("W", "COM_BUTTON", 1)
        .key(altKey('w'))
        .key(specialKey(key::Tab))
        .click("W", "COM_BUTTON", 3)
        .mouse(MouseAction::Press, 6, 3);
    play();
    // Traced: show() focuses the first button listed, 3. Clicking 1 moves the focus there, then
    // fires. Alt+W is the access key of index 0. Tab goes on in layout order from 0 to 1, without
    // a click. Clicking 3 focuses and fires again. The mouse press on the label fires its click
    // but moves no focus.
    EXPECT_THAT(events, ElementsAre("focus 3", "focus 1", "click 1", "focus 0", "click 0",
                                    "focus 1", "focus 3", "click 3", "label 1"));

    auto members = w.controlArray("COM_BUTTON");
    // ASSERT, since the lines below index into the vector and would read past its end if a member
    // were absent.
    ASSERT_EQ(members.size(), 3u);
    // Members come sorted by index, 0, 1, 3, and not in the layout's order 3, 0, 1.
    EXPECT_EQ(members[0]->index(), 0);
    EXPECT_EQ(members[1]->index(), 1);
    EXPECT_EQ(members[2]->index(), 3);
    EXPECT_EQ(w.button("COM_BUTTON", 3).caption(), "&Read");
    EXPECT_THROW(w.onArray("NO_SUCH", buttons), UiError);
    // A hole in the indexes is an error just like an unknown name; no neighbouring member is
    // returned for it.
    EXPECT_THROW(w.button("COM_BUTTON", 2), UiError);
}

TEST_F(UiTest, ControlsAreReachedByNameAndKind) {
    define(window("W", {1, 1, 8, 60},
                  {control(Kind::TextBox, "Text1", {1, 1, 1, 10}),
                   control(Kind::FileList, "Files", {3, 1, 4, 20})}));
    Form& w = form("W");
    EXPECT_EQ(w.textBox("Text1").kind(), Kind::TextBox);
    // The name exists but belongs to a text box: the typed accessors check the kind as well and
    // throw instead of returning the wrong type.
    EXPECT_THROW(w.button("Text1"), UiError);
    EXPECT_THROW(w.control("Text2"), UiError);
    // findControl is the way to ask whether a name exists: it returns null where control() throws.
    EXPECT_EQ(w.findControl("Text2"), nullptr);
    // A file list box is a list box too.
    EXPECT_EQ(&w.listBox("Files"), &w.fileList("Files"));
    EXPECT_THROW(tk.form("Nowhere"), UiError);
}

// ---------------------------------------------------------------------------- key events

class KeyEventTest : public UiTest {
public:
    // Records what the two key procedures receive and lets a test interfere. Both get the key by
    // reference, so writing to it changes what happens next; 0 makes the key vanish. `swallowCode`
    // does this at key down, `pressHook` at key press.
    KeyEventTest() {
        define(window("K", {1, 1, 6, 40}, {control(Kind::TextBox, "Text1", {1, 1, 1, 30})}));
        Form& k = form("K");
        k.on("Text1").keyDown = [this](int, int& code, int shiftState) {
            downs.push_back({code, shiftState});
            // swallowCode 0 stands for "swallow nothing", which is why it is tested by itself
            // first.
            if (swallowCode && code == swallowCode) {
                code = 0;
            }
        };
        k.on("Text1").keyPress = [this](int, int& ch) {
            // Recorded before the hook runs, so `presses` shows the character as it arrived, not
            // as the hook left it.
            presses.push_back(ch);
            if (pressHook) {
                pressHook(ch);
            }
        };
        k.show();
    }
    TextBox& text() { return form("K").textBox("Text1"); }

    std::vector<std::pair<int, int>> downs;
    std::vector<int> presses;
    int swallowCode = 0;
    std::function<void(int&)> pressHook;
};

// Key down reports the key and the shift state apart: 'a' and 'A' both give code 65, told apart by
// the shift bit. Key press reports the finished character and is absent for Alt combinations,
// function and cursor keys. Enter does give a key press, 13, though a one-line box takes no text
// from it.
TEST_F(KeyEventTest, KeyDownGetsCodeAndShiftKeyPressTheCharacter) {
    using Down = std::optional<std::pair<int, int>>;
    // An empty optional, so the loop skips the check of `downs` for these rows.
    const Down any; // the key's code is of no interest, only what it types
    struct Case {
        const char* name;
        Steps steps;
        Down down;
        std::vector<int> presses;
        std::string text;
    } cases[] = {
        {"a", press(charKey('a')), std::pair{65, 0}, {'a'}, "a"},
        {"A", press(charKey('A')), std::pair{65, shift::Shift}, {'A'}, "A"},
        {"7", press(charKey('7')), std::pair{55, 0}, {'7'}, "7"},
        {"Alt+A", press(altKey('a')), std::pair{65, shift::Alt}, {}, ""},
        {"F1", press(specialKey(key::F1)), std::pair{key::F1, 0}, {}, ""},
        {"Enter", press(specialKey(key::Enter)), std::pair{key::Enter, 0}, {13}, ""},
        {"Shift+Home",
         press(specialKey(key::Home, shift::Shift)),
         std::pair{key::Home, shift::Shift},
         {},
         ""},
        {"typed .", press(charKey('.')), any, {'.'}, "."},
        {"typed #", press(charKey('#')), any, {'#'}, "#"},
        {"typed (", press(charKey('(')), any, {'('}, "("},
        {"typed '", press(charKey('\'')), any, {'\''}, "'"},
        {"typed {", press(charKey('{')), any, {'{'}, "{"},
        {"typed e acute", press(charKey(0x82)), any, {0x82}, "\x82"},
        // Keys given to the script by their key code.
        {"script key A", [](Script& s) { s.key('A'); }, std::pair{65, 0}, {'a'}, "a"},
        {"script key Shift+A",
         [](Script& s) { s.key('A', shift::Shift); },
         std::pair{65, shift::Shift},
         {'A'},
         "A"},
        {"script key Alt+A",
         [](Script& s) { s.key('A', shift::Alt); },
         std::pair{65, shift::Alt},
         {},
         ""},
        {"script key F1", [](Script& s) { s.key(key::F1); }, std::pair{key::F1, 0}, {}, ""},
        {"script key F10", [](Script& s) { s.key(key::F10); }, std::pair{key::F10, 0}, {}, ""},
        {"script key Insert",
         [](Script& s) { s.key(key::Insert); },
         std::pair{key::Insert, 0},
         {},
         ""},
        {"script key Home", [](Script& s) { s.key(key::Home); }, std::pair{key::Home, 0}, {}, ""},
        {"script key Space",
         [](Script& s) { s.key(key::Space); },
         std::pair{key::Space, 0},
         {' '},
         " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Text and both logs are emptied for each row, as the window and its box are shared by the
        // whole table.
        text().setText("");
        downs.clear();
        presses.clear();
        // The steps only fill the script; nothing reaches the window until play() runs it.
        c.steps(script());
        play();
        if (c.down) {
            // Exactly one key down per row, so a shifted character must not be reported as a
            // separate Shift key.
            EXPECT_THAT(downs, ElementsAre(*c.down));
        }
        EXPECT_EQ(presses, c.presses);
        EXPECT_EQ(text().text(), c.text);
    }
}

// A key can be stopped at two stages, and `presses` shows the difference. Zeroed in key press, the
// 'x' is still recorded but not typed. Zeroed in key down, the 'q' never becomes a key press at
// all and is missing from both the record and the text.
TEST_F(KeyEventTest, ProceduresChangeOrSwallowTheKey) {
    struct Case {
        const char* name;
        // Holds a key code, not a character: the row for 'q' gives 'Q', the code that key down
        // reports for the letter.
        int swallowCode;
        std::function<void(int&)> pressHook;
        std::string typed;
        std::string text;
        std::vector<int> presses;
    } cases[] = {
        {"key press set to 0",
         0,
         [](int& ch) { ch = ch == 'x' ? 0 : ch; },
         "axb",
         "ab",
         {'a', 'x', 'b'}},
        {"key press changes the character",
         0,
         [](int& ch) { ch = std::toupper(ch); },
         "ab",
         "AB",
         {'a', 'b'}},
        {"key down set to 0", 'Q', {}, "aqb", "ab", {'a', 'b'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        text().setText("");
        presses.clear();
        // Both members are assigned for every row, so a row without a hook stores an empty
        // function and switches the previous row's hook off.
        swallowCode = c.swallowCode;
        pressHook = c.pressHook;
        script().type("K", "Text1", c.typed);
        play();
        EXPECT_EQ(text().text(), c.text);
        EXPECT_EQ(presses, c.presses);
    }
}

TEST_F(ButtonTest, KeyDownSwallowingEscKeepsTheCancelButtonUnpressed) {
    // The focused control's key down runs before the window looks for its cancel button, so
    // zeroing the code there is enough to keep Esc from pressing Cancel.
    form("W").on("Text1").keyDown = [](int, int& code, int) {
        if (code == key::Escape) {
            code = 0;
        }
    };
    form("W").textBox("Text1").setFocus();
    tk.key(specialKey(key::Escape));
    EXPECT_TRUE(pressed.empty());
}

// ---------------------------------------------------------------------------- text box

// A one-line box on screen row 2 from column 2, and a multi-line box with a border
// whose text starts at screen row 5, column 3.
class TextBoxTest : public UiTest {
public:
    TextBoxTest() {
        // The window starts at 0,0 with its inside at 1,1, which puts Line at 2,2. Memo's border
        // adds one more row and column, giving 5,3 for its first character and 28 columns of text
        // out of 30.
        define(window("E", {0, 0, 12, 60},
                      {control(Kind::TextBox, "Line", {1, 1, 1, 30}),
                       control(Kind::TextBox, "Memo", {3, 1, 5, 30})}));
        form("E").show();
    }
    TextBox& line() { return form("E").textBox("Line"); }
    TextBox& memo() { return form("E").textBox("Memo"); }
};

TEST_F(TextBoxTest, TypingIntoOneLineAndIntoManyLines) {
    // The two layouts differ only in name, place and height, 1 row against 5. No test has set the
    // mode before this point.
    EXPECT_FALSE(line().multiLine());
    EXPECT_TRUE(memo().multiLine());
    // "\r" in typed text is the Enter key. The one-line box ignores it; the multi-line box stores
    // it as the two bytes CR LF.
    script().type("E", "Line", "ab\rcd").type("E", "Memo", "ab\rcd\r\r");
    play();
    EXPECT_EQ(line().text(), "abcd");
    EXPECT_EQ(memo().text(), "ab\r\ncd\r\n\r\n");
    auto spans = memo().lines();
    // The text ends in two line breaks, so there are two empty lines after "cd": starts are 0, 4,
    // 8 and 10. The last one counts as a line although nothing stands in it.
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(spans[1].start, 4);
    EXPECT_EQ(spans[1].length, 2);
    EXPECT_EQ(spans[3].length, 0);

    // Backspace takes a line break away whole.
    script().key(key::Backspace).key(key::Backspace);
    play();
    // Two keys removed four bytes, one CR LF pair each.
    EXPECT_EQ(memo().text(), "ab\r\ncd");

    // Line breaks in a text that is set are dropped from a one-line box, not turned into blanks.
    line().setText("one\r\ntwo");
    EXPECT_EQ(line().text(), "onetwo");
    // A lone LF, a lone CR and a CR LF pair each end one line. The final pair opens an empty
    // fourth line.
    memo().setText("one\ntwo\rthree\r\n");
    EXPECT_EQ(memo().lines().size(), 4u);
}

// The line index is kept between calls: every change of the text must count it anew.
TEST_F(TextBoxTest, LinesAndPlacesFollowEveryChangeOfTheText) {
    // Line and column start at 0. The -1 defaults make a call that sets nothing fail the
    // comparison.
    auto where = [this](int offset) {
        int line = -1, col = -1;
        memo().positionOf(offset, line, col);
        return std::pair{line, col};
    };
    memo().setText("one\rtwo\rthree");
    EXPECT_EQ(memo().lines().size(), 3u);
    // A lone CR stays one byte in the text: "one" and CR take offsets 0 to 3, "two" and CR 4 to 7,
    // so "three" starts at 8.
    EXPECT_EQ(where(8), (std::pair{2, 0}));
    memo().setSelStart(3);
    memo().setSelText("\r\nnew");
    EXPECT_EQ(memo().lines().size(), 4u);
    EXPECT_EQ(where(10), (std::pair{2, 1}));
    EXPECT_EQ(memo().offsetOf(3, 2), 15);
    script().focus("E", "Memo").key(key::End, shift::Ctrl).key(key::Enter).type("E", "Memo", "x");
    play();
    // Ctrl+End puts the caret behind "three"; Enter and "x" then add a fifth line of one
    // character.
    EXPECT_EQ(memo().lines().size(), 5u);
    EXPECT_EQ(memo().lines().back().length, 1);
    script()
        .key(key::Home, shift::Ctrl)
        .key(key::Delete)
        .key(key::Delete)
        .key(key::Delete)
        .key(key::Delete);
    play();
    EXPECT_EQ(memo().lines().size(), 4u);
    // Three Deletes take away "one" and the fourth takes the whole CR LF pair, so "new" moves up
    // to be the first line.
    EXPECT_EQ(memo().lines()[0].length, 3) << memo().text();
    memo().setMultiLine(false);
    EXPECT_EQ(memo().lines().size(), 1u);
    memo().setMultiLine(true);
    // The breaks are still in the text after the switch to one line and back, so the same four
    // lines return. Only the line index changed in between, unlike with setText on a one-line box.
    EXPECT_EQ(memo().lines().size(), 4u);
}

// The selection is reported as start and length, with the start at the lower end whichever way the
// keys went: five Shift+Left from 11 give start 6, length 5. In the three-line text the lines
// start at 0, 5 and 10, so Shift+Down from 1 reaches 6 and takes in both bytes of the break.
TEST_F(TextBoxTest, ShiftWithArrowsHomeAndEndSetsTheSelection) {
    const std::string hello = "Hello world";
    const std::string three = "one\r\ntwo\r\nthree";
    auto sh = [](int code) { return specialKey(code, shift::Shift); };
    struct Case {
        const char* name;
        bool multi;
        int caret;
        std::vector<KeyStroke> keys;
        int start, length;
        std::string selText;
    } cases[] = {
        {"Shift+Right five times", false, 0, std::vector(5, sh(key::Right)), 0, 5, "Hello"},
        {"Shift+Left five times", false, 11, std::vector(5, sh(key::Left)), 6, 5, "world"},
        {"Shift+End", false, 6, {sh(key::End)}, 6, 5, "world"},
        {"Shift+Home", false, 5, {sh(key::Home)}, 0, 5, "Hello"},
        {"Shift+End, Shift+Left", false, 0, {sh(key::End), sh(key::Left)}, 0, 10, "Hello worl"},
        {"Shift+Ctrl+Right takes a word",
         false,
         0,
         {specialKey(key::Right, shift::Shift | shift::Ctrl)},
         0,
         6,
         "Hello "},
        {"Left without Shift ends the selection at its start",
         false,
         2,
         {sh(key::Right), sh(key::Right), specialKey(key::Left)},
         2,
         0,
         ""},
        {"Right without Shift ends it at its end",
         false,
         2,
         {sh(key::Right), sh(key::Right), specialKey(key::Right)},
         4,
         0,
         ""},
        {"Shift+Down", true, 1, {sh(key::Down)}, 1, 5, "ne\r\nt"},
        {"Shift+Down, Shift+Up", true, 1, {sh(key::Down), sh(key::Up)}, 1, 0, ""},
        {"Shift+Right over a line break", true, 3, {sh(key::Right)}, 3, 2, "\r\n"},
        {"Shift+Home on the second line", true, 8, {sh(key::Home)}, 5, 3, "two"},
        {"Shift+Ctrl+End",
         true,
         6,
         {specialKey(key::End, shift::Shift | shift::Ctrl)},
         6,
         9,
         "wo\r\nthree"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextBox& box = c.multi ? memo() : line();
        box.setText(c.multi ? three : hello);
        box.setFocus();
        // Set last, so that neither the new text nor taking the focus can move the caret before
        // the keys are sent.
        box.setSelStart(c.caret);
        for (const auto& k : c.keys) {
            tk.key(k);
        }
        EXPECT_EQ(box.selStart(), c.start);
        EXPECT_EQ(box.selLength(), c.length);
        EXPECT_EQ(box.selText(), c.selText);
    }
}

TEST_F(TextBoxTest, MousePressAndDragSetTheSelection) {
    struct Case {
        const char* name;
        // Says which box the row uses, and with it which of the two texts.
        bool multi;
        int pressRow, pressCol;
        std::vector<std::pair<int, int>> drags;
        int start, length;
        std::string selText;
    } cases[] = {
        {"press only puts the caret", false, 2, 8, {}, 6, 0, ""},
        {"drag to the right", false, 2, 8, {{2, 10}, {2, 13}}, 6, 5, "world"},
        {"drag back past the start", false, 2, 8, {{2, 12}, {2, 2}}, 0, 6, "Hello "},
        {"drag beyond the end of the text", false, 2, 4, {{2, 25}}, 2, 9, "llo world"},
        {"drag over lines", true, 5, 4, {{6, 4}, {7, 5}}, 1, 11, "ne\r\ntwo\r\nth"},
        {"drag up from the last line", true, 7, 8, {{5, 6}}, 3, 12, "\r\ntwo\r\nthree"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextBox& box = c.multi ? memo() : line();
        box.setText(c.multi ? "one\r\ntwo\r\nthree" : "Hello world");
        tk.mouse({MouseAction::Press, c.pressRow, c.pressCol});
        for (auto [row, col] : c.drags) {
            tk.mouse({MouseAction::Drag, row, col});
        }
        // The button is let go where the last drag ended, or at the press when there was none, so
        // the release itself moves nothing.
        tk.mouse({MouseAction::Release, c.drags.empty() ? c.pressRow : c.drags.back().first,
                  c.drags.empty() ? c.pressCol : c.drags.back().second});
        EXPECT_TRUE(box.hasFocus());
        EXPECT_EQ(box.selStart(), c.start);
        EXPECT_EQ(box.selLength(), c.length);
        EXPECT_EQ(box.selText(), c.selText);
    }
    // A drag after the release selects nothing more.
    tk.mouse({MouseAction::Drag, 5, 20});
    // 12 is the length left by the last row, the drag up from the end of "three" to the end of
    // "one".
    EXPECT_EQ(memo().selLength(), 12);
}

// Word wrap breaks the shown lines at the box's width (28 columns inside the border),
// at the last blank that fits, inside a word longer than the width; the text stays.
TEST_F(TextBoxTest, WordWrapBreaksAtBlanksAndInsideLongWords) {
    // `shown` lists the lines as they appear. In the first row "over" would end at column 30, past
    // 28, so the line ends after "jumps" and the blank at the break belongs to neither line. With
    // three blanks behind 26 letters, two still fit and only the third is lost to the break.
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> shown;
    } cases[] = {
        {"at the last blank that fits",
         "The quick brown fox jumps over the lazy dog",
         {"The quick brown fox jumps", "over the lazy dog"}},
        {"a word longer than the width",
         std::string(40, 'x'),
         {std::string(28, 'x'), std::string(12, 'x')}},
        {"a short word, then a long one",
         "short " + std::string(50, 'y'),
         {"short", std::string(28, 'y'), std::string(22, 'y')}},
        {"indented long word",
         "    " + std::string(30, 'z'),
         {"    " + std::string(24, 'z'), std::string(6, 'z')}},
        {"blanks past the width end no line",
         "end" + std::string(40, ' '),
         {"end" + std::string(40, ' ')}},
        {"a run of blanks at the break",
         std::string(26, 'a') + "   bbbbb",
         {std::string(26, 'a') + "  ", "bbbbb"}},
        {"a line break stays one",
         "one\r\n" + std::string(30, 'w') + "\r\n\r\nlast",
         {"one", std::string(28, 'w'), "ww", "", "last"}},
    };
    memo().setWordWrap(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        memo().setText(c.text);
        // Wrapping never puts line breaks into the text itself; it must read back exactly as it
        // was set.
        EXPECT_EQ(memo().text(), c.text);
        std::vector<std::string> shown;
        for (const auto& l : memo().lines()) {
            // The spans are offsets into text(), so the shown lines are cut straight from it.
            shown.push_back(memo().text().substr(l.start, l.length));
        }
        EXPECT_EQ(shown, c.shown);
    }
    // On the screen, and back to one line when the wrap is off.
    memo().setText("The quick brown fox jumps over the lazy dog");
    // cells() gives a fixed number of screen cells, so the expected text is padded: 25 characters
    // and three blanks make 28.
    EXPECT_EQ(cells(5, 3, 28), "The quick brown fox jumps   ");
    EXPECT_EQ(cells(6, 3, 28), "over the lazy dog           ");
    memo().setWordWrap(false);
    EXPECT_EQ(memo().lines().size(), 1u);
    // Unwrapped, the same row shows the text's first 28 characters, cut off in the middle of
    // "over".
    EXPECT_EQ(cells(5, 3, 28), "The quick brown fox jumps ov");
    EXPECT_EQ(cells(6, 3, 28), std::string(28, ' '));
}

// The keys walk the shown lines; a selection across a break is the text's own characters.
TEST_F(TextBoxTest, WrappedLinesSelectAsTheTextStands) {
    memo().setWordWrap(true);
    // The first paragraph wraps after "jumps": its second shown line starts at offset 26, behind
    // the blank at 25.
    memo().setText("The quick brown fox jumps over the lazy dog\r\nnext");
    memo().setFocus();
    auto sh = [](int code) { return specialKey(code, shift::Shift); };
    // From "fox" to the end of "over": over the break.
    memo().setSelStart(16);
    // From offset 16 Shift+Down keeps column 16 and lands at 42 on the second shown line;
    // Shift+End goes on to 43. The blank at the break is part of the selection, though it is not
    // shown.
    script().key(sh(key::Down)).key(sh(key::End));
    play();
    EXPECT_EQ(memo().selText(), "fox jumps over the lazy dog");
    memo().setSelStart(16);
    // Shift+End stops at 25. Together with the step below, four Shift+Right go on to 29, the first
    // of them over the blank.
    script().key(sh(key::End)).key(sh(key::Right)).key(sh(key::Right)).key(sh(key::Right));
    script().key(sh(key::Right));
    play();
    // End stops at the end of the shown line; Right goes on past the break's blank.
    EXPECT_EQ(memo().selText(), "fox jumps ove");
    // No horizontal scrolling while wrapped.
    script().key(key::End);
    play();
    EXPECT_EQ(memo().leftCol(), 0);
}

TEST_F(TextBoxTest, SetSelTextReplacesTheSelectionOrInsertsAtTheCaret) {
    int changes = 0;
    // Counts changes of the text. The moves of caret and selection in between must not count.
    line().on.change = [&](int) { ++changes; };
    line().setText("Hello world");
    line().setSelStart(6);
    line().setSelLength(5);
    line().setSelText("there");
    EXPECT_EQ(line().text(), "Hello there");
    // The caret ends up behind the inserted text, at 6 + 5, and nothing is selected any more.
    EXPECT_EQ(line().selStart(), 11);
    EXPECT_EQ(line().selLength(), 0);
    line().setSelStart(5);
    // With nothing selected, setSelText becomes an insertion at the caret.
    line().setSelText(",");
    EXPECT_EQ(line().text(), "Hello, there");
    // Start and length stay inside the text.
    line().setSelStart(8);
    line().setSelLength(100);
    EXPECT_EQ(line().selText(), "here");
    line().setSelStart(-4);
    EXPECT_EQ(line().selStart(), 0);
    // One setText and two setSelText calls make three.
    EXPECT_EQ(changes, 3);
}

TEST_F(TextBoxTest, MaxLengthLimitsTypingAndSetText) {
    line().setMaxLength(5);
    script().type("E", "Line", "abcdefg");
    play();
    EXPECT_EQ(line().text(), "abcde");
    // Five of the seven letters fit. The other two are refused with a bell each, and the two bells
    // stand directly after one another in the transcript.
    EXPECT_THAT(backend.transcriptText(), HasSubstr("bell\n  bell\n"));
    // Typing over a selection has room again.
    line().setSelStart(1);
    line().setSelLength(2);
    script().key(charKey('X'));
    play();
    // "bc" was selected in a full box. Replacing it needs one byte where two become free, so the
    // limit does not stop the key.
    EXPECT_EQ(line().text(), "aXde");
    line().setText("123456789");
    // A text set by the program is cut to the limit instead of being refused.
    EXPECT_EQ(line().text(), "12345");

    // Enter in a multi-line box needs room for both bytes of the line break.
    memo().setMaxLength(3);
    script().type("E", "Memo", "ab\r").key(key::Backspace).key(key::Enter);
    play();
    // With "ab" in the box one byte is left, too little for CR LF, so the first Enter is refused.
    // Backspace leaves "a", and 1 + 2 bytes just fit.
    EXPECT_EQ(memo().text(), "a\r\n");
}

// ---------------------------------------------------------------------------- list box

// A list with a border whose entries start at screen row 3, column 3, four rows high.
class ListTest : public UiTest {
public:
    ListTest() {
        define(window("L", {0, 0, 12, 40},
                      {control(Kind::ListBox, "List1", {1, 1, 6, 20}),
                       control(Kind::ComboBox, "Combo1", {8, 1, 1, 20})}));
        Form& l = form("L");
        // The handlers log the list's own index instead of a passed one, so they also show that
        // the selection has already changed when the event fires.
        l.on("List1").click = [this](int) { clicks.push_back(list().listIndex()); };
        l.on("List1").dblClick = [this](int) { dblClicks.push_back(list().listIndex()); };
        l.show();
    }
    ListBox& list() { return form("L").listBox("List1"); }
    ComboBox& combo() { return form("L").comboBox("Combo1"); }
    // Reads the entries through count() and item(), so a wrong count would show here as well.
    std::vector<std::string> entries() {
        std::vector<std::string> out;
        for (int i = 0; i < list().count(); ++i) {
            out.push_back(list().item(i));
        }
        return out;
    }
    std::vector<int> clicks, dblClicks;
};

TEST_F(ListTest, EntriesAreAddedRemovedReadAndReplaced) {
    list().addItem("b");
    list().addItem("d");
    list().addItem("a", 0);
    list().addItem("c", 2);
    list().addItem("e", list().count());
    // An index beyond the end appends, as an index equal to count() does. Reading, replacing,
    // removing and selecting are stricter and throw, as checked below.
    list().addItem("f", 99);
    EXPECT_THAT(entries(), ElementsAre("a", "b", "c", "d", "e", "f"));
    EXPECT_EQ(list().count(), 6);
    list().setItem(3, "D");
    list().removeItem(0);
    // After the first removal the entries are b, c, D, e, f, so index 4 is now "f".
    list().removeItem(4);
    EXPECT_THAT(entries(), ElementsAre("b", "c", "D", "e"));
    list().setItemData(1, "C.DAT");
    EXPECT_EQ(list().itemData(1), "C.DAT");
    EXPECT_EQ(list().itemData(0), "");
    // Four entries are left, so 4 is the first index past the end.
    EXPECT_THROW(list().item(4), UiError);
    EXPECT_THROW(list().item(-1), UiError);
    EXPECT_THROW(list().removeItem(4), UiError);
    EXPECT_THROW(list().setItem(9, "x"), UiError);
    EXPECT_THROW(list().setListIndex(4), UiError);
    list().clear();
    EXPECT_EQ(list().count(), 0);
    EXPECT_EQ(list().listIndex(), -1);
}

TEST_F(ListTest, SelectionFollowsItsEntryWhenOthersComeAndGo) {
    for (auto s : {"a", "b", "c", "d"}) {
        list().addItem(s);
    }
    // Traced: "c" is at 2. The insertion in front moves it to 3, the one at the end does nothing,
    // and removing "a" brings it back to 2. The index changes so that the selected entry does not.
    list().setListIndex(2);
    list().addItem("first", 0);
    EXPECT_EQ(list().listIndex(), 3);
    list().addItem("last");
    list().removeItem(1);
    EXPECT_EQ(list().listIndex(), 2);
    EXPECT_EQ(list().item(list().listIndex()), "c");
    // The selected entry removed: the one that takes its place is selected.
    list().removeItem(2);
    EXPECT_EQ(list().listIndex(), 2);
    EXPECT_EQ(list().item(list().listIndex()), "d");
}

// Besides the cursor keys, a letter jumps to the entry that begins with it: 'g' to Gamma, 'e' to
// Epsilon. A key that cannot move any further, Down on the last entry or Up on the first, leaves
// the index as it is and fires nothing.
TEST_F(ListTest, KeysMoveTheSelectionAndEachChangeFiresClick) {
    for (auto s : {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta"}) {
        list().addItem(s);
    }
    struct Case {
        KeyStroke stroke;
        int index;
    } keys[] = {
        {specialKey(key::Down), 1}, {specialKey(key::Down), 2}, {specialKey(key::End), 5},
        {specialKey(key::Down), 5}, {specialKey(key::Home), 0}, {specialKey(key::Up), 0},
        {charKey('g'), 2},          {charKey('e'), 4},          {specialKey(key::PageDown), 5},
    };
    list().setFocus();
    std::vector<int> expectClicks;
    for (const auto& k : keys) {
        // Compared before the key is sent: a click is expected only when the key will change the
        // index.
        if (k.index != list().listIndex()) {
            expectClicks.push_back(k.index);
        }
        tk.key(k.stroke);
        EXPECT_EQ(list().listIndex(), k.index);
    }
    EXPECT_EQ(clicks, expectClicks);
    // Spelled out as well, so the computed list cannot be wrong in the same way as the control.
    EXPECT_THAT(clicks, ElementsAre(1, 2, 5, 0, 2, 4, 5));
    // The selected entry stays in sight: six entries in four rows.
    EXPECT_EQ(list().topIndex(), 2);
}

TEST_F(ListTest, MouseSelectsAndDoubleClicks) {
    for (auto s : {"Alpha", "Beta", "Gamma"}) {
        list().addItem(s);
    }
    // Entries start at row 3, so row 5 is Gamma and row 4 is Beta. Row 6 is still inside the box
    // but holds no entry; pressing there keeps Beta selected and fires no click.
    script()
        .mouse(MouseAction::Press, 5, 6)
        .mouse(MouseAction::Release, 5, 6)
        .mouse(MouseAction::DoubleClick, 4, 6)
        .mouse(MouseAction::Press, 6, 6); // below the last entry
    play();
    EXPECT_EQ(list().listIndex(), 1);
    EXPECT_TRUE(list().hasFocus());
    // The double click first selects its entry, which fires a click for 1, and then fires the
    // double click.
    EXPECT_THAT(clicks, ElementsAre(2, 1));
    EXPECT_THAT(dblClicks, ElementsAre(1));

    // The script's own steps.
    clicks.clear();
    dblClicks.clear();
    // select() fires a click as a user's choice would. dblClick() works on the entry already
    // selected and adds no second click.
    script().select("L", "List1", 0).dblClick("L", "List1");
    play();
    EXPECT_THAT(clicks, ElementsAre(0));
    EXPECT_THAT(dblClicks, ElementsAre(0));
}

TEST_F(ListTest, ComboBoxTakesTypingAndPicking) {
    for (auto s : {"Alpha", "Beta", "Gamma"}) {
        combo().addItem(s);
    }
    // Picked by the program before anything was typed or drawn; the field is on screen
    // row 9 from column 2, the drop-down arrow at column 21.
    combo().setListIndex(1);
    EXPECT_EQ(combo().text(), "Beta");
    EXPECT_EQ(cells(9, 2, 6), "Beta  ");
    // Back to an empty field before the handlers are attached, so the events below come from the
    // script alone.
    combo().setListIndex(-1);
    combo().setText("");

    std::vector<std::string> events;
    combo().on.change = [&](int) { events.push_back("change " + combo().text()); };
    combo().on.click = [&](int) { events.push_back("click " + combo().text()); };

    script().type("L", "Combo1", "Be");
    play();
    EXPECT_EQ(combo().text(), "Be");
    // "Be" is the beginning of "Beta", but typing does not select an entry.
    EXPECT_EQ(combo().listIndex(), -1);
    EXPECT_THAT(events, ElementsAre("change B", "change Be"));

    events.clear();
    script().select("L", "Combo1", 2);
    play();
    EXPECT_EQ(combo().text(), "Gamma");
    EXPECT_EQ(combo().listIndex(), 2);
    // Picking changes the text first and reports the click second; both handlers already see the
    // new text.
    EXPECT_THAT(events, ElementsAre("change Gamma", "click Gamma"));
    EXPECT_EQ(cells(9, 2, 6), "Gamma ");

    // The mouse opens the list under the field and picks from it.
    script().mouse(MouseAction::Press, 9, 21).mouse(MouseAction::Release, 9, 21);
    play();
    EXPECT_TRUE(combo().droppedDown());
    // The open list has a border on row 10, so its entries start at row 11, column 3.
    EXPECT_EQ(cells(11, 3, 5), "Alpha");
    EXPECT_EQ(cells(12, 3, 5), "Beta ");
    // Row 12 is the second entry. The press alone picks it and closes the list; no release is
    // needed.
    script().mouse(MouseAction::Press, 12, 5);
    play();
    EXPECT_FALSE(combo().droppedDown());
    EXPECT_EQ(combo().text(), "Beta");
    EXPECT_EQ(combo().listIndex(), 1);
    EXPECT_EQ(cells(9, 2, 6), "Beta  ");

    // Closed, the arrows step through the entries; typing replaces the picked text.
    script().key(key::Down).key(key::Up).key(key::Up);
    play();
    EXPECT_EQ(combo().listIndex(), 0);
    EXPECT_EQ(combo().text(), "Alpha");
    script().key(charKey('Z'));
    play();
    // "Alpha" was picked, not typed, so it counts as selected and one letter replaces the whole of
    // it.
    EXPECT_EQ(combo().text(), "Z");

    // Tabbing into the field selects its text as it does in a one-line text box.
    combo().setText("All Callers");
    // The window has two controls: the first Tab goes to the list, the second comes back to the
    // field.
    script().key(specialKey(key::Tab)).key(specialKey(key::Tab)).key(charKey('S'));
    play();
    EXPECT_EQ(combo().text(), "S");
}

// ---------------------------------------------------------------------------- options, gauge,
// files

TEST_F(UiTest, OptionButtonsOfOneContainerChooseOneAtATime) {
    // Two frames with two options each. Options exclude one another within their own frame only,
    // so one from each frame can be chosen at the same time.
    define(window("O", {1, 1, 12, 50},
                  {control(Kind::Frame, "Frame1", {1, 1, 4, 20}, "Reply"),
                   control(Kind::Option, "Option1", {1, 1, 1, 15}, "&Public", -1, "Frame1"),
                   control(Kind::Option, "Option2", {2, 1, 1, 15}, "P&rivate", -1, "Frame1"),
                   control(Kind::Frame, "Frame2", {1, 22, 4, 20}, "Quote"),
                   control(Kind::Option, "Option3", {1, 1, 1, 15}, "&All", -1, "Frame2"),
                   control(Kind::Option, "Option4", {2, 1, 1, 15}, "&None", -1, "Frame2")}));
    Form& o = form("O");
    std::vector<std::string> clicks;
    for (std::string name : {"Option1", "Option2", "Option3", "Option4"}) {
        o.on(name).click = [&clicks, name](int) { clicks.push_back(name); };
    }
    // Choosing by program fires click too; these two calls are the first two entries of the list
    // checked at the end.
    o.option("Option1").setValue(true);
    o.option("Option3").setValue(true);
    o.show();
    // One digit per option in order, so "1010" means Option1 and Option3, the first in each frame.
    auto chosen = [&] {
        std::string s;
        for (std::string name : {"Option1", "Option2", "Option3", "Option4"}) {
            s += o.option(name).value() ? '1' : '0';
        }
        return s;
    };
    EXPECT_EQ(chosen(), "1010");
    struct Case {
        Steps steps;
        const char* chosen;
    } cases[] = {
        {[](Script& s) { s.click("O", "Option2"); }, "0110"},
        {[](Script& s) { s.click("O", "Option2"); }, "0110"},
        {[](Script& s) { s.key(altKey('n')); }, "0101"},
        {[](Script& s) { s.key(altKey('p')); }, "1001"},
        {[](Script& s) { s.focus("O", "Option1").key(key::Down); }, "0101"},
        {[](Script& s) { s.key(key::Space); }, "0101"},
    };
    // The rows build on each other: nothing is reset in between. Clicking Option2 a second time
    // and pressing Space on the chosen option leave the state alone and add nothing to `clicks`.
    for (const auto& c : cases) {
        c.steps(script());
        play();
        EXPECT_EQ(chosen(), c.chosen);
    }
    // Each click comes from an option becoming the chosen one.
    EXPECT_THAT(clicks,
                ElementsAre("Option1", "Option3", "Option2", "Option4", "Option1", "Option2"));
}

// A frame's access key takes the focus into the frame, to its chosen option or else its
// first control, and chooses nothing; a frame that is not shown has no key. The letter
// stands out in the caption.
TEST_F(UiTest, FrameAccessKeyMovesTheFocusIntoTheFrame) {
    define(window("F", {1, 1, 14, 60},
                  {control(Kind::Frame, "Frame1", {1, 30, 3, 20}, "&Private Message:"),
                   control(Kind::Frame, "Frame2", {5, 30, 3, 20}, "&Carbon:"),
                   control(Kind::Frame, "Frame3", {9, 30, 3, 20}, "&Routed:"),
                   control(Kind::TextBox, "Text1", {1, 1, 1, 20}),
                   control(Kind::Option, "Yes1", {0, 0, 1, 8}, "Yes", -1, "Frame1"),
                   control(Kind::Option, "No1", {0, 10, 1, 8}, "No", -1, "Frame1"),
                   control(Kind::Option, "Yes2", {0, 0, 1, 8}, "Yes", -1, "Frame2"),
                   control(Kind::Option, "No2", {0, 10, 1, 8}, "No", -1, "Frame2"),
                   control(Kind::Option, "Yes3", {0, 0, 1, 8}, "Yes", -1, "Frame3"),
                   control(Kind::Option, "No3", {0, 10, 1, 8}, "No", -1, "Frame3")}));
    Form& f = form("F");
    // Makes the second option the chosen one in Frame1, so the target of Alt+P differs from the
    // frame's first control.
    f.option("No1").setValue(true);
    f.control("Frame3").setVisible(false);
    f.show();
    f.textBox("Text1").setFocus();
    struct Case {
        KeyStroke stroke;
        const char* focus;
    } cases[] = {
        {altKey('p'), "No1"},
        {altKey('c'), "Yes2"},
        {altKey('r'), "Yes2"},
    };
    // Alt+P finds the chosen No1; Alt+C finds nothing chosen in Frame2 and takes its first
    // control. Frame3 is hidden, so Alt+R leaves the focus where Alt+C put it.
    for (const auto& c : cases) {
        script().key(c.stroke);
        play();
        EXPECT_EQ(f.activeControl(), &f.control(c.focus)) << c.focus;
    }
    // Moving the focus must not choose: Frame1 keeps its option and Frame2 still has none.
    EXPECT_TRUE(f.option("No1").value());
    EXPECT_FALSE(f.option("Yes1").value());
    EXPECT_FALSE(f.option("Yes2").value());
    EXPECT_FALSE(f.option("No2").value());
    EXPECT_EQ(f.textBox("Text1").text(), "");

    ui::ScreenBuffer b;
    tk.render(b);
    // The window's inside starts at screen row 2, column 2. A caption that fits stands
    // two cells into the frame's top line; one too long for that starts at the corner,
    // whole.
    EXPECT_EQ(cells(7, 32, 20), "┌─ Carbon: ────────┐");
    // With a blank on either side the caption takes 18 cells, exactly the room between the corners
    // of a frame 20 wide, so no line is drawn beside it.
    EXPECT_EQ(cells(3, 32, 20), "┌ Private Message: ┐");
    // The access letter P stands at column 34 and differs in colour from the "r" beside it, while
    // "r" and "i" are alike. In Frame2 the caption starts one cell later, so its letter is at 35.
    EXPECT_NE(b.at(3, 34).fore, b.at(3, 35).fore);
    EXPECT_EQ(b.at(3, 35).fore, b.at(3, 36).fore);
    EXPECT_NE(b.at(7, 35).fore, b.at(7, 36).fore);
}

// A label's access key moves the focus to the first control after it (in the layout)
// that can take the focus now, passing over labels, frames and dead controls and going
// round to the top; a label that is not shown has no key. Its letter stands out, and a
// caption given at run time keeps its "&".
TEST_F(UiTest, LabelAccessKeyMovesTheFocusToTheNextLiveControl) {
    // The order in this list decides where a label leads. LNode is followed by a frame, which is
    // passed over, and then by the combo box; behind LLast come only a hidden label and the
    // button.
    define(window("L", {1, 1, 14, 60},
                  {control(Kind::Label, "LName", {0, 1, 1, 10}, "&Name:"),
                   control(Kind::Label, "LPlain", {0, 20, 1, 10}, "Plain"),
                   control(Kind::TextBox, "Name", {1, 1, 1, 20}),
                   control(Kind::Label, "LNode", {3, 1, 1, 20}, "Circui&t Node:"),
                   control(Kind::Frame, "Frame1", {4, 30, 3, 20}, "Box"),
                   control(Kind::ComboBox, "Node", {4, 1, 1, 20}),
                   control(Kind::ListBox, "Copies", {6, 1, 3, 20}),
                   control(Kind::Label, "LLast", {10, 1, 1, 10}, "&Last:"),
                   control(Kind::Label, "LGone", {11, 1, 1, 10}, "&Gone:"),
                   control(Kind::Button, "Go", {12, 20, 1, 8}, "G&o")}));
    Form& f = form("L");
    f.control("LGone").setVisible(false);
    f.show();
    f.button("Go").setFocus();
    struct Case {
        const char* what;
        std::function<void()> before;
        KeyStroke stroke;
        const char* focus;
    } cases[] = {
        {"Alt+N to the text box after it", [] {}, altKey('n'), "Name"},
        {"Alt+T over the frame to the combo box", [] {}, altKey('t'), "Node"},
        {"Alt+T passes a disabled combo box", [&] { f.control("Node").setEnabled(false); },
         altKey('t'), "Copies"},
        {"Alt+L after the last input goes to the button", [] {}, altKey('l'), "Go"},
        {"Alt+G of a hidden label does nothing", [] {}, altKey('g'), "Go"},
        {"a plain letter on a button works as on a button", [] {}, charKey('n'), "Name"},
    };
    // `before` may change the window for good: the combo box disabled in the third row stays
    // disabled afterwards.
    for (const auto& c : cases) {
        c.before();
        script().key(c.stroke);
        play();
        EXPECT_EQ(f.activeControl(), &f.control(c.focus)) << c.what;
        // Back to the button, so the next row starts there. The last row depends on it, as a
        // letter without Alt is an access key only while no text field has the focus.
        f.button("Go").setFocus();
    }
    // The keys that led to the text box moved the focus and were not typed into it.
    EXPECT_EQ(f.textBox("Name").text(), "");

    // Going round: the last label's next live control is the first one of the window.
    f.button("Go").setEnabled(false);
    f.textBox("Name").setFocus();
    script().key(altKey('l'));
    play();
    EXPECT_EQ(f.activeControl(), &f.control("Name"));

    // The window's inside starts at screen row 2, column 2.
    ui::ScreenBuffer b;
    tk.render(b);
    EXPECT_EQ(cells(2, 3, 10), "Name:     ");
    // The "&" is not drawn and takes no cell. It stands before the "t", which therefore appears as
    // the seventh character, at column 9.
    EXPECT_EQ(cells(5, 3, 14), "Circuit Node: ");
    EXPECT_NE(b.at(2, 3).fore, b.at(2, 4).fore);
    EXPECT_EQ(b.at(2, 4).fore, b.at(2, 5).fore);
    // This letter is in the middle of a word, so it is compared with its neighbours on both sides.
    EXPECT_NE(b.at(5, 9).fore, b.at(5, 10).fore);
    EXPECT_NE(b.at(5, 9).fore, b.at(5, 8).fore);
    EXPECT_EQ(b.at(2, 22).fore, b.at(2, 23).fore);

    f.label("LPlain").setCaption("Q&A");
    EXPECT_EQ(cells(2, 22, 3), "Q&A");
    // No access key is reported as 0, although the new caption contains an "&".
    EXPECT_EQ(f.label("LPlain").accessKey(), 0);
}

// A focused combo box shows the terminal's cursor at its field's caret, in a frame or
// not, and tabbing into one that was never drawn (its frame hidden till now) keeps its
// text in view.
TEST_F(UiTest, FocusedComboBoxShowsTheCursorAtItsCaretWithItsTextInView) {
    define(window("C", {1, 1, 12, 60},
                  {control(Kind::Frame, "Frame1", {4, 1, 5, 40}, "Copies"),
                   control(Kind::TextBox, "Text1", {0, 1, 1, 20}),
                   control(Kind::ComboBox, "Conf", {2, 1, 1, 20}),
                   control(Kind::ComboBox, "Name", {1, 1, 1, 20}, "", -1, "Frame1")}));
    Form& f = form("C");
    f.comboBox("Conf").setText("General");
    f.comboBox("Name").setText("John Doe");
    // Hidden before the first show(), so the combo box inside has a text but has never been drawn
    // when the focus reaches it.
    f.frame("Frame1").setVisible(false);
    f.show();
    // Draws into a fresh buffer at every call, so the cursor position belongs to the current
    // focus.
    auto cursorAt = [&] {
        ui::ScreenBuffer b;
        tk.render(b);
        return std::pair{b.cursorRow, b.cursorCol};
    };
    // The window's inside starts at screen row 2, column 2; the frame's inside at row 7,
    // column 4, so its combo box stands at row 8, column 5.
    f.textBox("Text1").setFocus();
    script().key(key::Tab);
    play();
    EXPECT_EQ(f.activeControl(), &f.control("Conf"));
    // The field starts at row 4, column 3, and the caret stands behind the seven letters of
    // "General": 3 + 7 = 10.
    EXPECT_EQ(cursorAt(), (std::pair{4, 10}));
    f.frame("Frame1").setVisible(true);
    script().key(key::Tab);
    play();
    // ASSERT, as the text and cursor checks below make sense only if this box has the focus.
    ASSERT_EQ(f.activeControl(), &f.control("Name"));
    EXPECT_EQ(cells(8, 5, 9), "John Doe ");
    // Column 5 plus the eight characters of "John Doe" gives 13.
    EXPECT_EQ(cursorAt(), (std::pair{8, 13}));
}

TEST_F(UiTest, GaugeDrawsItsValueWithinMinimumAndMaximum) {
    // The gauge is ten cells wide, so a filled cell stands for a tenth of the range. The range
    // counts from its minimum: 12 in 10..20 is two tenths and fills two cells.
    define(window("G", {0, 0, 5, 40}, {control(Kind::Gauge, "Gauge1", {1, 1, 1, 10})}));
    Gauge& g = form("G").gauge("Gauge1");
    form("G").show();
    // A value beyond the range is kept (the tag lines can count past their maximum) and
    // drawn as a full or an empty bar.
    struct Case {
        int min, max, value;
        const char* bar; // screen row 2 from column 2
    } cases[] = {
        {0, 100, 0, "░░░░░░░░░░"},  {0, 100, 50, "█████░░░░░"},  {0, 100, 100, "██████████"},
        {10, 20, 12, "██░░░░░░░░"}, {0, 100, 101, "██████████"}, {0, 100, -1, "░░░░░░░░░░"},
        {10, 20, 9, "░░░░░░░░░░"},  {10, 20, 21, "██████████"},  {1, 10, 10, "██████████"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + " value " +
                     std::to_string(c.value));
        g.setMin(c.min);
        g.setMax(c.max);
        g.setValue(c.value);
        // The value must come back as given even when it lies outside the range; only the drawn
        // bar is held to it.
        EXPECT_EQ(g.value(), c.value);
        EXPECT_EQ(cells(2, 2, 10), c.bar);
        EXPECT_EQ(g.min(), c.min);
        EXPECT_EQ(g.max(), c.max);
    }
}

TEST_F(UiTest, FileListBoxListsWhatTheFileListerFinds) {
    std::vector<std::string> asked;
    // Notes every request as directory and pattern with a bar between, so the test sees when the
    // box asks and with what.
    tk.setFileLister([&](const std::string& dir, const std::string& patterns) {
        asked.push_back(dir + "|" + patterns);
        if (patterns == "*.TXT") {
            return std::vector<std::string>{"NEWS.TXT"};
        }
        return std::vector<std::string>{"BLT-0", "BLT-1", "WELCOME"};
    });
    define(window("F", {0, 0, 10, 40}, {control(Kind::FileList, "Files", {1, 1, 6, 20})}));
    FileListBox& files = form("F").fileList("Files");
    EXPECT_EQ(files.pattern(), "*.*");
    files.setPattern("BLT*.* ; WELCOM*.*");
    EXPECT_TRUE(asked.empty()); // no directory yet
    files.setPath("/home/user/work/");
    // The directory and the whole pattern string, with its semicolon and blanks, arrive unchanged:
    // splitting the patterns is left to the lister.
    EXPECT_THAT(asked, ElementsAre("/home/user/work/|BLT*.* ; WELCOM*.*"));
    ASSERT_EQ(files.count(), 3);
    EXPECT_EQ(files.item(2), "WELCOME");
    // A fresh listing has nothing selected, and without a selection the file name is empty.
    EXPECT_EQ(files.fileName(), "");
    files.setListIndex(2);
    EXPECT_EQ(files.fileName(), "WELCOME");

    files.setPattern("*.TXT");
    // A new pattern makes the box ask again at once, now that it has a directory.
    EXPECT_EQ(asked.back(), "/home/user/work/|*.TXT");
    EXPECT_EQ(files.count(), 1);
    // The old selection, index 2, has no meaning in the new list, so it is dropped instead of
    // moved.
    EXPECT_EQ(files.listIndex(), -1);
    EXPECT_EQ(files.fileName(), "");

    // Without a file lister nothing is listed.
    tk.setFileLister({});
    files.reload();
    EXPECT_EQ(files.count(), 0);
}

} // namespace
