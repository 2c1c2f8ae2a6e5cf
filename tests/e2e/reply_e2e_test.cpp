// Writing a new message on the real terminal: Enter Msg, the reply window, an editor
// that writes known text, the tag window, Save, and the reply packet that closing packs;
// then the same reply packet read by another off-line reader, MultiMail.
#include "multimail.h"
#include "programs.h"
#include "reader_setup.h"
#include "tmux_session.h"
#include "zip_members.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace {

using e2e::multimailPath;
using e2e::rowWith;
using e2e::run;
using e2e::TmuxSession;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const char Sep = static_cast<char>(227);

std::string blanks(std::size_t n) { return std::string(n, ' '); }
std::string field(const std::string& text, std::size_t width) {
    return text + blanks(width - text.size());
}

// MultiMail's program, or empty when it is not installed.

// The attributes in force at the first cell of text, the first time it stands after
// anchor on a screen captured with its SGR sequences (each line carries on the state of
// the one before): foreground, background and reverse, as one string.
std::string attributesAt(const std::string& row, const std::string& anchor,
                         const std::string& text) {
    bool anchored = false;
    int fg = 39, bg = 49;
    bool reverse = false, bold = false;
    std::string plain;
    for (std::size_t i = 0; i < row.size();) {
        if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
            std::size_t end = row.find('m', i);
            if (end == std::string::npos) {
                break;
            }
            std::stringstream params(row.substr(i + 2, end - i - 2));
            std::string p;
            bool any = false;
            while (std::getline(params, p, ';')) {
                any = true;
                int v = p.empty() ? 0 : std::stoi(p);
                if (v == 0) {
                    fg = 39, bg = 49, reverse = false, bold = false;
                } else if (v == 1) {
                    bold = true;
                } else if (v == 7) {
                    reverse = true;
                } else if (v == 22) {
                    bold = false;
                } else if (v == 27) {
                    reverse = false;
                } else if ((v >= 30 && v <= 39) || (v >= 90 && v <= 97)) {
                    fg = v;
                } else if ((v >= 40 && v <= 49) || (v >= 100 && v <= 107)) {
                    bg = v;
                }
            }
            if (!any) {
                fg = 39, bg = 49, reverse = false, bold = false;
            }
            i = end + 1;
            continue;
        }
        plain += row[i];
        auto endsWith = [&plain](const std::string& t) {
            return plain.size() >= t.size() &&
                   plain.compare(plain.size() - t.size(), t.size(), t) == 0;
        };
        if (!anchored) {
            anchored = endsWith(anchor);
        } else if (endsWith(text)) {
            return std::to_string(fg) + "/" + std::to_string(bg) + (reverse ? "/rev" : "") +
                   (bold ? "/bold" : "");
        }
        ++i;
    }
    return "not found";
}

struct Message {
    int row;                // the conference's line in the conference window
    std::string subject;    // typed into the subject box
    bool isPrivate;         // Private Yes clicked
    bool makeTag;           // Make Tag with tagLine typed, else Use Tag on the first tag line
    std::string tagLine;    // as typed (UTF-8)
    bool utf8Board = false; // the board takes UTF-8: nothing of the text is lost
};

class ReplyE2e : public e2e::ReaderSetup {
protected:
    void SetUp() override {
        ReaderSetup::SetUp();
        fs::create_directories(at("mm"));
        // The editor: writes known text, box drawing, an accented letter, a pi and a
        // Ctrl-Z among it, lines ended three ways.
        writeScript(
            "editor.sh",
            "#!/bin/sh\n"
            "printf 'Hello from the editor\\r\\n\\342\\225\\224\\342\\225\\220\\342\\225\\227 "
            "caf\\303\\251 \\317\\200r\\n\\032Last line\\rEnd' > \"$1\"\n");
        writeConfig(at("editor.sh"));
        std::ofstream(at("TAGLINES.TP"), std::ios::binary)
            << "First tag \xE2\x96\x91\r\nSecond tag\r\n";
    }

    // The editor's text as the reply file holds it.
    static std::string editorBody() {
        return std::string("Hello from the editor") + Sep + "\xC9\xCD\xBB caf\x82 ?r" + Sep +
               "\x1A"
               "Last line" +
               Sep + "End" + Sep;
    }

