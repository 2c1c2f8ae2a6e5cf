// nodecvt: converts a CircuitNet node list into CNET.TP, the node list from which tallpost's
// reply window picks nodes for routed messages. CNET.TP goes where tallpost keeps its files:
// the current directory when it holds TALLPOST.CFG, else $XDG_CONFIG_HOME/tallpost/
// (~/.config/tallpost/).
//
//     nodecvt NODELIST FILE NAME
//
// All arguments together, joined by single blanks, are the file name, as on DOS where the
// program read its whole command tail.
//
// A list that is valid UTF-8 is read as UTF-8, any other as CP437 (columns count characters
// either way); CNET.TP is always written anew, in UTF-8. A Ctrl-Z ending the list ends it.
//
// Exit status: 0 when the whole list was converted; 1 when a failure ended the conversion (its
// text is the last line on the screen and CNET.TP stays as it was: only a whole list replaces
// it); 2 when no file name was given (the usage text is shown and no file is touched).
//
// A first argument of --help or --version is answered on standard output; any other first
// argument beginning with "--" is refused with exit status 2 (reach such a file as ./--NAME).

#include "files.h"
#include "record.h"

#include "tallpost_version.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr int kExitConverted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kClearScreen = "\x1b[2J\x1b[H";
// Every record is shown over the same row.
constexpr std::string_view kProgressRow = "\x1b[12;1H";

constexpr std::string_view kUsage = "\n"
                                    "\n"
                                    "You must specify a file name to convert from:\n"
                                    "\n"
                                    "Example NODECVT NODES.TXT\n"
                                    "\n"
                                    "NODECVT - node list converter for TALLPOST\n"
                                    "\n";

constexpr const char* kNodeListName = "CNET.TP";

constexpr const char* kUsageLine = "Usage: nodecvt NODELIST\n";

constexpr const char* kHelp =
    "Converts a CircuitNet node list text file into CNET.TP, the node list that\n"
    "tallpost offers for routed messages. CNET.TP is written in the current directory\n"
    "when it holds TALLPOST.CFG, else in $XDG_CONFIG_HOME/tallpost/ (~/.config/tallpost/).\n"
    "All arguments together, joined by single blanks, are the file name; each line\n"
    "written is shown.\n"
    "\n"
    "      --help     this text\n"
    "      --version  the version\n"
    "\n"
    "Exit status: 0 converted, 1 a failure ended the conversion (its text is the last\n"
    "line shown), 2 no file name or a bad option (no file is touched).\n"
    "See nodecvt(1).\n";

// The end of an answer on standard output: one that did not all get out (a full disk, a
// closed pipe) is told on standard error and fails the run.
int answered() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        std::fprintf(stderr, "nodecvt: write error: %s\n", std::strerror(error));
        return kExitFailed;
    }
    return 0;
}

// Only a first argument of "--help", "--version" or another "--" word is an option; any
// other text is (the start of) the file name, as on DOS.
int answerOption(const char* first) {
    if (std::strcmp(first, "--help") == 0) {
        std::fputs(kUsageLine, stdout);
        std::fputs(kHelp, stdout);
        return answered();
    }
    if (std::strcmp(first, "--version") == 0) {
        std::printf("nodecvt (TALLPOST) %s\n", TALLPOST_VERSION);
        return answered();
    }
    if (std::strncmp(first, "--", 2) == 0) {
        std::fprintf(stderr, "nodecvt: unrecognized option '%s'\n", first);
        std::fputs(kUsageLine, stderr);
        std::fputs("Try 'nodecvt --help' for more information.\n", stderr);
        return kExitUsage;
    }
    return -1;
}

std::string joinArguments(int argc, char** argv) {
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            joined += ' ';
        }
        joined += argv[i];
    }
    return joined;
}

// The input is opened before CNET.TP, so a name that is wrong leaves the old node list alone.
void convert(const std::string& inputName, nodecvt::Screen& screen) {
    using nodecvt::ErrorCode;
    using nodecvt::Failure;

    nodecvt::LineReader input(nodecvt::findFile(inputName));
    nodecvt::OutputFile output(nodecvt::nodeListPath(kNodeListName));
    if (input.atEnd()) {
        throw Failure{ErrorCode::InputPastEndOfFile};
    }
    std::string record;
    std::string line;
    std::string shown;
    do {
        input.readLine(record);
        if (!nodecvt::makeNodeLine(record, input.encoding(), line)) {
            throw Failure{ErrorCode::IllegalFunctionCall};
        }
        screen.put(kProgressRow);
        screen.put("writing ->");
        nodecvt::forScreen(line, shown);
        screen.put(shown);
        screen.put("\n");
        output.put(line);
        output.put("\r\n");
    } while (!input.atEnd());
    output.close();
}

} // namespace

int main(int argc, char** argv) {
    // A closed screen must not cut the conversion short; Screen ignores its write failures.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc > 1) {
        if (int rc = answerOption(argv[1]); rc >= 0) {
            return rc;
        }
    }

    nodecvt::Screen screen;
    screen.put(kClearScreen);
    std::string inputName = joinArguments(argc, argv);
    if (inputName.empty()) {
        screen.put(kUsage);
        return kExitUsage;
    }

    nodecvt::ErrorCode failure;
    try {
        convert(inputName, screen);
        return kExitConverted;
    } catch (const nodecvt::Failure& f) {
        failure = f.code;
    } catch (const std::bad_alloc&) {
        failure = nodecvt::ErrorCode::OutOfMemory;
    }
    screen.put(nodecvt::errorText(failure));
    screen.put("\n");
    return kExitFailed;
}
