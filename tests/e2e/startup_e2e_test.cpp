// Start-up on the real terminal: the first start without a configuration file, the
// packet list of the next start, and the opening window's Delete, Dos Shell and Exit.
#include "file_times.h"
#include "reader_setup.h"
#include "tmux_session.h"

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using e2e::TmuxSession;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The archivers of this build, so that start-up finds them.
const std::string kTools = TALLPOST_TOOLS_DIR;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A first start finds no TALLPOST.CFG: the reader's setup is made only where a test asks
// for it (prepare()).
class StartupE2e : public e2e::ReaderSetup {
protected:
    void SetUp() override {}

    // tallpost in the test's directory, past its About window.
    std::unique_ptr<TmuxSession> start(std::map<std::string, std::string> env = {}) {
        e2e::SessionOptions o;
        o.cwd = dir.withoutSlash();
        o.env = {{"HOME", at("home")}, {"SHELL", "/bin/sh"}};
        o.env.merge(env);
        auto s = std::make_unique<TmuxSession>(std::vector<std::string>{TALLPOST_PATH}, o);
        EXPECT_TRUE(s->waitFor("Mhz.")) << e2e::dump(*s);
        s->keys("Enter");
        return s;
    }

    // A configuration whose directories are there, with the fixture packets.
    void prepare() {
        ReaderSetup::SetUp();
        for (const char* name : {"TESTBBS.QWK", "VISION3.QWK", "VISION3.REP"}) {
            fs::copy_file(std::string(TALLPOST_FIXTURES) + "/vision3/" + name, at("mail/") + name);
        }
        stamp("mail/TESTBBS.QWK", 1993, 10, 17, 14, 5);
        stamp("mail/VISION3.QWK", 1993, 3, 5, 9, 7);
    }

    void stamp(const std::string& name, int year, int month, int day, int hour, int minute) {
        testing_times::setModificationTime(at(name), year, month, day, hour, minute);
    }

    // A packet's list line, its size read from the copy.
    std::string line(const std::string& name, const std::string& stamp) {
        std::string digits = std::to_string(fs::file_size(at("mail/" + name)));
        std::string size;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0) {
                size += ',';
            }
            size += digits[i];
        }
        return name + std::string(15 - name.size(), ' ') + stamp + " - " + size + " Bytes";
    }
};