    // Enter Msg through to the conference window again, the message saved.
    void write(TmuxSession& s, const Message& m) {
        for (int i = 0; i < m.row; ++i) {
            s.keys("Down");
        }
        s.keys("M-e");
        ASSERT_TRUE(s.waitFor("Send Message To")) << e2e::dump(s);
        ASSERT_TRUE(s.waitFor("All Callers")) << e2e::dump(s);
        // Private and the subject box by the mouse, on their places in the window.
        if (m.isPrivate) {
            s.click(8, 58);
            ASSERT_TRUE(s.waitFor("(\u2022) Yes   ( ) No  \u2502  \u2502\u2551\n"
                                  "\u2551\u2502        \u250c"))
                << e2e::dump(s);
        }
        s.click(10, 20);
        s.keys("End");
        s.keys("BSpace");
        s.literal(m.subject);
        ASSERT_TRUE(s.waitFor("Subject:\u2502" + m.subject)) << e2e::dump(s);
        s.keys("M-o");
        ASSERT_TRUE(s.waitFor("Save this Message")) << e2e::dump(s);
        s.keys("y");
        // The editor's "π" has no place in a CP437 line (227 ends it): told of, and
        // stored as it is.
        if (!m.utf8Board) {
            ASSERT_TRUE(s.waitFor("Characters Lost")) << e2e::dump(s);
            ASSERT_TRUE(s.waitFor("(CP437) lacks:")) << e2e::dump(s);
            ASSERT_TRUE(s.waitFor("\u03C0")) << e2e::dump(s);
            s.keys("n");
        }
        // The tag window, answered as soon as it shows.
        ASSERT_TRUE(s.waitFor("Taglines for Marlow's Reader")) << e2e::dump(s);
        if (m.makeTag) {
            s.keys("M-m");
            ASSERT_TRUE(s.waitFor("Type in your Tag Line")) << e2e::dump(s);
            s.literal(m.tagLine);
            s.keys("Enter");
        } else {
            s.keys("M-u");
        }
        ASSERT_TRUE(s.waitWhile("Taglines for Marlow's Reader")) << e2e::dump(s);
        ASSERT_TRUE(s.waitFor("Select Area to Read:")) << e2e::dump(s);
    }

    // Exit from the conference window without saving the read marks, and from the
    // program.
    void closeAndEnd(TmuxSession& s, const std::string& packet) {
        s.keys("M-x");
        ASSERT_TRUE(s.waitFor("Do you want to save your message pointers")) << e2e::dump(s);
        s.keys("n");
        ASSERT_TRUE(s.waitFor(packet)) << e2e::dump(s);
        ASSERT_TRUE(s.waitWhile("Select Area to Read:")) << e2e::dump(s);
        s.keys("M-x");
        ASSERT_EQ(s.waitForExit(), 0) << e2e::dump(s);
    }

    // The reply file inside the reply packet.
    std::string packedReplies(const std::string& bbsId) {
        const std::string rep = at("reply/" + bbsId + ".REP");
        EXPECT_TRUE(fs::exists(rep)) << rep;
        if (!fs::exists(rep)) {
            return {};
        }
        auto members = zip_members::read(rep);
        EXPECT_EQ(zip_members::names(members), std::vector<std::string>{bbsId + ".MSG"});
        const zip_members::Member* msg = zip_members::find(members, bbsId + ".MSG");
        return msg ? msg->bytes : std::string();
    }

