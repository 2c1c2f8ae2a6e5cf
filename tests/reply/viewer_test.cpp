// The reply viewer on the scripted back end: the list of stored replies, View, Delete,
// Move and Edit with the real reply window and reply writer, the editor a stand-in
// that writes the editor's file, and the archiver one that unpacks a reply packet.
#include "aux/error_dialog.h"
#include "aux/taglines.h"
#include "common/file_layer.h"
#include "common/guard.h"
#include "common/process.h"
#include "common/qwk.h"
#include "common/state.h"
#include "packet/conference_table.h"
#include "packet/conlist_window.h"
#include "reader/reading.h"
#include "reply/new_message.h"
#include "reply/rep_view_window.h"
#include "reply/reply_file.h"
#include "reply/reply_walk.h"
#include "reply/reply_window.h"
#include "reply/viewrep_window.h"

#include "allocation_peak.h"
#include "fakes.h"
#include "tests/ui/harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using reply::No;
using reply::ReplyForm;
using reply::ViewrepForm;
using reply::Yes;
using Names = std::vector<std::string>;

// Divides the lines of a reply body: View shows this byte as a carriage return, and Edit writes it
// to the editor's file as CR LF. The cast is there because 227 doesn't fit a signed char.
const char Sep = static_cast<char>(227);

std::string blanks(std::size_t n) { return std::string(n, ' '); }
std::string field(const std::string& text) { return text + blanks(25 - text.size()); }

// Builds a dialog in the form backend.dialogs() reports it, so that whole dialogs compare as
// strings. A carriage return in the text becomes the two characters \r.
std::string dialog(const std::string& title, const std::string& text, int buttons) {
    std::string shown;
    for (char c : text) {
        shown += c == '\r' ? std::string("\\r") : std::string(1, c);
    }
    return title + "|" + shown + "|" + std::to_string(buttons);
}

// The questions of Delete and Edit, with the second line naming the reply they act on
// (none when the list is empty).
std::string sureQuestion(const std::string& named = "") {
    return dialog("Are you Sure?",
                  "Are you sure that you want to delete this Reply?" +
                      (named.empty() ? "" : "\r" + named),
                  msgbox::YesNo);
}
std::string saveChanged(const std::string& named) {
    return dialog("Save Changed Reply", "Do you want to save this new reply?\r" + named,
                  msgbox::YesNo);
}
const std::string UnzipTrouble =
    dialog("PKUNZIP ERROR!!!", "PKunzip had trouble file not unzipped.", msgbox::OkOnly);

struct Conference {
    std::uint16_t number;
    const char* name;
};
// The numbers have a gap so that a list index can't pass for a conference number: index 2 is
// conference 5. Number 7 is left out on purpose, for the tests of a conference the packet lacks.
const Conference Conferences[] = {{1, "GENERAL"}, {2, "CHAT"}, {5, "PROGRAMMING"}};

std::string listLine(const Conference& c) {
    return packet::conferenceListLine(c.number, "4", "*", "2", c.name);
}
// The viewer's conference column: the number and the name (these are short enough).
std::string column(const Conference& c) { return " " + std::to_string(c.number) + " " + c.name; }

// The editor writes the editor's file; the archiver unpacks a reply file into WorkDir.
class Runner : public process::Runner {
public:
    Runner(ui::Toolkit& tk, process::ExitCapture& capture) : process::Runner(tk, capture) {}
    std::optional<std::string> writes;         // the editor's file as the user saves it
    std::optional<std::string> unpacks;        // the reply file in the reply packet
    std::optional<std::string> unpacksHeaders; // its HEADERS.DAT
    std::string workDir;
    int unzipStatus = 0;
    int editorStatus = 0;
    std::vector<std::vector<std::string>> runs;

protected:
    process::Outcome execute(const process::Request& request) override {
        runs.push_back(request.argv);
        process::Outcome outcome;
        outcome.started = true;
        const std::string& program = request.argv[0];
        if (program == "editor") {
            if (writes) {
                files::writeAll(request.argv[1], *writes);
            }
            outcome.status = editorStatus;
        } else if (program.size() >= 7 && program.compare(program.size() - 7, 7, "pkunzip") == 0) {
            if (unpacks && unzipStatus == 0) {
                files::writeAll(workDir + "TALLBBS.MSG", *unpacks);
            }
            if (unpacksHeaders && unzipStatus == 0) {
                files::writeAll(workDir + "HEADERS.DAT", *unpacksHeaders);
            }
            outcome.status = unzipStatus;
        }
        return outcome;
    }
};

// A reply file built entry by entry.
struct ReplyFile {
    // The header block fills record 1, so the first reply added gets record 2.
    std::string bytes = qwk::replyHeaderBlock("TALLBBS");

    // The entry's header record number.
    std::int64_t add(const std::string& to, const std::string& subject, std::uint16_t conference,
                     const std::string& body, char status = ' ',
                     const std::string& reference = "") {
        const std::int64_t record = static_cast<std::int64_t>(bytes.size() / 128) + 1;
        qwk::Header h{};
        h.status = status;
        qwk::setField(h.number, " " + std::to_string(conference));
        qwk::setField(h.date, "12-24-26");
        qwk::setField(h.time, "06:30");
        qwk::setField(h.to, to);
        qwk::setField(h.from, "JOHN DOE");
        qwk::setField(h.subject, subject);
        if (!reference.empty()) {
            qwk::setField(h.reference, reference);
        }
        const std::string blocks = reply::textBlocks(body);
        h.setBlockCount(static_cast<std::int64_t>(blocks.size() / 128) + 1);
        h.setConferenceNumber(conference);
        bytes += qwk::headerBytes(h) + blocks;
        return record;
    }
    std::string header(std::int64_t record) const {
        return bytes.substr(static_cast<std::size_t>(record - 1) * 128, 128);
    }
};

class Viewer : public uitest::UiTest {
protected:
    Viewer() {
        fs::create_directories(work);
        fs::create_directories(replyDir);
        previousDir = fs::current_path();
        fs::current_path(root.path());
        state.config.WorkDir = work;
        state.config.ReplyDir = replyDir;
        state.config.ArchiverDir = root / "bin/";
        state.config.EditorProgram = "editor";
        state.config.SpellChecker = "NONE";
        state.guards = &guards;
        state.runner = &runner;
        runner.workDir = work;
        state.BbsId = "TALLBBS";
        state.UserName = "JOHN DOE";
        for (const auto& c : Conferences) {
            state.ReplyConferences.push_back(packet::replyConferenceEntry(c.number, c.name));
        }
        tk.registerForm("Conlist", [this] {
            ConlistForm::Actions actions;
            actions.replies = [this] { reply::ShowReplies(tk, state); };
            actions.closePacket = [this] { form("Conlist").hide(); };
            return std::make_unique<ConlistForm>(tk, state, actions);
        });
        reply::RegisterReplyWindows(tk, state);
        reply::RegisterReplyViewer(tk, state);
        state.conferenceWindow = ConferenceWindowOf(tk, state);
        state.replyConferenceFollows = [this](std::int64_t conference) {
            reply::FollowConference(tk, conference);
        };
        taglines::RegisterTagWindow(tk, state);
        auto& list = form("Conlist").listBox("LIST1");
        for (const auto& c : Conferences) {
            list.addItem(listLine(c));
        }
        list.setListIndex(0);
        form("Conlist").button("COM_BUTTON", ConlistForm::Replies).setEnabled(true);
    }
    ~Viewer() override {
        files::closeAll();
        fs::current_path(previousDir);
    }

