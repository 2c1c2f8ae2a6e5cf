#include "startup/opening_window.h"

#include "aux/taglines.h"
#include "common/cp437.h"
#include "common/file_layer.h"
#include "common/file_utilities.h"
#include "common/guard.h"
#include "common/process.h"
#include "startup/config_window.h"
#include "startup/startup.h"
#include "ui/toolkit.h"

#include <algorithm>
#include <filesystem>
#include <utility>

using namespace ui;

namespace {

// The values double as the O_Command button indexes, so a button's index leads straight to its
// case in the click handler. They do not follow the screen order: DosShell is 4 but stands before
// ExitProgram, which is 3.
enum Command { OpenMail = 0, DeleteMail = 1, Config = 2, ExitProgram = 3, DosShell = 4 };

} // namespace

const FormLayout& OpeningForm::layout() {
    static const FormLayout opening = [] {
        FormLayout l;
        l.name = Name;
        l.rect = Rect{5, 4, 14, 69};
        l.controls.push_back({Kind::ListBox, "PACKETS", -1, "", Rect{0, 1, 8, 65}});
        // Left to right; the indexes are the commands'.
        const struct {
            int index;
            const char* caption;
        } buttons[] = {{OpenMail, "&Open Mail"},
                       {DeleteMail, "&Delete Mail"},
                       {Config, "&Config"},
                       {DosShell, "Dos &Shell"},
                       {ExitProgram, "E&xit"}};
        int col = 1;
        for (const auto& b : buttons) {
            l.controls.push_back(
                {Kind::Button, "O_Command", b.index, b.caption, Rect{8, col, 3, 13}});
            col += 13;
        }
        l.mainControl = "PACKETS";
        l.placement = Placement::Fill;
        l.stretch = {{"PACKETS", Stretch::Both}};
        l.keys.keys = {
            HelpKeys,
            {"Enter", "Open", true, "", "Open the selected packet"},
            {"Tab", "Next"},
            {"Alt+letter", "Button", true, "", "Press the button with that letter"},
            {"F5", "Read again", true, "F5", "Read the mail packet directory again"},
            {"Alt+O", "Open Mail", false},
            {"Alt+D", "Delete Mail", false},
            {"Alt+C", "Config", false},
            {"Alt+S", "Dos Shell", false},
            {"Alt+X", "Exit", false},
        };
        return l;
    }();
    return opening;
}

OpeningForm::OpeningForm(Toolkit& toolkit, ProgramState& state, PacketOpener opener)
    : Form(toolkit, layout()), state_(state), opener_(std::move(opener)) {
    auto& packets = listBox("PACKETS");
    packets.on.dblClick = [this](int) { openPacket(); };
    packets.on.keyPress = [this](int, int& ch) {
        if (ch == '\r') {
            // The key is passed by reference; setting it to 0 uses it up, so Enter does nothing
            // beyond opening the packet.
            ch = 0;
            openPacket();
        }
    };
    Events commands;
    commands.click = [this](int i) {
        switch (i) {
        case OpenMail: openPacket(); break;
        case DeleteMail: deletePacket(); break;
        case Config: configure(); break;
        case ExitProgram: exitProgram(); break;
        case DosShell: dosShell(); break;
        }
    };
    onArray("O_Command", commands);
}

void OpeningForm::onLoad() { startUp(); }

void OpeningForm::onShow() {
    // Back from a packet: what came or went meanwhile shows, and that packet's line tells
    // its file as it is now.
    if (!openedPacket_.empty()) {
        openedPacket_.clear();
        readPacketsAgain();
    }
}

bool OpeningForm::onFormKey(const KeyStroke& k) {
    if (k.code == key::F5 && k.shift == 0) {
        readPacketsAgain();
        return true;
    }
    return false;
}

void OpeningForm::readPacketsAgain() {
    // Only a start-up that filled the list gave it a directory to read.
    if (!listed_) {
        return;
    }
    auto& packets = listBox("PACKETS");
    const std::string selected = selectedPacket();
    const int at = packets.listIndex();
    std::vector<std::string> names;
    StandardGuard guard(state_.errors());
    guard.run([&] { guard.step([&] { names = packetNames(); }); });
    packets.clear();
    for (const auto& name : names) {
        packets.addItem(lineOf(name));
        packets.setItemData(packets.count() - 1, name);
    }
    if (packets.count() == 0) {
        return;
    }
    // The same file stays selected; in place of one that went, the one after it.
    int index = std::min(std::max(at, 0), packets.count() - 1);
    for (int i = 0; i < packets.count(); ++i) {
        if (packets.itemData(i) == selected) {
            index = i;
            break;
        }
    }
    packets.setListIndex(index);
}

std::string OpeningForm::lineOf(const std::string& packet) {
    return startup::packetLine(
        cp437::fromLocalFile(files::splitPath(packet).name),
        startup::FileInfoLine(state_.errors(), state_.config.MailPacketDir + packet));
}

namespace {

// A configuration saved during the start-up: it begins again with the new file.
struct SettingsSaved {};

} // namespace