    // The .MSG byte by byte: record 1, the header, the text blocks. The date and time
    // are the writer's clock, checked for their form and taken over.
    void expectReplyFile(const std::string& msg, const std::string& bbsId, char status,
                         int conference, const std::string& from, const std::string& subject,
                         const std::string& body) {
        ASSERT_GE(msg.size(), 3 * 128u);
        ASSERT_EQ(msg.size() % 128, 0u);
        const std::string date = msg.substr(128 + 8, 8), time = msg.substr(128 + 16, 5);
        EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d\d-\d\d-\d\d)"))) << date;
        EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d\d:\d\d)"))) << time;
        std::size_t n = msg.size() / 128 - 2;
        std::string header;
        header += status;
        header += field(" " + std::to_string(conference), 7);
        header += date + time;
        header += field("All Callers", 25) + field(from, 25) + field(subject, 25);
        header += std::string(20, '\0');
        header += field(" " + std::to_string(n + 1), 6);
        header += '\0';
        header += static_cast<char>(conference & 0xFF);
        header += static_cast<char>(conference >> 8);
        header += std::string(3, '\0');
        std::string blocks = body + blanks(n * 128 - body.size());
        EXPECT_EQ(msg.substr(0, 128), field(bbsId, 128)) << "record 1";
        EXPECT_EQ(msg.substr(128, 128), header) << "the header";
        EXPECT_EQ(msg.substr(256), blocks) << "the text blocks";
        // One block more than the body needs at most, as the writer rounds.
        EXPECT_LE(body.size(), n * 128);
        EXPECT_GT(body.size() + 128, (n - 1) * 128);
    }

    // MultiMail opens the mail packet with the reply packet in its reply directory and
    // lists the reply: its conference, To, Subject and private flag.
    void expectMultimailReads(const std::string& qwk, const std::string& rep,
                              const std::string& area, const std::string& subject, bool isPrivate) {
        const std::string mm = multimailPath();
        if (mm.empty()) {
            GTEST_SKIP() << "MultiMail (mm, Debian package multimail) is not installed: "
                            "the reply packet is not read by another reader";
        }
        std::unique_ptr<TmuxSession> session;
        ASSERT_NO_FATAL_FAILURE(e2e::openInMultimail(mm, at("mm"), qwk, rep, session));
        TmuxSession& s = *session;
        ASSERT_TRUE(s.waitFor("Letters written by you")) << e2e::dump(s);
        ASSERT_TRUE(s.waitForRegex(R"(REPLY\s+Letters written by you\s+1\s)")) << e2e::dump(s);
        s.keys("Home");
        s.keys("Enter");
        ASSERT_TRUE(s.waitFor("in Letters written by you")) << e2e::dump(s);
        // The list's subject column has 31 characters.
        ASSERT_TRUE(s.waitForRegex("1\\s+All Callers\\s+" + subject.substr(0, 31) + "\\s+" + area))
            << e2e::dump(s);
        s.keys("Enter");
        ASSERT_TRUE(s.waitFor("Stat:")) << e2e::dump(s);
        ASSERT_TRUE(s.waitFor("Subj: " + subject)) << e2e::dump(s);
        EXPECT_TRUE(s.waitFor("To: All Callers")) << e2e::dump(s);
        // The flags are lit or not by their colour: Read is lit (the letter is open),
        // Mark is not.
        std::string screen = s.screenWithColours();
        std::string pvt = attributesAt(screen, "Stat:", "Pvt"),
                    read = attributesAt(screen, "Stat:", "Read"),
                    mark = attributesAt(screen, "Stat:", "Mark");
        ASSERT_NE(read, mark) << rowWith(screen, "Stat:");
        EXPECT_EQ(pvt, isPrivate ? read : mark) << rowWith(screen, "Stat:");
        s.keys("C-x");
    }
};

TEST_F(ReplyE2e, NewMessageOnAFixturePacketReadByMultimail) {
    if (!fs::is_directory(TALLPOST_FIXTURES)) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    fs::copy_file(std::string(TALLPOST_FIXTURES) + "/vision3/VISION3.QWK", at("mail/VISION3.QWK"));
    fs::permissions(at("mail/VISION3.QWK"), fs::perms::owner_write, fs::perm_options::add);
    auto s = openPacket("VISION3.QWK", "You have 1 personnel messages.");
    write(*s, {0, "Hello from e2e", false, true, "My own tag \xE2\x96\x91\xE2\x96\x92"});
    closeAndEnd(*s, "VISION3.QWK");
    EXPECT_TRUE(fs::is_empty(at("work")));

    std::string msg = packedReplies("VISION3");
    expectReplyFile(msg, "VISION3", ' ', 1, "testuser", "Hello from e2e",
                    editorBody() + Sep + "My own tag \xB0\xB1" + Sep + " - Prepared with TallPost");
    expectMultimailReads(at("mail/VISION3.QWK"), at("reply/VISION3.REP"), "General",
                         "Hello from e2e", false);
}

TEST_F(ReplyE2e, PrivateMessageInAFourDigitConferenceReadByMultimail) {
    ASSERT_EQ(run({QWKGEN_PATH, "-q", "--numbers", "1001,2002", "--no-email", "--no-welcome",
                   "--personal", "0", "--bbsid", "GENBBS", "--messages", "6", "--bulletins", "0",
                   "--no-newfiles", at("mail/GENBBS.QWK")}),
              0);
    auto s = openPacket("GENBBS.QWK");
    write(*s, {1, "Private note", true, false, ""});
    closeAndEnd(*s, "GENBBS.QWK");

    std::string msg = packedReplies("GENBBS");
    expectReplyFile(msg, "GENBBS", '*', 2002, "JOHN DOE", "Private note",
                    editorBody() + Sep + "First tag \xB0" + Sep + " - Prepared with TallPost");
    expectMultimailReads(at("mail/GENBBS.QWK"), at("reply/GENBBS.REP"), "Programming",
                         "Private note", true);
}

