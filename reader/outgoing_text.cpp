/*
 * Turns a message's header fields and text into Unicode or UTF-8 for use outside the reader. The
 * header fields are decoded and trimmed first, then replaced by the message's fuller ones where a
 * parsed message is given. For an answer, the fuller fields are compared with the stored ones to
 * see whether they add anything. Text for a file needs ExpandTabs() before FileText(), which would
 * make a glyph of a tab.
 */
#include "reader/outgoing_text.h"

#include "common/cp437.h"
#include "message/codec.h"
#include "message/fields.h"
#include "reader/message_text.h"
#include "ui/unicode.h"

namespace reader {

namespace {

// With nothing but blanks the search gives npos, and npos + 1 wraps to 0, so the whole string is
// erased.
std::u32string withoutTrailingBlanks(std::u32string s) {
    s.erase(s.find_last_not_of(U' ') + 1);
    return s;
}

template <std::size_t N> std::u32string field(const char (&f)[N], bool utf8) {
    const std::string_view text = qwk::fieldText(f);
    return withoutTrailingBlanks(utf8 ? message::fromUtf8(text) : message::fromCp437(text));
}

} // namespace

// Date and time are read as CP437 whatever `utf8` says; only the three text fields follow it.
HeaderText HeaderTextOf(const qwk::Header& header, bool utf8) {
    return {field(header.to, utf8), field(header.from, utf8), field(header.subject, utf8),
            field(header.date, false), field(header.time, false)};
}

HeaderText HeaderTextOf(const MessageText& message, const qwk::Header& header) {
    HeaderText t = HeaderTextOf(header, message.utf8);
    t.to = withoutTrailingBlanks(message.to);
    t.from = withoutTrailingBlanks(message.from);
    t.subject = withoutTrailingBlanks(message.subject);
    return t;
}

// Takes one line from its start, as the column count begins at 0 and no line end resets it. In
// "ab\tc" the tab stands at column 2 and becomes 6 blanks.
std::u32string ExpandTabs(std::u32string_view line) {
    if (line.find(U'\t') == std::u32string_view::npos) {
        return std::u32string(line);
    }
    std::u32string out;
    int col = 0;
    for (char32_t ch : line) {
        if (ch == U'\t') {
            const int blanks = ui::unicode::tabWidth(col);
            out.append(static_cast<std::size_t>(blanks), U' ');
            col += blanks;
        } else {
            out += ch;
            // Counts screen columns, not characters: a character two columns wide leaves a
            // following tab one blank less than a narrow one does.
            col += ui::unicode::width(ui::unicode::shown(ch));
        }
    }
    return out;
}

ReplyWholeFields WholeAnswerFields(const MessageText& message, const qwk::Header& answered) {
    ReplyWholeFields whole;
    // The fields as the message decodes them, but for the blanks before them.
    auto decoded = [&message](const auto& field) {
        if (!message.utf8) {
            return message::fromCp437(qwk::fieldText(field));
        }
        std::u32string chars = message::fieldChars(field, true);
        // A field of blanks only gives npos, which min() brings down to the size, so the field
        // becomes empty.
        chars.erase(0, std::min(chars.size(), chars.find_first_not_of(U' ')));
        return chars;
    };
    const std::u32string& from = message.from;
    const std::u32string& subject = message.subject;
    const std::u32string storedFrom = decoded(answered.from);
    const std::u32string storedSubject = decoded(answered.subject);
    // Only a longer text that the stored field begins is the same field whole.
    auto longer = [](const std::u32string& w, const std::u32string& stored) {
        // For the stored "Alexand", "Alexander" passes, while "Alexand" itself and "Bob" do not.
        return w.size() > stored.size() && w.compare(0, stored.size(), stored) == 0;
    };
    if (longer(from, storedFrom)) {
        // The sender of the message answered becomes the addressee of the answer.
        whole.to = message::toUtf8(from);
    }
    // The subject as the message has it, without a prefix: every answer in a thread
    // carries the same one, whatever its length.
    if (longer(subject, storedSubject)) {
        whole.subject = message::toUtf8(subject);
    }
    return whole;
}

// Line ends are control characters too and would come out as glyphs, so the caller passes single
// lines and adds the line ends itself.
std::string FileText(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t ch : text) {
        if (ch < 32 || ch == 127) {
            cp437::appendUtf8(
                out, cp437::toUnicode(static_cast<unsigned char>(ch), cp437::Controls::Glyphs));
        } else {
            message::appendUtf8(out, ch);
        }
    }
    return out;
}

} // namespace reader
