// The text model of the reader window: a message's own lines as its blocks hold them
// (CP437 or UTF-8, lines ended by 227, CR or LF), which of them the reader hides (the
// QWKE and Synchronet header lines at the top, Ctrl-A kludges anywhere), the long To,
// From and Subject that the text or HEADERS.DAT gives, and the text the box shows.
//
// The box shows the text as it is: wrapping is the box's own (TextBox word wrap), so
// an offset in the box is an offset in the shown text. Only a flowed text (HEADERS.DAT
// Format = flowed) shows two or more of its own lines as one; OwnText() puts their line
// breaks back. Quoting and Take Tag take the message through ReaderOwnText().
#pragma once

#include "common/qwk.h"
#include "message/headers_dat.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class Toolkit;
}

namespace reader {

// One line of the message as it stands in its blocks: a part of MessageText::chars.
struct MessageLine {
    int start = 0, length = 0;
    bool hidden = false; // a kludge line the reader does not show
    bool soft = false;   // a flowed line that goes on in the next one
};

struct MessageText {
    std::u32string chars; // the decoded text, every line end made one CR
    std::vector<MessageLine> lines;
    std::u32string_view text(const MessageLine& line) const {
        return std::u32string_view(chars).substr(static_cast<std::size_t>(line.start),
                                                 static_cast<std::size_t>(line.length));
    }
    // The whole To, From and Subject where HEADERS.DAT or a kludge line gives them,
    // else the header's 25-character fields; decoded as the text is.
    std::u32string to, from, subject;
    bool utf8 = false;

    int hiddenCount() const;
};

// The text of a message: its blocks joined, as read (`raw`), with its header and its
// HEADERS.DAT section (or null); read in UTF-8 or CP437 as message::readsAsUtf8 decides.
MessageText ParseMessage(std::string_view raw, const qwk::Header& header,
                         const message::ExtendedHeader* extended);

// How the reader shows a message: the hidden lines too, or not; flowed lines joined
// (the wrapped view) or as they stand.
struct TextView {
    bool showHidden = false;
    bool joinFlowed = true;
};

// The text the box shows: the lines not hidden (all of them with showHidden), each
// ended by CR but the last; a flowed line joined with the next one.
std::u32string ShownText(const MessageText& message, TextView view);

// The message's own lines within [from, to) of the shown text: the characters there,
// with a line break (CR) wherever a flowed line was joined with the next one.
std::u32string OwnText(const MessageText& message, TextView view, int from, int to);

// The message on the reader window in its own lines (lines ended by CR), as quoting and
// Take Tag take it: the whole of what the reader shows, or only the highlighted part
// with `selectionOnly` (empty when nothing is highlighted). A selection across a line
// that the box wraps gives that line in one piece. The UTF-8 form too.
std::u32string ReaderOwnText(ui::Toolkit& tk, bool selectionOnly);
std::string ReaderOwnTextUtf8(ui::Toolkit& tk, bool selectionOnly);

} // namespace reader
