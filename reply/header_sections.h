// HEADERS.DAT read in pieces. A packet's HEADERS.DAT may run to hundreds of megabytes,
// and only a few of its sections matter to the replies: the scanner hands on each line
// of each section as it comes and keeps no more than the line it is in.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace reply {

// A line longer than this is passed over (no header value is anywhere near it).
inline constexpr std::size_t LongestHeaderLine = 64 * 1024;

// The lines of HEADERS.DAT, fed in pieces of any size: a line "[offset]" (hex) opens a
// section, one whose name is no offset closes it, so that the lines after it belong to
// none; each line "Key: value" or "Key = value" of a section goes to `take` with the
// section's offset, the key in lower case and the blanks around key and value removed.
// Lines end with LF (a CR before it is a blank); other lines are passed over.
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

} // namespace reply
