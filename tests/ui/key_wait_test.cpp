// What the terminal sends during a key wait: a key or a mouse button going down answers
// it; a release, a move or the wheel is passed over.
#include "ui/term/terminal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ui::term::keyWaitInput;
using ui::term::WaitInput;

// Each row hands one byte string to keyWaitInput. In the SGR mouse reports the last letter tells a
// press from a release: "\x1b[<0;12;5M" answers the wait, while the same bytes ending in "m" are
// passed over. A sequence cut short is Incomplete, because the bytes still to come decide what it
// is.
TEST(KeyWaitInput, KeysAndButtonPressesAnswerReleasesMovesAndTheWheelDoNot) {
    struct Case {
        const char* name;
        std::string bytes;
        WaitInput what;
        std::size_t used; // for a report passed over: its length
    } cases[] = {
        {"a letter", "x", WaitInput::Answer, 1},
        {"Enter", "\r", WaitInput::Answer, 1},
        {"an arrow", "\x1b[A", WaitInput::Answer, 3},
        {"F1", "\x1bOP", WaitInput::Answer, 3},
        {"UTF-8", "\xc3\xa9", WaitInput::Answer, 2},
        {"the left button down", "\x1b[<0;12;5M", WaitInput::Answer, 10},
        {"the right button down", "\x1b[<2;1;1M", WaitInput::Answer, 9},
        {"the middle button down with Shift", "\x1b[<5;80;25M", WaitInput::Answer, 11},
        {"the left button let go", "\x1b[<0;12;5m", WaitInput::Ignore, 10},
        {"a release and a key after it", "\x1b[<0;12;5mx", WaitInput::Ignore, 10},
        {"a move with the button held", "\x1b[<32;13;5M", WaitInput::Ignore, 11},
        {"the wheel", "\x1b[<64;13;5M", WaitInput::Ignore, 11},
        {"the wheel down", "\x1b[<65;13;5M", WaitInput::Ignore, 11},
        {"the older report, a press", "\x1b[M !!", WaitInput::Answer, 6},
        {"the older report, a release", "\x1b[M#!!", WaitInput::Ignore, 6},
        {"an Esc alone, so far", "\x1b", WaitInput::Incomplete, 0},
        {"the start of a report", "\x1b[", WaitInput::Incomplete, 0},
        {"half a report", "\x1b[<0;12", WaitInput::Incomplete, 0},
        {"half an older report", "\x1b[M ", WaitInput::Incomplete, 0},
        {"nothing", "", WaitInput::Incomplete, 0},
        {"something else after ESC [ <", "\x1b[<x", WaitInput::Answer, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 99, a length no row has, so an Ignore row passes only if the call really sets
        // it.
        std::size_t used = 99;
        EXPECT_EQ(keyWaitInput(c.bytes, used), c.what);
        // The length counts here because a key may follow the report: with the x after the release
        // there are 11 bytes, used is 10 and the x is left over. The numbers in the Answer and
        // Incomplete rows are not compared.
        if (c.what == WaitInput::Ignore) {
            EXPECT_EQ(used, c.used);
        }
    }
}

} // namespace
