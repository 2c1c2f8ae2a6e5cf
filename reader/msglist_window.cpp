#include "reader/msglist_window.h"

#include "reader/list_lines.h"
#include "reader/reading.h"
#include "reader/search.h"
#include "ui/toolkit.h"

using namespace ui;

const FormLayout& MsglistForm::layout() {
    static const FormLayout msglist = [] {
        FormLayout l;
        l.name = Name;
        l.caption = "Conference Title Goes Here";
        l.rect = Rect{0, 1, 25, 77};
        l.fore = color::Black;
        l.back = color::Cyan;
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
            ch = 0;
            open();
        }
    };
    list.on.keyDown = [this](int, int& code, int shiftState) {
        ReaderContext r{this->toolkit(), state_};
        if (FindKey(r, code, shiftState, false)) {
            code = 0;
        }
    };
    auto& exit = button("Command1");
    exit.setCancel(true);
    exit.on.click = [this](int) {
        hide();
        this->toolkit().form("Conlist").show();
    };
}

void MsglistForm::onLayout() {
    auto& list = listBox("MSG_LIST");
    const std::size_t width = reader::listLineWidth(list.rect().cols, list.border());
    for (int i = 0; i < list.count(); ++i) {
        const std::string& whole = list.itemData(i);
        if (whole.empty()) {
            continue;
        }
        std::string line = whole.substr(0, width);
        const std::string& now = list.item(i);
        if (!now.empty() && now.front() == '*' && line.front() != '*') {
            line = reader::markedRead(line);
        }
        if (line != now) {
            list.setItem(i, std::move(line));
        }
    }
}

void MsglistForm::open() {
    ReaderContext r{toolkit(), state_};
    OpenSelectedMessage(r);
}
