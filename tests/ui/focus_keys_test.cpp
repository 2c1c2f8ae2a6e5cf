// Where the focus goes when windows open and close, which keys press buttons, the
// Yes/No frames that change with one key, and the key line and key list of a window.
#include "harness.h"

#include <gmock/gmock.h>

namespace {

using namespace ui;
using namespace uitest;
using headless::Script;
using testing::ElementsAre;

// A window with a main list of 30 entries (10 shown), a text box, a combo box and two
// buttons, and its keys.
FormLayout homeWindow() {
    FormLayout l = window("Home", {0, 0, 20, 60},
                          {control(Kind::ListBox, "LIST", {0, 0, 12, 40}),
                           control(Kind::TextBox, "Text1", {13, 0, 1, 20}),
                           control(Kind::ComboBox, "Combo1", {14, 0, 1, 20}),
                           control(Kind::Button, "Open", {15, 0, 3, 12}, "&Open"),
                           control(Kind::Button, "Quit", {15, 14, 3, 12}, "&Quit")},
                          "Home");
    l.mainControl = "LIST";
    l.keys.keys = {HelpKeys, {"Enter", "Read", true, "", "Read the entry"}, {"U", "Up", false}};
    return l;
}

class FocusTest : public UiTest {
protected:
    void SetUp() override {
        define(homeWindow(), [](Form& f) {
            auto& list = f.listBox("LIST");
            for (int i = 0; i < 30; ++i) {
                list.addItem("Entry " + std::to_string(i));
            }
        });
        define(window("Child", {2, 2, 8, 30},
                      {control(Kind::Button, "Close", {1, 1, 3, 12}, "&Close")}));
        form("Child").on("Close").click = [this](int) { form("Child").hide(); };
        form("Home").on("Open").click = [this](int) {
            opened.push_back("Open");
            form("Child").showModal();
        };
        form("Home").on("Quit").click = [this](int) { opened.push_back("Quit"); };
    }
    Control* focused() { return form("Home").activeControl(); }
    std::vector<std::string> opened;
};

// The window opens on its main list; after a window or a dialog above it closes, the
// focus is back on the list, whatever had it before, and the selection is in view.
TEST_F(FocusTest, TheMainListGetsTheFocusBackWhenAWindowOrDialogAboveCloses) {
    Form& home = form("Home");
    home.focus(&home.button("Quit"));
    home.show();
    EXPECT_EQ(focused(), &home.control("LIST"));

    auto& list = home.listBox("LIST");
    struct Case {
        const char* what;
        std::function<void(Script&)> steps;
    } cases[] = {
        {"a modal window opened from a button",
         [](Script& s) { s.click("Home", "Open").click("Child", "Close"); }},
        {"a message box answered by the script",
         [this](Script& s) {
             s.focus("Home", "Quit")
                 .call([this] { tk.messageBox("Hello", msgbox::OkOnly, "T"); })
                 .answer(msgbox::Ok);
         }},
    };
    for (const auto& c : cases) {
        list.setListIndex(25);
        list.setTopIndex(0);
        c.steps(script());
        play();
        EXPECT_EQ(focused(), &list) << c.what;
        EXPECT_LE(list.topIndex(), 25) << c.what;
        EXPECT_GT(list.topIndex() + 12, 25) << c.what << ": the selection is in view";
    }
}

// A window without a main list keeps its focus where it was.
TEST_F(FocusTest, AWindowWithoutAMainListKeepsItsFocus) {
    FormLayout l = homeWindow();
    l.name = "Plain";
    l.mainControl.clear();
    define(l);
    Form& plain = form("Plain");
    plain.show();
    plain.focus(&plain.textBox("Text1"));
    script().answer(msgbox::Ok);
    tk.messageBox("Hello", msgbox::OkOnly, "T");
    EXPECT_EQ(plain.activeControl(), &plain.control("Text1"));
}

// Plain letters press a button only while a button has the focus; Alt and the letter
// press it from anywhere.
TEST_F(FocusTest, PlainLettersPressButtonsOnlyFromAButton) {
    form("Home").show();
    struct Case {
        const char* focus;
        KeyStroke stroke;
        std::vector<std::string> pressed;
    } cases[] = {
        {"LIST", charKey('q'), {}},       {"Text1", charKey('q'), {}},
        {"Combo1", charKey('q'), {}},     {"LIST", altKey('q'), {"Quit"}},
        {"Text1", altKey('q'), {"Quit"}}, {"Open", charKey('q'), {"Quit"}},
    };
    for (const auto& c : cases) {
        opened.clear();
        script().focus("Home", c.focus).key(c.stroke);
        play();
        EXPECT_EQ(opened, c.pressed) << c.focus << " " << c.stroke.code << "/" << c.stroke.shift;
    }
}

// F1 and Alt+H show the window's key list, made from its table; the key line on its
// bottom border shows the keys marked for it.
TEST_F(FocusTest, F1AndAltHListTheKeysAndTheBorderShowsTheKeyLine) {
    Form& home = form("Home");
    home.show();
    for (KeyStroke k : {specialKey(key::F1), altKey('h')}) {
        script().focus("Home", "Text1").key(k).answer(msgbox::Ok);
        play();
    }
    EXPECT_THAT(backend.dialogs(),
                ElementsAre("Keys: Home|F1, Alt+H  This list of the keys\\rEnter      Read the "
                            "entry\\rU          Up|0",
                            "Keys: Home|F1, Alt+H  This list of the keys\\rEnter      Read the "
                            "entry\\rU          Up|0"));
    EXPECT_EQ(keyLineOf(home), "F1 Keys  Enter Read");
    EXPECT_EQ(cells(19, 0, 26), "\u255a\u2550 F1 Keys  Enter Read \u2550\u2550\u2550");
    // A window without keys has no list: F1 asks nothing (the script has no answer).
    define(window("Bare", {0, 0, 5, 20}, {control(Kind::TextBox, "Text1", {0, 0, 1, 10})}));
    form("Bare").show();
    script().key(key::F1).key(altKey('h'));
    play();
    EXPECT_EQ(backend.dialogs().size(), 2u);
}

// The real message box: closed by the user, it leaves the focus on the list below.
class ShownDialogFocusTest : public Harness<DialogBackend> {};

TEST_F(ShownDialogFocusTest, AShownMessageBoxGivesTheFocusBackToTheMainList) {
    define(homeWindow());
    Form& home = form("Home");
    home.show();
    script().focus("Home", "Quit").call([this] { tk.messageBox("Hello", msgbox::OkOnly, "T"); });
    script().key(key::Enter);
    play();
    EXPECT_EQ(home.activeControl(), &home.control("LIST"));
}

// The key line is cut at the right border, which stays.
TEST_F(FocusTest, AKeyLineTooLongForTheBorderIsCut) {
    FormLayout l = window("Narrow", {0, 0, 5, 20}, {}, "");
    l.keys.keys = {HelpKeys, {"Enter", "Read the selected entry"}};
    define(l);
    form("Narrow").show();
    EXPECT_EQ(cells(4, 0, 20), "\u255a\u2550 F1 Keys  Enter R\u255d");
}

// A Yes/No frame that flips: its access key and Space choose the other option; a frame
// that does not flip only takes the focus in.
TEST_F(UiTest, AYesNoFrameChangesWithOneKey) {
    define(window("R", {1, 1, 14, 60},
                  {control(Kind::Frame, "Frame1", {1, 30, 3, 20}, "&Private:"),
                   control(Kind::Frame, "Frame2", {5, 30, 3, 20}, "&Carbon:"),
                   control(Kind::TextBox, "Text1", {1, 1, 1, 20}),
                   control(Kind::Option, "Yes1", {0, 0, 1, 8}, "Yes", -1, "Frame1"),
                   control(Kind::Option, "No1", {0, 10, 1, 8}, "No", -1, "Frame1"),
                   control(Kind::Option, "Yes2", {0, 0, 1, 8}, "Yes", -1, "Frame2"),
                   control(Kind::Option, "No2", {0, 10, 1, 8}, "No", -1, "Frame2")}));
    Form& f = form("R");
    f.frame("Frame1").setFlips(true);
    f.option("No1").setValue(true);
    f.option("No2").setValue(true);
    f.show();
    f.textBox("Text1").setFocus();
    auto chosen = [&] {
        std::string s;
        for (const char* name : {"Yes1", "No1", "Yes2", "No2"}) {
            s += f.option(name).value() ? '1' : '0';
        }
        return s;
    };
    struct Case {
        std::function<void(Script&)> steps;
        const char* chosen;
        const char* focus;
    } cases[] = {
        {[](Script& s) { s.key(altKey('p')); }, "1001", "Yes1"},
        {[](Script& s) { s.key(altKey('p')); }, "0101", "No1"},
        {[](Script& s) { s.key(key::Space); }, "1001", "Yes1"},
        {[](Script& s) { s.key(key::Space); }, "0101", "No1"},
        {[](Script& s) { s.key(altKey('c')); }, "0101", "No2"},
        {[](Script& s) { s.key(key::Space); }, "0101", "No2"},
    };
    for (const auto& c : cases) {
        c.steps(script());
        play();
        EXPECT_EQ(chosen(), c.chosen) << c.chosen;
        EXPECT_EQ(f.activeControl(), &f.control(c.focus)) << c.chosen;
    }
}

} // namespace
