// A packet's ANSI text on the terminal: the filter block by block, and the console
// writer's output looked at on a model of the terminal, where it must show what
// ANSI.SYS showed. Then the text-file display's pages.
#include "aux/text_screen.h"
#include "message/lines.h"
#include "tests/aux/terminal_model.h"
#include "tests/common/fakes.h"
#include "ui/headless/headless.h"
#include "ui/toolkit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using termmodel::Screen;
using textscreen::ConsoleWriter;
using textscreen::EscapeFilter;

Screen shown(const std::string& text) {
    ConsoleWriter writer;
    Screen screen;
    screen.feed(writer.start());
    screen.feed(writer.write(text));
    return screen;
}

// ---- The filter, block by block.

TEST(EscapeFilter, AnEscapeCutAtTheEndOfABlockIsFinishedByTheNext) {
    // The out field is what all blocks give together. Colours and cursor positions come through
    // whole once their last part arrives; reports, strings, character sets and an overlong CSI
    // vanish whole, with none of their parts printed as text.
    struct Case {
        const char* name;
        std::vector<std::string> blocks;
        std::string out;
    } cases[] = {
        {"colour cut after its ESC", {"ab\x1b", "[31mc"}, "ab\x1b[31mc"},
        {"colour cut in its numbers", {"ab\x1b[1;3", "1mc"}, "ab\x1b[1;31mc"},
        {"cut over three blocks", {"\x1b", "[1", "0;5H", "x"}, "\x1b[10;5Hx"},
        {"cursor report cut", {"a\x1b[", "6nb"}, "ab"},
        {"clipboard string cut", {"a\x1b]52;c;SGVs", "bG8gd29y", "bGQ=\x07z"}, "az"},
        {"device control string cut before its terminator", {"a\x1bP+q54", "4e\x1b", "\\z"}, "az"},
        {"a CSI too long for any ANSI.SYS knew", {"a\x1b[" + std::string(70, '0'), "1mz"}, "az"},
        {"character set cut", {"a\x1b(", "0z"}, "az"},
    };
    for (const auto& c : cases) {
        EscapeFilter filter;
        std::string out;
        for (const auto& b : c.blocks) {
            out += filter.feed(b);
        }
        EXPECT_EQ(out, c.out) << c.name;
        EXPECT_FALSE(filter.holdsCutEscape()) << c.name;
    }
}

TEST(EscapeFilter, AnEscapeTheTextEndsInIsDropped) {
    EscapeFilter filter;
    EXPECT_EQ(filter.feed("end\x1b[1;3"), "end");
    EXPECT_TRUE(filter.holdsCutEscape());
    // Without finish, the held \x1b[1;3 would join the next block's 1m into a colour; after it, 1m
    // is plain text.
    filter.finish();
    EXPECT_EQ(filter.feed("1m and on"), "1m and on");
}

TEST(ConsoleWriter, ALineEndBreaksOffAnEscapeLeftOpen) {
    ConsoleWriter writer;
    EXPECT_EQ(writer.line("a\x1b[3"), "a\r\n");
    EXPECT_EQ(writer.line("1mb"), "1mb\r\n");
}

TEST(ConsoleWriter, PassesNoRequestToTheTerminal) {
    ConsoleWriter writer;
    // The literals are split after \x07 and \xff because a hex escape goes on through every hex
    // digit that follows, and B and F are such digits.
    std::string out = writer.start() + writer.write("A\x1b]0;title\x07"
                                                    "B\x1bP1$r\x1b\\C\x1b[6nD"
                                                    "\x1b[5n\x1b[cE\xff"
                                                    "F");
    EXPECT_EQ(out.find("\x1b]"), std::string::npos);
    EXPECT_EQ(out.find("\x1bP"), std::string::npos);
    // None of the printable text has a small n, so one in the output could only come from a status
    // request such as \x1b[6n.
    EXPECT_EQ(out.find("n"), std::string::npos);
    Screen screen;
    screen.feed(out);
    EXPECT_EQ(screen.row(0), "ABCDE F");
}

