/*
 * Keeps the message list's lines fitted to the list's width and passes its keys on to open or find
 * messages. Each entry carries its line's parts as item data beside the text it shows, so a line
 * can be built again without the packet. addLine() stores both, fitLines() rebuilds the text from
 * the data, and markRead() changes the two together. The form fits the lines again on every
 * layout. Enter and a double click open the selected message, and other keys are first offered to
 * the search.
 */
#include "reader/msglist_window.h"

#include "common/conference_window.h"
#include "reader/list_lines.h"
#include "reader/reading.h"
#include "reader/search.h"
#include "ui/toolkit.h"

#include <algorithm>

using namespace ui;

namespace msglist {

namespace {

// An entry's data: "U" for a UTF-8 line (else "C"), the number, a line feed, the body.
std::string entryData(const reader::ListLineParts& parts) {
    return (parts.utf8 ? "U" : "C") + parts.number + "\n" + parts.body;
}

// Takes the data apart at its first line feed, so the body may hold more of them but the number
// may not. "C12\nabc" has its line feed at 3, which gives the number "12" and the body "abc". On
// false, `parts` is left as it was.
bool partsOf(const ListBox& list, int position, reader::ListLineParts& parts) {
    const std::string& data = list.itemData(position);
    const std::size_t end = data.find('\n');
    if (data.empty() || (data[0] != 'U' && data[0] != 'C') || end == std::string::npos) {
        return false; // a line given whole
    }
    parts.utf8 = data[0] == 'U';
    parts.number = data.substr(1, end - 1);
    parts.body = data.substr(end + 1);
    return true;
}

// Read afresh on each call, since both the columns and the border decide how much of a line fits.
std::size_t lineWidth(const ListBox& list) {
    return reader::listLineWidth(list.rect().cols, list.border());
}

// Sets the line only where it differs from the one shown, in the encoding the entry was added
// with.
void show(ListBox& list, int position, const reader::ListLineParts& parts, std::string line) {
    if (parts.utf8) {
        if (list.itemUtf8(position) != line) {
            list.setItemUtf8(position, line);
        }
    } else if (list.item(position) != line) {
        list.setItem(position, std::move(line));
    }
}

} // namespace

// The number is fitted to its own width here, so numbers of different lengths line up only after
// fitLines() has run over the filled list.
void addLine(ListBox& list, const reader::ListLineParts& parts) {
    std::string line = reader::fittedListLine(parts, parts.number.size(), lineWidth(list));
    if (parts.utf8) {
        list.addItemUtf8(line);
    } else {
        list.addItem(std::move(line));
    }
    // The data goes to the last entry, which relies on the line just added standing at the end.
    list.setItemData(list.count() - 1, entryData(parts));
}

// Two passes, because no line can be laid out before the widest number is known: with the numbers
// "7" and "1203", both lines get a number column of 4. Lines without parts neither count for the
// width nor change.
void fitLines(ListBox& list) {
    std::size_t numberWidth = 0;
    reader::ListLineParts parts;
    for (int i = 0; i < list.count(); ++i) {
        if (partsOf(list, i, parts)) {
            numberWidth = std::max(numberWidth, parts.number.size());
        }
    }
    const std::size_t width = lineWidth(list);
    for (int i = 0; i < list.count(); ++i) {
        if (partsOf(list, i, parts)) {
            show(list, i, parts, reader::fittedListLine(parts, numberWidth, width));
        }
    }
}

// Marking twice does no harm: a line or body that already begins with '*' is left alone.
void markRead(ListBox& list, int position) {
    reader::ListLineParts parts;
    if (!partsOf(list, position, parts)) {
        const std::string& line = list.item(position);
        if (line.empty() || line.front() != '*') {
            list.setItem(position, reader::markedRead(line));
        }
        return;
    }
    if (!parts.body.empty() && parts.body.front() == '*') {
        return;
    }
    // The mark and the number place are plain characters in either encoding.
    parts.body = reader::markedRead(parts.body);
    // The mark must go into the data too, or the next fitLines() would build the line without it.
    list.setItemData(position, entryData(parts));
    // The mark is put on the shown line itself. Fitting it anew would need the number width of the
    // whole list, which is not known here.
    show(list, position, parts,
         reader::markedRead(parts.utf8 ? list.itemUtf8(position) : list.item(position)));
}

} // namespace msglist

