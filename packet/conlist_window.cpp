#include "packet/conlist_window.h"

#include "ui/toolkit.h"

#include <ctime>

using namespace ui;

const FormLayout& ConlistForm::layout() {
    static const FormLayout conlist = [] {
        FormLayout l;
        l.name = "Conlist";
        l.caption = "TALLPOST - off-line mail for bulletin board callers";
        l.rect = Rect{0, 0, 25, 80};
        l.controls = {
            {Kind::Label, "DATE_BOX", -1, "", Rect{0, 3, 1, 12}},
            {Kind::Label, "TIME_BOX", -1, "", Rect{0, 65, 1, 12}},
            {Kind::Frame, "Frame1", -1, "Select Area to Read:", Rect{1, 1, 16, 76}},
            {Kind::Label, "Label1", 0, "Area #", Rect{0, 1, 1, 8}, "Frame1"},
            {Kind::Label, "Label1", 1, "Total", Rect{0, 11, 1, 8}, "Frame1"},
            {Kind::Label, "Label1", 2, "Area Description", Rect{0, 48, 1, 20}, "Frame1"},
            {Kind::Label, "Label1", 3, "Personal", Rect{2, 21, 1, 9}},
            {Kind::Label, "Label1", 4, "UnRead", Rect{2, 33, 1, 8}},
            {Kind::ListBox, "LIST1", -1, "", Rect{1, 0, 13, 73}, "Frame1"},
            {Kind::Frame, "Mail_PACKET_FRM", -1, "Current Mail Packet:", Rect{17, 1, 3, 76}},
            {Kind::Label, "Label2", 0, "Board Name:", Rect{0, 0, 1, 11}, "Mail_PACKET_FRM"},
            {Kind::Label, "Label2", 1, "SYSOP Name:", Rect{0, 40, 1, 11}, "Mail_PACKET_FRM"},
            {Kind::Label, "BBS_NAME", -1, "", Rect{0, 12, 1, 27}, "Mail_PACKET_FRM"},
            {Kind::Label, "SYSOP_NAME", -1, "", Rect{0, 52, 1, 22}, "Mail_PACKET_FRM"},
            {Kind::Button, "COM_BUTTON", YourMail, "&Your Mail", Rect{20, 1, 3, 13}},
            {Kind::Button, "COM_BUTTON", EnterMsg, "&Enter Msg", Rect{20, 14, 3, 13}},
            {Kind::Button, "COM_BUTTON", Replies, "&Replies", Rect{20, 27, 3, 13}},
            {Kind::Button, "COM_BUTTON", Bulletins, "&Bulletins", Rect{20, 40, 3, 13}},
            {Kind::Button, "COM_BUTTON", NewFiles, "&New Files", Rect{20, 53, 3, 13}},
            {Kind::Button, "COM_BUTTON", Exit, "E&xit", Rect{20, 66, 3, 11}},
        };
        return l;
    }();
    return conlist;
}

ConlistForm::ConlistForm(Toolkit& toolkit, ProgramState& state, Actions actions)
    : Form(toolkit, layout()), state_(state), actions_(std::move(actions)) {
    auto& list = listBox("LIST1");
    list.on.dblClick = [this](int) { openSelected(); };
    list.on.keyPress = [this](int, int& ch) {
        if (ch == '\r') {
            ch = 0;
            openSelected();
        }
    };
    Events buttons;
    buttons.click = [this](int i) { command(i); };
    onArray("COM_BUTTON", buttons);
}

void ConlistForm::onLoad() {
    // A freshly loaded window has no replies to show yet.
    button("COM_BUTTON", Replies).setEnabled(false);
}

void ConlistForm::setBoard(const std::string& boardName, const std::string& sysopName) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16], clock[16];
    std::strftime(date, sizeof date, "%m-%d-%Y", &local);
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    label("DATE_BOX").setCaption(date);
    label("TIME_BOX").setCaption(clock);
    label("BBS_NAME").setCaption(boardName);
    label("SYSOP_NAME").setCaption(sysopName);
}

void ConlistForm::openSelected() {
    int row = listBox("LIST1").listIndex();
    if (row >= 0 && actions_.readConference) {
        actions_.readConference(row);
    }
}

void ConlistForm::command(int index) {
    auto call = [](const std::function<void()>& fn) {
        if (fn) {
            fn();
        }
    };
    switch (index) {
    case YourMail: call(actions_.readPersonal); break;
    case EnterMsg: call(actions_.newMessage); break;
    case Replies: call(actions_.replies); break;
    case Exit: call(actions_.closePacket); break;
    case Bulletins: call(actions_.bulletins); break;
    case NewFiles: call(actions_.newFiles); break;
    }
}
