/*
 * Turns reply text between UTF-8 bytes, UTF-32 characters and the bytes a board stores. The
 * editor's file is decoded into lines of characters. For a CP437 board those are composed and
 * mapped to one byte each, and the same mapping decides which characters count as losses, so the
 * question shown to the user agrees with what would be stored. For a UTF-8 board the lines are
 * encoded again and joined into a body. The functions share no state; only Cp437Losses gathers
 * results over several calls.
 */
#include "reply/board_text.h"

#include "common/cp437.h"
#include "common/errors.h"
#include "common/file_layer.h"
#include "message/lines.h"
#include "reply/reply_file.h"

#include <algorithm>
#include <cstdlib>

#include <utf8proc.h>

namespace reply {

std::u32string decodeUtf8Text(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t ch = 0;
        const std::size_t len = cp437::decodeUtf8(utf8, pos, ch);
        // A length of 0 means no valid sequence starts here. Stepping on by a single byte keeps
        // the loop moving and finds the next good character: "A", the byte FF and "B" give "A?B".
        if (len == 0) {
            out += U'?';
            ++pos;
        } else {
            out += ch;
            pos += len;
        }
    }
    return out;
}

std::string encodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t ch : text) {
        cp437::appendUtf8(out, ch);
    }
    return out;
}

bool hasNonAscii(std::u32string_view text) {
    return std::any_of(text.begin(), text.end(), [](char32_t c) { return c >= 0x80; });
}

std::vector<std::u32string> editorTextLines(std::string_view utf8) {
    return message::textLines(decodeUtf8Text(utf8));
}

std::optional<std::vector<std::u32string>> readEditorText(const std::string& path) {
    const std::optional<std::string> bytes = editorFileBytes(path);
    if (!bytes) {
        return std::nullopt;
    }
    return editorTextLines(*bytes);
}

namespace {

// The CP437 byte of a character, or '?' where it has none or its byte ends a line.
char boardByte(char32_t ch) {
    if (ch < 0x80) {
        return static_cast<char>(ch);
    }
    const unsigned char byte = cp437::fromUnicode(ch);
    // ASCII has already returned above, so this catches only other characters whose CP437 byte
    // would act as a line end, such as "π" with 227.
    if (byte == static_cast<unsigned char>(qwk::LineEnd) || byte == '\r' || byte == '\n') {
        return '?';
    }
    return static_cast<char>(byte);
}

// A "?" the user typed is ASCII and so is no loss; only a character that turned into "?" is.
bool lost(char32_t ch) { return ch >= 0x80 && boardByte(ch) == '?'; }

} // namespace

std::u32string composed(std::u32string_view text) {
    if (!hasNonAscii(text)) {
        return std::u32string(text); // nothing to compose
    }
    const std::string utf8 = encodeUtf8(text);
    // utf8proc_map allocates this buffer with malloc, so it has to be released with free. No
    // terminating NUL is asked for, which is why the returned length, counted in bytes, sets the
    // end of the text.
    utf8proc_uint8_t* out = nullptr;
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                     static_cast<utf8proc_ssize_t>(utf8.size()), &out,
                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    if (length < 0) {
        return std::u32string(text); // no memory for it: the characters as they were
    }
    std::u32string result = decodeUtf8Text(
        std::string_view(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length)));
    std::free(out);
    return result;
}

std::string toBoardCp437(std::u32string_view text) {
    // Composing has to come before the mapping: "e" and U+0301 become "é", which CP437 has, while
    // the mark alone would be stored as "?". After it, each character gives exactly one byte.
    const std::u32string chars = composed(text);
    std::string out(chars.size(), ' ');
    std::transform(chars.begin(), chars.end(), out.begin(), boardByte);
    return out;
}

void Cp437Losses::add(std::u32string_view text) {
    // Composes just as toBoardCp437 does; otherwise marks that vanish into a letter would be
    // counted as lost.
    for (char32_t ch : composed(text)) {
        if (!lost(ch)) {
            continue;
        }
        // Repeats are counted too, while kinds takes each character once. Six different lost
        // characters give a count of 6, five kinds and moreKinds set.
        ++count;
        if (kinds.find(ch) == std::u32string::npos) {
            if (kinds.size() < MaxKinds) {
                kinds += ch;
            } else {
                moreKinds = true;
            }
        }
    }
}

namespace {

bool combiningMark(char32_t ch) {
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(ch))) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME: return true;
    default: return false;
    }
}

std::string lossList(const Cp437Losses& losses) {
    std::string which;
    for (char32_t ch : losses.kinds) {
        if (!which.empty()) {
            which += ", ";
        }
        if (combiningMark(ch)) {
            cp437::appendUtf8(which, U'\u25CC'); // the mark's place, as fonts show it
        }
        cp437::appendUtf8(which, ch);
    }
    if (losses.moreKinds) {
        which += ", ...";
    }
    return which;
}

std::string lossCount(const Cp437Losses& losses) {
    return losses.count == 1 ? "1 character" : std::to_string(losses.count) + " characters";
}

} // namespace

std::string tagLossQuestion(const Cp437Losses& losses) {
    return lossCount(losses) + " of this tag line the board's character set (CP437) lacks:\r" +
           lossList(losses) +
           "\rThey would be stored as \"?\".\r\rDo you want to choose another tag line?\r"
           "Click <NO> to store it as it is.";
}

std::string lossQuestion(const Cp437Losses& losses, LossPlace place) {
    const char* again =
        place == LossPlace::Fields         ? "Do you want to change To, From or Subject again?"
        : place == LossPlace::CarbonCopies ? "Do you want to change the carbon copies again?"
                                           : "Do you want to edit the message again?";
    return lossCount(losses) + " of this message the board's character set (CP437) lacks:\r" +
           lossList(losses) + "\rThey would be stored as \"?\".\r\r" + again +
           "\rClick <NO> to store it as it is.";
}

std::string cutUtf8(std::string_view utf8, std::size_t bytes) {
    if (utf8.size() <= bytes) {
        return std::string(utf8);
    }
    // Reading utf8[end] is within bounds, as the text is longer than the limit here. For "aé" (61
    // C3 A9) cut to 2 bytes, utf8[2] is the continuation byte A9, so end drops to 1 and "a"
    // remains.
    std::size_t end = bytes;
    // Back to the start of the character the cut falls into.
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(utf8.substr(0, end));
}

std::string buildUtf8Body(const std::vector<std::u32string>& lines, const std::string* tagUtf8,
                          bool footer) {
    std::string body;
    for (const auto& line : lines) {
        body += encodeUtf8(line);
        body += '\n';
    }
    // A null pointer means no tag line. The line "Hi", the tag "T" and a footer give "Hi", an
    // empty line, "T" and the footer; nothing ends the last of them.
    if (tagUtf8) {
        body += '\n';
        body += *tagUtf8;
    }
    if (footer) {
        body += '\n';
        body += Footer;
    }
    return body;
}

bool isUtf8ReplyText(std::string_view text) {
    // Valid UTF-8 alone proves nothing, since plain ASCII passes that test as well. A text without
    // an LF, the empty one included, is therefore not taken for UTF-8.
    return text.find('\n') != std::string_view::npos && cp437::isValidUtf8(text);
}

} // namespace reply
