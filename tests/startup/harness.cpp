/*
 * Runs the start-up windows without a screen and records what they do as lines of one transcript.
 * Program joins the toolkit, the scripted backend, the guards and a runner that starts nothing;
 * its windows play the steps queued in the script, which must be there before run() or
 * runConfig(). The functions that build message lines use the transcript's own format, so one list
 * of lines serves expectRun() both as the script to play and as the result to compare. StartupTest
 * gives each test its own directory, environment and files, and puts the environment back
 * afterwards.
 */
#include "harness.h"

#include "file_times.h"

#include "common/file_layer.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace startup_test {

namespace {

// Control bytes written out, so that a transcript line stays one readable line.
std::string printable(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        switch (c) {
        case '\x1b': out += "^["; break;
        // A message "a\rb" becomes one line with a backslash and an "r" in it. box() sends its
        // text through here too, so both sides of a comparison must keep this form.
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c; break;
        }
    }
    return out;
}

} // namespace

// Starts no process: it notes the command line, keeps the request and reports that the program was
// started.
process::Outcome RecordingRunner::execute(const process::Request& request) {
    std::string line = "run";
    for (const auto& a : request.argv) {
        line += " " + a;
    }
    if (request.mode == process::Mode::Interactive) {
        line += " (interactive)";
    }
    tk_.note(line);
    // The whole request is kept as well, for details the transcript line does not carry.
    runs.push_back(request);
    process::Outcome outcome;
    outcome.started = true;
    return outcome;
}

Program::Program(const std::string& programDir) {
    backend.attach(tk);
    state.programDir = programDir;
    // The state points at members of this object and the callbacks below capture this, so a
    // Program has to stay where it was built.
    state.guards = &guards;
    state.runner = &runner;
    // Ending the program goes to the toolkit, which notes it as "end" with the code, instead of
    // ending the test process.
    guards.endProgram = [this](int code) { tk.endProgram(code); };
    guards.console = [this](std::string_view text) { tk.note("console " + printable(text)); };
    tk.setFileLister([](const std::string& dir, const std::string& patterns) {
        return files::listMatching(dir, patterns);
    });
    // Only the way to make each window is registered here; the window reads state when it is made,
    // so run() can still set the packet pattern.
    tk.registerForm("Config", [this] { return std::make_unique<ConfigForm>(tk, state); });
    tk.registerForm("Opening", [this] {
        return std::make_unique<OpeningForm>(tk, state, [this](const std::string& packet) {
            tk.note("open " + packet);
            opened.push_back(packet);
            // A test may set whileOpen to act at the moment a packet is opened; it may also be
            // left unset.
            if (whileOpen) {
                whileOpen(packet);
            }
        });
    });
}

int Program::run(const std::string& packetPattern) {
    state.packetPattern = packetPattern;
    return ui::headless::runProgram([this] { tk.form("Opening").showModal(); });
}

int Program::runConfig() {
    return ui::headless::runProgram([this] { tk.form("Config").showModal(); });
}

std::vector<std::string> Program::seen() const {
    // The blank belongs to each prefix. Transcript lines of other kinds are dropped, so a new kind
    // that tests should see must be added here.
    static const char* const kinds[] = {"msgbox ", "show ",    "run ", "console ",
                                        "open ",   "windows ", "end "};
    std::vector<std::string> out;
    for (const auto& line : backend.transcript()) {
        for (const char* kind : kinds) {
            // Matches at position 0 only, so a message that merely contains one of these words is
            // not picked up by it.
            if (line.rfind(kind, 0) == 0) {
                out.push_back(line);
                break;
            }
        }
    }
    return out;
}

OpeningForm& Program::opening() {
    // run() calls tk.form() for a window that is not loaded yet, so without this check a step
    // played too early could get a new window instead of an error.
    if (!tk.isLoaded("Opening")) {
        throw std::logic_error("the opening window is not loaded");
    }
    return tk.form<OpeningForm>("Opening");
}

ConfigForm& Program::config() {
    if (!tk.isLoaded("Config")) {
        throw std::logic_error("the configuration window is not loaded");
    }
    return tk.form<ConfigForm>("Config");
}

