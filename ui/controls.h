// The controls a window is made of. They keep their whole state here, toolkit-neutral,
// so that the windows' code and the key and mouse handling run the same on the real
// terminal and in tests; the back ends only draw and deliver input.
#pragma once

#include "ui/types.h"

#include <functional>
#include <string>
#include <vector>

namespace ui {

class Form;
class Painter;

enum class Kind {
    Label,
    Button,
    TextBox,
    ListBox,
    ComboBox,
    Frame,
    Option,
    Gauge,
    FileList,
};

const char* kindName(Kind kind);

// Event procedures. One procedure serves a whole control array; it is told the index
// (-1 for a control that is not part of an array).
struct Events {
    std::function<void(int index)> click;
    std::function<void(int index)> dblClick;
    std::function<void(int index)> gotFocus;
    std::function<void(int index)> lostFocus;
    std::function<void(int index)> change;
    // The typed CP437 character; setting it to 0 swallows the key.
    std::function<void(int index, int& ch)> keyPress;
    // Key code and shift state; setting the code to 0 swallows the key. A stroke
    // without a key code (an accented letter, say) does not come here.
    std::function<void(int index, int& code, int shift)> keyDown;
};

class Control {
public:
    Control(Form& form, Kind kind, std::string name, int index);
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    int index() const { return index_; }
    Form& form() const { return form_; }

    // Place relative to the container: the window's inside, or the inside of the frame
    // that holds it (row 0 is the first row below the frame's top border).
    Rect rect() const { return rect_; }
    void setRect(Rect r);
    Control* container() const { return container_; }
    void setContainer(Control* frame) { container_ = frame; }
    // Place on the screen.
    Rect screenRect() const;

    bool visible() const { return visible_; }
    void setVisible(bool v);
    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    // Shown and enabled, together with its frame.
    bool live() const;

    int foreColor() const { return fore_; }
    int backColor() const { return back_; }
    void setForeColor(int c);
    void setBackColor(int c);

    bool tabStop() const { return tabStop_; }
    void setTabStop(bool t) { tabStop_ = t; }
    virtual bool canFocus() const { return false; }
    bool hasFocus() const;
    void setFocus();

    // Draws the control again at once (inside a long event procedure).
    void refresh();

    Events on;

    // Input and drawing; the toolkit calls these.
    virtual void paint(Painter& p) const = 0;
    // Default handling of a key that the event procedures let through; true when used.
    virtual bool handleKey(const KeyStroke&) { return false; }
    virtual void handleMouse(const MouseInput&, int /*row*/, int /*col*/) {}
    // The access-key letter (upper case) from "&" in the caption, or 0.
    virtual char accessKey() const { return 0; }
    // What the access key does: a button is pressed, an option selected.
    virtual void activate() {}
    // Where the caret stands when this control has the focus (screen place), or false.
    virtual bool caret(int& /*row*/, int& /*col*/) const { return false; }

protected:
    void changed();
    void fire(const std::function<void(int)>& handler);
    int fore(int fallback) const { return fore_ == color::Default ? fallback : fore_; }
    int back(int fallback) const { return back_ == color::Default ? fallback : back_; }

private:
    Form& form_;
    Kind kind_;
    std::string name_;
    int index_;
    Rect rect_{};
    Control* container_ = nullptr;
    bool visible_ = true;
    bool enabled_ = true;
    bool tabStop_ = true;
    int fore_ = color::Default;
    int back_ = color::Default;
};

class Label : public Control {
public:
    enum class Align { Left, Center, Right };
    Label(Form& form, std::string name, int index) : Control(form, Kind::Label, name, index) {}
    const std::string& caption() const { return caption_; }
    void setCaption(std::string text);
    Align align() const { return align_; }
    void setAlign(Align a);
    void paint(Painter& p) const override;

private:
    std::string caption_;
    Align align_ = Align::Left;
};

class Button : public Control {
public:
    Button(Form& form, std::string name, int index) : Control(form, Kind::Button, name, index) {}
    const std::string& caption() const { return caption_; }
    void setCaption(std::string text);
    // The cancel button of its window is pressed by Esc.
    bool isCancel() const { return cancel_; }
    void setCancel(bool c);
    // Presses the button: its click procedure runs.
    void press();

    bool canFocus() const override { return true; }
    void paint(Painter& p) const override;
    bool handleKey(const KeyStroke& k) override;
    void handleMouse(const MouseInput& m, int row, int col) override;
    char accessKey() const override;
    void activate() override { press(); }

private:
    std::string caption_;
    bool cancel_ = false;
    bool pressedLook_ = false;
};

// Text box: one line or many. Lines of a multi-line text end with CR LF; a lone CR or
// LF breaks a line too. Selection start and length count bytes of the text.
class TextBox : public Control {
public:
    enum class ScrollBars { None, Horizontal, Vertical, Both };
    TextBox(Form& form, std::string name, int index) : Control(form, Kind::TextBox, name, index) {}

    const std::string& text() const { return text_; }
    void setText(std::string text);
    bool multiLine() const { return multiLine_; }
    void setMultiLine(bool m);
    bool border() const { return border_; }
    void setBorder(bool b);
    ScrollBars scrollBars() const { return scrollBars_; }
    void setScrollBars(ScrollBars s);
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool r) { readOnly_ = r; }
    int maxLength() const { return maxLength_; }
    void setMaxLength(int n) { maxLength_ = n; }
    // Shows every character as '*'.
    void setPasswordChar(char c) { password_ = c; }

