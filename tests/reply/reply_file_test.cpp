// The reply file: bodies from the editor's file, block counts, header bytes, and
// entries appended whole or not at all.
#include "common/errors.h"
#include "common/file_layer.h"
#include "common/qwk.h"
#include "reply/board_text.h"
#include "reply/reply_file.h"

#include "fakes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::ScratchDir;
using Lines = std::vector<std::string>;

// The byte that ends a line in QWK text. The cast is needed because 227 does not fit a signed
// char.
const char Sep = static_cast<char>(227);

// The lines of the editor's file as the reply writer stores them for a CP437 board.
Lines editorLines(std::string_view utf8) {
    Lines out;
    for (const auto& line : reply::editorTextLines(utf8)) {
        out.push_back(reply::toBoardCp437(line));
    }
    return out;
}
std::optional<Lines> readEditorFile(const std::string& path) {
    const auto text = reply::readEditorText(path);
    if (!text) {
        return std::nullopt;
    }
    Lines out;
    for (const auto& line : *text) {
        out.push_back(reply::toBoardCp437(line));
    }
    return out;
}

std::string bytesOf(const qwk::Header& h) { return qwk::headerBytes(h); }

std::string blanks(std::size_t n) { return std::string(n, ' '); }
// Built from a count because a literal of zero bytes would be taken as an empty C string.
std::string zeros(std::size_t n) { return std::string(n, '\0'); }

// Sets just the three fields a user types; the rest of the header stays zero bytes, so tests can
// tell what mainHeader fills in itself.
qwk::Header windowHeader(const std::string& to, const std::string& from,
                         const std::string& subject) {
    qwk::Header h{};
    qwk::setField(h.to, to);
    qwk::setField(h.from, from);
    qwk::setField(h.subject, subject);
    return h;
}

// The header tests expect texts made from these values, such as "07-04-96", "09:05" and conference
// bytes 03 00, so a change here must be followed there.
reply::CommonFields conference3(bool isPrivate = false) {
    reply::CommonFields f;
    f.isPrivate = isPrivate;
    f.conference = 3;
    f.month = 7, f.day = 4, f.year = 1996, f.hour = 9, f.minute = 5;
    return f;
}

// ------------------------------------------------------------------ the editor's file

TEST(EditorFile, LinesDecodedFromUtf8ToCp437) {
    struct Case {
        const char* what;
        std::string utf8;
        Lines lines;
    } cases[] = {
        {"CR LF ends", "Hi\r\nBye\r\n", {"Hi", "Bye"}},
        {"LF ends", "Hi\nBye\n", {"Hi", "Bye"}},
        {"CR ends", "Hi\rBye\r", {"Hi", "Bye"}},
        {"a last line without its end", "Hi\r\nBye", {"Hi", "Bye"}},
        {"empty lines kept", "Hi\r\n\r\n\nBye\r\n", {"Hi", "", "", "Bye"}},
        {"Ctrl-Z is text",
         "a\x1A"
         "b\r\nc\r\n",
         {"a\x1A"
          "b",
          "c"}},
        {"box drawing and an accented letter",
         "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 caf\xC3\xA9",
         {"\xC9\xCD\xBB caf\x82"}},
        {"a character CP437 lacks", "\xE2\x82\xAC 5", {"? 5"}},
        {"malformed bytes, each one", "a\xE3\x80z\xFF", {"a??z?"}},
        // Byte 227 would end the line inside the QWK text.
        {"pi typed", "2\xCF\x80r", {"2?r"}},
        {"the glyphs of CR and LF", "\xE2\x99\xAA\xE2\x97\x99", {"??"}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(editorLines(c.utf8), c.lines) << c.what;
    }
}

TEST(EditorFile, MissingOrEmptyGivesNothing) {
    ScratchDir dir;
    EXPECT_FALSE(readEditorFile(dir / "TTEMP.TXT"));
    dir.write("ttemp.txt", "");
    EXPECT_FALSE(readEditorFile(dir / "TTEMP.TXT"));
    dir.write("ttemp.txt", "\r\n");
    auto lines = readEditorFile(dir / "TTEMP.TXT");
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, Lines{""});
}

