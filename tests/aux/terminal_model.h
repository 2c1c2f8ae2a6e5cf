// What bytes sent to the terminal leave on an 80 by 25 screen (or a larger one), as xterm and tmux
// take them: ESC [ 2 J clears without moving the cursor, SGR 1 is bold (not a colour), and a line
// wraps when a character follows one written in the last column. Enough of a terminal to see what
// the console writer's output looks like.
#pragma once

#include "message/codec.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace termmodel {

struct Cell {
    char32_t ch = U' ';
    int fg = 39; // SGR colour numbers: 30-37, 90-97, 39 the terminal's own
    int bg = 49; // 40-47, 49 the terminal's own
    bool bold = false;
    bool operator==(const Cell&) const = default;
};

class Screen {
public:
    // 80 by 25, or the size of a larger terminal.
    explicit Screen(int rows = 25, int cols = 80)
        : Rows(rows), Cols(cols), cells_(Rows, std::vector<Cell>(Cols)) {}
    const int Rows;
    const int Cols;

    void feed(std::string_view bytes) {
        size_t i = 0;
        while (i < bytes.size()) {
            if (bytes[i] == '\x1b') {
                i = escape(bytes, i);
                continue;
            }
            size_t end = bytes.find('\x1b', i);
            if (end == std::string_view::npos) {
                end = bytes.size();
            }
            for (char32_t ch : message::fromUtf8(bytes.substr(i, end - i))) {
                put(ch);
            }
            i = end;
        }
    }

    const Cell& at(int row, int col) const { return cells_[row][col]; }
    // A row's characters, blanks at the end cut off, as UTF-8.
    std::string row(int r) const {
        std::u32string s;
        for (const Cell& c : cells_[r]) {
            s += c.ch;
        }
        while (!s.empty() && s.back() == U' ') {
            s.pop_back();
        }
        return message::toUtf8(s);
    }
    // The first row (from 0) that holds the text, -1 for none.
    int find(const std::string& text) const {
        for (int r = 0; r < Rows; ++r) {
            if (row(r).find(text) != std::string::npos) {
                return r;
            }
        }
        return -1;
    }
    int cursorRow() const { return row_; }
    int cursorCol() const { return std::min(col_, Cols - 1); }

private:
    void put(char32_t ch) {
        if (ch == U'\r') {
            col_ = 0;
            return;
        }
        if (ch == U'\n') {
            lineFeed();
            return;
        }
        if (col_ >= Cols) {
            col_ = 0;
            lineFeed();
        }
        Cell c = pen_;
        c.ch = ch;
        cells_[row_][col_++] = c;
    }
    void lineFeed() {
        if (row_ + 1 < Rows) {
            ++row_;
            return;
        }
        cells_.erase(cells_.begin());
        cells_.push_back(std::vector<Cell>(Cols, blank()));
    }
    Cell blank() const {
        Cell c;
        c.bg = pen_.bg;
        return c;
    }
    // ESC [ params final; any other escape is taken as two bytes.
    size_t escape(std::string_view b, size_t at) {
        if (at + 1 >= b.size() || b[at + 1] != '[') {
            return std::min(b.size(), at + 2);
        }
        size_t i = at + 2;
        while (i < b.size() && !(b[i] >= 0x40 && b[i] <= 0x7e)) {
            ++i;
        }
        if (i == b.size()) {
            return i;
        }
        std::vector<int> p;
        std::string_view params = b.substr(at + 2, i - at - 2);
        bool any = false;
        int n = 0;
        for (char c : params) {
            if (c == ';') {
                p.push_back(any ? n : -1);
                n = 0;
                any = false;
            } else if (c >= '0' && c <= '9') {
                n = n * 10 + (c - '0');
                any = true;
            }
        }
        p.push_back(any ? n : -1);
        auto arg = [&](size_t k, int dflt) { return k < p.size() && p[k] > 0 ? p[k] : dflt; };
        switch (b[i]) {
        case 'H':
        case 'f':
            row_ = std::clamp(arg(0, 1) - 1, 0, Rows - 1);
            col_ = std::clamp(arg(1, 1) - 1, 0, Cols - 1);
            break;
        case 'A': row_ = std::max(0, row_ - arg(0, 1)); break;
        case 'B': row_ = std::min(Rows - 1, row_ + arg(0, 1)); break;
        case 'C': col_ = std::min(Cols - 1, col_ + arg(0, 1)); break;
        case 'D': col_ = std::max(0, std::min(col_, Cols - 1) - arg(0, 1)); break;
        case 's': savedRow_ = row_, savedCol_ = col_; break;
        case 'u': row_ = savedRow_, col_ = savedCol_; break;
        case 'J':
            if (arg(0, 0) == 2) {
                for (auto& r : cells_) {
                    std::fill(r.begin(), r.end(), blank());
                }
            }
            break;
        case 'K':
            for (int c = std::min(col_, Cols - 1); c < Cols; ++c) {
                cells_[row_][c] = blank();
            }
            break;
        case 'm':
            for (int v : p) {
                v = std::max(v, 0);
                if (v == 0) {
                    pen_ = Cell{};
                } else if (v == 1) {
                    pen_.bold = true;
                } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97) || v == 39) {
                    pen_.fg = v;
                } else if ((v >= 40 && v <= 47) || v == 49) {
                    pen_.bg = v;
                }
            }
            break;
        default: break;
        }
        return i + 1;
    }

    std::vector<std::vector<Cell>> cells_;
    Cell pen_;
    int row_ = 0, col_ = 0;
    int savedRow_ = 0, savedCol_ = 0;
};

} // namespace termmodel
