// Take Tag on the real terminal: a passage of a message highlighted with Shift and the
// arrow keys, Alt+T, the hint, the input box, Save, and at the opening window's Exit
// the line at the end of TAGLINES.TP, in the file's own encoding.
#include "tmux_session.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

using e2e::TmuxSession;
namespace fs = std::filesystem;

class TagLinesE2e : public testing::Test {
protected:
    std::string at(const std::string& name) const { return dir.path() + "/" + name; }
    std::string read(const std::string& name) const {
        std::ifstream in(at(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void SetUp() override {
        for (const char* d : {"mail", "reply", "work"}) {
            fs::create_directories(at(d));
        }
        std::ofstream(at("TALLPOST.CFG"), std::ios::binary)
            << at("mail/") << "\r\n"
            << at("reply/") << "\r\n"
            << at("work/") << "\r\n"
            << TALLPOST_TOOLS_DIR << "\r\n/bin/cat\r\nNONE\r\nNONE\r\n";
        fs::copy_file(std::string(TALLPOST_FIXTURES) + "/vision3/VISION3.QWK",
                      at("mail/VISION3.QWK"));
        fs::permissions(at("mail/VISION3.QWK"), fs::perms::owner_write, fs::perm_options::add);
    }

    e2e::TempDir dir;
};

TEST_F(TagLinesE2e, TakeTagFromTheReaderReachesTheTagFileAtExit) {
    // A CP437 collection (the double line is byte 205): the new line is added in CP437.
    std::ofstream(at("TAGLINES.TP"), std::ios::binary) << "; mine\r\nOld tag \xCD\r\n";
    e2e::SessionOptions o;
    o.cwd = dir.path();
    o.env = {{"HOME", dir.path()}};
    TmuxSession s({TALLPOST_PATH}, o);
    ASSERT_TRUE(s.waitFor("Mhz.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("VISION3.QWK")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("You have 1 personnel messages.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Select Area to Read:")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Conference Area =General")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Welcome to ViSiON/3.")) << e2e::dump(s);

    // "Welcome to ViSiON/3." highlighted from the start of the text.
    for (int i = 0; i < 20; ++i) {
        s.keys("S-Right");
    }
    s.keys("M-t");
    ASSERT_TRUE(s.waitFor("Stop Thief!")) << e2e::dump(s);
    EXPECT_TRUE(s.waitFor("Have you already highlighted some text?")) << e2e::dump(s);
    s.keys("y");
    ASSERT_TRUE(s.waitFor("Tag Stealer")) << e2e::dump(s);
    ASSERT_TRUE(s.waitFor("Enter Tag to Steal")) << e2e::dump(s);
    EXPECT_TRUE(s.waitFor("\u2502Welcome to ViSiON/3.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Save: Welcome to ViSiON/3.")) << e2e::dump(s);
    s.keys("y");
    ASSERT_TRUE(s.waitWhile("Save: Welcome")) << e2e::dump(s);
    // Taken once, the hint is not shown again.
    s.keys("M-t");
    ASSERT_TRUE(s.waitFor("Tag Stealer")) << e2e::dump(s);
    EXPECT_EQ(s.screen().find("Stop Thief!"), std::string::npos) << e2e::dump(s);
    s.keys("Escape");
    ASSERT_TRUE(s.waitWhile("Tag Stealer")) << e2e::dump(s);

    // Nothing reaches the file before the program ends.
    EXPECT_EQ(read("TAGLINES.TP"), "; mine\r\nOld tag \xCD\r\n");
    s.keys("Escape");
    ASSERT_TRUE(s.waitFor("* = Previously Read")) << e2e::dump(s);
    s.keys("Escape");
    ASSERT_TRUE(s.waitFor("Select Area to Read:")) << e2e::dump(s);
    s.keys("M-x");
    ASSERT_TRUE(s.waitFor("Do you want to save your message pointers")) << e2e::dump(s);
    s.keys("n");
    ASSERT_TRUE(s.waitFor("VISION3.QWK")) << e2e::dump(s);
    s.keys("M-x");
    ASSERT_EQ(s.waitForExit(), 0) << e2e::dump(s);
    EXPECT_EQ(read("TAGLINES.TP"), "; mine\r\nOld tag \xCD\r\nWelcome to ViSiON/3.\r\n");
}

} // namespace
