// The window layer on the real terminal: nested modal windows, the message box,
// windows off and on around an outside program, and selection by keys and mouse.
#include "tmux_session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

namespace {

using e2e::TmuxSession;
using namespace std::chrono_literals;

TEST(WindowLayer, ModalWindowsNestThreeDeepWithAMessageBoxInside) {
    TmuxSession s({UI_PROBE_PATH});
    ASSERT_TRUE(s.waitFor("In level 1")) << e2e::dump(s);
    s.keys("M-d");
    ASSERT_TRUE(s.waitFor("In level 2")) << e2e::dump(s);
    s.keys("M-d");
    ASSERT_TRUE(s.waitFor("In level 3")) << e2e::dump(s);
    s.keys("M-a");
    ASSERT_TRUE(s.waitFor("Innermost question")) << e2e::dump(s);
    // The carriage return in the text starts a new line.
    {
        std::string screen = s.screen();
        auto first = screen.find("Innermost question");
        auto lineEnd = screen.find('\n', first);
        auto second = screen.find("Second line");
        ASSERT_NE(second, std::string::npos) << e2e::dump(s);
        EXPECT_GT(second, lineEnd);
        EXPECT_LT(second, screen.find('\n', lineEnd + 1)) << e2e::dump(s);
    }
    s.keys("n");
    ASSERT_TRUE(s.waitFor("Answer 7")) << e2e::dump(s);
    EXPECT_EQ(s.screen().find("Innermost question"), std::string::npos);
    // Each level's procedure goes on only once the window it showed is hidden.
    EXPECT_EQ(s.screen().find("Back in level 2"), std::string::npos);
    s.keys("Escape");
    ASSERT_TRUE(s.waitFor("Back in level 2")) << e2e::dump(s);
    EXPECT_EQ(s.screen().find("Level 3"), std::string::npos) << e2e::dump(s);
    s.keys("Escape");
    ASSERT_TRUE(s.waitFor("Back in level 1")) << e2e::dump(s);
    s.keys("Escape");
    EXPECT_EQ(s.waitForExit(), 0) << e2e::dump(s);
}

TEST(WindowLayer, WindowsComeBackExactlyAfterAnOutsideProgram) {
    TmuxSession s({UI_PROBE_PATH});
    ASSERT_TRUE(s.waitFor("In level 1")) << e2e::dump(s);
    s.keys("M-d");
    ASSERT_TRUE(s.waitFor("In level 2")) << e2e::dump(s);
    std::string before = s.screen();
    s.keys("M-r");
    ASSERT_TRUE(s.waitFor("CHILD PROGRAM LINE")) << e2e::dump(s);
    // The child has the plain terminal: no window is on the screen, and the screen is the
    // program's own, so that nothing the child writes stays on the user's.
    EXPECT_EQ(s.screen().find("Level 1"), std::string::npos) << e2e::dump(s);
    EXPECT_EQ(s.display("#{alternate_on}"), "1");
    s.keys("x");
    ASSERT_TRUE(s.waitFor("Ran the child")) << e2e::dump(s);
    std::string after = s.screen();
    // Everything but the state line is as it was.
    auto pos = after.find("Ran the child");
    after.replace(pos, std::string("Ran the child").size(), "In level 2   ");
    EXPECT_EQ(after, before);
    // And the windows still take keys.
    s.keys("Escape");
    EXPECT_TRUE(s.waitFor("Back in level 1")) << e2e::dump(s);
}

TEST(WindowLayer, SelectionByShiftArrowsAndByMouse) {
    TmuxSession s({UI_PROBE_PATH});
    ASSERT_TRUE(s.waitFor("In level 1")) << e2e::dump(s);
    // The text box "Hello probe world" is the first control that takes the focus.
    s.keys("Home S-Right S-Right S-Right S-Right S-Right");
    s.keys("M-s");
    EXPECT_TRUE(s.waitFor("sel 0 5 [Hello]")) << e2e::dump(s);
    // Its text starts at row 4, column 5 of the screen: drag over "probe".
    s.drag(4, 11, 4, 16);
    s.keys("M-s");
    EXPECT_TRUE(s.waitFor("sel 6 5 [probe]")) << e2e::dump(s);
    s.keys("S-End");
    s.keys("M-s");
    EXPECT_TRUE(s.waitFor("sel 6 11 [probe world]")) << e2e::dump(s);
}

} // namespace

