// The configuration window: loading the fields, the check when a field loses the
// focus, directory creation, Save and Cancel.
#include "harness.h"

#include <filesystem>

namespace {

using namespace startup_test;
namespace fs = std::filesystem;

// Each test starts with a TALLPOST.CFG whose directories are there, so a question in the
// transcript can only come from a field the test itself has changed.
class ConfigWindow : public StartupTest {
protected:
    // Fields 0 to 2 name directories that are there: leaving them asks nothing.
    ConfigWindow() : settings(goodSettings()) { writeConfig(settings); }
    // The lines the constructor wrote to TALLPOST.CFG, and the base for what a test expects after
    // Save. A change here reaches the file only through another writeConfig().
    startup::ConfigLines settings;

    // Replaces a field's text as the user would, by selecting it all and typing.
    static void retype(Program& p, int field, const std::string& text) {
        // These calls only queue steps; they are played when runConfig() shows the window. The
        // step therefore takes field by value, while p is held by reference and must outlive the
        // run.
        p.script()
            .call([&p, field] {
                auto& box = p.config().textBox("Text1", field);
                box.setSelStart(0);
                // text() is the CP437 view with one byte for each character, so its size covers
                // the whole field and the typing replaces all of it.
                box.setSelLength(static_cast<int>(box.text().size()));
            })
            .type("Config", "Text1", text, field);
    }
    // Good for text that CP437 can hold; other characters come back as "?", so tests with such
    // paths read textUtf8() instead.
    static std::string field(Program& p, int i) { return p.config().textBox("Text1", i).text(); }
};

// Lines missing from the file leave fields 2 to 4 empty, but fields 5 and 6 become "NONE", and so
// does an empty line there. A file of two lines thus gives "", "", "" and then "NONE" twice. A
// "none" that is already there keeps its case.
TEST_F(ConfigWindow, LoadsTheFileShortLinesEmptyTheProgramsNone) {
    struct Case {
        std::vector<std::string> file;
        std::vector<std::string> fields;
    } cases[] = {
        {{"/m/", "/r/", "/w/", "/a/", "/e"}, {"/m/", "/r/", "/w/", "/a/", "/e", "NONE", "NONE"}},
        {{"/m/", "/r/"}, {"/m/", "/r/", "", "", "", "NONE", "NONE"}},
        {{"/m/", "/r/", "/w/", "/a/", "/e", "", ""},
         {"/m/", "/r/", "/w/", "/a/", "/e", "NONE", "NONE"}},
        {{"/m/", "/r/", "/w/", "/a/", "/e", "/s", "/v"},
         {"/m/", "/r/", "/w/", "/a/", "/e", "/s", "/v"}},
        {{"", "", "", "", "", "none", "None"}, {"", "", "", "", "", "none", "None"}},
    };
    for (const auto& c : cases) {
        writeFile("TALLPOST.CFG", crlf(c.file));
        Program p(programDir());
        p.script().call([&] {
            for (int i = 0; i < 7; ++i) {
                // The size printed is the number of lines in the case's file, which helps to find
                // the row that failed.
                EXPECT_EQ(field(p, i), c.fields[i]) << "field " << i << " of " << c.file.size();
            }
            // Hiding the window ends the modal run without Save or Cancel, so neither a closing
            // message nor an "end 0" follows.
            p.config().hide();
        });
        EXPECT_EQ(p.runConfig(), 0);
    }
}

// Settings are paths, bytes of the file system: a line in Latin-1 or CP437 is neither
// converted when read nor when saved again.
TEST_F(ConfigWindow, SettingsThatAreNoUtf8KeepTheirBytesThroughLoadAndSave) {
    // Neither byte is valid UTF-8 where it stands: E9 would have to start a sequence of three
    // bytes and 82 can only continue one. A conversion anywhere on the way would change or lose
    // them.
    const std::vector<std::string> lines = {"/m/Caf\xE9/", "/r/\x82/", "/w/", "/a/",
                                            "/e",          "NONE",     "NONE"};
    writeFile("TALLPOST.CFG", crlf({lines.begin(), lines.end()}));
    Program p(programDir());
    p.script().call([&] {
        EXPECT_EQ(p.config().textBox("Text1", 0).textUtf8(), "/m/Caf\xE9/");
        EXPECT_EQ(p.config().textBox("Text1", 1).textUtf8(), "/r/\x82/");
    });
    // Save; the directories are not there, and No leaves them so.
    p.script()
        .click("Config", "Command1", 0)
        .answer(msgbox::No)
        .answer(msgbox::No)
        .answer(msgbox::No)
        .answer(msgbox::Ok);
    EXPECT_EQ(p.runConfig(), 0);
    // The directory lines already end in "/", so the check on leaving a field adds nothing and the
    // file must come back byte for byte.
    EXPECT_EQ(readFile("TALLPOST.CFG"), crlf({lines.begin(), lines.end()}));
}

// The slash is added whatever the answer is: after No the field still reads "/x/MAIL/", though no
// directory was made.
TEST_F(ConfigWindow, LeavingADirectoryFieldAddsTheSlashAndOffersToCreateIt) {
    for (int i = 0; i < 3; ++i) {
        // A new program for each field reloads the file, so the other two directory fields name
        // existing places again and exactly one question is expected.
        Program p(programDir());
        retype(p, i, "/x/MAIL");
        p.script().focus("Config", "Text1", 4).answer(msgbox::No).call([&] {
            EXPECT_EQ(field(p, i), "/x/MAIL/");
            p.config().hide();
        });
        EXPECT_EQ(p.runConfig(), 0);
        // The question is worded differently for each field, so comparing it also shows that the
        // right field asked.
        EXPECT_EQ(p.seen(), (std::vector<std::string>{ShowConfig, createQuestion(i, msgbox::No)}))
            << "field " << i;
    }
    EXPECT_FALSE(exists("/x/MAIL"));
}

TEST_F(ConfigWindow, YesCreatesEachMissingPartOfThePath) {
    for (int i = 0; i < 3; ++i) {
        const std::string base = "made" + std::to_string(i);
        // Only the base is made here. B and C are both missing, so a creation that makes just the
        // last part would fail.
        directory(base);
        Program p(programDir());
        // The blanks after "C" must go before the slash is added; otherwise the directory made
        // would have a name ending in spaces.
        retype(p, i, at(base + "/B/C   "));
        p.script().key(ui::key::Tab).answer(msgbox::Yes).call([&] {
            EXPECT_EQ(field(p, i), at(base + "/B/C/"));
            p.config().hide();
        });
        EXPECT_EQ(p.runConfig(), 0);
        EXPECT_EQ(p.seen(), (std::vector<std::string>{ShowConfig, createQuestion(i, msgbox::Yes)}))
            << "field " << i;
        EXPECT_TRUE(fs::is_directory(at(base + "/B/C"))) << "field " << i;
    }
}

// The question is still asked for a relative path; it is the Yes that ends in the error message.
TEST_F(ConfigWindow, ARelativePathCannotBeCreated) {
    Program p(programDir());
    retype(p, 2, "rel/dir");
    p.script().key(ui::key::Tab).answer(msgbox::Yes).answer(msgbox::Ok).call([&] {
        // The text stays as typed, with its "/".
        EXPECT_EQ(field(p, 2), "rel/dir/");
        p.config().hide();
    });
    EXPECT_EQ(p.runConfig(), 0);
    EXPECT_EQ(p.seen(), (std::vector<std::string>{ShowConfig, createQuestion(2, msgbox::Yes),
                                                  told("Can't create destination directory.")}));
    // The working directory is the test's own, so a relative path created after all would show up
    // here as "rel".
    EXPECT_FALSE(exists("rel"));
}

// The path is made part by part from the left: "A" and "A/NEW" succeed, then the long name fails.
// What was made stays on disk, and the user gets the same message as for a relative path.
TEST_F(ConfigWindow, AFailedCreationKeepsWhatWasMadeBeforeIt) {
    // No file system takes a name of 300 characters.
    const std::string path = at("A/NEW/" + std::string(300, 'n') + "/C");
    Program p(programDir());
    retype(p, 0, path);
    p.script().key(ui::key::Tab).answer(msgbox::Yes).answer(msgbox::Ok).call([&] {
        p.config().hide();
    });
    EXPECT_EQ(p.runConfig(), 0);
    EXPECT_EQ(p.seen(), (std::vector<std::string>{ShowConfig, createQuestion(0, msgbox::Yes),
                                                  told("Can't create destination directory.")}));
    EXPECT_TRUE(fs::is_directory(at("A/NEW")));
}

// Field 3 is a directory and gets its slash, but no offer to create it. Fields 4 to 6 name
// programs and stay exactly as typed, even with the blank at the end of field 4.
TEST_F(ConfigWindow, TheArchiverAndProgramFieldsAreNeverOfferedForCreation) {
    Program p(programDir());
    retype(p, 3, "/x/none");
    retype(p, 4, "/x/editor ");
    retype(p, 5, "/x/speller");
    retype(p, 6, "/x/rip");
    // Going to field 0 makes field 6 lose the focus too, so all four changed fields have been left
    // before they are compared.
    p.script().focus("Config", "Text1", 0).call([&] {
        EXPECT_EQ(field(p, 3), "/x/none/");
        EXPECT_EQ(field(p, 4), "/x/editor ");
        EXPECT_EQ(field(p, 5), "/x/speller");
        EXPECT_EQ(field(p, 6), "/x/rip");
        p.config().hide();
    });
    EXPECT_EQ(p.runConfig(), 0);
    EXPECT_EQ(p.seen(), (std::vector<std::string>{ShowConfig}));
}

TEST_F(ConfigWindow, AFieldThatNamesADirectoryThatIsThereAsksNothing) {
    Program p(programDir());
    // The blanks in front stay in the field, but the check has to look past them: taken as part of
    // the path, they would make "reply" seem missing and bring up a question.
    retype(p, 1, "  " + at("reply"));
    p.script().key(ui::key::Tab).call([&] {
        EXPECT_EQ(field(p, 1), "  " + at("reply/"));
        p.config().hide();
    });
    EXPECT_EQ(p.runConfig(), 0);
    EXPECT_EQ(p.seen(), (std::vector<std::string>{ShowConfig}));
}

// The file is found under its lower-case name, and Save has to write to that same file instead of
// adding a second one in upper case.
TEST_F(ConfigWindow, SaveWritesTheFileItWasReadFromAndEnds) {
    fs::remove(at("TALLPOST.CFG"));
    writeFile("tallpost.cfg", crlf({settings.begin(), settings.end()}));
    Program p(programDir());
    retype(p, 0, at("new/mail"));
    p.script()
        .click("Config", "Command1", 0) // leaving field 0 on the way
        .answer(msgbox::Yes)
        .answer(msgbox::Ok);
    EXPECT_EQ(p.runConfig(), 0);
    // One question only: once Yes has made the directory, Save finds it there and has nothing more
    // to ask about field 0.
    EXPECT_EQ(p.seen(),
              (std::vector<std::string>{ShowConfig, createQuestion(0, msgbox::Yes), saved(), End}));
    EXPECT_EQ(readFile("tallpost.cfg"), crlf({at("new/mail/"), settings[1], settings[2],
                                              settings[3], settings[4], "NONE", "NONE"}));
    EXPECT_FALSE(exists("TALLPOST.CFG"));
    EXPECT_FALSE(exists("new/mail/TALLPOST.CFG"));
    // Creating the directory must not move the working directory. The check above for a
    // TALLPOST.CFG inside new/mail looks for the same mistake.
    EXPECT_EQ(fs::current_path().string() + "/", at(""));
}

TEST_F(ConfigWindow, CancelLeavesTheFileAsItWasAndEnds) {
    // Blanks at a line's end, a bare line feed and bytes that are no UTF-8: writing the file again
    // in the usual form would change it, so equal bytes mean it was not rewritten.
    const std::string odd = at("mail") + "  \n\xff\x82second\r\n";
    writeFile("TALLPOST.CFG", odd);
    Program p(programDir());
    retype(p, 5, "/changed");
    p.script().click("Config", "Command1", 1).answer(msgbox::Ok);
    EXPECT_EQ(p.runConfig(), 0);
    EXPECT_EQ(p.seen(), (std::vector<std::string>{ShowConfig, notSaved(), End}));
    EXPECT_EQ(readFile("TALLPOST.CFG"), odd);

    // Without a file, Cancel writes none.
    fs::remove(at("TALLPOST.CFG"));
    Program q(programDir());
    q.script().click("Config", "Command1", 1).answer(msgbox::No).answer(msgbox::Ok);
    EXPECT_EQ(q.runConfig(), 0);
    // With no file the fields hold the defaults, whose directories are missing. The click leaves
    // field 0, which asks; Cancel itself does not go on to check fields 1 and 2 as Save does.
    EXPECT_EQ(q.seen(), (std::vector<std::string>{ShowConfig, createQuestion(0, msgbox::No),
                                                  notSaved(), End}));
    EXPECT_FALSE(exists("TALLPOST.CFG"));
}

// Paths are bytes of the file system. A home directory whose name CP437 cannot hold,
// or that is no valid UTF-8 at all, is shown as it is and saved and created with
// exactly its bytes.
class ConfigPaths : public ConfigWindow {
protected:
    // No TALLPOST.CFG: the fields show the defaults made from HOME.
    void homeIs(const std::string& name) {
        // The base class has already written a TALLPOST.CFG, and its lines would hide the
        // defaults. Call this before the run; the StartupTest destructor puts HOME back.
        fs::remove(at("TALLPOST.CFG"));
        home = at(name);
        fs::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
    }
    // The seven lines expected when nothing was typed, in field order. They are built from home,
    // so homeIs() must come first. The archiver line is the program's directory because these
    // tests install no archivers.
    std::vector<std::string> defaults() const {
        return {home + "/TallPost/Download/",
                home + "/TallPost/Upload/",
                home + "/TallPost/Work/",
                programDir(),
                "/usr/bin/editor",
                "NONE",
                "NONE"};
    }
    // A row of the screen as UTF-8, and the cell of a column.
    static std::string row(Program& p, int r) {
        // Each call draws the window into a fresh buffer, so it shows the state at that step of
        // the script.
        ui::ScreenBuffer b;
        p.tk.render(b);
        return b.rowText(r);
    }
    static ui::Cell cell(Program& p, int r, int c) {
        ui::ScreenBuffer b;
        p.tk.render(b);
        return b.at(r, c);
    }
    static void retypeUtf8(Program& p, int field, const std::string& text) {
        p.script()
            .call([&p, field] {
                auto& box = p.config().textBox("Text1", field);
                box.setSelStart(0);
                // The selection counts characters, not bytes: "Дом用户" is 5 characters but 12 bytes
                // in UTF-8.
                box.setSelLength(static_cast<int>(box.chars().size()));
            })
            .typeUtf8("Config", "Text1", text, field);
    }
    // Set by homeIs(), without a slash at its end.
    std::string home;
    // Field 0 stands on screen row 5 from column 34, 35 cells wide.
    static constexpr int FieldRow = 5, FieldCol = 34;
};

TEST_F(ConfigPaths, AHomeOfCyrillicAndCjkIsShownAndSavedAndCreatedByItsBytes) {
    homeIs("Дом用户");
    Program p(programDir());
    p.script()
        .call([&] {
            EXPECT_EQ(p.config().textBox("Text1", 0).textUtf8(), home + "/TallPost/Download/");
            // The field's end in sight: each character in a cell of its own, the CJK
            // ones in two.
            p.config().textBox("Text1", 0).setSelStart(1000);
            std::string shown = row(p, FieldRow);
            EXPECT_NE(shown.find("Дом用户/TallPost/Download/"), std::string::npos) << shown;
            // The search gives a byte offset, not a column. Text that is not found turns into -1
            // here, and the assertion below stops the step.
            int at = static_cast<int>(shown.find("用"));
            ASSERT_GT(at, 0);
            int col = 0; // the column of "用": count the characters before it
            for (size_t i = 0; i < static_cast<size_t>(at); ++i) {
                // Bytes of the form 10xxxxxx continue a character and are not counted, so the 6
                // bytes of "Дом" add 3. The count equals the column only because everything before
                // "用" is one cell wide.
                col += (static_cast<unsigned char>(shown[i]) & 0xC0) != 0x80;
            }
            EXPECT_EQ(cell(p, FieldRow, col).ch, U'用');
            // A wide character fills two cells, the second marked as its right half, so "户" starts
            // at col + 2 and not at col + 1.
            EXPECT_TRUE(cell(p, FieldRow, col + 1).rightHalf);
            EXPECT_EQ(cell(p, FieldRow, col + 2).ch, U'户');
        })
        // Field 0 is left on the way, and Save offers the two the focus never left.
        .click("Config", "Command1", 0)
        .answer(msgbox::Yes)
        .answer(msgbox::Yes)
        .answer(msgbox::Yes)
        .answer(msgbox::Ok);
    EXPECT_EQ(p.runConfig(), 0);
    EXPECT_EQ(p.seen(), (std::vector<std::string>{ShowConfig, createQuestion(0, msgbox::Yes),
                                                  createQuestion(1, msgbox::Yes),
                                                  createQuestion(2, msgbox::Yes), saved(), End}));
    EXPECT_EQ(readFile("TALLPOST.CFG"), crlf(defaults()));
    for (const char* dir : {"Download", "Upload", "Work"}) {
        EXPECT_TRUE(fs::is_directory(home + "/TallPost/" + dir)) << dir;
    }
    EXPECT_FALSE(exists("?\?\?/TallPost/Download"));
}

TEST_F(ConfigPaths, APathThatIsNoUtf8KeepsItsBytesWhenShownAndSaved) {
    // FF and FE occur nowhere in UTF-8, and C3 needs a continuation byte after it, which "(" is
    // not.
    homeIs("raw\xff\xfe\xc3(");
    Program p(programDir());
    p.script()
        .call([&] {
            // The bytes that are no character show as replacement marks; "\xc3(" is a
            // broken sequence and the "(" after it stays a "(".
            std::string shown = row(p, FieldRow);
            EXPECT_NE(shown.find("raw\uFFFD\uFFFD\uFFFD(/TallPost/"), std::string::npos) << shown;
        })
        .click("Config", "Command1", 0)
        .answer(msgbox::No)
        .answer(msgbox::No)
        .answer(msgbox::No)
        .answer(msgbox::Ok);
    EXPECT_EQ(p.runConfig(), 0);
    EXPECT_EQ(p.seen(), (std::vector<std::string>{ShowConfig, createQuestion(0, msgbox::No),
                                                  createQuestion(1, msgbox::No),
                                                  createQuestion(2, msgbox::No), saved(), End}));
    // The replacement marks exist on the screen only; the file gets the original bytes back.
    EXPECT_EQ(readFile("TALLPOST.CFG"), crlf(defaults()));
}

// Field 0 is typed last, so it holds the focus when Save is clicked and is checked on the way.
// Field 5 names a program and asks nothing.
TEST_F(ConfigPaths, TypedUnicodeGoesIntoTheFieldTheFileAndTheDirectoryName) {
    Program p(programDir());
    retypeUtf8(p, 5, "/opt/проверка");
    retypeUtf8(p, 0, at("Почта/新"));
    p.script()
        .call([&] {
            EXPECT_EQ(p.config().textBox("Text1", 5).textUtf8(), "/opt/проверка");
            // Field 5 is drawn ten rows below field 0, on row 5 + 10 = 15.
            EXPECT_NE(row(p, FieldRow + 10).find("/opt/проверка"), std::string::npos)
                << row(p, FieldRow + 10);
            // The old CP437 view of the same text: what CP437 lacks is "?".
            EXPECT_EQ(p.config().textBox("Text1", 5).text(), "/opt/????????");
        })
        .click("Config", "Command1", 0)
        .answer(msgbox::Yes)
        .answer(msgbox::Ok);
    EXPECT_EQ(p.runConfig(), 0);
    EXPECT_EQ(p.seen(),
              (std::vector<std::string>{ShowConfig, createQuestion(0, msgbox::Yes), saved(), End}));
    // Only the directory gets a slash at its end; the program in field 5 is saved as typed.
    EXPECT_EQ(readFile("TALLPOST.CFG"), crlf({at("Почта/新/"), settings[1], settings[2],
                                              settings[3], settings[4], "/opt/проверка", "NONE"}));
    EXPECT_TRUE(fs::is_directory(at("Почта/新")));
}

TEST_F(ConfigPaths, AUtf8PathOfTheFileIsSavedAsItWasReadWhenLeftAlone) {
    // The directory is really made, so Save asks nothing and one Ok is enough. The file has to be
    // written again because the constructor saved the old settings.
    settings[1] = directory("Ответы 返信");
    writeConfig(settings);
    Program p(programDir());
    p.script().click("Config", "Command1", 0).answer(msgbox::Ok);
    EXPECT_EQ(p.runConfig(), 0);
    EXPECT_EQ(readFile("TALLPOST.CFG"), crlf({settings[0], settings[1], settings[2], settings[3],
                                              settings[4], "NONE", "NONE"}));
}

} // namespace
