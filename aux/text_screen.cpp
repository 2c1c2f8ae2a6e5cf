#include "aux/text_screen.h"

#include "common/cp437.h"
#include "common/files.h"
#include "common/guard.h"
#include "ui/toolkit.h"

namespace textscreen {

namespace {

constexpr std::string_view kClear = "\x1b[H\x1b[2J";

bool isFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool isParameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool isIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }

// ANSI.SYS kept each parameter in a byte and knew a handful of them.
constexpr unsigned kLargestParameter = 255;
constexpr size_t kMostParameters = 16;

// Whether ESC [ params final is one ANSI.SYS understood: digits and ";" before one of
// m H f A B C D J K s u, or "=" and one of its screen modes before h or l.
bool ansiSysKnows(std::string_view params, unsigned char final) {
    bool mode = final == 'h' || final == 'l';
    if (mode) {
        if (params.empty() || params[0] != '=') {
            return false;
        }
        params.remove_prefix(1);
    } else if (std::string_view("mHfABCDJKsu").find(static_cast<char>(final)) ==
               std::string_view::npos) {
        return false;
    }
    size_t count = 1;
    unsigned value = 0;
    bool digits = false;
    for (char c : params) {
        if (c == ';') {
            if (mode || ++count > kMostParameters) {
                return false;
            }
            value = 0;
            digits = false;
        } else if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<unsigned>(c - '0');
            digits = true;
            if (value > kLargestParameter) {
                return false;
            }
        } else {
            return false;
        }
    }
    if (mode) {
        // 0-6 and 13-19 set a video mode, 7 is line wrapping.
        return digits && (value <= 7 || (value >= 13 && value <= 19));
    }
    return true;
}

// The end of the escape sequence whose ESC stands at `at`, and whether it may pass. A
// sequence broken off by a byte that cannot belong to it ends before that byte.
size_t endOfEscape(std::string_view text, size_t at, bool& passes) {
    passes = false;
    size_t i = at + 1;
    if (i == text.size()) {
        return i;
    }
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '[') {
        size_t first = ++i;
        while (i < text.size() && isParameter(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        size_t paramsEnd = i;
        while (i < text.size() && isIntermediate(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        if (i == text.size() || !isFinal(static_cast<unsigned char>(text[i]))) {
            return i;
        }
        passes = paramsEnd == i &&
                 ansiSysKnows(text.substr(first, paramsEnd - first),
                              static_cast<unsigned char>(text[i]));
        return i + 1;
    }
    if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
        // A string (OSC, DCS, SOS, PM, APC): up to BEL, or up to the ESC that starts its
        // terminator, which is then read as an escape of its own.
        ++i;
        while (i < text.size() && text[i] != '\x07' && text[i] != '\x1b') {
            ++i;
        }
        return i < text.size() && text[i] == '\x07' ? i + 1 : i;
    }
    while (i < text.size() && isIntermediate(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x30 &&
        static_cast<unsigned char>(text[i]) <= 0x7E) {
        ++i;
    }
    return i;
}

} // namespace

std::string forTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == 27) {
            bool passes = false;
            size_t end = endOfEscape(text, i, passes);
            if (passes) {
                out.append(text.substr(i, end - i));
            }
            i = end;
            continue;
        }
        if (c == 255) {
            out += ' ';
        } else {
            cp437::appendUtf8(out, cp437::toUnicode(c, cp437::Controls::Glyphs));
        }
        ++i;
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
