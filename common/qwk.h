// The QWK records, in both directions: the 128-byte header record of MESSAGES.DAT and
// of the reply file, the 5-byte index record with its Microsoft Binary Format block
// number, the index file names and the fixed texts the packet files hold.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files {
class File;
}

namespace qwk {

// MESSAGES.DAT and the reply file are sequences of 128-byte blocks numbered from 1.
constexpr std::size_t BlockSize = 128;
constexpr std::size_t IndexRecordSize = 5;

// The character that ends a line inside a message text.
constexpr char LineEnd = static_cast<char>(227);

constexpr std::string_view ControlFileName = "CONTROL.DAT";
constexpr std::string_view MessagesFileName = "MESSAGES.DAT";
constexpr std::string_view PersonalIndexName = "PERSONAL.NDX";
// Present when the read marks of the packet were saved before; only its presence counts.
constexpr std::string_view ReadMarkerName = "READ.TP";
constexpr std::string_view ReadMarkerLine = "File has been read before";
// The To field of a reply the user deleted, blanks at both ends removed.
constexpr std::string_view DeletedReplyMark = "***DELETED***";

// Header status bytes the program tells apart; every other value counts as read and public.
namespace status {
constexpr char PublicUnread = ' ';
constexpr char PublicRead = '-';
constexpr char CommentUnread = '~';
constexpr char CommentRead = '`';
constexpr char PasswordUnread = '%';      // protected by a password
constexpr char GroupPasswordUnread = '!'; // protected by a group password
constexpr char PrivateUnread = '*';
constexpr char PrivateRead = '+';
constexpr char Vote = 'V'; // a Synchronet poll or ballot: a header without text
} // namespace status

// The header record. Text fields are left-aligned and filled with blanks; numbers in
// text fields are decimal digits. A value-initialised header is all zero bytes, which
// is what the reply side leaves in the fields it never assigns.
struct Header {
    char status;                    //   0  status byte (see qwk::status)
    char number[7];                 //   1  message number; a reply's conference number
    char date[8];                   //   8  MM-DD-YY
    char time[5];                   //  16  HH:MM
    char to[25];                    //  21
    char from[25];                  //  46
    char subject[25];               //  71  ">>" in it marks a routed message
    char password[12];              //  96
    char reference[8];              // 108  number of the message answered
    char blocks[6];                 // 116  block count, this header included
    unsigned char active;           // 122  225 active, 226 killed
    unsigned char conference[2];    // 123  conference number, little-endian
    unsigned char logicalNumber[2]; // 125  little-endian
    unsigned char netTag;           // 127

    // The block count as a number: blanks anywhere are ignored and the digits up to
    // the first other character count; 0 when there are none.
    std::int64_t blockCount() const;
    // A blank, then the digits, filled with blanks: 3 is written " 3    ".
    void setBlockCount(std::int64_t count);

    std::uint16_t conferenceNumber() const;
    void setConferenceNumber(std::uint16_t number);

    // The To field with blanks at both ends removed equals "***DELETED***".
    bool isDeletedReply() const;
};
static_assert(sizeof(Header) == BlockSize);
static_assert(offsetof(Header, number) == 1);
static_assert(offsetof(Header, date) == 8);
static_assert(offsetof(Header, time) == 16);
static_assert(offsetof(Header, to) == 21);
static_assert(offsetof(Header, from) == 46);
static_assert(offsetof(Header, subject) == 71);
static_assert(offsetof(Header, password) == 96);
static_assert(offsetof(Header, reference) == 108);
static_assert(offsetof(Header, blocks) == 116);
static_assert(offsetof(Header, active) == 122);
static_assert(offsetof(Header, conference) == 123);
static_assert(offsetof(Header, logicalNumber) == 125);
static_assert(offsetof(Header, netTag) == 127);

// A text field as it stands, all of its characters.
template <std::size_t N> std::string_view fieldText(const char (&field)[N]) {
    return std::string_view(field, N);
}
// The field with blanks at both ends removed.
std::string_view trimBlanks(std::string_view text);
template <std::size_t N> std::string_view trimmedField(const char (&field)[N]) {
    return trimBlanks(fieldText(field));
}
// Left-aligned, filled with blanks, cut when longer.
template <std::size_t N> void setField(char (&field)[N], std::string_view value) {
    for (std::size_t i = 0; i < N; ++i) {
        field[i] = i < value.size() ? value[i] : ' ';
    }
}

Header headerFromBytes(std::string_view bytes); // at least 128 bytes
std::string headerBytes(const Header& header);

// Block b (from 1) is the 128 bytes at (b - 1) * 128. Reading fails with 62 past the
// end of the file and with 63 for a block number below 1.
Header readHeader(files::File& file, std::int64_t block);
void writeHeader(files::File& file, std::int64_t block, const Header& header);

// ------------------------------------------------------------ Microsoft Binary Format

// A single-precision number in Microsoft Binary Format, bytes 0 to 3 as stored: byte 3
// is the exponent e (0 means the value 0), bit 7 of byte 2 the sign, the rest of byte 2
// with bytes 1 and 0 the mantissa m; the value is (1 + m / 2^23) * 2^(e - 129).
using Mbf = std::array<std::uint8_t, 4>;

double mbfToDouble(const Mbf& bytes);
// The nearest MBF value; values too small for it give 0, values too large its largest.
Mbf mbfFromDouble(double value);

// A block number: the value taken to the nearest whole number (halves to the even
// one), held to the range of a 32-bit signed number.
std::int32_t mbfToBlock(const Mbf& bytes);
// Exact for every block number below 2^24.
Mbf mbfFromBlock(std::int32_t block);

// ------------------------------------------------------------------- index records

struct IndexRecord {
    std::int32_t block = 0;      // header block of the message in MESSAGES.DAT
    std::uint8_t conference = 0; // low 8 bits of its conference number
    bool operator==(const IndexRecord&) const = default;
};

IndexRecord indexRecordFromBytes(const unsigned char* bytes); // 5 bytes
std::array<char, IndexRecordSize> indexRecordBytes(const IndexRecord& record);
// Every whole record of an index file's contents; bytes of an incomplete last record
// are left out.
std::vector<IndexRecord> parseIndex(std::string_view bytes);
std::string indexBytes(const std::vector<IndexRecord>& records);

// The index file of a conference (0 or more): the number with leading zeros to three
// digits, then ".NDX" (1 gives 001.NDX, 1000 gives 1000.NDX, 10004 gives 10004.NDX).
std::string IndexFileName(int conference);

// The first block of the reply file: the board's id filled with blanks to 128 bytes.
std::string replyHeaderBlock(std::string_view bbsId);

// The number of a HEADERS.DAT section's name ("80" in "[80]"): the byte offset of the
// message's header, in hex, "0x" allowed, blanks at both ends ignored; none for a name
// that is no such number.
std::optional<std::int64_t> headersSectionOffset(std::string_view name);

} // namespace qwk
