// The reader's text model: the lines of a message, the header lines it hides, the long
// fields from the text and from HEADERS.DAT, UTF-8 texts, flowed texts and the way back
// from the shown text to the message's own lines.
#include "reader/message_text.h"

#include "common/errors.h"
#include "message/codec.h"
#include "tests/common/fakes.h"

#include <gtest/gtest.h>

namespace {

using namespace reader;
using message::ExtendedHeader;
using message::fromUtf8;
using message::PacketHeaders;
using message::toUtf8;

qwk::Header header(const std::string& to, const std::string& from, const std::string& subject) {
    qwk::Header h{};
    qwk::setField(h.to, to);
    qwk::setField(h.from, from);
    qwk::setField(h.subject, subject);
    return h;
}

// The lines shown (UTF-8), and the hidden ones.
struct Split {
    std::vector<std::string> shown, hidden;
};
Split split(const MessageText& m) {
    Split s;
    for (const auto& l : m.lines) {
        (l.hidden ? s.hidden : s.shown).push_back(toUtf8(m.text(l)));
    }
    return s;
}

const std::string LongSubject = "A subject much longer than twenty-five characters";
const std::string LongTo = "Somebody With A Very Long Name Indeed";

// Every form of the header lines at the top of a text, and the Ctrl-A lines anywhere.
TEST(MessageText, KludgeLinesAreHiddenInEveryForm) {
    const qwk::Header h = header(LongTo.substr(0, 25), "JOHN SMITH", LongSubject.substr(0, 25));
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> shown, hidden;
        std::string subject = LongSubject, to = LongTo;
    } cases[] = {
        {"Subject: ended by 227, blank line after",
         "Subject: " + LongSubject + "\xE3\xE3Hello\xE3",
         {"Hello", ""},
         {"Subject: " + LongSubject, ""},
         LongSubject,
         LongTo.substr(0, 25)},
        {"upper case, ended by CR, no blank line after",
         "SUBJECT: " + LongSubject + "\rTO: " + LongTo + "\rHello",
         {"Hello"},
         {"SUBJECT: " + LongSubject, "TO: " + LongTo}},
        {"lower case, ended by LF",
         "to: " + LongTo + "\nsubject:" + LongSubject + "\n\nHello",
         {"Hello"},
         {"to: " + LongTo, "subject:" + LongSubject, ""}},
        {"CR LF ends one line",
         "Subject: " + LongSubject + "\r\nHello",
         {"Hello"},
         {"Subject: " + LongSubject},
         LongSubject,
         LongTo.substr(0, 25)},
        {"Synchronet lines and Ctrl-A lines at the top",
         "@VIA: VERT\xE3@MSGID: <1@vert>\xE3\x01PID: Reader 1\xE3"
         "Subject: " +
             LongSubject + "\xE3\xE3Text\xE3",
         {"Text", ""},
         {"@VIA: VERT", "@MSGID: <1@vert>", "\x01PID: Reader 1", "Subject: " + LongSubject, ""},
         LongSubject,
         LongTo.substr(0, 25)},
        {"Ctrl-A lines and SEEN-BY mid-text",
         "One\xE3\x01MSGID: 1:2/3 abc\xE3Two\xE3SEEN-BY: 1/2 3/4\xE3",
         {"One", "Two", ""},
         {"\x01MSGID: 1:2/3 abc", "SEEN-BY: 1/2 3/4"},
         LongSubject.substr(0, 25),
         LongTo.substr(0, 25)},
        {"only one blank line after them",
         "Subject: " + LongSubject + "\xE3\xE3\xE3Hi",
         {"", "Hi"},
         {"Subject: " + LongSubject, ""},
         LongSubject,
         LongTo.substr(0, 25)},
        {"a To: line the header does not begin is text",
         "To: everybody, a question\xE3Hi",
         {"To: everybody, a question", "Hi"},
         {},
         LongSubject.substr(0, 25),
         LongTo.substr(0, 25)},
        {"header lines below the text are text",
         "Hello\xE3Subject: " + LongSubject,
         {"Hello", "Subject: " + LongSubject},
         {},
         LongSubject.substr(0, 25),
         LongTo.substr(0, 25)},
        {"an at sign and a word in lower case is text",
         "@everyone: hello\xE3",
         {"@everyone: hello", ""},
         {},
         LongSubject.substr(0, 25),
         LongTo.substr(0, 25)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MessageText m = ParseMessage(c.text, h, nullptr);
        const Split s = split(m);
        EXPECT_EQ(s.shown, c.shown);
        EXPECT_EQ(s.hidden, c.hidden);
        EXPECT_EQ(toUtf8(m.subject), c.subject);
        EXPECT_EQ(toUtf8(m.to), c.to);
        EXPECT_EQ(toUtf8(m.from), "JOHN SMITH");
        EXPECT_EQ(m.hiddenCount(), static_cast<int>(c.hidden.size()));
        // The shown text has the lines not hidden; with them all, the whole text.
        std::string joined;
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            joined += (i ? "\r" : "") + c.shown[i];
        }
        EXPECT_EQ(toUtf8(ShownText(m, {})), message::toUtf8(fromUtf8(joined)));
        EXPECT_EQ(
            static_cast<int>(ShownText(m, {true, true}).size()),
            static_cast<int>(ShownText(m, {}).size()) + [&] {
                int n = 0;
                for (const auto& l : m.lines) {
                    n += l.hidden ? l.length + 1 : 0;
                }
                return n;
            }());
    }
}

