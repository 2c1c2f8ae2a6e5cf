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
}

} // namespace ui