namespace {

TEST(WindowLayer, TypedUtf8StaysUnicodeInTheFieldAndIsCp437ToTheProgram) {
    e2e::TmuxSession s({UI_PROBE_PATH});
    ASSERT_TRUE(s.waitFor("In level 1")) << e2e::dump(s);
    // The field shows all three; as CP437 text the euro sign, which CP437 lacks, is "?".
    s.keys("End");
    s.literal("\u00e9\u256c\u20ac");
    EXPECT_TRUE(s.waitFor("Hello probe world\u00e9\u256c\u20ac")) << e2e::dump(s);
    s.keys("S-Left S-Left S-Left M-s");
    EXPECT_TRUE(s.waitFor("sel 17 3 [\u00e9\u256c?]")) << e2e::dump(s);
}

} // namespace

namespace {

TEST(WindowLayer, AMessageOnThePlainScreenOutlivesTheProgram) {
    e2e::TmuxSession s({UI_PROBE_PATH});
    ASSERT_TRUE(s.waitFor("In level 1")) << e2e::dump(s);
    s.keys("M-f");
    EXPECT_EQ(s.waitForExit(), 1) << e2e::dump(s);
    std::string screen = s.screen();
    auto at = screen.find("Fatal, exiting program...");
    ASSERT_NE(at, std::string::npos) << e2e::dump(s);
    EXPECT_LT(at, screen.find("[exit 1]")) << e2e::dump(s);
    EXPECT_EQ(screen.find("In level 1"), std::string::npos) << e2e::dump(s);
    EXPECT_EQ(e2e::terminalProblems(s), "") << e2e::dump(s);
}

} // namespace