TEST(MessageText, HeadersDatSectionsByHeaderOffset) {
    // Sections for the first message (block 2, byte 0x80) and the last (block 0x1d5 + 1).
    testing_support::ScratchDir dir;
    dir.write("HEADERS.DAT", "[80]\r\nMessage-ID: <4.1@testbbs>\r\nSubject: " + LongSubject +
                                 "\r\nTo: All\r\nFrom: Felonius\r\n\r\n"
                                 "[EA80]\nSender = " +
                                 LongTo + "\nUtf8 = true\nFormat = flowed\n");
    PacketHeaders headers;
    headers.load(dir.path());
    const ExtendedHeader* first = headers.find(2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->subject, LongSubject);
    EXPECT_EQ(first->to, "All");
    EXPECT_EQ(first->from, "Felonius");
    EXPECT_FALSE(first->utf8Given);
    EXPECT_FALSE(first->flowed);
    const ExtendedHeader* last = headers.find(0xEA80 / 128 + 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->from, LongTo);
    EXPECT_TRUE(last->utf8);
    EXPECT_TRUE(last->flowed);
    EXPECT_TRUE(headers.saysUtf8());
    EXPECT_EQ(headers.find(3), nullptr);
    EXPECT_EQ(headers.find(0), nullptr);

    // The long subject goes to the message; its text is not touched.
    const MessageText m = ParseMessage("Did this long subject line come through?",
                                       header("All", "Felonius", LongSubject.substr(0, 25)), first);
    EXPECT_EQ(toUtf8(m.subject), LongSubject);
    EXPECT_EQ(toUtf8(ShownText(m, {})), "Did this long subject line come through?");
}

// Spanish and Cyrillic in UTF-8 with LF line ends, as Synchronet writes it.
TEST(MessageText, Utf8MessagesShowTheirOwnCharacters) {
    const std::string text =
        "Hola, se\xC3\xB1or. \xC2\xBF"
        "C\xC3\xB3mo est\xC3\xA1s?\n"
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80!\n"
        "\xE3\x81\x82 ends no line\n";
    const std::vector<std::string> lines = {"Hola, señor. ¿Cómo estás?", "Привет, мир!",
                                            "あ ends no line", ""};
    ExtendedHeader marked;
    marked.utf8Given = true;
    marked.utf8 = true;
    ExtendedHeader plain;
    plain.utf8Given = true;
    plain.utf8 = false;
    const qwk::Header h = header("ALL", "JUAN", "Saludos");
    struct Case {
        const char* what;
        const ExtendedHeader* extended;
        bool utf8;
    } cases[] = {
        {"HEADERS.DAT says Utf8 = true", &marked, true},
        {"valid UTF-8 that nothing marks", nullptr, true},
        {"HEADERS.DAT says Utf8 = false", &plain, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MessageText m = ParseMessage(text, h, c.extended);
        EXPECT_EQ(m.utf8, c.utf8);
        if (c.utf8) {
            EXPECT_EQ(split(m).shown, lines);
        } else {
            // CP437: each byte a character, and 227 (the lead byte of "あ") a line end.
            EXPECT_EQ(m.lines.size(), 5u);
            EXPECT_EQ(toUtf8(m.text(m.lines[0])).substr(0, 8), "Hola, se");
            EXPECT_EQ(m.text(m.lines[0])[8], U'\u251C'); // 0xC3 in CP437
        }
    }
    // A CP437 text stays CP437: it is no valid UTF-8.
    const MessageText cp437 = ParseMessage("caf\x82 \xB0\xB1\xB2\xDB\xE3", h, nullptr);
    EXPECT_FALSE(cp437.utf8);
    EXPECT_EQ(toUtf8(cp437.text(cp437.lines[0])), "café ░▒▓█");
}

// A flowed text shows its soft-broken lines as one; its own lines come back whole.
TEST(MessageText, FlowedLinesJoinAndTheOwnLinesComeBack) {
    ExtendedHeader flowed;
    flowed.flowed = true;
    const std::string text =
        "First part of a \nparagraph that goes on.\n\nSecond \nends.\n-- \nsig";
    const MessageText m = ParseMessage(text, header("ALL", "A", "B"), &flowed);
    EXPECT_EQ(toUtf8(ShownText(m, {})),
              "First part of a paragraph that goes on.\r\rSecond ends.\r-- \rsig");
    // The unwrapped view shows the lines as they stand.
    EXPECT_EQ(toUtf8(ShownText(m, {false, false})),
              "First part of a \rparagraph that goes on.\r\rSecond \rends.\r-- \rsig");
    // The whole text, and a selection across a joint ("of a paragraph"), in own lines.
    const auto shown = ShownText(m, {});
    EXPECT_EQ(toUtf8(OwnText(m, {}, 0, static_cast<int>(shown.size()))),
              "First part of a \rparagraph that goes on.\r\rSecond \rends.\r-- \rsig");
    EXPECT_EQ(toUtf8(OwnText(m, {}, 11, 25)), "of a \rparagraph");
    // A selection that ends at the joint or starts there has no line break of it.
    EXPECT_EQ(toUtf8(OwnText(m, {}, 11, 16)), "of a ");
    EXPECT_EQ(toUtf8(OwnText(m, {}, 16, 25)), "paragraph");
    // Without joints the own text is the shown text itself.
    EXPECT_EQ(toUtf8(OwnText(m, {false, false}, 0, 30)),
              toUtf8(ShownText(m, {false, false}).substr(0, 30)));
}

} // namespace
