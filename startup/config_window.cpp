/*
 * Edits the seven configuration settings in a window of text fields and writes them back to the
 * configuration file. One index from 0 to 6 ties a label, its Text1 field and its line in
 * ConfigLines together. Loading fills the fields from the file or, failing that, from the
 * defaults; leaving a field tidies its path and may offer to create the directory. Save reads the
 * fields afresh, makes the offers still open, writes the file and then calls onSaved_, while
 * Cancel ends the program. offered_ links the two places that offer a directory, so that Save does
 * not repeat a question already answered.
 */
#include "startup/config_window.h"

#include "common/cp437.h"
#include "common/file_layer.h"
#include "common/guard.h"
#include "startup/startup.h"
#include "ui/toolkit.h"

#include <filesystem>

using namespace ui;

namespace {

// The order is that of the lines in ConfigLines: onLoad and save copy by index, so moving a label
// alone would put it beside another setting's value.
const char* const kLabels[7] = {
    "Mail Packet Directory:", "Mail Reply Directory:", "Work Directory:", "PKZIP/PKUNZIP Dir:",
    "Your Editor Dir:",       "Spell Checker:",        "RIP VIEWER:"};

// Indexed by field, for fields 0 to 2 only; offerCreation must not be called with a higher index.
const char* const kCreateQuestion[3] = {
    "The directorry you specified for the Mail Packets does not exist.",
    "the directory you specified for the Reply Directory does not exist.",
    "The directory you specified for the Work directory does not exist.",
};

} // namespace

const FormLayout& ConfigForm::layout() {
    static const FormLayout config = [] {
        FormLayout l;
        l.name = Name;
        l.caption = "Configuration";
        l.rect = Rect{3, 9, 20, 63};
        // Rows are 1 + 2 * i, so field 6 lands on row 13 and the buttons start below it on row 15.
        for (int i = 0; i < 7; ++i) {
            l.controls.push_back({Kind::Label, "Label1", i, kLabels[i], Rect{1 + 2 * i, 1, 1, 22}});
            l.controls.push_back({Kind::TextBox, "Text1", i, "", Rect{1 + 2 * i, 24, 1, 35}});
        }
        l.controls.push_back({Kind::Button, "Command1", 0, "&Save", Rect{15, 34, 3, 12}});
        l.controls.push_back({Kind::Button, "Command1", 1, "&Cancel", Rect{15, 47, 3, 12}});
        l.keys.keys = {HelpKeys,
                       {"Tab", "Next field", true, "Tab, Shift+Tab", "Next field, previous field"},
                       {"Alt+S", "Save"},
                       {"Alt+C", "Cancel"}};
        return l;
    }();
    return config;
}

ConfigForm::ConfigForm(Toolkit& toolkit, ProgramState& state)
    : Form(toolkit, layout()), state_(state) {
    Events fields;
    fields.lostFocus = [this](int i) { checkField(i); };
    onArray("Text1", fields);
    Events buttons;
    buttons.click = [this](int i) { i == 0 ? save() : cancel(); };
    onArray("Command1", buttons);
}

void ConfigForm::onLoad() {
    // The defaults stand when no file is found, and also when reading fails, since a throwing read
    // never reaches the assignment.
    startup::ConfigLines lines = startup::defaultConfigLines(state_.programDir);
    QuietGuard guard;
    guard.run([&] {
        std::string path = startup::findConfigFile();
        if (path.empty()) {
            return;
        }
        guard.step([&] { lines = startup::readConfigLines(path, true); });
        for (int i : {5, 6}) {
            if (lines[i].empty()) {
                lines[i] = "NONE";
            }
        }
    });
    for (int i = 0; i < 7; ++i) {
        // Paths are bytes of the file system: the field shows them as UTF-8 and keeps
        // every byte, valid UTF-8 or not.
        textBox("Text1", i).setTextUtf8(lines[i]);
    }
    // Comes after the fields are filled, because a Yes overwrites field 3 with the new directory.
    offerMovedArchivers(lines[3]);
}

