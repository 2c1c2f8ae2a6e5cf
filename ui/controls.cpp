/*
 * Implements the text-mode controls: how they paint themselves into character cells and answer
 * keys and mouse, while the form and toolkit supply focus, default colours and redraws. Most
 * setters store a value and call changed(), and paint() reads the stored state. Event procedures
 * run through Control::fire(), after the state they may ask about has been updated. ComboBox is
 * built from an inner TextBox and ListBox whose sizes syncParts() must refresh before they scroll.
 * Option buttons form a group by searching the form for others in the same container.
 */
#include "ui/controls.h"

#include "ui/form.h"
#include "ui/toolkit.h"

#include <algorithm>
#include <cctype>

namespace ui {

namespace {

// CP437 line drawing.
constexpr unsigned char kArrowUp = 0x18, kArrowDown = 0x19, kArrowLeft = 0x1B, kArrowRight = 0x1A;
constexpr unsigned char kShade = 0xB0, kBlock = 0xDB, kDownTriangle = 0x1F;

// If hi is below lo, lo wins: clampInt(5, 0, -1) gives 0.
int clampInt(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// Bytes from 128 up count as letters, so an accented CP437 letter does not split a word. The
// argument is unsigned because isalnum() is undefined for negative values other than EOF.
bool isWordByte(unsigned char c) { return std::isalnum(c) || c >= 128; }

} // namespace

const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::Label: return "label";
    case Kind::Button: return "command button";
    case Kind::TextBox: return "text box";
    case Kind::ListBox: return "list box";
    case Kind::ComboBox: return "combo box";
    case Kind::Frame: return "frame";
    case Kind::Option: return "option button";
    case Kind::Gauge: return "gauge";
    case Kind::FileList: return "file list box";
    }
    // A value outside the enumeration gets this general word.
    return "control";
}

std::string captionText(const std::string& caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        // The character after "&" is copied without being looked at, which turns "Save && &Exit"
        // into "Save & Exit". An "&" with nothing after it is ordinary text.
        if (caption[i] == '&' && i + 1 < caption.size()) {
            ++i;
        }
        out += caption[i];
    }
    return out;
}

// Gives a position in the result of captionText(), so the two must skip "&" by the same rule. For
// "A&&B&C" the count passes A, & and B and returns 3, where C stands in "A&BC".
int captionAccessPos(const std::string& caption) {
    int shown = 0;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) {
            if (caption[i + 1] != '&') {
                return shown;
            }
            ++i;
        }
        ++shown;
    }
    return -1;
}

char captionAccessKey(const std::string& caption) {
    int pos = captionAccessPos(caption);
    if (pos < 0) {
        return 0;
    }
    // The cast to unsigned char comes before toupper(), which may not be given a negative char.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(captionText(caption)[pos])));
}

// ---------------------------------------------------------------------------- Control

Control::Control(Form& form, Kind kind, std::string name, int index)
    : form_(form), kind_(kind), name_(std::move(name)), index_(index) {}

void Control::setRect(Rect r) {
    rect_ = r;
    changed();
}

// Works outward by recursion, so moving a frame moves its controls without touching their own
// rects. With the window's inside at 1,1 and a frame at 5,10, the frame stands at 6,11 and a
// control at 0,0 in it at 7,12.
Rect Control::screenRect() const {
    Rect origin = form_.clientRect();
    if (container_) {
        // A frame's controls are placed from the inside of its border.
        origin = container_->screenRect();
        origin.row += 1;
        origin.col += 1;
    }
    return Rect{origin.row + rect_.row, origin.col + rect_.col, rect_.rows, rect_.cols};
}

void Control::setVisible(bool v) {
    if (visible_ == v) {
        return;
    }
    visible_ = v;
    // The flag is cleared before the focus moves on, so this control already fails live() while
    // the form looks for the next one.
    if (!v && hasFocus()) {
        form_.focusNext(false);
    }
    changed();
}

void Control::setEnabled(bool e) {
    // Setting the same state again does nothing, so it neither moves the focus nor marks the form.
    if (enabled_ == e) {
        return;
    }
    enabled_ = e;
    if (!e && hasFocus()) {
        form_.focusNext(false);
    }
    changed();
}

bool Control::live() const {
    // The container's state is asked for each time and not copied down, so showing or enabling a
    // frame brings its controls back with their own flags intact.
    return visible_ && enabled_ && (!container_ || container_->live());
}

void Control::setForeColor(int c) {
    fore_ = c;
    changed();
}

void Control::setBackColor(int c) {
    back_ = c;
    changed();
}

bool Control::hasFocus() const { return form_.activeControl() == this; }

void Control::setFocus() { form_.focus(this); }

void Control::refresh() {
    changed();
    form_.toolkit().redrawNow();
}

void Control::changed() { form_.markChanged(); }

void Control::fire(const std::function<void(int)>& handler) {
    if (handler) {
        // The scope object lives until the handler returns or throws, so the toolkit is told of
        // the event's end either way.
        EventScope scope(form_.toolkit(), form_);
        handler(index_);
    }
}

// ---------------------------------------------------------------------------- Label

void Label::setCaption(std::string text) {
    caption_ = std::move(text);
    changed();
}

void Label::setAlign(Align a) {
    align_ = a;
    changed();
}

void Label::paint(Painter& p) const {
    Rect r = screenRect();
    int fg = fore(form().foreColor());
    int bg = back(form().backColor());
    if (!enabled()) {
        fg = color::DarkGrey;
    }
    p.fill(r, ' ', fg, bg);
    // A label of several rows breaks its caption at carriage returns.
    int row = 0;
    size_t start = 0;
    // start may equal the size: a caption that ends in a break has one more, empty, line. Going
    // beyond the size would make substr() throw.
    while (row < r.rows && start <= caption_.size()) {
        size_t end = caption_.find_first_of("\r\n", start);
        std::string line = caption_.substr(start, end == std::string::npos ? end : end - start);
        int len = static_cast<int>(line.size());
        int col = 0;
        // A 5-letter line in 20 columns starts at column 7 when centred and 15 when right-aligned.
        // A line that is too wide starts at 0 and is cut at the right.
        if (align_ == Align::Center) {
            col = std::max(0, (r.cols - len) / 2);
        } else if (align_ == Align::Right) {
            col = std::max(0, r.cols - len);
        }
        p.text(r.row + row, r.col + col, line, fg, bg, r.cols - col);
        if (end == std::string::npos) {
            break;
        }
        // "\r\n" is one break and is stepped over whole; a lone "\r" or "\n" is also one break.
        start = end + ((caption_[end] == '\r' && end + 1 < caption_.size() && caption_[end + 1] == '\n') ? 2 : 1);
        ++row;
    }
}

