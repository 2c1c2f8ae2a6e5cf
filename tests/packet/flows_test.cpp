// The packet's life through its windows: a packet chosen in the opening window is
// unpacked, counted and shown in the conference window, and closed again, with the
// build's own pkunzip and pkzip doing the archive work.
#include "aux/error_dialog.h"
#include "common/dir_lock.h"
#include "common/file_layer.h"
#include "common/guard.h"
#include "common/process.h"
#include "common/qwk.h"
#include "common/state.h"
#include "packet/conlist_window.h"
#include "packet/packet_session.h"
#include "packet/progress_window.h"
#include "reply/reply_file.h"
#include "startup/config_window.h"
#include "startup/opening_window.h"
#include "ui/headless/headless.h"
#include "ui/toolkit.h"

#include "fakes.h"
#include "file_size_limit.h"
#include "packet_files.h"
#include "read_only_bind.h"
#include "zip_members.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;
using zip_members::Members;
using Names = std::vector<std::string>;

// The opening window's commands.
constexpr int OpenMail = 0;
constexpr int ExitProgram = 3;

// A dialog as the transcript shows it: "title|text|buttons", carriage returns as "\r".
std::string dialog(const std::string& title, const std::string& text, int buttons) {
    std::string shown;
    for (char c : text) {
        shown += c == '\r' ? std::string("\\r") : std::string(1, c);
    }
    return title + "|" + shown + "|" + std::to_string(buttons);
}

const std::string YourMail = dialog(
    "Your Mail!", "You have 1 personnel messages.\rClick on the <Your Mail> button to read them.",
    msgbox::OkOnly);
const std::string NoPersonalMail = dialog("", "There are no Personnel Messages.", msgbox::OkOnly);
const std::string SaveWork = dialog("Do you want to save your work.",
                                    "Do you want to save your message pointers and mark\r"
                                    "Messages as being read?",
                                    msgbox::YesNo);
const std::string EarlierReplies = dialog("Hey, there is a file here.",
                                          "You already have a reply file.\r"
                                          "Should I use this file?\r"
                                          "Answering No will delete the file.",
                                          msgbox::YesNo);
const std::string PackingFailed = dialog("Msg PKZIP Error!",
                                         "Reply packet could not be compressed.\r"
                                         "Would you like to copy the VISION3.MSG\r"
                                         "to your Reply directory so you can PKZIP it yourself?",
                                         msgbox::YesNo);
const std::string CopyFailed = dialog("Msg PKZIP Error!",
                                      "The reply file could not be copied to your Reply "
                                      "directory.\rIt stays in your Work directory as VISION3.MSG.",
                                      msgbox::OkOnly);
const std::string RepliesStay = dialog("Msg PKZIP Error!",
                                       "Your replies stay in your Work directory as VISION3.MSG\r"
                                       "and are packed when this board's packet is closed again.",
                                       msgbox::OkOnly);
const std::string NotOpened =
    dialog("Error!!!", "Mail Packet could not be opened.", msgbox::OkOnly);
const std::string NoControl = dialog("Trouble Here!",
                                     "Control.DAT was not found!\r"
                                     "Please check your configuration and that\r"
                                     "PKZIP/PKUNZIP is on your hard disk",
                                     msgbox::OkOnly);
const std::string YourMail0 = dialog(
    "Your Mail!", "You have 0 personnel messages.\rClick on the <Your Mail> button to read them.",
    msgbox::OkOnly);
// Index records naming no message of MESSAGES.DAT: "001.NDX names 1 message".
std::string notFound(const std::string& what) {
    const bool several = what.find(" more ") != std::string::npos;
    return dialog("Messages Not Found",
                  std::string(several ? "The index files " : "The index file ") + what +
                      "\rthat MESSAGES.DAT does not hold. They are left out\r"
                      "of the counts and the message lists.",
                  msgbox::OkOnly);
}
std::string damagedHeader(int block) {
    return dialog("Damaged Messages",
                  "MESSAGES.DAT has a damaged message header at block " + std::to_string(block) +
                      ".\rIt is left out, and the messages after it are\r"
                      "found from the next header.",
                  msgbox::OkOnly);
}
std::string errorDialog(int code) {
    return dialog("Error!", errorDialogText(code), msgbox::YesNoCancel);
}

// The list lines of the fixture packets.
const std::string Vision3Line = " 1        2         1         2             General      ";
const std::string TestbbsLine = " 1        1         *         1             General Discussion";
// VISION3.QWK with its first message read.
const std::string Vision3Read = " 1        2         1         1             General      ";

std::string fixture(const std::string& name) { return std::string(TALLPOST_FIXTURES) + "/" + name; }

// A packet of our own: CONTROL.DAT naming the conferences, MESSAGES.DAT with the messages
// and an index file for each conference that has any.
Members generatedPacket(const std::vector<test_packet::Conference>& conferences,
                        const std::vector<test_packet::Message>& messages,
                        const std::string& user = "TEST USER",
                        const std::string& welcome = "HELLO") {
    std::string data = qwk::replyHeaderBlock("Produced by the tests");
    std::map<int, std::vector<qwk::IndexRecord>> indexes;
    for (const auto& m : messages) {
        auto block = static_cast<std::int32_t>(data.size() / qwk::BlockSize + 1);
        indexes[m.conference].push_back({block, static_cast<std::uint8_t>(m.conference & 0xFF)});
        data += test_packet::messageBlocks(m);
    }
    Members packet{{"CONTROL.DAT", test_packet::controlDat(conferences, user, "TESTBBS", welcome)},
                   {"MESSAGES.DAT", data}};
    for (const auto& [conference, records] : indexes) {
        packet.push_back({qwk::IndexFileName(conference), qwk::indexBytes(records)});
    }
    return packet;
}

// The member of a packet, or fails the test.
std::string member(const Members& packet, const std::string& name) {
    const zip_members::Member* m = zip_members::find(packet, name);
    EXPECT_NE(m, nullptr) << name << " is not in the packet";
    return m ? m->bytes : std::string();
}

Members replaceMember(Members packet, const std::string& name, const std::string& bytes) {
    for (auto& m : packet) {
        if (files::sameName(m.name, name)) {
            m.bytes = bytes;
        }
    }
    return packet;
}

std::string readFile(const std::string& path) { return files::readAll(path); }

// Archives compared without printing them.
::testing::AssertionResult sameBytes(const std::string& a, const std::string& b) {
    if (a == b) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the files differ (" << a.size() << " and " << b.size() << " bytes)";
}

// Every entry of a directory, hidden ones included.
Names entries(const std::string& dir) {
    Names names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The status byte of the message whose header is at block (from 1) of MESSAGES.DAT.
char statusAt(const std::string& messages, std::int64_t block) {
    return messages.at(static_cast<std::size_t>((block - 1) * qwk::BlockSize));
}

// The scripted back end, also keeping the progress gauge's value at each redraw.
class RecordingBackend : public ui::headless::Backend {
public:
    void redrawNow() override {
        ui::headless::Backend::redrawNow();
        if (toolkit && toolkit->isLoaded("Status") && toolkit->form("Status").isVisible()) {
            ui::Form& status = toolkit->form("Status");
            gaugeAtRedraw.push_back(status.gauge("HScroll1").value());
            statusAtRedraw.push_back(status.frame("STATUS_TITLE").caption() + " " +
                                     std::to_string(status.gauge("HScroll1").value()));
        }
    }
    // Called with each message box's text before its answer is given.
    std::optional<int> answerMessageBox(const std::string& text, int buttons,
                                        const std::string& title) override {
        if (beforeAnswer) {
            beforeAnswer(text);
        }
        return ui::headless::Backend::answerMessageBox(text, buttons, title);
    }
    std::function<void(const std::string& text)> beforeAnswer;
    ui::Toolkit* toolkit = nullptr;
    std::vector<int> gaugeAtRedraw;
    std::vector<std::string> statusAtRedraw; // frame caption and gauge value
};

// The program as main() puts it together, on the scripted back end, with its
// directories in a scratch directory that is also the current directory.
class PacketFlow : public ::testing::Test {
protected:
    PacketFlow() {
        backend.attach(tk);
        backend.toolkit = &tk;
        tk.setFileLister([](const std::string& dir, const std::string& patterns) {
            return files::listMatching(dir, patterns);
        });
        guards.endProgram = [this](int code) { tk.endProgram(code); };
        guards.console = [this](std::string_view bytes) { backend.consoleWrite(bytes); };
        state.guards = &guards;
        state.runner = &runner;
        state.programDir = TALLPOST_ARCHIVER_DIR;
        registerWindows();
        for (const std::string* dir : {&mail, &reply, &work}) {
            fs::create_directories(*dir);
        }
        root.write("TALLPOST.CFG", mail + "\r\n" + reply + "\r\n" + work + "\r\n" +
                                       TALLPOST_ARCHIVER_DIR + "\r\n/bin/sh\r\nNONE\r\nNONE\r\n");
        previousDir = fs::current_path();
        fs::current_path(root.path());
    }
    ~PacketFlow() override { fs::current_path(previousDir); }

    void registerWindows() {
        tk.registerForm("Config", [this] { return std::make_unique<ConfigForm>(tk, state); });
        tk.registerForm("Opening", [this] {
            return std::make_unique<OpeningForm>(tk, state, [this](const std::string& packet) {
                packet::OpenPacket(tk, state, packet);
            });
        });
        tk.registerForm("Status", [this] { return std::make_unique<StatusForm>(tk); });
        tk.registerForm("Conlist", [this] {
            ConlistForm::Actions actions;
            actions.closePacket = [this] { packet::ClosePacket(tk, state); };
            return std::make_unique<ConlistForm>(tk, state, actions);
        });
    }

    bool haveFixtures() const { return !test_packet::fixturesDir().empty(); }

    // A writable packet in the mail directory.
    void addPacket(const std::string& name, const Members& members) {
        zip_members::write(mail + name, members);
    }
    void addPacketBytes(const std::string& name, const std::string& bytes) {
        files::writeAll(mail + name, bytes);
    }

    ui::headless::Script& script() { return backend.script(); }
    // Opens the packet at a position of the opening window's list.
    ui::headless::Script& openEntry(int entry = 0) {
        return script().select("Opening", "PACKETS", entry).click("Opening", "O_Command", OpenMail);
    }
    ui::headless::Script& exitPacket() {
        return script().click("Conlist", "COM_BUTTON", ConlistForm::Exit);
    }
    ui::headless::Script& exitProgram() {
        return script().click("Opening", "O_Command", ExitProgram);
    }
    // The program from its opening window; the exit code it ends with.
    int run() {
        int code = ui::headless::runProgram([this] { tk.form("Opening").showModal(); });
        EXPECT_TRUE(backend.scriptDone()) << backend.transcriptText();
        return code;
    }

    Names listLines() {
        Names lines;
        auto& list = tk.form("Conlist").listBox("LIST1");
        for (int i = 0; i < list.count(); ++i) {
            lines.push_back(list.item(i));
        }
        return lines;
    }
    bool enabled(int command) { return tk.form("Conlist").button("COM_BUTTON", command).enabled(); }
    std::string workFile(const std::string& name) const {
        return readFile(files::resolve(work + name));
    }
    void setStatus(const std::string& name, std::int64_t block, char status) {
        files::File f(files::resolve(work + name), files::Mode::Update);
        qwk::Header h = qwk::readHeader(f, block);
        h.status = status;
        qwk::writeHeader(f, block, h);
    }
    // The state after closing: the work directory empty, the opening window back.
    void expectClosed() {
        EXPECT_EQ(entries(work), Names{});
        EXPECT_FALSE(tk.isLoaded("Conlist"));
        EXPECT_TRUE(tk.form("Opening").isVisible());
        EXPECT_EQ(files::openCount(), 0);
    }

    ScratchDir root;
    const std::string mail = root / "mail/";
    const std::string reply = root / "reply/";
    const std::string work = root / "work/";
    fs::path previousDir;

    ProgramState state;
    RecordingBackend backend;
    ui::Toolkit tk{backend};
    ErrorDialog errorAsker{tk};
    GuardContext guards{errorAsker, tk};
    process::Runner runner{tk, state.exitCapture};
};

// ------------------------------------------------------------------ the fixture packets

enum class Variant { AsPacked, LowerCase, NoIndexes };

struct FixtureCase {
    const char* name;
    const char* packet; // under the fixtures folder
    Variant variant;
    std::string personal; // the personal-mail dialog
    std::string line;     // the conference list on the first opening
    std::string lineRead; // after the first message was read and the marks saved
    std::string board, sysop;
    friend void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }
};

class FixturePacket : public PacketFlow, public ::testing::WithParamInterface<FixtureCase> {};

