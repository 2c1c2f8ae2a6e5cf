// The message list window: one line per message of the current index; picking a line
// opens the message in the reader window.
#pragma once

#include "common/state.h"
#include "reader/list_lines.h"
#include "ui/form.h"

namespace ui {
class ListBox;
}

// The lines of MSG_LIST. Each entry keeps the parts of its line, so that it is laid out
// alike after a load and after a resize: for the list's width, with the messages' own
// numbers in a column as wide as the widest of them.
namespace msglist {
// Adds a message's line at the end of the list.
void addLine(ui::ListBox& list, const reader::ListLineParts& parts);
// Lays every line out again for the list as it is now.
void fitLines(ui::ListBox& list);
// Gives a line its read mark; nothing else of it changes, its characters included.
void markRead(ui::ListBox& list, int position);
} // namespace msglist

class MsglistForm : public ui::Form {
public:
    static constexpr const char* Name = "Msglist";

    MsglistForm(ui::Toolkit& toolkit, ProgramState& state);
    static const ui::FormLayout& layout();

private:
    void open();
    // The lines laid out again for the list's new width.
    void onLayout() override;

    ProgramState& state_;
};
