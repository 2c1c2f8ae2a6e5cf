// Cutting a text into pieces at separator characters: the lines of a message (at
// carriage returns), the words of a name (at blanks).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Takes the first non-empty piece off the front of text: the characters up to the next
// separator. text then holds what follows the run of separators after the piece (empty
// when only separators, or nothing, follow). An empty piece means text held no piece,
// and text is then empty.
std::string NextToken(std::string& text, std::string_view separators);

// The non-empty pieces of text in order, at most limit of them (what lies beyond the
// last one taken is dropped); a limit of 0 takes them all. A run of separators counts
// as one, so a text of separators only, or an empty one, has no pieces.
std::vector<std::string> SplitText(std::string_view text, std::string_view separators,
                                   std::size_t limit = 0);
