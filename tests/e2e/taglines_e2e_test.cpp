// Take Tag on the real terminal: a passage of a message highlighted with Shift and the
// arrow keys, Alt+T, the hint, the input box, Save, and at the opening window's Exit
// the line at the end of TAGLINES.TP, in the file's own encoding.
#include "reader_setup.h"
#include "tmux_session.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

using e2e::TmuxSession;
namespace fs = std::filesystem;

class TagLinesE2e : public e2e::ReaderSetup {
protected:
    std::string read(const std::string& name) const {
        std::ifstream in(at(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void SetUp() override {
        ReaderSetup::SetUp();
        if (!fs::is_directory(TALLPOST_FIXTURES)) {
            GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
        }
        fs::copy_file(std::string(TALLPOST_FIXTURES) + "/vision3/VISION3.QWK",
                      at("mail/VISION3.QWK"));
        fs::permissions(at("mail/VISION3.QWK"), fs::perms::owner_write, fs::perm_options::add);
    }
};

TEST_F(TagLinesE2e, TakeTagFromTheReaderReachesTheTagFileAtExit) {
    // A CP437 collection (the double line is byte 205): the new line is added in CP437.
    std::ofstream(at("TAGLINES.TP"), std::ios::binary) << "; mine\r\nOld tag \xCD\r\n";
    e2e::SessionOptions o;
    o.cwd = dir.withoutSlash();
    o.env = {{"HOME", dir.withoutSlash()}};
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

// Two replies in one run, each ended by the tag window: it opens with the focus on its
// list and the tag line last used selected. The tag lines are the starter collection,
// copied into place by the first start without a TAGLINES.TP; with none of its own
// the window says how to make one and the reply gets no tag line.
class TagWindowE2e : public TagLinesE2e {
protected:
    void SetUp() override {
        TagLinesE2e::SetUp();
        std::ofstream(at("editor.sh"), std::ios::binary)
            << "#!/bin/sh\nprintf 'The body\\r\\n' > \"$1\"\n";
        fs::permissions(at("editor.sh"), fs::perms::owner_all);
        std::ofstream(at("TALLPOST.CFG"), std::ios::binary)
            << at("mail/") << "\r\n"
            << at("reply/") << "\r\n"
            << at("work/") << "\r\n"
            << TALLPOST_TOOLS_DIR << "\r\n"
            << at("editor.sh") << "\r\nNONE\r\nNONE\r\n";
    }

    std::unique_ptr<TmuxSession> startReading() {
        e2e::SessionOptions o;
        o.cwd = dir.withoutSlash();
        o.env = {{"HOME", dir.withoutSlash()}};
        auto s = std::make_unique<TmuxSession>(std::vector<std::string>{TALLPOST_PATH}, o);
        EXPECT_TRUE(s->waitFor("Mhz.")) << e2e::dump(*s);
        s->keys("Enter");
        EXPECT_TRUE(s->waitFor("VISION3.QWK")) << e2e::dump(*s);
        s->keys("Enter");
        EXPECT_TRUE(s->waitFor("You have 1 personnel messages.")) << e2e::dump(*s);
        s->keys("Enter");
        EXPECT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
        s->keys("Enter");
        EXPECT_TRUE(s->waitFor("Conference Area =General")) << e2e::dump(*s);
        s->keys("Enter");
        EXPECT_TRUE(s->waitFor("Welcome to ViSiON/3.")) << e2e::dump(*s);
        return s;
    }

    // Reply, no quote, saved, up to the tag window.
    void replyUpToTheTags(TmuxSession& s) {
        s.keys("M-r");
        ASSERT_TRUE(s.waitFor("Send Message To")) << e2e::dump(s);
        s.keys("M-o");
        ASSERT_TRUE(s.waitFor("Do you want to quote message?")) << e2e::dump(s);
        s.keys("n");
        ASSERT_TRUE(s.waitFor("Save this reply?")) << e2e::dump(s);
        s.keys("y");
        ASSERT_TRUE(s.waitFor("Taglines for Marlow's Reader")) << e2e::dump(s);
    }

    // The reply file in the work directory.
    std::string replies() const {
        for (const auto& e : fs::directory_iterator(at("work"))) {
            if (e.path().extension() == ".MSG") {
                std::ifstream in(e.path(), std::ios::binary);
                return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            }
        }
        return {};
    }

    static std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    }
};

TEST_F(TagWindowE2e, TheStarterTagLinesAndTheLastOneUsedSelected) {
    auto s = startReading();
    ASSERT_TRUE(fs::exists(at("TAGLINES.TP")));
    const std::string first = "Read off-line, answered on-line, worried about neither.";
    const std::string second = "My other computer is a BBS that calls back at midnight.";
    const std::string third = "I tried to download more time, but the sysop said no.";

    // Down at once: the list has the focus, the first tag line selected; then Use Tag.
    replyUpToTheTags(*s);
    ASSERT_TRUE(s->waitFor(first)) << e2e::dump(*s);
    s->keys("Down");
    s->keys("M-u");
    ASSERT_TRUE(s->waitWhile("Taglines for Marlow's Reader")) << e2e::dump(*s);
    ASSERT_TRUE(s->waitFor("Msg#:")) << e2e::dump(*s);

    // The next reply finds the focus on the list again, not on Use Tag, and the second
    // one selected: Down and Enter take the third.
    replyUpToTheTags(*s);
    ASSERT_TRUE(s->waitFor(second)) << e2e::dump(*s);
    s->keys("Down");
    s->keys("Enter");
    ASSERT_TRUE(s->waitWhile("Taglines for Marlow's Reader")) << e2e::dump(*s);
    ASSERT_TRUE(s->waitFor("Msg#:")) << e2e::dump(*s);

    const std::string msg = replies();
    EXPECT_EQ(count(msg, second), 1u) << msg;
    EXPECT_EQ(count(msg, third), 1u) << msg;
    EXPECT_EQ(count(msg, first), 0u) << msg;
}

TEST_F(TagWindowE2e, WithoutTagLinesTheWindowSaysHowAndTheReplyGetsNone) {
    std::ofstream(at("TAGLINES.TP"), std::ios::binary) << "; none yet\r\n";
    auto s = startReading();
    replyUpToTheTags(*s);
    ASSERT_TRUE(s->waitFor("No tag lines yet:")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("Make Tag types one,")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("Take Tag keeps one.")) << e2e::dump(*s);
    s->keys("M-u");
    ASSERT_TRUE(s->waitWhile("Taglines for Marlow's Reader")) << e2e::dump(*s);
    ASSERT_TRUE(s->waitFor("Msg#:")) << e2e::dump(*s);
    // The body, then the footer line straight after it: no tag line between.
    const std::string msg = replies();
    const std::size_t body = msg.find("The body");
    ASSERT_NE(body, std::string::npos) << msg;
    EXPECT_EQ(msg.find("No TagLines", body), std::string::npos) << msg;
    EXPECT_EQ(msg.substr(body + 8, 2), "\xE3\xE3") << msg;
}

// "No tag line" as the first entry and Alt+N: the reply goes without one, and so do the
// replies left by Esc after it, until a tag line is chosen again.
TEST_F(TagWindowE2e, AltNSendsNoTagLineAndEscKeepsNone) {
    auto s = startReading();
    const std::string first = "Read off-line, answered on-line, worried about neither.";

    replyUpToTheTags(*s);
    ASSERT_TRUE(s->waitFor("\u2502No tag line ")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("Alt+N No tag line")) << e2e::dump(*s);
    ASSERT_TRUE(s->waitFor(first)) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitWhile("Taglines for Marlow's Reader")) << e2e::dump(*s);
    ASSERT_TRUE(s->waitFor("Msg#:")) << e2e::dump(*s);

    replyUpToTheTags(*s);
    s->keys("M-n");
    ASSERT_TRUE(s->waitWhile("Taglines for Marlow's Reader")) << e2e::dump(*s);
    ASSERT_TRUE(s->waitFor("Msg#:")) << e2e::dump(*s);

    replyUpToTheTags(*s);
    s->keys("Escape");
    ASSERT_TRUE(s->waitWhile("Taglines for Marlow's Reader")) << e2e::dump(*s);
    ASSERT_TRUE(s->waitFor("Msg#:")) << e2e::dump(*s);

    // The first reply has the tag line before the footer; the other two the footer
    // straight after the body.
    const std::string msg = replies();
    const std::string footer = " - Prepared with TallPost";
    EXPECT_EQ(count(msg, "The body\xE3\xE3" + first + "\xE3" + footer), 1u) << msg;
    EXPECT_EQ(count(msg, "The body\xE3\xE3" + footer), 2u) << msg;
    EXPECT_EQ(count(msg, "No tag line"), 0u) << msg;
}
