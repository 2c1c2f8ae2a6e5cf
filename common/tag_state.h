// The run state of the tag lines (the tag window's choices), in the program state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The tag lines' run state, kept in the program state from the first use until the
// program ends.
struct TagState {
    bool loaded = false;            // TAGLINES.TP read into the tag window's list
    std::string current;            // the current tag line, UTF-8
    bool append = false;            // the reply writer appends the current tag line
    bool hintShown = false;         // Take Tag's hint no longer needed
    std::uint32_t random = 327680;  // the 24-bit state of Random
    int lastUsed = -1;              // the tag list's entry last used, selected on the next show
    bool none = false;              // "No tag line" chosen last: Exit keeps the reply without one
    std::vector<std::string> added; // tag lines made or taken in this run, in order (UTF-8)
};
