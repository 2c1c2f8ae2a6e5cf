// Tag lines: loading TAGLINES.TP into the tag window, its four commands, Take Tag and
// the new tag lines saved at the end, on the scripted back end.
#include "aux/error_dialog.h"
#include "aux/taglines.h"
#include "common/file_layer.h"
#include "common/guard.h"
#include "common/state.h"
#include "packet/progress_window.h"
#include "tests/common/fakes.h"
#include "tests/ui/harness.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace {

using namespace ui;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing_support::ScratchDir;

// The text as the back end's transcript writes it: the kind of box, then title, text and button
// code parted by bars, with a carriage return spelled out as a backslash and an r. One test adds "
// -> 6" for the answer Yes, and another cuts off the first seven characters, "msgbox ", because
// dialogs() leaves the kind out.
const std::string HintBox =
    "msgbox Stop Thief!|So you like to steal tag lines. My program makes it easy.  With the "
    "mouse\\rHighlight the portion of text that you want to steal.\\rThen click on the <Take "
    "Tag> button.  You be able to edit the\\rtag and then save it.  If you do not have a mouse, "
    "highlight\\rthe text using the Shift and Arrow Keys.\\r\\rHave you already highlighted "
    "some text?|4";

// The program's state and services as main() makes them, in a scratch directory that is
// the current directory while the test runs (the tag file lives there).
class TaglinesTest : public uitest::UiTest {
public:
    // The old directory is kept before the change, so that the destructor can go back to it. Both
    // forms must be registered before a test asks for the tag window, because loading that window
    // brings up Status as well.
    TaglinesTest() {
        oldCwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        state.guards = &guards;
        tk.registerForm("Status", [this] { return std::make_unique<StatusForm>(tk); });
        taglines::RegisterTagWindow(tk, state);
    }
    // The members are destroyed after this body has run, so by the time dir goes, the open files
    // are closed and the process has left the directory.
    ~TaglinesTest() override {
        files::closeAll();
        std::filesystem::current_path(oldCwd_);
    }

    // Must come before the window is loaded: loading reads the file, and a later write is not seen
    // until the window is unloaded and loaded again.
    void writeTags(const std::string& bytes) { dir.write("TAGLINES.TP", bytes); }
    std::string tagFile() { return dir.read("TAGLINES.TP"); }

    // Asking for the form loads it if need be, and with it the tag file. Loading does not show it,
    // so tests that read the screen call show() themselves.
    Form& tagWindow() {
        form("Taglines");
        return form("Taglines");
    }
    ListBox& tagList() { return tagWindow().listBox("TAG_LIST"); }
    // The list's entry of the entries() item i: "No tag line" stands before them.
    static int tag(int i) { return i + 1; }
    // Gives the items after the head entry, so item i here is row i + 1 of the list, which is what
    // tag() works out. The head is checked on each call, so a test using this also proves that "No
    // tag line" is still in its place.
    std::vector<std::string> entries() {
        std::vector<std::string> out;
        auto& list = tagList();
        EXPECT_GE(list.count(), 1);
        EXPECT_EQ(list.item(0), "No tag line");
        for (int i = 1; i < list.count(); ++i) {
            out.push_back(list.item(i));
        }
        return out;
    }
    // This hidden list holds the lines added during the run and has no head entry, so the loop
    // starts at 0.
    std::vector<std::string> newTagList() {
        std::vector<std::string> out;
        auto& list = tagWindow().listBox("New_Tag_List");
        for (int i = 0; i < list.count(); ++i) {
            out.push_back(list.item(i));
        }
        return out;
    }

