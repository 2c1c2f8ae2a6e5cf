// The opening window's commands: Open, Delete, Config, Dos Shell and Exit.
#include "harness.h"

#include "common/file_layer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using namespace startup_test;

class OpeningWindow : public StartupTest {
protected:
    // The contents matter beyond being different: "first" is 5 bytes and "second" is 6, and later
    // tests expect those sizes in the list lines. Changing them breaks the expected texts there.
    OpeningWindow() {
        writeConfig(goodSettings());
        writeFile("mail/MYBBS.QWK", "first");
        writeFile("mail/OTHER.QWK", "second");
    }
    ui::ListBox& packets(Program& p) { return p.opening().listBox("PACKETS"); }
};

TEST_F(OpeningWindow, OpenHidesTheWindowAndHandsOverTheSelectedPacket) {
    struct Way {
        const char* what;
        std::function<void(ui::headless::Script&)> act;
    } ways[] = {
        {"button", [](auto& s) { s.click("Opening", "O_Command", 0); }},
        {"access key", [](auto& s) { s.key(ui::altKey('o')); }},
        {"Enter in the list", [](auto& s) { s.focus("Opening", "PACKETS").key(ui::key::Enter); }},
        {"double-click", [](auto& s) { s.dblClick("Opening", "PACKETS"); }},
    };
    for (const auto& way : ways) {
        Program p(programDir());
        p.script().select("Opening", "PACKETS", 1);
        // Script steps play in the order they are added, so the way's own steps have to come after
        // the selection.
        way.act(p.script());
        // The window is hidden, so its modal show is over once the packet is handed over.
        EXPECT_EQ(p.run(), 0) << way.what;
        EXPECT_EQ(p.opened, (std::vector<std::string>{"OTHER.QWK"})) << way.what;
        EXPECT_FALSE(p.opening().isVisible()) << way.what;
        const auto& t = p.backend.transcript();
        auto hidden = std::find(t.begin(), t.end(), "hide Opening");
        auto opened = std::find(t.begin(), t.end(), "open OTHER.QWK");
        // The two positions are compared as iterators. If the window was not hidden at all, the
        // first search gives end(), which is not less than anything in the transcript, and the
        // check fails as it should.
        EXPECT_LT(hidden, opened) << way.what << "\n" << p.backend.transcriptText();
    }
}

TEST_F(OpeningWindow, OpenHandsOverThePacketsNameInTheMailDirectory) {
    writeFile("mail/sub/DEEP.QWK", "x");
    Program p(programDir());
    p.script().click("Opening", "O_Command", 0);
    EXPECT_EQ(p.run("sub/*.QWK"), 0);
    EXPECT_EQ(p.opened, (std::vector<std::string>{"sub/DEEP.QWK"}));
}

