#include "reader/list_lines.h"

#include <algorithm>

namespace reader {

namespace {

// A number as it is written with a sign place: a blank in front of a positive one.
std::string signed_(std::int64_t n) {
    return n < 0 ? std::to_string(n) : " " + std::to_string(n);
}

void padTo(std::string& s, std::size_t length) {
    if (s.size() < length) {
        s.append(length - s.size(), ' ');
    }
}

// The first 20 characters of a name field, trimmed.
template <std::size_t N> std::string_view listName(const char (&field)[N]) {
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
            value = value * 10 + (c - '0');
        }
    }
    return negative ? -value : value;
}

int blockDigitsFor(std::int64_t highest) {
    return std::max(MinBlockDigits, digitsOf(highest));
}

std::size_t listLineWidth(int listCols, bool border) {
    return std::max(ListLineWidth, static_cast<std::size_t>(std::max(0, listCols - (border ? 3 : 1))));
}

std::string messageListLine(const qwk::Header& header, std::int32_t block, int digits) {
    return messageListLine(header, block, digits, qwk::trimmedField(header.subject));
}

std::string messageListLine(const qwk::Header& header, std::int32_t block, int digits,
                            std::string_view subject, std::size_t width) {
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
    padTo(line, 49);
    line += qwk::trimBlanks(subject).substr(0, width - std::min(width, line.size()));
    // The board's own number of the message at the end of the line, where it has room
    // (never on a whole line kept for a list of any width).
    const std::string number = messageNumberText(header);
    if (!number.empty() && width != std::string::npos &&
        line.size() + 2 + number.size() <= width) {
        padTo(line, width - number.size());
        line += number;
    }
    return line;
}

std::int64_t listLineBlock(std::string_view line, int digits) {
    if (line.size() < 2) {
        return 0;
    }
    return numberValue(line.substr(1, 1 + digits));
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
    case qwk::status::GroupPasswordUnread:
        return "<Pub> UNREAD";
    case qwk::status::PrivateUnread:
        return "<Pri> UNREAD";
    case qwk::status::PrivateRead:
        return "<Pri> READ";
    default:
        return "<Pub> READ";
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
