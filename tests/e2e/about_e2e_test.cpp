// tallpost's first window on the real terminal, and the terminal's state afterwards.
#include "tmux_session.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace {

using e2e::TmuxSession;
using namespace std::chrono_literals;

// Call this once the program has ended or been stopped. terminalProblems gives its findings as
// text, so an empty string means none, and a failure prints the findings with the screen.
void expectTerminalRestored(const TmuxSession& s) {
    EXPECT_EQ(e2e::terminalProblems(s), "") << e2e::dump(s);
}

TEST(AboutWindow, ShowsCaptionVersionAndSpeedLine) {
    TmuxSession s({TALLPOST_PATH});
    ASSERT_TRUE(s.waitFor("Marlow's OffLine Mail Reader")) << e2e::dump(s);
    // The processor and its speed depend on the machine, so the pattern accepts three processor
    // names and any number of digits.
    EXPECT_TRUE(s.waitForRegex(R"(You have a (80486|80386|80286) running at \d+ Mhz\.)"))
        << e2e::dump(s);
    std::string screen = s.screen();
    EXPECT_NE(screen.find("2.2 17 Oct 93"), std::string::npos);
    EXPECT_NE(screen.find("Thanks for Your Support"), std::string::npos);
    EXPECT_NE(screen.find("About..."), std::string::npos);
}

struct CloseWay {
    const char* name;
    std::function<void(TmuxSession&)> act;
    // GoogleTest finds this overload by argument lookup and prints the name for a failed parameter
    // instead of the raw bytes of the struct.
    friend void PrintTo(const CloseWay& w, std::ostream* os) { *os << w.name; }
};

class AboutCloses : public testing::TestWithParam<CloseWay> {};

TEST_P(AboutCloses, AndTheOpeningWindowFollows) {
    // An empty configuration file is deleted, and the opening window comes up at once.
    testing_support::ScratchDir dir;
    // The temporary stream creates the file with no bytes and closes it before the program starts.
    // dir is declared before the session, so it is also destroyed after it, and the directory
    // outlasts the program running in it.
    std::ofstream(dir.withoutSlash() + "/TALLPOST.CFG").close();
    e2e::SessionOptions o;
    o.cwd = dir.withoutSlash();
    TmuxSession s({TALLPOST_PATH}, o);
    ASSERT_TRUE(s.waitFor("Mhz.")) << e2e::dump(s);
    GetParam().act(s);
    // The About window's caption also ends in "OffLine Mail Reader", so the wait needs the word
    // before it to tell the two windows apart.
    ASSERT_TRUE(s.waitFor("TALLPOST OffLine Mail Reader")) << e2e::dump(s);
    EXPECT_EQ(s.screen().find("Mhz."), std::string::npos) << e2e::dump(s);
    s.keys("M-x");
    ASSERT_EQ(s.waitForExit(), 0) << e2e::dump(s);
    expectTerminalRestored(s);
}

// The last argument turns each name into the suffix of its test's name, so a name must be unique
// and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Ways, AboutCloses,
    testing::Values(CloseWay{"Enter", [](TmuxSession& s) { s.keys("Enter"); }},
                    CloseWay{"AltO", [](TmuxSession& s) { s.keys("M-o"); }},
                    CloseWay{"Escape", [](TmuxSession& s) { s.keys("Escape"); }},
                    // The OK button stands at rows 16-18, columns 33-44.
                    CloseWay{"MouseOnOk", [](TmuxSession& s) { s.click(17, 38); }}),
    [](const testing::TestParamInfo<CloseWay>& info) { return info.param.name; });

TEST(AboutWindow, MouseClickBesideOkDoesNothing) {
    TmuxSession s({TALLPOST_PATH});
    ASSERT_TRUE(s.waitFor("Mhz.")) << e2e::dump(s);
    // Same row as a click that hits the button, but column 50 lies to the right of its last
    // column, 44.
    s.click(17, 50);
    // Here -1 means still running when the second is over. That second also gives a wrongly
    // accepted click time to close the window before the screen is read.
    EXPECT_EQ(s.waitForExit(1s), -1) << e2e::dump(s);
    EXPECT_NE(s.screen().find("Marlow's OffLine Mail Reader"), std::string::npos);
}

TEST(Tallpost, KeepsItsCommandLineFromTheToolkit) {
    // "-h" would make the toolkit print its own help and exit.
    TmuxSession s({TALLPOST_PATH, "-h"});
    ASSERT_TRUE(s.waitFor("Marlow's OffLine Mail Reader")) << e2e::dump(s);
    EXPECT_EQ(s.screen().find("Usage"), std::string::npos) << e2e::dump(s);
}

