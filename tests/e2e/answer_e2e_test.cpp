// Answering on the real terminal: a message answered with its quote in an editor
// script that writes above it, a private message and an e-mail answered, a long message
// exported, the names saved at Exit; the reply packet read back byte by byte and by
// another off-line reader, MultiMail.
#include "common/qwk.h"
#include "multimail.h"
#include "reader_setup.h"
#include "tmux_session.h"
#include "zip_members.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

using e2e::multimailPath;
using e2e::TmuxSession;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const char Sep = static_cast<char>(227);
const std::string Footer = " - Prepared with TallPost";

std::string field(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The attributes in force at the first cell of text, the first time it stands after
// anchor on a screen captured with its SGR sequences: foreground, background, reverse.
std::string attributesAt(const std::string& screen, const std::string& anchor,
                         const std::string& text) {
    bool anchored = false;
    int fg = 39, bg = 49;
    bool reverse = false;
    std::string plain;
    for (std::size_t i = 0; i < screen.size();) {
        if (screen[i] == '\x1b' && i + 1 < screen.size() && screen[i + 1] == '[') {
            const std::size_t end = screen.find('m', i);
            if (end == std::string::npos) {
                break;
            }
            std::stringstream params(screen.substr(i + 2, end - i - 2));
            std::string p;
            bool any = false;
            while (std::getline(params, p, ';')) {
                any = true;
                const int v = p.empty() ? 0 : std::stoi(p);
                if (v == 0) {
                    fg = 39, bg = 49, reverse = false;
                } else if (v == 7) {
                    reverse = true;
                } else if (v == 27) {
                    reverse = false;
                } else if ((v >= 30 && v <= 39) || (v >= 90 && v <= 97)) {
                    fg = v;
                } else if ((v >= 40 && v <= 49) || (v >= 100 && v <= 107)) {
                    bg = v;
                }
            }
            if (!any) {
                fg = 39, bg = 49, reverse = false;
            }
            i = end + 1;
            continue;
        }
        plain += screen[i++];
        auto endsWith = [&plain](const std::string& t) {
            return plain.size() >= t.size() &&
                   plain.compare(plain.size() - t.size(), t.size(), t) == 0;
        };
        if (!anchored) {
            anchored = endsWith(anchor);
        } else if (endsWith(text)) {
            return std::to_string(fg) + "/" + std::to_string(bg) + (reverse ? "/rev" : "");
        }
    }
    return "not found";
}

// One message of the packet made here.
struct Mail {
    int conference;
    char status;
    std::string number, from, to, subject;
    std::string text; // lines ended by 227
    bool personal;
};

// The packet ANSBBS.QWK: conferences 0 (e-mail) and 1, CONTROL.DAT, MESSAGES.DAT, the
// indexes; returns the header block of every message.
std::vector<std::int32_t> writePacket(const std::string& path, const std::vector<Mail>& mails) {
    std::string control = "Answer Test BBS\r\nRivertown\r\n555-1212\r\nMarge Sysop\r\n"
                          "00000,ANSBBS\r\n12-24-2026,06:00:00\r\nJOHN DOE\r\n\r\n0\r\n0\r\n"
                          "1\r\n0\r\nEmail\r\n1\r\nGeneral\r\nHELLO\r\nNEWS\r\nGOODBYE\r\n";
    std::string dat = field("Produced by the answer test", 128);
    std::map<std::string, std::string> indexes;
    std::vector<std::int32_t> blocks;
    for (const auto& m : mails) {
        const auto block = static_cast<std::int32_t>(dat.size() / 128 + 1);
        blocks.push_back(block);
        std::string text = m.text;
        text.resize((text.size() + 127) / 128 * 128, ' ');
        qwk::Header h{};
        h.status = m.status;
        qwk::setField(h.number, m.number);
        qwk::setField(h.date, "12-20-26");
        qwk::setField(h.time, "10:30");
        qwk::setField(h.to, m.to);
        qwk::setField(h.from, m.from);
        qwk::setField(h.subject, m.subject);
        qwk::setField(h.password, "");
        qwk::setField(h.reference, "");
        h.setBlockCount(static_cast<std::int64_t>(text.size() / 128 + 1));
        h.active = 225;
        h.setConferenceNumber(static_cast<std::uint16_t>(m.conference));
        dat += qwk::headerBytes(h) + text;
        const auto record = qwk::indexRecordBytes({block, static_cast<std::uint8_t>(m.conference)});
        indexes[qwk::IndexFileName(m.conference)].append(record.data(), record.size());
        if (m.personal) {
            indexes["PERSONAL.NDX"].append(record.data(), record.size());
        }
    }
    zip_members::Members members{{"CONTROL.DAT", control}, {"MESSAGES.DAT", dat}};
    for (const auto& [name, bytes] : indexes) {
        members.push_back({name, bytes});
    }
    zip_members::write(path, members);
    return blocks;
}

// A message of 120 lines, an empty line after every tenth, and one line of 150
// characters: the answered and exported one.
std::string longText() {
    std::string text;
    for (int i = 1; i <= 120; ++i) {
        if (i == 5) {
            std::string line;
            for (int w = 1; line.size() < 150; ++w) {
                line += "word" + std::to_string(w) + " ";
            }
            text += line.substr(0, 150) + Sep;
            continue;
        }
        text += "Line " + std::to_string(i) + " of the story" + Sep;
        if (i % 10 == 0) {
            text += Sep;
        }
    }
    return text;
}

// The lines of the text as the export writes them: every line, empty ones too, and
// the blanks that fill the last block as one more.
std::string exportedLines(std::string text) {
    text.resize((text.size() + 127) / 128 * 128, ' ');
    std::string out;
    std::string line;
    for (char c : text) {
        if (c == Sep) {
            out += line + "\r\n";
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) {
        out += line + "\r\n";
    }
    return out;
}

// The reply file's entries: header and body, the body's filling blanks left on.
struct Entry {
    std::string header;
    std::string body;
};
std::vector<Entry> entries(const std::string& msg) {
    std::vector<Entry> out;
    std::size_t at = 128;
    while (at + 128 <= msg.size()) {
        qwk::Header h = qwk::headerFromBytes(msg.substr(at, 128));
        const auto blocks = static_cast<std::size_t>(h.blockCount());
        if (blocks < 1) {
            break;
        }
        out.push_back({msg.substr(at, 128), msg.substr(at + 128, (blocks - 1) * 128)});
        at += blocks * 128;
    }
    return out;
}

// The editor's file as the reply body holds it: CR LF become the separator.
std::string asBody(const std::string& file) {
    std::string body;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') {
            body += Sep;
            ++i;
        } else {
            body += file[i];
        }
    }
    return body;
}

