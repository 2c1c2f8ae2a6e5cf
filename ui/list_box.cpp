#include "ui/list_box.h"

#include "common/cp437.h"
#include "ui/form.h"
#include "ui/toolkit.h"
#include "ui/unicode.h"

#include <algorithm>
#include <cctype>

namespace ui {

namespace {

// The lower bound wins if hi is below lo.
int clampInt(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

} // namespace

int thumbCell(int pos, int track, int range) {
    if (track <= 0) {
        return 0;
    }
    int thumb = range > 0 ? (std::min(pos, range) * (track - 1) + range / 2) / range : 0;
    return clampInt(thumb, 0, track - 1);
}

int thumbPosition(int cell, int track, int range) {
    if (track <= 1 || range <= 0) {
        return 0;
    }
    cell = clampInt(cell, 0, track - 1);
    return clampInt((cell * range + (track - 1) / 2) / (track - 1), 0, range);
}

void ListBox::addItem(std::string text, int position) {
    if (position < 0 || position > count()) {
        position = count();
    }
    items_.insert(items_.begin() + position, Entry{std::move(text), {}});
    // The selection stays with its entry, not its number: with entry 2 selected, an insert at 1
    // makes it 3. No selection (-1) is below every position and stays as it is.
    if (listIndex_ >= position) {
        ++listIndex_;
    }
    changed();
}

ListBox::Entry ListBox::utf8Entry(std::string_view text) {
    Entry e;
    e.wide = message::fromUtf8(text);
    e.text = message::toCp437(e.wide);
    return e;
}

void ListBox::addItemUtf8(std::string_view text, int position) {
    if (position < 0 || position > count()) {
        position = count();
    }
    items_.insert(items_.begin() + position, utf8Entry(text));
    if (listIndex_ >= position) {
        ++listIndex_;
    }
    changed();
}

void ListBox::setItemUtf8(int position, std::string_view text) {
    Entry& e = const_cast<Entry&>(entry(position));
    // utf8Entry() builds an entry with empty data, so the old data is set aside and put back after
    // the replacement.
    std::string data = std::move(e.data);
    e = utf8Entry(text);
    e.data = std::move(data);
    changed();
}

std::string ListBox::itemUtf8(int position) const {
    const Entry& e = entry(position);
    return e.wide.empty() ? cp437::toUtf8(e.text, cp437::Controls::Text) : message::toUtf8(e.wide);
}

void ListBox::removeItem(int position) {
    if (position < 0 || position >= count()) {
        throw UiError("list " + name() + ": no entry " + std::to_string(position) + " to remove");
    }
    items_.erase(items_.begin() + position);
    const bool wasSelected = listIndex_ == position;
    if (wasSelected) {
        listIndex_ = -1;
    } else if (listIndex_ > position) {
        --listIndex_;
    }
    topIndex_ = clampInt(topIndex_, 0, std::max(0, count() - visibleRows()));
    changed();
    // The entry that takes the place of the selected one (the last, when that was the
    // last) is the selected one now, as it is drawn: Enter and the window's commands act
    // on the entry the user sees highlighted.
    if (wasSelected && count() > 0) {
        select(std::min(position, count() - 1), true);
    }
}

void ListBox::clear() {
    items_.clear();
    listIndex_ = -1;
    topIndex_ = 0;
    changed();
}

const ListBox::Entry& ListBox::entry(int position) const {
    if (position < 0 || position >= count()) {
        throw UiError("list " + name() + ": no entry " + std::to_string(position));
    }
    return items_[position];
}

const std::string& ListBox::item(int position) const { return entry(position).text; }

void ListBox::setItem(int position, std::string text) {
    const_cast<Entry&>(entry(position)).text = std::move(text);
    // The wide form has to go, as paintList() would otherwise go on drawing it instead of the new
    // text.
    const_cast<Entry&>(entry(position)).wide.clear();
    changed();
}

const std::string& ListBox::itemData(int position) const { return entry(position).data; }

void ListBox::setItemData(int position, std::string data) {
    // No changed() here, since the data is not drawn.
    const_cast<Entry&>(entry(position)).data = std::move(data);
}

void ListBox::setListIndex(int i) { select(i, true); }

void ListBox::setTopIndex(int i) {
    // The limit is the last entry, not the last full page, so a caller may put any entry in the
    // top row.
    topIndex_ = clampInt(i, 0, std::max(0, count() - 1));
    changed();
}

void ListBox::setBorder(bool b) {
    border_ = b;
    changed();
}

Rect ListBox::inner() const {
    Rect r = screenRect();
    // A border needs at least 3 rows to leave one for entries. paint() makes the same test before
    // it draws the box, and the two must agree.
    if (border_ && r.rows >= 3) {
        r = Rect{r.row + 1, r.col + 1, r.rows - 2, r.cols - 2};
    }
    return r;
}

// At least 1 even for an area without rows, so that paging still moves.
int ListBox::visibleRows() const { return std::max(1, inner().rows); }

void ListBox::ensureVisible() {
    int rows = visibleRows();
    if (listIndex_ >= 0) {
        if (listIndex_ < topIndex_) {
            topIndex_ = listIndex_;
        } else if (listIndex_ >= topIndex_ + rows) {
            // Scrolls just far enough to make the entry the bottom one: with 5 rows, entry 7 gives
            // a top of 3, showing 3 to 7.
            topIndex_ = listIndex_ - rows + 1;
        }
    }
}

void ListBox::select(int i, bool notify) {
    if (i < -1 || i >= count()) {
        throw UiError("list " + name() + ": no entry " + std::to_string(i) + " to select");
    }
    bool moved = i != listIndex_;
    listIndex_ = i;
    ensureVisible();
    changed();
    // Selecting the current entry again still fires a click; setting -1 fires only if something
    // was selected. The click comes last, when the index and scrolling are already settled.
    if (notify && (moved || i >= 0)) {
        fire(on.click);
    }
}

bool ListBox::handleKey(const KeyStroke& k) {
    if (count() == 0) {
        return k.code == key::Up || k.code == key::Down;
    }
    int rows = visibleRows();
    // With nothing selected the keys move from the first entry, which is drawn as the
    // current one (the entry Enter takes).
    int cur = std::max(listIndex_, 0);
    int next = cur;
    switch (k.code) {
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
            for (int step = 1; step <= count(); ++step) {
                int i = (std::max(cur, 0) + step) % count();
                if (!items_[i].text.empty() && up(static_cast<unsigned char>(items_[i].text[0])) ==
                                                   up(static_cast<unsigned char>(k.ch))) {
                    select(i, true);
                    return true;
                }
            }
            return true;
        }
        return false;
    }
    if (next != listIndex_) {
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
    bool barShown = count() > rows;
    const int maxTop = std::max(0, count() - rows);
    if (thumbDrag_ && (m.action == MouseAction::Drag || m.action == MouseAction::Release)) {
        // The thumb follows the mouse along the track, and the entries with it.
        if (m.action == MouseAction::Drag) {
            topIndex_ = thumbPosition(row - in.row - 1, rows - 2, maxTop);
            changed();
        } else {
            thumbDrag_ = false;
        }
        return;
    }
    thumbDrag_ = false;
    // On the bar the second press of a quick pair is a press as the first was.
    if (barShown && col == in.col + in.cols - 1 &&
        (m.action == MouseAction::Press || m.action == MouseAction::DoubleClick)) {
        if (rows > 3 && row == in.row + 1 + thumbCell(topIndex_, rows - 2, maxTop)) {
            thumbDrag_ = true;
        } else if (row == in.row) {
            topIndex_ = std::max(0, topIndex_ - 1);
        } else if (row == in.row + rows - 1) {
            topIndex_ = std::min(maxTop, topIndex_ + 1);
        } else {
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
        if (i != listIndex_) {
            select(i, true);
        } else if (m.action == MouseAction::Press) {
            fire(on.click);
        }
    } else if (m.action == MouseAction::DoubleClick) {
        if (i != listIndex_) {
            select(i, true);
        }
        fire(on.dblClick);
    }
}

bool ListBox::caret(int& row, int& col) const {
    // This also covers no selection, as -1 is below any topIndex_.
    if (listIndex_ < topIndex_ || listIndex_ >= topIndex_ + visibleRows()) {
        return false;
    }
    Rect in = inner();
    row = in.row + listIndex_ - topIndex_;
    col = in.col;
    return true;
}

void ListBox::paintList(Painter& p, Rect in, int fg, int bg, bool focused) const {
    p.fill(in, ' ', fg, bg);
    // The selected entry is a bar of its own background: white on blue with the focus,
    // black on cyan without. A list that is drawn on that background already shows the
    // bar in its own colours reversed, so that it never differs by the text colour alone.
    // With the focus and nothing selected, the first entry is the current one.
    int current = listIndex_ >= 0 ? listIndex_ : (focused && count() > 0 ? 0 : -1);
    int selFg = focused ? color::White : color::Black;
    int selBg = focused ? color::Blue : color::Cyan;
    if ((selBg & 15) == (bg & 15)) {
        selFg = bg;
        selBg = fg;
    }
    int rows = in.rows;
    bool bar = count() > rows;
    int width = bar ? in.cols - 1 : in.cols;
    for (int r = 0; r < rows; ++r) {
        int i = topIndex_ + r;
        if (i >= count()) {
            break;
        }
        bool sel = i == current;
        int ifg = sel ? selFg : fg;
        int ibg = sel ? selBg | color::Selected : bg;
        p.fill(Rect{in.row + r, in.col, 1, width}, ' ', ifg, ibg);
        if (items_[i].wide.empty()) {
            p.text(in.row + r, in.col, items_[i].text, ifg, ibg, width);
        } else {
            p.textUnicode(in.row + r, in.col, items_[i].wide, ifg, ibg, width);
        }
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

} // namespace ui
