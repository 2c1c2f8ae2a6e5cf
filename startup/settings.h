// Where the program's own files live (TALLPOST.CFG, TAGLINES.TP, NAMES.TP, CNET.TP), the
// editor offered when there is no configuration yet, and the starter tag lines.
#pragma once

#include <string>

namespace startup {

// The settings directory, ending with "/": the start directory when it holds
// TALLPOST.CFG (any letter case), else $XDG_CONFIG_HOME/tallpost/, or
// <home>/.config/tallpost/ when XDG_CONFIG_HOME is unset, empty or not an absolute path.
// startDir ends with "/"; xdgConfigHome and home may be null.
std::string SettingsDirectory(const std::string& startDir, const char* xdgConfigHome,
                              const char* home);

// Makes dir (and the directories above it) when it is not there, for the user alone.
// Returns an empty text, or what went wrong.
std::string MakeSettingsDirectory(const std::string& dir);

// The editor the configuration window offers: the first of $VISUAL, $EDITOR,
// sensible-editor, editor, nano and vi that names a program start-up finds. A bare
// program name is looked up on the PATH, so that the setting names the program's file;
// its own arguments stay after it. Empty when there is none.
std::string DefaultEditor(const char* visual, const char* editor, const char* path);

// The tag lines shipped with the program: ../share/tallpost/TAGLINES.TP beside the
// directory of tallpost (installed, or the build tree); empty when there is none.
std::string StarterTagLinesFile(const std::string& programDir);

// A start without TAGLINES.TP in the settings directory copies the starter tag lines
// there. True when it did; a copy that cannot be made is no failure (the tag window
// then tells how to make a tag line).
bool InstallStarterTagLines(const std::string& settingsDir, const std::string& programDir);

} // namespace startup
