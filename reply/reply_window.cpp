/*
 * Runs the window in which a message is addressed, with two frames sharing one area: the fields,
 * and the carbon copies. The layout is built once, the constructor ties control events to the
 * handlers, and onLoad fills the lists and sets the starting choices; focusFirst comes after that
 * and before showing. The Yes/No pairs steer the rest, since their handlers switch frames and open
 * or close the node boxes. Ok and Abort both end in command, which leaves the outcome in the
 * shared ProgramState. The conference, the private choice and the copies stay in the controls, so
 * they must keep their values after the window hides.
 */
#include "reply/reply_window.h"

#include "reply/address_book.h"

#include "common/cp437.h"
#include "common/file_layer.h"
#include "common/guard.h"
#include "common/qwk.h"
#include "reply/reply_file.h"
#include "ui/toolkit.h"

#include <algorithm>
#include <cctype>

using namespace ui;

namespace reply {

namespace {

// The leading number of a reply window conference entry (" 12 NAME"), or -1.
std::int64_t entryNumber(std::string_view entry) {
    // Blanks before the number are skipped, so " 12 NAME" starts at the 1. An empty or all-blank
    // entry, or one that starts with anything but a digit, gives -1.
    const std::size_t a = entry.find_first_not_of(' ');
    if (a == std::string_view::npos || entry[a] < '0' || entry[a] > '9') {
        return -1;
    }
    std::int64_t n = 0;
    // The limit is tested before each digit is added, so the result has at most seven digits and
    // cannot overflow: 999999 may still grow to 9999999, and digits after that are ignored.
    for (std::size_t i = a; i < entry.size() && entry[i] >= '0' && entry[i] <= '9' && n < 1'000'000;
         ++i) {
        n = n * 10 + (entry[i] - '0');
    }
    return n;
}

// The result owns its characters, so it stays valid after a temporary passed in is gone.
std::string trim(const std::string& s) { return std::string(qwk::trimBlanks(s)); }

std::string upper(std::string s) {
    for (char& c : s) {
        // toupper is undefined for negative values other than EOF, and characters above 127 are
        // negative where char is signed, hence the cast to unsigned char first.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

// An empty text is found at the start of any entry that has characters. In an empty entry nothing
// is found, because there the start is also the end, which means "not found".
bool containsNoCase(const std::string& entry, const std::string& text) {
    return std::search(entry.begin(), entry.end(), text.begin(), text.end(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) ==
                      std::toupper(static_cast<unsigned char>(b));
           }) != entry.end();
}

// The first match wins, even if a later entry fits better: "ann" picks "JOANNE" when that stands
// before "ANN". Works on any list type with count() and item().
template <class List> int findEntry(const List& list, const std::string& text) {
    const std::string wanted = trim(text);
    for (int i = 0; i < list.count(); ++i) {
        if (containsNoCase(list.item(i), wanted)) {
            return i;
        }
    }
    return -1;
}

} // namespace

void FindInList(ui::ComboBox& list, const std::string& text) {
    int found = findEntry(list, text);
    // With no match this passes -1, which takes away the selection. The Ok and Add handlers test
    // for exactly that before they use a node.
    list.setListIndex(found);
    if (found < 0) {
        // A field that still showed the old entry would pass for a choice.
        list.setText("");
    }
}

const FormLayout& ReplyForm::layout() {
    // Built on the first call and shared by each later one, so nothing that differs between
    // windows may go in here.
    static const FormLayout form = [] {
        FormLayout l;
        l.name = Name;
        l.caption = "Send Message To";
        l.rect = Rect{1, 0, 22, 80};
        // Rectangles read row, column, height, width, counted from the container's corner. Index
        // -1 marks a single control; from 0 up it is the place in a group of controls with one
        // name, which the event handlers receive.
        auto add = [&l](Kind kind, std::string name, int index, std::string caption, Rect r,
                        std::string container) {
            l.controls.push_back(
                {kind, std::move(name), index, std::move(caption), r, std::move(container)});
        };
        // Frames first, so that their controls find them; then the rest in focus order.
        add(Kind::Frame, "reply_frame", -1, "Reply Menu", Rect{0, 0, 20, 78}, "");
        // Overlaps the reply frame, so only one of the two may be visible at a time;
        // showCarbonFrame sees to that.
        add(Kind::Frame, "CC_FRAME", -1, "Carbon Copies", Rect{2, 0, 16, 78}, "");
        const std::string rf = "reply_frame", cf = "CC_FRAME";
        add(Kind::Frame, "Frame2", -1, "&Carbon Copies:", Rect{0, 54, 3, 20}, rf);
        add(Kind::Frame, "Frame1", -1, "&Private Message:", Rect{4, 54, 3, 20}, rf);
        add(Kind::Frame, "Frame3", -1, "&Routed Message:", Rect{8, 54, 3, 20}, rf);
        add(Kind::Frame, "Frame4", -1, "&Routed:", Rect{4, 1, 3, 20}, cf);

        add(Kind::Label, "Label1", 0, "From:", Rect{1, 2, 1, 6}, rf);
        add(Kind::Label, "Label1", 1, "To:", Rect{4, 4, 1, 3}, rf);
        add(Kind::Label, "Label1", 4, "CN #:", Rect{10, 3, 1, 5}, rf);
        add(Kind::Label, "Label1", 3, "Conference:", Rect{12, 0, 1, 12}, rf);
        add(Kind::TextBox, "R_Text", 0, "", Rect{0, 8, 3, 44}, rf);
        add(Kind::ComboBox, "TO_TEXT", -1, "", Rect{4, 8, 1, 44}, rf);
        // Just before the subject box, which its access key gives the focus.
        add(Kind::Label, "Label1", 2, "&Subject:", Rect{7, 0, 1, 8}, rf);
        add(Kind::TextBox, "R_Text", 1, "", Rect{6, 8, 3, 44}, rf);
        // The indexes of an option pair must be Yes and No themselves, because choose and chosen
        // use these constants to find the option.
        add(Kind::Option, "Carbon", Yes, "Yes", Rect{0, 0, 1, 8}, "Frame2");
        add(Kind::Option, "Carbon", No, "No", Rect{0, 10, 1, 8}, "Frame2");
        add(Kind::Option, "Private", Yes, "Yes", Rect{0, 0, 1, 8}, "Frame1");
        add(Kind::Option, "Private", No, "No", Rect{0, 10, 1, 8}, "Frame1");
        add(Kind::Option, "ROUTE", Yes, "Yes", Rect{0, 0, 1, 8}, "Frame3");
        add(Kind::Option, "ROUTE", No, "No", Rect{0, 10, 1, 8}, "Frame3");
        add(Kind::ComboBox, "CNET", -1, "", Rect{10, 9, 1, 43}, rf);
        add(Kind::ComboBox, "CONFERENCE_LIST", -1, "", Rect{12, 14, 1, 33}, rf);
        add(Kind::Button, "R_COMMAND", Ok, "&Ok", Rect{15, 50, 3, 12}, rf);
        add(Kind::Button, "R_COMMAND", Abort, "&Abort", Rect{15, 63, 3, 12}, rf);
        add(Kind::Button, "CC_ACTIVATE", -1, "Car&bon Copies", Rect{15, 0, 3, 17}, rf);
        // Belongs to neither frame and is hidden by the constructor, so its one-cell rectangle
        // does not matter.
        add(Kind::ListBox, "ADDRESS", -1, "", Rect{0, 0, 1, 1}, "");

        // Each label stands just before the control its access key moves the focus to.
        add(Kind::Label, "Label2", 0, "&NAME:", Rect{1, 2, 1, 12}, cf);
        add(Kind::ComboBox, "CC_NAME", -1, "", Rect{2, 2, 1, 30}, cf);
        // Comes after the name in focus order: when the focus arrives here, the name is already
        // typed and can be searched for in the node list.
        add(Kind::Option, "Carbon_ROUTE", Yes, "Yes", Rect{0, 0, 1, 8}, "Frame4");
        add(Kind::Option, "Carbon_ROUTE", No, "No", Rect{0, 10, 1, 8}, "Frame4");
        add(Kind::Label, "Label2", 2, "Circui&t Net Node #:", Rect{7, 1, 1, 19}, cf);
        add(Kind::ComboBox, "CARBON_NODE", -1, "", Rect{8, 1, 1, 39}, cf);
        add(Kind::Label, "Label2", 1, "&Send Carbon Copies To:", Rect{0, 41, 1, 23}, cf);
        add(Kind::ListBox, "CC_LIST", -1, "", Rect{1, 41, 9, 33}, cf);
        add(Kind::Button, "CC_COM", Add, "&Add", Rect{11, 0, 3, 12}, cf);
        add(Kind::Button, "CC_COM", Delete, "&Delete", Rect{11, 13, 3, 12}, cf);
        add(Kind::Button, "CC_COM", CarbonOk, "&Ok", Rect{11, 62, 3, 12}, cf);
        add(Kind::Button, "CC_COM", Cancel, "&Cancel", Rect{11, 49, 3, 12}, cf);
        l.keys = keys(false);
        return l;
    }();
    return form;
}

// The reply frame's keys, or the carbon-copy frame's while that one is shown.
ui::KeyTable ReplyForm::keys(bool carbonFrame) {
    ui::KeyTable t;
    if (carbonFrame) {
        t.keys = {HelpKeys,
                  {"Enter", "Add", true, "Enter, Alt+A", "Add the name to the carbon copies"},
                  {"Alt+R", "Routed", true, "Alt+R", "Routed: Yes or No"},
                  {"Alt+D", "Delete"},
                  {"Alt+O", "Ok"},
                  {"Alt+C", "Cancel"},
                  {"Alt+N", "Name", false, "Alt+N, Alt+T, Alt+S", "Name, node, the copies' list"}};
        return t;
    }
    t.keys = {HelpKeys,
              {"Tab", "Next field", true, "Tab, Shift+Tab", "Next field, previous field"},
              {"Alt+C/P/R", "Yes/No", true, "Alt+C, Alt+P, Alt+R",
               "Carbon Copies, Private, Routed: Yes or No"},
              {"Space", "Yes/No", false, "Space", "Yes or No of the frame with the focus"},
              {"Alt+S", "Subject", false},
              {"Alt+Down", "List", false, "Alt+Down", "Open the list of a field"},
              {"Alt+B", "Carbon copies", false, "Alt+B", "The carbon copies' list again"},
              {"Alt+O", "Ok"},
              {"Esc", "Abort", true, "Esc, Alt+A"}};
    return t;
}

ReplyForm::ReplyForm(Toolkit& toolkit, ProgramState& state)
    : Form(toolkit, layout()), state_(state) {
    Events commands;
    commands.click = [this](int i) { command(i); };
    onArray("R_COMMAND", commands);
    button("R_COMMAND", Abort).setCancel(true);

    Events carbonCommands;
    carbonCommands.click = [this](int i) { carbonCommand(i); };
    onArray("CC_COM", carbonCommands);

    Events route;
    // Besides a click, entering and leaving the pair run the handler too, so the node search uses
    // the recipient as it stands at that moment.
    route.click = route.gotFocus = route.lostFocus = [this](int) { routeChanged(); };
    onArray("ROUTE", route);
    Events carbon;
    carbon.click = carbon.gotFocus = carbon.lostFocus = [this](int) { carbonChanged(); };
    onArray("Carbon", carbon);
    Events carbonRoute;
    carbonRoute.gotFocus = carbonRoute.click = [this](int) { carbonRouteFocused(); };
    carbonRoute.lostFocus = [this](int) {
        // Leaving the pair only brings the box in line with the option. It does not search again,
        // so the selected node stays.
        comboBox("CARBON_NODE").setEnabled(chosen("Carbon_ROUTE", Yes));
    };
    onArray("Carbon_ROUTE", carbonRoute);

    // Enter in the name or the node box adds the carbon copy (unless it closes the list).
    auto addOnEnter = [this](const std::string& name) {
        on(name).keyDown = [this, name](int, int& code, int) {
            // While the list is open, Enter is left to the box, to take the entry. Otherwise the
            // key is used up here, by setting the code to 0, and adds the copy.
            if (code == key::Enter && !comboBox(name).droppedDown()) {
                code = 0;
                addCarbonCopy();
            }
        };
    };
    addOnEnter("CC_NAME");
    addOnEnter("CARBON_NODE");
    // The node boxes offer the node list only: what is chosen is always an entry of it.
    for (const char* nodes : {"CNET", "CARBON_NODE"}) {
        on(nodes).keyPress = [](int, int& ch) {
            // Enter, Tab and Escape (27) pass, so that the box can still be left or closed; other
            // characters are dropped.
            if (ch != '\r' && ch != '\t' && ch != 27) {
                ch = 0;
            }
        };
        // CARBON_NODE already has its Enter handler from addOnEnter, so this one must be set
        // afterwards and call it; in the other order, Enter's would replace it and Delete would
        // work again. CNET has none, hence the test before the call.
        auto previous = on(nodes).keyDown;
        on(nodes).keyDown = [previous](int i, int& code, int shiftState) {
            if (code == key::Delete || code == key::Backspace) {
                code = 0;
                return;
            }
            if (previous) {
                previous(i, code, shiftState);
            }
        };
    }
    // A Yes/No frame changes with one key: its access key, or Space on its options.
    for (const char* pair : {"Frame1", "Frame2", "Frame3", "Frame4"}) {
        frame(pair).setFlips(true);
    }
    listBox("CC_LIST").on.dblClick = [this](int) { carbonCommand(Delete); };
    on("CC_ACTIVATE").click = [this](int) {
        showCarbonFrame(true);
        keepFocusShown(control("CC_NAME"));
    };
    listBox("ADDRESS").setVisible(false);
}

int ConferenceEntryIndex(const ui::ComboBox& conferences, std::uint16_t number) {
    for (int i = 0; i < conferences.count(); ++i) {
        // An entry without a conference number gives an empty optional, which equals no number, so
        // a search for conference 0 does not stop at it.
        if (entryConference(conferences.item(i)) == number) {
            return i;
        }
    }
    return -1;
}

bool RefuseReadOnlyConference(ui::Toolkit& tk, const ProgramState& state, std::uint16_t number) {
    if (!state.isReadOnlyConference(number)) {
        return false;
    }
    tk.messageBox(ReadOnlyConferenceText, msgbox::OkOnly, "");
    return true;
}

void ReplyForm::choose(const std::string& pair, int which) { option(pair, which).setValue(true); }

bool ReplyForm::chosen(const std::string& pair, int which) const {
    return option(pair, which).value();
}

void ReplyForm::onLoad() {
    showCarbonFrame(false);
    LoadAddressLists(*this, state_);
    // The board refuses messages in a read-only conference: none is offered.
    for (const auto& entry : state_.ReplyConferences) {
        const auto number = entryConference(entry);
        // An entry without a readable number stays in the list, since it cannot be looked up as
        // read-only.
        if (!number || !state_.isReadOnlyConference(*number)) {
            comboBox("CONFERENCE_LIST").addItem(entry);
        }
    }
    choose("Private", Yes);
    choose("Carbon_ROUTE", No);
    // Box states are set next to their options, so the start is right whether or not setting an
    // option raises its events.
    comboBox("CARBON_NODE").setEnabled(false);
    choose("ROUTE", No);
    auto& cnet = comboBox("CNET");
    cnet.setEnabled(false);
    cnet.setVisible(false);
    choose("Carbon", No);
    button("CC_ACTIVATE").setVisible(false);
}

void ReplyForm::showCarbonFrame(bool show) {
    frame("CC_FRAME").setVisible(show);
    frame("reply_frame").setVisible(!show);
    // The same key means different things in the two frames (Alt+A is Abort in one and Add in the
    // other), so the key table has to change together with them.
    setKeys(keys(show));
}

// Call it after the frames are switched, as only then is the old control no longer live. A focus
// that is still on a live control, or no focus at all, is left alone.
void ReplyForm::keepFocusShown(Control& target) {
    // A button that switched the frames leaves the focus in the one now hidden.
    if (Control* c = activeControl(); c && !c->live()) {
        focus(&target);
    }
}

void ReplyForm::focusFirst(FirstField field) {
    switch (field) {
    case FirstField::To: {
        auto& to = comboBox("TO_TEXT");
        focus(&to);
        to.selectAll();
        break;
    }
    case FirstField::Subject: {
        auto& subject = textBox("R_Text", 1);
        focus(&subject);
        subject.setSelStart(0);
        subject.setSelLength(static_cast<int>(subject.chars().size()));
        break;
    }
    case FirstField::Ok: focus(&button("R_COMMAND", Ok)); break;
    case FirstField::From: {
        auto& from = textBox("R_Text", 0);
        focus(&from);
        from.setSelStart(0);
        from.setSelLength(static_cast<int>(from.chars().size()));
        break;
    }
    case FirstField::CarbonCopies:
        choose("Carbon", Yes);
        // The frame has to be shown before its list gets the focus, because it is hidden from
        // onLoad on.
        showCarbonFrame(true);
        button("CC_ACTIVATE").setVisible(true);
        focus(&listBox("CC_LIST"));
        break;
    }
}

void ReplyForm::routeChanged() {
    auto& cnet = comboBox("CNET");
    if (chosen("ROUTE", Yes)) {
        // Only the first 25 characters are searched for, as many as the header keeps of a name.
        // With no recipient typed, the search text is empty and the first entry that is not blank
        // is selected.
        std::string to = trim(comboBox("TO_TEXT").text()).substr(0, 25);
        StandardGuard guard(state_.errors());
        guard.run([&] { guard.step([&] { FindInList(cnet, to); }); });
        cnet.setEnabled(true);
        cnet.setVisible(true);
    } else {
        cnet.setVisible(false);
        cnet.setEnabled(false);
        // Goes back to the first node, so that an earlier choice does not linger; an empty list
        // has no row 0 to select.
        if (cnet.count() > 0) {
            cnet.setListIndex(0);
        }
    }
}

void ReplyForm::carbonChanged() {
    bool yes = chosen("Carbon", Yes);
    // Yes puts the carbon-copy frame in place of the fields at once. The button shown with it is
    // the way back to that list after its Ok.
    showCarbonFrame(yes);
    button("CC_ACTIVATE").setVisible(yes);
}

void ReplyForm::carbonRouteFocused() {
    auto& nodes = comboBox("CARBON_NODE");
    if (chosen("Carbon_ROUTE", Yes)) {
        std::string name = comboBox("CC_NAME").text();
        while (!name.empty() && name.back() == ' ') {
            name.pop_back();
        }
        // An empty name would match the first node, so the search is left out and the selection
        // stays as it was.
        if (!name.empty()) {
            StandardGuard guard(state_.errors());
            guard.run([&] { guard.step([&] { FindInList(nodes, upper(name)); }); });
        }
        nodes.setEnabled(true);
    } else {
        nodes.setEnabled(false);
    }
}

void ReplyForm::addCarbonCopy() {
    auto& name = comboBox("CC_NAME");
    auto& list = listBox("CC_LIST");
    if (chosen("Carbon_ROUTE", Yes)) {
        auto& nodes = comboBox("CARBON_NODE");
        // Nothing is selected when the search found no node for the name. Returning here keeps
        // what was typed, so that the user can pick a node and add again.
        if (nodes.listIndex() < 0) {
            toolkit().messageBox("No CircuitNet node is selected.\r"
                                 "Choose the node this carbon copy is routed to.",
                                 msgbox::OkOnly, "Routed Message");
            return;
        }
        const std::string entry = nodes.item(nodes.listIndex());
        int answer = toolkit().messageBox(entry + "\rIs this the correct person and Node?",
                                          msgbox::YesNo, "Ok things correct.");
        if (answer == msgbox::Yes) {
            // A routed copy is stored from the node entry alone; the typed name only served to
            // find it. New copies go in at row 0, so the latest stands first.
            list.addItem(routedEntry(entry), 0);
        }
    } else {
        if (name.textUtf8().empty()) {
            return;
        }
        list.addItemUtf8(name.textUtf8(), 0);
    }
    // Reached after the answer No as well: the copy is then not added, but the fields are cleared
    // all the same. The next copy starts unrouted.
    name.setText("");
    name.setFocus();
    choose("Carbon_ROUTE", No);
    comboBox("CARBON_NODE").setEnabled(false);
}

void ReplyForm::carbonCommand(int index) {
    auto& list = listBox("CC_LIST");
    switch (index) {
    case Add: addCarbonCopy(); break;
    case Delete:
        // Without a selected row there is nothing to remove. A double click on the list comes
        // through here too.
        if (list.listIndex() >= 0) {
            list.removeItem(list.listIndex());
        }
        break;
    case Cancel:
        showCarbonFrame(false);
        button("CC_ACTIVATE").setVisible(false);
        // The entries stay in the list, but with Carbon on No the reply writer passes them over.
        // Choosing Yes again brings them back into use.
        choose("Carbon", No);
        break;
    case CarbonOk:
        // Ok on an empty list means no copies, so Carbon returns to No. Otherwise it stays on Yes,
        // which is what the writer tests before it reads the list.
        if (list.count() == 0) {
            choose("Carbon", No);
            button("CC_ACTIVATE").setVisible(false);
        } else {
            button("CC_ACTIVATE").setVisible(true);
        }
        showCarbonFrame(false);
        break;
    }
    // After Cancel or Ok the pressed button is hidden and the focus moves to the reply frame's Ok.
    // After Add and Delete the carbon frame is still shown, so the focus stays put.
    keepFocusShown(control("R_COMMAND", Ok));
}

void ReplyForm::command(int index) {
    qwk::Header& h = state_.ReplyHeader;
    if (index == Abort) {
        // Only the subject of the header is emptied. A caller that shows the window over a message
        // already addressed must save both headers first and put them back, as the reply writer
        // does.
        qwk::setField(h.subject, "");
        state_.ReplyLongHeader = {};
        state_.ReplyAccepted = false;
        hide();
        return;
    }
    auto& cnet = comboBox("CNET");
    const bool routed = chosen("ROUTE", Yes);
    // Tested before anything is written to the state, so a refused Ok leaves the window open and
    // the headers untouched.
    if (routed && cnet.listIndex() < 0) {
        // A routed message without its node would go out to nobody's node.
        toolkit().messageBox("No CircuitNet node is selected.\r"
                             "Choose the node this message is routed to.",
                             msgbox::OkOnly, "Routed Message");
        return;
    }
    const std::string from = trim(textBox("R_Text", 0).text());
    const std::string to = trim(comboBox("TO_TEXT").text());
    std::string subject = trim(textBox("R_Text", 1).text());
    std::string subjectUtf8 = trim(textBox("R_Text", 1).textUtf8());
    if (routed) {
        subject = routedSubject(subject, cnet.item(cnet.listIndex()));
        // Made from the routed subject, so that the header and the whole field carry the same
        // node.
        subjectUtf8 = cp437::toUtf8(subject, cp437::Controls::Text);
    }
    // Fields are stored without blanks at either end, and an empty one is not refused here.
    qwk::setField(h.from, from);
    qwk::setField(h.to, to);
    qwk::setField(h.subject, subject);
    // The header keeps 25 characters of each; the writer carries the rest, and writes
    // all of them in the board's encoding.
    state_.ReplyLongHeader = {trim(comboBox("TO_TEXT").textUtf8()),
                              trim(textBox("R_Text", 0).textUtf8()), subjectUtf8};
    hide();
    cnet.setVisible(false);
    cnet.setEnabled(false);
    state_.ReplyAccepted = true;
}

void FollowConference(ui::Toolkit& tk, std::int64_t conference) {
    // Without a registered reply window there is no list to move, and the call does nothing.
    if (!tk.isRegistered(ReplyForm::Name)) {
        return;
    }
    ui::Control* c = tk.form(ReplyForm::Name).findControl("CONFERENCE_LIST");
    // The kind is checked because the cast below does not check it; a control of another type
    // under this name would be misused.
    if (!c || c->kind() != ui::Kind::ComboBox) {
        return;
    }
    auto* combo = static_cast<ui::ComboBox*>(c);
    for (int i = 0; i < combo->count(); ++i) {
        // The row is found by its number and not its position. If the conference is not in the
        // list, as with a read-only one, the selection stays where it was.
        if (entryNumber(combo->item(i)) == conference) {
            combo->setListIndex(i);
            return;
        }
    }
}

} // namespace reply
