// The reader window with real-world mail: long lines wrapped (and Alt+W's lines as they
// stand), header lines and Ctrl-A lines hidden (Alt+K shows them), the long subject of
// HEADERS.DAT and of a QWKE line in the header, UTF-8 texts, and the message's own lines
// for Take Tag and quoting.
#include "message/codec.h"
#include "reader/list_lines.h"
#include "reader/message_text.h"
#include "reader/reader_window.h"
#include "tests/reader/reader_fixture.h"

#include <gmock/gmock.h>

namespace {

using namespace readertest;
using ::testing::ElementsAre;

// 110 characters, blanks between the words: the 75 columns of the box break it once.
const std::string LongLine =
    "This line came through an Internet gateway and is much longer than the reader window "
    "is wide, so it is wrapped.";
const std::string LongSubject = "This is a very long subject!!! And it goes on";

class Display : public ReaderTest {
public:
    MainForm& main() { return static_cast<MainForm&>(reader()); }
    ui::TextBox& box() { return reader().textBox("Message"); }
    // The text rows of the box on the screen (from row 7, columns 2 to 76).
    std::string row(int i) { return cells(7 + i, 2, 75); }
    // The keys of the view, on the lower edge of the header's frame.
    std::string viewKeys() { return cells(5, 0, 80); }
    std::vector<std::string> shownLines() {
        std::vector<std::string> out;
        for (const auto& l : box().lines()) {
            out.push_back(box().text().substr(l.start, l.length));
        }
        return out;
    }
};

TEST_F(Display, LongLinesWrapAndAltWShowsThemAsTheyStand) {
    TestPacket p;
    p.conference(1, "GENERAL");
    Message m;
    m.text = "Short line.\xE3" + LongLine + "\xE3" + "Last.\xE3";
    p.add(m);
    open(p);
    openConference(0);
    openMessage(0);
    script().call([this] {
        // Wrapped at the blank before the word that would pass column 75.
        EXPECT_EQ(shownLines()[0], "Short line.");
        EXPECT_EQ(shownLines()[1], LongLine.substr(0, LongLine.rfind(' ', 75)));
        EXPECT_EQ(shownLines()[2], LongLine.substr(LongLine.rfind(' ', 75) + 1));
        EXPECT_EQ(shownLines()[3], "Last.");
        EXPECT_THAT(row(2), ::testing::StartsWith("reader window is wide, so it is wrapped. "));
        EXPECT_THAT(viewKeys(), ::testing::HasSubstr(" Alt+W Unwrapped view "));
        // The text itself is the message's, unbroken.
        EXPECT_EQ(box().text().substr(0, 12 + LongLine.size()), "Short line.\r" + LongLine);
    });
    script().focus("Main", "Message").key(ui::altKey('w'));
    script().call([this] {
        EXPECT_FALSE(box().wordWrap());
        EXPECT_EQ(box().scrollBars(), ui::TextBox::ScrollBars::Both);
        EXPECT_EQ(shownLines()[1], LongLine);
        EXPECT_EQ(row(1), LongLine.substr(0, 75));
        EXPECT_THAT(viewKeys(), ::testing::HasSubstr(" Alt+W Wrapped view "));
    });
    // For the run: the next message is unwrapped too, until Alt+W again.
    script().key(ui::altKey('w'));
    script().call([this] {
        EXPECT_TRUE(box().wordWrap());
        EXPECT_EQ(box().scrollBars(), ui::TextBox::ScrollBars::Vertical);
    });
    run();
}

// A selection across the break of a wrapped line gives the message's line in one piece,
// to Take Tag and to quoting alike.
TEST_F(Display, ASelectionAcrossAWrappedLineIsTheOriginalLine) {
    std::vector<std::string> tags;
    hooks.takeTag = [&](const std::string& s) { tags.push_back(s); };
    RegisterReaderWindows(tk, state, hooks);
    TestPacket p;
    p.conference(1, "GENERAL");
    Message m;
    m.text = "Short line.\xE3" + LongLine + "\xE3" + "Last.\xE3";
    p.add(m);
    open(p);
    openConference(0);
    openMessage(0);
    script().focus("Main", "Message");
    // From the start of the second shown line to the end of the third: the long line.
    script().key(ui::key::Down).key(ui::key::Down, ui::shift::Shift);
    script().key(ui::key::End, ui::shift::Shift);
    script().call([this] {
        EXPECT_EQ(reader::ReaderOwnText(tk, true), message::fromUtf8(LongLine));
        const std::u32string whole = reader::ReaderOwnText(tk, false);
        EXPECT_EQ(whole.substr(0, 12 + LongLine.size() + 7),
                  message::fromUtf8("Short line.\r" + LongLine + "\rLast.\r"));
    });
    script().key(ui::altKey('t'));
    run();
    EXPECT_THAT(tags, ElementsAre(LongLine));
}

TEST_F(Display, KludgesHiddenAndTheLongSubjectInTheHeader) {
    TestPacket p;
    p.conference(1, "GENERAL");
    Message m;
    m.subject = LongSubject.substr(0, 25);
    m.text = "@MSGID: <77@vert>\xE3Subject: " + LongSubject + "\xE3\xE3" +
             "Dear all,\xE3\x01PID: X 1\xE3" + "the text.\xE3";
    p.add(m);
    Message plain;
    plain.subject = "Plain";
    plain.text = "Plain text.\xE3";
    p.add(plain);
    Message widened;
    widened.subject = std::string("A subject of thirty-two columns!").substr(0, 25);
    widened.text = "Subject: A subject of thirty-two columns!\xE3Text.\xE3";
    p.add(widened);
    open(p);
    openConference(0);
    openMessage(0);
    script().call([this] {
        EXPECT_EQ(text().substr(0, 20), "Dear all,\rthe text.\r");
        EXPECT_EQ(shown("Subject"), LongSubject);
        EXPECT_THAT(cells(4, 0, 80), ::testing::HasSubstr("Subject: " + LongSubject));
        EXPECT_THAT(viewKeys(),
                    ::testing::HasSubstr(" Alt+W Unwrapped view   Alt+K Show hidden lines (4) "));
        // The stored field stays as it was.
        EXPECT_EQ(std::string(qwk::fieldText(state.CurrentHeader.subject)),
                  LongSubject.substr(0, 25));
    });
    script().focus("Main", "Message").key(ui::altKey('k'));
    script().call([this] {
        EXPECT_EQ(text().substr(0, 18), "@MSGID: <77@vert>\r");
        EXPECT_NE(text().find("\x01PID: X 1\r"), std::string::npos);
    });
    script().key(ui::altKey('k'));
    script().call([this] { EXPECT_EQ(text().substr(0, 10), "Dear all,\r"); });
    // The next message has the window's own layout again; a subject that fits the row
    // from the window's own place takes it, the other labels staying where they are.
    script().key(ui::altKey('n'));
    script().call([this] {
        EXPECT_EQ(shown("Subject"), std::string("Plain") + std::string(20, ' '));
        EXPECT_EQ(reader().label("Subject").rect(), (ui::Rect{2, 44, 1, 25}));
        EXPECT_EQ(reader().label("Label3").rect(), (ui::Rect{2, 35, 1, 8}));
        EXPECT_THAT(viewKeys(), ::testing::Not(::testing::HasSubstr("Alt+K")));
    });
    script().key(ui::altKey('n'));
    script().call([this] {
        EXPECT_EQ(shown("Subject"), "A subject of thirty-two columns!");
        EXPECT_EQ(reader().label("Subject").rect(), (ui::Rect{2, 44, 1, 32}));
        EXPECT_EQ(reader().label("Label3").rect(), (ui::Rect{2, 35, 1, 8}));
        EXPECT_EQ(reader().label("TO_WHO").rect(), (ui::Rect{2, 8, 1, 25}));
    });
    run();
}

TEST_F(Display, HeadersDatGivesTheSubjectToTheReaderAndTheList) {
    TestPacket p;
    p.conference(1, "GENERAL");
    Message m;
    m.to = "All";
    m.from = "Felonius";
    m.subject = LongSubject.substr(0, 25);
    m.text = "Did this long subject line come through?\xE3";
    const std::int32_t first = p.add(m);
    Message last;
    last.subject = "Second";
    last.text = "Two.\xE3";
    const std::int32_t second = p.add(last);
    open(p);
    auto hex = [](std::int32_t block) {
        char s[16];
        std::snprintf(s, sizeof s, "%x", (block - 1) * 128);
        return std::string(s);
    };
    work.write("HEADERS.DAT", "[" + hex(first) + "]\r\nSubject: " + LongSubject +
                                  "\r\nTo: All\r\nFrom: Felonius\r\n[" + hex(second) +
                                  "]\r\nSubject: Second of the packet, from HEADERS.DAT\r\n");
    openConference(0);
    script().call([this] {
        // The list line has room for 25 characters of the subject.
        EXPECT_EQ(messages().item(1).substr(49), "Second of the packet, fro");
    });
    openMessage(0);
    script().call([this] {
        EXPECT_EQ(shown("Subject"), LongSubject);
        EXPECT_EQ(text().substr(0, 41), "Did this long subject line come through?\r");
    });
    run();
    EXPECT_THAT(dialogs(), ::testing::IsEmpty());
}

// A long subject in UTF-8 that HEADERS.DAT gives without marking its message: the list
// and the reader show its own characters, a CP437 one beside it stays CP437.
TEST_F(Display, AnUnmarkedUtf8LongSubjectInTheListAndTheReader) {
    const std::string privet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"; // Привет
    const std::string whole = privet + ", " + privet + " and more than the header holds";
    TestPacket p;
    p.conference(1, "GENERAL");
    Message m;
    m.subject = whole.substr(0, 24); // the header cut at a character
    m.text = "Hi.\xE3";
    const std::int32_t first = p.add(m);
    Message cp437;
    cp437.subject = "Caf\x82";
    cp437.text = "Two.\xE3";
    const std::int32_t second = p.add(cp437);
    open(p);
    auto section = [](std::int32_t block, const std::string& subject) {
        char name[16];
        std::snprintf(name, sizeof name, "[%x]\r\n", (block - 1) * 128);
        return name + ("Subject: " + subject + "\r\n");
    };
    work.write("HEADERS.DAT", section(first, whole) + section(second, "Caf\x82 au lait"));
    openConference(0);
    script().call([&] {
        EXPECT_EQ(messages().itemUtf8(0).substr(49, 31), whole.substr(0, 31))
            << messages().itemUtf8(0);
        EXPECT_EQ(messages().itemUtf8(1).substr(49, 13), "Caf\u00E9 au lait");
    });
    openMessage(0);
    script().call([&] { EXPECT_EQ(reader().label("Subject").captionUtf8(), whole); });
    run();
}

// A long subject takes the room of a wider list, also when the terminal grows after the
// list was filled, and goes back to 74 columns when it shrinks; a read mark stays.
TEST_F(Display, ALongSubjectFillsTheWidthOfAWiderList) {
    TestPacket p;
    p.conference(1, "GENERAL");
    Message m;
    m.subject = "First";
    m.text = "One.\xE3";
    const std::int32_t first = p.add(m);
    Message last;
    last.subject = "Second";
    last.text = "Two.\xE3";
    const std::int32_t second = p.add(last);
    open(p);
    std::string subject;
    for (int i = 0; subject.size() < 160; ++i) {
        subject += "part" + std::to_string(i) + " ";
    }
    subject.pop_back();
    char sections[64];
    std::snprintf(sections, sizeof sections,
                  "[%x]\r\nSubject: F\r\n[%x]\r\nSubject: ", (first - 1) * 128, (second - 1) * 128);
    work.write("HEADERS.DAT", sections + subject + "\r\n");
    openConference(0);
    script().call([&] {
        EXPECT_EQ(messages().item(1).substr(49), subject.substr(0, 25));
        // 52 more columns: the list is 127 wide, its lines 126, and the subject ends two
        // blanks before the message's number in the last columns.
        tk.setScreenSize(43, 132);
        EXPECT_EQ(messages().item(1).substr(49), subject.substr(0, 73) + "  #1");
    });
    openMessage(1);
    script().call([&] {
        reader().hide();
        EXPECT_EQ(messages().item(1).front(), '*');
        tk.setScreenSize(60, 200);
        EXPECT_EQ(messages().item(1).front(), '*');
        EXPECT_NE(messages().item(1).find(subject.substr(0, 140)), std::string::npos);
        tk.setScreenSize(25, 80);
        EXPECT_EQ(messages().item(1).front(), '*');
        EXPECT_LE(messages().item(1).size(), 74u);
        EXPECT_NE(messages().item(1).find(subject.substr(0, 20)), std::string::npos);
    });
    run();
}

// A conference whose messages have numbers of one to four digits, a subject of 25
// characters, a long one from HEADERS.DAT and a UTF-8 one, and as many more messages
// (numbered 1) as a case asks for.
class ListLayout : public Display {
public:
    static inline const std::string Long = [] {
        std::string s;
        for (int i = 0; s.size() < 160; ++i) {
            s += "word" + std::to_string(i) + " ";
        }
        return s.substr(0, 160);
    }();
    struct Line {
        std::string subject; // in the header (UTF-8 for the last)
        std::string number;
    };
    static inline const std::vector<Line> Lines = {
        {"Short", "7"},
        {"A subject of 25 letters!!", "8341"},
        {"Eighteen letters!!", "12"},
        {Long.substr(0, 25), "99"},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "5"}, // Привет
    };
    void openWith(int more) {
        TestPacket p;
        p.conference(1, "GENERAL");
        std::vector<std::int32_t> blocks;
        for (const auto& l : Lines) {
            Message m;
            m.subject = l.subject;
            m.number = l.number;
            blocks.push_back(p.add(m));
        }
        p.addMany(1, more);
        open(p);
        char sections[96];
        std::snprintf(sections, sizeof sections,
                      "[%x]\r\nUtf8: true\r\n[%x]\r\nSubject: ", (blocks[4] - 1) * 128,
                      (blocks[3] - 1) * 128);
        work.write("HEADERS.DAT", sections + Long + "\r\n");
    }
    // The lines of the list, in UTF-8.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (int i = 0; i < messages().count(); ++i) {
            out.push_back(messages().itemUtf8(i));
        }
        return out;
    }
};

