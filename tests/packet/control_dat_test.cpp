/*
 * Checks how a packet's CONTROL.DAT is read: the header lines, the conference list, the board id,
 * and what is kept when the text is damaged. Tests of the parsing itself usually put a list behind
 * head(), split the text with linesOf() and pass the lines to parseControlDat; expectListed() then
 * compares the conferences in order. Tests that depend on line endings, neighbouring files or the
 * file itself write a scratch directory and go through readControlDat or readBbsId. Damaged text
 * is reported inside the result, as a fault that stops the reading or as skipped entries that
 * don't, while a file that can't be read raises IoError.
 */
#include "packet/control_dat.h"

#include "fakes.h"
#include "packet_files.h"

#include <gtest/gtest.h>

namespace {

using packet::ControlDat;
using packet::ControlFault;
using Kind = ControlFault::Kind;

// Splits at '\n' alone and leaves any '\r' in place. Blank lines are kept, because the parser
// counts lines, but a final newline adds no extra one: "a\n\nb\n" gives "a", "" and "b", and an
// empty text gives no lines at all.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        // After an unterminated last line this puts start one past the size, which is why the loop
        // tests with < and not with !=.
        start = end + 1;
    }
    return lines;
}

// Nine lines, then the fields; line 5 and the user given.
std::string head(const std::string& line5 = "1234,MYBOARD", const std::string& user = "A USER") {
    return "The Board\nSomewhere\n555-1234\nThe Sysop\n" + line5 + "\n01-02-2025,12:34:56\n" +
           user + "\nMENU\n0\n";
}

// Number and name of one conference, a plain aggregate so that the tables can write an expected
// list as nested braces. It has no comparison of its own, so expectListed() compares the two
// fields separately.
struct Listed {
    int number;
    std::string name;
};

std::vector<Listed> listed(const ControlDat& c) {
    std::vector<Listed> out;
    for (const auto& conf : c.conferences) {
        out.push_back({conf.number, conf.name});
    }
    return out;
}

// Order matters: entry i of the parsed list must match entry i of want. The size check comes first
// because it leaves this helper before the loop could index past the end of a shorter list. It
// leaves only the helper, so the calling test still runs its remaining checks.
void expectListed(const ControlDat& c, const std::vector<Listed>& want) {
    auto got = listed(c);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].number, want[i].number) << i;
        EXPECT_EQ(got[i].name, want[i].name) << i;
    }
}

TEST(ControlDat, LinesAndFields) {
    // The count line holds the last place counting from 0, not the number of conferences: "2"
    // announces three, which is why conferenceCount is 3. The names come back filled with blanks
    // to 13 characters, so "Email" gains eight.
    ControlDat c = packet::parseControlDat(
        linesOf(head() + "17\n2\n0\nEmail\n1001\nGeneral Chat\n10004\nFiles\nHELLO\nNEWS\n"));
    EXPECT_FALSE(c.fault);
    EXPECT_EQ(c.boardName, "The Board");
    EXPECT_EQ(c.sysopName, "The Sysop");
    EXPECT_EQ(c.userName, "A USER");
    EXPECT_EQ(c.totalMessages, "17");
    EXPECT_EQ(c.conferenceCount, 3);
    expectListed(c, {{0, "Email        "}, {1001, "General Chat "}, {10004, "Files        "}});
    EXPECT_EQ(c.welcomeFile, "HELLO");
    EXPECT_EQ(c.bbsId(), "MYBOARD");
}

