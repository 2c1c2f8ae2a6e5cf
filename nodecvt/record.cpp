#include "record.h"

namespace nodecvt {

namespace {

// Input columns, counted from 1.
constexpr std::size_t kNodeWidth = 6;
constexpr std::size_t kSecondTextColumn = 27;
constexpr std::size_t kSecondTextWidth = 22;
constexpr std::size_t kPersonColumn = 54;

// The byte offset of the character `count` characters on from `from`, or the line's end.
std::size_t advance(std::string_view line, std::size_t from, std::size_t count, Encoding encoding) {
    if (encoding == Encoding::Cp437) {
        return count >= line.size() - from ? line.size() : from + count;
    }
    std::size_t at = from;
    for (; count > 0 && at < line.size(); --count) {
        ++at;
        while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) {
            ++at;
        }
    }
    return at;
}

std::size_t characters(std::string_view text, Encoding encoding) {
    if (encoding == Encoding::Cp437) {
        return text.size();
    }
    std::size_t n = 0;
    for (char c : text) {
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return n;
}

// The columns from `first` on, at most `count` of them; empty when the line ends earlier.
std::string_view columns(std::string_view line, Encoding encoding, std::size_t first,
                         std::size_t count = std::string_view::npos) {
    std::size_t start = advance(line, 0, first - 1, encoding);
    if (start == line.size()) {
        return {};
    }
    return line.substr(start, advance(line, start, count, encoding) - start);
}

// Node lists put remarks after a full stop ("RIVERTOWN. Hub", "NODE KEEPER. Sysop").
std::string_view beforeFullStop(std::string_view text) { return text.substr(0, text.find('.')); }

} // namespace

bool makeNodeLine(std::string_view record, Encoding encoding, std::string& out) {
    if (isAscii(record)) {
        // Most lines of a list: one byte, one character, nothing to convert.
        encoding = Encoding::Cp437;
    }
    std::string_view node = columns(record, encoding, 1, kNodeWidth);
    std::string_view person = beforeFullStop(columns(record, encoding, kPersonColumn));
    std::string_view secondText =
        beforeFullStop(columns(record, encoding, kSecondTextColumn, kSecondTextWidth));
    std::size_t personLength = characters(person, encoding);
    if (personLength > kNameWidth) {
        return false;
    }
    out.clear();
    out.append(node);
    out.append(" - ");
    out.append(person);
    out.append(kNameWidth - personLength, ' ');
    out.append(secondText);
    if (encoding == Encoding::Cp437 && !isAscii(out)) {
        // CNET.TP is a new file each time, and new files are written in UTF-8.
        out = cp437ToUtf8(out);
    }
    return true;
}

} // namespace nodecvt
