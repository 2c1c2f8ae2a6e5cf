// The reply viewer on the real terminal: three messages written, then one viewed, one
// deleted, one moved to another conference and one edited with an editor script; the
// reply packet that closing packs is read by MultiMail, and the packet opened again
// with its earlier replies kept lists them the same.
#include "multimail.h"
#include "programs.h"
#include "reader_setup.h"
#include "tmux_session.h"
#include "zip_members.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using e2e::multimailPath;
using e2e::run;
using e2e::TmuxSession;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The viewer's entries as the screen shows them (between the list's borders), each
// without its record number (the numbers change when closing drops the deleted
// replies); empty rows left out.
std::vector<std::string> viewerEntries(const std::string& screen) {
    const std::string border = "\u2502";
    std::vector<std::string> entries;
    std::istringstream in(screen);
    std::string row;
    const std::regex entry(R"(^ +\d+    (.*\S)\s*$)");
    for (int n = 0; std::getline(in, row) && n < 22; ++n) {
        std::size_t left = row.find(border), right = row.rfind(border);
        if (n < 2 || left == std::string::npos || right <= left) {
            continue;
        }
        std::string inside = row.substr(left + border.size(), right - left - border.size());
        std::smatch m;
        if (std::regex_match(inside, m, entry)) {
            entries.push_back(m[1]);
        }
    }
    return entries;
}

class ViewerE2e : public e2e::ReaderSetup {
protected:
    void SetUp() override {
        ReaderSetup::SetUp();
        fs::create_directories(at("mm"));
        // A new message gets three lines; an edit changes the second one.
        writeScript("editor.sh", "#!/bin/sh\n"
                                 "if [ -s \"$1\" ]; then\n"
                                 "  sed -i 's/^Second line/Second line edited/' \"$1\"\n"
                                 "else\n"
                                 "  printf 'First line\\r\\n\\r\\nSecond line\\r\\n' > \"$1\"\n"
                                 "fi\n");
        writeConfig(at("editor.sh"));
        std::ofstream(at("TAGLINES.TP"), std::ios::binary) << "Viewer tag\r\n";
        ASSERT_EQ(run({QWKGEN_PATH, "-q", "--numbers", "1,2,3", "--no-email", "--no-welcome",
                       "--personal", "0", "--bbsid", "GENBBS", "--messages", "6", "--bulletins",
                       "0", "--no-newfiles", at("mail/GENBBS.QWK")}),
                  0);
    }

    std::unique_ptr<TmuxSession> start(bool keepReplies) {
        auto s = startTallpost();
        EXPECT_TRUE(s->waitFor("Mhz.")) << e2e::dump(*s);
        s->keys("Enter");
        EXPECT_TRUE(s->waitFor("GENBBS.QWK")) << e2e::dump(*s);
        s->keys("Enter");
        EXPECT_TRUE(s->waitFor("There are no Personnel Messages.")) << e2e::dump(*s);
        s->keys("Enter");
        if (keepReplies) {
            EXPECT_TRUE(s->waitFor("Should I use this file?")) << e2e::dump(*s);
            s->keys("y");
        }
        EXPECT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
        return s;
    }

    // Writes one message from the area list and returns only when that list is back, so calls can
    // follow one another directly. The text comes from the editor script, which finds an empty
    // file and fills in its three lines.
    void write(TmuxSession& s, const std::string& subject) {
        s.keys("M-e");
        ASSERT_TRUE(s.waitFor("Send Message To")) << e2e::dump(s);
        ASSERT_TRUE(s.waitFor("All Callers")) << e2e::dump(s);
        s.click(10, 20);
        s.keys("End");
        s.keys("BSpace");
        s.literal(subject);
        // The subject must follow the field's border at once, so a character left over from before
        // would make this wait fail.
        ASSERT_TRUE(s.waitFor("Subject:\u2502" + subject)) << e2e::dump(s);
        s.keys("M-o");
        ASSERT_TRUE(s.waitFor("Save this Message")) << e2e::dump(s);
        s.keys("y");
        ASSERT_TRUE(s.waitFor("Taglines for Marlow's Reader")) << e2e::dump(s);
        s.keys("M-u");
        ASSERT_TRUE(s.waitWhile("Taglines for Marlow's Reader")) << e2e::dump(s);
        ASSERT_TRUE(s.waitFor("Select Area to Read:")) << e2e::dump(s);
    }