class AnswerE2e : public e2e::ReaderSetup {
protected:
    void SetUp() override {
        ReaderSetup::SetUp();
        fs::create_directories(at("mm"));
        // The editor writes a line above whatever the file holds, and keeps a copy of
        // what it was handed.
        writeScript(
            "editor.sh",
            "#!/bin/sh\n"
            "n=$(cat \"$HOME/count\" 2>/dev/null || echo 0); n=$((n+1)); echo $n > "
            "\"$HOME/count\"\n"
            "[ -f \"$1\" ] && cp \"$1\" \"$HOME/seen$n\"\n"
            "{ printf 'Answer %s above the quote\\r\\n' \"$n\"; [ -f \"$1\" ] && cat \"$1\"; } "
            "> \"$1.new\"\n"
            "mv \"$1.new\" \"$1\"\n");
        writeConfig(at("editor.sh"));
        std::ofstream(at("TAGLINES.TP"), std::ios::binary) << "First tag\r\n";
        std::ofstream(at("NAMES.TP"), std::ios::binary) << "Old Friend\r\n";
        mails = {
            {1, ' ', "101", "MARY JONES", "ALL", "Long story", longText(), false},
            {1, '*', "102", "BOB SMITH", "JOHN DOE", "Secret", std::string("Keep it quiet.") + Sep,
             true},
            {0, ' ', "103", "SYSOP", "JOHN DOE", "Your account",
             std::string("Welcome aboard.") + Sep, true},
        };
        blocks = writePacket(at("mail/ANSBBS.QWK"), mails);
    }

