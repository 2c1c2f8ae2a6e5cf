// The board's screens on the scripted back end: the bulletins window and its pages, the
// ANSI view and the RIP hand-off of the reader's message, and the new files window.
#include "aux/ansi_window.h"
#include "aux/newfiles_window.h"
#include "aux/text_screen.h"
#include "common/file_layer.h"
#include "common/guard.h"
#include "common/process.h"
#include "common/state.h"
#include "tests/aux/terminal_model.h"
#include "tests/common/fakes.h"
#include "tests/ui/harness.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace ui;
using ::testing::ElementsAre;
using testing_support::ScratchDir;

// Records the programs started, with the file they were given as it was then.
class ViewerRunner : public process::Runner {
public:
    ViewerRunner(Toolkit& tk, process::ExitCapture& capture) : Runner(tk, capture), tk_(tk) {}
    std::vector<std::vector<std::string>> runs;
    std::vector<std::string> given;

protected:
    // Starts nothing. The note goes into the same transcript as the window events, so tests can
    // check that the viewer ran between windows off and windows on.
    process::Outcome execute(const process::Request& request) override {
        tk_.note("run " + request.argv[0]);
        runs.push_back(request.argv);
        // The file is read now because a later hand-off overwrites it; the marker stands for a
        // missing argument or file.
        given.push_back(request.argv.size() > 1 && files::exists(request.argv[1])
                            ? files::readAll(request.argv[1])
                            : std::string("<none>"));
        process::Outcome outcome;
        // A program name containing "missing" plays one that cannot be started; any other name
        // succeeds with status 0.
        outcome.started = request.argv[0].find("missing") == std::string::npos;
        outcome.status = outcome.started ? 0 : process::NotStarted;
        return outcome;
    }

private:
    Toolkit& tk_;
};

// The reader window as far as these screens use it: its text box "Message".
FormLayout readerLayout() {
    return uitest::window("Main", Rect{0, 0, 25, 80},
                          {uitest::control(Kind::TextBox, "Message", Rect{5, 0, 15, 78})});
}

// Gives the screens a scratch work directory, a recording runner and an asker with prepared
// answers, all reached through the program state. The reader window is defined too, since the ANSI
// and RIP views take their text from it.
class ScreensTest : public uitest::UiTest {
public:
    ScreensTest() {
        state.config.WorkDir = work.path();
        state.config.RipViewer = "ripview";
        state.guards = &guards;
        state.runner = &runner;
        // The file list box gets its names through this callback, so the tests list real files in
        // the scratch directory.
        tk.setFileLister([](const std::string& dir, const std::string& patterns) {
            return files::listMatching(dir, patterns);
        });
        textscreen::RegisterBulletinsWindow(tk, state);
        newfiles::RegisterNewFilesWindow(tk, state);
        define(readerLayout());
    }
    // Runs before the members are destroyed, so open files are closed while the scratch directory
    // object still exists.
    ~ScreensTest() override { files::closeAll(); }

    // For example, numbered("a", 2) gives "a 1" and "a 2", each ended by CR LF.
    static std::string numbered(const std::string& what, int lines) {
        std::string text;
        for (int i = 1; i <= lines; ++i) {
            text += what + " " + std::to_string(i) + "\r\n";
        }
        return text;
    }
    FileListBox& bulletinList() { return form("Ansi").fileList("ANSI_FILE"); }
    // Reads the names by selecting one item after another, so the last item is left selected.
    // Check the selection before calling this.
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        for (int i = 0; i < bulletinList().count(); ++i) {
            bulletinList().setListIndex(i);
            out.push_back(bulletinList().fileName());
        }
        return out;
    }
    // The reader's message, as the reader window holds it (lines broken by CR).
    TextBox& message(const std::string& cp437) {
        auto& box = form("Main").textBox("Message");
        box.setText(cp437);
        return box;
    }
    // The transcript lines that are not the windows' own showing and hiding.
    std::vector<std::string> events() const {
        // Searching backwards from position 0 can match only at the start, so each test here is a
        // prefix test.
        std::vector<std::string> out;
        for (const auto& line : backend.transcript()) {
            if (line.rfind("show ", 0) != 0 && line.rfind("hide ", 0) != 0 &&
                line.rfind("unload ", 0) != 0) {
                out.push_back(line);
            }
        }
        return out;
    }

    ScratchDir work;
    // The order of these members matters: the guards are built on the asker, and the runner on the
    // exit capture inside the state, so both must come after what they use.
    ProgramState state;
    testing_support::FakeAsker asker;
    GuardContext guards{asker, tk};
    ViewerRunner runner{tk, state.exitCapture};
};

