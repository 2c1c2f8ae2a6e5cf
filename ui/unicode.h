// The screen cells of Unicode text: the glyph a cell shows for a character and the
// columns it takes. The text itself is decoded and encoded by message/codec.h.
#pragma once

#include "message/codec.h"

#include <string>
#include <string_view>

namespace ui::unicode {

// The character a screen cell shows for one of the text: control characters as their
// CP437 glyphs, what no terminal can show (raw bytes, surrogates, C1 controls, code
// points without a character) as U+FFFD. Combining marks and the other zero-width
// characters stay: they join the cell before them.
char32_t shownOther(char32_t ch);
inline char32_t shown(char32_t ch) { return ch >= 0x20 && ch < 0x7F ? ch : shownOther(ch); }

// Cells a shown character takes on the terminal, as the C library's wcwidth counts
// them under a UTF-8 locale: 2 for the wide East Asian characters, 0 for a mark that
// joins the cell before, 1 for the rest.
int otherWidth(char32_t ch);
inline int width(char32_t ch) { return ch >= 0x20 && ch < 0x7F ? 1 : otherWidth(ch); }

// wcwidth of the character under that UTF-8 locale: -1 where it gives none.
int libraryWidth(char32_t ch);

// Columns a tab takes at a column (from 0): to the next multiple of 8.
constexpr int TabStop = 8;
inline int tabWidth(int col) { return TabStop - col % TabStop; }

} // namespace ui::unicode
