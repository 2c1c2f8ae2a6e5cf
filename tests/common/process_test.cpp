/*
 * Checks how outside programs are started, fed, watched and reported on, mostly by running small
 * shell scripts as real children. A setting is split into words, file arguments are added whole,
 * and the runner returns an outcome while also passing the exit code to the capture object.
 * Captured runs send output to a file or nowhere and leave the windows alone; interactive runs
 * switch the windows off before and on after. The last tests follow progress figures from raw pipe
 * reads to the caller's callback.
 */
#include "common/process.h"

#include "fakes.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using process::ExitCapture;
using process::Runner;
using testing_support::FakeScreen;
using testing_support::ScratchDir;
using Words = std::vector<std::string>;

// Sends our own stdout to a file for a while, to see what reached it.
class StdoutToFile {
public:
    explicit StdoutToFile(const std::string& path) {
        // Text still in the stdio buffer must go out on the old descriptor, or it would end up in
        // the file.
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        // The change is made on the descriptor and not on the stdio stream, because children
        // inherit descriptor 1.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    ~StdoutToFile() {
        // Flushed before the old descriptor returns, so that text printed meanwhile reaches the
        // file and not the real output.
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }

private:
    // Duplicate of the original stdout, held from construction until the destructor puts it back.
    int saved_;
};

// Fixture for tests that start real children. The runner is made from screen and capture, so those
// two are declared above it.
class RunnerTest : public ::testing::Test {
protected:
    FakeScreen screen;
    ExitCapture capture;
    Runner runner{screen, capture};
    ScratchDir dir;

    // Runs a line of sh as a child, output discarded.
    process::Outcome sh(const std::string& script) {
        // The setting is split at its blank, but the script is a file argument and reaches sh as
        // one word.
        return runner.runCaptured("/bin/sh -c", {script});
    }
};

TEST(ProgramWords, SettingsSplitAtBlanks) {
    struct Case {
        const char* setting;
        Words words;
    } cases[] = {
        {"/usr/bin/editor", {"/usr/bin/editor"}},
        {"/usr/bin/vim -n", {"/usr/bin/vim", "-n"}},
        {"  /usr/bin/vim   -n  +set\\ tw=72 ", {"/usr/bin/vim", "-n", "+set\\", "tw=72"}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(process::programWords(c.setting), c.words) << c.setting;
    }
}

TEST(ProgramWords, ASettingNamingAFileWithBlanksIsThatFile) {
    ScratchDir dir;
    dir.write("My Editor", "#!/bin/sh\n");
    // The whole setting is tried as a file name before it is split.
    EXPECT_EQ(process::programWords(dir / "My Editor"), Words{dir / "My Editor"});
    // With " -x" added no file has that whole name, so the setting is split at every blank, the
    // one inside the file's name included.
    EXPECT_EQ(process::programWords(dir / "My Editor -x"), (Words{dir / "My", "Editor", "-x"}));
}

TEST_F(RunnerTest, FileNamesWithShellCharactersRunNothingElse) {
    // Exists only if some shell has carried out a touch hidden in one of the names.
    const std::string marker = dir / "pwned";
    const std::string names[] = {
        "MYBBS.QWK; touch " + marker,
        "$(touch " + marker + ").QWK",
        "`touch " + marker + "`.QWK",
        "a b  c.QWK",
        "it's \"quoted\".QWK",
        "x.QWK && touch " + marker,
        "x.QWK | touch " + marker,
        "-o",
        "\n*?[]{}~#",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The bar marks the end of each argument: "a b  c.QWK" split at its blanks would print
        // a|b|c.QWK| and fail the comparison.
        auto outcome = runner.runCaptured("/usr/bin/printf %s|", {name}, dir / "out.log");
        EXPECT_TRUE(outcome.started);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(dir.read("out.log"), name + "|"); // one argument, unchanged
        EXPECT_FALSE(dir.has("pwned"));
    }
}

// The archiver check finds "PKUNZIP" for "pkunzip"; the run must start that same file.
TEST_F(RunnerTest, AProgramIsTheFileItsDirectoryHoldsWhateverTheLetterCase) {
    dir.write("tools/PKUNZIP", "#!/bin/sh\nexit 7\n");
    // Prints the path it was started by, which shows the spelling that was used.
    dir.write("tools/PkZip", "#!/bin/sh\nprintf '%s' \"$0\"\n");
    // The scripts need the execute bit before they can be started as programs.
    ASSERT_EQ(::chmod((dir / "tools/PKUNZIP").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir / "tools/PkZip").c_str(), 0755), 0);
    auto unzip = runner.runCaptured(dir / "tools/pkunzip", {"x.qwk"});
    EXPECT_TRUE(unzip.started);
    EXPECT_EQ(unzip.status, 7);
    auto zip = runner.runCaptured(dir / "tools/pkzip", {}, dir / "zip.log");
    EXPECT_EQ(zip.status, 0);
    EXPECT_EQ(dir.read("zip.log"), dir / "tools/PkZip");
    // A bare name is still looked up in PATH, not in the current directory.
    EXPECT_EQ(runner.runCaptured("sh -c", {"exit 3"}).status, 3);
    EXPECT_FALSE(runner.runCaptured(dir / "tools/pkarc", {}).started);
}

