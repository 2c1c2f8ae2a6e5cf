// The base of every control, and what they share: their kinds, their event procedures
// and the captions with an access key.
#pragma once

#include "ui/types.h"

#include <functional>
#include <string>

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
    // The typed character as CP437 ('?' for one CP437 lacks; the text box still takes
    // the typed Unicode character); setting it to 0 swallows the key, setting it to
    // another character types that one instead.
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

    // Draws the control again at once (inside a long event procedure); when the screen was
    // drawn a moment ago, with the next drawing instead (see Backend::redrawSoon).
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

// Shared helpers for captions with an access key.
std::string captionText(const std::string& caption); // without the "&"
char captionAccessKey(const std::string& caption);
int captionAccessPos(const std::string& caption); // where the letter stands, or -1

} // namespace ui
