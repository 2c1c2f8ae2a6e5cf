// TOREADER.EXT, the QWKE door's notes to the reader: of its "AREA <conference> <flags>"
// lines, the conferences whose flags hold "R", where the board takes no messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace packet {

inline constexpr const char* ToReaderExtFile = "TOREADER.EXT";

// The read-only conferences of the file's text, in ascending order, each once. The
// flags are case-sensitive ("r" is another flag); lines of other kinds, and flags this
// reader does not know, are passed over.
std::vector<std::uint16_t> ReadOnlyConferences(std::string_view text);

// The same for the TOREADER.EXT in dir (any letter case); none when there is no such
// file or it cannot be read.
std::vector<std::uint16_t> ReadOnlyConferencesIn(const std::string& dir);

} // namespace packet
