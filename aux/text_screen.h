// Text screens on the plain terminal, with the windows off: the text-file display that
// shows welcome screens and bulletins page by page, and the key wait that ends them.
#pragma once

#include <string>
#include <string_view>

namespace ui {
class Toolkit;
}

namespace textscreen {

// CP437 text as the terminal takes it. Only the escapes ANSI.SYS understood pass, as
// they stand (ESC [ with numbers and one of m H f A B C D J K s u, or ESC [ = mode h/l);
// every other escape (strings, reports, private modes) is dropped whole, so a packet can
// never make the terminal answer or change anything outside the screen. Every other byte
// becomes its CP437 character, control bytes their glyphs, 255 a blank.
std::string forTerminal(std::string_view cp437Text);

// "Press Any Key To Continue." in yellow on black on the bottom row, then a key.
void KeyWait(ui::Toolkit& toolkit);

// Takes the windows off and shows the file, 23 lines a page with a key wait between
// pages. The windows stay off: the caller runs the last key wait and puts them back.
// Any failure ends the display quietly.
void ShowTextFile(ui::Toolkit& toolkit, const std::string& path);

} // namespace textscreen
