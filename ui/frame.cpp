#include "ui/frame.h"

#include "ui/form.h"
#include "ui/toolkit.h"

namespace ui {

void Frame::setCaption(std::string text) {
    caption_ = std::move(text);
    changed();
}

void Frame::paint(Painter& p) const {
    Rect r = screenRect();
    int fg = fore(form().foreColor());
    int bg = back(form().backColor());
    p.fill(r, ' ', fg, bg);
    p.box(r, fg, bg);
    const std::string text = captionText(caption_);
    if (text.empty() || r.cols <= 4) {
        return;
    }
    // The caption stands after a piece of the top line; one too long for that place
    // (the blank after it may go) starts at the corner instead, so that it shows whole.
    const std::string shown = " " + text + " ";
    int at = r.col + 2, room = r.cols - 4;
    if (static_cast<int>(shown.size()) - 1 > room) {
        at = r.col + 1;
        room = r.cols - 2;
    }
    p.text(r.row, at, shown, fg, bg, room);
    // The access letter stands out as on a button.
    const int keyPos = captionAccessPos(caption_);
    if (keyPos >= 0 && keyPos + 1 < room && live()) {
        p.put(r.row, at + 1 + keyPos, static_cast<unsigned char>(text[keyPos]), color::Red, bg);
    }
}

char Frame::accessKey() const { return captionAccessKey(caption_); }

} // namespace ui
