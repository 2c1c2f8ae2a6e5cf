// HEADERS.DAT: INI sections named by the byte offset of a message's header in its file,
// in hexadecimal ("[80]" is block 2), with "Key: value" or "Key = value" lines. A
// packet's HEADERS.DAT may run to hundreds of megabytes, so it is read in pieces, and
// whatever it lacks or garbles is simply not known: it is never an error. The reader and
// the reply writer read it here, by the same rules.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace message {

// A line longer than this is passed over (no header value is anywhere near it).
inline constexpr std::size_t LongestHeaderLine = 64 * 1024;

// The lines of HEADERS.DAT, fed in pieces of any size: a line "[offset]" (hex) opens a
// section, one whose name is no offset closes it, so that the lines after it belong to
// none; each line "Key: value" or "Key = value" of a section goes to `take` with the
// section's offset, the key in lower case and the blanks around key and value removed.
// Lines end with LF (a CR before it is a blank); other lines are passed over, and so
// are comments (";" first).
class HeaderSectionScanner {
public:
    using Take =
        std::function<void(std::int64_t offset, std::string_view key, std::string_view value)>;
    explicit HeaderSectionScanner(Take take) : take_(std::move(take)) {}

    void feed(std::string_view piece);
    // The last line, when no line end follows it.
    void finish();

private:
    void line(std::string_view text);

    Take take_;
    std::string partial_; // the line being read, up to LongestHeaderLine
    bool overlong_ = false;
    std::optional<std::int64_t> section_;
};

// Scans the file at path in pieces. Throws IoError.
void scanHeaderSections(const std::string& path, const HeaderSectionScanner::Take& take);

// A value that says yes: "true", "yes", "on" (any letter case) or "1".
bool saysTrue(std::string_view value);

// What HEADERS.DAT says of one message. Texts as the file holds them.
struct ExtendedHeader {
    std::string subject, to, from;
    bool utf8 = false;
    bool utf8Given = false; // the section has a Utf8 line
    bool flowed = false;    // Format = flowed: a line ended by a blank goes on in the next
};

// The sections of a packet's HEADERS.DAT that say something of how its messages read.
class PacketHeaders {
public:
    // Reads HEADERS.DAT (any letter case) of the directory; none, or one that cannot be
    // read, leaves the table empty.
    void load(const std::string& dir);
    void clear();
    // The section of the message whose header is block `headerBlock` (from 1), or null.
    const ExtendedHeader* find(std::int64_t headerBlock) const;
    // Some message of the packet is marked as UTF-8 (a Utf8 line in its section): the
    // board writes UTF-8, and so it takes replies in UTF-8.
    bool saysUtf8() const { return utf8_; }
    bool empty() const { return sections_.empty(); }

private:
    void take(std::int64_t offset, std::string_view key, std::string_view value);

    std::unordered_map<std::int64_t, ExtendedHeader> sections_;
    bool utf8_ = false;
};

} // namespace message
