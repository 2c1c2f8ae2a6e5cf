/*
 * Implements a push button: its caption, cancel role, keys, mouse and drawing. Enter, Space and a
 * mouse release over the button all end in press, which fires the click handler only while the
 * button is live. The setters and the mouse code store the new state and call changed, and paint
 * draws from that state.
 */
#include "ui/button.h"

#include "ui/form.h"
#include "ui/toolkit.h"

#include <algorithm>

namespace ui {

void Button::setCaption(std::string text) {
    caption_ = std::move(text);
    changed();
}

void Button::setCancel(bool c) {
    if (c) {
        // A window has one cancel button: this one takes the part over.
        for (auto& other : form().controls()) {
            // The kind test is what makes the cast below valid.
            if (other.get() != this && other->kind() == Kind::Button) {
                static_cast<Button*>(other.get())->cancel_ = false;
            }
        }
    }
    cancel_ = c;
    changed();
}

void Button::press() {
    // Tested here so that keys and mouse obey the same rule; handleKey reports the key as used
    // even when nothing fires.
    if (!live()) {
        return;
    }
    fire(on.click);
}

char Button::accessKey() const { return captionAccessKey(caption_); }

bool Button::handleKey(const KeyStroke& k) {
    if (k.shift == shift::None && (k.code == key::Enter || k.code == key::Space)) {
        press();
        return true;
    }
    return false;
}

void Button::handleMouse(const MouseInput& m, int row, int col) {
    // A button is pressed when the mouse is let go over it, as on DOS.
    Rect r = screenRect();
    if (m.action == MouseAction::Press) {
        pressedLook_ = true;
        changed();
    } else if (m.action == MouseAction::Release) {
        bool over = r.contains(row, col);
        pressedLook_ = false;
        changed();
        // Comes last, so the click handler runs with the normal look already restored.
        if (over) {
            press();
        }
    }
}

void Button::paint(Painter& p) const {
    Rect r = screenRect();
    int bg = back(form().backColor());
    int fg = fore(color::Black);
    bool focus = hasFocus();
    int capFg = focus ? color::White : fg;
    int capBg = focus ? color::Blue | color::Selected : bg;
    // The pressed colour wins over the focus colour.
    if (pressedLook_) {
        capBg = color::Cyan | color::Selected;
    }
    if (!enabled()) {
        capFg = color::DarkGrey;
    }
    std::string text = captionText(caption_);
    int keyPos = captionAccessPos(caption_);
    int captionRow = r.row + r.rows / 2;
    int inner = r.cols;
    int left = r.col;
    // A box needs a row for each border and one for the caption.
    if (r.rows >= 3) {
        p.box(r, enabled() ? fg : color::DarkGrey, bg);
        inner = r.cols - 2;
        left = r.col + 1;
    } else {
        p.fill(r, ' ', fg, bg);
    }
    int len = static_cast<int>(text.size());
    // Centres the caption: 4 letters in 18 columns start 7 in. One that is too long starts at the
    // left edge.
    int start = left + std::max(0, (inner - len) / 2);
    if (r.rows < 3) {
        // One-row buttons show their caption between angle brackets.
        p.text(captionRow, left, "<", fg, bg, 1);
        p.text(captionRow, left + inner - 1, ">", fg, bg, 1);
    }
    // On a low button the fill leaves out the first and last column, which hold the brackets.
    p.fill(Rect{captionRow, left + (r.rows < 3 ? 1 : 0), 1, inner - (r.rows < 3 ? 2 : 0)}, ' ',
           capFg, capBg);
    p.text(captionRow, start, text, capFg, capBg, inner);
    // Draws the access key's letter again in its own colour, over the caption.
    if (keyPos >= 0 && enabled()) {
        p.put(captionRow, start + keyPos, static_cast<unsigned char>(text[keyPos]),
              focus ? color::Yellow : color::Red, capBg);
    }
    if (focus) {
        // Without an access key the cursor goes to the start of the caption.
        p.cursor(captionRow, start + std::max(0, keyPos));
    }
}

} // namespace ui
