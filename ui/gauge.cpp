/*
 * Draws a progress bar by turning the value's place between minimum and maximum into a count of
 * solid cells, worked out afresh at each paint.
 */
#include "ui/gauge.h"

#include "ui/form.h"
#include "ui/toolkit.h"

#include <algorithm>

namespace ui {

namespace {

constexpr unsigned char kShade = 0xB0, kBlock = 0xDB; // CP437

} // namespace

void Gauge::setMin(int v) {
    min_ = v;
    changed();
}

void Gauge::setMax(int v) {
    max_ = v;
    changed();
}

void Gauge::setValue(int v) {
    value_ = v;
    changed();
}

// A value outside the range counts as the nearer end, and the division rounds down: 50 of 0 to 100
// on 25 columns fills 12, and the last cell fills only at the maximum.
int Gauge::filledCells() const {
    long range = static_cast<long>(max_) - min_;
    long v = std::clamp<long>(value_, min_, max_);
    return range > 0 ? static_cast<int>(((v - min_) * screenRect().cols) / range) : 0;
}

void Gauge::paint(Painter& p) const {
    Rect r = screenRect();
    int fg = fore(color::Blue);
    int bg = back(color::LightGrey);
    int filled = filledCells();
    for (int row = 0; row < r.rows; ++row) {
        for (int c = 0; c < r.cols; ++c) {
            p.put(r.row + row, r.col + c, c < filled ? kBlock : kShade, fg, bg);
        }
    }
}

} // namespace ui
