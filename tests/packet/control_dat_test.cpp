/*
 * Checks the reading of CONTROL.DAT: nine fixed lines, then comma or line separated fields for the
 * message total, the conference count, number and name pairs and the welcome file. Most tests give
 * the parser lines directly, while readControlDat is used where line endings or a missing file
 * matter. A fault does not discard the result: it is stored beside what was read before it, with
 * its line, the item expected and the text found. ControlDatError then turns such a fault into an
 * IoError with a code and a message.
 */
#include "packet/control_dat.h"

#include "fakes.h"

#include <gtest/gtest.h>

namespace {

using packet::ControlDat;
using packet::ControlFault;
using Kind = ControlFault::Kind;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Nine lines, then the fields; line 5 and the user given.
std::string head(const std::string& line5 = "1234,MYBOARD", const std::string& user = "A USER") {
    return "The Board\nSomewhere\n555-1234\nThe Sysop\n" + line5 + "\n01-02-2025,12:34:56\n" +
           user + "\nMENU\n0\n";
}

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

void expectListed(const ControlDat& c, const std::vector<Listed>& want) {
    auto got = listed(c);
    // A fatal assertion leaves just this helper, not the test that called it. It is needed here so
    // that the loop does not index past the end of a shorter result.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].number, want[i].number) << i;
        EXPECT_EQ(got[i].name, want[i].name) << i;
    }
}

TEST(ControlDat, LinesAndFields) {
    // The count in the file is the last place counted from 0, so "2" announces three conferences.
    // The extra NEWS line after the welcome file is not a fault.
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
    // Only the first comma divides the line, so "1,MY,BOARD" gives "MY,BOARD". Without a comma the
    // whole line is the id. Blanks around the id are removed, while the registration field keeps
    // the line as it was.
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
        ControlDat parsed = packet::parseControlDat(linesOf(head(c.line5) + "0\n-1\nHELLO\n"));
        EXPECT_EQ(parsed.bbsId(), c.bbsId) << c.line5;
        EXPECT_EQ(parsed.registration, c.line5);
    }
}

TEST(ControlDat, ConferenceNamesAreCutOrFilledTo13) {
    // Names are filled with blanks to at least 13 characters and cut at 255, as the case with 300
    // letters shows. Quotes are removed and let a comma stay inside a name.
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
        // A comma ends the name; what follows is the next conference's number...
        {"1\nHam, 7\nRadio\n", {{1, "Ham          "}, {7, "Radio        "}}, "HELLO"},
        // ... and number and name may share a line.
        {"1,General\n2,Other\n", {{1, "General      "}, {2, "Other        "}}, "HELLO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        // Turns the number of conferences wanted into the last place counted from 0, the form the
        // file uses.
        int count = static_cast<int>(c.want.size()) - 1;
        ControlDat parsed = packet::parseControlDat(
            linesOf(head() + "0\n" + std::to_string(count) + "\n" + c.fields + "HELLO\n"));
        EXPECT_FALSE(parsed.fault);
        expectListed(parsed, c.want);
        EXPECT_EQ(parsed.welcomeFile, c.welcome);
    }
}

TEST(ControlDat, LineEndingsAndBlankLinesBeforeNumbers) {
    for (const char* ending : {"\r\n", "\n", "\r"}) {
        // The two empty lines before "5" are skipped because a number is due there. Where a name
        // is due, an empty line is a name of blanks, as in the name table above.
        std::string text = "B\nL\nP\nS\n1,ID\nD\nU\nM\n0\n0\n0\n\n\n5\nFive\nWELCOME.ANSI.LONG\n";
        std::string converted;
        for (char ch : text) {
            converted += ch == '\n' ? std::string(ending) : std::string(1, ch);
        }
        SCOPED_TRACE(testing::PrintToString(std::string(ending)));
        testing_support::ScratchDir dir;
        dir.write("CONTROL.DAT", converted);
        // Reads from disk because the parser receives lines already divided; all three line
        // endings have to be recognised before that.
        ControlDat c = packet::readControlDat(dir / "CONTROL.DAT");
        EXPECT_FALSE(c.fault);
        expectListed(c, {{5, "Five         "}});
        EXPECT_EQ(c.welcomeFile, "WELCOME.ANSI.LONG"); // whole: names are not 8.3 here
    }
}

TEST(ControlDat, NoConferencesAtAll) {
    // With the count given as the last place from 0, -1 is the valid way to say that the list is
    // empty.
    ControlDat c = packet::parseControlDat(linesOf(head() + "0\n-1\nHELLO\n"));
    EXPECT_FALSE(c.fault);
    EXPECT_EQ(c.conferenceCount, 0);
    EXPECT_TRUE(c.conferences.empty());
    EXPECT_EQ(c.welcomeFile, "HELLO");
}

TEST(ControlDat, FaultsKeepWhatWasReadBeforeThem) {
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
        // A generator that leaves out the conference numbers.
        {"no numbers",
         head() + "1\n1\nMain Board\nGeneral Discussion\n\nQWKGEN\n",
         Kind::NotANumber,
         12,
         "the number of conference 1",
         "Main Board",
         {}},
        {"bad count",
         head() + "0\nmany\n1\nOne\nHELLO\n",
         Kind::NotANumber,
         11,
         "the number of conferences",
         "many",
         {}},
        {"name with a comma",
         head() + "0\n1\n1\nGames, Fun\n2\nTwo\nHELLO\n",
         Kind::NotANumber,
         13,
         "the number of conference 2",
         "Fun",
         {{1, "Games        "}}},
        {"beyond 16 bits",
         head() + "0\n1\n1\nOne\n65536\nBig\nHELLO\n",
         Kind::OutOfRange,
         14,
         "the number of conference 2",
         "65536",
         {{1, "One          "}}},
        {"negative",
         head() + "0\n0\n-3\nMinus\nHELLO\n",
         Kind::OutOfRange,
         12,
         "the number of conference 1",
         "-3",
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
        // This has to be fatal, because the fault is read right after it and may not be there.
        ASSERT_TRUE(parsed.fault);
        EXPECT_EQ(parsed.fault->kind, c.kind);
        EXPECT_EQ(parsed.fault->line, c.line);
        EXPECT_EQ(parsed.fault->expected, c.expected);
        EXPECT_EQ(parsed.fault->field, c.field);
        expectListed(parsed, c.listed);
    }
}

TEST(ControlDat, FaultsBecomeFailuresWithCodes) {
    struct Case {
        // The braces fill a fault in the order kind, line, field found, item expected; the table
        // of faults above lists the expected item before the field.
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
        // Reading through the base type shows what a handler that only knows IoError receives: 62
        // for a file that ends early, 13 for text that is no number and 6 for a value out of
        // range.
        const IoError& failure = e;
        EXPECT_EQ(failure.code(), c.code);
        EXPECT_STREQ(failure.what(), c.what);
        EXPECT_EQ(e.fault().line, c.fault.line);
    }
}

TEST(ControlDat, AFileThatCannotBeReadFails) {
    testing_support::ScratchDir dir;
    // A missing file throws instead of returning a result with a fault, since there are no lines
    // to parse and nothing to keep.
    try {
        packet::readControlDat(dir / "CONTROL.DAT");
        ADD_FAILURE();
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), 53);
    }
}

} // namespace
