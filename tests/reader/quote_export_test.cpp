// Quoting a message into the editor's file and the export text, without windows.
#include "common/cp437.h"
#include "common/qwk.h"
#include "message/codec.h"
#include "message/lines.h"
#include "reader/export.h"
#include "reader/message_text.h"
#include "reader/quote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A CP437 message as the reader window holds it (every line shown), and the header's
// fields as it shows them: what quoting and the export are given.
reader::MessageText readerMessage(std::string_view cp437Text, const qwk::Header& h = {}) {
    // The null says there is no HEADERS.DAT entry, so the result rests on the text and on the
    // header fields alone.
    return reader::ParseMessage(cp437Text, h, nullptr);
}
std::u32string readerText(std::string_view cp437Text) {
    // Hidden lines are kept and flowed joints left open, so a line of the input reaches quoting
    // and export as a line of its own.
    return reader::ShownText(readerMessage(cp437Text), {.showHidden = true, .joinFlowed = false});
}
reader::HeaderText readerFields(const qwk::Header& h) {
    // The empty text has no header lines that could lengthen a field, so the names and the subject
    // come out as h stores them.
    return reader::HeaderTextOf(readerMessage("", h), h);
}
// Back in CP437 one byte is one character, so the size() checks in the wrapping test count
// columns.
Lines cp437Lines(const std::vector<std::u32string>& lines) {
    Lines out;
    for (const auto& l : lines) {
        out.push_back(message::toCp437(l));
    }
    return out;
}

std::string QuotePrefix(std::string_view from) {
    // Goes to Unicode for the call and back to CP437 for the comparison, so the cases below can be
    // written as plain byte strings.
    return message::toCp437(reader::QuotePrefix(message::fromCp437(from)));
}
Lines QuotedLines(std::string_view prefix, std::string_view text) {
    return cp437Lines(reader::QuotedLines(message::fromCp437(prefix), readerText(text)));
}
std::string QuotedFile(const qwk::Header& h, std::string_view text) {
    // Unlike QuotedLines above, this hands the result on without a change of character set: the
    // control byte test checks the file as UTF-8.
    return reader::QuotedFile(readerFields(h), readerText(text));
}
std::string ExportText(const qwk::Header& h, std::string_view text) {
    return reader::ExportText(readerFields(h), readerText(text));
}
// The lines the export writes of a text.
std::size_t MessageLinesCount(std::string_view text) {
    return message::textLines(readerText(text)).size();
}

// The cast gives the char value a text really holds. Where char is signed, the plain number 227
// would equal no byte in block().
const char Sep = static_cast<char>(227);

qwk::Header header(const std::string& from, const std::string& to) {
    // The subject, date and time set here are spelled out again in exportHead(), so the two have
    // to change together.
    qwk::Header h{};
    qwk::setField(h.from, from);
    qwk::setField(h.to, to);
    qwk::setField(h.subject, "Greetings");
    qwk::setField(h.date, "10-17-93");
    qwk::setField(h.time, "21:05");
    return h;
}

// A text as the reader's box holds it: one 128-byte block, the separators become CR.
std::string block(std::string text) {
    // Short texts are filled with blanks and longer ones would be cut. "Hi" and a separator are 3
    // bytes, which gives the 125 blanks the export test expects as a second line.
    text.resize(128, ' ');
    for (char& c : text) {
        if (c == Sep) {
            c = '\r';
        }
    }
    return text;
}

// The last line gets its line end too, so crlf() of the expected lines is a whole file and not a
// joined text.
std::string crlf(const Lines& lines) {
    std::string out;
    for (const auto& l : lines) {
        out += l + "\r\n";
    }
    return out;
}