// With no TALLPOST.CFG where it starts, tallpost keeps its settings in the XDG
// configuration directory, makes it, and puts the starter tag lines there.
TEST_F(StartupE2e, AFirstStartAsksForTheSettingsAndSavesThem) {
    struct Case {
        std::string xdg;      // XDG_CONFIG_HOME; empty: not set, so HOME/.config
        std::string settings; // where the settings go
    } cases[] = {
        {at("xdg"), at("xdg/tallpost/")},
        {"", at("home/.config/tallpost/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        auto s = start({{"XDG_CONFIG_HOME", c.xdg}, {"VISUAL", ""}, {"EDITOR", "cat"}});
        ASSERT_TRUE(s->waitFor("Configuration File not Found")) << e2e::dump(*s);
        EXPECT_TRUE(s->waitFor("Please enter your Information now."));
        s->keys("Enter");
        ASSERT_TRUE(s->waitFor("Mail Packet Directory:")) << e2e::dump(*s);
        // The fields offer the user's home, and the editor of $EDITOR found on the PATH.
        EXPECT_TRUE(s->waitFor("TallPost/Download/")) << e2e::dump(*s);
        EXPECT_TRUE(s->waitFor("/bin/cat")) << e2e::dump(*s);
        EXPECT_TRUE(fs::is_directory(c.settings));

        struct Field {
            std::string text;
            const char* question; // nullptr: not offered for creation
        } fields[] = {
            {at("mail"), "The directorry you specified for the Mail Packets does not exist."},
            {at("reply"), "the directory you specified for the Reply Directory does not exist."},
            {at("work"), "The directory you specified for the Work directory does not exist."},
            {kTools, nullptr},
            {"/bin/cat", nullptr},
        };
        for (const auto& f : fields) {
            // The focus is on the field: replace its text and leave it.
            s->keys("Home S-End");
            s->literal(f.text);
            s->keys("Tab");
            if (f.question && !fs::is_directory(f.text)) {
                ASSERT_TRUE(s->waitFor(f.question)) << e2e::dump(*s);
                EXPECT_TRUE(s->waitFor("Do you want me to create?"));
                EXPECT_TRUE(s->waitFor("Create Directory"));
                s->keys("y");
                ASSERT_TRUE(s->waitWhile("Do you want me to create?")) << e2e::dump(*s);
            }
        }
        s->keys("M-s");
        ASSERT_TRUE(s->waitFor("The Config file has been saved.")) << e2e::dump(*s);
        EXPECT_EQ(s->screen().find("Restart the Program"), std::string::npos) << e2e::dump(*s);
        s->keys("Enter");
        // The start goes on with the saved settings: the new mail directory is empty.
        ASSERT_TRUE(s->waitFor("Their are no Mail Packets to Open.")) << e2e::dump(*s);
        s->keys("n");
        ASSERT_EQ(s->waitForExit(), 0) << e2e::dump(*s);
        EXPECT_EQ(e2e::terminalProblems(*s), "") << e2e::dump(*s);

        EXPECT_EQ(readFile(c.settings + "TALLPOST.CFG"),
                  at("mail/") + "\r\n" + at("reply/") + "\r\n" + at("work/") + "\r\n" + kTools +
                      "\r\n" + "/bin/cat\r\nNONE\r\nNONE\r\n");
        EXPECT_FALSE(fs::exists(at("TALLPOST.CFG")));
        EXPECT_EQ(readFile(c.settings + "TAGLINES.TP"),
                  readFile(std::string(TALLPOST_SOURCE_DIR) + "/share/TAGLINES.TP"));
        for (const char* d : {"mail", "reply", "work"}) {
            EXPECT_TRUE(fs::is_directory(at(d))) << d;
        }
    }
}

// Without $VISUAL and $EDITOR, and on a system without /usr/bin/editor, the first start
// offers an editor that is there, and the next start takes it.
TEST_F(StartupE2e, AFirstStartOffersAnEditorThatTheNextStartFinds) {
    if (!fs::is_directory(TALLPOST_FIXTURES)) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    fs::create_directories(at("bin"));
    writeScript("bin/nano", "#!/bin/sh\n");
    for (const char* d : {"mail", "reply", "work"}) {
        fs::create_directories(at(d));
    }
    fs::copy_file(std::string(TALLPOST_FIXTURES) + "/vision3/TESTBBS.QWK", at("mail/TESTBBS.QWK"));
    const std::map<std::string, std::string> env = {
        {"XDG_CONFIG_HOME", at("xdg")}, {"VISUAL", ""}, {"EDITOR", "nosuch"}, {"PATH", at("bin")}};
    {
        auto s = start(env);
        ASSERT_TRUE(s->waitFor("Configuration File not Found")) << e2e::dump(*s);
        s->keys("Enter");
        ASSERT_TRUE(s->waitFor("Mail Packet Directory:")) << e2e::dump(*s);
        EXPECT_TRUE(s->waitFor(at("bin/nano"))) << e2e::dump(*s);
        for (const std::string& text : {at("mail"), at("reply"), at("work"), kTools}) {
            s->keys("Home S-End");
            s->literal(text);
            s->keys("Tab");
        }
        s->keys("M-s");
        ASSERT_TRUE(s->waitFor("The Config file has been saved.")) << e2e::dump(*s);
        s->keys("Enter");
        ASSERT_TRUE(s->waitFor("TESTBBS.QWK")) << e2e::dump(*s);
        EXPECT_EQ(s->screen().find("Can't Find Editor"), std::string::npos) << e2e::dump(*s);
        s->keys("M-x");
        ASSERT_EQ(s->waitForExit(), 0) << e2e::dump(*s);
    }
    const std::string saved = readFile(at("xdg/tallpost/TALLPOST.CFG"));
    EXPECT_NE(saved.find("\r\n" + at("bin/nano") + "\r\n"), std::string::npos) << saved;

    auto s = start(env);
    ASSERT_TRUE(s->waitFor("TESTBBS.QWK")) << e2e::dump(*s);
    EXPECT_EQ(s->screen().find("Can't Find Editor"), std::string::npos) << e2e::dump(*s);
    s->keys("M-x");
    ASSERT_EQ(s->waitForExit(), 0) << e2e::dump(*s);
}

// Cancel leaves at once, whatever the field it leaves names; Save in the window the
// opening window's Config opened goes back to the packet list, read with the new file.
TEST_F(StartupE2e, CancelAsksNothingAndSaveGoesBackToThePacketList) {
    if (!fs::is_directory(TALLPOST_FIXTURES)) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    {
        auto s = start({{"XDG_CONFIG_HOME", at("xdg")}});
        ASSERT_TRUE(s->waitFor("Configuration File not Found")) << e2e::dump(*s);
        s->keys("Enter");
        ASSERT_TRUE(s->waitFor("Mail Packet Directory:")) << e2e::dump(*s);
        s->keys("M-c");
        ASSERT_TRUE(s->waitFor("Configuration not Saved!")) << e2e::dump(*s);
        EXPECT_EQ(s->screen().find("Do you want me to create?"), std::string::npos)
            << e2e::dump(*s);
        s->keys("Enter");
        ASSERT_EQ(s->waitForExit(), 0) << e2e::dump(*s);
        EXPECT_FALSE(fs::exists(at("home/TallPost")));
    }
    prepare();
    fs::create_directories(at("other"));
    fs::copy_file(at("mail/VISION3.QWK"), at("other/NEWBBS.QWK"));
    auto s = start();
    ASSERT_TRUE(s->waitFor("TESTBBS.QWK")) << e2e::dump(*s);
    s->keys("M-c");
    ASSERT_TRUE(s->waitFor("Mail Packet Directory:")) << e2e::dump(*s);
    s->keys("Home S-End");
    s->literal(at("other"));
    s->keys("M-s");
    ASSERT_TRUE(s->waitFor("The Config file has been saved.")) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("NEWBBS.QWK")) << e2e::dump(*s);
    EXPECT_EQ(s->screen().find("TESTBBS.QWK"), std::string::npos) << e2e::dump(*s);
    EXPECT_EQ(s->screen().find("Mail Packet Directory:"), std::string::npos) << e2e::dump(*s);
    s->keys("M-x");
    ASSERT_EQ(s->waitForExit(), 0) << e2e::dump(*s);
    EXPECT_EQ(readFile(at("TALLPOST.CFG")).substr(0, at("other/").size()), at("other/"));
}

// Where a text first stands on the screen: row and column (in characters) from 0.
std::pair<int, int> placeOf(const std::string& screen, const std::string& text) {
    std::istringstream in(screen);
    int row = 0;
    for (std::string line; std::getline(in, line); ++row) {
        auto at = line.find(text);
        if (at != std::string::npos) {
            int col = 0;
            for (std::size_t i = 0; i < at; ++i) {
                col += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
            }
            return {row, col};
        }
    }
    return {-1, -1};
}

// The mouse on Save while the field that has the focus names a directory that is not
// there: the question comes first, then the click saves.
TEST_F(StartupE2e, AClickOnSaveThatTheCreateQuestionCameBeforeStillSaves) {
    auto s = start({{"XDG_CONFIG_HOME", at("xdg")}, {"VISUAL", ""}, {"EDITOR", "cat"}});
    ASSERT_TRUE(s->waitFor("Configuration File not Found")) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("Mail Packet Directory:")) << e2e::dump(*s);
    s->keys("Home S-End");
    s->literal(at("mail"));
    ASSERT_TRUE(s->waitForRegex("Mail Packet Directory: +[^ ]*/mail ")) << e2e::dump(*s);
    auto [row, col] = placeOf(s->screen(), "Save");
    ASSERT_GE(row, 0) << e2e::dump(*s);
    s->click(row, col);
    ASSERT_TRUE(s->waitFor("The directorry you specified for the Mail Packets does not exist."))
        << e2e::dump(*s);
    s->keys("y");
    // Save goes on: the other two directories of the first start are not there either.
    ASSERT_TRUE(s->waitFor("the directory you specified for the Reply Directory does not exist."))
        << e2e::dump(*s);
    s->keys("y");
    ASSERT_TRUE(s->waitFor("The directory you specified for the Work directory does not exist."))
        << e2e::dump(*s);
    s->keys("y");
    ASSERT_TRUE(s->waitFor("The Config file has been saved.")) << e2e::dump(*s);
    s->keys("Enter");
    // The start goes on with the settings saved: the archivers are not in the directory
    // offered, and the new mail directory is empty.
    for (const char* text : {"Can't Find PKZIP.EXE", "Can't Find PKUNZIP.EXE"}) {
        ASSERT_TRUE(s->waitFor(text)) << e2e::dump(*s);
        s->keys("Enter");
    }
    ASSERT_TRUE(s->waitFor("Their are no Mail Packets to Open.")) << e2e::dump(*s);
    s->keys("n");
    ASSERT_EQ(s->waitForExit(), 0) << e2e::dump(*s);
    EXPECT_EQ(e2e::terminalProblems(*s), "") << e2e::dump(*s);
    EXPECT_TRUE(fs::is_directory(at("mail")));
    const std::string saved = readFile(at("xdg/tallpost/TALLPOST.CFG"));
    EXPECT_EQ(saved.substr(0, saved.find("\r\n")), at("mail/"));
}