    void write(const ReplyFile& f) { files::writeAll(work + "TALLBBS.MSG", f.bytes); }
    std::string stored() const { return files::readAll(work + "TALLBBS.MSG"); }

    ReplyForm& window() { return tk.form<ReplyForm>(ReplyForm::Name); }
    ui::Form& viewer() { return form(ViewrepForm::Name); }
    Names entries() {
        Names n;
        auto& list = viewer().listBox("REP_LIST");
        for (int i = 0; i < list.count(); ++i) {
            n.push_back(list.item(i));
        }
        return n;
    }
    // Reads the record numbers back out of the listed text, in list order, so a test can check
    // which replies are listed without spelling out the entries.
    std::vector<std::int64_t> records() {
        std::vector<std::int64_t> r;
        for (const auto& e : entries()) {
            r.push_back(reply::entryRecord(e));
        }
        return r;
    }

    // Queues the click and returns the script, so that answers and checks can be chained in the
    // order they are to happen.
    ui::headless::Script& openViewer() {
        return script().click("Conlist", "COM_BUTTON", ConlistForm::Replies);
    }
    ui::headless::Script& command(int index) {
        return script().click(ViewrepForm::Name, "REP_COM", index);
    }
    // Takes the position in the list, from 0, not a record number. After a deletion the two shift:
    // with records 2 and 7 listed, entry 1 is record 7.
    ui::headless::Script& pick(int entry) {
        return script().select(ViewrepForm::Name, "REP_LIST", entry);
    }

    // Plays the script on the conference window, then leaves the viewer (when it is
    // still up) and the conference window.
    void run() {
        // Whether the viewer is still up is known only when the script gets here, so a queued
        // click won't do: it would have no window to act on where the viewer has already gone.
        script().call([this] {
            if (tk.isLoaded(ViewrepForm::Name) && viewer().isVisible()) {
                viewer().button("REP_COM", ViewrepForm::Exit).press();
            }
        });
        script().click("Conlist", "COM_BUTTON", ConlistForm::Exit);
        // Plays the queued steps, and returns once the Exit click has closed the window.
        form("Conlist").showModal();
        // Steps left over mean that a window or dialog the test counted on never came up; the
        // transcript shows how far it got.
        EXPECT_TRUE(backend.scriptDone()) << backend.transcriptText();
    }

    // Members are built in this order and some need earlier ones: work and replyDir take root,
    // guards takes errorDialog, and runner takes state.exitCapture. Both paths end in a slash
    // because file names are appended directly.
    testing_support::ScratchDir root;
    const std::string work = root / "work/";
    const std::string replyDir = root / "reply/";
    fs::path previousDir;
    ProgramState state;
    ErrorDialog errorDialog{tk};
    GuardContext guards{errorDialog, tk};
    Runner runner{tk, state.exitCapture};
};

// ------------------------------------------------------------------------ listing

// Two-digit record numbers keep the columns of the one-digit ones, and a conference
// with a long name shows its number and the start of its name.
TEST_F(Viewer, TheColumnsStayWhereTheyAreAndTheConferenceShowsFromItsStart) {
    form("Conlist").listBox("LIST1").addItem(listLine({12, "Hardware/Software Help"}));
    ReplyFile f;
    const auto a = f.add("Bob Smith", "Plans", 12, "text");
    f.add("Ann", "Notes", 1, std::string(1000, 'x'));
    const auto c = f.add("Carl", "Code", 2, "text");
    ASSERT_EQ(a, 2);
    ASSERT_EQ(c, 14);
    write(f);
    openViewer().call([&] {
        EXPECT_EQ(entries(),
                  (Names{
                      "  2    " + field("Bob Smith") + field("Plans") + " 12 Hardware/Softwar",
                      "  4    " + field("Ann") + field("Notes") + " 1 GENERAL",
                      " 14    " + field("Carl") + field("Code") + " 2 CHAT",
                  }));
        // On the screen: To, Subject and the conference start in the same columns.
        for (int row : {2, 3, 4}) {
            SCOPED_TRACE(row);
            EXPECT_EQ(cells(row, 8, 2), " " + std::string(1, "BAC"[row - 2]));
            EXPECT_EQ(cells(row, 33, 2), " " + std::string(1, "PNC"[row - 2]));
            EXPECT_EQ(cells(row, 59, 2), " " + std::string(1, "112"[row - 2]));
        }
        // The list's edge cuts what it has no room for.
        EXPECT_EQ(cellsLike(2, 59, " 12 Hardware/Softwa"), " 12 Hardware/Softwa");
    });
    run();
}

TEST_F(Viewer, ListsTheRepliesNotDeletedWithTheirConferences) {
    ReplyFile f;
    const std::string longBody(200, 'x'); // three text blocks
    const auto a = f.add("Bob Smith", "Plans", 2, longBody);
    const auto b = f.add("Ann", "Gone", 1, "text");
    const auto c = f.add("Carl", "Code", 5, "text");
    const auto d = f.add("Dora", "Far away", 7, "text"); // a conference the packet lacks
    ASSERT_EQ((std::vector<std::int64_t>{a, b, c, d}), (std::vector<std::int64_t>{2, 6, 8, 10}));
    std::string bytes = f.bytes;
    qwk::Header gone = qwk::headerFromBytes(f.header(b));
    reply::markDeleted(gone);
    bytes.replace(static_cast<std::size_t>(b - 1) * 128, 128, qwk::headerBytes(gone));
    files::writeAll(work + "TALLBBS.MSG", bytes);
    window().choose("ROUTE", Yes);

    openViewer().call([&] {
        EXPECT_EQ(viewer().caption(), "View Your Replies to mail.");
        EXPECT_TRUE(window().chosen("ROUTE", No));
        const std::string tail5 = column(Conferences[2]);
        EXPECT_EQ(entries(),
                  (Names{
                      // The record numbers in a column as wide as the
                      // largest one's.
                      "  2    " + field("Bob Smith") + field("Plans") + column(Conferences[1]),
                      "  8    " + field("Carl") + field("Code") + tail5,
                      // Not the name of the conference selected before it.
                      " 10    " + field("Dora") + field("Far away") + " 7",
                  }));
        EXPECT_EQ(qwk::trimmedField(state.CurrentHeader.to), "Dora");
    });
    run();
    EXPECT_TRUE(backend.dialogs().empty()) << backend.transcriptText();
    EXPECT_EQ(stored(), bytes);
}

