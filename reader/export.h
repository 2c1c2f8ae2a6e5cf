// The reader's Export: the message being read written to a text file of the user's
// choice, or to the printer (the print spooler, lpr or lp), as a header block, the
// text line by line and a closing line.
#pragma once

#include "common/qwk.h"
#include "common/state.h"
#include "reader/outgoing_text.h"

#include <string>
#include <string_view>
#include <vector>

namespace ui {
class Toolkit;
}

namespace reader {

// The destination that means the printer.
inline constexpr const char* Printer = "LPT1:";

// The export as written: the five header lines, a line of one CR, every line of the
// text, a line of one CR and " - Prepared with TallPost"; every line ended by CR LF,
// the text in UTF-8 (control characters as their CP437 glyphs, NUL as a blank, tabs as
// blanks to the screen's tab stops), names filled to 25 characters.
std::string ExportText(const HeaderText& fields, std::u32string_view text);

// Where a typed export name is written: a relative name is taken in the directory
// tallpost was started in (startDir; the current directory when it is empty), and
// the whole path is given, as the user is told it.
std::string ExportPath(const std::string& startDir, const std::string& name);

// The name offered for a saved message: "Msg", CurrentBlock, ".TXT".
std::string DefaultExportName(std::int32_t currentBlock);

// The print spooler found on PATH (lpr, else lp); empty when there is none.
std::string PrintSpooler();

// "&Export" of the reader window: printer or disk, and for the disk the file name.
void ExportCommand(ui::Toolkit& tk, ProgramState& state);

// Writes the message last shown (CurrentHeader, the text of "Message") to the
// destination, under the standard error guard: Printer prints it, any other name is
// a file (relative to the directory tallpost was started in), added to or replaced when
// it is there; the user is told the whole path it was saved as.
// The destination is UTF-8, as typed into the input box.
void ExportMessage(ui::Toolkit& tk, ProgramState& state, const std::string& destination);

} // namespace reader