// A file from before the archivers moved out of the program directory still names the
// old place; start-up uses the new one, and Save can keep it.
void ConfigForm::offerMovedArchivers(const std::string& configured) {
    std::string dir = configured.empty() ? configured : startup::withTrailingSlash(configured);
    std::string moved = startup::movedArchiverDir(dir, state_.programDir);
    if (moved.empty()) {
        return;
    }
    int answer = toolkit().messageBox(
        "PKZIP and PKUNZIP are not in " + cp437::fromLocalFile(configured) + "\rbut in " +
            cp437::fromLocalFile(moved) + "\rDo you want to use that directory?",
        msgbox::YesNo, "PKZIP/PKUNZIP Dir");
    if (answer == msgbox::Yes) {
        textBox("Text1", 3).setTextUtf8(moved);
    }
}

void ConfigForm::checkField(int i) {
    // The user leaving by Cancel is asked nothing: nothing of the window is kept.
    if (i > 3 || activeControl() == &button("Command1", 1)) {
        return;
    }
    auto& field = textBox("Text1", i);
    std::string text = startup::withTrailingSlash(field.textUtf8());
    if (text != field.textUtf8()) {
        field.setTextUtf8(text);
    }
    if (i > 2) {
        return;
    }
    // Trimmed after the slash is added, the same way save() does it, so that the two texts compare
    // equal there.
    offerCreation(i, startup::trim(text));
}

void ConfigForm::offerCreation(int i, const std::string& dir) {
    if (files::directoryExists(dir)) {
        return;
    }
    // Noted before the answer is known: a No counts as well, and save() then goes ahead without
    // asking again.
    offered_[i] = dir;
    int answer =
        toolkit().messageBox(std::string(kCreateQuestion[i]) + "\rDo you want me to create?",
                             msgbox::YesNo, "Create Directory");
    if (answer == msgbox::Yes) {
        createDirectory(dir);
    }
}

void ConfigForm::createDirectory(const std::string& dir) {
    toolkit().busyPointer(true);
    QuietGuard guard;
    guard.run([&] { guard.step([&] { files::createDirectoryPath(dir); }); });
    // Switched back before the error box, so the user does not answer it under a busy pointer.
    toolkit().busyPointer(false);
    if (guard.lastError() != errors::None) {
        toolkit().messageBox("Can't create destination directory.", msgbox::OkOnly, "");
    }
}

void ConfigForm::save() {
    startup::ConfigLines lines;
    for (int i = 0; i < 7; ++i) {
        std::string text = textBox("Text1", i).textUtf8();
        if (i <= 3) {
            text = startup::withTrailingSlash(text);
        }
        lines[i] = text;
    }
    // A field the focus never left (Save pressed from the first one) was never offered.
    for (int i = 0; i < 3; ++i) {
        std::string dir = startup::trim(lines[i]);
        // A directory changed since its last offer differs here and is looked at again; one that
        // exists passes offerCreation without a question. A refused or failed creation does not
        // stop the save.
        if (dir != offered_[i]) {
            offerCreation(i, dir);
        }
    }
    QuietGuard guard;
    guard.run([&] { guard.step([&] { startup::writeConfigFile(lines); }); });
    if (guard.lastError() != errors::None) {
        // The window stays, and what was typed with it, for another place or another try.
        std::string file = startup::findConfigFile();
        // With no file found, the message names the default file name, made absolute from the
        // current directory.
        file = std::filesystem::absolute(file.empty() ? startup::ConfigFileName : file)
                   .lexically_normal()
                   .string();
        toolkit().messageBox("The Config file could not be saved:\r" + file + "\r" +
                                 guard.lastErrorText() + " has occurred!",
                             msgbox::OkOnly, "Configuration Program.");
        return;
    }
    toolkit().messageBox("The Config file has been saved.", msgbox::OkOnly,
                         "Configuration Program.");
    // Whoever showed the window reads the new file; the window is done.
    std::function<void()> saved = onSaved_;
    // The callback was copied out first, so calling it after the unload reads nothing from the
    // form.
    unload();
    if (saved) {
        saved();
    }
}

// Ends the whole program with exit code 0, not just this window; onSaved_ is not called.
void ConfigForm::cancel() {
    toolkit().messageBox("Configuration not Saved!", msgbox::OkOnly, "Configuration Program.");
    toolkit().endProgram(0);
}