    // A message to a recipient and with a subject typed in the reply window, either of
    // them longer than the header holds.
    void writeTo(TmuxSession& s, const std::string& to, const std::string& subject) {
        s.keys("M-e");
        ASSERT_TRUE(s.waitFor("Send Message To")) << e2e::dump(s);
        ASSERT_TRUE(s.waitFor("All Callers")) << e2e::dump(s);
        retype(s, 7, "All Callers", to);
        retype(s, 10, " ", subject);
        ASSERT_TRUE(s.waitFor("Subject:\u2502" + subject)) << e2e::dump(s);
        s.keys("M-o");
        ASSERT_TRUE(s.waitFor("Save this Message")) << e2e::dump(s);
        s.keys("y");
        ASSERT_TRUE(s.waitFor("Taglines for Marlow's Reader")) << e2e::dump(s);
        s.keys("M-u");
        ASSERT_TRUE(s.waitWhile("Taglines for Marlow's Reader")) << e2e::dump(s);
        ASSERT_TRUE(s.waitFor("Select Area to Read:")) << e2e::dump(s);
    }
    // The reply window's field on that row: its old text rubbed out, the new one typed.
    static void retype(TmuxSession& s, int row, const std::string& old, const std::string& now) {
        s.click(row, 20);
        s.keys("End");
        for (std::size_t i = 0; i < old.size(); ++i) {
            s.keys("BSpace");
        }
        s.literal(now);
        ASSERT_TRUE(s.waitFor(now)) << e2e::dump(s);
    }

    // A click on the viewer's entry at that position, until the entry shows selected
    // (white on blue): a click that arrives while the screen is still changing may miss.
    static void pick(TmuxSession& s, int entry) {
        // Up to three clicks, each followed by 40 looks 50 ms apart: about two seconds for each
        // click and six in all before the failure is reported.
        for (int attempt = 0; attempt < 3; ++attempt) {
            s.click(2 + entry, 10);
            for (int poll = 0; poll < 40; ++poll) {
                // The search wants the blue background as a sequence of its own; one joined with
                // other attributes, such as 37;44, would not match.
                if (rowOf(s.screenWithColours(), 2 + entry).find("\x1b[44m") != std::string::npos) {
                    return;
                }
                std::this_thread::sleep_for(50ms);
            }
        }
        ADD_FAILURE() << "entry " << entry << " not selected\n" << e2e::dump(s);
    }
    // Rows count from 0 and keep their colour sequences. A row past the end gives an empty string,
    // which pick() takes as not yet selected.
    static std::string rowOf(const std::string& screen, int row) {
        std::istringstream in(screen);
        std::string line;
        for (int n = 0; std::getline(in, line); ++n) {
            if (n == row) {
                return line;
            }
        }
        return {};
    }

    // Goes from the area list back to the packet list and then out of the program. Closing the
    // packet is what packs the replies, so the test reads GENBBS.REP only after this. The waits
    // between the two M-x keys make the second one reach the packet list.
    void closeAndEnd(TmuxSession& s) {
        s.keys("M-x");
        ASSERT_TRUE(s.waitFor("Do you want to save your message pointers")) << e2e::dump(s);
        s.keys("n");
        ASSERT_TRUE(s.waitWhile("Select Area to Read:")) << e2e::dump(s);
        ASSERT_TRUE(s.waitFor("GENBBS.QWK")) << e2e::dump(s);
        s.keys("M-x");
        ASSERT_EQ(s.waitForExit(), 0) << e2e::dump(s);
    }
};

// Five replies reach record 10: the record numbers keep one column, and the conference
// shows from its number on.
TEST_F(ViewerE2e, TwoDigitRecordNumbersKeepTheColumns) {
    auto s = start(false);
    for (const char* subject : {"One", "Two", "Three", "Four", "Five"}) {
        write(*s, subject);
    }
    s->keys("M-r");
    ASSERT_TRUE(s->waitFor("View Your Replies to mail.")) << e2e::dump(*s);
    ASSERT_TRUE(
        s->waitFor("\u2502  2    All Callers              One                       1 General"))
        << e2e::dump(*s);
    EXPECT_TRUE(
        s->waitFor("\u2502 10    All Callers              Five                      1 General"))
        << e2e::dump(*s);
    s->keys("Escape");
    ASSERT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
    closeAndEnd(*s);
}

