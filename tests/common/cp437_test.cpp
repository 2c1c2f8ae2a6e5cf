/*
 * Checks the CP437 conversions both ways, bytes to Unicode and UTF-8 back to bytes, first as a
 * round trip and then against fixed glyphs, unmappable characters and malformed input. The tests
 * share no state.
 */
#include "common/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437, EveryByteSurvivesTheRoundTripThroughUtf8) {
    // Starts at 1 because byte 0 becomes a blank under the default controls and would come back as
    // 0x20.
    for (int b = 1; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(cp437::fromUtf8(cp437::toUtf8(one)), one) << "byte " << b;
        EXPECT_EQ(cp437::fromUtf8(cp437::toUtf8(one, cp437::Controls::Text)), one) << "byte " << b;
    }
    std::string nul(1, '\0');
    EXPECT_EQ(cp437::fromUtf8(cp437::toUtf8(nul, cp437::Controls::Text)), nul);
}

TEST(Cp437, GlyphsOfKnownBytes) {
    struct Case {
        unsigned char byte;
        char32_t glyph;
    } cases[] = {
        {0x01, U'\u263A'}, {0x0D, U'\u266A'}, {0x41, U'A'},      {0x7F, U'\u2302'},
        {0x82, U'\u00E9'}, {0x9A, U'\u00DC'}, {0xB3, U'\u2502'}, {0xC9, U'\u2554'},
        {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xE3, U'\u03C0'}, {0xFF, U'\u00A0'},
    };
    for (auto c : cases) {
        EXPECT_EQ(cp437::toUnicode(c.byte), c.glyph) << int(c.byte);
    }
    // A NUL byte shows as a blank on screen.
    EXPECT_EQ(cp437::toUnicode(0), U' ');
    // The same byte 0x0D gives the note U+266A by default, but stays a carriage return under
    // Controls::Text.
    EXPECT_EQ(cp437::toUnicode(0x0D, cp437::Controls::Text), U'\r');
}

TEST(Cp437, Utf8ToCp437) {
    struct Case {
        std::string utf8;
        // A literal is split after \x81 where "ber" follows, since b and e are hex digits and
        // would join the escape.
        std::string cp;
    } cases[] = {
        {"plain", "plain"},
        {"caf\u00e9 \u00fcber", "caf\x82 \x81"
                                "ber"},
        {"\u2554\u2550\u2557", "\xC9\xCD\xBB"},
        {"line\r\n", "line\r\n"},
        {"euro \u20ac", "euro ?"}, // no euro sign in CP437
        {"cjk \u4e2d", "cjk ?"},
        {"emoji \U0001F600", "emoji ?"},
        {"bad \xff\xfe", "bad ??"},           // malformed bytes
        {"cut \xe2\x94", "cut ??"},           // truncated sequence
        {"overlong \xc0\xaf", "overlong ??"}, // overlong '/'
    };
    for (auto& c : cases) {
        // A valid character without a CP437 code costs one '?', however long: the three-byte euro
        // gives one, the two stray bytes of "cut" give two.
        EXPECT_EQ(cp437::fromUtf8(c.utf8), c.cp) << c.utf8;
    }
}

TEST(Cp437, LocalFilesAreUtf8WhenValidElseCp437) {
    EXPECT_EQ(cp437::fromLocalFile("M\u00fcller"), "M\x81ller");
    // 0x81 cannot begin a UTF-8 sequence, so the whole string counts as CP437 and passes
    // unchanged.
    EXPECT_EQ(cp437::fromLocalFile("M\x81ller"), "M\x81ller");
    EXPECT_TRUE(cp437::isValidUtf8("\u2554 ok"));
    EXPECT_FALSE(cp437::isValidUtf8("\x81"));
}

} // namespace