TEST(Quoting, HelloWorldWithThePaddingLineOfItsBlock) {
    // Hello, two separators, World and one more separator are 13 bytes, so 115 blanks follow as a
    // last line. Of these the quote holds 73, the width of 77 less the 4 of the prefix, and the
    // other 42 make no second line. The empty line between Hello and World is dropped.
    const std::string text = block(std::string("Hello") + Sep + Sep + "World" + Sep);
    const std::string file = QuotedFile(header("JOHN SMITH", "JANE DOE"), text);
    EXPECT_EQ(file, crlf({">>>>>>Quoting JOHN SMITH to JANE DOE <<<<<<", "", "JS> Hello",
                          "JS> World", "JS> " + std::string(73, ' ')}));
}

TEST(Quoting, PrefixesFromTheFirstTwoWordsOfTheSender) {
    struct Case {
        std::string from, prefix;
    } cases[] = {
        {"JOHN SMITH", "JS> "},       {"SYSOP", "S> "}, {"  MARY ANN  JONES", "MA> "}, {"", "> "},
        {"J. R. R. TOLKIEN", "JR> "},
    };
    // The prefix takes the first character of up to two words: leading and doubled blanks are
    // skipped, one word gives one letter, and no name at all still gives the "> " that marks a
    // quote.
    for (const auto& c : cases) {
        EXPECT_EQ(QuotePrefix(c.from), c.prefix) << c.from;
    }
    const std::string file = QuotedFile(header("SYSOP", "ALL"), "Welcome\r");
    EXPECT_EQ(file, crlf({">>>>>>Quoting SYSOP to ALL <<<<<<", "", "S> Welcome"}));
}

TEST(Quoting, QuotedLinesStayAsTheyAreWithAnEmptyLineBetweenPassages) {
    // A line that already carries a quote mark gets no second prefix. The last two lines are both
    // quoted, yet "AB>" and " X>" differ in their first three characters, so an empty line parts
    // them as well.
    EXPECT_EQ(QuotedLines("JS> ", "AB> you said so\rI did\rAB> and then\r X>quoted too\r"),
              (Lines{"AB> you said so", "", "JS> I did", "", "AB> and then", "", " X>quoted too"}));
    // Neighbours with the same first three characters are not parted.
    EXPECT_EQ(QuotedLines("JS> ", "one\rtwo\r"), (Lines{"JS> one", "JS> two"}));
}

TEST(Quoting, LongLinesWrapIntoSeveralQuotedLines) {
    // 80 characters without a blank: 73 behind the prefix, then the other 7.
    const std::string eighty(80, 'x');
    EXPECT_EQ(QuotedLines("JS> ", eighty),
              (Lines{"JS> " + std::string(73, 'x'), "JS> " + std::string(7, 'x')}));

    // 300 characters of words: broken at blanks, nothing lost, none over 77.
    std::string words;
    for (int i = 0; words.size() < 300; ++i) {
        words += "word" + std::to_string(i) + " ";
    }
    // The loop ends at 305 characters, behind word44 and its blank; the cut to 300 leaves "wo" as
    // the last word.
    words.resize(300);
    const Lines quoted = QuotedLines("JS> ", words);
    ASSERT_GE(quoted.size(), 4u);
    std::string joined;
    for (const auto& line : quoted) {
        EXPECT_LE(line.size(), 77u) << line;
        // An ASSERT, because substr(4) further down would throw on a line shorter than the prefix.
        ASSERT_EQ(line.substr(0, 4), "JS> ");
        // A break takes the place of the blank it falls on, so one blank goes back in between two
        // lines to rebuild the text.
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += line.substr(4);
    }
    EXPECT_EQ(joined, words.substr(0, words.find_last_not_of(' ') + 1));
    // The lines are filled: each next word would not have fitted.
    for (std::size_t i = 0; i + 1 < quoted.size(); ++i) {
        // The first word of the next line runs from behind the prefix to the next blank. If the
        // line has no further blank, find() gives npos and the huge count takes the rest of the
        // line.
        const std::string next = quoted[i + 1].substr(4, quoted[i + 1].find(' ', 4) - 4);
        EXPECT_GT(quoted[i].size() + 1 + next.size(), 77u) << quoted[i];
    }
}

