// Finding things: a conference by the number typed in the conference window, the next
// conference with unread mail, and a message by its From, To, Subject or text, in the
// message list and in the reader.
#include "packet/conlist_window.h"
#include "reader/list_lines.h"
#include "reader/reader_window.h"
#include "reader/search.h"
#include "tests/reader/reader_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace {

using namespace readertest;

// ------------------------------------------------------------------------- matching

TEST(Finding, TextsAreComparedWithoutRegardToCase) {
    struct Case {
        const char* haystack;
        const char* needle;
        bool holds;
    } cases[] = {
        {"Weather this weekend", "weather", true},
        {"Weather this weekend", "WEEKEND", true},
        {"Weather this weekend", "this w", true},
        {"Weather this weekend", "weekends", false},
        {"caf\x82 au lait", "CAF\x82", true}, // CP437 letters are compared as they stand
        {"caf\x82 au lait", "CAF\x90", false},
        {"", "a", false},
        {"anything", "", true},
    };
    EXPECT_EQ(reader::findFolded("Try ZMODEM-90", "zmodem"), 4u);
    EXPECT_EQ(reader::findFolded("Try ZMODEM-90", "xmodem"), std::string_view::npos);
    for (const auto& c : cases) {
        EXPECT_EQ(reader::containsFolded(c.haystack, c.needle), c.holds)
            << c.haystack << " / " << c.needle;
    }
}

TEST(Finding, FromToAndSubjectAreLookedAt) {
    qwk::Header h{};
    qwk::setField(h.from, "PEGGY SUE");
    qwk::setField(h.to, "FRANK MILLER");
    qwk::setField(h.subject, "Meeting on Saturday");
    qwk::setField(h.date, "10-17-93");
    for (const char* needle : {"peggy", "miller", "saturday", "Sue"}) {
        EXPECT_TRUE(reader::headerHolds(h, needle)) << needle;
    }
    for (const char* needle : {"10-17", "JOHN", "Sunday"}) {
        EXPECT_FALSE(reader::headerHolds(h, needle)) << needle;
    }
}

TEST(Finding, ForwardFromTheCurrentMessageAndRoundPastTheEnd) {
    auto matchingOf = [](std::vector<int> hits, std::vector<int>* tried = nullptr) {
        return [hits, tried](std::int32_t p) {
            if (tried) {
                tried->push_back(p);
            }
            return std::find(hits.begin(), hits.end(), p) != hits.end();
        };
    };
    struct Case {
        std::int32_t count, current;
        std::vector<int> hits;
        std::optional<std::int32_t> found;
    } cases[] = {
        {6, 2, {2, 4, 5}, 4}, // the next one after the current, not the current
        {6, 4, {2, 4, 5}, 5},     {6, 5, {2, 4, 5}, 2}, // round past the end
        {6, 4, {4}, 4},                                 // the current message alone: found again
        {6, 4, {}, std::nullopt},                       // not found
        {6, 0, {1, 3}, 1},                              // nothing current: from the first
        {6, 9, {1, 3}, 1},        {0, 1, {1}, std::nullopt}, // an empty index
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " from " << c.current);
        EXPECT_EQ(reader::findPosition(c.count, c.current, matchingOf(c.hits)), c.found);
    }
    // Each message is looked at once, in order, the current one last.
    std::vector<int> tried;
    EXPECT_EQ(reader::findPosition(5, 3, matchingOf({}, &tried)), std::nullopt);
    EXPECT_EQ(tried, (std::vector<int>{4, 5, 1, 2, 3}));
}

// --------------------------------------------------------------- conference window

class ConferenceKeys : public ReaderTest {
public:
    // Conferences whose numbers start alike; those with messages have unread mail.
    void openNumbers(const std::vector<int>& withMail) {
        TestPacket p;
        for (int n : {1, 7, 10, 100, 1001, 2001, 300}) {
            p.conference(n, "CONF " + std::to_string(n));
        }
        for (int n : withMail) {
            p.addMany(n, 2);
        }
        open(p);
    }
    int selected() { return conferences().listIndex(); }
    // The number of the selected conference.
    std::string selectedNumber() {
        std::string line = conferences().item(selected());
        return line.substr(1, line.find(' ', 1) - 1);
    }
    ui::headless::Script& typed(const std::string& keys) {
        return script().type("Conlist", "LIST1", keys);
    }
    int bells() const {
        auto t = backend.transcript();
        return static_cast<int>(std::count(t.begin(), t.end(), "bell"));
    }
};