// Closing saves the read marks into the packet, which changes its size and time; the
// opening window shows it so when it comes back.
TEST_F(OpeningWindow, ThePacketListIsReadAgainWhenTheWindowComesBack) {
    // Fixed times make whole list lines comparable. OTHER.QWK is not touched by the cases below,
    // so its expected line can be built once: nine characters of name, six blanks up to column
    // fifteen, then the information.
    setStamp("mail/MYBBS.QWK", 1993, 3, 5, 9, 7);
    setStamp("mail/OTHER.QWK", 1993, 10, 17, 14, 5);
    const std::string other = "OTHER.QWK      10/17/1993 - 14:05 - 6 Bytes";
    // One round trip through an open packet: what happens to the files meanwhile, the full list
    // expected afterwards in its order, and the packet expected to be selected.
    struct Case {
        const char* what;
        std::function<void()> change; // while MYBBS.QWK is open
        std::vector<std::string> lines;
        std::string selected;
    } cases[] = {
        {"read marks saved",
         [this] {
             writeFile("mail/MYBBS.QWK", std::string(1234, 'x'));
             setStamp("mail/MYBBS.QWK", 2024, 2, 29, 23, 59);
         },
         {"MYBBS.QWK      02/29/2024 - 23:59 - 1,234 Bytes", other},
         "MYBBS.QWK"},
        {"nothing saved",
         [] {},
         {"MYBBS.QWK      03/05/1993 - 09:07 - 5 Bytes", other},
         "MYBBS.QWK"},
        // The one after it takes its place.
        {"the packet gone",
         [this] { std::filesystem::remove(at("mail/MYBBS.QWK")); },
         {other},
         "OTHER.QWK"},
        // The selection stays on the packet that was open, wherever its line went.
        {"a new packet",
         [this] {
             writeFile("mail/AAA.QWK", "new");
             setStamp("mail/AAA.QWK", 2001, 1, 2, 3, 4);
         },
         {"AAA.QWK        01/02/2001 - 03:04 - 3 Bytes",
          "MYBBS.QWK      03/05/1993 - 09:07 - 5 Bytes", other},
         "MYBBS.QWK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes what the case before may have done: MYBBS.QWK may have grown or gone, and AAA.QWK
        // may have been added. The stamp has to be set after the write, because writing renews the
        // modification time. Removing a file that is not there is no error here.
        writeFile("mail/MYBBS.QWK", "first");
        setStamp("mail/MYBBS.QWK", 1993, 3, 5, 9, 7);
        std::filesystem::remove(at("mail/AAA.QWK"));
        Program p(programDir());
        // Stands in for the packet's own windows. Hiding the opening window ends its modal show,
        // so it must be shown again here for the steps after Open to find it visible.
        p.whileOpen = [&](const std::string&) {
            c.change();
            p.tk.form("Opening").show(); // as closing shows it again
        };
        // The first check pins the list before the change, so the later one proves a fresh reading
        // and not a list that was right from the start. Open takes MYBBS.QWK because it is the
        // line selected at the start.
        p.script()
            .call([&] {
                EXPECT_EQ(p.packetLines(),
                          (std::vector<std::string>{"MYBBS.QWK      03/05/1993 - 09:07 - 5 Bytes",
                                                    other}));
            })
            .click("Opening", "O_Command", 0)
            .call([&] {
                EXPECT_TRUE(p.opening().isVisible());
                EXPECT_EQ(p.packetLines(), c.lines);
                EXPECT_EQ(p.opening().selectedPacket(), c.selected);
            })
            .click("Opening", "O_Command", 3);
        EXPECT_EQ(p.run(), 0);
        // A single entry also shows that coming back to the window does not open the packet a
        // second time.
        EXPECT_EQ(p.opened, std::vector<std::string>{"MYBBS.QWK"});
    }
}

// F5 reads the directory again at any time, and so does the return from Dos Shell; the
// selection stays on its file, or goes to the one after it when that file went.
TEST_F(OpeningWindow, F5AndTheReturnFromTheShellReadTheListAgain) {
    // Both ways go through the same steps and must end with the same list. The shell is only
    // recorded by the runner, so nothing is started and the script simply goes on.
    struct Way {
        const char* what;
        std::function<void(ui::headless::Script&)> act;
    } ways[] = {
        {"F5", [](auto& s) { s.key(ui::key::F5); }},
        {"Dos Shell", [](auto& s) { s.click("Opening", "O_Command", 4); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        // The steps below delete OTHER.QWK and THIRD.QWK and add AAA.QWK, so each round has to put
        // the starting files back before the program reads the directory.
        writeFile("mail/MYBBS.QWK", "first");
        writeFile("mail/OTHER.QWK", "second");
        writeFile("mail/THIRD.QWK", "third");
        std::filesystem::remove(at("mail/AAA.QWK"));
        Program p(programDir());
        // Cuts each line at its first blank, which leaves the file name since none of these names
        // holds a blank. The files keep the time they were written, so their full lines are not
        // predictable.
        auto names = [&] {
            std::vector<std::string> out;
            for (const auto& line : p.packetLines()) {
                out.push_back(line.substr(0, line.find(' ')));
            }
            return out;
        };
        p.script().focus("Opening", "PACKETS").select("Opening", "PACKETS", 1).call([&] {
            writeFile("mail/AAA.QWK", "new");
        });
        way.act(p.script());
        p.script()
            .call([&] {
                EXPECT_EQ(names(), (std::vector<std::string>{"AAA.QWK", "MYBBS.QWK", "OTHER.QWK",
                                                             "THIRD.QWK"}));
                EXPECT_EQ(p.opening().selectedPacket(), "OTHER.QWK");
                std::filesystem::remove(at("mail/OTHER.QWK"));
            })
            .key(ui::key::F5)
            .call([&] {
                EXPECT_EQ(names(), (std::vector<std::string>{"AAA.QWK", "MYBBS.QWK", "THIRD.QWK"}));
                EXPECT_EQ(p.opening().selectedPacket(), "THIRD.QWK");
                std::filesystem::remove(at("mail/THIRD.QWK"));
            })
            .key(ui::key::F5)
            .call([&] { EXPECT_EQ(p.opening().selectedPacket(), "MYBBS.QWK"); })
            .click("Opening", "O_Command", 3);
        EXPECT_EQ(p.run(), 0);
    }
}

// Index -1 clears the selection that the window starts with. The transcript holds only the window
// and the end, so neither an opened packet nor a delete question came from any of these steps.
TEST_F(OpeningWindow, OpenAndDeleteWithNothingSelectedDoNothing) {
    Program p(programDir());
    p.script()
        .select("Opening", "PACKETS", -1)
        .click("Opening", "O_Command", 0)
        .key(ui::key::Enter)
        .dblClick("Opening", "PACKETS")
        .click("Opening", "O_Command", 1)
        .call([&] {
            EXPECT_TRUE(p.opening().isVisible());
            EXPECT_EQ(packets(p).count(), 2);
        })
        .click("Opening", "O_Command", 3);
    EXPECT_EQ(p.run(), 0);
    EXPECT_TRUE(p.opened.empty());
    EXPECT_EQ(p.seen(), (std::vector<std::string>{ShowOpening, End}));
    EXPECT_TRUE(exists("mail/MYBBS.QWK"));
    EXPECT_TRUE(exists("mail/OTHER.QWK"));
}

TEST_F(OpeningWindow, DeleteAsksAndYesRemovesTheFileAndItsLine) {
    // The question quotes the whole list line, not just the file name, so OTHER.QWK gets a fixed
    // time. The line of MYBBS.QWK depends on when it was written and is picked up from the list
    // during the run instead.
    setStamp("mail/OTHER.QWK", 1993, 3, 5, 9, 7);
    const std::string line = "OTHER.QWK      03/05/1993 - 09:07 - 6 Bytes";
    const std::string question =
        box("Are you Sure?", "Delete " + line + " Mail Packet?", msgbox::YesNo, msgbox::No);
    Program p(programDir());
    std::string left;
    p.script()
        .select("Opening", "PACKETS", 1)
        .click("Opening", "O_Command", 1)
        .answer(msgbox::No)
        .call([&] {
            EXPECT_EQ(packets(p).count(), 2);
            EXPECT_EQ(packets(p).listIndex(), 1);
            EXPECT_TRUE(exists("mail/OTHER.QWK"));
        })
        .click("Opening", "O_Command", 1)
        .answer(msgbox::Yes)
        .call([&] {
            EXPECT_EQ(p.packetLines(), (std::vector<std::string>{packets(p).item(0)}));
            EXPECT_EQ(packets(p).item(0).substr(0, 10), "MYBBS.QWK ");
            EXPECT_FALSE(exists("mail/OTHER.QWK"));
            EXPECT_TRUE(exists("mail/MYBBS.QWK"));
            left = packets(p).item(0);
        })
        // The line left is the selected one: Delete asks about it.
        .click("Opening", "O_Command", 1)
        .answer(msgbox::No)
        .click("Opening", "O_Command", 3);
    EXPECT_EQ(p.run(), 0);
    EXPECT_EQ(
        p.seen(),
        (std::vector<std::string>{
            ShowOpening, question,
            box("Are you Sure?", "Delete " + line + " Mail Packet?", msgbox::YesNo, msgbox::Yes),
            box("Are you Sure?", "Delete " + left + " Mail Packet?", msgbox::YesNo, msgbox::No),
            End}));
}

// After a Delete the line drawn as selected (the one that took the deleted line's place,
// else the last) is the one that Enter, Open and Delete act on, at once.
TEST_F(OpeningWindow, AfterDeleteTheHighlightedLineIsTheOneTheCommandsTake) {
    struct Case {
        const char* what;
        int deleted;          // the line selected and deleted
        std::string selected; // the packet selected afterwards
        std::function<void(ui::headless::Script&)> act;
        bool opens; // else Delete asks about the selected packet
    } cases[] = {
        {"first, Enter", 0, "OTHER.QWK",
         [](auto& s) { s.focus("Opening", "PACKETS").key(ui::key::Enter); }, true},
        {"first, Alt+O", 0, "OTHER.QWK", [](auto& s) { s.key(ui::altKey('o')); }, true},
        {"middle, Enter", 1, "THIRD.QWK",
         [](auto& s) { s.focus("Opening", "PACKETS").key(ui::key::Enter); }, true},
        {"last, Enter", 2, "OTHER.QWK",
         [](auto& s) { s.focus("Opening", "PACKETS").key(ui::key::Enter); }, true},
        {"first, Alt+D", 0, "OTHER.QWK", [](auto& s) { s.key(ui::altKey('d')).answer(msgbox::No); },
         false},
        {"last, Alt+D", 2, "OTHER.QWK", [](auto& s) { s.key(ui::altKey('d')).answer(msgbox::No); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("mail/MYBBS.QWK", "first");
        writeFile("mail/OTHER.QWK", "second");
        writeFile("mail/THIRD.QWK", "third");
        Program p(programDir());
        std::string question;
        p.script()
            .focus("Opening", "PACKETS")
            .select("Opening", "PACKETS", c.deleted)
            .key(ui::altKey('d'))
            .answer(msgbox::Yes)
            .call([&] {
                ASSERT_EQ(packets(p).count(), 2);
                EXPECT_EQ(p.opening().selectedPacket(), c.selected);
                // Built from the line drawn as selected, while the list still shows it, so that
                // the check after the run compares the highlight with the packet Delete really
                // asked about.
                question =
                    box("Are you Sure?",
                        "Delete " + packets(p).item(packets(p).listIndex()) + " Mail Packet?",
                        msgbox::YesNo, msgbox::No);
            });
        c.act(p.script());
        // Opening hides the window and so ends the run. A Delete answered with No leaves it up,
        // and the run then needs Exit.
        if (!c.opens) {
            p.script().click("Opening", "O_Command", 3);
        }
        EXPECT_EQ(p.run(), 0);
        EXPECT_EQ(p.opened,
                  c.opens ? std::vector<std::string>{c.selected} : std::vector<std::string>{});
        if (!c.opens) {
            // The last entry is the end of the program, so the one before it is the final
            // question.
            EXPECT_EQ(p.seen().at(p.seen().size() - 2), question);
        }
    }
}

TEST_F(OpeningWindow, DeleteFindsThePacketWhateverItsLetterCase) {
    Program p(programDir());
    // The rename comes after the list was filled, so the line still says MYBBS.QWK while the disk
    // has only mybbs.qwk. The relative paths work because the test directory is the current one.
    p.script()
        .call([] { std::rename("mail/MYBBS.QWK", "mail/mybbs.qwk"); })
        .click("Opening", "O_Command", 1)
        .answer(msgbox::Yes)
        .call([&] {
            EXPECT_FALSE(exists("mail/mybbs.qwk"));
            EXPECT_EQ(packets(p).count(), 1);
        })
        .click("Opening", "O_Command", 3);
    EXPECT_EQ(p.run(), 0);
}

// A packet that cannot be deleted (here a directory took its place) keeps its line
// when the user gives up at the error dialog; one that is gone loses it.
TEST_F(OpeningWindow, DeleteKeepsTheLineOfAPacketThatIsStillThere) {
    struct Case {
        const char* what;
        bool directoryInItsPlace; // else the file vanished since start-up
        std::vector<int> answers; // to the error dialog
        int code;                 // the dialog's
        bool lineKept;
    } cases[] = {
        {"No", true, {msgbox::No}, 75, true},
        {"Cancel", true, {msgbox::Cancel}, 75, true},
        {"Yes, then No", true, {msgbox::Yes, msgbox::No}, 75, true},
        {"gone, No", false, {msgbox::No}, 53, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("mail/OTHER.QWK", "second");
        Program p(programDir());
        auto& script = p.script();
        script
            .call([&] {
                std::filesystem::remove(at("mail/OTHER.QWK"));
                if (c.directoryInItsPlace) {
                    // The entry inside keeps the directory from being empty, so even a removal
                    // that accepts empty directories cannot take it.
                    directory("mail/OTHER.QWK/x");
                }
            })
            .select("Opening", "PACKETS", 1)
            .click("Opening", "O_Command", 1)
            .answer(msgbox::Yes);
        // These answers follow the Yes to the delete question. Yes at the error dialog tries
        // again, so "Yes, then No" meets the same dialog twice, and each case expects as many
        // dialogs as it has answers.
        for (int a : c.answers) {
            script.answer(a);
        }
        script
            .call([&] {
                std::vector<std::string> names;
                for (int i = 0; i < packets(p).count(); ++i) {
                    names.push_back(packets(p).itemData(i));
                }
                const std::vector<std::string> both = {"MYBBS.QWK", "OTHER.QWK"};
                const std::vector<std::string> first = {"MYBBS.QWK"};
                EXPECT_EQ(names, c.lineKept ? both : first);
            })
            .click("Opening", "O_Command", 3);
        EXPECT_EQ(p.run(), 0);
        std::vector<std::string> dialogs;
        for (const auto& line : p.seen()) {
            if (line.rfind("msgbox Error!|", 0) == 0) {
                dialogs.push_back(line);
            }
        }
        std::vector<std::string> asked;
        for (int a : c.answers) {
            asked.push_back(box("Error!", errorDialogText(c.code), msgbox::YesNoCancel, a));
        }
        EXPECT_EQ(dialogs, asked);
        // Takes away the directory with its contents, or does nothing if the file is already gone,
        // so that the next case can write a plain file under this name.
        std::filesystem::remove_all(at("mail/OTHER.QWK"));
    }
}

TEST_F(OpeningWindow, ConfigShowsTheConfigurationWindowWithTheFile) {
    const std::string before = readFile("TALLPOST.CFG");
    Program p(programDir());
    // Leaving the configuration window without saving ends the program, which is why no Exit
    // follows here, unlike after a Save.
    p.script()
        .click("Opening", "O_Command", 2)
        .call([&] { EXPECT_EQ(p.config().textBox("Text1", 0).textUtf8(), at("mail/")); })
        .click("Config", "Command1", 1)
        .answer(msgbox::Ok);
    EXPECT_EQ(p.run(), 0);
    EXPECT_EQ(p.seen(), (std::vector<std::string>{ShowOpening, ShowConfig, notSaved(), End}));
    EXPECT_EQ(readFile("TALLPOST.CFG"), before);
}

// Save in the window Config opened goes back to the opening window, which starts again
// from the file just saved.
TEST_F(OpeningWindow, ConfigSavedGoesOnWithTheNewSettings) {
    writeFile("other/NEW.QWK", "new");
    Program p(programDir());
    // The directory is typed without its final slash, and both the state and the saved file must
    // have it: "other" becomes "other/". Opening NEW.QWK then shows that the commands work on the
    // new directory too.
    p.script()
        .click("Opening", "O_Command", 2)
        .call([&] { p.config().textBox("Text1", 0).setText(at("other")); })
        .click("Config", "Command1", 0)
        .answer(msgbox::Ok)
        .call([&] {
            EXPECT_TRUE(p.opening().isVisible());
            EXPECT_EQ(p.state.config.MailPacketDir, at("other/"));
            ASSERT_EQ(p.packetLines().size(), 1u);
            EXPECT_EQ(p.packetLines()[0].substr(0, 8), "NEW.QWK ");
            EXPECT_EQ(p.opening().selectedPacket(), "NEW.QWK");
        })
        .click("Opening", "O_Command", 0);
    EXPECT_EQ(p.run(), 0);
    EXPECT_EQ(p.seen(),
              (std::vector<std::string>{ShowOpening, ShowConfig, saved(), "open NEW.QWK"}));
    EXPECT_EQ(p.opened, (std::vector<std::string>{"NEW.QWK"}));
    // The two extra characters are the CR LF, so the first line must end right after the slash.
    EXPECT_EQ(readFile("TALLPOST.CFG").substr(0, at("other/").size() + 2), at("other/") + "\r\n");
}

TEST_F(OpeningWindow, DosShellRunsTheUsersShellWithTheWindowsOff) {
    const char* old = std::getenv("SHELL");
    // The value is copied because changing the environment may invalidate the text getenv
    // returned. Afterwards the pointer serves only to tell a variable that was unset from one that
    // was empty, so that the end of the test can restore either.
    const std::string saved = old ? old : "";
    struct Case {
        const char* shell; // nullptr: none set
        std::string runs;
    } cases[] = {{"/usr/bin/zsh", "/usr/bin/zsh"}, {nullptr, "/bin/sh"}, {"", "/bin/sh"}};
    for (const auto& c : cases) {
        if (c.shell) {
            ::setenv("SHELL", c.shell, 1);
        } else {
            ::unsetenv("SHELL");
        }
        Program p(programDir());
        p.script()
            .click("Opening", "O_Command", 4)
            .call([&] { EXPECT_TRUE(p.opening().isVisible()); })
            .click("Opening", "O_Command", 3);
        EXPECT_EQ(p.run(), 0);
        // The order is the point: the windows go off before the plain screen is written and the
        // shell runs, and come back after it. An unset and an empty SHELL both give /bin/sh.
        EXPECT_EQ(p.seen(), (std::vector<std::string>{
                                ShowOpening, "windows off",
                                "console ^[[H^[[2JType Exit to return to Tallpost\\r\\n",
                                "run " + c.runs + " (interactive)", "windows on", End}));
    }
    if (old) {
        ::setenv("SHELL", saved.c_str(), 1);
    } else {
        ::unsetenv("SHELL");
    }
}

TEST_F(OpeningWindow, ExitClosesFilesAndTheExitCaptureAndEnds) {
    // Declared outside the script step so that the file object outlives the run. It could not have
    // closed by going out of scope, so finding it closed means the exit did it.
    files::File left;
    Program p(programDir());
    p.script()
        .call([&] {
            left = files::File(at("mail/MYBBS.QWK"), files::Mode::Read);
            p.state.exitCapture.BeginExitCapture();
        })
        .key(ui::altKey('x'));
    EXPECT_EQ(p.run(), 0);
    EXPECT_FALSE(left.isOpen());
    EXPECT_FALSE(p.state.exitCapture.installed());
    EXPECT_EQ(p.seen(), (std::vector<std::string>{ShowOpening, End}));
}

} // namespace
