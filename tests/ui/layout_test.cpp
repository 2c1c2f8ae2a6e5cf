// The layout function: a window's places at 80 by 25 from its table, and in a larger
// terminal the window's placement and its controls' stretch; a resize lays the shown
// windows out again, dialogs stand in the middle.
#include "harness.h"

#include "common/screen.h"
#include "ui/layout.h"

#include <gmock/gmock.h>

namespace {

using namespace ui;
using namespace uitest;

// A window of a list that stretches, a label beside it, a frame below holding a text box
// and a label, and two buttons under everything.
FormLayout sample(Placement placement) {
    FormLayout l;
    l.name = "Sample";
    l.rect = Rect{0, 0, 25, 80};
    l.placement = placement;
    l.controls = {
        {Kind::ListBox, "LIST", -1, "", Rect{0, 0, 10, 60}},
        {Kind::Label, "SIDE", -1, "", Rect{2, 61, 1, 10}},
        {Kind::Label, "TOP", -1, "", Rect{0, 65, 1, 10}},
        {Kind::Frame, "BOX", -1, "", Rect{10, 0, 8, 78}},
        {Kind::TextBox, "TEXT", -1, "", Rect{0, 0, 4, 50}, "BOX"},
        {Kind::Label, "UNDER", -1, "", Rect{4, 0, 1, 20}, "BOX"},
        {Kind::Label, "BESIDE", -1, "", Rect{0, 52, 1, 20}, "BOX"},
        {Kind::Button, "GO", 0, "&Go", Rect{20, 0, 3, 12}},
        {Kind::Button, "GO", 1, "&Stop", Rect{20, 13, 3, 12}},
    };
    l.stretch = {{"LIST", Stretch::Right}, {"BOX", Stretch::Both}, {"TEXT", Stretch::Both}};
    return l;
}

TEST(LayOut, PlacesFollowTheStretchAndThePlacement) {
    struct Case {
        const char* what;
        Placement placement;
        int rows, cols;
        Rect window;
        // LIST, SIDE, TOP, BOX, TEXT, UNDER, BESIDE, GO(0), GO(1)
        std::vector<Rect> controls;
    } cases[] = {
        {"the table's own places at 80x25",
         Placement::Fill,
         25,
         80,
         Rect{0, 0, 25, 80},
         {{0, 0, 10, 60},
          {2, 61, 1, 10},
          {0, 65, 1, 10},
          {10, 0, 8, 78},
          {0, 0, 4, 50},
          {4, 0, 1, 20},
          {0, 52, 1, 20},
          {20, 0, 3, 12},
          {20, 13, 3, 12}}},
        {"and in a smaller terminal",
         Placement::Fill,
         20,
         60,
         Rect{0, 0, 25, 80},
         {{0, 0, 10, 60},
          {2, 61, 1, 10},
          {0, 65, 1, 10},
          {10, 0, 8, 78},
          {0, 0, 4, 50},
          {4, 0, 1, 20},
          {0, 52, 1, 20},
          {20, 0, 3, 12},
          {20, 13, 3, 12}}},
        // 20 more columns and 10 more rows. LIST grows right and pushes SIDE and TOP along; the
        // frame takes both and gives them to its text box, whose neighbours move; the
        // buttons go down with the bottom row.
        {"filling 100x35",
         Placement::Fill,
         35,
         100,
         Rect{0, 0, 35, 100},
         {{0, 0, 10, 80},
          {2, 81, 1, 10},
          {0, 85, 1, 10},
          {10, 0, 18, 98},
          {0, 0, 14, 70},
          {14, 0, 1, 20},
          {0, 72, 1, 20},
          {30, 0, 3, 12},
          {30, 13, 3, 12}}},
        {"centred in 100x35",
         Placement::Centred,
         35,
         100,
         Rect{5, 10, 25, 80},
         {{0, 0, 10, 60},
          {2, 61, 1, 10},
          {0, 65, 1, 10},
          {10, 0, 8, 78},
          {0, 0, 4, 50},
          {4, 0, 1, 20},
          {0, 52, 1, 20},
          {20, 0, 3, 12},
          {20, 13, 3, 12}}},
        {"at the top left in 100x35",
         Placement::TopLeft,
         35,
         100,
         Rect{0, 0, 25, 80},
         {{0, 0, 10, 60},
          {2, 61, 1, 10},
          {0, 65, 1, 10},
          {10, 0, 8, 78},
          {0, 0, 4, 50},
          {4, 0, 1, 20},
          {0, 52, 1, 20},
          {20, 0, 3, 12},
          {20, 13, 3, 12}}},
        {"one more column only",
         Placement::Fill,
         25,
         81,
         Rect{0, 0, 25, 81},
         {{0, 0, 10, 61},
          {2, 62, 1, 10},
          {0, 66, 1, 10},
          {10, 0, 8, 79},
          {0, 0, 4, 51},
          {4, 0, 1, 20},
          {0, 53, 1, 20},
          {20, 0, 3, 12},
          {20, 13, 3, 12}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FormLayout table = sample(c.placement);
        const LaidOut out = layOut(table, c.rows, c.cols);
        EXPECT_EQ(out.window, c.window);
        ASSERT_EQ(out.controls.size(), c.controls.size());
        for (size_t i = 0; i < c.controls.size(); ++i) {
            EXPECT_EQ(out.controls[i], c.controls[i]) << table.controls[i].name;
        }
    }
}

using LayoutTest = Harness<DialogBackend>;

// The message box and the input box keep their size in the middle of a larger terminal.
TEST_F(LayoutTest, DialogsStandInTheMiddleOfALargerTerminal) {
    struct Size {
        int rows, cols;
    };
    for (const Size size : {Size{25, 80}, Size{43, 132}, Size{60, 200}}) {
        SCOPED_TRACE(size.cols);
        tk.setScreenSize(size.rows, size.cols);
        Rect box, input;
        script().call([&] { box = tk.activeForm()->rect(); }).click("MsgBox", "Button", 0);
        tk.messageBox("Centred?", msgbox::OkOnly, "Where");
        script().call([&] { input = tk.activeForm()->rect(); }).key(key::Escape);
        tk.inputBox("Name", "Where");
        for (const Rect r : {box, input}) {
            EXPECT_LE(std::abs(r.row - (size.rows - r.rows - r.row)), 1) << r.row;
            EXPECT_LE(std::abs(r.col - (size.cols - r.cols - r.col)), 3) << r.col;
        }
    }
}

// A shown window and a hidden loaded one are both laid out again at a resize; a window
// loaded later is laid out for the size of then.
TEST_F(LayoutTest, AResizeLaysOutEveryLoadedWindow) {
    define(sample(Placement::Fill));
    FormLayout other = sample(Placement::Centred);
    other.name = "Other";
    define(other);
    form("Sample").show();
    form("Other");
    tk.setScreenSize(35, 100);
    EXPECT_EQ(form("Sample").rect(), (Rect{0, 0, 35, 100}));
    EXPECT_EQ(form("Other").rect(), (Rect{5, 10, 25, 80}));
    EXPECT_EQ(form("Sample").control("LIST").rect(), (Rect{0, 0, 10, 80}));
    FormLayout late = sample(Placement::Fill);
    late.name = "Late";
    define(late);
    EXPECT_EQ(form("Late").control("TEXT").rect(), (Rect{0, 0, 14, 70}));
    tk.setScreenSize(25, 80);
    for (const char* name : {"Sample", "Other", "Late"}) {
        EXPECT_EQ(form(name).rect(), (Rect{0, 0, 25, 80})) << name;
        EXPECT_EQ(form(name).control("BESIDE").rect(), (Rect{0, 52, 1, 20})) << name;
    }
}

} // namespace
