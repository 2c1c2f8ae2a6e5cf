// The message list window: one line per message of the current index; picking a line
// opens the message in the reader window.
#pragma once

#include "common/state.h"
#include "ui/form.h"

class MsglistForm : public ui::Form {
public:
    static constexpr const char* Name = "Msglist";

    MsglistForm(ui::Toolkit& toolkit, ProgramState& state);
    static const ui::FormLayout& layout();

private:
    void open();
    // The lines cut again for the list's new width, from the whole lines kept with the
    // entries of long subjects, their read marks kept.
    void onLayout() override;

    ProgramState& state_;
};
