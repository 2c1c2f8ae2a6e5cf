/*
 * Lays out the reader window once as a table of controls, builds the form from it, and turns
 * clicks and keys into reading actions. Moves and searches run at once on a context made from the
 * toolkit and the shared program state, while replying, exporting, tag taking and the ANSI and RIP
 * views go out through hooks that may be unset. A key is tried as a search key first, then as a
 * view key, and a handled one is set to 0.
 */
#include "reader/main_window.h"

#include "reader/msglist_window.h"
#include "reader/search.h"
#include "ui/toolkit.h"

using namespace ui;

const FormLayout& MainForm::layout() {
    // Built on the first call and kept, since the constructor hands it to the base class before
    // any member of this form exists.
    static const FormLayout main = [] {
        FormLayout l;
        l.name = Name;
        l.rect = Rect{0, 0, 25, 80};
        l.fore = color::White;
        l.back = color::LightGrey;
        auto label = [&l](std::string name, int index, std::string caption, Rect r, int fore) {
            l.controls.push_back({Kind::Label, std::move(name), index, std::move(caption), r,
                                  "Frame1", fore, color::Cyan});
        };
        l.controls.push_back({Kind::Frame, "Frame1", -1, "Marlow's Mail Reader", Rect{0, 0, 5, 78},
                              "", color::Default, color::Cyan});
        // Index -1 marks a control that stands alone; the four "Label1" captions share a name and
        // are told apart by indexes 0 to 3, which don't follow their order on screen.
        label("Label1", 2, "Msg#:", Rect{0, 0, 1, 8}, color::White);
        label("MSG_Number", -1, "", Rect{0, 8, 1, 25}, color::Yellow);
        label("Label6", -1, "Date:", Rect{0, 35, 1, 8}, color::White);
        label("MSG_DATE", -1, "", Rect{0, 44, 1, 9}, color::LightGreen);
        label("MSG_TIME", -1, "", Rect{0, 54, 1, 9}, color::LightGreen);
        // The search keys, where the header line has room for them.
        label("FIND_KEYS", -1, "Ctrl+F find", Rect{0, 65, 1, 11}, color::White);
        label("Label1", 0, "From:", Rect{1, 0, 1, 8}, color::White);
        label("FROM", -1, "", Rect{1, 8, 1, 25}, color::LightCyan);
        label("Label1", 1, "Read:", Rect{1, 35, 1, 8}, color::White);
        label("MSG_STATUS", -1, "", Rect{1, 44, 1, 13}, color::Black);
        label("Label1", 3, "Replied:", Rect{1, 58, 1, 8}, color::White);
        label("REPLY", -1, "NO", Rect{1, 67, 1, 9}, color::LightRed);
        label("Label2", -1, "To:", Rect{2, 0, 1, 8}, color::White);
        label("TO_WHO", -1, "", Rect{2, 8, 1, 25}, color::LightCyan);
        label("Label3", -1, "Subject:", Rect{2, 35, 1, 8}, color::White);
        label("Subject", -1, "", Rect{2, 44, 1, 25}, color::LightCyan);
        // The text comes first in the tab order, then the buttons from left to right.
        l.controls.push_back(
            {Kind::TextBox, "Message", -1, "", Rect{5, 0, 15, 78}, "", color::Yellow, color::Blue});
        // The index is the Command value that the click handler passes to command(), so it must
        // match the enum and not the place in the row: Exit is 3 but stands last. Columns step by
        // 13, a width of 12 and one blank, so the last button ends at 65 + 12 = 77 of 80.
        auto button = [&l](int index, std::string caption, int col) {
            l.controls.push_back({Kind::Button, "Command1", index, std::move(caption),
                                  Rect{20, col, 3, 12}, "", color::Black, color::LightGrey});
        };
        button(Previous, "&Previous", 0);
        button(Next, "&Next", 13);
        button(Reply, "&Reply", 26);
        button(Export, "&Export", 39);
        button(TakeTag, "&Take Tag", 52);
        button(Exit, "E&xit", 65);
        return l;
    }();
    return main;
}

MainForm::MainForm(Toolkit& toolkit, ProgramState& state, ReaderHooks hooks)
    : Form(toolkit, layout()), state_(state), hooks_(std::move(hooks)) {
    auto& text = textBox("Message");
    // Lines as they stand, never wrapped; the text can be selected but not changed.
    text.setScrollBars(TextBox::ScrollBars::Both);
    text.setReadOnly(true);
    // The key code comes by reference, so that keyDown can clear it for the caller.
    text.on.keyDown = [this](int, int& code, int shiftState) { keyDown(code, shiftState); };

    Events buttons;
    buttons.click = [this](int i) { command(i); };
    buttons.keyDown = [this](int, int& code, int shiftState) { keyDown(code, shiftState); };
    onArray("Command1", buttons);
    button("Command1", Exit).setCancel(true);
}

void MainForm::keyDown(int& code, int shiftState) {
    ReaderContext r{toolkit(), state_};
    if (FindKey(r, code, shiftState, true)) {
        code = 0;
        if (isVisible()) {
            focus(&textBox("Message"));
        }
        return;
    }
    // The shift state must be Alt alone: Alt+Shift+A returns here with its code untouched.
    if (shiftState != shift::Alt || (code != 'A' && code != 'V')) {
        return;
    }
    const auto& hook = code == 'A' ? hooks_.ansiView : hooks_.ripView;
    // Cleared before the hook is looked at, so Alt+A and Alt+V are used up even when no view is
    // hooked in.
    code = 0;
    if (hook) {
        hook();
    }
}

void MainForm::command(int index) {
    ReaderContext r{toolkit(), state_};
    switch (index) {
    case Next:
    case Previous:
        // Alt+N and Alt+P move the focus to their button; the keys of reading belong to
        // the text, so it gets the focus back whatever the move ended in.
        if (index == Next) {
            NextMessage(r);
        } else {
            PreviousMessage(r);
        }
        // Asked after the move, because focus is set only if the window is still showing by then.
        if (isVisible()) {
            focus(&textBox("Message"));
        }
        break;
    case Reply:
        if (hooks_.reply) {
            hooks_.reply();
        }
        break;
    case Exit:
        hide();
        toolkit().form(MsglistForm::Name).show();
        break;
    case Export:
        if (hooks_.exportMessage) {
            hooks_.exportMessage();
        }
        break;
    case TakeTag:
        if (hooks_.takeTag) {
            // The selection is read at the moment of the click and handed on unchecked, so the
            // hook must cope with an empty one.
            hooks_.takeTag(textBox("Message").selText());
        }
        break;
    }
}
