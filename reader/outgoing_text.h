// A message's text and header fields on their way out of the reader, into the editor's
// file, an export or a tag line: Unicode all the way, so that every character the reader
// shows arrives; tabs become the blanks the screen shows for them.
#pragma once

#include "common/qwk.h"
#include "common/state.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace reader {

struct MessageText;

// To, From and Subject of a message, decoded once by the reader's rule (UTF-8 where the
// packet marks the message so, else CP437), blanks at the end removed.
struct HeaderText {
    std::u32string to, from, subject, date, time;
};

// The header's own 25-character fields, decoded.
HeaderText HeaderTextOf(const qwk::Header& header, bool utf8);
// The message's fields as the reader shows them: whole where HEADERS.DAT or a QWKE line
// gives them, the header's own otherwise.
HeaderText HeaderTextOf(const MessageText& message, const qwk::Header& header);

// The To and Subject an answer takes when the message knows a longer sender or subject
// than its header holds (QWKE lines, HEADERS.DAT): the whole name and the whole
// subject, as the message gives them, in UTF-8. Empty where the header's own field is
// all there is.
ReplyWholeFields WholeAnswerFields(const MessageText& message, const qwk::Header& answered);

// The message being read as the reader hands it to Reply: its header, its fields and
// own text decoded, and what the user highlighted in it.
struct AnsweredMessage {
    qwk::Header header{}; // as read from the packet
    bool utf8 = false;    // the packet marks the message UTF-8
    HeaderText fields;    // as the reader shows them
    ReplyWholeFields whole;
    std::u32string text;                 // the message's own lines, never the lines the box wraps
    bool highlighted = false;            // some of the text is highlighted
    std::u32string highlight;            // the own lines of the highlighted part
    std::function<void()> dropHighlight; // takes the highlight off the reader's text
};

// A line with its tabs made blanks up to the next multiple of 8 screen columns.
std::u32string ExpandTabs(std::u32string_view line);

// Text for a file the user reads: UTF-8, control characters as their CP437 glyphs and
// NUL as a blank; a byte kept from malformed UTF-8 goes out as it came.
std::string FileText(std::u32string_view text);

} // namespace reader