// ---- Bulletins.

TEST_F(ScreensTest, TheBulletinsWindowListsTheFilesNamedBltOrWelcom) {
    work.write("BLT-0.1", "one\r\n");
    work.write("blt-0.2", "two\r\n");
    work.write("WELCOME.ANS", "hi\r\n");
    work.write("Welcom2", "hi\r\n");
    // Near misses: a letter before BLT, WELCO without its M, and a leading dot. None of them may
    // be listed.
    for (const char* other : {"NEWFILES.DAT", "XBLT.1", "MESSAGES.DAT", "WELCO.TXT", ".BLT-0.3"}) {
        work.write(other, "x");
    }
    // A directory whose name fits the pattern must be left out as well.
    std::filesystem::create_directory(work / "BLT-DIR");
    script().call([this] {
        EXPECT_EQ(form("Ansi").caption(), "Bulletins Available");
        EXPECT_EQ(form("Ansi").rect(), (Rect{4, 23, 15, 31}));
        EXPECT_EQ(bulletinList().listIndex(), 0);
        // The order ignores case: Welcom2 comes before WELCOME.ANS because 2 sorts before E, while
        // a plain byte order would put the capitals first.
        EXPECT_THAT(listed(), ElementsAre("BLT-0.1", "blt-0.2", "Welcom2", "WELCOME.ANS"));
    });
    script().click("Ansi", "ANSI_COMMAND");
    textscreen::ShowBulletins(tk, state);
    EXPECT_TRUE(backend.scriptDone());
    EXPECT_FALSE(tk.isLoaded("Ansi")) << "E&xit unloads the window";
}

TEST_F(ScreensTest, ABulletinIsShownPageByPageAndTheNextOneIsSelected) {
    // Fifty lines make pages of 23, 23 and 4, while the second bulletin's 23 lines fill exactly
    // one page. Both ends of the paging are covered.
    work.write("BLT-0.1", numbered("\x1b[1;36mFirst bulletin line", 50));
    work.write("BLT-0.2", numbered("Second bulletin line", 23));
    std::vector<std::string> consoleAt;
    // The console output keeps growing, so each mark stores all of it so far. The difference
    // between two marks is what one bulletin wrote.
    auto mark = [&] { consoleAt.push_back(backend.consoleOutput()); };
    // The step after Enter runs once the bulletin is done and the list is back, with the selection
    // moved on by one.
    script().call(mark).key(key::Enter).call([&] {
        mark();
        EXPECT_EQ(bulletinList().listIndex(), 1);
        EXPECT_EQ(form("Ansi").activeControl(), &bulletinList());
    });
    script().dblClick("Ansi", "ANSI_FILE").call([&] {
        mark();
        EXPECT_EQ(bulletinList().listIndex(), 1) << "the last file stays selected";
    });
    script().key(key::Escape);
    textscreen::ShowBulletins(tk, state);
    ASSERT_TRUE(backend.scriptDone());
    ASSERT_EQ(consoleAt.size(), 3u);
    std::string first = consoleAt[1].substr(consoleAt[0].size());
    std::string second = consoleAt[2].substr(consoleAt[1].size());
    // Pauses after lines 23 and 46, then the last key wait after line 50.
    auto waitsAfter = [](const std::string& out, const std::string& what) {
        std::vector<int> lines;
        int line = 0;
        // Jumps from one newline or opening bracket to the next, counting lines and noting the
        // count at each key wait. Other brackets are stepped over.
        for (size_t at = 0; at < out.size();) {
            size_t next = out.find_first_of("\n<", at);
            if (next == std::string::npos) {
                break;
            }
            if (out[next] == '\n') {
                ++line;
            } else if (out.compare(next, 10, "<key wait>") == 0) {
                lines.push_back(line);
            }
            at = next + 1;
        }
        (void)what;
        return lines;
    };
    EXPECT_THAT(waitsAfter(first, "First"), ElementsAre(23, 46, 50));
    EXPECT_THAT(waitsAfter(second, "Second"), ElementsAre(23, 23))
        << "23 lines: once inside, once at the end";
    // The second bulletin's last page: a cleared screen with the prompt alone.
    termmodel::Screen last;
    // The marker is 10 characters long, so this is the position just after the first wait; the
    // text up to the second wait is the last page.
    size_t page = second.find("<key wait>") + 10;
    last.feed(second.substr(page, second.find("<key wait>", page) - page));
    EXPECT_EQ(last.find("Second bulletin line"), -1);
    EXPECT_EQ(last.row(24), "Press Any Key To Continue.");
    // The colours are the terminal's own again before the windows come back.
    EXPECT_TRUE(first.ends_with("Continue.\x1b[0m<key wait>\x1b[0m"))
        << first.substr(first.size() - 30);
    std::vector<std::string> seen = events();
    std::vector<std::string> flow;
    for (const auto& e : seen) {
        if (e == "windows off" || e == "windows on" || e == "key wait") {
            flow.push_back(e);
        }
    }
    // The windows go off and on once for each bulletin, not once for each page.
    EXPECT_THAT(flow, ElementsAre("windows off", "key wait", "key wait", "key wait", "windows on",
                                  "windows off", "key wait", "key wait", "windows on"));
}