// ---- What the screen shows.

TEST(ConsoleWriter, ColoursAreTheDosColoursWithBoldAsTheBrightOne) {
    Screen s =
        shown("\x1b[1;33mY\x1b[0mN\x1b[31;1mR\x1b[44mB\x1b[mG\x1b[;34mb\x1b[1mL\x1b[37;40mW");
    // Foregrounds are SGR codes, where the bright colour is the plain one plus 60: bold with 33 is
    // expected as 93. Bold is remembered across sequences, so 37 after the bold of L gives 97 for
    // W.
    struct Expect {
        int col;
        char32_t ch;
        int fg, bg;
    } cells[] = {
        {0, U'Y', 93, 40}, // bold yellow is yellow (14)
        {1, U'N', 37, 40}, // 0: light grey on black, not the terminal's own colours
        {2, U'R', 91, 40}, // bold set after the colour brightens it too
        {3, U'B', 91, 44}, // a background leaves the bright foreground alone
        {4, U'G', 37, 40}, // no number is 0
        {5, U'b', 34, 40}, // an empty first number is 0, then blue
        {6, U'L', 94, 40}, {7, U'W', 97, 40}, // bold stays until 0: white
    };
    for (const auto& e : cells) {
        const auto& c = s.at(0, e.col);
        EXPECT_EQ(c.ch, e.ch) << e.col;
        EXPECT_EQ(c.fg, e.fg) << static_cast<char>(e.ch);
        EXPECT_EQ(c.bg, e.bg) << static_cast<char>(e.ch);
        EXPECT_FALSE(c.bold) << "the font stays as it is: " << static_cast<char>(e.ch);
    }
}

TEST(ConsoleWriter, TheScreenStartsLightGreyOnBlack) {
    ConsoleWriter writer;
    Screen s;
    // Leftovers in other colours, which start has to clear. The cell checked at row 10, column 10
    // gets no text, so its black background shows that the clearing paints in the colours start
    // sets.
    s.feed("\x1b[31;47mold");
    s.feed(writer.start());
    EXPECT_EQ(s.row(0), "");
    EXPECT_EQ(s.at(10, 10).bg, 40);
    s.feed(writer.write("x"));
    EXPECT_EQ(s.at(0, 0).fg, 37);
    EXPECT_EQ(s.at(0, 0).bg, 40);
}

TEST(ConsoleWriter, CursorMovesAndSaves) {
    // The sequences count from 1, the model from 0: 10;10 is row 9, column 9. Two up puts U at (7,
    // 9); three down puts D at (10, 10); five back from column 11 puts L at 6; one right of 7 puts
    // R at 8. X overwrites the S of SAVED because the position was saved before it. A missing
    // number counts as 1, so ;7H is on the top row.
    Screen s = shown("\x1b[10;10H\x1b[2AU\x1b[3BD\x1b[5DL\x1b[CR"
                     "\x1b[3;5H\x1b[sSAVED\x1b[20;1Hfar\x1b[uX"
                     "\x1b[;7Hh\x1b[15fF");
    EXPECT_EQ(s.at(7, 9).ch, U'U');
    EXPECT_EQ(s.at(10, 10).ch, U'D');
    EXPECT_EQ(s.at(10, 6).ch, U'L');
    EXPECT_EQ(s.at(10, 8).ch, U'R');
    EXPECT_EQ(s.row(2), "    XAVED");
    EXPECT_EQ(s.row(19), "far");
    EXPECT_EQ(s.at(0, 6).ch, U'h');
    EXPECT_EQ(s.at(14, 0).ch, U'F');
}

