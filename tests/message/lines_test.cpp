// The pieces of a line: the words of a name, the lines quoting takes.
#include "message/codec.h"
#include "message/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::string>;

Pieces SplitText(const std::string& text, const std::string& separators, std::size_t limit = 0) {
    Pieces out;
    for (const auto& piece :
         message::pieces(message::fromCp437(text), message::fromCp437(separators), limit)) {
        out.push_back(message::toCp437(piece));
    }
    return out;
}

TEST(Pieces, PiecesBetweenRunsOfSeparators) {
    struct Case {
        std::string text, separators;
        std::size_t limit;
        Pieces pieces;
    } cases[] = {
        {"", "\r", 0, {}},
        {"\r\r\r", "\r", 99, {}},
        {"Hello\r\rWorld\r   ", "\r", 99, {"Hello", "World", "   "}},
        {"\r\rlead and trail\r\r", "\r", 0, {"lead and trail"}},
        {"JOHN  SMITH JR", " ", 3, {"JOHN", "SMITH", "JR"}},
        {"A B C D", " ", 2, {"A", "B"}},
        {"one\ntwo\rthree", "\r\n", 0, {"one", "two", "three"}},
        {"  blanks kept  \r", "\r", 0, {"  blanks kept  "}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitText(c.text, c.separators, c.limit), c.pieces) << c.text;
    }
}

TEST(Pieces, LimitDropsTheRest) {
    std::string text;
    for (int i = 1; i <= 150; ++i) {
        text += "line " + std::to_string(i) + "\r";
    }
    Pieces all = SplitText(text, "\r");
    ASSERT_EQ(all.size(), 150u);
    Pieces some = SplitText(text, "\r", 99);
    ASSERT_EQ(some.size(), 99u);
    EXPECT_EQ(some.back(), "line 99");
}

// The first piece, and the pieces of what follows it, as a name is taken word by word.
TEST(Pieces, TheFirstPieceAndTheRestAfterIt) {
    struct Case {
        std::string text, separators, piece, rest;
    } cases[] = {
        {"", " ", "", ""},
        {"   ", " ", "", ""},
        {"  JOHN  SMITH ", " ", "JOHN", "SMITH "},
        {"SMITH ", " ", "SMITH", ""},
        {"SYSOP", " ", "SYSOP", ""},
        {"a\r\rb", "\r", "a", "b"},
    };
    for (const auto& c : cases) {
        const Pieces first = SplitText(c.text, c.separators, 1);
        EXPECT_EQ(first.empty() ? std::string() : first.front(), c.piece) << "[" << c.text << "]";
        Pieces after = SplitText(c.text, c.separators);
        after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(first.size()));
        EXPECT_EQ(after, SplitText(c.rest, c.separators)) << "[" << c.text << "]";
    }
}

// What fills a message's last block after its text is one rule for the bytes (the ANSI
// view) and the decoded characters (quoting): blanks, NULs and Ctrl-Z at the very end.
TEST(Padding, StartsAfterTheLastCharacterOfTheText) {
    struct Case {
        std::string_view text;
        std::size_t start;
    } cases[] = {
        {"", 0},
        {"   ", 0},
        {"text", 4},
        {std::string_view("art\x1b[0m \0\x1a  ", 12), 7},
        {std::string_view("a \x1a b\0\0", 7), 5},
        {"line\r\n  ", 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message::paddingStart(c.text), c.start) << "[" << c.text << "]";
        const std::u32string wide(c.text.begin(), c.text.end());
        EXPECT_EQ(message::paddingStart(std::u32string_view(wide)), c.start)
            << "[" << c.text << "]";
    }
}

} // namespace
