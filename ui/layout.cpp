#include "ui/layout.h"

#include "ui/form.h"

#include <algorithm>

namespace ui {

namespace {

bool right(Stretch s) { return s == Stretch::Right || s == Stretch::Both; }
bool down(Stretch s) { return s == Stretch::Down || s == Stretch::Both; }

Stretch stretchOf(const FormLayout& l, const std::string& name) {
    for (const auto& s : l.stretch) {
        if (s.name == name) {
            return s.stretch;
        }
    }
    return Stretch::None;
}

bool rowsOverlap(Rect a, Rect b) { return a.row < b.row + b.rows && b.row < a.row + a.rows; }
bool colsOverlap(Rect a, Rect b) { return a.col < b.col + b.cols && b.col < a.col + a.cols; }

} // namespace

LaidOut layOut(const FormLayout& l, int rows, int cols) {
    const int dy = std::max(0, rows - ScreenRows);
    const int dx = std::max(0, cols - ScreenCols);
    LaidOut out;
    out.window = l.rect;
    int growRows = 0, growCols = 0;
    switch (l.placement) {
    case Placement::Fill:
        growRows = dy;
        growCols = dx;
        out.window.rows += dy;
        out.window.cols += dx;
        break;
    case Placement::Centred:
        out.window.row += dy / 2;
        out.window.col += dx / 2;
        break;
    case Placement::TopLeft: break;
    }

    const size_t n = l.controls.size();
    out.controls.resize(n);
    // The room each control gained, which the controls it holds share.
    std::vector<int> gainedRows(n, 0), gainedCols(n, 0);
    auto containerOf = [&](size_t i) -> int {
        const std::string& c = l.controls[i].container;
        if (c.empty()) {
            return -1;
        }
        for (size_t j = 0; j < i; ++j) {
            if (l.controls[j].name == c) {
                return static_cast<int>(j);
            }
        }
        return -1;
    };
    std::vector<int> container(n);
    for (size_t i = 0; i < n; ++i) {
        container[i] = containerOf(i);
    }
    for (size_t i = 0; i < n; ++i) {
        const ControlSpec& control = l.controls[i];
        const int holder = container[i];
        const int roomRows = holder < 0 ? growRows : gainedRows[static_cast<size_t>(holder)];
        const int roomCols = holder < 0 ? growCols : gainedCols[static_cast<size_t>(holder)];
        const Stretch own = stretchOf(l, control.name);
        Rect r = control.rect;
        if (roomRows > 0 || roomCols > 0) {
            bool moveDown = false, moveRight = false;
            for (size_t j = 0; j < n; ++j) {
                if (j == i || container[j] != holder) {
                    continue;
                }
                const Rect other = l.controls[j].rect;
                const Stretch s = stretchOf(l, l.controls[j].name);
                // Below it, or standing on the lower edge of a frame that grows down.
                const bool onLowerEdge = l.controls[j].kind == Kind::Frame && r.rows == 1 &&
                                         r.row == other.row + other.rows - 1;
                if (!down(own) && down(s) && colsOverlap(r, other) &&
                    (r.row >= other.row + other.rows || onLowerEdge)) {
                    moveDown = true;
                }
                if (!right(own) && right(s) && rowsOverlap(r, other) &&
                    r.col >= other.col + other.cols) {
                    moveRight = true;
                }
            }
            if (down(own)) {
                r.rows += roomRows;
                gainedRows[i] = roomRows;
            } else if (moveDown) {
                r.row += roomRows;
            }
            if (right(own)) {
                r.cols += roomCols;
                gainedCols[i] = roomCols;
            } else if (moveRight) {
                r.col += roomCols;
            }
        }
        out.controls[i] = r;
    }
    return out;
}

} // namespace ui
