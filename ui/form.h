// A window: its caption, place and colours, the controls laid out on it as data, and
// the event procedures of the window's own module.
#pragma once

#include "ui/controls.h"
#include "ui/layout.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class Toolkit;

// One control of a window's layout.
struct ControlSpec {
    Kind kind = Kind::Label;
    std::string name = {};
    int index = -1; // the index within a control array, -1 for a single control
    std::string caption = {};
    Rect rect = {};
    std::string container = {}; // the frame that holds it, empty for the window itself
    int fore = color::Default;
    int back = color::Default;
};

// One key of a window: what the user presses and what it does. The window's key line
// and its key list (F1) are both made from its table of these.
struct KeyHelp {
    std::string keys;   // "Alt+W", "0-9", "F1"
    std::string what;   // "Wrapped view"
    bool onLine = true; // on the key line too; else only in the key list (the window shows
                        // it elsewhere, or the line has no room for it)
    // The key list's longer words, where the line's are short; empty: the same.
    std::string listKeys = {};
    std::string listWhat = {};
};

// A window's keys and where its key line stands: a row of the window counted from its top
// border (-1: its bottom border) and the column where the line starts.
struct KeyTable {
    std::vector<KeyHelp> keys;
    int row = -1;
    int col = 2;
};

// The keys that show a window's key list.
inline const KeyHelp HelpKeys{"F1", "Keys", true, "F1, Alt+H", "This list of the keys"};

struct FormLayout {
    std::string name;
    std::string caption;
    Rect rect; // outer place of the window at 80 by 25, border included
    int fore = color::Black;
    int back = color::LightGrey;
    std::vector<ControlSpec> controls;
    // The control that takes the focus when the window opens and whenever a window or a
    // dialog above it closes (its main list); empty: the focus stays where it was.
    std::string mainControl = {};
    KeyTable keys = {};
    // In a larger terminal: where the window stands, and the controls that take the room
    // (see layOut); the others keep their size.
    Placement placement = Placement::Centred;
    std::vector<StretchSpec> stretch = {};
};

class Form {
public:
    Form(Toolkit& toolkit, const FormLayout& layout);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    Toolkit& toolkit() const { return toolkit_; }
    const std::string& name() const { return name_; }

    const std::string& caption() const { return caption_; }
    void setCaption(std::string c);
    Rect rect() const { return rect_; }
    // The inside of the border, where controls and printed text stand (screen place).
    Rect clientRect() const;
    int foreColor() const { return fore_; }
    int backColor() const { return back_; }
    void setForeColor(int c);
    void setBackColor(int c);

    // Showing blocks a modal show until the window is hidden.
    void show();
    void showModal();
    void hide();
    // Takes the window off and forgets it; the next reference loads it afresh.
    void unload();
    bool isVisible() const { return visible_; }
    bool isModal() const { return modal_; }
    bool isLoaded() const { return loaded_; }

    // Printing on the window's inside, from its top left after cls().
    void cls();
    void print(const std::string& cp437Text, bool newLine = true);
    int currentRow() const { return printRow_; }
    int currentCol() const { return printCol_; }
    void setPrintPos(int row, int col) { printRow_ = row, printCol_ = col; }
    const std::vector<std::string>& printed() const { return canvas_; }

    // Controls by name (and index for control arrays).
    Control& control(const std::string& name, int index = -1) const;
    Control* findControl(const std::string& name, int index = -1) const;
    Label& label(const std::string& name, int index = -1) const;
    Button& button(const std::string& name, int index = -1) const;
    TextBox& textBox(const std::string& name, int index = -1) const;
    ListBox& listBox(const std::string& name, int index = -1) const;
    ComboBox& comboBox(const std::string& name, int index = -1) const;
    Frame& frame(const std::string& name, int index = -1) const;
    OptionButton& option(const std::string& name, int index = -1) const;
    Gauge& gauge(const std::string& name, int index = -1) const;
    FileListBox& fileList(const std::string& name, int index = -1) const;
    // Every control of an array, by index.
    std::vector<Control*> controlArray(const std::string& name) const;
    // The same event procedures for every member of an array (or a single control).
    Events& on(const std::string& name, int index = -1) { return control(name, index).on; }
    void onArray(const std::string& name, const Events& events);
    const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }
    Control* cancelButton() const;

    // The main control (see FormLayout), or null.
    Control* mainControl() const;
    // Gives the main control the focus, a list's selection scrolled into view; nothing
    // when the window has none or it cannot take the focus now.
    void focusMain();

    const KeyTable& keys() const { return keys_; }
    void setKeys(KeyTable keys);
    // A word on what a command just did, at the right end of the key line's row until
    // the next key reaches the window; empty: none.
    const std::string& keyNote() const { return keyNote_; }
    void setKeyNote(std::string text);
    // The key list, one key a line, as the F1 box shows it.
    std::string keyList() const;

    Control* activeControl() const { return active_; }
    // Moves the focus, firing lost-focus and got-focus.
    void focus(Control* c);
    void focusNext(bool backwards);

    // Places the window and its controls for a terminal of rows by cols, from its table;
    // a text box keeps the line at its top in view, a list its selection.
    void layOut(int rows, int cols);
    int laidRows() const { return laidRows_; }
    int laidCols() const { return laidCols_; }
    // Called after the window was laid out again for another terminal size.
    virtual void onLayout() {}

    // Called once when the window is loaded (first reference).
    virtual void onLoad() {}
    // Called when the window is shown and when it is hidden.
    virtual void onShow() {}
    virtual void onHide() {}
    // A key that no control used (after the key-down and key-press procedures).
    virtual bool onFormKey(const KeyStroke&) { return false; }

    // For the toolkit.
    void loadNow();
    void markChanged();
    void setVisibleFlag(bool v, bool modal) { visible_ = v, modal_ = modal; }
    int busy = 0; // event procedures of this window now running

private:
    Control& typed(const std::string& name, int index, Kind kind) const;

    Toolkit& toolkit_;
    std::string name_;
    std::string caption_;
    Rect rect_;
    int fore_;
    int back_;
    bool visible_ = false;
    bool modal_ = false;
    bool loaded_ = false;
    std::vector<std::unique_ptr<Control>> controls_;
    Control* active_ = nullptr;
    std::string mainControl_;
    KeyTable keys_;
    std::string keyNote_;
    FormLayout table_; // the places at 80 by 25 and the stretch
    int laidRows_ = ScreenRows;
    int laidCols_ = ScreenCols;
    std::vector<std::string> canvas_;
    int printRow_ = 0;
    int printCol_ = 0;
};

} // namespace ui
