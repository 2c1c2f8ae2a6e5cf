// The program as main() puts it together, on the scripted back end, with the build's
// own archivers, for the crash tests to kill and to fill the disk under:
//
//   crash_driver session DIR REPLIES   start in DIR, open the first packet, export
//                                      its first message to DIR/EXPORT.TXT and answer
//                                      it, store REPLIES new messages, delete the first
//                                      reply in the reply viewer and edit the second
//                                      new message there, close the packet
//                                      saving the read marks, and end (saving NAMES.TP)
//   crash_driver start DIR             start in DIR and end at once
//
// Every dialog is answered as a user who keeps the work would (Yes to saving, No to a
// retry), and written with each reply stored to the file CRASH_DRIVER_LOG names (else
// DIR/driver.log) through a system call of its own, which the kill points do not count.
// The exit code is the program's.
#include "app/windows.h"
#include "aux/error_dialog.h"
#include "aux/taglines.h"
#include "common/file_layer.h"
#include "common/guard.h"
#include "common/process.h"
#include "common/state.h"
#include "packet/conlist_window.h"
#include "packet/packet_session.h"
#include "packet/progress_window.h"
#include "reader/export.h"
#include "reader/reading.h"
#include "reply/address_book.h"
#include "reply/new_message.h"
#include "reply/quote.h"
#include "reply/reply_window.h"
#include "reply/viewrep_window.h"
#include "startup/config_window.h"
#include "startup/opening_window.h"
#include "ui/headless/headless.h"
#include "ui/toolkit.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int g_log = -1;

void logLine(const std::string& line) {
    std::string text = line + "\n";
    if (g_log >= 0) {
        ::syscall(SYS_write, g_log, text.data(), text.size());
    }
}

std::string oneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c == '\r' ? std::string("\\r") : std::string(1, c);
    }
    return out;
}

class DriverBackend : public ui::headless::Backend {
public:
    int errorDialogs = 0;

    // A question in UTF-8 is answered as any other.
    std::optional<int> answerMessageBoxUtf8(const std::string& text, int buttons,
                                            const std::string& title) override {
        return answerMessageBox(text, buttons, title);
    }
    std::optional<int> answerMessageBox(const std::string& text, int buttons,
                                        const std::string& title) override {
        logLine("dialog " + title + "|" + oneLine(text));
        // Printer, disk or neither: the disk.
        if (title == "What do you want?") {
            return msgbox::No;
        }
        errorDialogs += buttons == msgbox::YesNoCancel;
        switch (buttons) {
        case msgbox::YesNo:
            // Saving, keeping, adding and using what is there: yes. Copying a reply file
            // that could not be packed: no, it stays in the work directory. Saving the read
            // marks again after a failure: no, the disk stays as full as it was.
            return title == "Msg PKZIP Error!" || title == "Spell Check ?" || title == "ERROR!!!"
                       ? msgbox::No
                       : msgbox::Yes;
        case msgbox::YesNoCancel: return msgbox::No; // the error dialog: skip the step, go on
        case msgbox::OkCancel:
        case msgbox::RetryCancel:
        case msgbox::AbortRetryIgnore: return msgbox::Cancel;
        default: return msgbox::Ok;
        }
    }
    std::optional<std::string> answerInputBoxUtf8(const std::string& prompt,
                                                  const std::string& title,
                                                  const std::string& defaultText) override {
        return answerInputBox(prompt, title, defaultText);
    }
    std::optional<std::string> answerInputBox(const std::string&, const std::string& title,
                                              const std::string&) override {
        logLine("input " + title);
        return title == "Export Message to Disk" ? exportPath : std::string();
    }
    std::string exportPath;
};

