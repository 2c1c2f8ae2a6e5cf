// The reply window and the Enter Msg flow on the scripted back end: the real windows,
// the error dialog and the reply writer, with the editor a stand-in that writes the
// editor's file.
#include "aux/error_dialog.h"
#include "aux/taglines.h"
#include "common/errors.h"
#include "common/file_layer.h"
#include "common/guard.h"
#include "common/process.h"
#include "common/qwk.h"
#include "common/state.h"
#include "packet/conlist_window.h"
#include "packet/packet_session.h"
#include "reader/reading.h"
#include "reply/new_message.h"
#include "reply/reply_file.h"
#include "reply/reply_window.h"
#include "reply/reply_writer.h"

#include "fakes.h"
#include "tests/ui/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using reply::No;
using reply::ReplyForm;
using reply::Yes;
using Names = std::vector<std::string>;

// Byte 227 ends a line inside the text blocks of a QWK message, where a text file would have CR
// LF. The expected bodies below are put together with it.
const char Sep = static_cast<char>(227);
const std::string Footer = " - Prepared with TallPost";

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// Builds a dialog as backend.dialogs() reports it: title, text and button code joined by bars,
// with each carriage return spelled as a backslash and an r. A two-line text therefore compares as
// one line, such as "Routed Message|No CircuitNet node is selected.\rChoose...|" and the code.
std::string dialog(const std::string& title, const std::string& text, int buttons) {
    std::string shown;
    for (char c : text) {
        shown += c == '\r' ? std::string("\\r") : std::string(1, c);
    }
    return title + "|" + shown + "|" + std::to_string(buttons);
}

// These constants call dialog() while the program starts. Within one source file, initialisation
// runs from top to bottom, so anything they use has to stand above them.
const std::string SaveQuestion =
    dialog("What do you wanna do?", "Save this Message", msgbox::YesNo);
const std::string NothingToSave = dialog("", "Nothing to save.", msgbox::OkOnly);
const std::string SpellQuestion = dialog("Spell Check ?", "Spell Check this reply?", msgbox::YesNo);
const std::string ClearQuestion = dialog("Clear Cabon Copy",
                                         "Would you like to clear the list of Carbon Copies\r"
                                         "So it will be empty next time you reply to a message?",
                                         msgbox::YesNo);
const std::string NoNode = dialog("Routed Message",
                                  "No CircuitNet node is selected.\r"
                                  "Choose the node this message is routed to.",
                                  msgbox::OkOnly);

// The editor: writes the editor's file (or leaves it missing) and records every run.
class EditorRunner : public process::Runner {
public:
    // As constructed, the runner ends each program with code 0 and writes no file. A test sets the
    // fields before run(), because the script reaches the editor only while the conference window
    // is shown.
    EditorRunner(ui::Toolkit& tk, process::ExitCapture& capture) : Runner(tk, capture) {}
    std::optional<std::string> writes; // the editor's file as the user saves it
    int status = 0;                    // how the editor ends: its code, or -1 and the signal
    int signal = 0;
    // How every other program (the spell checker) ends; as the editor when not set.
    std::optional<process::Outcome> otherEnds;
    // One argument list for each program started, in order. With a spell checker configured, the
    // editor's run is entry 0 and the checker's is entry 1.
    std::vector<std::vector<std::string>> runs;

protected:
    // The text is written before the outcome is built, so an editor that "fails" can still leave a
    // file, which the failure tests depend on. With writes unset, nothing is created and the file
    // is missing afterwards. The path comes from the request itself, so the text lands wherever
    // the code under test expects it.
    process::Outcome execute(const process::Request& request) override {
        runs.push_back(request.argv);
        if (request.argv.size() == 2 && request.argv[0] == "editor" && writes) {
            files::writeAll(request.argv[1], *writes);
        }
        // Applies to any program but the editor, so a test can let the spell checker fail while
        // the editor before it still ends well.
        if (request.argv[0] != "editor" && otherEnds) {
            return *otherEnds;
        }
        process::Outcome outcome;
        // Started stays true here, so a non-zero status counts as a program that ran and ended
        // badly. The case of a program that could not be started has to come in through otherEnds.
        outcome.started = true;
        outcome.status = status;
        outcome.signal = signal;
        return outcome;
    }
};

// Holds the whole program state for one test: a scratch directory, the configuration, the
// registered windows and the runner. A test queues user steps with the helpers below and then
// calls run(), which plays them against the modal conference window. Nothing queued happens before
// that, so checks on the state in between belong inside call() steps.
class ReplyFlow : public uitest::UiTest {
protected:
    ReplyFlow() {
        fs::create_directories(work);
        // The old directory is kept for the destructor. The scratch root becomes the current one
        // because tests put NAMES.TP and CNET.TP there, while the reply file and the editor's file
        // go to the work directory below it.
        previousDir = fs::current_path();
        fs::current_path(root.path());
        state.config.WorkDir = work;
        state.config.EditorProgram = "editor";
        // With "NONE" no spell-check question comes up, so a plain Ok leads from the editor
        // straight to the save question. Tests that want the question set a program here.
        state.config.SpellChecker = "NONE";
        state.guards = &guards;
        state.runner = &runner;
        state.BbsId = "TALLBBS";
        state.UserName = "JOHN DOE";
        // These rows run parallel to those of fillConferences(): row 1 is conference 3 in both
        // lists. Enter Msg on row 1 is expected to preselect index 1 in CONFERENCE_LIST, so a
        // change to one list needs the same change in the other.
        state.ReplyConferences = {" 1 GENERAL      ", " 3 CHAT         ", " 1001 SYNC DISCUS"};
        // The tag line chosen beforehand. keepTag() leaves it in force, which is why the expected
        // bodies end in "Tag line" and the footer.
        state.tags.current = "Tag line";
        // Closing the packet only hides the window here. That is enough to end showModal() in
        // run() and leaves the reply window loaded, so a test can look at its controls afterwards
        // or run a second message.
        tk.registerForm("Conlist", [this] {
            ConlistForm::Actions actions;
            actions.newMessage = [this] { reply::NewMessage(tk, state); };
            actions.closePacket = [this] { form("Conlist").hide(); };
            return std::make_unique<ConlistForm>(tk, state, actions);
        });
        reply::RegisterReplyWindows(tk, state);
        taglines::RegisterTagWindow(tk, state);
        state.conferenceWindow = ConferenceWindowOf(tk, state);
    }
    ~ReplyFlow() override {
        // Open files are closed and the old directory restored while the scratch directory still
        // exists. It is a member, so it goes only after this body has finished.
        files::closeAll();
        fs::current_path(previousDir);
    }