TEST_F(ConferenceKeys, DigitsSelectTheConferenceWithThatNumber) {
    openNumbers({1, 1001});
    // Each digit goes on with the number typed so far.
    typed("1").call([this] { EXPECT_EQ(selectedNumber(), "1"); });
    typed("0").call([this] { EXPECT_EQ(selectedNumber(), "10"); });
    typed("0").call([this] { EXPECT_EQ(selectedNumber(), "100"); });
    typed("1").call([this] { EXPECT_EQ(selectedNumber(), "1001"); });
    // No number goes on with a 7: the 7 starts a new one.
    typed("7").call([this] { EXPECT_EQ(selectedNumber(), "7"); });
    // Another key ends the number; a beginning selects the first number it starts.
    script().key(ui::key::Down);
    typed("2").call([this] { EXPECT_EQ(selectedNumber(), "2001"); });
    typed("x3").call([this] { EXPECT_EQ(selectedNumber(), "300"); });
    typed("007").call([this] { EXPECT_EQ(selectedNumber(), "7"); });
    // A number no conference has: the bell, and the selection stays.
    typed("x9").call([this] {
        EXPECT_EQ(selectedNumber(), "7");
        EXPECT_EQ(bells(), 1);
    });
    // The digits select only: Enter opens the conference selected.
    typed("1001").call([this] { EXPECT_EQ(selectedNumber(), "1001"); });
    script().key(ui::key::Enter).call([this] {
        EXPECT_TRUE(form("Msglist").isVisible());
        EXPECT_EQ(form("Msglist").caption(), "Conference Area =CONF 1001");
    });
    run();
    EXPECT_THAT(dialogs(), ::testing::IsEmpty());
}

// Digits and U reach the list from a button too, and a letter that follows presses no
// button: "1001x" typed after a window closed over a button goes to conference 1001
// and leaves the packet open. A window closing over the list gives the list the focus.
TEST_F(ConferenceKeys, DigitsAndUReachTheListFromAnyControl) {
    openNumbers({10, 2001});
    auto focusedList = [this] { EXPECT_EQ(form("Conlist").activeControl(), &conferences()); };
    auto keys = [this](const std::string& text) {
        for (char c : text) {
            script().key(ui::charKey(static_cast<unsigned char>(c)));
        }
        return &script();
    };
    script().focus("Conlist", "COM_BUTTON", ConlistForm::Exit);
    keys("1001x")->call([=, this] {
        EXPECT_EQ(selectedNumber(), "1001");
        focusedList();
        EXPECT_TRUE(form("Conlist").isVisible());
    });
    script().focus("Conlist", "COM_BUTTON", ConlistForm::YourMail);
    keys("u")->call([=, this] {
        EXPECT_EQ(selectedNumber(), "2001");
        focusedList();
    });
    // Read a conference from the button's Enter, leave its message list: the list has
    // the focus again, its selection where it was.
    script().focus("Conlist", "LIST1").key(ui::key::Tab).call([this] {
        EXPECT_NE(form("Conlist").activeControl(), &conferences());
    });
    script().call([this] { conferences().setListIndex(2); });
    script().focus("Conlist", "LIST1").key(ui::key::Enter).call([this] {
        EXPECT_TRUE(form("Msglist").isVisible());
        EXPECT_EQ(form("Msglist").activeControl(), &form("Msglist").control("MSG_LIST"));
        form("Conlist").focus(&form("Conlist").button("COM_BUTTON", ConlistForm::Bulletins));
    });
    script().key(ui::key::Escape).call([=, this] {
        EXPECT_TRUE(form("Conlist").isVisible());
        EXPECT_EQ(selectedNumber(), "10");
        focusedList();
    });
    run();
    EXPECT_THAT(dialogs(), ::testing::IsEmpty());
}

