// The toolkit's services to the windows: windows off and on, the bell, the busy pointer,
// the message box, the input box and the key list.
#include "ui/toolkit.h"

#include "ui/dialogs.h"

#include <string>

namespace ui {

// ---------------------------------------------------------------------------- services

void Toolkit::windowsOff() {
    if (off_) {
        return;
    }
    note("windows off");
    backend_.windowsOff();
    off_ = true;
}

void Toolkit::windowsOn() {
    if (!off_) {
        return;
    }
    note("windows on");
    // The flag must be cleared before changed() is called, as render() gives an empty screen while
    // it is set.
    off_ = false;
    backend_.windowsOn();
    changed();
}

void Toolkit::bell() {
    note("bell");
    backend_.bell();
}

void Toolkit::busyPointer(bool busy) { backend_.setBusyPointer(busy); }

void Toolkit::waitForKey() {
    note("key wait");
    backend_.consoleKeyWait();
}

// Does not return: the exception unwinds through any modal loop, where show() tidies modal_ and
// passes it on.
void Toolkit::endProgram(int exitCode) {
    note("end " + std::to_string(exitCode));
    throw ProgramEnd{exitCode};
}

int Toolkit::messageBox(std::string_view text, int buttons, std::string_view title) {
    std::string t(text), ti(title);
    // A box the back end answers (a test's script) closes as a shown one does.
    if (auto answer = backend_.answerMessageBox(t, buttons, ti)) {
        ++questions_;
        runWaitingWork();
        refocusActive();
        return *answer;
    }
    MessageBoxForm box(*this, t, buttons, ti);
    box.showModal();
    return box.answer();
}

int Toolkit::messageBoxUtf8(std::string_view text, int buttons, std::string_view title) {
    std::string t(text), ti(title);
    if (auto answer = backend_.answerMessageBoxUtf8(t, buttons, ti)) {
        ++questions_;
        runWaitingWork();
        return *answer;
    }
    MessageBoxForm box(*this, t, buttons, ti, true);
    box.showModal();
    return box.answer();
}

std::string Toolkit::inputBox(const std::string& prompt, const std::string& title,
                              const std::string& defaultText) {
    if (auto answer = backend_.answerInputBox(prompt, title, defaultText)) {
        ++questions_;
        refocusActive();
        return *answer;
    }
    InputBoxForm box(*this, prompt, title, defaultText);
    box.showModal();
    return box.result();
}

void Toolkit::showKeyList(Form& f) {
    note("key list " + f.name());
    std::string title = "Keys";
    if (!f.caption().empty() && f.caption().size() <= 60) {
        title += ": " + f.caption();
    }
    messageBox(f.keyList(), msgbox::OkOnly, title);
}

std::string Toolkit::inputBoxUtf8(const std::string& prompt, const std::string& title,
                                  const std::string& defaultText) {
    if (auto answer = backend_.answerInputBoxUtf8(prompt, title, defaultText)) {
        ++questions_;
        return *answer;
    }
    InputBoxForm box(*this, prompt, title, defaultText, true);
    box.showModal();
    return box.result();
}

} // namespace ui
