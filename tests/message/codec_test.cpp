// The CP437 and UTF-8 codecs: UTF-8 in and out again byte for byte.
#include "message/codec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Codec, Utf8DecodesToCharactersAndEncodesBackToTheSameBytes) {
    struct Case {
        const char* what;
        std::string bytes;
        size_t characters;
        size_t rawBytes; // bytes of no valid sequence, kept as they are
    } cases[] = {
        {"empty", "", 0, 0},
        {"ASCII", "/home/ivan/", 11, 0},
        {"Cyrillic", "/home/Дом/", 10, 0},
        {"CJK and an emoji", "用户😀", 3, 0},
        {"Latin-1 bytes", "caf\xe9\xff", 5, 2},
        {"a broken sequence before ASCII", "\xc3(", 2, 1},
        {"a sequence cut at the end", "a\xe2\x82", 3, 2},
        {"an overlong slash", "\xc0\xaf", 2, 2},
        {"an encoded surrogate", "\xed\xa0\x80", 3, 3},
        {"past U+10FFFF", "\xf4\x90\x80\x80", 4, 4},
    };
    for (const auto& c : cases) {
        std::u32string chars = message::fromUtf8(c.bytes);
        EXPECT_EQ(chars.size(), c.characters) << c.what;
        size_t raw = 0;
        for (char32_t ch : chars) {
            raw += message::isRawByte(ch);
        }
        EXPECT_EQ(raw, c.rawBytes) << c.what;
        EXPECT_EQ(message::toUtf8(chars), c.bytes) << c.what;
    }
}

} // namespace
