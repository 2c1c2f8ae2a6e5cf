#include "message/lines.h"

#include "common/qwk.h"
#include "message/codec.h"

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
    if (start < text.size()) {
        lines.emplace_back(text.substr(start));
    }
    return lines;
}

} // namespace

DecodedText decodeMessageLines(std::string_view raw, bool utf8) {
    // One pass over the text: the decoded characters are written over the ones read.
    DecodedText d;
    std::u32string& text = d.chars;
    std::size_t start = 0;
    auto lineEnd = [&](std::size_t& out) {
        d.lines.push_back({static_cast<int>(start), static_cast<int>(out - start)});
        text[out++] = U'\r';
        start = out;
    };
    std::size_t out = 0;
    if (utf8) {
        text = fromUtf8(raw);
        const char32_t strayEnd = 0xDC80 + static_cast<unsigned char>(qwk::LineEnd);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char32_t c = text[i];
            if (c == U'\r' || c == U'\n' || c == strayEnd) {
                if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') {
                    ++i;
                }
                lineEnd(out);
            } else {
                text[out++] = c;
            }
        }
    } else {
        static const std::u32string table = [] {
            std::string bytes(256, '\0');
            for (int b = 0; b < 256; ++b) {
                bytes[static_cast<std::size_t>(b)] = static_cast<char>(b);
            }
            return fromCp437(bytes);
        }();
        text.resize(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (c == qwk::LineEnd || c == '\r' || c == '\n') {
                if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
                    ++i;
                }
                lineEnd(out);
            } else {
                text[out++] = table[static_cast<unsigned char>(c)];
            }
        }
    }
    d.lines.push_back({static_cast<int>(start), static_cast<int>(out - start)});
    text.resize(out);
    return d;
}

std::vector<std::string> textLines(std::string_view text) { return linesOf(text); }

std::vector<std::u32string> textLines(std::u32string_view text) { return linesOf(text); }

std::vector<std::u32string> pieces(std::u32string_view text, std::u32string_view separators,
                                   std::size_t limit) {
    std::vector<std::u32string> out;
    std::size_t pos = 0;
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
        pos = end;
    }
    return out;
}

} // namespace message
