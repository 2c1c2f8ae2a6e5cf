/*
 * Shows a fixed set of credit lines and a processor line in a small window, then passes control
 * on. The layout creates empty labels, and onLoad fills them by name and index, so the two must
 * agree on "Label1" 0 to 6 and on "SPEED". The processor figures come from the Machine functions
 * given at construction, and OK or Esc leads to okClick.
 */
#include "aux/about.h"

#include "aux/processor.h"
#include "ui/toolkit.h"

using namespace ui;

const FormLayout& AboutForm::layout() {
    static const FormLayout about = [] {
        FormLayout l;
        l.name = Name;
        l.rect = Rect{3, 8, 17, 63};
        l.fore = color::Black;
        l.back = color::Cyan;
        l.controls.push_back({Kind::Frame, "Frame1", -1, "About...", Rect{1, 2, 11, 57}});
        // Label i sits on row 1 + i of the frame, so the seven fill rows 1 to 7 and SPEED follows
        // on row 8.
        for (int i = 0; i < 7; ++i) {
            l.controls.push_back({Kind::Label, "Label1", i, "", Rect{1 + i, 1, 1, 53}, "Frame1"});
        }
        l.controls.push_back({Kind::Label, "SPEED", -1, "", Rect{8, 1, 1, 53}, "Frame1"});
        l.controls.push_back({Kind::Button, "Command1", -1, "&OK", Rect{12, 24, 3, 12}});
        l.keys.keys = {HelpKeys, {"Enter", "OK"}, {"Esc", "OK", false}};
        return l;
    }();
    return about;
}

AboutForm::AboutForm(Toolkit& toolkit, ProgramState& state)
    : AboutForm(toolkit, state, Machine{processor::detectClass, processor::measureSpeedMhz}) {}

AboutForm::AboutForm(Toolkit& toolkit, ProgramState& state, Machine machine)
    : Form(toolkit, layout()), state_(state), machine_(std::move(machine)) {
    button("Command1").on.click = [this](int) { okClick(); };
    // Esc closes the window as OK does.
    button("Command1").setCancel(true);
}

void AboutForm::onLoad() {
    setCaption("Marlow's OffLine Mail Reader");
    static const char* const lines[7] = {
        "TALLPOST",
        "Off-line mail reader for QWK packets",
        "2.2 17 Oct 93",
        "",
        "For the callers of bulletin board systems",
        "Linux terminal edition",
        "Thanks for Your Support",
    };
    for (int i = 0; i < 7; ++i) {
        auto& l = label("Label1", i);
        l.setCaption(lines[i]);
        l.setAlign(Label::Align::Center);
    }
    // The speed measurement runs the class detection first, as the class picks the loop.
    unsigned mhz = machine_.measureSpeed();
    int classCode = machine_.detectClass();
    auto& speed = label("SPEED");
    speed.setForeColor(color::White);
    speed.setAlign(Label::Align::Center);
    speed.setCaption(processor::speedLine(classCode, mhz));
}

void AboutForm::okClick() {
    // Taken before unload(), so that nothing after it reaches through the form.
    Toolkit& tk = toolkit();
    unload();
    // Where no opening window is registered there is nothing to go on to, and the program ends
    // with code 0.
    if (tk.isRegistered("Opening")) {
        tk.form("Opening").showModal();
    } else {
        tk.endProgram(0);
    }
}
