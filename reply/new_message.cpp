/*
 * Takes a new message from the conference window to the stored reply. The reply window is filled
 * in and shown, and once the user accepts it the editor runs, then the spell checker if wanted,
 * and WriteReply stores the result. The text passes between these steps as a file in WorkDir,
 * while the window's outcome comes back through state.ReplyAccepted. RegisterReplyWindows has to
 * run first, because NewMessage asks the toolkit for the form by name.
 */
#include "reply/new_message.h"

#include "common/file_layer.h"
#include "common/guard.h"
#include "common/qwk.h"
#include "reply/reply_file.h"
#include "reply/reply_window.h"
#include "reply/reply_writer.h"
#include "ui/toolkit.h"

#include <optional>
#include <string>

namespace reply {

namespace {

bool isNone(const std::string& setting) {
    return files::sameName(qwk::trimBlanks(setting), "NONE");
}

// Tells the user when a program they work in could not be started, ended with a code
// other than 0 or was ended by a signal. False only when it could not be started: what
// a program that ran left may still be worth keeping, so the caller goes on.
bool TellEnd(ui::Toolkit& tk, const std::string& setting, const process::Outcome& outcome,
             const std::string& what, const std::string& title) {
    if (outcome.started) {
        if (outcome.status < 0) {
            tk.messageBox(what + " was ended by signal " + std::to_string(outcome.signal) + ".",
                          msgbox::OkOnly, title);
        } else if (outcome.status != 0) {
            tk.messageBox(what + " ended with code " + std::to_string(outcome.status) + ".",
                          msgbox::OkOnly, title);
        }
        return true;
    }
    // Only the program's own word is shown, without its arguments; a setting that yields no words
    // is shown whole.
    const auto words = process::programWords(setting);
    tk.messageBox(what + " could not be started:\r" + (words.empty() ? setting : words[0]),
                  msgbox::OkOnly, title);
    return false;
}

} // namespace

void RegisterReplyWindows(ui::Toolkit& tk, ProgramState& state) {
    // The factory holds references to tk and state, so both must outlive the registration.
    tk.registerForm(ReplyForm::Name,
                    [&tk, &state] { return std::make_unique<ReplyForm>(tk, state); });
}

bool RunEditor(ui::Toolkit& tk, ProgramState& state, const std::string& editorFile) {
    const std::string& setting = state.config.EditorProgram;
    // The path goes in as an argument of its own, apart from the words of the setting.
    const process::Outcome outcome = state.programs().runInteractive(setting, {editorFile});
    return TellEnd(tk, setting, outcome, "The editor", "Editor");
}

void RunSpellChecker(ui::Toolkit& tk, ProgramState& state, const std::string& editorFile) {
    const std::string& setting = state.config.SpellChecker;
    const process::Outcome outcome = state.programs().runInteractive(setting, {editorFile});
    TellEnd(tk, setting, outcome, "The spell checker", "Spell Checker");
}

void NewMessage(ui::Toolkit& tk, ProgramState& state) {
    // Stays empty when no line is selected. The read-only check is then skipped and the window's
    // conference list is left as it stands.
    std::optional<std::uint16_t> conference;
    if (const auto line = state.conferences().selectedLine()) {
        conference = entryConference(*line);
    }
    if (conference && RefuseReadOnlyConference(tk, state, *conference)) {
        return;
    }
    auto& window = tk.form<ReplyForm>(ReplyForm::Name);
    window.choose("ROUTE", No);
    // A new message is public unless the user says otherwise: boards drop private
    // posts in public conferences.
    window.choose("Private", No);
    window.comboBox("TO_TEXT").setText("All Callers");
    window.textBox("R_Text", 1).setText(" ");
    auto& conferences = window.comboBox("CONFERENCE_LIST");
    if (conference) {
        // A negative index means the list has no entry for this conference; its selection is then
        // not touched.
        if (int at = ConferenceEntryIndex(conferences, *conference); at >= 0) {
            conferences.setListIndex(at);
        }
    }
    window.textBox("R_Text", 0).setText(state.UserName);
    window.focusFirst(ReplyForm::FirstField::To);
    window.showModal();
    // Nothing on disk has been touched up to here, so a window that was not accepted needs no
    // tidying up.
    if (!state.ReplyAccepted) {
        return;
    }

    const Configuration& c = state.config;
    const std::string editorFile = c.WorkDir + "TTemp.txt";
    StandardGuard guard(state.errors());
    guard.run([&] {
        // Has to happen before the editor starts, since what lies under EditorFileName afterwards
        // may be the user's new text.
        guard.step([&] {
            if (files::exists(files::resolve(c.WorkDir + EditorFileName))) {
                files::remove(files::resolve(c.WorkDir + EditorFileName));
            }
        });
        // Leaves only the guarded block, and with it the spell check and the question about
        // saving. An editor that ran but ended with an error code returns true and goes on.
        if (!RunEditor(tk, state, editorFile)) {
            return;
        }
        // The setting "NONE" means there is no checker, so the question is not asked. The check
        // comes before saving so that its corrections can still reach the stored message.
        if (!isNone(c.SpellChecker)) {
            int answer = tk.messageBox("Spell Check this reply?", msgbox::YesNo, "Spell Check ?");
            if (answer == msgbox::Yes) {
                RunSpellChecker(tk, state, files::resolve(c.WorkDir + "Ttemp.txt"));
            }
        }
        int save = tk.messageBox("Save this Message", msgbox::YesNo, "What do you wanna do?");
        if (save == msgbox::Yes) {
            // No message number is passed, as this message answers none; ReplyToMessage passes the
            // number of the one it answers.
            WriteReply(tk, state);
        }
    });
}

} // namespace reply