// A subject longer than the header's 25 characters: the header holds its first 25, a
// QWKE Subject line at the top of the text the whole of it, which MultiMail shows.
TEST_F(ReplyE2e, ALongSubjectTravelsAsAQwkeLine) {
    ASSERT_EQ(run({QWKGEN_PATH, "-q", "--numbers", "1001", "--no-email", "--no-welcome",
                   "--personal", "0", "--bbsid", "LONGBBS", "--messages", "3", "--bulletins", "0",
                   "--no-newfiles", at("mail/LONGBBS.QWK")}),
              0);
    const std::string subject = "Plans for the meeting next Saturday!";
    auto s = openPacket("LONGBBS.QWK");
    write(*s, {0, subject, false, false, ""});
    closeAndEnd(*s, "LONGBBS.QWK");

    std::string msg = packedReplies("LONGBBS");
    expectReplyFile(msg, "LONGBBS", ' ', 1001, "JOHN DOE", subject.substr(0, 25),
                    "Subject: " + subject + Sep + Sep + editorBody() + Sep + "First tag \xB0" +
                        Sep + " - Prepared with TallPost");
    expectMultimailReads(at("mail/LONGBBS.QWK"), at("reply/LONGBBS.REP"), "General", subject,
                         false);
}

// The reply window opens on the recipient: To typed right after Alt+E, Tab, then the
// subject, lands where it belongs, also the second time in a row (the window kept its
// focus from the last use once). MultiMail reads both as typed.
TEST_F(ReplyE2e, ToAndSubjectTypedRightAfterAltETwiceInARowReadByMultimail) {
    ASSERT_EQ(run({QWKGEN_PATH, "-q", "--numbers", "1001", "--no-email", "--no-welcome",
                   "--personal", "0", "--bbsid", "TYPEBBS", "--messages", "3", "--bulletins", "0",
                   "--no-newfiles", at("mail/TYPEBBS.QWK")}),
              0);
    auto s = openPacket("TYPEBBS.QWK");
    const std::pair<std::string, std::string> messages[] = {{"Bob Smith", "First of two"},
                                                            {"Ann Lee", "Second of two"}};
    for (const auto& [to, subject] : messages) {
        // No wait between the keys: they come as fast as the user types them.
        s->keys("M-e");
        s->literal(to);
        s->keys("Tab");
        s->literal(subject);
        ASSERT_TRUE(s->waitForRegex("To: " + to + " +\u25bc")) << e2e::dump(*s);
        ASSERT_TRUE(s->waitFor("Subject:\u2502" + subject + " ")) << e2e::dump(*s);
        s->keys("M-o");
        ASSERT_TRUE(s->waitFor("Save this Message")) << e2e::dump(*s);
        s->keys("y");
        // The editor's "π" is the CP437 board's line separator: stored as "?".
        ASSERT_TRUE(s->waitFor("Characters Lost")) << e2e::dump(*s);
        s->keys("n");
        ASSERT_TRUE(s->waitFor("Taglines for Marlow's Reader")) << e2e::dump(*s);
        s->keys("M-u");
        ASSERT_TRUE(s->waitWhile("Taglines for Marlow's Reader")) << e2e::dump(*s);
        ASSERT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
    }
    closeAndEnd(*s, "TYPEBBS.QWK");

    const std::string msg = packedReplies("TYPEBBS");
    ASSERT_GE(msg.size(), 5 * 128u);
    std::vector<std::string> headers;
    for (std::size_t at = 128; at + 128 <= msg.size();) {
        const std::string h = msg.substr(at, 128);
        headers.push_back(h);
        at += 128 * static_cast<std::size_t>(std::stoi(h.substr(116, 6)));
    }
    ASSERT_EQ(headers.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(headers[i].substr(21, 25), field(messages[i].first, 25));
        EXPECT_EQ(headers[i].substr(46, 25), field("JOHN DOE", 25));
        EXPECT_EQ(headers[i].substr(71, 25), field(messages[i].second, 25));
    }

    const std::string mm = multimailPath();
    if (mm.empty()) {
        GTEST_SKIP() << "MultiMail (mm, Debian package multimail) is not installed";
    }
    std::unique_ptr<TmuxSession> session;
    ASSERT_NO_FATAL_FAILURE(e2e::openInMultimail(mm, at("mm"), at("mail/TYPEBBS.QWK"),
                                                 at("reply/TYPEBBS.REP"), session));
    TmuxSession& m = *session;
    ASSERT_TRUE(m.waitForRegex(R"(REPLY\s+Letters written by you\s+2\s)")) << e2e::dump(m);
    m.keys("Home");
    m.keys("Enter");
    ASSERT_TRUE(m.waitFor("in Letters written by you")) << e2e::dump(m);
    EXPECT_TRUE(m.waitForRegex("1\\s+Bob Smith\\s+First of two\\s+General")) << e2e::dump(m);
    EXPECT_TRUE(m.waitForRegex("2\\s+Ann Lee\\s+Second of two\\s+General")) << e2e::dump(m);
    m.keys("C-x");
}

