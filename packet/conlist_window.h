// The conference window: the home window while a packet is open. The board, the date
// and time, and the packet's conferences with their counts; from here the user reads,
// writes and closes the packet.
#pragma once

#include "common/state.h"
#include "ui/form.h"

#include <functional>
#include <string>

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

    // The board's names and today's date and time, as packet opening sets them.
    void setBoard(const std::string& boardName, const std::string& sysopName);

private:
    void command(int index);
    void openSelected();

    ProgramState& state_;
    Actions actions_;
};
