// The opening window: the list of mail packets with their dates and sizes, and the
// commands Open, Delete, Config, Dos Shell and Exit. Its load is the start-up.
#pragma once

#include "common/state.h"
#include "ui/form.h"

#include <functional>
#include <string>

class OpeningForm : public ui::Form {
public:
    // Opens a packet (its file name in MailPacketDir); the packet's own windows take
    // over until it is closed.
    using PacketOpener = std::function<void(const std::string& packetName)>;

    OpeningForm(ui::Toolkit& toolkit, ProgramState& state, PacketOpener opener);
    static const ui::FormLayout& layout();

    void onLoad() override;
    // Back after a packet was closed: that packet's line shows its file as it is now.
    void onShow() override;

    // The selected entry's packet name, relative to MailPacketDir; empty when none is
    // selected.
    std::string selectedPacket() const;

    // What Exit does before the program ends, after the new tag lines are saved (the
    // program gives it the saving of the recorded correspondents).
    void setBeforeExit(std::function<void()> steps) { beforeExit_ = std::move(steps); }

private:
    // The start-up; begun again from the reading of the file whenever the configuration
    // window saves one.
    void startUp();
    void startUpOnce();
    bool readConfiguration();
    void checkSettings();
    void fillPacketList();
    // The configuration window, modal; true when it saved the file.
    bool editConfiguration();
    // The configuration window shown by a start-up step: a saved file starts it again.
    void showConfiguration();
    // The list line of a packet (its name relative to MailPacketDir).
    std::string lineOf(const std::string& packet);

    void openPacket();
    void deletePacket();
    void configure();
    void exitProgram();
    void dosShell();

    ProgramState& state_;
    PacketOpener opener_;
    // The packet last handed to the opener, until the window is back.
    std::string openedPacket_;
    std::function<void()> beforeExit_;
};
