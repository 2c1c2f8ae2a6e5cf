// The conference window: the home window while a packet is open. The board, the date
// and time, and the packet's conferences with their counts; from here the user reads,
// writes and closes the packet.
#pragma once

#include "common/state.h"
#include "ui/form.h"

#include <functional>
#include <string>
#include <string_view>

namespace ui {
class ListBox;
}

// Finding a conference in the conference window's list (lines as the conference table
// builds them).
namespace conlist {
// The row of the conference whose number the digits give: the one with that number,
// else the first whose number starts with them; -1 when there is none.
int rowOfNumber(const ui::ListBox& list, std::string_view digits);
// The first row after `from` that has unread messages, going round past the end (so
// `from` itself comes last); -1 when no conference has any.
int nextUnreadRow(const ui::ListBox& list, int from);
} // namespace conlist

class ConlistForm : public ui::Form {
public:
    enum Command { YourMail = 0, EnterMsg = 1, Replies = 2, Exit = 3, Bulletins = 4, NewFiles = 5 };

    // What the commands do; each comes from the module that owns it.
    struct Actions {
        std::function<void(int row)> readConference; // the list line's position
        std::function<void()> readPersonal;
        std::function<void()> newMessage;
        std::function<void()> replies;
        std::function<void()> closePacket;
        std::function<void()> bulletins;
        std::function<void()> newFiles;
    };

    ConlistForm(ui::Toolkit& toolkit, ProgramState& state, Actions actions);
    static const ui::FormLayout& layout();

    void onLoad() override;
    // Digits and U reach the list from any control of the window.
    bool onFormKey(const ui::KeyStroke& k) override;

    // The board's names and today's date and time, as packet opening sets them.
    void setBoard(const std::string& boardName, const std::string& sysopName);

private:
    void command(int index);
    void openSelected();
    // Digits typed in LIST1 select a conference by its number; U moves to the next
    // conference with unread mail.
    void typedInList(int& ch);
    void nextUnread();

    ProgramState& state_;
    Actions actions_;
    // The digits typed one after the other in LIST1; any other key starts afresh.
    std::string typedNumber_;
};
