/*
 * Cuts text at line ends or at given separators and copies each part out, with one template
 * serving bytes and decoded characters alike.
 */
#include "message/lines.h"

namespace message {

namespace {

template <class Char>
std::vector<std::basic_string<Char>> linesOf(std::basic_string_view<Char> text) {
    std::vector<std::basic_string<Char>> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Char c = text[i];
        if (c == Char('\r') || c == Char('\n')) {
            lines.emplace_back(text.substr(start, i - start));
            if (c == Char('\r') && i + 1 < text.size() && text[i + 1] == Char('\n')) {
                ++i; // CR LF is one line end
            }
            start = i + 1;
        }
    }
    // Keeps a last line that has no line end: "a\r\nb" gives "a" and "b", while "a\n" gives only
    // "a" and "\n\n" gives two empty lines.
    if (start < text.size()) {
        lines.emplace_back(text.substr(start));
    }
    return lines;
}

} // namespace

std::vector<std::string> textLines(std::string_view text) { return linesOf(text); }

std::vector<std::u32string> textLines(std::u32string_view text) { return linesOf(text); }

std::vector<std::u32string> pieces(std::u32string_view text, std::u32string_view separators,
                                   std::size_t limit) {
    std::vector<std::u32string> out;
    std::size_t pos = 0;
    // The limit is tested before each search: with blanks as separators and a limit of 2, "a  b c"
    // gives "a" and "b".
    while (pos < text.size() && (limit == 0 || out.size() < limit)) {
        pos = text.find_first_not_of(separators, pos);
        if (pos == std::u32string_view::npos) {
            break;
        }
        std::size_t end = text.find_first_of(separators, pos);
        if (end == std::u32string_view::npos) {
            end = text.size();
        }
        out.emplace_back(text.substr(pos, end - pos));
        // Stops on the separator itself; the next round skips the whole run.
        pos = end;
    }
    return out;
}

} // namespace message