TEST_F(ScreensTest, ABulletinThatHasGoneStillEndsWithTheKeyWait) {
    work.write("BLT-0.1", "soon gone\r\n");
    // The file is removed after the window has listed it, so the name is still there to choose.
    script()
        .call([this] { std::filesystem::remove(work / "BLT-0.1"); })
        .key(key::Enter)
        .click("Ansi", "ANSI_COMMAND");
    textscreen::ShowBulletins(tk, state);
    EXPECT_TRUE(backend.scriptDone());
    // With no lines to show, what remains is the prompt on row 25 and the colour resets around the
    // wait.
    EXPECT_EQ(backend.consoleOutput(),
              "\x1b[25;1H\x1b[0;1;33;40mPress Any Key To Continue.\x1b[0m<key wait>\x1b[0m");
    // A vanished bulletin is not treated as an error, so no question is put to the user.
    EXPECT_TRUE(asker.asked.empty());
}

TEST_F(ScreensTest, AWorkDirectoryThatCannotBeListedAsksInsteadOfEndingTheProgram) {
    state.config.WorkDir = work / "gone/";
    // Yes repeats the failed step, which fails again and asks a second time; Cancel then gives up.
    // That makes two questions.
    asker.answers = {msgbox::Yes, msgbox::Cancel};
    textscreen::ShowBulletins(tk, state);
    EXPECT_EQ(asker.asked.size(), 2u) << "Yes tried the window again";
    for (const auto& a : asker.asked) {
        EXPECT_EQ(a, (testing_support::FakeAsker::Asked{ErrorQuestion::Standard, 76}));
    }
    // The next Bulletins starts afresh and works once the directory is there.
    std::filesystem::create_directory(work / "gone");
    // The work directory setting has not changed; only the directory now exists, so the second
    // call shows that no failure state was left behind.
    files::writeAll(work / "gone/BLT-0.1", "x\r\n");
    script().call([this] { EXPECT_EQ(bulletinList().count(), 1); }).click("Ansi", "ANSI_COMMAND");
    textscreen::ShowBulletins(tk, state);
    EXPECT_TRUE(backend.scriptDone());
}

// ---- The ANSI view.

TEST_F(ScreensTest, TheAnsiViewShowsEveryLineOfTheMessage) {
    // 30 lines, 700 characters and more, empty lines among them: each one is shown.
    std::string text;
    for (int i = 1; i <= 30; ++i) {
        text += "\x1b[0;3" + std::to_string(i % 7 + 1) + "mRow " + std::to_string(i) +
                std::string(10, '.') + "\r";
        // An extra CR after rows 10, 20 and 30 makes an empty line, which this view must keep.
        if (i % 10 == 0) {
            text += "\r";
        }
    }
    // Guards the test itself: a shorter text would not show that long messages come through whole.
    ASSERT_GT(text.size(), 700u);
    message(text);
    textscreen::AnsiView(tk, state);
    std::string out = backend.consoleOutput();
    for (int i = 1; i <= 30; ++i) {
        EXPECT_NE(out.find("Row " + std::to_string(i) + ".........."), std::string::npos) << i;
    }
    EXPECT_NE(out.find("Row 10..........\r\n\r\n"), std::string::npos) << "an empty line kept";
    EXPECT_NE(out.find("Row 20..........\r\n\r\n"), std::string::npos);
    // One key wait for 33 lines: unlike the bulletins, this view does not pause after each page.
    EXPECT_THAT(events(), ElementsAre("windows off", "key wait", "windows on"));
    EXPECT_TRUE(out.ends_with("Row 30..........\r\n\r\n"
                              "\x1b[0m\x1b[25;1HPress Any key to Exit...<key wait>\x1b[0m"))
        << out.substr(out.size() - 80);
}