// The message's own number stands right-aligned in the list's last columns, in a column
// as wide as the conference's widest number ("#8341"), with a scroll bar and without
// one; a wider list cuts the Subject two blanks before that column, and at 80 by 25 the
// Subject field's 25 characters come first, the number showing where they leave room.
// A resize lays the lines out as a fresh load at that size does.
TEST_F(ListLayout, TheMessagesNumberEndsTheLineInAColumnOfItsOwn) {
    struct Size {
        int rows, cols;
        std::size_t width; // of a line
    } sizes[] = {{25, 80, 74}, {43, 132, 126}, {60, 200, 194}};
    struct Case {
        std::size_t size; // in sizes
        std::size_t line;
        std::size_t subjectShown; // characters of the subject
        bool numberShown;
    } cases[] = {
        {0, 0, 5, true},  {0, 1, 25, false}, {0, 2, 18, true}, {0, 3, 25, false}, {0, 4, 6, true},
        {1, 0, 5, true},  {1, 1, 25, true},  {1, 2, 18, true}, {1, 3, 70, true},  {1, 4, 6, true},
        {2, 1, 25, true}, {2, 3, 138, true}, {2, 4, 6, true},
    };
    for (int more : {0, 60}) {
        SCOPED_TRACE(more == 0 ? "without a scroll bar" : "with a scroll bar");
        std::vector<std::vector<std::string>> resized;
        openWith(more);
        openConference(0);
        script().call([&] {
            for (const auto& size : sizes) {
                tk.setScreenSize(size.rows, size.cols);
                resized.push_back(lines());
                // A fresh load at this size.
                auto r = context();
                LoadConferenceIndex(r, "001.NDX");
                EXPECT_EQ(lines(), resized.back()) << size.cols << "x" << size.rows;
            }
            tk.setScreenSize(25, 80);
        });
        run();
        ASSERT_EQ(resized.size(), std::size(sizes));
        for (const auto& c : cases) {
            const Size& size = sizes[c.size];
            SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows) + ", line " +
                         std::to_string(c.line));
            const std::string subject = c.line == 3 ? Long : Lines[c.line].subject;
            const std::string shown =
                message::toUtf8(message::fromUtf8(subject).substr(0, c.subjectShown));
            std::string tail = shown;
            if (c.numberShown) {
                const std::string number = "#" + Lines[c.line].number;
                tail += std::string(size.width - 49 - c.subjectShown - number.size(), ' ') + number;
            }
            const std::string& line = resized[c.size].at(c.line);
            ASSERT_GE(line.size(), 49u);
            EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
            EXPECT_EQ(message::fromUtf8(line).size(), 49 + message::fromUtf8(tail).size());
        }
    }
}

