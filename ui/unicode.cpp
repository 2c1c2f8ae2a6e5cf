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
