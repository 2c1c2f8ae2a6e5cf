// Reply and Export from the reader window on the scripted back end: the real reader,
// reply and tag windows over a test packet, with the editor and the print spooler
// stand-ins that record what they were handed.
#include "aux/error_dialog.h"
#include "aux/taglines.h"
#include "common/errors.h"
#include "common/file_layer.h"
#include "common/process.h"
#include "packet/toreader_ext.h"
#include "reader/export.h"
#include "reader/reader_window.h"
#include "reply/address_book.h"
#include "reply/new_message.h"
#include "reply/quote.h"
#include "reply/reply_window.h"
#include "tests/reader/reader_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace readertest {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using reply::ReplyForm;

// Ends a line inside message text, where a packet uses byte 227 instead of CR LF. The cast is
// needed because plain char may be signed.
const char Sep = static_cast<char>(227);

// Cuts as well as fills: resize shortens a longer string, so the result has exactly n characters,
// as a fixed field of a message header does.
std::string padded(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// Builds one entry in the form dialogs() returns, with a carriage return spelled as a backslash
// and an r. Title "T", text "a", return, "b" and buttons 4 give T|a\rb|4.
std::string dialog(const std::string& title, const std::string& text, int buttons) {
    std::string shown;
    for (char c : text) {
        shown += c == '\r' ? std::string("\\r") : std::string(1, c);
    }
    return title + "|" + shown + "|" + std::to_string(buttons);
}

const std::string QuoteQuestion =
    dialog("Quote original message?", "Do you want to quote message?", msgbox::YesNo);
const std::string HighlightQuestion =
    dialog("Quote Highlighted Text",
           "You have selected some text.\rIs this the text you want quoted?", msgbox::YesNo);
const std::string SaveQuestion =
    dialog("Save This Message to Disk.", "Save this reply?", msgbox::YesNo);
const std::string SpellQuestion = dialog("Spell Check ?", "Spell Check this reply?", msgbox::YesNo);
const std::string ExportQuestion =
    dialog("What do you want?",
           "Write this message to the printer or the disk?\rClick <YES> to send it to the "
           "printer.\rClick <NO> to save it to the disk.\rClick <CANCEL> to export "
           "nothing.\rPlease select one.",
           msgbox::YesNoCancel);
const std::string SaveNames =
    dialog("Save to Address Book", "Would you like to save the names of the people you relied to?",
           msgbox::YesNo);

// The outside programs: the editor sees the editor's file as it is and leaves what the
// test says; the spooler's standard input is kept; every run is recorded.
class Programs : public process::Runner {
public:
    Programs(ui::Toolkit& tk, process::ExitCapture& capture) : Runner(tk, capture) {}
    std::vector<process::Request> runs;
    std::optional<std::string> editorSaw; // the editor's file when the editor started
    std::optional<std::string> editorWrites;
    // What the editor leaves at its next runs, before editorWrites.
    std::vector<std::string> editorWritesNext;
    std::string printed;
    int spoolerStatus = 0;
    int checkerStatus = 0; // how the spell checker ends

protected:
    process::Outcome execute(const process::Request& request) override {
        runs.push_back(request);
        process::Outcome outcome;
        outcome.started = true;
        const std::string& program = request.argv.at(0);
        if (program == "editor") {
            const std::string& file = request.argv.at(1);
            editorSaw.reset();
            if (files::exists(file)) {
                editorSaw = files::readAll(file);
            }
            if (!editorWritesNext.empty()) {
                files::writeAll(file, editorWritesNext.front());
                editorWritesNext.erase(editorWritesNext.begin());
            } else if (editorWrites) {
                files::writeAll(file, *editorWrites);
            }
        } else if (program == "no-such-editor") {
            outcome.started = false;
            outcome.status = process::NotStarted;
        } else if (program.ends_with("/spell")) {
            outcome.status = checkerStatus;
        } else if (program.ends_with("/lpr")) {
            printed = files::readAll(request.inputFile);
            outcome.status = spoolerStatus;
        }
        return outcome;
    }
};

class Answering : public ReaderTest {
protected:
    Answering() {
        previousDir = fs::current_path();
        fs::current_path(root.path());
        const char* path = std::getenv("PATH");
        previousPath = path ? path : "";
        setenv("PATH", (root / "bin").c_str(), 1);
        fs::create_directories(root / "bin");

        state.runner = &programs;
        state.config.EditorProgram = "editor";
        state.config.SpellChecker = "NONE";
        state.BbsId = "TALLBBS";
        state.tags.current = "Tag line";
        hooks.reply = [this](const reader::AnsweredMessage& message) {
            reply::ReplyToMessage(tk, state, message);
        };
        hooks.exportMessage = [this] { reader::ExportCommand(tk, state); };
        RegisterReaderWindows(tk, state, hooks);
        reply::RegisterReplyWindows(tk, state);
        taglines::RegisterTagWindow(tk, state);
        state.conferenceWindow = ConferenceWindowOf(tk, state);
        state.replyConferenceFollows = [this](std::int64_t conference) {
            reply::FollowConference(tk, conference);
        };
    }
    ~Answering() override {
        files::closeAll();
        fs::current_path(previousDir);
        setenv("PATH", previousPath.c_str(), 1);
    }

    // The packet: GENERAL (1) and CHAT (3), and e-mail in conference 0, which no
    // conference list shows.
    void openPacket(const std::vector<Message>& messages) {
        TestPacket p;
        p.conference(1, "GENERAL").conference(3, "CHAT");
        for (const auto& m : messages) {
            // Added to and never cleared, so blocks[0] stays the first message of the first packet
            // even if a test opens another.
            blocks.push_back(p.add(m));
        }
        open(p);
        // Conference 0 is left out on purpose: the reply window itself has to add an entry when an
        // e-mail is answered.
        state.ReplyConferences = {" 1 GENERAL", " 3 CHAT"};
        // A reply window left from an earlier packet is dropped, so that the form call below loads
        // a new one from the present state. Names recorded in the state outlive this.
        if (tk.isLoaded(ReplyForm::Name)) {
            form(ReplyForm::Name).unload();
        }
        tk.form(ReplyForm::Name);
    }

    ReplyForm& window() { return tk.form<ReplyForm>(ReplyForm::Name); }
    // This helper and the ones below only append steps to the script; nothing is clicked until
    // run() plays it. Each returns the script, so answers can be chained in the order the dialogs
    // will come.
    ui::headless::Script& replyButton() {
        return script().click("Main", "Command1", MainForm::Reply);
    }
    ui::headless::Script& exportButton() {
        return script().click("Main", "Command1", MainForm::Export);
    }
    ui::headless::Script& ok() {
        return script().click(ReplyForm::Name, "R_COMMAND", ReplyForm::Ok);
    }
    // The tag window comes up only after Yes to saving, so tests that answer No must leave this
    // step out.
    ui::headless::Script& keepTag() {
        return script().click(taglines::WindowName, "TAG_COMMAND", 3);
    }

    // A missing reply file reads as an empty string. Taking a block that starts past the end of
    // that string makes substr throw, so a test that expects an entry fails instead of comparing
    // nothing.
    std::string replyFile() { return work.has("TALLBBS.MSG") ? work.read("TALLBBS.MSG") : ""; }
    // Header record n (from 0) of the reply file's entries, as bytes.
    std::string replyHeader(std::size_t at) { return replyFile().substr(at * 128, 128); }
    std::vector<std::string> programsRun() const {
        std::vector<std::string> names;
        for (const auto& r : programs.runs) {
            names.push_back(r.argv.at(0));
        }
        return names;
    }

    testing_support::ScratchDir root;
    fs::path previousDir;
    std::string previousPath;
    Programs programs{tk, state.exitCapture};
    std::vector<std::int32_t> blocks;
};

Message privateMail() {
    Message m;
    m.status = '*';
    m.from = "MARY JONES";
    m.to = "JANE DOE";
    m.subject = "Lunch";
    m.number = "4711";
    // The two separators in a row make an empty line, which the quote is expected to leave out.
    // The text is 13 + 2 + 5 + 1 = 21 bytes, so its block ends with 107 filling blanks.
    m.text = std::string("Are you free?") + Sep + Sep + "Noon?" + Sep;
    return m;
}

// -------------------------------------------------------------------- reply

TEST_F(Answering, ReplyQuotesTheMessageAndStoresThePrivateAnswerInItsConference) {
    Message publicOne;
    publicOne.subject = "Hello there";
    Message mail = privateMail();
    mail.conference = 3;
    openPacket({publicOne, mail});
    programs.editorWrites = "Noon is fine.\r\n";

    openConference(1).call([this] { EXPECT_TRUE(window().chosen("Private", reply::Yes)); });
    // Opening CHAT shows its only message, the private one.
    openMessage(0);
    replyButton().call([this] {
        ReplyForm& w = window();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.comboBox("TO_TEXT").text(), padded("MARY JONES", 25));
        EXPECT_EQ(w.textBox("R_Text", 1).text(), padded("Lunch", 25));
        // A reply opens on its subject, selected: typing replaces it.
        EXPECT_EQ(w.activeControl(), &w.textBox("R_Text", 1));
        EXPECT_EQ(w.textBox("R_Text", 1).selText(), padded("Lunch", 25));
        EXPECT_EQ(w.textBox("R_Text", 0).text(), "JANE DOE");
        EXPECT_EQ(w.comboBox("CONFERENCE_LIST").listIndex(), 1);
        EXPECT_TRUE(w.chosen("Private", reply::Yes));
        EXPECT_TRUE(w.chosen("ROUTE", reply::No));
        EXPECT_TRUE(w.chosen("Carbon", reply::No));
    });
    ok().answer(msgbox::Yes).answer(msgbox::Yes);
    keepTag();
    run();

    EXPECT_EQ(dialogs(), (Names{QuoteQuestion, SaveQuestion}));
    ASSERT_EQ(programsRun(), Names{"editor"});
    EXPECT_EQ(programs.runs[0].argv[1], work.path() + "TTemp.txt");
    EXPECT_EQ(programs.runs[0].mode, process::Mode::Interactive);
    ASSERT_TRUE(programs.editorSaw);
    EXPECT_EQ(*programs.editorSaw,
              ">>>>>>Quoting MARY JONES to JANE DOE <<<<<<\r\n\r\nMJ> Are you free?\r\n"
              "MJ> Noon?\r\n"
              "MJ> " +
                  std::string(73, ' ') + "\r\n");

    const std::string h = replyHeader(1);
    EXPECT_EQ(h[0], '*');
    EXPECT_EQ(h.substr(1, 7), " 3     ");
    EXPECT_EQ(h.substr(21, 25), padded("MARY JONES", 25));
    EXPECT_EQ(h.substr(46, 25), padded("JANE DOE", 25));
    EXPECT_EQ(h.substr(71, 25), padded("Lunch", 25));
    // The reference field names the message answered.
    EXPECT_EQ(h.substr(108, 8), "4711    ");
    EXPECT_EQ(h.substr(123, 2), std::string("\x03\x00", 2));
    EXPECT_EQ(state.Correspondents, Names{padded("MARY JONES", 25)});
}