// Built on the first call and kept, so the reference stays valid for the forms made from it.
const FormLayout& MsglistForm::layout() {
    static const FormLayout msglist = [] {
        FormLayout l;
        l.name = Name;
        l.caption = "Conference Title Goes Here";
        l.rect = Rect{0, 1, 25, 77};
        l.fore = color::Black;
        l.back = color::Cyan;
        // These labels share one name and are told apart by their index; controls that stand alone
        // have index -1.
        auto label = [&l](int index, std::string caption, Rect r, int fore) {
            l.controls.push_back(
                {Kind::Label, "Label1", index, std::move(caption), r, "", fore, color::Cyan});
        };
        // The list first: it takes the focus. It spans the window's inside (75 columns),
        // without a border: a line of 74 and the scroll bar.
        l.controls.push_back({Kind::ListBox, "MSG_LIST", -1, "", Rect{2, 0, 18, 75}, "",
                              color::Yellow, color::Blue});
        label(0, "Date:", Rect{0, 1, 1, 5}, color::LightCyan);
        label(1, "Time:", Rect{0, 61, 1, 5}, color::LightCyan);
        label(2, "From", Rect{1, 6, 1, 5}, color::Yellow);
        label(3, "To", Rect{1, 29, 1, 3}, color::Yellow);
        label(4, "Subject", Rect{1, 54, 1, 8}, color::Yellow);
        label(5, "* = Previously Read", Rect{20, 2, 1, 20}, color::LightCyan);
        label(6, "Ctrl+F find  Ctrl+T find in the text too  F3 find again", Rect{21, 2, 1, 56},
              color::LightCyan);
        l.controls.push_back({Kind::Button, "Command1", -1, "E&xit", Rect{20, 61, 3, 12}, "",
                              color::Black, color::Cyan});
        l.mainControl = "MSG_LIST";
        l.placement = Placement::Fill;
        l.stretch = {{"MSG_LIST", Stretch::Both}};
        // The find keys stand on the window's own line above.
        l.keys.keys = {
            HelpKeys,
            {"Enter", "Read", true, "", "Read the selected message"},
            {"Up/Down", "Move", true, "Arrows, PgUp, PgDn", "Move through the list"},
            {"Esc", "Exit", true, "Esc, Alt+X", "Back to the conference window"},
            {"Ctrl+F", "Find", false, "Ctrl+F", "Find in From, To and Subject"},
            {"Ctrl+T", "Find in the text too", false},
            {"F3", "Find again", false},
        };
        return l;
    }();
    return msglist;
}

MsglistForm::MsglistForm(Toolkit& toolkit, ProgramState& state)
    : Form(toolkit, layout()), state_(state) {
    auto& list = listBox("MSG_LIST");
    list.setBorder(false);
    list.on.dblClick = [this](int) { open(); };
    list.on.keyPress = [this](int, int& ch) {
        if (ch == '\r') {
            // Cleared before open(), so the key is already used up when another window comes to
            // the front.
            ch = 0;
            open();
        }
    };
    list.on.keyDown = [this](int, int& code, int shiftState) {
        // Here `toolkit` alone would name the constructor's parameter, which the lambda does not
        // capture; this-> reaches the form's own method.
        ReaderContext r{this->toolkit(), state_};
        if (FindKey(r, code, shiftState, false)) {
            // Only a key the search took is cleared; the others stay for the list, such as the
            // arrows that move through it.
            code = 0;
        }
    };
    auto& exit = button("Command1");
    // Esc then works as a press of this button, so both ways out run the same handler.
    exit.setCancel(true);
    exit.on.click = [this](int) {
        hide();
        state_.conferences().show();
    };
}

// fitLines() reads the list's current rectangle, so the list must have its new size by now.
void MsglistForm::onLayout() { msglist::fitLines(listBox("MSG_LIST")); }

void MsglistForm::open() {
    ReaderContext r{toolkit(), state_};
    OpenSelectedMessage(r);
}
