/*
 * Converts text between CP437, UTF-8 and single Unicode characters, and decides which character a
 * screen cell shows and how many columns it takes. A byte that fails to decode becomes a private
 * marker character, and the encoder turns that marker back into the same byte, so UTF-8 text
 * survives the round trip. CP437 conversion keeps one element per character in both directions, so
 * positions stay aligned. For drawing, a character is first mapped to its shown form and then
 * measured against the table of wide ranges.
 */
#include "ui/unicode.h"

#include "common/cp437.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace ui::unicode {

namespace {

// Added to a malformed byte (0x80 to 0xFF), this gives U+DD00 to U+DD7F, inside the surrogate
// range, where no valid character lies.
constexpr char32_t kRawBase = 0xDC80;
constexpr char32_t kReplacement = 0xFFFD;

// Both ends are inclusive. Tables of these must stay sorted and free of overlaps, because inRanges
// searches them by halves.
struct Range {
    char32_t first, last;
};

// Wide (W and F) ranges of Unicode's East Asian Width, the blocks terminals draw in two
// columns.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F2FF}, {0x1F300, 0x1F320},
    {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E},
    {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E},
    {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4},
    {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB},
    {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Characters that take no column of their own: combining marks, joiners, variation
// selectors. A terminal would draw them into the cell before, so they never get one.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05C7},
    {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06ED},
    {0x0711, 0x0711}, {0x0730, 0x074A}, {0x07A6, 0x07B0}, {0x0900, 0x0903},
    {0x093A, 0x094F}, {0x0951, 0x0957}, {0x0962, 0x0963}, {0x0E31, 0x0E31},
    {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x206F}, {0x20D0, 0x20FF},
    {0x302A, 0x302F}, {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
    {0xFEFF, 0xFEFF}, {0xE0000, 0xE0FFF},
};

// Finds the first range that starts after ch; only the one before it can hold ch. For 0x2328 in
// kWide that is 0x231A to 0x231B, whose end is too low, so the answer is false. A ch below the
// first range has no predecessor and is rejected before std::prev runs.
template <size_t N> bool inRanges(const Range (&ranges)[N], char32_t ch) {
    auto it = std::upper_bound(std::begin(ranges), std::end(ranges), ch,
                               [](char32_t c, const Range& r) { return c < r.first; });
    return it != std::begin(ranges) && ch <= std::prev(it)->last;
}

} // namespace

std::u32string fromCp437(std::string_view cp437Text) {
    // Built once, on the first call, then only read.
    static const std::array<char32_t, 256> table = [] {
        std::array<char32_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            t[b] = cp437::toUnicode(static_cast<unsigned char>(b), cp437::Controls::Text);
        }
        return t;
    }();
    std::u32string out(cp437Text.size(), U' ');
    for (size_t i = 0; i < cp437Text.size(); ++i) {
        // The cast matters where char is signed: bytes from 0x80 up would otherwise give a wrong
        // index.
        out[i] = table[static_cast<unsigned char>(cp437Text[i])];
    }
    return out;
}

std::string toCp437(std::u32string_view text) {
    std::string out(text.size(), ' ');
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t ch = text[i];
        // ASCII, control characters included, passes unchanged. A raw byte becomes '?', so the
        // exact round trip holds for UTF-8 only.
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
            // Skips just the one byte, so decoding resumes at the next: 0xFF followed by 'A' gives
            // U+DD7F and then 'A'.
            ++pos;
            continue;
        }
        out += ch;
        pos += len;
    }
    return out;
}

void appendUtf8(std::string& out, char32_t ch) {
    // Must come before the surrogate test, which also covers the raw markers and would turn them
    // into U+FFFD.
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

char32_t shownOther(char32_t ch) {
    if (ch >= 0xA0 && ch < 0x300) {
        return ch; // Latin-1 and the Latin extensions, the most common after ASCII
    }
    if (ch < 32 || ch == 127) {
        return cp437::toUnicode(static_cast<unsigned char>(ch), cp437::Controls::Glyphs);
    }
    // The surrogate test also catches raw bytes, which therefore show as U+FFFD.
    if ((ch >= 0x80 && ch < 0xA0) || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF ||
        inRanges(kZeroWidth, ch)) {
        return kReplacement;
    }
    return ch;
}

// Expects the shown character: U+302A itself lies in a wide range and would count 2, while the
// U+FFFD drawn for it counts 1. The inline width() answers 1 below 0x1100, so a lower range added
// to kWide would go unnoticed there.
int wideWidth(char32_t ch) { return inRanges(kWide, ch) ? 2 : 1; }

} // namespace ui::unicode
