// The header lines a reply carries to its board: QWKE lines at the top of its text (for
// a CP437 board and for a UTF-8 one) and its section of the reply packet's HEADERS.DAT.
// Written here alone, so that what the reply writer stores and what packing sends read
// back as the reader reads them.
#pragma once

#include "common/qwk.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace message {

// The texts a header's fields may stand for whole (CP437 for a CP437 board).
struct WholeFields {
    std::string to;
    std::string from;
    std::string subject;
};

// The QWKE lines at the top of a text for the fields longer than the header's 25
// characters: "To: ", "From: " and "Subject: " with the whole text, in that order, each
// ended by the line separator, then an empty line. A whole text counts only where the
// header's field holds its first 25 characters (one left from another message does
// not); a line separator inside it becomes "?". Empty when no field needs a line.
std::string qwkeHeaderLines(const qwk::Header& header, const WholeFields& whole);

// The QWKE lines for a UTF-8 message: "To: ", "From: " and "Subject: " with the whole
// text wherever it is longer than the header's field and begins with it, each ended
// by LF, then an empty line. Empty when no field needs a line.
std::string utf8HeaderLines(const qwk::Header& header, std::string_view to, std::string_view from,
                            std::string_view subject);

// A message's section of HEADERS.DAT, named by the offset of its header (lower-case
// hex): Conference, To, Sender, Subject (the whole texts where given, else the
// header's fields), Utf8 and, where known, In-Reply-To; lines "Key: value", CR LF,
// then an empty line.
std::string headersDatSection(std::int64_t offset, const qwk::Header& header,
                              const WholeFields& whole, bool utf8, const std::string* inReplyTo);

} // namespace message