// ---------------------------------------------------------------------------- Button

void Button::setCaption(std::string text) {
    caption_ = std::move(text);
    changed();
}

void Button::setCancel(bool c) {
    // With c false the other buttons are left alone, so a window can be without a cancel button.
    if (c) {
        // A window has one cancel button: this one takes the part over.
        for (auto& other : form().controls()) {
            if (other.get() != this && other->kind() == Kind::Button) {
                static_cast<Button*>(other.get())->cancel_ = false;
            }
        }
    }
    cancel_ = c;
    changed();
}

void Button::press() {
    if (!live()) {
        return;
    }
    fire(on.click);
}

char Button::accessKey() const { return captionAccessKey(caption_); }

bool Button::handleKey(const KeyStroke& k) {
    // Requires no shift state at all, so Shift+Enter or Alt+Space is returned as unused.
    if (k.shift == shift::None && (k.code == key::Enter || k.code == key::Space)) {
        press();
        return true;
    }
    return false;
}

void Button::handleMouse(const MouseInput& m, int row, int col) {
    // A button is pressed when the mouse is let go over it, as on DOS.
    Rect r = screenRect();
    if (m.action == MouseAction::Press) {
        pressedLook_ = true;
        changed();
    } else if (m.action == MouseAction::Release) {
        // The press only changes the look. Moving off before letting go therefore cancels the
        // click, though the look is reset in both cases.
        bool over = r.contains(row, col);
        pressedLook_ = false;
        changed();
        if (over) {
            press();
        }
    }
}

void Button::paint(Painter& p) const {
    Rect r = screenRect();
    int bg = back(form().backColor());
    int fg = fore(color::Black);
    bool focus = hasFocus();
    int capFg = focus ? color::White : fg;
    int capBg = focus ? color::Blue : bg;
    // Later rules win: the pressed background replaces the focus one, and the grey of a disabled
    // button replaces the caption colour whatever the focus.
    if (pressedLook_) {
        capBg = color::Cyan;
    }
    if (!enabled()) {
        capFg = color::DarkGrey;
    }
    std::string text = captionText(caption_);
    int keyPos = captionAccessPos(caption_);
    int captionRow = r.row + r.rows / 2;
    int inner = r.cols;
    int left = r.col;
    // A box needs a row above and one below the caption. The caption area then loses a column on
    // either side to the border.
    if (r.rows >= 3) {
        p.box(r, enabled() ? fg : color::DarkGrey, bg);
        inner = r.cols - 2;
        left = r.col + 1;
    } else {
        p.fill(r, ' ', fg, bg);
    }
    int len = static_cast<int>(text.size());
    int start = left + std::max(0, (inner - len) / 2);
    if (r.rows < 3) {
        // One-row buttons show their caption between angle brackets.
        p.text(captionRow, left, "<", fg, bg, 1);
        p.text(captionRow, left + inner - 1, ">", fg, bg, 1);
    }
    // The caption colours cover the whole row between the edges, not just the letters, so the
    // focus shows even with an empty caption. In a one-row button 12 wide this is 10 columns
    // between the brackets.
    p.fill(Rect{captionRow, left + (r.rows < 3 ? 1 : 0), 1, inner - (r.rows < 3 ? 2 : 0)}, ' ',
           capFg, capBg);
    p.text(captionRow, start, text, capFg, capBg, inner);
    // Drawn over the caption to colour one letter. A disabled button leaves it grey, as its access
    // key does nothing.
    if (keyPos >= 0 && enabled()) {
        p.put(captionRow, start + keyPos, static_cast<unsigned char>(text[keyPos]),
              focus ? color::Yellow : color::Red, capBg);
    }
    if (focus) {
        p.cursor(captionRow, start + std::max(0, keyPos));
    }
}

// ---------------------------------------------------------------------------- TextBox

void TextBox::setText(std::string text) {
    text_ = std::move(text);
    if (!multiLine_) {
        // A single line keeps no line breaks.
        text_.erase(std::remove_if(text_.begin(), text_.end(),
                                   [](char c) { return c == '\r' || c == '\n'; }),
                    text_.end());
    }
    // The limit is applied after line breaks are taken out, so they do not use up room. A
    // maxLength_ of 0 means no limit.
    if (maxLength_ > 0 && static_cast<int>(text_.size()) > maxLength_) {
        text_.resize(maxLength_);
    }
    // The old offsets may lie past the end of the new text, so they are reset before edited() runs
    // the change procedure, which may ask for the selection.
    anchor_ = caret_ = 0;
    topLine_ = leftCol_ = 0;
    edited();
}

