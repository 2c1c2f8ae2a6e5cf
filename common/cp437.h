// CP437, the character set of QWK packets and of the DOS screen. Texts are kept as
// CP437 bytes inside the program and converted only where they meet the terminal or
// the user's own files.
#pragma once

#include <string>
#include <string_view>

namespace cp437 {

// How control bytes (0-31, 127) are shown.
enum class Controls {
    Glyphs, // the screen: every byte is a visible CP437 glyph (1 is a smiley); 0 is a blank
    Text,   // a text file: control bytes stay control characters (CR, LF, tab)
};

// The Unicode character for one CP437 byte.
char32_t toUnicode(unsigned char byte, Controls controls = Controls::Glyphs);

// The CP437 byte for a Unicode character; '?' when CP437 has no such character.
// Both the control characters and their screen glyphs map back to bytes 0-31.
unsigned char fromUnicode(char32_t ch);

std::string toUtf8(std::string_view cp437Text, Controls controls = Controls::Glyphs);

// UTF-8 to CP437: a character CP437 lacks becomes '?', and so does each byte of a
// malformed sequence.
std::string fromUtf8(std::string_view utf8);

bool isValidUtf8(std::string_view bytes);

// Local files (configuration, tag lines, address book, node list) are UTF-8 when they
// decode as such and CP437 otherwise.
std::string fromLocalFile(std::string_view bytes);

// Appends one Unicode character as UTF-8.
void appendUtf8(std::string& out, char32_t ch);

// Decodes the UTF-8 sequence at pos into ch: its length, or 0 when it is malformed
// (cut short, overlong, a surrogate or past U+10FFFF).
std::size_t decodeUtf8(std::string_view s, std::size_t pos, char32_t& ch);

} // namespace cp437
