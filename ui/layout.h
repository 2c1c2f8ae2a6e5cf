// Places for a terminal of any size. Each window's table gives its places at 80 by 25;
// this one function moves and widens them for the terminal's size, from the window's
// placement and its controls' stretch.
#pragma once

#include "ui/types.h"

#include <string>
#include <vector>

namespace ui {

struct FormLayout;

// Which way a control takes the room a larger window gives it.
enum class Stretch { None, Right, Down, Both };

// Where a window stands in a terminal larger than 80 by 25.
enum class Placement {
    Centred, // its own size, in the middle
    Fill,    // grows with the terminal, its top left corner kept
    TopLeft, // its own size, where it stands at 80 by 25 (text made for 80 columns)
};

// A control (every member of an array of that name) that stretches.
struct StretchSpec {
    std::string name;
    Stretch stretch = Stretch::None;
};

// The places of a window and of its controls (in the order of its table) for a terminal
// of rows by cols. A terminal of 80 by 25 or smaller gives the table's own places.
// A control that does not stretch keeps its size; it moves down by the room its container
// gained below when it stands below a control that stretches down (or on the lower edge
// of a frame that does), and right when it
// stands to the right of one that stretches right (buttons stay on the bottom row).
struct LaidOut {
    Rect window;
    std::vector<Rect> controls;
};
LaidOut layOut(const FormLayout& layout, int rows, int cols);

} // namespace ui