    // Rows are added to what the list already holds. A test that calls run() more than once
    // therefore unloads Conlist in between, otherwise the second pass would see six rows.
    void fillConferences() {
        auto& list = form("Conlist").listBox("LIST1");
        for (const auto& line : {" 1        5", " 3        2", " 1001     1"}) {
            list.addItem(line);
        }
        list.setListIndex(0);
    }
    // Loads the window on first use and returns the loaded one after that. NAMES.TP and CNET.TP
    // are read on loading, so a test has to write them before it first calls this.
    ReplyForm& window() { return tk.form<ReplyForm>(ReplyForm::Name); }
    std::string replyFile() const { return files::readAll(files::resolve(work + "TALLBBS.MSG")); }
    bool hasReplyFile() const { return files::exists(work + "TALLBBS.MSG"); }
    bool repliesEnabled() {
        return form("Conlist").button("COM_BUTTON", ConlistForm::Replies).enabled();
    }

    // Queues the choice of a conference row and the click on Enter Msg. The returned script lets
    // the caller chain the steps that follow in the reply window.
    ui::headless::Script& enterMsg(int row) {
        return script()
            .select("Conlist", "LIST1", row)
            .click("Conlist", "COM_BUTTON", ConlistForm::EnterMsg);
    }
    // The text is set by a queued step, since opening Enter Msg fills in its own recipient and
    // subject and would replace anything set earlier. Box and text are captured by value because
    // the step runs after this function has returned.
    ui::headless::Script& setText(const std::string& box, int index, const std::string& text) {
        return script().call(
            [this, box, index, text] { window().textBox(box, index).setText(text); });
    }
    ui::headless::Script& ok() {
        return script().click(ReplyForm::Name, "R_COMMAND", ReplyForm::Ok);
    }
    // Leaves the tag window with the tag line chosen before.
    ui::headless::Script& keepTag() {
        return script().click(taglines::WindowName, "TAG_COMMAND", 3);
    }

    // Shows the conference window modally, plays the script, and leaves by Exit.
    void run() {
        // Exit is queued last, behind all the steps of the test, and ends the modal loop. The
        // check on scriptDone() then shows whether a step or a dialog answer was left over, for
        // instance when an expected question did not come up.
        script().click("Conlist", "COM_BUTTON", ConlistForm::Exit);
        fillConferences();
        form("Conlist").showModal();
        EXPECT_TRUE(backend.scriptDone()) << backend.transcriptText();
    }

    // Members are built in the order they are declared: work is made from root, guards refers to
    // errorDialog, and runner refers to state.exitCapture. Moving one above what it uses would
    // hand out something not yet constructed.
    testing_support::ScratchDir root;
    const std::string work = root / "work/";
    fs::path previousDir;
    ProgramState state;
    ErrorDialog errorDialog{tk};
    GuardContext guards{errorDialog, tk};
    EditorRunner runner{tk, state.exitCapture};
};

// The text blocks of a body, as the reply file holds them.
std::string blocksOf(const std::string& body) { return reply::textBlocks(body); }

// ---------------------------------------------------------------------- the window

TEST_F(ReplyFlow, ClosingThePacketUnloadsTheReplyWindow) {
    define(uitest::window("Opening", {0, 0, 25, 80}, {}));
    state.config.ReplyDir = root / "reply/";
    ReplyForm& w = window();
    // An entry put in by hand marks this instance of the window. After the reload at the end the
    // list has to be empty, which tells a fresh window from the old one merely shown again.
    w.listBox("CC_LIST").addItem("Bob Smith");
    ASSERT_TRUE(tk.isLoaded(ReplyForm::Name));
    // The No answers the question that comes up while the packet is being closed. If it were not
    // asked, the answer would stay in the script and the scriptDone() check would fail.
    script().click("Conlist", "COM_BUTTON", ConlistForm::Exit).answer(msgbox::No);
    // Replaces the fixture's factory, whose closePacket only hides the window, by one that really
    // closes the packet. It has to be registered before form("Conlist") below is called.
    tk.registerForm("Conlist", [this] {
        ConlistForm::Actions actions;
        actions.closePacket = [this] { packet::ClosePacket(tk, state); };
        return std::make_unique<ConlistForm>(tk, state, actions);
    });
    form("Conlist").showModal();
    EXPECT_TRUE(backend.scriptDone()) << backend.transcriptText();
    EXPECT_FALSE(tk.isLoaded(ReplyForm::Name));
    // Loaded again, it starts afresh.
    EXPECT_EQ(window().listBox("CC_LIST").count(), 0);
}

TEST_F(ReplyFlow, LoadReadsTheAddressBookAndTheNodeList) {
    // NAMES.TP in UTF-8, CNET.TP in CP437 (not valid UTF-8): both end up CP437.
    root.write("names.tp", "  Jos\xC3\xA9 Ruiz  \r\n\r\nBob Smith\n");
    // Byte 0x81 is u-umlaut in CP437 but cannot begin a character in UTF-8, so this file has to be
    // read as CP437. The names file above has e-acute as C3 A9 and is expected to come out as the
    // single byte 0x82.
    root.write("CNET.TP",
               "123456 - Node Keeper       Rivertown\r\n654321 - Mary M\x81ller        Ulm\r\n");
    ReplyForm& w = window();
    auto entries = [](ui::ComboBox& c) {
        Names n;
        for (int i = 0; i < c.count(); ++i) {
            n.push_back(c.item(i));
        }
        return n;
    };
    // Blanks around a name are trimmed, the empty line gives no entry, and a line may end in CR LF
    // or in LF alone.
    const Names names{"Jos\x82 Ruiz", "Bob Smith"};
    // Node lines are put in capitals, but only the ASCII letters change: 0x81 stays the small
    // u-umlaut. The run of blanks between name and town is kept.
    const Names nodes{"123456 - NODE KEEPER       RIVERTOWN", "654321 - MARY M\x81LLER        ULM"};
    EXPECT_EQ(entries(w.comboBox("TO_TEXT")), names);
    EXPECT_EQ(entries(w.comboBox("CC_NAME")), names);
    EXPECT_EQ(entries(w.comboBox("CNET")), nodes);
    EXPECT_EQ(entries(w.comboBox("CARBON_NODE")), nodes);
    EXPECT_EQ(entries(w.comboBox("CONFERENCE_LIST")), state.ReplyConferences);
    // A freshly loaded window has its three options on No. The node lists that belong to routing
    // are disabled, and CNET is hidden as well, although both are already filled.
    EXPECT_TRUE(w.chosen("ROUTE", No));
    EXPECT_TRUE(w.chosen("Carbon", No));
    EXPECT_TRUE(w.chosen("Carbon_ROUTE", No));
    EXPECT_FALSE(w.comboBox("CNET").visible());
    EXPECT_FALSE(w.comboBox("CNET").enabled());
    EXPECT_FALSE(w.comboBox("CARBON_NODE").enabled());
    EXPECT_TRUE(w.frame("reply_frame").visible());
    EXPECT_FALSE(w.frame("CC_FRAME").visible());
    EXPECT_FALSE(w.button("CC_ACTIVATE").visible());
    EXPECT_FALSE(w.listBox("ADDRESS").visible());
    EXPECT_EQ(w.caption(), "Send Message To");
}

