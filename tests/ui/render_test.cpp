// What the windows look like in the character buffer.
#include "harness.h"

#include <gmock/gmock.h>

namespace {

using namespace ui;
using namespace uitest;
using ::testing::HasSubstr;

// At row 2, column 10, 9 rows by 40: the inside starts at screen row 3, column 11; the
// frame's top border stands on row 6 from column 12.
class RenderTest : public UiTest {
public:
    RenderTest() {
        define(window("Small", {2, 10, 9, 40},
                      {control(Kind::Label, "Label1", {1, 1, 1, 12}, "Name: Fred"),
                       control(Kind::Frame, "Frame1", {3, 1, 4, 30}, "Box"),
                       control(Kind::Label, "Label2", {1, 2, 1, 20},
                               "\xC9\xCD\xBB \x82t\x82 \xB0\xDB\xE1", -1, "Frame1"),
                       control(Kind::Button, "Command1", {1, 20, 1, 8}, "&Go")},
                      "Hello"));
        form("Small").show();
    }
};

TEST_F(RenderTest, WindowShowsCaptionLabelsAndFrame) {
    struct Case {
        const char* what;
        int row, col;
        std::string shown;
    } cases[] = {
        {"top left corner of the active window", 2, 10, "╔═"},
        {"caption centred in the top border", 2, 25, "═ Hello ═"},
        {"top right corner", 2, 48, "═╗"},
        {"side border", 5, 10, "║"},
        {"bottom of the window", 10, 10, "╚═"},
        {"label", 4, 12, "Name: Fred  "},
        {"frame with its caption", 6, 12, "┌─ Box ─"},
        {"frame's right corner", 6, 40, "─┐"},
        {"frame's bottom", 9, 12, "└──"},
        {"label inside the frame, from its inside, CP437 glyphs", 8, 15, "╔═╗ été ░█ß"},
        {"button with its caption", 4, 31, "<  Go  >"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cellsLike(c.row, c.col, c.shown), c.shown) << c.what;
    }
}

TEST_F(RenderTest, CaptionsAreCp437TooAndAWindowBehindHasASingleBorder) {
    form("Small").setCaption("Caf\x82");
    EXPECT_EQ(cells(2, 27, 6), " Café ");
    define(window("Front", {15, 0, 5, 20}, {}, "Front"));
    form("Front").show();
    EXPECT_EQ(cells(2, 10, 1), "┌");
    EXPECT_EQ(cells(15, 0, 1), "╔");
}

TEST_F(RenderTest, PrintWritesOnTheInsideAndClsClearsIt) {
    // Inside from screen row 13, column 1.
    define(window("Paper", {12, 0, 8, 30}, {}));
    Form& f = form("Paper");
    f.show();
    f.print("Printed ", false);
    f.print("here");
    f.print("next\rline");
    EXPECT_EQ(cells(13, 1, 13), "Printed here ");
    EXPECT_EQ(cells(14, 1, 5), "next ");
    EXPECT_EQ(cells(15, 1, 5), "line ");
    EXPECT_EQ(f.currentRow(), 3);
    f.cls();
    EXPECT_EQ(cells(13, 1, 12), std::string(12, ' '));
    EXPECT_TRUE(f.printed().empty());
}

TEST_F(RenderTest, WindowsOffLeaveTheScreenEmptyAndWindowsOnBringThemBack) {
    std::string before = tk.screenText();
    EXPECT_THAT(before, HasSubstr("Hello"));
    tk.windowsOff();
    EXPECT_EQ(tk.screenText(), std::string(ScreenRows, '\n'));
    tk.windowsOn();
    EXPECT_EQ(tk.screenText(), before);
    EXPECT_THAT(backend.transcriptText(), HasSubstr("windows off\n  windows on\n"));
}

} // namespace
