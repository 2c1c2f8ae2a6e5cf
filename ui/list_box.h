// The list box: entries, the selected one and scrolling.
#pragma once

#include "ui/control.h"

#include <string>
#include <string_view>
#include <vector>

namespace ui {

// A scroll bar's thumb: the cell of its track (of `track` cells) that it stands on for a
// position from 0 to range, and the position a thumb dragged to a cell stands for.
int thumbCell(int pos, int track, int range);
int thumbPosition(int cell, int track, int range);

// List box entries; shared by the list box, the combo box's list and the file list.
class ListBox : public Control {
public:
    ListBox(Form& form, std::string name, int index) : ListBox(form, Kind::ListBox, name, index) {}

    // Adds an entry at a position (-1 or the count: at the end).
    void addItem(std::string text, int position = -1);
    // Removing the selected entry selects the one that takes its place, else the new
    // last one; only an empty list has none selected.
    void removeItem(int position);
    void clear();
    int count() const { return static_cast<int>(items_.size()); }
    const std::string& item(int position) const;
    void setItem(int position, std::string text);
    // Entries given as UTF-8 (file names, say) are shown as such; item() gives their
    // CP437 form, itemUtf8() the bytes they were given as.
    void addItemUtf8(std::string_view text, int position = -1);
    void setItemUtf8(int position, std::string_view text);
    std::string itemUtf8(int position) const;
    // Data kept with an entry, never shown (a packet's full file name, say).
    const std::string& itemData(int position) const;
    void setItemData(int position, std::string data);

    // The selected entry, -1 for none. Setting it fires the click procedure, as the
    // user's selection does.
    int listIndex() const { return listIndex_; }
    void setListIndex(int i);
    int topIndex() const { return topIndex_; }
    void setTopIndex(int i);
    // Scrolls the selected entry into view.
    void showSelection() { ensureVisible(); }
    bool border() const { return border_; }
    void setBorder(bool b);

    bool canFocus() const override { return true; }
    void paint(Painter& p) const override;
    bool handleKey(const KeyStroke& k) override;
    void handleMouse(const MouseInput& m, int row, int col) override;
    bool caret(int& row, int& col) const override;

    // Draws the entries into an area (the combo box's drop-down uses it too).
    void paintList(Painter& p, Rect area, int fg, int bg, bool focused) const;

protected:
    ListBox(Form& form, Kind kind, std::string name, int index)
        : Control(form, kind, std::move(name), index) {}
    Rect inner() const;
    int visibleRows() const;
    void select(int i, bool notify);
    void ensureVisible();

    struct Entry {
        std::string text; // CP437
        std::string data;
        std::u32string wide = {}; // the entry given as UTF-8; empty for CP437 text
    };
    static Entry utf8Entry(std::string_view text);
    // The entry at a position; a position outside the list is a programming fault.
    const Entry& entry(int position) const;
    std::vector<Entry> items_;
    int listIndex_ = -1;
    int topIndex_ = 0;
    bool border_ = true;
    bool thumbDrag_ = false; // the scroll bar's thumb is being dragged
};

} // namespace ui