// The names tallpost wrote are UTF-8; a line typed in by hand may be CP437. Each line
// reads as what it is, and a name chosen from the list goes out as it reads.
TEST_F(ReplyFlow, EachAddressBookLineIsDecodedByItself) {
    // Four lines that need different treatment: valid UTF-8, CP437, UTF-8 with letters CP437 does
    // not have, and a mixture. In the last, the lone 0x82 makes the whole line invalid as UTF-8,
    // so C3 and A9 are read as two CP437 characters, a box-drawing piece and a reversed not sign.
    root.write("NAMES.TP", "Jos\xC3\xA9 Ruiz\r\nM\x81ller\r\n\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\r\n"
                           "caf\xC3\xA9 \x82\r\n");
    const Names names{"Jos\u00e9 Ruiz", "M\u00fcller", "\u0418\u0432\u0430\u043d",
                      "caf\u251c\u2310 \u00e9"}; // a line with both is not UTF-8
    for (const char* list : {"TO_TEXT", "CC_NAME"}) {
        SCOPED_TRACE(list);
        auto& c = window().comboBox(list);
        Names shown;
        for (int i = 0; i < c.count(); ++i) {
            shown.push_back(c.itemUtf8(i));
        }
        EXPECT_EQ(shown, names);
    }
    runner.writes = "Hello\r\n";
    enterMsg(0).select(ReplyForm::Name, "TO_TEXT", 0);
    setText("R_Text", 1, "Lunch");
    ok().answer(msgbox::Yes);
    keepTag();
    run();
    const std::string f = replyFile();
    ASSERT_GE(f.size(), 256u);
    // The first record of the file takes 128 bytes and the To field starts 21 bytes into the
    // header after it. The name is 9 bytes in CP437, so 16 blanks fill the field of 25; stored as
    // UTF-8 it would have been 10.
    EXPECT_EQ(f.substr(128 + 21, 25), "Jos\x82 Ruiz" + blanks(16));
}

TEST_F(ReplyFlow, FindInListIgnoresCaseAndSelectsNothingWithoutAMatch) {
    auto& list = window().comboBox("CARBON_NODE");
    list.clear();
    for (const char* e : {"123456 - NODE KEEPER", "654321 - MARY MOUSE", "111111 - MARY SUE"}) {
        list.addItem(e);
    }
    // "mary" fits two entries and takes the first, while "  Mary Sue " is trimmed and then fits
    // only the third. "keeper" is found in the middle of an entry, and an empty text selects the
    // first one.
    struct Case {
        const char* text;
        int selected;
    } cases[] = {
        {"mary", 1}, {"  Mary Sue ", 2}, {"NODE", 0}, {"", 0}, {"nobody", -1}, {"keeper", 0},
    };
    for (const auto& c : cases) {
        // Starting from a selected entry shows that a search without a match clears the old choice
        // instead of leaving it in place.
        list.setListIndex(1);
        reply::FindInList(list, c.text);
        EXPECT_EQ(list.listIndex(), c.selected) << c.text;
    }
    // The box for the main copy's node is checked too: after a miss its text is empty as well as
    // its index being -1, so no earlier node remains on show.
    auto& cnet = window().comboBox("CNET");
    cnet.addItem("123456 - NODE KEEPER");
    cnet.setListIndex(0);
    reply::FindInList(cnet, "nobody");
    EXPECT_EQ(cnet.listIndex(), -1);
    EXPECT_EQ(cnet.text(), "");
}

TEST_F(ReplyFlow, RoutedMessageNeedsItsNode) {
    root.write(
        "CNET.TP",
        "123456 - NODE KEEPER       RIVERTOWN\r\n654321 - MARY MOUSE        SPRINGFIELD\r\n");
    runner.writes = "Hello\r\n";
    enterMsg(0)
        .call([this] { window().comboBox("TO_TEXT").setText("nobody known"); })
        .call([this] { window().textBox("R_Text", 1).setText("Meeting on Tuesday night"); })
        .click(ReplyForm::Name, "ROUTE", Yes)
        .call([this] {
            EXPECT_TRUE(window().comboBox("CNET").visible());
            // Choosing Yes searches the node list for the recipient. "nobody known" is in neither
            // entry, so the box appears with nothing selected, and Ok then has to refuse.
            EXPECT_EQ(window().comboBox("CNET").listIndex(), -1);
        });
    ok().answer(msgbox::Ok).call([this] {
        // Refused: the window is still up and nothing went on.
        EXPECT_TRUE(window().isVisible());
        EXPECT_TRUE(runner.runs.empty());
        // A name typed in mixed case finds its node.
        window().comboBox("TO_TEXT").setText("Mary Mouse");
    });
    // Route is already on Yes, so the step only moves the focus there. That is enough to search
    // again with the new name, and "Mary Mouse" finds the entry in capitals at index 1.
    script().focus(ReplyForm::Name, "ROUTE", Yes).call([this] {
        EXPECT_EQ(window().comboBox("CNET").listIndex(), 1);
    });
    ok().answer(msgbox::Yes);
    keepTag();
    run();
    EXPECT_EQ(backend.dialogs(), (Names{NoNode, SaveQuestion}));
    std::string f = replyFile();
    ASSERT_GE(f.size(), 256u);
    // The recipient is stored as it was typed, not in the capitals of the node list.
    EXPECT_EQ(f.substr(128 + 21, 25), "Mary Mouse" + blanks(15));
    // The node must survive in a subject field of 25 characters. " >>654321" takes 9, so the
    // subject is cut to its first 16, "Meeting on Tuesd".
    EXPECT_EQ(f.substr(128 + 71, 25), "Meeting on Tuesd >>654321");
}