// The answers in one thread carry the subject as the reader shows it, with no prefix,
// whatever its length: the whole one where a QWKE line gives it (the header holding its
// first 25 characters, the answer's own QWKE line the rest), else the header's.
TEST_F(Answering, AnAnswersSubjectIsTheMessagesWithoutAPrefix) {
    const std::string longSubject = "Plans for the meeting next Saturday";
    struct Case {
        const char* what;
        std::string subject, text; // of the message answered
        std::string shown;         // in the reply window
        std::string stored;        // the answer's Subject field
        std::string lines;         // QWKE lines at the top of the answer's text
    } cases[] = {
        {"a short subject", "Lunch", "Are you free?" + std::string(1, Sep), padded("Lunch", 25),
         padded("Lunch", 25), ""},
        {"a long one in a QWKE line", longSubject.substr(0, 25),
         "Subject: " + longSubject + Sep + Sep + "Are you free?" + Sep, longSubject,
         longSubject.substr(0, 25), "Subject: " + longSubject + Sep + Sep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Message m = privateMail();
        m.subject = c.subject;
        m.text = c.text;
        openPacket({m});
        programs.editorWrites = "Noon is fine.\r\n";
        openConference(0);
        openMessage(0);
        replyButton().call([&] { EXPECT_EQ(window().textBox("R_Text", 1).text(), c.shown); });
        ok().answer(msgbox::No).answer(msgbox::Yes);
        keepTag();
        run();
        const std::string h = replyHeader(1);
        EXPECT_EQ(h.substr(71, 25), c.stored);
        EXPECT_EQ(replyFile().substr(256, c.lines.size() + 5), c.lines + "Noon ");
        files::remove(work.path() + "TALLBBS.MSG");
    }
}

TEST_F(Answering, AnEmailIsAnsweredAsEmailInPrivate) {
    Message greeting;
    Message mail = privateMail();
    mail.conference = 0;
    mail.status = ' '; // e-mail, though not marked private
    mail.personal = true;
    openPacket({greeting, mail});
    programs.editorWrites = "Yes.\r\n";
    // The e-mail through the personal mail: conference 0 is in no conference list.
    script().click("Conlist", "COM_BUTTON", ConlistForm::YourMail).call([this] {
        EXPECT_TRUE(form("Msglist").isVisible());
    });
    openMessage(0);
    replyButton().call([this] {
        auto& conferences = window().comboBox("CONFERENCE_LIST");
        // The two conferences of the list keep places 0 and 1, so the entry added for e-mail is
        // item 2 and is the one selected.
        ASSERT_EQ(conferences.count(), 3);
        EXPECT_EQ(conferences.item(2), " 0 E-mail");
        EXPECT_EQ(conferences.listIndex(), 2);
        EXPECT_TRUE(window().chosen("Private", reply::Yes));
    });
    // No to quoting, Yes to saving.
    ok().answer(msgbox::No).answer(msgbox::Yes);
    keepTag();
    // A second answer to it reuses the entry.
    replyButton().call([this] { EXPECT_EQ(window().comboBox("CONFERENCE_LIST").count(), 3); });
    script().click(ReplyForm::Name, "R_COMMAND", ReplyForm::Abort);
    run();

    // One block for the board id, one for the reply's header and one for its short text with the
    // tag line. The aborted second answer must add nothing.
    ASSERT_EQ(replyFile().size(), 128u * 3);
    const std::string h = replyHeader(1);
    EXPECT_EQ(h[0], '*');
    EXPECT_EQ(h.substr(1, 7), " 0     ");
    // Without the explicit length the string would end at its first zero byte and be empty.
    EXPECT_EQ(h.substr(123, 2), std::string("\0\0", 2));
    // Answered from scratch: the editor met no file.
    EXPECT_FALSE(programs.editorSaw);
}

TEST_F(Answering, PublicMessagesAreAnsweredInPublic) {
    Message m;
    m.status = '-';
    openPacket({m});
    programs.editorWrites = "Hi.\r\n";
    // The window opened earlier by a private answer keeps no Private Yes.
    script().call([this] { window().choose("Private", reply::Yes); });
    openConference(0);
    openMessage(0);
    replyButton().call([this] { EXPECT_TRUE(window().chosen("Private", reply::No)); });
    ok().answer(msgbox::No).answer(msgbox::Yes);
    keepTag();
    run();
    const std::string h = replyHeader(1);
    // The message's own status, '-', is not copied: a public answer is stored with a blank.
    EXPECT_EQ(h[0], ' ');
    EXPECT_EQ(h.substr(1, 7), " 1     ");
    // The test packet's message number is 1.
    EXPECT_EQ(h.substr(108, 8), "1       ");
}

TEST_F(Answering, HighlightedTextIsQuotedOnYesAndTheWholeMessageOnNo) {
    for (int answer : {msgbox::Yes, msgbox::No}) {
        SCOPED_TRACE(answer == msgbox::Yes ? "Yes" : "No");
        // dialogs() still holds the entries of the first pass, so the place where this pass begins
        // is noted.
        const std::size_t mark = dialogs().size();
        Message m;
        m.text = std::string("First line") + Sep + "Second line" + Sep + "Third line" + Sep;
        openPacket({m});
        // Forgets the quote of the pass before, so the assertion further down fails if the editor
        // is not run this time.
        programs.editorSaw.reset();
        openConference(0);
        // The selection is made in a script step because the box holds the message only once the
        // steps before it have been played.
        openMessage(0).call([this] {
            auto& text = reader().textBox("Message");
            const std::size_t at = text.text().find("Second");
            text.setSelStart(static_cast<int>(at));
            text.setSelLength(static_cast<int>(std::string("Second line").size()));
        });
        replyButton();
        // With text selected, the highlight question takes the place of the ordinary quote
        // question, and No to it quotes the whole message rather than nothing. The second answer
        // declines to save.
        ok().answer(answer).answer(msgbox::No);
        run();
        // Either answer uses the selection up.
        EXPECT_EQ(reader().textBox("Message").selLength(), 0);
        ASSERT_GT(dialogs().size(), mark);
        EXPECT_EQ(dialogs()[mark], HighlightQuestion);
        ASSERT_TRUE(programs.editorSaw);
        const std::string head = ">>>>>>Quoting JOHN SMITH to ALL <<<<<<\r\n\r\n";
        if (answer == msgbox::Yes) {
            EXPECT_EQ(*programs.editorSaw, head + "JS> Second line\r\n");
        } else {
            // 42 is the length of the three pieces compared: 16 for the first line and 17 for the
            // second, each with prefix and CR LF, and 9 for "JS> Third".
            EXPECT_EQ(programs.editorSaw->substr(0, head.size() + 42),
                      head + "JS> First line\r\nJS> Second line\r\nJS> Third");
        }
        // The next pass opens a new packet and should not meet a reader window that still shows
        // this one.
        form("Main").unload();
    }
}

// Quoting takes the message's own lines: a highlight across the break of a wrapped line
// is one piece of that line, and the whole message leaves out the lines the reader hides.
TEST_F(Answering, QuotingTakesTheOwnLinesNotTheWrappedOnesNorTheHiddenOnes) {
    const std::string longLine = "This line came through an Internet gateway and is much "
                                 "longer than the reader window is wide, so it is wrapped.";
    const std::string piece = "gateway and is much longer than the reader window is wide";
    for (int answer : {msgbox::Yes, msgbox::No}) {
        SCOPED_TRACE(answer == msgbox::Yes ? "Yes" : "No");
        Message m;
        // The first two lines are control lines that the reader hides: one starts with @MSGID, the
        // other with byte 1. The escape \x01 ends before the P, which is no hex digit.
        m.text = std::string("@MSGID: <1@tallbbs>") + Sep + "\x01PID: Gen 1" + Sep + "Short." +
                 Sep + longLine + Sep;
        openPacket({m});
        programs.editorSaw.reset();
        openConference(0);
        openMessage(0).call([&] {
            auto& text = reader().textBox("Message");
            // The box wraps the long line after "than the": the piece spans the break.
            ASSERT_GT(text.lines().size(), 3u);
            EXPECT_EQ(text.text().substr(text.lines()[2].start, 4), "read");
            const std::size_t at = text.text().find(piece);
            text.setSelStart(static_cast<int>(at));
            text.setSelLength(static_cast<int>(piece.size()));
        });
        replyButton();
        ok().answer(answer).answer(msgbox::No);
        run();
        ASSERT_TRUE(programs.editorSaw);
        const std::string head = ">>>>>>Quoting JOHN SMITH to ALL <<<<<<\r\n\r\n";
        if (answer == msgbox::Yes) {
            // One quoted line is expected, although the box shows the piece on two: the break
            // after "than the" belongs to the display, not to the message.
            EXPECT_EQ(*programs.editorSaw, head + "JS> " + piece + "\r\n");
        } else {
            // 12 is the length of "JS> Short." with CR LF. Finding it directly after the heading
            // also shows that no hidden line was quoted before it.
            EXPECT_EQ(programs.editorSaw->substr(0, head.size() + 12), head + "JS> Short.\r\n");
            EXPECT_NE(programs.editorSaw->find("JS> This line came through an Internet gateway"),
                      std::string::npos);
            EXPECT_EQ(programs.editorSaw->find("MSGID"), std::string::npos);
            EXPECT_EQ(programs.editorSaw->find("PID"), std::string::npos);
        }
        form("Main").unload();
    }
}

TEST_F(Answering, NoToSavingDeletesTheEditorsFileAndStoresNothing) {
    openPacket({Message{}});
    programs.editorWrites = "Never mind.\r\n";
    state.config.SpellChecker = "/usr/bin/spell -x";
    openConference(0);
    openMessage(0);
    replyButton();
    // Quote, spell check, save, in the order asked. The checker runs between the last two
    // questions, so it has already seen the text when saving is refused.
    ok().answer(msgbox::Yes).answer(msgbox::Yes).answer(msgbox::No);
    run();
    EXPECT_EQ(dialogs(), (Names{QuoteQuestion, SpellQuestion, SaveQuestion}));
    ASSERT_EQ(programsRun(), (Names{"editor", "/usr/bin/spell"}));
    // The setting is split at its blank into program and option, and the editor's file is added as
    // the last argument.
    EXPECT_EQ(programs.runs[1].argv, (Names{"/usr/bin/spell", "-x", work.path() + "TTemp.txt"}));
    EXPECT_FALSE(work.has("TTEMP.TXT"));
    EXPECT_FALSE(work.has("TALLBBS.MSG"));
}

TEST_F(Answering, ASpellCheckerThatFailedIsToldAndTheReplyIsStillStored) {
    openPacket({Message{}});
    programs.editorWrites = "Speling.\r\n";
    programs.checkerStatus = 1;
    state.config.SpellChecker = "/usr/bin/spell -x";
    openConference(0);
    openMessage(0);
    replyButton();
    ok().answer(msgbox::No).answer(msgbox::Yes).answer(msgbox::Ok).answer(msgbox::Yes);
    keepTag();
    run();
    EXPECT_EQ(dialogs(), (Names{QuoteQuestion, SpellQuestion,
                                dialog("Spell Checker", "The spell checker ended with code 1.",
                                       msgbox::OkOnly),
                                SaveQuestion}));
    EXPECT_EQ(programsRun(), (Names{"editor", "/usr/bin/spell"}));
    EXPECT_EQ(replyFile().substr(256, 9), "Speling.\xE3");
}

TEST_F(Answering, AnEditorThatCannotStartIsToldAndNothingIsAsked) {
    openPacket({Message{}});
    state.config.EditorProgram = "no-such-editor --flag";
    openConference(0);
    openMessage(0);
    replyButton();
    // Ok only closes the error dialog. No answer for saving is queued, since a reply that was
    // never edited must not get that far. The dialog names the program without its --flag.
    ok().answer(msgbox::Yes).answer(msgbox::Ok);
    run();
    EXPECT_EQ(dialogs(), (Names{QuoteQuestion,
                                dialog("Editor", "The editor could not be started:\rno-such-editor",
                                       msgbox::OkOnly)}));
    EXPECT_FALSE(work.has("TALLBBS.MSG"));
}

// TOREADER.EXT marked CHAT read-only: a reply there is refused before anything is
// asked or written, and the reply window never offers it.
TEST_F(Answering, AReadOnlyConferenceTakesNoReplyAndIsNotOffered) {
    state.ReadOnlyConferences = {3};
    Message publicOne;
    Message mail = privateMail();
    mail.conference = 3;
    openPacket({publicOne, mail});
    auto& offered = window().comboBox("CONFERENCE_LIST");
    ASSERT_EQ(offered.count(), 1);
    EXPECT_EQ(offered.item(0), " 1 GENERAL");
    const std::string refused =
        dialog("", "The board accepts no messages in this conference.", msgbox::OkOnly);

    openConference(1);
    openMessage(0);
    replyButton().answer(msgbox::Ok);
    run();
    EXPECT_EQ(dialogs(), Names{refused});
    EXPECT_TRUE(programs.runs.empty());
    EXPECT_EQ(replyFile(), "");
    EXPECT_FALSE(window().isVisible());

    // Enter Msg with CHAT selected in the conference window: refused the same way;
    // with GENERAL, the window opens on GENERAL.
    script().answer(msgbox::Ok);
    reply::NewMessage(tk, state);
    EXPECT_EQ(dialogs(), (Names{refused, refused}));
    EXPECT_TRUE(programs.runs.empty());
    form("Conlist").listBox("LIST1").setListIndex(0);
    script()
        .call([&] { EXPECT_EQ(window().comboBox("CONFERENCE_LIST").listIndex(), 0); })
        .click(ReplyForm::Name, "R_COMMAND", ReplyForm::Abort);
    reply::NewMessage(tk, state);
    EXPECT_EQ(dialogs().size(), 2u);
}

TEST(ReadOnlyConferences, TheAreaLinesWithRInTheirFlags) {
    struct Case {
        const char* text;
        std::vector<std::uint16_t> readOnly;
    } cases[] = {
        {"", {}},
        {"AREA 1 aOE\r\nAREA 2 aR\r\nAREA 3 R\r\n", {2, 3}},
        // Flags are case-sensitive; unknown ones (Synchronet's Q) are passed over.
        {"AREA 4 r\r\nAREA 5 QRa\nAREA 6 Q\n", {5}},
        // Each once, in order; LF or CR line ends, blanks and tabs between the words.
        {"AREA 9 R\rAREA  7\tR\r\nAREA 9 aR", {7, 9}},
        // Not an AREA line, no flags, not a conference number.
        {"ALIAS R\r\narea 8 R\r\nAREA 10\r\nAREA x R\r\nAREA 70000 R\r\nAREA -1 R\r\n"
         "AREA 123456 R\r\n",
         {}},
        {"AREA 0 R\r\nAREA 65535 R\r\n", {0, 65535}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(packet::ReadOnlyConferences(c.text), c.readOnly);
    }
}

TEST(ReadOnlyConferences, FoundInTheWorkDirectoryInAnyLetterCase) {
    testing_support::ScratchDir dir;
    EXPECT_TRUE(packet::ReadOnlyConferencesIn(dir.path()).empty());
    dir.write("toreader.ext", "AREA 1001 aR\r\nAREA 1002 a\r\n");
    EXPECT_EQ(packet::ReadOnlyConferencesIn(dir.path()), (std::vector<std::uint16_t>{1001}));
}

TEST_F(Answering, AbortEndsTheReplyBeforeAnythingElse) {
    openPacket({Message{}});
    openConference(0);
    openMessage(0);
    replyButton();
    script().click(ReplyForm::Name, "R_COMMAND", ReplyForm::Abort);
    run();
    EXPECT_TRUE(dialogs().empty());
    EXPECT_TRUE(programs.runs.empty());
    // Opening the reply window is not enough to record the sender; the tests below get a name
    // recorded by clicking Ok.
    EXPECT_TRUE(state.Correspondents.empty());
}

// ------------------------------------------------------------------ address book

TEST_F(Answering, SendersAreRecordedOnceAndKeptFromPacketToPacket) {
    // "MARY JONES" is part of "MARY JONES SENIOR", so the last sender below counts as already in
    // the book.
    root.write("NAMES.TP", "  Bob Smith  \r\nMARY JONES SENIOR\r\n");
    Message upper1;
    upper1.from = "JOHN SMITH";
    Message mixed;
    mixed.from = "Mixed Case";
    Message inBook;
    inBook.from = "MARY JONES";
    openPacket({upper1, mixed, upper1, mixed, inBook});
    openConference(0);
    // The loop only queues steps; all five replies are played by the single run() after it. From
    // the second pass on, the open reader has to be left before the next message can be opened.
    for (int i = 0; i < 5; ++i) {
        if (i > 0) {
            script().click("Main", "Command1", MainForm::Exit);
        }
        openMessage(i);
        replyButton();
        // Both answers are No: the sender is recorded even though nothing is quoted or saved.
        script()
            .click(ReplyForm::Name, "R_COMMAND", ReplyForm::Ok)
            .answer(msgbox::No)
            .answer(msgbox::No);
    }
    run();
    // Upper case once; mixed case at every reply; a name inside a book entry never.
    const Names recorded{padded("JOHN SMITH", 25), padded("Mixed Case", 25),
                         padded("Mixed Case", 25)};
    EXPECT_EQ(state.Correspondents, recorded);
    auto& address = window().listBox("ADDRESS");
    ASSERT_EQ(address.count(), 3);
    EXPECT_EQ(address.item(0), recorded[0]);

    // The next packet's reply window still has them: at the top of the To list, and
    // the same sender is not recorded again.
    openPacket({upper1});
    auto& to = window().comboBox("TO_TEXT");
    // Three recorded names and two from the file make 5. The To list puts the latest recorded name
    // first, so the order is Mixed Case twice, JOHN SMITH, then the book's names without their
    // outer blanks. ADDRESS holds just the recorded three, in the order they came.
    ASSERT_EQ(to.count(), 5);
    EXPECT_EQ(to.item(0), padded("Mixed Case", 25));
    EXPECT_EQ(to.item(2), padded("JOHN SMITH", 25));
    EXPECT_EQ(to.item(3), "Bob Smith");
    EXPECT_EQ(window().listBox("ADDRESS").count(), 3);
    openConference(0);
    openMessage(0);
    replyButton();
    ok().answer(msgbox::No).answer(msgbox::No);
    run();
    EXPECT_EQ(state.Correspondents, recorded);

    // Exit: the names are appended, each as the header stores it.
    script().answer(msgbox::Yes);
    // Called directly and not through run(): the answer queued just before is waiting when the
    // question comes.
    reply::SaveCorrespondents(tk, state);
    // The old lines keep their blanks and order, because the file is added to and not rewritten
    // from the trimmed names.
    EXPECT_EQ(root.read("NAMES.TP"), "  Bob Smith  \r\nMARY JONES SENIOR\r\n" + recorded[0] +
                                         "\r\n" + recorded[1] + "\r\n" + recorded[2] + "\r\n");
    EXPECT_EQ(dialogs().back(), SaveNames);
}

TEST_F(Answering, SavingNamesNoAndNothingRecorded) {
    reply::SaveCorrespondents(tk, state);
    EXPECT_TRUE(dialogs().empty());
    // Set by hand, so the question can be tested without a reply. The call above had no names and
    // therefore asked nothing.
    state.Correspondents = {padded("JOHN SMITH", 25)};
    script().answer(msgbox::No);
    reply::SaveCorrespondents(tk, state);
    EXPECT_EQ(dialogs(), Names{SaveNames});
    EXPECT_FALSE(root.has("NAMES.TP"));
}

TEST(AddressBook, AppendsInTheFilesEncodingAfterAWholeLastLine) {
    testing_support::ScratchDir dir;
    struct Case {
        std::string before, after;
    } cases[] = {
        {"", "Jos\u00e9\r\n"},                         // new: UTF-8
        {"Ana\r\n", "Ana\r\nJos\u00e9\r\n"},           // ASCII is UTF-8
        {"M\x81ller\r\n", "M\x81ller\r\nJos\x82\r\n"}, // CP437 stays CP437
        {"Bob Smith", "Bob Smith\r\nJos\u00e9\r\n"},   // the last line ended first
    };
    for (const auto& c : cases) {
        const std::string path = dir / "NAMES.TP";
        if (!c.before.empty()) {
            files::writeAll(path, c.before);
        }
        reply::AppendToAddressBook(path, {"Jos\u00e9"});
        EXPECT_EQ(files::readAll(path), c.after) << c.before;
        files::remove(path);
    }
}

TEST_F(Answering, NodeLinesLoseTheBlanksAtBothEnds) {
    root.write("CNET.TP", "123456 - Node Keeper   \r\n   654321 - Shifted\r\n\r\n"
                          "  \r\n 777777 - Both Ends  \r\n");
    EXPECT_EQ(reply::NodeListEntries(),
              (Names{"123456 - NODE KEEPER", "654321 - SHIFTED", "777777 - BOTH ENDS"}));
}

// ------------------------------------------------------------------------ export

class Exporting : public Answering {
protected:
    Exporting() {
        Message m;
        m.from = "JOHN SMITH";
        m.to = "JANE DOE";
        m.subject = "Greetings";
        // 8 + 1 + 1 + 8 + 1 = 19 bytes, which leaves 128 - 19 = 109 filling blanks in the block. A
        // change of this text has to be carried into expected.
        m.text = std::string("Para one") + Sep + Sep + "Para two" + Sep;
        openPacket({m});
        // The text is exported as the reader holds it, the filling blanks too.
        expected = "From: " + padded("JOHN SMITH", 25) + "\r\n  To: " + padded("JANE DOE", 25) +
                   "\r\nSubj: " + padded("Greetings", 25) +
                   "\r\nTime: 21:05\r\nDate: 10-17-93\r\n\r\r\nPara one\r\n\r\nPara two\r\n" +
                   std::string(128 - 19, ' ') + "\r\n\r\r\n - Prepared with TallPost\r\n";
    }
    void readMessage() {
        openConference(0);
        openMessage(0);
    }
    // The message takes two blocks, header and text, so a message at block 4 gives Msg6.TXT. A
    // text longer than one block would need more than 2 here.
    std::string defaultName() { return "Msg" + std::to_string(blocks[0] + 2) + ".TXT"; }
    std::string expected;
};

TEST_F(Exporting, ToANewFileThenAddedToOrReplaced) {
    readMessage();
    exportButton();
    script().answer(msgbox::No).input("").call([this] {
        // The box offered the block after the message.
        EXPECT_EQ(backend.transcript().back(),
                  "inputbox Export Message to Disk|Save Message as:|" + defaultName() + " -> \"\"");
    });
    exportButton();
    script().answer(msgbox::No).input(defaultName()).answer(msgbox::Ok);
    exportButton();
    script().answer(msgbox::No).input(defaultName()).answer(msgbox::Yes).answer(msgbox::Ok);
    run();
    EXPECT_EQ(root.read(defaultName()), expected + expected);
    const std::string exists =
        dialog("File Is already here.", defaultName() + " Exist.  Shall I add to the file?",
               msgbox::YesNo);
    const std::string saved = dialog("", "Saved as " + (root / defaultName()), msgbox::OkOnly);
    EXPECT_EQ(dialogs(),
              (Names{ExportQuestion, ExportQuestion, saved, ExportQuestion, exists, saved}));

    readMessage();
    exportButton();
    script().answer(msgbox::No).input(defaultName()).answer(msgbox::No).answer(msgbox::Ok);
    run();
    EXPECT_EQ(root.read(defaultName()), expected);
}

// The settings may live elsewhere: a relative name is written where tallpost was
// started, a whole path where it says, and the user is told which file it became.
TEST_F(Exporting, SaysTheWholePathItWroteStartingFromTheStartDirectory) {
    fs::create_directories(root / "started/in");
    fs::create_directories(root / "other");
    state.startDir = root / "started/in/";
    struct Case {
        std::string typed;
        std::string written;
    } cases[] = {
        {"out.txt", root / "started/in/out.txt"},
        {"../up.txt", root / "started/up.txt"},
        {root / "other/abs.txt", root / "other/abs.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        readMessage();
        exportButton();
        script().answer(msgbox::No).input(c.typed).answer(msgbox::Ok);
        run();
        EXPECT_EQ(files::readAll(c.written), expected);
        EXPECT_EQ(dialogs().back(), dialog("", "Saved as " + c.written, msgbox::OkOnly));
        EXPECT_FALSE(fs::exists(root / fs::path(c.written).filename().string()));
    }
}

// A name typed with characters CP437 lacks names the file it creates.
TEST_F(Exporting, AFileNameInAnyCharacters) {
    const std::string name = "\u65E5\u672C.txt"; // 日本.txt
    readMessage();
    exportButton();
    script().answer(msgbox::No).input(name).answer(msgbox::Ok);
    exportButton();
    script().answer(msgbox::No).input(name).answer(msgbox::Yes).answer(msgbox::Ok);
    run();
    EXPECT_EQ(root.read(name), expected + expected);
    const Names shown = dialogs();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(
        shown[shown.size() - 2],
        dialog("File Is already here.", name + " Exist.  Shall I add to the file?", msgbox::YesNo));
    // Told in its own characters where it went.
    EXPECT_EQ(shown.back(), dialog("", "Saved as " + (root / name), msgbox::OkOnly));
}

TEST_F(Exporting, AFailedOpenEndsTheExportWithOneDialog) {
    readMessage();
    exportButton();
    script().answer(msgbox::No).input("no/such/dir/out.txt");
    // The failed open is asked about through asker and not through the scripted dialogs. That its
    // answer list ends empty shows that the No was taken.
    asker.answers = {msgbox::No};
    run();
    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(asker.asked[0].code, errors::PathNotFound);
    EXPECT_TRUE(asker.answers.empty());
}

// Cancel (Esc answers it) leaves the question: no file, no printing, nothing more asked.
TEST_F(Exporting, CancelExportsNothing) {
    root.write("bin/lpr", "#!/bin/sh\nexit 0\n");
    fs::permissions(root / "bin/lpr", fs::perms::owner_all);
    readMessage();
    exportButton();
    script().answer(msgbox::Cancel);
    run();
    EXPECT_EQ(dialogs(), Names{ExportQuestion});
    EXPECT_TRUE(programs.runs.empty());
    EXPECT_FALSE(root.has(defaultName()));
    EXPECT_TRUE(asker.asked.empty());
}

TEST_F(Exporting, ThePrinterIsTheSpoolersStandardInput) {
    // The script is never executed, since Programs stands in for the run, but the search for a
    // spooler needs an executable file of that name in PATH.
    root.write("bin/lpr", "#!/bin/sh\nexit 0\n");
    fs::permissions(root / "bin/lpr", fs::perms::owner_all);
    readMessage();
    exportButton();
    script().answer(msgbox::Yes);
    run();
    ASSERT_EQ(programs.runs.size(), 1u);
    const process::Request& r = programs.runs[0];
    EXPECT_EQ(r.argv, Names{root / "bin/lpr"});
    // Its output goes nowhere near the screen.
    EXPECT_EQ(r.mode, process::Mode::Captured);
    EXPECT_TRUE(r.outputFile.empty());
    EXPECT_EQ(programs.printed, expected);
    EXPECT_TRUE(asker.asked.empty());
    // The copy handed over does not stay behind.
    EXPECT_FALSE(work.has("TPRINT.TXT"));
}

TEST_F(Exporting, APrinterFailureIsAnError) {
    struct Case {
        bool spooler;
        int status;
        int code;
    } cases[] = {{false, 0, errors::DeviceUnavailable}, {true, 1, errors::DeviceIoError}};
    // The order of the cases matters: both share one root, and bin/lpr stays once it is written,
    // so the case without a spooler has to come first. There the failure comes from the search,
    // and its status 0 is never used.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        if (c.spooler) {
            root.write("bin/lpr", "#!/bin/sh\nexit 1\n");
            fs::permissions(root / "bin/lpr", fs::perms::owner_all);
        }
        programs.spoolerStatus = c.status;
        // Only the question of the present pass may be counted below.
        asker.asked.clear();
        asker.answers = {msgbox::No};
        readMessage();
        exportButton();
        script().answer(msgbox::Yes);
        run();
        ASSERT_EQ(asker.asked.size(), 1u);
        EXPECT_EQ(asker.asked[0].code, c.code);
        // The copy made for the spooler is removed after a failure too.
        EXPECT_FALSE(work.has("TPRINT.TXT"));
    }
}

// The error dialog itself, as the user sees it: with no spooler on the system it says
// which programs it looked for.
TEST_F(Exporting, WithNeitherLprNorLpTheErrorSaysSo) {
    ErrorDialog errorDialog{tk};
    GuardContext shown{errorDialog, tk};
    state.guards = &shown;
    readMessage();
    exportButton();
    script().answer(msgbox::Yes).answer(msgbox::No);
    run();
    EXPECT_EQ(dialogs(),
              (Names{ExportQuestion, dialog("Error!",
                                            "Device unavailable has occurred!\r"
                                            "No lpr or lp was found to print with.\r"
                                            "Would you like to try\r"
                                            "<Y>es to retry and continue on same line.\r"
                                            "<N>o to skip to the next line and continue.\r"
                                            "<C>ancel to exit this operation all together.\r",
                                            msgbox::YesNoCancel)}));
    EXPECT_TRUE(programs.runs.empty());
}

TEST(PrintSpooler, LprBeforeLpAndNoneWithoutEither) {
    testing_support::ScratchDir dir;
    const char* old = std::getenv("PATH");
    const std::string previous = old ? old : "";
    auto tool = [&](const std::string& name) {
        dir.write(name, "#!/bin/sh\n");
        fs::permissions(dir / name, fs::perms::owner_all);
    };
    const std::string a = dir / "a", b = dir / "b";
    fs::create_directories(a);
    fs::create_directories(b);
    setenv("PATH", (a + ":" + b).c_str(), 1);
    EXPECT_EQ(reader::PrintSpooler(), "");
    // Directory a is searched first, but a file without execute permission is passed over. It
    // stays in place, so the later checks also show that the search goes on to b.
    dir.write("a/lpr", "not executable");
    EXPECT_EQ(reader::PrintSpooler(), "");
    tool("b/lp");
    EXPECT_EQ(reader::PrintSpooler(), b + "/lp");
    // Both tools now exist in b, and lpr is preferred although lp was there first.
    tool("b/lpr");
    EXPECT_EQ(reader::PrintSpooler(), b + "/lpr");
    // This test has no Answering fixture to restore PATH, so it puts the old value back itself.
    setenv("PATH", previous.c_str(), 1);
}

// In a wide terminal the reader shows a long line whole; the quote still breaks it into
// lines of 77 characters at most.
TEST_F(Answering, AWideReaderShowsTheLineWholeAndTheQuoteKeepsItsWidth) {
    tk.setScreenSize(60, 200);
    std::string longLine;
    while (longLine.size() < 150) {
        longLine += "word" + std::to_string(longLine.size()) + " ";
    }
    longLine.pop_back();
    Message m;
    m.text = "Short." + std::string(1, Sep) + longLine + Sep;
    openPacket({m});
    programs.editorSaw.reset();
    openConference(0);
    openMessage(0).call([&] {
        auto& text = reader().textBox("Message");
        ASSERT_EQ(text.lines().size(), 3u);
        EXPECT_EQ(text.text().substr(text.lines()[1].start, text.lines()[1].length), longLine);
        EXPECT_NE(tk.screenText().find(longLine), std::string::npos);
    });
    replyButton();
    ok().answer(msgbox::Yes).answer(msgbox::No);
    run();
    ASSERT_TRUE(programs.editorSaw);
    std::istringstream quoted(*programs.editorSaw);
    int lines = 0;
    for (std::string line; std::getline(quoted, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        EXPECT_LE(line.size(), 77u) << line;
        lines += line.rfind("JS> ", 0) == 0 ? 1 : 0;
    }
    EXPECT_GE(lines, 3) << *programs.editorSaw;
}

// ------------------------------------------------------- a plain packet's reply file

// A reply to a plain CP437 packet (no HEADERS.DAT) is stored as it always was: the
// recorded reply file, byte for byte, but for the date and time of writing. The sender's
// whole name comes from a QWKE line and goes back as one.
TEST_F(Answering, APlainPacketsReplyFileIsTheRecordedOne) {
    Message m;
    m.from = "J\x99RG M\x9ALLER OF THE LONG N";
    m.subject = "Caf\x82 \xB0\xB1";
    m.text = std::string("From: J\x99RG M\x9ALLER OF THE LONG NAMES CLUB") + Sep + Sep +
             "Gr\x81\xE1"
             "e, tab\there." +
             Sep + "\xC9\xCD\xBB" + Sep;
    openPacket({m});
    programs.editorWrites = "Gr\xC3\xBC\xC3\x9F"
                            "e zur\xC3\xBC"
                            "ck \xE2\x96\x91\xE2\x96\x92 "
                            "caf\xC3\xA9\r\n\r\nSecond paragraph.\r\n";
    openConference(0);
    openMessage(0);
    replyButton();
    ok().answer(msgbox::Yes).answer(msgbox::Yes);
    keepTag();
    run();
    EXPECT_EQ(dialogs(), (Names{QuoteQuestion, SaveQuestion}));

    std::string stored = replyFile();
    ASSERT_GE(stored.size(), 256u);
    // Date (8 characters at 8) and time (5 at 16) are those of the writing.
    stored.replace(128 + 8, 13, std::string(13, '#'));
    const std::string recorded =
        files::readAll(std::string(TALLPOST_READER_RECORDED) + "/PLAIN.MSG");
    if (stored != recorded) {
        files::writeAll(std::string(TALLPOST_READER_RECORDED_OUT) + "/PLAIN.MSG", stored);
    }
    EXPECT_EQ(stored, recorded) << "the reply file written is in " << TALLPOST_READER_RECORDED_OUT;
}

// ------------------------------------------------------------ the board's encoding

// The question, its Yes going back to where the characters stand: the text, or the
// fields or carbon copies of the reply window.
const std::string EditAgain = "Do you want to edit the message again?";
const std::string FieldsAgain = "Do you want to change To, From or Subject again?";
const std::string CarbonCopiesAgain = "Do you want to change the carbon copies again?";

std::string lostQuestion(const std::string& characters, int count,
                         const std::string& again = EditAgain) {
    return dialog(
        "Characters Lost",
        (count == 1 ? std::string("1 character") : std::to_string(count) + " characters") +
            " of this message the board's character set (CP437) lacks:\r" + characters +
            "\rThey would be stored as \"?\".\r\r" + again + "\rClick <NO> to store it as it is.",
        msgbox::YesNo);
}

// A board whose HEADERS.DAT marks its messages UTF-8: the sender, the subject and the
// text are quoted as the reader shows them, and the answer goes back in UTF-8 with LF
// line ends, its header fields in UTF-8 too, without a question.
TEST_F(Answering, AUtf8BoardsMessageIsQuotedWholeAndAnsweredInUtf8) {
    Message m;
    m.from = "\u0418\u0412\u0410\u041D \u041F\u0415\u0422\u0420\u041E\u0412"; // ИВАН ПЕТРОВ
    m.subject = "\u041F\u0440\u0438\u0432\u0435\u0442";                       // Привет
    m.text = "\u041F\u0440\u0438\u0432\u0435\u0442\t\u043C\u0438\u0440!\n"; // Привет<tab>мир!
    openPacket({m});
    work.write("HEADERS.DAT", "[80]\r\nUtf8: true\r\n");
    programs.editorWrites = "\u041E\u0442\u0432\u0435\u0442: \u043F\u0440\u0438\u0432\u0435\u0442 "
                            "\u2014 \u65E5\u672C\r\nok\r\n"; // Ответ: привет — 日本
    openConference(0);
    openMessage(0);
    replyButton().call([this] {
        EXPECT_EQ(window().comboBox("TO_TEXT").textUtf8(),
                  "\u0418\u0412\u0410\u041D \u041F\u0415\u0422\u0420\u041E\u0412    ");
        EXPECT_EQ(window().textBox("R_Text", 1).textUtf8(),
                  "\u041F\u0440\u0438\u0432\u0435\u0442" + std::string(13, ' '));
    });
    ok().answer(msgbox::Yes).answer(msgbox::Yes);
    keepTag();
    run();
    EXPECT_EQ(dialogs(), (Names{QuoteQuestion, SaveQuestion}));
    ASSERT_TRUE(programs.editorSaw);
    EXPECT_EQ(programs.editorSaw->substr(0, programs.editorSaw->find("\r\n\r\n") + 4),
              ">>>>>>Quoting \u0418\u0412\u0410\u041D \u041F\u0415\u0422\u0420\u041E\u0412 to "
              "ALL <<<<<<\r\n\r\n");
    // The initials are the Cyrillic ones; the tab is blanks to column 8.
    EXPECT_NE(programs.editorSaw->find("\u0418\u041F> \u041F\u0440\u0438\u0432\u0435\u0442"
                                       "  \u043C\u0438\u0440!\r\n"),
              std::string::npos)
        << *programs.editorSaw;

    const std::string h = replyHeader(1);
    EXPECT_EQ(h.substr(21, 25),
              "\u0418\u0412\u0410\u041D \u041F\u0415\u0422\u0420\u041E\u0412    ");
    EXPECT_EQ(h.substr(46, 25), padded("JANE DOE", 25));
    EXPECT_EQ(h.substr(71, 25), padded("\u041F\u0440\u0438\u0432\u0435\u0442", 25));
    const std::string body = replyFile().substr(256);
    EXPECT_EQ(body.substr(0, body.find_last_not_of(' ') + 1),
              "\u041E\u0442\u0432\u0435\u0442: \u043F\u0440\u0438\u0432\u0435\u0442 \u2014 "
              "\u65E5\u672C\nok\n\nTag line\n - Prepared with TallPost");
}

// A long UTF-8 sender is cut at a character boundary in the header and goes whole in
// its QWKE line.
TEST_F(Answering, ALongUtf8SenderIsCutAtACharacterAndTravelsWhole) {
    const std::string name = "x\u0410\u043B\u0435\u043A\u0441\u0430\u043D\u0434\u0440 "
                             "\u041A\u043E\u043D\u0441\u0442\u0430\u043D\u0442\u0438\u043D"
                             "\u043E\u0432\u0438\u0447"; // xАлександр Константинович, 48 bytes
    Message m;
    m.from = name.substr(0, 25);
    m.text = "From: " + name + "\n\nHi\n";
    openPacket({m});
    work.write("HEADERS.DAT", "[80]\r\nUtf8: true\r\n");
    programs.editorWrites = "\u0414\u0430\r\n";
    openConference(0);
    openMessage(0);
    replyButton();
    ok().answer(msgbox::No).answer(msgbox::Yes);
    keepTag();
    run();
    const std::string h = replyHeader(1);
    // 25 bytes would split the fourteenth character: the field keeps thirteen and a
    // blank, as the board's own header kept half of it.
    EXPECT_EQ(h.substr(21, 25), name.substr(0, 24) + " ");
    const std::string body = replyFile().substr(256);
    EXPECT_EQ(body.substr(0, body.find("\n\n") + 2), "To: " + name + "\n\n") << body;
}

// A CP437 board: a character it lacks is told of before the message is stored. Yes
// edits again, No stores it with "?".
TEST_F(Answering, ACp437BoardsUserIsAskedBeforeCharactersBecomeQuestionMarks) {
    for (int answer : {msgbox::Yes, msgbox::No}) {
        SCOPED_TRACE(answer == msgbox::Yes ? "edit again" : "store as it is");
        const std::size_t mark = dialogs().size();
        if (work.has("TALLBBS.MSG")) {
            files::remove(work.path() + "TALLBBS.MSG");
        }
        Message m;
        openPacket({m});
        programs.editorWrites.reset();
        programs.editorWritesNext = {"\u0416\u0443\u043A \u20AC \u0416 caf\u00E9\r\n", "Zhuk\r\n"};
        openConference(0);
        openMessage(0);
        replyButton();
        ok().answer(msgbox::No).answer(msgbox::Yes).answer(answer);
        keepTag();
        run();
        const Names all = dialogs();
        const Names shown(all.begin() + static_cast<long>(mark), all.end());
        EXPECT_EQ(shown, (Names{QuoteQuestion, SaveQuestion,
                                lostQuestion("\u0416, \u0443, \u043A, \u20AC", 5)}));
        const std::string body = replyFile().substr(256, 14);
        EXPECT_EQ(body, answer == msgbox::Yes ? std::string("Zhuk") + Sep + Sep + "Tag line"
                                              : std::string("??? ? ? caf\x82") + Sep + Sep);
    }
}

// "No tag line" sends a reply without one, and the next reply left by Exit or Esc goes
// without one too: the text, then the footer line, nothing between.
TEST_F(Answering, NoTagLineLeavesItOutOfThisReplyAndTheNextOne) {
    const std::string withTag =
        std::string("Fine.") + Sep + Sep + "Tag line" + Sep + " - Prepared with TallPost";
    const std::string withoutTag = std::string("Fine.") + Sep + Sep + " - Prepared with TallPost";
    const std::function<void()> leaves[] = {
        [this] { keepTag(); },
        [this] { script().key(ui::key::Escape); },
    };
    for (const auto& leave : leaves) {
        if (work.has("TALLBBS.MSG")) {
            files::remove(work.path() + "TALLBBS.MSG");
        }
        state.tags.current = "Tag line";
        state.tags.none = false;
        Message m;
        openPacket({m});
        programs.editorWrites = "Fine.\r\n";
        openConference(0);
        openMessage(0);
        // The tag line first, then none, then left as it is.
        replyButton();
        ok().answer(msgbox::No).answer(msgbox::Yes);
        keepTag();
        replyButton();
        ok().answer(msgbox::No).answer(msgbox::Yes);
        script().key(ui::altKey('n'));
        replyButton();
        ok().answer(msgbox::No).answer(msgbox::Yes);
        leave();
        run();
        const std::string file = replyFile();
        ASSERT_EQ(file.size(), 7u * 128) << file;
        EXPECT_EQ(file.substr(2 * 128, 128), padded(withTag, 128));
        EXPECT_EQ(file.substr(4 * 128, 128), padded(withoutTag, 128));
        EXPECT_EQ(file.substr(6 * 128, 128), padded(withoutTag, 128));
    }
}

// A tag line with a character CP437 lacks is told of too; No stores it with "?".
TEST_F(Answering, ATagLineACp437BoardCannotTakeWholeIsToldOf) {
    Message m;
    openPacket({m});
    programs.editorWrites = "Fine.\r\n";
    state.tags.current = "Snow \u2603";
    openConference(0);
    openMessage(0);
    replyButton();
    ok().answer(msgbox::No).answer(msgbox::Yes);
    keepTag().answer(msgbox::No);
    run();
    EXPECT_EQ(dialogs().back(),
              dialog("Characters Lost",
                     "1 character of this tag line the board's character set (CP437) lacks:\r"
                     "\u2603\rThey would be stored as \"?\".\r\rDo you want to choose another "
                     "tag line?\rClick <NO> to store it as it is.",
                     msgbox::YesNo));
    EXPECT_EQ(replyFile().substr(256, 20),
              std::string("Fine.") + Sep + Sep + "Snow ?" + Sep + " - Pre");
}

// The sender of a UTF-8 message goes to the address lists and the address book as the
// name reads.
TEST_F(Answering, AUtf8SenderIsRecordedAsTheNameReads) {
    Message m;
    m.from =
        "\u0418\u0412\u0410\u041D \u041F\u0415\u0422\u0420\u041E\u0412"; // ИВАН ПЕТРОВ, 21 bytes
    m.text = "Hi\n";
    openPacket({m});
    work.write("HEADERS.DAT", "[80]\r\nUtf8: true\r\n");
    openConference(0);
    openMessage(0);
    replyButton();
    script()
        .click(ReplyForm::Name, "R_COMMAND", ReplyForm::Ok)
        .answer(msgbox::No)
        .answer(msgbox::No);
    run();
    const std::string name = m.from + "    ";
    EXPECT_EQ(state.Correspondents, Names{name});
    EXPECT_EQ(window().listBox("ADDRESS").itemUtf8(0), name);
    EXPECT_EQ(window().comboBox("TO_TEXT").itemUtf8(0), name);
    script().answer(msgbox::Yes);
    reply::SaveCorrespondents(tk, state);
    EXPECT_EQ(root.read("NAMES.TP"), name + "\r\n");
}

// A carbon copy to a name in any characters: a UTF-8 board gets the name in UTF-8, cut
// at a character in the header and whole in the copy's QWKE line; a CP437 board's user
// hears of it first.
TEST_F(Answering, CarbonCopiesGoInTheBoardsEncodingToo) {
    // xПётр Иванович Сидоров: 40 bytes, the 25th inside the "ч".
    const std::string name = "x\u041F\u0451\u0442\u0440 \u0418\u0432\u0430\u043D\u043E\u0432"
                             "\u0438\u0447 \u0421\u0438\u0434\u043E\u0440\u043E\u0432";
    for (bool utf8Board : {true, false}) {
        SCOPED_TRACE(utf8Board ? "UTF-8 board" : "CP437 board");
        if (work.has("TALLBBS.MSG")) {
            files::remove(work.path() + "TALLBBS.MSG");
        }
        const std::size_t mark = dialogs().size();
        Message m;
        openPacket({m});
        if (utf8Board) {
            work.write("HEADERS.DAT", "[80]\r\nUtf8: true\r\n");
        } else if (work.has("HEADERS.DAT")) {
            files::remove(work.path() + "HEADERS.DAT");
        }
        programs.editorWrites = "Hi.\r\n";
        openConference(0);
        openMessage(0);
        replyButton()
            .click(ReplyForm::Name, "Carbon", reply::Yes)
            .typeUtf8(ReplyForm::Name, "CC_NAME", name)
            .click(ReplyForm::Name, "CC_COM", ReplyForm::Add)
            .click(ReplyForm::Name, "CC_COM", ReplyForm::CarbonOk);
        ok().answer(msgbox::No).answer(msgbox::Yes);
        if (!utf8Board) {
            script().answer(msgbox::No); // store it as it is
        }
        keepTag();
        script().answer(msgbox::Yes); // the list of carbon copies emptied
        run();
        const Names all = dialogs();
        const std::string copy = replyFile().substr(3 * 128, 128);
        if (utf8Board) {
            EXPECT_EQ(copy.substr(21, 25), name.substr(0, 24) + " ");
            const std::string text = replyFile().substr(4 * 128);
            EXPECT_EQ(text.substr(0, text.find("\n\n") + 2), "To: " + name + "\n\n");
            EXPECT_EQ(all.size(), mark + 3) << "no question of characters lost";
        } else {
            EXPECT_EQ(copy.substr(21, 25), padded("x???? ???????? ???????", 25));
            ASSERT_EQ(all.size(), mark + 4);
            EXPECT_EQ(all[mark + 2], lostQuestion("\u041F, \u0451, \u0442, \u0440, \u0418, ...", 19,
                                                  CarbonCopiesAgain));
        }
    }
}

// Characters a CP437 board lacks in To, Subject or a carbon copy's name: Yes goes back to
// the reply window, at that field or in the carbon copies' list, since the editor
// cannot change them; what the window then holds is stored, without the editor run
// again. Abort there leaves the message as it was addressed, and the question returns.
TEST_F(Answering, LostCharactersOfTheFieldsAreChangedInTheReplyWindow) {
    const std::string ivan = "\u0418\u0432\u0430\u043D"; // Иван
    const std::string petr = "\u041F\u0451\u0442\u0440"; // Пётр
    const std::string lostIvan = lostQuestion("\u0418, \u0432, \u0430, \u043D", 4, FieldsAgain);
    const std::string lostPetr =
        lostQuestion("\u041F, \u0451, \u0442, \u0440", 4, CarbonCopiesAgain);
    struct Case {
        const char* what;
        std::string to;     // typed, UTF-8
        std::string carbon; // a carbon copy's name, UTF-8; empty: none
        bool abortFirst;    // Abort in the window once, then No
        Names questions;    // the questions of characters lost
        std::string storedTo, storedCopy;
    } cases[] = {
        {"To", ivan, "", false, {lostIvan}, "Ivan", ""},
        {"a carbon copy", "Ann", petr, false, {lostPetr}, "Ann", "Petr"},
        {"To, aborted", ivan, "", true, {lostIvan, lostIvan}, "????", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (work.has("TALLBBS.MSG")) {
            files::remove(work.path() + "TALLBBS.MSG");
        }
        Message m;
        openPacket({m});
        programs.runs.clear();
        programs.editorWrites = "Fine.\r\n";
        openConference(0);
        openMessage(0);
        replyButton().call([&] { window().comboBox("TO_TEXT").setTextUtf8(c.to); });
        if (!c.carbon.empty()) {
            script()
                .click(ReplyForm::Name, "Carbon", reply::Yes)
                .typeUtf8(ReplyForm::Name, "CC_NAME", c.carbon)
                .click(ReplyForm::Name, "CC_COM", ReplyForm::Add)
                .click(ReplyForm::Name, "CC_COM", ReplyForm::CarbonOk);
        }
        const std::size_t mark = dialogs().size();
        ok().answer(msgbox::No).answer(msgbox::Yes).answer(msgbox::Yes);
        if (c.abortFirst) {
            script()
                .call([&] { EXPECT_TRUE(window().isVisible()); })
                .click(ReplyForm::Name, "R_COMMAND", ReplyForm::Abort)
                .answer(msgbox::No);
        } else if (c.carbon.empty()) {
            script()
                .call([&] {
                    EXPECT_TRUE(window().isVisible());
                    EXPECT_EQ(window().activeControl(), &window().comboBox("TO_TEXT"));
                    window().comboBox("TO_TEXT").setText("Ivan");
                })
                .click(ReplyForm::Name, "R_COMMAND", ReplyForm::Ok);
        } else {
            script()
                .call([&] {
                    EXPECT_TRUE(window().frame("CC_FRAME").visible());
                    auto& list = window().listBox("CC_LIST");
                    EXPECT_EQ(window().activeControl(), &list);
                    EXPECT_EQ(list.listIndex(), 0);
                })
                .click(ReplyForm::Name, "CC_COM", ReplyForm::Delete)
                .type(ReplyForm::Name, "CC_NAME", "Petr")
                .click(ReplyForm::Name, "CC_COM", ReplyForm::Add)
                .click(ReplyForm::Name, "CC_COM", ReplyForm::CarbonOk)
                .click(ReplyForm::Name, "R_COMMAND", ReplyForm::Ok);
        }
        keepTag();
        if (!c.carbon.empty()) {
            script().answer(msgbox::Yes); // the list of carbon copies emptied
        }
        run();
        const Names all = dialogs();
        Names lost;
        for (std::size_t i = mark; i < all.size(); ++i) {
            if (all[i].rfind("Characters Lost|", 0) == 0) {
                lost.push_back(all[i]);
            }
        }
        EXPECT_EQ(lost, c.questions);
        EXPECT_EQ(programsRun(), Names{"editor"}) << "the editor ran once";
        EXPECT_EQ(replyHeader(1).substr(21, 25), padded(c.storedTo, 25));
        if (!c.storedCopy.empty()) {
            const std::string h = replyHeader(1);
            const std::size_t copy = 1 + static_cast<std::size_t>(std::stoi(h.substr(116, 6)));
            EXPECT_EQ(replyHeader(copy).substr(21, 25), padded(c.storedCopy, 25));
        }
    }
}

// The text is composed before its CP437 bytes are chosen: "e" and a combining acute
// are "é", which CP437 has, in the text and the fields alike. A combining mark CP437
// cannot take is named on a dotted circle.
TEST_F(Answering, ComposedCharactersAreStoredAndALostMarkIsShownOnADottedCircle) {
    struct Case {
        const char* what;
        std::string to, editor;
        Names lost;
        std::string storedTo, body;
    } cases[] = {
        {"composed",
         "Rene\u0301 Dupont",
         "cafe\u0301\r\n",
         {},
         "Ren\x82 Dupont",
         std::string("caf\x82") + Sep + Sep},
        {"a mark no letter takes",
         "Ann",
         "x\u0306\u0301!\r\n",
         {lostQuestion("\u25CC\u0306, \u25CC\u0301", 2)},
         "Ann",
         std::string("x??") + "!" + Sep + Sep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (work.has("TALLBBS.MSG")) {
            files::remove(work.path() + "TALLBBS.MSG");
        }
        Message m;
        openPacket({m});
        programs.editorWrites = c.editor;
        openConference(0);
        openMessage(0);
        replyButton().call([&] { window().comboBox("TO_TEXT").setTextUtf8(c.to); });
        const std::size_t mark = dialogs().size();
        ok().answer(msgbox::No).answer(msgbox::Yes);
        if (!c.lost.empty()) {
            script().answer(msgbox::No);
        }
        keepTag();
        run();
        const Names all = dialogs();
        Names lost;
        for (std::size_t i = mark; i < all.size(); ++i) {
            if (all[i].rfind("Characters Lost|", 0) == 0) {
                lost.push_back(all[i]);
            }
        }
        EXPECT_EQ(lost, c.lost);
        EXPECT_EQ(replyHeader(1).substr(21, 25), padded(c.storedTo, 25));
        EXPECT_EQ(replyFile().substr(256, c.body.size()), c.body);
    }
}

// ------------------------------------------------------- UTF-8 that nothing marks

const std::string Privet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"; // Привет

// A board that sends UTF-8 texts without a HEADERS.DAT to say so, their lines ended by
// 227 as QWK ends them, beside a CP437 message.
Message unmarkedUtf8() {
    Message m;
    m.from = "Jos\xC3\xA9"; // José
    m.subject = Privet;
    m.text = Privet + ", \xD0\xBC\xD0\xB8\xD1\x80!" + Sep + "Hola, se\xC3\xB1or." + Sep;
    return m;
}
Message plainCp437() {
    Message m;
    m.from = "J\x99RG";
    m.subject = "Caf\x82";
    m.text = std::string("Gr\x81\xE1"
                         "e") +
             Sep + "\xC9\xCD\xBB" + Sep;
    return m;
}

// Each message is read in its own encoding: the UTF-8 one is listed, read and printed
// in its own characters, the CP437 one as CP437, both with their lines ended at 227.
TEST_F(Answering, AnUnmarkedUtf8MessageIsListedReadAndPrintedInItsOwnCharacters) {
    openPacket({unmarkedUtf8(), plainCp437()});
    root.write("bin/lpr", "#!/bin/sh\nexit 0\n");
    fs::permissions(root / "bin/lpr", fs::perms::owner_all);
    openConference(0);
    script().call([this] {
        const std::string first = messages().itemUtf8(0), second = messages().itemUtf8(1);
        EXPECT_NE(first.find("Jos\u00E9"), std::string::npos) << first;
        EXPECT_NE(first.find(Privet), std::string::npos) << first;
        EXPECT_NE(second.find("J\u00D6RG"), std::string::npos) << second;
        EXPECT_NE(second.find("Caf\u00E9"), std::string::npos) << second;
    });
    openMessage(0);
    script().call([this] {
        EXPECT_EQ(reader().label("FROM").captionUtf8(), "Jos\u00E9");
        EXPECT_EQ(reader().label("Subject").captionUtf8(), Privet);
        const std::string lines = Privet + ", \u043C\u0438\u0440!\rHola, se\u00F1or.\r";
        EXPECT_EQ(reader::ReaderOwnTextUtf8(tk, false).substr(0, lines.size()), lines);
    });
    exportButton();
    script().answer(msgbox::Yes);
    next().call([this] {
        EXPECT_EQ(reader().label("FROM").captionUtf8(), "J\u00D6RG" + std::string(21, ' '));
        const std::string lines = "Gr\u00FC\u00DFe\r\u2554\u2550\u2557\r";
        EXPECT_EQ(reader::ReaderOwnTextUtf8(tk, false).substr(0, lines.size()), lines);
    });
    run();
    // The printout: 36 bytes of text, the rest of the block blanks.
    EXPECT_EQ(programs.printed,
              "From: Jos\u00E9" + std::string(21, ' ') + "\r\n  To: " + padded("ALL", 25) +
                  "\r\nSubj: " + Privet + std::string(19, ' ') +
                  "\r\nTime: 21:05\r\nDate: 10-17-93\r\n\r\r\n" + Privet +
                  ", \u043C\u0438\u0440!\r\nHola, se\u00F1or.\r\n" + std::string(128 - 36, ' ') +
                  "\r\n\r\r\n - Prepared with TallPost\r\n");
}

// What goes back to such a board is written as the board marks its own: CP437 (227
// line ends), the answered name and subject and the quote in CP437 letters.
TEST_F(Answering, AnUnmarkedUtf8MessageIsAnsweredInTheBoardsCp437) {
    Message m = unmarkedUtf8();
    m.subject = "Se\xC3\xB1or"; // Señor
    m.text = std::string("Hola, se\xC3\xB1or.") + Sep;
    openPacket({m});
    openConference(0);
    openMessage(0);
    replyButton().call([this] {
        EXPECT_EQ(window().comboBox("TO_TEXT").textUtf8(), padded("Jos\u00E9", 25));
        EXPECT_EQ(window().textBox("R_Text", 1).textUtf8(), padded("Se\u00F1or", 25));
    });
    ok().answer(msgbox::Yes).answer(msgbox::Yes);
    keepTag();
    run();
    EXPECT_EQ(dialogs(), (Names{QuoteQuestion, SaveQuestion}));
    ASSERT_TRUE(programs.editorSaw);
    EXPECT_NE(programs.editorSaw->find("Hola, se\u00F1or.\r\n"), std::string::npos)
        << *programs.editorSaw;

    const std::string h = replyHeader(1);
    EXPECT_EQ(h.substr(21, 25), padded("Jos\x82", 25));
    EXPECT_EQ(h.substr(71, 25), padded("Se\xA4or", 25));
    const std::string body = replyFile().substr(256);
    EXPECT_NE(body.find(std::string("Hola, se\xA4or.") + Sep), std::string::npos) << body;
    EXPECT_EQ(body.find('\n'), std::string::npos) << body;
    EXPECT_EQ(body.find('\xC3'), std::string::npos) << body;
}

} // namespace
} // namespace readertest