// The settings directory, where TALLPOST.CFG goes, cannot be written: for root a file
// system mounted read-only, for others a directory without write permission.
class ReadOnlyDirectory {
public:
    explicit ReadOnlyDirectory(const std::string& path) : path_(path) {
        fs::create_directories(path_);
        if (::geteuid() == 0) {
            mounted_ = ::mount("tallpost-ro", path_.c_str(), "tmpfs",
                               MS_RDONLY | MS_NOSUID | MS_NODEV, "size=64k") == 0;
        } else {
            made_ = ::chmod(path_.c_str(), 0555) == 0;
        }
    }
    ~ReadOnlyDirectory() {
        if (mounted_) {
            ::umount2(path_.c_str(), MNT_DETACH);
        }
        ::chmod(path_.c_str(), 0755);
    }
    bool made() const { return mounted_ || made_; }
    // What the error dialog calls the failure.
    std::string failure() const {
        return mounted_ ? "Read-only file system has occurred!" : "Permission denied has occurred!";
    }

private:
    std::string path_;
    bool mounted_ = false;
    bool made_ = false;
};

TEST_F(StartupE2e, SavingWhereTheSettingsCannotBeWrittenSaysWhyAndKeepsTheWindow) {
    for (const char* d : {"mail", "reply", "work"}) {
        fs::create_directories(at(d));
    }
    fs::create_directories(at("run"));
    ReadOnlyDirectory run(at("config/tallpost"));
    if (!run.made()) {
        GTEST_SKIP() << "no read-only directory can be made here";
    }
    e2e::SessionOptions o;
    o.cwd = at("run");
    o.env = {{"HOME", at("home")}, {"SHELL", "/bin/sh"}, {"XDG_CONFIG_HOME", at("config")}};
    TmuxSession s({TALLPOST_PATH}, o);
    ASSERT_TRUE(s.waitFor("Mhz.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Configuration File not Found")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Mail Packet Directory:")) << e2e::dump(s);
    for (const char* d : {"mail", "reply", "work"}) {
        s.keys("Home S-End");
        s.literal(at(d));
        s.keys("Tab");
    }
    ASSERT_TRUE(s.waitFor(at("work/"))) << e2e::dump(s);
    s.keys("M-s");
    ASSERT_TRUE(s.waitFor("The Config file could not be saved:")) << e2e::dump(s);
    EXPECT_TRUE(s.waitFor(at("config/tallpost/TALLPOST.CFG"))) << e2e::dump(s);
    EXPECT_TRUE(s.waitFor(run.failure())) << e2e::dump(s);
    EXPECT_EQ(s.screen().find(".tallpost-"), std::string::npos) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitWhile("The Config file could not be saved:")) << e2e::dump(s);
    // The window is still there, with what was typed.
    for (const char* d : {"mail", "reply", "work"}) {
        EXPECT_TRUE(s.waitFor(at(d) + "/")) << d << "\n" << e2e::dump(s);
    }
    EXPECT_TRUE(s.waitFor("Mail Packet Directory:")) << e2e::dump(s);
    s.keys("M-c");
    ASSERT_TRUE(s.waitFor("Configuration not Saved!")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_EQ(s.waitForExit(), 0) << e2e::dump(s);
    EXPECT_EQ(e2e::terminalProblems(s), "") << e2e::dump(s);
    EXPECT_FALSE(fs::exists(at("run/TALLPOST.CFG")));
    EXPECT_FALSE(fs::exists(at("config/tallpost/TALLPOST.CFG")));
}

TEST_F(StartupE2e, TheNextStartListsThePacketsAndDeleteRemovesOne) {
    if (!fs::is_directory(TALLPOST_FIXTURES)) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    prepare();
    const std::string testbbs = line("TESTBBS.QWK", "10/17/1993 - 14:05");
    const std::string vision3 = line("VISION3.QWK", "03/05/1993 - 09:07");
    auto s = start();
    ASSERT_TRUE(s->waitFor(vision3)) << e2e::dump(*s);
    std::string screen = s->screen();
    EXPECT_NE(screen.find(testbbs), std::string::npos) << e2e::dump(*s);
    EXPECT_NE(screen.find("TALLPOST OffLine Mail Reader"), std::string::npos);
    EXPECT_EQ(screen.find("VISION3.REP"), std::string::npos) << e2e::dump(*s);
    EXPECT_EQ(screen.find("PKZIP"), std::string::npos) << e2e::dump(*s);

    // The first packet is selected.
    s->keys("M-d");
    ASSERT_TRUE(s->waitFor("Are you Sure?")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("Delete TESTBBS.QWK")) << e2e::dump(*s);
    s->keys("y");
    ASSERT_TRUE(s->waitWhile("TESTBBS.QWK")) << e2e::dump(*s);
    EXPECT_NE(s->screen().find(vision3), std::string::npos) << e2e::dump(*s);
    EXPECT_FALSE(fs::exists(at("mail/TESTBBS.QWK")));
    EXPECT_TRUE(fs::exists(at("mail/VISION3.QWK")));

    s->keys("M-x");
    ASSERT_EQ(s->waitForExit(), 0) << e2e::dump(*s);
    EXPECT_EQ(e2e::terminalProblems(*s), "") << e2e::dump(*s);
}

// Settings kept in the configuration home make that the program's current directory; the
// shell still starts where the user started tallpost.
TEST_F(StartupE2e, DosShellStartsWhereTallpostWasStartedNotInTheSettingsDirectory) {
    if (!fs::is_directory(TALLPOST_FIXTURES)) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    prepare();
    fs::create_directories(at("config/tallpost"));
    fs::rename(at("TALLPOST.CFG"), at("config/tallpost/TALLPOST.CFG"));
    fs::create_directories(at("started-here"));
    e2e::SessionOptions o;
    o.cwd = at("started-here");
    o.env = {{"HOME", at("home")}, {"SHELL", "/bin/sh"}, {"XDG_CONFIG_HOME", at("config")}};
    TmuxSession s({TALLPOST_PATH}, o);
    ASSERT_TRUE(s.waitFor("Mhz.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("VISION3.QWK")) << e2e::dump(s);
    s.keys("M-s");
    ASSERT_TRUE(s.waitFor("Type Exit to return to Tallpost")) << e2e::dump(s);
    s.literal("echo \"in:$(pwd)\"");
    s.keys("Enter");
    EXPECT_TRUE(s.waitFor("in:" + fs::canonical(at("started-here")).string())) << e2e::dump(s);
    s.literal("exit");
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("VISION3.QWK")) << e2e::dump(s);
    s.keys("M-x");
    ASSERT_EQ(s.waitForExit(), 0) << e2e::dump(s);
}

// The packet list shows what the mail packet directory holds now: after a packet is
// closed, after Dos Shell and on F5, the selection staying on its packet.
TEST_F(StartupE2e, ThePacketListIsReadAgainAfterAPacketADosShellAndOnF5) {
    if (!fs::is_directory(TALLPOST_FIXTURES)) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    prepare();
    auto s = start();
    ASSERT_TRUE(s->waitFor("VISION3.QWK")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("F5 Read again")) << e2e::dump(*s);
    // A packet fetched while one is open shows once it is closed.
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("There are no Personnel Messages.")) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
    fs::copy_file(at("mail/VISION3.QWK"), at("mail/AAABBS.QWK"));
    s->keys("M-x");
    ASSERT_TRUE(s->waitFor("Do you want to save your message pointers")) << e2e::dump(*s);
    s->keys("n");
    ASSERT_TRUE(s->waitFor("AAABBS.QWK")) << e2e::dump(*s);
    // TESTBBS.QWK, the packet that was open, is still the one Delete asks about.
    s->keys("M-d");
    ASSERT_TRUE(s->waitFor("Are you Sure?")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("Delete TESTBBS.QWK")) << e2e::dump(*s);
    s->keys("n");
    ASSERT_TRUE(s->waitWhile("Are you Sure?")) << e2e::dump(*s);

    // One made in the shell shows as the windows come back.
    s->keys("M-s");
    ASSERT_TRUE(s->waitFor("Type Exit to return to Tallpost")) << e2e::dump(*s);
    s->literal("cp mail/VISION3.QWK mail/SHELLBBS.QWK; exit");
    s->keys("Enter");
    ASSERT_TRUE(s->waitForRegex("SHELLBBS\\.QWK +[0-9]{2}/")) << e2e::dump(*s);

    // One that comes and one that goes at any time, on F5.
    fs::copy_file(at("mail/VISION3.QWK"), at("mail/F5BBS.QWK"));
    fs::remove(at("mail/AAABBS.QWK"));
    EXPECT_EQ(s->screen().find("F5BBS.QWK"), std::string::npos) << e2e::dump(*s);
    s->keys("F5");
    ASSERT_TRUE(s->waitFor("F5BBS.QWK")) << e2e::dump(*s);
    ASSERT_TRUE(s->waitWhile("AAABBS.QWK")) << e2e::dump(*s);
    s->keys("M-d");
    ASSERT_TRUE(s->waitFor("Delete TESTBBS.QWK")) << e2e::dump(*s);
    s->keys("n");
    ASSERT_TRUE(s->waitWhile("Are you Sure?")) << e2e::dump(*s);
    s->keys("M-x");
    ASSERT_EQ(s->waitForExit(), 0) << e2e::dump(*s);
    EXPECT_EQ(e2e::terminalProblems(*s), "") << e2e::dump(*s);
}

TEST_F(StartupE2e, DosShellRunsTheShellAndTheWindowsComeBack) {
    if (!fs::is_directory(TALLPOST_FIXTURES)) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    prepare();
    const std::string vision3 = line("VISION3.QWK", "03/05/1993 - 09:07");
    auto s = start();
    ASSERT_TRUE(s->waitFor(vision3)) << e2e::dump(*s);
    std::string back;
    for (int round = 0; round < 2; ++round) {
        s->keys("M-s");
        ASSERT_TRUE(s->waitFor("Type Exit to return to Tallpost")) << e2e::dump(*s);
        // The shell has the plain terminal, on the program's own screen: the user's
        // normal screen is not written on.
        EXPECT_EQ(s->display("#{alternate_on}"), "1");
        EXPECT_EQ(s->screen().find(vision3), std::string::npos) << e2e::dump(*s);
        // Each round's own mark: the plain screen still shows the earlier round's.
        s->literal("echo shell-$((6*7+" + std::to_string(round) + "))");
        s->keys("Enter");
        ASSERT_TRUE(s->waitFor("shell-" + std::to_string(42 + round))) << e2e::dump(*s);
        s->literal("exit");
        s->keys("Enter");
        ASSERT_TRUE(s->waitFor(vision3)) << e2e::dump(*s);
        std::string screen = s->screen();
        EXPECT_EQ(screen.find("Type Exit"), std::string::npos) << e2e::dump(*s);
        for (const char* caption : {"Open Mail", "Delete Mail", "Config", "Dos Shell",
                                    "TALLPOST OffLine Mail Reader", "TESTBBS.QWK"}) {
            EXPECT_NE(screen.find(caption), std::string::npos) << caption << "\n" << e2e::dump(*s);
        }
        // The second time round the windows come back exactly as the first time.
        if (round == 0) {
            back = screen;
        } else {
            EXPECT_EQ(screen, back);
        }
    }
    s->keys("M-x");
    ASSERT_EQ(s->waitForExit(), 0) << e2e::dump(*s);
    // Nothing of the shell's stays on the user's screen.
    EXPECT_EQ(s->screen().find("shell-4"), std::string::npos) << e2e::dump(*s);
    EXPECT_EQ(e2e::terminalProblems(*s), "") << e2e::dump(*s);
}

// Standard input at its end, on a terminal: the program ends as at a hangup instead of
// looking at its input again and again on a blank screen.
TEST_F(StartupE2e, AnInputAtItsEndEndsTheProgramAsAHangupDoes) {
    if (!fs::is_directory(TALLPOST_FIXTURES)) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    prepare();
    std::ofstream(at("empty.txt"), std::ios::binary).flush();
    for (const std::string& input : {std::string("/dev/null"), at("empty.txt")}) {
        SCOPED_TRACE(input);
        e2e::SessionOptions o;
        o.cwd = dir.withoutSlash();
        o.env = {{"HOME", at("home")}};
        TmuxSession s({"/bin/sh", "-c", "exec \"$0\" < \"$1\"", TALLPOST_PATH, input}, o);
        const int status = s.waitForExit();
        if (status == -1) {
            // Still running: only the program this test started is ended.
            const int pid = s.programPid();
            if (pid > 0) {
                kill(pid, SIGKILL);
            }
        }
        EXPECT_EQ(status, 128 + SIGHUP) << e2e::dump(s);
        EXPECT_EQ(e2e::terminalProblems(s), "") << e2e::dump(s);
    }
}

} // namespace