TEST_F(ConferenceKeys, UMovesToTheNextConferenceWithUnreadMail) {
    openNumbers({10, 2001});
    // Rows: 1, 7, 10, 100, 1001, 2001, 300; first row selected.
    typed("u").call([this] { EXPECT_EQ(selectedNumber(), "10"); });
    typed("U").call([this] { EXPECT_EQ(selectedNumber(), "2001"); });
    typed("u").call([this] { EXPECT_EQ(selectedNumber(), "10"); }); // round past the end
    run();
    EXPECT_THAT(dialogs(), ::testing::IsEmpty());
}

TEST_F(ConferenceKeys, UWithNoUnreadMailSaysSo) {
    TestPacket p;
    p.conference(1, "GENERAL").conference(2, "CHAT");
    Message read;
    read.status = '-';
    read.conference = 2;
    p.add(read);
    open(p);
    typed("u").answer(msgbox::Ok).call([this] { EXPECT_EQ(selected(), 0); });
    run();
    EXPECT_THAT(dialogs(), ::testing::ElementsAre(
                               "That's All|There are no unread messages in this packet.|0"));
}

TEST_F(ConferenceKeys, ListLinesWithLongNamesAreFoundToo) {
    TestPacket p;
    p.conference(1001, "DOVE-Net Sync Programming and everything around it")
        .conference(1002, "DOVE-Net Sync Operators");
    p.addMany(1002, 1);
    open(p);
    typed("1002").call([this] { EXPECT_EQ(selected(), 1); });
    typed("x1001").call([this] { EXPECT_EQ(selected(), 0); });
    typed("u").call([this] { EXPECT_EQ(selected(), 1); });
    run();
}

// ------------------------------------------------------------- message list, reader

class FindingMessages : public ReaderTest {
public:
    void openSix() {
        TestPacket p;
        p.conference(1, "GENERAL");
        auto add = [&p](std::string from, std::string to, std::string subject, std::string text) {
            Message m;
            m.from = std::move(from);
            m.to = std::move(to);
            m.subject = std::move(subject);
            m.text = std::move(text);
            p.add(m);
        };
        add("PEGGY SUE", "ALL", "Meeting on Saturday", "See you there.\xE3");
        add("JOHN SMITH", "ALL", "Weather this weekend", "Rain.\xE3");
        add("NIAMH O'BRIEN", "PEGGY SUE", "Re: Meeting", "I will come.\xE3");
        add("FRANK MILLER", "ALL", "Modems", "My zmodem transfer stalls at 99%.\xE3");
        add("JOHN SMITH", "FRANK MILLER", "Re: Modems",
            std::string(200, '.') + "\xE3" + "Try ZMODEM-90 from the second block.\xE3");
        add("ALICE COOPER", "ALL", "Hello", "Caf\x82 au lait.\xE3");
        open(p);
    }
    ui::headless::Script& findKey(int code, int shiftState = ui::shift::Ctrl) {
        return script().key(code, shiftState);
    }
    int listSelection() { return messages().listIndex(); }
};

// The drawn lower border of a window, where its key line stands.
std::string lowerBorder(const ReaderTest& t, const ui::Form& f) {
    return t.cells(f.rect().row + f.rect().rows - 1, f.rect().col, f.rect().cols);
}

TEST_F(FindingMessages, TheMessageListSelectsTheNextMatchAndGoesRound) {
    openSix();
    openConference(0).select("Msglist", "MSG_LIST", 0).focus("Msglist", "MSG_LIST");
    // "peggy": the From of message 1 and the To of message 3; from message 1 on, 3.
    findKey('F').input("peggy").call([this] { EXPECT_EQ(listSelection(), 2); });
    // F3 looks again, round past the end to message 1.
    findKey(ui::key::F3, ui::shift::None).call([this] { EXPECT_EQ(listSelection(), 0); });
    findKey(ui::key::F3, ui::shift::None).call([this] { EXPECT_EQ(listSelection(), 2); });
    // The list stays the window shown, and nothing was read.
    script().call([this] {
        EXPECT_TRUE(form("Msglist").isVisible());
        EXPECT_FALSE(tk.isLoaded("Main") && reader().isVisible());
        EXPECT_EQ(messages().item(2).substr(0, 1), " ");
    });
    // Not found: said so, and the selection stays.
    findKey('F').input("Sunday").answer(msgbox::Ok).call([this] { EXPECT_EQ(listSelection(), 2); });
    // Cancelled (empty text): nothing happens.
    findKey('F').input("").call([this] { EXPECT_EQ(listSelection(), 2); });
    run();
    EXPECT_THAT(dialogs(), ::testing::ElementsAre("Find|Not found.|0"));
    // The input box offers the last text.
    const auto& t = backend.transcript();
    EXPECT_NE(std::find(t.begin(), t.end(),
                        "inputbox Find|Find in From, To and Subject:|peggy -> \"Sunday\""),
              t.end());
}