// Works only while the opening window is loaded; an empty list gives an empty vector.
std::vector<std::string> Program::packetLines() {
    auto& packets = opening().listBox("PACKETS");
    std::vector<std::string> lines;
    for (int i = 0; i < packets.count(); ++i) {
        lines.push_back(packets.item(i));
    }
    return lines;
}

// The title, the text and the buttons are parted by "|", then comes the answer. answerAsListed()
// reads the number after " -> ", so the two must change together.
std::string box(const std::string& title, const std::string& text, int buttons, int answer) {
    return "msgbox " + title + "|" + printable(text) + "|" + std::to_string(buttons) + " -> " +
           std::to_string(answer);
}

std::string told(const std::string& text) { return box("", text, msgbox::OkOnly, msgbox::Ok); }

// Compared letter for letter with the transcript, and answerAsListed() also uses the first two to
// choose its step.
const std::string ShowConfig = "show Config (modal)";
const std::string ShowOpening = "show Opening (modal)";
const std::string End = "end 0";

// The texts of this and the following functions must equal the program's to the letter, spelling
// included.
std::string notFound() {
    return told("Configuration File not Found\rPlease enter your Information now.");
}

std::string missingLine() {
    return box("Configuration Error",
               "The config file is missing a line.  Please renter information", msgbox::OkOnly,
               msgbox::Ok);
}

std::string workShared(const std::string& what, const std::string& where) {
    return box("Cant use main for Work.",
               "The work directory cannot be the same as " + what +
                   ".\r"
                   "Your Work directory is " +
                   where +
                   ".\r"
                   "Tallpost deletes all of files in the work directory, please change\r"
                   "the work directory to one of its own.",
               msgbox::OkOnly, msgbox::Ok);
}

// The answer is part of the line: it is the button the script presses as well as the one the
// transcript must show.
std::string noPackets(int answer) {
    return box("Whoops, Something is wrong.",
               "Their are no Mail Packets to Open.\r"
               "Would you like to check your Configuration\r"
               "to ensure that you have the correct directories?",
               msgbox::YesNo, answer);
}

std::string ramDrive(int answer) {
    return box("Possible RamDrive.", "Is Work Directory a RamDrive.", msgbox::YesNo, answer);
}

std::string saved() {
    return box("Configuration Program.", "The Config file has been saved.", msgbox::OkOnly,
               msgbox::Ok);
}

std::string notSaved() {
    return box("Configuration Program.", "Configuration not Saved!", msgbox::OkOnly, msgbox::Ok);
}

std::string createQuestion(int field, int answer) {
    // Only fields 0 to 2 have a question, so a higher number would read past the end of this
    // table.
    static const char* const first[3] = {
        "The directorry you specified for the Mail Packets does not exist.",
        "the directory you specified for the Reply Directory does not exist.",
        "The directory you specified for the Work directory does not exist.",
    };
    return box("Create Directory", std::string(first[field]) + "\rDo you want me to create?",
               msgbox::YesNo, answer);
}

// Turns the expected lines into the steps that should produce them. Save is not among these steps;
// a test that saves clicks the button itself.
void answerAsListed(Program& p, const std::vector<std::string>& lines) {
    auto& script = p.script();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("msgbox ", 0) == 0) {
            // The last " -> " is taken, since the message text could hold one too; the 4 skips its
            // four characters.
            script.answer(std::stoi(line.substr(line.rfind(" -> ") + 4)));
        } else if (line == ShowConfig) {
            bool cancel = false;
            // Looks ahead to the next window. If "not saved" is told before that, the window was
            // left with Cancel; otherwise it is simply hidden.
            for (std::size_t j = i + 1; j < lines.size() && lines[j].rfind("show ", 0) != 0; ++j) {
                cancel = cancel || lines[j] == notSaved();
            }
            if (cancel) {
                script.click("Config", "Command1", 1);
            } else {
                script.call([&p] { p.config().hide(); });
            }
        } else if (line == ShowOpening) {
            // This button ends the program, which gives the "end 0" after the opening window.
            script.click("Opening", "O_Command", 3);
        }
    }
}

