/*
 * Converts the packet's records between their stored bytes and the values the program works with.
 * A Header is copied byte for byte, and its numbers are decoded only when asked for: the block
 * count from decimal text, the conference from two bytes. Index records pass through the Microsoft
 * Binary Format pair mbfToDouble and mbfFromDouble, which mbfToBlock and mbfFromBlock narrow to
 * whole block numbers; parseIndex and indexBytes apply that to a whole file's contents. The
 * functions share no state, and only readHeader and writeHeader touch a file, turning block
 * numbers counted from 1 into record numbers counted from 0.
 */
#include "common/qwk.h"

#include "common/file_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qwk {

// -------------------------------------------------------------------------- Header

std::int64_t Header::blockCount() const {
    // Six characters hold at most 999,999, so the sum cannot overflow. A zero byte is not a blank
    // and ends the loop, so the field of a value-initialised header reads as 0.
    std::int64_t count = 0;
    for (char c : blocks) {
        if (c == ' ') {
            continue;
        }
        if (c < '0' || c > '9') {
            break;
        }
        count = count * 10 + (c - '0');
    }
    return count;
}

// The leading blank leaves five places for digits, so 99,999 is the highest count that fits;
// setField cuts what is longer.
void Header::setBlockCount(std::int64_t count) { setField(blocks, " " + std::to_string(count)); }

std::uint16_t Header::conferenceNumber() const {
    // The low byte comes first: 232 and 3 give 232 + 3 * 256 = 1000.
    return static_cast<std::uint16_t>(conference[0] | (conference[1] << 8));
}

void Header::setConferenceNumber(std::uint16_t value) {
    conference[0] = static_cast<unsigned char>(value & 0xFF);
    conference[1] = static_cast<unsigned char>(value >> 8);
}

bool Header::isDeletedReply() const { return trimmedField(to) == DeletedReplyMark; }

std::string_view trimBlanks(std::string_view text) {
    std::size_t a = text.find_first_not_of(' ');
    if (a == std::string_view::npos) {
        return {};
    }
    std::size_t b = text.find_last_not_of(' ');
    return text.substr(a, b - a + 1);
}

Header headerFromBytes(std::string_view bytes) {
    // Zeroed first, so that fields beyond the end of a short input read as zero bytes.
    Header h{};
    std::memcpy(&h, bytes.data(), std::min(bytes.size(), sizeof h));
    return h;
}

std::string headerBytes(const Header& header) {
    return std::string(reinterpret_cast<const char*>(&header), sizeof header);
}

Header readHeader(files::File& file, std::int64_t block) {
    Header h{};
    file.readRecord(block - 1, &h, sizeof h);
    return h;
}

void writeHeader(files::File& file, std::int64_t block, const Header& header) {
    file.writeRecord(block - 1, &header, sizeof header);
}

// ------------------------------------------------------------ Microsoft Binary Format

namespace {

constexpr int kExponentBias = 129; // value = (1 + m / 2^23) * 2^(e - 129)
constexpr std::uint32_t kHiddenBit = 1u << 23;

} // namespace

double mbfToDouble(const Mbf& b) {
    int exponent = b[3];
    if (exponent == 0) {
        return 0.0;
    }
    // Bit 7 of byte 2 is the sign and must be masked out of the mantissa. The bytes 00 00 40 82
    // (hex) give m = 2^22 and e = 130, so (1 + 0.5) * 2^1 = 3.
    std::uint32_t mantissa = (static_cast<std::uint32_t>(b[2] & 0x7F) << 16) |
                             (static_cast<std::uint32_t>(b[1]) << 8) | b[0];
    double value =
        std::ldexp(1.0 + mantissa / static_cast<double>(kHiddenBit), exponent - kExponentBias);
    return (b[2] & 0x80) ? -value : value;
}

