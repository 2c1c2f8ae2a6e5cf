/*
 * Puts text files and messages from the board on the plain console, or hands a message to an
 * external RIP viewer. The bulletins form lists files in WorkDir and shows the chosen one, while
 * AnsiView and RipView take their text from the reader's "Message" box and do nothing when that
 * window is not loaded. Whatever draws on the console has to reset it and turn the windows back on
 * afterwards. File and console work in the two views runs as guard steps, so that a failure leads
 * to a question to the user.
 */
#include "aux/ansi_window.h"

#include "aux/text_screen.h"
#include "common/file_layer.h"
#include "common/guard.h"
#include "common/process.h"
#include "common/qwk.h"
#include "common/state.h"
#include "message/lines.h"
#include "ui/toolkit.h"

#include <algorithm>

using namespace ui;

namespace textscreen {

namespace {

constexpr const char* ReaderWindow = "Main";
constexpr const char* ReaderText = "Message";

// A list of bulletins that stays open while they are read one after another: Enter or a double
// click shows the selected file, and Esc or the button closes the window.
class AnsiForm : public Form {
public:
    AnsiForm(Toolkit& toolkit, ProgramState& state)
        : Form(toolkit, BulletinsLayout()), state_(state) {
        auto& list = fileList("ANSI_FILE");
        list.on.dblClick = [this](int) { showSelected(); };
        list.on.keyPress = [this](int, int& ch) {
            if (ch == '\r') {
                // Clears the key so that Enter is not handled a second time after the file was
                // shown.
                ch = 0;
                showSelected();
            }
        };
        auto& exit = button("ANSI_COMMAND");
        exit.on.click = [this](int) { unload(); };
        exit.setCancel(true);
    }

    void onLoad() override {
        auto& list = fileList("ANSI_FILE");
        list.setPath(state_.config.WorkDir);
        list.setPattern(BulletinPatterns);
        // An empty list has no entry 0 to select; showSelected then finds a negative index and
        // returns.
        if (list.count() > 0) {
            list.setListIndex(0);
        }
    }

private:
    void showSelected() {
        auto& list = fileList("ANSI_FILE");
        int index = list.listIndex();
        if (index < 0) {
            return;
        }
        // The name is appended without a separator, so a WorkDir that is not empty must end in a
        // slash.
        ShowTextFile(toolkit(), state_.config.WorkDir + list.fileName());
        KeyWait(toolkit());
        toolkit().console(ConsoleWriter::reset());
        toolkit().windowsOn();
        // Moves on to the next bulletin and stops at the last: of 5 files, index 1 becomes 2,
        // while index 4 stays 4.
        list.setListIndex(std::min(index + 1, list.count() - 1));
        focus(&list);
    }

