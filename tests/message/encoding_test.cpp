// Which encoding a message is read in: its HEADERS.DAT mark, else what its text and its
// fields are as UTF-8; and the message list's reading of the same from the fields alone.
#include "message/encoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Six letters of two bytes each. The escapes fix the bytes whatever character set the source is
// compiled in.
const std::string Privet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"; // Привет
const std::string Jose = "Jos\xC3\xA9";                                        // José

// Each row names only the members that differ from the defaults below, and both readings are
// checked on it. They may disagree: with the name José and the text "caf\x82" the message reads as
// CP437, while the list, which sees no text, takes the fields as UTF-8.
TEST(MessageEncoding, TheMarkDecidesElseTheTextAndTheFieldsAsUtf8) {
    // With one more byte this makes 25, the full width of the subject field. A lead byte in that
    // last place may be a character cut by the field's end, so it does not count against UTF-8;
    // after "Bob" there was room for the rest, so it does.
    const std::string a24(24, 'a');
    struct Case {
        const char* what;
        std::string text;
        std::string from = "JOHN SMITH";
        std::string subject = "Hello";
        // Three states: nullopt leaves the decision to the bytes, false forces CP437 even on valid
        // UTF-8 such as C8 BC, and true forces UTF-8 even on "caf\x82".
        std::optional<bool> mark = std::nullopt; // a Utf8 line of the section
        std::string longSubject = {};            // the section's Subject line
        bool reads = false;                      // readsAsUtf8
        // Stays false for Cyrillic text under ASCII fields, because nothing in the fields speaks
        // for UTF-8.
        bool listed = false;                     // fieldsReadAsUtf8
    } cases[] = {
        {.what = "Cyrillic text, LF line ends", .text = Privet + "\n", .reads = true},
        {.what = "ASCII only", .text = "Hello.\n\xE3", .reads = false},
        {.what = "CP437 letters", .text = "caf\x82 se\xA4or\xE3", .reads = false},
        {.what = "CP437 box lines: 0xCD follows 0xC9",
         .text = "\xC9\xCD\xCD\xBB\xE3",
         .reads = false},
        {.what = "CP437 with 227 line ends, a box square after ASCII",
         .text = "One\xE3Two \xFE\xE3",
         .reads = false},
        {.what = "UTF-8 with 227 line ends",
         .text = Privet + "\xE3" + Privet + "\xE3",
         .reads = true},
        {.what = "UTF-8 whose characters begin with 0xE3, 227 line ends between",
         .text = "\xE3\x81\x82\xE3\xE3\x81\x84\xE3", // あ, line end, い, line end
         .reads = true},
        {.what = "227 with a piece of a character after it",
         .text = Privet + "\xE3\x81Z",
         .reads = false},
        {.what = "overlong form", .text = Privet + "\xC0\xAF", .reads = false},
        {.what = "surrogate", .text = Privet + "\xED\xA0\x80", .reads = false},
        {.what = "CP437 that happens to be UTF-8: small box corners",
         .text = "\xC8\xBC\n",
         .reads = true},
        {.what = "... marked Utf8 = false", .text = "\xC8\xBC\n", .mark = false, .reads = false},
        {.what = "UTF-8 text marked Utf8 = false", .text = Privet, .mark = false, .reads = false},
        {.what = "CP437 text marked Utf8 = true",
         .text = "caf\x82",
         .mark = true,
         .reads = true,
         .listed = true},
        {.what = "ASCII marked Utf8 = true",
         .text = "Hi",
         .mark = true,
         .reads = true,
         .listed = true},
        {.what = "UTF-8 text, a CP437 name", .text = Privet, .from = "J\x81RGEN", .reads = false},
        {.what = "ASCII text, a UTF-8 name",
         .text = "Hi\n",
         .from = Jose,
         .reads = true,
         .listed = true},
        {.what = "a UTF-8 name, a CP437 text",
         .text = "caf\x82",
         .from = Jose,
         .reads = false,
         .listed = true},
        {.what = "a full field cut inside its last character",
         .text = Privet,
         .subject = a24 + "\xD0",
         .reads = true},
        {.what = "a field that is not full, ending in a lead byte",
         .text = Privet,
         .subject = "Bob\xD0",
         .reads = false},
        {.what = "a UTF-8 long subject, ASCII elsewhere",
         .text = "Hi",
         .longSubject = Privet + " and more than the field holds",
         .reads = true,
         .listed = true},
        {.what = "a CP437 long subject", .text = Privet, .longSubject = "Caf\x82", .reads = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Zeroed first, so the header fields no row sets do not hold stray bytes.
        qwk::Header h{};
        qwk::setField(h.to, "ALL");
        qwk::setField(h.from, c.from);
        qwk::setField(h.subject, c.subject);
        message::ExtendedHeader section;
        section.subject = c.longSubject;
        // Keeps "marked false" apart from "not marked"; the utf8 flag below is false in both
        // cases.
        section.utf8Given = c.mark.has_value();
        section.utf8 = c.mark.value_or(false);
        // Tests whether a mark was given, not its value, so a row with mark = false still gets a
        // section.
        const bool hasSection = c.mark || !c.longSubject.empty();
        // A null pointer stands for a message that has no section in HEADERS.DAT.
        const message::ExtendedHeader* extended = hasSection ? &section : nullptr;
        EXPECT_EQ(message::readsAsUtf8(c.text, h, extended), c.reads);
        EXPECT_EQ(message::fieldsReadAsUtf8(h, extended), c.listed);
    }
}

} // namespace