TEST_F(RunnerTest, SettingArgumentsComeFirstAndFileArgumentsStayWhole) {
    // printf repeats its format while arguments remain, so each file argument comes out in
    // brackets of its own.
    auto outcome = runner.runCaptured("/usr/bin/printf [%s]", {"one two", "three"}, dir / "o");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(dir.read("o"), "[one two][three]");
}

TEST_F(RunnerTest, ExitCodesAndTheirReadings) {
    struct Case {
        const char* script;
        // status is the exit code from 0 to 255; childReturnCode reads the same byte as signed, so
        // 200 gives 200 - 256 = -56 and 255 gives -1.
        int status, childReturnCode;
    } cases[] = {
        {"exit 0", 0, 0},       {"exit 1", 1, 1},        {"exit 19", 19, 19},
        {"exit 127", 127, 127}, {"exit 128", 128, -128}, {"exit 200", 200, -56},
        {"exit 255", 255, -1},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.script);
        capture.BeginExitCapture();
        auto outcome = sh(c.script);
        EXPECT_EQ(capture.EndExitCapture(), c.status);
        EXPECT_EQ(capture.ChildReturnCode(), c.childReturnCode);
        EXPECT_EQ(outcome.status, c.status);
    }
}

TEST_F(RunnerTest, AChildEndedByASignalReadsMinusOne) {
    capture.BeginExitCapture();
    auto outcome = sh("kill -KILL $$");
    EXPECT_EQ(outcome.status, -1);
    EXPECT_EQ(outcome.signal, SIGKILL);
    EXPECT_EQ(capture.EndExitCapture(), -1);
    // An exit code of 255 also reads as -1 here; the outcome tells the two apart, by status 255 or
    // by a signal.
    EXPECT_EQ(capture.ChildReturnCode(), -1);
}

TEST_F(RunnerTest, EndExitCaptureTwiceGivesTheSameCode) {
    capture.BeginExitCapture();
    sh("exit 3");
    // The first call removes the watcher but keeps the code, so asking again is harmless.
    EXPECT_EQ(capture.EndExitCapture(), 3);
    EXPECT_EQ(capture.EndExitCapture(), 3);
    EXPECT_FALSE(capture.installed());
    // A child that ends with no watcher installed leaves the captured code alone.
    sh("exit 9");
    EXPECT_EQ(capture.EndExitCapture(), 3);
    // ChildReturnCode follows the latest child even with no watcher installed, unlike the captured
    // code.
    EXPECT_EQ(capture.ChildReturnCode(), 9);
}

