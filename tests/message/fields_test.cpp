// A header field decoded once, for the reader, the message list and the answer alike.
#include "message/codec.h"
#include "message/fields.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HeaderFields, BlanksAtTheEndGoAndATornCharacterOnlyAtTheEndOfAFullField) {
    // 24 letters and one byte fill the 25-byte field. Read as UTF-8, a final D0 is a torn
    // character and goes, leaving 24 characters; read as CP437, a final E2 is a character of its
    // own and stays.
    const std::string a24(24, 'a');
    const struct {
        const char* what;
        std::string stored;
        bool utf8;
        std::u32string chars;
    } cases[] = {
        {"CP437, blanks after it", "JOHN SMITH", false, U"JOHN SMITH"},
        {"blanks before it stay", "  JOHN", false, U"  JOHN"},
        {"CP437, a full field ending in a byte above 127", a24 + "\xE2", false,
         message::fromCp437(a24 + "\xE2")},
        {"UTF-8 whole", "Se\xC3\xB1or", true, U"Se\u00F1or"},
        {"UTF-8 cut inside its last character", a24 + "\xD0", true, message::fromCp437(a24)},
        {"UTF-8 full, its last character whole", std::string(23, 'a') + "\xC3\xB1", true,
         std::u32string(23, U'a') + U"\u00F1"},
        {"UTF-8 not full: a stray byte is the field's own", "Bob\xD0", true,
         message::fromUtf8("Bob\xD0")},
    };
    // The row with 23 letters and a two-byte ñ also fills 25 bytes, but its last character is
    // whole, so all 24 characters must come back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qwk::Header h{};
        qwk::setField(h.from, c.stored);
        EXPECT_EQ(message::fieldChars(h.from, c.utf8), c.chars);
    }
}

} // namespace