// Open, read a message, Exit with the read marks saved; open again: the marks are kept.
// Then Exit without saving: the packet stays as it was saved.
TEST_P(FixturePacket, ReadMarksSavedAtExitAreKeptAtTheNextOpening) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    const FixtureCase& c = GetParam();
    Members packet = zip_members::read(fixture(c.packet));
    if (c.variant == Variant::LowerCase) {
        packet = zip_members::lowerCaseNames(packet);
    } else if (c.variant == Variant::NoIndexes) {
        packet = zip_members::withoutIndexes(packet);
    }
    const std::string name = fs::path(c.packet).filename().string();
    addPacket(name, packet);
    const std::string path = mail + name;
    // The packet keeps the date it came with: the opening window lists it.
    const auto packetDate = fs::last_write_time(path) - std::chrono::hours(24 * 400);
    fs::last_write_time(path, packetDate);

    std::string messagesAtExit, savedPacket;
    openEntry().answer(msgbox::Ok).call([&] {
        EXPECT_TRUE(state.FirstOpen);
        EXPECT_EQ(listLines(), Names{c.line});
        EXPECT_EQ(state.PacketName, name);
        ui::Form& conlist = tk.form("Conlist");
        EXPECT_TRUE(conlist.isVisible());
        EXPECT_EQ(conlist.label("BBS_NAME").caption(), c.board);
        EXPECT_EQ(conlist.label("SYSOP_NAME").caption(), c.sysop);
        EXPECT_EQ(conlist.listBox("LIST1").listIndex(), 0);
        EXPECT_EQ(enabled(ConlistForm::YourMail), c.personal == YourMail);
        EXPECT_FALSE(enabled(ConlistForm::Replies));
        EXPECT_FALSE(enabled(ConlistForm::Bulletins));
        EXPECT_FALSE(enabled(ConlistForm::NewFiles));
        EXPECT_FALSE(tk.form("Status").isVisible());
        // The reader marks the first message read.
        setStatus("MESSAGES.DAT", 2, qwk::status::PublicRead);
        messagesAtExit = workFile("MESSAGES.DAT");
    });
    exitPacket().answer(msgbox::Yes).call([&] {
        expectClosed();
        Members saved = zip_members::read(path);
        EXPECT_EQ(member(saved, "READ.TP"), "File has been read before\r\n");
        EXPECT_EQ(fs::last_write_time(path), packetDate);
        EXPECT_EQ(member(saved, "MESSAGES.DAT"), messagesAtExit);
        // Members are replaced under their own spelling; nothing else changes.
        Names expected = zip_members::names(packet);
        expected.push_back("READ.TP");
        EXPECT_EQ(zip_members::names(saved), expected);
        for (const auto& m : packet) {
            if (!files::sameName(m.name, "MESSAGES.DAT")) {
                EXPECT_EQ(member(saved, m.name), m.bytes) << m.name;
            }
        }
        savedPacket = readFile(path);
    });
    openEntry().answer(msgbox::Ok).call([&] {
        EXPECT_FALSE(state.FirstOpen);
        EXPECT_EQ(listLines(), Names{c.lineRead});
        EXPECT_EQ(statusAt(workFile("MESSAGES.DAT"), 2), qwk::status::PublicRead);
    });
    exitPacket().answer(msgbox::No).call([&] {
        expectClosed();
        EXPECT_TRUE(sameBytes(readFile(path), savedPacket));
    });
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(), (Names{c.personal, SaveWork, c.personal, SaveWork}));
    EXPECT_EQ(backend.transcript().back(), "end 0");
}

const std::string TestbbsRead = " 1        1         *         *             General Discussion";

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FixturePacket,
    ::testing::Values(
        FixtureCase{"Vision3", "vision3/VISION3.QWK", Variant::AsPacked, YourMail, Vision3Line,
                    Vision3Read, "ViSiON/3 BBS", "SysOp"},
        FixtureCase{"Vision3LowerCase", "vision3/VISION3.QWK", Variant::LowerCase, YourMail,
                    Vision3Line, Vision3Read, "ViSiON/3 BBS", "SysOp"},
        FixtureCase{"Vision3NoIndexes", "vision3/VISION3.QWK", Variant::NoIndexes, YourMail,
                    Vision3Line, Vision3Read, "ViSiON/3 BBS", "SysOp"},
        FixtureCase{"Testbbs", "vision3/TESTBBS.QWK", Variant::AsPacked, NoPersonalMail,
                    TestbbsLine, TestbbsRead, "Another Fine ViSiON/3 BBS", "felonius"},
        FixtureCase{"TestbbsLowerCase", "vision3/TESTBBS.QWK", Variant::LowerCase, NoPersonalMail,
                    TestbbsLine, TestbbsRead, "Another Fine ViSiON/3 BBS", "felonius"},
        FixtureCase{"TestbbsNoIndexes", "vision3/TESTBBS.QWK", Variant::NoIndexes, NoPersonalMail,
                    TestbbsLine, TestbbsRead, "Another Fine ViSiON/3 BBS", "felonius"}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) { return info.param.name; });

// Declining to save leaves the packet as it came: a packet without READ.TP is opened for
// the first time again, and its read statuses are reset each time.
TEST_F(PacketFlow, DecliningToSaveLeavesThePacketAsItCame) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    Members packet = zip_members::read(fixture("vision3/VISION3.QWK"));
    std::string messages = member(packet, "MESSAGES.DAT");
    messages[qwk::BlockSize] = qwk::status::PublicRead;
    addPacket("VISION3.QWK", replaceMember(packet, "MESSAGES.DAT", messages));
    const std::string original = readFile(mail + "VISION3.QWK");
    for (int opening = 0; opening < 2; ++opening) {
        openEntry().answer(msgbox::Ok).call([&] {
            EXPECT_TRUE(state.FirstOpen);
            EXPECT_EQ(listLines(), Names{Vision3Line});
            EXPECT_EQ(statusAt(workFile("MESSAGES.DAT"), 2), qwk::status::PublicUnread);
        });
        exitPacket().answer(msgbox::No).call([&] {
            expectClosed();
            EXPECT_TRUE(sameBytes(readFile(mail + "VISION3.QWK"), original));
        });
    }
    exitProgram();
    EXPECT_EQ(run(), 0);
}

// A packet pattern may reach into a directory below the mail directory: the packet
// opened and the one the read marks go into are the one chosen, not a packet of the
// same name in the mail directory itself.
TEST_F(PacketFlow, PacketInADirectoryBelowTheMailDirectory) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    fs::create_directories(mail + "old");
    addPacket("old/VISION3.QWK", zip_members::read(fixture("vision3/VISION3.QWK")));
    addPacket("VISION3.QWK", zip_members::read(fixture("vision3/TESTBBS.QWK")));
    const std::string other = readFile(mail + "VISION3.QWK");
    state.packetPattern = "old/*.QWK";
    openEntry().answer(msgbox::Ok).call([&] {
        EXPECT_EQ(listLines(), Names{Vision3Line});
        EXPECT_EQ(tk.form("Conlist").label("BBS_NAME").caption(), "ViSiON/3 BBS");
    });
    exitPacket().answer(msgbox::Yes).call([&] {
        expectClosed();
        EXPECT_TRUE(sameBytes(readFile(mail + "VISION3.QWK"), other));
        EXPECT_NE(zip_members::find(zip_members::read(mail + "old/VISION3.QWK"), "READ.TP"),
                  nullptr);
    });
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(), (Names{YourMail, SaveWork}));
}

// The archive with the CRC of one member spoilt in its local and central headers: the
// member still unpacks, with a warning.
std::string withBadCrc(std::string zip, const std::string& name) {
    auto le16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(zip[at]) |
                                        static_cast<unsigned char>(zip[at + 1]) << 8);
    };
    const struct {
        std::string signature;
        std::size_t nameLength, nameAt, crcAt;
    } headers[] = {{std::string("PK\x03\x04", 4), 26, 30, 14},
                   {std::string("PK\x01\x02", 4), 28, 46, 16}};
    for (const auto& h : headers) {
        for (std::size_t at = zip.find(h.signature); at != std::string::npos;
             at = zip.find(h.signature, at + 4)) {
            if (zip.compare(at + h.nameAt, le16(at + h.nameLength), name) == 0) {
                zip[at + h.crcAt] = static_cast<char>(zip[at + h.crcAt] ^ 0x5A);
            }
        }
    }
    return zip;
}

// A packet that unpacks with a warning is told about, and is still counted as itself:
// its read marks are not taken for those of the packet opened before.
TEST_F(PacketFlow, PacketThatUnpacksWithAWarningKeepsItsReadMarks) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    addPacket("A.QWK", zip_members::read(fixture("vision3/TESTBBS.QWK")));
    Members saved = zip_members::read(fixture("vision3/VISION3.QWK"));
    std::string messages = member(saved, "MESSAGES.DAT");
    messages[qwk::BlockSize] = qwk::status::PublicRead;
    saved = replaceMember(saved, "MESSAGES.DAT", messages);
    saved.push_back({"READ.TP", "File has been read before\r\n"});
    ScratchDir dir;
    zip_members::write(dir / "B.QWK", saved);
    addPacketBytes("B.QWK", withBadCrc(readFile(dir / "B.QWK"), "DOOR.ID"));

    openEntry(0).answer(msgbox::Ok).call([&] { EXPECT_TRUE(state.FirstOpen); });
    exitPacket().answer(msgbox::No);
    openEntry(1).answer(msgbox::Ok).answer(msgbox::Ok).call([&] {
        EXPECT_FALSE(state.FirstOpen);
        EXPECT_EQ(listLines(), Names{Vision3Read});
        EXPECT_EQ(statusAt(workFile("MESSAGES.DAT"), 2), qwk::status::PublicRead);
        EXPECT_FALSE(enabled(ConlistForm::Bulletins));
        EXPECT_FALSE(enabled(ConlistForm::NewFiles));
    });
    exitPacket().answer(msgbox::No);
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(
        backend.dialogs(),
        (Names{NoPersonalMail, SaveWork,
               dialog("Error!!!",
                      "Mail Packet could not be opened.\rwarning: DOOR.ID fails its CRC check",
                      msgbox::OkOnly),
               YourMail, SaveWork}));
}

// The transcript of one opening and closing: the windows in their order, the progress
// window shown during the table and hidden before the conference window comes up.
TEST_F(PacketFlow, WindowsOfAnOpeningAndAClosing) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    addPacket("VISION3.QWK", zip_members::read(fixture("vision3/VISION3.QWK")));
    openEntry().answer(msgbox::Ok);
    exitPacket().answer(msgbox::No);
    exitProgram();
    EXPECT_EQ(run(), 0);
    Names windows;
    for (const auto& line : backend.transcript()) {
        for (const char* kind : {"show ", "hide ", "unload "}) {
            if (line.rfind(kind, 0) == 0) {
                windows.push_back(line);
            }
        }
    }
    EXPECT_EQ(windows,
              (Names{"show Opening (modal)", "hide Opening", "show Status", "hide Status",
                     "show Conlist (modal)", "hide Conlist", "unload Conlist", "show Opening"}))
        << backend.transcriptText();
}

// Conference numbers of four and five digits, as Synchronet gives them, and more personal
// messages than a byte can count; the packet brings no PERSONAL.NDX, so it is made.
TEST_F(PacketFlow, ConferencesWithLargeNumbersAndManyPersonalMessages) {
    std::vector<test_packet::Message> messages;
    for (int i = 0; i < 300; ++i) {
        messages.push_back({.conference = 10004, .to = "Test User"});
    }
    messages.push_back({.conference = 2001, .to = "Someone Else"});
    messages.push_back({.conference = 2001, .status = qwk::status::PublicRead, .to = "TEST USER"});
    addPacket(
        "BIG.QWK",
        generatedPacket({{0, "Email"}, {1001, "Local"}, {2001, "Fidonet"}, {10004, "Internet"}},
                        messages));
    openEntry().answer(msgbox::Ok).call([&] {
        EXPECT_EQ(listLines(),
                  (Names{" 1001     *         *         *             Local        ",
                         " 2001     2         1         2             Fidonet      ",
                         " 10004    300       300       300           Internet     "}));
        EXPECT_TRUE(enabled(ConlistForm::YourMail));
    });
    exitPacket().answer(msgbox::No);
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(),
              (Names{dialog("Your Mail!",
                            "You have 301 personnel messages.\rClick on the <Your Mail> button "
                            "to read them.",
                            msgbox::OkOnly),
                     SaveWork}));
}

// A QWKE door's TOREADER.EXT marks conferences read-only; the next packet without one
// has none.
TEST_F(PacketFlow, ReadOnlyConferencesComeFromTheToReaderFile) {
    const std::vector<test_packet::Conference> conferences = {
        {0, "Email"}, {1001, "Local"}, {2001, "Announce"}};
    const std::vector<test_packet::Message> messages = {{.conference = 1001}, {.conference = 2001}};
    Members withNotes = generatedPacket(conferences, messages);
    withNotes.push_back({"toreader.ext", "ALIAS Me\r\nAREA 1001 aO\r\nAREA 2001 aRE\r\n"});
    addPacket("A.QWK", withNotes);
    addPacket("B.QWK", generatedPacket(conferences, messages));
    openEntry(0).answer(msgbox::Ok).call([&] {
        EXPECT_EQ(state.ReadOnlyConferences, (std::vector<std::uint16_t>{2001}));
    });
    exitPacket().answer(msgbox::No);
    openEntry(1).answer(msgbox::Ok).call([&] { EXPECT_TRUE(state.ReadOnlyConferences.empty()); });
    exitPacket().answer(msgbox::No);
    exitProgram();
    EXPECT_EQ(run(), 0);
}

