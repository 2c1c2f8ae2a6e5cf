// The message box and the input box: the script's answers, and the toolkit's own boxes
// worked by the script like any other window.
#include "harness.h"

#include "common/screen.h"
#include "ui/dialogs.h"

#include <gmock/gmock.h>

#include <sstream>

namespace {

using namespace ui;
using namespace uitest;
using headless::Script;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using DialogTest = Harness<DialogBackend>;

// The index of a returned row is its screen row, because empty rows are kept. A line break at the
// very end of the text adds no extra empty row, since getline stops there.
std::vector<std::string> screenLines(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string row; std::getline(in, row);) {
        rows.push_back(row);
    }
    return rows;
}

// captions and answers run in parallel: entry i belongs to element i of the box's "Button" control
// array, so both must stand in the order the box shows its buttons.
struct ButtonSet {
    int set;
    std::vector<std::string> captions;
    std::vector<int> answers;
    int escape; // 0: Esc does nothing
};
// Together the sets must yield the answers 1 to 7, because the first test below checks that range.
// AbortRetryIgnore and YesNo have no Cancel button and so escape 0, while OkOnly has none either
// but lets Esc answer Ok.
const ButtonSet kButtonSets[] = {
    {msgbox::OkOnly, {"OK"}, {msgbox::Ok}, msgbox::Ok},
    {msgbox::OkCancel, {"OK", "Cancel"}, {msgbox::Ok, msgbox::Cancel}, msgbox::Cancel},
    {msgbox::AbortRetryIgnore,
     {"Abort", "Retry", "Ignore"},
     {msgbox::Abort, msgbox::Retry, msgbox::Ignore},
     0},
    {msgbox::YesNoCancel,
     {"Yes", "No", "Cancel"},
     {msgbox::Yes, msgbox::No, msgbox::Cancel},
     msgbox::Cancel},
    {msgbox::YesNo, {"Yes", "No"}, {msgbox::Yes, msgbox::No}, 0},
    {msgbox::RetryCancel, {"Retry", "Cancel"}, {msgbox::Retry, msgbox::Cancel}, msgbox::Cancel},
};

// messageBox does not return before the box is answered, so the steps are queued first and run
// inside the call. The captions are read in the first step because the click after it closes the
// box.
TEST_F(DialogTest, EachButtonOfEachSetGivesItsAnswer) {
    std::vector<int> answersSeen;
    for (const auto& s : kButtonSets) {
        for (size_t i = 0; i < s.answers.size(); ++i) {
            SCOPED_TRACE("set " + std::to_string(s.set) + " button " + std::to_string(i));
            std::vector<std::string> shown;
            script()
                .call([&] {
                    for (Control* c : tk.activeForm()->controlArray("Button")) {
                        shown.push_back(captionText(static_cast<Button*>(c)->caption()));
                    }
                })
                .click("MsgBox", "Button", static_cast<int>(i));
            int answer = tk.messageBox("Go on?", s.set, "Question");
            EXPECT_EQ(answer, s.answers[i]);
            EXPECT_EQ(shown, s.captions);
            EXPECT_TRUE(backend.scriptDone());
            // The box must leave nothing shown, or the next round would start with a window still
            // on screen.
            EXPECT_TRUE(tk.shownForms().empty());
            answersSeen.push_back(answer);
        }
    }
    // The six sets give 13 answers with repeats, such as Cancel from three of them. unique drops
    // adjacent repeats only, so the sort has to come first; what is left is 1 to 7.
    std::sort(answersSeen.begin(), answersSeen.end());
    answersSeen.erase(std::unique(answersSeen.begin(), answersSeen.end()), answersSeen.end());
    EXPECT_THAT(answersSeen, ElementsAre(1, 2, 3, 4, 5, 6, 7));
}

TEST_F(DialogTest, EscGivesCancelOrOkAndNothingWhereTheSetHasNoWayOut) {
    for (const auto& s : kButtonSets) {
        SCOPED_TRACE("set " + std::to_string(s.set));
        EXPECT_EQ(messageBoxEscapeAnswer(s.set), s.escape);
        // Esc, and a click for the box that stays open.
        script().key(key::Escape).click("MsgBox", "Button", 0);
        // With YesNoCancel, Esc closes the box and the click stays in the queue. With YesNo, Esc
        // is used up without effect and the click on button 0 answers Yes.
        int answer = tk.messageBox("Go on?", s.set, "Question");
        if (s.escape) {
            EXPECT_EQ(answer, s.escape);
            EXPECT_FALSE(backend.scriptDone());
            // The unused click must go, or it would press the first button of the next set's box
            // before that box gets its Esc.
            script().steps().clear();
        } else {
            EXPECT_EQ(answer, s.answers[0]);
            EXPECT_TRUE(backend.scriptDone());
        }
    }
}

