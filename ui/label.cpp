#include "ui/label.h"

#include "ui/form.h"
#include "ui/toolkit.h"

#include <algorithm>

namespace ui {

void Label::setCaption(std::string text) {
    caption_ = std::move(text);
    changed();
}

void Label::setAlign(Align a) {
    align_ = a;
    changed();
}

void Label::paint(Painter& p) const {
    Rect r = screenRect();
    int fg = fore(form().foreColor());
    int bg = back(form().backColor());
    if (!enabled()) {
        fg = color::DarkGrey;
    }
    p.fill(r, ' ', fg, bg);
    // A label of several rows breaks its caption at carriage returns.
    int row = 0;
    size_t start = 0;
    while (row < r.rows && start <= caption_.size()) {
        size_t end = caption_.find_first_of("\r\n", start);
        std::string line = caption_.substr(start, end == std::string::npos ? end : end - start);
        int len = static_cast<int>(line.size());
        int col = 0;
        if (align_ == Align::Center) {
            col = std::max(0, (r.cols - len) / 2);
        } else if (align_ == Align::Right) {
            col = std::max(0, r.cols - len);
        }
        p.text(r.row + row, r.col + col, line, fg, bg, r.cols - col);
        if (end == std::string::npos) {
            break;
        }
        start = end + ((caption_[end] == '\r' && end + 1 < caption_.size() && caption_[end + 1] == '\n') ? 2 : 1);
        ++row;
    }
}

} // namespace ui
