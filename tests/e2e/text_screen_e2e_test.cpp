// A board's welcome screen on the real terminal: what it may send reaches tmux, what it
// may not never does, and after the program ends the user's screen is as it was.
#include "programs.h"
#include "reader_setup.h"
#include "tmux_session.h"
#include "zip_members.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using e2e::run;
using e2e::TmuxSession;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The welcome screen: coloured lines the user must see, and requests aimed at the
// terminal: the clipboard, the title, a cursor position report and a private mode.
const std::string kWelcome = "\x1b[1;33mWELCOME TO THE BOARD\x1b[0m\r\n"
                             "\x1b]52;c;SGVsbG8gY2xpcGJvYXJk\x07"
                             "\x1b]0;EVIL TITLE\x1b\\"
                             "\x1b[6n"
                             "\x1b[?1049l"
                             "SECOND LINE \x82T\x82\r\n";

class TextScreenE2e : public e2e::ReaderSetup {
protected:
    void SetUp() override {
        ReaderSetup::SetUp();
        ASSERT_EQ(run({QWKGEN_PATH, "-q", "--messages", "4", "--conferences", "2", "--no-email",
                       "--personal", "0", "--welcome", "HELLO", at("mail/TALLBBS.QWK")}),
                  0);
        auto members = zip_members::read(at("mail/TALLBBS.QWK"));
        bool replaced = false;
        for (auto& m : members) {
            if (m.name == "HELLO") {
                m.bytes = kWelcome;
                replaced = true;
            }
        }
        ASSERT_TRUE(replaced);
        zip_members::write(at("mail/TALLBBS.QWK"), members);
    }
};

TEST_F(TextScreenE2e, AWelcomeScreenSendsNoRequestAndLeavesTheScreenAsItWas) {
    e2e::SessionOptions o;
    o.cwd = dir.withoutSlash();
    o.env = {{"HOME", dir.withoutSlash()}};
    // The shell writes a line of its own on the normal screen before the program starts.
    TmuxSession s({"/bin/sh", "-c", "echo THE USER SCREEN; exec \"$0\"", TALLPOST_PATH}, o);
    ASSERT_TRUE(s.waitFor("Mhz.")) << e2e::dump(s);
    std::string sent = at("sent.bin");
    s.pipeOutput(sent);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("TALLBBS.QWK")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("There are no Personnel Messages.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Press Any Key To Continue.")) << e2e::dump(s);
    EXPECT_TRUE(s.waitFor("WELCOME TO THE BOARD")) << e2e::dump(s);
    EXPECT_TRUE(s.waitFor("SECOND LINE \u00e9T\u00e9")) << e2e::dump(s);
    // No answer of the terminal's is taken for the key: the screen waits for the user.
    EXPECT_FALSE(s.waitWhile("Press Any Key To Continue.", 1500ms)) << e2e::dump(s);
    EXPECT_NE(s.display("#{pane_title}"), "EVIL TITLE");
    s.keys("x");
    ASSERT_TRUE(s.waitFor("Select Area to Read:")) << e2e::dump(s);
    s.keys("M-x");
    ASSERT_TRUE(s.waitFor("Do you want to save your message pointers")) << e2e::dump(s);
    s.keys("n");
    ASSERT_TRUE(s.waitFor("Open Mail")) << e2e::dump(s);
    s.keys("M-x");
    ASSERT_EQ(s.waitForExit(), 0) << e2e::dump(s);

    std::string bytes = readFile(sent);
    EXPECT_NE(bytes.find("WELCOME TO THE BOARD"), std::string::npos);
    // Bold yellow as ANSI.SYS showed it: the bright colour, set whole.
    EXPECT_NE(bytes.find("\x1b[0;93;40mWELCOME TO THE BOARD"), std::string::npos);
    for (const char* request : {"\x1b]52", "SGVsbG8", "\x1b]0;", "EVIL TITLE", "\x1b[6n"}) {
        EXPECT_EQ(bytes.find(request), std::string::npos) << testing::PrintToString(request);
    }

    // The user's screen is back as it was: the shell's line, and nothing of the welcome.
    std::string screen = s.screen();
    EXPECT_NE(screen.find("THE USER SCREEN"), std::string::npos) << e2e::dump(s);
    EXPECT_EQ(screen.find("WELCOME TO THE BOARD"), std::string::npos) << e2e::dump(s);
    EXPECT_EQ(screen.find("SECOND LINE"), std::string::npos) << e2e::dump(s);
    EXPECT_EQ(screen.find("Press Any Key"), std::string::npos) << e2e::dump(s);
    EXPECT_EQ(e2e::terminalProblems(s), "") << e2e::dump(s);
}

} // namespace