    // Reply on the reader window through to the reader again, the answer saved.
    void answer(TmuxSession& s, bool quote, const std::function<void()>& inWindow = {}) {
        s.keys("M-r");
        ASSERT_TRUE(s.waitFor("Send Message To")) << e2e::dump(s);
        if (inWindow) {
            inWindow();
        }
        s.keys("M-o");
        ASSERT_TRUE(s.waitFor("Do you want to quote message?")) << e2e::dump(s);
        s.keys(quote ? "y" : "n");
        ASSERT_TRUE(s.waitFor("Save this reply?")) << e2e::dump(s);
        s.keys("y");
        ASSERT_TRUE(s.waitFor("Taglines for Marlow's Reader")) << e2e::dump(s);
        s.keys("M-u");
        ASSERT_TRUE(s.waitWhile("Taglines for Marlow's Reader")) << e2e::dump(s);
        ASSERT_TRUE(s.waitFor("Msg#:")) << e2e::dump(s);
    }

    std::vector<Mail> mails;
    std::vector<std::int32_t> blocks;
};

TEST_F(AnswerE2e, AnswersExportAndTheAddressBook) {
    const auto tallpost = startTallpost();
    TmuxSession& s = *tallpost;
    ASSERT_TRUE(s.waitFor("Mhz.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("ANSBBS.QWK")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("You have 2 personnel messages.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Select Area to Read:")) << e2e::dump(s);

    // The long message: exported under the name offered, then answered with its quote.
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Conference Area =General")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Line 1 of the story")) << e2e::dump(s);
    s.keys("M-e");
    ASSERT_TRUE(s.waitFor("Write this message to the printer or the disk?")) << e2e::dump(s);
    s.keys("n");
    const std::int32_t after =
        blocks[0] + static_cast<std::int32_t>((longText().size() + 127) / 128 + 1);
    const std::string exportName = "Msg" + std::to_string(after) + ".TXT";
    ASSERT_TRUE(s.waitFor("Save Message as:")) << e2e::dump(s);
    ASSERT_TRUE(s.waitFor(exportName)) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitWhile("Save Message as:")) << e2e::dump(s);
    // It says where it wrote: the directory tallpost was started in.
    ASSERT_TRUE(s.waitFor("Saved as " + dir.withoutSlash() + "/" + exportName)) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitWhile("Saved as ")) << e2e::dump(s);
    // Again under a name typed in characters CP437 lacks: the file has that name.
    s.keys("M-e");
    ASSERT_TRUE(s.waitFor("Write this message to the printer or the disk?")) << e2e::dump(s);
    s.keys("n");
    ASSERT_TRUE(s.waitFor(exportName)) << e2e::dump(s);
    s.literal("\u65E5\u672C.txt");
    ASSERT_TRUE(s.waitFor("\u65E5\u672C.txt")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitWhile("Save Message as:")) << e2e::dump(s);
    ASSERT_TRUE(s.waitFor("Saved as " + dir.withoutSlash() + "/\u65E5\u672C.txt")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitWhile("Saved as ")) << e2e::dump(s);
    EXPECT_TRUE(fs::exists(dir.withoutSlash() + "/\u65E5\u672C.txt")) << e2e::dump(s);
    answer(s, true);

    // The private message, answered in private.
    s.keys("M-n");
    ASSERT_TRUE(s.waitFor("Keep it quiet.")) << e2e::dump(s);
    answer(s, true, [&] {
        // Private Yes: the row under "Private Message", the only one with Yes chosen.
        EXPECT_TRUE(s.waitFor("(\u2022) Yes   ( ) No  \u2502  \u2502\u2551\n"
                              "\u2551\u2502        \u250c"))
            << e2e::dump(s);
    });

    // The e-mail, through the personal mail: its answer goes to conference 0.
    s.keys("Escape");
    ASSERT_TRUE(s.waitFor("* = Previously Read")) << e2e::dump(s);
    s.keys("Escape");
    ASSERT_TRUE(s.waitFor("Select Area to Read:")) << e2e::dump(s);
    s.keys("M-y");
    ASSERT_TRUE(s.waitFor("* = Previously Read")) << e2e::dump(s);
    s.keys("Down");
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Welcome aboard.")) << e2e::dump(s);
    answer(s, false, [&] { EXPECT_TRUE(s.waitFor("0 E-mail")) << e2e::dump(s); });

    // Closing, and Exit with the names saved.
    s.keys("Escape");
    ASSERT_TRUE(s.waitFor("* = Previously Read")) << e2e::dump(s);
    s.keys("Escape");
    ASSERT_TRUE(s.waitFor("Select Area to Read:")) << e2e::dump(s);
    s.keys("M-x");
    ASSERT_TRUE(s.waitFor("Do you want to save your message pointers")) << e2e::dump(s);
    s.keys("n");
    ASSERT_TRUE(s.waitWhile("Select Area to Read:")) << e2e::dump(s);
    ASSERT_TRUE(s.waitFor("ANSBBS.QWK")) << e2e::dump(s);
    s.keys("M-x");
    ASSERT_TRUE(s.waitFor("Would you like to save the names of the people you relied to?"))
        << e2e::dump(s);
    s.keys("y");
    ASSERT_EQ(s.waitForExit(), 0) << e2e::dump(s);

    // The export: the header block, every line of the text, the closing line.
    const std::string exported = readFile(at(exportName));
    EXPECT_EQ(exported, "From: " + field("MARY JONES", 25) + "\r\n  To: " + field("ALL", 25) +
                            "\r\nSubj: " + field("Long story", 25) +
                            "\r\nTime: 10:30\r\nDate: 12-20-26\r\n\r\r\n" +
                            exportedLines(longText()) + "\r\r\n" + Footer + "\r\n");

    // What the editor was handed: the quote of the long message, 99 lines of it, none
    // wider than 77; the private one's; nothing for the e-mail.
    const std::string seen1 = readFile(at("seen1"));
    ASSERT_EQ(
        seen1.rfind(">>>>>>Quoting MARY JONES to ALL <<<<<<\r\n\r\nMJ> Line 1 of the story\r\n", 0),
        0u)
        << seen1;
    std::istringstream quoted(seen1);
    std::string line;
    while (std::getline(quoted, line)) {
        EXPECT_LE(line.size(), 78u) << line; // the CR still on
    }
    EXPECT_NE(seen1.find("MJ> Line 99 of the story\r\n"), std::string::npos);
    EXPECT_EQ(seen1.find("Line 100 "), std::string::npos);
    EXPECT_NE(seen1.find("word1 word2"), std::string::npos);
    EXPECT_EQ(readFile(at("seen2")),
              ">>>>>>Quoting BOB SMITH to JOHN DOE <<<<<<\r\n\r\nBS> Keep it quiet.\r\nBS> " +
                  std::string(73, ' ') + "\r\n");
    EXPECT_FALSE(fs::exists(at("seen3")));

    // The reply packet, entry by entry.
    const std::string rep = at("reply/ANSBBS.REP");
    ASSERT_TRUE(fs::exists(rep));
    const auto members = zip_members::read(rep);
    ASSERT_EQ(zip_members::names(members), std::vector<std::string>{"ANSBBS.MSG"});
    const std::string msg = members[0].bytes;
    ASSERT_EQ(msg.size() % 128, 0u);
    EXPECT_EQ(msg.substr(0, 128), field("ANSBBS", 128));
    const auto stored = entries(msg);
    ASSERT_EQ(stored.size(), 3u);
    struct Expected {
        char status;
        int conference;
        std::string to, subject, reference, editorFile;
    } expected[] = {
        {' ', 1, "MARY JONES", "Long story", "101", "Answer 1 above the quote\r\n" + seen1},
        {'*', 1, "BOB SMITH", "Secret", "102",
         "Answer 2 above the quote\r\n" + readFile(at("seen2"))},
        {'*', 0, "SYSOP", "Your account", "103", "Answer 3 above the quote\r\n"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].subject);
        const std::string& h = stored[i].header;
        const Expected& e = expected[i];
        EXPECT_EQ(h[0], e.status);
        EXPECT_EQ(h.substr(1, 7), field(" " + std::to_string(e.conference), 7));
        EXPECT_TRUE(std::regex_match(h.substr(8, 13), std::regex(R"(\d\d-\d\d-\d\d\d\d:\d\d)")));
        EXPECT_EQ(h.substr(21, 25), field(e.to, 25));
        EXPECT_EQ(h.substr(46, 25), field("JOHN DOE", 25));
        EXPECT_EQ(h.substr(71, 25), field(e.subject, 25));
        EXPECT_EQ(h.substr(96, 12), std::string(12, '\0'));
        EXPECT_EQ(h.substr(108, 8), field(e.reference, 8));
        EXPECT_EQ(h.substr(122, 6),
                  std::string("\0", 1) + static_cast<char>(e.conference) + std::string(4, '\0'));
        const std::string body = asBody(e.editorFile) + Sep + "First tag" + Sep + Footer;
        ASSERT_GE(stored[i].body.size(), body.size());
        EXPECT_EQ(stored[i].body, field(body, stored[i].body.size()));
        EXPECT_LT(stored[i].body.size(), body.size() + 2 * 128);
    }

    // The address book ends with the three senders as their headers store them.
    EXPECT_EQ(readFile(at("NAMES.TP")), "Old Friend\r\n" + field("MARY JONES", 25) + "\r\n" +
                                            field("BOB SMITH", 25) + "\r\n" + field("SYSOP", 25) +
                                            "\r\n");

    // MultiMail reads the three replies with their conferences, subjects and flags.
    const std::string mm = multimailPath();
    if (mm.empty()) {
        GTEST_SKIP() << "MultiMail (mm, Debian package multimail) is not installed";
    }
    std::unique_ptr<TmuxSession> session;
    ASSERT_NO_FATAL_FAILURE(
        e2e::openInMultimail(mm, at("mm"), at("mail/ANSBBS.QWK"), rep, session));
    TmuxSession& m = *session;
    ASSERT_TRUE(m.waitForRegex(R"(REPLY\s+Letters written by you\s+3\s)")) << e2e::dump(m);
    m.keys("Home");
    m.keys("Enter");
    ASSERT_TRUE(m.waitFor("in Letters written by you")) << e2e::dump(m);
    EXPECT_TRUE(m.waitForRegex(R"(MARY JONES\s+Long story\s+General)")) << e2e::dump(m);
    EXPECT_TRUE(m.waitForRegex(R"(BOB SMITH\s+Secret\s+General)")) << e2e::dump(m);
    EXPECT_TRUE(m.waitForRegex(R"(SYSOP\s+Your account\s+Email)")) << e2e::dump(m);
    // Each letter in turn: its Pvt flag lit (in Read's colour, the letter being open)
    // or not (in Mark's).
    const std::map<std::string, bool> privateOnes{
        {"Long story", false}, {"Secret", true}, {"Your account", true}};
    std::set<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        m.keys("Home");
        for (int down = 0; down < i; ++down) {
            m.keys("Down");
        }
        m.keys("Enter");
        ASSERT_TRUE(m.waitFor("(" + std::to_string(i + 1) + " of 3)")) << e2e::dump(m);
        ASSERT_TRUE(m.waitForRegex(R"(Subj: (Long story|Secret|Your account)\s)")) << e2e::dump(m);
        std::string subject;
        for (const auto& [name, isPrivate] : privateOnes) {
            if (!seen.count(name) && m.screen().find("Subj: " + name) != std::string::npos) {
                subject = name;
            }
        }
        ASSERT_FALSE(subject.empty()) << e2e::dump(m);
        seen.insert(subject);
        const std::string screen = m.screenWithColours();
        const std::string pvt = attributesAt(screen, "Stat:", "Pvt"),
                          read = attributesAt(screen, "Stat:", "Read"),
                          mark = attributesAt(screen, "Stat:", "Mark");
        ASSERT_NE(read, mark) << subject;
        EXPECT_EQ(pvt, privateOnes.at(subject) ? read : mark) << subject;
        m.keys("Escape");
        ASSERT_TRUE(m.waitWhile("Stat:")) << e2e::dump(m);
        ASSERT_TRUE(m.waitFor("in Letters written by you")) << e2e::dump(m);
    }
    m.keys("C-x");
}

