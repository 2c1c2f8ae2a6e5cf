// A packet's life on the real terminal: opened from the opening window, shown in the
// conference window, closed with its read marks saved into the packet, and opened again.
#include "reader_setup.h"
#include "tmux_session.h"
#include "zip_members.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <spawn.h>
#include <sstream>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. Both spawn helpers pass it on, so their children
// see the PATH and the other variables of the test process.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using e2e::TmuxSession;
using Names = std::vector<std::string>;

std::string lower(std::string s) {
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which bytes above 0x7F would become where char is signed.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Runs a program with its output thrown away; its exit status, or -1.
int runQuietly(std::vector<std::string> args) {
    // These redirections are carried out in the child, between its creation and the start of the
    // program, so the test's own output stays where it was.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The pointers lead into the strings of args, taken by value: they are writable, as
    // posix_spawnp's argv type asks, and outlive the call. The closing null pointer marks the end
    // of the list.
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order counts: pid holds a child only if the spawn returned 0, and status holds something
    // only once waitpid has succeeded. A child ended by a signal has no exit status and gives -1
    // too, so callers comparing with 0 take it as a failure.
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// What `unzip -l` prints for an archive.
std::string unzipList(const std::string& archive) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the write end becomes standard output first, and only then are both pipe
    // descriptors closed; closed earlier, there would be nothing left to duplicate.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::string unzip = "unzip", option = "-l", name = archive;
    char* argv[] = {unzip.data(), option.data(), name.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "unzip", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its own write end before reading. While it stayed open, read would
    // never report the end of the output and the loop below would hang.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    // Everything is read before waitpid: a listing larger than the pipe's buffer would otherwise
    // block unzip on its write while the test waited for it to exit.
    while (rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0) {
        out.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    if (rc == 0) {
        waitpid(pid, &status, 0);
    }
    // Any failure gives an empty listing, from which listedNames takes no names. expectMarksSaved
    // then fails its comparison, as it expects READ.TP at least.
    return rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string();
}

// The member names of an `unzip -l` listing: the last column between the dashed lines.
Names listedNames(const std::string& listing) {
    Names names;
    std::istringstream in(listing);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // The first dashed line opens the table and the second ends it, so neither the column
        // titles above nor the totals below are taken for members.
        if (line.rfind("---------", 0) == 0) {
            if (inside) {
                break;
            }
            inside = true;
            continue;
        }
        if (inside) {
            std::istringstream fields(line);
            std::string length, date, time, name;
            // Extraction skips any run of blanks, so the width of the columns doesn't matter. It
            // also stops at a blank, so a member name must not contain one.
            fields >> length >> date >> time >> name;
            names.push_back(name);
        }
    }
    return names;
}

// The reader's part, done behind the program's back: the first message of the unpacked
// MESSAGES.DAT (header at block 2) marked read.
void markFirstMessageRead(const std::string& work) {
    for (const auto& e : fs::directory_iterator(work)) {
        // Compared in lower case because the LowerCase variant unpacks under another spelling than
        // the other two.
        if (lower(e.path().filename().string()) == "messages.dat") {
            // Opened for both reading and writing, as writing alone would empty the file. One byte
            // is then replaced in place and the size stays the same; the stream closes at the end
            // of this block, so the byte is in the file before the caller goes on.
            std::fstream f(e.path(), std::ios::in | std::ios::out | std::ios::binary);
            // Blocks are 128 bytes and counted from 1, so block 2 starts at offset 128. The
            // header's first byte is the status that expectMarksSaved looks for in the packet
            // later.
            f.seekp(128);
            f.put('-');
        }
    }
}

// What SetUp does to the members of both packets before writing them to mail/: nothing, lower-case
// names, or the index files left out. The expectations on the screen are the same for all three.
enum class Variant { AsPacked, LowerCase, NoIndexes };

// A fixture packet and the texts the screen must show for it. The strings are matched literally,
// so the blanks between the columns count.
struct Packet {
    const char* file; // under the fixtures folder
    const char* name;
    const char* board;
    const char* personal; // what the personal-mail message says
    const char* line;     // the conference's counts on the first opening
    const char* lineRead; // after its first message was read and the marks saved
};

// Reading one message lowers the last count by one. Here 1 becomes "*", nothing left, while in
// Vision3 2 becomes 1, so the two packets cover both ways of showing the result.
const Packet Testbbs{"vision3/TESTBBS.QWK",
                     "TESTBBS.QWK",
                     "Another Fine ViSiON/3 BBS",
                     "There are no Personnel Messages.",
                     "1        1         *         1             General Discussion",
                     "1        1         *         *             General Discussion"};
const Packet Vision3{"vision3/VISION3.QWK",
                     "VISION3.QWK",
                     "ViSiON/3 BBS",
                     "You have 1 personnel messages.",
                     "1        2         1         2             General",
                     "1        2         1         1             General"};

struct Case {
    const char* name;
    Variant variant;
    // GoogleTest finds this through the argument's type and prints the case by its name instead of
    // as raw bytes.
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class PacketLife : public e2e::ReaderSetup, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        // Checked before anything is created. GTEST_SKIP returns from SetUp and the test body is
        // then not run.
        if (!fs::is_directory(TALLPOST_FIXTURES)) {
            GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
        }
        // The base makes the directories written to below and a first TALLPOST.CFG, which the next
        // line replaces to name another editor.
        ReaderSetup::SetUp();
        writeConfig("/bin/sh");
        for (const Packet* p : {&Testbbs, &Vision3}) {
            auto members = zip_members::read(std::string(TALLPOST_FIXTURES) + "/" + p->file);
            if (GetParam().variant == Variant::LowerCase) {
                members = zip_members::lowerCaseNames(members);
            } else if (GetParam().variant == Variant::NoIndexes) {
                members = zip_members::withoutIndexes(members);
            }
            zip_members::write(at("mail/") + p->name, members);
            // Recorded after the variant was applied, in the order written, because
            // expectMarksSaved compares both the spelling and the order.
            packed[p->name] = zip_members::names(members);
        }
    }

    // From the opening window with the packet's entry selected: open it, answer the
    // personal mail, check the conference's counts, then Exit, answering key to saving.
    void openAndClose(TmuxSession& s, const Packet& p, const char* counts, const char* save,
                      const std::function<void()>& whileOpen = {}) {
        // The ASSERT macros leave the function they stand in, so this one has to return void. The
        // trace adds the packet's name to each failure, since the test comes through here four
        // times.
        SCOPED_TRACE(p.name);
        s.keys("Enter");
        ASSERT_TRUE(s.waitFor(p.personal)) << e2e::dump(s);
        s.keys("Enter");
        ASSERT_TRUE(s.waitFor("Select Area to Read:")) << e2e::dump(s);
        ASSERT_TRUE(s.waitFor(counts)) << e2e::dump(s);
        // One snapshot serves both checks. It is taken once the counts are drawn, and by then the
        // personal-mail box must be gone.
        std::string screen = s.screen();
        EXPECT_NE(screen.find(p.board), std::string::npos) << e2e::dump(s);
        EXPECT_EQ(screen.find(p.personal), std::string::npos) << e2e::dump(s);
        // Runs while the members lie unpacked in work/ and before Exit, so that its change is
        // there to be saved. The later openings pass nothing, and an empty function tests false.
        if (whileOpen) {
            whileOpen();
        }
        s.keys("M-x");
        ASSERT_TRUE(s.waitFor("Do you want to save your message pointers")) << e2e::dump(s);
        s.keys(save);
        ASSERT_TRUE(s.waitWhile("Select Area to Read:")) << e2e::dump(s);
        ASSERT_TRUE(s.waitFor("Open Mail")) << e2e::dump(s);
        // With the packet list back, the unpacked members must have been cleared away, whichever
        // answer was given about saving.
        EXPECT_TRUE(fs::is_empty(at("work/"))) << p.name;
    }

    // The packet holds READ.TP beside its members as they were packed, and the status
    // byte the reader left.
    void expectMarksSaved(const Packet& p) {
        SCOPED_TRACE(p.name);
        Names expected = packed[p.name];
        // The comparison is ordered: READ.TP has to follow the original members, and appear once.
        expected.push_back("READ.TP");
        EXPECT_EQ(listedNames(unzipList(at("mail/") + p.name)), expected);
        for (const auto& m : zip_members::read(at("mail/") + p.name)) {
            if (lower(m.name) == "messages.dat") {
                // at() throws on a file of 128 bytes or fewer, which GoogleTest reports as a
                // failure, where [] would read out of bounds.
                EXPECT_EQ(m.bytes.at(128), '-');
            }
        }
    }

    // Member names by packet name, filled in SetUp.
    std::map<std::string, Names> packed;
};

TEST_P(PacketLife, ReadMarksSavedAtExitAreKeptAtTheNextOpening) {
    const auto tallpost = startTallpost();
    TmuxSession& s = *tallpost;
    ASSERT_TRUE(s.waitFor("Mhz.")) << e2e::dump(s);
    s.keys("Enter");
    // The packet list is sorted: TESTBBS.QWK first, and selected.
    ASSERT_TRUE(s.waitFor("VISION3.QWK")) << e2e::dump(s);
    ASSERT_NE(s.screen().find("TESTBBS.QWK"), std::string::npos) << e2e::dump(s);
    // Only defined here; openAndClose calls it twice, each time with a different packet unpacked
    // in work/.
    auto markRead = [&] { markFirstMessageRead(at("work/")); };

    openAndClose(s, Testbbs, Testbbs.line, "y", markRead);
    expectMarksSaved(Testbbs);
    s.keys("Down");
    openAndClose(s, Vision3, Vision3.line, "y", markRead);
    expectMarksSaved(Vision3);

    // Opened again, each packet counts the message read as read.
    s.keys("Up");
    // Saving is refused this time, so the lower count can only come from what the first round put
    // into the packet. The checks below then show that closing without saving left both packets as
    // they were.
    openAndClose(s, Testbbs, Testbbs.lineRead, "n");
    s.keys("Down");
    openAndClose(s, Vision3, Vision3.lineRead, "n");
    expectMarksSaved(Testbbs);
    expectMarksSaved(Vision3);

    s.keys("M-x");
    EXPECT_EQ(s.waitForExit(), 0) << e2e::dump(s);
}

// ------------------------------------------------------------------ a failed save

// A reply file as the reply writer leaves it in the work directory: the board's id
// filled with blanks to 128 bytes, then one reply of a header and a text block.
std::string vision3Replies() {
    // Pads short text with blanks and cuts longer text, so each field has exactly its width and
    // the ones after it keep their offsets.
    auto field = [](std::string text, std::size_t width) {
        text.resize(width, ' ');
        return text;
    };
    // The widths add up to 1 + 7 + 8 + 5 + 3 * 25 + 12 + 8 + 6 = 122 bytes; the two additions
    // below bring 1 and 5 more, which makes a block of 128. The " 2" counts the reply's blocks,
    // this header and one of text.
    std::string header = " " + field("1", 7) + "12-24-26" + "06:00" + field("SYSOP", 25) +
                         field("TESTUSER", 25) + field("A reply", 25) + field("", 12) +
                         field("", 8) + field(" 2", 6);
    header += static_cast<char>(225);
    // The length is given because the literal holds zero bytes; without it the string would end
    // after the first byte and the header would be four short.
    header += std::string("\x01\x00\x00\x00 ", 5);
    std::string text = field("Thanks for the welcome.\xE3", 128);
    // Three blocks, 384 bytes in all.
    return field("VISION3", 128) + header + text;
}

std::string fileBytes(const std::string& path) {
    // A file that can't be opened reads as an empty string, which differs from the replies and so
    // fails the comparison.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Names entriesOf(const std::string& dir) {
    Names names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    // Directory iteration has no fixed order; sorted, the result can be compared with a
    // written-out list.
    std::sort(names.begin(), names.end());
    return names;
}

// Two ways for the reply packet to fail: while it is compressed, or because nothing can be created
// in ReplyDir.
enum class SaveFault { ArchiverFails, ReplyDirReadOnly };

class FailedSave : public e2e::ReaderSetup, public testing::WithParamInterface<SaveFault> {
protected:
    void SetUp() override {
        if (!fs::is_directory(TALLPOST_FIXTURES)) {
            GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
        }
        ReaderSetup::SetUp();
        writeConfig("/bin/sh");
        for (const char* name : {"TESTBBS.QWK", "VISION3.QWK"}) {
            fs::copy_file(std::string(TALLPOST_FIXTURES) + "/vision3/" + name, at("mail/") + name);
        }
        if (GetParam() == SaveFault::ArchiverFails) {
            // pkunzip as built, and a pkzip that fails whatever it is asked.
            std::string bin = at("bin/");
            fs::create_directories(bin);
            // Opening a packet still needs a working pkunzip. The directory's macro is joined
            // without a separator, so its value must end in a slash.
            fs::create_symlink(std::string(TALLPOST_ARCHIVER_DIR) + "pkunzip", bin + "pkunzip");
            // The temporary stream closes at the end of the statement, so the script is complete
            // before it is made executable.
            std::ofstream(bin + "pkzip") << "#!/bin/sh\nexit 1\n";
            fs::permissions(bin + "pkzip", fs::perms::owner_all);
            writeConfig("/bin/sh", "NONE", bin);
        } else if (geteuid() == 0) {
            // Permissions do not stop root: a file system mounted read-only does.
            if (runQuietly({"mount", "-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", at("reply/")}) !=
                0) {
                GTEST_SKIP() << "no read-only reply directory can be made here";
            }
            // Set only once the mount has succeeded, so TearDown never unmounts something that was
            // not mounted.
            mounted = true;
        } else {
            // Without write permission nothing can be created there, while read and search
            // permission still let entriesOf list it at the end of the test.
            fs::permissions(at("reply/"), fs::perms::owner_read | fs::perms::owner_exec);
        }
    }
    void TearDown() override {
        // This runs after a skipped SetUp as well, when reply/ may not exist and fs::permissions
        // would throw. A mount is taken off, or write permission given back, before the fixture's
        // directory object is destroyed.
        if (mounted) {
            runQuietly({"umount", at("reply/")});
        } else if (fs::exists(at("reply/"))) {
            fs::permissions(at("reply/"), fs::perms::owner_all);
        }
    }

    bool mounted = false;
};

// The replies of a save that failed stay whole in the work directory through the opening
// and closing of another board's packet, and nothing half-written lands in ReplyDir.
TEST_P(FailedSave, LeavesTheReplyFileWholeThroughAnotherBoardsPacket) {
    const std::string replies = vision3Replies();
    const auto tallpost = startTallpost();
    TmuxSession& s = *tallpost;
    ASSERT_TRUE(s.waitFor("Mhz.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("VISION3.QWK")) << e2e::dump(s);

    s.keys("Down");
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("You have 1 personnel messages.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Select Area to Read:")) << e2e::dump(s);
    // Put there after the packet was opened, as if a reply had just been written. The temporary
    // stream is closed by the semicolon, so all the bytes are in the file before Exit is sent.
    std::ofstream(at("work/") + "VISION3.MSG", std::ios::binary) << replies;
    s.keys("M-x");
    ASSERT_TRUE(s.waitFor("Reply packet could not be compressed.")) << e2e::dump(s);
    // Both faults bring up the same question but are answered differently: one refuses the copy,
    // the other accepts it and has it fail. Each way ends with VISION3.MSG in work/.
    if (GetParam() == SaveFault::ArchiverFails) {
        s.keys("n"); // no copy: the replies stay where they are
        ASSERT_TRUE(s.waitFor("Your replies stay in your Work directory as VISION3.MSG"))
            << e2e::dump(s);
    } else {
        s.keys("y"); // the copy fails in the read-only directory
        ASSERT_TRUE(s.waitFor("It stays in your Work directory as VISION3.MSG.")) << e2e::dump(s);
    }
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Do you want to save your message pointers")) << e2e::dump(s);
    s.keys("n");
    ASSERT_TRUE(s.waitFor("Open Mail")) << e2e::dump(s);
    // The full listing shows two things: the packet's own members were removed, and the reply file
    // was not removed with them.
    EXPECT_EQ(entriesOf(at("work/")), Names{"VISION3.MSG"});
    EXPECT_EQ(fileBytes(at("work/") + "VISION3.MSG"), replies);

    // Another board's packet, opened and closed.
    s.keys("Up");
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("There are no Personnel Messages.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Another Fine ViSiON/3 BBS")) << e2e::dump(s);
    // Only the bytes are compared here, as the open packet's members lie beside the file; the
    // listing is checked again after closing.
    EXPECT_EQ(fileBytes(at("work/") + "VISION3.MSG"), replies);
    s.keys("M-x");
    ASSERT_TRUE(s.waitFor("Do you want to save your message pointers")) << e2e::dump(s);
    s.keys("n");
    ASSERT_TRUE(s.waitWhile("Select Area to Read:")) << e2e::dump(s);
    ASSERT_TRUE(s.waitFor("Open Mail")) << e2e::dump(s);
    EXPECT_EQ(entriesOf(at("work/")), Names{"VISION3.MSG"});
    EXPECT_EQ(fileBytes(at("work/") + "VISION3.MSG"), replies);
    EXPECT_EQ(entriesOf(at("reply/")), Names{});
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces; lists of one name need none.
    EXPECT_EQ(entriesOf(at("mail/")), (Names{"TESTBBS.QWK", "VISION3.QWK"}));

    s.keys("M-x");
    EXPECT_EQ(s.waitForExit(), 0) << e2e::dump(s);
}

// A packet pkunzip refuses: its reason in the first message, then the list of packets
// again, from which another packet opens as ever.
class RefusedPacket : public e2e::ReaderSetup {
protected:
    void SetUp() override {
        ReaderSetup::SetUp();
        writeConfig("/bin/sh");
    }
};

TEST_F(RefusedPacket, IsToldWithPkunzipsReasonAndTheListComesBack) {
    if (!fs::is_directory(TALLPOST_FIXTURES)) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    // The second name leads out of the work directory, which is what pkunzip refuses. The harmless
    // CONTROL.DAT comes first, so the later check of work/ also shows that no earlier member is
    // left behind.
    zip_members::write(at("mail/") + "EVIL.QWK",
                       {{"CONTROL.DAT", "Board\r\n"}, {"../MESSAGES.DAT", "evil"}});
    fs::copy_file(std::string(TALLPOST_FIXTURES) + "/vision3/TESTBBS.QWK",
                  at("mail/") + "TESTBBS.QWK");
    const auto tallpost = startTallpost();
    TmuxSession& s = *tallpost;
    ASSERT_TRUE(s.waitFor("Mhz.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("TESTBBS.QWK")) << e2e::dump(s);
    s.keys("Enter"); // EVIL.QWK, the first
    ASSERT_TRUE(s.waitFor("Mail Packet could not be opened.")) << e2e::dump(s);
    EXPECT_TRUE(s.waitFor("refusing member \"../MESSAGES.DAT\"")) << e2e::dump(s);
    EXPECT_TRUE(s.waitFor("EVIL.QWK: archive refused")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitWhile("Mail Packet could not be opened.")) << e2e::dump(s);
    ASSERT_TRUE(s.waitFor("Open Mail")) << e2e::dump(s);
    const std::string screen = s.screen();
    // A refused packet must not be treated as opened: no personal-mail message and no complaint
    // about a control file may follow, and its entry stays in the list.
    EXPECT_EQ(screen.find("Personnel"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Control.DAT"), std::string::npos) << screen;
    EXPECT_NE(screen.find("EVIL.QWK"), std::string::npos) << screen;
    EXPECT_EQ(entriesOf(at("work/")), Names{});

    s.keys("Down");
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("There are no Personnel Messages.")) << e2e::dump(s);
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Another Fine ViSiON/3 BBS")) << e2e::dump(s);
    s.keys("M-x");
    ASSERT_TRUE(s.waitFor("Do you want to save your message pointers")) << e2e::dump(s);
    s.keys("n");
    ASSERT_TRUE(s.waitFor("Open Mail")) << e2e::dump(s);
    s.keys("M-x");
    EXPECT_EQ(s.waitForExit(), 0) << e2e::dump(s);
    EXPECT_EQ(e2e::terminalProblems(s), "") << e2e::dump(s);
}

INSTANTIATE_TEST_SUITE_P(Replies, FailedSave,
                         ::testing::Values(SaveFault::ArchiverFails, SaveFault::ReplyDirReadOnly),
                         [](const ::testing::TestParamInfo<SaveFault>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and each must be unique within the suite.
                             return info.param == SaveFault::ArchiverFails ? "PkzipExitsWithOne"
                                                                           : "ReplyDirReadOnly";
                         });

INSTANTIATE_TEST_SUITE_P(Packets, PacketLife,
                         ::testing::Values(Case{"AsPacked", Variant::AsPacked},
                                           Case{"LowerCaseNames", Variant::LowerCase},
                                           Case{"WithoutIndexFiles", Variant::NoIndexes}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // The same limits hold for the name field of each Case, which becomes
                             // the last part of the test's name.
                             return info.param.name;
                         });

} // namespace