// A board whose HEADERS.DAT marks its messages UTF-8: the message goes in UTF-8 with LF
// line ends, the reply packet carries HEADERS.DAT with its section, and MultiMail reads
// the reply packet.
TEST_F(ReplyE2e, AUtf8BoardGetsUtf8AndHeadersDatThatMultimailReads) {
    ASSERT_EQ(
        run({QWKGEN_PATH, "-q", "--numbers", "1001", "--no-email", "--no-welcome", "--personal",
             "0", "--bbsid", "UTFBBS", "--messages", "3", "--bulletins", "0", "--no-newfiles",
             "--headers-dat", "--utf8-conference", "1001", at("mail/UTFBBS.QWK")}),
        0);
    const std::string subject = "\u041F\u0440\u0438\u0432\u0435\u0442 from e2e"; // Привет
    auto s = openPacket("UTFBBS.QWK");
    Message m{0, subject, false, false, ""};
    m.utf8Board = true;
    write(*s, m);
    closeAndEnd(*s, "UTFBBS.QWK");

    const auto members = zip_members::read(at("reply/UTFBBS.REP"));
    ASSERT_EQ(zip_members::names(members), (std::vector<std::string>{"UTFBBS.MSG", "HEADERS.DAT"}));
    const std::string msg = zip_members::find(members, "UTFBBS.MSG")->bytes;
    ASSERT_GE(msg.size(), 3 * 128u);
    EXPECT_EQ(msg.substr(128 + 71, 25), field(subject, 25));
    const std::string body = msg.substr(256, msg.find_last_not_of(' ') + 1 - 256);
    EXPECT_EQ(body, "Hello from the editor\n\u2554\u2550\u2557 caf\u00E9 \u03C0r\n\x1A"
                    "Last line\nEnd\n\nFirst tag \u2591\n - Prepared with TallPost");
    EXPECT_EQ(zip_members::find(members, "HEADERS.DAT")->bytes,
              "[80]\r\nConference: 1001\r\nTo: All Callers\r\nSender: JOHN DOE\r\nSubject: " +
                  subject + "\r\nUtf8: true\r\n\r\n");

    const std::string mm = multimailPath();
    if (mm.empty()) {
        GTEST_SKIP() << "MultiMail (mm, Debian package multimail) is not installed";
    }
    std::unique_ptr<TmuxSession> session;
    ASSERT_NO_FATAL_FAILURE(
        e2e::openInMultimail(mm, at("mm"), at("mail/UTFBBS.QWK"), at("reply/UTFBBS.REP"), session));
    TmuxSession& t = *session;
    ASSERT_TRUE(t.waitForRegex(R"(REPLY\s+Letters written by you\s+1\s)")) << e2e::dump(t);
    t.keys("Home");
    t.keys("Enter");
    ASSERT_TRUE(t.waitFor("in Letters written by you")) << e2e::dump(t);
    ASSERT_TRUE(t.waitForRegex("1\\s+All Callers\\s+.* from e2e\\s+General")) << e2e::dump(t);
    t.keys("Enter");
    ASSERT_TRUE(t.waitFor("Hello from the editor")) << e2e::dump(t);
    EXPECT_TRUE(t.waitFor("Last line")) << e2e::dump(t);
    t.keys("C-x");
}

