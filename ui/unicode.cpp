#include "ui/unicode.h"

#include "common/cp437.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdint>
#include <cwchar>
#include <locale.h>
#include <memory>
#include <vector>

namespace ui::unicode {

namespace {

constexpr char32_t kRawBase = 0xDC80;
constexpr char32_t kReplacement = 0xFFFD;

// Columns of every code point as the C library counts them (-1: none, not printable),
// under a UTF-8 locale of its own: the program's locale stays whatever LANG made it.
// Terminals and FINAL CUT count with the same library, so a line is as wide here as
// there. A block of 256 code points is counted when a character of it is first asked
// about (all 1.1 million at once took 3 ms, paid by the first message shown); only the
// thread that lays out the windows asks.
class LibraryWidths {
public:
    LibraryWidths() {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            utf8_ = newlocale(LC_CTYPE_MASK, name, nullptr);
            if (utf8_) {
                break;
            }
        }
    }
    ~LibraryWidths() {
        if (utf8_) {
            freelocale(utf8_);
        }
    }
    LibraryWidths(const LibraryWidths&) = delete;
    LibraryWidths& operator=(const LibraryWidths&) = delete;

    int operator()(char32_t ch) {
        if (ch >= kCodePoints) {
            return -1;
        }
        std::unique_ptr<Block>& block = blocks_[ch >> 8];
        if (!block) {
            block = counted(ch >> 8);
        }
        return (*block)[ch & 0xFF];
    }

private:
    static constexpr char32_t kCodePoints = 0x110000;
    using Block = std::array<std::int8_t, 256>;

    std::unique_ptr<Block> counted(char32_t blockNumber) const {
        auto block = std::make_unique<Block>();
        block->fill(1); // no UTF-8 locale at all: one column each
        if (utf8_) {
            locale_t previous = uselocale(utf8_);
            for (char32_t i = 0; i < 256; ++i) {
                (*block)[i] =
                    static_cast<std::int8_t>(wcwidth(static_cast<wchar_t>(blockNumber * 256 + i)));
            }
            uselocale(previous);
        }
        return block;
    }

    locale_t utf8_ = nullptr;
    std::array<std::unique_ptr<Block>, kCodePoints / 256> blocks_;
};

LibraryWidths& libraryWidths() {
    static LibraryWidths widths;
    return widths;
}

} // namespace

std::u32string fromCp437(std::string_view cp437Text) {
    static const std::array<char32_t, 256> table = [] {
        std::array<char32_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            t[b] = cp437::toUnicode(static_cast<unsigned char>(b), cp437::Controls::Text);
        }
        return t;
    }();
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

int libraryWidth(char32_t ch) { return libraryWidths()(ch); }

char32_t shownOther(char32_t ch) {
    if (ch < 32 || ch == 127) {
        return cp437::toUnicode(static_cast<unsigned char>(ch), cp437::Controls::Glyphs);
    }
    // C1 controls, raw bytes, surrogates and what is no character (unassigned, past
    // U+10FFFF) have no width a terminal agrees on.
    return libraryWidth(ch) < 0 ? kReplacement : ch;
}

int otherWidth(char32_t ch) { return std::max(libraryWidth(ch), 0); }

} // namespace ui::unicode
