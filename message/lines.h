// A text cut into its lines, and a line into its pieces. Every line of a message, of the
// editor's file and of a local text file is found here, by one rule.
#pragma once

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

// A QWK message's text decoded (UTF-8 or CP437), each line end made one CR: 227 ends a
// line in CP437 text (in UTF-8 it is a lead byte, and ends a line only where it stands
// alone), CR LF, CR or LF anywhere. Each line is one span of `chars`, the last one too
// (empty when the text ends with a line end).
struct LineSpan {
    int start = 0, length = 0;
};
struct DecodedText {
    std::u32string chars;
    std::vector<LineSpan> lines;
};
DecodedText decodeMessageLines(std::string_view raw, bool utf8);

// The non-empty pieces of a text between its separators, in order, at most limit of
// them (what lies beyond the last one taken is dropped); a limit of 0 takes them all.
// A run of separators counts as one, so a text of separators only, or an empty one,
// has no pieces.
std::vector<std::u32string> pieces(std::u32string_view text, std::u32string_view separators,
                                   std::size_t limit = 0);

} // namespace message
