#include "reader/message_text.h"

#include "common/errors.h"
#include "message/codec.h"
#include "message/encoding.h"
#include "message/fields.h"
#include "message/lines.h"

#include <algorithm>
#include <optional>

namespace reader {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char32_t lowerAscii(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

std::u32string trimmed(std::u32string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == U' ' || s[a] == U'\t')) {
        ++a;
    }
    while (b > a && (s[b - 1] == U' ' || s[b - 1] == U'\t')) {
        --b;
    }
    return std::u32string(s.substr(a, b - a));
}

// An empty line counts as blank too.
bool blankLine(std::u32string_view s) {
    return std::all_of(s.begin(), s.end(), [](char32_t c) { return c == U' ' || c == U'\t'; });
}

// "Key:" at the start of the line, letter case ignored; the rest after it.
bool keyed(std::u32string_view line, std::string_view key, std::u32string_view& rest) {
    // The length is tested first, so that the place of the colon can be read. A blank between the
    // key and its colon makes it no match.
    if (line.size() <= key.size() || line[key.size()] != U':') {
        return false;
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (lowerAscii(line[i]) != static_cast<char32_t>(lowerAscii(key[i]))) {
            return false;
        }
    }
    // rest is set only on a match and keeps the blank after the colon; the caller trims it.
    rest = line.substr(key.size() + 1);
    return true;
}

// The stored field, cut to 25 characters, begins the long value: a header line that
// says something else is the message's own text.
bool startsWithField(std::u32string_view value, std::u32string_view field) {
    // An empty stored field begins every value, so it accepts whatever the header line says.
    if (field.size() > value.size()) {
        return false;
    }
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (lowerAscii(field[i]) != lowerAscii(value[i])) {
            return false;
        }
    }
    return true;
}

// Synchronet's "@VIA:", "@MSGID:", "@REPLY:", "@TZ:" and their like: an at sign, an
// upper-case name, a colon.
bool synchronetKludge(std::u32string_view line) {
    if (line.size() < 3 || line[0] != U'@' || line[1] < U'A' || line[1] > U'Z') {
        return false;
    }
    // The first character that can't be part of a name ends the search: "@MSGID: 1" matches, while
    // "@HELLO THERE:" stops at the blank and stays ordinary text.
    for (std::size_t i = 2; i < line.size(); ++i) {
        const char32_t c = line[i];
        if (c == U':') {
            return true;
        }
        if (!((c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'-' || c == U'_')) {
            return false;
        }
    }
    return false;
}

// Fidonet control lines: Ctrl-A lines (MSGID, PID, PATH ...) and SEEN-BY lines.
bool fidoKludge(std::u32string_view line) {
    static constexpr std::u32string_view seenBy = U"SEEN-BY:";
    // Unlike the To: and From: keys, SEEN-BY: must be in upper case. A shorter line only makes a
    // shorter substr, which compares unequal.
    return (!line.empty() && line[0] == 1) || line.substr(0, seenBy.size()) == seenBy;
}

} // namespace

// ---------------------------------------------------------------------- the message

int MessageText::hiddenCount() const {
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [](const MessageLine& l) { return l.hidden; }));
}

