// Helpers of the end-to-end tests that need no terminal: running a program to its end,
// and finding a row on a captured screen.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// Runs argv[0] (a path) with its arguments, its standard output discarded; its exit
// code, or -1 when it could not start or was ended by a signal.
int run(std::vector<std::string> argv);

// The first row of a captured screen that holds the text, empty when none does.
std::string rowWith(const std::string& screen, const std::string& text);

} // namespace e2e
