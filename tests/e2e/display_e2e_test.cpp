// Today's mail on the real terminal: long lines wrapped and Alt+W's lines as they stand,
// header lines and kludges hidden and shown with Alt+K, the long subject of a QWKE line
// and of HEADERS.DAT in the header, UTF-8 texts; on a generated packet and on a packet a
// board wrote.
#include "programs.h"
#include "reader_setup.h"
#include "tmux_session.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using e2e::run;
using e2e::TmuxSession;
namespace fs = std::filesystem;

class DisplayE2e : public e2e::ReaderSetup {};

TEST_F(DisplayE2e, AGeneratedPacketOfTodaysMail) {
    ASSERT_EQ(run({QWKGEN_PATH,
                   "-q",
                   "--messages",
                   "12",
                   "--conferences",
                   "3",
                   "--no-email",
                   "--numbering",
                   "sequential",
                   "--no-welcome",
                   "--personal",
                   "0",
                   "--read-percent",
                   "0",
                   "--ansi-percent",
                   "0",
                   "--long-line-percent",
                   "60",
                   "--kludge-percent",
                   "70",
                   "--long-subject-percent",
                   "60",
                   "--headers-dat",
                   "--utf8-conference",
                   "2",
                   at("mail/TALLBBS.QWK")}),
              0);
    auto s = openPacket("TALLBBS.QWK");
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("* = Previously Read")) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitForRegex(R"(Msg#:\s+1 of)")) << e2e::dump(*s);

    // The first message: its header lines hidden, its long line wrapped at a blank.
    ASSERT_TRUE(s->waitFor("Alt+K Show hidden lines")) << e2e::dump(*s);
    EXPECT_EQ(s->screen().find("@MSGID"), std::string::npos) << e2e::dump(*s);
    EXPECT_EQ(s->screen().find("@TZ"), std::string::npos) << e2e::dump(*s);
    const std::string wrapped =
        "\u2502offline really compress just radio zmodem was zmodem upload.";
    EXPECT_TRUE(s->waitFor(wrapped)) << e2e::dump(*s);

    // Alt+W: the lines as they stand, with the horizontal scroll bar; and back.
    s->keys("M-w");
    ASSERT_TRUE(s->waitFor("Alt+W Wrapped view")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitWhile(wrapped)) << e2e::dump(*s);
    EXPECT_TRUE(s->waitForRegex("\u2502\u2190.*\u2192")) << e2e::dump(*s);
    s->keys("M-w");
    ASSERT_TRUE(s->waitFor("Alt+W Unwrapped view")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor(wrapped)) << e2e::dump(*s);

    // Alt+K shows the hidden lines and hides them again.
    s->keys("M-k");
    ASSERT_TRUE(s->waitFor("@MSGID: <")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("Alt+K Hide kludge lines")) << e2e::dump(*s);
    s->keys("M-k");
    ASSERT_TRUE(s->waitWhile("@MSGID: <")) << e2e::dump(*s);

    // A long subject in full, taken from HEADERS.DAT.
    s->keys("M-n");
    ASSERT_TRUE(s->waitForRegex(R"(Msg#:\s+2 of)")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("Subject: Weekly report of the message network hubs")) << e2e::dump(*s);

    // The UTF-8 conference: its own characters.
    s->keys("Escape");
    ASSERT_TRUE(s->waitFor("* = Previously Read")) << e2e::dump(*s);
    s->keys("Escape");
    ASSERT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
    s->keys("Down");
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("Conference Area =Programming")) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitForRegex(R"(Msg#:\s+1 of)")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("\u041f\u0440\u0438\u0432\u0435\u0442 \u0432\u0441\u0435\u043c!"))
        << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("El se\u00f1or Mu\u00f1oz")) << e2e::dump(*s);
}

TEST_F(DisplayE2e, TheLongSubjectOfABoardsHeadersDat) {
    if (!fs::is_directory(TALLPOST_FIXTURES)) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    fs::copy_file(std::string(TALLPOST_FIXTURES) + "/vision3/TESTBBS.QWK", at("mail/TESTBBS.QWK"));
    fs::permissions(at("mail/TESTBBS.QWK"), fs::perms::owner_write, fs::perm_options::add);
    auto s = openPacket("TESTBBS.QWK");
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("* = Previously Read")) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("Did this long subject line come through?")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("Subject: This is a very long subject!!!")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("Alt+W Unwrapped view")) << e2e::dump(*s);
}

// A board that writes a conference in UTF-8 and sends no HEADERS.DAT to say so: the
// list and the reader show its own characters, not their CP437 bytes.
TEST_F(DisplayE2e, AUtf8ConferenceThatNothingMarks) {
    ASSERT_EQ(run({QWKGEN_PATH, "-q", "--messages", "8", "--conferences", "2", "--no-email",
                   "--numbering", "sequential", "--no-welcome", "--personal", "0", "--read-percent",
                   "0", "--ansi-percent", "0", "--utf8-conference", "2", at("mail/TALLBBS.QWK")}),
              0);
    auto s = openPacket("TALLBBS.QWK");
    ASSERT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
    s->keys("Down");
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("* = Previously Read")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitForRegex("\u041f\u0440\u0438\u0432\u0435\u0442|Saludos de Espa\u00f1a"))
        << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitForRegex(R"(Msg#:\s+1 of)")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("\u041f\u0440\u0438\u0432\u0435\u0442 \u0432\u0441\u0435\u043c!"))
        << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("El se\u00f1or Mu\u00f1oz")) << e2e::dump(*s);
    // Not one character of the bytes read as CP437 (0xD0 is "\u2568").
    EXPECT_EQ(s->screen().find("\u2568"), std::string::npos) << e2e::dump(*s);
}

} // namespace