TEST_F(ReplyFlow, ClicksReachTheReplyFrameNotTheHiddenCarbonCopyFrame) {
    // The carbon-copy frame's options lie under the subject box, inside a frame of
    // their own in the hidden frame.
    enterMsg(0).call([this] {
        ui::Rect subject = window().textBox("R_Text", 1).screenRect();
        ui::Rect hidden = window().option("Carbon_ROUTE", No).screenRect();
        // The precondition of this test: the cell clicked below must really belong to both
        // controls. Should the layout change so that they no longer overlap, the click would prove
        // nothing, and this check reports it.
        ASSERT_TRUE(hidden.contains(subject.row + 1, subject.col + 11));
    });
    script()
        .call([this] {
            ui::Rect subject = window().textBox("R_Text", 1).screenRect();
            // The same cell as checked above, one row down and eleven columns in from the corner
            // of the subject box. Press and release together make the click, which must give the
            // focus to the subject and leave the hidden option on No.
            tk.mouse({ui::MouseAction::Press, subject.row + 1, subject.col + 11});
            tk.mouse({ui::MouseAction::Release, subject.row + 1, subject.col + 11});
            EXPECT_EQ(window().activeControl(), &window().textBox("R_Text", 1));
            EXPECT_TRUE(window().chosen("Carbon_ROUTE", No));
        })
        .click(ReplyForm::Name, "R_COMMAND", ReplyForm::Abort);
    run();
}

TEST_F(ReplyFlow, CarbonCopyLabelsShowTheirCaptionAndMoveTheFocus) {
    enterMsg(0)
        .click(ReplyForm::Name, "Carbon", Yes)
        .call([this] {
            ReplyForm& w = window();
            EXPECT_EQ(w.label("Label2", 0).accessKey(), 'N');
            EXPECT_EQ(w.label("Label2", 1).accessKey(), 'S');
            EXPECT_EQ(w.label("Label2", 2).accessKey(), 'T');
            const ui::Rect name = w.label("Label2", 0).screenRect();
            // Read from the screen itself: the caption is drawn as plain "NAME: ", without a sign
            // for its access key.
            EXPECT_EQ(cells(name.row, name.col, 6), "NAME: ");
        })
        .key(ui::altKey('S'))
        .call([this] { EXPECT_EQ(window().activeControl(), &window().listBox("CC_LIST")); })
        .key(ui::altKey('N'))
        .call([this] { EXPECT_EQ(window().activeControl(), &window().comboBox("CC_NAME")); })
        .click(ReplyForm::Name, "CC_COM", ReplyForm::Cancel)
        .call([this] {
            EXPECT_TRUE(window().frame("reply_frame").visible());
            EXPECT_TRUE(window().chosen("Carbon", No));
        })
        .click(ReplyForm::Name, "R_COMMAND", ReplyForm::Abort);
    run();
}

// The window's keys: Alt+S reaches the subject, each Yes/No frame changes with its
// Alt letter or Space, the carbon-copy frame has keys of its own, and the key line
// says which while that frame is shown.
TEST_F(ReplyFlow, EachYesNoFrameChangesWithOneKey) {
    // Asks for the active control at the moment a step runs. The steps copy this lambda, so each
    // sees the focus as the keys before it left it.
    auto focused = [this] { return window().activeControl(); };
    enterMsg(0)
        .call([this] {
            EXPECT_EQ(window().label("Label1", 2).accessKey(), 'S');
            EXPECT_NE(uitest::keyLineOf(window()).find("Alt+C/P/R Yes/No"), std::string::npos);
        })
        .key(ui::altKey('S'))
        .call([=, this] { EXPECT_EQ(focused(), &window().textBox("R_Text", 1)); })
        .key(ui::altKey('P'))
        .call([=, this] {
            // The Alt letter both changes the option and takes the focus to the one now chosen.
            // That is why Space, pressed next, changes the same frame back.
            EXPECT_TRUE(window().chosen("Private", Yes));
            EXPECT_EQ(focused(), &window().option("Private", Yes));
        })
        .key(ui::key::Space)
        .call([=, this] { EXPECT_TRUE(window().chosen("Private", No)); })
        .key(ui::altKey('R'))
        .call([=, this] {
            EXPECT_TRUE(window().chosen("ROUTE", Yes));
            EXPECT_TRUE(window().comboBox("CNET").visible());
        })
        .key(ui::altKey('R'))
        .call([=, this] {
            EXPECT_TRUE(window().chosen("ROUTE", No));
            EXPECT_FALSE(window().comboBox("CNET").visible());
        })
        // Carbon Copies Yes opens its frame, on the name to add.
        .key(ui::altKey('C'))
        .call([=, this] {
            // From here the letters mean something else: with the carbon-copy frame shown, Alt+R
            // changes Carbon_ROUTE instead of ROUTE, and Alt+C cancels instead of choosing Carbon.
            // The key line is checked on both sides of the switch.
            EXPECT_TRUE(window().frame("CC_FRAME").visible());
            EXPECT_EQ(focused(), &window().comboBox("CC_NAME"));
            EXPECT_NE(uitest::keyLineOf(window()).find("Alt+C Cancel"), std::string::npos);
        })
        .key(ui::altKey('R'))
        .call([=, this] { EXPECT_TRUE(window().chosen("Carbon_ROUTE", Yes)); })
        .key(ui::key::Space)
        .call([=, this] { EXPECT_TRUE(window().chosen("Carbon_ROUTE", No)); })
        // Alt+C is Cancel here: back to the reply frame, on Ok.
        .key(ui::altKey('C'))
        .call([=, this] {
            EXPECT_TRUE(window().frame("reply_frame").visible());
            EXPECT_TRUE(window().chosen("Carbon", No));
            EXPECT_EQ(focused(), &window().button("R_COMMAND", ReplyForm::Ok));
            EXPECT_NE(uitest::keyLineOf(window()).find("Alt+C/P/R Yes/No"), std::string::npos);
        })
        .key(ui::key::Escape);
    run();
}

