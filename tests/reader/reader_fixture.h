// The reading windows on the scripted back end: the conference window (the real one),
// the message list and the reader, over a test packet unpacked into a scratch WorkDir.
#pragma once

#include "common/file_layer.h"
#include "common/guard.h"
#include "common/state.h"
#include "packet/conlist_window.h"
#include "reader/list_lines.h"
#include "reader/reading.h"
#include "reader/search.h"
#include "tests/common/fakes.h"
#include "tests/reader/test_packet.h"
#include "tests/ui/harness.h"

#include <string>
#include <vector>

namespace readertest {

class ReaderTest : public uitest::UiTest {
public:
    ReaderTest() {
        state.config.WorkDir = work.path();
        state.guards = &guards;
        state.UserName = "JANE DOE";
        state.conferenceWindow = ConferenceWindowOf(tk, state);
        tk.registerForm("Conlist", [this] {
            ConlistForm::Actions actions;
            actions.readConference = [this](int row) {
                ReaderContext r{tk, state};
                ReadConference(r, row);
            };
            actions.readPersonal = [this] {
                ReaderContext r{tk, state};
                ReadPersonal(r);
            };
            actions.closePacket = [this] { form("Conlist").hide(); };
            actions.findKey = [this](int code, int shiftState) {
                ReaderContext r{tk, state};
                return PacketFindKey(r, code, shiftState);
            };
            return std::make_unique<ConlistForm>(tk, state, actions);
        });
        RegisterReaderWindows(tk, state, hooks);
    }
    ~ReaderTest() override { files::closeAll(); }

    // Writes the packet into WorkDir and fills the conference window as packet opening
    // does, with its first conference selected.
    void open(const TestPacket& packet) {
        packet.write(work.path());
        auto& list = conferences();
        list.clear();
        for (const auto& line : packet.conferenceLines()) {
            list.addItem(line);
        }
        if (list.count() > 0) {
            list.setListIndex(0);
        }
        state.reading.ConferenceRow = 0;
    }

    ReaderContext context() { return ReaderContext{tk, state}; }

    ui::ListBox& conferences() { return form("Conlist").listBox("LIST1"); }
    ui::ListBox& messages() { return form("Msglist").listBox("MSG_LIST"); }
    ui::Form& reader() { return form("Main"); }
    std::string shown(const std::string& label) { return reader().label(label).caption(); }
    // MSG_Number's position text: what stands before the message's own number, which
    // must follow it.
    std::string positionShown() {
        const std::string s = shown("MSG_Number");
        const std::string number = reader::messageNumberText(state.CurrentHeader);
        const std::string tail = number.empty() ? "" : "  " + number;
        EXPECT_TRUE(s.ends_with(tail)) << s;
        return s.ends_with(tail) ? s.substr(0, s.size() - tail.size()) : s;
    }
    std::string text() { return reader().textBox("Message").text(); }
    std::string messagesDat() { return work.read("MESSAGES.DAT"); }

    // Script steps.
    ui::headless::Script& openConference(int row) {
        return script().select("Conlist", "LIST1", row).dblClick("Conlist", "LIST1");
    }
    ui::headless::Script& openMessage(int line) {
        return script().select("Msglist", "MSG_LIST", line).dblClick("Msglist", "MSG_LIST");
    }
    ui::headless::Script& next() { return script().click("Main", "Command1", 0); }
    ui::headless::Script& previous() { return script().click("Main", "Command1", 1); }

    // Shows the conference window modally and plays the script on it. Whatever window
    // the script ends in, the reading windows are left and the conference window's Exit
    // ends the show.
    void run() {
        script().call([this] {
            for (const char* name : {"Main", "Msglist"}) {
                if (tk.isLoaded(name)) {
                    form(name).hide();
                }
            }
            form("Conlist").show();
        });
        script().click("Conlist", "COM_BUTTON", ConlistForm::Exit);
        form("Conlist").showModal();
        EXPECT_TRUE(backend.scriptDone());
    }

    // The message boxes shown, as "title|text|buttons".
    std::vector<std::string> dialogs() const { return backend.dialogs(); }

    testing_support::ScratchDir work;
    ProgramState state;
    testing_support::FakeAsker asker;
    GuardContext guards{asker, tk};
    ReaderHooks hooks;
};

} // namespace readertest
