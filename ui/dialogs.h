// The message box and the input box, drawn like every other window.
#pragma once

#include "ui/form.h"

#include <string>
#include <vector>

namespace ui {

// The buttons of a message box button set, with the answer each gives.
struct DialogButton {
    std::string caption;
    int answer;
};
std::vector<DialogButton> messageBoxButtons(int buttonSet);
// The answer Esc gives, or 0 when the set has no way out (Yes and No, say).
int messageBoxEscapeAnswer(int buttonSet);
// The text's lines: a carriage return (or a line feed) starts a new one.
std::vector<std::string> messageBoxLines(const std::string& text);

class MessageBoxForm : public Form {
public:
    // The text in CP437, or in UTF-8 with utf8.
    MessageBoxForm(Toolkit& t, const std::string& text, int buttonSet, const std::string& title,
                   bool utf8 = false);
    int answer() const { return answer_; }

private:
    int answer_;
};

class InputBoxForm : public Form {
public:
    // The default and the answer in CP437, or in UTF-8 with utf8.
    InputBoxForm(Toolkit& t, const std::string& prompt, const std::string& title,
                 const std::string& defaultText, bool utf8 = false);
    const std::string& result() const { return result_; }

private:
    std::string result_;
};

} // namespace ui