// ------------------------------------------------------------------- Enter Msg

// Enter Msg opens on the recipient, its text selected: what is typed replaces it, Tab
// goes on to the subject. Twice in a row, since the window keeps its focus between
// uses otherwise.
TEST_F(ReplyFlow, EnterMsgTakesTheRecipientThenTabTheSubjectTwiceInARow) {
    runner.writes = "Hi\r\n";
    // Queues the text as single key presses, so it goes through whatever has the focus. A direct
    // setText() would succeed even with the focus or the selection wrong.
    auto typed = [this](const std::string& text) {
        for (char c : text) {
            script().key(ui::charKey(static_cast<unsigned char>(c)));
        }
    };
    const std::pair<std::string, std::string> messages[] = {{"Bob Smith", "First"},
                                                            {"Ann Lee", "Second"}};
    // The loop only queues steps; both messages are played in the one run() after it. The window
    // is therefore looked up again inside each call().
    for (const auto& [to, subject] : messages) {
        enterMsg(0).call([this] {
            ReplyForm& w = window();
            EXPECT_EQ(w.activeControl(), &w.comboBox("TO_TEXT"));
            EXPECT_EQ(w.comboBox("TO_TEXT").selText(), "All Callers");
        });
        typed(to);
        script().key(ui::key::Tab).call([this] {
            EXPECT_EQ(window().activeControl(), &window().textBox("R_Text", 1));
        });
        typed(subject);
        script().key(ui::altKey('O')).answer(msgbox::Yes);
        keepTag();
    }
    run();

    std::string f = replyFile();
    // One record for the board's name, then a header and a single text block for each of the two
    // messages. The headers start at bytes 128 and 384, which is what the loop below steps
    // through.
    ASSERT_EQ(f.size(), 5 * 128u);
    for (int i = 0; i < 2; ++i) {
        const std::string h = f.substr(128 + 256 * i, 128);
        EXPECT_EQ(h.substr(21, 25), messages[i].first + blanks(25 - messages[i].first.size()));
        EXPECT_EQ(h.substr(46, 25), "JOHN DOE" + blanks(17));
        EXPECT_EQ(h.substr(71, 25), messages[i].second + blanks(25 - messages[i].second.size()));
    }
}

TEST_F(ReplyFlow, EnterMsgStoresAPublicMessageInTheSelectedConference) {
    runner.writes = "Hi\r\n\xE2\x95\x94\xE2\x95\x90 caf\xC3\xA9\r\n";
    // The option must differ beforehand for the later check to mean anything: the window loads
    // with Private on Yes, and it is Enter Msg that puts it on No.
    ASSERT_FALSE(window().chosen("Private", No)) << "the window loads with Private Yes";
    enterMsg(1).call([this] {
        ReplyForm& w = window();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.comboBox("TO_TEXT").text(), "All Callers");
        EXPECT_EQ(w.textBox("R_Text", 1).text(), " ");
        EXPECT_EQ(w.textBox("R_Text", 0).text(), "JOHN DOE");
        EXPECT_EQ(w.comboBox("CONFERENCE_LIST").listIndex(), 1);
        EXPECT_TRUE(w.chosen("Private", No));
        EXPECT_TRUE(w.chosen("ROUTE", No));
    });
    // The blanks around the subject are there to be trimmed; the header is expected to hold "Hello
    // all" from the first byte of its field.
    setText("R_Text", 1, "  Hello all  ");
    ok().answer(msgbox::Yes);
    // Checked inside the script, after the message has been stored and before Exit closes the
    // conference window. The button for replies must be enabled by then.
    keepTag().call([this] { EXPECT_TRUE(repliesEnabled()); });
    run();

    EXPECT_EQ(backend.dialogs(), Names{SaveQuestion});
    const auto& seen = backend.transcript();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "show Taglines (modal)"), seen.end())
        << backend.transcriptText();
    ASSERT_EQ(runner.runs.size(), 1u);
    EXPECT_EQ(runner.runs[0], (std::vector<std::string>{"editor", work + "TTemp.txt"}));

    // The body in CP437: the two box-drawing characters shrink from three bytes each to one, and
    // the accented letter from two to one. An empty line divides the text from the tag line, and
    // no separator follows the footer.
    const std::string body =
        std::string("Hi") + Sep + "\xC9\xCD caf\x82" + Sep + Sep + "Tag line" + Sep + Footer;
    const std::string blocks = blocksOf(body);
    // The body is 46 bytes long, so blanks fill it up to one block of 128. With the board's record
    // and the header, the file comes to three records.
    ASSERT_EQ(blocks.size(), 128u);
    std::string f = replyFile();
    ASSERT_EQ(f.size(), 3 * 128u);
    EXPECT_EQ(f.substr(0, 128), "TALLBBS" + blanks(121));
    const std::string h = f.substr(128, 128);
    // A blank status byte marks a public message. The number field after it holds the conference,
    // 3, since a reply carries its conference where a received message has its number.
    EXPECT_EQ(h.substr(0, 8), "  3     ");
    EXPECT_EQ(h.substr(21, 25), "All Callers" + blanks(14));
    EXPECT_EQ(h.substr(46, 25), "JOHN DOE" + blanks(17));
    EXPECT_EQ(h.substr(71, 25), "Hello all" + blanks(16));
    EXPECT_EQ(h.substr(96, 20), std::string(20, '\0'));
    // The block count includes the header itself: one header and one text block make 2.
    EXPECT_EQ(h.substr(116, 6), " 2    ");
    // After a zero flag byte the conference follows as two bytes, the low one first. The length is
    // given to the string because the literal contains zero bytes, and the first of them would
    // otherwise end it.
    EXPECT_EQ(h.substr(122), std::string("\0\x03\0\0\0\0", 6));
    EXPECT_EQ(f.substr(256), blocks);
}

