// Keys and mouse: the key strokes the back ends hand in, and their way to the window
// and control they are meant for.
#include "ui/toolkit.h"

#include "common/cp437.h"
#include "ui/dialogs.h"
#include "ui/option_button.h"
#include "ui/unicode.h"

#include <algorithm>
#include <cctype>

namespace ui {

namespace {

// Shown, and so is every frame around it: a control in a frame inside a hidden frame
// takes no click.
bool shownWithFrames(const Control& c) {
    for (const Control* p = &c; p; p = p->container()) {
        if (!p->visible()) {
            return false;
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------- keys

KeyStroke charKey(unsigned char c) {
    KeyStroke k;
    k.ch = c;
    if (c >= 'a' && c <= 'z') {
        k.code = c - 'a' + 'A';
    } else if (c >= 'A' && c <= 'Z') {
        k.code = c;
        k.shift = shift::Shift;
    } else if (c == '\r') {
        k.code = key::Enter;
    } else if (c == 27) {
        k.code = key::Escape;
    } else if (c == 8) {
        k.code = key::Backspace;
    } else if (c == '\t') {
        k.code = key::Tab;
    } else if (c <= ' ' || (c >= '0' && c <= '9')) {
        k.code = c;
    }
    // Other characters have no key code of their own: their byte values are the codes
    // of other keys ('.' is Delete, '$' is Home, '{' is F12).
    return k;
}

KeyStroke specialKey(int code, int shiftState) {
    KeyStroke k;
    k.code = code;
    k.shift = shiftState;
    // The keys that type a control character deliver it to the key-press procedure too.
    if (shiftState == shift::None || shiftState == shift::Shift) {
        if (code == key::Enter || code == key::Escape || code == key::Backspace ||
            (code == key::Tab && shiftState == shift::None)) {
            k.ch = code;
        }
    }
    return k;
}

KeyStroke altKey(char letter) {
    KeyStroke k;
    k.code = std::toupper(static_cast<unsigned char>(letter));
    k.shift = shift::Alt;
    return k;
}

KeyStroke unicodeKey(char32_t ch) {
    if (ch < 0x80) {
        return charKey(static_cast<unsigned char>(ch));
    }
    KeyStroke k;
    k.ch = cp437::fromUnicode(ch);
    k.unicode = ch;
    return k;
}

// ---------------------------------------------------------------------------- input

namespace {

// A frame's access key moves the focus to what the frame holds: the chosen option of
// its group when it holds one, else its first control that can take the focus.
void focusIntoFrame(Form& f, const Control& frame) {
    Control* first = nullptr;
    for (auto& c : f.controls()) {
        if (c->container() != &frame || !c->canFocus() || !c->live()) {
            continue;
        }
        if (c->kind() == Kind::Option && static_cast<const OptionButton&>(*c).value()) {
            f.focus(c.get());
            return;
        }
        if (!first) {
            first = c.get();
        }
    }
    if (first) {
        f.focus(first);
    }
}

// A label's access key moves the focus to the first control after it in the layout
// (the focus order) that can take it now, going round to the top.
void focusAfterLabel(Form& f, const Control& label) {
    const auto& all = f.controls();
    auto at = std::find_if(all.begin(), all.end(), [&](auto& c) { return c.get() == &label; });
    if (at == all.end()) {
        return;
    }
    const size_t start = static_cast<size_t>(at - all.begin()), n = all.size();
    for (size_t step = 1; step < n; ++step) {
        Control* c = all[(start + step) % n].get();
        if (c->canFocus() && c->live()) {
            f.focus(c);
            return;
        }
    }
}

} // namespace

void Toolkit::key(const KeyStroke& k) {
    Form* f = activeForm();
    // Nothing is done that the user cannot see.
    if (!f || screenTooSmall()) {
        return;
    }
    EventScope scope(*this, *f);
    // A note on the last command goes with the next key.
    f->setKeyNote({});
    dispatchKey(*f, k);
}

void Toolkit::dispatchKey(Form& f, const KeyStroke& k) {
    Control* c = f.activeControl();
    if (c && !c->live()) {
        f.focusNext(false);
        c = f.activeControl();
    }
    if (c) {
        KeyStroke k2 = k;
        // A character without a key code (such as an accented letter) goes to the key
        // press procedure alone.
        if (k2.code && c->on.keyDown) {
            EventScope s(*this, f);
            c->on.keyDown(c->index(), k2.code, k2.shift);
            if (k2.code == 0) {
                return;
            }
        }
        if (k2.ch && c->on.keyPress) {
            EventScope s(*this, f);
            int typed = k2.ch;
            c->on.keyPress(c->index(), k2.ch);
            if (k2.ch == 0) {
                return;
            }
            if (k2.ch != typed) {
                // The procedure put a CP437 character of its own in place of the typed one.
                k2.unicode = 0;
            }
        }
        // A procedure may have moved the focus or closed the window.
        if (activeForm() != &f || f.activeControl() != c) {
            return;
        }
        if (c->handleKey(k2)) {
            return;
        }
    }
    if (f.onFormKey(k)) {
        return;
    }
    if (isHelpKey(k) && !f.keys().keys.empty()) {
        showKeyList(f);
        return;
    }
    if (k.code == key::Tab && !(k.shift & (shift::Alt | shift::Ctrl))) {
        f.focusNext((k.shift & shift::Shift) != 0);
        return;
    }
    if (k.code == key::Escape) {
        if (Control* cancel = f.cancelButton(); cancel && cancel->live()) {
            static_cast<Button*>(cancel)->press();
        }
        return;
    }
    // Access keys: Alt and the letter anywhere; the plain letter while a button or an
    // option button has the focus.
    bool alt = (k.shift & shift::Alt) != 0;
    bool plain = !alt && !(k.shift & shift::Ctrl) && c &&
                 (c->kind() == Kind::Button || c->kind() == Kind::Option);
    if ((alt || plain) && k.code >= '0' && k.code <= 'Z') {
        char letter = static_cast<char>(k.code);
        for (auto& ctl : f.controls()) {
            if (ctl->accessKey() == letter && ctl->live()) {
                if (ctl->kind() == Kind::Frame) {
                    focusIntoFrame(f, *ctl);
                    if (static_cast<const Frame&>(*ctl).flips()) {
                        flipChoice(f, *ctl);
                    }
                    return;
                }
                if (ctl->kind() == Kind::Label) {
                    focusAfterLabel(f, *ctl);
                    return;
                }
                f.focus(ctl.get());
                ctl->activate();
                return;
            }
        }
        return;
    }
    // Arrows move between buttons, as in a DOS dialog.
    if (c && c->kind() == Kind::Button && k.shift == shift::None &&
        (k.code == key::Left || k.code == key::Right || k.code == key::Up || k.code == key::Down)) {
        f.focusNext(k.code == key::Left || k.code == key::Up);
    }
}

void Toolkit::mouse(const MouseInput& m) {
    if (screenTooSmall()) {
        return;
    }
    if (m.action == MouseAction::RightPress) {
        // The right button backs out of the window, as Esc does.
        key(specialKey(key::Escape));
        return;
    }
    if (mouseGrab_ && (m.action == MouseAction::Drag || m.action == MouseAction::Release)) {
        Control* c = mouseGrab_;
        if (m.action == MouseAction::Release) {
            mouseGrab_ = nullptr;
        }
        // A window that the click opened lies over the control now: its moves and its
        // release are not the control's.
        if (!accepts(c->form())) {
            mouseGrab_ = nullptr;
            return;
        }
        EventScope scope(*this, c->form());
        c->handleMouse(m, m.row, m.col);
        return;
    }
    if (m.action == MouseAction::Release || m.action == MouseAction::Drag) {
        return;
    }
    Form* target = nullptr;
    for (auto it = zorder_.rbegin(); it != zorder_.rend(); ++it) {
        if ((*it)->rect().contains(m.row, m.col)) {
            target = *it;
            break;
        }
    }
    // An open drop-down list lies over everything.
    if (Form* f = activeForm()) {
        for (auto& ctl : f->controls()) {
            if (ctl->kind() == Kind::ComboBox) {
                auto* combo = static_cast<ComboBox*>(ctl.get());
                if (combo->droppedDown()) {
                    EventScope scope(*this, *f);
                    combo->handleMouse(m, m.row, m.col);
                    return;
                }
            }
        }
    }
    if (!target || !accepts(*target)) {
        if (m.action == MouseAction::Press && !target) {
            return;
        }
        if (target && !accepts(*target)) {
            bell();
        }
        return;
    }
    if (target != zorder_.back()) {
        // Clicking a window brings it to the front.
        zorder_.erase(std::remove(zorder_.begin(), zorder_.end(), target), zorder_.end());
        zorder_.push_back(target);
        changed();
    }
    EventScope scope(*this, *target);
    const auto& controls = target->controls();
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        Control* c = it->get();
        if (!c->screenRect().contains(m.row, m.col) || !shownWithFrames(*c)) {
            continue;
        }
        if (c->kind() == Kind::Frame) {
            continue; // the frame's own controls lie inside it
        }
        if (!c->live()) {
            return;
        }
        if (c->canFocus() && m.action != MouseAction::WheelUp &&
            m.action != MouseAction::WheelDown) {
            const int asked = questions_;
            target->focus(c);
            if (target->activeControl() != c) {
                return;
            }
            if (questions_ != asked && m.action == MouseAction::Press &&
                c->kind() == Kind::Button) {
                // The field left asked a question first, and the mouse was let go while
                // it was open (or is let go later, and does nothing more): the click
                // presses the button now that the question is answered.
                static_cast<Button*>(c)->press();
                return;
            }
        }
        // The control follows the mouse until it is let go; a button is pressed by the
        // release of a single click only.
        if (m.action == MouseAction::Press ||
            (m.action == MouseAction::DoubleClick && c->kind() != Kind::Button)) {
            mouseGrab_ = c;
        }
        c->handleMouse(m, m.row, m.col);
        if (!c->canFocus() &&
            (m.action == MouseAction::Press || m.action == MouseAction::DoubleClick)) {
            // Labels and the like only report the click.
            auto& handler = m.action == MouseAction::Press ? c->on.click : c->on.dblClick;
            if (handler) {
                handler(c->index());
            }
        }
        return;
    }
}

void Toolkit::clickControl(Control& c) {
    Form& f = c.form();
    if (!accepts(f)) {
        throw UiError("window " + f.name() + " does not take input now");
    }
    if (!c.live()) {
        note("click on " + c.name() + " ignored: disabled or hidden");
        return;
    }
    EventScope scope(*this, f);
    if (c.canFocus()) {
        f.focus(&c);
        if (f.activeControl() != &c) {
            return;
        }
    }
    switch (c.kind()) {
    case Kind::Button:
    case Kind::Option: c.activate(); break;
    default:
        if (c.on.click) {
            c.on.click(c.index());
        }
        break;
    }
}

void Toolkit::doubleClickControl(Control& c) {
    Form& f = c.form();
    if (!accepts(f)) {
        throw UiError("window " + f.name() + " does not take input now");
    }
    if (!c.live()) {
        return;
    }
    EventScope scope(*this, f);
    if (c.canFocus()) {
        f.focus(&c);
    }
    if (c.on.dblClick) {
        c.on.dblClick(c.index());
    }
}

bool isHelpKey(const KeyStroke& k) {
    return (k.code == key::F1 && k.shift == shift::None) ||
           (k.code == 'H' && k.shift == shift::Alt);
}

} // namespace ui
