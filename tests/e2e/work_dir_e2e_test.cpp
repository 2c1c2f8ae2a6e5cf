// The work directory on the real terminal: two runs of tallpost with one TALLPOST.CFG,
// where the second is kept out while the first has a packet open; two runs with work
// directories of their own that answer one board in turn; and an earlier reply
// packet too damaged to unpack, which a closing sets aside instead of packing over it.
#include "reader_setup.h"
#include "tmux_session.h"
#include "zip_members.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

using e2e::TmuxSession;
namespace fs = std::filesystem;

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class WorkDirE2e : public e2e::ReaderSetup {
protected:
    void SetUp() override {
        if (!fs::is_directory(TALLPOST_FIXTURES)) {
            GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
        }
        ReaderSetup::SetUp();
        writeScript("editor.sh",
                    "#!/bin/sh\nprintf 'Written while the other run waited\\r\\n' > \"$1\"\n");
        writeConfig(at("editor.sh"));
        std::ofstream(at("TAGLINES.TP"), std::ios::binary) << "A tag\r\n";
    }

    void addPacket(const std::string& name) {
        fs::copy_file(std::string(TALLPOST_FIXTURES) + "/vision3/" + name, at("mail/" + name));
        fs::permissions(at("mail/" + name), fs::perms::owner_write, fs::perm_options::add);
    }

    // A run of tallpost at its opening window, started in runDir (one with a
    // TALLPOST.CFG of its own) or in the test's directory.
    std::unique_ptr<TmuxSession> launch(const std::string& firstPacket,
                                        const std::string& runDir = {}) {
        auto s = startTallpost(runDir);
        EXPECT_TRUE(s->waitFor("Mhz.")) << e2e::dump(*s);
        s->keys("Enter");
        EXPECT_TRUE(s->waitFor(firstPacket)) << e2e::dump(*s);
        EXPECT_TRUE(s->waitFor("Open Mail")) << e2e::dump(*s);
        return s;
    }

    // Enter Msg in the first conference, Ok, the editor, Save and the first tag line.
    void writeMessage(TmuxSession& s, const std::string& subject) {
        s.keys("M-e");
        ASSERT_TRUE(s.waitFor("Send Message To")) << e2e::dump(s);
        ASSERT_TRUE(s.waitFor("All Callers")) << e2e::dump(s);
        s.click(10, 20);
        s.keys("End");
        s.keys("BSpace");
        s.literal(subject);
        ASSERT_TRUE(s.waitFor("Subject:\u2502" + subject)) << e2e::dump(s);
        s.keys("M-o");
        ASSERT_TRUE(s.waitFor("Save this Message")) << e2e::dump(s);
        s.keys("y");
        ASSERT_TRUE(s.waitFor("Taglines for Marlow's Reader")) << e2e::dump(s);
        s.keys("M-u");
        ASSERT_TRUE(s.waitWhile("Taglines for Marlow's Reader")) << e2e::dump(s);
        ASSERT_TRUE(s.waitFor("Select Area to Read:")) << e2e::dump(s);
    }

    // The subjects of the replies in a reply packet.
    std::vector<std::string> packedSubjects(const std::string& rep) {
        std::vector<std::string> subjects;
        const zip_members::Members members = zip_members::read(rep);
        const zip_members::Member* msg = zip_members::find(members, "VISION3.MSG");
        EXPECT_NE(msg, nullptr) << rep;
        for (std::size_t b = 128; msg && b + 128 <= msg->bytes.size();) {
            std::string subject = msg->bytes.substr(b + 71, 25);
            subjects.push_back(subject.substr(0, subject.find_last_not_of(' ') + 1));
            b += 128 * static_cast<std::size_t>(std::stoi(msg->bytes.substr(b + 116, 6)));
        }
        return subjects;
    }
};

