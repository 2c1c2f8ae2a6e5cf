#include "message/encoding.h"

#include "common/cp437.h"

#include <cstdint>
#include <cstring>

namespace message {

namespace {

// Where the ASCII from `pos` on ends, eight bytes at a time while it lasts: at a byte of
// 0x80 or above, or near it.
std::size_t asciiUpTo(std::string_view s, std::size_t pos) {
    constexpr std::uint64_t HighBits = 0x8080808080808080;
    std::uint64_t eight = 0;
    while (pos + sizeof eight <= s.size()) {
        std::memcpy(&eight, s.data() + pos, sizeof eight);
        if ((eight & HighBits) != 0) {
            break;
        }
        pos += sizeof eight;
    }
    return pos;
}

// The bytes from `pos` on are the start of a character that goes on past them: a lead
// byte and fewer continuation bytes than it calls for, each in its allowed range.
bool characterCut(std::string_view s, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    std::size_t length = 0;
    unsigned char lo = 0x80, hi = 0xBF; // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lo = lead == 0xE0 ? 0xA0 : 0x80;
        hi = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lo = lead == 0xF0 ? 0x90 : 0x80;
        hi = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return false;
    }
    const std::size_t rest = s.size() - pos;
    if (rest >= length) {
        return false;
    }
    for (std::size_t k = 1; k < rest; ++k) {
        const auto b = static_cast<unsigned char>(s[pos + k]);
        if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) {
            return false;
        }
    }
    return true;
}

// `stray` tells whether a byte that begins no character may stand alone at pos; `cut`
// whether a character may be cut off by the end.
template <class Stray> Utf8Scan scan(std::string_view s, bool cut, Stray stray) {
    Utf8Scan out;
    for (std::size_t pos = 0; pos < s.size();) {
        pos = asciiUpTo(s, pos);
        if (pos == s.size()) {
            break;
        }
        if (static_cast<unsigned char>(s[pos]) < 0x80) {
            ++pos;
            continue;
        }
        char32_t ch = 0;
        const std::size_t length = cp437::decodeUtf8(s, pos, ch);
        if (length > 0) {
            out.multiByte = true;
            pos += length;
        } else if (stray(s[pos])) {
            ++pos;
        } else {
            out.valid = cut && characterCut(s, pos);
            return out;
        }
    }
    return out;
}

Utf8Scan both(Utf8Scan a, Utf8Scan b) { return {a.valid && b.valid, a.multiByte || b.multiByte}; }

template <std::size_t N> Utf8Scan scanField(const char (&field)[N]) {
    return scanUtf8Field(qwk::fieldText(field), N);
}

// The header's fields and the section's long ones.
Utf8Scan scanFields(const qwk::Header& header, const ExtendedHeader* extended) {
    Utf8Scan fields =
        both(both(scanField(header.to), scanField(header.from)), scanField(header.subject));
    if (extended) {
        for (const std::string* value : {&extended->subject, &extended->to, &extended->from}) {
            fields = both(fields, scan(*value, false, [](char) { return false; }));
        }
    }
    return fields;
}

} // namespace

Utf8Scan scanUtf8Text(std::string_view text) {
    return scan(text, false, [](char c) { return c == qwk::LineEnd; });
}

Utf8Scan scanUtf8Field(std::string_view stored, std::size_t width) {
    std::size_t ascii = asciiUpTo(stored, 0);
    while (ascii < stored.size() && static_cast<unsigned char>(stored[ascii]) < 0x80) {
        ++ascii;
    }
    if (ascii == stored.size()) {
        return {}; // most names and subjects
    }
    stored = stored.substr(0, stored.find_last_not_of(' ') + 1);
    return scan(stored, stored.size() == width, [](char) { return false; });
}

bool readsAsUtf8(std::string_view text, const qwk::Header& header, const ExtendedHeader* extended) {
    if (extended && extended->utf8Given) {
        return extended->utf8;
    }
    const Utf8Scan fields = scanFields(header, extended);
    if (!fields.valid) {
        return false;
    }
    const Utf8Scan whole = both(fields, scanUtf8Text(text));
    return whole.valid && whole.multiByte;
}

bool fieldsReadAsUtf8(const qwk::Header& header, const ExtendedHeader* extended) {
    if (extended && extended->utf8Given) {
        return extended->utf8;
    }
    const Utf8Scan fields = scanFields(header, extended);
    return fields.valid && fields.multiByte;
}

} // namespace message