TEST_F(Viewer, AFileOfItsFirstRecordAloneListsNothingAndDeleteChangesNothing) {
    const std::string only = qwk::replyHeaderBlock("TALLBBS");
    files::writeAll(work + "TALLBBS.MSG", only);
    openViewer().call([&] { EXPECT_EQ(entries(), Names{}); });
    // Delete asks first, then finds nothing selected.
    command(ViewrepForm::Delete).answer(msgbox::Yes);
    command(ViewrepForm::Move);
    command(ViewrepForm::Edit);
    command(ViewrepForm::View);
    run();
    EXPECT_EQ(backend.dialogs(), Names{sureQuestion()});
    EXPECT_EQ(stored(), only);
    EXPECT_FALSE(tk.isLoaded(ReplyForm::Name) && window().isVisible());
    EXPECT_TRUE(runner.runs.empty());
}

TEST_F(Viewer, WithoutAReplyFileTheReplyPacketIsUnpackedFirst) {
    ReplyFile f;
    f.add("Bob Smith", "Plans", 1, "text");
    // The file is not written to WorkDir here, so it gets there solely through the archiver run
    // that opening the viewer starts.
    runner.unpacks = f.bytes;
    openViewer().call([&] { EXPECT_EQ(records(), (std::vector<std::int64_t>{2})); });
    run();
    ASSERT_EQ(runner.runs.size(), 1u);
    // The packet comes from ReplyDir and is unpacked into WorkDir. PKUNZIP's -o overwrites
    // existing files without asking.
    EXPECT_EQ(runner.runs[0], (Names{root / "bin/pkunzip", replyDir + "TALLBBS.REP", "-o", work}));
    EXPECT_TRUE(backend.dialogs().empty());
}

// A reply packet with a HEADERS.DAT, unpacked for the viewer: its long fields go back
// into the reply file as QWKE lines, and the mail packet's own HEADERS.DAT stays.
TEST_F(Viewer, AReplyPacketsHeadersDatIsFoldedInAndTheMailPacketsKept) {
    const std::string subject = "A subject longer than its header holds";
    ReplyFile packed;
    packed.add("Bob Smith", subject.substr(0, 25), 1, "text");
    ReplyFile folded;
    folded.add("Bob Smith", subject.substr(0, 25), 1, "Subject: " + subject + "\xE3\xE3" + "text");
    const std::string mailHeaders = "[80]\r\nSubject: the mail packet's own\r\n";
    for (bool mailHasHeaders : {true, false}) {
        SCOPED_TRACE(mailHasHeaders ? "the mail packet has a HEADERS.DAT" : "it has none");
        if (mailHasHeaders) {
            files::writeAll(work + "HEADERS.DAT", mailHeaders);
        }
        runner.unpacks = packed.bytes;
        runner.unpacksHeaders = "[80]\r\nConference: 1\r\nTo: Bob Smith\r\nSender: JOHN DOE\r\n"
                                "Subject: " +
                                subject + "\r\nUtf8: false\r\n";
        openViewer();
        run();
        EXPECT_EQ(stored(), folded.bytes);
        EXPECT_EQ(files::exists(work + "HEADERS.DAT"), mailHasHeaders);
        if (mailHasHeaders) {
            EXPECT_EQ(files::readAll(work + "HEADERS.DAT"), mailHeaders);
            files::remove(work + "HEADERS.DAT");
        }
        files::remove(work + "TALLBBS.MSG");
    }
}

// The mail packet's HEADERS.DAT may be very large: it is moved aside while the reply
// packet is unpacked, never read, and comes back as it was.
TEST_F(Viewer, ALargeMailPacketHeadersDatIsKeptWithoutBeingRead) {
    const std::string subject = "A subject longer than its header holds";
    ReplyFile packed;
    packed.add("Bob Smith", subject.substr(0, 25), 1, "text");
    ReplyFile folded;
    folded.add("Bob Smith", subject.substr(0, 25), 1, "Subject: " + subject + "\xE3\xE3" + "text");
    const std::string section =
        "[80]\r\nSubject: the mail packet's own, " + std::string(200, 'x') + "\r\n";
    constexpr int kSections = 100000; // 24 MB
    {
        std::ofstream out(work + "HEADERS.DAT", std::ios::binary);
        for (int i = 0; i < kSections; ++i) {
            out << section;
        }
    }
    runner.unpacks = packed.bytes;
    runner.unpacksHeaders = "[80]\r\nConference: 1\r\nTo: Bob Smith\r\nSender: JOHN DOE\r\n"
                            "Subject: " +
                            subject + "\r\nUtf8: false\r\n";
    std::size_t peak = 0;
    {
        testing_support::AllocationPeak measured;
        openViewer();
        run();
        peak = measured.bytes();
    }
    EXPECT_LT(peak, std::size_t{4} << 20);
    EXPECT_EQ(stored(), folded.bytes);
    EXPECT_EQ(fs::file_size(work + "HEADERS.DAT"), section.size() * kSections);
    const std::string kept = files::readAll(work + "HEADERS.DAT");
    EXPECT_EQ(kept.substr(0, section.size()), section);
    EXPECT_EQ(kept.substr(kept.size() - section.size()), section);
}

TEST_F(Viewer, AReplyPacketThatCannotBeUnpackedLeavesTheListEmpty) {
    // With a non-zero status the archiver writes no file, so the viewer has nothing to list after
    // the error dialog.
    runner.unzipStatus = 9;
    openViewer().answer(msgbox::Ok).call([&] { EXPECT_EQ(entries(), Names{}); });
    command(ViewrepForm::View);
    run();
    EXPECT_EQ(backend.dialogs(), Names{UnzipTrouble});
    EXPECT_FALSE(files::exists(work + "TALLBBS.MSG"));
    EXPECT_FALSE(tk.isLoaded(ViewrepForm::Name));
}

// ------------------------------------------------------------------------- View