// Run A opens VISION3.QWK; run B, with the same TALLPOST.CFG, is told that A has the work
// directory and opens nothing. A's closing then saves its own packet's read marks and
// packs its replies, and B opens its packet once A is done.
TEST_F(WorkDirE2e, TwoRunsWithTheSameConfiguration) {
    addPacket("TESTBBS.QWK");
    addPacket("VISION3.QWK");
    const std::string testbbs = fileBytes(at("mail/TESTBBS.QWK"));
    const std::string vision3Messages =
        zip_members::find(zip_members::read(at("mail/VISION3.QWK")), "MESSAGES.DAT")->bytes;

    auto a = launch("TESTBBS.QWK");
    a->keys("Down");
    a->keys("Enter");
    ASSERT_TRUE(a->waitFor("You have 1 personnel messages.")) << e2e::dump(*a);
    a->keys("Enter");
    ASSERT_TRUE(a->waitFor("Select Area to Read:")) << e2e::dump(*a);
    ASSERT_TRUE(a->waitFor("ViSiON/3 BBS")) << e2e::dump(*a);

    auto b = launch("TESTBBS.QWK");
    b->keys("Enter"); // TESTBBS.QWK, the first entry
    ASSERT_TRUE(b->waitFor("Work Directory In Use")) << e2e::dump(*b);
    EXPECT_TRUE(b->waitFor("in use by TallPost process " + std::to_string(a->programPid())))
        << e2e::dump(*b);
    EXPECT_TRUE(b->waitFor("Close that packet first,")) << e2e::dump(*b);
    b->keys("Enter");
    ASSERT_TRUE(b->waitWhile("Work Directory In Use")) << e2e::dump(*b);
    ASSERT_TRUE(b->waitFor("Open Mail")) << e2e::dump(*b);
    EXPECT_EQ(b->screen().find("Select Area to Read:"), std::string::npos) << e2e::dump(*b);
    // A's packet is still what the work directory holds.
    EXPECT_NE(fileBytes(at("work/CONTROL.DAT")).find(",VISION3"), std::string::npos);
    EXPECT_EQ(fileBytes(at("work/MESSAGES.DAT")), vision3Messages);

    writeMessage(*a, "While B waited");
    a->keys("M-x");
    ASSERT_TRUE(a->waitFor("Do you want to save your message pointers")) << e2e::dump(*a);
    a->keys("y");
    ASSERT_TRUE(a->waitWhile("Select Area to Read:")) << e2e::dump(*a);
    ASSERT_TRUE(a->waitFor("Open Mail")) << e2e::dump(*a);
    EXPECT_TRUE(fs::is_empty(at("work"))) << "the lock goes with the closing";
    zip_members::Members vision3 = zip_members::read(at("mail/VISION3.QWK"));
    ASSERT_NE(zip_members::find(vision3, "MESSAGES.DAT"), nullptr);
    EXPECT_EQ(zip_members::find(vision3, "MESSAGES.DAT")->bytes, vision3Messages);
    EXPECT_NE(zip_members::find(vision3, "READ.TP"), nullptr);
    EXPECT_EQ(fileBytes(at("mail/TESTBBS.QWK")), testbbs);
    EXPECT_EQ(packedSubjects(at("reply/VISION3.REP")), std::vector<std::string>{"While B waited"});

    // Now B's packet opens.
    b->keys("Enter");
    ASSERT_TRUE(b->waitFor("There are no Personnel Messages.")) << e2e::dump(*b);
    b->keys("Enter");
    ASSERT_TRUE(b->waitFor("Another Fine ViSiON/3 BBS")) << e2e::dump(*b);
    b->keys("M-x");
    ASSERT_TRUE(b->waitFor("Do you want to save your message pointers")) << e2e::dump(*b);
    b->keys("n");
    ASSERT_TRUE(b->waitFor("Open Mail")) << e2e::dump(*b);
    b->keys("M-x");
    EXPECT_EQ(b->waitForExit(), 0) << e2e::dump(*b);
    a->keys("M-x");
    EXPECT_EQ(a->waitForExit(), 0) << e2e::dump(*a);
    EXPECT_EQ(fileBytes(at("mail/TESTBBS.QWK")), testbbs);
}

