// The reader's Reply: the reply window filled from the message being read, the quoted
// text (or none) in the editor's file, the editor and the spell checker, and the
// question whether to store the answer.
#pragma once

#include "common/state.h"
#include "reader/outgoing_text.h"

#include <string>
#include <string_view>
#include <vector>

namespace ui {
class Toolkit;
}

namespace reply {

// Quoting works on at most this many lines of the message; a quoted line is at most
// QuoteWidth characters, its prefix included.
constexpr std::size_t QuoteLineLimit = 99;
constexpr std::size_t QuoteWidth = 77;

// ">>>>>>Quoting FROM to TO <<<<<<", both names without their trailing blanks.
std::u32string QuoteHeader(const reader::HeaderText& fields);
// The initials of the first two words of the sender, then "> ": "JS> ", "S> ", "> ".
std::u32string QuotePrefix(std::u32string_view from);
// The lines of the editor's file after the header and its empty line (CP437, no line
// ends): the first 99 non-empty lines of the text (lines end at CR or LF), each with its
// tabs made blanks to the screen's tab stops, put behind the prefix and wrapped to 77
// characters unless it is quoted already (a ">" among its first four characters), with
// an empty line between neighbours whose first three characters differ. NUL and Ctrl-Z
// characters that fill the end of the text are blanks.
std::vector<std::u32string> QuotedLines(std::u32string_view prefix, std::u32string_view text);
// The whole editor's file as written: UTF-8, lines ended by CR LF, control characters
// as their CP437 glyphs and NUL as a blank.
std::string QuotedFile(const reader::HeaderText& fields, std::u32string_view text);

// "&Reply" of the reader window: answers the message the reader hands over.
void ReplyToMessage(ui::Toolkit& tk, ProgramState& state, const reader::AnsweredMessage& message);

// Writes the editor's file from the message text (or its highlight, when the user wants
// that quoted) and runs the editor; false when the editor could not be started (the
// user has been told).
bool QuoteMessage(ui::Toolkit& tk, ProgramState& state, const reader::AnsweredMessage& message);
// Deletes the editor's file and runs the editor on the missing file; false as above.
bool StartEmptyReply(ui::Toolkit& tk, ProgramState& state);

} // namespace reply
