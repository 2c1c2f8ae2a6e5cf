/*
 * Runs the window that lists an open packet's conferences and turns keys, clicks and buttons into
 * a newly selected row or a call to one of the caller's actions. The list's text lines are its
 * data: numbers, counts and descriptions are cut out of them by column, so they must keep the
 * layout conferenceListLine gives them. Digits typed one after the other gather in typedNumber_
 * until they no longer lead to a row. Alt+W swaps the list for the lines with messages while
 * allLines_ keeps the whole set, and pressing it again merges the two.
 */
#include "packet/conlist_window.h"

#include "packet/conference_table.h"
#include "ui/toolkit.h"

#include <algorithm>
#include <ctime>

using namespace ui;

namespace conlist {

namespace {

// The list frame's caption, and what it adds for Alt+W's view.
constexpr const char* ListCaption = "Select Area to Read:";
constexpr const char* WithMailCaption = "Select Area to Read: (with mail)";
constexpr const char* NoMailCaption = "Select Area to Read: (no mail)";

// Gives the digits without the blanks around them, as a view into the caller's line, which has to
// outlive it. An empty line or a blank number field gives an empty view.
std::string_view numberField(std::string_view line) {
    line = line.substr(0, std::min(line.size(), packet::conference_line::TotalColumn));
    std::size_t a = line.find_first_not_of(' ');
    if (a == std::string_view::npos) {
        return {};
    }
    line.remove_prefix(a);
    return line.substr(0, line.find(' '));
}

// A count field holds a count, not "*" (none): "2" or "2.4" alike.
bool countsSome(std::string_view line, std::size_t from, std::size_t to) {
    // Without this test substr would throw for a line that ends before the field starts.
    if (line.size() <= from) {
        return false;
    }
    std::string_view field = line.substr(from, to - from);
    std::size_t a = field.find_first_not_of(' ');
    if (a == std::string_view::npos || field[a] < '0' || field[a] > '9') {
        return false;
    }
    field.remove_prefix(a);
    field = field.substr(0, field.find(' '));
    // A field of only zeros and dots is no count: "0" and "0.0" fail, "10" and "2.4" pass.
    return field.find_first_not_of("0.") != std::string_view::npos;
}

// The field ends where the name starts, so digits in a conference's name are not taken for unread
// messages.
bool hasUnread(std::string_view line) {
    using namespace packet::conference_line;
    return countsSome(line, UnreadColumn, NameColumn);
}

} // namespace

std::string_view numberOf(std::string_view line) { return numberField(line); }

bool hasMessages(std::string_view line) {
    using namespace packet::conference_line;
    return countsSome(line, TotalColumn, PersonalColumn);
}

// Finds the row for the digits typed so far, or -1. An exact number anywhere in the list wins over
// one that only begins with them: with rows 125, 12 and 1, "1" gives row 2. With just 125 and 12
// listed it gives row 0, the first that begins with 1.
int rowOfNumber(const ui::ListBox& list, std::string_view digits) {
    if (digits.empty()) {
        return -1;
    }
    // The number itself, written without leading zeros.
    std::size_t zeros = digits.find_first_not_of('0');
    // "007" looks for "7". All zeros keep their last one, so "00" looks for "0" and not for an
    // empty text, which would match the start of every number.
    std::string_view wanted =
        zeros == std::string_view::npos ? digits.substr(digits.size() - 1) : digits.substr(zeros);
    int startsWith = -1;
    for (int i = 0; i < list.count(); ++i) {
        std::string_view number = numberField(list.item(i));
        if (number == wanted) {
            return i;
        }
        if (startsWith < 0 && number.substr(0, std::min(number.size(), wanted.size())) == wanted &&
            number.size() > wanted.size()) {
            startsWith = i;
        }
    }
    return startsWith;
}

// Searches from the row after from, wraps at the end and tries from itself last, so a selected
// area that is the only unread one is still found. With 4 rows and from 2 the order is 3, 0, 1, 2;
// a from of -1, nothing selected, begins at row 0.
int nextUnreadRow(const ui::ListBox& list, int from) {
    const int n = list.count();
    if (n == 0) {
        return -1;
    }
    from = std::clamp(from, -1, n - 1);
    for (int step = 1; step <= n; ++step) {
        int row = ((from + step) % n + n) % n;
        if (hasUnread(list.item(row))) {
            return row;
        }
    }
    return -1;
}

} // namespace conlist

