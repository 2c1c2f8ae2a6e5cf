// The board's colour screens: the bulletins window "Ansi", and the reader's two ways of
// showing a message as the board drew it, as an ANSI screen (Alt+A) or handed to the
// RIP viewer (Alt+V).
#pragma once

#include <string>

namespace ui {
class Toolkit;
struct FormLayout;
} // namespace ui
struct ProgramState;

namespace textscreen {

inline constexpr const char* BulletinsWindow = "Ansi";
// The files the bulletins window lists: names beginning with BLT or WELCOM.
inline constexpr const char* BulletinPatterns = "BLT*.* ; WELCOM*.*";
// The RIP viewer's input, in WorkDir; the same file the editor is given.
inline constexpr const char* RipFile = "TTemp.TXT";
// The lines the RIP viewer is given at most.
inline constexpr std::size_t RipLines = 99;

void RegisterBulletinsWindow(ui::Toolkit& toolkit, ProgramState& state);

// The conference window's Bulletins: the bulletins window, modally, under the standard
// guard (listing the work directory can fail).
void ShowBulletins(ui::Toolkit& toolkit, ProgramState& state);

// Alt+A: the text of the reader window "Main" on the plain terminal, every line of it
// (the blanks that fill its last block left out),
// through the console writer; a key brings the windows back.
void AnsiView(ui::Toolkit& toolkit, ProgramState& state);

// Alt+V: the message, or the part of it the user highlighted, written to TTemp.TXT
// in the message's own encoding (UTF-8 with utf8, else CP437) and handed to the RIP
// viewer. The question comes while the windows are still on; with the viewer "NONE"
// the user is told that none is set.
void RipView(ui::Toolkit& toolkit, ProgramState& state, bool utf8);

// The bulletins window's table: its places at 80 by 25, what stretches, its keys.
const ui::FormLayout& BulletinsLayout();

} // namespace textscreen