void expectRun(Program& p, const std::vector<std::string>& lines, const std::string& what,
               const std::string& packetPattern) {
    answerAsListed(p, lines);
    try {
        EXPECT_EQ(p.run(packetPattern), 0) << what;
    } catch (const ui::headless::ScriptError& e) {
        // A script that does not fit the run becomes a failure of this case, and the caller's loop
        // goes on with the next one.
        ADD_FAILURE() << what << ": " << e.what();
        return;
    }
    EXPECT_EQ(p.seen(), lines) << what << "\n" << p.backend.transcriptText();
}

StartupTest::StartupTest() {
    oldCwd_ = fs::current_path().string();
    fs::current_path(dir_);
    // The user's editor choice, and the editors this system has, would change the defaults
    // offered: the PATH holds only the test's own "editor".
    for (const char* name : {"HOME", "VISUAL", "EDITOR", "PATH"}) {
        const char* value = std::getenv(name);
        // Whether the variable was set is kept apart from its value, so that the destructor can
        // tell an unset one from an empty one. A null pointer must not reach the string.
        savedEnv_.push_back({name, value != nullptr, value ? value : ""});
        ::unsetenv(name);
    }
    ::setenv("HOME", (dir_ + "home").c_str(), 1);
    fs::create_directories(dir_ + "bin");
    fs::create_directories(dir_ + "path");
    std::ofstream(offeredEditor(), std::ios::binary) << "#!/bin/sh\n";
    // The file needs its execute permission to count as a command found on the PATH.
    fs::permissions(offeredEditor(), fs::perms::owner_all);
    ::setenv("PATH", (dir_ + "path").c_str(), 1);
}

StartupTest::~StartupTest() {
    std::error_code ec;
    // The form with an error code is used because an exception must not leave a destructor.
    fs::current_path(oldCwd_, ec);
    for (const auto& v : savedEnv_) {
        if (v.was) {
            ::setenv(v.name.c_str(), v.value.c_str(), 1);
        } else {
            ::unsetenv(v.name.c_str());
        }
    }
}

// Returns the path with its slash, as the settings hold directories; without make it only names
// the place.
std::string StartupTest::directory(const std::string& name, bool make) const {
    if (make) {
        fs::create_directories(dir_ + name);
    }
    return dir_ + name + "/";
}

void StartupTest::writeFile(const std::string& name, const std::string& bytes) const {
    // A name that starts with "/" is used as it is, any other lies in the test's directory.
    fs::path p(name.empty() || name[0] != '/' ? dir_ + name : name);
    fs::create_directories(p.parent_path());
    // Binary mode keeps CR LF and odd bytes exactly as given, and an older file is replaced.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string StartupTest::readFile(const std::string& name) const {
    std::ifstream in(name.empty() || name[0] != '/' ? dir_ + name : name, std::ios::binary);
    if (!in) {
        // A missing file is an error here, so it cannot pass for an empty one.
        throw std::runtime_error("cannot read " + name);
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool StartupTest::exists(const std::string& name) const {
    std::error_code ec;
    return fs::exists(name.empty() || name[0] != '/' ? dir_ + name : name, ec);
}

std::string StartupTest::crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) {
        // The last line gets its line end too: {"a", "b"} gives "a\r\nb\r\n".
        text += l + "\r\n";
    }
    return text;
}

// Also creates what the lines name: the three directories, both archivers and the editor, so that
// start-up finds nothing to complain about.
startup::ConfigLines StartupTest::goodSettings() const {
    writeFile("tools/pkzip", "");
    writeFile("tools/pkunzip", "");
    writeFile("editor", "");
    return {directory("mail"),
            directory("reply"),
            directory("work"),
            directory("tools"),
            at("editor"),
            "NONE",
            "NONE"};
}

void StartupTest::writeConfig(const startup::ConfigLines& lines) const {
    writeFile("TALLPOST.CFG", crlf({lines.begin(), lines.end()}));
}

void StartupTest::setStamp(const std::string& name, int year, int month, int day, int hour,
                           int minute) const {
    std::string path = name[0] == '/' ? name : dir_ + name;
    testing_times::setModificationTime(path, year, month, day, hour, minute);
}

} // namespace startup_test