TEST_F(RunnerTest, BeginTwiceChangesNothingAndBeginAgainStartsFromZero) {
    capture.BeginExitCapture();
    sh("exit 4");
    capture.BeginExitCapture(); // already installed: the code stays
    EXPECT_EQ(capture.EndExitCapture(), 4);
    capture.BeginExitCapture();
    // No child ran since the new beginning, so the 4 from before must be gone.
    EXPECT_EQ(capture.EndExitCapture(), 0);
}

TEST_F(RunnerTest, AProgramThatCannotBeStartedReadsAs127) {
    capture.BeginExitCapture();
    auto outcome = runner.runCaptured(dir / "no-such-program", {"x"});
    EXPECT_FALSE(outcome.started);
    EXPECT_EQ(outcome.startError, ENOENT);
    // A child may also exit with 127 by itself, so started is what tells a failed start from such
    // an exit.
    EXPECT_EQ(outcome.status, process::NotStarted);
    EXPECT_EQ(capture.EndExitCapture(), 127);
    EXPECT_EQ(capture.ChildReturnCode(), 127);
    // An empty setting gives no words, so there is no program to start.
    EXPECT_FALSE(runner.runCaptured("", {}).started);
}

TEST_F(RunnerTest, CapturedOutputNeverReachesOurScreen) {
    {
        StdoutToFile redirect(dir / "screen");
        runner.runCaptured("/bin/sh -c", {"echo to-stdout; echo to-stderr >&2"}, dir / "log");
        runner.runCaptured("/bin/sh -c", {"echo discarded; echo discarded >&2"});
    }
    // Read after the inner scope, when the redirection has been flushed and undone.
    EXPECT_EQ(dir.read("screen"), "");
    EXPECT_EQ(dir.read("log"), "to-stdout\nto-stderr\n");
    EXPECT_TRUE(screen.events.empty()); // the windows stay where they are
}

TEST_F(RunnerTest, CapturedProgramsReadNothing) {
    // cat would wait for the terminal if it inherited our input; it meets the end of input at
    // once, and the script goes on to echo.
    auto outcome = runner.runCaptured("/bin/sh -c", {"cat; echo end"}, dir / "log");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(dir.read("log"), "end\n");
}

TEST_F(RunnerTest, ACapturedProgramCanReadAnInputFile) {
    dir.write("In.txt", "line one\r\nline two\r\n");
    process::Request request;
    request.argv = {"/bin/cat"};
    request.inputFile = dir / "IN.TXT"; // found whatever its letter case
    request.outputFile = dir / "log";
    auto outcome = runner.run(request);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(dir.read("log"), "line one\r\nline two\r\n");
    request.inputFile = dir / "missing.txt";
    // Caught by hand because the code is checked as well as the throw.
    try {
        runner.run(request);
        FAIL() << "no failure";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), 53);
    }
}

TEST_F(RunnerTest, AnOutputFileThatCannotBeCreatedIsAFailure) {
    try {
        // A log that cannot be created throws, whereas a program that cannot be started is
        // reported in the outcome.
        runner.runCaptured("/bin/true", {}, dir / "nowhere/log");
        FAIL() << "no failure";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), 76);
    }
}

TEST_F(RunnerTest, InteractiveProgramsRunBetweenWindowsOffAndOn) {
    auto outcome = runner.runInteractive("/bin/sh -c", {"exit 5"});
    EXPECT_EQ(outcome.status, 5);
    EXPECT_EQ(screen.events, (Words{"off", "on"}));
    // The start fails here, yet the windows must come back on.
    runner.runInteractive(dir / "no-such-editor", {dir / "TTEMP.TXT"});
    EXPECT_EQ(screen.events, (Words{"off", "on", "off", "on"}));
}

