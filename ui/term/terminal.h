// The real terminal, on FINAL CUT: it draws the toolkit's screen, turns the terminal's
// keys and mouse into the toolkit's input, and runs the (nested) event loops. No FINAL
// CUT type appears here.
#pragma once

#include "ui/toolkit.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace ui::term {

// The terminal's size, read before anything is drawn; false when stdout is no terminal.
bool terminalSize(int& rows, int& cols);

// NO_COLOR set and not empty: no colours, the selection and the focus in reverse video.
bool noColourWanted(const char* noColor);
// A TERM the windows cannot be drawn on ("dumb": no cursor addressing).
bool terminalRefused(const char* term);
// What tallpost says when it refuses such a terminal.
constexpr const char* DumbTerminalMessage =
    "tallpost: terminal \"dumb\" cannot show windows, needs a full-screen terminal";

// The terminal's settings as the program found them, and the signal handlers that put
// them back (cooked mode, normal screen, cursor, no mouse reporting) when the program
// dies of a signal. The terminal back end sets both up itself.
void saveTerminalState();
void installCrashGuard();

// What the terminal sends during a key wait, read from the start of `bytes`: a key or a
// mouse button going down answers the wait; a button's release, a move or the wheel is
// passed over; Incomplete when the bytes end inside a mouse report. `used`: the bytes the
// first input takes.
enum class WaitInput { Answer, Ignore, Incomplete };
WaitInput keyWaitInput(std::string_view bytes, std::size_t& used);

class Terminal : public Backend {
public:
    Terminal();
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // The toolkit whose windows this terminal shows.
    void attach(Toolkit& toolkit);

    void runLoop(Toolkit& toolkit, const std::function<bool()>& done) override;
    void screenChanged() override;
    void redrawNow() override;
    void redrawSoon() override;
    void windowsOff() override;
    void windowsOn() override;
    void bell() override;
    void dropTypedKeys() override;
    void setBusyPointer(bool busy) override;
    void consoleWrite(std::string_view bytes) override;
    void consoleKeyWait() override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace ui::term
