#include "aux/text_screen.h"

#include "common/cp437.h"
#include "common/files.h"
#include "common/guard.h"
#include "ui/toolkit.h"

namespace textscreen {

namespace {

constexpr std::string_view kClear = "\x1b[H\x1b[2J";

} // namespace

std::string forTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == 27) {
            // ESC, then a control sequence up to its final byte.
            size_t end = i + 1;
            if (end < text.size() && text[end] == '[') {
                ++end;
                while (end < text.size() &&
                       !(static_cast<unsigned char>(text[end]) >= 0x40 &&
                         static_cast<unsigned char>(text[end]) <= 0x7E)) {
                    ++end;
                }
                if (end < text.size()) {
                    ++end;
                }
            } else if (end < text.size()) {
                ++end;
            }
            out.append(text.substr(i, end - i));
            i = end - 1;
            continue;
        }
        if (c == 255) {
            out += ' ';
        } else if (c < 32 || c == 127) {
            out += static_cast<char>(c); // CR, LF, tab, bell act on the terminal
        } else {
            cp437::appendUtf8(out, cp437::toUnicode(c));
        }
    }
    return out;
}

void KeyWait(ui::Toolkit& toolkit) {
    toolkit.console("\x1b[25;1H\x1b[0;1;33;40mPress Any Key To Continue.\x1b[0m");
    toolkit.waitForKey();
}

void ShowTextFile(ui::Toolkit& toolkit, const std::string& path) {
    toolkit.windowsOff();
    SilentGuard guard;
    guard.run([&] {
        if (!files::exists(path)) {
            return;
        }
        toolkit.console(kClear);
        files::File f;
        guard.step([&] { f = files::File(path, files::Mode::Read); });
        if (!f.isOpen()) {
            return;
        }
        int counter = 1;
        std::string line;
        while (true) {
            bool more = false;
            guard.step([&] { more = f.readLine(line); });
            if (!more) {
                break;
            }
            toolkit.console(forTerminal(line) + "\r\n");
            if (++counter == 24) {
                KeyWait(toolkit);
                counter = 1;
                toolkit.console(kClear);
            }
        }
    });
}

} // namespace textscreen