    // Shows the tag window as the reply writer does and presses one of its buttons.
    void choose(int command) {
        // The click is queued before the call, because ChooseTagLine shows the window, plays the
        // scripted steps and comes back with the window hidden again.
        script().click("Taglines", "TAG_COMMAND", command);
        taglines::ChooseTagLine(tk, state);
    }
    // The steps here merely fill the script. A check that has to see the open window goes into
    // script().call, which runs when its turn comes; plain code in the lambda runs before the
    // window is shown.
    void chooseWith(const std::function<void()>& steps) {
        steps();
        taglines::ChooseTagLine(tk, state);
    }
    // Looks for a part of a line, so a test can leave out the answer at the end or the button
    // code.
    bool lineContains(const std::string& needle) {
        for (const auto& line : backend.transcript()) {
            if (line.find(needle) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Declared first and therefore destroyed last, after the objects that may work with files in
    // it.
    ScratchDir dir;
    ProgramState state;
    // Stands before guards, which is built from it: members are initialised in the order of their
    // declaration.
    ErrorDialog dialog{tk};
    GuardContext guards{dialog, tk};

private:
    // Filled in the constructor's body, before the current directory changes.
    std::filesystem::path oldCwd_;
};

// The indexes of the TAG_COMMAND buttons, as click() takes them. Some tests write a plain 0 for
// UseTag.
enum { UseTag = 0, MakeTag = 1, Random = 2, Exit = 3 };

// ------------------------------------------------------------------------- the window

TEST_F(TaglinesTest, WindowLayout) {
    writeTags("One\r\n");
    Form& w = tagWindow();
    EXPECT_EQ(w.caption(), "Taglines for Marlow's Reader");
    // The order is row, column, height, width. Controls count from the inside of the frame: a
    // button at row 18, column 2 starts on screen row 1 + 1 + 18 = 20 and column 1 + 1 + 2 = 4,
    // and its caption is one row further down, on 21.
    EXPECT_EQ(w.rect(), (Rect{1, 1, 23, 77}));
    EXPECT_EQ(w.control("TAG_LIST").rect(), (Rect{0, 1, 18, 73}));
    struct Case {
        int index;
        const char* caption;
        int col;
    } buttons[] = {{UseTag, "&Use Tag", 2},
                   {MakeTag, "&Make Tag", 15},
                   {Random, "&Random", 28},
                   {Exit, "E&xit", 62}};
    for (const auto& b : buttons) {
        EXPECT_EQ(w.button("TAG_COMMAND", b.index).caption(), b.caption);
        EXPECT_EQ(w.button("TAG_COMMAND", b.index).rect(), (Rect{18, b.col, 3, 12}));
    }
    // The list of new lines is storage for the program and is not meant for the user's eyes.
    EXPECT_FALSE(w.control("New_Tag_List").visible());
    w.show();
    // The title is centred in the top frame line: 30 characters with their blanks in a width of 77
    // leave 23 on the left, and the window starts at column 1, which makes 24.
    EXPECT_EQ(cellsLike(1, 24, " Taglines for Marlow's Reader "), " Taglines for Marlow's Reader ");
    EXPECT_THAT(cells(3, 3, 12), HasSubstr("No tag line"));
    EXPECT_THAT(cells(4, 3, 8), HasSubstr("One"));
    EXPECT_THAT(cells(21, 4, 11), HasSubstr("Use Tag"));
}

// ------------------------------------------------------------------------------ loading

TEST_F(TaglinesTest, LoadingSkipsCommentsAndBlankLinesAndKeepsTheRestExactly) {
    // Each line shows one rule. A semicolon starts a comment just in the first column; a line of
    // blanks is dropped, while blanks around text stay; CR LF, LF and CR each end a line; a tab
    // counts as text; the last line needs no ending.
    writeTags("; my collection\r\n"
              "First tag\r\n"
              "\r\n"
              "     \r\n"
              " ; a blank before the semicolon: a tag line\r\n"
              "  Leading and trailing blanks  \r\n"
              ";another comment\n"
              "LF only\n"
              "CR only\r"
              "\tA tab is no blank\r\n"
              "Last line without an ending");
    EXPECT_THAT(entries(), ElementsAre("First tag", " ; a blank before the semicolon: a tag line",
                                       "  Leading and trailing blanks  ", "LF only", "CR only",
                                       "\tA tab is no blank", "Last line without an ending"));
    EXPECT_TRUE(state.tags.loaded);
    // Loading selects nothing. The first tag line is selected when the window is opened for a
    // choice, not here.
    EXPECT_EQ(tagList().listIndex(), -1);
    // Lines from the file are not new ones; if they were listed here, they could be mistaken for
    // lines of the run.
    EXPECT_TRUE(newTagList().empty());
}

// The progress window as it was when loading took it away.
struct StatusSeen {
    std::string caption, title;
    int min = 0, max = 0, value = 0;
    // The defaults differ from what the test expects (Cancel hidden, minimum 1), so a progress
    // window that was never made and destroyed makes the test fail.
    bool cancelVisible = true;
};
class WatchedStatus : public StatusForm {
public:
    WatchedStatus(Toolkit& tk, StatusSeen& seen) : StatusForm(tk), seen_(seen) {}
    // The last moment at which the controls can be read: the base class, which owns them, is
    // destroyed after this body. The test itself comes too late, as the window is already gone
    // when loading returns.
    ~WatchedStatus() override {
        seen_.caption = caption();
        seen_.title = frame("STATUS_TITLE").caption();
        seen_.min = gauge("HScroll1").min();
        seen_.max = gauge("HScroll1").max();
        seen_.value = gauge("HScroll1").value();
        seen_.cancelVisible = control("S_CANCEL").visible();
    }

private:
    // Belongs to the test and must outlive the form, because the destructor writes to it.
    StatusSeen& seen_;
};

TEST_F(TaglinesTest, LoadingShowsTheProgressWindowAndUnloadsIt) {
    struct Case {
        int lines;
        // The redraws are one for showing the window plus one for each visible step of the gauge,
        // which starts at 1. With 4 lines it goes from 1 to 5, so 1 + 4; with 20 lines it reaches
        // its maximum of 10 after nine steps, and the other eleven lines draw nothing.
        int max, value, redraws;
    } cases[] = {
        // 10 bytes a line: the gauge runs to lines * 10 / 40 + 5.
        {4, 6, 5, 1 + 4},    // 4 lines: the counter ends at 5
        {20, 10, 10, 1 + 9}, // past the end the gauge stays full and is not drawn again
        // A long file: drawn again only when one more of its 55 cells fills.
        {4000, 1005, 1005, 1 + 55},
        {0, 5, 1, 1},
    };
    for (const auto& c : cases) {
        std::string bytes;
        for (int i = 0; i < c.lines; ++i) {
            bytes += "Tag line\r\n";
        }
        writeTags(bytes);
        StatusSeen seen;
        // Registered anew in each round, because the maker refers to the seen of this round, which
        // ends with the loop body.
        tk.registerForm("Status", [&] { return std::make_unique<WatchedStatus>(tk, seen); });
        // A window still loaded from the round before would keep its old list and not read the new
        // file.
        if (tk.isLoaded("Taglines")) {
            form("Taglines").unload();
        }
        // Counted after the unloading, so that drawing caused by that does not get into the sum.
        int before = backend.redraws();
        form("Taglines");
        EXPECT_FALSE(tk.isLoaded("Status")) << c.lines;
        EXPECT_EQ(seen.caption, "Loading Taglines...");
        EXPECT_EQ(seen.title, "Tag lines for your replies");
        EXPECT_FALSE(seen.cancelVisible);
        EXPECT_EQ(seen.min, 1);
        EXPECT_EQ(seen.max, c.max) << c.lines;
        EXPECT_EQ(seen.value, c.value) << c.lines;
        EXPECT_EQ(backend.redraws() - before, c.redraws) << c.lines;
        EXPECT_EQ(entries().size(), static_cast<std::size_t>(c.lines));
    }
    EXPECT_THAT(backend.transcript(), ::testing::Contains("show Status"));
}

// The sum is rounded, not the quotient alone: 20 bytes give 0.5 + 5 = 5.5 and so 6, where rounding
// 0.5 first would give 5. Other halves are 60 bytes, 6.5 to 6, and 100 bytes, 7.5 to 8. 2000000
// bytes would give 50005 and are held at 32767.
TEST(TagGauge, MaximumIsTheSizeOverFortyPlusFiveRoundedHalfToEven) {
    struct Case {
        std::int64_t size;
        int max;
    } cases[] = {
        {0, 5},  {19, 5},  {20, 6},  {21, 6},    {40, 6},          {59, 6},   {60, 6},
        {61, 7}, {100, 8}, {140, 8}, {1000, 30}, {2000000, 32767}, {220, 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(taglines::GaugeMaximum(c.size), c.max) << c.size << " bytes";
    }
}

// The entry that says there is no file is never a tag line: picked in any way, the
// reply gets none, and the window says how to make one.
TEST_F(TaglinesTest, WithoutTheFileTheListHoldsOnlyTheNotFoundEntryWhichIsNoTag) {
    EXPECT_THAT(entries(), ElementsAre("No TagLines File Found."));
    // No progress window comes up when there is no file to read.
    EXPECT_THAT(backend.transcript(), ::testing::Not(::testing::Contains("show Status")));
    EXPECT_TRUE(tagWindow().control("TAG_HINT").visible());
    const std::function<void()> picks[] = {
        [&] { script().click("Taglines", "TAG_COMMAND", UseTag); },
        [&] {
            script()
                .select("Taglines", "TAG_LIST", tag(0))
                .click("Taglines", "TAG_COMMAND", UseTag);
        },
        [&] { script().select("Taglines", "TAG_LIST", tag(0)).dblClick("Taglines", "TAG_LIST"); },
        [&] { script().select("Taglines", "TAG_LIST", tag(0)).key(key::Enter); },
        [&] { script().click("Taglines", "TAG_COMMAND", Random); },
    };
    for (const auto& pick : picks) {
        // Stale values are set again for each pick, since the pick before has cleared them; a pick
        // that did nothing at all would fail here.
        state.tags.current = "left over";
        state.tags.append = true;
        chooseWith(pick);
        EXPECT_EQ(state.tags.current, "");
        EXPECT_FALSE(state.tags.append);
    }
    // A tag line made in the run is one, and the hint goes; the entry stays none.
    state.tags.append = true;
    // The made line goes below the not-found entry, so the list now holds two entries that are no
    // tag lines and one that is.
    chooseWith([&] { script().click("Taglines", "TAG_COMMAND", MakeTag).input("Made"); });
    EXPECT_FALSE(tagWindow().control("TAG_HINT").visible());
    // Use Tag finds the made line selected, because making a line counts as using it. Random has
    // just this one line to draw from and must pass over both other entries.
    for (int command : {UseTag, Random}) {
        state.tags.current.clear();
        choose(command);
        EXPECT_EQ(state.tags.current, "Made") << command;
        EXPECT_TRUE(state.tags.append) << command;
    }
    // The not-found entry is still in the list and still turns the tag line off, even now that a
    // real one exists.
    chooseWith([&] { script().select("Taglines", "TAG_LIST", tag(0)).key(key::Enter); });
    EXPECT_FALSE(state.tags.append);
}

TEST_F(TaglinesTest, TheHintTellsHowToMakeATagLineBetweenRandomAndExit) {
    // The file exists here, so the hint depends on there being no tag lines and not on a missing
    // file.
    writeTags("; nothing but comments\r\n");
    Form& w = tagWindow();
    // Fills the gap in the button row exactly: Random ends before column 28 + 12 = 40, and the
    // hint covers columns 41 to 61, right up to Exit at 62. Its longest lines have 19 characters,
    // which fit in the width of 21.
    EXPECT_EQ(w.control("TAG_HINT").rect(), (Rect{18, 41, 3, 21}));
    EXPECT_EQ(w.label("TAG_HINT").caption(),
              "No tag lines yet:\rMake Tag types one,\rTake Tag keeps one.");
    w.show();
    EXPECT_EQ(cells(20, 43, 17), "No tag lines yet:");
    EXPECT_EQ(cells(21, 43, 19), "Make Tag types one,");
    EXPECT_EQ(cells(22, 43, 19), "Take Tag keeps one.");
}

// The window opens with the focus on the list and the tag line last used selected, so
// that Down and Enter choose the next one; it remembers that for the whole run.
TEST_F(TaglinesTest, OpensOnTheListWithTheLastTagUsedSelected) {
    writeTags("Zero\r\nOne\r\nTwo\r\nThree\r\n");
    chooseWith([&] {
        // Runs while the window is open. Loading left nothing selected, so the selection of the
        // first tag line comes from opening the window.
        script().call([&] {
            EXPECT_EQ(form("Taglines").activeControl(), &tagList());
            EXPECT_EQ(tagList().listIndex(), tag(0));
        });
        // Two steps down from the first tag line reach the third, "Two"; without the focus on the
        // list the keys would not get there.
        script().key(key::Down).key(key::Down).key(key::Enter);
    });
    EXPECT_EQ(state.tags.current, "Two");
    // Left by a button: the focus is back on the list next time, on the same line.
    chooseWith([&] {
        script().call([&] {
            EXPECT_EQ(form("Taglines").activeControl(), &tagList());
            EXPECT_EQ(tagList().listIndex(), tag(2));
        });
        script().key(key::Down).click("Taglines", "TAG_COMMAND", UseTag);
    });
    EXPECT_EQ(state.tags.current, "Three");
    // Exit changes nothing; Random and Make Tag are uses too.
    chooseWith([&] { script().select("Taglines", "TAG_LIST", tag(0)).key(key::Escape); });
    chooseWith([&] {
        // The move to the first line before Esc has been forgotten: the line last used, "Three",
        // is selected again.
        script().call([&] { EXPECT_EQ(tagList().listIndex(), tag(3)); });
        script().click("Taglines", "TAG_COMMAND", Random);
    });
    // Read after the choice, while the hidden window is still loaded, since the number that Random
    // draws is not the point of this test.
    const int drawn = tagList().listIndex();
    chooseWith([&] {
        script().call([&] { EXPECT_EQ(tagList().listIndex(), drawn); });
        script().click("Taglines", "TAG_COMMAND", MakeTag).input("Four");
    });
    chooseWith([&] {
        script().call([&] { EXPECT_EQ(tagList().listIndex(), tag(4)); });
        script().key(key::Escape);
    });
    // The window reloaded in the same run still knows it.
    form("Taglines").unload();
    // "Four" has not been saved, and the file has just four lines. For the fifth to be selected
    // after reloading, the lines added in the run must be put back behind those of the file.
    chooseWith([&] {
        script().call([&] { EXPECT_EQ(tagList().listIndex(), tag(4)); });
        script().key(key::Escape);
    });
}

TEST_F(TaglinesTest, LoadingReadsUtf8AndCp437Files) {
    struct Case {
        const char* what;
        std::string bytes;
        // The list hands its text out in CP437, whatever the file uses, and a character without a
        // place there becomes a question mark. In the second case the byte order mark is taken off
        // first, or the semicolon after it would not be in the first column. In the last, the lone
        // byte after Ctrl-Z is not valid UTF-8, so the three bytes before it stay three
        // characters.
        std::vector<std::string> cp437;
    } cases[] = {
        {"UTF-8", "Caf\xC3\xA9 \xE2\x95\x90\xE2\x95\x90 \xCF\x80\r\n", {"Caf\x82 \xCD\xCD \xE3"}},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF;comment\r\nPlain\r\n", {"Plain"}},
        {"UTF-8 without a CP437 character", "Snowman \xE2\x98\x83\r\n", {"Snowman ?"}},
        {"CP437", "Caf\x82 \xCD\xCD\r\n", {"Caf\x82 \xCD\xCD"}},
        // What follows a Ctrl-Z is no text, but its bytes tell the encoding too.
        {"CP437 after Ctrl-Z", "\xE2\x95\x90\r\n\x1a\xCD", {"\xE2\x95\x90"}},
    };
    for (const auto& c : cases) {
        writeTags(c.bytes);
        // Forces the next round to read its own file.
        if (tk.isLoaded("Taglines")) {
            form("Taglines").unload();
        }
        EXPECT_EQ(entries(), c.cp437) << c.what;
    }
}

TEST_F(TaglinesTest, TheFileIsReadOncePerRun) {
    writeTags("Before\r\n");
    form("Taglines");
    // The window is still loaded, so neither asking for it again nor opening it and leaving by
    // Exit looks at the file a second time.
    writeTags("After\r\n");
    form("Taglines");
    choose(Exit);
    EXPECT_THAT(entries(), ElementsAre("Before"));
}

TEST_F(TaglinesTest, OverflowTellsTheCodeAndTheCountAndKeepsWhatWasLoaded) {
    std::string bytes;
    // Five lines more than the list can take. They are numbered from 0, so the last one kept is
    // T32766 and the five after it are dropped.
    for (int i = 0; i < taglines::TagCapacity + 5; ++i) {
        bytes += "T" + std::to_string(i) + "\r\n";
    }
    writeTags(bytes);
    // Two boxes come up while the window loads, the first with the bare code and the second with
    // the count, so both answers must be waiting beforehand.
    script().answer(msgbox::Ok).answer(msgbox::Ok);
    form("Taglines");
    EXPECT_THAT(backend.dialogs(),
                ElementsAre("| 7|0", "Oh no too many tags.|You have loaded  32767 taglines.\\r"
                                     "Please make your Tag Line Files Smaller.|0"));
    // Stopping early must still take the progress window away and close the tag file, just as a
    // full load does.
    EXPECT_FALSE(tk.isLoaded("Status"));
    EXPECT_EQ(files::openCount(), 0);
    auto& list = tagList();
    ASSERT_EQ(list.count(), taglines::TagCapacity + 1); // and "No tag line"
    EXPECT_EQ(list.item(list.count() - 1), "T32766");
    // The window is usable.
    choose(UseTag);
    EXPECT_EQ(state.tags.current, "T0");
}

// ----------------------------------------------------------------------------- commands

TEST_F(TaglinesTest, UseTagTakesTheSelectedEntryOrTheFirst) {
    writeTags("Zero\r\nOne\r\nTwo\r\n");
    // Nothing was picked by hand, so this takes the first line, which opening the window has
    // selected.
    choose(UseTag);
    EXPECT_EQ(state.tags.current, "Zero");
    EXPECT_EQ(tagList().listIndex(), tag(0));
    // The window is hidden but stays loaded, which is how the selection lasts until the next
    // reply.
    EXPECT_FALSE(form("Taglines").isVisible());

    chooseWith([&] {
        script().select("Taglines", "TAG_LIST", tag(2)).click("Taglines", "TAG_COMMAND", 0);
    });
    EXPECT_EQ(state.tags.current, "Two");
    // The selection stays for the next reply.
    choose(UseTag);
    EXPECT_EQ(state.tags.current, "Two");

    chooseWith(
        [&] { script().select("Taglines", "TAG_LIST", tag(1)).dblClick("Taglines", "TAG_LIST"); });
    EXPECT_EQ(state.tags.current, "One");

    chooseWith([&] { script().select("Taglines", "TAG_LIST", tag(0)).key(key::Enter); });
    EXPECT_EQ(state.tags.current, "Zero");
}

TEST_F(TaglinesTest, ExitKeepsTheCurrentTagLine) {
    writeTags("Zero\r\nOne\r\n");
    state.tags.append = true;
    // No choice has been made yet, so Exit leaves both values alone: the line is still empty and
    // the append switch still on.
    choose(Exit);
    EXPECT_EQ(state.tags.current, "");
    EXPECT_TRUE(state.tags.append);
    chooseWith([&] {
        script().select("Taglines", "TAG_LIST", tag(1)).click("Taglines", "TAG_COMMAND", 0);
    });
    // Moving the selection is no choice. Esc drops the move and leaves "One" as the current line.
    chooseWith([&] { script().select("Taglines", "TAG_LIST", tag(0)).key(key::Escape); });
    EXPECT_EQ(state.tags.current, "One");
    EXPECT_FALSE(form("Taglines").isVisible());
}

// "No tag line" heads the list, however it is picked: the reply gets none, and Exit and
// Esc keep none for the replies after it, until a tag line is used again. It is no tag
// line: Random never draws it and it never reaches the tag file.
TEST_F(TaglinesTest, NoTagLineIsKeptByExitAndEscUntilATagIsUsed) {
    writeTags("Zero\r\nOne\r\n");
    // Alt+N works at once, wherever the selection is; the other three pick the head entry, row 0,
    // by Enter, by the button and by a double click.
    const std::function<void()> picks[] = {
        [&] { script().key(altKey('n')); },
        [&] { script().select("Taglines", "TAG_LIST", 0).key(key::Enter); },
        [&] {
            script().select("Taglines", "TAG_LIST", 0).click("Taglines", "TAG_COMMAND", UseTag);
        },
        [&] { script().select("Taglines", "TAG_LIST", 0).dblClick("Taglines", "TAG_LIST"); },
    };
    for (std::size_t i = 0; i < std::size(picks); ++i) {
        SCOPED_TRACE(i);
        // A tag line in use first; each reply turns the append switch on.
        state.tags.append = true;
        // Puts a real line in use, so that the pick that follows has something to clear.
        chooseWith([&] { script().select("Taglines", "TAG_LIST", tag(1)).key(key::Enter); });
        EXPECT_EQ(state.tags.current, "One");
        ASSERT_TRUE(state.tags.append);
        chooseWith(picks[i]);
        EXPECT_FALSE(state.tags.append);
        EXPECT_EQ(state.tags.current, "");
        EXPECT_FALSE(form("Taglines").isVisible());
        // 0 leaves by the Exit button and 1 by Esc. The switch is turned on again before each, as
        // a new reply does, and leaving must turn it off because "none" was the last choice.
        for (int leave : {0, 1}) {
            state.tags.append = true;
            chooseWith([&] {
                // Shown again on "No tag line".
                script().call([&] { EXPECT_EQ(tagList().listIndex(), 0); });
                if (leave == 0) {
                    script().click("Taglines", "TAG_COMMAND", Exit);
                } else {
                    script().key(key::Escape);
                }
            });
            EXPECT_FALSE(state.tags.append) << leave;
            EXPECT_EQ(state.tags.current, "") << leave;
        }
    }
    // Random draws among the tag lines only, and ends "none" as Use Tag does.
    for (int draw = 0; draw < 40; ++draw) {
        state.tags.append = true;
        // Each draw starts from "none", with the head entry selected, so the checks below prove
        // that Random both leaves that entry and puts a tag line back in use.
        chooseWith([&] { script().key(altKey('n')); });
        state.tags.append = true;
        choose(Random);
        EXPECT_NE(tagList().listIndex(), 0) << draw;
        EXPECT_NE(state.tags.current, "") << draw;
        EXPECT_TRUE(state.tags.append) << draw;
    }
    const std::string drawn = state.tags.current;
    state.tags.append = true;
    // A tag line was used last, so Exit now leaves the switch on; after "none" the same button
    // turns it off.
    choose(Exit);
    EXPECT_TRUE(state.tags.append);
    EXPECT_EQ(state.tags.current, drawn);
    // Made, then saved at the end: the file gets the made line only.
    chooseWith([&] { script().key(altKey('n')); });
    state.tags.append = true;
    // Making a line ends "none" as well, which the Exit after it shows by leaving the switch on.
    chooseWith([&] { script().click("Taglines", "TAG_COMMAND", MakeTag).input("Made"); });
    state.tags.append = true;
    choose(Exit);
    EXPECT_TRUE(state.tags.append);
    EXPECT_EQ(state.tags.current, "Made");
    taglines::SaveNewTagLines(tk, state);
    // Neither the head entry nor the lines drawn by Random are written again; the made line alone
    // is added.
    EXPECT_EQ(tagFile(), "Zero\r\nOne\r\nMade\r\n");
}

// The key line names Alt+N; at 80 by 25 the window keeps its places.
TEST_F(TaglinesTest, TheKeyLineNamesNoTagLine) {
    writeTags("Zero\r\n");
    const auto& keys = taglines::WindowLayout().keys.keys;
    auto alt =
        std::find_if(keys.begin(), keys.end(), [](const KeyHelp& k) { return k.keys == "Alt+N"; });
    // Stops the test here, because the lines below read through the iterator.
    ASSERT_NE(alt, keys.end());
    EXPECT_EQ(alt->what, "No tag line");
    EXPECT_TRUE(alt->onLine);
    Form& w = tagWindow();
    w.show();
    EXPECT_EQ(w.rect(), (Rect{1, 1, 23, 77}));
    // The whole screen is gathered, so the test does not depend on the row of the key line, and a
    // failure prints what was there.
    std::string screen;
    for (int row = 0; row < 25; ++row) {
        screen += cells(row, 0, 80) + "\n";
    }
    EXPECT_THAT(screen, HasSubstr("Alt+N No tag line")) << screen;
}

TEST_F(TaglinesTest, MakeTagSetsAddsAndListsTheLine) {
    writeTags("Zero\r\n");
    state.tags.append = true;
    chooseWith([&] { script().click("Taglines", "TAG_COMMAND", MakeTag).input("My own tag"); });
    // The bars part title, prompt and the offered text, which is empty here; the answer follows
    // the arrow.
    EXPECT_TRUE(
        lineContains("inputbox Make your Own Tagline|Type in your Tag Line| -> \"My own tag\""));
    EXPECT_EQ(state.tags.current, "My own tag");
    EXPECT_TRUE(state.tags.append);
    // Whoever makes a line this way is not shown the Take Tag hint later, as TakeTag looks at the
    // same switch.
    EXPECT_TRUE(state.tags.hintShown);
    // The new line is kept in three places that must agree: the list to choose from, the lines
    // waiting to be saved and the hidden list.
    EXPECT_THAT(entries(), ElementsAre("Zero", "My own tag"));
    EXPECT_THAT(state.tags.added, ElementsAre("My own tag"));
    EXPECT_THAT(newTagList(), ElementsAre("My own tag"));
    EXPECT_FALSE(form("Taglines").isVisible());
}

TEST_F(TaglinesTest, MakeTagWithAnEmptyAnswerMeansNoTagLine) {
    writeTags("Zero\r\n");
    // Gives the reply a tag line first, so that the empty answer has something to take away.
    choose(UseTag);
    state.tags.append = true;
    chooseWith([&] { script().click("Taglines", "TAG_COMMAND", MakeTag).input(""); });
    EXPECT_EQ(state.tags.current, "");
    EXPECT_FALSE(state.tags.append);
    // Nothing was made, so the Take Tag hint is still to come.
    EXPECT_FALSE(state.tags.hintShown);
    // An empty line is no tag line: nothing is listed or kept for the file.
    EXPECT_THAT(entries(), ElementsAre("Zero"));
    EXPECT_TRUE(state.tags.added.empty());
}

TEST(TagRandom, TheSequenceOfARunStartsAt327680) {
    struct Draw {
        // x is the state after the draw, and the index is x * n / 2^24 rounded down. For 11837123
        // the fraction is about 0.7055, which gives 7 of 10, 2 of 3 and 70 of 100.
        std::uint32_t x;
        int of10, of3, of100;
    } draws[] = {
        {11837123, 7, 2, 70}, {8949370, 5, 1, 53}, {9722709, 5, 1, 57},
        {4858052, 2, 0, 28},  {5065847, 3, 0, 30}, {12997982, 7, 2, 77},
    };
    std::uint32_t x = TagState{}.random;
    ASSERT_EQ(x, 327680u);
    for (const auto& d : draws) {
        // The draw from ten entries alone moves the sequence on. The other sizes start again from
        // the same state, so one number is checked against four sizes.
        std::uint32_t before = x;
        EXPECT_EQ(taglines::RandomIndex(x, 10), d.of10) << "after " << before;
        EXPECT_EQ(x, d.x);
        std::uint32_t again = before;
        EXPECT_EQ(taglines::RandomIndex(again, 3), d.of3);
        again = before;
        EXPECT_EQ(taglines::RandomIndex(again, 100), d.of100);
        again = before;
        EXPECT_EQ(taglines::RandomIndex(again, 1), 0);
    }
    // The ends of the range: x = 0 picks the first entry, x = 2^24 - 1 the last.
    std::uint32_t toLast = 12895468, toFirst = 13497921;
    EXPECT_EQ(taglines::RandomIndex(toLast, 7), 6);
    EXPECT_EQ(toLast, (1u << 24) - 1);
    EXPECT_EQ(taglines::RandomIndex(toFirst, 7), 0);
    EXPECT_EQ(toFirst, 0u);
    // An empty range has no index to give, but the state moves on all the same, to the value of
    // the first draw above.
    std::uint32_t none = 327680;
    EXPECT_EQ(taglines::RandomIndex(none, 0), -1);
    EXPECT_EQ(none, 11837123u);
}

TEST_F(TaglinesTest, RandomWithTenEntriesFirstSelectsTheEighth) {
    std::string bytes;
    for (int i = 0; i < 10; ++i) {
        bytes += "Tag " + std::to_string(i) + "\r\n";
    }
    writeTags(bytes);
    // The first draw of a fresh state is about 0.7055, so 7 of 10, the eighth line. The state is
    // kept between choices, and the second draw, about 0.533, gives 5.
    choose(Random);
    EXPECT_EQ(tagList().listIndex(), tag(7));
    EXPECT_EQ(state.tags.current, "Tag 7");
    choose(Random);
    EXPECT_EQ(state.tags.current, "Tag 5");
    EXPECT_FALSE(form("Taglines").isVisible());
}

TEST_F(TaglinesTest, AnEmptyTagListGivesNoTagLine) {
    writeTags("; only comments\r\n\r\n   \r\n");
    // The file is there but holds no tag line; the head entry is still checked within entries().
    ASSERT_TRUE(entries().empty());
    EXPECT_TRUE(tagWindow().control("TAG_HINT").visible());
    for (int command : {UseTag, Random}) {
        state.tags.current = "left over";
        state.tags.append = true;
        choose(command);
        EXPECT_EQ(state.tags.current, "") << command;
        EXPECT_FALSE(state.tags.append) << command;
        // With no tag line to select, both commands leave the list without a selection instead of
        // falling back on the head entry.
        EXPECT_EQ(tagList().listIndex(), -1) << command;
        EXPECT_FALSE(form("Taglines").isVisible());
    }
}

// ----------------------------------------------------------------------------- Take Tag

TEST_F(TaglinesTest, TakeTagHintNoStopsAndIsNotShownAgain) {
    writeTags("Zero\r\n");
    script().answer(msgbox::No);
    taglines::TakeTag(tk, state, "Something");
    EXPECT_THAT(backend.dialogs(), ElementsAre(HintBox.substr(7)));
    // Set even though the answer was No: the hint has been seen, and the next call goes straight
    // to the input box.
    EXPECT_TRUE(state.tags.hintShown);
    EXPECT_TRUE(state.tags.added.empty());
    EXPECT_FALSE(lineContains("inputbox"));

    script().input("Something").answer(msgbox::Yes);
    taglines::TakeTag(tk, state, "Something");
    // The hint from the first call and the Save question from this one. Input boxes are not
    // counted among the dialogs.
    EXPECT_EQ(backend.dialogs().size(), 2u);
    EXPECT_EQ(backend.dialogs().back(), "Taglines|Save: Something|4");
    EXPECT_THAT(state.tags.added, ElementsAre("Something"));
}

TEST_F(TaglinesTest, TakeTagAddsTheAnswerAfterYes) {
    writeTags("Zero\r\n");
    // Answered in the order of the boxes: the hint, the input box, then the Save question.
    script().answer(msgbox::Yes).input("  A fine saying  ").answer(msgbox::Yes);
    taglines::TakeTag(tk, state, "  A fine saying  ");
    EXPECT_TRUE(lineContains(HintBox + " -> 6"));
    // The box offers the highlighted text with its blanks; they are trimmed from the answer, so
    // the Save question below shows none.
    EXPECT_TRUE(lineContains("inputbox Tag Stealer|Enter Tag to Steal|  A fine saying   -> "));
    EXPECT_TRUE(lineContains("msgbox Taglines|Save: A fine saying|4 -> 6"));
    EXPECT_THAT(state.tags.added, ElementsAre("A fine saying"));
    EXPECT_THAT(entries(), ElementsAre("Zero", "A fine saying"));
    EXPECT_TRUE(state.tags.hintShown);
    // The current tag line is the tag window's business.
    EXPECT_EQ(state.tags.current, "");
}

TEST_F(TaglinesTest, TakeTagLoadsTheTagWindowFirst) {
    writeTags("Zero\r\n");
    // Skips the hint, so the script needs no answer for it.
    state.tags.hintShown = true;
    script().input("Taken").answer(msgbox::Yes);
    taglines::TakeTag(tk, state, "Taken");
    // Nothing has asked for the window up to here. TakeTag loads it itself, so the taken line
    // lands behind those of the file.
    EXPECT_TRUE(state.tags.loaded);
    EXPECT_THAT(entries(), ElementsAre("Zero", "Taken"));
}

TEST_F(TaglinesTest, TakeTagStopsOnAnEmptyAnswerOrNo) {
    writeTags("Zero\r\n");
    state.tags.hintShown = true;
    script().input("");
    taglines::TakeTag(tk, state, "Something");
    // An answer of blanks is trimmed to nothing and then counts as empty, so no Save question
    // follows.
    script().input("   ");
    taglines::TakeTag(tk, state, "Something");
    script().input("Something").answer(msgbox::No);
    taglines::TakeTag(tk, state, "Something");
    // One question for three calls: just the last gets as far as Save, and there the No keeps the
    // line out.
    EXPECT_THAT(backend.dialogs(), ElementsAre("Taglines|Save: Something|4"));
    EXPECT_TRUE(state.tags.added.empty());
    EXPECT_TRUE(backend.scriptDone());
}

TEST_F(TaglinesTest, TakeTagKeepsSeventyCharactersTrimmed) {
    std::string hundred;
    for (int i = 0; i < 10; ++i) {
        hundred += "abcdefghi ";
    }
    struct Case {
        std::string answer;
        std::string kept;
    } cases[] = {
        {hundred, "abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi"},
        {"   " + hundred, "abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefg"},
        {std::string(69, 'x') + "yz", std::string(69, 'x') + "y"},
        {"  short  ", "short"},
        {std::string(80, ' ') + "late", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(taglines::StolenTag(c.answer), c.kept) << c.answer;
    }
}

TEST_F(TaglinesTest, TakeTagTurnsControlCharactersIntoBlanks) {
    writeTags("Zero\r\n");
    state.tags.hintShown = true;
    // A highlight across a line end, with an escape sequence of an ANSI message in it.
    const std::string highlighted = "end of one line\r\nstart of \x1b[1mthe next\x1b[0m\x07";
    // Each control character becomes one blank: the line end gives two, each escape character one
    // and the bell the last. The rest of an escape sequence, such as "[1m", is ordinary text and
    // stays.
    const std::string blanked = "end of one line  start of  [1mthe next [0m ";
    // The user takes the highlight as the input box offers it.
    script().input(blanked).answer(msgbox::Yes);
    taglines::TakeTag(tk, state, highlighted);
    EXPECT_TRUE(lineContains("inputbox Tag Stealer|Enter Tag to Steal|" + blanked + " -> "));
    // And a pasted answer with control characters in it keeps none either.
    script().input("one\rtwo\x1bthree\t").answer(msgbox::Yes);
    taglines::TakeTag(tk, state, "");
    EXPECT_THAT(state.tags.added,
                ElementsAre("end of one line  start of  [1mthe next [0m", "one two three"));
    taglines::SaveNewTagLines(tk, state);
    // A carriage return left inside a tag line would split it in two at the next load, because the
    // reader takes a lone one as a line end.
    EXPECT_EQ(tagFile(), "Zero\r\nend of one line  start of  [1mthe next [0m\r\none two three\r\n");
}

// Taken from a message in any characters, a tag line keeps them all: in the box, the
// question, the list and the file; 70 characters are 70 however many bytes they take.
TEST_F(TaglinesTest, TakeTagKeepsEveryCharacter) {
    writeTags("Zero\r\n");
    state.tags.hintShown = true;
    const std::string taken =
        "\u041F\u0440\u0438\u0432\u0435\u0442 \u2603 \u65E5\u672C"; // Привет ☃ 日本
    script().input(taken).answer(msgbox::Yes);
    taglines::TakeTag(tk, state, taken);
    EXPECT_TRUE(lineContains("inputbox Tag Stealer|Enter Tag to Steal|" + taken + " -> "));
    EXPECT_TRUE(lineContains("msgbox Taglines|Save: " + taken + "|"));
    EXPECT_THAT(state.tags.added, ElementsAre(taken));
    taglines::SaveNewTagLines(tk, state);
    EXPECT_EQ(tagFile(), "Zero\r\n" + taken + "\r\n");
    std::string cyrillic;
    for (int i = 0; i < 80; ++i) {
        cyrillic += "\u0416";
    }
    // Each letter takes two bytes, so the 70 characters kept of the 80 are the first 140 bytes.
    EXPECT_EQ(taglines::StolenTag(cyrillic), cyrillic.substr(0, 140));
}

TEST(TagText, BlankedReplacesEveryControlCharacter) {
    std::string all;
    for (int c = 0; c < 256; ++c) {
        all += static_cast<char>(c);
    }
    std::string blanked = taglines::Blanked(all);
    ASSERT_EQ(blanked.size(), 256u);
    for (int c = 0; c < 256; ++c) {
        // The bytes from 128 up must stay as they are, since the characters of UTF-8 text outside
        // ASCII are made of them.
        bool control = c < 32 || c == 127;
        // The cast is needed where char is signed: without it the bytes from 128 up would compare
        // as negative numbers.
        EXPECT_EQ(static_cast<unsigned char>(blanked[c]), control ? ' ' : c) << c;
    }
}

// ------------------------------------------------------------------------------ saving

TEST_F(TaglinesTest, SavingAppendsInTheEncodingOfTheFile) {
    // The run's lines are UTF-8; a CP437 file gets them in CP437.
    const std::vector<std::string> added = {"Caf\u00E9 \u2550\u2550", "Plain"};
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    } cases[] = {
        {"UTF-8", "Tag \xE2\x95\x90\r\n",
         "Tag \xE2\x95\x90\r\nCaf\xC3\xA9 \xE2\x95\x90\xE2\x95\x90\r\nPlain\r\n"},
        {"plain ASCII, read as UTF-8", "Tag\r\n",
         "Tag\r\nCaf\xC3\xA9 \xE2\x95\x90\xE2\x95\x90\r\nPlain\r\n"},
        {"CP437", "Tag \xCD\r\n", "Tag \xCD\r\nCaf\x82 \xCD\xCD\r\nPlain\r\n"},
        {"empty", "", "Caf\xC3\xA9 \xE2\x95\x90\xE2\x95\x90\r\nPlain\r\n"},
        {"last line without its end", "Tag",
         "Tag\r\nCaf\xC3\xA9 \xE2\x95\x90\xE2\x95\x90\r\nPlain\r\n"},
        {"LF line ends", "Tag\n", "Tag\nCaf\xC3\xA9 \xE2\x95\x90\xE2\x95\x90\r\nPlain\r\n"},
        {"ended by Ctrl-Z", "Tag \xCD\r\n\x1a", "Tag \xCD\r\nCaf\x82 \xCD\xCD\r\nPlain\r\n\x1a"},
    };
    for (const auto& c : cases) {
        writeTags(c.before);
        taglines::AppendTagLines("TAGLINES.TP", added);
        EXPECT_EQ(tagFile(), c.after) << c.what;
        // Read back, the file gives the same lines again.
        auto lines = taglines::TagLinesOf(tagFile());
        // Two lines are needed for the index below. What is read back is compared as UTF-8, for
        // the CP437 files as well.
        ASSERT_GE(lines.size(), 2u) << c.what;
        EXPECT_EQ(lines[lines.size() - 2], added[0]) << c.what;
        EXPECT_EQ(lines.back(), added[1]) << c.what;
    }
}

TEST_F(TaglinesTest, SavingAtTheEndWritesTheLinesOfTheRun) {
    writeTags("; mine\r\nOld\r\n");
    // Made first and taken second: both ways feed the same list of added lines, which is saved in
    // that order.
    chooseWith([&] { script().click("Taglines", "TAG_COMMAND", MakeTag).input("Made"); });
    script().input("Taken").answer(msgbox::Yes);
    taglines::TakeTag(tk, state, "Taken");
    taglines::SaveNewTagLines(tk, state);
    EXPECT_EQ(tagFile(), "; mine\r\nOld\r\nMade\r\nTaken\r\n");
    // Emptied once the lines are in the file; otherwise the second save would write them twice.
    EXPECT_TRUE(state.tags.added.empty());
    // A second save has nothing left to add.
    taglines::SaveNewTagLines(tk, state);
    EXPECT_EQ(tagFile(), "; mine\r\nOld\r\nMade\r\nTaken\r\n");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(TaglinesTest, SavingWithoutTheFileCreatesItInUtf8) {
    // The not-found entry is in the list now, and the check at the end shows that it does not get
    // into the new file.
    ASSERT_THAT(entries(), ElementsAre("No TagLines File Found."));
    chooseWith(
        [&] { script().click("Taglines", "TAG_COMMAND", MakeTag).input("Caf\u00E9 first"); });
    taglines::SaveNewTagLines(tk, state);
    ASSERT_TRUE(dir.has("TAGLINES.TP"));
    EXPECT_EQ(tagFile(), "Caf\xC3\xA9 first\r\n");
}

TEST_F(TaglinesTest, SavingKeepsTheFilesPermissions) {
    writeTags("Old\r\n");
    namespace fs = std::filesystem;
    // Other rights than a new file is likely to get, so a save that writes a new file and puts it
    // in place of the old one has to carry them over.
    fs::permissions(dir.path() + "TAGLINES.TP", fs::perms::owner_read | fs::perms::owner_write);
    // Set directly: saving works from the state alone and does not need the window.
    state.tags.added = {"New"};
    taglines::SaveNewTagLines(tk, state);
    EXPECT_EQ(tagFile(), "Old\r\nNew\r\n");
    EXPECT_EQ(fs::status(dir.path() + "TAGLINES.TP").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(TaglinesTest, SavingFindsTheFileWhateverItsLetterCase) {
    dir.write("TagLines.tp", "Old\r\n");
    state.tags.added = {"New"};
    taglines::SaveNewTagLines(tk, state);
    EXPECT_EQ(dir.read("TagLines.tp"), "Old\r\nNew\r\n");
    // A second file under the program's own spelling would part the new lines from the old ones.
    EXPECT_FALSE(dir.has("TAGLINES.TP"));
}

TEST_F(TaglinesTest, SavingNothingLeavesTheFileAlone) {
    // The line has no ending on purpose. A save with lines to add would put one in, so the
    // unchanged bytes prove that nothing was written.
    writeTags("Old");
    form("Taglines");
    taglines::SaveNewTagLines(tk, state);
    EXPECT_EQ(tagFile(), "Old");
    EXPECT_TRUE(backend.dialogs().empty());
}

// Answers every error dialog with one answer, after an action of the test.
class AnswerAfter : public ErrorAsker {
public:
    AnswerAfter(int answer, std::function<void()> before) : answer_(answer), before_(before) {}
    // Notes the code, runs the action and then answers, so a test can clear an obstacle between
    // the failed attempt and the next one.
    int ask(ErrorQuestion, int code) override {
        codes.push_back(code);
        before_();
        return answer_;
    }
    void tell(ErrorNotice, int) override {}
    std::vector<int> codes;

private:
    int answer_;
    std::function<void()> before_;
};

TEST_F(TaglinesTest, AFailedSaveAsksAndLeavesTheFileAsItWas) {
    writeTags("Old\r\n");
    state.tags.added = {"New"};
    // The new file cannot be written where it must go.
    const std::string blocker = dir.path() + ".TAGLINES.TP.new";
    // A directory under the name of the temporary file keeps that file from being opened, so the
    // save fails before it touches the tag file.
    std::filesystem::create_directory(blocker);
    script().answer(msgbox::No);
    taglines::SaveNewTagLines(tk, state);
    ASSERT_EQ(backend.dialogs().size(), 1u);
    EXPECT_THAT(backend.dialogs()[0],
                ::testing::StartsWith("Error!|Path/File access error has occurred!"));
    EXPECT_EQ(tagFile(), "Old\r\n");
    // After No the line still waits in the state, so a later save can write it.
    EXPECT_THAT(state.tags.added, ElementsAre("New"));
    // Yes tries again, once the way is free, and the line arrives once.
    AnswerAfter retry(msgbox::Yes, [&] { std::filesystem::remove(blocker); });
    GuardContext retrying(retry, tk);
    state.guards = &retrying;
    taglines::SaveNewTagLines(tk, state);
    // A single question: the first attempt failed with 75, the path/file access error, and the
    // second went through.
    EXPECT_THAT(retry.codes, ElementsAre(75));
    EXPECT_EQ(tagFile(), "Old\r\nNew\r\n");
}

} // namespace