// The outside programs that are missing or fail are told on the screen: no RIP viewer
// set, no print spooler on the PATH, a spell checker that ends with a code. The reply
// is still stored, to the name chosen from an address book whose lines are in two
// encodings.
TEST_F(AnswerE2e, TheHelperProgramsThatFailAreTold) {
    std::ofstream(at("spell.sh"), std::ios::binary)
        << "#!/bin/sh\necho 'spell: no dictionary here' >&2\nexit 3\n";
    fs::permissions(at("spell.sh"), fs::perms::owner_all);
    std::ofstream(at("TALLPOST.CFG"), std::ios::binary) << at("mail/") << "\r\n"
                                                        << at("reply/") << "\r\n"
                                                        << at("work/") << "\r\n"
                                                        << TALLPOST_TOOLS_DIR << "\r\n"
                                                        << at("editor.sh") << "\r\n"
                                                        << at("spell.sh") << "\r\nNONE\r\n";
    // A name tallpost wrote (UTF-8) and one typed in CP437.
    std::ofstream(at("NAMES.TP"), std::ios::binary) << "Jos\xC3\xA9 Ruiz\r\nM\x81ller\r\n";
    // The editor's tools, and neither lpr nor lp, on the PATH.
    fs::create_directories(at("bin"));
    for (const char* tool : {"cat", "cp", "mv"}) {
        fs::create_symlink(fs::path("/bin") / tool, at("bin/") + tool);
    }
    e2e::SessionOptions o;
    o.cwd = dir.path();
    o.env = {{"HOME", dir.path()}, {"PATH", at("bin")}};
    TmuxSession s({TALLPOST_PATH}, o);
    ASSERT_TRUE(s.waitFor("Mhz.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("ANSBBS.QWK")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("You have 2 personnel messages.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Select Area to Read:")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Conference Area =General")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Line 1 of the story")) << e2e::dump(s);

    s.keys("M-v");
    ASSERT_TRUE(s.waitFor("No RIP viewer is set.")) << e2e::dump(s);
    EXPECT_TRUE(s.waitFor("Set one at RIP VIEWER: in the configuration window.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitWhile("No RIP viewer is set.")) << e2e::dump(s);

    s.keys("M-e");
    ASSERT_TRUE(s.waitFor("Write this message to the printer or the disk?")) << e2e::dump(s);
    s.keys("y");
    ASSERT_TRUE(s.waitFor("Device unavailable has occurred!")) << e2e::dump(s);
    EXPECT_TRUE(s.waitFor("No lpr or lp was found to print with.")) << e2e::dump(s);
    s.keys("c");
    ASSERT_TRUE(s.waitWhile("Device unavailable has occurred!")) << e2e::dump(s);

    s.keys("M-r");
    ASSERT_TRUE(s.waitFor("Send Message To")) << e2e::dump(s);
    s.keys("BTab");
    s.keys("M-Down");
    ASSERT_TRUE(s.waitFor("\u2502Jos\u00e9 Ruiz ")) << e2e::dump(s);
    EXPECT_TRUE(s.waitFor("\u2502M\u00fcller ")) << e2e::dump(s);
    s.keys("Down");
    s.keys("Up");
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("To: Jos\u00e9 Ruiz")) << e2e::dump(s);
    s.keys("M-o");
    ASSERT_TRUE(s.waitFor("Do you want to quote message?")) << e2e::dump(s);
    s.keys("n");
    ASSERT_TRUE(s.waitFor("Spell Check this reply?")) << e2e::dump(s);
    s.keys("y");
    ASSERT_TRUE(s.waitFor("The spell checker ended with code 3.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Save this reply?")) << e2e::dump(s);
    s.keys("y");
    ASSERT_TRUE(s.waitFor("Taglines for Marlow's Reader")) << e2e::dump(s);
    s.keys("M-u");
    ASSERT_TRUE(s.waitWhile("Taglines for Marlow's Reader")) << e2e::dump(s);
    ASSERT_TRUE(s.waitFor("Msg#:")) << e2e::dump(s);

    s.keys("Escape");
    ASSERT_TRUE(s.waitFor("* = Previously Read")) << e2e::dump(s);
    s.keys("Escape");
    ASSERT_TRUE(s.waitFor("Select Area to Read:")) << e2e::dump(s);
    s.keys("M-x");
    ASSERT_TRUE(s.waitFor("Do you want to save your message pointers")) << e2e::dump(s);
    s.keys("n");
    ASSERT_TRUE(s.waitFor("ANSBBS.QWK")) << e2e::dump(s);
    s.keys("M-x");
    ASSERT_TRUE(s.waitFor("Would you like to save the names of the people you relied to?"))
        << e2e::dump(s);
    s.keys("n");
    ASSERT_EQ(s.waitForExit(), 0) << e2e::dump(s);

    // The answer, to the name as it reads, in the board's CP437, with the editor's text.
    const auto members = zip_members::read(at("reply/ANSBBS.REP"));
    ASSERT_EQ(zip_members::names(members), std::vector<std::string>{"ANSBBS.MSG"});
    const auto stored = entries(members[0].bytes);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].header.substr(21, 25), field("Jos\x82 Ruiz", 25));
    EXPECT_EQ(stored[0].body.rfind("Answer 1 above the quote", 0), 0u) << stored[0].body;
}