// Runs A and C, each with a TALLPOST.CFG and a work directory of its own but one reply
// directory, both want to answer VISION3. C is told that A has the board's replies and
// opens nothing; once A has closed, C opens the packet, takes up A's reply packet, and
// its closing packs A's reply and its own.
TEST_F(WorkDirE2e, TwoRunsWithOneReplyDirectoryAnswerABoardInTurn) {
    addPacket("VISION3.QWK");
    for (const char* run : {"a", "c"}) {
        fs::create_directories(at(std::string("run") + run));
        fs::create_directories(at(std::string("work") + run));
        std::ofstream(at(std::string("run") + run + "/TALLPOST.CFG"), std::ios::binary)
            << at("mail/") << "\r\n"
            << at("reply/") << "\r\n"
            << at(std::string("work") + run + "/") << "\r\n"
            << TALLPOST_ARCHIVER_DIR << "\r\n"
            << at("editor.sh") << "\r\nNONE\r\nNONE\r\n";
        fs::copy_file(at("TAGLINES.TP"), at(std::string("run") + run + "/TAGLINES.TP"));
    }

    auto a = launch("VISION3.QWK", at("runa"));
    a->keys("Enter");
    ASSERT_TRUE(a->waitFor("You have 1 personnel messages.")) << e2e::dump(*a);
    a->keys("Enter");
    ASSERT_TRUE(a->waitFor("Select Area to Read:")) << e2e::dump(*a);

    auto c = launch("VISION3.QWK", at("runc"));
    c->keys("Enter");
    ASSERT_TRUE(c->waitFor("Replies In Use")) << e2e::dump(*c);
    EXPECT_TRUE(c->waitFor("The replies to VISION3 are in use by TallPost process " +
                           std::to_string(a->programPid())))
        << e2e::dump(*c);
    EXPECT_TRUE(c->waitFor("one TallPost at a time answers a board.")) << e2e::dump(*c);
    c->keys("Enter");
    ASSERT_TRUE(c->waitWhile("Replies In Use")) << e2e::dump(*c);
    ASSERT_TRUE(c->waitFor("Open Mail")) << e2e::dump(*c);
    EXPECT_EQ(c->screen().find("Select Area to Read:"), std::string::npos) << e2e::dump(*c);
    EXPECT_TRUE(fs::is_empty(at("workc"))) << "what C unpacked is gone again";

    writeMessage(*a, "Written by A");
    a->keys("M-x");
    ASSERT_TRUE(a->waitFor("Do you want to save your message pointers")) << e2e::dump(*a);
    a->keys("n");
    ASSERT_TRUE(a->waitFor("Open Mail")) << e2e::dump(*a);
    EXPECT_EQ(packedSubjects(at("reply/VISION3.REP")), std::vector<std::string>{"Written by A"});
    EXPECT_FALSE(fs::exists(at("reply/.VISION3.lock"))) << "the lock goes with the closing";

    c->keys("Enter");
    ASSERT_TRUE(c->waitFor("You have 1 personnel messages.")) << e2e::dump(*c);
    c->keys("Enter");
    ASSERT_TRUE(c->waitFor("Should I use this file?")) << e2e::dump(*c);
    c->keys("y");
    ASSERT_TRUE(c->waitFor("Select Area to Read:")) << e2e::dump(*c);
    writeMessage(*c, "Written by C");
    c->keys("M-x");
    ASSERT_TRUE(c->waitFor("Do you want to save your message pointers")) << e2e::dump(*c);
    c->keys("n");
    ASSERT_TRUE(c->waitFor("Open Mail")) << e2e::dump(*c);
    for (auto* s : {a.get(), c.get()}) {
        s->keys("M-x");
        EXPECT_EQ(s->waitForExit(), 0) << e2e::dump(*s);
    }
    EXPECT_EQ(packedSubjects(at("reply/VISION3.REP")),
              (std::vector<std::string>{"Written by A", "Written by C"}));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(at("reply"))) {
        names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"VISION3.REP"});
}