TEST_F(Viewer, ViewShowsTheHeaderTheTypeAndTheText) {
    ReplyFile f;
    // The body is 6 + 1 + 7 + 1 + 3 = 18 characters in one block, so View is expected to show 110
    // blanks after it: the fill of the block is not trimmed.
    const std::string body = std::string("Hi Bob") + Sep + "See you" + Sep + "Bye";
    f.add("Bob Smith", "Plans >>123456", 2, body, '*');
    f.add("All Callers", "Hello", 1, "x");
    write(f);
    // The two replies differ in both things that make up the type: status * gives Private and a
    // blank Public, and the subject with >> and a number adds Routed.
    struct Case {
        int entry;
        std::string to, subject, type, text;
    } cases[] = {
        {0, "Bob Smith", "Plans >>123456", "<Private><Routed>",
         "Hi Bob\rSee you\rBye" + blanks(128 - body.size())},
        {1, "All Callers", "Hello", "<Public>", "x" + blanks(127)},
    };
    openViewer();
    // The checks run after this loop has ended and refer to the elements of cases, which is still
    // alive when run() plays them.
    for (const auto& c : cases) {
        pick(c.entry);
        command(ViewrepForm::View).call([&] {
            SCOPED_TRACE(c.to);
            ui::Form& v = form(reply::RepViewForm::Name);
            EXPECT_TRUE(v.isVisible());
            EXPECT_EQ(v.label("REP_TO").caption(), field(c.to));
            EXPECT_EQ(v.label("REP_FROM").caption(), field("JOHN DOE"));
            EXPECT_EQ(v.label("REP_SUBJECT").caption(), field(c.subject));
            EXPECT_EQ(v.label("REP_DATE").caption(), "12-24-26");
            EXPECT_EQ(v.label("REP_TIME").caption(), "06:30");
            EXPECT_EQ(v.label("REP_STATUS").caption(), c.type);
            EXPECT_EQ(v.textBox("REP_TEXT").text(), c.text);
        });
        script().key(ui::key::Escape).call([&] {
            EXPECT_FALSE(tk.isLoaded(reply::RepViewForm::Name));
            // Focus has to return to the list once the view window is unloaded.
            EXPECT_EQ(viewer().activeControl(), &viewer().listBox("REP_LIST"));
        });
    }
    run();
}

// The list draws its first entry as the current one before anything is picked; View
// takes that entry rather than doing nothing.
TEST_F(Viewer, ViewWithNothingPickedShowsTheFirstReply) {
    ReplyFile f;
    f.add("Bob Smith", "Plans", 2, "Hi Bob");
    f.add("All Callers", "Hello", 1, "x");
    write(f);
    openViewer();
    command(ViewrepForm::View).call([&] {
        ui::Form& v = form(reply::RepViewForm::Name);
        EXPECT_TRUE(v.isVisible());
        EXPECT_EQ(v.label("REP_TO").caption(), field("Bob Smith"));
    });
    script().key(ui::key::Escape);
    run();
}

// ----------------------------------------------------------------------- Delete

TEST_F(Viewer, DeleteMarksTheReplyInPlace) {
    ReplyFile f;
    f.add("Bob Smith", "Plans", 1, "first");
    const auto second = f.add("Ann", "Lunch", 2, std::string(150, 'y'), '*');
    f.add("Carl", "Code", 5, "third");
    write(f);
    openViewer();
    pick(1);
    command(ViewrepForm::Delete).answer(msgbox::No).call([&] {
        EXPECT_EQ(stored(), f.bytes);
        EXPECT_EQ(entries().size(), 3u);
    });
    command(ViewrepForm::Delete).answer(msgbox::Yes).call([&] {
        EXPECT_EQ(records(), (std::vector<std::int64_t>{2, 7}));
    });
    // Listed afresh at the next opening: the reply stays hidden.
    command(ViewrepForm::Exit);
    openViewer().call([&] { EXPECT_EQ(records(), (std::vector<std::int64_t>{2, 7})); });
    run();
    EXPECT_EQ(backend.dialogs(), (Names{sureQuestion("Reply 4 to Ann: Lunch"),
                                        sureQuestion("Reply 4 to Ann: Lunch")}));
    const std::string now = stored();
    ASSERT_EQ(now.size(), f.bytes.size());
    const std::size_t at = static_cast<std::size_t>(second - 1) * 128;
    const std::string mark = field("***DELETED***");
    EXPECT_EQ(now.substr(at + 21, 75), mark + mark + mark);
    // Everything else as it was: the status, date, time and block count with the rest.
    std::string expected = f.bytes;
    expected.replace(at + 21, 75, mark + mark + mark);
    EXPECT_EQ(now, expected);
}

// ------------------------------------------------------------------------- Move

TEST_F(Viewer, MoveReaddressesOnlyThatReply) {
    ReplyFile f;
    f.add("Bob Smith", "Plans", 1, "first");
    const auto moved = f.add("Ann Lee", "Lunch on Friday", 2, "second", '*');
    f.add("Carl", "Code", 5, "third");
    write(f);
    // The last Reply left Private at No.
    window().choose("Private", No);
    openViewer();
    pick(1);
    command(ViewrepForm::Move).call([&] {
        ReplyForm& w = window();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.caption(), "Move Reply to What Conference.");
        // The fields are filled: the window opens on Ok.
        EXPECT_EQ(w.activeControl(), &w.button("R_COMMAND", ReplyForm::Ok));
        EXPECT_TRUE(w.chosen("Private", Yes)) << "a private reply stays private";
        EXPECT_EQ(w.comboBox("CONFERENCE_LIST").listIndex(), 1);
        EXPECT_EQ(w.comboBox("TO_TEXT").text(), field("Ann Lee"));
        EXPECT_EQ(w.textBox("R_Text", 1).text(), field("Lunch on Friday"));
        EXPECT_EQ(w.textBox("R_Text", 0).text(), "JOHN DOE");
    });
    script()
        .select(ReplyForm::Name, "CONFERENCE_LIST", 2)
        .click(ReplyForm::Name, "R_COMMAND", ReplyForm::Ok);
    script().call([&] {
        EXPECT_EQ(window().caption(), "Send Reply to");
        EXPECT_EQ(entries()[1],
                  " 4    " + field("Ann Lee") + field("Lunch on Friday") + column(Conferences[2]));
    });
    run();
    const std::size_t at = static_cast<std::size_t>(moved - 1) * 128;
    std::string expected = f.bytes;
    expected.replace(at + 1, 7, " 5     ");
    expected[at + 123] = 5;
    expected[at + 124] = 0;
    EXPECT_EQ(stored(), expected);
    EXPECT_TRUE(backend.dialogs().empty());
}