const FormLayout& ConlistForm::layout() {
    // Built at the first call and shared by every later one, so nothing that belongs to a single
    // window can be kept in it.
    static const FormLayout conlist = [] {
        FormLayout l;
        l.name = Name;
        l.caption = "TALLPOST - off-line mail for bulletin board callers";
        l.rect = Rect{0, 0, 25, 80};
        // The index of a COM_BUTTON is the value command switches on, so the two have to stay
        // matched. AREA_DESCRIPTION is one column wide only until showDescription sizes it to its
        // text.
        l.controls = {
            {Kind::Label, "DATE_BOX", -1, "", Rect{0, 3, 1, 12}},
            {Kind::Label, "TIME_BOX", -1, "", Rect{0, 65, 1, 12}},
            {Kind::Frame, "Frame1", -1, conlist::ListCaption, Rect{1, 1, 16, 76}},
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
            // Between the date and the time: the keys that find a conference.
            {Kind::Label, "KEYS_HELP", -1, "Type a number: go to it   U: next unread area",
             Rect{0, 18, 1, 45}},
            // On the bottom edge of the list's frame: the selected conference's whole
            // description, which the list's column cuts.
            {Kind::Label, "AREA_DESCRIPTION", -1, "", Rect{16, 3, 1, 1}},
        };
        l.mainControl = "LIST1";
        l.placement = Placement::Fill;
        // The keys' line takes the top row's room: the time stays at the right end.
        l.stretch = {{"Frame1", Stretch::Both},
                     {"LIST1", Stretch::Both},
                     {"Mail_PACKET_FRM", Stretch::Right},
                     {"KEYS_HELP", Stretch::Right}};
        // Room is left on the line for more keys of the list.
        l.keys.keys = {
            HelpKeys,
            {"Enter", "Read area", true, "Enter", "Read the selected area"},
            {"Tab", "Next"},
            {"Alt+letter", "Button", true, "", "Press the button with that letter"},
            {"0-9", "Go to it", false, "0-9", "Go to the area with that number"},
            {"U", "Next unread", false, "U", "Next area with unread mail"},
            {"Alt+W", "With mail", true, "Alt+W", "Only the areas with messages, and again all"},
            {"Ctrl+F", "Find", false, "Ctrl+F",
             "Find a message in the whole packet by From, To or Subject"},
            {"Ctrl+T", "Find in text", false, "Ctrl+T",
             "Find a message in the whole packet, its text too"},
            {"F3", "Find next", false, "F3", "Find the next match"},
            {"Alt+Y", "Your Mail", false},
            {"Alt+E", "Enter Msg", false},
            {"Alt+R", "Replies", false},
            {"Alt+B", "Bulletins", false},
            {"Alt+N", "New Files", false},
            {"Alt+X", "Exit", false, "", "Exit: close the packet"},
        };
        return l;
    }();
    return conlist;
}

