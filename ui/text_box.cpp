/*
 * Keeps an editable text as UTF-32 characters and lays it out, edits it, scrolls it and paints it.
 * The caret and the selection's anchor are character offsets into text_, while the scroll position
 * is a shown line and a screen column; positionOf() and offsetOf() convert between the two through
 * the line table that lines() builds on demand. Keys and the mouse change the offsets or the text,
 * bring the caret into view and request a redraw, and paint() later reads the same state. An edit
 * must go through textChanged(), or the CP437 copy, the line table and the widest-line figure keep
 * describing the old text.
 */
#include "ui/text_box.h"

#include "ui/form.h"
#include "ui/toolkit.h"
#include "ui/unicode.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace ui {

namespace {

// When hi is below lo, lo wins, since the outer max is applied last.
int clampInt(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// The test for 128 and up comes first, so isalnum() only sees values that fit an unsigned char.
// All characters beyond ASCII count as part of a word; the underscore does not.
bool isWordChar(char32_t c) { return c >= 128 || std::isalnum(static_cast<unsigned char>(c)); }

} // namespace

void TextBox::setText(std::string text) { setChars(message::fromCp437(text)); }

void TextBox::setTextUtf8(std::string_view text) { setChars(message::fromUtf8(text)); }

std::string TextBox::textUtf8() const { return message::toUtf8(text_); }

// The CP437 copy is made at the first call after an edit and kept. The reference points at that
// copy, so a later call after another edit rewrites the string behind it.
const std::string& TextBox::text() const {
    if (cp437Stale_) {
        cp437_ = message::toCp437(text_);
        cp437Stale_ = false;
    }
    return cp437_;
}

// Replaces everything, puts the caret and the view back at the start, and fires the change event
// even if the new text equals the old. Line breaks go before the length is cut, so they use up
// none of maxLength_; a maxLength_ of 0 means no limit.
void TextBox::setChars(std::u32string text) {
    text_ = std::move(text);
    if (!multiLine_) {
        // A single line keeps no line breaks.
        std::erase_if(text_, [](char32_t c) { return c == U'\r' || c == U'\n'; });
    }
    if (maxLength_ > 0 && static_cast<int>(text_.size()) > maxLength_) {
        text_.resize(maxLength_);
    }
    anchor_ = caret_ = 0;
    topLine_ = leftCol_ = 0;
    edited();
}

// Line breaks split lines only while multiLine_ is set, so the line table has to be rebuilt
// although no character changed.
void TextBox::setMultiLine(bool m) {
    multiLine_ = m;
    textChanged();
    changed();
}

void TextBox::setWordWrap(bool w) {
    if (w == wordWrap_) {
        return;
    }
    wordWrap_ = w;
    textChanged();
    leftCol_ = 0;
    ensureCaretVisible();
    changed();
}

void TextBox::setBorder(bool b) {
    border_ = b;
    changed();
}

void TextBox::setScrollBars(ScrollBars s) {
    scrollBars_ = s;
    changed();
}

int TextBox::selStart() const { return std::min(anchor_, caret_); }
int TextBox::selLength() const { return std::abs(caret_ - anchor_); }
std::string TextBox::selText() const {
    return message::toCp437(text_.substr(selStart(), selLength()));
}
std::string TextBox::selTextUtf8() const {
    return message::toUtf8(text_.substr(selStart(), selLength()));
}

void TextBox::setSelStart(int pos) {
    caret_ = anchor_ = clampInt(pos, 0, static_cast<int>(text_.size()));
    ensureCaretVisible();
    changed();
}

// The selection is laid out anew with the anchor at its start and the caret at its end, whichever
// way round they were. With 10 characters, a start of 4 and a length of 20, the caret stops at 10;
// a negative length leaves an empty selection at 4.
void TextBox::setSelLength(int len) {
    int start = selStart();
    anchor_ = start;
    caret_ = clampInt(start + len, start, static_cast<int>(text_.size()));
    ensureCaretVisible();
    changed();
}

void TextBox::setSelText(const std::string& text) { setSelChars(message::fromCp437(text)); }

void TextBox::setSelTextUtf8(std::string_view text) { setSelChars(message::fromUtf8(text)); }

// Checks neither readOnly_ nor maxLength_; insertText() does that for typed input.
// deleteSelection() must run first: it leaves the caret at the insertion point even when nothing
// is selected, and it marks the line table stale, so ensureCaretVisible() counts the lines with
// the new text in them.
void TextBox::setSelChars(const std::u32string& text) {
    deleteSelection();
    text_.insert(caret_, text);
    caret_ += static_cast<int>(text.size());
    anchor_ = caret_;
    ensureCaretVisible();
    edited();
}

void TextBox::textChanged() {
    cp437Stale_ = true;
    linesStale_ = true;
    widest_ = -1;
}

// There is at least one line, as the last wrapLine() call adds an empty span for empty text or
// after a final break: "ab\r\n" gives {0,2} and {4,0}. Callers index the result relying on that.
// The reference is to the cached table, which the next recount overwrites. inner() is used here,
// so inner() must not call lines().
const std::vector<TextBox::LineSpan>& TextBox::lines() const {
    // The wrap width follows the box's size and scroll bars.
    const int width = wordWrap_ && multiLine_ ? inner().cols : 0;
    if (!linesStale_ && width == linesWidth_) {
        return lines_;
    }
    std::vector<LineSpan>& out = lines_;
    out.clear();
    int start = 0;
    int n = static_cast<int>(text_.size());
    for (int i = 0; i < n; ++i) {
        char32_t c = text_[i];
        if (multiLine_ && (c == U'\r' || c == U'\n')) {
            wrapLine(start, i, width, out);
            // CR LF is one break; a CR or an LF alone is a break as well.
            if (c == U'\r' && i + 1 < n && text_[i + 1] == U'\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    wrapLine(start, n, width, out);
    linesStale_ = false;
    linesWidth_ = width;
    widest_ = -1;
    return out;
}

// One line of the text as the lines shown, `width` columns each (0: unbroken). A line
// breaks at the last blank that has text before it on the shown line and no more than
// the width in front of it; the blanks there are shown by no line. A word longer than
// the width breaks where the width ends.
void TextBox::wrapLine(int start, int end, int width, std::vector<LineSpan>& out) const {
    if (width <= 0) {
        out.push_back({start, end - start});
        return;
    }
    // Each round emits one shown line from pos. For "hello world foo" at width 8, the first round
    // stops at the "r" with the blank at 5, emits {0,5} and goes on at 6; the second emits {6,5},
    // the third {12,3}.
    int pos = start;
    for (;;) {
        int col = 0;
        int i = pos;
        int blank = -1;
        bool text = false;
        for (; i < end; ++i) {
            const char32_t c = text_[i];
            const int w = c >= 0x20 && c < 0x7F ? 1 : charWidth(c, col);
            // Noted before the width test, so a blank just past the width still serves as the
            // break: "abc def" at width 3 breaks after "abc". Blanks that lead the shown line are
            // no break, or the line would come out without text.
            if (c == U' ' && text) {
                blank = i;
            }
            if (col + w > width) {
                break;
            }
            text = text || c != U' ';
            col += w;
        }
        if (i >= end || std::all_of(text_.begin() + i, text_.begin() + end,
                                    [](char32_t c) { return c == U' '; })) {
            // Blanks past the width at the end of a line make no line of their own.
            out.push_back({pos, end - pos});
            return;
        }
        // At least one character is taken each round. A two-column character in a box one column
        // wide stops the scan at pos itself, and without pos + 1 the loop would never advance. If
        // it is the last character, the test on next below ends the loop.
        int cut = blank > pos ? blank : std::max(i, pos + 1);
        out.push_back({pos, cut - pos});
        int next = cut;
        if (blank > pos) {
            while (next < end && text_[next] == U' ') {
                ++next;
            }
        }
        if (next >= end) {
            return; // only blanks were left
        }
        pos = next;
    }
}

// A masked character takes one column because paint() draws the mask in a single cell. A tab's
// width depends on the column it starts in, so columns have to be added up from the start of the
// line.
int TextBox::charWidth(char32_t ch, int col) const {
    if (password_) {
        return 1;
    }
    return ch == U'\t' ? unicode::tabWidth(col) : unicode::width(unicode::shown(ch));
}

int TextBox::columnOf(const LineSpan& line, int offset) const {
    int col = 0;
    // An offset in the line break, or in blanks the wrapping dropped, counts as the end of the
    // line.
    int end = std::min(offset, line.start + line.length);
    for (int i = line.start; i < end; ++i) {
        col += charWidth(text_[i], col);
    }
    return col;
}

void TextBox::positionOf(int offset, int& line, int& col) const {
    const auto& ls = lines();
    // The last line that starts at or before the offset.
    auto after = std::upper_bound(ls.begin(), ls.end(), offset,
                                  [](int o, const LineSpan& l) { return o < l.start; });
    line = after == ls.begin() ? 0 : static_cast<int>(after - ls.begin()) - 1;
    col = columnOf(ls[line], offset);
}

// Lines out of range go to the first or last line, which lets the page keys and the mouse pass any
// line number. With a two-column character at columns 0 and 1, both columns give its offset.
int TextBox::offsetOf(int line, int col) const {
    const auto& ls = lines();
    line = clampInt(line, 0, static_cast<int>(ls.size()) - 1);
    // The character that covers the column; past the end, the end of the line.
    const LineSpan& l = ls[line];
    int at = 0;
    for (int i = l.start; i < l.start + l.length; ++i) {
        int w = charWidth(text_[i], at);
        if (col < at + w) {
            return i;
        }
        at += w;
    }
    return l.start + l.length;
}

int TextBox::widestLine() const {
    // Must come before the test of widest_, because a recount in lines() resets it to -1, the mark
    // for not yet measured.
    const auto& ls = lines();
    if (widest_ < 0) {
        widest_ = 0;
        for (auto& l : ls) {
            widest_ = std::max(widest_, columnOf(l, l.start + l.length));
        }
    }
    return widest_;
}

bool TextBox::hasVBar() const {
    return multiLine_ && (scrollBars_ == ScrollBars::Vertical || scrollBars_ == ScrollBars::Both);
}

bool TextBox::hasHBar() const {
    return multiLine_ && (scrollBars_ == ScrollBars::Horizontal || scrollBars_ == ScrollBars::Both);
}

// The text area: the box less its border and scroll bars, in the coordinates of screenRect(). A
// box under three rows high gets no border, and paint() makes the same test. The result is at
// least one row by one column, even if the bars leave nothing.
Rect TextBox::inner() const {
    Rect r = screenRect();
    if (border_ && r.rows >= 3) {
        r = Rect{r.row + 1, r.col + 1, r.rows - 2, r.cols - 2};
    }
    if (hasVBar()) {
        r.cols -= 1;
    }
    if (hasHBar()) {
        r.rows -= 1;
    }
    r.rows = std::max(r.rows, 1);
    r.cols = std::max(r.cols, 1);
    return r;
}

void TextBox::ensureCaretVisible() {
    int line, col;
    positionOf(caret_, line, col);
    Rect in = inner();
    if (line < topLine_) {
        topLine_ = line;
    } else if (line >= topLine_ + in.rows) {
        topLine_ = line - in.rows + 1;
    }
    if (wordWrap_ && multiLine_) {
        leftCol_ = 0; // wrapped lines fit the width
        return;
    }
    if (col < leftCol_) {
        leftCol_ = col;
    } else if (col >= leftCol_ + in.cols) {
        // The caret may stand one past the last character, so the view can scroll one column
        // beyond the text: with 20 columns, a caret at column 20 gives leftCol_ 1.
        leftCol_ = col - in.cols + 1;
    }
    // A wide character at the caret is shown whole.
    const auto& ls = lines();
    if (caret_ < ls[line].start + ls[line].length) {
        int w = charWidth(text_[caret_], col);
        // A two-column character at column 19 of a 20-column view starts inside it but ends
        // outside; leftCol_ becomes 19 + 2 - 20 = 1.
        if (w <= in.cols && col + w > leftCol_ + in.cols) {
            leftCol_ = col + w - in.cols;
        }
    }
}

// Moves the view alone; the caret keeps its offset and may be out of sight until the next move or
// edit brings it back.
void TextBox::scrollTo(int line, int col) {
    int count = static_cast<int>(lines().size());
    topLine_ = clampInt(line, 0, std::max(0, count - 1));
    leftCol_ = std::max(0, col);
    changed();
}

// An offset, unlike a line number, keeps its meaning when the text is wrapped at another width;
// scrollToOffset() finds the line again. topLine_ is clamped as it may exceed the line count after
// the text has shrunk.
int TextBox::topOffset() const {
    const auto& shown = lines();
    if (shown.empty()) {
        return 0;
    }
    return shown[static_cast<size_t>(clampInt(topLine_, 0, static_cast<int>(shown.size()) - 1))]
        .start;
}

void TextBox::scrollToOffset(int offset) {
    const auto& shown = lines();
    int top = 0;
    for (size_t i = 0; i < shown.size() && shown[i].start <= offset; ++i) {
        top = static_cast<int>(i);
    }
    scrollTo(top, leftCol_);
}

// Callers set the caret and the anchor first, and the caches are dropped before the event fires,
// so a handler that reads the text or the selection gets the new state.
void TextBox::edited() {
    textChanged();
    changed();
    fire(on.change);
}

void TextBox::moveCaret(int offset, bool extend) {
    caret_ = clampInt(offset, 0, static_cast<int>(text_.size()));
    if (!extend) {
        anchor_ = caret_;
    }
    ensureCaretVisible();
    changed();
}

// Fires no event; the callers finish with edited(). The start is read before the caret and the
// anchor are overwritten, and with nothing selected the text stays as it is.
void TextBox::deleteSelection() {
    int start = selStart();
    text_.erase(start, selLength());
    textChanged();
    caret_ = anchor_ = start;
}

void TextBox::insertText(const std::u32string& s) {
    if (readOnly_) {
        return;
    }
    int room = static_cast<int>(s.size());
    if (maxLength_ > 0) {
        // The selection is about to be replaced, so its length counts as free: with a limit of 10,
        // 9 characters and 3 of them selected, room is 10 - (9 - 3) = 4. Longer input is cut to
        // fit.
        room = std::min(room, maxLength_ - (static_cast<int>(text_.size()) - selLength()));
        // A line break goes in whole or not at all.
        if (room <= 0 || (s == U"\r\n" && room < 2)) {
            form().toolkit().bell();
            return;
        }
    }
    setSelChars(s.substr(0, room));
}

// Returns true when the box has used the key, even if nothing moved or the text is read-only, and
// false for a key it leaves to the caller, such as Up or Enter in a single-line box.
bool TextBox::handleKey(const KeyStroke& k) {
    bool extend = (k.shift & shift::Shift) != 0;
    bool ctrl = (k.shift & shift::Ctrl) != 0;
    int line, col;
    positionOf(caret_, line, col);
    // Read before any edit below, which counts the lines anew.
    const auto& ls = lines();
    // One row less than is shown, so a page step keeps one line of the previous view.
    int page = std::max(1, inner().rows - 1);
    switch (k.code) {
    case key::Left:
        if (ctrl) {
            int p = caret_;
            // Passes the gap first, then the word: in "foo  bar" the caret goes from 8 to 5, then
            // to 0. Ctrl+Right passes the word first, then the gap, and so also lands on the start
            // of a word.
            while (p > 0 && !isWordChar(text_[p - 1]))
                --p;
            while (p > 0 && isWordChar(text_[p - 1]))
                --p;
            moveCaret(p, extend);
        } else if (!extend && selLength() > 0) {
            moveCaret(selStart(), false);
        } else if (col > 0) {
            moveCaret(caret_ - 1, extend);
        } else if (line > 0) {
            // Over a CR LF this goes back two characters, so the caret does not stop between them.
            moveCaret(ls[line - 1].start + ls[line - 1].length, extend);
        }
        return true;
    case key::Right:
        if (ctrl) {
            int p = caret_;
            int n = static_cast<int>(text_.size());
            while (p < n && isWordChar(text_[p]))
                ++p;
            while (p < n && !isWordChar(text_[p]))
                ++p;
            moveCaret(p, extend);
        } else if (!extend && selLength() > 0) {
            moveCaret(selStart() + selLength(), false);
        } else if (caret_ < ls[line].start + ls[line].length) {
            moveCaret(caret_ + 1, extend);
        } else if (line + 1 < static_cast<int>(ls.size())) {
            moveCaret(ls[line + 1].start, extend);
        }
        return true;
    case key::Home: moveCaret(ctrl ? 0 : ls[line].start, extend); return true;
    case key::End:
        moveCaret(ctrl ? static_cast<int>(text_.size()) : ls[line].start + ls[line].length, extend);
        return true;
    case key::Up:
        if (!multiLine_) {
            return false;
        }
        if (line > 0) {
            moveCaret(offsetOf(line - 1, col), extend);
        }
        return true;
    case key::Down:
        if (!multiLine_) {
            return false;
        }
        if (line + 1 < static_cast<int>(ls.size())) {
            moveCaret(offsetOf(line + 1, col), extend);
        }
        return true;
    case key::PageUp:
        if (!multiLine_) {
            return false;
        }
        topLine_ = std::max(0, topLine_ - page);
        moveCaret(offsetOf(line - page, col), extend);
        return true;
    case key::PageDown:
        if (!multiLine_) {
            return false;
        }
        topLine_ =
            std::min(std::max(0, static_cast<int>(ls.size()) - inner().rows), topLine_ + page);
        moveCaret(offsetOf(line + page, col), extend);
        return true;
    case key::Backspace:
        if (readOnly_) {
            return true;
        }
        // With nothing selected, the character before the caret is selected, a CR LF as one, and
        // then deleted like any selection. At the start of the text nothing gets selected, so no
        // change event fires. Delete does the same forwards.
        if (selLength() == 0 && caret_ > 0) {
            int from = caret_ - 1;
            if (from > 0 && text_[from] == U'\n' && text_[from - 1] == U'\r') {
                --from;
            }
            anchor_ = from;
        }
        if (selLength() > 0) {
            deleteSelection();
            ensureCaretVisible();
            edited();
        }
        return true;
    case key::Delete:
        if (readOnly_) {
            return true;
        }
        if (selLength() == 0 && caret_ < static_cast<int>(text_.size())) {
            int to = caret_ + 1;
            if (text_[caret_] == U'\r' && to < static_cast<int>(text_.size()) &&
                text_[to] == U'\n') {
                ++to;
            }
            anchor_ = to;
        }
        if (selLength() > 0) {
            deleteSelection();
            ensureCaretVisible();
            edited();
        }
        return true;
    case key::Enter:
        if (multiLine_ && k.shift == shift::None) {
            insertText(U"\r\n");
            return true;
        }
        return false;
    default: break;
    }
    // The Unicode value is preferred; without one the key's byte is read as CP437. Keys with Alt
    // or Ctrl are not text, which is what lets Ctrl+A reach the test below.
    if ((k.unicode >= 32 || k.ch >= 32) && !(k.shift & (shift::Alt | shift::Ctrl))) {
        char32_t typed =
            k.unicode ? k.unicode : message::fromCp437(std::string(1, static_cast<char>(k.ch)))[0];
        insertText(std::u32string(1, typed));
        return true;
    }
    if (ctrl && (k.code == 'A')) {
        anchor_ = 0;
        moveCaret(static_cast<int>(text_.size()), true);
        return true;
    }
    return false;
}

// The order of the tests matters: the wheel, then a thumb drag under way, then the bars, and only
// what is left reaches the text. row and col are in the coordinates of screenRect().
void TextBox::handleMouse(const MouseInput& m, int row, int col) {
    Rect in = inner();
    Rect outer = screenRect();
    int count = static_cast<int>(lines().size());
    if (m.action == MouseAction::WheelUp || m.action == MouseAction::WheelDown) {
        int step = m.action == MouseAction::WheelUp ? -3 : 3;
        topLine_ = clampInt(topLine_ + step, 0, std::max(0, count - in.rows));
        changed();
        return;
    }
    const int maxTop = std::max(0, count - in.rows);
    const int maxLeft = std::max(0, widestLine() - in.cols);
    if (thumbDrag_ != ThumbDrag::None &&
        (m.action == MouseAction::Drag || m.action == MouseAction::Release)) {
        // The thumb follows the mouse along its track, and the text with it.
        if (m.action == MouseAction::Release) {
            thumbDrag_ = ThumbDrag::None;
        } else if (thumbDrag_ == ThumbDrag::Vertical) {
            // The track starts one cell after the arrow and is two cells shorter than the bar.
            // With in.row 5 and 12 rows, mouse row 8 is cell 2 of a track of 10.
            topLine_ = thumbPosition(row - in.row - 1, in.rows - 2, maxTop);
        } else {
            leftCol_ = thumbPosition(col - in.col - 1, in.cols - 2, maxLeft);
        }
        changed();
        return;
    }
    // A drag whose release never arrived ends here with the next press.
    thumbDrag_ = ThumbDrag::None;
    // On the bars the second press of a quick pair is a press as the first was.
    const bool down = m.action == MouseAction::Press || m.action == MouseAction::DoubleClick;
    if (down && hasVBar() && col == in.col + in.cols && row >= in.row && row < in.row + in.rows) {
        // The vertical bar: arrows scroll a line, the track a page.
        if (in.rows > 3 && row == in.row + 1 + thumbCell(topLine_, in.rows - 2, maxTop)) {
            thumbDrag_ = ThumbDrag::Vertical;
        } else if (row == in.row) {
            topLine_ = std::max(0, topLine_ - 1);
        } else if (row == in.row + in.rows - 1) {
            topLine_ = std::min(maxTop, topLine_ + 1);
        } else {
            const int thumb = in.row + 1 + thumbCell(topLine_, in.rows - 2, maxTop);
            topLine_ = row < thumb ? std::max(0, topLine_ - in.rows)
                                   : std::min(maxTop, topLine_ + in.rows);
        }
        changed();
        return;
    }
    if (down && hasHBar() && row == in.row + in.rows && col >= in.col && col < in.col + in.cols) {
        // The horizontal bar: arrows scroll a column, the track the box's width, as far
        // as the widest line reaches.
        const int thumb = in.col + 1 + thumbCell(leftCol_, in.cols - 2, maxLeft);
        if (col == in.col) {
            leftCol_ = std::max(0, leftCol_ - 1);
        } else if (col == in.col + in.cols - 1) {
            // leftCol_ may already be past maxLeft, as ensureCaretVisible() makes room for a caret
            // after the widest line. The outer max keeps the right arrow from then moving the view
            // back to the left.
            leftCol_ = std::max(leftCol_, std::min(maxLeft, leftCol_ + 1));
        } else if (col == thumb && in.cols > 3) {
            thumbDrag_ = ThumbDrag::Horizontal;
        } else if (col < thumb) {
            leftCol_ = std::max(0, leftCol_ - in.cols);
        } else {
            leftCol_ = std::max(leftCol_, std::min(maxLeft, leftCol_ + in.cols));
        }
        changed();
        return;
    }
    (void)outer;
    // The row is held inside the text area before topLine_ is added, so a mouse outside it picks
    // the first or last row shown.
    int r = clampInt(row - in.row, 0, in.rows - 1) + topLine_;
    int c = std::max(0, col - in.col) + leftCol_;
    int offset = offsetOf(r, c);
    switch (m.action) {
    case MouseAction::Press:
        dragging_ = true;
        moveCaret(offset, (m.shift & shift::Shift) != 0);
        break;
    case MouseAction::Drag:
        // Only a press in the text sets dragging_, so a drag that began elsewhere selects nothing.
        if (dragging_) {
            // Dragging past the edge scrolls.
            if (row < in.row && topLine_ > 0) {
                --topLine_;
            } else if (row >= in.row + in.rows && topLine_ + in.rows < count) {
                ++topLine_;
            }
            // Worked out again because topLine_ may just have changed; each drag event scrolls by
            // one line at most.
            r = clampInt(row - in.row, 0, in.rows - 1) + topLine_;
            moveCaret(offsetOf(r, c), true);
        }
        break;
    case MouseAction::Release: dragging_ = false; break;
    case MouseAction::DoubleClick: {
        // Selects the word under the mouse.
        int s = offset, e = offset;
        int n = static_cast<int>(text_.size());
        // The search runs over the text, not the shown lines, so a word broken by wrapping is
        // selected whole. A double click on the blank right after a word selects that word;
        // between two blanks the selection is empty.
        while (s > 0 && isWordChar(text_[s - 1]))
            --s;
        while (e < n && isWordChar(text_[e]))
            ++e;
        anchor_ = s;
        moveCaret(e, true);
        break;
    }
    default: break;
    }
}

// Returns false, with row and col untouched, when the caret is scrolled out of view; paint() then
// places no cursor.
bool TextBox::caret(int& row, int& col) const {
    int line, c;
    positionOf(caret_, line, c);
    Rect in = inner();
    if (line < topLine_ || line >= topLine_ + in.rows || c < leftCol_ || c >= leftCol_ + in.cols) {
        return false;
    }
    row = in.row + line - topLine_;
    col = in.col + c - leftCol_;
    return true;
}

void TextBox::paint(Painter& p) const {
    Rect r = screenRect();
    int fg = fore(color::Black);
    int bg = back(color::White);
    if (!enabled()) {
        fg = color::DarkGrey;
    }
    if (border_ && r.rows >= 3) {
        p.box(r, form().foreColor(), form().backColor());
    }
    Rect in = inner();
    p.fill(in, ' ', fg, bg);
    const auto& ls = lines();
    int selFrom = selStart(), selTo = selStart() + selLength();
    bool showSel = selLength() > 0;
    // A wide character cut by either edge of the text area shows as a blank.
    Painter area = p.clipped(in);
    for (int row = 0; row < in.rows; ++row) {
        int line = topLine_ + row;
        if (line >= static_cast<int>(ls.size())) {
            break;
        }
        int x = 0; // the screen column of the character, counted from the line's start
        for (int offset = ls[line].start; offset < ls[line].start + ls[line].length; ++offset) {
            const char32_t ch = text_[offset];
            int w = charWidth(ch, x);
            int c = x - leftCol_;
            x += w;
            // Wholly left of the view. x has already been advanced, since the tabs after it depend
            // on the full column.
            if (c + w <= 0) {
                continue;
            }
            if (c >= in.cols) {
                break;
            }
            bool sel = showSel && offset >= selFrom && offset < selTo;
            int cf = sel ? bg : fg, cb = sel ? fg | color::Selected : bg;
            if (password_) {
                area.put(in.row + row, in.col + c, static_cast<unsigned char>(password_), cf, cb);
            } else if (ch == U'\t') {
                // Only the cells in view are drawn: a tab 8 columns wide at the line's start, with
                // leftCol_ 3, has c = -3 and fills cells 0 to 4.
                for (int k = std::max(c, 0); k < c + w && k < in.cols; ++k) {
                    area.putChar(in.row + row, in.col + k, U' ', cf, cb);
                }
            } else if (c < 0) {
                area.put(in.row + row, in.col, ' ', cf, cb);
            } else {
                area.putChar(in.row + row, in.col + c, ch, cf, cb);
            }
        }
    }
    if (hasVBar()) {
        int count = static_cast<int>(ls.size());
        // The position and maximum must match those handleMouse() gives to thumbCell(), or a press
        // would miss the thumb drawn here.
        p.vbar(in.row, in.col + in.cols, in.rows, topLine_, std::max(0, count - in.rows), fg, bg);
    }
    if (hasHBar()) {
        p.hbar(in.row + in.rows, in.col, in.cols, leftCol_, std::max(0, widestLine() - in.cols), fg,
               bg);
    }
    int crow, ccol;
    if (hasFocus() && caret(crow, ccol)) {
        p.cursor(crow, ccol);
    }
}

} // namespace ui
