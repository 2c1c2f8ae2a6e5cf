// Text screens on the plain terminal, with the windows off: the text-file display that
// shows welcome screens and bulletins page by page, the key wait that ends them, and
// the console writer that draws a packet's ANSI text as ANSI.SYS drew it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ui {
class Toolkit;
}

namespace textscreen {

// CP437 text as the terminal takes it. Only the escapes ANSI.SYS understood pass, as
// they stand (ESC [ with numbers and one of m H f A B C D s u, ESC [ 2 J, ESC [ K and
// ESC [ 0 K, or ESC [ = mode h/l);
// every other escape (strings, reports, private modes) is dropped whole, so a packet can
// never make the terminal answer or change anything outside the screen. A tab stays a
// tab (the next multiple of 8 columns); every other byte becomes its CP437 character,
// control bytes their glyphs, 255 a blank. The text may come in blocks: an escape cut at
// the end of one block is finished by the next (and dropped if the text ends first).
class EscapeFilter {
public:
    std::string feed(std::string_view cp437Block);
    // The text has ended: an escape left unfinished goes.
    void finish() { pending_.clear(); }
    bool holdsCutEscape() const { return !pending_.empty(); }

private:
    std::string pending_;
};

// The console writer: a packet's CP437 text for the terminal, through the filter, with
// what the terminal would do otherwise made as ANSI.SYS did it. Colours are set whole
// from the DOS state (bold is the bright colour, "0" light grey on black, whatever the
// terminal's own colours), and ESC [ 2 J homes the cursor too.
class ConsoleWriter {
public:
    // Light grey on black, the screen cleared and the cursor home.
    std::string start();
    std::string write(std::string_view cp437Block);
    // One whole line and its CR LF: the line's end breaks off an escape left open.
    std::string line(std::string_view cp437Line);
    // The colours the text has set, again (after a prompt of the program's own).
    std::string colours() const;
    // The terminal's attributes as they were before the screen.
    static std::string reset() { return "\x1b[0m"; }
    // A terminal wider than the 80 columns the screens were made for: the text breaks at
    // column 80 as an 80-column terminal breaks it, and the cursor moves stay within the
    // 80 columns. The terminal's width is given; 80 or less leaves the wrap to it.
    void fitTo(int terminalCols) { wrapAt_ = terminalCols > kScreenCols ? kScreenCols : 0; }

    // The DOS attribute now: colours 0-7, and the flags.
    int fore() const { return fore_; }
    int back() const { return back_; }
    bool bright() const { return bright_; }

private:
    void sgr(std::string_view params);
    std::string translated(std::string_view filtered);
    void text(std::string& out, std::string_view utf8);
    std::string cursorMove(std::string_view params, char final);

    static constexpr int kScreenCols = 80;
    int wrapAt_ = 0; // 0: the terminal wraps
    int col_ = 0;    // the cursor's column, from 0 (kept when wrapAt_ is set)
    int savedCol_ = 0;

    EscapeFilter filter_;
    int fore_ = 7;
    int back_ = 0;
    bool bright_ = false;
    bool blink_ = false;
    bool reverse_ = false;
    bool hidden_ = false;
};

// A message text without what fills its last block after the text: the blanks, NULs
// and Ctrl-Z characters at its very end.
std::string_view WithoutPadding(std::string_view text);
// The lines that are not empty (lines as message::textLines cuts them), at most `limit` of them.
std::vector<std::string> NonEmptyLines(std::string_view text, std::size_t limit);

// "Press Any Key To Continue." in yellow on black on the bottom row, then a key.
void KeyWait(ui::Toolkit& toolkit);

// Takes the windows off and shows the file, 23 lines a page with a key wait between
// pages. The windows stay off: the caller runs the last key wait and puts them back.
// Any failure ends the display quietly.
void ShowTextFile(ui::Toolkit& toolkit, const std::string& path);

} // namespace textscreen