MessageText ParseMessage(std::string_view raw, const qwk::Header& header,
                         const message::ExtendedHeader* extended) {
    MessageText m;
    m.utf8 = message::readsAsUtf8(raw, header, extended);

    // The lines, each line end made one CR.
    m.chars = message::decodeMessageLines(raw, m.utf8, [&m](int start, int length) {
        m.lines.push_back({start, length});
    });

    m.to = message::fieldChars(header.to, m.utf8);
    m.from = message::fieldChars(header.from, m.utf8);
    m.subject = message::fieldChars(header.subject, m.utf8);

    // The header lines at the top: QWKE To:, From: and Subject: (each only where the
    // stored field begins its value), Synchronet's @-lines, Ctrl-A lines; then one
    // blank line, if there is one.
    std::size_t top = 0;
    for (; top < m.lines.size(); ++top) {
        MessageLine& line = m.lines[top];
        const std::u32string_view lineText = m.text(line);
        std::u32string_view rest;
        std::u32string* field = nullptr;
        if (keyed(lineText, "to", rest)) {
            field = &m.to;
        } else if (keyed(lineText, "from", rest)) {
            field = &m.from;
        } else if (keyed(lineText, "subject", rest)) {
            field = &m.subject;
        }
        if (field) {
            std::u32string value = trimmed(rest);
            if (!startsWithField(value, *field)) {
                break;
            }
            *field = std::move(value);
        } else if (!synchronetKludge(lineText) && !fidoKludge(lineText)) {
            break;
        }
        line.hidden = true;
    }
    if (top > 0 && top < m.lines.size() && blankLine(m.text(m.lines[top]))) {
        m.lines[top].hidden = true;
    }
    for (MessageLine& line : m.lines) {
        if (fidoKludge(m.text(line))) {
            line.hidden = true;
        }
    }

    // HEADERS.DAT knows better than a line of the text.
    if (extended) {
        // The section's values come with their blanks removed, as HEADERS.DAT is read.
        auto take = [&](const std::string& value, std::u32string& field) {
            if (!value.empty()) {
                field = message::decode(value, m.utf8);
            }
        };
        take(extended->subject, m.subject);
        take(extended->to, m.to);
        take(extended->from, m.from);
        if (extended->flowed) {
            // A line ended by a blank goes on in the next shown line; a signature
            // separator "-- " is no soft break.
            for (std::size_t i = 0; i + 1 < m.lines.size(); ++i) {
                MessageLine& l = m.lines[i];
                const std::u32string_view t = m.text(l);
                l.soft =
                    !l.hidden && !t.empty() && t.back() == U' ' && t != U"-- " && !blankLine(t);
            }
        }
    }
    return m;
}

std::u32string ShownText(const MessageText& message, TextView view) {
    // Mostly the text as it is: nothing hidden, nothing joined.
    if (std::none_of(message.lines.begin(), message.lines.end(), [&](const MessageLine& l) {
            return (l.hidden && !view.showHidden) || (l.soft && view.joinFlowed);
        })) {
        // The whole text equals what the loop below would build, because every stored break is a
        // single CR.
        return message.chars;
    }
    std::u32string out;
    out.reserve(message.chars.size());
    bool first = true;
    bool joined = false;
    for (const MessageLine& line : message.lines) {
        if (line.hidden && !view.showHidden) {
            continue;
        }
        // The break is written before a line, not after it, so a skipped line leaves no empty row
        // and the text gets no CR at its end.
        if (!first && !joined) {
            out += U'\r';
        }
        out += message.text(line);
        first = false;
        // Skipped lines don't touch this, so a soft line joins the next shown line even across
        // hidden ones.
        joined = line.soft && view.joinFlowed;
    }
    return out;
}

// Copies the range from (included) to to (excluded) of the shown text, but puts back the breaks
// that joining removed. An empty range gives an empty text.
std::u32string OwnText(const MessageText& message, TextView view, int from, int to) {
    std::u32string out;
    int at = 0; // offset of the line in the shown text
    bool first = true;
    bool joined = false;
    for (const MessageLine& line : message.lines) {
        if (line.hidden && !view.showHidden) {
            continue;
        }
        if (!first) {
            // The break before this line: shown as CR, or joined (none shown).
            if (!joined) {
                if (at >= from && at < to) {
                    out += U'\r';
                }
                // A shown CR takes one place in the offsets, whether or not it is copied.
                ++at;
            } else if (at > from && at < to) {
                // A joined break has no place of its own, so it is copied only when the range has
                // text on both sides. In "see the manual", joined at 8, the range 4 to 14 gives
                // "the ", CR, "manual", while 8 to 14 gives just "manual".
                out += U'\r';
            }
        }
        const int len = line.length;
        // The part of the line inside the range, in offsets of the shown text; a reaches or passes
        // b when they don't overlap.
        const int a = std::max(from, at), b = std::min(to, at + len);
        if (a < b) {
            out.append(message.text(line).substr(static_cast<std::size_t>(a - at),
                                                 static_cast<std::size_t>(b - a)));
        }
        at += len;
        first = false;
        joined = line.soft && view.joinFlowed;
        // Later lines and breaks start at or after the end of the range and could add nothing.
        if (at >= to) {
            break;
        }
    }
    return out;
}

} // namespace reader