TEST_F(Viewer, MoveOfAReplyInAConferenceThePacketLacksKeepsItsConference) {
    ReplyFile f;
    f.add("Bob Smith", "Plans", 7, "first");
    write(f);
    // PROGRAMMING is selected, so falling back on the selected conference would show up as a 5
    // where 7 is expected.
    form("Conlist").listBox("LIST1").setListIndex(2);
    openViewer();
    pick(0);
    command(ViewrepForm::Move).call([&] {
        auto& conferences = window().comboBox("CONFERENCE_LIST");
        EXPECT_EQ(conferences.text(), " 7");
    });
    script().click(ReplyForm::Name, "R_COMMAND", ReplyForm::Ok).call([&] {
        auto& conferences = window().comboBox("CONFERENCE_LIST");
        // The three are the packet's own conferences. The extra entry for 7 must not stay behind,
        // or later replies would be offered it.
        EXPECT_EQ(conferences.count(), 3) << "the reply's own entry goes with the move";
    });
    run();
    // Ok changed nothing: the same conference, To, From and Subject; the status from
    // Private, which followed the stored one.
    EXPECT_EQ(stored(), f.bytes);
}

// ------------------------------------------------------------------------- Edit

TEST_F(Viewer, EditThenNoLeavesTheReplyFileAsItWas) {
    ReplyFile f;
    const std::string body = std::string("Hello Bob,") + Sep + Sep + " BS> your plan" + Sep +
                             "I agree." + Sep + Sep + "Tag" + Sep + " - Prepared with TallPost";
    f.add("Bob Smith", "Plans", 2, body, '*');
    write(f);
    files::writeAll(work + "ttemp.txt", "an older text\r\n");
    window().choose("Private", No);
    openViewer();
    pick(0);
    command(ViewrepForm::Edit).call([&] {
        EXPECT_EQ(window().caption(), "Edit Reply.");
        EXPECT_EQ(window().activeControl(), &window().button("R_COMMAND", ReplyForm::Ok));
        EXPECT_TRUE(window().chosen("Private", Yes));
        EXPECT_EQ(files::readAll(work + "TTEMP.TXT"), "");
    });
    script().click(ReplyForm::Name, "R_COMMAND", ReplyForm::Ok).answer(msgbox::No);
    run();
    EXPECT_EQ(backend.dialogs(), Names{saveChanged("Reply 2 to Bob Smith: Plans")});
    ASSERT_EQ(runner.runs.size(), 1u);
    EXPECT_EQ(runner.runs[0], (Names{"editor", work + "TTEMP.TXT"}));
    // The empty lines are the reply's own; the blanks that fill its block are gone.
    EXPECT_EQ(files::readAll(work + "TTEMP.TXT"),
              "Hello Bob,\r\n\r\n BS> your plan\r\n\r\nI agree.\r\n\r\nTag\r\n"
              " - Prepared with TallPost\r\n");
    EXPECT_EQ(stored(), f.bytes);
    EXPECT_EQ(window().caption(), "Send Reply to");
}

TEST_F(Viewer, EditWithAnEditorThatFailedTellsItsCodeAndStillOffersTheText) {
    ReplyFile f;
    f.add("Bob Smith", "Plans", 2, "Old text");
    write(f);
    runner.writes = "New text\r\n";
    runner.editorStatus = 2;
    openViewer();
    pick(0);
    command(ViewrepForm::Edit);
    script()
        .click(ReplyForm::Name, "R_COMMAND", ReplyForm::Ok)
        .answer(msgbox::Ok)
        .answer(msgbox::No);
    run();
    EXPECT_EQ(backend.dialogs(),
              (Names{dialog("Editor", "The editor ended with code 2.", msgbox::OkOnly),
                     saveChanged("Reply 2 to Bob Smith: Plans")}));
}

// A reply written for a UTF-8 board: its lines end with LF and its text holds 227 as a
// UTF-8 lead byte ("ギ"). The viewer shows its characters, and Edit hands the editor its
// lines as they are.
TEST_F(Viewer, AUtf8ReplyIsShownAndEditedInItsOwnCharacters) {
    ReplyFile f;
    const std::string body =
        "\u041F\u0440\u0438\u0432\u0435\u0442 \u30AE\n\nok\n - Prepared with TallPost";
    f.add("\u0418\u0432\u0430\u043D", "\u0422\u0435\u043C\u0430", 1, body);
    write(f);
    openViewer().call([&] {
        EXPECT_EQ(viewer().listBox("REP_LIST").itemUtf8(0),
                  " 2    \u0418\u0432\u0430\u043D" + blanks(21) + "\u0422\u0435\u043C\u0430" +
                      blanks(21) + column(Conferences[0]));
    });
    pick(0);
    command(ViewrepForm::View).call([&] {
        ui::Form& v = form(reply::RepViewForm::Name);
        EXPECT_EQ(v.label("REP_TO").captionUtf8(), "\u0418\u0432\u0430\u043D" + blanks(17));
        EXPECT_EQ(v.label("REP_SUBJECT").captionUtf8(), "\u0422\u0435\u043C\u0430" + blanks(17));
        EXPECT_EQ(v.textBox("REP_TEXT").textUtf8(),
                  "\u041F\u0440\u0438\u0432\u0435\u0442 \u30AE\r\rok\r - Prepared with TallPost" +
                      blanks(128 - body.size()));
    });
    script().key(ui::key::Escape);
    command(ViewrepForm::Edit);
    script().click(ReplyForm::Name, "R_COMMAND", ReplyForm::Ok).answer(msgbox::No);
    run();
    EXPECT_EQ(
        files::readAll(work + "TTEMP.TXT"),
        "\u041F\u0440\u0438\u0432\u0435\u0442 \u30AE\r\n\r\nok\r\n - Prepared with TallPost\r\n");
    EXPECT_EQ(stored(), f.bytes);
}

