// A whole session on the headless back end, from the opening window to the end of the
// program: the packet's files are cut out of the input, and the rest of the input gives
// the keys, mouse events and dialog answers. Whatever the user does, nothing is
// written outside the four directories, and every entry of the reply file is whole.
#include "fuzz_support.h"

#include "app/windows.h"
#include "aux/ansi_window.h"
#include "aux/error_dialog.h"
#include "aux/newfiles_window.h"
#include "aux/taglines.h"
#include "common/file_layer.h"
#include "common/guard.h"
#include "common/process.h"
#include "common/qwk.h"
#include "common/state.h"
#include "packet/conlist_window.h"
#include "packet/packet_session.h"
#include "packet/progress_window.h"
#include "reader/export.h"
#include "reader/reading.h"
#include "reply/address_book.h"
#include "reply/new_message.h"
#include "reply/quote.h"
#include "reply/viewrep_window.h"
#include "startup/config_window.h"
#include "startup/opening_window.h"
#include "ui/headless/headless.h"
#include "ui/toolkit.h"

#include <cctype>
#include <filesystem>
#include <set>

namespace {

using fuzz::Bytes;
using fuzz::require;
namespace fs = std::filesystem;

// The keys a user presses most: a byte picks one, or types a character.
ui::KeyStroke keyFrom(Bytes& in) {
    static const int kSpecial[] = {
        ui::key::Tab,  ui::key::Enter,  ui::key::Escape,    ui::key::Up,       ui::key::Down,
        ui::key::Left, ui::key::Right,  ui::key::PageUp,    ui::key::PageDown, ui::key::Home,
        ui::key::End,  ui::key::Delete, ui::key::Backspace, ui::key::Space,    ui::key::F1};
    std::uint8_t kind = in.byte();
    std::uint8_t value = in.byte();
    switch (kind % 4) {
    case 0: return ui::specialKey(kSpecial[value % std::size(kSpecial)], ui::shift::None);
    case 1: return ui::specialKey(kSpecial[value % std::size(kSpecial)], ui::shift::Shift);
    case 2: return ui::altKey(static_cast<char>('A' + value % 26));
    default: return ui::charKey(value);
    }
}

// The scripted back end, with the dialogs answered from the input and, once the
// input's steps are used up, the way out: Exit in the opening and conference windows,
// Esc elsewhere, a bounded number of times.
class FuzzBackend : public ui::headless::Backend {
public:
    explicit FuzzBackend(Bytes& answers) : answers_(answers) {}

