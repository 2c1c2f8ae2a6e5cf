// Which encoding a message is read in, UTF-8 or CP437: decided once for each message, by
// one rule, for the reader, the message list, quoting, export and printing alike. What
// goes back to the board follows the board's own mark instead (PacketHeaders::saysUtf8).
#pragma once

#include "common/qwk.h"
#include "message/headers_dat.h"

#include <cstddef>
#include <string_view>

namespace message {

// What a run of bytes is as UTF-8: well-formed (no overlong form, surrogate or value
// past U+10FFFF), and whether it holds a character of more than one byte.
struct Utf8Scan {
    bool valid = true;
    bool multiByte = false;
};

// A message's text: a 227 that begins no character is the QWK line end it stands for, as
// decodeMessageLines reads it.
Utf8Scan scanUtf8Text(std::string_view text);
// A header field (`stored` as fieldText gives it, `width` the field's size), its blanks
// at the end left out: a full field may end in the piece of a character that the board
// cut it in.
Utf8Scan scanUtf8Field(std::string_view stored, std::size_t width);

// A message reads as UTF-8 where its HEADERS.DAT section says so in a Utf8 line, and as
// CP437 where that line says no. Without one its bytes tell: UTF-8 when its text and its
// fields (the header's and the long ones of the section) are all well-formed UTF-8 and
// hold a character of more than one byte somewhere. CP437 text is that only by chance,
// which its letters and box lines almost never make: each of its bytes from 0xC2 on
// would have to be followed by the right number of bytes from 0x80 to 0xBF.
bool readsAsUtf8(std::string_view text, const qwk::Header& header, const ExtendedHeader* extended);

// The same from the fields alone, for the message list, which reads the headers only: a
// UTF-8 name or subject there shows as the reader shows it, but where the text then
// turns out no UTF-8 (the reader shows that message in CP437).
bool fieldsReadAsUtf8(const qwk::Header& header, const ExtendedHeader* extended);

} // namespace message