bool OpeningForm::editConfiguration() {
    bool saved = false;
    ui::Form& config = toolkit().form(ConfigForm::Name);
    if (auto* form = dynamic_cast<ConfigForm*>(&config)) {
        form->setOnSaved([&saved] { saved = true; });
    }
    config.showModal();
    return saved;
}

void OpeningForm::showConfiguration() {
    if (editConfiguration()) {
        throw SettingsSaved{};
    }
}

void OpeningForm::startUp() {
    for (;;) {
        try {
            startUpOnce();
            return;
        } catch (const SettingsSaved&) {
            // The saved file is read as a start reads it.
        }
    }
}

void OpeningForm::startUpOnce() {
    listBox("PACKETS").clear();
    listed_ = false;
    setCaption(startup::ProgramTitle);
    StartupGuard guard(state_.errors(), [this] { showConfiguration(); });
    guard.run([&] {
        bool goOn = true;
        // One step, so that a configuration file found short is read again from the
        // start once the configuration window has been shown.
        guard.step([&] { goOn = readConfiguration(); });
        if (!goOn) {
            return;
        }
        checkSettings();
        // What a killed run left half-done goes, before any packet is opened.
        startup::RemoveLeftovers(state_.config);
        if (toolkit().isLoaded(ConfigForm::Name)) {
            toolkit().form(ConfigForm::Name).unload();
        }
        guard.step([&] { fillPacketList(); });
        if (toolkit().isRegistered("Main")) {
            toolkit().form("Main").setCaption(startup::ProgramTitle);
        }
        auto& packets = listBox("PACKETS");
        if (packets.count() > 0) {
            packets.setListIndex(0);
        }
        if (toolkit().isRegistered(taglines::WindowName)) {
            toolkit().form(taglines::WindowName);
        }
    });
    // A step that failed while the configuration window was up (its Save on a full disk)
    // ended the start-up before the window was unloaded; it must not stay drawn.
    if (toolkit().isLoaded(ConfigForm::Name)) {
        toolkit().form(ConfigForm::Name).unload();
    }
}

bool OpeningForm::readConfiguration() {
    std::string path = startup::findConfigFile();
    if (path.empty()) {
        toolkit().messageBox("Configuration File not Found\rPlease enter your Information now.",
                             msgbox::OkOnly, "");
        showConfiguration();
        return true;
    }
    if (files::File(path, files::Mode::Read).size() == 0) {
        files::remove(path);
        return false;
    }
    state_.config = startup::toConfiguration(startup::readConfigLines(path, false));
    // The configuration window offers to write the new place into the file.
    std::string moved = startup::movedArchiverDir(state_.config.ArchiverDir, state_.programDir);
    if (!moved.empty()) {
        state_.config.ArchiverDir = moved;
    }
    return true;
}

void OpeningForm::checkSettings() {
    Toolkit& tk = toolkit();
    const Configuration& c = state_.config;
    auto tell = [&](const char* text) { tk.messageBox(text, msgbox::OkOnly, ""); };
    auto editor = process::programWords(c.EditorProgram);
    if (editor.empty() || !FileExists(editor[0])) {
        tell("Can't Find Editor");
        showConfiguration();
    }
    if (!files::directoryExists(c.ReplyDir)) {
        tell("Can't Find Reply Directory");
        showConfiguration();
    }
    if (!files::directoryExists(c.MailPacketDir)) {
        tell("Can't Find MAIL Directory");
        showConfiguration();
    }
    if (!files::directoryExists(c.WorkDir)) {
        if (tk.messageBox("Is Work Directory a RamDrive.", msgbox::YesNo, "Possible RamDrive.") ==
            msgbox::No) {
            showConfiguration();
        }
    }
    // Closing a packet deletes every file of the work directory: it must be one of its own.
    std::vector<startup::NamedDirectory> others = {
        {state_.programDir, "the program directory"},
        {std::filesystem::current_path().string(), "the current directory"},
        {c.MailPacketDir, "your Mail Packet Directory"},
        {c.ReplyDir, "your Mail Reply Directory"},
        {c.ArchiverDir, "your PKZIP/PKUNZIP directory"}};
    if (std::string cfg = startup::findConfigFile(); !cfg.empty()) {
        others.push_back({files::splitPath(cfg).dir, "the directory of TALLPOST.CFG"});
    }
    // The programs of the settings are taken from where they lie; one named without a
    // directory lies in a directory of the system, which is refused already.
    const std::pair<const std::string*, const char*> programs[] = {
        {&c.EditorProgram, "the directory of your editor"},
        {&c.SpellChecker, "the directory of your spell checker"},
        {&c.RipViewer, "the directory of your RIP viewer"}};
    for (const auto& [program, what] : programs) {
        auto words = process::programWords(*program);
        if (!words.empty() && words[0].find('/') != std::string::npos) {
            others.push_back({files::splitPath(words[0]).dir, what});
        }
    }
    for (startup::NamedDirectory& dir : startup::sharedSystemDirectories()) {
        others.push_back(std::move(dir));
    }
    auto shared = std::find_if(others.begin(), others.end(), [&](const auto& other) {
        return startup::sameDirectory(c.WorkDir, other.dir);
    });
    if (shared != others.end()) {
        tk.messageBox(startup::sharedWorkDirText(c.WorkDir, shared->what), msgbox::OkOnly,
                      "Cant use main for Work.");
        showConfiguration();
        tk.endProgram(0);
    }
    if (!files::findFile(c.ArchiverDir, "pkzip")) {
        tell("Can't Find PKZIP.EXE");
    }
    if (!files::findFile(c.ArchiverDir, "pkunzip")) {
        tell("Can't Find PKUNZIP.EXE");
    }
}

