// The program's windows and what their commands run: one wiring for tallpost itself and
// for the tests and fuzz targets that drive the whole program on the headless back end.
#pragma once

namespace ui {
class Toolkit;
}
struct ProgramState;

void RegisterProgramWindows(ui::Toolkit& tk, ProgramState& state);
