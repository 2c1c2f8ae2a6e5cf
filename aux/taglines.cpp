#include "aux/taglines.h"

#include "common/state.h"

namespace taglines {

void EnsureLoaded(ui::Toolkit&, ProgramState& state) { state.tags.loaded = true; }

void ChooseTagLine(ui::Toolkit& toolkit, ProgramState& state) { EnsureLoaded(toolkit, state); }

void TakeTag(ui::Toolkit&, ProgramState&, const std::string&) {}

void SaveNewTagLines(ui::Toolkit&, ProgramState&) {}

} // namespace taglines
