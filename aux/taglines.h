// Tag lines: TAGLINES.TP, the tag window "Taglines" in which the tag line of a reply
// is chosen, Take Tag from the reader, and the new tag lines saved at the end.
#pragma once

#include "common/tag_state.h"

#include <string>

namespace ui {
class Toolkit;
}
struct ProgramState;

namespace taglines {

// Loads the tag window on first use (reading TAGLINES.TP), without showing it.
void EnsureLoaded(ui::Toolkit& toolkit, ProgramState& state);

// Shows the tag window modally; returns when the user has chosen (or left it). The
// caller then reads state.tags.append and state.tags.current.
void ChooseTagLine(ui::Toolkit& toolkit, ProgramState& state);

// The reader's Take Tag, given the highlighted text of the message (CP437).
void TakeTag(ui::Toolkit& toolkit, ProgramState& state, const std::string& highlighted);

// Appends the tag lines added in this run to TAGLINES.TP (opening window's Exit).
void SaveNewTagLines(ui::Toolkit& toolkit, ProgramState& state);

} // namespace taglines