// A search that goes on from the first message says so on the window's lower border,
// and one that finds only the message it started from says that; the next key takes
// the word away.
TEST_F(FindingMessages, GoingRoundAndFindingNothingMoreAreToldOnTheLowerBorder) {
    openSix();
    openConference(0).select("Msglist", "MSG_LIST", 0).focus("Msglist", "MSG_LIST");
    auto& list = form("Msglist");
    const std::string fromTheTop = " Found from the top again \u2550";
    const std::string nothingMore = " Nothing more found \u2550";
    struct Step {
        int code, shiftState;
        const char* typed; // nullptr: F3, nothing asked
        int selected;
        std::string note;
    } steps[] = {
        {'F', ui::shift::Ctrl, "peggy", 2, ""},
        {ui::key::F3, ui::shift::None, nullptr, 0, "Found from the top again"},
        {ui::key::F3, ui::shift::None, nullptr, 2, ""},
        {'F', ui::shift::Ctrl, "niamh", 2, "Nothing more found"},
        {ui::key::Down, ui::shift::None, nullptr, 3, ""},
    };
    for (const auto& step : steps) {
        auto& s = step.typed ? findKey(step.code, step.shiftState).input(step.typed)
                             : findKey(step.code, step.shiftState);
        s.call([&, step] {
            SCOPED_TRACE(step.selected);
            EXPECT_EQ(listSelection(), step.selected);
            EXPECT_EQ(list.keyNote(), step.note);
            const std::string border = lowerBorder(*this, list);
            EXPECT_EQ(border.find(fromTheTop) != std::string::npos,
                      step.note == "Found from the top again")
                << border;
            EXPECT_EQ(border.find(nothingMore) != std::string::npos,
                      step.note == "Nothing more found")
                << border;
            // The key line keeps its start.
            EXPECT_EQ(border.substr(0, 3), "\u255a");
        });
    }
    run();
    EXPECT_TRUE(dialogs().empty());
}

// In the reader the word stands on the reader's border.
TEST_F(FindingMessages, TheReaderTellsASearchThatWentRound) {
    openSix();
    openConference(0);
    openMessage(4);
    findKey('F').input("modems").call([this] {
        EXPECT_EQ(positionShown(), " 4 of  6");
        EXPECT_EQ(reader().keyNote(), "Found from the top again");
        EXPECT_THAT(lowerBorder(*this, reader()),
                    ::testing::HasSubstr(" Found from the top again \u2550"));
        EXPECT_EQ(form("Msglist").keyNote(), "");
    });
    findKey(ui::key::F3, ui::shift::None).call([this] {
        EXPECT_EQ(positionShown(), " 5 of  6");
        EXPECT_EQ(reader().keyNote(), "");
    });
    run();
}

// What is typed is UTF-8: a board that writes UTF-8 has its names and texts found by
// letters CP437 lacks, and the CP437 messages of the same packet by the ones it has.
TEST_F(FindingMessages, LettersOfAnyAlphabetAreFoundInUtf8AndCp437Messages) {
    TestPacket p;
    p.conference(1, "GENERAL");
    Message cp437;
    cp437.from = "REN\x90 CAF\x90"; // RENÉ CAFÉ in CP437
    cp437.subject = "Plain";
    cp437.text = "Nothing here.\xE3";
    p.add(cp437);
    Message utf8;
    utf8.from = "\u0418\u0412\u0410\u041D";                                        // ИВАН
    utf8.subject = "\u041F\u0440\u0438\u0432\u0435\u0442";                         // Привет
    utf8.text = "\u0414\u043E\u0431\u0440\u044B\u0439 \u0434\u0435\u043D\u044C\n"; // Добрый день
    const std::int32_t block = p.add(utf8);
    open(p);
    char section[32];
    std::snprintf(section, sizeof section, "[%x]\nUtf8: true\n", (block - 1) * 128);
    work.write("HEADERS.DAT", section);
    openConference(0).select("Msglist", "MSG_LIST", 0).focus("Msglist", "MSG_LIST");
    findKey('F').input("\u0418\u0412\u0410\u041D").call([this] { EXPECT_EQ(listSelection(), 1); });
    findKey('F').input("Ren\u00C9").call([this] { EXPECT_EQ(listSelection(), 0); });
    findKey('T').input("\u0434\u0435\u043D\u044C").call([this] { EXPECT_EQ(listSelection(), 1); });
    // A letter no message holds: not found, whatever the alphabet.
    findKey('F').input("\u65E5").answer(msgbox::Ok).call([this] { EXPECT_EQ(listSelection(), 1); });
    run();
    EXPECT_THAT(dialogs(), ::testing::ElementsAre("Find|Not found.|0"));
}

