// What the screen shows: the painter that windows and controls draw with, the screen
// buffer it draws into, and the windows painted into it from the bottom up.
#include "ui/toolkit.h"

#include "common/cp437.h"
#include "ui/unicode.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ui {

// The row as UTF-8, each character followed by its marks. A wide character is taken once, from its
// left half, so the text may hold fewer characters than the row has columns.
std::string ScreenBuffer::rowText(int row) const {
    std::string out;
    for (int c = 0; c < cols_; ++c) {
        if (!at(row, c).rightHalf) {
            message::appendUtf8(out, at(row, c).ch);
            for (char32_t m : at(row, c).marks) {
                if (m) {
                    message::appendUtf8(out, m);
                }
            }
        }
    }
    // Trimming byte by byte cannot cut a character in two: in UTF-8 the byte of a space is never
    // part of a longer sequence.
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

std::string ScreenBuffer::text() const {
    std::string out;
    for (int r = 0; r < rows_; ++r) {
        out += rowText(r);
        out += '\n';
    }
    return out;
}

// ---------------------------------------------------------------------------- Painter

namespace {

// The common part of two areas. {0, 0, 25, 80} and {24, 78, 3, 5} give {24, 78, 1, 2}; areas that
// do not meet give a size of zero, never a negative one, so loops over the result do nothing.
Rect intersect(Rect a, Rect b) {
    int top = std::max(a.row, b.row);
    int left = std::max(a.col, b.col);
    int bottom = std::min(a.row + a.rows, b.row + b.rows);
    int right = std::min(a.col + a.cols, b.col + b.cols);
    return Rect{top, left, std::max(0, bottom - top), std::max(0, right - left)};
}

// Single and double box-drawing characters of CP437.
struct BoxChars {
    // The two tables below are filled by position, so this order must stay: the corners top left,
    // top right, bottom left, bottom right, then the horizontal and the vertical line.
    unsigned char tl, tr, bl, br, h, v;
};
constexpr BoxChars kSingle{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
constexpr BoxChars kDouble{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

} // namespace

// The bars below ask for 0 at the top, 1 at the bottom, 2 at the left and 3 at the right.
unsigned char scrollArrow(int which); // control.cpp

// The new area is cut to the present one, so a painter handed on can only narrow where drawing
// lands. Both draw into the same buffer.
Painter Painter::clipped(Rect r) const { return Painter(buf_, intersect(clip_, r)); }

namespace {

// Every CP437 glyph takes one cell; the screen is drawn mostly of them.
const std::array<char32_t, 256> kCp437Glyphs = [] {
    std::array<char32_t, 256> g{};
    for (int b = 0; b < 256; ++b) {
        g[b] = cp437::toUnicode(static_cast<unsigned char>(b));
    }
    return g;
}();

} // namespace

void Painter::put(int row, int col, unsigned char ch, int fore, int back) {
    // The clip area may reach past the buffer, so both are asked; place() itself checks nothing.
    if (clip_.contains(row, col) && buf_.inside(row, col)) {
        place(row, col, kCp437Glyphs[ch], fore, back, false);
    }
}

// Must run before the cell is overwritten, as it reads the old rightHalf flag. With a wide
// character in columns 4 and 5, drawing at 5 blanks 4 and drawing at 4 blanks 5. The blanked half
// keeps its colours.
void Painter::unpair(Cell* cells, int col) {
    // Drawing over one half of a wide character leaves a blank in the other half.
    if (cells[col].rightHalf && col > 0) {
        cells[col - 1].ch = U' ';
        cells[col - 1].marks = {};
    } else if (!cells[col].rightHalf && col + 1 < buf_.cols() && cells[col + 1].rightHalf) {
        cells[col + 1].rightHalf = false;
        cells[col + 1].ch = U' ';
    }
}

// Writes one cell whole, so no mark or flag of the former character stays behind. The caller must
// have checked that the cell is inside the buffer.
inline void Painter::place(int row, int col, char32_t ch, int fore, int back, bool rightHalf) {
    Cell* cells = buf_.row(row);
    Cell& cell = cells[col];
    if (buf_.hasWide) {
        unpair(cells, col);
    }
    cell.ch = ch;
    cell.marks = {};
    cell.rightHalf = rightHalf;
    cell.fore = static_cast<uint8_t>(fore & 15);
    cell.back = static_cast<uint8_t>(back & 15);
    // The selection is a flag beside the sixteen colours and is kept apart from them. A negative
    // number has its high bits set and would pass for selected without the first test.
    cell.selected = back >= 0 && (back & color::Selected) != 0;
}

// A mark at the start of a row comes here with column -1 and is dropped, having no character to
// join.
void Painter::joinMark(int row, int col, char32_t mark) {
    // The mark goes to the cell it follows: the left half of a wide character.
    if (!buf_.inside(row, col) || !clip_.contains(row, col)) {
        return;
    }
    Cell* cells = buf_.row(row);
    if (cells[col].rightHalf && col > 0) {
        --col;
    }
    // Zero means a free slot. When all are taken, a further mark is dropped and the character
    // stays as it is.
    for (char32_t& m : cells[col].marks) {
        if (m == 0) {
            m = mark;
            return;
        }
    }
}

// Draws one character and returns the columns it takes: 0 for a mark, else 1 or 2. The width is
// returned for a clipped character too, so text that begins left of the clip area keeps its
// places.
int Painter::putChar(int row, int col, char32_t ch, int fore, int back) {
    char32_t c = unicode::shown(ch);
    int w = unicode::width(c);
    if (w == 0) {
        joinMark(row, col - 1, c);
        return 0;
    }
    if (w == 2 && (!clip_.contains(row, col + 1) || !buf_.inside(row, col + 1))) {
        // No room for the right half.
        c = U' ';
        w = 1;
    }
    if (!clip_.contains(row, col) || !buf_.inside(row, col)) {
        return w;
    }
    // The left half goes first. place() then clears an old right half in the next column, and the
    // second call clears one beyond it. The other way round, drawing the left half would wipe out
    // the new right half.
    place(row, col, c, fore, back, false);
    if (w == 2) {
        buf_.hasWide = true;
        place(row, col + 1, U' ', fore, back, true);
    }
    return w;
}

// CP437 text, one byte to a cell. A negative maxCols means the whole string, so a caller that
// works out a width must keep it from falling below zero if it wants nothing drawn.
void Painter::text(int row, int col, const std::string& s, int fore, int back, int maxCols) {
    int n = static_cast<int>(s.size());
    if (maxCols >= 0) {
        n = std::min(n, maxCols);
    }
    for (int i = 0; i < n; ++i) {
        put(row, col + i, static_cast<unsigned char>(s[i]), fore, back);
    }
}

// Draws from col on and returns the columns used, at most maxCols. A mark has width 0 and so still
// joins the last character when the width is used up.
int Painter::textUnicode(int row, int col, std::u32string_view s, int fore, int back, int maxCols) {
    if (maxCols < 0) {
        // No limit given: up to the clip area's right edge. A clip from column 2 with 40 columns
        // leaves 32 for text at column 10.
        maxCols = std::max(0, clip_.col + clip_.cols - col);
    }
    int used = 0;
    for (char32_t ch : s) {
        if (ch == U'\t') {
            // Tab stops count from the start of the text, not from the screen's edge, so a line
            // looks the same wherever it is drawn.
            const int blanks = std::min(unicode::tabWidth(used), maxCols - used);
            for (int i = 0; i < blanks; ++i) {
                putChar(row, col + used++, U' ', fore, back);
            }
            if (used >= maxCols) {
                break;
            }
            continue;
        }
        int w = unicode::width(unicode::shown(ch));
        if (used + w > maxCols) {
            // A wide character that would stick out leaves a blank: with maxCols 5 and 4 used, the
            // fifth column is blanked and the text ends there.
            if (used < maxCols) {
                putChar(row, col + used, U' ', fore, back);
                ++used;
            }
            break;
        }
        // Counts what putChar says it took, which is 1 where the clip area had no room for a right
        // half.
        used += putChar(row, col + used, ch, fore, back);
    }
    return used;
}

int Painter::textUtf8(int row, int col, std::string_view utf8, int fore, int back, int maxCols) {
    return textUnicode(row, col, message::fromUtf8(utf8), fore, back, maxCols);
}

void Painter::fill(Rect r, unsigned char ch, int fore, int back) {
    // Cut to the buffer as well as the clip area, since neither way of filling below checks a cell
    // again.
    Rect area = intersect(intersect(r, clip_), Rect{0, 0, buf_.rows(), buf_.cols()});
    if (!buf_.hasWide) {
        // No halves to mind: whole runs of cells at once.
        Cell cell;
        cell.ch = kCp437Glyphs[ch];
        cell.fore = static_cast<uint8_t>(fore & 15);
        cell.back = static_cast<uint8_t>(back & 15);
        cell.selected = back >= 0 && (back & color::Selected) != 0;
        for (int row = area.row; row < area.row + area.rows; ++row) {
            // One cell, then copies of what is written, doubling.
            Cell* cells = buf_.row(row) + area.col;
            const int n = area.cols;
            if (n <= 0) {
                break;
            }
            cells[0] = cell;
            // For ten cells the written part grows 1, 2, 4, 8, 10. A copy is never longer than
            // what is already written, so source and target do not overlap, as memcpy demands.
            // Cell must stay a type that can be copied as bytes.
            for (int done = 1; done < n;) {
                const int more = std::min(done, n - done);
                std::memcpy(cells + done, cells, static_cast<size_t>(more) * sizeof(Cell));
                done += more;
            }
        }
        return;
    }
    // With wide characters about, each cell goes through place(), which also blanks a half left
    // standing just outside the area.
    for (int row = area.row; row < area.row + area.rows; ++row) {
        for (int col = area.col; col < area.col + area.cols; ++col) {
            place(row, col, kCp437Glyphs[ch], fore, back, false);
        }
    }
}

void Painter::box(Rect r, int fore, int back, const std::string& caption, bool doubleLine) {
    if (r.rows < 2 || r.cols < 2) {
        return;
    }
    const BoxChars& b = doubleLine ? kDouble : kSingle;
    int bottom = r.row + r.rows - 1;
    int right = r.col + r.cols - 1;
    for (int c = r.col + 1; c < right; ++c) {
        put(r.row, c, b.h, fore, back);
        put(bottom, c, b.h, fore, back);
    }
    for (int row = r.row + 1; row < bottom; ++row) {
        put(row, r.col, b.v, fore, back);
        put(row, right, b.v, fore, back);
    }
    put(r.row, r.col, b.tl, fore, back);
    put(r.row, right, b.tr, fore, back);
    put(bottom, r.col, b.bl, fore, back);
    put(bottom, right, b.br, fore, back);
    // A corner and one border character stay on each side: in a box 20 wide the caption starts at
    // column 2 and is cut at 16.
    if (!caption.empty() && r.cols > 4) {
        std::string t = " " + captionText(caption) + " ";
        text(r.row, r.col + 2, t, fore, back, r.cols - 4);
    }
}

// The arrows take the first and last row and the track what lies between: of 10 rows, 8 are track,
// starting at row + 1. With 2 rows there are arrows alone and no thumb.
void Painter::vbar(int row, int col, int rows, int pos, int range, int fore, int back) {
    if (rows < 2) {
        return;
    }
    put(row, col, scrollArrow(0), fore, back);
    put(row + rows - 1, col, scrollArrow(1), fore, back);
    for (int r = row + 1; r < row + rows - 1; ++r) {
        put(r, col, 0xB0, fore, back);
    }
    int track = rows - 2;
    if (track > 0) {
        // The thumb is drawn over the finished track. thumbCell counts from the track's first
        // cell, hence the 1 added for the arrow.
        put(row + 1 + thumbCell(pos, track, range), col, 0xDB, fore, back);
    }
}

// The same bar laid along a row, with the arrows in the first and last column.
void Painter::hbar(int row, int col, int cols, int pos, int range, int fore, int back) {
    if (cols < 2) {
        return;
    }
    put(row, col, scrollArrow(2), fore, back);
    put(row, col + cols - 1, scrollArrow(3), fore, back);
    for (int c = col + 1; c < col + cols - 1; ++c) {
        put(row, c, 0xB0, fore, back);
    }
    int track = cols - 2;
    if (track > 0) {
        put(row, col + 1 + thumbCell(pos, track, range), 0xDB, fore, back);
    }
}

// A place outside the clip area is ignored and leaves an earlier cursor standing.
void Painter::cursor(int row, int col) {
    if (clip_.contains(row, col)) {
        buf_.cursorRow = row;
        buf_.cursorCol = col;
    }
}

// ---------------------------------------------------------------------------- drawing

namespace {

// The key line: each key in the colour of an access key, what it does in the window's
// own, on the window's border or the row its table names, cut at the right border.
void paintKeyLine(const Form& f, Painter& screen) {
    const KeyTable& table = f.keys();
    const Rect r = f.rect();
    // A negative row in the table stands for the bottom border; others count from the window's
    // top.
    const int row = table.row < 0 ? r.row + r.rows - 1 : r.row + table.row;
    const int right = r.col + r.cols - 1; // the right border stays
    int col = r.col + table.col;
    bool first = true;
    auto put = [&](const std::string& text, int fore) {
        // With col 70 and right 79, a text of 12 is cut to 9. The lower bound of 0 matters,
        // because text() takes a negative count as no limit.
        const int n = std::max(0, std::min(static_cast<int>(text.size()), right - col));
        screen.text(row, col, text, fore, f.backColor(), n);
        col += n;
    };
    for (const auto& k : table.keys) {
        if (!k.onLine || col >= right) {
            continue;
        }
        put(first ? " " : "  ", f.foreColor());
        put(k.keys, color::Red);
        put(" " + k.what, f.foreColor());
        first = false;
    }
    if (!first) {
        put(" ", f.foreColor());
    }
    // The note stands over the line's end, a border character left before the corner.
    if (!f.keyNote().empty()) {
        const std::string note = " " + f.keyNote() + " ";
        const int width = std::min(static_cast<int>(note.size()), r.cols - 4);
        // In an 80-column window at column 0, right is 79: a note 7 wide stands at 71 to 77,
        // leaving 78 for the border and 79 for the corner. A long note starts no further left than
        // the third column.
        screen.text(row, std::max(r.col + 2, right - 1 - width), note, f.foreColor(), f.backColor(),
                    width);
    }
}

// Paints from back to front, each step over the one before: shadow, background, border, title,
// printed lines, controls, key line and open drop-downs. The active window is told by its double
// border and highlighted title.
void paintForm(const Form& f, Painter& screen, bool active) {
    Rect r = f.rect();
    // A shadow on the right and below, as DOS windows had.
    screen.fill(Rect{r.row + 1, r.col + r.cols, r.rows - 1, 2}, ' ', color::DarkGrey, color::Black);
    screen.fill(Rect{r.row + r.rows, r.col + 2, 1, r.cols}, ' ', color::DarkGrey, color::Black);
    screen.fill(r, ' ', f.foreColor(), f.backColor());
    screen.box(r, f.foreColor(), f.backColor(), {}, active);
    if (!f.caption().empty()) {
        std::string t = " " + f.caption() + " ";
        int width = std::min(static_cast<int>(t.size()), r.cols - 2);
        // Centred: a title 10 wide in 80 columns starts at 35. At least one column is kept for the
        // corner.
        int col = r.col + std::max(1, (r.cols - width) / 2);
        screen.text(r.row, col, t, active ? color::White : f.foreColor(),
                    active ? color::Blue | color::Selected : f.backColor(), width);
    }
    Rect in = f.clientRect();
    Painter inside = screen.clipped(in);
    const auto& printed = f.printed();
    for (size_t i = 0; i < printed.size(); ++i) {
        inside.text(in.row + static_cast<int>(i), in.col, printed[i], f.foreColor(), f.backColor());
    }
    for (auto& c : f.controls()) {
        bool shown = c->visible();
        // A control shows only when every container around it is visible too.
        for (Control* p = c->container(); p && shown; p = p->container()) {
            shown = p->visible();
        }
        if (shown) {
            // A control in a container is cut to the container's area within the client area.
            Painter clip = inside.clipped(c->container() ? c->container()->screenRect() : in);
            c->paint(clip);
        }
    }
    paintKeyLine(f, screen);
    // A second pass, so that an open list lies over controls painted later and over the key line.
    // It gets the whole screen's painter, as the list may reach past the window.
    for (auto& c : f.controls()) {
        if (c->kind() == Kind::ComboBox) {
            const auto* combo = static_cast<const ComboBox*>(c.get());
            if (combo->droppedDown() && combo->visible()) {
                combo->paintDropDown(screen);
            }
        }
    }
}

} // namespace

// Rows come first as arguments, but the message names columns first, as in 80x25.
std::string tooSmallMessage(int rows, int cols) {
    return "tallpost: terminal too small, needs 80x25 (has " + std::to_string(cols) + "x" +
           std::to_string(rows) + ")";
}

void Toolkit::setScreenSize(int rows, int cols) {
    if (rows == screenRows_ && cols == screenCols_) {
        return;
    }
    screenRows_ = std::max(1, rows);
    screenCols_ = std::max(1, cols);
    note("screen " + std::to_string(screenCols_) + "x" + std::to_string(screenRows_));
    // Every loaded window at once, the shown ones and those that wait hidden.
    std::vector<Form*> forms = zorder_;
    for (auto& [name, e] : registry_) {
        if (e.instance && std::find(forms.begin(), forms.end(), e.instance.get()) == forms.end()) {
            forms.push_back(e.instance.get());
        }
    }
    for (Form* f : forms) {
        f->layOut(screenRows_, screenCols_);
    }
    changed();
}

bool Toolkit::coversScreen(const Form& f) const {
    const Rect r = f.rect();
    return r.row <= 0 && r.col <= 0 && r.row + r.rows >= screenRows_ &&
           r.col + r.cols >= screenCols_;
}

// Draws the whole screen state into the buffer, resizing it first if needed. A cursorRow of -1
// means that no cursor is shown.
void Toolkit::render(ScreenBuffer& buffer) const {
    if (buffer.rows() != screenRows_ || buffer.cols() != screenCols_) {
        buffer.resize(screenRows_, screenCols_);
    }
    buffer.cursorRow = -1;
    if (off_ || screenTooSmall() || zorder_.empty() || !coversScreen(*zorder_.back())) {
        buffer.clear(Cell{' ', color::LightGrey, color::Black});
    } else {
        // The window on top draws every cell.
        buffer.hasWide = false;
    }
    if (off_) {
        return;
    }
    Painter screen(buffer, Rect{0, 0, screenRows_, screenCols_});
    if (screenTooSmall()) {
        screen.textUtf8(0, 0, tooSmallMessage(screenRows_, screenCols_), color::LightGrey,
                        color::Black);
        return;
    }
    Form* active = activeForm();
    // A window that covers the whole screen hides every window below it: drawing starts
    // with the topmost such one.
    std::size_t first = 0;
    // If the second of three windows covers the screen, drawing starts at index 1 and the first is
    // never painted. If none does, it starts at 0.
    for (std::size_t i = zorder_.size(); i-- > 0;) {
        if (coversScreen(*zorder_[i])) {
            first = i;
            break;
        }
    }
    for (std::size_t i = first; i < zorder_.size(); ++i) {
        buffer.cursorRow = -1;
        paintForm(*zorder_[i], screen, zorder_[i] == active);
    }
    // Drops any place the controls set through Painter::cursor while painting; the caret below
    // alone decides.
    buffer.cursorRow = -1;
    // The terminal's cursor stands at the caret of a focused text field and nowhere
    // else: on a button or a list it would only be a stray blinking mark.
    Control* focused = active ? active->activeControl() : nullptr;
    if (focused && (focused->kind() == Kind::TextBox || focused->kind() == Kind::ComboBox)) {
        int row, col;
        // A caret scrolled or laid out beyond the client area is not shown, so the cursor never
        // stands on a border.
        if (focused->caret(row, col) && active->clientRect().contains(row, col)) {
            buffer.cursorRow = row;
            buffer.cursorCol = col;
        }
    }
}

std::string Toolkit::screenText() const {
    // A buffer of its own, so asking for the text leaves what the terminal was given untouched.
    ScreenBuffer b(screenRows_, screenCols_);
    render(b);
    return b.text();
}

} // namespace ui
