// The reader window: one message at a time, its header in a frame above the text, and
// the commands of reading below it.
#pragma once

#include "common/state.h"
#include "reader/reading.h"
#include "ui/form.h"

class MainForm : public ui::Form {
public:
    static constexpr const char* Name = "Main";
    enum Command { Next = 0, Previous = 1, Reply = 2, Exit = 3, Export = 4, TakeTag = 5 };

    MainForm(ui::Toolkit& toolkit, ProgramState& state, ReaderHooks hooks);
    static const ui::FormLayout& layout();

private:
    void command(int index);
    // Alt+A and Alt+V, in the text and on the buttons.
    void keyDown(int& code, int shiftState);

    ProgramState& state_;
    ReaderHooks hooks_;
};