TEST_F(FindingMessages, TheTextIsSearchedOnlyWhenAsked) {
    openSix();
    openConference(0).select("Msglist", "MSG_LIST", 0).focus("Msglist", "MSG_LIST");
    // "zmodem" stands only in texts: From, To and Subject do not hold it.
    findKey('F').input("zmodem").answer(msgbox::Ok).call([this] { EXPECT_EQ(listSelection(), 0); });
    findKey('T').input("zmodem").call([this] { EXPECT_EQ(listSelection(), 3); });
    // The second block of a text counts too; F3 keeps looking in the texts.
    findKey(ui::key::F3, ui::shift::None).call([this] { EXPECT_EQ(listSelection(), 4); });
    // A letter typed ("é", CP437 130) is found in the CP437 text as it is stored.
    findKey('T').input("CAF\u00E9").call([this] { EXPECT_EQ(listSelection(), 5); });
    run();
    EXPECT_THAT(dialogs(), ::testing::ElementsAre("Find|Not found.|0"));
}

TEST_F(FindingMessages, TheReaderShowsTheMessageFound) {
    openSix();
    openConference(0);
    openMessage(1).call([this] { EXPECT_EQ(positionShown(), " 2 of  6"); });
    findKey('F').input("modems").call([this] {
        EXPECT_TRUE(reader().isVisible());
        EXPECT_EQ(positionShown(), " 4 of  6");
        EXPECT_EQ(qwk::trimBlanks(shown("Subject")), "Modems");
        EXPECT_EQ(listSelection(), 3);
        EXPECT_EQ(messages().item(3).substr(0, 2), "* "); // read now
        EXPECT_EQ(messages().item(2).substr(0, 1), " ");  // passed over, not read
    });
    findKey(ui::key::F3, ui::shift::None).call([this] { EXPECT_EQ(positionShown(), " 5 of  6"); });
    // Round past the end, and Next walks on from the message found.
    findKey(ui::key::F3, ui::shift::None).call([this] { EXPECT_EQ(positionShown(), " 4 of  6"); });
    next().call([this] { EXPECT_EQ(positionShown(), " 5 of  6"); });
    // Not found: the message shown stays.
    findKey('F').input("Sunday").answer(msgbox::Ok).call([this] {
        EXPECT_EQ(positionShown(), " 5 of  6");
    });
    run();
    EXPECT_THAT(dialogs(), ::testing::ElementsAre("Find|Not found.|0"));
}

TEST_F(FindingMessages, ATextMatchPutsTheCaretThereWithoutASelection) {
    openSix();
    openConference(0);
    openMessage(0);
    findKey('T').input("zmodem-90").call([this] {
        EXPECT_EQ(positionShown(), " 5 of  6");
        ui::TextBox& box = reader().textBox("Message");
        EXPECT_EQ(box.selStart(), 200 + 1 + 4); // the dots, the line end, "Try "
        // Nothing highlighted: Reply would quote a selection.
        EXPECT_EQ(box.selLength(), 0);
    });
    run();
    EXPECT_THAT(dialogs(), ::testing::IsEmpty());
}

// ------------------------------------------------------- conference window, packet

