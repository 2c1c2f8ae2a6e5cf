/*
 * Splits a file read in 64 KB pieces into lines and hands each key and value to a callback with
 * the offset of the section it stands in. A line cut by the end of a piece waits in partial_ until
 * a later feed completes it, and finish must follow the last feed to deliver a line without an LF.
 */
#include "reply/header_sections.h"

#include "common/files.h"
#include "common/qwk.h"

#include <vector>

namespace reply {

namespace {

std::string_view trim(std::string_view s) {
    const char* blanks = " \t\r\n";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

} // namespace

void HeaderSectionScanner::feed(std::string_view piece) {
    while (!piece.empty()) {
        const std::size_t end = piece.find('\n');
        const std::string_view part = piece.substr(0, end);
        if (!overlong_) {
            if (partial_.size() + part.size() > LongestHeaderLine) {
                // From here the rest of the line is skipped, over further pieces if need be, until
                // its LF clears the flag.
                overlong_ = true;
                partial_.clear();
                partial_.shrink_to_fit();
            } else if (end != std::string_view::npos && partial_.empty()) {
                line(part); // whole in this piece: no copy
            } else {
                partial_ += part;
            }
        }
        if (end == std::string_view::npos) {
            return;
        }
        // A line handed on directly above left partial_ empty, so it is not delivered twice.
        if (!overlong_ && !partial_.empty()) {
            line(partial_);
        }
        partial_.clear();
        overlong_ = false;
        piece.remove_prefix(end + 1);
    }
}

void HeaderSectionScanner::finish() {
    if (!overlong_ && !partial_.empty()) {
        line(partial_);
    }
    partial_.clear();
    overlong_ = false;
}

void HeaderSectionScanner::line(std::string_view text) {
    const std::string_view l = trim(text);
    if (l.size() >= 2 && l.front() == '[' && l.back() == ']') {
        section_ = qwk::headersSectionOffset(l.substr(1, l.size() - 2));
        return;
    }
    // The first separator decides, so the value may hold others: "Subject: a=b" gives "subject"
    // and "a=b".
    const std::size_t sep = l.find_first_of(":=");
    if (!section_ || sep == std::string_view::npos) {
        return;
    }
    // Key and value are views into a temporary string and the line's buffer; a callback that keeps
    // them has to copy them.
    take_(*section_, lower(trim(l.substr(0, sep))), trim(l.substr(sep + 1)));
}

void scanHeaderSections(const std::string& path, const HeaderSectionScanner::Take& take) {
    constexpr std::size_t kPiece = 64 * 1024;
    HeaderSectionScanner scanner(take);
    files::File f(path, files::Mode::Read);
    std::vector<char> piece(kPiece);
    while (const std::size_t n = f.read(piece.data(), piece.size())) {
        scanner.feed(std::string_view(piece.data(), n));
    }
    scanner.finish();
    f.close();
}

} // namespace reply
