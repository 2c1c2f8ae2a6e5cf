/*
 * Trims a stored header field, decodes it and drops a cut character's raw bytes.
 */
#include "message/fields.h"

#include "message/codec.h"

namespace message {

std::u32string fieldChars(std::string_view stored, std::size_t width, bool utf8) {
    // In an all-blank field npos + 1 wraps to 0, giving an empty text.
    stored = stored.substr(0, stored.find_last_not_of(' ') + 1);
    std::u32string chars = decode(stored, utf8);
    if (utf8 && stored.size() == width) {
        while (!chars.empty() && isRawByte(chars.back())) {
            chars.pop_back();
        }
    }
    return chars;
}

} // namespace message