// A screen made for 80 columns looks the same in a wider terminal: its lines break at 80
// and its cursor moves stop there, as in the 80-column terminal; nothing stands beyond.
TEST(ConsoleWriter, AWiderTerminalShowsTheScreenAsEightyColumnsDo) {
    const std::string eighty(80, '=');
    const std::string cases[] = {
        std::string(100, 'a') + "tail",
        eighty + "\r\nnext line",
        eighty + "X",
        "\x1b[5;70H" + std::string(15, 'b') + "\x1b[3Dc",
        "\x1b[1;75H\x1b[20CZ\x1b[2DY",
        "\x1b[2;120Hfar\x1b[3;1H" + eighty + "\x1b[Dq\x1b[sS\x1b[6;1H\x1b[uU",
        "\x1b[1;81H!" + eighty + eighty + "\x1b[2J" + std::string(170, 'z'),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        Screen narrow;
        ConsoleWriter plain;
        narrow.feed(plain.start());
        for (const auto& line : message::textLines(text)) {
            narrow.feed(plain.line(line));
        }
        Screen wide(43, 132);
        ConsoleWriter fitted;
        fitted.fitTo(132);
        wide.feed(fitted.start());
        for (const auto& line : message::textLines(text)) {
            wide.feed(fitted.line(line));
        }
        for (int r = 0; r < narrow.Rows; ++r) {
            EXPECT_EQ(wide.row(r), narrow.row(r)) << "row " << r;
        }
        EXPECT_EQ(wide.cursorRow(), narrow.cursorRow());
        EXPECT_EQ(wide.cursorCol(), narrow.cursorCol());
    }
    // 80 columns or fewer leave the wrap to the terminal: the bytes are those of today.
    ConsoleWriter plain, eightyCols;
    eightyCols.fitTo(80);
    const std::string text = std::string(100, 'a') + "\x1b[1;120H\x1b[30C";
    EXPECT_EQ(eightyCols.start() + eightyCols.line(text), plain.start() + plain.line(text));
}

TEST(ConsoleWriter, ClearingTheScreenHomesTheCursor) {
    // The text before the clear ends on the twelfth row, so NEW in the top corner shows that
    // clearing moved the cursor as well.
    Screen s = shown("old text\x1b[12;30Hmore\x1b[2JNEW");
    EXPECT_EQ(s.row(0), "NEW");
    EXPECT_EQ(s.find("old"), -1);
    EXPECT_EQ(s.find("more"), -1);
}

TEST(ConsoleWriter, TheColoursSetGoOnAcrossBlocksAndLines) {
    ConsoleWriter writer;
    Screen s;
    s.feed(writer.start());
    s.feed(writer.write("\x1b[1;3"));
    s.feed(writer.line("2mgreen"));
    s.feed(writer.line("still"));
    s.feed("\x1b[0m"); // a prompt of the program's own resets the terminal
    // The writer keeps the colours itself, so it can send them again after something else has
    // changed the terminal's.
    s.feed(writer.colours());
    s.feed(writer.write("again"));
    EXPECT_EQ(s.at(0, 0).fg, 92);
    EXPECT_EQ(s.at(1, 0).fg, 92);
    EXPECT_EQ(s.at(2, 0).fg, 92);
    EXPECT_EQ(ConsoleWriter::reset(), "\x1b[0m");
}

TEST(ConsoleWriter, Cp437GlyphsAndByte255AsABlank) {
    // Byte 1 is shown as a glyph, not obeyed as a control character. The ESC before \x82 starts no
    // sequence and is dropped, while \x82 is still shown.
    Screen s = shown("\xc9\xcd\xbb\x01\xff|\x1b\x82");
    EXPECT_EQ(s.row(0), "\u2554\u2550\u2557\u263a |\u00e9");
}

// ---- Message lines.

TEST(MessageLines, AllLinesKeepsEveryLineAndNonEmptyLinesKeepsAtMostTheLimit) {
    using V = std::vector<std::string>;
    EXPECT_EQ(message::textLines("a\r\rb\r\n\nc\r"), (V{"a", "", "b", "", "c"}));
    EXPECT_EQ(message::textLines("\ra"), (V{"", "a"}));
    EXPECT_EQ(message::textLines(""), V{});
    EXPECT_EQ(textscreen::NonEmptyLines("\r\ra\r\r\rb\rc\r", 99), (V{"a", "b", "c"}));
    EXPECT_EQ(textscreen::NonEmptyLines("a\rb\rc\rd", 2), (V{"a", "b"}));
}