    int selStart() const;
    int selLength() const;
    std::string selText() const;
    void setSelStart(int pos);
    void setSelLength(int len);
    // Replaces the selection (or inserts at the caret).
    void setSelText(const std::string& text);

    // The first line and column shown.
    int topLine() const { return topLine_; }
    int leftCol() const { return leftCol_; }
    void scrollTo(int line, int col = 0);

    bool canFocus() const override { return true; }
    void paint(Painter& p) const override;
    bool handleKey(const KeyStroke& k) override;
    void handleMouse(const MouseInput& m, int row, int col) override;
    bool caret(int& row, int& col) const override;

    // Layout helpers, public for tests.
    struct LineSpan {
        int start; // offset of the first byte
        int length; // bytes before the line break
    };
    std::vector<LineSpan> lines() const;
    void positionOf(int offset, int& line, int& col) const;
    int offsetOf(int line, int col) const;

private:
    Rect inner() const; // the text area on screen
    bool hasVBar() const;
    bool hasHBar() const;
    void moveCaret(int offset, bool extend);
    void insertText(const std::string& s);
    void deleteSelection();
    void ensureCaretVisible();
    void edited();

    std::string text_;
    bool multiLine_ = false;
    bool border_ = true;
    ScrollBars scrollBars_ = ScrollBars::None;
    bool readOnly_ = false;
    int maxLength_ = 0;
    char password_ = 0;
    int anchor_ = 0; // selection runs from anchor_ to caret_
    int caret_ = 0;
    int topLine_ = 0;
    int leftCol_ = 0;
    bool dragging_ = false;
};

// List box entries; shared by the list box, the combo box's list and the file list.
class ListBox : public Control {
public:
    ListBox(Form& form, std::string name, int index) : ListBox(form, Kind::ListBox, name, index) {}

    // Adds an entry at a position (-1 or the count: at the end).
    void addItem(std::string text, int position = -1);
    void removeItem(int position);
    void clear();
    int count() const { return static_cast<int>(items_.size()); }
    const std::string& item(int position) const;
    void setItem(int position, std::string text);
    // Data kept with an entry, never shown (a packet's full file name, say).
    const std::string& itemData(int position) const;
    void setItemData(int position, std::string data);

    // The selected entry, -1 for none. Setting it fires the click procedure, as the
    // user's selection does.
    int listIndex() const { return listIndex_; }
    void setListIndex(int i);
    int topIndex() const { return topIndex_; }
    void setTopIndex(int i);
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
        std::string text;
        std::string data;
    };
    // The entry at a position; a position outside the list is a programming fault.
    const Entry& entry(int position) const;
    std::vector<Entry> items_;
    int listIndex_ = -1;
    int topIndex_ = 0;
    bool border_ = true;
};

// The files of a directory that match a pattern list ("BLT*.* ; WELCOM*.*").
class FileListBox : public ListBox {
public:
    FileListBox(Form& form, std::string name, int index)
        : ListBox(form, Kind::FileList, std::move(name), index) {}
    const std::string& path() const { return path_; }
    void setPath(std::string dir);
    const std::string& pattern() const { return pattern_; }
    void setPattern(std::string patterns);
    // The selected file's name, empty when none.
    std::string fileName() const;
    void reload();

private:
    std::string path_;
    std::string pattern_ = "*.*";
};

// A text field with a drop-down list; the user may type or pick.
class ComboBox : public Control {
public:
    ComboBox(Form& form, std::string name, int index);
    ~ComboBox() override;

    const std::string& text() const { return edit_.text(); }
    void setText(std::string t);
    void addItem(std::string text, int position = -1) { list_.addItem(std::move(text), position); }
    void removeItem(int position) { list_.removeItem(position); }
    void clear() { list_.clear(); }
    int count() const { return list_.count(); }
    const std::string& item(int position) const { return list_.item(position); }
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

class Frame : public Control {
public:
    Frame(Form& form, std::string name, int index) : Control(form, Kind::Frame, name, index) {}
    const std::string& caption() const { return caption_; }
    void setCaption(std::string text);
    void paint(Painter& p) const override;

private:
    std::string caption_;
};

// An option button; the options of one container form a group where one is chosen.
class OptionButton : public Control {
public:
    OptionButton(Form& form, std::string name, int index)
        : Control(form, Kind::Option, name, index) {}
    const std::string& caption() const { return caption_; }
    void setCaption(std::string text);
    bool value() const { return value_; }
    // Choosing one clears the others of its group; the click procedure runs.
    void setValue(bool v);

    bool canFocus() const override { return true; }
    void paint(Painter& p) const override;
    bool handleKey(const KeyStroke& k) override;
    void handleMouse(const MouseInput& m, int row, int col) override;
    char accessKey() const override;
    void activate() override { setValue(true); }
    bool caret(int& row, int& col) const override;

private:
    std::string caption_;
    bool value_ = false;
};

// A horizontal bar that shows progress: minimum, maximum and value.
class Gauge : public Control {
public:
    Gauge(Form& form, std::string name, int index) : Control(form, Kind::Gauge, name, index) {}
    int min() const { return min_; }
    int max() const { return max_; }
    int value() const { return value_; }
    void setMin(int v);
    void setMax(int v);
    void setValue(int v);
    void paint(Painter& p) const override;

private:
    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
};

// Shared helpers for captions with an access key.
std::string captionText(const std::string& caption); // without the "&"
char captionAccessKey(const std::string& caption);
int captionAccessPos(const std::string& caption);    // where the letter stands, or -1

} // namespace ui
