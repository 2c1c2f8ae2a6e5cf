#include "reader/list_lines.h"

#include "message/fields.h"
#include "ui/unicode.h"

#include <algorithm>

namespace reader {

namespace {

// A number as it is written with a sign place: a blank in front of a positive one.
std::string signed_(std::int64_t n) { return n < 0 ? std::to_string(n) : " " + std::to_string(n); }

// Text already at or past the length is left as it is, not cut; the test also keeps the unsigned
// difference from wrapping.
void padTo(std::string& s, std::size_t length) {
    if (s.size() < length) {
        s.append(length - s.size(), ' ');
    }
}

// The first 20 characters of a name field, trimmed.
template <std::size_t N> std::string_view listName(const char (&field)[N]) {
    // The cut comes before the trim, so blanks in front of a name use up some of its 20
    // characters.
    return qwk::trimBlanks(qwk::fieldText(field).substr(0, 20));
}

int digitsOf(std::int64_t n) {
    int digits = 1;
    for (n = n < 0 ? -n : n; n >= 10; n /= 10) {
        ++digits;
    }
    return digits;
}

} // namespace

std::int64_t numberValue(std::string_view text) {
    std::int64_t value = 0;
    bool negative = false;
    bool started = false;
    for (char c : text) {
        if (c == ' ') {
            continue;
        }
        // A sign counts only before the first digit or sign; in "5-3" the second one ends the
        // number at 5.
        if (!started && (c == '-' || c == '+')) {
            negative = c == '-';
            started = true;
            continue;
        }
        if (c < '0' || c > '9') {
            break;
        }
        started = true;
        // Far beyond any count or block number of a packet; held there.
        if (value < 1'000'000'000'000) {
            // The bound is tested before the step, so the value stays below 10^13 and can't
            // overflow; further digits are passed over.
            value = value * 10 + (c - '0');
        }
    }
    return negative ? -value : value;
}

int blockDigitsFor(std::int64_t highest) { return std::max(MinBlockDigits, digitsOf(highest)); }

std::size_t listLineWidth(int listCols, bool border) {
    return std::max(ListLineWidth,
                    static_cast<std::size_t>(std::max(0, listCols - (border ? 3 : 1))));
}

ListLineParts listLineParts(const qwk::Header& header, std::int32_t block, int digits,
                            std::string_view subject) {
    const int extra = std::max(0, digits - MinBlockDigits);
    std::string line(1, header.status == qwk::status::PublicUnread ? ' ' : '*');
    line += signed_(block);
    padTo(line, static_cast<std::size_t>(2 + digits));
    // A blank between the number and From, so that a number that fills its place does
    // not run into the name; it and a wider number place take their columns from the
    // From name, so that To and the whole Subject keep their columns.
    line += ' ';
    std::string_view from = listName(header.from);
    line += from.substr(0, static_cast<std::size_t>(std::max(0, 19 - extra)));
    padTo(line, 27);
    line += listName(header.to);
    padTo(line, SubjectColumn);
    line += qwk::trimBlanks(subject);
    return {std::move(line), messageNumberText(header), false};
}

ListLineParts utf8ListLineParts(const qwk::Header& header, std::int32_t block, int digits,
                                std::string_view subject) {
    namespace unicode = ui::unicode;
    auto trimmed = [](std::u32string s) {
        s.erase(s.find_last_not_of(U' ') + 1);
        s.erase(0, std::min(s.size(), s.find_first_not_of(U' ')));
        return s;
    };
    // Columns are screen cells: a wide character takes two.
    std::u32string line;
    std::size_t cells = 0;
    auto append = [&](std::u32string_view text, std::size_t room) {
        std::size_t used = 0;
        for (char32_t ch : text) {
            const auto w = static_cast<std::size_t>(unicode::width(unicode::shown(ch)));
            if (used + w > room) {
                break;
            }
            line += ch;
            used += w;
        }
        cells += used;
    };
    auto padCells = [&](std::size_t column) {
        if (cells < column) {
            line.append(column - cells, U' ');
            cells = column;
        }
    };
    qwk::Header plain = header;
    qwk::setField(plain.from, "");
    qwk::setField(plain.to, "");
    const auto numberPlace = 2 + static_cast<std::size_t>(digits);
    append(message::fromCp437(listLineParts(plain, block, digits, "").body.substr(0, numberPlace)),
           numberPlace);
    // A blank between the number and From, as on a CP437 line.
    padCells(numberPlace + 1);
    const auto extra = static_cast<std::size_t>(std::max(0, digits - MinBlockDigits));
    append(trimmed(message::fieldChars(header.from, true)), 19 - std::min<std::size_t>(19, extra));
    padCells(27);
    append(trimmed(message::fieldChars(header.to, true)), 20);
    padCells(SubjectColumn);
    line += trimmed(subject.empty() ? message::fieldChars(header.subject, true)
                                    : message::fromUtf8(subject));
    return {message::toUtf8(line), messageNumberText(header), true};
}

std::string fittedListLine(const ListLineParts& parts, std::size_t numberWidth, std::size_t width) {
    if (width == std::string::npos) {
        return parts.body;
    }
    constexpr std::size_t Gap = 2; // blanks between the Subject and the number column
    const std::size_t numberStart = width - std::min(width, numberWidth);
    // The Subject's room: up to the number column, never less than the header's field.
    std::size_t room = width - std::min(width, SubjectColumn);
    if (numberWidth > 0) {
        const std::size_t beforeNumber =
            numberStart >= SubjectColumn + Gap ? numberStart - Gap - SubjectColumn : 0;
        room = std::min(room, std::max(SubjectFieldWidth, beforeNumber));
    }
    const std::size_t end = SubjectColumn + room;
    std::size_t cells = 0;
    std::string line;
    if (!parts.utf8) {
        line = parts.body.substr(0, end);
        cells = line.size();
    } else {
        namespace unicode = ui::unicode;
        std::u32string chars;
        for (char32_t ch : message::fromUtf8(parts.body)) {
            const auto w = static_cast<std::size_t>(unicode::width(unicode::shown(ch)));
            if (cells + w > end) {
                break;
            }
            chars += ch;
            cells += w;
        }
        line = message::toUtf8(chars);
    }
    const std::string& number = parts.number;
    if (!number.empty() && number.size() <= numberWidth && cells + Gap <= numberStart) {
        line.append(width - number.size() - cells, ' ');
        line += number;
    }
    return line;
}

std::string markedRead(std::string_view line) {
    if (!line.empty() && line.front() == '*') {
        return std::string(line);
    }
    std::size_t first = line.find_first_not_of(' ');
    return "* " +
           std::string(first == std::string_view::npos ? std::string_view{} : line.substr(first));
}

std::int64_t conferenceLineNumber(std::string_view line) {
    return numberValue(line.substr(0, std::min(line.size(), ConferenceNumberWidth)));
}

std::string conferenceLineName(std::string_view line) {
    // This also keeps substr from throwing on a line too short to have a name.
    if (line.size() <= NameColumn) {
        return {};
    }
    return std::string(qwk::trimBlanks(line.substr(NameColumn)));
}

std::string lowerUnread(std::string_view line) {
    std::string out(line);
    padTo(out, UnreadColumn + UnreadWidth);
    std::int64_t n = numberValue(std::string_view(out).substr(UnreadColumn, UnreadWidth)) - 1;
    // Written from the field's first column, as the conference table writes the counts.
    std::string field = n > 0 ? std::to_string(n) : "*";
    padTo(field, UnreadWidth);
    out.replace(UnreadColumn, UnreadWidth, field);
    return out;
}

std::string statusText(char status) {
    switch (status) {
    case qwk::status::PublicUnread:
    case qwk::status::CommentUnread:
    case qwk::status::PasswordUnread:
    case qwk::status::GroupPasswordUnread: return "<Pub> UNREAD";
    case qwk::status::PrivateUnread: return "<Pri> UNREAD";
    case qwk::status::PrivateRead: return "<Pri> READ";
    default: return "<Pub> READ";
    }
}

bool isRouted(const qwk::Header& header) {
    return qwk::fieldText(header.subject).find(">>") != std::string_view::npos;
}

std::string positionText(std::int64_t position, std::int64_t count) {
    return signed_(position) + " of " + signed_(count);
}

std::string messageNumberText(const qwk::Header& header) {
    // A field of NULs or of anything but digits names no number.
    std::string_view number = qwk::fieldText(header.number);
    number = qwk::trimBlanks(number.substr(0, number.find('\0')));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) {
        return {};
    }
    return "#" + std::string(number);
}

std::string positionAndNumberText(std::int64_t position, std::int64_t count,
                                  const qwk::Header& header) {
    const std::string number = messageNumberText(header);
    return positionText(position, count) + (number.empty() ? "" : "  " + number);
}

} // namespace reader
