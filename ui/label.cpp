#include "ui/label.h"

#include "ui/form.h"
#include "ui/toolkit.h"
#include "ui/unicode.h"

#include <algorithm>

namespace ui {

void Label::setCaption(std::string text) {
    caption_ = std::move(text);
    chars_ = message::fromCp437(caption_);
    changed();
}

void Label::setCaptionUtf8(std::string_view text) {
    chars_ = message::fromUtf8(text);
    caption_ = message::toCp437(chars_);
    changed();
}

std::string Label::captionUtf8() const { return message::toUtf8(chars_); }

void Label::setAlign(Align a) {
    align_ = a;
    changed();
}

void Label::setAccessKeys(bool on) {
    accessKeys_ = on;
    changed();
}

char Label::accessKey() const { return accessKeys_ ? captionAccessKey(caption_) : 0; }

void Label::paint(Painter& p) const {
    Rect r = screenRect();
    int fg = fore(form().foreColor());
    int bg = back(form().backColor());
    if (!enabled()) {
        fg = color::DarkGrey;
    }
    p.fill(r, ' ', fg, bg);
    if (accessKeys_) {
        paintWithAccessKey(p, r, fg, bg);
        return;
    }
    // A label of several rows breaks its caption at carriage returns.
    int row = 0;
    size_t start = 0;
    while (row < r.rows && start <= chars_.size()) {
        size_t end = chars_.find_first_of(U"\r\n", start);
        std::u32string line = chars_.substr(start, end == std::u32string::npos ? end : end - start);
        int len = 0;
        for (char32_t ch : line) {
            len += unicode::width(unicode::shown(ch));
        }
        int col = 0;
        if (align_ == Align::Center) {
            col = std::max(0, (r.cols - len) / 2);
        } else if (align_ == Align::Right) {
            col = std::max(0, r.cols - len);
        }
        p.textUnicode(r.row + row, r.col + col, line, fg, bg, r.cols - col);
        if (end == std::u32string::npos) {
            break;
        }
        start =
            end +
            ((chars_[end] == U'\r' && end + 1 < chars_.size() && chars_[end + 1] == U'\n') ? 2 : 1);
        ++row;
    }
}

// One row, the caption without its "&", the access letter standing out as on a button.
void Label::paintWithAccessKey(Painter& p, Rect r, int fg, int bg) const {
    const std::string text = captionText(caption_);
    const int len = static_cast<int>(text.size()); // one column a CP437 character
    int col = 0;
    if (align_ == Align::Center) {
        col = std::max(0, (r.cols - len) / 2);
    } else if (align_ == Align::Right) {
        col = std::max(0, r.cols - len);
    }
    p.text(r.row, r.col + col, text, fg, bg, r.cols - col);
    const int keyPos = captionAccessPos(caption_);
    // keyPos counts in the text without its "&", so it can index text directly.
    if (keyPos >= 0 && col + keyPos < r.cols && live()) {
        p.put(r.row, r.col + col + keyPos, static_cast<unsigned char>(text[keyPos]), color::Red,
              bg);
    }
}

} // namespace ui