TEST_F(ViewerE2e, ViewDeleteMoveAndEditThenReadByMultimail) {
    std::vector<std::string> listed;
    {
        auto s = start(false);
        for (const char* subject : {"Alpha note", "Beta note", "Gamma note"}) {
            write(*s, subject);
        }
        s->keys("M-r");
        ASSERT_TRUE(s->waitFor("View Your Replies to mail.")) << e2e::dump(*s);
        ASSERT_TRUE(s->waitForRegex(R"( 2    All Callers\s+Alpha note\s+\d+ General)"))
            << e2e::dump(*s);
        ASSERT_TRUE(s->waitForRegex(R"( 6    All Callers\s+Gamma note\s+\d+ General)"))
            << e2e::dump(*s);

        // View: the header, the type and the text.
        pick(*s, 0);
        s->keys("M-v");
        ASSERT_TRUE(s->waitFor("SUBJECT: Alpha note")) << e2e::dump(*s);
        EXPECT_TRUE(s->waitFor("MESSAGE TYPE: <Public>")) << e2e::dump(*s);
        EXPECT_TRUE(s->waitFor("\u2502Second line ")) << e2e::dump(*s);
        EXPECT_TRUE(s->waitFor("\u2502 - Prepared with TallPost ")) << e2e::dump(*s);
        s->keys("Escape");
        ASSERT_TRUE(s->waitFor("View Your Replies to mail.")) << e2e::dump(*s);

        // Delete the third.
        pick(*s, 2);
        s->keys("M-d");
        ASSERT_TRUE(s->waitFor("Are you sure that you want to delete this Reply?"))
            << e2e::dump(*s);
        s->keys("y");
        ASSERT_TRUE(s->waitWhile("Gamma note")) << e2e::dump(*s);

        // Move the second to Programming.
        pick(*s, 1);
        s->keys("M-m");
        ASSERT_TRUE(s->waitFor("Move Reply to What Conference.")) << e2e::dump(*s);
        ASSERT_TRUE(s->waitFor("Conference:    1 General")) << e2e::dump(*s);
        s->click(15, 20);
        s->keys("Down");
        ASSERT_TRUE(s->waitFor("Conference:    2 Programming")) << e2e::dump(*s);
        s->keys("M-o");
        ASSERT_TRUE(s->waitForRegex(R"( 4    All Callers\s+Beta note\s+\d+ Programming)"))
            << e2e::dump(*s);

        // Edit the first: the editor script changes its second line.
        pick(*s, 0);
        s->keys("M-e");
        ASSERT_TRUE(s->waitFor("Edit Reply.")) << e2e::dump(*s);
        s->keys("M-o");
        ASSERT_TRUE(s->waitFor("Do you want to save this new reply?")) << e2e::dump(*s);
        s->keys("y");
        ASSERT_TRUE(s->waitForRegex(R"( 8    All Callers\s+Alpha note\s+\d+ General)"))
            << e2e::dump(*s);
        EXPECT_TRUE(s->waitWhile(" 2    All Callers")) << e2e::dump(*s);
        listed = viewerEntries(s->screen());
        ASSERT_EQ(listed.size(), 2u) << e2e::dump(*s);
        EXPECT_TRUE(
            std::regex_match(listed[0], std::regex(R"(All Callers\s+Beta note\s+\d+ Programming)")))
            << listed[0];
        EXPECT_TRUE(
            std::regex_match(listed[1], std::regex(R"(All Callers\s+Alpha note\s+\d+ General)")))
            << listed[1];
        // The edited text is stored.
        pick(*s, 1);
        s->keys("M-v");
        ASSERT_TRUE(s->waitFor("\u2502Second line edited ")) << e2e::dump(*s);
        s->keys("Escape");
        ASSERT_TRUE(s->waitFor("View Your Replies to mail.")) << e2e::dump(*s);
        s->keys("M-x");
        ASSERT_TRUE(s->waitWhile("View Your Replies to mail.")) << e2e::dump(*s);
        closeAndEnd(*s);
    }

    // The reply packet holds the two replies left, the deleted ones dropped.
    auto members = zip_members::read(at("reply/GENBBS.REP"));
    const zip_members::Member* msg = zip_members::find(members, "GENBBS.MSG");
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->bytes.size() % 128, 0u);
    EXPECT_EQ(msg->bytes.find("***DELETED***"), std::string::npos);
    EXPECT_EQ(msg->bytes.find("Gamma note"), std::string::npos);
    EXPECT_NE(msg->bytes.find("Second line edited"), std::string::npos);

    const std::string mm = multimailPath();
    if (mm.empty()) {
        ADD_FAILURE() << "MultiMail (mm, Debian package multimail) is not installed";
    } else {
        std::unique_ptr<TmuxSession> session;
        ASSERT_NO_FATAL_FAILURE(e2e::openInMultimail(mm, at("mm"), at("mail/GENBBS.QWK"),
                                                     at("reply/GENBBS.REP"), session));
        TmuxSession& s = *session;
        ASSERT_TRUE(s.waitForRegex(R"(REPLY\s+Letters written by you\s+2\s)")) << e2e::dump(s);
        s.keys("Home");
        s.keys("Enter");
        ASSERT_TRUE(s.waitFor("in Letters written by you")) << e2e::dump(s);
        EXPECT_TRUE(s.waitForRegex(R"(\d\s+All Callers\s+Beta note\s+Programming)"))
            << e2e::dump(s);
        EXPECT_TRUE(s.waitForRegex(R"(\d\s+All Callers\s+Alpha note\s+General)")) << e2e::dump(s);
        EXPECT_EQ(s.screen().find("Gamma note"), std::string::npos) << e2e::dump(s);
        s.keys("C-x");
    }

    // Opened again with the earlier replies kept: the same list.
    auto s = start(true);
    s->keys("M-r");
    ASSERT_TRUE(s->waitFor("View Your Replies to mail.")) << e2e::dump(*s);
    ASSERT_TRUE(s->waitForRegex(R"( 2    All Callers\s+Beta note\s+\d+ Programming)"))
        << e2e::dump(*s);
    ASSERT_TRUE(s->waitForRegex(R"( 4    All Callers\s+Alpha note\s+\d+ General)"))
        << e2e::dump(*s);
    EXPECT_EQ(viewerEntries(s->screen()), listed) << e2e::dump(*s);
    s->keys("M-x");
    ASSERT_TRUE(s->waitWhile("View Your Replies to mail.")) << e2e::dump(*s);
    closeAndEnd(*s);
}

