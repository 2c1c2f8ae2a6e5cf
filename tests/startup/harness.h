// The start-up windows on the headless back end: a program made as main() makes it,
// in a directory of its own that is the current directory while the test runs.
#pragma once

#include "aux/error_dialog.h"
#include "common/guard.h"
#include "common/process.h"
#include "common/state.h"
#include "scratch_dir.h"
#include "startup/config_window.h"
#include "startup/opening_window.h"
#include "startup/startup.h"
#include "ui/headless/headless.h"
#include "ui/toolkit.h"

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace startup_test {

// Records the outside programs instead of starting them.
class RecordingRunner : public process::Runner {
public:
    RecordingRunner(ui::Toolkit& tk, process::ExitCapture& capture)
        : Runner(tk, capture), tk_(tk) {}
    std::vector<process::Request> runs;

protected:
    process::Outcome execute(const process::Request& request) override;

private:
    ui::Toolkit& tk_;
};

// One run of the program: the state, the scripted back end and the services main()
// sets up, with "Config" and "Opening" registered. The packet opener records its
// argument.
struct Program {
    explicit Program(const std::string& programDir);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    ui::headless::Script& script() { return backend.script(); }
    // The opening window shown modally, as the About window's OK does; the exit code.
    int run(const std::string& packetPattern = "");
    // The configuration window alone, as the opening window's Config shows it.
    int runConfig();

    // What the user met, in order: message boxes with their answers, windows shown,
    // programs run, text on the plain screen, windows off and on, and the end.
    std::vector<std::string> seen() const;
    OpeningForm& opening();
    ConfigForm& config();
    std::vector<std::string> packetLines();

    ProgramState state;
    ui::headless::Backend backend;
    ui::Toolkit tk{backend};
    ErrorDialog dialog{tk};
    GuardContext guards{dialog, tk};
    RecordingRunner runner{tk, state.exitCapture};
    std::vector<std::string> opened;
    // What the packet's own windows do between opening and closing, if anything.
    std::function<void(const std::string& packet)> whileOpen;
};

// A message box as the transcript has it; "\r" in the text as the transcript shows it.
std::string box(const std::string& title, const std::string& text, int buttons, int answer);
// An OK box without a title, the kind most start-up messages are.
std::string told(const std::string& text);

// The lines of the transcript that recur.
extern const std::string ShowConfig;  // "show Config (modal)"
extern const std::string ShowOpening; // "show Opening (modal)"
extern const std::string End;         // "end 0"
std::string notFound();               // no TALLPOST.CFG
std::string missingLine();            // TALLPOST.CFG ends before its seventh line
// The work-directory safety check: the directory it is the same as, and the work
// directory as the box names it.
std::string workShared(const std::string& what, const std::string& where);
std::string noPackets(int answer); // nothing matches the packet pattern
std::string ramDrive(int answer);
std::string saved();
std::string notSaved();
// The "Create Directory" question of a field (0 to 2).
std::string createQuestion(int field, int answer);

// Scripts the user so that the run shows these lines: each message box gets the
// answer its line gives; the configuration window is left by Cancel when "not saved"
// follows before the next window, and closed by neither button otherwise (start-up
// goes on); the opening window is left by Exit.
void answerAsListed(Program& p, const std::vector<std::string>& lines);
// Runs the program scripted that way and checks that it showed exactly those lines
// and ended with code 0.
void expectRun(Program& p, const std::vector<std::string>& lines, const std::string& what,
               const std::string& packetPattern = "");

// The test's own directory, the current directory until the test ends; HOME points
// into it, so that the configuration window's defaults lie inside it too.
class StartupTest : public testing::Test {
protected:
    StartupTest();
    ~StartupTest() override;

    // The absolute path of a name in the test directory.
    std::string at(const std::string& name) const { return dir_ + name; }
    // A directory setting for a name in the test directory (made when asked), with "/".
    std::string directory(const std::string& name, bool make = true) const;
    void writeFile(const std::string& name, const std::string& bytes) const;
    std::string readFile(const std::string& name) const;
    bool exists(const std::string& name) const;
    // Lines joined by CR LF, as the configuration window writes them.
    static std::string crlf(const std::vector<std::string>& lines);

    // Settings that pass every check: the directories, the archivers and the editor
    // are made in the test directory.
    startup::ConfigLines goodSettings() const;
    void writeConfig(const startup::ConfigLines& lines) const;
    std::string programDir() const { return at("bin/"); }
    // The editor the configuration window offers: the only one on the test's PATH.
    std::string offeredEditor() const { return at("path/editor"); }

    // A file's modification time in local time.
    void setStamp(const std::string& name, int year, int month, int day, int hour,
                  int minute) const;

private:
    // Its real path, as the work-directory check compares real paths.
    testing_support::ScratchDir scratch_;
    std::string dir_ = scratch_.path();
    std::string oldCwd_;
    struct SavedVariable {
        std::string name;
        bool was;
        std::string value;
    };
    std::vector<SavedVariable> savedEnv_;
};

} // namespace startup_test
