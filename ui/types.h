// Basic types of the window layer: places on the screen (80 by 25 or larger), colours, keys and
// the character cells the windows are drawn into.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ui {

constexpr int ScreenRows = 25;
constexpr int ScreenCols = 80;

// Place and size in character cells; row and column count from 0.
struct Rect {
    int row = 0;
    int col = 0;
    int rows = 1;
    int cols = 1;

    bool contains(int r, int c) const {
        return r >= row && r < row + rows && c >= col && c < col + cols;
    }
    bool operator==(const Rect&) const = default;
};

// The 16 colours of the text palette, in the DOS order.
namespace color {
constexpr int Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, Magenta = 5, Brown = 6,
              LightGrey = 7, DarkGrey = 8, LightBlue = 9, LightGreen = 10, LightCyan = 11,
              LightRed = 12, LightMagenta = 13, Yellow = 14, White = 15;
constexpr int Default = -1; // the control kind's own colour
// Added to a background colour: the cells show a selection or the focus, which a screen
// without colours draws in reverse video.
constexpr int Selected = 0x100;
} // namespace color

// Key codes of the key-down event, as the DOS toolkit numbers them.
namespace key {
constexpr int Backspace = 8, Tab = 9, Enter = 13, Escape = 27, Space = 32, PageUp = 33,
              PageDown = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40,
              Insert = 45, Delete = 46, F1 = 112, F2 = 113, F3 = 114, F4 = 115, F5 = 116, F6 = 117,
              F7 = 118, F8 = 119, F9 = 120, F10 = 121, F11 = 122, F12 = 123;
// Letters are 'A'..'Z' (65..90), digits '0'..'9'.
} // namespace key

// Shift state of the key-down event.
namespace shift {
constexpr int None = 0, Shift = 1, Ctrl = 2, Alt = 4;
} // namespace shift

// One key as the input layer delivers it: the key code with its shift state, and the
// CP437 character it types (0 when it types none). The keyboard types Unicode: unicode
// holds the character typed when CP437 lacks it or names it otherwise (ch is then its
// CP437 form, '?' when CP437 has none); 0 means the character ch names.
struct KeyStroke {
    int code = 0;
    int shift = shift::None;
    int ch = 0;
    char32_t unicode = 0;
};

// Builders for the common strokes. A typed character other than a letter, a digit, the
// blank or a control character has no key code (0): it reaches key press only.
KeyStroke charKey(unsigned char cp437Char);
KeyStroke specialKey(int code, int shiftState = shift::None);
KeyStroke altKey(char letter);
// A typed Unicode character (from the keyboard's UTF-8).
KeyStroke unicodeKey(char32_t ch);

// A press of the right button backs out of the window, as Esc does.
enum class MouseAction { Press, Release, DoubleClick, Drag, WheelUp, WheelDown, RightPress };

struct MouseInput {
    MouseAction action = MouseAction::Press;
    int row = 0; // screen row and column, from 0
    int col = 0;
    int shift = shift::None;
};

// One character cell: the Unicode character it shows, with its colours. A wide
// character (CJK) takes two cells: its own and the one to its right, which is marked
// as its right half and shows nothing of its own. Combining marks after a character
// are drawn into its cell: the first few of them are kept with it.
constexpr int CellMarks = 4;
struct Cell {
    char32_t ch = U' ';
    uint8_t fore = color::LightGrey;
    uint8_t back = color::Black;
    bool rightHalf = false;
    bool selected = false;                   // drawn with color::Selected
    std::array<char32_t, CellMarks> marks{}; // 0 past the last one
    bool operator==(const Cell&) const = default;
};

// The screen's cells. It starts at 80 by 25, the size every window's table is made for;
// the toolkit gives it the terminal's size.
class ScreenBuffer {
public:
    ScreenBuffer() { resize(ScreenRows, ScreenCols); }
    ScreenBuffer(int rows, int cols) { resize(rows, cols); }
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // A new size, every cell blank.
    void resize(int rows, int cols) {
        rows_ = rows > 0 ? rows : 0;
        cols_ = cols > 0 ? cols : 0;
        cells_.assign(static_cast<size_t>(rows_) * static_cast<size_t>(cols_), Cell{});
        hasWide = false;
    }
    void clear(Cell fill = Cell{}) {
        std::fill(cells_.begin(), cells_.end(), fill);
        hasWide = false;
    }
    Cell& at(int row, int col) {
        if (!inside(row, col)) {
            throw std::out_of_range("screen cell");
        }
        return cells_[index(row, col)];
    }
    const Cell& at(int row, int col) const {
        if (!inside(row, col)) {
            throw std::out_of_range("screen cell");
        }
        return cells_[index(row, col)];
    }
    // Without the range check, for the painter once it has checked the place.
    Cell* row(int r) { return cells_.data() + index(r, 0); }
    bool inside(int row, int col) const {
        return row >= 0 && row < rows_ && col >= 0 && col < cols_;
    }
    // One screen row as UTF-8 text, for tests and diagnostics.
    std::string rowText(int row) const;
    std::string text() const;

    // Some cell holds a wide character: drawing must mind the halves.
    bool hasWide = false;
    // Where the terminal's cursor stands, or row -1 when it is hidden.
    int cursorRow = -1;
    int cursorCol = 0;

private:
    size_t index(int row, int col) const {
        return static_cast<size_t>(row) * static_cast<size_t>(cols_) + static_cast<size_t>(col);
    }
    int rows_ = 0;
    int cols_ = 0;
    std::vector<Cell> cells_;
};

// Thrown to end the program from anywhere inside an event procedure; main() catches
// it, restores the terminal and exits with the code.
struct ProgramEnd {
    int exitCode = 0;
};

// A window or control that does not exist, or of another kind: a programming fault.
class UiError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

} // namespace ui
