// Temporary files that must not outlive an interrupted run. SIGINT, SIGTERM and SIGHUP
// remove every registered file and end the program with the interrupt exit code (255).
#pragma once

#include <sys/types.h>

#include <string>

namespace archiver {

void installInterruptCleanup();

// Creates a new empty file "<dir>/<prefix>XXXXXX" (mode `mode` less the umask) and registers
// it for removal. Returns its descriptor and sets `path`; -1 with errno set on failure.
int createTempFile(const std::string& dir, const std::string& prefix, std::string& path,
                   mode_t mode = 0600);

// Creates the new file `path` under its own name (mode `mode` less the umask) and registers
// it for removal as a temporary file is, until it is forgotten. Returns its descriptor; -1
// with errno set on failure, EEXIST when the name is taken.
int createListedFile(const std::string& path, mode_t mode);

// Takes the file off the list (after it was renamed into place or removed).
void forgetTempFile(const std::string& path);

// Takes every file off the list: each is in place or removed.
void forgetAllTempFiles();

// Removes the file and takes it off the list.
void removeTempFile(const std::string& path);

// Removes every registered file.
void removeAllTempFiles();

// While one of these lives, an interrupt waits; used around steps that must finish whole
// (renaming the results into place). `holdUntilExit` keeps them waiting for good: once
// results are in place, a late interrupt must not report failure.
class InterruptHold {
public:
    InterruptHold();
    ~InterruptHold();
    InterruptHold(const InterruptHold&) = delete;
    InterruptHold& operator=(const InterruptHold&) = delete;
    void holdUntilExit() { release_ = false; }

private:
    bool release_ = true;
};

} // namespace archiver