// ---------------------------------------------------------------------------- body

TEST(Body, LinesTagLineAndFooter) {
    std::string tag = "T";
    EXPECT_EQ(reply::buildBody({"Hi", "Bye"}, &tag, true), std::string("Hi") + Sep + "Bye" + Sep +
                                                               Sep + "T" + Sep +
                                                               " - Prepared with TallPost");
    EXPECT_EQ(reply::buildBody({"Hi", "Bye"}, nullptr, true),
              std::string("Hi") + Sep + "Bye" + Sep + Sep + " - Prepared with TallPost");
    EXPECT_EQ(reply::buildBody({"Hi"}, nullptr, false), std::string("Hi") + Sep);
}

// The counts match length / 128 + 1 rounded to the nearest whole number, with halves going to the
// even one: 64 gives 1.5 and becomes 2, 192 gives 2.5 and becomes 2, 320 gives 3.5 and becomes 4.
// A text of exactly 128 therefore still gets a second block, all blanks. The header field counts
// its own block too, so it shows one more than the text blocks.
TEST(Body, BlockCountRoundsHalvesToEven) {
    struct Case {
        std::size_t length;
        std::int64_t blocks;
        const char* field; // the header's number-of-blocks field
    } cases[] = {
        {0, 1, " 2    "},   {60, 1, " 2    "},  {64, 2, " 3    "},  {100, 2, " 3    "},
        {127, 2, " 3    "}, {128, 2, " 3    "}, {192, 2, " 3    "}, {193, 3, " 4    "},
        {200, 3, " 4    "}, {256, 3, " 4    "}, {320, 4, " 5    "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(reply::textBlockCount(c.length), c.blocks);
        std::string body(c.length, 'x');
        std::string blocks = reply::textBlocks(body);
        // Must stop the test on a mismatch: with a result shorter than the body, the checks below
        // would start substr past the end and pass blanks() a wrapped-around count.
        ASSERT_EQ(blocks.size(), static_cast<std::size_t>(c.blocks) * qwk::BlockSize);
        EXPECT_EQ(blocks.substr(0, c.length), body);
        EXPECT_EQ(blocks.substr(c.length), blanks(blocks.size() - c.length));
        qwk::Header h = reply::mainHeader(qwk::Header{}, conference3(), c.blocks);
        EXPECT_EQ(qwk::fieldText(h.blocks), c.field);
    }
}

// ------------------------------------------------------------------------- headers

TEST(Header, MainCopyByteByByte) {
    qwk::Header fromWindow = windowHeader("All Callers", "JOHN DOE", "Hello there");
    // Whatever the window's header held besides, the stored one starts from zero bytes.
    std::fill(std::begin(fromWindow.password), std::end(fromWindow.password), 'P');
    fromWindow.active = 225;
    for (bool isPrivate : {false, true}) {
        SCOPED_TRACE(isPrivate);
        // The slices below follow one another without a gap, from 1 + 7 + 8 + 5 bytes up to the
        // final 3, and add up to 128, so a field that moves or grows shows up in its neighbour as
        // well.
        std::string b = bytesOf(reply::mainHeader(fromWindow, conference3(isPrivate), 2));
        ASSERT_EQ(b.size(), 128u);
        EXPECT_EQ(b.substr(0, 1), isPrivate ? "*" : " ");
        EXPECT_EQ(b.substr(1, 7), " 3     ");
        EXPECT_EQ(b.substr(8, 8), "07-04-96");
        EXPECT_EQ(b.substr(16, 5), "09:05");
        EXPECT_EQ(b.substr(21, 25), "All Callers" + blanks(14));
        EXPECT_EQ(b.substr(46, 25), "JOHN DOE" + blanks(17));
        EXPECT_EQ(b.substr(71, 25), "Hello there" + blanks(14));
        EXPECT_EQ(b.substr(96, 12), zeros(12)) << "password";
        EXPECT_EQ(b.substr(108, 8), zeros(8)) << "reference number";
        // Two text blocks plus the header block make 3.
        EXPECT_EQ(b.substr(116, 6), " 3    ");
        EXPECT_EQ(b.substr(122, 1), zeros(1)) << "active flag";
        // The conference is stored low byte first. The explicit length of 2 keeps the zero byte,
        // which would otherwise end the literal.
        EXPECT_EQ(b.substr(123, 2), std::string("\x03\x00", 2));
        EXPECT_EQ(b.substr(125, 3), zeros(3)) << "logical number and net tag";
    }
}

TEST(Header, FourDigitConference) {
    reply::CommonFields f = conference3();
    f.conference = 1001;
    std::string b = bytesOf(reply::mainHeader(qwk::Header{}, f, 1));
    EXPECT_EQ(b.substr(1, 7), " 1001  ");
    // 1001 is 0x03E9, so E9 comes first. The number also stands as text in the message number
    // field checked above.
    EXPECT_EQ(b.substr(123, 2), std::string("\xE9\x03", 2));
}

TEST(Header, ConferenceOfAnEntry) {
    // The number is read after the leading blank and ends at the next blank or at the end of the
    // entry. An entry without a number gives no conference, and neither does 70000, which is
    // beyond the 65535 that the header's two bytes can hold.
    EXPECT_EQ(reply::entryConference(" 3  GENERAL"), 3);
    EXPECT_EQ(reply::entryConference(" 1001 Sync"), 1001);
    EXPECT_EQ(reply::entryConference(" 12"), 12);
    EXPECT_EQ(reply::entryConference("GENERAL"), std::nullopt);
    EXPECT_EQ(reply::entryConference(" 70000 x"), std::nullopt);
}

TEST(Header, RoutedSubject) {
    // The node number is taken from the front of the entry. The suffix " >>123456" takes 9 of the
    // 25 characters of the subject field, which leaves 16 for the typed text.
    const std::string node = "123456 - NODE KEEPER       RIVERTOWN";
    // 24 characters typed: 16 kept, with the blank at their end removed again.
    EXPECT_EQ(reply::routedSubject("Meeting on Tuesday night", node), "Meeting on Tuesd >>123456");
    EXPECT_EQ(reply::routedSubject("Meeting on Tuesday night", node).size(), 25u);
    // Double blanks inside the text are kept and count towards the 16, so one letter less of the
    // last word survives.
    EXPECT_EQ(reply::routedSubject("Meeting on  Tuesday", node), "Meeting on  Tues >>123456");
    EXPECT_EQ(reply::routedSubject("The Answer is 42", node), "The Answer is 42 >>123456");
    // The sixteenth character is a blank and is dropped before the suffix brings its own, giving
    // 15 + 9 = 24 characters and a single blank before ">>".
    EXPECT_EQ(reply::routedSubject("Meet  here  now ", node), "Meet  here  now >>123456");
    // 10 characters: 19 in all, filled with blanks to 25 in the header.
    std::string ten = reply::routedSubject("  Ten chars.  ", node);
    EXPECT_EQ(ten, "Ten chars. >>123456");
    qwk::Header h{};
    qwk::setField(h.subject, ten);
    EXPECT_EQ(qwk::fieldText(h.subject), "Ten chars. >>123456" + blanks(6));
}

TEST(Header, CarbonCopies) {
    qwk::Header main = reply::mainHeader(windowHeader("All Callers", "JOHN DOE", "Plans >> later"),
                                         conference3(true), 2);
    // The subject is cut just before ">>" and keeps the blank in front of it; the copies below
    // build on that blank.
    EXPECT_EQ(reply::baseSubject(main), "Plans ");
    const std::string routed = reply::routedEntry("654321 - MARY MOUSE        SPRINGFIELD");
    // The entry is turned round: the name keeps its padded width of 18, the node number moves
    // behind ">>", and the town is dropped.
    EXPECT_EQ(routed, "MARY MOUSE        >>654321");

    // A name with ">>" is split there: the trimmed front becomes To, and the node is put behind
    // the base subject. "Plans " and ">>654321" make 14 characters, followed by 11 blanks.
    qwk::Header r = reply::carbonCopyHeader(main, routed);
    EXPECT_EQ(qwk::fieldText(r.to), "MARY MOUSE" + blanks(15));
    EXPECT_EQ(qwk::fieldText(r.subject), "Plans >>654321" + blanks(11));
    // Without ">>" the whole trimmed name becomes To, and the subject is the base subject alone,
    // so the main copy's " >> later" part does not carry over.
    qwk::Header p = reply::carbonCopyHeader(main, "  Bob Smith ");
    EXPECT_EQ(qwk::fieldText(p.to), "Bob Smith" + blanks(16));
    EXPECT_EQ(qwk::fieldText(p.subject), "Plans " + blanks(19));
    // Everything else is the main copy's.
    for (const qwk::Header* copy : {&r, &p}) {
        // The ranges leave out bytes 21 to 45 and 71 to 95, which are To and Subject, the two
        // fields a copy may change.
        std::string a = bytesOf(main), b = bytesOf(*copy);
        EXPECT_EQ(a.substr(0, 21), b.substr(0, 21));
        EXPECT_EQ(a.substr(46, 25), b.substr(46, 25));
        EXPECT_EQ(a.substr(96), b.substr(96));
    }
    // A subject without ">>" is taken whole, all 25 characters.
    qwk::Header plain = reply::mainHeader(windowHeader("x", "y", "Hello"), conference3(), 1);
    EXPECT_EQ(reply::baseSubject(plain), "Hello" + blanks(20));
}

// -------------------------------------------------------------- QWKE header lines

TEST(QwkeLines, OnlyTheFieldsLongerThanTheHeaderHolds) {
    const std::string longTo = "Everybody on the DOVE-Net echo";          // 30
    const std::string longFrom = "Bartholomew Longname-Smithers";         // 29
    const std::string longSubject = "Re: This is a very long subject!!!"; // 34
    const std::string exactly25 = "Twenty-five characters!!!";
    ASSERT_EQ(exactly25.size(), 25u);
    struct Case {
        const char* what;
        reply::WholeFields whole; // as typed; the header gets the first 25 of each
        std::string lines;
    } cases[] = {
        {"none longer", {"All", "JOHN DOE", exactly25}, ""},
        {"the subject", {"All", "JOHN DOE", longSubject}, "Subject: " + longSubject + Sep + Sep},
        {"all three, in the order To, From, Subject",
         {longTo, longFrom, longSubject},
         "To: " + longTo + Sep + "From: " + longFrom + Sep + "Subject: " + longSubject + Sep + Sep},
        {"blanks around do not count", {"  All  ", "JOHN DOE", "  " + exactly25 + "   "}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qwk::Header h = windowHeader(std::string(qwk::trimBlanks(c.whole.to)),
                                     std::string(qwk::trimBlanks(c.whole.from)),
                                     std::string(qwk::trimBlanks(c.whole.subject)));
        EXPECT_EQ(reply::qwkeHeaderLines(h, c.whole), c.lines);
        // Empty whole fields stand for the header's own.
        EXPECT_EQ(reply::qwkeHeaderLines(h, {}), "");
    }
    // A text left from another message: the header does not begin with it.
    EXPECT_EQ(reply::qwkeHeaderLines(windowHeader("All", "JOHN DOE", "Hello"),
                                     {"All", "JOHN DOE", longSubject}),
              "");
    // The header fields hold the first 25 characters.
    qwk::Header h = windowHeader(longTo, "JOHN DOE", longSubject);
    EXPECT_EQ(qwk::fieldText(h.subject), longSubject.substr(0, 25));
    // A line separator typed into a field cannot end its line early.
    std::string withSep = "A subject with a " + std::string(1, Sep) + " inside it";
    EXPECT_EQ(reply::qwkeHeaderLines(windowHeader("All", "x", withSep), {"", "", withSep}),
              "Subject: A subject with a ? inside it" + std::string(1, Sep) + Sep);
}

// Reading them back from a stored text: the lines the writer would write for this
// header, and the empty line after them; nothing of the user's own text.
TEST(QwkeLines, ReadBackFromTheTopOfAText) {
    const std::string longTo = "Everybody on the DOVE-Net echo";
    const std::string longSubject = "Plans for the meeting next Saturday";
    const qwk::Header h = windowHeader(longTo, "JOHN DOE", longSubject);
    const std::string body = std::string("Hello") + Sep + "Bye";
    struct Case {
        const char* what;
        std::string text;
        reply::WholeFields whole;
        std::size_t length; // of the lines taken
    } cases[] = {
        {"as written",
         reply::qwkeHeaderLines(h, {longTo, "JOHN DOE", longSubject}) + body,
         {longTo, "", longSubject},
         5 + longTo.size() + 10 + longSubject.size() + 1},
        {"any letter case, blanks around",
         "SUBJECT:  " + longSubject + "  " + Sep + body,
         {"", "", longSubject},
         10 + longSubject.size() + 3},
        {"no empty line after them",
         "To: " + longTo + Sep + body,
         {longTo, "", ""},
         5 + longTo.size()},
        {"none", body, {}, 0},
        {"a text the field does not begin",
         "To: Somebody else entirely, really" + std::string(1, Sep) + body,
         {},
         0},
        {"a short one is the user's text", "To: " + longTo.substr(0, 20) + Sep + body, {}, 0},
        {"one of each only",
         "To: " + longTo + Sep + "To: " + longTo + Sep + body,
         {longTo, "", ""},
         5 + longTo.size()},
        {"the last line is the body's", "To: " + longTo, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const reply::QwkeTop top = reply::readQwkeHeaderLines(c.text, h, Sep);
        EXPECT_EQ(top.whole.to, c.whole.to);
        EXPECT_EQ(top.whole.from, c.whole.from);
        EXPECT_EQ(top.whole.subject, c.whole.subject);
        EXPECT_EQ(top.length, c.length);
    }
    // As the viewer shows a text, with CR ending its lines.
    const std::string shown = "Subject: " + longSubject + "\r\rHello";
    EXPECT_EQ(reply::readQwkeHeaderLines(shown, h, '\r').length, 11 + longSubject.size());
}

// A line is a header's only where the writer would have written it: under a field that
// is full (25 bytes, or a UTF-8 text cut at the character before them) and begins the
// line's longer text. Under a shorter field the line is the user's own text.
TEST(QwkeLines, AreHeaderLinesOnlyUnderAFullField) {
    const std::string longTo = "Everybody on the DOVE-Net echo";
    // xАлександр Константинович: the 25th byte falls inside a character.
    const std::string longUtf8 = "x\u0410\u043B\u0435\u043A\u0441\u0430\u043D\u0434\u0440 "
                                 "\u041A\u043E\u043D\u0441\u0442\u0430\u043D\u0442\u0438\u043D";
    struct Case {
        const char* what;
        std::string to;   // the header's field
        std::string line; // the text's first line
        char lineEnd;
        bool taken;
    } cases[] = {
        {"full, as written", longTo.substr(0, 25), "To: " + longTo, Sep, true},
        {"a short To under a longer line that it begins", "Bob",
         "To: Bob and everyone else in the club", Sep, false},
        {"a short To under another name", "All Callers", "To: SOMEONE ELSE WHO IS NOT ADDRESSED",
         Sep, false},
        {"full, but another text", longTo.substr(0, 25), "To: Everybody on the DOVE-Net", Sep,
         false},
        {"UTF-8 cut at a character", reply::cutUtf8(longUtf8, 25), "To: " + longUtf8, '\n', true},
        {"UTF-8 cut a character short", reply::cutUtf8(longUtf8, 23), "To: " + longUtf8, '\n',
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qwk::Header h = windowHeader(c.to, "JOHN DOE", "Hi");
        const std::string text = c.line + c.lineEnd + c.lineEnd + "Hello";
        const reply::QwkeTop top = reply::readQwkeHeaderLines(text, h, c.lineEnd);
        EXPECT_EQ(top.whole.to, c.taken ? c.line.substr(4) : "");
        EXPECT_EQ(top.length, c.taken ? c.line.size() + 2 : 0u);
    }
}

// A text whose top a board would read as header lines and remove (QWKE lines, "@"
// kludges, WWIV's Title) is stored behind a line of one blank: boards pass over empty
// lines while they look for header lines, and stop at the first other one.
TEST(GuardLine, StandsBeforeATextWhoseTopABoardTakesForHeaderLines) {
    struct Case {
        std::string text;
        bool guarded;
    } cases[] = {
        {"To: SOMEONE ELSE", true},
        {"to:SOMEONE ELSE", true},
        {"FROM: Somebody", true},
        {"Subject: Another subject", true},
        {"Title: Another subject", true},
        {"@MSGID: 1234@tall.bbs", true},
        {"@VIA: node", true},
        {"@anything at all", true},
        {"x@Subject: another", true},
        {std::string(1, Sep) + Sep + "To: after empty lines", true},
        {"Hello" + std::string(1, Sep) + "To: not at the top", false},
        {" To: after a blank", false},
        {"Tom: not a header", false},
        {"To", false},
        {"", false},
        {std::string(1, Sep) + Sep, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text + Sep + "Body";
        const std::string guarded = reply::guardedText(text, Sep);
        EXPECT_EQ(guarded, c.guarded ? " " + std::string(1, Sep) + text : text);
        // Stored once, the guard is not doubled, and it is told from the text.
        EXPECT_EQ(reply::guardedText(guarded, Sep), guarded);
        EXPECT_EQ(reply::guardLength(guarded, Sep), c.guarded ? 2u : 0u);
    }
    // A blank line of the user's own before an ordinary text is the user's.
    EXPECT_EQ(reply::guardLength(" " + std::string(1, Sep) + "Hello", Sep), 0u);
    // In UTF-8 the lines end with LF.
    EXPECT_EQ(reply::guardedText("To: x\nHi", '\n'), " \nTo: x\nHi");
}

TEST(QwkeLines, CarbonCopiesHaveTheirOwnTo) {
    const std::string longSubject = "Plans for the meeting next Saturday";
    const reply::WholeFields mainWhole{"All Callers", "JOHN DOE", longSubject};
    qwk::Header main =
        reply::mainHeader(windowHeader("All Callers", "JOHN DOE", longSubject), conference3(), 2);
    const std::string longName = " Bartholomew Longname-Smithers III ";
    qwk::Header plain = reply::carbonCopyHeader(main, longName);
    reply::WholeFields w = reply::carbonCopyWholeFields(plain, main, mainWhole, longName);
    EXPECT_EQ(reply::qwkeHeaderLines(plain, w), "To: Bartholomew Longname-Smithers III" +
                                                    std::string(1, Sep) +
                                                    "Subject: " + longSubject + Sep + Sep);
    // A routed copy's subject is the routed one: no Subject line.
    const std::string routed = reply::routedEntry("654321 - MARY MOUSE        SPRINGFIELD");
    qwk::Header r = reply::carbonCopyHeader(main, routed);
    EXPECT_EQ(reply::qwkeHeaderLines(r, reply::carbonCopyWholeFields(r, main, mainWhole, routed)),
              "");
}

// -------------------------------------------------------------------- the file itself

class ReplyFile : public ::testing::Test {
protected:
    std::string path() const { return dir / "TALLBBS.MSG"; }
    std::string contents() const { return files::readAll(path()); }
    std::int64_t append(const qwk::Header& h, const std::string& blocks) {
        reply::DiskRecordFile file(path());
        return reply::appendEntry(file, "TALLBBS", h, blocks);
    }
    ScratchDir dir;
    qwk::Header header =
        reply::mainHeader(windowHeader("All Callers", "JOHN DOE", "Hi"), conference3(), 2);
    std::string blocks = reply::textBlocks(std::string(100, 'a'));
};

TEST_F(ReplyFile, FirstReplyOfAPacket) {
    // Records count from 1 and the packet's own block takes the first, so the first entry starts
    // at 2. With three records in it, the next starts at 5 and the file ends after record 7.
    EXPECT_EQ(append(header, blocks), 2);
    std::string f = contents();
    ASSERT_EQ(f.size(), 4 * qwk::BlockSize);
    EXPECT_EQ(f.substr(0, 128), "TALLBBS" + blanks(121)) << "record 1";
    EXPECT_EQ(f.substr(128, 128), bytesOf(header)) << "record 2";
    EXPECT_EQ(f.substr(256), blocks) << "records 3 and 4";
    // The next one follows.
    EXPECT_EQ(append(header, blocks), 5);
    EXPECT_EQ(contents().size(), 7 * qwk::BlockSize);
}

TEST_F(ReplyFile, PartialLastRecordIsOverwritten) {
    std::string earlier = qwk::replyHeaderBlock("TALLBBS") + std::string(128, 'e');
    dir.write("tallbbs.msg", earlier + "half a record");
    EXPECT_EQ(append(header, blocks), 3);
    std::string f = files::readAll(dir / "tallbbs.msg");
    EXPECT_EQ(f, earlier + bytesOf(header) + blocks);
    // A file shorter than one record gets its reply header block first.
    dir.write("tallbbs.msg", "short");
    EXPECT_EQ(append(header, blocks), 2);
    EXPECT_EQ(files::readAll(dir / "tallbbs.msg"),
              qwk::replyHeaderBlock("TALLBBS") + bytesOf(header) + blocks);
}

// Fails the write of one record with a full disk.
class FailingFile : public reply::RecordFile {
public:
    // failAt counts calls of writeRecord from 1; it is not a record number in the file.
    FailingFile(const std::string& path, std::int64_t failAt) : disk_(path), failAt_(failAt) {}
    std::int64_t size() override { return disk_.size(); }
    std::string readAt(std::int64_t offset, std::size_t count) override {
        return disk_.readAt(offset, count);
    }
    void writeRecord(std::int64_t record, std::string_view bytes) override {
        // Throws before passing the record on, so nothing of it reaches the disk. The comparison
        // is for equality, so just one write fails and later ones go through.
        if (++writes_ == failAt_) {
            throw IoError(errors::DiskFull);
        }
        disk_.writeRecord(record, bytes);
    }
    // Passed straight on and not counted, because undoing a failed entry has to work for the tests
    // to see the old contents again.
    void cutBack(std::int64_t length, std::string_view tail) override {
        disk_.cutBack(length, tail);
    }

private:
    reply::DiskRecordFile disk_;
    std::int64_t failAt_;
    std::int64_t writes_ = 0;
};

TEST_F(ReplyFile, FailureAtTheSecondBlockLeavesTheFileAsItWas) {
    struct Case {
        const char* what;
        // Added after the first, complete entry; empty leaves the file ending on a record border.
        std::string before;
        int failAt; // which write of the entry fails
    } cases[] = {
        {"after one reply, at its second text block", "", 3},
        {"after one reply, at its header", "", 1},
        {"with a partial record, at the second text block", "partial", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty file and one good entry, so the packet's block already
        // exists and the failing append writes just its own three records: header, first text
        // block, second text block.
        files::writeAll(path(), "");
        append(header, blocks);
        if (!c.before.empty()) {
            // Leaves 4 * 128 + 7 = 519 bytes. The failing entry overwrites the last 7 before it
            // breaks off, so shortening the file is not enough and the old tail has to be put
            // back.
            files::File f(path(), files::Mode::Append);
            f.write(c.before);
        }
        const std::string before = contents();
        {
            // The inner scope closes the file before its contents are compared.
            FailingFile failing(path(), c.failAt);
            // Caught by hand instead of with EXPECT_THROW so that the error code can be checked:
            // the disk error must come through the undoing unchanged.
            try {
                reply::appendEntry(failing, "TALLBBS", header, blocks);
                ADD_FAILURE() << "no failure";
            } catch (const IoError& e) {
                EXPECT_EQ(e.code(), errors::DiskFull);
            }
        }
        EXPECT_EQ(contents().size(), before.size());
        EXPECT_EQ(contents(), before);
    }
}

// A record changed with an entry (the deleted mark of the reply an edited one
// replaces) goes into the file with the entry or, when the entry fails, not at all.
TEST_F(ReplyFile, ARecordChangedWithAnEntryGoesInWithItOrNotAtAll) {
    std::string mark(128, 'M');
    struct Case {
        const char* what;
        int failAt; // which write fails: 1 the change, 2 the entry's header, 3 a block; 0 none
    } cases[] = {{"at the change", 1}, {"at the header", 2}, {"at a text block", 3}, {"none", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        files::writeAll(path(), "");
        append(header, blocks);
        const std::string before = contents();
        {
            FailingFile failing(path(), c.failAt);
            try {
                reply::appendEntry(failing, "TALLBBS", header, blocks, {{2, mark}});
                EXPECT_EQ(c.failAt, 0) << "no failure";
            } catch (const IoError& e) {
                EXPECT_EQ(e.code(), errors::DiskFull);
            }
        }
        if (c.failAt == 0) {
            EXPECT_EQ(contents(),
                      before.substr(0, 128) + mark + before.substr(256) + bytesOf(header) + blocks);
        } else {
            EXPECT_EQ(contents(), before);
        }
    }
    // A record that is not in the file is no change to make.
    const std::string before = contents();
    reply::DiskRecordFile file(path());
    EXPECT_THROW(reply::appendEntry(file, "TALLBBS", header, blocks, {{9, mark}}), IoError);
    file.close();
    EXPECT_EQ(contents(), before);
}

TEST_F(ReplyFile, FailureOfTheFirstReplyLeavesNothing) {
    {
        FailingFile failing(path(), 2);
        EXPECT_THROW(reply::appendEntry(failing, "TALLBBS", header, blocks), IoError);
    }
    EXPECT_FALSE(files::exists(path())) << "a reply file is made only with its first entry";
}

TEST_F(ReplyFile, RecordNumbersEndAt32767) {
    // A file one entry short of full takes that entry; the next one overflows.
    const std::int64_t records = reply::MaxRecords - 3;
    // One packet block and records - 1 blank ones. Their content does not matter, since the place
    // of a new entry follows from the file's length.
    files::writeAll(path(), qwk::replyHeaderBlock("TALLBBS") +
                                std::string((records - 1) * qwk::BlockSize, ' '));
    EXPECT_EQ(append(header, blocks), records + 1);
    try {
        append(header, blocks);
        ADD_FAILURE() << "no overflow";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), reply::OverflowCode);
    }
    // The size is that of the full file, so the refused entry has added nothing.
    EXPECT_EQ(contents().size(), static_cast<std::size_t>(reply::MaxRecords) * qwk::BlockSize);
}

} // namespace
