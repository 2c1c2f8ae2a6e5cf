// The new files window "Newfiles": the board's NEWFILES.DAT as plain text, the whole
// screen, and a Request File that only tells that it is not there yet.
#pragma once

namespace ui {
class Toolkit;
struct FormLayout;
} // namespace ui
struct ProgramState;

namespace newfiles {

inline constexpr const char* WindowName = "Newfiles";
inline constexpr const char* FileName = "NEWFILES.DAT";
enum Command { Exit = 0, RequestFile = 1 };

void RegisterNewFilesWindow(ui::Toolkit& toolkit, ProgramState& state);

// The conference window's New Files: when WorkDir holds NEWFILES.DAT, the window is
// filled from it and shown modally, under the standard guard (a read that fails asks).
void ShowNewFiles(ui::Toolkit& toolkit, ProgramState& state);

// The new files window's table: its places at 80 by 25, what stretches, its keys.
const ui::FormLayout& WindowLayout();

} // namespace newfiles
