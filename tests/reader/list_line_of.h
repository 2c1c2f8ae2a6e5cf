// A message list line built the way the message list builds it, and its block number read
// back from the line as the user sees it.
#pragma once

#include "common/qwk.h"
#include "reader/list_lines.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace readertest {

// A line alone, its number column as wide as its own number; the subject (CP437) may be
// longer than the header's, as far as the line has room.
inline std::string listLineOf(const qwk::Header& header, std::int32_t block, int digits,
                              std::string_view subject, std::size_t width = reader::ListLineWidth) {
    const reader::ListLineParts parts = reader::listLineParts(header, block, digits, subject);
    return reader::fittedListLine(parts, parts.number.size(), width);
}

inline std::string listLineOf(const qwk::Header& header, std::int32_t block, int digits) {
    return listLineOf(header, block, digits, qwk::trimmedField(header.subject));
}

// The block number of a line built with a number place of `digits` digits: the sign
// place and the number place read whole.
inline std::int64_t blockOfListLine(std::string_view line, int digits) {
    if (line.size() < 2) {
        return 0;
    }
    return reader::numberValue(line.substr(1, 1 + digits));
}

} // namespace readertest