namespace {

// The terminal's cursor as tmux has it: column, row and whether it is shown.
std::string cursorOf(const TmuxSession& s) {
    return s.display("#{cursor_x} #{cursor_y} #{cursor_flag}");
}

bool waitForCursor(const TmuxSession& s, const std::string& want) {
    for (int i = 0; i < 100; ++i) {
        if (cursorOf(s) == want) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

TEST(WindowLayer, TheCursorIsShownAtTheCaretOfTheFocusedFieldAndHiddenElsewhere) {
    TmuxSession s({UI_PROBE_PATH});
    ASSERT_TRUE(s.waitFor("In level 1")) << e2e::dump(s);
    // The text area of "Hello probe world" starts at row 4, column 5.
    s.keys("Home");
    EXPECT_TRUE(waitForCursor(s, "5 4 1")) << cursorOf(s) << "\n" << e2e::dump(s);
    s.keys("End");
    EXPECT_TRUE(waitForCursor(s, "22 4 1")) << cursorOf(s) << "\n" << e2e::dump(s);
    s.keys("Left Left");
    EXPECT_TRUE(waitForCursor(s, "20 4 1")) << cursorOf(s) << "\n" << e2e::dump(s);
    // A button has no caret: the cursor goes.
    s.keys("Tab");
    bool hidden = false;
    for (int i = 0; i < 100 && !hidden; ++i, std::this_thread::sleep_for(50ms)) {
        hidden = cursorOf(s).back() == '0';
    }
    EXPECT_TRUE(hidden) << cursorOf(s) << "\n" << e2e::dump(s);
    // Tabbing back selects the field's text, the caret at its end.
    s.keys("BTab");
    EXPECT_TRUE(waitForCursor(s, "22 4 1")) << cursorOf(s) << "\n" << e2e::dump(s);
}

} // namespace

namespace {

TEST(WindowLayer, WideAndCyrillicCharactersKeepTheColumnsAndTheCursorInPlace) {
    TmuxSession s({UI_PROBE_PATH});
    ASSERT_TRUE(s.waitFor("In level 1")) << e2e::dump(s);
    s.keys("End");
    s.literal("用户Дом");
    // Two cells for each CJK character: the box's right side stays in its column.
    EXPECT_TRUE(s.waitFor("\u2551 \u2502Hello probe world用户Дом    \u2502")) << e2e::dump(s);
    EXPECT_TRUE(waitForCursor(s, "29 4 1")) << cursorOf(s) << "\n" << e2e::dump(s);
    s.keys("Left Left Left Left");
    EXPECT_TRUE(waitForCursor(s, "24 4 1")) << cursorOf(s) << "\n" << e2e::dump(s);
}

// Combining marks (a Bengali virama, an acute after "e") take no cell of their own, as
// the terminal counts them: the box's right side stays in its column. (FINAL CUT draws
// the marks themselves only on the terminal types it knows to combine them.)
TEST(WindowLayer, CombiningMarksJoinTheCellBeforeThemOnTheTerminal) {
    TmuxSession s({UI_PROBE_PATH});
    ASSERT_TRUE(s.waitFor("In level 1")) << e2e::dump(s);
    s.keys("End");
    s.literal("\u0995\u09CD\u09B7e\u0301");
    EXPECT_TRUE(s.waitForRegex("\u2551 \u2502Hello probe world\u0995(\u09CD)?\u09B7e(\u0301)?"
                               "        \u2502"))
        << e2e::dump(s);
    EXPECT_TRUE(waitForCursor(s, "25 4 1")) << cursorOf(s) << "\n" << e2e::dump(s);
}

} // namespace

namespace {

// The times the process gave up the processor of its own accord: each wake-up from a
// sleep counts one.
long voluntarySwitches(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            return std::stol(line.substr(line.find(':') + 1));
        }
    }
    return -1;
}

// A program waiting for a key sleeps until one comes: over two seconds it wakes a few
// times at most (a loop that sleeps in short steps wakes dozens of times), in a window
// and in a message box alike, and the key then still gets through.
TEST(WindowLayer, AnIdleProgramSleepsUntilAKeyComes) {
    TmuxSession s({UI_PROBE_PATH});
    ASSERT_TRUE(s.waitFor("In level 1")) << e2e::dump(s);
    int pid = s.programPid();
    ASSERT_GT(pid, 0);
    auto idleWakeUps = [pid] {
        std::this_thread::sleep_for(300ms); // the drawing done
        long before = voluntarySwitches(pid);
        std::this_thread::sleep_for(2s);
        return voluntarySwitches(pid) - before;
    };
    long inWindow = idleWakeUps();
    EXPECT_GE(inWindow, 0);
    EXPECT_LE(inWindow, 6);
    s.keys("M-d");
    ASSERT_TRUE(s.waitFor("In level 2")) << e2e::dump(s);
    s.keys("M-d");
    ASSERT_TRUE(s.waitFor("In level 3")) << e2e::dump(s);
    s.keys("M-a");
    ASSERT_TRUE(s.waitFor("Innermost question")) << e2e::dump(s);
    long inBox = idleWakeUps();
    EXPECT_GE(inBox, 0);
    EXPECT_LE(inBox, 6);
    s.keys("n");
    ASSERT_TRUE(s.waitFor("Answer 7")) << e2e::dump(s);
    // A lone Esc is told from the start of a key sequence without a further key.
    s.keys("Escape");
    ASSERT_TRUE(s.waitFor("Back in level 2")) << e2e::dump(s);
}

} // namespace