// Reading a message sets the read mark of its line and changes nothing else, in any
// encoding, and the mark stays through a resize.
TEST_F(ListLayout, TheReadMarkChangesTheMarkOnly) {
    openWith(0);
    openConference(0);
    std::vector<std::string> before;
    script().call([&] { before = lines(); });
    for (int i = 0; i < static_cast<int>(Lines.size()); ++i) {
        openMessage(i);
        script().call([&, i] {
            SCOPED_TRACE(i);
            reader().hide();
            form("Msglist").show();
            EXPECT_EQ(messages().itemUtf8(i), "* " + before[i].substr(2));
        });
    }
    script().call([&] {
        EXPECT_THAT(messages().itemUtf8(4), ::testing::HasSubstr("Привет"));
        tk.setScreenSize(43, 132);
        tk.setScreenSize(25, 80);
        for (int i = 0; i < static_cast<int>(Lines.size()); ++i) {
            EXPECT_EQ(messages().itemUtf8(i), "* " + before[i].substr(2)) << i;
        }
    });
    run();
}

TEST_F(Display, AUtf8MessageShowsItsOwnCharacters) {
    TestPacket p;
    p.conference(1, "GENERAL");
    Message m;
    m.from = "Jos\xC3\xA9";
    m.subject = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
    m.text = "Hola, se\xC3\xB1or.\n\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, "
             "\xD0\xBC\xD0\xB8\xD1\x80!\n";
    const std::int32_t block = p.add(m);
    Message wide;
    wide.from = "\u65E5\u672C\u8A9E"; // 日本語, six cells
    wide.subject = "x";
    wide.text = "y\n";
    const std::int32_t wideBlock = p.add(wide);
    open(p);
    char section[64];
    std::snprintf(section, sizeof section, "[%x]\nUtf8: true\n[%x]\nUtf8: true\n",
                  (block - 1) * 128, (wideBlock - 1) * 128);
    work.write("HEADERS.DAT", section);
    openConference(0);
    script().call([&] {
        // The list line decodes the names and the subject, in their columns of cells: a
        // blank after the number place, From at 8, To at 27, the Subject at 49, and the
        // message's own number in the last columns of 74.
        EXPECT_EQ(messages().itemUtf8(0), "  2" + std::string(5, ' ') + "José" +
                                              std::string(15, ' ') + "ALL" + std::string(19, ' ') +
                                              "Привет" + std::string(17, ' ') + "#1");
        const std::string number = "  " + std::to_string(wideBlock);
        EXPECT_EQ(messages().itemUtf8(1), number + std::string(8 - number.size(), ' ') +
                                              "\u65E5\u672C\u8A9E" + std::string(13, ' ') + "ALL" +
                                              std::string(19, ' ') + "x" + std::string(22, ' ') +
                                              "#1");
    });
    openMessage(0);
    script().call([this] {
        EXPECT_EQ(cellsLike(7, 2, "Hola, señor."), "Hola, señor.");
        EXPECT_EQ(cellsLike(8, 2, "Привет, мир!"), "Привет, мир!");
        EXPECT_EQ(reader().label("FROM").captionUtf8(), "José");
        EXPECT_EQ(reader().label("Subject").captionUtf8(), "Привет");
        EXPECT_EQ(reader::ReaderOwnTextUtf8(tk, false).substr(0, 36),
                  "Hola, señor.\rПривет, мир!\r");
    });
    run();
}