TEST(Tallpost, RefusesATerminalSmallerThan80By25) {
    // The first two sizes miss one limit by one, columns in 79x25 and rows in 80x24, so each limit
    // is tested alone; the third misses both.
    struct Size {
        int cols, rows;
    } sizes[] = {{79, 25}, {80, 24}, {60, 20}};
    for (auto size : sizes) {
        e2e::SessionOptions o;
        o.cols = size.cols;
        o.rows = size.rows;
        TmuxSession s({TALLPOST_PATH}, o);
        EXPECT_EQ(s.waitForExit(), 2) << size.cols << "x" << size.rows << "\n" << e2e::dump(s);
        EXPECT_NE(s.screen().find("needs 80x25"), std::string::npos) << e2e::dump(s);
        expectTerminalRestored(s);
    }
}

TEST(Tallpost, RefusesADumbTerminalWithOneLine) {
    e2e::SessionOptions o;
    o.env = {{"TERM", "dumb"}};
    TmuxSession s({TALLPOST_PATH}, o);
    EXPECT_EQ(s.waitForExit(), 2) << e2e::dump(s);
    const std::string screen = s.screen();
    // The text runs across the line end into the exit note, so any further line of output between
    // them would break the match.
    EXPECT_NE(screen.find("tallpost: terminal \"dumb\" cannot show windows, needs a "
                          "full-screen terminal\n[exit 2]"),
              std::string::npos)
        << e2e::dump(s);
    EXPECT_EQ(screen.find("Mhz."), std::string::npos) << e2e::dump(s);
    expectTerminalRestored(s);
}

// The parameters of every SGR sequence of a screen captured with its colours.
std::vector<int> sgrParameters(const std::string& screen) {
    std::vector<int> out;
    for (std::size_t at = screen.find("\x1b["); at != std::string::npos;
         at = screen.find("\x1b[", at + 1)) {
        // The parameters end at the first character that is neither digit nor semicolon. Only a
        // final 'm' makes it an SGR sequence; cursor movements and the like are skipped, as is a
        // sequence cut off by the end of the text.
        std::size_t end = screen.find_first_not_of("0123456789;", at + 2);
        if (end == std::string::npos || screen[end] != 'm') {
            continue;
        }
        std::string params = screen.substr(at + 2, end - at - 2);
        std::size_t i = 0;
        // With <= an empty list still gets one pass, so "\x1b[m" yields 0. For "0;31" the first
        // pass adds 0 and sets i to 2, the second adds 31 and sets i to 5, past the size of 4,
        // which ends the loop.
        while (i <= params.size()) {
            std::size_t semi = params.find(';', i);
            if (semi == std::string::npos) {
                semi = params.size();
            }
            // An omitted parameter means 0 in SGR, and std::stoi would throw on the empty string.
            out.push_back(semi > i ? std::stoi(params.substr(i, semi - i)) : 0);
            i = semi + 1;
        }
    }
    return out;
}

bool isColour(int p) {
    // 38 and 48 introduce extended colours and so count; 39 and 49 select the terminal's default
    // colours and must not. The ranges from 90 and 100 are the bright colours.
    return (p >= 30 && p <= 38) || (p >= 40 && p <= 48) || (p >= 90 && p <= 97) ||
           (p >= 100 && p <= 107);
}

