// The fixed-column lines of reading: the message list line and the fields of the
// conference list line that reading reads back and rewrites.
#include "reader/list_lines.h"
#include "tests/reader/list_line_of.h"
#include "tests/reader/test_packet.h"

#include <gtest/gtest.h>

namespace {

using namespace reader;
using readertest::blockOfListLine;
using readertest::listLineOf;

// Only the status and the three text fields are set; the braces zero the rest, so no case depends
// on leftover memory.
qwk::Header header(char status, const std::string& from, const std::string& to,
                   const std::string& subject) {
    qwk::Header h{};
    h.status = status;
    qwk::setField(h.from, from);
    qwk::setField(h.to, to);
    qwk::setField(h.subject, subject);
    return h;
}

TEST(MessageListLine, TheExampleLine) {
    std::string line = listLineOf(header(' ', "JOHN SMITH", "ALL", "Hello there"), 1234, 5);
    EXPECT_EQ(line, "  1234  JOHN SMITH         ALL                   Hello there");
    EXPECT_EQ(line.size(), 60u);
}

// The board's own number ends the line in its last columns where the Subject leaves
// room for it and two blanks; a field without a number adds nothing.
TEST(MessageListLine, TheMessageNumberWhereTheLineHasRoom) {
    struct Case {
        std::string number; // the header's field
        std::string subject;
        std::string tail; // the line from column 50
    } cases[] = {
        {"8341", "Hello there", "Hello there" + std::string(9, ' ') + "#8341"},
        {"   8341", "Hello", "Hello" + std::string(15, ' ') + "#8341"},
        {"1234567", "Fifteen letters", "Fifteen letters  #1234567"},
        {"1234567", "Sixteen letters!", "Sixteen letters!"},
        {"8341", "A subject of 25 letters!!", "A subject of 25 letters!!"},
        {"", "Hello", "Hello"},
        {std::string("83\0\0\0\0\0", 7), "Hello", "Hello" + std::string(17, ' ') + "#83"},
        {"12a", "Hello", "Hello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        qwk::Header h = header(' ', "JOHN SMITH", "ALL", c.subject);
        std::fill(std::begin(h.number), std::end(h.number), ' ');
        std::copy(c.number.begin(), c.number.end(), h.number);
        const std::string line = listLineOf(h, 1234, 5);
        EXPECT_EQ(line.substr(49), c.tail);
        EXPECT_EQ(blockOfListLine(line, 5), 1234);
    }
}

// A line laid out for a list: the number right-aligned in a column as wide as the
// list's widest, the Subject cut in screen cells (a wide character takes two) two
// blanks before that column, but never below the header's 25 characters.
TEST(MessageListLine, FittedForTheListsWidthAndNumberColumn) {
    const std::string japanese = "日本語の件名です。長い件名"; // 13 characters, 26 cells
    struct Case {
        std::string subject;
        bool utf8;
        std::string number;
        std::size_t numberWidth, width;
        std::string tail; // the line from column 50
    } cases[] = {
        {"Hello", false, "#7", 5, 74, "Hello" + std::string(18, ' ') + "#7"},
        {"Hello", false, "#8341", 5, 74, "Hello" + std::string(15, ' ') + "#8341"},
        {"Eighteen letters!!", false, "#7", 5, 74,
         "Eighteen letters!!" + std::string(5, ' ') + "#7"},
        {"Nineteen letters!!!", false, "#7", 5, 74, "Nineteen letters!!!"},
        {std::string(40, 'S'), false, "#7", 5, 74, std::string(25, 'S')},
        {std::string(40, 'S'), false, "#7", 5, 126,
         std::string(40, 'S') + std::string(35, ' ') + "#7"},
        {std::string(90, 'S'), false, "#7", 5, 126,
         std::string(70, 'S') + std::string(5, ' ') + "#7"},
        {std::string(90, 'S'), false, "", 0, 126, std::string(77, 'S')},
        {japanese, true, "#12", 5, 74, "日本語の件名です。長い件"},
        {japanese, true, "#12", 5, 126, japanese + std::string(48, ' ') + "#12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject + " in " + std::to_string(c.width));
        ListLineParts parts;
        parts.body = "  1234  JOHN SMITH         ALL" + std::string(19, ' ') + c.subject;
        parts.number = c.number;
        parts.utf8 = c.utf8;
        const std::string line = fittedListLine(parts, c.numberWidth, c.width);
        EXPECT_EQ(line.substr(0, 49), parts.body.substr(0, 49));
        EXPECT_EQ(line.substr(49), c.tail);
    }
}

TEST(ReaderHeader, ThePositionAndTheMessagesOwnNumber) {
    qwk::Header h{};
    qwk::setField(h.number, "8341");
    EXPECT_EQ(positionAndNumberText(8, 837, h), " 8 of  837  #8341");
    qwk::setField(h.number, "");
    EXPECT_EQ(positionAndNumberText(8, 837, h), " 8 of  837");
}

TEST(MessageListLine, ReadMarkFollowsTheStatusByte) {
    struct Case {
        char status;
        char mark;
    } cases[] = {{' ', ' '}, {'-', '*'}, {'+', '*'}, {'*', '*'},
                 {'~', '*'}, {'%', '*'}, {'`', '*'}, {'\0', '*'}};
    for (const auto& c : cases) {
        EXPECT_EQ(listLineOf(header(c.status, "A", "B", "C"), 2, 5)[0], c.mark)
            << "status " << int(c.status);
    }
}

TEST(MessageListLine, NamesAreCutToTwentyAndTheSubjectKeptWhole) {
    std::string from25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    std::string subject25 = "A subject of 25 letters!!";
    std::string line = listLineOf(header(' ', from25, "  PADDED TO  ", subject25), 99, 5);
    EXPECT_EQ(line.substr(7, 20), " ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(line.substr(27, 22), "PADDED TO" + std::string(13, ' '));
    EXPECT_EQ(line.substr(49), subject25);
}

// A long subject fills the list's width: 74 characters at 80 by 25, the wider list's
// width in a wider terminal.
TEST(MessageListLine, ALongSubjectGoesAsFarAsTheListIsWide) {
    const std::string subject(120, 'S');
    const qwk::Header h = header(' ', "FROM", "TO", "short");
    struct Case {
        std::size_t width;
        std::size_t subjectShown;
    } cases[] = {{74, 25}, {ListLineWidth, 25}, {127, 78}, {195, 120}};
    for (const auto& c : cases) {
        const std::string line = listLineOf(h, 1, 5, subject, c.width);
        EXPECT_EQ(line.substr(49), subject.substr(0, c.subjectShown)) << c.width;
    }
    EXPECT_EQ(listLineOf(h, 1, 5, subject), listLineOf(h, 1, 5, subject, 74));
}

// Every number of one to five digits keeps the From name in column 8; a wider number
// place moves it right and cuts it by as many characters, so that To (column 28) and
// the whole Subject (column 50) end the line within 74 characters.
TEST(MessageListLine, NumberPlaceAndItsReadingBack) {
    const std::string from20 = "4EVER YOUNG ABCDEFGH";
    const std::string subject25 = "A subject of 25 letters!!";
    struct Case {
        std::int32_t block;
        int digits;
        std::size_t fromColumn; // from 0
    } cases[] = {{2, 5, 8},      {45, 5, 8}, {678, 5, 8},        {9999, 5, 8}, {12345, 5, 8},
                 {100000, 6, 9}, {12, 6, 9}, {127000000, 9, 12}, {99999, 6, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        // A name that starts with digits must not be read as part of the number.
        std::string line = listLineOf(header(' ', from20, "ALL", subject25), c.block, c.digits);
        EXPECT_EQ(line[c.fromColumn - 1], ' ');
        EXPECT_EQ(line.substr(c.fromColumn, 27 - c.fromColumn),
                  from20.substr(0, 27 - c.fromColumn));
        EXPECT_EQ(line.substr(27, 3), "ALL");
        EXPECT_EQ(line.substr(49), subject25);
        EXPECT_EQ(line.size(), 74u);
        EXPECT_EQ(blockOfListLine(line, c.digits), c.block);
        std::string marked = markedRead(line);
        EXPECT_EQ(marked.substr(0, 2), "* ");
        EXPECT_EQ(marked.substr(2), line.substr(2));
        EXPECT_EQ(blockOfListLine(marked, c.digits), c.block);
    }
}

TEST(MessageListLine, NumberPlaceGrowsOnlyBeyondFiveDigits) {
    // The highest block sets the width, with 5 as the least: 99999 still fits, 100000 needs 6.
    struct Case {
        std::int64_t highest;
        int digits;
    } cases[] = {{0, 5}, {1, 5}, {99999, 5}, {100000, 6}, {999999, 6}, {1000000, 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(blockDigitsFor(c.highest), c.digits) << c.highest;
    }
}

// Marking twice gives the same line, so a message that is read again needs no check first.
TEST(MessageListLine, MarkedLineStaysAsItIs) {
    std::string line = "* 1234 JOHN SMITH";
    EXPECT_EQ(markedRead(line), line);
}

TEST(ConferenceListLine, NumberIsTheWholeField) {
    // The five-digit numbers matter here: a reader that took four characters would turn 10004 into
    // 1000.
    struct Case {
        int number;
        std::int64_t read;
    } cases[] = {{1, 1}, {42, 42}, {209, 209}, {2001, 2001}, {10004, 10004}, {65535, 65535}};
    for (const auto& c : cases) {
        auto line = readertest::conferenceLine(c.number, "3", "*", "2", "GENERAL");
        EXPECT_EQ(conferenceLineNumber(line), c.read) << line;
    }
    EXPECT_EQ(conferenceLineName(readertest::conferenceLine(7, "1", "*", "1", "GENERAL")),
              "GENERAL");
}

// The lowered count stands in the column of the counts the conference table wrote.
TEST(ConferenceListLine, LoweringTheUnreadCount) {
    struct Case {
        const char* before;
        const char* after; // the field from column 31, without the blanks that fill it
    } cases[] = {
        {"1", "*"},         {"2", "1"},      {"5", "4"},       {"150", "149"},
        {"*", "*"},         {"1000", "999"}, {"1001", "1000"}, {"10000", "9999"},
        {"32767", "32766"}, {" 149", "148"}, {" 1000", "999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        std::string line = readertest::conferenceLine(2001, "40000", "3", c.before, "MAIN BOARD");
        std::string lowered = lowerUnread(line);
        ASSERT_EQ(lowered.size(), line.size());
        EXPECT_EQ(lowered.substr(0, 30), line.substr(0, 30));
        std::string field = c.after;
        field.resize(14, ' ');
        EXPECT_EQ(lowered.substr(30, 14), field);
        EXPECT_EQ(conferenceLineName(lowered), "MAIN BOARD");
    }
}

TEST(ConferenceListLine, ALongNameKeepsTheNumberAndCountsInTheirColumns) {
    const std::string name = "DOVE-Net Sync Programming and everything around it";
    for (int number : {7, 2001, 10004}) {
        SCOPED_TRACE(number);
        auto line = readertest::conferenceLine(number, "12", "3", "2", name);
        EXPECT_EQ(conferenceLineNumber(line), number);
        EXPECT_EQ(conferenceLineName(line), name);
        std::string lowered = lowerUnread(line);
        EXPECT_EQ(lowered.substr(0, 30), line.substr(0, 30));
        EXPECT_EQ(lowered.substr(30, 14), "1             ");
        EXPECT_EQ(conferenceLineName(lowered), name);
        EXPECT_EQ(conferenceLineName(lowerUnread(lowered)), name);
        EXPECT_EQ(lowerUnread(lowered).substr(30, 14), "*             ");
    }
}

// Among these only '*' and '+' are private. NUL and a status with no meaning of its own here, such
// as 'V', fall to "<Pub> READ".
TEST(ReaderTexts, StatusText) {
    struct Case {
        char status;
        const char* text;
    } cases[] = {{' ', "<Pub> UNREAD"}, {'~', "<Pub> UNREAD"}, {'%', "<Pub> UNREAD"},
                 {'!', "<Pub> UNREAD"}, {'*', "<Pri> UNREAD"}, {'+', "<Pri> READ"},
                 {'-', "<Pub> READ"},   {'`', "<Pub> READ"},   {'\0', "<Pub> READ"},
                 {'V', "<Pub> READ"}};
    for (const auto& c : cases) {
        EXPECT_EQ(statusText(c.status), c.text) << "status " << int(c.status);
    }
}

TEST(ReaderTexts, PositionTextHasSignPlaces) {
    // Each number brings its own leading blank, which is why two blanks stand before 12.
    EXPECT_EQ(positionText(3, 12), " 3 of  12");
    EXPECT_EQ(positionText(50000, 50000), " 50000 of  50000");
}

} // namespace
