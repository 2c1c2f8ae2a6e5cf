// The opening window: the list of mail packets with their dates and sizes, and the
// commands Open, Delete, Config, Dos Shell and Exit. Its load is the start-up.
#pragma once

#include "common/state.h"
#include "ui/form.h"

#include <functional>
#include <string>
#include <vector>

class OpeningForm : public ui::Form {
public:
    static constexpr const char* Name = "Opening";
    // Opens a packet (its file name in MailPacketDir); the packet's own windows take
    // over until it is closed.
    using PacketOpener = std::function<void(const std::string& packetName)>;

    OpeningForm(ui::Toolkit& toolkit, ProgramState& state, PacketOpener opener);
    static const ui::FormLayout& layout();

    void onLoad() override;
    // Back after a packet was closed: the mail packet directory is read again.
    void onShow() override;
    // F5 reads the mail packet directory again.
    bool onFormKey(const ui::KeyStroke& k) override;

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
    // The names the packet pattern matches, and the directory below MailPacketDir they
    // are in (empty, or ending with "/").
    std::vector<std::string> matchingNames(std::string& within) const;
    // The mail packets of the list as it is now, relative to MailPacketDir.
    std::vector<std::string> packetNames() const;
    // The list made again from the directory, the selection kept on the same file (or,
    // where it went, on the one after it).
    void readPacketsAgain();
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
    // The start-up filled the list: there is a mail packet directory to read again.
    bool listed_ = false;
};
