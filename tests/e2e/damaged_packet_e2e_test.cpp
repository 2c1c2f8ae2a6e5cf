// Packets whose files do not agree, on the real terminal: an empty packet whose index
// files still name its messages, and a packet without index files whose MESSAGES.DAT has
// one damaged header. Each is told once, and the counts are of the messages there are.
#include "programs.h"
#include "reader_setup.h"
#include "tmux_session.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

using e2e::run;
using e2e::TmuxSession;

// The row of the conference window's list that names the conference.
std::string listRow(const std::string& screen, const std::string& name) {
    std::istringstream in(screen);
    std::string row;
    while (std::getline(in, row)) {
        if (row.find(name) != std::string::npos && row.find("\u2502\u2502") != std::string::npos) {
            return row;
        }
    }
    return {};
}

class DamagedPacketE2e : public e2e::ReaderSetup {
protected:
    // tallpost past its About window, with the packet opened from the list.
    std::unique_ptr<TmuxSession> start() {
        e2e::SessionOptions o;
        o.cwd = dir.withoutSlash();
        o.env = {{"HOME", dir.withoutSlash()}};
        auto s = std::make_unique<TmuxSession>(std::vector<std::string>{TALLPOST_PATH}, o);
        EXPECT_TRUE(s->waitFor("Mhz.")) << e2e::dump(*s);
        s->keys("Enter");
        EXPECT_TRUE(s->waitFor("TALLBBS.QWK")) << e2e::dump(*s);
        s->keys("Enter");
        return s;
    }
};

// A board's empty packet: MESSAGES.DAT holds its banner alone, 001.NDX 2,349 records.
TEST_F(DamagedPacketE2e, AnEmptyPacketWithFullIndexFilesShowsNoMessage) {
    ASSERT_EQ(run({QWKGEN_PATH, "-q", "--banner-only", "--messages", "2349", "--numbers", "1",
                   "--no-email", "--personal", "0", "--no-welcome", at("mail/TALLBBS.QWK")}),
              0);
    auto s = start();
    ASSERT_TRUE(s->waitFor("There are no Personnel Messages.")) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("Messages Not Found")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("The index file 001.NDX names 2349 messages")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("that MESSAGES.DAT does not hold.")) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
    const std::string screen = s->screen();
    const std::string row = listRow(screen, "General");
    EXPECT_NE(row.find("1        *         *         *"), std::string::npos) << screen;
    // The conference has nothing to open: Enter leaves the conference window where it
    // is, and its own Alt+X comes next.
    s->keys("Enter");
    s->keys("M-x");
    ASSERT_TRUE(s->waitFor("Do you want to save your message pointers")) << e2e::dump(*s);
    EXPECT_EQ(s->screen().find("Input past end of file"), std::string::npos) << e2e::dump(*s);
    EXPECT_EQ(s->screen().find("Previously Read"), std::string::npos) << e2e::dump(*s);
    s->keys("n");
    EXPECT_TRUE(s->waitFor("TALLBBS.QWK")) << e2e::dump(*s);
}

// No index files, and the header of message 500 of 1000 claims 999999 blocks: the other
// 999 messages are listed, after one word about the damage.
TEST_F(DamagedPacketE2e, ADamagedHeaderHidesNoOtherMessage) {
    ASSERT_EQ(run({QWKGEN_PATH, "-q", "--no-index", "--no-personal-index", "--damaged-header",
                   "500", "--messages", "1000", "--numbers", "1", "--no-email", "--personal", "0",
                   "--read-percent", "0", "--private-percent", "0", "--no-welcome",
                   at("mail/TALLBBS.QWK")}),
              0);
    auto s = start();
    ASSERT_TRUE(s->waitFor("Damaged Messages")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("MESSAGES.DAT has a damaged message header at block")) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("There are no Personnel Messages.")) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
    const std::string screen = s->screen();
    EXPECT_NE(listRow(screen, "General").find("1        999       *         999"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("Damaged Messages"), std::string::npos) << screen;
}

} // namespace
