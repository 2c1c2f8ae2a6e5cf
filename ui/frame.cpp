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
    p.box(r, fg, bg, caption_);
    // The access letter stands out as on a button; the caption starts two cells in,
    // after a blank.
    const std::string text = captionText(caption_);
    const int keyPos = captionAccessPos(caption_);
    if (keyPos >= 0 && r.rows >= 2 && keyPos < r.cols - 5 && live()) {
        p.put(r.row, r.col + 3 + keyPos, static_cast<unsigned char>(text[keyPos]), color::Red,
              bg);
    }
}

char Frame::accessKey() const { return captionAccessKey(caption_); }

} // namespace ui
