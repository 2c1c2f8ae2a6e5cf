/*
 * Joins a text field and a list into one control: it hands keys and mouse input to these inner
 * parts and passes their change and click events on as its own. Choosing an entry runs the list's
 * click handler, which copies the text into the field before the owner's click procedure runs. The
 * parts are not among the form's controls, so syncParts gives them place, container and colours,
 * and has to run before work that depends on their size.
 */
#include "ui/combo_box.h"

#include "ui/form.h"
#include "ui/toolkit.h"

#include <algorithm>

namespace ui {

namespace {

constexpr unsigned char kDownTriangle = 0x1F; // CP437

} // namespace

ComboBox::ComboBox(Form& form, std::string name, int index)
    : Control(form, Kind::ComboBox, name, index), edit_(form, name, index),
      list_(form, name, index) {
    edit_.setBorder(false);
    list_.setBorder(true);
    // The inner field and list report to the combo box's own procedures.
    edit_.on.change = [this](int) { fire(on.change); };
    // The text goes in first, so that the click procedure already finds the chosen entry in
    // text(); it is selected so that typing replaces it.
    list_.on.click = [this](int) {
        if (list_.listIndex() >= 0) {
            edit_.setTextUtf8(list_.itemUtf8(list_.listIndex()));
            edit_.setSelStart(0);
            edit_.setSelLength(static_cast<int>(edit_.chars().size()));
        }
        fire(on.click);
    };
}

ComboBox::~ComboBox() = default;

void ComboBox::setText(std::string t) {
    edit_.setText(std::move(t));
    changed();
}

void ComboBox::setTextUtf8(std::string_view t) {
    edit_.setTextUtf8(t);
    changed();
}

void ComboBox::selectAll() {
    // The field scrolls to the caret by its own width: one not drawn yet (a hidden frame's)
    // would otherwise scroll by a one-cell field and keep its text out of sight.
    syncParts();
    edit_.setSelStart(0);
    edit_.setSelLength(static_cast<int>(edit_.chars().size()));
}

void ComboBox::setListIndex(int i) {
    // The field scrolls and the list keeps its selection in sight by their sizes.
    syncParts();
    list_.setListIndex(i);
}

void ComboBox::setDroppedDown(bool d) {
    // A list without entries stays closed.
    dropped_ = d && list_.count() > 0;
    changed();
}

Rect ComboBox::dropRect() const {
    Rect r = screenRect();
    // Two rows are for the border, and an empty list counts as one row: 3 entries with dropRows_ 8
    // give 3 + 2 = 5 rows. syncParts repeats this sum, so the two must change together.
    int rows = std::min(dropRows_, std::max(1, list_.count())) + 2;
    Rect d{r.row + 1, r.col, rows, r.cols};
    // A list that would run off the bottom goes above the field: on a 25-row screen, a field in
    // row 20 with a 10-row list gives 21 + 10 = 31 > 25, so the list starts in row 10.
    if (d.row + d.rows > form().toolkit().screenRows()) {
        d.row = std::max(0, r.row - d.rows);
    }
    return d;
}

bool ComboBox::handleKey(const KeyStroke& k) {
    syncParts();
    bool altDown = k.code == key::Down && (k.shift & shift::Alt);
    if (altDown || k.code == key::F4) {
        setDroppedDown(!dropped_);
        return true;
    }
    if (dropped_) {
        // Both keys only close the open list and count as used; neither changes or restores the
        // selection.
        if (k.code == key::Enter || k.code == key::Escape) {
            setDroppedDown(false);
            return true;
        }
        if (list_.handleKey(k)) {
            return true;
        }
    } else if (k.code == key::Up || k.code == key::Down) {
        // Closed, the arrows step through the entries.
        if (list_.count() > 0) {
            int i = list_.listIndex();
            // With nothing selected (-1), both arrows land on entry 0; otherwise the step stops at
            // either end.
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
                // The first shown entry is one row below the top border: with the list at row 10
                // and topIndex 4, row 12 gives 4 + (12 - 10 - 1) = 5.
                int i = list_.topIndex() + (row - d.row - 1);
                if (i >= 0 && i < list_.count()) {
                    list_.setListIndex(i);
                    setDroppedDown(false);
                }
            } else if (m.action == MouseAction::WheelUp || m.action == MouseAction::WheelDown) {
                // The wheel stops where the last entry shows on the list's last row.
                const int shown = d.rows - 2;
                const int top = list_.topIndex() + (m.action == MouseAction::WheelUp ? -1 : 1);
                list_.setTopIndex(std::clamp(top, 0, std::max(0, list_.count() - shown)));
            }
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

// Runs during painting, while the setters for place and colour report a change. Values are
// therefore compared first, or one drawing would ask for the next.
void ComboBox::syncParts() const {
    Rect local = rect();
    edit_.setContainer(container());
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
    // The form's active control is the combo box, not its inner field, so the focus is tested and
    // the cursor set here.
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
    list_.paintList(p, Rect{d.row + 1, d.col + 1, d.rows - 2, d.cols - 2}, color::Black,
                    color::White, true);
}

} // namespace ui