// A conference name with commas in it, as a Synchronet board names its subs: every
// conference after it is listed, and the welcome file line after the list is found.
TEST_F(PacketFlow, ConferenceNamesWithCommasKeepTheWholeList) {
    Members packet =
        generatedPacket({{1001, "Local General"},
                         {1004, "Local Midia (Radio, TV, etc)"},
                         {1005, "Local Politics"},
                         {2001, "DOVE-Net, General"}},
                        {{.conference = 1004}, {.conference = 1005}}, "TEST USER", "WELCOME.TXT");
    packet.push_back({"WELCOME.TXT", "Welcome to the board\r\n"});
    addPacket("VERT.QWK", packet);
    openEntry().answer(msgbox::Ok).call([&] {
        EXPECT_EQ(listLines(),
                  (Names{" 1001     *         *         *             Local General",
                         " 1004     1         *         1             Local Midia (Radio, TV, etc)",
                         " 1005     1         *         1             Local Politics",
                         " 2001     *         *         *             DOVE-Net, General"}));
        EXPECT_EQ(state.ReplyConferences,
                  (Names{" 1001 Local General", " 1004 Local Midia (Radio, TV, etc)",
                         " 1005 Local Politics", " 2001 DOVE-Net, General"}));
        EXPECT_EQ(state.WelcomeFile, "WELCOME.TXT");
        EXPECT_NE(backend.consoleOutput().find("Welcome to the board"), std::string::npos);
    });
    exitPacket().answer(msgbox::No);
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(), (Names{NoPersonalMail, SaveWork}));
}

// ------------------------------------------------------------ the progress window

TEST_F(PacketFlow, ProgressGaugeIsDrawnAfterEachConference) {
    struct Case {
        const char* name;
        bool conferenceZero; // listed first in CONTROL.DAT
        std::vector<int> gauge;
    } cases[] = {
        {"ten conferences", false, {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"conference 0 first", true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    int entry = 0;
    for (const auto& c : cases) {
        std::vector<test_packet::Conference> conferences;
        std::vector<test_packet::Message> messages;
        if (c.conferenceZero) {
            conferences.push_back({0, "Email"});
        }
        for (int n = 1; n <= 10; ++n) {
            conferences.push_back({n, "Area " + std::to_string(n)});
            messages.push_back({.conference = static_cast<std::uint16_t>(n)});
        }
        addPacket("GEN" + std::to_string(entry) + ".QWK", generatedPacket(conferences, messages));
        openEntry(entry++).answer(msgbox::Ok).call([&] {
            SCOPED_TRACE(c.name);
            ui::Form& status = tk.form("Status");
            EXPECT_EQ(backend.gaugeAtRedraw, c.gauge);
            EXPECT_EQ(status.gauge("HScroll1").min(), 1);
            EXPECT_EQ(status.gauge("HScroll1").max(), c.gauge.back());
            EXPECT_EQ(status.caption(), "Working....");
            EXPECT_EQ(status.frame("STATUS_TITLE").caption(), "Processing Conferences...");
            EXPECT_FALSE(status.button("S_CANCEL").visible());
            EXPECT_FALSE(status.isVisible());
            EXPECT_EQ(listLines().size(), 10u);
            backend.gaugeAtRedraw.clear();
        });
        exitPacket().answer(msgbox::No);
    }
    exitProgram();
    EXPECT_EQ(run(), 0);
}

std::string replyFile();

// Closing waits for pkzip with the progress window up, its gauge following pkzip's own
// count from 1 to 100; keys typed meanwhile are dropped, so that neither the question
// after the packing nor the opening window afterwards takes them.
TEST_F(PacketFlow, ClosingShowsItsProgressAndDropsTheKeysTypedMeanwhile) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    addPacket("VISION3.QWK", zip_members::read(fixture("vision3/VISION3.QWK")));
    openEntry().answer(msgbox::Ok).call([&] {
        files::writeAll(work + "VISION3.MSG", replyFile());
        backend.statusAtRedraw.clear();
    });
    // Enter typed while the replies are packed would answer the question; while the
    // read marks are saved, it would open the packet again from the opening window.
    exitPacket()
        .typeAhead(ui::key::Enter)
        .answer(msgbox::Yes)
        .typeAhead(ui::key::Enter)
        .typeAhead('X');
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(), (Names{YourMail, SaveWork}));
    // pkzip tells 95 once MESSAGES.DAT is in, then 100 with READ.TP; read from the pipe
    // together with the 100, the 95 is never drawn.
    Names drawn = backend.statusAtRedraw;
    drawn.erase(std::remove(drawn.begin(), drawn.end(), "Saving Read Marks... 95"), drawn.end());
    EXPECT_EQ(drawn, (Names{"Packing Replies... 1", "Packing Replies... 100",
                            "Saving Read Marks... 1", "Saving Read Marks... 100"}))
        << backend.transcriptText();
    Names windows;
    for (const auto& line : backend.transcript()) {
        for (const char* kind : {"show ", "hide ", "dropped "}) {
            if (line.rfind(kind, 0) == 0) {
                windows.push_back(line);
            }
        }
    }
    EXPECT_EQ(windows, (Names{"show Opening (modal)", "hide Opening", "show Status", "hide Status",
                              "show Conlist (modal)", "show Status", "hide Conlist", "hide Status",
                              "dropped typed key 13", "show Status", "hide Status",
                              "dropped typed key 13", "dropped typed key 88", "show Opening"}))
        << backend.transcriptText();
    EXPECT_TRUE(zip_members::read(reply + "VISION3.REP").size() == 1);
    EXPECT_EQ(member(zip_members::read(mail + "VISION3.QWK"), "READ.TP"),
              "File has been read before\r\n");
}

// With more steps than the bar has cells, a step that fills no further cell is not drawn
// again: the first step is, then each that adds a cell of the 55, the last one included.
TEST_F(PacketFlow, ProgressGaugeOfManyStepsIsDrawnAsTheBarGrows) {
    StatusProgress progress(tk, "Working....", "Processing Conferences...");
    progress.start(200);
    for (int step = 1; step <= 200; ++step) {
        progress.advance(step);
    }
    progress.finish();
    std::vector<int> expected = {1, 1};
    for (int step = 2; step <= 200; ++step) {
        if ((step - 1) * 55 / 199 != (step - 2) * 55 / 199) {
            expected.push_back(step);
        }
    }
    EXPECT_EQ(expected.size(), 57u);
    EXPECT_EQ(backend.gaugeAtRedraw, expected);
}

// ------------------------------------------------------------------ the welcome screen

// The lines written to the plain terminal between key waits; the text after the last
// wait is the last entry.
std::vector<int> linesBetweenKeyWaits(const std::string& console) {
    std::vector<int> pages;
    std::size_t from = 0;
    for (;;) {
        std::size_t wait = console.find("<key wait>", from);
        std::string page = console.substr(from, wait == std::string::npos ? wait : wait - from);
        int lines = 0;
        for (std::size_t at = page.find("\r\n"); at != std::string::npos;
             at = page.find("\r\n", at + 2)) {
            ++lines;
        }
        pages.push_back(lines);
        if (wait == std::string::npos) {
            return pages;
        }
        from = wait + std::string("<key wait>").size();
    }
}

TEST_F(PacketFlow, WelcomeScreenIsShownPageByPageBeforeTheConferenceWindow) {
    struct Case {
        const char* name;
        int lines;              // -1: the packet has no welcome file
        const char* memberName; // as packed
        std::vector<int> pages; // lines before each key wait, then after the last
    } cases[] = {
        {"50 lines", 50, "WELCOME.TXT", {23, 23, 4, 0}},
        {"23 lines", 23, "WELCOME.TXT", {23, 0, 0}},
        {"one line, packed in lower case", 1, "welcome.txt", {1, 0}},
        {"empty file", 0, "WELCOME.TXT", {0, 0}},
        {"no welcome file", -1, "", {0}},
    };
    // Where each opening's output starts in the console output and in the transcript.
    std::vector<std::pair<std::size_t, std::size_t>> starts(std::size(cases));
    int entry = 0;
    for (const auto& c : cases) {
        auto& [consoleFrom, transcriptFrom] = starts[static_cast<std::size_t>(entry)];
        Members packet = generatedPacket({{1, "General"}}, {{}}, "TEST USER", "WELCOME.TXT");
        std::string text;
        for (int i = 1; i <= c.lines; ++i) {
            text += "Welcome line " + std::to_string(i) + "\r\n";
        }
        if (c.lines >= 0) {
            packet.push_back({c.memberName, text});
        }
        // The list is sorted by name: W0, W1 ...
        addPacket("W" + std::to_string(entry) + ".QWK", packet);
        script().call([&] {
            consoleFrom = backend.consoleOutput().size();
            transcriptFrom = backend.transcript().size();
        });
        openEntry(entry++).answer(msgbox::Ok).call([&] {
            SCOPED_TRACE(c.name);
            std::string console = backend.consoleOutput().substr(consoleFrom);
            EXPECT_EQ(linesBetweenKeyWaits(console), c.pages) << console;
            // Each page starts on a cleared screen with the next line of the file.
            for (int first : {1, 24, 47}) {
                if (first <= c.lines) {
                    EXPECT_NE(console.find("\x1b[2JWelcome line " + std::to_string(first) + "\r\n"),
                              std::string::npos)
                        << first;
                }
            }
            Names order;
            for (std::size_t i = transcriptFrom; i < backend.transcript().size(); ++i) {
                const std::string& line = backend.transcript()[i];
                if (line == "windows off" || line == "windows on" || line == "key wait" ||
                    line.rfind("show Conlist", 0) == 0) {
                    order.push_back(line);
                }
            }
            Names expected;
            if (c.lines >= 0) {
                expected.push_back("windows off");
                expected.insert(expected.end(), c.pages.size() - 1, "key wait");
                expected.push_back("windows on");
            }
            expected.push_back("show Conlist (modal)");
            EXPECT_EQ(order, expected);
        });
        exitPacket().answer(msgbox::No);
    }
    exitProgram();
    EXPECT_EQ(run(), 0);
}

// ------------------------------------------------------------ an earlier reply packet

// A reply packet waiting in the reply directory, in the spelling its maker gave it.
TEST_F(PacketFlow, EarlierReplyPacketIsTakenUpOrDeleted) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    struct Case {
        const char* rep;     // under the fixtures folder
        const char* savedAs; // its name in the reply directory
        int answer;
    } cases[] = {
        {"vision3/VISION3.REP", "VISION3.REP", msgbox::Yes},
        {"multimail/vision3.rep", "vision3.rep", msgbox::Yes},
        {"vision3/VISION3.REP", "VISION3.REP", msgbox::No},
        {"multimail/vision3.rep", "vision3.rep", msgbox::No},
    };
    addPacket("VISION3.QWK", zip_members::read(fixture("vision3/VISION3.QWK")));
    Names expectedDialogs;
    for (const auto& c : cases) {
        const std::string trace = std::string(c.rep) + (c.answer == msgbox::Yes ? " Yes" : " No");
        const Members rep = zip_members::read(fixture(c.rep));
        const std::string replies = member(rep, "VISION3.MSG");
        script().call([&, rep] { zip_members::write(reply + c.savedAs, rep); });
        openEntry().answer(msgbox::Ok).answer(c.answer).call([&, trace, replies] {
            SCOPED_TRACE(trace);
            if (c.answer == msgbox::Yes) {
                EXPECT_EQ(workFile("VISION3.MSG"), replies);
                EXPECT_TRUE(enabled(ConlistForm::Replies));
                EXPECT_EQ(entries(reply), (Names{".VISION3.lock", c.savedAs}));
            } else {
                EXPECT_FALSE(files::exists(work + "VISION3.MSG"));
                EXPECT_FALSE(enabled(ConlistForm::Replies));
                EXPECT_EQ(entries(reply), Names{".VISION3.lock"});
            }
        });
        exitPacket().answer(msgbox::No).call([&, trace, replies] {
            SCOPED_TRACE(trace);
            expectClosed();
            if (c.answer == msgbox::Yes) {
                // The replies are packed again into the same reply packet.
                EXPECT_EQ(entries(reply), Names{c.savedAs});
                Members packed = zip_members::read(reply + c.savedAs);
                EXPECT_EQ(zip_members::names(packed), Names{"VISION3.MSG"});
                EXPECT_EQ(member(packed, "VISION3.MSG"), replies);
            } else {
                EXPECT_EQ(entries(reply), Names{});
            }
            fs::remove_all(reply);
            fs::create_directories(reply);
        });
        expectedDialogs.insert(expectedDialogs.end(), {YourMail, EarlierReplies, SaveWork});
    }
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(), expectedDialogs);
}

// A reply packet that cannot be unpacked is told and left where it is.
TEST_F(PacketFlow, EarlierReplyPacketThatCannotBeUnpacked) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    addPacket("VISION3.QWK", zip_members::read(fixture("vision3/VISION3.QWK")));
    files::writeAll(reply + "VISION3.REP", "not a zip");
    openEntry().answer(msgbox::Ok).answer(msgbox::Yes).answer(msgbox::Ok).call([&] {
        EXPECT_FALSE(enabled(ConlistForm::Replies));
        EXPECT_EQ(readFile(reply + "VISION3.REP"), "not a zip");
    });
    exitPacket().answer(msgbox::No).call([&] {
        expectClosed();
        EXPECT_EQ(readFile(reply + "VISION3.REP"), "not a zip");
    });
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(),
              (Names{YourMail, EarlierReplies,
                     dialog("ERROR!", "Reply packet not opened.", msgbox::OkOnly), SaveWork}));
}

std::string replyFile();

