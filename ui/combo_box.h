// The combo box: a text field with a drop-down list.
#pragma once

#include "ui/list_box.h"
#include "ui/text_box.h"

#include <string>
#include <string_view>

namespace ui {

// A text field with a drop-down list; the user may type or pick.
class ComboBox : public Control {
public:
    ComboBox(Form& form, std::string name, int index);
    ~ComboBox() override;

    const std::string& text() const { return edit_.text(); }
    void setText(std::string t);
    std::string textUtf8() const { return edit_.textUtf8(); }
    void setTextUtf8(std::string_view t);
    // Selects the whole field, so that typing replaces it.
    void selectAll();
    std::string selText() const { return edit_.selText(); }
    void addItem(std::string text, int position = -1) { list_.addItem(std::move(text), position); }
    void addItemUtf8(std::string_view text, int position = -1) {
        list_.addItemUtf8(text, position);
    }
    void removeItem(int position) { list_.removeItem(position); }
    void clear() { list_.clear(); }
    int count() const { return list_.count(); }
    const std::string& item(int position) const { return list_.item(position); }
    std::string itemUtf8(int position) const { return list_.itemUtf8(position); }
    void setItem(int position, std::string text) { list_.setItem(position, std::move(text)); }
    int listIndex() const { return list_.listIndex(); }
    // Selecting an entry puts its text in the field.
    void setListIndex(int i);
    bool droppedDown() const { return dropped_; }
    void setDroppedDown(bool d);
    int dropRows() const { return dropRows_; }
    void setDropRows(int n) { dropRows_ = n; }

    bool canFocus() const override { return true; }
    void paint(Painter& p) const override;
    void paintDropDown(Painter& p) const;
    Rect dropRect() const;
    bool handleKey(const KeyStroke& k) override;
    void handleMouse(const MouseInput& m, int row, int col) override;
    bool caret(int& row, int& col) const override;

private:
    // The field and the list are inner parts that report to the combo box's procedures;
    // they follow the combo box's place and colours when it is drawn.
    void syncParts() const;
    mutable TextBox edit_;
    mutable ListBox list_;
    bool dropped_ = false;
    int dropRows_ = 8;
};

} // namespace ui
