// Unicode text of the controls and the screen cells. CP437 text maps one byte to one
// character and back; UTF-8 text decodes to characters, and a byte that is not part of
// a valid sequence is kept as a stand-in character (U+DC80 + byte), so that encoding
// gives back exactly the bytes that were decoded: a path stays the path it was.
#pragma once

#include <string>
#include <string_view>

namespace ui::unicode {

// CP437 bytes to characters and back; control bytes stay control characters (a line
// break stays a line break). A character CP437 lacks becomes '?'.
std::u32string fromCp437(std::string_view cp437Text);
std::string toCp437(std::u32string_view text);

std::u32string fromUtf8(std::string_view utf8);
std::string toUtf8(std::u32string_view text);
void appendUtf8(std::string& out, char32_t ch);

// A byte of malformed UTF-8 kept as a character.
bool isRawByte(char32_t ch);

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