// A reply packet that cannot be unpacked holds replies the reply file lacks: a closing
// that packs new replies first renames it aside, to the next free name, and says so.
TEST_F(PacketFlow, AnEarlierReplyPacketNotOpenedIsSetAsideNotPackedOver) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    struct Case {
        const char* what;
        const char* earlier; // the name of the damaged reply packet
        Names before;        // also in the reply directory
        Names after;         // the reply directory after closing, the new packet excepted
        std::string aside;   // the name it was given
    } cases[] = {
        {"first", "VISION3.REP", {}, {"VISION3-1.REP.BAD"}, "VISION3-1.REP.BAD"},
        {"lower-case name", "vision3.rep", {}, {"VISION3-1.REP.BAD"}, "VISION3-1.REP.BAD"},
        {"one set aside before",
         "VISION3.REP",
         {"VISION3-1.REP.BAD"},
         {"VISION3-1.REP.BAD", "VISION3-2.REP.BAD"},
         "VISION3-2.REP.BAD"},
    };
    addPacket("VISION3.QWK", zip_members::read(fixture("vision3/VISION3.QWK")));
    const std::string replies = replyFile();
    Names expectedDialogs;
    for (const auto& c : cases) {
        script().call([&] {
            for (const auto& name : c.before) {
                files::writeAll(reply + name, "set aside before");
            }
            files::writeAll(reply + c.earlier, "not a zip");
        });
        openEntry().answer(msgbox::Ok).answer(msgbox::Yes).answer(msgbox::Ok).call([&] {
            files::writeAll(work + "VISION3.MSG", replies); // a reply written
        });
        exitPacket().answer(msgbox::Ok).answer(msgbox::No).call([&] {
            SCOPED_TRACE(c.what);
            expectClosed();
            Names expected = c.after;
            expected.push_back("VISION3.REP");
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(entries(reply), expected);
            EXPECT_EQ(readFile(reply + c.aside), "not a zip");
            for (const auto& name : c.before) {
                EXPECT_EQ(readFile(reply + name), "set aside before");
            }
            Members packed = zip_members::read(reply + "VISION3.REP");
            EXPECT_EQ(member(packed, "VISION3.MSG"), replies);
            fs::remove_all(reply);
            fs::create_directories(reply);
        });
        expectedDialogs.insert(
            expectedDialogs.end(),
            {YourMail, EarlierReplies, dialog("ERROR!", "Reply packet not opened.", msgbox::OkOnly),
             dialog("Earlier Reply Packet Kept",
                    "Your earlier reply packet could not be opened, so it is\rkept as " + c.aside +
                        ".\rYour new replies are in VISION3.REP.",
                    msgbox::OkOnly),
             SaveWork});
    }
    // Taken up whole the next time, the reply packet is packed again as before.
    script().call([&] { zip_members::write(reply + "VISION3.REP", {{"VISION3.MSG", replies}}); });
    openEntry().answer(msgbox::Ok).answer(msgbox::Yes);
    exitPacket().answer(msgbox::No).call([&] {
        EXPECT_EQ(entries(reply), Names{"VISION3.REP"});
        EXPECT_EQ(member(zip_members::read(reply + "VISION3.REP"), "VISION3.MSG"), replies);
    });
    expectedDialogs.insert(expectedDialogs.end(), {YourMail, EarlierReplies, SaveWork});
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(), expectedDialogs);
}

// Set aside, and then the new replies cannot be packed either: both stay, each where the
// user is told it is.
TEST_F(PacketFlow, AnEarlierReplyPacketSetAsideWhenTheNewOneFailsToo) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    const std::string bin = root / "bin/";
    fs::create_directories(bin);
    fs::create_symlink(std::string(TALLPOST_ARCHIVER_DIR) + "pkunzip", bin + "pkunzip");
    files::writeAll(bin + "pkzip", "#!/bin/sh\nexit 1\n");
    fs::permissions(bin + "pkzip", fs::perms::owner_all);
    root.write("TALLPOST.CFG", mail + "\r\n" + reply + "\r\n" + work + "\r\n" + bin +
                                   "\r\n/bin/sh\r\nNONE\r\nNONE\r\n");
    addPacket("VISION3.QWK", zip_members::read(fixture("vision3/VISION3.QWK")));
    files::writeAll(reply + "VISION3.REP", "not a zip");
    const std::string replies = replyFile();
    openEntry().answer(msgbox::Ok).answer(msgbox::Yes).answer(msgbox::Ok).call([&] {
        files::writeAll(work + "VISION3.MSG", replies);
    });
    exitPacket()
        .answer(msgbox::No)
        .answer(msgbox::Ok)
        .answer(msgbox::Ok)
        .answer(msgbox::No)
        .call([&] {
            EXPECT_EQ(entries(reply), Names{"VISION3-1.REP.BAD"});
            EXPECT_EQ(readFile(reply + "VISION3-1.REP.BAD"), "not a zip");
            EXPECT_EQ(entries(work), Names{"VISION3.MSG"});
            EXPECT_EQ(readFile(work + "VISION3.MSG"), replies);
        });
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(),
              (Names{YourMail, EarlierReplies,
                     dialog("ERROR!", "Reply packet not opened.", msgbox::OkOnly), PackingFailed,
                     RepliesStay,
                     dialog("Earlier Reply Packet Kept",
                            "Your earlier reply packet could not be opened, so it is\r"
                            "kept as VISION3-1.REP.BAD.",
                            msgbox::OkOnly),
                     SaveWork}));
}

// ------------------------------------------------------------ one run at a time

std::string workDirInUse(pid_t holder) {
    return dialog("Work Directory In Use",
                  "Your Work directory is in use by TallPost process " + std::to_string(holder) +
                      ",\rwhich has a packet open there. Close that packet first,\r"
                      "or give each TallPost a Work directory of its own.",
                  msgbox::OkOnly);
}

// While another run holds the work directory, opening a packet touches nothing there.
TEST_F(PacketFlow, AWorkDirectoryInUseByAnotherRunOpensNothing) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    addPacket("VISION3.QWK", zip_members::read(fixture("vision3/VISION3.QWK")));
    files::writeAll(work + "MESSAGES.DAT", "the other run's");
    // Which it knows for its own.
    packet::recordOwnFiles(work, {});
    DirectoryLock otherRun;
    ASSERT_TRUE(otherRun.take(work));
    openEntry().answer(msgbox::Ok).call([&] {
        EXPECT_EQ(entries(work), (Names{".tallpost.files", ".tallpost.lock", "MESSAGES.DAT"}));
        EXPECT_EQ(readFile(work + "MESSAGES.DAT"), "the other run's");
        EXPECT_FALSE(tk.isLoaded("Conlist"));
        EXPECT_TRUE(tk.form("Opening").isVisible());
        EXPECT_FALSE(state.WorkDirLock.held());
        otherRun.release();
    });
    // Once it has let go, the packet opens, and its closing lets go in turn.
    openEntry().answer(msgbox::Ok).call([&] {
        EXPECT_TRUE(state.WorkDirLock.held());
        EXPECT_TRUE(DirectoryLock::heldElsewhere(work));
    });
    exitPacket().answer(msgbox::No).call([&] {
        expectClosed();
        EXPECT_FALSE(state.WorkDirLock.held());
    });
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(), (Names{workDirInUse(::getpid()), YourMail, SaveWork}));
}

// A work directory that holds files of the user's own (a directory of documents) names
// them before anything there is deleted. Yes opens the packet and leaves them as they are,
// also those named as a packet's files are (one the packet holds too is back after the
// closing); No opens nothing and touches nothing.
class UsersOwnFiles : public PacketFlow, public ::testing::WithParamInterface<bool> {};

TEST_P(UsersOwnFiles, AreNamedBeforeTheOpeningAndLeftAlone) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    const bool open = GetParam();
    addPacket("VISION3.QWK", zip_members::read(fixture("vision3/VISION3.QWK")));
    const std::map<std::string, std::string> users = {
        {"ADDRESS.DAT", "the user's addresses"},
        {"BLT1.TXT", "the user's bulletin draft"},
        {"DOOR.ID", "the user's door notes"},
        {"THESIS.DOC", "the user's thesis"},
    };
    Names names;
    for (const auto& [name, bytes] : users) {
        files::writeAll(work + name, bytes);
        names.push_back(name);
    }
    // While the packet is open its DOOR.ID stands in the place of the user's.
    auto expectUsersFiles = [&](bool packetOpen) {
        for (const auto& [name, bytes] : users) {
            EXPECT_EQ(readFile(work + name),
                      packetOpen && name == "DOOR.ID"
                          ? member(zip_members::read(mail + "VISION3.QWK"), "DOOR.ID")
                          : bytes)
                << name;
        }
    };
    const std::string question =
        dialog("Files In Work Directory",
               "Your Work directory " + work +
                   " holds 4 files that are not TallPost's. Open the packet anyway?",
               msgbox::YesNo);
    if (open) {
        openEntry().answer(msgbox::Yes).answer(msgbox::Ok).call([&] {
            expectUsersFiles(true);
            EXPECT_TRUE(tk.form("Conlist").isVisible());
            EXPECT_EQ(listLines(), Names{Vision3Line});
        });
        exitPacket().answer(msgbox::No).call([&] {
            EXPECT_EQ(entries(work), names);
            expectUsersFiles(false);
            EXPECT_FALSE(tk.isLoaded("Conlist"));
            EXPECT_TRUE(tk.form("Opening").isVisible());
        });
    } else {
        openEntry().answer(msgbox::No).call([&] {
            EXPECT_EQ(entries(work), names);
            expectUsersFiles(false);
            EXPECT_FALSE(tk.isLoaded("Conlist"));
            EXPECT_TRUE(tk.form("Opening").isVisible());
            EXPECT_FALSE(state.WorkDirLock.held());
        });
    }
    exitProgram();
    EXPECT_EQ(run(), 0);
    const Names told = open ? Names{question, YourMail, SaveWork} : Names{question};
    EXPECT_EQ(backend.dialogs(), told);
}

INSTANTIATE_TEST_SUITE_P(Answers, UsersOwnFiles, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "YesOpensThePacket" : "NoOpensNothing";
                         });

// A packet with a member named as the lock file: unpacked over it, it does not open the
// work directory to another run, and it goes with the closing.
TEST_F(PacketFlow, AMemberNamedAsTheLockKeepsTheLock) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    Members packet = zip_members::read(fixture("vision3/VISION3.QWK"));
    packet.push_back({".tallpost.lock", "a member"});
    addPacket("VISION3.QWK", packet);
    openEntry().answer(msgbox::Ok).call([&] {
        EXPECT_EQ(readFile(work + ".tallpost.lock"), std::to_string(::getpid()) + "\n");
        DirectoryLock otherRun;
        EXPECT_FALSE(otherRun.take(work));
    });
    exitPacket().answer(msgbox::No).call([&] { expectClosed(); });
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(), (Names{YourMail, SaveWork}));
}

std::string replyFile();

// Another run of the program, as far as a lock goes: a process that holds the lock
// fileName of dir until it is told to let go.
class OtherRun {
public:
    OtherRun(const std::string& dir, const std::string& fileName) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(done_) != 0) {
            throw std::runtime_error("no pipe");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(done_[1]);
            DirectoryLock lock;
            char c = lock.take(dir, fileName) ? 'y' : 'n';
            [[maybe_unused]] ssize_t w = ::write(ready[1], &c, 1);
            [[maybe_unused]] ssize_t r = ::read(done_[0], &c, 1);
            lock.release();
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done_[0]);
        char c = 0;
        holds_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
        ::close(ready[0]);
    }
    ~OtherRun() { end(); }
    OtherRun(const OtherRun&) = delete;
    OtherRun& operator=(const OtherRun&) = delete;

    bool holds() const { return holds_; }
    pid_t pid() const { return pid_; }
    // Closes its packet: the lock goes, and the process ends.
    void end() {
        if (pid_ > 0) {
            ::close(done_[1]);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int done_[2] = {-1, -1};
    bool holds_ = false;
};

std::string repliesInUse(pid_t holder) {
    return dialog("Replies In Use",
                  "The replies to VISION3 are in use by TallPost process " +
                      std::to_string(holder) +
                      ",\rwhich has a packet of that board open. Close that packet first:\r"
                      "one TallPost at a time answers a board.",
                  msgbox::OkOnly);
}

// Another run, with a work directory of its own, has a packet of the same board open: its
// replies go into the same reply packet, so this run opens nothing of that board and
// leaves the reply packet alone. Once the other run is done, the packet opens, and the
// board's replies are this run's until its closing.
TEST_F(PacketFlow, ABoardAnsweredByAnotherRunIsNotOpened) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    addPacket("VISION3.QWK", zip_members::read(fixture("vision3/VISION3.QWK")));
    addPacket("TESTBBS.QWK", zip_members::read(fixture("vision3/TESTBBS.QWK")));
    const std::string replies = replyFile();
    zip_members::write(reply + "VISION3.REP", {{"VISION3.MSG", replies}});
    const std::string theirs = readFile(reply + "VISION3.REP");
    OtherRun otherRun(reply, ".VISION3.lock");
    ASSERT_TRUE(otherRun.holds());
    const pid_t other = otherRun.pid();
    // The list is in directory order: find VISION3.QWK's entry.
    int vision3 = -1;
    script().call([&] {
        auto& packets = tk.form("Opening").listBox("PACKETS");
        for (int i = 0; i < packets.count(); ++i) {
            if (packets.itemData(i) == "VISION3.QWK") {
                vision3 = i;
            }
        }
        ASSERT_GE(vision3, 0);
    });
    auto openVision3 = [&]() -> ui::headless::Script& {
        return script()
            .call([&] { tk.form("Opening").listBox("PACKETS").setListIndex(vision3); })
            .click("Opening", "O_Command", OpenMail);
    };
    openVision3().answer(msgbox::Ok).call([&] {
        EXPECT_EQ(entries(work), Names{});
        EXPECT_EQ(entries(reply), (Names{".VISION3.lock", "VISION3.REP"}));
        EXPECT_TRUE(sameBytes(readFile(reply + "VISION3.REP"), theirs));
        EXPECT_FALSE(tk.isLoaded("Conlist"));
        EXPECT_TRUE(tk.form("Opening").isVisible());
        EXPECT_FALSE(state.WorkDirLock.held());
        EXPECT_FALSE(state.BoardLock.held());
        EXPECT_TRUE(DirectoryLock::heldElsewhere(reply, ".VISION3.lock"));
    });
    // Another board's packet opens meanwhile.
    script().call([&] {
        auto& packets = tk.form("Opening").listBox("PACKETS");
        packets.setListIndex(1 - vision3);
    });
    script().click("Opening", "O_Command", OpenMail).answer(msgbox::Ok).call([&] {
        EXPECT_TRUE(tk.form("Conlist").isVisible());
        EXPECT_EQ(state.BbsId, "TESTBBS");
        EXPECT_TRUE(state.BoardLock.held());
        EXPECT_TRUE(DirectoryLock::heldElsewhere(reply, ".TESTBBS.lock"));
    });
    exitPacket().answer(msgbox::No).call([&] {
        expectClosed();
        EXPECT_FALSE(fs::exists(reply + ".TESTBBS.lock"));
        otherRun.end();
    });
    openVision3().answer(msgbox::Ok).answer(msgbox::Yes).call([&] {
        EXPECT_TRUE(tk.form("Conlist").isVisible());
        EXPECT_TRUE(state.BoardLock.held());
        DirectoryLock another;
        EXPECT_FALSE(another.take(reply, ".VISION3.lock"));
        EXPECT_EQ(another.holder(), ::getpid());
    });
    exitPacket().answer(msgbox::No).call([&] {
        expectClosed();
        EXPECT_FALSE(state.BoardLock.held());
        EXPECT_EQ(entries(reply), Names{"VISION3.REP"});
        EXPECT_EQ(member(zip_members::read(reply + "VISION3.REP"), "VISION3.MSG"), replies);
    });
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(), (Names{repliesInUse(other), NoPersonalMail, SaveWork, YourMail,
                                        EarlierReplies, SaveWork}));
}

