#include "aux/text_screen.h"

#include "common/cp437.h"
#include "common/file_layer.h"
#include "common/guard.h"
#include "message/lines.h"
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
// m H f A B C D s u, "2" before J, nothing or "0" before K, or "=" and one of its
// screen modes before h or l.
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
    // Of the erasures only the whole screen and the rest of the line: a terminal's others
    // reach where ANSI.SYS never did (its scrollback, with 3J).
    if (final == 'J') {
        return params == "2";
    }
    if (final == 'K') {
        return params.empty() || params == "0";
    }
    return true;
}

// The end of the escape sequence whose ESC stands at `at`, and whether it may pass. A
// sequence broken off by a byte that cannot belong to it ends before that byte; one
// that the text ends in the middle of is `cut`.
size_t endOfEscape(std::string_view text, size_t at, bool& passes, bool& cut) {
    passes = false;
    cut = false;
    size_t i = at + 1;
    if (i == text.size()) {
        cut = true;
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
        if (i == text.size()) {
            cut = true;
            return i;
        }
        if (!isFinal(static_cast<unsigned char>(text[i]))) {
            return i;
        }
        passes = paramsEnd == i && ansiSysKnows(text.substr(first, paramsEnd - first),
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
        if (i == text.size()) {
            cut = true;
            return i;
        }
        return text[i] == '\x07' ? i + 1 : i;
    }
    while (i < text.size() && isIntermediate(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    if (i == text.size()) {
        cut = true;
        return i;
    }
    if (static_cast<unsigned char>(text[i]) >= 0x30 &&
        static_cast<unsigned char>(text[i]) <= 0x7E) {
        ++i;
    }
    return i;
}

// What of an escape cut at the end of a block waits for the next one. A string keeps
// only its opening (its contents go anyway); a CSI grown past any that ANSI.SYS knew is
// kept as one that can no longer pass, so that the rest of it is dropped too.
std::string keptOfCut(std::string_view escape) {
    constexpr size_t kLongest = 64;
    if (escape.size() >= 2) {
        char c = escape[1];
        if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
            return std::string(escape.substr(0, 2));
        }
        if (c == '[' && escape.size() > kLongest) {
            return "\x1b[?";
        }
    }
    return std::string(escape.substr(0, kLongest));
}

// Filters text; an escape the text ends in the middle of is left in `cut`.
std::string filter(std::string_view text, std::string& cut) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    cut.clear();
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == 27) {
            bool passes = false, broken = false;
            size_t end = endOfEscape(text, i, passes, broken);
            if (broken) {
                cut = keptOfCut(text.substr(i));
                break;
            }
            if (passes) {
                out.append(text.substr(i, end - i));
            }
            i = end;
            continue;
        }
        if (c == 255) {
            out += ' ';
        } else if (c == '\t') {
            // The terminal's own tab: on to the next multiple of 8 columns, as the text
            // was written for. No escape that passes can move its tab stops.
            out += '\t';
        } else {
            cp437::appendUtf8(out, cp437::toUnicode(c, cp437::Controls::Glyphs));
        }
        ++i;
    }
    return out;
}

} // namespace

std::string EscapeFilter::feed(std::string_view block) {
    if (pending_.empty()) {
        return filter(block, pending_);
    }
    std::string joined = std::move(pending_);
    joined.append(block);
    return filter(joined, pending_);
}

std::string ConsoleWriter::start() {
    fore_ = 7;
    back_ = 0;
    bright_ = blink_ = reverse_ = hidden_ = false;
    filter_.finish();
    col_ = savedCol_ = 0;
    return colours() + std::string(kClear);
}

std::string ConsoleWriter::colours() const {
    std::string s =
        "\x1b[0;" + std::to_string((bright_ ? 90 : 30) + fore_) + ";" + std::to_string(40 + back_);
    if (blink_) {
        s += ";5";
    }
    if (reverse_) {
        s += ";7";
    }
    if (hidden_) {
        s += ";8";
    }
    return s + "m";
}

void ConsoleWriter::sgr(std::string_view params) {
    // An empty parameter is 0, as in "ESC [ m" or "ESC [ ; 1 m".
    size_t from = 0;
    while (from <= params.size()) {
        size_t to = params.find(';', from);
        if (to == std::string_view::npos) {
            to = params.size();
        }
        int n = 0;
        for (char c : params.substr(from, to - from)) {
            n = n * 10 + (c - '0');
        }
        if (n == 0) {
            fore_ = 7;
            back_ = 0;
            bright_ = blink_ = reverse_ = hidden_ = false;
        } else if (n == 1) {
            bright_ = true;
        } else if (n == 5) {
            blink_ = true;
        } else if (n == 7) {
            reverse_ = true;
        } else if (n == 8) {
            hidden_ = true;
        } else if (n >= 30 && n <= 37) {
            fore_ = n - 30;
        } else if (n >= 40 && n <= 47) {
            back_ = n - 40;
        }
        from = to + 1;
    }
}