TEST(ControlDat, TheBoardIdComesAfterTheFirstCommaOfLine5) {
    // Only the first comma separates, so "1,MY,BOARD" gives "MY,BOARD". Without a comma the whole
    // line is the id, and blanks around the id are dropped.
    struct Case {
        const char* line5;
        const char* bbsId;
    } cases[] = {
        {"1234,MYBOARD", "MYBOARD"},
        {"MYBOARD", "MYBOARD"},
        {"0 ,Benden", "Benden"},
        {"0000,VERT", "VERT"},
        {"1,MY,BOARD", "MY,BOARD"},
        {"99, SPACED ", "SPACED"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // An empty line5 still leaves a blank fifth line in the text, so the lines after it keep
        // their places. The count of -1 means no conferences, and HELLO follows at once as the
        // welcome file line.
        ControlDat parsed = packet::parseControlDat(linesOf(head(c.line5) + "0\n-1\nHELLO\n"));
        EXPECT_EQ(parsed.bbsId(), c.bbsId) << c.line5;
        EXPECT_EQ(parsed.registration, c.line5);
    }
}

TEST(ControlDat, ConferenceNamesAreCutOrFilledTo13) {
    // Thirteen is the least width and 255 the greatest: "SHORT" gains eight blanks, a
    // 300-character name loses 45, and anything between stays whole. Outer blanks and enclosing
    // quotes go before the filling, so a quoted 12-character name gains one blank. The two
    // DOVE-Net Sync names share their first 13 characters and could not be told apart if they were
    // cut there.
    struct Case {
        std::string fields; // after the count
        std::vector<Listed> want;
        std::string welcome;
    } cases[] = {
        // Names are kept as long as the board gives them (QWKE allows 255).
        {"1\nA NAME LONGER THAN THIRTEEN\n", {{1, "A NAME LONGER THAN THIRTEEN"}}, "HELLO"},
        {"1\nDOVE-Net Sync Programming\n2\nDOVE-Net Sync Operators\n",
         {{1, "DOVE-Net Sync Programming"}, {2, "DOVE-Net Sync Operators"}},
         "HELLO"},
        {"1\n" + std::string(300, 'n') + "\n", {{1, std::string(255, 'n')}}, "HELLO"},
        {"1\nSHORT\n", {{1, "SHORT        "}}, "HELLO"},
        {"1\n\n", {{1, "             "}}, "HELLO"},
        {"1\n   Blanks around   \n", {{1, "Blanks around"}}, "HELLO"},
        {"1\n\"Quoted, kept\"\n", {{1, "Quoted, kept "}}, "HELLO"},
        // A comma is part of the name: each name is a line of its own.
        {"1\nHam, 7\n7\nRadio\n", {{1, "Ham, 7       "}, {7, "Radio        "}}, "HELLO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        // The file states the last place, one less than the number of names: two expected names
        // are written as "1".
        int count = static_cast<int>(c.want.size()) - 1;
        ControlDat parsed = packet::parseControlDat(
            linesOf(head() + "0\n" + std::to_string(count) + "\n" + c.fields + "HELLO\n"));
        EXPECT_FALSE(parsed.fault);
        expectListed(parsed, c.want);
        EXPECT_EQ(parsed.welcomeFile, c.welcome);
    }
}

// Goes through a real file because readControlDat has to find the line ends itself, while
// linesOf() knows only '\n'. The two blank lines after the count must be passed over to reach the
// number 5, under each of the three endings.
TEST(ControlDat, LineEndingsAndBlankLinesBeforeNumbers) {
    for (const char* ending : {"\r\n", "\n", "\r"}) {
        std::string text = "B\nL\nP\nS\n1,ID\nD\nU\nM\n0\n0\n0\n\n\n5\nFive\nWELCOME.ANSI.LONG\n";
        std::string converted;
        for (char ch : text) {
            // Each '\n' of the text becomes the ending under test, so the blank lines turn into
            // two endings in a row, such as "\r\r", which must not be taken for one.
            converted += ch == '\n' ? std::string(ending) : std::string(1, ch);
        }
        // PrintToString shows the ending as an escape such as "\r\n", so a failure message names
        // it instead of printing a bare control character.
        SCOPED_TRACE(testing::PrintToString(std::string(ending)));
        testing_support::ScratchDir dir;
        dir.write("CONTROL.DAT", converted);
        ControlDat c = packet::readControlDat(dir / "CONTROL.DAT");
        EXPECT_FALSE(c.fault);
        expectListed(c, {{5, "Five         "}});
        EXPECT_EQ(c.welcomeFile, "WELCOME.ANSI.LONG"); // whole: names are not 8.3 here
    }
}

TEST(ControlDat, NoConferencesAtAll) {
    // A count of -1 is the last place of an empty list, the lowest count accepted; the fault table
    // below has -2 refused as out of range.
    ControlDat c = packet::parseControlDat(linesOf(head() + "0\n-1\nHELLO\n"));
    EXPECT_FALSE(c.fault);
    EXPECT_EQ(c.conferenceCount, 0);
    EXPECT_TRUE(c.conferences.empty());
    EXPECT_EQ(c.welcomeFile, "HELLO");
}

TEST(ControlDat, FaultsKeepWhatWasReadBeforeThem) {
    // For a text that ends early, line is the first line that isn't there: head() with "0", "2",
    // "1", "One" and "2" makes 14 lines, so the fault is at 15. "Conference 2" in expected is the
    // place in the list counted from 1, not the conference's own number. A conference whose name
    // is missing isn't listed, and a refused count leaves the list empty. The count 65535 is
    // accepted, since it announces 65536 places, one for each number from 0 to 65535, so there the
    // fault is the short list.
    struct Case {
        const char* what;
        std::string text;
        Kind kind;
        int line;
        std::string expected;
        std::string field;
        std::vector<Listed> listed;
    } cases[] = {
        {"cut in line 5", "Board\nCity\nPhone\nSysop\n", Kind::EndsEarly, 5, "line 5", "", {}},
        {"empty", "", Kind::EndsEarly, 1, "line 1", "", {}},
        {"no count", head(), Kind::EndsEarly, 10, "the total number of messages", "", {}},
        {"cut in the list",
         head() + "0\n2\n1\nOne\n2\n",
         Kind::EndsEarly,
         15,
         "the name of conference 2",
         "",
         {{1, "One          "}}},
        {"no welcome line",
         head() + "0\n0\n1\nOne\n",
         Kind::EndsEarly,
         14,
         "the welcome file line",
         "",
         {{1, "One          "}}},
        {"bad count",
         head() + "0\nmany\n1\nOne\nHELLO\n",
         Kind::NotANumber,
         11,
         "the number of conferences",
         "many",
         {}},
        {"huge count",
         head() + "0\n99999999999999999999\n",
         Kind::OutOfRange,
         11,
         "the number of conferences",
         "99999999999999999999",
         {}},
        {"count larger than the list",
         head() + "0\n4\n1\nOne\n",
         Kind::EndsEarly,
         14,
         "the number of conference 2",
         "",
         {{1, "One          "}}},
        // Counts that fit a 64-bit number but no packet: the largest would overflow
        // when the count is taken from the last place.
        {"largest 64-bit count",
         head() + "0\n9223372036854775807\n1\nOne\n",
         Kind::OutOfRange,
         11,
         "the number of conferences",
         "9223372036854775807",
         {}},
        {"smallest 64-bit count",
         head() + "0\n-9223372036854775808\n1\nOne\n",
         Kind::OutOfRange,
         11,
         "the number of conferences",
         "-9223372036854775808",
         {}},
        {"more places than conference numbers",
         head() + "0\n65536\n1\nOne\n",
         Kind::OutOfRange,
         11,
         "the number of conferences",
         "65536",
         {}},
        {"below none",
         head() + "0\n-2\nHELLO\n",
         Kind::OutOfRange,
         11,
         "the number of conferences",
         "-2",
         {}},
        {"every conference number, list cut short",
         head() + "0\n65535\n1\nOne\n",
         Kind::EndsEarly,
         14,
         "the number of conference 2",
         "",
         {{1, "One          "}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ControlDat parsed = packet::parseControlDat(linesOf(c.text));
        // These faults stop the reading, so nothing counts as skipped and firstFault() must give
        // the same line as fault. The two ASSERT checks guard the dereferences that follow; when
        // one fails, the whole test ends and later cases don't run.
        EXPECT_TRUE(parsed.skipped.empty());
        ASSERT_TRUE(parsed.fault);
        ASSERT_TRUE(parsed.firstFault());
        EXPECT_EQ(parsed.firstFault()->line, c.line);
        EXPECT_EQ(parsed.fault->kind, c.kind);
        EXPECT_EQ(parsed.fault->line, c.line);
        EXPECT_EQ(parsed.fault->expected, c.expected);
        EXPECT_EQ(parsed.fault->field, c.field);
        expectListed(parsed, c.listed);
    }
}

// A Synchronet 3.17b packet's CONTROL.DAT as the board writes it (LF line ends,
// conferences numbered group * 1000 + n), one of its names holding commas.
std::string synchronetControl() {
    return "Vertrauen\nRiverside, CA\n714-529-9721\nDigital Man\n0000,VERT\n"
           "01-02-2027,00:31:11\nA USER\n\n0\n0\n6\n"
           "1001\nLocal General\n1002\nLocal Games\n1003\nLocal Computers\n"
           "1004\nLocal Midia (Radio, TV, etc)\n1005\nLocal Politics\n2001\nDOVE-Net General\n"
           "10004\nFidoNet Net 4\nHELLO\nBBSNEWS\nGOODBYE\n";
}

TEST(ControlDat, ANameWithCommasKeepsTheRestOfTheList) {
    // The name with commas is the fourth of seven. The three conferences after it and the welcome
    // file line show that the number and name lines stayed in step.
    ControlDat c = packet::parseControlDat(linesOf(synchronetControl()));
    EXPECT_FALSE(c.firstFault());
    EXPECT_FALSE(c.namesOnly);
    EXPECT_EQ(c.conferenceCount, 7);
    expectListed(c, {{1001, "Local General"},
                     {1002, "Local Games  "},
                     {1003, "Local Computers"},
                     {1004, "Local Midia (Radio, TV, etc)"},
                     {1005, "Local Politics"},
                     {2001, "DOVE-Net General"},
                     {10004, "FidoNet Net 4"}});
    EXPECT_EQ(c.welcomeFile, "HELLO");
    EXPECT_EQ(c.bbsId(), "VERT");
}

// A number line that holds no conference number costs that conference alone: its name
// line goes with it and the list reads on in step, to the welcome file line.
TEST(ControlDat, ABadNumberLineCostsItsOwnConferenceOnly) {
    struct Skipped {
        Kind kind;
        int line;
        std::string field;
        std::string expected;
    };
    struct Case {
        const char* what;
        std::string list; // after the count
        std::vector<Listed> listed;
        std::vector<Skipped> skipped;
    } cases[] = {
        {"a word",
         "1\nOne\nTwo\nThe second\n3\nThree\n",
         {{1, "One          "}, {3, "Three        "}},
         {{Kind::NotANumber, 14, "Two", "the number of conference 2"}}},
        {"number and name on one line",
         "1,General\nGeneral\n2\nOther\n3\nThird\n",
         {{2, "Other        "}, {3, "Third        "}},
         {{Kind::NotANumber, 12, "1,General", "the number of conference 1"}}},
        {"beyond 16 bits",
         "1\nOne\n65536\nBig\n3\nThree\n",
         {{1, "One          "}, {3, "Three        "}},
         {{Kind::OutOfRange, 14, "65536", "the number of conference 2"}}},
        {"negative",
         "-3\nMinus\n4\nFour\n5\nFive\n",
         {{4, "Four         "}, {5, "Five         "}},
         {{Kind::OutOfRange, 12, "-3", "the number of conference 1"}}},
        {"two of them",
         "x\nX\n2\nTwo\n1.5\nHalf\n",
         {{2, "Two          "}},
         {{Kind::NotANumber, 12, "x", "the number of conference 1"},
          {Kind::NotANumber, 16, "1.5", "the number of conference 3"}}},
        // Blank lines before a number are passed over; a blank name is a name.
        {"blank lines",
         "\n\n7\n\nbad\nBad\n\n9\nNine\n",
         {{7, "             "}, {9, "Nine         "}},
         {{Kind::NotANumber, 16, "bad", "the number of conference 2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ControlDat parsed =
            packet::parseControlDat(linesOf(head() + "0\n2\n" + c.list + "HELLO\nNEWS\n"));
        EXPECT_FALSE(parsed.fault);
        EXPECT_FALSE(parsed.namesOnly);
        expectListed(parsed, c.listed);
        EXPECT_EQ(parsed.welcomeFile, "HELLO");
        ASSERT_EQ(parsed.skipped.size(), c.skipped.size());
        for (std::size_t i = 0; i < c.skipped.size(); ++i) {
            EXPECT_EQ(parsed.skipped[i].kind, c.skipped[i].kind) << i;
            EXPECT_EQ(parsed.skipped[i].line, c.skipped[i].line) << i;
            EXPECT_EQ(parsed.skipped[i].field, c.skipped[i].field) << i;
            EXPECT_EQ(parsed.skipped[i].expected, c.skipped[i].expected) << i;
        }
        // With fault empty, firstFault() falls back on the first skipped entry, so a caller that
        // asks only for firstFault() still learns of a list that lost a conference.
        ASSERT_TRUE(parsed.firstFault());
        EXPECT_EQ(parsed.firstFault()->line, c.skipped.front().line);
    }
}

// Some generators write the names alone, without a number line between them.
TEST(ControlDat, NamesWithoutNumbersAreListedByPosition) {
    // Read in pairs, these lists would have a word in every number place. The parser then takes
    // each line as a name, numbers the names from 0 and reports no skipped entries. The count
    // still holds the last place, so "1" takes two names and the line after them, if there is one,
    // is the welcome file.
    struct Case {
        const char* what;
        std::string tail; // from the count on
        std::vector<Listed> listed;
        std::string welcome;
        bool endsEarly; // before the welcome file line
    } cases[] = {
        // MULTICNF.QWK's: the file ends with the names, and
        // the list is whole without a welcome file line.
        {"two names",
         "1\nMain Board\nGeneral Discussion\n",
         {{0, "Main Board   "}, {1, "General Discussion"}},
         "",
         false},
        // ANSI_DEMO.QWK's: a welcome file follows.
        {"one name and a welcome file",
         "0\nMain Board\nWELCOME.ANS\n",
         {{0, "Main Board   "}},
         "WELCOME.ANS",
         false},
        {"names with commas and news lines",
         "2\nChat, Talk\nFiles, Misc\nAll, Else\nHELLO\nNEWS\nGOODBYE\n",
         {{0, "Chat, Talk   "}, {1, "Files, Misc  "}, {2, "All, Else    "}},
         "HELLO",
         false},
        // Every number place holds a word: no number line at all.
        {"a number place that is a number's word",
         "1\nOne\nTwo\nHELLO\n",
         {{0, "One          "}, {1, "Two          "}},
         "HELLO",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ControlDat parsed = packet::parseControlDat(linesOf(head() + "0\n" + c.tail));
        EXPECT_TRUE(parsed.namesOnly);
        EXPECT_TRUE(parsed.skipped.empty());
        expectListed(parsed, c.listed);
        EXPECT_EQ(parsed.welcomeFile, c.welcome);
        if (c.endsEarly) {
            ASSERT_TRUE(parsed.fault);
            EXPECT_EQ(parsed.fault->kind, Kind::EndsEarly);
            EXPECT_EQ(parsed.fault->expected, "the welcome file line");
        } else {
            EXPECT_FALSE(parsed.fault);
        }
    }
}

// Read from a packet, names without numbers take the numbers its index files and its
// message headers show, when there are as many as names; else their positions.
TEST(ControlDat, NamesWithoutNumbersAreNumberedAsThePacketShows) {
    // Numbers from index file names and message headers are merged, without repeats and in
    // ascending order: headers 9, 3, 9, 3 give 3 and 9, and 004.NDX with headers 4 and 6 gives 4
    // and 6. They are used only if there are exactly two, one for each name. Three numbers or a
    // single one leave the positions 0 and 1, as there is no telling which name a number belongs
    // to. PERSONAL.NDX adds no number.
    struct Case {
        const char* what;
        std::vector<std::string> indexFiles;
        std::vector<std::uint16_t> messageConferences;
        std::vector<int> numbers; // of the two names
    } cases[] = {
        {"index files", {"000.NDX", "001.NDX", "PERSONAL.NDX"}, {}, {0, 1}},
        {"large index numbers", {"1001.NDX", "2001.NDX"}, {}, {1001, 2001}},
        {"lower-case index names", {"007.ndx", "012.ndx"}, {}, {7, 12}},
        {"message headers", {}, {9, 3, 9, 3}, {3, 9}},
        {"both", {"004.NDX"}, {4, 6}, {4, 6}},
        {"too many numbers", {"001.NDX", "002.NDX"}, {3}, {0, 1}},
        {"too few", {"005.NDX"}, {}, {0, 1}},
        {"nothing to go by", {}, {}, {0, 1}},
        {"not index names", {"ABC.NDX", "99999.NDX", "1.2.NDX"}, {}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::ScratchDir dir;
        dir.write("CONTROL.DAT", head() + "0\n1\nMain Board\nGeneral Discussion\nHELLO\n");
        for (const auto& name : c.indexFiles) {
            // Every index file gets the same five zero bytes, so the numbers expected can't come
            // from its contents, only from its name. The length is given because a string literal
            // would end at its first zero byte.
            dir.write(name, std::string(5, '\0'));
        }
        // Cases without headers get no message data, so those packets hold only CONTROL.DAT and
        // the index files, and reading them must still give no fault.
        if (!c.messageConferences.empty()) {
            std::vector<test_packet::Message> messages;
            for (std::uint16_t conference : c.messageConferences) {
                messages.push_back({.conference = conference});
            }
            test_packet::writeMessages(dir, messages);
        }
        ControlDat parsed = packet::readControlDat(dir / "CONTROL.DAT");
        EXPECT_FALSE(parsed.firstFault());
        ASSERT_EQ(parsed.conferences.size(), 2u);
        EXPECT_EQ(parsed.conferences[0].number, c.numbers[0]);
        EXPECT_EQ(parsed.conferences[1].number, c.numbers[1]);
        EXPECT_EQ(parsed.conferences[1].name, "General Discussion");
    }
    // A list with its numbers keeps them, whatever the packet holds.
    testing_support::ScratchDir dir;
    dir.write("CONTROL.DAT", head() + "0\n0\n5\nFive\nHELLO\n");
    // One index number for one name is a matching count, which would turn 5 into 1 if the list had
    // come without numbers. The number written in CONTROL.DAT must win.
    dir.write("001.NDX", std::string(5, '\0'));
    expectListed(packet::readControlDat(dir / "CONTROL.DAT"), {{5, "Five         "}});
}

TEST(ControlDat, TheBoardIdAloneFromTheFirstFiveLines) {
    struct Case {
        std::string text;
        const char* bbsId;
    } cases[] = {
        {synchronetControl(), "VERT"},
        {"B\nL\nP\nS\n1234, MYBOARD \n", "MYBOARD"},
        {"B\nL\nP\nS\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        testing_support::ScratchDir dir;
        dir.write("CONTROL.DAT", c.text);
        EXPECT_EQ(packet::readBbsId(dir / "CONTROL.DAT"), c.bbsId) << c.text;
    }
}

TEST(ControlDat, FaultsBecomeFailuresWithCodes) {
    // Each kind of fault has its own code and its own wording: an early end puts the line number
    // after what was expected, the other two put it first, and only a field that isn't a number is
    // quoted. The braces fill kind, line, field and expected in that order.
    struct Case {
        ControlFault fault;
        int code;
        const char* what;
    } cases[] = {
        {{Kind::EndsEarly, 14, "", "the welcome file line"},
         62,
         "CONTROL.DAT ends before the welcome file line (line 14) (/w/CONTROL.DAT)"},
        {{Kind::NotANumber, 12, "Main Board", "the number of conference 1"},
         13,
         "CONTROL.DAT line 12: the number of conference 1 should be a whole number, not "
         "\"Main Board\" (/w/CONTROL.DAT)"},
        {{Kind::OutOfRange, 14, "65536", "the number of conference 2"},
         6,
         "CONTROL.DAT line 14: the number of conference 2 is out of range: 65536 "
         "(/w/CONTROL.DAT)"},
    };
    for (const auto& c : cases) {
        packet::ControlDatError e(c.fault, "/w/CONTROL.DAT");
        // Code and text are read through the base type, as a handler that catches IoError would
        // see them; the reference avoids a sliced copy. The fault itself is reachable only through
        // the derived type.
        const IoError& failure = e;
        EXPECT_EQ(failure.code(), c.code);
        EXPECT_STREQ(failure.what(), c.what);
        EXPECT_EQ(e.fault().line, c.fault.line);
    }
}

TEST(ControlDat, AFileThatCannotBeReadFails) {
    testing_support::ScratchDir dir;
    // Unlike damaged text, a file that isn't there gives no result to inspect, so the call has to
    // throw. ADD_FAILURE is reached only if it returns, and an exception of a type other than
    // IoError passes this handler and fails the test as well.
    try {
        packet::readControlDat(dir / "CONTROL.DAT");
        ADD_FAILURE();
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), 53);
    }
}

} // namespace
