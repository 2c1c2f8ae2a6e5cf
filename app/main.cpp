// tallpost: the off-line mail reader.
#include "app/windows.h"
#include "aux/about.h"
#include "aux/error_dialog.h"
#include "common/file_layer.h"
#include "common/guard.h"
#include "common/process.h"
#include "common/state.h"
#include "startup/settings.h"
#include "ui/term/terminal.h"
#include "ui/toolkit.h"

#include "tallpost_version.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <langinfo.h>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kUsageLine = "Usage: tallpost [PACKET-OR-PATTERN]\n";

constexpr const char* kHelp =
    "Full-screen off-line reader for QWK mail packets.\n"
    "Run it in a terminal of at least 80x25. Its settings (TALLPOST.CFG, TAGLINES.TP,\n"
    "NAMES.TP, CNET.TP) are in the current directory when it holds TALLPOST.CFG, else in\n"
    "$XDG_CONFIG_HOME/tallpost/ (~/.config/tallpost/). PACKET-OR-PATTERN (for example\n"
    "\"*.QWK\") narrows the list of packets in the mail packet directory. A first start\n"
    "without TALLPOST.CFG opens the configuration window.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "  --         ends the options, before a packet name that begins with \"--\"\n"
    "\n"
    "Exit status: 0 at a normal end, 1 after \"Fatal, exiting program...\", 2 with no\n"
    "usable terminal (none, too small, or TERM=dumb) or a bad option, 3 when an\n"
    "unexpected failure ended the program.\n"
    "See tallpost(1).\n";

// Only the long options are taken: everything else, "-h" included, is the packet name or
// pattern, so that a name such as "*.QWK" or "--MY.QWK" (after "--") reaches the packet list.
enum class Request { Run, Help, Version, Bad };

Request parseOptions(int argc, char** argv, int& firstName, std::string& bad) {
    firstName = 1;
    if (argc < 2) {
        return Request::Run;
    }
    std::string first = argv[1];
    if (first == "--") {
        firstName = 2;
        return Request::Run;
    }
    if (first == "--help") {
        return Request::Help;
    }
    if (first == "--version") {
        return Request::Version;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) == 0) {
            bad = argv[i];
            return Request::Bad;
        }
    }
    return Request::Run;
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) {
        return {};
    }
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

std::string programDirectory(const char* argv0) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        exe = std::filesystem::absolute(argv0, ec);
    }
    std::string dir = exe.parent_path().string();
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        return pw->pw_dir;
    }
    return {};
}

// The program's own files are reached by bare name, so the settings directory becomes
// the current directory; the one tallpost was started in is kept for relative export
// names. False, with the reason told, when the settings directory cannot be made.
bool enterSettingsDirectory(ProgramState& state) {
    std::error_code ec;
    std::string start = std::filesystem::current_path(ec).string();
    if (!ec && start.back() != '/') {
        start += '/';
    }
    state.startDir = ec ? std::string() : start;
    const std::string home = homeDirectory();
    const std::string settings = startup::SettingsDirectory(
        state.startDir.empty() ? "./" : state.startDir, std::getenv("XDG_CONFIG_HOME"),
        home.empty() ? nullptr : home.c_str());
    if (settings != state.startDir && settings != "./") {
        std::string problem = startup::MakeSettingsDirectory(settings);
        if (problem.empty() && ::chdir(settings.c_str()) != 0) {
            problem = settings + ": " + std::strerror(errno);
        }
        if (!problem.empty()) {
            std::fprintf(stderr, "tallpost: cannot use the settings directory %s\n",
                         problem.c_str());
            return false;
        }
    }
    startup::InstallStarterTagLines("", state.programDir);
    return true;
}

// Line drawing needs a UTF-8 locale; take C.UTF-8 when the user's locale is not one.
void chooseUtf8Locale() {
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset && std::strcmp(codeset, "UTF-8") == 0) {
        return;
    }
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
}

// The end of an answer on standard output: one that did not all get out (a full disk, a
// closed pipe) is told on standard error and fails the run.
int answered() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        std::fprintf(stderr, "tallpost: write error: %s\n", std::strerror(error));
        return 3;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Answered before the terminal is looked at, so that they work in a pipe too.
    int firstName = 1;
    std::string bad;
    switch (parseOptions(argc, argv, firstName, bad)) {
    case Request::Help:
        std::fputs(kUsageLine, stdout);
        std::fputs(kHelp, stdout);
        return answered();
    case Request::Version:
        std::printf("tallpost (TALLPOST) %s\n", TALLPOST_VERSION);
        return answered();
    case Request::Bad:
        std::fprintf(stderr, "tallpost: unrecognized option '%s'\n", bad.c_str());
        std::fputs(kUsageLine, stderr);
        std::fputs("Try 'tallpost --help' for more information.\n", stderr);
        return 2;
    case Request::Run: break;
    }

    ProgramState state;
    state.programDir = programDirectory(argv[0]);
    // The rest of the command line is one packet name or pattern.
    std::string pattern;
    for (int i = firstName; i < argc; ++i) {
        if (i > firstName) {
            pattern += ' ';
        }
        pattern += argv[i];
    }
    state.packetPattern = trim(pattern);

    if (ui::term::terminalRefused(std::getenv("TERM"))) {
        std::fprintf(stderr, "%s\n", ui::term::DumbTerminalMessage);
        return 2;
    }
    int rows = 0, cols = 0;
    if (!ui::term::terminalSize(rows, cols)) {
        std::fprintf(stderr, "tallpost: needs a terminal to run in.\n");
        return 2;
    }
    if (rows < ui::ScreenRows || cols < ui::ScreenCols) {
        std::fprintf(stderr, "%s\n", ui::tooSmallMessage(rows, cols).c_str());
        return 2;
    }
    if (!enterSettingsDirectory(state)) {
        return 2;
    }
    chooseUtf8Locale();

    int exitCode = 0;
    std::string failure;
    {
        ui::term::Terminal terminal;
        ui::Toolkit tk(terminal);
        terminal.attach(tk);
        tk.setFileLister([](const std::string& dir, const std::string& patterns) {
            return files::listMatching(dir, patterns);
        });
        ErrorDialog errorDialog(tk);
        GuardContext guards(errorDialog, tk);
        guards.endProgram = [&tk](int code) { tk.endProgram(code); };
        // The plain screen goes through the terminal, which keeps a last message there.
        guards.console = [&tk](std::string_view bytes) { tk.console(bytes); };
        process::Runner runner(tk, state.exitCapture);
        state.guards = &guards;
        state.runner = &runner;
        RegisterProgramWindows(tk, state);
        try {
            // A failure no guard took ends the run as the fatal guard does, on the plain
            // screen with its control characters made harmless.
            catchUnhandled(guards, [&tk] { tk.form(AboutForm::Name).showModal(); });
        } catch (const ui::ProgramEnd& end) {
            exitCode = end.exitCode;
        } catch (const std::exception& e) {
            failure = e.what();
            exitCode = 3;
        }
    }
    // The terminal is restored by now; a failure is told on the plain screen.
    if (!failure.empty()) {
        std::fprintf(stderr, "tallpost: %s\n", failure.c_str());
    }
    return exitCode;
}