// Plain text: with a wrap of our own, a character after column 80 goes to the next line
// first, as an 80-column terminal puts it there.
void ConsoleWriter::text(std::string& out, std::string_view utf8) {
    if (wrapAt_ == 0) {
        out.append(utf8);
        return;
    }
    for (char c : utf8) {
        const bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (starts) {
            if (col_ >= wrapAt_) {
                out += "\r\n";
                col_ = 0;
            }
            ++col_;
        }
        out += c;
    }
}

// A cursor escape, followed in the column and kept within the 80 columns.
std::string ConsoleWriter::cursorMove(std::string_view params, char final) {
    auto number = [](std::string_view digits, int fallback) {
        int n = 0;
        bool any = false;
        for (char c : digits) {
            if (c >= '0' && c <= '9') {
                n = std::min(n * 10 + (c - '0'), 9999);
                any = true;
            }
        }
        return any && n > 0 ? n : fallback;
    };
    const int last = wrapAt_ - 1;
    switch (final) {
    case 'H':
    case 'f': {
        const size_t semi = params.find(';');
        const int row = number(params.substr(0, semi), 1);
        const int col = std::min(
            semi == std::string_view::npos ? 1 : number(params.substr(semi + 1), 1), wrapAt_);
        col_ = col - 1;
        return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + std::string(1, final);
    }
    case 'C':
    case 'D': {
        // From the last column when a character stands there (the cursor waits at it).
        const int from = std::min(col_, last);
        const int n = number(params, 1);
        const int to = final == 'C' ? std::min(from + n, last) : std::max(from - n, 0);
        const int delta = to - col_;
        col_ = to;
        if (delta == 0) {
            return {};
        }
        return "\x1b[" + std::to_string(delta > 0 ? delta : -delta) + (delta > 0 ? "C" : "D");
    }
    case 's': savedCol_ = col_; break;
    case 'u': col_ = savedCol_; break;
    default: break;
    }
    return "\x1b[" + std::string(params) + std::string(1, final);
}

// The filter lets through only ESC [ params final with a final ANSI.SYS knew.
std::string ConsoleWriter::translated(std::string_view filtered) {
    std::string out;
    out.reserve(filtered.size());
    size_t i = 0;
    while (i < filtered.size()) {
        size_t esc = filtered.find('\x1b', i);
        if (esc == std::string_view::npos) {
            text(out, filtered.substr(i));
            break;
        }
        text(out, filtered.substr(i, esc - i));
        size_t end = esc + 2;
        while (end < filtered.size() && !isFinal(static_cast<unsigned char>(filtered[end]))) {
            ++end;
        }
        if (end == filtered.size()) {
            break; // never made by the filter
        }
        std::string_view params = filtered.substr(esc + 2, end - esc - 2);
        char final = filtered[end];
        if (final == 'm') {
            sgr(params);
            out += colours();
        } else if (final == 'J' && params == "2") {
            out += kClear;
            col_ = 0;
        } else if (wrapAt_ > 0 &&
                   std::string_view("HfCDsu").find(final) != std::string_view::npos) {
            out += cursorMove(params, final);
        } else {
            out.append(filtered.substr(esc, end + 1 - esc));
        }
        i = end + 1;
    }
    return out;
}

std::string ConsoleWriter::write(std::string_view block) { return translated(filter_.feed(block)); }

std::string ConsoleWriter::line(std::string_view text) {
    std::string out = write(text);
    filter_.finish();
    col_ = 0;
    return out + "\r\n";
}

std::string_view WithoutPadding(std::string_view text) {
    return text.substr(0, message::paddingStart(text));
}

std::vector<std::string> NonEmptyLines(std::string_view text, std::size_t limit) {
    std::vector<std::string> lines;
    for (auto& line : message::textLines(text)) {
        if (lines.size() == limit) {
            break;
        }
        if (!line.empty()) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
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
        ConsoleWriter writer;
        writer.fitTo(toolkit.screenCols());
        toolkit.console(writer.start());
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
            toolkit.console(writer.line(line));
            if (++counter == 24) {
                KeyWait(toolkit);
                counter = 1;
                // The next page goes on in the colours the text had set.
                toolkit.console(writer.colours() + std::string(kClear));
            }
        }
    });
}

} // namespace textscreen
