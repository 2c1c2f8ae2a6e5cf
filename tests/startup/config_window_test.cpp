// The configuration window: loading the fields, the check when a field loses the
// focus, directory creation, Save and Cancel.
#include "harness.h"

#include <filesystem>

namespace {

using namespace startup_test;
namespace fs = std::filesystem;

class ConfigWindow : public StartupTest {
protected:
    // Fields 0 to 2 name directories that are there: leaving them asks nothing.
    ConfigWindow() : settings(goodSettings()) { writeConfig(settings); }
    startup::ConfigLines settings;

    // Replaces a field's text as the user would, by selecting it all and typing.
    static void retype(Program& p, int field, const std::string& text) {
        p.script()
            .call([&p, field] {
                auto& box = p.config().textBox("Text1", field);
                box.setSelStart(0);
                box.setSelLength(static_cast<int>(box.text().size()));
            })
            .type("Config", "Text1", text, field);
    }
    static std::string field(Program& p, int i) { return p.config().textBox("Text1", i).text(); }
};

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
                EXPECT_EQ(field(p, i), c.fields[i]) << "field " << i << " of " << c.file.size();
            }
            p.config().hide();
        });
        EXPECT_EQ(p.runConfig(), 0);
    }
}

TEST_F(ConfigWindow, KeepsCp437TextOfTheFileAndShowsUtf8AsCp437) {
    writeFile("TALLPOST.CFG", crlf({"/m/Caf\x82/", "/r/", "/w/", "/a/", "/e", "NONE", "NONE"}));
    {
        Program p(programDir());
        p.script().call([&] {
            EXPECT_EQ(field(p, 0), "/m/Caf\x82/");
            EXPECT_EQ(p.config().setting(0), "/m/Caf\xC3\xA9/");
            p.config().hide();
        });
        EXPECT_EQ(p.runConfig(), 0);
    }
    writeFile("TALLPOST.CFG", crlf({"/m/Caf\xC3\xA9/", "/r/", "/w/", "/a/", "/e", "NONE", "NONE"}));
    Program p(programDir());
    p.script().call([&] {
        EXPECT_EQ(field(p, 0), "/m/Caf\x82/");
        p.config().hide();
    });
    EXPECT_EQ(p.runConfig(), 0);
}

TEST_F(ConfigWindow, LeavingADirectoryFieldAddsTheSlashAndOffersToCreateIt) {
    for (int i = 0; i < 3; ++i) {
        Program p(programDir());
        retype(p, i, "/x/MAIL");
        p.script().focus("Config", "Text1", 4).answer(msgbox::No).call([&] {
            EXPECT_EQ(field(p, i), "/x/MAIL/");
            p.config().hide();
        });
        EXPECT_EQ(p.runConfig(), 0);
        EXPECT_EQ(p.seen(), (std::vector<std::string>{ShowConfig, createQuestion(i, msgbox::No)}))
            << "field " << i;
    }
    EXPECT_FALSE(exists("/x/MAIL"));
}

TEST_F(ConfigWindow, YesCreatesEachMissingPartOfThePath) {
    for (int i = 0; i < 3; ++i) {
        const std::string base = "made" + std::to_string(i);
        directory(base);
        Program p(programDir());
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
    EXPECT_FALSE(exists("rel"));
}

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

TEST_F(ConfigWindow, TheArchiverAndProgramFieldsAreNeverOfferedForCreation) {
    Program p(programDir());
    retype(p, 3, "/x/none");
    retype(p, 4, "/x/editor ");
    retype(p, 5, "/x/speller");
    retype(p, 6, "/x/rip");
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
    retype(p, 1, "  " + at("reply"));
    p.script().key(ui::key::Tab).call([&] {
        EXPECT_EQ(field(p, 1), "  " + at("reply/"));
        p.config().hide();
    });
    EXPECT_EQ(p.runConfig(), 0);
    EXPECT_EQ(p.seen(), (std::vector<std::string>{ShowConfig}));
}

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
    EXPECT_EQ(p.seen(),
              (std::vector<std::string>{ShowConfig, createQuestion(0, msgbox::Yes), saved(), End}));
    EXPECT_EQ(readFile("tallpost.cfg"), crlf({at("new/mail/"), settings[1], settings[2],
                                              settings[3], settings[4], "NONE", "NONE"}));
    EXPECT_FALSE(exists("TALLPOST.CFG"));
    EXPECT_FALSE(exists("new/mail/TALLPOST.CFG"));
    EXPECT_EQ(fs::current_path().string() + "/", at(""));
}

TEST_F(ConfigWindow, CancelLeavesTheFileAsItWasAndEnds) {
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
    EXPECT_EQ(q.seen(), (std::vector<std::string>{ShowConfig, createQuestion(0, msgbox::No),
                                                  notSaved(), End}));
    EXPECT_FALSE(exists("TALLPOST.CFG"));
}

} // namespace