ConlistForm::ConlistForm(Toolkit& toolkit, ProgramState& state, Actions actions)
    : Form(toolkit, layout()), state_(state), actions_(std::move(actions)) {
    auto& list = listBox("LIST1");
    list.on.dblClick = [this](int) { openSelected(); };
    list.on.click = [this](int) { showDescription(); };
    label("AREA_DESCRIPTION").setVisible(false);
    // Keys used here set ch to 0; other keys leave it as it came.
    list.on.keyPress = [this](int, int& ch) {
        if (ch == '\r') {
            ch = 0;
            typedNumber_.clear();
            openSelected();
            return;
        }
        typedInList(ch);
    };
    // The arrow keys and the like type nothing: they end a number being typed.
    list.on.keyDown = [this](int, int& code, int) {
        if ((code < '0' || code > '9') && code != 'U') {
            typedNumber_.clear();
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

// The order matters: Alt+W first, then the caller's find keys, then plain digits and U. Other Alt
// and Ctrl combinations are turned down before the character is looked at, so that Alt+U is not
// taken for U.
bool ConlistForm::onFormKey(const KeyStroke& k) {
    if (k.shift == shift::Alt && k.code == WithMessagesKey) {
        showOnlyWithMessages(!onlyWithMessages_);
        return true;
    }
    if (actions_.findKey && actions_.findKey(k.code, k.shift)) {
        return true;
    }
    if ((k.shift & (shift::Alt | shift::Ctrl)) != 0) {
        return false;
    }
    int ch = k.ch;
    if (!((ch >= '0' && ch <= '9') || ch == 'u' || ch == 'U')) {
        return false;
    }
    auto& list = listBox("LIST1");
    // With the list active its own keyPress handles the character, and taking it here as well
    // would type a digit twice. From another control the list gets the focus and a new number
    // begins.
    if (activeControl() == &list || !list.live()) {
        return false;
    }
    typedNumber_.clear();
    focus(&list);
    list.showSelection();
    typedInList(ch);
    return true;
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

// The description label's width comes from its text, not from the layout table, so it is worked
// out again after a layout.
void ConlistForm::onLayout() { showDescription(); }

void ConlistForm::showDescription() {
    auto& shown = label("AREA_DESCRIPTION");
    auto& list = listBox("LIST1");
    const int row = list.listIndex();
    std::string text;
    if (row >= 0) {
        // The line holds the whole description; the list's column shows its start.
        const std::string& line = list.item(row);
        using packet::conference_line::NameColumn;
        text = line.size() > NameColumn ? line.substr(NameColumn) : std::string();
        // For a text of blanks the search gives npos, and min turns that into erasing everything;
        // the label is then hidden, as for a line too short to hold a name.
        text.erase(0, std::min(text.size(), text.find_first_not_of(' ')));
    }
    // The frame's edge holds 70 characters between its corners and the title's place.
    constexpr std::size_t Room = 70;
    // Names are filled with blanks to at least 13 characters; left in, they would cover more of
    // the frame's edge than the words need.
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    if (text.empty()) {
        shown.setVisible(false);
        return;
    }
    // Two of the 70 places go to the blanks on either side, so at most 68 characters of the
    // description show. "Sales" makes a label 7 columns wide.
    text = " " + text.substr(0, Room - 2) + " ";
    Rect r = shown.rect();
    r.cols = static_cast<int>(text.size());
    shown.setRect(r);
    shown.setCaption(text);
    shown.setVisible(true);
}

// Does nothing when the view asked for is already shown. Otherwise the lines are copied before the
// list is cleared and refilled, and the selection is found again by conference number, because the
// same area can stand in different rows of the two views.
void ConlistForm::showOnlyWithMessages(bool only) {
    auto& list = listBox("LIST1");
    const int selected = list.listIndex();
    const std::string selectedLine = selected >= 0 ? list.item(selected) : std::string();
    auto numberOf = [](const std::string& line) { return std::string(conlist::numberOf(line)); };
    std::vector<std::string> lines;
    if (only && !onlyWithMessages_) {
        for (int i = 0; i < list.count(); ++i) {
            allLines_.push_back(list.item(i));
        }
        for (const auto& line : allLines_) {
            if (conlist::hasMessages(line)) {
                lines.push_back(line);
            }
        }
        if (lines.empty()) {
            // No conference has messages: an empty list would show nothing to go to,
            // so the list stays whole and the caption says why.
            allLines_.clear();
            // onlyWithMessages_ is still false here, so the next Alt+W looks through the list
            // again.
            frame("Frame1").setCaption(conlist::NoMailCaption);
            toolkit().bell();
            return;
        }
    } else if (!only && onlyWithMessages_) {
        // The lines listed meanwhile are the newer ones (their unread counts fall as
        // messages are read).
        std::vector<std::string> current;
        for (int i = 0; i < list.count(); ++i) {
            current.push_back(list.item(i));
        }
        // Saved order is kept, and a saved line gives way to the listed one with the same number.
        // With areas 1, 2, 3 saved and only 2 listed, its unread count down from 5 to 4, the
        // result is the old 1, the new 2 and the old 3.
        for (auto line : allLines_) {
            for (const auto& now : current) {
                if (numberOf(now) == numberOf(line)) {
                    line = now;
                    break;
                }
            }
            lines.push_back(std::move(line));
        }
        // Has to be emptied, since the next switch appends to it and would otherwise hold the
        // areas twice.
        allLines_.clear();
    } else {
        return;
    }
    onlyWithMessages_ = only;
    frame("Frame1").setCaption(only ? conlist::WithMailCaption : conlist::ListCaption);
    list.clear();
    int row = lines.empty() ? -1 : 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        list.addItem(lines[i]);
        if (!selectedLine.empty() && numberOf(lines[i]) == numberOf(selectedLine)) {
            row = static_cast<int>(i);
        }
    }
    // Row numbers have changed with the view, so the stored one is set anew: the area selected
    // before, or the first row if that area is not listed now. The -1 of an empty list is stored
    // as 0.
    state_.reading.ConferenceRow = std::max(row, 0);
    typedNumber_.clear();
    if (row >= 0) {
        list.setListIndex(row);
    }
    showDescription();
}

void ConlistForm::openSelected() {
    int row = listBox("LIST1").listIndex();
    // The row counts in the list as shown. With areas 1, 2, 3 and messages only in 2, Alt+W's view
    // has area 2 in row 0, so the row is no position in the whole table.
    if (row >= 0 && actions_.readConference) {
        actions_.readConference(row);
    }
}

// Each digit moves the selection at once. With areas 1, 12 and 3, typing 1, 2, 3 selects 1, then
// 12, and then area 3, as no number begins with 123.
void ConlistForm::typedInList(int& ch) {
    if (ch == 'U' || ch == 'u') {
        ch = 0;
        typedNumber_.clear();
        nextUnread();
        return;
    }
    if (ch < '0' || ch > '9') {
        typedNumber_.clear();
        return;
    }
    auto& list = listBox("LIST1");
    const char digit = static_cast<char>(ch);
    ch = 0;
    typedNumber_ += digit;
    int row = conlist::rowOfNumber(list, typedNumber_);
    if (row < 0 && typedNumber_.size() > 1) {
        // No number goes on like that: the digit starts a new one.
        typedNumber_.assign(1, digit);
        row = conlist::rowOfNumber(list, typedNumber_);
    }
    // The selection stays where it was, and the next digit begins a new number.
    if (row < 0) {
        typedNumber_.clear();
        toolkit().bell();
        return;
    }
    list.setListIndex(row);
}

void ConlistForm::nextUnread() {
    auto& list = listBox("LIST1");
    // Rows hidden by Alt+W have no messages, so searching the shown ones is enough to say that the
    // packet has no unread mail.
    int row = conlist::nextUnreadRow(list, list.listIndex());
    if (row < 0) {
        toolkit().messageBox("There are no unread messages in this packet.", msgbox::OkOnly,
                             "That's All");
        return;
    }
    list.setListIndex(row);
}

void ConlistForm::command(int index) {
    // Calling an empty std::function throws, so a button whose action was not given does nothing
    // instead.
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
