/*
 * Keeps one option chosen in a group, where a group is the option controls of one form that share
 * a container. No group object exists: each operation walks the form's control list and compares
 * containers. Keys, the mouse and flipChoice end in setValue, which clears the siblings, sets its
 * own flag and runs the click procedure on a change to chosen. Focus is moved before that call,
 * since the click procedure may hide controls.
 */
#include "ui/option_button.h"

#include "ui/form.h"
#include "ui/frame.h"
#include "ui/toolkit.h"

#include <algorithm>
#include <vector>

namespace ui {

void OptionButton::setCaption(std::string text) {
    caption_ = std::move(text);
    changed();
}

void OptionButton::setValue(bool v) {
    // Siblings are cleared before the click procedure runs, so it finds one option chosen. They
    // get no click of their own, and setValue(false) leaves the rest alone.
    if (v) {
        for (auto& c : form().controls()) {
            if (c.get() != this && c->kind() == Kind::Option && c->container() == container()) {
                auto* o = static_cast<OptionButton*>(c.get());
                if (o->value_) {
                    o->value_ = false;
                    o->changed();
                }
            }
        }
    }
    bool was = value_;
    value_ = v;
    changed();
    if (v && !was) {
        fire(on.click);
    }
}

char OptionButton::accessKey() const { return captionAccessKey(caption_); }

void flipChoice(Form& form, const Control& frame) {
    OptionButton* first = nullptr;
    OptionButton* other = nullptr;
    for (auto& c : form.controls()) {
        if (c->kind() != Kind::Option || c->container() != &frame || !c->live()) {
            continue;
        }
        auto* o = static_cast<OptionButton*>(c.get());
        if (!first) {
            first = o;
        }
        if (!o->value() && !other) {
            other = o;
        }
    }
    // With A chosen of A and B, first is A and other is B, so B is next. The fallback serves a
    // group whose live options are all chosen, such as a single one.
    OptionButton* next = other ? other : first;
    if (!next) {
        return;
    }
    form.focus(next);
    next->setValue(true);
    // Asked again after setValue, as the click procedure may have moved the focus or hidden the
    // frame.
    if (Control* now = form.activeControl(); now && !now->live()) {
        form.focusNext(false);
    }
}

bool OptionButton::handleKey(const KeyStroke& k) {
    if (k.code == key::Space && k.shift == shift::None) {
        const Control* frame = container();
        if (frame && frame->kind() == Kind::Frame && static_cast<const Frame*>(frame)->flips()) {
            flipChoice(form(), *frame);
        } else {
            setValue(true);
        }
        return true;
    }
    if (k.code == key::Up || k.code == key::Down || k.code == key::Left || k.code == key::Right) {
        // Arrows move through the group, choosing as they go.
        std::vector<OptionButton*> group;
        for (auto& c : form().controls()) {
            if (c->kind() == Kind::Option && c->container() == container() && c->live()) {
                group.push_back(static_cast<OptionButton*>(c.get()));
            }
        }
        auto it = std::find(group.begin(), group.end(), this);
        // An option that is not live, or is alone, still uses up the arrow key.
        if (it == group.end() || group.size() < 2) {
            return true;
        }
        size_t i = it - group.begin();
        bool back = k.code == key::Up || k.code == key::Left;
        // Wraps at both ends: of three, Up from 0 gives (0 + 3 - 1) % 3 = 2 and Down from 2 gives
        // 0. Adding the size first keeps the unsigned index from going below zero.
        size_t next = back ? (i + group.size() - 1) % group.size() : (i + 1) % group.size();
        group[next]->setFocus();
        group[next]->setValue(true);
        return true;
    }
    return false;
}

void OptionButton::handleMouse(const MouseInput& m, int, int) {
    if (m.action == MouseAction::Press) {
        setValue(true);
    }
}

bool OptionButton::caret(int& row, int& col) const {
    Rect r = screenRect();
    row = r.row;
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
    // The mark takes three columns and a blank follows, so the caption starts at column 4 and has
    // four columns less.
    p.text(r.row, r.col, value_ ? "(\x07)" : "( )", fg, bg);
    std::string text = captionText(caption_);
    bool focus = hasFocus();
    p.text(r.row, r.col + 4, text, focus ? color::White : fg,
           focus ? color::Blue | color::Selected : bg, r.cols - 4);
    int keyPos = captionAccessPos(caption_);
    if (keyPos >= 0 && enabled() && keyPos < r.cols - 4) {
        p.put(r.row, r.col + 4 + keyPos, static_cast<unsigned char>(text[keyPos]),
              focus ? color::Yellow : color::Red, focus ? color::Blue | color::Selected : bg);
    }
    if (focus) {
        p.cursor(r.row, r.col + 1);
    }
}

} // namespace ui