    ProgramState& state_;
};

bool isNone(const std::string& setting) {
    return files::sameName(qwk::trimBlanks(setting), "NONE");
}

} // namespace

void RegisterBulletinsWindow(Toolkit& toolkit, ProgramState& state) {
    toolkit.registerForm(BulletinsWindow,
                         [&toolkit, &state] { return std::make_unique<AnsiForm>(toolkit, state); });
}

void ShowBulletins(Toolkit& toolkit, ProgramState& state) {
    StandardGuard guard(state.errors());
    guard.run([&] {
        // Unloading and showing are one step, so a retry repeats both and not just the showing.
        guard.step([&] {
            // A load that failed half-way is made again from the start.
            if (toolkit.isLoaded(BulletinsWindow)) {
                toolkit.form(BulletinsWindow).unload();
            }
            toolkit.form(BulletinsWindow).showModal();
        });
    });
}

void AnsiView(Toolkit& toolkit, ProgramState& state) {
    if (!toolkit.isLoaded(ReaderWindow)) {
        return;
    }
    // Copied while the windows are still on; the drawing below works from this copy and not from
    // the text box.
    const std::string text = toolkit.form(ReaderWindow).textBox(ReaderText).text();
    AnsiViewGuard guard(state.errors());
    toolkit.windowsOff();
    guard.run([&] {
        ConsoleWriter writer;
        writer.fitTo(toolkit.screenCols());
        guard.step([&] { toolkit.console(writer.start()); });
        // The blanks that fill the last block are no part of the screen: sent, they would
        // run on from where the art left the cursor and wipe what it drew there.
        for (const auto& line : message::textLines(WithoutPadding(text))) {
            // One step for each line, so a failure concerns a single line and not the whole
            // screen.
            guard.step([&] { toolkit.console(writer.line(line)); });
        }
        guard.step([&] {
            // The escape sequence puts the cursor at row 25, column 1, so the prompt lands on the
            // bottom line of an 80 by 25 screen wherever the art left off.
            toolkit.console(ConsoleWriter::reset() + "\x1b[25;1HPress Any key to Exit...");
        });
        guard.step([&] { toolkit.waitForKey(); });
    });
    // Placed after the guarded run, so that steps given up inside it still lead back to the
    // windows.
    toolkit.console(ConsoleWriter::reset());
    toolkit.windowsOn();
}

void RipView(Toolkit& toolkit, ProgramState& state, bool utf8) {
    const Configuration& c = state.config;
    if (!toolkit.isLoaded(ReaderWindow)) {
        return;
    }
    // Checked before anything is asked or written, so without a viewer the work file stays as it
    // was.
    if (isNone(c.RipViewer)) {
        toolkit.messageBox(
            "No RIP viewer is set.\rSet one at RIP VIEWER: in the configuration window.",
            msgbox::OkOnly, "Rip View");
        return;
    }
    // The viewer reads the RIP commands in the bytes the board sent: CP437 as it stands,
    // or UTF-8 from a board that writes it.
    const TextBox& box = toolkit.form(ReaderWindow).textBox(ReaderText);
    std::string taken = utf8 ? box.textUtf8() : box.text();
    // Only a Yes narrows the text to the selection; No sends the whole message and does not cancel
    // the command.
    if (box.selLength() > 0) {
        int answer = toolkit.messageBox(
            "You have selected some text.\rIs this the text you want sent to the RIP Viewer?",
            msgbox::YesNo, "Rip View");
        if (answer == msgbox::Yes) {
            taken = utf8 ? box.selTextUtf8() : box.selText();
        }
    }
    std::string content;
    // Each line is ended with CR LF, the last one too, whatever line ends the text box uses.
    for (const auto& line : NonEmptyLines(taken, RipLines)) {
        content += line + "\r\n";
    }
    // A failure here would have no guard above it in the reader: it gets its own.
    StandardGuard guard(state.errors());
    guard.run([&] {
        // Given a usable value before the first step, so that path still names the work file if
        // resolving it fails and the user skips on.
        std::string path = c.WorkDir + RipFile;
        guard.step([&] {
            path = files::resolve(c.WorkDir + RipFile);
            if (files::exists(path)) {
                files::remove(path);
            }
        });
        // Opening, writing and closing share one step, so a retry opens the file anew and writes
        // the content from its beginning.
        guard.step([&] {
            files::File f(path, files::Mode::Write);
            f.write(content);
            f.close();
        });
        process::Outcome outcome;
        guard.step([&] { outcome = state.programs().runInteractive(c.RipViewer, {path}); });
        if (!outcome.started) {
            // The setting is used unchecked: a viewer that is not there is told, not
            // passed over in silence.
            const auto words = process::programWords(c.RipViewer);
            toolkit.messageBox("The RIP viewer could not be started:\r" +
                                   (words.empty() ? c.RipViewer : words[0]),
                               msgbox::OkOnly, "Rip View");
        }
    });
}

const ui::FormLayout& BulletinsLayout() {
    static const FormLayout ansi = [] {
        FormLayout l;
        l.name = BulletinsWindow;
        l.caption = "Bulletins Available";
        l.rect = Rect{4, 23, 15, 31};
        l.controls = {
            {Kind::FileList, "ANSI_FILE", -1, "", Rect{0, 1, 10, 27}},
            {Kind::Button, "ANSI_COMMAND", -1, "E&xit", Rect{10, 8, 3, 12}},
        };
        l.mainControl = "ANSI_FILE";
        l.keys.keys = {HelpKeys,
                       {"Enter", "Show", true, "", "Show the selected bulletin"},
                       {"Esc", "Exit", false, "Esc, Alt+X"}};
        return l;
    }();
    return ansi;
}

} // namespace textscreen
