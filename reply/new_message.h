// "&Enter Msg" of the conference window: a new message, answering none, addressed in
// the reply window, written in the user's editor and stored by the reply writer.
#pragma once

#include "common/state.h"

#include <string>

namespace ui {
class Toolkit;
}

namespace reply {

// Registers the reply window "REPLY_PR".
void RegisterReplyWindows(ui::Toolkit& tk, ProgramState& state);

// The whole flow, from the conference window's selected conference.
void NewMessage(ui::Toolkit& tk, ProgramState& state);

// Runs EditorProgram on the editor's file (its path as given). False when the editor
// could not be started: the user is told which program failed, and nothing is to be
// stored. An editor that ends with a code other than 0, or by a signal, is told too;
// what it left is still offered for storing.
bool RunEditor(ui::Toolkit& tk, ProgramState& state, const std::string& editorFile);

// Runs SpellChecker on the editor's file. A checker that could not be started, or
// ended with a code other than 0 or by a signal, is told as the editor is; the text
// is kept either way, and the caller goes on to the question whether to store it.
void RunSpellChecker(ui::Toolkit& tk, ProgramState& state, const std::string& editorFile);

} // namespace reply