TEST_F(RunnerTest, InterruptsAtTheTerminalAreTheChildsNotOurs) {
    // The child sends SIGINT and SIGQUIT to us: we must live on.
    auto outcome = sh("kill -INT $PPID; kill -QUIT $PPID; exit 0");
    EXPECT_EQ(outcome.status, 0);
    // The child itself gets them back at their default.
    outcome = sh("kill -INT $$; exit 0");
    // If the child had inherited an ignored SIGINT, it would survive its own kill and exit with 0.
    EXPECT_EQ(outcome.status, -1);
    EXPECT_EQ(outcome.signal, SIGINT);
    // And our own handling is as it was before.
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST_F(RunnerTest, TheStatusIsReadEvenWhereChildrenAreIgnored) {
    // While SIGCHLD is ignored the kernel discards the status of ended children and waiting for
    // them fails, so the runner has to change this setting for the run.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGCHLD, &ignore, &old);
    auto outcome = sh("exit 7");
    // Putting the old setting back also fetches the one in force after the run, which shows
    // whether the runner restored it.
    struct sigaction after {};
    ::sigaction(SIGCHLD, &old, &after);
    EXPECT_EQ(outcome.status, 7);
    EXPECT_EQ(after.sa_handler, SIG_IGN); // put back as it was
}

} // namespace

namespace {

TEST(ProgressLines, TheNewestWholeLineCounts) {
    const struct {
        const char* what;
        std::vector<std::string> reads; // as the pipe gives them
        // One entry for each read: the newest complete figure in it, or nothing. Signs, other
        // characters and 1234 give nothing, while 250 is held to 100.
        std::vector<std::optional<int>> seen;
    } cases[] = {
        {"a line a read", {"3\n", "50\n", "100\n"}, {3, 50, 100}},
        {"several lines in one read", {"3\n7\n12\n"}, {12}},
        {"a line cut between reads", {"4", "2\n"}, {std::nullopt, 42}},
        {"a line cut after its digits", {"9\n1", "0", "0\n"}, {9, std::nullopt, 100}},
        {"CR LF", {"25\r\n"}, {25}},
        {"not a figure",
         {"Updating ZIP: A.QWK\n", "x5\n", "\n", "-3\n", "1234\n"},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"a figure among words", {"Adding: A\n60\nDone\n"}, {60}},
        {"over 100 reads as 100", {"250\n"}, {100}},
        {"a long line of digits does not overflow",
         {std::string(40, '9'), "\n"},
         {std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        // A new object for each case, since an unfinished line is kept from one read to the next:
        // after "9\n1" the 1 waits, "0" makes it 10, and "0\n" completes 100.
        process::ProgressLines lines;
        std::vector<std::optional<int>> seen;
        for (const std::string& r : c.reads) {
            seen.push_back(lines.take(r));
        }
        EXPECT_EQ(seen, c.seen) << c.what;
    }
}

// The program writes its progress to descriptor 3 while it runs; the figures reach the
// caller in order (lines that come together give the newest), and the program's other
// output does not.
TEST_F(RunnerTest, ACapturedProgramReportsItsProgressOnDescriptorThree) {
    std::vector<int> seen;
    // The empty third argument names no output file, so the 20 and the 77 on the normal streams
    // are discarded.
    auto outcome = runner.runCaptured(
        "/bin/sh -c",
        {"echo 5 >&3; echo 20; printf '3' >&3; printf '0\\n100\\n' >&3; echo 77 >&2; exit 4"}, {},
        [&](int percent) { seen.push_back(percent); });
    EXPECT_EQ(outcome.status, 4);
    // Stops the test here, because back() on an empty vector is undefined.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The 3 and the 0 are written separately but form one line, 30. How many lines share a
        // read depends on timing, so 5 and 30 may be missing; the order and the final 100 may not
        // vary.
        EXPECT_TRUE(seen[i] == 5 || seen[i] == 30 || seen[i] == 100) << seen[i];
        if (i > 0) {
            EXPECT_LT(seen[i - 1], seen[i]);
        }
    }
}

} // namespace
