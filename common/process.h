// Outside programs: the archivers, the editor, the spell checker, the RIP viewer and
// the shell. They are started directly with an argument vector, never through a
// shell, since the file names handed to them come from packets and may hold any
// character. The program waits for each to end.
#pragma once

#include "common/screen.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace process {

// What a program that could not be started reads as, as a shell would report it.
constexpr int NotStarted = 127;

// A program setting: the program path, optionally followed by arguments of its own,
// separated by blanks ("/usr/bin/vim -n"). A setting that names an existing file as a
// whole is that program, blanks and all.
std::vector<std::string> programWords(std::string_view setting);

// The user's shell: $SHELL, else /bin/sh.
std::string userShell();

// The descriptor a captured program that reports its progress writes it to: our
// archivers given "--progress-fd=3".
constexpr int ProgressFd = 3;

// Progress as pkzip reports it: lines of a decimal per cent each. Bytes come in as the
// pipe gives them, a line possibly cut between two reads.
class ProgressLines {
public:
    // The newest per cent (0 to 100) of the whole lines completed by these bytes, if any.
    std::optional<int> take(std::string_view bytes);

private:
    std::string partial_;
};

enum class Mode {
    Interactive, // the program gets the terminal, between windows off and windows on
    Captured,    // stdin from /dev/null, stdout and stderr to a file or discarded
};

struct Request {
    std::vector<std::string> argv; // argv[0] is the program
    Mode mode = Mode::Captured;
    std::string outputFile; // Captured: created or emptied; empty discards
    std::string inputFile;  // Captured: the program's standard input; empty is /dev/null
    // Captured: called with each per cent the program writes to ProgressFd while it runs.
    std::function<void(int percent)> progress = {};
    // The directory the program starts in; empty: the program's own current directory.
    std::string workingDir = {};
};

struct Outcome {
    bool started = false; // false: argv[0] could not be run (startError tells why)
    int startError = 0;
    int status = 0; // exit code 0-255; -1 when ended by a signal; NotStarted
    int signal = 0; // the signal that ended it, if one did
};

// The exit-code watcher. The runner reports every child's end here; while the watcher
// is installed the code is captured, and it stays readable after it is removed.
class ExitCapture {
public:
    // Installs the watcher and sets the captured code to 0; does nothing when it is
    // installed already.
    void BeginExitCapture();
    // Removes the watcher if installed; in every case returns the captured code: the
    // exit code (0-255) of the last child that ended while it was installed, or -1
    // for one that a signal ended.
    int EndExitCapture();
    // The last child's code as a signed byte (200 reads -56); -1 for a child that a
    // signal ended; 0 before any child.
    int ChildReturnCode() const;

    bool installed() const { return installed_; }
    // Called by the runner when a child has ended.
    void childEnded(int status);

private:
    bool installed_ = false;
    int captured_ = 0;
    int last_ = 0;
};

class Runner {
public:
    Runner(ScreenAccess& screen, ExitCapture& capture) : screen_(screen), capture_(capture) {}
    virtual ~Runner() = default;

    // setting is split as programWords says; args are passed on as they are.
    Outcome runInteractive(std::string_view setting, const std::vector<std::string>& args = {},
                           const std::string& workingDir = {});
    Outcome runCaptured(std::string_view setting, const std::vector<std::string>& args,
                        const std::string& outputFile = {},
                        std::function<void(int percent)> progress = {});
    // Runs a request as it stands: windows off and on around an interactive one, the
    // end reported to the exit capture.
    Outcome run(const Request& request);

protected:
    // Starts the program and waits for it. Tests replace it.
    virtual Outcome execute(const Request& request);

private:
    ScreenAccess& screen_;
    ExitCapture& capture_;
};

} // namespace process