// The editor writes its file in the process; the archivers run as they are.
class DriverRunner : public process::Runner {
public:
    using Runner::Runner;
    int replies = 0;

protected:
    process::Outcome execute(const process::Request& request) override {
        if (request.mode == process::Mode::Interactive) {
            ++replies;
            process::Outcome outcome;
            outcome.started = true;
            try {
                files::writeAll(request.argv.back(),
                                "Reply number " + std::to_string(replies) +
                                    " of the crash test.\r\nA second line.\r\n");
            } catch (const IoError&) {
                // An editor on a full disk saves nothing and says so.
                ::unlink(request.argv.back().c_str());
                outcome.status = 1;
            }
            return outcome;
        }
        return Runner::execute(request);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: crash_driver session DIR REPLIES | start DIR\n");
        return 2;
    }
    const std::string mode = argv[1];
    const int replies = argc > 3 ? std::atoi(argv[3]) : 0;
    std::filesystem::current_path(argv[2]);
    const char* logPath = std::getenv("CRASH_DRIVER_LOG");
    g_log = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, logPath ? logPath : "driver.log",
                                       O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));

    ProgramState state;
    state.programDir = std::filesystem::current_path().string() + "/";
    DriverBackend backend;
    backend.exportPath = std::filesystem::current_path().string() + "/EXPORT.TXT";
    ui::Toolkit tk(backend);
    backend.attach(tk);
    tk.setFileLister([](const std::string& dir, const std::string& patterns) {
        return files::listMatching(dir, patterns);
    });
    ErrorDialog errorDialog(tk);
    GuardContext guards(errorDialog, tk);
    guards.endProgram = [&tk](int code) { tk.endProgram(code); };
    guards.console = [](std::string_view bytes) { logLine("console " + std::string(bytes)); };
    DriverRunner runner(tk, state.exitCapture);
    state.guards = &guards;
    state.runner = &runner;

    RegisterProgramWindows(tk, state);

    auto& script = backend.script();
    // What the script's steps keep between them; they run after this block.
    int errorsBefore = 0;
    bool tagShown = false;
    if (mode == "session") {
        script.select("Opening", "PACKETS", 0).click("Opening", "O_Command", 0);
        // A packet that could not be unpacked (no room) leaves the opening window up:
        // the session ends there, by its Exit.
        script.call([&tk, &backend] {
            if (tk.isLoaded("Conlist") && tk.form("Conlist").isVisible()) {
                return;
            }
            logLine("packet not opened");
            ui::headless::Script::Step exit;
            exit.type = ui::headless::Script::Step::Type::Click;
            exit.form = "Opening";
            exit.control = "O_Command";
            exit.index = 3;
            backend.script().steps().clear();
            backend.script().steps().push_front(exit);
        });
        // The reply window filled and left by Ok; then the tag window, if it comes.
        auto store = [&](const std::string& subject) -> ui::headless::Script& {
            return script
                .call([&tk, &backend, &errorsBefore, subject] {
                    errorsBefore = backend.errorDialogs;
                    tk.form<reply::ReplyForm>(reply::ReplyForm::Name)
                        .textBox("R_Text", 1)
                        .setText(subject);
                })
                .click(reply::ReplyForm::Name, "R_COMMAND", reply::ReplyForm::Ok)
                // The tag window comes only when the editor left a text to store.
                .call([&tk, &backend, &tagShown] {
                    tagShown = tk.isLoaded(taglines::WindowName) &&
                               tk.form(taglines::WindowName).isVisible();
                    if (tagShown) {
                        ui::headless::Script::Step keep;
                        keep.type = ui::headless::Script::Step::Type::Click;
                        keep.form = taglines::WindowName;
                        keep.control = "TAG_COMMAND";
                        keep.index = 3;
                        backend.script().steps().push_front(keep);
                    }
                })
                // Stored: the text reached the writer, and no failure was told since.
                .call([&backend, &errorsBefore, &tagShown, subject] {
                    if (tagShown && backend.errorDialogs == errorsBefore) {
                        logLine("stored " + subject);
                    }
                });
        };
        // The first message read, exported (added to EXPORT.TXT) and answered; its
        // sender goes into NAMES.TP when the program ends.
        script.select("Conlist", "LIST1", 0)
            .dblClick("Conlist", "LIST1")
            .select("Msglist", "MSG_LIST", 0)
            .dblClick("Msglist", "MSG_LIST")
            .click("Main", "Command1", 4)
            .click("Main", "Command1", 2);
        store("Crash answer");
        script.call([&tk] {
            for (const char* name : {"Main", "Msglist"}) {
                if (tk.isLoaded(name)) {
                    tk.form(name).hide();
                }
            }
            tk.form("Conlist").show();
        });
        for (int i = 1; i <= replies; ++i) {
            script.click("Conlist", "COM_BUTTON", ConlistForm::EnterMsg);
            store("Crash test " + std::to_string(i));
        }
        // In the reply viewer the first reply is deleted (compaction drops it at
        // closing) and "Crash test 2" edited into "Crash edited 2": its new copy stored
        // and the old one marked deleted.
        using Step = ui::headless::Script::Step;
        auto click = [](const std::string& form, const std::string& control, int index) {
            Step s;
            s.type = Step::Type::Click;
            s.form = form;
            s.control = control;
            s.index = index;
            return s;
        };
        auto call = [](std::function<void()> fn) {
            Step s;
            s.type = Step::Type::Call;
            s.fn = std::move(fn);
            return s;
        };
        script.click("Conlist", "COM_BUTTON", ConlistForm::Replies)
            .call([&tk, &backend, click, call] {
                if (!tk.isLoaded("Viewrep") || !tk.form("Viewrep").isVisible()) {
                    return;
                }
                auto& list = tk.form("Viewrep").listBox("REP_LIST");
                if (list.count() == 0) {
                    return;
                }
                list.setListIndex(0);
                logLine("deleting " + list.item(0));
                auto& steps = backend.script().steps();
                // Pushed to the front, so in the reverse order of their running.
                steps.push_front(click("Viewrep", "REP_COM", reply::ViewrepForm::Exit));
                steps.push_front(call([&tk, &backend, click, call] {
                    auto& list = tk.form("Viewrep").listBox("REP_LIST");
                    for (int i = 0; i < list.count(); ++i) {
                        if (list.item(i).find("Crash test 2 ") == std::string::npos) {
                            continue;
                        }
                        list.setListIndex(i);
                        logLine("editing " + list.item(i));
                        auto& steps = backend.script().steps();
                        // Stored: the viewer lists the new copy once the file holds it.
                        steps.push_front(call([&tk] {
                            auto& list = tk.form("Viewrep").listBox("REP_LIST");
                            for (int i = 0; i < list.count(); ++i) {
                                if (list.item(i).find("Crash edited 2 ") != std::string::npos) {
                                    logLine("stored Crash edited 2");
                                }
                            }
                        }));
                        // The reply window comes up unless reading the reply failed.
                        steps.push_front(call([&tk, &backend, click] {
                            auto& w = tk.form<reply::ReplyForm>(reply::ReplyForm::Name);
                            if (!w.isVisible()) {
                                return;
                            }
                            w.textBox("R_Text", 1).setText("Crash edited 2");
                            backend.script().steps().push_front(
                                click(reply::ReplyForm::Name, "R_COMMAND", reply::ReplyForm::Ok));
                        }));
                        steps.push_front(click("Viewrep", "REP_COM", reply::ViewrepForm::Edit));
                        return;
                    }
                }));
                steps.push_front(click("Viewrep", "REP_COM", reply::ViewrepForm::Delete));
            })
            .click("Conlist", "COM_BUTTON", ConlistForm::Exit);
    }
    script.click("Opening", "O_Command", 3);
    int code = 0;
    try {
        code = ui::headless::runProgram([&] { tk.form("Opening").showModal(); });
    } catch (const ui::headless::ScriptError& e) {
        logLine(std::string("script ") + oneLine(e.what()));
        code = 4;
    }
    logLine("end " + std::to_string(code));
    return code;
}
