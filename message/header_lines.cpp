/*
 * Builds header text from a fixed-width header and the whole texts. The two QWKE forms pass each
 * field through a filter that yields a text only when the header's field cuts it short, then hand
 * the results to one shared line builder; they differ in the filter and in the line end. The
 * HEADERS.DAT section needs no filter, since it writes To, Sender and Subject whether they were
 * cut or not.
 */
#include "message/header_lines.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace message {

namespace {

// The whole text of a field, or nothing: it must be longer than the field and begin
// with what the field holds.
template <std::size_t N>
std::optional<std::string> longerThan(const char (&field)[N], std::string_view whole) {
    whole = qwk::trimBlanks(whole);
    if (whole.size() <= N) {
        return std::nullopt;
    }
    // The cut can fall on a blank: when the 25th of 30 characters is one, trimming the field drops
    // it, so the prefix must be trimmed too or the two would differ.
    if (qwk::trimBlanks(qwk::fieldText(field)) != qwk::trimBlanks(whole.substr(0, N))) {
        return std::nullopt;
    }
    std::string text(whole);
    // A line end left inside the value would split it into a second line and spoil the header
    // block.
    for (char& c : text) {
        if (c == qwk::LineEnd || c == '\r' || c == '\n') {
            c = '?';
        }
    }
    return text;
}

// Measures against the bytes the field holds, not against N: with 24 bytes stored, a 25-byte text
// that begins with them still counts as longer. An empty field is a prefix of everything, so there
// a non-empty text passes.
template <std::size_t N>
std::optional<std::string> longerUtf8(const char (&field)[N], std::string_view whole) {
    whole = qwk::trimBlanks(whole);
    const std::string_view stored = qwk::trimBlanks(qwk::fieldText(field));
    if (whole.size() <= stored.size() || whole.substr(0, stored.size()) != stored) {
        return std::nullopt;
    }
    std::string text(whole);
    // Byte 227 stays as it is here, because in UTF-8 it is the lead byte of ordinary characters.
    std::replace(text.begin(), text.end(), '\n', '?');
    std::replace(text.begin(), text.end(), '\r', '?');
    return text;
}

// The lines "To: ", "From: ", "Subject: " for the texts given, each ended by `end`,
// then an empty line; nothing when no text is given.
std::string headerLines(const std::optional<std::string>& to,
                        const std::optional<std::string>& from,
                        const std::optional<std::string>& subject, char end) {
    std::string lines;
    auto add = [&](std::string_view name, const std::optional<std::string>& text) {
        if (text) {
            lines += name;
            lines += *text;
            lines += end;
        }
    };
    add("To: ", to);
    add("From: ", from);
    add("Subject: ", subject);
    if (!lines.empty()) {
        lines += end;
    }
    return lines;
}

// Offset 128 gives "80"; 64 bits need at most 16 digits, so the buffer suffices.
std::string hex(std::int64_t offset) {
    char s[32];
    std::snprintf(s, sizeof s, "%llx", static_cast<unsigned long long>(offset));
    return s;
}

template <std::size_t N> std::string wholeOr(const std::string& whole, const char (&field)[N]) {
    return whole.empty() ? std::string(qwk::trimmedField(field)) : whole;
}

} // namespace

std::string qwkeHeaderLines(const qwk::Header& header, const WholeFields& whole) {
    return headerLines(longerThan(header.to, whole.to), longerThan(header.from, whole.from),
                       longerThan(header.subject, whole.subject), qwk::LineEnd);
}

std::string utf8HeaderLines(const qwk::Header& header, std::string_view to, std::string_view from,
                            std::string_view subject) {
    return headerLines(longerUtf8(header.to, to), longerUtf8(header.from, from),
                       longerUtf8(header.subject, subject), '\n');
}

std::string headersDatSection(std::int64_t offset, const qwk::Header& header,
                              const WholeFields& whole, bool utf8, const std::string* inReplyTo) {
    std::string s;
    s += "[" + hex(offset) + "]\r\n";
    s += "Conference: " + std::to_string(header.conferenceNumber()) + "\r\n";
    s += "To: " + wholeOr(whole.to, header.to) + "\r\n";
    s += "Sender: " + wholeOr(whole.from, header.from) + "\r\n";
    s += "Subject: " + wholeOr(whole.subject, header.subject) + "\r\n";
    s += std::string("Utf8: ") + (utf8 ? "true" : "false") + "\r\n";
    // Null leaves the line out, while an empty string still writes the key.
    if (inReplyTo) {
        s += "In-Reply-To: " + *inReplyTo + "\r\n";
    }
    s += "\r\n";
    return s;
}

} // namespace message