// A reply packet that another program wrote while the packet was open (one that ignores
// the lock, or the user's own hand) holds replies this run never took up: the closing
// sets it aside, never packs over it, and says so.
TEST_F(PacketFlow, AReplyPacketWrittenMeanwhileIsSetAsideNotPackedOver) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    const std::string replies = replyFile();
    const Members earlier = zip_members::read(fixture("vision3/VISION3.REP"));
    std::string theirs;
    {
        ScratchDir scratch;
        zip_members::write(scratch / "THEIRS.REP", {{"VISION3.MSG", replies + "theirs"}});
        theirs = files::readAll(scratch / "THEIRS.REP");
    }
    struct Case {
        const char* what;
        bool earlierPacket; // a reply packet there at the opening, taken up
        std::function<void()> meanwhile;
    } cases[] = {
        {"appeared", false, [&] { files::writeAll(reply + "VISION3.REP", theirs); }},
        {"appeared in lower case", false, [&] { files::writeAll(reply + "vision3.rep", theirs); }},
        {"replaced", true,
         [&] {
             files::writeAll(reply + "NEW.REP", theirs);
             fs::rename(reply + "NEW.REP", reply + "VISION3.REP");
         }},
        {"rewritten in place", true,
         [&] {
             std::ofstream out(reply + "VISION3.REP", std::ios::binary | std::ios::trunc);
             out << theirs;
         }},
    };
    addPacket("VISION3.QWK", zip_members::read(fixture("vision3/VISION3.QWK")));
    const std::string kept = dialog("Reply Packet Kept",
                                    "Your reply packet VISION3.REP was written by another program\r"
                                    "while this packet was open, so it is kept as "
                                    "VISION3-1.REP.BAD.\rYour new replies are in VISION3.REP.",
                                    msgbox::OkOnly);
    Names expectedDialogs;
    for (const auto& c : cases) {
        if (c.earlierPacket) {
            script().call([&] { zip_members::write(reply + "VISION3.REP", earlier); });
        }
        openEntry().answer(msgbox::Ok);
        if (c.earlierPacket) {
            script().answer(msgbox::Yes);
        }
        script().call([&] {
            files::writeAll(work + "VISION3.MSG", replies); // a reply written
            c.meanwhile();
        });
        exitPacket().answer(msgbox::Ok).answer(msgbox::No).call([&] {
            SCOPED_TRACE(c.what);
            expectClosed();
            EXPECT_EQ(entries(reply), (Names{"VISION3-1.REP.BAD", "VISION3.REP"}));
            EXPECT_TRUE(sameBytes(readFile(reply + "VISION3-1.REP.BAD"), theirs));
            Members packed = zip_members::read(reply + "VISION3.REP");
            EXPECT_EQ(zip_members::names(packed), Names{"VISION3.MSG"});
            EXPECT_EQ(member(packed, "VISION3.MSG"), replies);
            fs::remove_all(reply);
            fs::create_directories(reply);
        });
        expectedDialogs.push_back(YourMail);
        if (c.earlierPacket) {
            expectedDialogs.push_back(EarlierReplies);
        }
        expectedDialogs.insert(expectedDialogs.end(), {kept, SaveWork});
    }
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(), expectedDialogs);
}

// A link put where a lock file goes (to a file of the user's, say) is never written
// through: the lock file is made anew in its place, and the file is left as it was.
TEST_F(PacketFlow, ALinkInALocksPlaceIsNeverWrittenThrough) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    struct Case {
        const char* what;
        std::string lock;
        bool hard;
    } cases[] = {
        {"work directory, symbolic link", work + ".tallpost.lock", false},
        {"work directory, hard link", work + ".tallpost.lock", true},
        {"reply directory, symbolic link", reply + ".VISION3.lock", false},
        {"reply directory, hard link", reply + ".VISION3.lock", true},
    };
    addPacket("VISION3.QWK", zip_members::read(fixture("vision3/VISION3.QWK")));
    const std::string precious = root / "precious.txt";
    Names expectedDialogs;
    for (const auto& c : cases) {
        script().call([&] {
            files::writeAll(precious, "the user's own");
            if (c.hard) {
                fs::create_hard_link(precious, c.lock);
            } else {
                fs::create_symlink(precious, c.lock);
            }
        });
        openEntry().answer(msgbox::Ok).call([&] {
            SCOPED_TRACE(c.what);
            EXPECT_TRUE(tk.form("Conlist").isVisible());
            EXPECT_EQ(readFile(precious), "the user's own");
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.lock)));
            EXPECT_EQ(fs::hard_link_count(c.lock), 1u);
            EXPECT_EQ(readFile(c.lock), std::to_string(::getpid()) + "\n");
        });
        exitPacket().answer(msgbox::No).call([&] {
            SCOPED_TRACE(c.what);
            expectClosed();
            EXPECT_EQ(readFile(precious), "the user's own");
            EXPECT_FALSE(fs::exists(fs::symlink_status(c.lock)));
        });
        expectedDialogs.insert(expectedDialogs.end(), {YourMail, SaveWork});
    }
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(), expectedDialogs);
}

// A lock that cannot be had is told with its lock file's path and what is in the way,
// and nothing is opened.
TEST_F(PacketFlow, ALockThatCannotBeHadIsToldWithItsPath) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    struct Case {
        const char* what;
        std::string lock;
        std::string told;
    } cases[] = {
        {"work directory", work + ".tallpost.lock",
         dialog("Work Directory Not Locked",
                "TallPost cannot lock your Work directory: its lock file\r" + work +
                    ".tallpost.lock\ris a directory.",
                msgbox::OkOnly)},
        {"reply directory", reply + ".VISION3.lock",
         dialog("Replies Not Locked",
                "TallPost cannot lock the replies to VISION3: their lock file\r" + reply +
                    ".VISION3.lock\ris a directory.",
                msgbox::OkOnly)},
    };
    addPacket("VISION3.QWK", zip_members::read(fixture("vision3/VISION3.QWK")));
    Names expectedDialogs;
    for (const auto& c : cases) {
        script().call([&] { fs::create_directory(c.lock); });
        openEntry().answer(msgbox::Ok).call([&] {
            SCOPED_TRACE(c.what);
            EXPECT_FALSE(tk.isLoaded("Conlist"));
            EXPECT_TRUE(tk.form("Opening").isVisible());
            EXPECT_FALSE(state.WorkDirLock.held());
            EXPECT_FALSE(state.BoardLock.held());
            EXPECT_TRUE(fs::is_directory(c.lock));
            fs::remove(c.lock);
            EXPECT_EQ(entries(work), Names{});
        });
        expectedDialogs.push_back(c.told);
    }
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(), expectedDialogs);
}

// The read marks go back into the packet only from the MESSAGES.DAT unpacked from it:
// the status bytes written in place since, and a CONTROL.DAT of the same board.
TEST_F(PacketFlow, ReadMarksGoBackOnlyFromThePacketsOwnMessages) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    const Members vision3 = zip_members::read(fixture("vision3/VISION3.QWK"));
    const Members testbbs = zip_members::read(fixture("vision3/TESTBBS.QWK"));
    const std::string NotOurs = dialog("ERROR!!!",
                                       "The MESSAGES.DAT in your Work directory is not the one\r"
                                       "unpacked from VISION3.QWK: it is not packed into it.\r"
                                       "The Messages Read pointers are not saved.",
                                       msgbox::OkOnly);
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        bool saved;
    } cases[] = {
        {"marked read in place", [&] { setStatus("MESSAGES.DAT", 2, '-'); }, true},
        {"another board's unpacked over it",
         [&] {
             files::writeAll(work + "NEW.DAT", member(testbbs, "MESSAGES.DAT"));
             files::replace(work + "NEW.DAT", work + "MESSAGES.DAT");
             files::writeAll(work + "CONTROL.DAT", member(testbbs, "CONTROL.DAT"));
         },
         false},
        {"the same bytes in a new file",
         [&] {
             files::writeAll(work + "NEW.DAT", workFile("MESSAGES.DAT"));
             files::replace(work + "NEW.DAT", work + "MESSAGES.DAT");
         },
         false},
        {"another board's CONTROL.DAT",
         [&] { files::writeAll(work + "CONTROL.DAT", member(testbbs, "CONTROL.DAT")); }, false},
        {"MESSAGES.DAT gone", [&] { files::remove(work + "MESSAGES.DAT"); }, false},
    };
    const std::string original = [&] {
        addPacket("VISION3.QWK", vision3);
        return readFile(mail + "VISION3.QWK");
    }();
    Names expectedDialogs;
    for (const auto& c : cases) {
        script().call([&] { files::writeAll(mail + "VISION3.QWK", original); });
        openEntry().answer(msgbox::Ok).call([&] { c.meanwhile(); });
        exitPacket().answer(msgbox::Yes);
        if (!c.saved) {
            script().answer(msgbox::Ok);
        }
        script().call([&] {
            SCOPED_TRACE(c.what);
            expectClosed();
            Members now = zip_members::read(mail + "VISION3.QWK");
            if (c.saved) {
                EXPECT_EQ(statusAt(member(now, "MESSAGES.DAT"), 2), '-');
                EXPECT_NE(zip_members::find(now, "READ.TP"), nullptr);
            } else {
                EXPECT_TRUE(sameBytes(readFile(mail + "VISION3.QWK"), original));
            }
        });
        expectedDialogs.insert(expectedDialogs.end(), {YourMail, SaveWork});
        if (!c.saved) {
            expectedDialogs.push_back(NotOurs);
        }
    }
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(), expectedDialogs);
}

// ------------------------------------------------------------------ packing the replies

// A reply file as the reply writer leaves it: the header block, then one reply.
std::string replyFile() {
    test_packet::Message m;
    m.to = "SYSOP";
    m.from = "TESTUSER";
    m.subject = "A reply";
    m.body = "Thanks for the welcome.";
    return qwk::replyHeaderBlock("VISION3") + test_packet::messageBlocks(m);
}

