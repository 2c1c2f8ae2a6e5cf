// A header field as the reader and the answer take it: decoded once, by one rule.
#pragma once

#include "common/qwk.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace message {

// The characters of a header field (`stored` as fieldText gives it, `width` the field's
// size): its blanks at the end removed, decoded as the message is (UTF-8 where the board
// marks it so, else CP437). A board cuts a UTF-8 field where its bytes end, in the
// middle of a character too: at the end of a full field the piece of one is no
// character of the name.
std::u32string fieldChars(std::string_view stored, std::size_t width, bool utf8);

template <std::size_t N> std::u32string fieldChars(const char (&field)[N], bool utf8) {
    return fieldChars(qwk::fieldText(field), N, utf8);
}

} // namespace message