// A reply to a recipient with a name longer than the header holds carries it whole in a
// QWKE line at the top of its text, and a QWKE board delivers by that line. Moved to
// another recipient, or edited and given another one, the reply goes out as the reply
// window said: MultiMail reads the new recipient and the whole subject. The viewer opens
// with its first reply highlighted, and the questions name the reply they act on.
TEST_F(ViewerE2e, MovedAndEditedRepliesGoToTheirNewRecipients) {
    const std::string longTo = "Everybody on the DOVE-Net echo";
    const std::string longSubject = "Plans for the meeting next Saturday";
    // The editor leaves a mark when it is shown a QWKE line as text.
    std::ofstream(at("editor.sh"), std::ios::binary | std::ios::trunc)
        << "#!/bin/sh\n"
           "if [ -s \"$1\" ]; then\n"
           "  if grep -q -e '^To:' -e '^Subject:' \"$1\"; then\n"
           "    printf 'Shown a header line\\r\\n' >> \"$1\"\n"
           "  fi\n"
           "else\n"
           "  printf 'First line\\r\\n\\r\\nSecond line\\r\\n' > \"$1\"\n"
           "fi\n";
    {
        auto s = start(false);
        ASSERT_NO_FATAL_FAILURE(writeTo(*s, longTo, longSubject));
        ASSERT_NO_FATAL_FAILURE(writeTo(*s, longTo, "Beta note"));
        s->keys("M-r");
        ASSERT_TRUE(s->waitFor("View Your Replies to mail.")) << e2e::dump(*s);
        ASSERT_TRUE(s->waitForRegex(R"( 2    Everybody on the DOVE-NetPlans for the meeting nex)"))
            << e2e::dump(*s);
        // Nothing picked yet: the first entry shows highlighted, and Delete names it.
        EXPECT_NE(rowOf(s->screenWithColours(), 2).find("\x1b[44m"), std::string::npos)
            << e2e::dump(*s);
        s->keys("M-d");
        ASSERT_TRUE(s->waitFor("Are you sure that you want to delete this Reply?"))
            << e2e::dump(*s);
        EXPECT_TRUE(s->waitFor("Reply 2 to Everybody on the DOVE-Net: Plans for the meeting nex"))
            << e2e::dump(*s);
        s->keys("n");
        ASSERT_TRUE(s->waitWhile("Are you Sure?")) << e2e::dump(*s);

        // Move the first to Ann Lee: the window shows the whole recipient and subject.
        pick(*s, 0);
        s->keys("M-m");
        ASSERT_TRUE(s->waitFor("Move Reply to What Conference.")) << e2e::dump(*s);
        ASSERT_TRUE(s->waitFor("To: " + longTo)) << e2e::dump(*s);
        ASSERT_TRUE(s->waitFor("Subject:\u2502" + longSubject)) << e2e::dump(*s);
        ASSERT_NO_FATAL_FAILURE(retype(*s, 7, longTo, "Ann Lee"));
        s->keys("M-o");
        ASSERT_TRUE(s->waitForRegex(R"( 2    Ann Lee\s+Plans for the meeting nex)"))
            << e2e::dump(*s);

        // Edit the second and send it to Bob Jones.
        pick(*s, 1);
        s->keys("M-e");
        ASSERT_TRUE(s->waitFor("Edit Reply.")) << e2e::dump(*s);
        ASSERT_TRUE(s->waitFor("To: " + longTo)) << e2e::dump(*s);
        ASSERT_NO_FATAL_FAILURE(retype(*s, 7, longTo, "Bob Jones"));
        s->keys("M-o");
        ASSERT_TRUE(s->waitFor("Do you want to save this new reply?")) << e2e::dump(*s);
        // The question names the reply as the window now addresses it.
        EXPECT_TRUE(s->waitFor("Reply 5 to Bob Jones: Beta note")) << e2e::dump(*s);
        s->keys("y");
        ASSERT_TRUE(s->waitForRegex(R"( \d+    Bob Jones\s+Beta note)")) << e2e::dump(*s);
        EXPECT_TRUE(s->waitWhile("Everybody")) << e2e::dump(*s);
        s->keys("M-x");
        ASSERT_TRUE(s->waitWhile("View Your Replies to mail.")) << e2e::dump(*s);
        closeAndEnd(*s);
    }

    auto members = zip_members::read(at("reply/GENBBS.REP"));
    const zip_members::Member* msg = zip_members::find(members, "GENBBS.MSG");
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->bytes.find("Everybody"), std::string::npos) << "no old recipient left";
    EXPECT_EQ(msg->bytes.find("Shown a header line"), std::string::npos);
    EXPECT_NE(msg->bytes.find("Subject: " + longSubject), std::string::npos);

    const std::string mm = multimailPath();
    if (mm.empty()) {
        GTEST_SKIP() << "MultiMail (mm, Debian package multimail) is not installed";
    }
    std::unique_ptr<TmuxSession> session;
    ASSERT_NO_FATAL_FAILURE(
        e2e::openInMultimail(mm, at("mm"), at("mail/GENBBS.QWK"), at("reply/GENBBS.REP"), session));
    TmuxSession& s = *session;
    ASSERT_TRUE(s.waitForRegex(R"(REPLY\s+Letters written by you\s+2\s)")) << e2e::dump(s);
    s.keys("Home");
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("in Letters written by you")) << e2e::dump(s);
    // The list's subject column has 31 characters.
    EXPECT_TRUE(s.waitForRegex("\\d\\s+Ann Lee\\s+" + longSubject.substr(0, 31))) << e2e::dump(s);
    EXPECT_TRUE(s.waitForRegex(R"(\d\s+Bob Jones\s+Beta note)")) << e2e::dump(s);
    EXPECT_EQ(s.screen().find("Everybody"), std::string::npos) << e2e::dump(s);
    s.keys("C-x");
}

} // namespace