// Edit of a UTF-8 reply to a UTF-8 board, readdressed in the reply window: the question
// names the reply as the window now addresses it, and the new entry shows the stored
// fields in their own characters, as the list shows them after opening.
TEST_F(Viewer, AnEditedUtf8ReplyIsNamedAndListedInItsOwnCharacters) {
    const std::string ivan = "\u0418\u0432\u0430\u043D";               // Иван
    const std::string petr = "\u041F\u0451\u0442\u0440";               // Пётр
    const std::string tema = "\u0422\u0435\u043C\u0430";               // Тема
    const std::string privet = "\u041F\u0440\u0438\u0432\u0435\u0442"; // Привет
    struct Case {
        const char* what;
        std::string typedTo; // empty: left as shown
        std::string to;      // named and listed
    } cases[] = {{"left as it was", "", ivan}, {"readdressed", petr, petr}};
    for (const auto& c : cases) {
        ReplyFile f;
        f.add(ivan, tema, 1, privet + "\n - Prepared with TallPost");
        script().call([this, f] {
            write(f);
            files::writeAll(work + "HEADERS.DAT", "[80]\r\nUtf8: true\r\n");
        });
        runner.writes = privet + "!\r\n";
        auto mark = std::make_shared<std::size_t>(0);
        script().call([this, mark] { *mark = backend.dialogs().size(); });
        openViewer();
        pick(0);
        command(ViewrepForm::Edit).call([&] {
            if (!c.typedTo.empty()) {
                window().comboBox("TO_TEXT").setTextUtf8(c.typedTo);
            }
        });
        script()
            .click(ReplyForm::Name, "R_COMMAND", ReplyForm::Ok)
            .answer(msgbox::Yes)
            .call([&, mark] {
                SCOPED_TRACE(c.what);
                const Names all = backend.dialogs();
                ASSERT_EQ(all.size(), *mark + 1);
                EXPECT_EQ(all[*mark], saveChanged("Reply 2 to " + c.to + ": " + tema));
                auto& list = viewer().listBox("REP_LIST");
                ASSERT_EQ(list.count(), 1);
                const std::string entry =
                    " 4    " + c.to + blanks(21) + tema + blanks(21) + column(Conferences[0]);
                EXPECT_EQ(list.itemUtf8(0), entry);
            });
        command(ViewrepForm::Exit);
        // Opened again, the list shows the entry the same.
        openViewer().call([&] {
            SCOPED_TRACE(c.what);
            auto& list = viewer().listBox("REP_LIST");
            ASSERT_EQ(list.count(), 1);
            EXPECT_EQ(list.itemUtf8(0),
                      " 4    " + c.to + blanks(21) + tema + blanks(21) + column(Conferences[0]));
        });
        command(ViewrepForm::Exit);
    }
    run();
}

// The line that keeps a text's top from reading as header lines is the writer's, not
// the user's: Edit does not show it, and the new copy gets it again.
TEST_F(Viewer, EditShowsNoGuardLineAndTheNewCopyKeepsOne) {
    ReplyFile f;
    const std::string own = "To: SOMEONE ELSE" + std::string(2, Sep) + "Hello";
    f.add("Bob Smith", "Plans", 1, " " + std::string(1, Sep) + own);
    write(f);
    openViewer();
    pick(0);
    command(ViewrepForm::Edit)
        .click(ReplyForm::Name, "R_COMMAND", ReplyForm::Ok)
        .answer(msgbox::Yes)
        .call([&] {
            EXPECT_EQ(files::readAll(work + "TTEMP.TXT"), "To: SOMEONE ELSE\r\n\r\nHello\r\n");
            reply::DiskRecordFile file(work + "TALLBBS.MSG");
            const auto replies = reply::listedReplies(file);
            ASSERT_EQ(replies.size(), 1u);
            EXPECT_EQ(qwk::trimmedField(replies[0].header.to), "Bob Smith");
            EXPECT_EQ(reply::replyBlocks(file, replies[0].record, replies[0].header),
                      reply::textBlocks(" " + std::string(1, Sep) + own + Sep));
        });
    run();
}

// Move of a UTF-8 reply keeps its fields in their own characters: the header, and the
// entry that lists it.
TEST_F(Viewer, AMovedUtf8ReplyKeepsItsFieldsInTheirOwnCharacters) {
    const std::string ivan = "\u0418\u0432\u0430\u043D"; // Иван
    const std::string tema = "\u0422\u0435\u043C\u0430"; // Тема
    ReplyFile f;
    const auto moved = f.add(ivan, tema, 1, "\u041F\u0440\u0438\u0432\u0435\u0442\n");
    write(f);
    openViewer();
    pick(0);
    command(ViewrepForm::Move)
        .select(ReplyForm::Name, "CONFERENCE_LIST", 2)
        .click(ReplyForm::Name, "R_COMMAND", ReplyForm::Ok)
        .call([&] {
            EXPECT_EQ(viewer().listBox("REP_LIST").itemUtf8(0),
                      " 2    " + ivan + blanks(21) + tema + blanks(21) + column(Conferences[2]));
        });
    run();
    const qwk::Header h = qwk::headerFromBytes(stored().substr((moved - 1) * 128, 128));
    EXPECT_EQ(qwk::trimmedField(h.to), ivan);
    EXPECT_EQ(qwk::trimmedField(h.subject), tema);
    EXPECT_EQ(h.conferenceNumber(), 5);
}

TEST_F(Viewer, EditAbortedLeavesAnEmptyEditorFileAndNoEditorRun) {
    ReplyFile f;
    f.add("Bob Smith", "Plans", 2, "text");
    write(f);
    openViewer();
    pick(0);
    command(ViewrepForm::Edit).click(ReplyForm::Name, "R_COMMAND", ReplyForm::Abort);
    run();
    EXPECT_TRUE(runner.runs.empty());
    // The reply's old text isn't written out until Ok, so nothing of it is left here.
    EXPECT_EQ(files::readAll(work + "TTEMP.TXT"), "");
    EXPECT_EQ(stored(), f.bytes);
}

TEST_F(Viewer, EditWithTwoCarbonCopiesStoresThreeAndDeletesTheOld) {
    ReplyFile f;
    const auto old = f.add("Bob Smith", "Plans", 1, "Old text");
    f.add("Carl", "Code", 5, "keep");
    write(f);
    runner.writes = "New text\r\n\r\nmore\r\n";
    openViewer();
    pick(0);
    command(ViewrepForm::Edit).click(ReplyForm::Name, "Carbon", Yes).call([&] {
        auto& cc = window().listBox("CC_LIST");
        cc.addItem("Ann Lee");
        cc.addItem("Dan");
    });
    script()
        .click(ReplyForm::Name, "CC_COM", ReplyForm::CarbonOk)
        .select(ReplyForm::Name, "CONFERENCE_LIST", 1)
        .click(ReplyForm::Name, "R_COMMAND", ReplyForm::Ok)
        .answer(msgbox::Yes)  // save
        .answer(msgbox::Yes); // clear the carbon copies
    script().call([&] {
        EXPECT_EQ(records(), (std::vector<std::int64_t>{4, 6, 8, 10}));
        const std::string chat = column(Conferences[1]);
        // The copies' two-digit record makes the column wider.
        EXPECT_EQ(entries()[1], "  6    " + field("Bob Smith") + field("Plans") + chat);
        EXPECT_EQ(entries()[2], "  8    " + field("Ann Lee") + field("Plans") + chat);
        EXPECT_EQ(entries()[3], " 10    " + field("Dan") + field("Plans") + chat);
    });
    run();
    const std::string now = stored();
    const std::string body = std::string("New text") + Sep + Sep + "more" + Sep;
    ASSERT_EQ(now.size(), f.bytes.size() + 3 * 256);
    // The old reply is marked; the one after it untouched.
    std::string before = f.bytes;
    const std::string mark = field("***DELETED***");
    before.replace(static_cast<std::size_t>(old - 1) * 128 + 21, 75, mark + mark + mark);
    EXPECT_EQ(now.substr(0, f.bytes.size()), before);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string h = now.substr(f.bytes.size() + static_cast<std::size_t>(i) * 256, 128);
        EXPECT_EQ(h.substr(0, 8), "  2     ") << "public, in CHAT";
        EXPECT_EQ(h.substr(116, 6), " 2    ");
        EXPECT_EQ(now.substr(f.bytes.size() + static_cast<std::size_t>(i) * 256 + 128, 128),
                  body + blanks(128 - body.size()))
            << "no tag line and no footer added";
    }
    EXPECT_EQ(window().listBox("CC_LIST").count(), 0);
}