TEST_F(PacketFlow, RepliesThatCannotBePackedAreOfferedForCopying) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    // A reply packet that exists read-only refuses the replies, even to root. It is the
    // one taken up at the opening, made read-only since: the same packet still.
    const Members earlier = zip_members::read(fixture("vision3/VISION3.REP"));
    auto earlierReplyPacket = [this, earlier] {
        zip_members::write(reply + "VISION3.REP", earlier);
    };
    auto readOnlyReplyPacket = [this] {
        fs::permissions(reply + "VISION3.REP", fs::perms::owner_read | fs::perms::group_read);
    };
    // A file where the reply directory was: nothing can be written there.
    auto replyDirectoryGone = [this] {
        fs::remove_all(reply);
        files::writeAll(root / "reply", "in the way");
    };
    struct Case {
        const char* name;
        std::function<void()> before; // before the opening, which takes up a packet made here
        std::function<void()> spoil;
        int answer;
        bool copied; // the reply directory holds VISION3.MSG
        Names dialogs;
    } cases[] = {
        {"read-only reply packet, Yes",
         earlierReplyPacket,
         readOnlyReplyPacket,
         msgbox::Yes,
         true,
         {PackingFailed, SaveWork}},
        {"read-only reply packet, No",
         earlierReplyPacket,
         readOnlyReplyPacket,
         msgbox::No,
         false,
         {PackingFailed, RepliesStay, SaveWork}},
        {"reply directory gone, Yes",
         nullptr,
         replyDirectoryGone,
         msgbox::Yes,
         false,
         {PackingFailed, CopyFailed, SaveWork}},
    };
    addPacket("VISION3.QWK", zip_members::read(fixture("vision3/VISION3.QWK")));
    const std::string replies = replyFile();
    // Where each closing's dialogs start.
    std::vector<std::size_t> starts(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::size_t& dialogsFrom = starts[i];
        if (c.before) {
            script().call(c.before);
        }
        openEntry().answer(msgbox::Ok);
        if (c.before) {
            script().answer(msgbox::Yes); // the reply file already there is used
        }
        script().call([&] {
            files::writeAll(work + "VISION3.MSG", replies);
            c.spoil();
            dialogsFrom = backend.dialogs().size();
        });
        exitPacket().answer(c.answer);
        if (c.dialogs.size() == 3) {
            script().answer(msgbox::Ok);
        }
        script().answer(msgbox::No).call([&] {
            SCOPED_TRACE(c.name);
            Names dialogs = backend.dialogs();
            EXPECT_EQ(Names(dialogs.begin() + static_cast<long>(dialogsFrom), dialogs.end()),
                      c.dialogs);
            EXPECT_FALSE(tk.isLoaded("Conlist"));
            EXPECT_TRUE(tk.form("Opening").isVisible());
            if (c.copied) {
                EXPECT_EQ(readFile(reply + "VISION3.MSG"), replies);
            } else if (fs::is_directory(reply)) {
                EXPECT_FALSE(fs::exists(reply + "VISION3.MSG"));
            }
            if (c.copied) {
                EXPECT_EQ(entries(work), Names{});
            } else {
                // The replies are nowhere else: they stay.
                EXPECT_EQ(entries(work), Names{"VISION3.MSG"});
                EXPECT_EQ(readFile(work + "VISION3.MSG"), replies);
            }
            fs::remove_all(root / "reply");
            fs::remove_all(work);
            fs::create_directories(reply);
            fs::create_directories(work);
        });
    }
    exitProgram();
    EXPECT_EQ(run(), 0);
}

// The reply file kept in the work directory survives the next unpacking and is packed
// when that packet is closed.
TEST_F(PacketFlow, ReplyFileLeftInTheWorkDirectoryIsPackedAtTheNextClosing) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    addPacket("VISION3.QWK", zip_members::read(fixture("vision3/VISION3.QWK")));
    const std::string replies = replyFile();
    for (const char* name :
         {"OLD.NDX", "STALE.DAT", "BLT1.TXT", "DOOR.ID", "READ.TP", "NOTES.TXT"}) {
        files::writeAll(work + name, "left over");
    }
    files::writeAll(work + "VISION3.MSG", replies);
    // Left by a run that was killed with its packet open, which had recorded them.
    packet::recordOwnFiles(work, {});
    openEntry().answer(msgbox::Ok).call([&] {
        // Only the packet's kinds of files went before unpacking.
        EXPECT_TRUE(state.FirstOpen);
        EXPECT_FALSE(enabled(ConlistForm::Bulletins));
        // And the lock of the run that has the packet open, and its list of own files.
        EXPECT_EQ(entries(work),
                  (Names{".tallpost.files", ".tallpost.lock", "001.NDX", "CONTROL.DAT", "DOOR.ID",
                         "MESSAGES.DAT", "NOTES.TXT", "PERSONAL.NDX", "VISION3.MSG"}));
        EXPECT_EQ(workFile("VISION3.MSG"), replies);
        // Its replies can be viewed.
        EXPECT_TRUE(enabled(ConlistForm::Replies));
    });
    exitPacket().answer(msgbox::No).call([&] {
        expectClosed();
        Members packed = zip_members::read(reply + "VISION3.REP");
        EXPECT_EQ(zip_members::names(packed), Names{"VISION3.MSG"});
        EXPECT_EQ(member(packed, "VISION3.MSG"), replies);
    });
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(), (Names{YourMail, SaveWork}));
}

// A board that sent a HEADERS.DAT reads the long fields from one in the reply packet:
// the packed reply file has no QWKE lines and HEADERS.DAT a section for each message,
// naming the message answered by the Message-ID the packet gave it, by its offset after
// the deleted replies went. Taking the reply packet up again puts the QWKE lines back
// into the reply file.
TEST_F(PacketFlow, ABoardThatSentHeadersDatGetsOneInItsReplyPacket) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    const Members packet = zip_members::read(fixture("vision3/TESTBBS.QWK"));
    addPacket("TESTBBS.QWK", packet);
    // The answered message: the first of the packet, "<4.1@testbbs>" in its HEADERS.DAT.
    const qwk::Header answered =
        qwk::headerFromBytes(member(packet, "MESSAGES.DAT").substr(128, 128));
    const std::string subject = "Re: This is a very long subject!!!";
    auto entry = [&](const std::string& text, const std::string& to = "Felonius") {
        qwk::Header h{};
        std::memset(&h, ' ', sizeof h);
        qwk::setField(h.to, to);
        qwk::setField(h.from, "TESTUSER");
        qwk::setField(h.subject, subject);
        std::copy(std::begin(answered.number), std::end(answered.number), h.reference);
        h.setConferenceNumber(answered.conferenceNumber());
        h.active = 225;
        h.setBlockCount(reply::textBlockCount(text.size()) + 1);
        return qwk::headerBytes(h) + reply::textBlocks(text);
    };
    const std::string body = std::string("Thanks.") + qwk::LineEnd + " - Prepared with TallPost";
    const std::string replies = qwk::replyHeaderBlock("TESTBBS") +
                                entry("Subject: " + subject + qwk::LineEnd + qwk::LineEnd + body);
    files::writeAll(work + "TESTBBS.MSG", qwk::replyHeaderBlock("TESTBBS") +
                                              entry(body + body + body + body, "***DELETED***") +
                                              replies.substr(128));
    openEntry().answer(msgbox::Ok);
    exitPacket().answer(msgbox::No).call([&] {
        expectClosed();
        Members packed = zip_members::read(reply + "TESTBBS.REP");
        EXPECT_EQ(zip_members::names(packed), (Names{"TESTBBS.MSG", "HEADERS.DAT"}));
        EXPECT_EQ(member(packed, "TESTBBS.MSG"), qwk::replyHeaderBlock("TESTBBS") + entry(body));
        EXPECT_EQ(member(packed, "HEADERS.DAT"),
                  "[80]\r\nConference: " + std::to_string(answered.conferenceNumber()) +
                      "\r\nTo: Felonius\r\nSender: TESTUSER\r\nSubject: " + subject +
                      "\r\nUtf8: false\r\nIn-Reply-To: <4.1@testbbs>\r\n\r\n");
    });
    openEntry().answer(msgbox::Ok).answer(msgbox::Yes).call([&] {
        EXPECT_EQ(workFile("TESTBBS.MSG"), replies);
        // The mail packet's own HEADERS.DAT is still the one in the work directory.
        EXPECT_EQ(workFile("HEADERS.DAT"), member(packet, "HEADERS.DAT"));
        EXPECT_TRUE(enabled(ConlistForm::Replies));
    });
    exitPacket().answer(msgbox::No).call([&] {
        Members packed = zip_members::read(reply + "TESTBBS.REP");
        EXPECT_EQ(member(packed, "TESTBBS.MSG"), qwk::replyHeaderBlock("TESTBBS") + entry(body));
    });
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(),
              (Names{NoPersonalMail, SaveWork, NoPersonalMail, EarlierReplies, SaveWork}));
}

// A reply packet holds what this closing packed and nothing of the one before it: a
// HEADERS.DAT that an earlier closing wrote for another reply file would give its To and
// conference to whichever reply now stands at its offset. The earlier packet is taken
// up, and its board's packet now comes without a HEADERS.DAT.
TEST_F(PacketFlow, AReplyPacketHoldsOnlyWhatItsClosingPacked) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    struct Case {
        const char* what;
        const char* savedAs; // the earlier reply packet's name in the reply directory
        Members earlier;     // its members besides the reply file
    } cases[] = {
        {"a HEADERS.DAT written for other replies",
         "TESTBBS.REP",
         {{"HEADERS.DAT", "[80]\r\nConference: 9\r\nTo: SOMEONE ELSE\r\n\r\n"}}},
        {"the same, the packet named in lower case",
         "testbbs.rep",
         {{"HEADERS.DAT", "[80]\r\nConference: 9\r\nTo: SOMEONE ELSE\r\n\r\n"}}},
        {"a file no closing writes", "TESTBBS.REP", {{"NOTES.TXT", "from another reader"}}},
    };
    Members packet;
    for (const auto& m : zip_members::read(fixture("vision3/TESTBBS.QWK"))) {
        if (!files::sameName(m.name, "HEADERS.DAT")) {
            packet.push_back(m);
        }
    }
    addPacket("TESTBBS.QWK", packet);
    const std::string replies = qwk::replyHeaderBlock("TESTBBS") + replyFile().substr(128);
    Names expectedDialogs;
    for (const auto& c : cases) {
        script().call([&] {
            Members earlier{{"TESTBBS.MSG", replies}};
            earlier.insert(earlier.end(), c.earlier.begin(), c.earlier.end());
            zip_members::write(reply + c.savedAs, earlier);
        });
        openEntry().answer(msgbox::Ok).answer(msgbox::Yes).call([&] {
            EXPECT_EQ(workFile("TESTBBS.MSG"), replies);
        });
        exitPacket().answer(msgbox::No).call([&] {
            SCOPED_TRACE(c.what);
            expectClosed();
            // Replaced under its own name, and nothing of the packing left beside it.
            EXPECT_EQ(entries(reply), Names{c.savedAs});
            Members packed = zip_members::read(reply + c.savedAs);
            EXPECT_EQ(zip_members::names(packed), Names{"TESTBBS.MSG"});
            EXPECT_EQ(member(packed, "TESTBBS.MSG"), replies);
            fs::remove_all(reply);
            fs::create_directories(reply);
        });
        expectedDialogs.insert(expectedDialogs.end(), {NoPersonalMail, EarlierReplies, SaveWork});
    }
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(), expectedDialogs);
}

// A pkzip that fails after writing part of its archive leaves the reply packet as it was,
// and nothing of its own beside it.
TEST_F(PacketFlow, APkzipThatFailsHalfWayLeavesTheReplyPacketAsItWas) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    const std::string bin = root / "bin/";
    fs::create_directories(bin);
    fs::create_symlink(std::string(TALLPOST_ARCHIVER_DIR) + "pkunzip", bin + "pkunzip");
    files::writeAll(bin + "pkzip", "#!/bin/sh\necho half an archive > \"$1\"\nexit 14\n");
    fs::permissions(bin + "pkzip", fs::perms::owner_all);
    root.write("TALLPOST.CFG", mail + "\r\n" + reply + "\r\n" + work + "\r\n" + bin +
                                   "\r\n/bin/sh\r\nNONE\r\nNONE\r\n");
    addPacket("VISION3.QWK", zip_members::read(fixture("vision3/VISION3.QWK")));
    const std::string replies = replyFile();
    const Members earlier{{"VISION3.MSG", replies}};
    zip_members::write(reply + "VISION3.REP", earlier);
    const std::string before = readFile(reply + "VISION3.REP");
    openEntry().answer(msgbox::Ok).answer(msgbox::Yes);
    exitPacket().answer(msgbox::No).answer(msgbox::Ok).answer(msgbox::No).call([&] {
        EXPECT_EQ(entries(reply), Names{"VISION3.REP"});
        EXPECT_TRUE(sameBytes(readFile(reply + "VISION3.REP"), before));
        EXPECT_EQ(entries(work), Names{"VISION3.MSG"});
        EXPECT_EQ(readFile(work + "VISION3.MSG"), replies);
    });
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(),
              (Names{YourMail, EarlierReplies, PackingFailed, RepliesStay, SaveWork}));
}