// ---- The text-file display.

// The console output between the key waits, and the lines of text in each.
std::vector<std::string> pages(const std::string& console) {
    // What follows the last wait is an entry too, even when empty, so there is one more entry than
    // waits.
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        size_t at = console.find("<key wait>", from);
        out.push_back(
            console.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) {
            return out;
        }
        from = at + std::string("<key wait>").size();
    }
}

int lineCount(const std::string& page) {
    int n = 0;
    for (size_t at = page.find("\r\n"); at != std::string::npos; at = page.find("\r\n", at + 2)) {
        ++n;
    }
    return n;
}

TEST(ShowTextFile, PausesAfterEvery23LinesWithThePromptOnTheBottomRow) {
    // Of 50 lines, 23 and 23 fill two pages and 4 stay before the wait the test adds itself. After
    // 23 lines the pause has already come, so that added wait stands on a page with none.
    struct Case {
        int lines;
        std::vector<int> perPage; // lines before each key wait, and after the last
    } cases[] = {
        {50, {23, 23, 4, 0}}, {23, {23, 0, 0}}, {46, {23, 23, 0, 0}}, {1, {1, 0}}, {0, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        testing_support::ScratchDir dir;
        std::string text;
        for (int i = 1; i <= c.lines; ++i) {
            // i % 7 + 1 runs from 1 to 7, giving colours 31 to 37, so no line is black on black.
            text += "\x1b[1;3" + std::to_string(i % 7 + 1) + "mBulletin line " + std::to_string(i) +
                    "\r\n";
        }
        dir.write("BLT-0.1", text);
        ui::headless::Backend backend;
        ui::Toolkit tk(backend);
        textscreen::ShowTextFile(tk, dir / "BLT-0.1");
        textscreen::KeyWait(tk);
        auto split = pages(backend.consoleOutput());
        std::vector<int> counts;
        for (const auto& p : split) {
            counts.push_back(lineCount(p));
        }
        EXPECT_EQ(counts, c.perPage);
        // Each page on a screen of its own: its first line at the top, its last above
        // the prompt, and the prompt in yellow on black on row 25.
        for (size_t p = 0; p + 1 < split.size(); ++p) {
            Screen s;
            s.feed(split[p]);
            // The second page of 50 lines has first = 24 and last = min(50, 46) = 46; the third
            // ends at 50. With exactly 23 lines the second page would begin at 24, so it has no
            // text to compare.
            int first = static_cast<int>(p) * 23 + 1;
            int last = std::min(c.lines, first + 22);
            if (first <= c.lines) {
                EXPECT_EQ(s.row(0), "Bulletin line " + std::to_string(first));
                EXPECT_EQ(s.row(last - first), "Bulletin line " + std::to_string(last));
            } else {
                EXPECT_EQ(s.find("Bulletin line"), -1) << "a cleared screen";
            }
            EXPECT_EQ(s.row(24), "Press Any Key To Continue.");
            EXPECT_TRUE(s.at(24, 0).fg == 93 || (s.at(24, 0).fg == 33 && s.at(24, 0).bold));
            EXPECT_EQ(s.at(24, 0).bg, 40);
        }
        // The colours go back to the terminal's own after the last prompt.
        std::string all = backend.consoleOutput();
        EXPECT_EQ(all.substr(all.rfind("Continue.")), "Continue.\x1b[0m<key wait>");
    }
}

// The output is empty, so not even the screen is cleared for a missing file.
TEST(ShowTextFile, AFileThatIsNotThereShowsNothing) {
    testing_support::ScratchDir dir;
    ui::headless::Backend backend;
    ui::Toolkit tk(backend);
    textscreen::ShowTextFile(tk, dir / "BLT-0.9");
    EXPECT_EQ(backend.consoleOutput(), "");
}

} // namespace
