/*
 * Drives the tmux command line, one child process per request, against a server whose socket lies
 * in a scratch directory. The constructor wraps the program in a shell command that prints the
 * exit status, the terminal settings and an end mark after it. Input and screen reads go through
 * tmux() to capture(), and the waits on screen text take a new capture at each try.
 * terminalProblems reads the settings the shell printed, so call it once waitForExit has returned
 * a status.
 */
#include "tmux_session.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace e2e {

namespace {

// Makes one shell word of any text. A single quote cannot stand inside single quotes, so it closes
// them, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// Runs a program with an argument vector and returns its standard output. A program
// that leaves a daemon behind (the tmux server) must not have its output read: the
// daemon would hold the pipe open.
std::string capture(const std::vector<std::string>& argv, bool readOutput = true) {
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (readOutput) {
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // The child's actions run in order, so the pipe ends are closed only after the write end has
    // been copied to standard output.
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go before the read loop, or read would never see the
    // end of the output.
    close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) {
            out.append(buf, static_cast<size_t>(n));
        }
        int st = 0;
        // Reaps the child so that no zombie is left; its exit status is not passed on.
        waitpid(pid, &st, 0);
    }
    close(fds[0]);
    // The failure is thrown only here, after the descriptors and the spawn actions have been
    // released.
    if (rc != 0) {
        throw std::runtime_error("cannot start " + argv[0]);
    }
    return out;
}

// Tests the condition before the clock, so it is tried at least once even with a timeout of zero.
template <class Pred> bool poll(Pred pred, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (pred()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
}

} // namespace

TmuxSession::TmuxSession(const std::vector<std::string>& argv, const SessionOptions& options) {
    socket_ = dir_ / "tmux.sock";
    std::string cmd;
    // A program that keeps its settings under XDG_CONFIG_HOME finds the session's own
    // directory there, never the user's, unless the test gives one.
    std::map<std::string, std::string> env = options.env;
    // emplace leaves an entry that is already there, so the test's own value wins.
    env.emplace("XDG_CONFIG_HOME", dir_ / "config");
    for (auto& [k, v] : env) {
        // Only the value is quoted; the key must be a valid shell variable name, or the shell
        // would not take the word as an assignment.
        cmd += k + "=" + quote(v) + " ";
    }
    for (auto& a : argv) {
        cmd += quote(a) + " ";
    }
    // The pane outlives the program, showing how it ended and the terminal's state.
    std::string shell = "export LANG=C.UTF-8 LC_ALL=C.UTF-8; " + cmd +
                        "; echo \"[exit $?]\"; stty -a | tr '\\n' ' '; echo; echo '[end]'; "
                        "exec sleep 3600";
    std::vector<std::string> args = {"new-session", "-d",
                                     "-x",          std::to_string(options.cols),
                                     "-y",          std::to_string(options.rows)};
    if (!options.cwd.empty()) {
        args.push_back("-c");
        args.push_back(options.cwd);
    }
    args.push_back("sh");
    args.push_back("-c");
    args.push_back(shell);
    tmux(args, false);
}

TmuxSession::~TmuxSession() {
    // kill-server goes through capture, which can throw, and an exception must not leave a
    // destructor. dir_ is destroyed after this body, so the socket is still there for the command.
    try {
        tmux({"kill-server"});
    } catch (...) {
    }
}