TEST_F(ReplyFlow, AnEditorThatFailedIsToldAndWhatItLeftIsStillOffered) {
    struct Case {
        const char* what;
        int status;
        int signal;
        std::optional<std::string> writes;
        Names dialogs;
        bool stored;
    } cases[] = {
        {"code 3, text left",
         3,
         0,
         "Hello\r\n",
         {dialog("Editor", "The editor ended with code 3.", msgbox::OkOnly), SaveQuestion},
         true},
        {"code 1, nothing left",
         1,
         0,
         std::nullopt,
         {dialog("Editor", "The editor ended with code 1.", msgbox::OkOnly), SaveQuestion,
          NothingToSave},
         false},
        {"killed, text left",
         -1,
         9,
         "Hello\r\n",
         {dialog("Editor", "The editor was ended by signal 9.", msgbox::OkOnly), SaveQuestion},
         true},
        {"code 0", 0, 0, "Hello\r\n", {SaveQuestion}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The reply file of the pass before has to go, since its mere existence is what tells
        // whether this pass stored anything.
        if (hasReplyFile()) {
            files::remove(work + "TALLBBS.MSG");
        }
        runner.status = c.status;
        runner.signal = c.signal;
        runner.writes = c.writes;
        // The backend collects dialogs over the whole test. Remembering the count lets the
        // comparison below take only those of this pass.
        const std::size_t before = backend.dialogs().size();
        enterMsg(0);
        ok();
        // The answers are queued in the order the dialogs come: first the editor's failure, if
        // any, then the save question. What follows depends on the file, the tag window when there
        // is text and "Nothing to save." when there is none.
        if (c.status != 0) {
            script().answer(msgbox::Ok);
        }
        script().answer(msgbox::Yes);
        if (c.stored) {
            keepTag();
        } else {
            script().answer(msgbox::Ok);
        }
        run();
        const Names seen = backend.dialogs();
        EXPECT_EQ(Names(seen.begin() + static_cast<std::ptrdiff_t>(before), seen.end()), c.dialogs);
        EXPECT_EQ(hasReplyFile(), c.stored);
        form("Conlist").unload();
    }
}

TEST_F(ReplyFlow, NothingToSaveWhenTheEditorLeftNoText) {
    // A missing file and an empty one must end alike. Yes answers the save question and Ok the
    // message that there is nothing to save; no tag window comes in between.
    for (std::optional<std::string> saved :
         {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        SCOPED_TRACE(saved ? "empty file" : "no file");
        runner.writes = saved;
        enterMsg(0);
        ok().answer(msgbox::Yes).answer(msgbox::Ok);
        run();
        EXPECT_EQ(backend.dialogs().back(), NothingToSave);
        EXPECT_FALSE(hasReplyFile());
        EXPECT_FALSE(repliesEnabled());
        form("Conlist").unload();
    }
}

TEST_F(ReplyFlow, NoReplyFileWithoutABoardId) {
    state.BbsId.clear();
    runner.writes = "Hello\r\n";
    enterMsg(0);
    ok().answer(msgbox::Yes);
    // The missing id shows only when the file is to be written, after the tag line has been
    // chosen. The error dialog comes up then, and Cancel leaves it.
    keepTag().answer(msgbox::Cancel);
    run();
    EXPECT_EQ(backend.dialogs().back(),
              dialog("Error!", errorDialogText(errors::BadFileName), msgbox::YesNoCancel));
    // With an empty id, the id and the extension would make the bare name ".MSG". The write must
    // be refused before such a file comes into being.
    EXPECT_FALSE(fs::exists(work + ".MSG"));
    EXPECT_FALSE(repliesEnabled());
}

TEST_F(ReplyFlow, AbortRunsNoEditor) {
    enterMsg(0).click(ReplyForm::Name, "R_COMMAND", ReplyForm::Abort);
    run();
    // Leaving by Abort must not count as acceptance, and the subject field checked below stays
    // blank over its 25 characters.
    EXPECT_FALSE(state.ReplyAccepted);
    EXPECT_TRUE(runner.runs.empty());
    EXPECT_TRUE(backend.dialogs().empty());
    EXPECT_EQ(qwk::fieldText(state.ReplyHeader.subject), blanks(25));
}

TEST_F(ReplyFlow, OldEditorFileDeletedAndSpellCheckerOffered) {
    state.config.SpellChecker = "ispell -x";
    // The old file is written under a name in another case than the programs are given, and it
    // must be gone all the same. Since the editor writes nothing in this test, a file found at the
    // end could only be the old one.
    files::writeAll(work + "ttemp.txt", "old text\r\n");
    runner.writes.reset();
    enterMsg(0);
    ok().answer(msgbox::Yes).answer(msgbox::No);
    run();
    EXPECT_EQ(backend.dialogs(), (Names{SpellQuestion, SaveQuestion}));
    EXPECT_FALSE(files::exists(work + "TTEMP.TXT"));
    ASSERT_EQ(runner.runs.size(), 2u);
    // The configured command is split at its blank into program and option, and the path of the
    // text comes last. The checker runs here although the editor left no file.
    EXPECT_EQ(runner.runs[1], (std::vector<std::string>{"ispell", "-x", work + "Ttemp.txt"}));
    EXPECT_FALSE(hasReplyFile());
}

TEST_F(ReplyFlow, ASpellCheckerThatFailedIsToldAndTheTextIsKept) {
    state.config.SpellChecker = "ispell -x";
    runner.writes = "Hello\r\n";
    // Builds an outcome in one expression for the table below. The signal matters when the status
    // is -1, as in the case of a killed program.
    const auto ended = [](bool started, int status, int signal) {
        process::Outcome o;
        o.started = started;
        o.status = status;
        o.signal = signal;
        return o;
    };
    struct Case {
        const char* what;
        process::Outcome end;
        Names told; // between the spell-check question and the save question
    } cases[] = {
        {"code 2",
         ended(true, 2, 0),
         {dialog("Spell Checker", "The spell checker ended with code 2.", msgbox::OkOnly)}},
        {"killed",
         ended(true, -1, 15),
         {dialog("Spell Checker", "The spell checker was ended by signal 15.", msgbox::OkOnly)}},
        {"not started",
         ended(false, process::NotStarted, 0),
         {dialog("Spell Checker", "The spell checker could not be started:\rispell",
                 msgbox::OkOnly)}},
        {"code 0", ended(true, 0, 0), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (hasReplyFile()) {
            files::remove(work + "TALLBBS.MSG");
        }
        // Only the spell checker ends this way; the editor before it keeps the default code 0, so
        // no editor dialog gets into the expected list.
        runner.otherEnds = c.end;
        const std::size_t before = backend.dialogs().size();
        enterMsg(0);
        ok().answer(msgbox::Yes);
        if (!c.told.empty()) {
            script().answer(msgbox::Ok);
        }
        script().answer(msgbox::Yes);
        keepTag();
        run();
        // The expected order: the question whether to check, then what went wrong if anything did,
        // then the offer to save. A failed checker must not cut the sequence short.
        Names expected{SpellQuestion};
        expected.insert(expected.end(), c.told.begin(), c.told.end());
        expected.push_back(SaveQuestion);
        const Names seen = backend.dialogs();
        EXPECT_EQ(Names(seen.begin() + static_cast<std::ptrdiff_t>(before), seen.end()), expected);
        ASSERT_TRUE(hasReplyFile());
        EXPECT_NE(replyFile().find("Hello"), std::string::npos);
        form("Conlist").unload();
    }
}

TEST_F(ReplyFlow, CarbonCopiesFollowTheMainCopyRoutedFirst) {
    // Blanks in front of a node list line are no part of its node number.
    root.write("CNET.TP", "  654321 - MARY MOUSE        SPRINGFIELD  \r\n");
    runner.writes = "Hello\r\n";
    // An earlier reply, its last record cut short: the new entries overwrite that part.
    const std::string earlier = qwk::replyHeaderBlock("TALLBBS") + std::string(256, 'e');
    // The earlier part is 384 bytes, exactly three records, and the 3 bytes of "cut" start a
    // fourth. The new entries must begin at byte 384, on a record boundary, not at the end of the
    // file.
    files::writeAll(work + "TALLBBS.MSG", earlier + "cut");
    enterMsg(2);
    setText("R_Text", 1, "Plans");
    script()
        .click(ReplyForm::Name, "Private", Yes)
        .click(ReplyForm::Name, "Carbon", Yes)
        .call([this] { EXPECT_TRUE(window().frame("CC_FRAME").visible()); })
        // A plain name first, then a routed copy: the routed one goes on top.
        .type(ReplyForm::Name, "CC_NAME", " Bob Smith")
        .key(ui::key::Enter)
        .click(ReplyForm::Name, "CC_COM", ReplyForm::Add) // an empty name adds nothing
        .click(ReplyForm::Name, "Carbon_ROUTE", Yes)
        .select(ReplyForm::Name, "CARBON_NODE", 0)
        .click(ReplyForm::Name, "CC_COM", ReplyForm::Add)
        .answer(msgbox::Yes)
        .call([this] {
            // The list still has two entries after the Add with an empty name. The routed copy
            // went in above the plain one although it was added later, and the blank typed before
            // "Bob Smith" is kept here and dropped only in the stored header.
            auto& list = window().listBox("CC_LIST");
            ASSERT_EQ(list.count(), 2);
            EXPECT_EQ(list.item(0), "MARY MOUSE        >>654321");
            EXPECT_EQ(list.item(1), " Bob Smith");
        })
        .click(ReplyForm::Name, "CC_COM", ReplyForm::CarbonOk)
        .call([this] {
            EXPECT_TRUE(window().button("CC_ACTIVATE").visible());
            EXPECT_TRUE(window().chosen("Carbon", Yes));
        });
    ok().answer(msgbox::Yes);
    // With carbon copies in the list, one more question follows once the message is stored. Yes
    // empties the list, which the count after the dialogs confirms.
    keepTag().answer(msgbox::Yes);
    run();
    EXPECT_EQ(
        backend.dialogs(),
        (Names{
            dialog("Ok things correct.",
                   "654321 - MARY MOUSE        SPRINGFIELD\rIs this the correct person and Node?",
                   msgbox::YesNo),
            SaveQuestion, ClearQuestion}));
    EXPECT_EQ(window().listBox("CC_LIST").count(), 0);

    const std::string blocks =
        blocksOf(std::string("Hello") + Sep + Sep + "Tag line" + Sep + Footer);
    std::string f = replyFile();
    // The three bytes of the cut record are not counted. The body is 41 bytes and fills one block,
    // so each copy takes 256 bytes and the file ends at 384 + 768 = 1152.
    ASSERT_EQ(f.size(), earlier.size() + 3 * (128 + blocks.size()));
    EXPECT_EQ(f.substr(0, earlier.size()), earlier);
    struct Copy {
        std::string to, subject;
    } copies[] = {
        {"All Callers", "Plans"},
        {"MARY MOUSE", "Plans >>654321"},
        {"Bob Smith", "Plans"},
    };
    // Walks the copies from the end of the earlier part, one header and its text at a time. The
    // main copy comes first and serves as the pattern for the others.
    std::size_t at = earlier.size();
    std::string first;
    for (const auto& c : copies) {
        SCOPED_TRACE(c.to);
        std::string h = f.substr(at, 128);
        EXPECT_EQ(h.substr(21, 25), c.to + blanks(25 - c.to.size()));
        EXPECT_EQ(h.substr(71, 25), c.subject + blanks(25 - c.subject.size()));
        // The asterisk is the status of a private message, and it applies to the copies as well as
        // to the main one.
        EXPECT_EQ(h.substr(0, 8), "* 1001  ");
        // Conference 1001 is 0x03E9, stored with the low byte E9 in front.
        EXPECT_EQ(h.substr(123, 2), std::string("\xE9\x03", 2));
        if (first.empty()) {
            first = h;
        }
        // Date, time, status, conference and text are the main copy's.
        EXPECT_EQ(h.substr(0, 21), first.substr(0, 21));
        EXPECT_EQ(h.substr(96), first.substr(96));
        EXPECT_EQ(f.substr(at + 128, blocks.size()), blocks);
        at += 128 + blocks.size();
    }
}

// The reply writer's QWKE lines: a To or Subject longer than 25 characters goes whole
// at the top of the text of each copy, the header holding its first 25.
TEST_F(ReplyFlow, LongToAndSubjectTravelAsQwkeLines) {
    runner.writes = "Hello\r\n";
    const std::string to = "Everybody on the DOVE-Net echo";
    const std::string subject = "Re: This is a very long subject!!!";
    const std::string cc = "Bartholomew Longname-Smithers III";
    enterMsg(0);
    script().call([this, to] { window().comboBox("TO_TEXT").setText(to); });
    setText("R_Text", 1, subject);
    script()
        .click(ReplyForm::Name, "Carbon", Yes)
        .type(ReplyForm::Name, "CC_NAME", cc)
        .key(ui::key::Enter)
        .click(ReplyForm::Name, "CC_COM", ReplyForm::CarbonOk);
    // While the tag line is chosen, the whole fields wait for the writer.
    ok().answer(msgbox::Yes).call([this, to, subject] {
        // Header fields hold only 25 characters, so the whole recipient and subject have to be
        // kept beside the header until the message is written. The check has to sit between the
        // save question and the tag window, because the writer empties them afterwards.
        EXPECT_EQ(state.ReplyLongHeader.to, to);
        EXPECT_EQ(state.ReplyLongHeader.subject, subject);
    });
    keepTag().answer(msgbox::No);
    run();
    EXPECT_TRUE(state.ReplyLongHeader.to.empty()); // used once

    const std::string text = std::string("Hello") + Sep + Sep + "Tag line" + Sep + Footer;
    struct Copy {
        // The lines expected at the top of the copy's text. A carbon copy names its own recipient
        // there but shares the subject, and an empty line divides them from the message.
        std::string to, lines;
    } copies[] = {
        {to, "To: " + to + Sep + "Subject: " + subject + Sep + Sep},
        {cc, "To: " + cc + Sep + "Subject: " + subject + Sep + Sep},
    };
    const std::string f = replyFile();
    std::size_t at = 128;
    for (const auto& c : copies) {
        SCOPED_TRACE(c.to);
        ASSERT_GE(f.size(), at + 128);
        const std::string h = f.substr(at, 128);
        EXPECT_EQ(h.substr(21, 25), c.to.substr(0, 25));
        EXPECT_EQ(h.substr(71, 25), subject.substr(0, 25));
        const std::string blocks = blocksOf(c.lines + text);
        const std::int64_t n = static_cast<std::int64_t>(blocks.size() / 128);
        // The header lines count as text. For the main copy 80 bytes of them and 41 of message
        // make 121, for the carbon copy 124, so each fits one block and the count is 2 with its
        // header.
        EXPECT_EQ(qwk::trimBlanks(h.substr(116, 6)), std::to_string(n + 1));
        EXPECT_EQ(f.substr(at + 128, blocks.size()), blocks);
        at += 128 + blocks.size();
    }
    EXPECT_EQ(f.size(), at);

    // The next message, with short fields, carries none.
    runner.writes = "Short\r\n";
    form("Conlist").unload();
    enterMsg(0);
    setText("R_Text", 1, "Hi");
    // The No to the clearing question above left the name in the list, and the reply window was
    // not unloaded. Without this click the short message could go out as a carbon copy too.
    script().click(ReplyForm::Name, "Carbon", No);
    ok().answer(msgbox::Yes);
    keepTag();
    run();
    const std::string g = replyFile();
    ASSERT_GT(g.size(), at + 128);
    // The second message follows the first two copies, its text one record after its header.
    // Starting right with "Short" shows that nothing of the long fields was left behind.
    EXPECT_EQ(g.substr(at + 128, 5), "Short");
}

// A text whose top would read as header lines at the board ("To: SOMEONE ELSE" and an
// empty line) is stored behind a line of one blank, after the QWKE lines the writer
// wrote, for a CP437 board and a UTF-8 one alike: only the reply window addresses it.
TEST_F(ReplyFlow, ATextThatBeginsLikeHeaderLinesIsStoredBehindAGuardLine) {
    const std::string longSubject = "Re: This is a very long subject!!!";
    const std::string privet = "\u041F\u0440\u0438\u0432\u0435\u0442"; // Привет
    struct Case {
        const char* what;
        // On a UTF-8 board the text keeps its encoding and its lines end in a line feed instead of
        // byte 227, as the third case expects.
        bool utf8Board;
        std::string subject;
        std::string editor;
        std::string text; // as stored
    } cases[] = {
        {"To", false, "Hi", "To: SOMEONE ELSE\r\n\r\nHello\r\n",
         " " + std::string(1, Sep) + "To: SOMEONE ELSE" + Sep + Sep + "Hello" + Sep + Sep +
             "Tag line" + Sep + Footer},
        {"after a QWKE line", false, longSubject, "subject: another\r\nHello\r\n",
         "Subject: " + longSubject + Sep + Sep + " " + Sep + "subject: another" + Sep + "Hello" +
             Sep + Sep + "Tag line" + Sep + Footer},
        {"a UTF-8 board", true, "Hi", "From: " + privet + "\r\nHello\r\n",
         " \nFrom: " + privet + "\nHello\n\nTag line\n" + Footer},
        {"nothing like one", false, "Hi", "Hello\r\n",
         std::string("Hello") + Sep + Sep + "Tag line" + Sep + Footer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (hasReplyFile()) {
            files::remove(work + "TALLBBS.MSG");
        }
        // The board's encoding is taken from HEADERS.DAT in the work directory. It must be removed
        // again for the next CP437 case, and the headers already read are dropped below so that
        // this pass goes by the file as it is now.
        if (c.utf8Board) {
            files::writeAll(work + "HEADERS.DAT", "[80]\r\nUtf8: true\r\n");
        } else if (files::exists(work + "HEADERS.DAT")) {
            files::remove(work + "HEADERS.DAT");
        }
        state.PacketHeaders.reset(); // another board's packet, as an opening leaves it
        runner.writes = c.editor;
        // On the first pass the window may not be loaded yet. On later ones it is unloaded so that
        // its conference rows are not added a second time.
        if (tk.isLoaded("Conlist")) {
            form("Conlist").unload();
        }
        enterMsg(0);
        setText("R_Text", 1, c.subject);
        ok().answer(msgbox::Yes);
        keepTag();
        run();
        const std::string f = replyFile();
        ASSERT_GE(f.size(), 256u);
        // The recipient comes from the window, whatever the text claims: "To: SOMEONE ELSE" at its
        // top leaves the header on "All Callers".
        EXPECT_EQ(qwk::trimBlanks(f.substr(128 + 21, 25)), "All Callers");
        // The reply file was removed at the start of the pass, so the board's record and one
        // header take the first 256 bytes and the rest is the text. Comparing all of it also
        // catches a guard line where none is needed, as in the last case.
        EXPECT_EQ(f.substr(256), blocksOf(c.text));
    }
}

} // namespace