// The question of Export is left with Esc or its Cancel button: nothing is written, and
// the reader goes on.
TEST_F(AnswerE2e, ExportLeftWithEscOrCancelWritesNothing) {
    const auto tallpost = startTallpost();
    TmuxSession& s = *tallpost;
    ASSERT_TRUE(s.waitFor("Mhz.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("ANSBBS.QWK")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("You have 2 personnel messages.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Select Area to Read:")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Conference Area =General")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Line 1 of the story")) << e2e::dump(s);

    for (const char* leave : {"Escape", "c"}) {
        SCOPED_TRACE(leave);
        s.keys("M-e");
        ASSERT_TRUE(s.waitFor("Write this message to the printer or the disk?")) << e2e::dump(s);
        EXPECT_TRUE(s.waitFor("Click <CANCEL> to export nothing.")) << e2e::dump(s);
        EXPECT_TRUE(s.waitFor("Cancel")) << e2e::dump(s);
        s.keys(leave);
        ASSERT_TRUE(s.waitWhile("Write this message to the printer or the disk?")) << e2e::dump(s);
        EXPECT_TRUE(s.waitFor("Line 1 of the story")) << e2e::dump(s);
    }
    // No input box was left behind: the question comes again, and Esc leaves it again.
    s.keys("M-e");
    ASSERT_TRUE(s.waitFor("Write this message to the printer or the disk?")) << e2e::dump(s);
    s.keys("Escape");
    ASSERT_TRUE(s.waitWhile("Write this message to the printer or the disk?")) << e2e::dump(s);
    EXPECT_EQ(s.screen().find("Save Message as:"), std::string::npos) << e2e::dump(s);
    for (const auto& e : fs::directory_iterator(dir.withoutSlash())) {
        EXPECT_NE(e.path().extension(), ".TXT") << e.path();
    }
}

} // namespace