Mbf mbfFromDouble(double value) {
    if (value == 0.0 || std::isnan(value)) {
        return {0, 0, 0, 0};
    }
    bool negative = value < 0;
    if (std::isinf(value)) {
        // Taken first: frexp and the cast below have no meaning for an infinity.
        return {0xFF, 0xFF, static_cast<std::uint8_t>(negative ? 0xFF : 0x7F), 0xFF};
    }
    int exp2 = 0;
    // |value| = f * 2^exp2 with f in [0.5, 1): 24 bits of f, the top one implied.
    double f = std::frexp(std::fabs(value), &exp2);
    std::uint32_t bits = static_cast<std::uint32_t>(std::nearbyint(std::ldexp(f, 24)));
    if (bits == (1u << 24)) { // rounded up to the next power of two
        bits = kHiddenBit;
        ++exp2;
    }
    // frexp's f is half of the format's 1 + m / 2^23, hence the 1 taken off. For 3, f is 0.75 and
    // exp2 is 2, so the exponent is 2 + 129 - 1 = 130.
    int exponent = exp2 + kExponentBias - 1;
    if (exponent < 1) {
        return {0, 0, 0, 0};
    }
    // Tested after the rounding above, which can itself raise the exponent by one. The result has
    // the same bytes as an infinity of that sign.
    if (exponent > 255) {
        exponent = 255;
        bits = (1u << 24) - 1;
    }
    std::uint32_t mantissa = bits - kHiddenBit;
    return {static_cast<std::uint8_t>(mantissa & 0xFF),
            static_cast<std::uint8_t>((mantissa >> 8) & 0xFF),
            static_cast<std::uint8_t>(((mantissa >> 16) & 0x7F) | (negative ? 0x80 : 0)),
            static_cast<std::uint8_t>(exponent)};
}

std::int32_t mbfToBlock(const Mbf& bytes) {
    double value = mbfToDouble(bytes);
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    // The limits come before the cast, because casting a double outside the 32-bit range is
    // undefined.
    if (value >= kMax) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= kMin) {
        return std::numeric_limits<std::int32_t>::min();
    }
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    return static_cast<std::int32_t>(std::nearbyint(value));
}

Mbf mbfFromBlock(std::int32_t block) { return mbfFromDouble(static_cast<double>(block)); }

// ------------------------------------------------------------------- index records

IndexRecord indexRecordFromBytes(const unsigned char* bytes) {
    return {mbfToBlock({bytes[0], bytes[1], bytes[2], bytes[3]}), bytes[4]};
}

std::array<char, IndexRecordSize> indexRecordBytes(const IndexRecord& record) {
    Mbf m = mbfFromBlock(record.block);
    return {static_cast<char>(m[0]), static_cast<char>(m[1]), static_cast<char>(m[2]),
            static_cast<char>(m[3]), static_cast<char>(record.conference)};
}

std::vector<IndexRecord> parseIndex(std::string_view bytes) {
    std::vector<IndexRecord> records;
    std::size_t count = bytes.size() / IndexRecordSize;
    records.reserve(count);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < count; ++i) {
        records.push_back(indexRecordFromBytes(data + i * IndexRecordSize));
    }
    return records;
}

std::string indexBytes(const std::vector<IndexRecord>& records) {
    std::string bytes;
    bytes.reserve(records.size() * IndexRecordSize);
    for (const IndexRecord& r : records) {
        auto b = indexRecordBytes(r);
        bytes.append(b.data(), b.size());
    }
    return bytes;
}

std::string IndexFileName(int conference) {
    std::string digits = std::to_string(conference);
    // The test also keeps the unsigned subtraction from wrapping when there are more than three
    // digits.
    if (digits.size() < 3) {
        digits.insert(0, 3 - digits.size(), '0');
    }
    return digits + ".NDX";
}

std::string replyHeaderBlock(std::string_view bbsId) {
    std::string block(bbsId.substr(0, std::min(bbsId.size(), BlockSize)));
    block.resize(BlockSize, ' ');
    return block;
}

std::optional<std::int64_t> headersSectionOffset(std::string_view s) {
    const char* blanks = " \t\r\n";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    s = s.substr(first, s.find_last_not_of(blanks) - first + 1);
    // A bare "0x" keeps its prefix and is then refused at the "x", which is no hex digit.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
    }
    // Twelve hex digits are 48 bits, so the value cannot overflow; leading zeros count towards the
    // twelve.
    if (s.empty() || s.size() > 12) {
        return std::nullopt;
    }
    std::int64_t v = 0;
    for (char c : s) {
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0) {
            return std::nullopt;
        }
        // "80" gives 8 * 16 + 0 = 128, the offset at which block 2 begins.
        v = v * 16 + d;
    }
    return v;
}

} // namespace qwk