// A text the user begins with "To:" and "Subject:" lines of their own: the reply window
// addresses the message all the same. A board that reads HEADERS.DAT gets the typed
// fields in its section, and the text keeps its lines behind a line of one blank, as a
// plain board gets it; MultiMail, which reads a Subject line at the top of any text,
// lists the typed subject and shows the lines as text.
TEST_F(ReplyE2e, TextLinesLikeHeaderLinesStayTextAndMultimailReadsTheTypedFields) {
    std::ofstream(at("editor.sh"), std::ios::binary | std::ios::trunc)
        << "#!/bin/sh\n"
           "printf 'To: SOMEONE ELSE\\r\\n\\r\\nSubject: Something else\\r\\nHello there\\r\\n' "
           "> \"$1\"\n";
    for (bool headers : {true, false}) {
        SCOPED_TRACE(headers ? "a board that sent HEADERS.DAT" : "a plain board");
        const std::string id = headers ? "HDRBBS" : "PLNBBS";
        std::vector<std::string> args{
            QWKGEN_PATH,    "-q",         "--numbers",   "1001",    "--no-email",
            "--no-welcome", "--personal", "0",           "--bbsid", id,
            "--messages",   "3",          "--bulletins", "0",       "--no-newfiles"};
        if (headers) {
            args.push_back("--headers-dat");
        }
        args.push_back(at("mail/" + id + ".QWK"));
        ASSERT_EQ(run(args), 0);
        {
            auto s = openPacket(id + ".QWK");
            s->keys("M-e");
            s->literal("Bob Smith");
            s->keys("Tab");
            s->literal("Test note");
            ASSERT_TRUE(s->waitFor("Subject:\u2502Test note ")) << e2e::dump(*s);
            s->keys("M-o");
            ASSERT_TRUE(s->waitFor("Save this Message")) << e2e::dump(*s);
            s->keys("y");
            ASSERT_TRUE(s->waitFor("Taglines for Marlow's Reader")) << e2e::dump(*s);
            s->keys("M-u");
            ASSERT_TRUE(s->waitWhile("Taglines for Marlow's Reader")) << e2e::dump(*s);
            ASSERT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
            closeAndEnd(*s, id + ".QWK");
        }
        const auto members = zip_members::read(at("reply/" + id + ".REP"));
        const zip_members::Member* msg = zip_members::find(members, id + ".MSG");
        ASSERT_NE(msg, nullptr);
        ASSERT_GE(msg->bytes.size(), 3 * 128u);
        EXPECT_EQ(msg->bytes.substr(128 + 21, 25), field("Bob Smith", 25));
        const std::string text = std::string(" ") + Sep + "To: SOMEONE ELSE" + Sep + Sep +
                                 "Subject: Something else" + Sep + "Hello there" + Sep + Sep;
        EXPECT_EQ(msg->bytes.substr(256, text.size()), text);
        const zip_members::Member* dat = zip_members::find(members, "HEADERS.DAT");
        if (headers) {
            ASSERT_NE(dat, nullptr);
            EXPECT_EQ(dat->bytes,
                      "[80]\r\nConference: 1001\r\nTo: Bob Smith\r\nSender: JOHN DOE\r\n"
                      "Subject: Test note\r\nUtf8: false\r\n\r\n");
        } else {
            EXPECT_EQ(dat, nullptr);
        }

        const std::string mm = multimailPath();
        if (mm.empty()) {
            GTEST_SKIP() << "MultiMail (mm, Debian package multimail) is not installed";
        }
        std::unique_ptr<TmuxSession> session;
        fs::create_directories(at("mm-" + id));
        ASSERT_NO_FATAL_FAILURE(e2e::openInMultimail(mm, at("mm-" + id), at("mail/" + id + ".QWK"),
                                                     at("reply/" + id + ".REP"), session));
        TmuxSession& m = *session;
        ASSERT_TRUE(m.waitForRegex(R"(REPLY\s+Letters written by you\s+1\s)")) << e2e::dump(m);
        m.keys("Home");
        m.keys("Enter");
        ASSERT_TRUE(m.waitFor("in Letters written by you")) << e2e::dump(m);
        ASSERT_TRUE(m.waitForRegex("1\\s+Bob Smith\\s+Test note\\s+General")) << e2e::dump(m);
        m.keys("Enter");
        ASSERT_TRUE(m.waitFor("Subj: Test note")) << e2e::dump(m);
        EXPECT_TRUE(m.waitFor("To: SOMEONE ELSE")) << e2e::dump(m);
        EXPECT_TRUE(m.waitFor("Subject: Something else")) << e2e::dump(m);
        m.keys("C-x");
        // The next board's packet is the only one in the list.
        fs::remove(at("mail/" + id + ".QWK"));
    }
}

} // namespace
