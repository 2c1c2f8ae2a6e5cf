// The converter's own text handling: which encoding a node list is in, CP437 written as
// UTF-8, and a line made safe to show on the terminal. The converter links nothing of
// tallpost, so the CP437 table is a copy of tallpost's own.
#pragma once

#include <string>
#include <string_view>

namespace nodecvt {

enum class Encoding {
    Cp437, // one byte, one character
    Utf8,
};

bool isValidUtf8(std::string_view bytes);
// Plain ASCII reads the same in either encoding.
bool isAscii(std::string_view bytes);

// The CP437 text in UTF-8; control bytes stay control characters.
std::string cp437ToUtf8(std::string_view cp437Text);

// A UTF-8 line as the terminal may be sent it: control characters become their CP437
// glyphs (NUL a blank) and C1 controls "?", so that no text of a node list can act on
// the terminal.
void forScreen(std::string_view utf8Line, std::string& out);

} // namespace nodecvt