// A long To and a long From take the room of their rows; the captions keep their text.
TEST_F(Display, LongNamesPackTheirHeaderRows) {
    TestPacket p;
    p.conference(1, "GENERAL");
    Message m;
    const std::string to = "Somebody With A Longer Name";
    const std::string from = "Another Sender With Long Name";
    m.to = to.substr(0, 25);
    m.from = from.substr(0, 25);
    m.subject = LongSubject.substr(0, 25);
    m.text = "To: " + to + "\xE3" + "From: " + from + "\xE3Subject: " + LongSubject + "\xE3Hi.\xE3";
    p.add(m);
    open(p);
    openConference(0);
    openMessage(0);
    script().call([&] {
        EXPECT_EQ(text().substr(0, 4), "Hi.\r");
        EXPECT_THAT(cells(3, 0, 80),
                    ::testing::HasSubstr("From:   " + from + " Read: <Pub> UNREAD  Replied: OFF"));
        // The To name whole: it takes no more than half of what the captions leave.
        EXPECT_THAT(cells(4, 0, 80), ::testing::HasSubstr("To:     " + to + " Subject: This is a"));
        // The row's 76 columns: the subject gets what the To name leaves.
        const ui::Rect r = reader().label("Subject").rect();
        EXPECT_EQ(r.col + r.cols, 76);
        EXPECT_EQ(shown("Subject"), LongSubject);
    });
    run();
}

// A name longer than the row leaves the captions after it on the screen, cut short.
TEST_F(Display, ANameLongerThanItsRowIsCutBeforeTheCaptions) {
    TestPacket p;
    p.conference(1, "GENERAL");
    Message m;
    const std::string from(70, 'F');
    m.from = from.substr(0, 25);
    m.text = "From: " + from + "\xE3Hi.\xE3";
    p.add(m);
    open(p);
    openConference(0);
    openMessage(0);
    script().call([&] {
        EXPECT_EQ(shown("FROM"), from);
        EXPECT_THAT(cells(3, 0, 80),
                    ::testing::HasSubstr(std::string(34, 'F') + " Read: <Pub> UNREAD"));
    });
    run();
}

} // namespace
