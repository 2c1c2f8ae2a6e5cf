/*
 * Spawns a program and waits for its end, and searches captured screen text row by row.
 */
#include "programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {

int run(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) {
        args.push_back(a.data());
    }
    // The array must end in a null pointer; the others point into argv, this function's own copy.
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    // args[0] is used as a path, with no PATH search; standard input and error stay those of the
    // test.
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string rowWith(const std::string& screen, const std::string& text) {
    std::istringstream in(screen);
    std::string row;
    while (std::getline(in, row)) {
        if (row.find(text) != std::string::npos) {
            return row;
        }
    }
    return {};
}

} // namespace e2e