namespace {

std::string withoutTrailingBlanks(const std::string& screen) {
    std::string out;
    std::string line;
    auto flush = [&] {
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out += line;
        out += '\n';
        line.clear();
    };
    for (char c : screen) {
        if (c == '\n') {
            flush();
        } else {
            line += c;
        }
    }
    if (!line.empty()) {
        flush();
    }
    while (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') {
        out.pop_back();
    }
    return out;
}

// The probe's own drawing of its screen (its Print button) against what the terminal
// shows, once the update is out: a cell the terminal was not given again stays wrong.
::testing::AssertionResult showsTheToolkitsScreen(TmuxSession& s, const std::string& file) {
    std::remove(file.c_str());
    s.keys("M-p");
    std::string expected;
    for (int i = 0; i < 100 && expected.empty(); ++i) {
        std::ifstream in(file);
        expected.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (expected.empty()) {
            std::this_thread::sleep_for(50ms);
        }
    }
    if (expected.empty()) {
        return ::testing::AssertionFailure() << "the probe wrote no screen\n" << e2e::dump(s);
    }
    expected = withoutTrailingBlanks(expected);
    std::string shown;
    for (int i = 0; i < 60; ++i) {
        shown = withoutTrailingBlanks(s.screen());
        if (shown == expected) {
            return ::testing::AssertionSuccess();
        }
        std::this_thread::sleep_for(50ms);
    }
    return ::testing::AssertionFailure() << "the toolkit drew:\n"
                                         << expected << "the terminal shows:\n"
                                         << shown;
}

// Only the cells that changed go to the terminal again: wide characters replaced by
// narrow ones, windows closed over the one below, and the screen rebuilt after an
// outside program all end with the terminal showing exactly the toolkit's screen.
TEST(WindowLayer, TheTerminalShowsExactlyTheToolkitsScreenAfterEachChange) {
    testing_support::ScratchDir dir;
    const std::string file = dir.withoutSlash() + "/screen.txt";
    e2e::SessionOptions options;
    options.env["UI_PROBE_SCREEN"] = file;
    TmuxSession s({UI_PROBE_PATH}, options);
    ASSERT_TRUE(s.waitFor("In level 1")) << e2e::dump(s);
    s.keys("End");
    s.literal("用户Дом");
    ASSERT_TRUE(s.waitFor("Hello probe world用户Дом")) << e2e::dump(s);
    // A wide character gives way to two narrow ones, then moves by two columns and by one.
    s.keys("BSpace BSpace BSpace BSpace");
    s.literal("xyz");
    ASSERT_TRUE(s.waitFor("Hello probe world用xyz ")) << e2e::dump(s);
    s.keys("Home");
    s.literal("ab");
    ASSERT_TRUE(s.waitFor("abHello probe world用xyz")) << e2e::dump(s);
    s.keys("Home Delete");
    ASSERT_TRUE(s.waitFor("\u2502bHello probe world用xyz")) << e2e::dump(s);
    EXPECT_TRUE(showsTheToolkitsScreen(s, file));

    s.keys("M-d");
    ASSERT_TRUE(s.waitFor("In level 2")) << e2e::dump(s);
    s.keys("M-d");
    ASSERT_TRUE(s.waitFor("In level 3")) << e2e::dump(s);
    EXPECT_TRUE(showsTheToolkitsScreen(s, file));
    s.keys("Escape");
    ASSERT_TRUE(s.waitFor("Back in level 2")) << e2e::dump(s);
    s.keys("Escape");
    ASSERT_TRUE(s.waitFor("Back in level 1")) << e2e::dump(s);
    EXPECT_TRUE(showsTheToolkitsScreen(s, file));

    s.keys("M-r");
    ASSERT_TRUE(s.waitFor("CHILD PROGRAM LINE")) << e2e::dump(s);
    s.keys("q");
    ASSERT_TRUE(s.waitFor("Ran the child")) << e2e::dump(s);
    EXPECT_TRUE(showsTheToolkitsScreen(s, file));
}

} // namespace