// Replies marked deleted that cannot be taken out of the reply file (the work copy cannot
// be written) never go out: nothing is packed, the reply file stays whole, and the next
// closing packs it without them.
TEST_F(PacketFlow, RepliesAreNotPackedWhileTheDeletedOnesCannotBeTakenOut) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    const std::string NotPacked =
        dialog("Replies Not Packed",
               "The deleted replies could not be taken out of VISION3.MSG,\r"
               "so no reply packet is made.\r"
               "Your replies stay in your Work directory as VISION3.MSG\r"
               "and are packed when this board's packet is closed again.",
               msgbox::OkOnly);
    const std::string CannotCompact =
        dialog("Error!", compactionDialogText(75), msgbox::YesNoCancel);
    addPacket("VISION3.QWK", zip_members::read(fixture("vision3/VISION3.QWK")));
    test_packet::Message deleted;
    deleted.to = "***DELETED***";
    deleted.from = "***DELETED***";
    deleted.subject = "***DELETED***";
    deleted.body = "Posted to the wrong person.";
    const std::string kept = replyFile();
    const std::string replies =
        kept.substr(0, 128) + test_packet::messageBlocks(deleted) + kept.substr(128);
    Names expectedDialogs;
    for (int answer : {msgbox::Cancel, msgbox::No}) {
        openEntry().answer(msgbox::Ok).call([&] {
            files::writeAll(work + "VISION3.MSG", replies);
            fs::create_directory(work + "VISION3.TMP");
        });
        exitPacket().answer(answer).answer(msgbox::Ok).answer(msgbox::No).call([&, answer] {
            SCOPED_TRACE(answer == msgbox::Cancel ? "Cancel" : "No");
            EXPECT_EQ(entries(reply), Names{});
            EXPECT_EQ(entries(work), (Names{"VISION3.MSG", "VISION3.TMP"}));
            EXPECT_EQ(readFile(work + "VISION3.MSG"), replies);
            fs::remove(work + "VISION3.TMP");
        });
        expectedDialogs.insert(expectedDialogs.end(),
                               {YourMail, CannotCompact, NotPacked, SaveWork});
    }
    openEntry().answer(msgbox::Ok);
    exitPacket().answer(msgbox::No).call([&] {
        expectClosed();
        EXPECT_EQ(member(zip_members::read(reply + "VISION3.REP"), "VISION3.MSG"), kept);
    });
    expectedDialogs.insert(expectedDialogs.end(), {YourMail, SaveWork});
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(), expectedDialogs);
}

// A reply file that never reached the reply directory outlives the closings of other
// boards' packets, is told about once, and goes out with its own board's packet.
class KeptReplyFile : public PacketFlow, public ::testing::WithParamInterface<bool> {};

TEST_P(KeptReplyFile, OutlivesOtherBoardsAndIsPackedByItsOwn) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    const bool failedSave = GetParam(); // else left by a run that was killed
    const std::string KeptTold =
        dialog("Reply File Kept",
               "Your Work directory holds VISION3.MSG, replies that never\r"
               "reached your Reply directory. It is kept there and packed\r"
               "when the packet of its board is closed.",
               msgbox::OkOnly);
    addPacket("TESTBBS.QWK", zip_members::read(fixture("vision3/TESTBBS.QWK")));
    addPacket("VISION3.QWK", zip_members::read(fixture("vision3/VISION3.QWK")));
    const std::string replies = replyFile();
    Names expected;
    if (failedSave) {
        // VISION3.QWK closed with its reply packet, taken up at the opening, read-only
        // since and the copy declined.
        zip_members::write(reply + "VISION3.REP",
                           zip_members::read(fixture("vision3/VISION3.REP")));
        openEntry(1).answer(msgbox::Ok).answer(msgbox::Yes).call([&] {
            files::writeAll(work + "VISION3.MSG", replies);
            fs::permissions(reply + "VISION3.REP", fs::perms::owner_read);
        });
        exitPacket().answer(msgbox::No).answer(msgbox::Ok).answer(msgbox::No);
        expected = {YourMail, EarlierReplies, PackingFailed, RepliesStay, SaveWork};
    } else {
        files::writeAll(work + "VISION3.MSG", replies);
    }
    // TESTBBS.QWK opened and closed twice: the reply file stays, told of once, and a
    // .MSG that is no reply file goes like any other file.
    for (int round = 0; round < 2; ++round) {
        openEntry(0).answer(msgbox::Ok).call([&] {
            EXPECT_EQ(workFile("VISION3.MSG"), replies);
            // Another board's reply file is none of this packet's replies.
            EXPECT_FALSE(enabled(ConlistForm::Replies));
            files::writeAll(work + "NOTES.MSG", "an editor's file\r\n");
        });
        exitPacket().answer(msgbox::No);
        if (round == 0 && !failedSave) {
            script().answer(msgbox::Ok);
        }
        script().call([&] {
            EXPECT_EQ(entries(work), Names{"VISION3.MSG"});
            EXPECT_EQ(readFile(work + "VISION3.MSG"), replies);
        });
        expected.insert(expected.end(), {NoPersonalMail, SaveWork});
        if (round == 0 && !failedSave) { // told where its packing failed
            expected.push_back(KeptTold);
        }
    }
    // Its own board's closing packs it, and then it goes.
    script().call([&] {
        fs::remove_all(reply);
        fs::create_directories(reply);
    });
    openEntry(1).answer(msgbox::Ok).call([&] { EXPECT_TRUE(enabled(ConlistForm::Replies)); });
    exitPacket().answer(msgbox::No).call([&] {
        expectClosed();
        Members packed = zip_members::read(reply + "VISION3.REP");
        EXPECT_EQ(member(packed, "VISION3.MSG"), replies);
    });
    expected.insert(expected.end(), {YourMail, SaveWork});
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(), expected);
}

INSTANTIATE_TEST_SUITE_P(Replies, KeptReplyFile, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "AfterAFailedSave" : "AfterAKilledRun";
                         });

// ------------------------------------------------------------------ saving the read marks

// A save that fails is told with its reason, and offered again before anything leaves
// WorkDir: Yes tries again (the same question while the fault lasts), No tells that the
// marks of this reading are lost, and the packet stays as it was.
TEST_F(PacketFlow, AFailedSaveIsToldWithItsReasonAndMayBeTriedAgain) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    const std::string packet = mail + "VISION3.QWK";
    const std::string away = root / "VISION3.QWK";
    const Members vision3 = zip_members::read(fixture("vision3/VISION3.QWK"));
    Members savedBefore = vision3;
    savedBefore.push_back({"READ.TP", "File has been read before\r\n"});
    const bool privileged = ::geteuid() == 0;
    if (privileged && !testing_support::ReadOnlyBind(mail).made()) {
        GTEST_SKIP() << "no directory can be mounted read-only here";
    }
    // Root writes whatever the permissions say: its download directory is read-only as a
    // file system mounted so.
    std::optional<testing_support::ReadOnlyBind> readOnlyMail;
    std::optional<testing_support::FileSizeLimit> full;
    struct Fault {
        const char* what;
        std::function<void()> make, mend; // after the opening; before the last answer
        std::string reasons;              // after "The Messages Read pointers are not saved."
        bool packetGone = false;
    } faults[] = {
        {"read-only packet",
         [&] { fs::permissions(packet, fs::perms::owner_read | fs::perms::group_read); },
         [&] { fs::permissions(packet, fs::perms::owner_read | fs::perms::owner_write); },
         "\rarchive is read-only: " + packet},
        {"read-only download directory",
         [&] {
             if (privileged) {
                 readOnlyMail.emplace(mail);
             } else {
                 fs::permissions(mail, fs::perms::owner_read | fs::perms::owner_exec);
             }
         },
         [&] {
             readOnlyMail.reset();
             fs::permissions(mail, fs::perms::owner_all);
         },
         privileged
             ? "\rcannot write " + packet + ": Read-only file system"
             : "\rcannot write in " + mail.substr(0, mail.size() - 1) + ": Permission denied"},
        // The new archive is larger than the disk has room for.
        {"full disk", [&] { full.emplace(512); }, [&] { full.reset(); },
         "\rwriting " + packet + ": Write error: File too large"},
        {"packet gone", [&] { fs::rename(packet, away); }, [&] { fs::rename(away, packet); },
         "\r" + packet + ": No such file or directory", true},
    };
    auto retry = [](const std::string& reasons) {
        return dialog("ERROR!!!",
                      "The Messages Read pointers are not saved." + reasons +
                          "\rWould you like to try again?",
                      msgbox::YesNo);
    };
    const std::string LostFirst = dialog("ERROR!!!",
                                         "The read marks of this reading are lost.\r"
                                         "All messages will be marked unread.",
                                         msgbox::OkOnly);
    const std::string LostSavedBefore = dialog("ERROR!!!",
                                               "The read marks of this reading are lost.\r"
                                               "The marks saved before are kept.",
                                               msgbox::OkOnly);
    struct Case {
        const Fault& fault;
        bool triedAgain; // Yes while the fault lasts, Yes once mended; else No
        bool readBefore; // the packet holds the marks of an earlier save
    };
    std::vector<Case> cases;
    for (const Fault& f : faults) {
        cases.push_back({f, true, false});
        cases.push_back({f, false, false});
    }
    cases.push_back({faults[0], false, true});

    // The fault is mended while the question numbered mendAt waits for its answer.
    int asked = 0, mendAt = 0;
    std::function<void()> mend;
    backend.beforeAnswer = [&](const std::string& text) {
        if (text.rfind("The Messages Read pointers are not saved.", 0) == 0 && ++asked == mendAt) {
            mend();
        }
    };
    Names expectedDialogs;
    std::string original, messagesAtExit;
    addPacket("VISION3.QWK", vision3);
    for (const Case& c : cases) {
        const std::string trace = std::string(c.fault.what) + (c.triedAgain ? ", Yes" : ", No") +
                                  (c.readBefore ? ", read before" : "");
        // The packet made again after the opening window last read the directory: F5 lists it.
        script()
            .call([&] {
                addPacket("VISION3.QWK", c.readBefore ? savedBefore : vision3);
                original = readFile(packet);
            })
            .key(ui::key::F5);
        openEntry().answer(msgbox::Ok).call([&] {
            setStatus("MESSAGES.DAT", 2, qwk::status::PublicRead);
            messagesAtExit = workFile("MESSAGES.DAT");
            c.fault.make();
            asked = 0;
            mendAt = c.triedAgain ? 2 : 0;
            mend = c.fault.mend;
        });
        exitPacket().answer(msgbox::Yes);
        expectedDialogs.insert(expectedDialogs.end(), {YourMail, SaveWork, retry(c.fault.reasons)});
        if (c.triedAgain) {
            // Asked again while the fault lasts; mended before the second answer.
            script().answer(msgbox::Yes).answer(msgbox::Yes);
            expectedDialogs.push_back(retry(c.fault.reasons));
        } else {
            script().answer(msgbox::No).answer(msgbox::Ok);
            expectedDialogs.push_back(c.readBefore ? LostSavedBefore : LostFirst);
        }
        script().call([&, trace] {
            SCOPED_TRACE(trace);
            if (!c.triedAgain) {
                // Told, and as it was: nothing made where the packet was gone.
                EXPECT_EQ(fs::exists(packet), !c.fault.packetGone);
                if (!c.fault.packetGone) {
                    EXPECT_TRUE(sameBytes(readFile(packet), original));
                }
                c.fault.mend();
            }
            expectClosed();
            Members now = zip_members::read(packet);
            EXPECT_EQ(member(now, "MESSAGES.DAT") == messagesAtExit, c.triedAgain);
            EXPECT_EQ(zip_members::find(now, "READ.TP") != nullptr, c.triedAgain || c.readBefore);
            fs::remove(packet);
        });
    }
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(), expectedDialogs) << backend.transcriptText();
}

// An archiver that says it packed but left the reply packet as it was has packed nothing:
// the replies stay.
TEST_F(PacketFlow, ReplyPacketLeftUnchangedIsNoPacking) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    const std::string bin = root / "bin/";
    fs::create_directories(bin);
    fs::create_symlink(std::string(TALLPOST_ARCHIVER_DIR) + "pkunzip", bin + "pkunzip");
    files::writeAll(bin + "pkzip", "#!/bin/sh\nexit 0\n");
    fs::permissions(bin + "pkzip", fs::perms::owner_all);
    root.write("TALLPOST.CFG", mail + "\r\n" + reply + "\r\n" + work + "\r\n" + bin +
                                   "\r\n/bin/sh\r\nNONE\r\nNONE\r\n");
    addPacket("VISION3.QWK", zip_members::read(fixture("vision3/VISION3.QWK")));
    const std::string replies = replyFile();
    // The earlier reply packet, taken up at the opening.
    zip_members::write(reply + "VISION3.REP", zip_members::read(fixture("vision3/VISION3.REP")));
    const std::string earlier = readFile(reply + "VISION3.REP");
    openEntry().answer(msgbox::Ok).answer(msgbox::Yes).call([&] {
        files::writeAll(work + "VISION3.MSG", replies);
    });
    exitPacket().answer(msgbox::No).answer(msgbox::Ok).answer(msgbox::No).call([&] {
        EXPECT_EQ(entries(work), Names{"VISION3.MSG"});
        EXPECT_EQ(readFile(work + "VISION3.MSG"), replies);
        EXPECT_TRUE(sameBytes(readFile(reply + "VISION3.REP"), earlier));
    });
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(),
              (Names{YourMail, EarlierReplies, PackingFailed, RepliesStay, SaveWork}));
}

// Closing takes the packet's hidden members too and what a killed pkzip left beside the
// packet it packs into; hidden files that were there before, and another packet's
// temporary, stay.
TEST_F(PacketFlow, ClosingLeavesTheDirectoriesAsItFoundThem) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    Members packet = zip_members::read(fixture("vision3/VISION3.QWK"));
    packet.push_back({".hidden", "a member no pattern lists"});
    addPacket("VISION3.QWK", packet);
    files::writeAll(work + ".mine", "the user's");
    const std::string stale = mail + ".pkzip-VISION3.QWK-a1B2c3";
    const std::string others = mail + ".pkzip-OTHER.QWK-a1B2c3";
    openEntry().answer(msgbox::Ok).call([&] {
        EXPECT_TRUE(fs::exists(work + ".hidden"));
        files::writeAll(stale, "half an archive");
        files::writeAll(others, "another run's");
    });
    exitPacket().answer(msgbox::Yes).call([&] {
        EXPECT_EQ(entries(work), Names{".mine"});
        EXPECT_EQ(entries(mail), (Names{".pkzip-OTHER.QWK-a1B2c3", "VISION3.QWK"}));
        EXPECT_NE(zip_members::find(zip_members::read(mail + "VISION3.QWK"), "READ.TP"), nullptr);
    });
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(), (Names{YourMail, SaveWork}));
}