TEST(Quoting, NinetyNineLinesOfAHundredAndFifty) {
    std::string text;
    for (int i = 1; i <= 150; ++i) {
        text += "line " + std::to_string(i) + "\r\r";
    }
    const Lines quoted = QuotedLines("JS> ", text);
    ASSERT_EQ(quoted.size(), 99u);
    EXPECT_EQ(quoted.front(), "JS> line 1");
    EXPECT_EQ(quoted.back(), "JS> line 99");
}

TEST(Quoting, LinesEndAtLineFeedsAndTheQwkSeparatorToo) {
    // The literal is split behind \xE3 because the f of "fifth" is a hex digit and would be read
    // into the escape.
    EXPECT_EQ(QuotedLines("JS> ", "first\nsecond\n\nthird\r\nfourth\xE3"
                                  "fifth"),
              (Lines{"JS> first", "JS> second", "JS> third", "JS> fourth", "JS> fifth"}));
}

// A tab becomes blanks to the tab stop the reader shows it at (the line's column 8).
TEST(Quoting, ControlBytesBecomeGlyphsAndNulABlank) {
    // The explicit lengths keep the two NULs in the string. The tab stands at column 3 and runs to
    // column 8, so five blanks replace it; the four columns of the prefix do not count.
    const std::string text =
        std::string("end\x1A", 4) + "\r" + std::string("pad\0\0", 5) + "\r" + "tab\there \x82t\xE9";
    const std::string file = QuotedFile(header("JOHN SMITH", "ALL"), text);
    EXPECT_EQ(file.find('\x1A'), std::string::npos);
    EXPECT_EQ(file.find('\0'), std::string::npos);
    EXPECT_EQ(file.find('\t'), std::string::npos);
    EXPECT_TRUE(cp437::isValidUtf8(file));
    // A Ctrl-Z behind other characters shows as its CP437 glyph, the right arrow. The next test
    // has the other case, where it is padding.
    EXPECT_NE(file.find("JS> end\u2192\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("JS> pad  \r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("JS> tab     here \u00E9t\u0398\r\n"), std::string::npos) << file;
}

TEST(Quoting, CtrlZAndNulPaddingIsBlank) {
    // The glyph of a Ctrl-Z would come back from the editor's file as a Ctrl-Z.
    std::string text =
        std::string("Hello") + '\r' + std::string(5, '\x1A') + std::string(3, '\0') + "  ";
    // The second line holds nothing but Ctrl-Z, NUL and blanks, so its 5 + 3 + 2 bytes are quoted
    // as 10 blanks.
    EXPECT_EQ(QuotedLines("JS> ", text), (Lines{"JS> Hello", "JS> " + std::string(10, ' ')}));
    const std::string file = QuotedFile(header("JOHN SMITH", "ALL"), text);
    EXPECT_EQ(file.find("\u2192"), std::string::npos) << file;
}

TEST(Quoting, NoLinesGiveTheHeaderAndItsEmptyLineOnly) {
    for (const std::string text : {"", "\r\r\r", "\n\n"}) {
        EXPECT_EQ(QuotedFile(header("JOHN SMITH", "JANE DOE"), text),
                  ">>>>>>Quoting JOHN SMITH to JANE DOE <<<<<<\r\n\r\n");
    }
}

// ------------------------------------------------------------------------- export

std::string exportHead() {
    // The names and the subject keep their 25 columns, 10 letters and 15 blanks for JOHN SMITH.
    // The head ends in a lone CR before its last CR LF.
    return "From: JOHN SMITH               \r\n"
           "  To: JANE DOE                 \r\n"
           "Subj: Greetings                \r\n"
           "Time: 21:05\r\n"
           "Date: 10-17-93\r\n"
           "\r\r\n";
}
const std::string ExportTail = "\r\r\n - Prepared with TallPost\r\n";

TEST(Export, ThreePiecesMakeElevenLines) {
    const std::string text = "One\rTwo\rThree\r";
    const std::string out = ExportText(header("JOHN SMITH", "JANE DOE"), text);
    EXPECT_EQ(out, exportHead() + "One\r\nTwo\r\nThree\r\n" + ExportTail);
    // Eleven line ends, two of them the single-CR lines.
    std::size_t ends = 0;
    for (std::size_t i = out.find("\r\n"); i != std::string::npos; i = out.find("\r\n", i + 1)) {
        ++ends;
    }
    EXPECT_EQ(ends, 11u);
}

TEST(Export, EveryLineEmptyOrNotAndThePaddingLine) {
    struct Case {
        std::string text, lines;
    } cases[] = {
        {"", ""},
        {"Para one\r\rPara two\r", "Para one\r\n\r\nPara two\r\n"},
        {"a\r\nb\nc\xE3"
         "d",
         "a\r\nb\r\nc\r\nd\r\n"},
        {block(std::string("Hi") + Sep), "Hi\r\n" + std::string(125, ' ') + "\r\n"},
        {"caf\x82\r", "caf\u00E9\r\n"},
    };
    // Unlike a quote, the export keeps empty lines and does not cut at a width: the padding line
    // comes out with its full 125 blanks.
    for (const auto& c : cases) {
        EXPECT_EQ(ExportText(header("JOHN SMITH", "JANE DOE"), c.text),
                  exportHead() + c.lines + ExportTail)
            << c.text;
    }
}

TEST(Export, AHundredAndTwentyLinesAllWritten) {
    std::string text, expected;
    for (int i = 1; i <= 120; ++i) {
        text += "line " + std::to_string(i) + "\r";
        expected += "line " + std::to_string(i) + "\r\n";
    }
    // 120 lines are more than the 99 a quote takes, so this shows that the limit does not hold for
    // the export.
    EXPECT_EQ(ExportText(header("JOHN SMITH", "JANE DOE"), text),
              exportHead() + expected + ExportTail);
    EXPECT_EQ(MessageLinesCount(text), 120u);
}

TEST(Export, DefaultNameNamesTheBlockAfterTheMessage) {
    EXPECT_EQ(reader::DefaultExportName(1237), "Msg1237.TXT");
}

} // namespace

