// Unicode in the window layer: UTF-8 and CP437 text in and out of the controls, wide
// characters in the screen cells, and typed characters CP437 lacks.
#include "harness.h"

#include <clocale>
#include <cwchar>
#include <locale.h>

namespace {

using namespace ui;
using namespace uitest;

TEST(UnicodeText, ShownAndWidthOfTheCharacters) {
    struct Case {
        char32_t ch, shown;
        int width;
    } cases[] = {
        {U'a', U'a', 1},
        {U'Ж', U'Ж', 1},
        {U'用', U'用', 2},
        {U'가', U'가', 2},
        {U'😀', U'😀', 2},
        {1, U'☺', 1},
        {0, U' ', 1},
        {127, U'⌂', 1},
        {0xDCFF, 0xFFFD, 1},
        {0x85, 0xFFFD, 1},
        {0x0378, 0xFFFD, 1},
        {0xD800, 0xFFFD, 1},
        // Combining marks and joiners stay and take no cell of their own; a spacing
        // vowel sign takes one.
        {0x0301, 0x0301, 0},
        {0x200D, 0x200D, 0},
        {0x0300, 0x0300, 0},
        {0x093E, 0x093E, 1},
        {0x09BE, 0x09BE, 1},
        {0x0E31, 0x0E31, 0},
        {0xFE0F, 0xFE0F, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unicode::shown(c.ch), c.shown) << static_cast<unsigned>(c.ch);
        EXPECT_EQ(unicode::width(unicode::shown(c.ch)), c.width) << static_cast<unsigned>(c.ch);
    }
}

// The widths are the C library's: every code point that wcwidth gives a width, under a
// UTF-8 locale of the test's own, takes as many cells here. The controls are the one
// exception: they show as their CP437 glyphs (NUL, which wcwidth counts as 0, as a
// blank), one cell each.
TEST(UnicodeText, WidthsAreThoseOfTheCLibrary) {
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    ASSERT_NE(utf8, nullptr) << "no C.UTF-8 locale";
    locale_t previous = uselocale(utf8);
    std::vector<std::pair<char32_t, int>> expected;
    for (char32_t ch = 0; ch <= 0x10FFFF; ++ch) {
        int w = wcwidth(static_cast<wchar_t>(ch));
        if (w >= 0 && ch >= 0x20) {
            expected.push_back({ch, w});
        }
    }
    uselocale(previous);
    freelocale(utf8);
    ASSERT_GT(expected.size(), 100000u);
    int differences = 0;
    for (auto [ch, w] : expected) {
        const char32_t shown = unicode::shown(ch);
        if (shown != ch || unicode::width(shown) != w) {
            if (++differences <= 10) {
                ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(ch) << ": shown U+"
                              << static_cast<unsigned>(shown) << " of width "
                              << unicode::width(shown) << ", wcwidth " << std::dec << w;
            }
        }
    }
    EXPECT_EQ(differences, 0);
}

// The program's own locale is not the one the widths are counted under.
TEST(UnicodeText, WidthsDoNotDependOnTheProgramsLocale) {
    const char* before = setlocale(LC_ALL, nullptr);
    const std::string saved = before ? before : "C";
    setlocale(LC_ALL, "C");
    EXPECT_EQ(unicode::width(U'用'), 2);
    EXPECT_EQ(unicode::width(U'\u0301'), 0);
    setlocale(LC_ALL, saved.c_str());
}

class UnicodeBoxTest : public UiTest {
public:
    // The field's text area starts at screen row 4, column 12.
    UnicodeBoxTest() {
        define(window("W", {2, 10, 8, 40},
                      {control(Kind::TextBox, "Text1", {1, 1, 1, 10}),
                       control(Kind::Label, "Label1", {3, 1, 1, 30})}));
        form("W").show();
    }
    TextBox& box() { return form("W").textBox("Text1"); }
    Cell cell(int row, int col) {
        ScreenBuffer b;
        tk.render(b);
        return b.at(row, col);
    }
};

TEST_F(UnicodeBoxTest, EveryCp437ByteGoesInAndComesOutAsItself) {
    std::string all;
    for (int b = 1; b < 256; ++b) {
        if (b != '\r' && b != '\n') { // a single line keeps no line breaks
            all += static_cast<char>(b);
        }
    }
    box().setText(all);
    EXPECT_EQ(box().text(), all);
    EXPECT_EQ(box().chars().size(), all.size());
    EXPECT_EQ(box().textUtf8(), cp437::toUtf8(all, cp437::Controls::Text));
    box().setText("Caf\x82");
    EXPECT_EQ(box().textUtf8(), "Café");
    EXPECT_EQ(cells(4, 12, 4), "Café");
}

TEST_F(UnicodeBoxTest, Utf8TextIsShownAsItsCharactersAndCp437CallsSeeQuestionMarks) {
    box().setTextUtf8("Дом用户");
    EXPECT_EQ(cellsLike(4, 12, "Дом用户"), "Дом用户");
    EXPECT_EQ(cell(4, 15).ch, U'用');
    EXPECT_TRUE(cell(4, 16).rightHalf);
    EXPECT_EQ(cell(4, 17).ch, U'户');
    EXPECT_EQ(box().text(), "?????");
    // Selection counts characters.
    box().setSelStart(1);
    box().setSelLength(3);
    EXPECT_EQ(box().selTextUtf8(), "ом用");
    box().setSelTextUtf8("ü");
    EXPECT_EQ(box().textUtf8(), "Дü户");
    EXPECT_EQ(box().text(), "?\x81?");
}

TEST_F(UnicodeBoxTest, CombiningMarksJoinTheCellBeforeThem) {
    // "é" as e and a combining acute, a Devanagari vowel sign that takes a cell, then x.
    box().setTextUtf8("e\u0301\u0915\u093Ex");
    EXPECT_EQ(cell(4, 12).ch, U'e');
    EXPECT_EQ(cell(4, 12).marks[0], U'\u0301');
    EXPECT_EQ(cell(4, 13).ch, U'\u0915');
    EXPECT_EQ(cell(4, 14).ch, U'\u093E');
    EXPECT_EQ(cell(4, 15).ch, U'x');
    EXPECT_EQ(cells(4, 12, 4), "e\u0301\u0915\u093Ex");
    // A mark after a wide character goes with its left half.
    box().setTextUtf8("用\u0301y");
    EXPECT_EQ(cell(4, 12).marks[0], U'\u0301');
    EXPECT_TRUE(cell(4, 13).rightHalf);
    EXPECT_EQ(cell(4, 14).ch, U'y');
    // Drawing over the cell takes its marks away.
    box().setTextUtf8("ab");
    EXPECT_EQ(cell(4, 12).marks[0], 0u);
}

TEST_F(UnicodeBoxTest, TabsReachTheNextMultipleOfEightColumns) {
    define(window("T", {10, 0, 8, 60}, {control(Kind::TextBox, "Text1", {1, 1, 4, 40})}));
    form("T").show();
    TextBox& t = form("T").textBox("Text1");
    t.setMultiLine(true);
    struct Case {
        const char* text;
        int col; // the column of the x, from the text area's start
    } cases[] = {
        {"\tx", 8},    {"abc\tx", 8}, {"abcdefg\tx", 8}, {"abcdefgh\tx", 16},
        {"\t\tx", 16}, {"用\tx", 8},  {"e\u0301\tx", 8},
    };
    for (const auto& c : cases) {
        t.setTextUtf8(c.text);
        ScreenBuffer b;
        tk.render(b);
        // The box's text area starts at screen row 13, column 3, inside its border.
        const std::string row = b.rowText(13);
        int at = -1;
        for (int i = 3; i < ScreenCols && at < 0; ++i) {
            if (b.at(13, i).ch == U'x') {
                at = i - 3;
            }
        }
        EXPECT_EQ(at, c.col) << c.text;
        // No glyph of its own: the tab is blanks.
        EXPECT_EQ(row.find("\xE2\x97\x8B"), std::string::npos) << c.text;
    }
    // The caret after the tab stands at the tab stop.
    t.setTextUtf8("ab\tcd");
    t.setFocus();
    t.setSelStart(3);
    int row, col;
    ASSERT_TRUE(t.caret(row, col));
    EXPECT_EQ(col, 3 + 8);
}

TEST_F(UnicodeBoxTest, TheCaretAndScrollingCountScreenColumns) {
    box().setTextUtf8("用户用户用户ab");
    box().setFocus();
    int row, col;
    box().setSelStart(2);
    ASSERT_TRUE(box().caret(row, col));
    EXPECT_EQ(col, 12 + 4); // two wide characters before it
    // At the end the field scrolls to keep the caret in sight: the first wide character
    // in sight is cut by the left edge and shows as a blank.
    box().setSelStart(8);
    ASSERT_TRUE(box().caret(row, col));
    EXPECT_EQ(col, 12 + 9);
    EXPECT_EQ(box().leftCol(), 5);
    EXPECT_EQ(cells(4, 12, 9), " 户用户ab");
    // Left over a wide character moves the caret two cells.
    tk.key(specialKey(key::Left));
    tk.key(specialKey(key::Left));
    tk.key(specialKey(key::Left));
    ASSERT_TRUE(box().caret(row, col));
    EXPECT_EQ(col, 12 + 5);
}

TEST_F(UnicodeBoxTest, AWideCharacterWithoutRoomForItsRightHalfShowsAsABlank) {
    // Nine columns of "a" leave one for the wide character at the field's edge.
    box().setTextUtf8("aaaaaaaaa用");
    EXPECT_EQ(cells(4, 12, 10), "aaaaaaaaa ");
    EXPECT_FALSE(cell(4, 22).rightHalf); // the window's own cell after the field
    ScreenBuffer b;
    Painter p(b, Rect{0, 0, ScreenRows, ScreenCols});
    p.putChar(0, 5, U'用', color::White, color::Blue);
    p.putChar(0, 79, U'用', color::White, color::Blue);
    EXPECT_EQ(b.at(0, 79).ch, U' ');
    // Drawing over either half leaves a blank in the other.
    p.putChar(0, 6, U'x', color::White, color::Blue);
    EXPECT_EQ(b.at(0, 5).ch, U' ');
    EXPECT_FALSE(b.at(0, 6).rightHalf);
    p.putChar(0, 10, U'用', color::White, color::Blue);
    p.putChar(0, 10, U'y', color::White, color::Blue);
    EXPECT_EQ(b.at(0, 11).ch, U' ');
    EXPECT_FALSE(b.at(0, 11).rightHalf);
    EXPECT_EQ(b.rowText(0), "      x   y");
    // A fill that covers the right half only.
    p.putChar(1, 20, U'户', color::White, color::Blue);
    p.fill(Rect{1, 21, 1, 3}, '-', color::White, color::Blue);
    EXPECT_EQ(b.at(1, 20).ch, U' ');
    EXPECT_EQ(b.rowText(1), std::string(21, ' ') + "---");
}

TEST_F(UnicodeBoxTest, TypedCharactersAreUnicodeAndKeyPressSeesTheirCp437Form) {
    std::vector<int> seen;
    form("W").on("Text1").keyPress = [&](int, int& ch) {
        seen.push_back(ch);
        if (ch == 'q') {
            ch = 'Q'; // a procedure's own character goes in instead
        }
    };
    script().typeUtf8("W", "Text1", "é€Жq");
    play();
    EXPECT_EQ(box().textUtf8(), "é€ЖQ");
    EXPECT_EQ(seen, (std::vector<int>{0x82, '?', '?', 'q'}));
    EXPECT_EQ(cellsLike(4, 12, "é€ЖQ"), "é€ЖQ");
}

// Labels, lists, file lists and combo boxes take UTF-8 text beside CP437 text.
class Utf8ControlsTest : public UiTest {
public:
    // Inside the window from screen row 1, column 1.
    Utf8ControlsTest() {
        tk.setFileLister([](const std::string&, const std::string&) {
            return std::vector<std::string>{"Почта.QWK", "raw\xff.QWK"};
        });
        define(window("U", {0, 0, 20, 60},
                      {control(Kind::Label, "Label1", {0, 0, 1, 20}),
                       control(Kind::ListBox, "List1", {1, 0, 5, 20}),
                       control(Kind::FileList, "Files", {6, 0, 5, 20}),
                       control(Kind::ComboBox, "Combo1", {12, 0, 1, 20})}));
        form("U").show();
    }
    Form& u() { return form("U"); }
};

TEST_F(Utf8ControlsTest, ALabelShowsUtf8TextAndAlignsItByItsCells) {
    Label& l = u().label("Label1");
    l.setCaptionUtf8("用户 Дом");
    EXPECT_EQ(cellsLike(1, 1, "用户 Дом"), "用户 Дом");
    EXPECT_EQ(l.caption(), "?? ???");
    EXPECT_EQ(l.captionUtf8(), "用户 Дом");
    // Eight cells in twenty: six blanks either side.
    l.setAlign(Label::Align::Center);
    EXPECT_EQ(cells(1, 1, 20), "      用户 Дом      ");
    l.setCaption("Caf\x82");
    EXPECT_EQ(l.captionUtf8(), "Café");
    EXPECT_EQ(cells(1, 1, 20), "        Café        ");
}

TEST_F(Utf8ControlsTest, ListEntriesGivenAsUtf8AreShownAndKeepTheirBytes) {
    ListBox& list = u().listBox("List1");
    list.addItem("Caf\x82");
    list.addItemUtf8("Дом");
    list.addItemUtf8("raw\xff", 0);
    EXPECT_EQ(cells(3, 2, 4), "raw\uFFFD");
    EXPECT_EQ(cells(4, 2, 4), "Café");
    EXPECT_EQ(cells(5, 2, 3), "Дом");
    EXPECT_EQ(list.item(2), "???");
    EXPECT_EQ(list.itemUtf8(0), "raw\xff");
    EXPECT_EQ(list.itemUtf8(1), "Café");
    list.setItemData(2, "kept");
    list.setItemUtf8(2, "用");
    EXPECT_EQ(list.itemData(2), "kept");
    EXPECT_EQ(cells(5, 2, 3), "用 ");
    list.setItem(2, "plain");
    EXPECT_EQ(list.itemUtf8(2), "plain");
    EXPECT_EQ(cells(5, 2, 5), "plain");
}

TEST_F(Utf8ControlsTest, AFileListShowsNamesAsUtf8AndGivesTheirBytes) {
    FileListBox& files = u().fileList("Files");
    files.setPath("/mail/");
    EXPECT_EQ(cellsLike(8, 2, "Почта.QWK"), "Почта.QWK");
    EXPECT_EQ(cells(9, 2, 8), "raw\uFFFD.QWK");
    files.setListIndex(1);
    EXPECT_EQ(files.fileName(), "raw\xff.QWK");
    files.setListIndex(0);
    EXPECT_EQ(files.fileName(), "Почта.QWK");
}

TEST_F(Utf8ControlsTest, PickingAUtf8EntryOfAComboBoxPutsItInTheField) {
    ComboBox& combo = u().comboBox("Combo1");
    combo.addItem("Caf\x82");
    combo.addItemUtf8("Дом用");
    combo.setListIndex(1);
    EXPECT_EQ(combo.textUtf8(), "Дом用");
    EXPECT_EQ(cellsLike(13, 1, "Дом用"), "Дом用");
    combo.setListIndex(0);
    EXPECT_EQ(combo.text(), "Caf\x82");
}

} // namespace