class FindingInThePacket : public ReaderTest {
public:
    // GENERAL and CHAT with messages, EMPTY without, and a description longer than the
    // list's column.
    void openPacket() {
        TestPacket p;
        p.conference(1, "GENERAL").conference(2, "EMPTY").conference(3, "CHAT");
        p.conference(4, "A DESCRIPTION MUCH LONGER THAN THE LIST COLUMN HOLDS");
        auto add = [&p](int conference, std::string from, std::string subject, std::string text) {
            Message m;
            m.conference = conference;
            m.from = std::move(from);
            m.subject = std::move(subject);
            m.text = std::move(text);
            p.add(m);
        };
        add(1, "PEGGY SUE", "Meeting on Saturday", "See you there.\xE3");
        add(3, "FRANK MILLER", "Modems", "My zmodem transfer stalls.\xE3");
        add(3, "JOHN SMITH", "Re: Meeting", "I will come.\xE3");
        add(4, "ALICE COOPER", "Hello", "Hello all.\xE3");
        open(p);
    }
    ui::headless::Script& key(int code, int shiftState = ui::shift::Ctrl) {
        return script().key(code, shiftState);
    }
    // From the reader back to the conference window.
    ui::headless::Script& backToConferences() {
        return script().click("Main", "Command1", MainForm::Exit).click("Msglist", "Command1");
    }
    std::vector<std::string> conferenceNumbers() {
        std::vector<std::string> out;
        for (int i = 0; i < conferences().count(); ++i) {
            out.emplace_back(conlist::numberOf(conferences().item(i)));
        }
        return out;
    }
};

// Ctrl+F in the conference window looks through every conference from the selected
// one and opens the message found; F3 goes on after it, round the packet.
TEST_F(FindingInThePacket, CtrlFOpensTheMessageFoundAnywhereAndF3GoesOn) {
    openPacket();
    key('F').input("meeting").call([this] {
        EXPECT_TRUE(reader().isVisible());
        EXPECT_FALSE(form("Conlist").isVisible());
        EXPECT_EQ(qwk::trimBlanks(shown("Subject")), "Meeting on Saturday");
        EXPECT_EQ(positionShown(), " 1 of  1");
        EXPECT_EQ(conferences().listIndex(), 0);
    });
    backToConferences().call([this] { EXPECT_TRUE(form("Conlist").isVisible()); });
    // Past EMPTY to CHAT, its second message.
    key(ui::key::F3, ui::shift::None).call([this] {
        EXPECT_EQ(qwk::trimBlanks(shown("Subject")), "Re: Meeting");
        EXPECT_EQ(positionShown(), " 2 of  2");
        EXPECT_EQ(conferences().listIndex(), 2);
        EXPECT_EQ(messages().listIndex(), 1);
        // The reader walks on from there as after a pick in the message list.
        EXPECT_EQ(form("Main").caption(), "Conference Area =CHAT");
    });
    backToConferences();
    // Round past the end, back to GENERAL; the reader's lower border says so.
    key(ui::key::F3, ui::shift::None).call([this] {
        EXPECT_EQ(qwk::trimBlanks(shown("Subject")), "Meeting on Saturday");
        EXPECT_EQ(conferences().listIndex(), 0);
        EXPECT_EQ(reader().keyNote(), "Found from the top again");
    });
    backToConferences();
    // Ctrl+T takes the texts in too: "zmodem" stands only in one.
    key('F').input("zmodem").answer(msgbox::Ok).call([this] {
        EXPECT_TRUE(form("Conlist").isVisible());
    });
    key('T').input("zmodem").call([this] {
        EXPECT_EQ(qwk::trimBlanks(shown("Subject")), "Modems");
        EXPECT_EQ(conferences().listIndex(), 2);
        EXPECT_EQ(reader().keyNote(), "");
    });
    backToConferences();
    // The one message that holds it, found again.
    key(ui::key::F3, ui::shift::None).call([this] {
        EXPECT_EQ(qwk::trimBlanks(shown("Subject")), "Modems");
        EXPECT_EQ(reader().keyNote(), "Nothing more found");
    });
    backToConferences();
    // Nothing found: said so, and the conference window stays.
    key('F').input("Sunday").answer(msgbox::Ok).call([this] {
        EXPECT_TRUE(form("Conlist").isVisible());
        EXPECT_EQ(conferences().listIndex(), 2);
    });
    run();
    EXPECT_THAT(dialogs(), ::testing::ElementsAre("Find|Not found.|0", "Find|Not found.|0"));
}

