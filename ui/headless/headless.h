// The scripted back end: no terminal. A test gives it the user's actions and the
// answers to the dialogs, in order; each modal show runs the script until its window
// is hidden, and everything shown, asked and run is written into a transcript.
#pragma once

#include "ui/toolkit.h"

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ui::headless {

// The script ran out (or met the wrong kind of step) while the program waited: the
// message holds the transcript so far.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Script {
public:
    // User actions, addressed to a control of a shown window.
    Script& click(std::string form, std::string control, int index = -1);
    Script& dblClick(std::string form, std::string control, int index = -1);
    Script& focus(std::string form, std::string control, int index = -1);
    // Focuses the control and types the CP437 text, key by key.
    Script& type(std::string form, std::string control, std::string text, int index = -1);
    // The same with UTF-8 text, one typed Unicode character a key, as a terminal sends it.
    Script& typeUtf8(std::string form, std::string control, std::string text, int index = -1);
    // Picks an entry of a list or combo box, as a mouse click on it would.
    Script& select(std::string form, std::string control, int entry, int index = -1);
    // Keys and mouse, to whatever has the focus or lies under the pointer. A key given
    // by its code is a key of the keyboard: key('A') types "a", key(key::F1) is F1.
    Script& key(KeyStroke k);
    Script& key(int code, int shiftState = shift::None);
    Script& mouse(MouseAction action, int row, int col);
    // A key typed while the program is busy: delivered as key() is, unless the program
    // drops the keys typed meanwhile before it reads the next one.
    Script& typeAhead(int code, int shiftState = shift::None);
    // Answers for the next message box and input box.
    Script& answer(int msgboxAnswer);
    Script& input(std::string text);
    // Runs a check or an action of the test at this point of the script.
    Script& call(std::function<void()> fn);

    struct Step {
        enum class Type {
            Click,
            DblClick,
            Focus,
            Type,
            TypeUtf8,
            Select,
            Key,
            TypeAhead,
            Mouse,
            Answer,
            Input,
            Call
        };
        Type type = Type::Call;
        std::string form = {}, control = {};
        int index = -1;
        std::string text = {};
        int number = 0;
        KeyStroke stroke = {};
        MouseInput mouse = {};
        std::function<void()> fn = {};
    };
    std::deque<Step>& steps() { return steps_; }
    const std::deque<Step>& steps() const { return steps_; }

private:
    std::deque<Step> steps_;
};

class Backend : public ui::Backend {
public:
    Script& script() { return script_; }
    const std::vector<std::string>& transcript() const { return transcript_; }
    std::string transcriptText() const;
    // The message boxes shown, as "title|text|buttons" with the text's carriage
    // returns written as "\r".
    std::vector<std::string> dialogs() const;
    bool scriptDone() const { return script_.steps().empty(); }
    void attach(Toolkit& t) { toolkit_ = &t; }

    void runLoop(Toolkit& toolkit, const std::function<bool()>& done) override;
    void redrawNow() override { ++redraws_; }
    int redraws() const { return redraws_; }
    void dropTypedKeys() override;
    void windowsOff() override {}
    void windowsOn() override {}
    // What was written to the plain terminal, with a line "<key wait>" for each wait.
    void consoleWrite(std::string_view bytes) override { console_.append(bytes); }
    void consoleKeyWait() override { console_ += "<key wait>"; }
    const std::string& consoleOutput() const { return console_; }
    std::optional<int> answerMessageBoxUtf8(const std::string& text, int buttons,
                                            const std::string& title) override;
    std::optional<int> answerMessageBox(const std::string& text, int buttons,
                                        const std::string& title) override;
    std::optional<std::string> answerInputBox(const std::string& prompt, const std::string& title,
                                              const std::string& defaultText) override;
    std::optional<std::string> answerInputBoxUtf8(const std::string& prompt,
                                                  const std::string& title,
                                                  const std::string& defaultText) override;
    void note(const std::string& line) override { transcript_.push_back(line); }

private:
    void perform(Toolkit& toolkit, Script::Step& step);
    // Takes the script's answer for the dialog recorded as `line`.
    std::optional<int> answer(const std::string& line);
    [[noreturn]] void fail(const std::string& why) const;

    Script script_;
    std::vector<std::string> transcript_;
    Toolkit* toolkit_ = nullptr;
    int redraws_ = 0;
    std::string console_;
};

// Runs fn, the start of a program on the headless back end, and returns the exit code
// it ended with (0 when it simply returned).
int runProgram(const std::function<void()>& fn);

} // namespace ui::headless
