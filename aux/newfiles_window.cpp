/*
 * Reads the board's list of new files into one string and shows it in a read-only text box that
 * fills the screen. ShowNewFiles does the file work first and asks the toolkit for the window only
 * afterwards, so a missing file opens nothing. Inside the window, both buttons go through one
 * handler that tells them apart by their Command index.
 */
#include "aux/newfiles_window.h"

#include "common/file_layer.h"
#include "common/guard.h"
#include "common/state.h"
#include "ui/toolkit.h"

using namespace ui;

namespace newfiles {

namespace {

class NewfilesForm : public Form {
public:
    explicit NewfilesForm(Toolkit& toolkit) : Form(toolkit, WindowLayout()) {
        auto& list = textBox("NEWFILE");
        list.setScrollBars(TextBox::ScrollBars::Both);
        // The list is shown as the board sent it; selecting a name is all one does in it.
        list.setReadOnly(true);
        Events commands;
        // The two buttons form a control array, and the index passed in is the Command value the
        // layout gave each of them.
        commands.click = [this](int i) { command(i); };
        onArray("FILE_COMMAND", commands);
        button("FILE_COMMAND", Exit).setCancel(true);
    }

private:
    void command(int index) {
        if (index == Exit) {
            unload();
            return;
        }
        // The text selected in the list is offered as the default, so a name can be marked there
        // and need not be typed.
        std::string name = toolkit().inputBox("Filename to Request", "Request Files From BBS",
                                              textBox("NEWFILE").selText());
        // An empty name ends the request and leaves the window open.
        if (name.empty()) {
            return;
        }
        toolkit().messageBox("Not impletemed yet!", msgbox::OkOnly, "");
    }
};

} // namespace

void RegisterNewFilesWindow(Toolkit& toolkit, ProgramState&) {
    toolkit.registerForm(WindowName,
                         [&toolkit] { return std::make_unique<NewfilesForm>(toolkit); });
}

void ShowNewFiles(Toolkit& toolkit, ProgramState& state) {
    StandardGuard guard(state.errors());
    guard.run([&] {
        const std::string path = state.config.WorkDir + FileName;
        // The fallback is false, so a check that fails and is skipped counts as no file.
        if (!guard.stepOr(false, [&] { return files::exists(path); })) {
            return;
        }
        // The text box takes the whole text at once: its lines are counted once, however
        // long the list (boards send 24,000 lines and more).
        std::string text;
        guard.step([&] {
            // A retry runs the whole step again from the top of the file; without the clearing,
            // lines read before the failure would appear twice.
            text.clear();
            files::File f(path, files::Mode::Read);
            std::string line;
            while (f.readLine(line)) {
                text += line;
                // Line ends become carriage returns, so lines "A" and "B" make "A\rB\r".
                text += '\r';
            }
        });
        auto& window = toolkit.form(WindowName);
        // Filled before the modal call, which does not return until the user is done with the
        // window; text is given away here and must not be used again.
        window.textBox("NEWFILE").setText(std::move(text));
        window.showModal();
    });
}

const ui::FormLayout& WindowLayout() {
    static const FormLayout newfiles = [] {
        FormLayout l;
        l.name = WindowName;
        l.caption = "New Files Listing";
        l.rect = Rect{0, 0, 25, 80};
        l.controls = {
            {Kind::TextBox, "NEWFILE", -1, "", Rect{0, 0, 20, 78}},
            {Kind::Button, "FILE_COMMAND", RequestFile, "&Request File", Rect{20, 30, 3, 16}},
            {Kind::Button, "FILE_COMMAND", Exit, "E&xit", Rect{20, 65, 3, 12}},
        };
        l.mainControl = "NEWFILE";
        l.placement = Placement::Fill;
        // Only the list grows with the screen, in both directions; the positions in the table are
        // those for 80 by 25.
        l.stretch = {{"NEWFILE", Stretch::Both}};
        l.keys.keys = {HelpKeys,
                       {"PgUp/PgDn", "Scroll", true, "Arrows, PgUp, PgDn", "Scroll the list"},
                       {"Alt+R", "Request File"},
                       {"Esc", "Exit", true, "Esc, Alt+X"}};
        return l;
    }();
    return newfiles;
}

} // namespace newfiles
