/*
 * Reads HEADERS.DAT piece by piece into a table keyed by header offset. PacketHeaders::load checks
 * the file's size and then runs scanHeaderSections, whose scanner joins pieces into lines,
 * remembers the current section and passes each key and value to PacketHeaders::take. The
 * scanner's finish must follow the last feed, or a last line without a line end is lost.
 * PacketHeaders::find turns a block number back into the offset used as key.
 */
#include "message/headers_dat.h"

#include "common/errors.h"
#include "common/file_layer.h"
#include "common/qwk.h"

#include <algorithm>
#include <vector>

namespace message {

namespace {

// A HEADERS.DAT larger than this is no header file a board writes; it is left unread.
constexpr std::int64_t MaxHeadersFile = 64LL * 1024 * 1024;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trim(std::string_view s) {
    const char* blanks = " \t\r\n";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

bool sameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = lowerAscii(c);
    }
    return out;
}

} // namespace

bool saysTrue(std::string_view v) {
    return sameWord(v, "true") || sameWord(v, "yes") || sameWord(v, "on") || v == "1";
}

// ------------------------------------------------------------------------ the scanner

void HeaderSectionScanner::feed(std::string_view piece) {
    while (!piece.empty()) {
        const std::size_t end = piece.find('\n');
        const std::string_view part = piece.substr(0, end);
        if (!overlong_) {
            // The flag stays set across pieces until the next LF, so the rest of an overlong line
            // is skipped too, and the part already held is freed at once.
            if (partial_.size() + part.size() > LongestHeaderLine) {
                overlong_ = true;
                partial_.clear();
                partial_.shrink_to_fit();
            } else if (end != std::string_view::npos && partial_.empty()) {
                line(part); // whole in this piece: no copy
            } else {
                // Holds a line that the end of a piece cuts: "Utf8: tr" and then "ue" with its LF
                // join to "Utf8: true".
                partial_ += part;
            }
        }
        if (end == std::string_view::npos) {
            return;
        }
        // An empty partial_ means the line was blank or was already handed on straight from the
        // piece.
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
    if (l.empty() || l.front() == ';') {
        return;
    }
    if (l.front() == '[') {
        // The name ends at the first "]"; a line without one names no section.
        const std::size_t close = l.find(']');
        section_ = close == std::string_view::npos
                       ? std::nullopt
                       : qwk::headersSectionOffset(l.substr(1, close - 1));
        return;
    }
    // Only the first separator splits the line, so "Subject: Re: a=b" keeps "Re: a=b" as its
    // value.
    const std::size_t sep = l.find_first_of(":=");
    if (!section_ || sep == std::string_view::npos) {
        return;
    }
    // The key is a temporary and the value points into the piece or partial_, so both last only
    // for this call; a receiver must copy what it keeps.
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

// ---------------------------------------------------------------- the packet's table

void PacketHeaders::clear() {
    sections_.clear();
    utf8_ = false;
}

void PacketHeaders::load(const std::string& dir) {
    clear();
    try {
        const auto name = files::findFile(dir, "HEADERS.DAT");
        if (!name) {
            return;
        }
        // The name is appended directly, so dir must already end with its path separator.
        const std::string path = dir + *name;
        {
            files::File f(path, files::Mode::Read);
            if (f.size() > MaxHeadersFile) {
                return;
            }
        }
        scanHeaderSections(path, [this](std::int64_t offset, std::string_view key,
                                        std::string_view value) { take(offset, key, value); });
    } catch (const IoError&) {
        // A read that fails midway may have stored some sections already; clearing them keeps a
        // partial table from being used.
        clear();
    } catch (const std::exception&) {
        clear();
    }
}

void PacketHeaders::take(std::int64_t offset, std::string_view key, std::string_view value) {
    // The first key line creates the record, even when the key is not one handled below, so find
    // may return a record of defaults.
    ExtendedHeader& section = sections_[offset];
    if (key == "subject") {
        section.subject = value;
    } else if (key == "to") {
        section.to = value;
    } else if (key == "from" || key == "sender") {
        // "from" wins over "sender" in either order: "sender" only fills an empty text, while
        // "from" overwrites.
        if (section.from.empty() || key == "from") {
            section.from = value;
        }
    } else if (key == "utf8") {
        section.utf8Given = true;
        section.utf8 = saysTrue(value);
        // One true value marks the whole packet; a later false in this or another section does not
        // take it back.
        utf8_ = utf8_ || section.utf8;
    } else if (key == "format") {
        section.flowed = lower(value).find("flowed") != std::string::npos;
    }
}

const ExtendedHeader* PacketHeaders::find(std::int64_t headerBlock) const {
    if (sections_.empty() || headerBlock < 1) {
        return nullptr;
    }
    // Blocks count from 1 and offsets from 0: block 2 looks up offset 128, the section named
    // "[80]".
    auto it = sections_.find((headerBlock - 1) * static_cast<std::int64_t>(qwk::BlockSize));
    return it == sections_.end() ? nullptr : &it->second;
}

} // namespace message
