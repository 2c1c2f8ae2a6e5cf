// The conference window: the home window while a packet is open. The board, the date
// and time, and the packet's conferences with their counts; from here the user reads,
// writes and closes the packet.
#pragma once

#include "common/state.h"
#include "ui/form.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
// The digits of the conference list line's number field.
std::string_view numberOf(std::string_view line);
// The conference list line counts messages in its total field.
bool hasMessages(std::string_view line);
} // namespace conlist

class ConlistForm : public ui::Form {
public:
    static constexpr const char* Name = "Conlist";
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
        // Ctrl+F, Ctrl+T and F3: the search of the whole packet; true when the key was one.
        std::function<bool(int code, int shiftState)> findKey;
    };

    // Alt+W shows only the conferences with messages, and again all of them.
    static constexpr char WithMessagesKey = 'W';

    ConlistForm(ui::Toolkit& toolkit, ProgramState& state, Actions actions);
    static const ui::FormLayout& layout();

    void onLoad() override;
    // The description on the list frame's edge keeps its width when the window is laid out.
    void onLayout() override;
    // Digits and U reach the list from any control of the window.
    bool onFormKey(const ui::KeyStroke& k) override;

    // The board's names and today's date and time, as packet opening sets them.
    void setBoard(const std::string& boardName, const std::string& sysopName);
    // Shows only the conferences with messages (true), or all of them again; the
    // selected conference stays selected while it is listed.
    void showOnlyWithMessages(bool only);
    bool onlyWithMessages() const { return onlyWithMessages_; }

private:
    void command(int index);
    void openSelected();
    // Digits typed in LIST1 select a conference by its number; U moves to the next
    // conference with unread mail.
    void typedInList(int& ch);
    void nextUnread();
    // The selected conference's whole description on the bottom edge of the list's
    // frame: the list's column shows only its start.
    void showDescription();

    ProgramState& state_;
    Actions actions_;
    // The digits typed one after the other in LIST1; any other key starts afresh.
    std::string typedNumber_;
    // While only the conferences with messages are listed: every line, in list order.
    bool onlyWithMessages_ = false;
    std::vector<std::string> allLines_;
};