    void runLoop(ui::Toolkit& tk, const std::function<bool()>& done) override {
        while (!done()) {
            if (script().steps().empty()) {
                if (++leaving_ > 40) {
                    throw ui::headless::ScriptError("no way out");
                }
                ui::Form* f = tk.activeForm();
                std::string name = f ? f->name() : std::string();
                if (name == "Opening") {
                    script().click("Opening", "O_Command", 3);
                } else if (name == "Conlist") {
                    script().click("Conlist", "COM_BUTTON", ConlistForm::Exit);
                } else {
                    script().key(ui::key::Escape);
                }
            }
            ui::headless::Backend::runLoop(tk, [&] { return done() || script().steps().empty(); });
        }
    }
    // A question in UTF-8 is answered as any other.
    std::optional<int> answerMessageBoxUtf8(const std::string& text, int buttons,
                                            const std::string& title) override {
        return answerMessageBox(text, buttons, title);
    }
    std::optional<int> answerMessageBox(const std::string&, int buttons,
                                        const std::string& title) override {
        // The configuration window makes the directories typed into it wherever they
        // are: a fuzzed path would make them all over the machine.
        if (title == "Create Directory") {
            return msgbox::No;
        }
        if (leaving_ > 0) {
            // On the way out every question is declined, so that a step that keeps
            // failing is never tried again and again.
            switch (buttons) {
            case msgbox::OkOnly: return msgbox::Ok;
            case msgbox::YesNo: return msgbox::No;
            case msgbox::AbortRetryIgnore: return msgbox::Abort;
            default: return msgbox::Cancel;
            }
        }
        int pick = answers_.byte();
        switch (buttons) {
        case msgbox::OkCancel: return pick % 2 ? msgbox::Cancel : msgbox::Ok;
        case msgbox::AbortRetryIgnore:
            return std::array{msgbox::Abort, msgbox::Retry, msgbox::Ignore}[pick % 3];
        case msgbox::YesNoCancel:
            return std::array{msgbox::Cancel, msgbox::Yes, msgbox::No}[pick % 3];
        case msgbox::YesNo: return pick % 2 ? msgbox::No : msgbox::Yes;
        case msgbox::RetryCancel: return msgbox::Cancel;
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
        std::string text = leaving_ > 0 ? std::string() : answers_.take(answers_.byte() % 16);
        if (title == "Export Message to Disk") {
            // A name in the current directory: a fuzzed path would write anywhere.
            std::string name;
            for (char c : text) {
                if (std::isalnum(static_cast<unsigned char>(c)) || (c == '.' && !name.empty())) {
                    name += c;
                }
            }
            return name;
        }
        return text;
    }

private:
    Bytes& answers_;
    int leaving_ = 0;
};

// The outside programs: pkunzip unpacks the input's files, pkzip copies the reply file
// into place as the reply packet, the editor writes a few lines.
class FuzzRunner : public process::Runner {
public:
    FuzzRunner(ScreenAccess& screen, process::ExitCapture& capture,
               const std::vector<fuzz::Member>& packet, Bytes& in)
        : Runner(screen, capture), packet_(packet), in_(in) {}

protected:
    process::Outcome execute(const process::Request& request) override {
        process::Outcome outcome;
        outcome.started = true;
        // Progress reporting asked of an archiver is no file to it.
        std::vector<std::string> a;
        for (const std::string& arg : request.argv) {
            if (arg.rfind("--progress-fd=", 0) != 0) {
                a.push_back(arg);
            }
        }
        std::string program = fs::path(a[0]).filename().string();
        if (program == "pkunzip" && a.size() >= 3) {
            for (const auto& m : packet_) {
                fuzz::writeFile(a.back() + m.name, m.bytes);
            }
        } else if (program == "pkzip" && a.size() == 3) {
            fuzz::writeFile(a[1], fuzz::readFile(a[2]));
        } else if (request.mode == process::Mode::Interactive && a.size() >= 2) {
            fuzz::writeFile(a.back(), in_.take(in_.byte()));
        }
        return outcome;
    }

private:
    const std::vector<fuzz::Member>& packet_;
    Bytes& in_;
};

// Every reply file the session made: block 1, then entries whose block counts reach
// exactly to its end. One the packet brought is the board's, whatever it holds.
void checkReplyFiles(const std::string& dir, const std::vector<fuzz::Member>& packet) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        if (name.size() < 5 || !files::sameName(name.substr(name.size() - 4), ".MSG")) {
            continue;
        }
        bool brought = false;
        for (const auto& m : packet) {
            brought = brought || files::sameName(m.name, name);
        }
        if (brought) {
            continue;
        }
        std::string bytes = fuzz::readFile(e.path().string());
        require(bytes.size() % qwk::BlockSize == 0 && !bytes.empty(),
                "the reply file holds whole blocks: " + name);
        const std::size_t blocks = bytes.size() / qwk::BlockSize;
        std::size_t block = 2;
        while (block <= blocks) {
            qwk::Header h = qwk::headerFromBytes(
                std::string_view(bytes).substr((block - 1) * qwk::BlockSize, qwk::BlockSize));
            std::int64_t count = h.blockCount();
            require(count >= 1 && static_cast<std::size_t>(count) <= blocks - block + 1,
                    "every entry of the reply file is whole: " + name);
            block += static_cast<std::size_t>(count);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    std::size_t packetSize = in.number(3);
    const std::vector<fuzz::Member> packet = fuzz::cutFiles(in.take(packetSize));
    std::string answerBytes = in.take(in.byte());
    Bytes answerStream(reinterpret_cast<const std::uint8_t*>(answerBytes.data()),
                       answerBytes.size());

    auto& scratch = fuzz::Scratch::get();
    scratch.reset({"prog/", "mail/", "reply/", "work/", "arc/"});
    const std::string root = scratch.root();
    fs::current_path(root + "prog/");
    fuzz::writeFile(root + "arc/pkunzip", "");
    fuzz::writeFile(root + "arc/pkzip", "");
    fuzz::writeFile(root + "arc/editor", ""); // the start-up looks for it
    fuzz::writeFile(root + "mail/FUZZ.QWK", "PK");
    fuzz::writeFile(root + "prog/TALLPOST.CFG", root + "mail/\r\n" + root + "reply/\r\n" + root +
                                                    "work/\r\n" + root + "arc/\r\n" + root +
                                                    "arc/editor\r\nNONE\r\nNONE\r\n");
    fuzz::writeFile(root + "prog/TAGLINES.TP", "A tag line\r\nAnother\r\n");

    {
        ProgramState state;
        state.programDir = root + "arc/";
        FuzzBackend backend(answerStream);
        ui::Toolkit tk(backend);
        backend.attach(tk);
        tk.setFileLister([](const std::string& dir, const std::string& patterns) {
            return files::listMatching(dir, patterns);
        });
        ErrorDialog dialog(tk);
        GuardContext guards(dialog, tk);
        guards.endProgram = [&tk](int code) { tk.endProgram(code); };
        guards.console = [](std::string_view) {};
        FuzzRunner runner(tk, state.exitCapture, packet, in);
        state.guards = &guards;
        state.runner = &runner;
        RegisterProgramWindows(tk, state);

        // The user's steps: keys, mouse events and typing, up to 200 of them.
        for (int n = 0; n < 200 && !in.empty(); ++n) {
            std::uint8_t kind = in.byte();
            if (kind % 8 < 5) {
                backend.script().key(keyFrom(in));
            } else if (kind % 8 < 7) {
                auto action = static_cast<ui::MouseAction>(in.byte() % 6);
                int row = in.byte() % ui::ScreenRows;
                int col = in.byte() % ui::ScreenCols;
                backend.script().mouse(action, row, col);
            } else {
                backend.script().answer(
                    std::array{msgbox::Ok, msgbox::Yes, msgbox::No, msgbox::Cancel}[in.byte() % 4]);
            }
        }
        try {
            ui::headless::runProgram([&] { tk.form("Opening").showModal(); });
        } catch (const ui::headless::ScriptError&) {
            // A step the windows could not take (a click on a window no longer shown).
        } catch (const fuzz::ProgramEnded&) {
        }
        files::closeAll();
    }
    fs::current_path(root);

    // Files go into the four directories and the program's own, and nowhere else.
    const std::set<std::string> dirs{"prog/", "mail/", "reply/", "work/", "arc/"};
    for (const std::string& entry : scratch.tree()) {
        if (entry.back() == '/') {
            require(dirs.count(entry) == 1, "no directory is made: " + entry);
            continue;
        }
        std::string top = entry.substr(0, entry.find('/') + 1);
        std::string below = entry.substr(top.size());
        require(dirs.count(top) && below.find('/') == std::string::npos,
                "nothing is written outside the four directories and the program's own: " + entry);
    }
    checkReplyFiles(root + "work/", packet);
    checkReplyFiles(root + "reply/", packet);
    return 0;
}