TEST_F(Viewer, EditOfAReplyInAConferenceThePacketLacksStoresItThere) {
    ReplyFile f;
    f.add("Bob Smith", "Plans", 7, "Old text", '*');
    write(f);
    // Selects conference 5, so a reply stored under the selected conference instead of its own
    // would fail the checks on 7.
    form("Conlist").listBox("LIST1").setListIndex(2);
    runner.writes = "New text\r\n";
    openViewer();
    pick(0);
    command(ViewrepForm::Edit)
        .call([&] { EXPECT_EQ(window().comboBox("CONFERENCE_LIST").text(), " 7"); })
        .click(ReplyForm::Name, "R_COMMAND", ReplyForm::Ok)
        .answer(msgbox::Yes)
        .call([&] {
            ASSERT_EQ(entries().size(), 1u);
            EXPECT_EQ(entries()[0], " 4    " + field("Bob Smith") + field("Plans") + " 7");
            EXPECT_EQ(window().comboBox("CONFERENCE_LIST").count(), 3);
        });
    run();
    // The old reply holds records 2 and 3, so the new header is record 4, at byte 3 * 128 = 384.
    const std::string h = stored().substr(3 * 128, 128);
    EXPECT_EQ(h.substr(0, 8), "* 7     ");
    // The length is given because the second byte is zero and would otherwise end the literal: 7
    // is stored as 7, 0.
    EXPECT_EQ(h.substr(123, 2), std::string("\x07\0", 2));
}

TEST_F(Viewer, EditWithAnEmptyEditorFileKeepsTheReply) {
    ReplyFile f;
    f.add("Bob Smith", "Plans", 1, "Old text");
    write(f);
    // Set but empty, so the editor run really empties the file; left unset, the old text would
    // remain and be saved.
    runner.writes = "";
    openViewer();
    pick(0);
    command(ViewrepForm::Edit)
        .click(ReplyForm::Name, "R_COMMAND", ReplyForm::Ok)
        .answer(msgbox::Yes)
        .answer(msgbox::Ok)
        .call([&] { EXPECT_EQ(records(), (std::vector<std::int64_t>{2})); });
    run();
    EXPECT_EQ(backend.dialogs().back(), dialog("", "Nothing to save.", msgbox::OkOnly));
    // An edit that stores nothing must not mark the old reply deleted either, or the user would
    // lose it.
    EXPECT_EQ(stored(), f.bytes);
}

} // namespace