// A reply packet cut in half cannot be unpacked: the replies written after it go into a
// new VISION3.REP, and the damaged one is kept as VISION3-1.REP.BAD.
TEST_F(WorkDirE2e, ADamagedEarlierReplyPacketIsKeptAside) {
    addPacket("VISION3.QWK");
    const std::string whole = fileBytes(std::string(TALLPOST_FIXTURES) + "/multimail/vision3.rep");
    const std::string damaged = whole.substr(0, whole.size() / 2);
    std::ofstream(at("reply/VISION3.REP"), std::ios::binary) << damaged;

    auto s = launch("VISION3.QWK");
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("You have 1 personnel messages.")) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("Should I use this file?")) << e2e::dump(*s);
    s->keys("y");
    ASSERT_TRUE(s->waitFor("Reply packet not opened.")) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);

    writeMessage(*s, "After the damage");
    s->keys("M-x");
    ASSERT_TRUE(s->waitFor("Earlier Reply Packet Kept")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("kept as VISION3-1.REP.BAD.")) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("Your new replies are in VISION3.REP.")) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("Do you want to save your message pointers")) << e2e::dump(*s);
    s->keys("n");
    ASSERT_TRUE(s->waitFor("Open Mail")) << e2e::dump(*s);
    s->keys("M-x");
    EXPECT_EQ(s->waitForExit(), 0) << e2e::dump(*s);

    EXPECT_EQ(fileBytes(at("reply/VISION3-1.REP.BAD")), damaged);
    EXPECT_EQ(packedSubjects(at("reply/VISION3.REP")),
              std::vector<std::string>{"After the damage"});
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(at("reply"))) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"VISION3-1.REP.BAD", "VISION3.REP"}));
}

// A work directory that is a directory of the user's own documents: the opening names
// them first, No opens nothing, Yes opens the packet, and after the closing the user's
// files are there as they were, also those named as a packet's files are.
TEST_F(WorkDirE2e, TheUsersOwnFilesAreNamedAndLeftAlone) {
    addPacket("VISION3.QWK");
    const std::map<std::string, std::string> users = {
        {"DOOR.ID", "the user's door notes\n"},
        {"NOTES.DAT", "the user's notes\n"},
        {"THESIS.DOC", "the user's thesis\n"},
    };
    for (const auto& [name, bytes] : users) {
        std::ofstream(at("work/" + name), std::ios::binary) << bytes;
    }
    // Beside the lock of the run that asks, when it is asking.
    auto asTheUserLeftThem = [&](bool asking = false) {
        std::map<std::string, std::string> there;
        for (const auto& e : fs::directory_iterator(at("work"))) {
            const std::string name = e.path().filename().string();
            if (!(asking && name == ".tallpost.lock")) {
                there[name] = fileBytes(e.path().string());
            }
        }
        return there == users;
    };

    auto s = launch("VISION3.QWK");
    for (const bool open : {false, true}) {
        s->keys("Enter");
        ASSERT_TRUE(s->waitFor("Your Work directory")) << e2e::dump(*s);
        // The box's text, wherever its lines break.
        std::string words = "Your Work directory " + at("work/") +
                            " holds 3 files that are not TallPost's. Open the packet anyway?";
        std::string pattern;
        for (char c : words) {
            pattern += c == ' '                            ? std::string("[^A-Za-z0-9/]+")
                       : std::strchr(".?/-", c) != nullptr ? std::string("\\") + c
                                                           : std::string(1, c);
        }
        EXPECT_TRUE(s->waitForRegex(pattern)) << e2e::dump(*s);
        EXPECT_TRUE(asTheUserLeftThem(true)) << "nothing is deleted before the answer";
        if (!open) {
            s->keys("n");
            ASSERT_TRUE(s->waitWhile("Your Work directory")) << e2e::dump(*s);
            ASSERT_TRUE(s->waitFor("Open Mail")) << e2e::dump(*s);
            EXPECT_TRUE(asTheUserLeftThem());
            continue;
        }
        s->keys("y");
        ASSERT_TRUE(s->waitFor("You have 1 personnel messages.")) << e2e::dump(*s);
        s->keys("Enter");
        ASSERT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
        EXPECT_EQ(fileBytes(at("work/THESIS.DOC")), users.at("THESIS.DOC"));
        EXPECT_EQ(fileBytes(at("work/NOTES.DAT")), users.at("NOTES.DAT"));
        s->keys("M-x");
        ASSERT_TRUE(s->waitFor("Do you want to save your message pointers")) << e2e::dump(*s);
        s->keys("n");
        ASSERT_TRUE(s->waitFor("Open Mail")) << e2e::dump(*s);
        EXPECT_TRUE(asTheUserLeftThem());
    }
    s->keys("M-x");
    EXPECT_EQ(s->waitForExit(), 0) << e2e::dump(*s);
    EXPECT_TRUE(asTheUserLeftThem());
}

} // namespace