namespace {

// An answer takes the whole sender and the whole subject only where the message knows
// longer ones that its header's fields begin; the subject gets no prefix, so that the
// answers in one thread carry the same subject whatever its length.
TEST(Quoting, AnswersTakeTheWholeSenderAndSubjectWhereTheMessageKnowsThem) {
    // An empty "to" or "answerSubject" says that the header's field is already the whole value or
    // that the longer text does not belong to it. "Robert" does not begin with "Bob", so it is not
    // taken over.
    struct Case {
        const char* what;
        std::string storedFrom, storedSubject, from, subject;
        std::string to, answerSubject;
    } cases[] = {
        {"fields only", "Felonius", "Hello", "Felonius", "Hello", "", ""},
        {"long subject, no prefix", "Felonius", "This is a very long subje", "Felonius",
         "This is a very long subject!!!", "", "This is a very long subject!!!"},
        {"a prefix of its own kept", "Bob", "RE: a subject that is lon", "Bob",
         "RE: a subject that is longer", "", "RE: a subject that is longer"},
        {"long sender", "Bartholomew Fitzgerald-Sm", "Hi", "Bartholomew Fitzgerald-Smythe", "Hi",
         "Bartholomew Fitzgerald-Smythe", ""},
        {"a longer text the field does not begin", "Bob", "Greetings", "Robert",
         "Something else entirely here", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qwk::Header h{};
        qwk::setField(h.from, c.storedFrom);
        qwk::setField(h.subject, c.storedSubject);
        reader::MessageText m;
        // Widening byte by byte is right for ASCII alone, which is what the cases use.
        m.from = std::u32string(c.from.begin(), c.from.end());
        m.subject = std::u32string(c.subject.begin(), c.subject.end());
        const auto whole = reader::WholeAnswerFields(m, h);
        EXPECT_EQ(whole.to, c.to);
        EXPECT_EQ(whole.subject, c.answerSubject);
    }
}

} // namespace