// A letter works with Alt, as in Alt+N for No, and also alone, as in C for Cancel. Enter on a
// fresh OkCancel box presses OK, its first button. An answer of 0 marks the case whose key just
// moves the focus, from Yes to No.
TEST_F(DialogTest, KeysPressTheButtonsOfTheBox) {
    struct Case {
        int set;
        KeyStroke stroke;
        int answer;
    } cases[] = {
        {msgbox::YesNo, altKey('n'), msgbox::No},
        {msgbox::YesNoCancel, charKey('c'), msgbox::Cancel},
        {msgbox::RetryCancel, charKey('r'), msgbox::Retry},
        {msgbox::AbortRetryIgnore, charKey('i'), msgbox::Ignore},
        {msgbox::OkCancel, specialKey(key::Enter), msgbox::Ok},
        {msgbox::YesNo, specialKey(key::Right), 0}, // then Enter on No
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        script().key(c.stroke);
        if (!c.answer) {
            script().key(specialKey(key::Enter));
        }
        // The 0 case expects No: Right moves to that button and the extra Enter presses it. A
        // further case with 0 would need to end on No as well.
        EXPECT_EQ(tk.messageBox("Go on?", c.set, "Question"), c.answer ? c.answer : msgbox::No);
        EXPECT_TRUE(backend.scriptDone());
    }
}

// A pair \r\n counts as one break, while \r\r counts as two and leaves an empty line between. A
// break at the end adds no line, yet an empty text still gives one empty line, so the result is
// never without lines in these cases.
TEST(MessageBoxLines, ACarriageReturnStartsANewLine) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"One line", {"One line"}},
        {"First\rSecond", {"First", "Second"}},
        {"First\r\nSecond", {"First", "Second"}},
        {"First\nSecond", {"First", "Second"}},
        {"First\r\rThird", {"First", "", "Third"}},
        {"Ends with a break\r", {"Ends with a break"}},
        {"", {""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageBoxLines(c.text), c.lines) << c.text;
    }
}

TEST_F(DialogTest, MessageBoxShowsEachLineOfItsTextAndItsTitle) {
    std::vector<std::string> rows;
    // The screen has to be copied while the box is up; after messageBox returns, its text is gone
    // from the screen.
    script().call([&] { rows = screenLines(tk.screenText()); }).click("MsgBox", "Button", 0);
    tk.messageBox("File not found\rin the work directory", msgbox::OkOnly, "Error 53");

    int first = -1;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].find("File not found") != std::string::npos) {
            first = static_cast<int>(r);
        }
    }
    // These two checks stop the test before first - 2 or first + 1 could index outside rows, which
    // also covers the text not being found, when first is still -1.
    ASSERT_GE(first, 2);
    ASSERT_LT(first + 1, static_cast<int>(rows.size()));
    // Equal offsets mean that both lines start at the same place. They also prove that the second
    // line is there, since the offset in the first row is known not to be npos.
    EXPECT_EQ(rows[first + 1].find("in the work directory"), rows[first].find("File not found"));
    // The title stands in the top border, two rows above the first line of text, with a blank on
    // either side of it.
    EXPECT_THAT(rows[first - 2], HasSubstr("═ Error 53 ═"));
    // The carriage return is no character on screen.
    EXPECT_THAT(rows[first], ::testing::Not(HasSubstr("♪")));
    EXPECT_THAT(rows[first + 2], ::testing::Not(HasSubstr("in the work directory")));
}

