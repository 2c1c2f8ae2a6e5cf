// What the lower layers need of the screen, without knowing the window toolkit:
// handing the terminal to an outside program and taking it back, and the modal
// message box. The window layer implements it; tests replace it with a script.
#pragma once

#include <string_view>

namespace msgbox {
// Button sets.
constexpr int OkOnly = 0;
constexpr int OkCancel = 1;
constexpr int AbortRetryIgnore = 2;
constexpr int YesNoCancel = 3;
constexpr int YesNo = 4;
constexpr int RetryCancel = 5;
// Answers.
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Abort = 3;
constexpr int Retry = 4;
constexpr int Ignore = 5;
constexpr int Yes = 6;
constexpr int No = 7;
} // namespace msgbox

class ScreenAccess {
public:
    virtual ~ScreenAccess() = default;

    // Takes every window off the screen: the terminal is in its normal state (cooked
    // mode, normal screen, cursor shown) until windowsOn() puts them back as they were.
    virtual void windowsOff() = 0;
    virtual void windowsOn() = 0;

    // A modal message box. The text is CP437; a carriage return (13) starts a new
    // line; an empty title shows none. Returns one of the msgbox answers.
    virtual int messageBox(std::string_view text, int buttons, std::string_view title) = 0;
};
