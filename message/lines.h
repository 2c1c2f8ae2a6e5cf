// A text cut into its lines, and a line into its pieces. Every line of a message, of the
// editor's file and of a local text file is found here, by one rule.
#pragma once

#include "common/qwk.h"
#include "message/codec.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace message {

// The lines of a text, empty ones included: a line ends at CR, LF or CR LF; the end of
// the text after a line end starts no line of its own. (A QWK message's own 227 ends are
// made CR where its text is decoded.)
std::vector<std::string> textLines(std::string_view text);
std::vector<std::u32string> textLines(std::u32string_view text);

// Where the filling of a message's last block begins: the blanks, NULs and Ctrl-Z
// characters after its text, which are no part of it (the text's size when none).
template <class Char> std::size_t paddingStart(std::basic_string_view<Char> text) {
    constexpr Char fill[] = {Char(' '), Char(0), Char(0x1A)};
    const std::size_t last = text.find_last_not_of(std::basic_string_view<Char>(fill, 3));
    return last == std::basic_string_view<Char>::npos ? 0 : last + 1;
}

// A QWK message's text decoded (UTF-8 or CP437), each line end made one CR: 227 ends a
// line in CP437 text (in UTF-8 it is a lead byte, and ends a line only where it stands
// alone), CR LF, CR or LF anywhere. `line(start, length)` is told of each line of the
// decoded text, the last one too (empty when the text ends with a line end). One pass:
// the decoded characters are written over the ones read.
template <class OnLine>
std::u32string decodeMessageLines(std::string_view raw, bool utf8, OnLine&& line) {
    std::u32string text;
    std::size_t start = 0, out = 0;
    auto lineEnd = [&] {
        line(static_cast<int>(start), static_cast<int>(out - start));
        text[out++] = U'\r';
        start = out;
    };
    if (utf8) {
        text = fromUtf8(raw);
        const char32_t strayEnd = 0xDC80 + static_cast<unsigned char>(qwk::LineEnd);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char32_t c = text[i];
            if (c == U'\r' || c == U'\n' || c == strayEnd) {
                if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') {
                    ++i;
                }
                lineEnd();
            } else {
                text[out++] = c;
            }
        }
    } else {
        const std::u32string& table = cp437Characters();
        text.resize(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (c == qwk::LineEnd || c == '\r' || c == '\n') {
                if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
                    ++i;
                }
                lineEnd();
            } else {
                text[out++] = table[static_cast<unsigned char>(c)];
            }
        }
    }
    line(static_cast<int>(start), static_cast<int>(out - start));
    text.resize(out);
    return text;
}

// The non-empty pieces of a text between its separators, in order, at most limit of
// them (what lies beyond the last one taken is dropped); a limit of 0 takes them all.
// A run of separators counts as one, so a text of separators only, or an empty one,
// has no pieces.
std::vector<std::u32string> pieces(std::u32string_view text, std::u32string_view separators,
                                   std::size_t limit = 0);

} // namespace message