TEST_F(DialogTest, MessageBoxWithoutTitleShowsNoneInItsBorder) {
    std::vector<std::string> rows;
    script().call([&] { rows = screenLines(tk.screenText()); }).click("MsgBox", "Button", 1);
    EXPECT_EQ(tk.messageBox("Delete it?", msgbox::YesNo, ""), msgbox::No);
    // The first row from the top with a double corner is the box's top border, as no other window
    // is shown.
    std::string top;
    for (const auto& row : rows) {
        if (row.find("╔") != std::string::npos) {
            top = row;
            break;
        }
    }
    ASSERT_FALSE(top.empty());
    size_t from = top.find("╔");
    size_t to = top.find("╗");
    ASSERT_NE(to, std::string::npos);
    // find counts bytes, and each of these border characters takes three in UTF-8. Hence the 3
    // that skips the corner here and the steps of 3 in the loop.
    std::string border = top.substr(from + 3, to - from - 3);
    // An empty border would let the loop below pass without checking anything.
    ASSERT_FALSE(border.empty());
    for (size_t i = 0; i < border.size(); i += 3) {
        EXPECT_EQ(border.substr(i, 3), "═") << top;
    }
}

// ---------------------------------------------------------------------------- input box

TEST_F(UiTest, ScriptAnswersTheInputBoxAndTheTranscriptRecordsIt) {
    // The plain back end takes the answer from the script, so no box is shown. The recorded line
    // gives title, prompt and default in that order, although inputBox takes the prompt first. An
    // empty answer comes back empty and is not replaced by the default "Sysop".
    struct Case {
        std::string typed;
        const char* line;
    } cases[] = {
        {"Fred", "inputbox Name|Your name?|Sysop -> \"Fred\""},
        {"", "inputbox Name|Your name?|Sysop -> \"\""},
    };
    for (const auto& c : cases) {
        script().input(c.typed);
        EXPECT_EQ(tk.inputBox("Your name?", "Name", "Sysop"), c.typed);
        EXPECT_EQ(backend.transcript().back(), c.line);
    }
    // The script's message box answers are recorded with the box.
    script().answer(msgbox::Retry);
    EXPECT_EQ(tk.messageBox("Disk full", msgbox::RetryCancel, "Error"), msgbox::Retry);
    // The 5 is the button set and the 4 after the arrow is the answer Retry. dialogs() keeps the
    // same entry without the answer.
    EXPECT_EQ(backend.transcript().back(), "msgbox Error|Disk full|5 -> 4");
    EXPECT_EQ(backend.dialogs().back(), "Error|Disk full|5");
    // An input box met by a message box answer fails the test.
    script().answer(msgbox::Ok);
    EXPECT_THROW(tk.inputBox("Your name?", "Name"), headless::ScriptError);
}

// Typing replaces the default "Fred", but after End it adds to it, so "dy" makes "Freddy". Cancel,
// Esc and Alt+C return an empty string whatever was typed before.
TEST_F(DialogTest, InputBoxReturnsTheTypedTextAndNothingWhenCancelled) {
    struct Case {
        const char* name;
        std::function<void(Script&)> steps;
        std::string result;
    } cases[] = {
        {"type and Enter",
         [](Script& s) { s.type("InputBox", "Answer", "Barney").key(key::Enter); }, "Barney"},
        {"type and OK",
         [](Script& s) { s.type("InputBox", "Answer", "Barney").click("InputBox", "OK"); },
         "Barney"},
        {"OK keeps the default", [](Script& s) { s.click("InputBox", "OK"); }, "Fred"},
        {"End and type appends",
         [](Script& s) { s.key(key::End).type("InputBox", "Answer", "dy").key(key::Enter); },
         "Freddy"},
        {"Cancel",
         [](Script& s) { s.type("InputBox", "Answer", "Barney").click("InputBox", "Cancel"); }, ""},
        {"Esc", [](Script& s) { s.type("InputBox", "Answer", "Barney").key(key::Escape); }, ""},
        {"Alt+C", [](Script& s) { s.key(altKey('c')); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string screen;
        // This step is queued ahead of the case's own steps, so the picture shows the box as it
        // opens, with the default still in the field.
        script().call([&] { screen = tk.screenText(); });
        c.steps(script());
        EXPECT_EQ(tk.inputBox("Your name?", "Name", "Fred"), c.result);
        EXPECT_TRUE(backend.scriptDone());
        EXPECT_TRUE(tk.shownForms().empty());
        EXPECT_THAT(screen, HasSubstr(" Name "));
        EXPECT_THAT(screen, HasSubstr("Your name?"));
        EXPECT_THAT(screen, HasSubstr("Fred"));
    }
}

} // namespace