void TextBox::setMultiLine(bool m) {
    multiLine_ = m;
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

// anchor_ is the end that stays and caret_ the end that moves, both as byte offsets into text_, in
// either order. Anchor 8 and caret 3 give start 3 and length 5.
int TextBox::selStart() const { return std::min(anchor_, caret_); }
int TextBox::selLength() const { return std::abs(caret_ - anchor_); }
std::string TextBox::selText() const { return text_.substr(selStart(), selLength()); }

void TextBox::setSelStart(int pos) {
    // This drops the selection, so to select a range the start has to be set before the length.
    caret_ = anchor_ = clampInt(pos, 0, static_cast<int>(text_.size()));
    ensureCaretVisible();
    changed();
}

void TextBox::setSelLength(int len) {
    int start = selStart();
    anchor_ = start;
    // The caret ends up behind the selection. A negative length selects nothing, and one that is
    // too long stops at the end of the text.
    caret_ = clampInt(start + len, start, static_cast<int>(text_.size()));
    ensureCaretVisible();
    changed();
}

// Replaces the selection, or inserts at the caret if there is none. It looks at neither readOnly_
// nor maxLength_: insertText() checks those for typed input before it comes here.
void TextBox::setSelText(const std::string& text) {
    deleteSelection();
    text_.insert(caret_, text);
    caret_ += static_cast<int>(text.size());
    anchor_ = caret_;
    ensureCaretVisible();
    edited();
}

// Splits the text anew on each call into spans that leave out the breaks: "ab\r\ncd" gives {0,2}
// and {4,2}. A single-line box is one span. Callers must fetch the spans again after an edit.
std::vector<TextBox::LineSpan> TextBox::lines() const {
    std::vector<LineSpan> out;
    int start = 0;
    int n = static_cast<int>(text_.size());
    for (int i = 0; i < n; ++i) {
        char c = text_[i];
        if (multiLine_ && (c == '\r' || c == '\n')) {
            out.push_back({start, i - start});
            if (c == '\r' && i + 1 < n && text_[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    // Added without a condition, so there is at least one span even for empty text, and a text
    // ending in a break has an empty last line for the caret.
    out.push_back({start, n - start});
    return out;
}

void TextBox::positionOf(int offset, int& line, int& col) const {
    auto ls = lines();
    line = 0;
    for (size_t i = 0; i < ls.size(); ++i) {
        // The last line that starts at or before the offset is the one.
        if (offset >= ls[i].start) {
            line = static_cast<int>(i);
        }
    }
    col = std::min(offset - ls[line].start, ls[line].length);
}

int TextBox::offsetOf(int line, int col) const {
    auto ls = lines();
    line = clampInt(line, 0, static_cast<int>(ls.size()) - 1);
    return ls[line].start + clampInt(col, 0, ls[line].length);
}

bool TextBox::hasVBar() const {
    // A single-line box has no bar, whatever was set.
    return multiLine_ && (scrollBars_ == ScrollBars::Vertical || scrollBars_ == ScrollBars::Both);
}

bool TextBox::hasHBar() const {
    return multiLine_ && (scrollBars_ == ScrollBars::Horizontal || scrollBars_ == ScrollBars::Both);
}

// The cells that show text, without border and bars; a bar stands just outside this area. A 10 by
// 40 box with a border and a vertical bar leaves 8 by 37.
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
    // At least one cell is kept, so that the scrolling sums work in a box too small for its parts.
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
    if (col < leftCol_) {
        leftCol_ = col;
    } else if (col >= leftCol_ + in.cols) {
        leftCol_ = col - in.cols + 1;
    }
}

// Leaves the caret where it is, so it may go out of sight; the last line may be scrolled right up
// to the top.
void TextBox::scrollTo(int line, int col) {
    int count = static_cast<int>(lines().size());
    topLine_ = clampInt(line, 0, std::max(0, count - 1));
    leftCol_ = std::max(0, col);
    changed();
}

// Used by program changes as well as typing, so setting the text or the selected text also runs
// the change procedure. The text and offsets must be final before the call.
void TextBox::edited() {
    changed();
    fire(on.change);
}

void TextBox::moveCaret(int offset, bool extend) {
    caret_ = clampInt(offset, 0, static_cast<int>(text_.size()));
    // Without extend the anchor follows and the selection is gone; with it the anchor stays and
    // the selection grows or shrinks.
    if (!extend) {
        anchor_ = caret_;
    }
    ensureCaretVisible();
    changed();
}

// Does not report the change: callers go on to edit or scroll and call edited() once at the end.
// With no selection it does nothing.
void TextBox::deleteSelection() {
    int start = selStart();
    text_.erase(start, selLength());
    caret_ = anchor_ = start;
}

void TextBox::insertText(const std::string& s) {
    if (readOnly_) {
        return;
    }
    int room = static_cast<int>(s.size());
    if (maxLength_ > 0) {
        // The selection is about to be replaced, so its length is free again: with a limit of 10,
        // 9 characters and 3 of them selected, 4 more fit.
        room = std::min(room, maxLength_ - (static_cast<int>(text_.size()) - selLength()));
        // A line break goes in whole or not at all.
        if (room <= 0 || (s == "\r\n" && room < 2)) {
            form().toolkit().bell();
            return;
        }
    }
    setSelText(s.substr(0, room));
}

bool TextBox::handleKey(const KeyStroke& k) {
    bool extend = (k.shift & shift::Shift) != 0;
    bool ctrl = (k.shift & shift::Ctrl) != 0;
    int line, col;
    positionOf(caret_, line, col);
    auto ls = lines();
    // A page is one row less than is shown, so a line of the old page stays in view.
    int page = std::max(1, inner().rows - 1);
    switch (k.code) {
    case key::Left:
        if (ctrl) {
            // Goes back over blanks, then over the word: in "foo bar" from 7 to 4, then to 0.
            int p = caret_;
            while (p > 0 && !isWordByte(text_[p - 1])) --p;
            while (p > 0 && isWordByte(text_[p - 1])) --p;
            moveCaret(p, extend);
        } else if (!extend && selLength() > 0) {
            // A plain arrow with a selection only drops it, leaving the caret at its near end.
            moveCaret(selStart(), false);
        } else if (col > 0) {
            moveCaret(caret_ - 1, extend);
        } else if (line > 0) {
            // Goes to the end of the line above, so the caret does not stop inside a "\r\n".
            moveCaret(ls[line - 1].start + ls[line - 1].length, extend);
        }
        return true;
    case key::Right:
        if (ctrl) {
            // Goes over the rest of the word and then the gap, to land on the next word's start:
            // in "foo bar" from 0 to 4.
            int p = caret_;
            int n = static_cast<int>(text_.size());
            while (p < n && isWordByte(text_[p])) ++p;
            while (p < n && !isWordByte(text_[p])) ++p;
            moveCaret(p, extend);
        } else if (!extend && selLength() > 0) {
            moveCaret(selStart() + selLength(), false);
        } else if (col < ls[line].length) {
            moveCaret(caret_ + 1, extend);
        } else if (line + 1 < static_cast<int>(ls.size())) {
            moveCaret(ls[line + 1].start, extend);
        }
        return true;
    case key::Home:
        moveCaret(ctrl ? 0 : ls[line].start, extend);
        return true;
    case key::End:
        moveCaret(ctrl ? static_cast<int>(text_.size()) : ls[line].start + ls[line].length, extend);
        return true;
    case key::Up:
        if (!multiLine_) {
            // False tells the caller that the key was not used, so a single-line box leaves it to
            // others; ComboBox, for one, takes the arrows before asking its field.
            return false;
        }
        if (line > 0) {
            // The column is that of the present line and is not remembered: going from column 8
            // through a 3-letter line carries on at column 3.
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
        // The view moves by the same page as the caret, which so keeps its row where possible;
        // moveCaret() then corrects the view if needed. A negative line becomes 0 in offsetOf().
        topLine_ = std::max(0, topLine_ - page);
        moveCaret(offsetOf(line - page, col), extend);
        return true;
    case key::PageDown:
        if (!multiLine_) {
            return false;
        }
        // Stops with the last line on the bottom row, or at 0 when the text is shorter than the
        // box.
        topLine_ = std::min(std::max(0, static_cast<int>(ls.size()) - inner().rows),
                            topLine_ + page);
        moveCaret(offsetOf(line + page, col), extend);
        return true;
    case key::Backspace:
        if (readOnly_) {
            // Taken as used though nothing is deleted, so the key goes no further.
            return true;
        }
        // Without a selection the character before the caret is selected, and both cases share the
        // deletion below. At the start of the text nothing is selected and no change is reported.
        if (selLength() == 0 && caret_ > 0) {
            int from = caret_ - 1;
            // A "\r\n" goes as a pair, so half a break is not left behind.
            if (from > 0 && text_[from] == '\n' && text_[from - 1] == '\r') {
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
        // Works like Backspace, with the anchor set behind the caret instead, again taking "\r\n"
        // as one.
        if (selLength() == 0 && caret_ < static_cast<int>(text_.size())) {
            int to = caret_ + 1;
            if (text_[caret_] == '\r' && to < static_cast<int>(text_.size()) && text_[to] == '\n') {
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
            insertText("\r\n");
            return true;
        }
        // An Enter that adds no line is returned as unused.
        return false;
    default:
        break;
    }
    // Control characters are below 32. Alt and Ctrl combinations are left for commands such as the
    // one below.
    if (k.ch >= 32 && !(k.shift & (shift::Alt | shift::Ctrl))) {
        insertText(std::string(1, static_cast<char>(k.ch)));
        return true;
    }
    if (ctrl && (k.code == 'A')) {
        anchor_ = 0;
        // The anchor is at 0 and extend keeps it there, so the whole text is selected with the
        // caret at the end.
        moveCaret(static_cast<int>(text_.size()), true);
        return true;
    }
    return false;
}

void TextBox::handleMouse(const MouseInput& m, int row, int col) {
    Rect in = inner();
    Rect outer = screenRect();
    int count = static_cast<int>(lines().size());
    if (m.action == MouseAction::WheelUp || m.action == MouseAction::WheelDown) {
        int step = m.action == MouseAction::WheelUp ? -3 : 3;
        // The wheel moves the view and not the caret, and stops once the last line is on the
        // bottom row.
        topLine_ = clampInt(topLine_ + step, 0, std::max(0, count - in.rows));
        changed();
        return;
    }
    // inner() has already left out the bar, so the bar's column is the one right after it.
    if (m.action == MouseAction::Press && hasVBar() && col == in.col + in.cols &&
        row >= in.row && row < in.row + in.rows) {
        // The vertical bar: arrows scroll a line, the track a page.
        int maxTop = std::max(0, count - in.rows);
        if (row == in.row) {
            topLine_ = std::max(0, topLine_ - 1);
        } else if (row == in.row + in.rows - 1) {
            topLine_ = std::min(maxTop, topLine_ + 1);
        } else {
            // The row of the thumb, between the arrows and rounded to the nearest: with 10 rows,
            // maxTop 20 and topLine_ 10 it is 1 + (70 + 10) / 20 = 5 below the top. The tests keep
            // the division from a maxTop of 0.
            int thumb = in.rows > 2 && maxTop > 0
                            ? in.row + 1 + (topLine_ * (in.rows - 3) + maxTop / 2) / maxTop
                            : in.row + 1;
            topLine_ = row < thumb ? std::max(0, topLine_ - in.rows) : std::min(maxTop, topLine_ + in.rows);
        }
        changed();
        return;
    }
    if (m.action == MouseAction::Press && hasHBar() && row == in.row + in.rows &&
        col >= in.col && col < in.col + in.cols) {
        if (col == in.col) {
            leftCol_ = std::max(0, leftCol_ - 1);
        } else {
            leftCol_ += col == in.col + in.cols - 1 ? 1 : in.cols;
        }
        changed();
        return;
    }
    (void)outer;
    // A row outside the text area counts as its nearest row. Columns past the end of a line are
    // cut back by offsetOf().
    int r = clampInt(row - in.row, 0, in.rows - 1) + topLine_;
    int c = std::max(0, col - in.col) + leftCol_;
    int offset = offsetOf(r, c);
    switch (m.action) {
    case MouseAction::Press:
        // Set only after the scroll bars have been dealt with, so a drag that began on one does
        // not select text.
        dragging_ = true;
        moveCaret(offset, (m.shift & shift::Shift) != 0);
        break;
    case MouseAction::Drag:
        if (dragging_) {
            // Dragging past the edge scrolls.
            if (row < in.row && topLine_ > 0) {
                --topLine_;
            } else if (row >= in.row + in.rows && topLine_ + in.rows < count) {
                ++topLine_;
            }
            // Worked out again because topLine_ may just have moved: the caret has to land on the
            // line now under the mouse. Each drag event scrolls one line at most.
            r = clampInt(row - in.row, 0, in.rows - 1) + topLine_;
            moveCaret(offsetOf(r, c), true);
        }
        break;
    case MouseAction::Release:
        dragging_ = false;
        break;
    case MouseAction::DoubleClick: {
        // Selects the word under the mouse.
        int s = offset, e = offset;
        int n = static_cast<int>(text_.size());
        while (s > 0 && isWordByte(text_[s - 1])) --s;
        while (e < n && isWordByte(text_[e])) ++e;
        // The anchor goes to the word's start and the caret behind its end. Offset 3 in "foo bar",
        // the blank, touches foo and selects it; where no word touches, the selection is empty.
        anchor_ = s;
        moveCaret(e, true);
        break;
    }
    default:
        break;
    }
}

bool TextBox::caret(int& row, int& col) const {
    int line, c;
    positionOf(caret_, line, c);
    Rect in = inner();
    // Wheel and bars can leave the caret outside the view, and then there is no place to report
    // and row and col are not set.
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
    auto ls = lines();
    int selFrom = selStart(), selTo = selStart() + selLength();
    bool showSel = selLength() > 0;
    for (int row = 0; row < in.rows; ++row) {
        int line = topLine_ + row;
        if (line >= static_cast<int>(ls.size())) {
            break;
        }
        for (int c = 0; c < in.cols; ++c) {
            int pos = leftCol_ + c;
            // Cells past a line's end stay as the fill left them, so a selected line break does
            // not show.
            if (pos >= ls[line].length) {
                break;
            }
            int offset = ls[line].start + pos;
            auto ch = static_cast<unsigned char>(text_[offset]);
            // Only the drawn character is replaced; text_ keeps the real one, and the positions
            // are the same.
            if (password_) {
                ch = static_cast<unsigned char>(password_);
            }
            bool sel = showSel && offset >= selFrom && offset < selTo;
            // Selected cells swap the two colours.
            p.put(in.row + row, in.col + c, ch, sel ? bg : fg, sel ? fg : bg);
        }
    }
    if (hasVBar()) {
        int count = static_cast<int>(ls.size());
        // The last but two values are the position and its largest value, the same limit that the
        // wheel and the arrows keep.
        p.vbar(in.row, in.col + in.cols, in.rows, topLine_, std::max(0, count - in.rows), fg, bg);
    }
    if (hasHBar()) {
        int widest = 0;
        for (auto& l : ls) {
            // Measured over the whole text and not just the lines in view, so the bar's range
            // stays the same while scrolling up and down.
            widest = std::max(widest, l.length);
        }
        p.hbar(in.row + in.rows, in.col, in.cols, leftCol_, std::max(0, widest - in.cols), fg, bg);
    }
    int crow, ccol;
    if (hasFocus() && caret(crow, ccol)) {
        p.cursor(crow, ccol);
    }
}

// ---------------------------------------------------------------------------- ListBox

void ListBox::addItem(std::string text, int position) {
    // A position out of range, such as -1, adds at the end.
    if (position < 0 || position > count()) {
        position = count();
    }
    items_.insert(items_.begin() + position, Entry{std::move(text), {}});
    // The same entry stays selected: with entry 2 selected, inserting at 2 moves the selection to
    // 3. No click is fired, as the choice has not changed.
    if (listIndex_ >= position) {
        ++listIndex_;
    }
    changed();
}

void ListBox::removeItem(int position) {
    if (position < 0 || position >= count()) {
        throw UiError("list " + name() + ": no entry " + std::to_string(position) + " to remove");
    }
    items_.erase(items_.begin() + position);
    // Removing the selected entry leaves nothing selected, and no procedure is told. Entries
    // behind the removed one move up, and the selection moves with them.
    if (listIndex_ == position) {
        listIndex_ = -1;
    } else if (listIndex_ > position) {
        --listIndex_;
    }
    // A shorter list may no longer reach down to the old view, so the top is pulled back to fill
    // the rows.
    topIndex_ = clampInt(topIndex_, 0, std::max(0, count() - visibleRows()));
    changed();
}

void ListBox::clear() {
    items_.clear();
    listIndex_ = -1;
    topIndex_ = 0;
    changed();
}

// Readers and writers of single entries come through here, so a bad position throws UiError before
// the vector is indexed.
const ListBox::Entry& ListBox::entry(int position) const {
    if (position < 0 || position >= count()) {
        throw UiError("list " + name() + ": no entry " + std::to_string(position));
    }
    return items_[position];
}

const std::string& ListBox::item(int position) const { return entry(position).text; }

void ListBox::setItem(int position, std::string text) {
    // The cast is allowed because this method is not const and so neither is the entry; entry()
    // returns a const reference for the sake of the readers.
    const_cast<Entry&>(entry(position)).text = std::move(text);
    changed();
}

const std::string& ListBox::itemData(int position) const { return entry(position).data; }

void ListBox::setItemData(int position, std::string data) {
    // No redraw is asked for, since paintList() does not show the data.
    const_cast<Entry&>(entry(position)).data = std::move(data);
}

// A selection made by the program also runs the click procedure.
void ListBox::setListIndex(int i) { select(i, true); }

void ListBox::setTopIndex(int i) {
    // Lets the last entry stand at the top, further than the wheel goes, which stops with the last
    // page full.
    topIndex_ = clampInt(i, 0, std::max(0, count() - 1));
    changed();
}

void ListBox::setBorder(bool b) {
    border_ = b;
    changed();
}

Rect ListBox::inner() const {
    Rect r = screenRect();
    if (border_ && r.rows >= 3) {
        r = Rect{r.row + 1, r.col + 1, r.rows - 2, r.cols - 2};
    }
    return r;
}

int ListBox::visibleRows() const { return std::max(1, inner().rows); }

void ListBox::ensureVisible() {
    int rows = visibleRows();
    if (listIndex_ >= 0) {
        if (listIndex_ < topIndex_) {
            topIndex_ = listIndex_;
        } else if (listIndex_ >= topIndex_ + rows) {
            // With 5 rows and entry 7 chosen, entry 3 becomes the top one. With no selection the
            // view stays.
            topIndex_ = listIndex_ - rows + 1;
        }
    }
}

void ListBox::select(int i, bool notify) {
    // -1 is accepted and means no selection.
    if (i < -1 || i >= count()) {
        throw UiError("list " + name() + ": no entry " + std::to_string(i) + " to select");
    }
    bool moved = i != listIndex_;
    listIndex_ = i;
    ensureVisible();
    changed();
    // Choosing the same entry again still clicks, and so does going from an entry to none; only -1
    // on top of -1 is silent. Index and scrolling are already set, so the procedure sees the new
    // state.
    if (notify && (moved || i >= 0)) {
        fire(on.click);
    }
}

bool ListBox::handleKey(const KeyStroke& k) {
    if (count() == 0) {
        // An empty list still takes Up and Down but passes other keys on.
        return k.code == key::Up || k.code == key::Down;
    }
    int rows = visibleRows();
    int cur = listIndex_;
    int next = cur;
    switch (k.code) {
    // With nothing selected cur is -1, so Up comes to 0, which differs from cur and selects the
    // first entry.
    case key::Up: next = std::max(0, cur - 1); break;
    case key::Down: next = std::min(count() - 1, cur + 1); break;
    case key::PageUp: next = std::max(0, cur - rows); break;
    case key::PageDown: next = std::min(count() - 1, std::max(0, cur) + rows); break;
    case key::Home: next = 0; break;
    case key::End: next = count() - 1; break;
    default:
        if (k.ch > 32 && !(k.shift & (shift::Alt | shift::Ctrl))) {
            // A typed letter moves to the next entry that starts with it.
            auto up = [](unsigned char c) { return std::toupper(c); };
            // Starts behind the present entry and wraps: from entry 2 of 5 it tries 3, 4, 0, 1 and
            // last 2 itself. Typing a letter again therefore steps through its entries.
            for (int step = 1; step <= count(); ++step) {
                int i = (std::max(cur, 0) + step) % count();
                if (!items_[i].text.empty() &&
                    up(static_cast<unsigned char>(items_[i].text[0])) == up(static_cast<unsigned char>(k.ch))) {
                    select(i, true);
                    return true;
                }
            }
            // A letter without a match is still used up.
            return true;
        }
        return false;
    }
    // At either end next equals cur, and holding the arrow there does not go on firing clicks.
    if (next != cur) {
        select(next, true);
    }
    return true;
}

void ListBox::handleMouse(const MouseInput& m, int row, int col) {
    Rect in = inner();
    int rows = visibleRows();
    if (m.action == MouseAction::WheelUp || m.action == MouseAction::WheelDown) {
        int step = m.action == MouseAction::WheelUp ? -3 : 3;
        topIndex_ = clampInt(topIndex_ + step, 0, std::max(0, count() - rows));
        changed();
        return;
    }
    // Must agree with the test in paintList(), or presses in the last column would go to a bar
    // that is not drawn.
    bool barShown = count() > rows;
    if (barShown && col == in.col + in.cols - 1 && m.action == MouseAction::Press) {
        int maxTop = std::max(0, count() - rows);
        if (row == in.row) {
            topIndex_ = std::max(0, topIndex_ - 1);
        } else if (row == in.row + rows - 1) {
            topIndex_ = std::min(maxTop, topIndex_ + 1);
        } else {
            // The track is split at its middle and not at the thumb: the upper half goes back a
            // page, the lower one forward.
            topIndex_ = row < in.row + rows / 2 ? std::max(0, topIndex_ - rows)
                                                : std::min(maxTop, topIndex_ + rows);
        }
        changed();
        return;
    }
    int i = topIndex_ + (row - in.row);
    if (row < in.row || row >= in.row + rows || i < 0 || i >= count()) {
        return;
    }
    if (m.action == MouseAction::Press || m.action == MouseAction::Drag) {
        // A drag clicks only on reaching another entry, not for each move within it; a new press
        // on the selected entry does click again.
        if (i != listIndex_) {
            select(i, true);
        } else if (m.action == MouseAction::Press) {
            fire(on.click);
        }
    } else if (m.action == MouseAction::DoubleClick) {
        // A double click on another entry selects it first, so click runs before dblClick, and the
        // latter finds the entry selected.
        if (i != listIndex_) {
            select(i, true);
        }
        fire(on.dblClick);
    }
}

bool ListBox::caret(int& row, int& col) const {
    // This also covers no selection, since -1 is below any top index.
    if (listIndex_ < topIndex_ || listIndex_ >= topIndex_ + visibleRows()) {
        return false;
    }
    Rect in = inner();
    row = in.row + listIndex_ - topIndex_;
    col = in.col;
    return true;
}

// Takes its area from the caller instead of inner(), so a combo box can draw the list inside its
// drop-down, which may lie above the field.
void ListBox::paintList(Painter& p, Rect in, int fg, int bg, bool focused) const {
    p.fill(in, ' ', fg, bg);
    int rows = in.rows;
    bool bar = count() > rows;
    int width = bar ? in.cols - 1 : in.cols;
    for (int r = 0; r < rows; ++r) {
        int i = topIndex_ + r;
        if (i >= count()) {
            break;
        }
        bool sel = i == listIndex_;
        int ifg = sel ? (focused ? color::White : color::Black) : fg;
        int ibg = sel ? (focused ? color::Blue : color::Cyan) : bg;
        // Colours the whole row, so the selection bar is as wide as the list even under a short
        // text.
        p.fill(Rect{in.row + r, in.col, 1, width}, ' ', ifg, ibg);
        p.text(in.row + r, in.col, items_[i].text, ifg, ibg, width);
    }
    if (bar) {
        p.vbar(in.row, in.col + in.cols - 1, rows, topIndex_, count() - rows, fg, bg);
    }
}

void ListBox::paint(Painter& p) const {
    Rect r = screenRect();
    int fg = fore(color::Black);
    int bg = back(color::White);
    if (!enabled()) {
        fg = color::DarkGrey;
    }
    if (border_ && r.rows >= 3) {
        p.box(r, form().foreColor(), form().backColor());
    }
    paintList(p, inner(), fg, bg, hasFocus());
    int crow, ccol;
    if (hasFocus() && caret(crow, ccol)) {
        p.cursor(crow, ccol);
    }
}

// ---------------------------------------------------------------------------- FileListBox

void FileListBox::setPath(std::string dir) {
    path_ = std::move(dir);
    // The files are read at once, here and for a new pattern, so setting both reads them twice if
    // the path is not empty.
    reload();
}

void FileListBox::setPattern(std::string patterns) {
    pattern_ = std::move(patterns);
    reload();
}

std::string FileListBox::fileName() const {
    // Nothing selected gives an empty name.
    return listIndex_ >= 0 ? items_[listIndex_].text : std::string();
}

void FileListBox::reload() {
    items_.clear();
    // The old index would point to some other file after reading, so the selection is dropped,
    // without a click.
    listIndex_ = -1;
    topIndex_ = 0;
    // Without a path the list is left empty and the toolkit is not asked.
    if (!path_.empty()) {
        for (auto& name : form().toolkit().listFiles(path_, pattern_)) {
            items_.push_back(Entry{name, {}});
        }
    }
    changed();
}

// ---------------------------------------------------------------------------- ComboBox

ComboBox::ComboBox(Form& form, std::string name, int index)
    : Control(form, Kind::ComboBox, name, index), edit_(form, name, index), list_(form, name, index) {
    edit_.setBorder(false);
    list_.setBorder(true);
    // The inner field and list report to the combo box's own procedures.
    edit_.on.change = [this](int) { fire(on.change); };
    // A pick runs change first, by way of setText(), and click after it.
    list_.on.click = [this](int) {
        if (list_.listIndex() >= 0) {
            // A copy, because item() returns a reference into the list and the change procedure
            // run by setText() may alter the list before t is used again.
            std::string t = list_.item(list_.listIndex());
            edit_.setText(t);
            edit_.setSelStart(0);
            edit_.setSelLength(static_cast<int>(t.size()));
        }
        fire(on.click);
    };
}

ComboBox::~ComboBox() = default;

// The field reports this like typing, so the combo box's change procedure runs.
void ComboBox::setText(std::string t) {
    edit_.setText(std::move(t));
    changed();
}

void ComboBox::setListIndex(int i) {
    // The field scrolls and the list keeps its selection in sight by their sizes.
    syncParts();
    list_.setListIndex(i);
}

void ComboBox::setDroppedDown(bool d) {
    // With no entries the request to open is ignored.
    dropped_ = d && list_.count() > 0;
    changed();
}

Rect ComboBox::dropRect() const {
    Rect r = screenRect();
    // Entries shown plus two border rows: 3 entries take 5 rows, and 20 with dropRows_ at 8 take
    // 10.
    int rows = std::min(dropRows_, std::max(1, list_.count())) + 2;
    Rect d{r.row + 1, r.col, rows, r.cols};
    if (d.row + d.rows > ScreenRows) {
        // Above the field the box ends on the row just over it: a 10-row box for a field on row 20
        // starts at row 10. It does not start above row 0.
        d.row = std::max(0, r.row - d.rows);
    }
    return d;
}

bool ComboBox::handleKey(const KeyStroke& k) {
    // The list pages by its height and the field scrolls by its width, so both must be current
    // before they see the key.
    syncParts();
    bool altDown = k.code == key::Down && (k.shift & shift::Alt);
    if (altDown || k.code == key::F4) {
        setDroppedDown(!dropped_);
        return true;
    }
    if (dropped_) {
        if (k.code == key::Enter || k.code == key::Escape) {
            setDroppedDown(false);
            return true;
        }
        // An open list comes first, so typed letters search it instead of going into the field;
        // what it leaves unused, such as Left, still edits the text.
        if (list_.handleKey(k)) {
            return true;
        }
    } else if (k.code == key::Up || k.code == key::Down) {
        // Closed, the arrows step through the entries.
        if (list_.count() > 0) {
            int i = list_.listIndex();
            // From no selection, -1, both arrows lead to entry 0.
            i = k.code == key::Up ? std::max(0, i - 1) : std::min(list_.count() - 1, i + 1);
            list_.setListIndex(i);
        }
        return true;
    }
    return edit_.handleKey(k);
}

void ComboBox::handleMouse(const MouseInput& m, int row, int col) {
    syncParts();
    Rect r = screenRect();
    if (dropped_) {
        Rect d = dropRect();
        if (d.contains(row, col)) {
            if (m.action == MouseAction::Press || m.action == MouseAction::DoubleClick) {
                // Takes off the top border: if the box starts at row 10 with entry 5 on top, row
                // 11 is entry 5 and row 12 entry 6.
                int i = list_.topIndex() + (row - d.row - 1);
                if (i >= 0 && i < list_.count()) {
                    list_.setListIndex(i);
                    setDroppedDown(false);
                }
            } else if (m.action == MouseAction::WheelUp || m.action == MouseAction::WheelDown) {
                list_.setTopIndex(list_.topIndex() + (m.action == MouseAction::WheelUp ? -1 : 1));
            }
            // What happens over the drop-down ends here, so it does not reach the field even where
            // nothing was chosen.
            return;
        }
        if (m.action == MouseAction::Press) {
            setDroppedDown(false);
        }
    }
    if (m.action == MouseAction::Press && row == r.row && col == r.col + r.cols - 1) {
        setDroppedDown(!dropped_);
        return;
    }
    if (r.contains(row, col)) {
        edit_.handleMouse(m, row, col);
    }
}

bool ComboBox::caret(int& row, int& col) const {
    syncParts();
    return edit_.caret(row, col);
}

void ComboBox::syncParts() const {
    Rect local = rect();
    edit_.setContainer(container());
    // Set only when different, because setRect() and the colour setters mark the form changed and
    // this runs during painting. The width leaves a column for the arrow but is at least 1.
    if (edit_.rect() != Rect{local.row, local.col, 1, std::max(1, local.cols - 1)}) {
        edit_.setRect(Rect{local.row, local.col, 1, std::max(1, local.cols - 1)});
    }
    if (edit_.foreColor() != foreColor()) {
        edit_.setForeColor(foreColor());
    }
    if (edit_.backColor() != backColor()) {
        edit_.setBackColor(backColor());
    }
    // The list is as high as its drop-down, so that it scrolls by the rows shown there.
    list_.setContainer(container());
    // The two extra rows are the list's border, which its inner() takes off again; visibleRows()
    // then matches the rows drawn.
    Rect drop{local.row + 1, local.col, std::min(dropRows_, std::max(1, list_.count())) + 2,
              local.cols};
    if (list_.rect() != drop) {
        list_.setRect(drop);
    }
}

void ComboBox::paint(Painter& p) const {
    syncParts();
    Rect r = screenRect();
    edit_.paint(p);
    p.put(r.row, r.col + r.cols - 1, kDownTriangle, color::White, color::DarkGrey);
    int crow, ccol;
    // The inner field is not the active control while the combo box is, so it draws no cursor
    // itself. If its caret is out of view, the cursor goes to the field's start.
    if (hasFocus() && edit_.caret(crow, ccol)) {
        p.cursor(crow, ccol);
    } else if (hasFocus()) {
        p.cursor(r.row, r.col);
    }
}

void ComboBox::paintDropDown(Painter& p) const {
    if (!dropped_) {
        return;
    }
    Rect d = dropRect();
    p.box(d, color::Black, color::White);
    // The area lies inside the border just drawn. The list counts as focused, as its own
    // hasFocus() would not say so.
    list_.paintList(p, Rect{d.row + 1, d.col + 1, d.rows - 2, d.cols - 2}, color::Black,
                    color::White, true);
}

// ---------------------------------------------------------------------------- Frame

void Frame::setCaption(std::string text) {
    caption_ = std::move(text);
    changed();
}

void Frame::paint(Painter& p) const {
    Rect r = screenRect();
    int fg = fore(form().foreColor());
    int bg = back(form().backColor());
    // This blanks the inside too, so a frame has to be painted before the controls it holds.
    p.fill(r, ' ', fg, bg);
    p.box(r, fg, bg, caption_);
}

// ---------------------------------------------------------------------------- OptionButton

void OptionButton::setCaption(std::string text) {
    caption_ = std::move(text);
    changed();
}

void OptionButton::setValue(bool v) {
    if (v) {
        for (auto& c : form().controls()) {
            // Same container means same group: options placed straight in the window form one, and
            // those of a frame another.
            if (c.get() != this && c->kind() == Kind::Option && c->container() == container()) {
                auto* o = static_cast<OptionButton*>(c.get());
                if (o->value_) {
                    // The others go off without a click; only the button that goes on reports.
                    o->value_ = false;
                    o->changed();
                }
            }
        }
    }
    bool was = value_;
    value_ = v;
    changed();
    // The value is stored first, so the procedure sees the finished group. Choosing a button that
    // is already on does not click again.
    if (v && !was) {
        fire(on.click);
    }
}

char OptionButton::accessKey() const { return captionAccessKey(caption_); }

bool OptionButton::handleKey(const KeyStroke& k) {
    if (k.code == key::Space && k.shift == shift::None) {
        setValue(true);
        return true;
    }
    if (k.code == key::Up || k.code == key::Down || k.code == key::Left || k.code == key::Right) {
        // Arrows move through the group, choosing as they go.
        std::vector<OptionButton*> group;
        for (auto& c : form().controls()) {
            // Hidden and disabled options are left out, so the arrows pass over them.
            if (c->kind() == Kind::Option && c->container() == container() && c->live()) {
                group.push_back(static_cast<OptionButton*>(c.get()));
            }
        }
        auto it = std::find(group.begin(), group.end(), this);
        // With nowhere to go the arrow is still used up.
        if (it == group.end() || group.size() < 2) {
            return true;
        }
        size_t i = it - group.begin();
        bool back = k.code == key::Up || k.code == key::Left;
        // Adding the size before taking 1 keeps the unsigned index from going below zero: from 0
        // in a group of 3, back gives (0 + 2) % 3 = 2.
        size_t next = back ? (i + group.size() - 1) % group.size() : (i + 1) % group.size();
        // The focus is moved before the value, whose click procedure runs at once.
        group[next]->setFocus();
        group[next]->setValue(true);
        return true;
    }
    return false;
}

void OptionButton::handleMouse(const MouseInput& m, int, int) {
    if (m.action == MouseAction::Press) {
        // Chooses on the press itself, where a Button waits for the release.
        setValue(true);
    }
}

bool OptionButton::caret(int& row, int& col) const {
    Rect r = screenRect();
    row = r.row;
    // The place between the brackets, where the mark is.
    col = r.col + 1;
    return true;
}

void OptionButton::paint(Painter& p) const {
    Rect r = screenRect();
    int fg = fore(form().foreColor());
    int bg = back(form().backColor());
    if (!enabled()) {
        fg = color::DarkGrey;
    }
    p.fill(r, ' ', fg, bg);
    p.text(r.row, r.col, value_ ? "(\x07)" : "( )", fg, bg);
    std::string text = captionText(caption_);
    bool focus = hasFocus();
    // The mark takes three columns and a gap one, so the caption starts at 4 and has the rest.
    p.text(r.row, r.col + 4, text, focus ? color::White : fg, focus ? color::Blue : bg, r.cols - 4);
    int keyPos = captionAccessPos(caption_);
    // The caption is cut at the control's width, and its access letter must not be drawn beyond
    // that.
    if (keyPos >= 0 && enabled() && keyPos < r.cols - 4) {
        p.put(r.row, r.col + 4 + keyPos, static_cast<unsigned char>(text[keyPos]),
              focus ? color::Yellow : color::Red, focus ? color::Blue : bg);
    }
    if (focus) {
        p.cursor(r.row, r.col + 1);
    }
}

// ---------------------------------------------------------------------------- Gauge

void Gauge::setMin(int v) {
    min_ = v;
    changed();
}

void Gauge::setMax(int v) {
    max_ = v;
    changed();
}

void Gauge::setValue(int v) {
    value_ = v;
    changed();
}

void Gauge::paint(Painter& p) const {
    Rect r = screenRect();
    int fg = fore(color::Blue);
    int bg = back(color::LightGrey);
    long range = static_cast<long>(max_) - min_;
    // min_ may not be above max_ here, as std::clamp requires. A value outside the range shows as
    // an empty or a full bar.
    long v = std::clamp<long>(value_, min_, max_);
    // Multiplies before dividing to keep the fraction: 50 in 0 to 200 over 40 columns fills 10.
    // Equal limits show an empty bar instead of dividing by zero.
    int filled = range > 0 ? static_cast<int>(((v - min_) * r.cols) / range) : 0;
    for (int row = 0; row < r.rows; ++row) {
        for (int c = 0; c < r.cols; ++c) {
            p.put(r.row + row, r.col + c, c < filled ? kBlock : kShade, fg, bg);
        }
    }
}

// Painter scroll bars live with the other drawing helpers in toolkit.cpp; these are the
// arrows they use.
unsigned char scrollArrow(int which) {
    // 0 is up, 1 down and 2 left; other values give the right arrow.
    switch (which) {
    case 0: return kArrowUp;
    case 1: return kArrowDown;
    case 2: return kArrowLeft;
    default: return kArrowRight;
    }
}

} // namespace ui