TEST_F(ScreensTest, TheAnsiViewDrawsTheMessageAsAnAnsiScreen) {
    // Mixes colours and a cursor move, which must take effect, with a title string and a cursor
    // query, which must not reach the terminal. Byte FF must come out as a blank.
    message("\x1b[2J\x1b[1;33;44mTITLE\x1b[0m\r\x1b[10;20H\x1b[31mred\xff"
            "x\x1b]0;t\x07\r\r\x1b[6n");
    textscreen::AnsiView(tk, state);
    termmodel::Screen s;
    std::string out = backend.consoleOutput();
    // The wait marker is the back end's own text and not terminal output, so the model is fed only
    // what comes before it.
    s.feed(out.substr(0, out.find("<key wait>")));
    EXPECT_EQ(s.row(0), "TITLE");
    EXPECT_EQ(s.at(0, 0).fg, 93);
    EXPECT_EQ(s.at(0, 0).bg, 44);
    // The escape moved to row 10, column 20, counted from 1, which is row 9 with 19 blanks in
    // front when counted from 0.
    EXPECT_EQ(s.row(9), std::string(19, ' ') + "red x");
    EXPECT_EQ(s.at(9, 19).fg, 31);
    EXPECT_EQ(s.row(24), "Press Any key to Exit...");
    EXPECT_EQ(out.find("\x1b]"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[6n"), std::string::npos);
}

// The blanks (or NULs and Ctrl-Z) that fill the last block are no line of the screen:
// an art that leaves the cursor above its last rows keeps them.
TEST_F(ScreensTest, TheAnsiViewLeavesOutTheFillingOfTheLastBlock) {
    std::string art = "\x1b[2J";
    for (int row = 1; row <= 10; ++row) {
        art += "\x1b[" + std::to_string(row) + ";1H" + std::string(40, '#');
    }
    // Leaves the cursor on row 3, inside the art. If the filling were written, 100 blanks after a
    // line end would wipe row 4 and the first 20 columns of row 5.
    art += "\x1b[3;1H";
    const std::string ends[] = {
        "\r" + std::string(100, ' '),
        std::string(100, ' '),
        "\r" + std::string(60, ' ') + std::string(30, '\0'),
        "\r" + std::string(20, '\x1A'),
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.size());
        // Output of earlier rounds stays in the buffer, so this marks where the present round
        // begins.
        const std::size_t from = backend.consoleOutput().size();
        message(art + end);
        textscreen::AnsiView(tk, state);
        termmodel::Screen s;
        const std::string out = backend.consoleOutput().substr(from);
        s.feed(out.substr(0, out.find("<key wait>")));
        for (int row = 0; row < 10; ++row) {
            EXPECT_EQ(s.row(row), std::string(40, '#')) << row;
        }
    }
}

// ---- The RIP hand-off.

TEST_F(ScreensTest, TheRipViewerGetsTheMessageWithoutEmptyLines) {
    // Empty lines stand at the start and in the middle, and 120 more lines follow, so that both
    // the dropping of empty lines and the limit are met.
    std::string text = "\r\r!|1K|c0F\r\r\rline two\r";
    for (int i = 0; i < 120; ++i) {
        text += "more " + std::to_string(i) + "\r";
    }
    message(text);
    textscreen::RipView(tk, state, false);
    // Stops the test here if the viewer did not run, since the next checks index the first run.
    ASSERT_EQ(runner.runs.size(), 1u);
    const std::string path = work / "TTemp.TXT";
    EXPECT_THAT(runner.runs[0], ElementsAre("ripview", path));
    std::string expected = "!|1K|c0F\r\nline two\r\n";
    // The two lines above plus these 97 make 99, so "more 96" is the last line handed over.
    for (int i = 0; i < 97; ++i) {
        expected += "more " + std::to_string(i) + "\r\n";
    }
    EXPECT_EQ(runner.given[0], expected) << "99 lines at most";
    EXPECT_THAT(events(), ElementsAre("windows off", "run ripview", "windows on"));
    EXPECT_TRUE(backend.dialogs().empty()) << "nothing highlighted, nothing asked";
}

TEST_F(ScreensTest, AHighlightedPassageIsOfferedBeforeTheWindowsGoOff) {
    // Yes sends the highlighted part alone and No the whole message; in both the empty line is
    // dropped and CR becomes CR LF.
    struct Case {
        int answer;
        std::string given;
    } cases[] = {
        {msgbox::Yes, "b caf\x82\r\nc\r\n"},
        {msgbox::No, "a\r\nb caf\x82\r\nc\r\nd\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        runner.runs.clear();
        runner.given.clear();
        auto& box = message("a\rb caf\x82\r\rc\rd");
        // The selection starts at the b, offset 2, and its 9 characters end with the c. Each CR
        // counts as one character, and the empty line falls inside.
        box.setSelStart(2);
        box.setSelLength(9);
        ASSERT_EQ(box.selText(), "b caf\x82\r\rc");
        // A file already there under another spelling must be overwritten and its name kept,
        // rather than a second file made beside it.
        work.write("ttemp.txt", "an old editor file");
        std::size_t from = backend.transcript().size();
        script().answer(c.answer);
        textscreen::RipView(tk, state, false);
        ASSERT_EQ(runner.given.size(), 1u);
        EXPECT_EQ(runner.given[0], c.given);
        EXPECT_EQ(runner.runs[0][1], work / "ttemp.txt") << "the file keeps its spelling";
        std::vector<std::string> seen(backend.transcript().begin() + static_cast<long>(from),
                                      backend.transcript().end());
        ASSERT_GE(seen.size(), 2u);
        // Compared as a prefix, because the transcript line ends with the answer, which differs
        // between the rounds.
        EXPECT_EQ(seen[0].rfind("msgbox Rip View|You have selected some text.\\rIs this the text "
                                "you want sent to the RIP Viewer?|4",
                                0),
                  0u)
            << seen[0];
        EXPECT_EQ(seen[1], "windows off");
        std::filesystem::remove(work / "ttemp.txt");
    }
}

TEST_F(ScreensTest, ARipViewerOfNoneIsToldAndNotRun) {
    // The word counts in either case and with blanks around it.
    for (const char* none : {"NONE", "none", " NONE "}) {
        SCOPED_TRACE(none);
        const std::size_t from = events().size();
        state.config.RipViewer = none;
        // The selection would normally bring up the question about highlighted text; here it must
        // not be asked.
        message("!|1K\r").setSelLength(2);
        script().answer(msgbox::Ok);
        textscreen::RipView(tk, state, false);
        // Told with the windows on, and nothing else asked.
        const std::vector<std::string> all = events();
        EXPECT_THAT(std::vector<std::string>(all.begin() + static_cast<long>(from), all.end()),
                    ElementsAre("msgbox Rip View|No RIP viewer is set.\\rSet one at RIP VIEWER: "
                                "in the configuration window.|0 -> " +
                                std::to_string(msgbox::Ok)));
    }
    EXPECT_TRUE(runner.runs.empty());
    // The viewer setting is checked before anything is written, so no hand-off file is left.
    EXPECT_FALSE(files::exists(work / "TTemp.TXT"));
}

// The viewer reads RIP commands in the board's bytes: CP437 stays CP437, and a message
// the board wrote in UTF-8 goes as UTF-8.
TEST_F(ScreensTest, TheRipViewerGetsTheBytesTheBoardWrote) {
    struct Case {
        const char* what;
        bool utf8;
        std::string text;  // as the reader's box holds it, in the message's encoding
        std::string given; // TTemp.TXT
    } cases[] = {
        {"CP437", false, "!|1K|@caf\x82 \xC9\xCD\xBB\r!|#",
         "!|1K|@caf\x82 \xC9\xCD\xBB\r\n!|#\r\n"},
        {"UTF-8", true, "!|1K|@caf\xC3\xA9 \xD0\x96\r!|#", "!|1K|@caf\xC3\xA9 \xD0\x96\r\n!|#\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        runner.given.clear();
        auto& box = form("Main").textBox("Message");
        // The box must be filled through the call that fits the encoding, and RipView is told the
        // same encoding so that it writes the bytes back unchanged.
        if (c.utf8) {
            box.setTextUtf8(c.text);
        } else {
            box.setText(c.text);
        }
        textscreen::RipView(tk, state, c.utf8);
        ASSERT_EQ(runner.given.size(), 1u);
        EXPECT_EQ(runner.given[0], c.given);
        // A highlighted part goes in the same bytes.
        runner.given.clear();
        // Positions count characters, not bytes: offset 6 is the c, and four characters make the
        // word with its accented e.
        box.setSelStart(6);
        box.setSelLength(4);
        script().answer(msgbox::Yes);
        textscreen::RipView(tk, state, c.utf8);
        ASSERT_EQ(runner.given.size(), 1u);
        // The accented letter takes two bytes in UTF-8 and one in CP437, so the same four
        // characters are 5 or 4 bytes in the file.
        EXPECT_EQ(runner.given[0], c.given.substr(6, c.utf8 ? 5 : 4) + "\r\n");
    }
}

TEST_F(ScreensTest, ARipViewerThatCannotBeStartedIsTold) {
    // The path contains "missing", so the runner reports that it did not start. The message names
    // the program without its -fast option.
    state.config.RipViewer = "/opt/missing/ripview -fast";
    message("!|1K\r");
    script().answer(msgbox::Ok);
    textscreen::RipView(tk, state, false);
    EXPECT_THAT(
        backend.dialogs(),
        ElementsAre("Rip View|The RIP viewer could not be started:\\r/opt/missing/ripview|0"));
}

TEST_F(ScreensTest, ARipFileThatCannotBeWrittenAsksAndRunsNothingOnCancel) {
    // The name is taken whatever its case, and a directory cannot be opened for writing as a file,
    // so the write fails.
    std::filesystem::create_directory(work / "TTEMP.TXT"); // a directory in its place
    asker.answers = {msgbox::Cancel};
    message("!|1K\r");
    textscreen::RipView(tk, state, false);
    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(asker.asked[0].question, ErrorQuestion::Standard);
    // Cancel leaves the command before the viewer is started, so it never gets an old or absent
    // file.
    EXPECT_TRUE(runner.runs.empty());
}

// ---- New files.

TEST_F(ScreensTest, TheNewFilesWindowShowsEachLineOfTheFileInOrder) {
    // The file is found although its name is spelled in mixed case.
    work.write("NewFiles.Dat", "FIRST.ZIP  a file\r\n\r\nTHIRD.ARJ  \x82t\x82\r\n\r\n");
    script().call([this] {
        auto& w = form("Newfiles");
        EXPECT_EQ(w.caption(), "New Files Listing");
        EXPECT_EQ(w.rect(), (Rect{0, 0, 25, 80}));
        // CR LF becomes a single CR in the box. Empty lines stay, unlike in the RIP hand-off, and
        // CP437 bytes are kept as they are.
        EXPECT_EQ(w.textBox("NEWFILE").text(), "FIRST.ZIP  a file\r\rTHIRD.ARJ  \x82t\x82\r\r");
    });
    script().click("Newfiles", "FILE_COMMAND", newfiles::Exit);
    newfiles::ShowNewFiles(tk, state);
    EXPECT_TRUE(backend.scriptDone());
    EXPECT_FALSE(tk.isLoaded("Newfiles"));
}

TEST_F(ScreensTest, AnEmptyListOpensAnEmptyWindowAndNoListOpensNone) {
    // With no list file the command returns before any window is built, so even the transcript
    // stays empty.
    newfiles::ShowNewFiles(tk, state);
    EXPECT_FALSE(tk.isLoaded("Newfiles"));
    EXPECT_TRUE(backend.transcript().empty());
    // An empty file is a list all the same: the window opens with nothing in it.
    work.write("NEWFILES.DAT", "");
    script().call([this] { EXPECT_EQ(form("Newfiles").textBox("NEWFILE").text(), ""); });
    script().key(key::Escape);
    newfiles::ShowNewFiles(tk, state);
    EXPECT_TRUE(backend.scriptDone());
}

TEST_F(ScreensTest, AListThatCannotBeReadAsksAndTheProgramGoesOn) {
    // Reading the start of a process's memory fails with EIO.
    std::filesystem::create_symlink("/proc/self/mem", work / "NEWFILES.DAT");
    // Yes reads again and fails again, which brings the second question; No goes on without the
    // text, so the window opens empty.
    asker.answers = {msgbox::Yes, msgbox::No};
    script().call([this] { EXPECT_EQ(form("Newfiles").textBox("NEWFILE").text(), ""); });
    script().click("Newfiles", "FILE_COMMAND", newfiles::Exit);
    newfiles::ShowNewFiles(tk, state);
    EXPECT_TRUE(backend.scriptDone());
    using Asked = testing_support::FakeAsker::Asked;
    EXPECT_EQ(asker.asked,
              (std::vector<Asked>{{ErrorQuestion::Standard, 57}, {ErrorQuestion::Standard, 57}}));
    // Cancel leaves the command before the window is shown.
    asker.answers = {msgbox::Cancel};
    // No script is queued for this call, because the window must not come up to need one.
    newfiles::ShowNewFiles(tk, state);
    EXPECT_FALSE(tk.isLoaded("Newfiles"));
}

TEST_F(ScreensTest, RequestFileOffersTheHighlightedNameAndTellsItIsNotThere) {
    work.write("NEWFILES.DAT", "QWKTOOLS.ZIP   12345  tools\r\nMODEMFAQ.TXT   999  faq\r\n");
    script().call([this] {
        auto& box = form("Newfiles").textBox("NEWFILE");
        box.setSelStart(29);
        box.setSelLength(12);
    });
    script()
        .click("Newfiles", "FILE_COMMAND", newfiles::RequestFile)
        .input("MODEMFAQ.TXT")
        .answer(msgbox::Ok);
    // An empty reply counts as cancelling, so no message box follows and no answer is queued for
    // one.
    script().click("Newfiles", "FILE_COMMAND", newfiles::RequestFile).input("");
    script().click("Newfiles", "FILE_COMMAND", newfiles::Exit);
    newfiles::ShowNewFiles(tk, state);
    EXPECT_TRUE(backend.scriptDone());
    std::vector<std::string> asked;
    for (const auto& line : backend.transcript()) {
        if (line.rfind("input", 0) == 0 || line.rfind("msgbox", 0) == 0) {
            asked.push_back(line);
        }
    }
    // In order: the first name prompt, the message box that follows it, and the second name
    // prompt.
    ASSERT_EQ(asked.size(), 3u) << backend.transcriptText();
    EXPECT_NE(asked[0].find("Request Files From BBS"), std::string::npos) << asked[0];
    EXPECT_NE(asked[0].find("Filename to Request"), std::string::npos) << asked[0];
    EXPECT_NE(asked[0].find("MODEMFAQ.TXT"), std::string::npos) << "the highlighted name";
    // The text is matched in the spelling the program shows, so changing it there means changing
    // it here.
    EXPECT_EQ(asked[1].rfind("msgbox |Not impletemed yet!|0", 0), 0u) << asked[1];
    EXPECT_EQ(asked[2].find("Not impletemed"), std::string::npos) << "cancelled: nothing told";
}

TEST_F(ScreensTest, ALongListOpensAtItsStartAndCtrlEndShowsItsLastLine) {
    std::string text;
    for (int i = 1; i <= 24000; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "FILE%05d.ZIP  %6d  01-01-95  a file that is new", i,
                      i * 7);
        text += line;
        text += "\r\n";
    }
    // Each line is 53 bytes with its CR LF, so 24000 of them come to 1,272,000.
    ASSERT_GT(text.size(), 750'000u);
    work.write("NEWFILES.DAT", text);
    script().call([this] {
        EXPECT_NE(tk.screenText().find("FILE00001.ZIP"), std::string::npos);
        // The keys that follow go to the active control, so the text box must have the focus as
        // soon as the window opens.
        EXPECT_EQ(form("Newfiles").activeControl(), &form("Newfiles").textBox("NEWFILE"));
    });
    script().key(key::End, shift::Ctrl).call([this] {
        std::string screen = tk.screenText();
        EXPECT_NE(screen.find("FILE24000.ZIP"), std::string::npos) << screen;
        EXPECT_NE(screen.find("FILE23985.ZIP"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("FILE00001.ZIP"), std::string::npos);
    });
    script().key(key::PageUp).call([this] {
        EXPECT_NE(tk.screenText().find("FILE23970.ZIP"), std::string::npos);
    });
    script().click("Newfiles", "FILE_COMMAND", newfiles::Exit);
    newfiles::ShowNewFiles(tk, state);
    EXPECT_TRUE(backend.scriptDone());
}

} // namespace
