// Runs a program in a private tmux server at a fixed size, sends it keys and mouse
// clicks and reads its screen: the end-to-end tests' view of the real terminal.
#pragma once

#include "scratch_dir.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

struct SessionOptions {
    int cols = 80;
    int rows = 25;
    std::string cwd; // empty: the current directory
    // Added to the program's environment; XDG_CONFIG_HOME is the session's own
    // "config" directory unless given here.
    std::map<std::string, std::string> env;
};

class TmuxSession {
public:
    // Starts argv in a new session. After the program ends, the pane shows
    // "[exit N]" and then the terminal's settings ("stty -a"), and stays open.
    TmuxSession(const std::vector<std::string>& argv, const SessionOptions& options = {});
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // tmux key names: "Enter", "Escape", "M-o", "S-Right", "Tab".
    void keys(const std::string& names);
    // Bytes typed as they stand.
    void literal(const std::string& text);
    // A left click (press and release) on a screen cell, row and column from 0.
    void click(int row, int col);
    void drag(int fromRow, int fromCol, int toRow, int toCol);
    // The terminal made another size, as a user's window is resized.
    void resize(int cols, int rows);

    std::string screen() const;
    // The screen with its colours and attributes as SGR escape sequences.
    std::string screenWithColours() const;
    // Waits until the screen holds the text (or matches the regular expression);
    // false after the timeout.
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout = 10s) const;
    bool waitForRegex(const std::string& pattern, std::chrono::milliseconds timeout = 10s) const;
    bool waitWhile(const std::string& text, std::chrono::milliseconds timeout = 10s) const;
    // Waits for the program to end and returns its exit status, or -1 on timeout.
    int waitForExit(std::chrono::milliseconds timeout = 10s) const;
    // A tmux format of the pane, e.g. "#{alternate_on}".
    std::string display(const std::string& format) const;
    // From now on, every byte the program sends to the terminal is appended to the file.
    void pipeOutput(const std::string& file);
    // The process id of the program (the child of the pane's shell).
    int programPid() const;

private:
    std::string tmux(std::vector<std::string> args, bool readOutput = true) const;
    testing_support::ScratchDir dir_; // the server's socket and the program's "config"
    std::string socket_;
};

// The screen and what the test waited for, for failure messages.
std::string dump(const TmuxSession& s);

// After the program ended the pane shows "stty -a": what is wrong with the terminal
// it left (not cooked, not the normal screen, no cursor, the mouse still reported),
// or empty when it is as it was.
std::string terminalProblems(const TmuxSession& s);

} // namespace e2e