// ------------------------------------------------------------------ damaged packets

struct DamagedCase {
    const char* name;
    std::function<std::string()> packet; // the bytes of the packet file
    std::vector<int> answers;            // to the opening's dialogs, in order
    Names dialogs;                       // the opening's dialogs
    bool ends;                           // the program ends before the conference window
    Names lines;                         // the conference list when it is shown
    friend void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }
};

class DamagedPacket : public PacketFlow, public ::testing::WithParamInterface<DamagedCase> {};

// Damage is told, the rest of the packet is shown, and nothing in the packet changes.
TEST_P(DamagedPacket, IsToldAndLeftAsItWas) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    const DamagedCase& c = GetParam();
    addPacketBytes("DAMAGED.QWK", c.packet());
    const std::string original = readFile(mail + "DAMAGED.QWK");
    openEntry();
    for (int a : c.answers) {
        script().answer(a);
    }
    if (!c.ends) {
        script().call([&] { EXPECT_EQ(listLines(), c.lines); });
        exitPacket().answer(msgbox::No).call([&] { expectClosed(); });
        exitProgram();
    }
    EXPECT_EQ(run(), 0);
    Names dialogs = backend.dialogs();
    if (!c.ends) {
        dialogs.pop_back(); // saving the read marks
    } else {
        EXPECT_EQ(backend.transcript().back(), "end 0");
    }
    EXPECT_EQ(dialogs, c.dialogs) << backend.transcriptText();
    EXPECT_TRUE(sameBytes(readFile(mail + "DAMAGED.QWK"), original));
    // Also when the program ends at the damage: nothing of the packet is left behind.
    EXPECT_EQ(entries(work), Names{});
}

std::string zipped(const Members& members) {
    ScratchDir dir;
    zip_members::write(dir / "P.QWK", members);
    return readFile(dir / "P.QWK");
}
Members vision3() { return zip_members::read(fixture("vision3/VISION3.QWK")); }
std::string vision3With(const std::string& name, const std::string& bytes) {
    return zipped(replaceMember(vision3(), name, bytes));
}
std::string vision3Control(int lines) {
    std::string control = member(vision3(), "CONTROL.DAT");
    std::size_t at = 0;
    for (int i = 0; i < lines; ++i) {
        at = control.find("\r\n", at) + 2;
    }
    return control.substr(0, at);
}
// An index whose records point at the given blocks, in conference 1.
std::string indexTo(std::vector<std::int32_t> blocks) {
    std::vector<qwk::IndexRecord> records;
    for (auto b : blocks) {
        records.push_back({b, 1});
    }
    return qwk::indexBytes(records);
}

// A CONTROL.DAT field that should be a number and is not.
constexpr int TypeMismatch = 13;
constexpr int Overflow = 6;

const std::string Vision3OneUnreadable =
    " 1        2         1         1             General      ";

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedPacket,
    ::testing::Values(
        // The second message (block 4) is cut off, and the text of the first. The
        // records naming the cut one are no messages, told once for the packet; the
        // index built for conference 0 meets the first one's block count running past
        // the end.
        DamagedCase{"MessagesTruncated",
                    [] {
                        return vision3With("MESSAGES.DAT",
                                           member(vision3(), "MESSAGES.DAT").substr(0, 300));
                    },
                    {msgbox::Ok, msgbox::Ok, msgbox::Ok},
                    {damagedHeader(2), YourMail, notFound("001.NDX names 1 message")},
                    false,
                    {" 1        1         1         1             General      "}},
        DamagedCase{"MessagesEmpty",
                    [] { return vision3With("MESSAGES.DAT", ""); },
                    {msgbox::Ok, msgbox::Ok},
                    {YourMail0, notFound("PERSONAL.NDX and 1 more name 3 messages")},
                    false,
                    {" 1        *         *         *             General      "}},
        DamagedCase{"IndexPastTheEnd",
                    [] {
                        return vision3With("001.NDX", indexTo({2, 99}));
                    },
                    {msgbox::Ok, msgbox::Ok},
                    {YourMail, notFound("001.NDX names 1 message")},
                    false,
                    {" 1        1         1         1             General      "}},
        DamagedCase{"PersonalIndexPastTheEnd",
                    [] { return vision3With("PERSONAL.NDX", indexTo({99})); },
                    {msgbox::Ok, msgbox::Ok},
                    {YourMail0, notFound("PERSONAL.NDX names 1 message")},
                    false,
                    {" 1        2         *         2             General      "}},
        DamagedCase{"ControlCutShort",
                    [] { return vision3With("CONTROL.DAT", vision3Control(7)); },
                    {msgbox::Ok, msgbox::No},
                    {YourMail, errorDialog(errors::InputPastEnd)},
                    false,
                    {}},
        DamagedCase{"ControlCutInTheConferenceList",
                    [] { return vision3With("CONTROL.DAT", vision3Control(13)); },
                    {msgbox::Ok, msgbox::No},
                    {YourMail, errorDialog(errors::InputPastEnd)},
                    false,
                    {}},
        // The count of conferences (line 11) beyond any packet's.
        DamagedCase{"ControlCountBeyondEveryRange",
                    [] {
                        std::string rest =
                            member(vision3(), "CONTROL.DAT").substr(vision3Control(11).size());
                        return vision3With("CONTROL.DAT",
                                           vision3Control(10) + "9223372036854775807\r\n" + rest);
                    },
                    {msgbox::Ok, msgbox::No},
                    {YourMail, errorDialog(Overflow)},
                    false,
                    {}},
        // Names without their number lines, numbered as the index files show; the file
        // ends before the welcome file line, and 001.NDX points past the end.
        DamagedCase{"ControlWithoutConferenceNumbers",
                    [] { return readFile(fixture("qwknet/MULTICNF.QWK")); },
                    {msgbox::Ok, msgbox::Ok},
                    {YourMail, notFound("001.NDX names 1 message")},
                    false,
                    {" 1        1         1         *             General Discussion"}},
        // A number line that is no number costs its own conference, and no other.
        DamagedCase{"ControlWithANameForANumber",
                    [] {
                        std::string rest =
                            member(vision3(), "CONTROL.DAT").substr(vision3Control(11).size());
                        return vision3With("CONTROL.DAT", vision3Control(10) + "2\r\n" +
                                                              "Games, Fun\r\nGames\r\n" + rest);
                    },
                    {msgbox::Ok, msgbox::No},
                    {YourMail, errorDialog(TypeMismatch)},
                    false,
                    {Vision3Line}},
        // Without index files the messages before the cut are indexed.
        DamagedCase{"MessagesTruncatedWithoutIndexes",
                    [] {
                        Members p = zip_members::withoutIndexes(vision3());
                        return zipped(replaceMember(p, "MESSAGES.DAT",
                                                    member(p, "MESSAGES.DAT").substr(0, 400)));
                    },
                    {msgbox::Ok},
                    {YourMail},
                    false,
                    {" 1        1         1         1             General      "}},
        DamagedCase{"NoControlDat",
                    [] {
                        Members p;
                        for (const auto& m : vision3()) {
                            if (!files::sameName(m.name, "CONTROL.DAT")) {
                                p.push_back(m);
                            }
                        }
                        return zipped(p);
                    },
                    {msgbox::Ok, msgbox::Ok},
                    {YourMail, NoControl},
                    true,
                    {}}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

// A packet pkunzip refuses or cannot unpack is told with pkunzip's reason, and the list
// of packets comes back: no dialog follows from a packet that is not there, and the
// program goes on.
TEST_F(PacketFlow, APacketThatCannotBeUnpackedIsToldWithItsReasonAndTheListComesBack) {
    if (!haveFixtures()) {
        GTEST_SKIP() << "no fixture packets at " << TALLPOST_FIXTURES;
    }
    const std::string packet = mail + "DAMAGED.QWK";
    const std::string large(256 * 1024, 'M');
    struct Case {
        const char* what;
        std::function<std::string()> bytes;
        std::string reasons; // after "Mail Packet could not be opened."
        bool noRoom = false;
    } cases[] = {
        {"not a zip", [] { return std::string("This is no zip archive.\r\n"); },
         "\r" + packet + ": Not a zip archive"},
        // Half of a real packet: its central directory is gone.
        {"a zip cut short",
         [] {
             std::string z = readFile(fixture("vision3/VISION3.QWK"));
             return z.substr(0, z.size() / 2);
         },
         "\r" + packet + ": Not a zip archive"},
        {"a member climbing out",
         [] {
             return zipped({{"CONTROL.DAT", "Board\r\n"}, {"../MESSAGES.DAT", "x"}});
         },
         "\rrefusing member \"../MESSAGES.DAT\": \"..\" in name\r" + packet +
             ": archive refused, nothing extracted"},
        {"an absolute member",
         [] {
             return zipped({{"/tmp/CONTROL.DAT", "Board\r\n"}});
         },
         "\rrefusing member \"/tmp/CONTROL.DAT\": absolute name\r" + packet +
             ": archive refused, nothing extracted"},
        {"no room in the work directory",
         [&] {
             return zipped({{"CONTROL.DAT", "Board\r\n"}, {"MESSAGES.DAT", large}});
         },
         "\rwriting MESSAGES.DAT: File too large", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        addPacketBytes("DAMAGED.QWK", c.bytes());
        const std::string original = readFile(packet);
        std::optional<testing_support::FileSizeLimit> full;
        script().call([&] {
            if (c.noRoom) {
                full.emplace(64 * 1024);
            }
        });
        openEntry().answer(msgbox::Ok).call([&] {
            full.reset();
            EXPECT_TRUE(tk.form("Opening").isVisible());
            EXPECT_FALSE(tk.isLoaded("Conlist"));
            EXPECT_EQ(entries(work), Names{});
            EXPECT_EQ(files::openCount(), 0);
            // Nothing is open in WorkDir, so another run may have it.
            EXPECT_FALSE(state.WorkDirLock.held());
        });
        exitProgram();
        const std::size_t before = backend.dialogs().size();
        EXPECT_EQ(run(), 0);
        const Names seen = backend.dialogs();
        EXPECT_EQ(Names(seen.begin() + static_cast<std::ptrdiff_t>(before), seen.end()),
                  Names{dialog("Error!!!", "Mail Packet could not be opened." + c.reasons,
                               msgbox::OkOnly)})
            << backend.transcriptText();
        EXPECT_TRUE(sameBytes(readFile(packet), original));
        const auto& t = backend.transcript();
        EXPECT_EQ(std::find(t.begin(), t.end(), "show Conlist (modal)"), t.end());
        EXPECT_EQ(t.back(), "end 0");
    }
}

// A pkunzip ended by a signal may leave part of the packet behind, CONTROL.DAT among it:
// that part is not shown as a packet. The failure is told, WorkDir is emptied and the list
// of packets comes back.
TEST_F(PacketFlow, APacketWhosePkunzipWasKilledIsNotShownInPart) {
    const std::string bin = root / "bin/";
    fs::create_directories(bin);
    files::writeAll(bin + "pkunzip", "#!/bin/sh\n"
                                     "printf 'Board\\r\\n' > \"$3CONTROL.DAT\"\n"
                                     "printf 'x' > \"$3MESSAGES.DAT\"\n"
                                     "kill -KILL $$\n");
    fs::permissions(bin + "pkunzip", fs::perms::owner_all);
    fs::create_symlink(std::string(TALLPOST_ARCHIVER_DIR) + "pkzip", bin + "pkzip");
    root.write("TALLPOST.CFG", mail + "\r\n" + reply + "\r\n" + work + "\r\n" + bin +
                                   "\r\n/bin/sh\r\nNONE\r\nNONE\r\n");
    addPacketBytes("HALF.QWK", zipped({{"CONTROL.DAT", "Board\r\n"}, {"MESSAGES.DAT", "x"}}));
    openEntry().answer(msgbox::Ok).call([&] {
        EXPECT_TRUE(tk.form("Opening").isVisible());
        EXPECT_FALSE(tk.isLoaded("Conlist"));
        EXPECT_EQ(entries(work), Names{});
        EXPECT_FALSE(state.WorkDirLock.held());
    });
    exitProgram();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.dialogs(),
              Names{dialog("Error!!!", "Mail Packet could not be opened.", msgbox::OkOnly)})
        << backend.transcriptText();
}

} // namespace

// Names the board supplies (its id, its welcome file) name files in our directories:
// they never reach outside them and never come out hidden.
TEST(SafeFileName, KeepsBoardNamesInsideOurDirectories) {
    struct Case {
        const char* board;
        const char* used;
    } cases[] = {
        {"TALLBBS", "TALLBBS"},
        {"../../etc/x", "_._.._etc_x"},
        {"a/b", "a_b"},
        {"..", "_."},
        {".hidden", "_hidden"},
        {"C:\\X", "C:_X"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(packet::safeFileName(c.board), c.used) << c.board;
    }
}
