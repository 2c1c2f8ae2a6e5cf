// The program-wide state: one instance, made by main() and handed by reference to
// every window module and procedure that needs it.
#pragma once

#include "common/process.h"

#include <string>

struct GuardContext;

// The seven settings of TALLPOST.CFG.
struct Configuration {
    std::string MailPacketDir; // directories end with "/"
    std::string ReplyDir;
    std::string WorkDir;
    std::string ArchiverDir;
    std::string EditorProgram; // program paths, possibly with arguments of their own
    std::string SpellChecker;  // "NONE" when there is none
    std::string RipViewer;     // "NONE" when there is none
};

struct ProgramState {
    Configuration config;
    // The directory that holds the running tallpost program, ending with "/".
    std::string programDir;
    // The packet name or pattern given on the command line, trimmed; empty for none.
    std::string packetPattern;

    // The exit-code watcher of the outside programs.
    process::ExitCapture exitCapture;

    // Services that main() sets up before the first window: the error guards' context
    // and the outside-program runner.
    GuardContext* guards = nullptr;
    process::Runner* runner = nullptr;
    GuardContext& errors() const { return *guards; }
    process::Runner& programs() const { return *runner; }
};