std::string TmuxSession::tmux(std::vector<std::string> args, bool readOutput) const {
    // The own socket keeps the session apart from the user's tmux server, and /dev/null as
    // configuration keeps the user's settings out.
    std::vector<std::string> argv = {"tmux", "-S", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return capture(argv, readOutput);
}

void TmuxSession::resize(int cols, int rows) {
    tmux({"resize-window", "-t", "0", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

void TmuxSession::keys(const std::string& names) {
    std::vector<std::string> args = {"send-keys", "-t", "0"};
    std::istringstream in(names);
    std::string name;
    // Splits at white space, so "Escape Enter" sends two keys; text with spaces goes through
    // literal().
    while (in >> name) {
        args.push_back(name);
    }
    tmux(args);
}

void TmuxSession::literal(const std::string& text) { tmux({"send-keys", "-t", "0", "-l", text}); }

void TmuxSession::click(int row, int col) {
    // SGR mouse reports give the column first and count from 1: row 4, column 9 becomes "10;5".
    std::string pos = std::to_string(col + 1) + ";" + std::to_string(row + 1);
    literal("\x1b[<0;" + pos + "M");
    std::this_thread::sleep_for(60ms);
    // The final letter tells press from release: M above, m here.
    literal("\x1b[<0;" + pos + "m");
}

void TmuxSession::drag(int fromRow, int fromCol, int toRow, int toCol) {
    auto at = [](int r, int c) { return std::to_string(c + 1) + ";" + std::to_string(r + 1); };
    literal("\x1b[<0;" + at(fromRow, fromCol) + "M");
    std::this_thread::sleep_for(60ms);
    // 32 marks motion and is added to the button number, here 0 for the left button.
    literal("\x1b[<32;" + at(toRow, toCol) + "M");
    std::this_thread::sleep_for(60ms);
    literal("\x1b[<0;" + at(toRow, toCol) + "m");
}

std::string TmuxSession::screen() const { return tmux({"capture-pane", "-p", "-t", "0"}); }
std::string TmuxSession::screenWithColours() const {
    return tmux({"capture-pane", "-p", "-e", "-t", "0"});
}

bool TmuxSession::waitFor(const std::string& text, std::chrono::milliseconds timeout) const {
    return poll([&] { return screen().find(text) != std::string::npos; }, timeout);
}

bool TmuxSession::waitForRegex(const std::string& pattern,
                               std::chrono::milliseconds timeout) const {
    // Compiled once, before the polling; a malformed pattern throws std::regex_error here.
    std::regex re(pattern);
    return poll([&] { return std::regex_search(screen(), re); }, timeout);
}

// Also returns true at once when the text has not appeared yet, so wait for it to show first where
// that matters.
bool TmuxSession::waitWhile(const std::string& text, std::chrono::milliseconds timeout) const {
    return poll([&] { return screen().find(text) == std::string::npos; }, timeout);
}

int TmuxSession::waitForExit(std::chrono::milliseconds timeout) const {
    int code = -1;
    poll(
        [&] {
            std::string s = screen();
            auto at = s.find("[exit ");
            // Waits for the end mark too, so that the terminal settings are complete on the screen
            // when the status is returned.
            if (at == std::string::npos || s.find("[end]") == std::string::npos) {
                return false;
            }
            // Skips the six characters of "[exit " and atoi stops at the bracket: "[exit 3]" gives
            // 3.
            code = std::atoi(s.c_str() + at + 6);
            return true;
        },
        timeout);
    return code;
}

std::string TmuxSession::display(const std::string& format) const {
    std::string out = tmux({"display-message", "-p", "-t", "0", format});
    // Drops the line end tmux prints, so that callers can compare the value with "0" or "1".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

void TmuxSession::pipeOutput(const std::string& file) {
    // tmux gives this command to a shell, hence the quoted file name.
    tmux({"pipe-pane", "-o", "-t", "0", "cat >> " + quote(file)});
}

int TmuxSession::programPid() const {
    int shellPid = std::atoi(display("#{pane_pid}").c_str());
    int pid = -1;
    poll(
        [&] {
            std::ifstream children("/proc/" + std::to_string(shellPid) + "/task/" +
                                   std::to_string(shellPid) + "/children");
            // The list is empty until the shell has started a child; the extraction then fails and
            // poll tries again. The first pid listed is taken.
            return static_cast<bool>(children >> pid);
        },
        5s);
    return pid;
}

std::string dump(const TmuxSession& s) { return "screen:\n" + s.screen(); }

std::string terminalProblems(const TmuxSession& s) {
    std::string screen = s.screen();
    std::string problems;
    // stty puts a minus before a setting that is off, so " icanon" with its space matches only the
    // setting that is on.
    if (screen.find(" icanon") == std::string::npos ||
        screen.find("-icanon") != std::string::npos) {
        problems += "not in canonical mode; ";
    }
    // The spaces on both sides keep "-echo" and longer names such as "echoe" from matching.
    if (screen.find(" echo ") == std::string::npos) {
        problems += "no echo; ";
    }
    if (s.display("#{alternate_on}") != "0") {
        problems += "still on the alternate screen; ";
    }
    if (s.display("#{cursor_flag}") != "1") {
        problems += "cursor hidden; ";
    }
    if (s.display("#{mouse_any_flag}") != "0") {
        problems += "mouse still reported; ";
    }
    return problems;
}

} // namespace e2e
