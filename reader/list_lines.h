// The fixed-column texts of reading: the message list line (built here, read back when a
// message is opened), the fields of the conference list line that reading reads and
// rewrites, and the texts of the reader window's header.
#pragma once

#include "common/qwk.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace reader {

// A number written as text: blanks anywhere are ignored, then an optional sign and the
// digits up to the first other character. No digits give 0 (so "*" is 0).
std::int64_t numberValue(std::string_view text);

// ------------------------------------------------------------------ message list line
//
// Column 1 the read mark ("*" unless the status byte is a blank), column 2 the sign
// place, then the block number filled with blanks to its place (5 digits), a blank, the
// first 19 characters of From and the first 20 of To, each trimmed and filled with
// blanks to a line length of 27 and 49, then the Subject trimmed: 74 characters at
// most (the list's width at 80 by 25; a wider list gives its width). A wider number
// place takes its extra columns from the From name; To and Subject stay where they are.
//
// The message's own number ("#8341") stands right-aligned in the line's last columns,
// a column as wide as the list's widest number: a wider list cuts the Subject two
// blanks before that column; at 80 by 25 the 25 characters of the Subject field come
// first, and the number shows where the Subject leaves it room.

constexpr int MinBlockDigits = 5;
constexpr std::size_t ListLineWidth = 74;
constexpr std::size_t SubjectColumn = 49; // from 0
constexpr std::size_t SubjectFieldWidth = 25;

// The digits of the number place for a packet whose highest block number is `highest`:
// 5, or as many as that number has when it has more.
int blockDigitsFor(std::int64_t highest);

// The line width of a message list of that many columns (the scroll bar and any border
// left out), never below 74.
std::size_t listLineWidth(int listCols, bool border);

// What a message list line is made of, whatever the list's width: the line up to the
// end of the whole Subject, and the message's own number ("#8341", empty for none).
// The line of a message the board wrote in UTF-8 holds UTF-8 text, its columns
// counted in screen cells; any other holds CP437.
struct ListLineParts {
    std::string body;
    std::string number;
    bool utf8 = false;
};

// The parts of a message's line, with a subject longer than the header's (CP437) where
// one is known.
ListLineParts listLineParts(const qwk::Header& header, std::int32_t block, int digits,
                            std::string_view subject);
// The same for a message in UTF-8: its names decoded, and its subject, UTF-8 too (empty:
// the header's).
ListLineParts utf8ListLineParts(const qwk::Header& header, std::int32_t block, int digits,
                                std::string_view subject);

// The line shown in `width` columns, its number right-aligned in a column of
// `numberWidth` (the widest number of the list). `width` npos gives the body alone.
std::string fittedListLine(const ListLineParts& parts, std::size_t numberWidth, std::size_t width);

// The line with its read mark set: "* " and the line with its leading blanks removed,
// which keeps every column where it was. A line that has the mark stays as it is.
std::string markedRead(std::string_view line);

// ----------------------------------------------------------------- conference list line
//
// Columns 1 to 10 the conference number (a blank, the digits, blanks), 11 to 20 the
// total, 21 to 30 the personal count, 31 to 44 the unread count ("*" for none), from 45
// the name.

constexpr std::size_t ConferenceNumberWidth = 10;
constexpr std::size_t UnreadColumn = 30; // from 0
constexpr std::size_t UnreadWidth = 14;
constexpr std::size_t NameColumn = 44; // from 0

// The conference number: the whole number field, whatever its number of digits.
std::int64_t conferenceLineNumber(std::string_view line);
// The name field, blanks at both ends removed.
std::string conferenceLineName(std::string_view line);
// The line with its unread count lowered by one: the count from the field's first
// column, filled with blanks to its width, as the other lines have theirs; "*" when it
// reaches 0 (or was "*" already).
std::string lowerUnread(std::string_view line);

// ------------------------------------------------------------------ reader window texts

// "<Pub> UNREAD" and the like, by status byte.
std::string statusText(char status);
// A Subject holding ">>" marks a message routed to a network node.
bool isRouted(const qwk::Header& header);
// The position and the count, each with its sign place: position 3 of 12 is " 3 of  12".
std::string positionText(std::int64_t position, std::int64_t count);
// The board's number of the message, from its header: "#8341"; empty when the field
// holds no number (blanks, NULs, or other characters than digits).
std::string messageNumberText(const qwk::Header& header);
// The reader's header: the position text and, two blanks on, the message's own number:
// " 8 of  837  #8341".
std::string positionAndNumberText(std::int64_t position, std::int64_t count,
                                  const qwk::Header& header);

} // namespace reader