// NO_COLOR set to anything but empty: the windows in the terminal's own colours, the
// focused button in reverse video.
TEST(Tallpost, NoColorDrawsWithoutColoursAndTheFocusInReverse) {
    struct Case {
        const char* value; // nullptr: not set
        bool colours;
    } cases[] = {{"1", false}, {"", true}, {nullptr, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        e2e::SessionOptions o;
        // A null value must leave the variable out altogether, which differs from setting it to an
        // empty string; a std::string cannot be built from a null pointer either.
        if (c.value) {
            o.env = {{"NO_COLOR", c.value}};
        }
        TmuxSession s({TALLPOST_PATH}, o);
        ASSERT_TRUE(s.waitFor("Mhz.")) << e2e::dump(s);
        const std::vector<int> params = sgrParameters(s.screenWithColours());
        const bool coloured = std::any_of(params.begin(), params.end(), isColour);
        EXPECT_EQ(coloured, c.colours) << s.screenWithColours();
        if (!c.colours) {
            // SGR parameter 7 is reverse video, the one way left to show the focus when no colour
            // is used.
            EXPECT_NE(std::find(params.begin(), params.end(), 7), params.end())
                << s.screenWithColours();
        }
    }
}

// Ctrl+Z hands the terminal back to the shell, as it was; `fg` brings the windows back.
TEST(Tallpost, CtrlZSuspendsAndFgDrawsTheWindowsAgain) {
    e2e::SessionOptions o;
    o.env = {{"PS1", "shell$ "}};
    // An interactive bash has the job control that Ctrl+Z and fg rely on. Without start-up files
    // nothing replaces the prompt set above, which the next wait looks for.
    TmuxSession s({"bash", "--norc", "--noprofile", "-i"}, o);
    ASSERT_TRUE(s.waitFor("shell$")) << e2e::dump(s);
    s.literal(TALLPOST_PATH);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Mhz.")) << e2e::dump(s);
    const std::string about = s.screen();
    s.keys("C-z");
    ASSERT_TRUE(s.waitForRegex("Stopped.*tallpost")) << e2e::dump(s);
    // tmux reports 0 here when the normal screen is showing and, below, 1 when the cursor is
    // visible.
    EXPECT_EQ(s.display("#{alternate_on}"), "0") << e2e::dump(s);
    EXPECT_EQ(s.display("#{cursor_flag}"), "1") << e2e::dump(s);
    EXPECT_EQ(s.screen().find("Mhz."), std::string::npos) << e2e::dump(s);
    // The shell reads a line as the terminal cooks it.
    s.literal("echo back-$((40+2))");
    s.keys("Enter");
    // The echoed command shows only the unevaluated sum, so "back-42" can come only from the shell
    // having run the line.
    ASSERT_TRUE(s.waitFor("back-42")) << e2e::dump(s);
    s.literal("fg");
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Mhz.")) << e2e::dump(s);
    EXPECT_EQ(s.display("#{alternate_on}"), "1") << e2e::dump(s);
    // This line is waited for as well, so that the exact comparison below does not catch a
    // half-drawn window.
    ASSERT_TRUE(s.waitFor("Thanks for Your Support")) << e2e::dump(s);
    EXPECT_EQ(s.screen(), about) << e2e::dump(s);
    // The program takes keys again: OK goes on.
    s.keys("Enter");
    EXPECT_TRUE(s.waitWhile("Thanks for Your Support")) << e2e::dump(s);
}

TEST(Tallpost, ASignalNeverLeavesTheTerminalRaw) {
    for (int sig : {SIGTERM, SIGHUP, SIGSEGV}) {
        TmuxSession s({TALLPOST_PATH});
        ASSERT_TRUE(s.waitFor("Mhz.")) << e2e::dump(s);
        int pid = s.programPid();
        // kill with 0 would signal the test's own process group, and with -1 every process it may
        // signal, so a failed lookup has to stop here.
        ASSERT_GT(pid, 0);
        kill(pid, sig);
        EXPECT_NE(s.waitForExit(), 0) << "signal " << sig << "\n" << e2e::dump(s);
        expectTerminalRestored(s);
    }
}

// A program in a session of its own gets no hangup signal when its terminal goes away:
// it must still end, not keep looking at a terminal that is gone.
TEST(Tallpost, EndsWhenItsTerminalGoesAwayWithoutAHangupSignal) {
    // Held by pointer so that the session can be destroyed in the middle of the test while the
    // program's pid is still watched.
    auto s =
        std::make_unique<TmuxSession>(std::vector<std::string>{"/usr/bin/setsid", TALLPOST_PATH});
    ASSERT_TRUE(s->waitFor("Mhz.")) << e2e::dump(*s);
    int pid = s->programPid();
    ASSERT_GT(pid, 0);
    std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    auto state = [&] {
        std::ifstream in(stat);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // In "12 (tallpost) S 1" the state letter stands two places after the closing bracket. The
        // search runs from the end because a program name may itself contain brackets. Once the
        // process is gone the file cannot be read, all is empty and the result is 'X'.
        auto close = all.rfind(')');
        return close == std::string::npos || close + 2 >= all.size() ? 'X' : all[close + 2];
    };
    ASSERT_NE(state(), 'X');
    s.reset(); // the tmux server and the terminal with it
    char last = state();
    // Waits at most 100 times 100 ms, about ten seconds. 'Z' counts as ended too: such a process
    // has exited and only waits for its parent to collect it.
    for (int i = 0; i < 100 && last != 'X' && last != 'Z'; ++i) {
        std::this_thread::sleep_for(100ms);
        last = state();
    }
    EXPECT_TRUE(last == 'X' || last == 'Z') << "state " << last;
    // A program that failed the check is killed here, since otherwise it would outlive the test.
    if (last != 'X' && last != 'Z') {
        kill(pid, SIGKILL);
    }
}

} // namespace