namespace {

// ------------------------------------------------------------------ the selection

// The commands act on the highlighted reply, and one is highlighted at all times: the
// first when the viewer opens, after Delete or Edit the next one, else the last. The
// questions name the reply they act on.
TEST_F(Viewer, AReplyIsHighlightedAtAllTimesAndTheCommandsTakeIt) {
    ReplyFile f;
    f.add("Ann", "First", 1, "one");
    f.add("Bob", "Second", 1, "two");
    f.add("Carl", "Third", 1, "three");
    runner.writes = "Edited\r\n";
    using Records = std::vector<std::int64_t>;
    struct Case {
        const char* what;
        int pick; // -1: nothing picked after opening
        int command;
        Records after;     // listed after the command
        int highlighted;   // the entry highlighted then
        std::string named; // the next Delete's second line
        Records afterNext; // listed after that Delete
    } cases[] = {
        {"Delete at opening", -1, ViewrepForm::Delete, {4, 6}, 0, "Reply 4 to Bob: Second", {6}},
        {"Delete of the second", 1, ViewrepForm::Delete, {2, 6}, 1, "Reply 6 to Carl: Third", {2}},
        {"Delete of the last", 2, ViewrepForm::Delete, {2, 4}, 1, "Reply 4 to Bob: Second", {2}},
        {"Edit of the first", 0, ViewrepForm::Edit, {4, 6, 8}, 0, "Reply 4 to Bob: Second", {6, 8}},
        {"Edit of the last", 2, ViewrepForm::Edit, {2, 4, 8}, 2, "Reply 8 to Carl: Third", {2, 4}},
    };
    for (const auto& c : cases) {
        script().call([&] { write(f); });
        openViewer().call([&] {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(viewer().listBox("REP_LIST").listIndex(), 0) << "the first at opening";
        });
        if (c.pick >= 0) {
            pick(c.pick);
        }
        command(c.command);
        if (c.command == ViewrepForm::Edit) {
            script().click(ReplyForm::Name, "R_COMMAND", ReplyForm::Ok);
        }
        script().answer(msgbox::Yes).call([&] {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(records(), c.after);
            EXPECT_EQ(viewer().listBox("REP_LIST").listIndex(), c.highlighted);
        });
        command(ViewrepForm::Delete).answer(msgbox::Yes).call([&] {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(backend.dialogs().back(), sureQuestion(c.named));
            EXPECT_EQ(records(), c.afterNext);
        });
        command(ViewrepForm::Exit).call([&] {
            SCOPED_TRACE(c.what);
            // The file says the same after the viewer is gone.
            auto file = reply::DiskRecordFile(work + "TALLBBS.MSG");
            std::vector<std::int64_t> listed;
            for (const auto& r : reply::listedReplies(file)) {
                listed.push_back(r.record);
            }
            EXPECT_EQ(listed, c.afterNext);
        });
    }
    run();
}

// ------------------------------------------------------- what Move and Edit keep

// Edit keeps the number of the message the reply answers, as Move does.
TEST_F(Viewer, EditAndMoveKeepTheNumberOfTheMessageAnswered) {
    struct Case {
        const char* what;
        int command;
        std::string reference; // as the stored reply holds it
        std::string stored;    // the reference field of the reply afterwards
    } cases[] = {
        {"Edit of an answer", ViewrepForm::Edit, "1234", "1234    "},
        {"Edit of a new message", ViewrepForm::Edit, "", std::string(8, '\0')},
        {"Move of an answer", ViewrepForm::Move, "1234", "1234    "},
    };
    runner.writes = "Edited\r\n";
    for (const auto& c : cases) {
        ReplyFile f;
        f.add("Bob Smith", "Plans", 1, "Old text", ' ', c.reference);
        script().call([this, f] { write(f); });
        openViewer();
        command(c.command).click(ReplyForm::Name, "R_COMMAND", ReplyForm::Ok);
        if (c.command == ViewrepForm::Edit) {
            script().answer(msgbox::Yes);
        }
        script().call([&] {
            SCOPED_TRACE(c.what);
            ASSERT_EQ(records().size(), 1u);
            const std::size_t at = static_cast<std::size_t>(records()[0] - 1) * 128;
            EXPECT_EQ(stored().substr(at + 108, 8), c.stored);
        });
        command(ViewrepForm::Exit);
    }
    run();
}

// A reply whose To or Subject was longer than the header holds carries them whole in
// QWKE lines at the top of its text. After a Move those lines say what the new header
// says; the entries after a text that grew or shrank are found at their new places.
TEST_F(Viewer, MoveRewritesTheQwkeLinesToMatchTheNewHeader) {
    const std::string longTo = "Everybody on the DOVE-Net echo";
    const std::string longSubject = "Plans for the meeting next Saturday";
    const std::string otherLong = "Bartholomew Longname-Smithers III";
    const std::string body = std::string("Hello all") + Sep + " - Prepared with TallPost";
    const std::string lines = "To: " + longTo + Sep + "Subject: " + longSubject + Sep + Sep;
    struct Case {
        const char* what;
        std::string storedTo, storedSubject, storedText;
        std::string typedTo; // empty: left as shown
        std::string shownTo, shownSubject;
        std::string to, text; // afterwards
    } cases[] = {
        {"To made short", longTo, longSubject, lines + body, "Ann Lee", longTo, longSubject,
         "Ann Lee", "Subject: " + longSubject + Sep + Sep + body},
        {"To made another long one", longTo, longSubject, lines + body, otherLong, longTo,
         longSubject, otherLong.substr(0, 25),
         "To: " + otherLong + Sep + "Subject: " + longSubject + Sep + Sep + body},
        {"nothing changed", longTo, longSubject, lines + body, "", longTo, longSubject,
         longTo.substr(0, 25), lines + body},
        {"a short To made long", "Ann", "Hi", body, longTo, field("Ann"), field("Hi"),
         longTo.substr(0, 25), "To: " + longTo + Sep + Sep + body},
        {"none before, none after", "Ann", "Hi", body, "Bob", field("Ann"), field("Hi"), "Bob",
         body},
    };
    for (const auto& c : cases) {
        ReplyFile f;
        const auto moved = f.add(c.storedTo, c.storedSubject, 1, c.storedText, ' ', "77");
        f.add("Carl", "Code", 5, std::string(300, 'c'));
        script().call([this, f] { write(f); });
        openViewer();
        pick(0);
        command(ViewrepForm::Move).call([&] {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(window().comboBox("TO_TEXT").text(), c.shownTo);
            EXPECT_EQ(window().textBox("R_Text", 1).text(), c.shownSubject);
            if (!c.typedTo.empty()) {
                window().comboBox("TO_TEXT").setText(c.typedTo);
            }
        });
        script().click(ReplyForm::Name, "R_COMMAND", ReplyForm::Ok).call([&, f, moved] {
            SCOPED_TRACE(c.what);
            reply::DiskRecordFile file(work + "TALLBBS.MSG");
            const auto replies = reply::listedReplies(file);
            ASSERT_EQ(replies.size(), 2u);
            EXPECT_EQ(replies[0].record, moved);
            const qwk::Header& h = replies[0].header;
            EXPECT_EQ(qwk::trimmedField(h.to), c.to);
            EXPECT_EQ(std::string(h.reference, 8), "77      ") << "the rest of the header kept";
            std::string text = reply::replyBlocks(file, moved, h);
            EXPECT_EQ(text, reply::textBlocks(c.text));
            // The reply after it, whole, and listed at its place.
            const std::int64_t next = replies[1].record;
            EXPECT_EQ(next, moved + h.blockCount());
            EXPECT_EQ(reply::replyBlocks(file, next, replies[1].header),
                      reply::textBlocks(std::string(300, 'c')));
            EXPECT_EQ(records(), (std::vector<std::int64_t>{moved, next}));
            if (c.typedTo.empty()) {
                EXPECT_EQ(stored(), f.bytes) << "the file as it was";
            }
        });
        command(ViewrepForm::Exit);
    }
    run();
}

// Edit shows the user the reply's own text, without its QWKE lines; the reply window
// shows the whole To and Subject they give, and the new copy gets its lines afresh
// from what the window holds when it is left.
TEST_F(Viewer, EditShowsNoQwkeLinesAndWritesThemAfreshFromTheWindow) {
    const std::string longTo = "Everybody on the DOVE-Net echo";
    const std::string longSubject = "Plans for the meeting next Saturday";
    const std::string stored = "To: " + longTo + Sep + "Subject: " + longSubject + Sep + Sep +
                               "Hello all" + Sep + " - Prepared with TallPost";
    const std::string newBody = std::string("Hello all") + Sep + " - Prepared with TallPost" + Sep;
    struct Case {
        const char* what;
        std::string typedTo; // empty: left as shown
        std::string text;    // of the new copy
    } cases[] = {
        {"left as they were", "",
         "To: " + longTo + Sep + "Subject: " + longSubject + Sep + Sep + newBody},
        {"To made short", "Ann Lee", "Subject: " + longSubject + Sep + Sep + newBody},
    };
    for (const auto& c : cases) {
        ReplyFile f;
        f.add(longTo, longSubject, 1, stored);
        script().call([this, f] { write(f); });
        openViewer();
        command(ViewrepForm::Edit).call([&] {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(window().comboBox("TO_TEXT").text(), longTo);
            EXPECT_EQ(window().textBox("R_Text", 1).text(), longSubject);
            if (!c.typedTo.empty()) {
                window().comboBox("TO_TEXT").setText(c.typedTo);
            }
        });
        script()
            .click(ReplyForm::Name, "R_COMMAND", ReplyForm::Ok)
            .answer(msgbox::Yes)
            .call([&, f] {
                SCOPED_TRACE(c.what);
                // What the editor was given (and left as it was).
                EXPECT_EQ(files::readAll(work + "TTEMP.TXT"),
                          "Hello all\r\n - Prepared with TallPost\r\n");
                reply::DiskRecordFile file(work + "TALLBBS.MSG");
                const auto replies = reply::listedReplies(file);
                ASSERT_EQ(replies.size(), 1u);
                EXPECT_EQ(replies[0].record, 2 + qwk::headerFromBytes(f.header(2)).blockCount());
                EXPECT_EQ(reply::replyBlocks(file, replies[0].record, replies[0].header),
                          reply::textBlocks(c.text));
            });
        command(ViewrepForm::Exit);
    }
    run();
}

} // namespace
