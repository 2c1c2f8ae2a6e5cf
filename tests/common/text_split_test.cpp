/*
 * Checks two ways of cutting text at runs of separator characters: SplitText returns the pieces
 * together, while NextToken takes one piece off the front of a string that it shortens.
 */
#include "common/text_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::string>;

// The separators are a set, so "\r\n" cuts at either character. Runs and outer separators give no
// empty pieces, and a limit of 0 means no limit.
TEST(SplitText, PiecesBetweenRunsOfSeparators) {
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

TEST(SplitText, LimitDropsTheRest) {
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

// Separators before and right after the piece are consumed, but those further on stay: "  JOHN
// SMITH " leaves "SMITH ".
TEST(NextToken, TakesThePieceAndTheSeparatorsAfterIt) {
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
        // Works on a copy, since the call changes its argument and the message needs the original.
        std::string w = c.text;
        EXPECT_EQ(NextToken(w, c.separators), c.piece) << "[" << c.text << "]";
        EXPECT_EQ(w, c.rest) << "[" << c.text << "]";
    }
}

} // namespace
