/*
 * Converts CP437 and UTF-8 bytes to one char32_t per character and back. CP437 text goes through
 * one shared 256-entry table. UTF-8 text is decoded step by step, and a malformed byte is kept as
 * kRawBase plus its value until appendUtf8 writes that single byte out again.
 */
#include "message/codec.h"

#include "common/cp437.h"

namespace message {

namespace {

constexpr char32_t kRawBase = 0xDC80;
constexpr char32_t kReplacement = 0xFFFD;

} // namespace

const std::u32string& cp437Characters() {
    // Built on the first call and shared by reference from then on.
    static const std::u32string table = [] {
        std::u32string t(256, U' ');
        for (int b = 0; b < 256; ++b) {
            t[static_cast<std::size_t>(b)] =
                cp437::toUnicode(static_cast<unsigned char>(b), cp437::Controls::Text);
        }
        return t;
    }();
    return table;
}

std::u32string fromCp437(std::string_view cp437Text) {
    const std::u32string& table = cp437Characters();
    std::u32string out(cp437Text.size(), U' ');
    for (size_t i = 0; i < cp437Text.size(); ++i) {
        out[i] = table[static_cast<unsigned char>(cp437Text[i])];
    }
    return out;
}

std::string toCp437(std::u32string_view text) {
    std::string out(text.size(), ' ');
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t ch = text[i];
        // A raw byte has no CP437 character, so it becomes '?' without being looked up.
        out[i] = static_cast<char>(ch < 0x80 ? ch : isRawByte(ch) ? '?' : cp437::fromUnicode(ch));
    }
    return out;
}

bool isRawByte(char32_t ch) { return ch >= kRawBase + 0x80 && ch <= kRawBase + 0xFF; }

std::u32string fromUtf8(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t ch;
        size_t len = cp437::decodeUtf8(utf8, pos, ch);
        if (len == 0) {
            // Bytes below 0x80 always decode, so a malformed byte is 0x80 or above.
            out += kRawBase + static_cast<unsigned char>(utf8[pos]);
            ++pos;
            continue;
        }
        out += ch;
        pos += len;
    }
    return out;
}

void appendUtf8(std::string& out, char32_t ch) {
    if (isRawByte(ch)) {
        out += static_cast<char>(ch - kRawBase);
    } else if ((ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) {
        cp437::appendUtf8(out, kReplacement);
    } else {
        cp437::appendUtf8(out, ch);
    }
}

std::string toUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t ch : text) {
        appendUtf8(out, ch);
    }
    return out;
}

} // namespace message