std::vector<std::string> OpeningForm::matchingNames(std::string& within) const {
    const Configuration& c = state_.config;
    std::string pattern = state_.packetPattern.empty() ? "*.*" : state_.packetPattern;
    // The pattern may reach into a directory below MailPacketDir. An entry keeps its
    // packet's name relative to MailPacketDir, since opening and deleting it put
    // MailPacketDir in front of it.
    auto where = files::splitPath(pattern);
    within = where.dir;
    std::string dir = c.MailPacketDir + where.dir;
    // A directory that is not there holds no packets.
    if (dir.empty() || files::directoryExists(dir)) {
        return files::listMatching(dir, std::vector<std::string>{where.name});
    }
    return {};
}

std::vector<std::string> OpeningForm::packetNames() const {
    std::string within;
    std::vector<std::string> packets;
    for (const auto& name : matchingNames(within)) {
        if (startup::isMailPacketName(name)) {
            packets.push_back(within + name);
        }
    }
    return packets;
}

void OpeningForm::fillPacketList() {
    Toolkit& tk = toolkit();
    std::string within;
    std::vector<std::string> names = matchingNames(within);
    if (names.empty()) {
        int answer = tk.messageBox("Their are no Mail Packets to Open.\r"
                                   "Would you like to check your Configuration\r"
                                   "to ensure that you have the correct directories?",
                                   msgbox::YesNo, "Whoops, Something is wrong.");
        if (answer == msgbox::Yes) {
            showConfiguration();
        }
        files::closeAll();
        tk.endProgram(0);
    }
    auto& packets = listBox("PACKETS");
    for (const auto& name : names) {
        if (!startup::isMailPacketName(name)) {
            continue;
        }
        packets.addItem(lineOf(within + name));
        packets.setItemData(packets.count() - 1, within + name);
    }
    listed_ = true;
}

std::string OpeningForm::selectedPacket() const {
    auto& packets = listBox("PACKETS");
    int i = packets.listIndex();
    // An empty string stands for no selection, which openPacket takes as nothing to do.
    return i >= 0 ? packets.itemData(i) : std::string();
}

void OpeningForm::openPacket() {
    std::string packet = selectedPacket();
    if (packet.empty()) {
        return;
    }
    hide();
    // Noted before the opener runs, so the name is already in place if the window is shown again
    // from within that call.
    openedPacket_ = packet;
    opener_(packet);
}

void OpeningForm::deletePacket() {
    auto& packets = listBox("PACKETS");
    int i = packets.listIndex();
    if (i < 0) {
        return;
    }
    std::string line = packets.item(i);
    if (toolkit().messageBox("Delete " + line + " Mail Packet?", msgbox::YesNo, "Are you Sure?") !=
        msgbox::Yes) {
        return;
    }
    std::string path = state_.config.MailPacketDir + packets.itemData(i);
    StandardGuard guard(state_.errors());
    guard.run([&] { guard.step([&] { files::remove(path); }); });
    // A packet the user chose to keep after a failure (No, Cancel) keeps its line.
    auto where = files::splitPath(path);
    // The line that takes its place is the selected one, so that the highlighted line is
    // the one Open and Delete act on.
    if (!files::findName(where.dir, where.name)) {
        packets.removeItem(i);
    }
}

void OpeningForm::configure() {
    if (editConfiguration()) {
        startUp();
    }
}

void OpeningForm::exitProgram() {
    // New tag lines are saved first, before files are closed and the program ends.
    taglines::SaveNewTagLines(toolkit(), state_);
    // The hook is optional; when set, it runs while files are still open.
    if (beforeExit_) {
        beforeExit_();
    }
    files::closeAll();
    state_.exitCapture.EndExitCapture();
    toolkit().endProgram(0);
}

void OpeningForm::dosShell() {
    Toolkit& tk = toolkit();
    tk.windowsOff();
    state_.errors().console("\x1b[H\x1b[2JType Exit to return to Tallpost\r\n");
    // The runner hands the terminal to the shell and puts the windows back afterwards; it
    // starts in the directory tallpost was started from, whichever directory holds the settings.
    state_.programs().runInteractive(process::userShell(), {}, state_.startDir);
    tk.windowsOn();
    // What was done in the shell to the mail packet directory shows at once.
    readPacketsAgain();
}
