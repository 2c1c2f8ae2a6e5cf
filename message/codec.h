// CP437 and UTF-8 text as characters. CP437 text maps one byte to one character and
// back; UTF-8 text decodes to characters, and a byte that is not part of a valid
// sequence is kept as a stand-in character (U+DC80 + byte), so that encoding gives back
// exactly the bytes that were decoded: a path stays the path it was.
#pragma once

#include <string>
#include <string_view>

namespace message {

// CP437 bytes to characters and back; control bytes stay control characters (a line
// break stays a line break). A character CP437 lacks becomes '?'.
std::u32string fromCp437(std::string_view cp437Text);
std::string toCp437(std::u32string_view text);

std::u32string fromUtf8(std::string_view utf8);
std::string toUtf8(std::u32string_view text);
void appendUtf8(std::string& out, char32_t ch);

// The character of each CP437 byte, by byte (256 of them), as fromCp437 maps it.
const std::u32string& cp437Characters();

// A byte of malformed UTF-8 kept as a character.
bool isRawByte(char32_t ch);

// Text as the packet holds it: UTF-8 where the board marks it so, else CP437.
inline std::u32string decode(std::string_view bytes, bool utf8) {
    return utf8 ? fromUtf8(bytes) : fromCp437(bytes);
}

} // namespace message