// Alt+W lists only the conferences with messages, and again all; the selected one stays
// selected, and what was read meanwhile shows in the whole list.
TEST_F(FindingInThePacket, AltWShowsOnlyTheConferencesWithMessagesAndAgainAll) {
    openPacket();
    auto& window = tk.form<ConlistForm>("Conlist");
    conferences().setListIndex(2);
    EXPECT_EQ(window.frame("Frame1").caption(), "Select Area to Read:");
    script().key(ui::altKey('w')).call([&] {
        EXPECT_TRUE(window.onlyWithMessages());
        EXPECT_EQ(conferenceNumbers(), (std::vector<std::string>{"1", "3", "4"}));
        EXPECT_EQ(conferenceNumbers().at(conferences().listIndex()), "3");
        // The frame says which conferences it lists.
        EXPECT_EQ(window.frame("Frame1").caption(), "Select Area to Read: (with mail)");
        EXPECT_EQ(cellsLike(2, 3, "\u2500 Select Area to Read: (with mail) \u2500"),
                  "\u2500 Select Area to Read: (with mail) \u2500");
    });
    // Reading from the shorter list: CHAT's first message.
    script().key(ui::key::Enter, ui::shift::None).key(ui::key::Enter, ui::shift::None);
    backToConferences().key(ui::altKey('w')).call([&] {
        EXPECT_FALSE(window.onlyWithMessages());
        EXPECT_EQ(window.frame("Frame1").caption(), "Select Area to Read:");
        EXPECT_EQ(conferenceNumbers(), (std::vector<std::string>{"1", "2", "3", "4"}));
        EXPECT_EQ(conferences().listIndex(), 2);
        // CHAT's unread count fell by the message read.
        EXPECT_EQ(reader::conferenceLineName(conferences().item(2)), "CHAT");
        EXPECT_EQ(conferences().item(2).substr(30, 2), "1 ");
    });
    run();
}

// A packet without a message: Alt+W leaves the list whole, and the frame says why.
TEST_F(FindingInThePacket, AltWOnAPacketWithoutMailSaysSoAndListsAll) {
    TestPacket p;
    p.conference(1, "GENERAL").conference(2, "CHAT");
    open(p);
    auto& window = tk.form<ConlistForm>("Conlist");
    for (int round = 0; round < 2; ++round) {
        script().key(ui::altKey('w')).call([&] {
            EXPECT_FALSE(window.onlyWithMessages());
            EXPECT_EQ(conferenceNumbers(), (std::vector<std::string>{"1", "2"}));
            EXPECT_EQ(window.frame("Frame1").caption(), "Select Area to Read: (no mail)");
            EXPECT_EQ(cellsLike(2, 3, "\u2500 Select Area to Read: (no mail) \u2500"),
                      "\u2500 Select Area to Read: (no mail) \u2500");
        });
    }
    run();
}

// The selected conference's whole description stands on the bottom edge of the list's
// frame, where the layout has no other control.
TEST_F(FindingInThePacket, TheSelectedConferencesWholeDescriptionIsShown) {
    openPacket();
    auto& description = form("Conlist").label("AREA_DESCRIPTION");
    const std::string longName = "A DESCRIPTION MUCH LONGER THAN THE LIST COLUMN HOLDS";
    conferences().setListIndex(3);
    EXPECT_TRUE(description.visible());
    EXPECT_EQ(description.caption(), " " + longName + " ");
    EXPECT_EQ(description.rect(), (ui::Rect{16, 3, 1, static_cast<int>(longName.size()) + 2}));
    form("Conlist").show();
    EXPECT_EQ(cellsLike(17, 4, " " + longName + " "), " " + longName + " ");
    // The frame's corners and the list stay where they are.
    EXPECT_EQ(cellsLike(17, 2, "\u2514\u2500"), "\u2514\u2500");
    conferences().setListIndex(0);
    EXPECT_EQ(description.caption(), " GENERAL ");
    EXPECT_EQ(cellsLike(17, 4, " GENERAL \u2500"), " GENERAL \u2500");
    form("Conlist").hide();
}

} // namespace
