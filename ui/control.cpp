/*
 * Holds what controls have in common: captions with an access key, place, visibility, colours,
 * focus and the running of event procedures. Setters store a value and then call changed, which
 * passes through the form to the toolkit while the window is visible. The form, not the control,
 * knows which control has the focus, so hiding or disabling the focused one asks the form to move
 * it on.
 */
#include "ui/control.h"

#include "ui/form.h"
#include "ui/toolkit.h"

#include <cctype>

namespace ui {

namespace {

// CP437 arrows of the scroll bars.
constexpr unsigned char kArrowUp = 0x18, kArrowDown = 0x19, kArrowLeft = 0x1B, kArrowRight = 0x1A;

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
    return "control";
}

// A single "&" is dropped and a doubled one shows as one: "A&&B&c" gives "A&Bc". A "&" at the very
// end has nothing to mark and stays.
std::string captionText(const std::string& caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) {
            ++i;
        }
        out += caption[i];
    }
    return out;
}

// Counts shown characters, not caption bytes, so the result is an index into captionText: for
// "A&&B&c" it is 3, the "c" in "A&Bc".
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
    // toupper is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(captionText(caption)[pos])));
}

// ---------------------------------------------------------------------------- Control

Control::Control(Form& form, Kind kind, std::string name, int index)
    : form_(form), kind_(kind), name_(std::move(name)), index_(index) {}

void Control::setRect(Rect r) {
    rect_ = r;
    changed();
}

Rect Control::screenRect() const {
    Rect origin = form_.clientRect();
    // Nested frames add up by recursion: a frame at screen row 7, column 13 puts its control at 0,
    // 0 on row 8, column 14.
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
    // visible_ is already false here, so focusNext leaves this control out and starts from the
    // first tab stop.
    if (!v && hasFocus()) {
        form_.focusNext(false);
    }
    changed();
}

void Control::setEnabled(bool e) {
    if (enabled_ == e) {
        return;
    }
    enabled_ = e;
    if (!e && hasFocus()) {
        form_.focusNext(false);
    }
    changed();
}

bool Control::live() const { return visible_ && enabled_ && (!container_ || container_->live()); }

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
    form_.toolkit().redrawSoon();
}

void Control::changed() { form_.markChanged(); }

void Control::fire(const std::function<void(int)>& handler) {
    if (handler) {
        EventScope scope(form_.toolkit(), form_);
        handler(index_);
    }
}

// Painter scroll bars live with the other drawing helpers in painting.cpp; these are the
// arrows they use.
unsigned char scrollArrow(int which) {
    switch (which) {
    case 0: return kArrowUp;
    case 1: return kArrowDown;
    case 2: return kArrowLeft;
    default: return kArrowRight;
    }
}

} // namespace ui
