/*
 * Checks the QWK packet code byte by byte: numbers in the four-byte MBF format, the five-byte
 * index records built on them, the 128-byte message header and the first block of a reply file.
 * Most cases run both ways, from value to bytes and back, so a change to one direction alone shows
 * up. Expected bytes are written out as literals, which pins the on-disk layout as well as the
 * round trip. The tests share only small helpers and a table of block numbers; the one that needs
 * a file makes its own scratch directory.
 */
#include "common/file_layer.h"
#include "common/qwk.h"

#include "fakes.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

using qwk::Mbf;
using testing_support::ScratchDir;

// Prints the bytes in stored order, mantissa first and exponent last, so a failed comparison reads
// like a hex dump. The text takes 11 characters and a NUL, which fits the 16-byte buffer.
std::string hex(const Mbf& m) {
    char s[16];
    std::snprintf(s, sizeof s, "%02X %02X %02X %02X", m[0], m[1], m[2], m[3]);
    return s;
}

// Takes the bytes in the order hex() prints them. The casts are needed because narrowing an
// unsigned variable inside braces does not compile.
Mbf fromHex(unsigned b0, unsigned b1, unsigned b2, unsigned b3) {
    return {static_cast<std::uint8_t>(b0), static_cast<std::uint8_t>(b1),
            static_cast<std::uint8_t>(b2), static_cast<std::uint8_t>(b3)};
}

// Block numbers and their bytes as other QWK software stores them.
struct MbfCase {
    std::int32_t block;
    const char* bytes;
};
// The fourth byte is the exponent, biased so that 81 means 2^0; the first three are the mantissa,
// low byte first, with the leading 1 left out and the sign in its place. For 10, 84 gives 2^3 and
// 20 in the third byte gives 1.25, and 1.25 * 8 = 10. The last entry, 16777215, fills all 24
// mantissa bits.
const MbfCase kBlocks[] = {
    {1, "00 00 00 81"},       {2, "00 00 00 82"},        {3, "00 00 40 82"},
    {4, "00 00 00 83"},       {5, "00 00 20 83"},        {9, "00 00 10 84"},
    {10, "00 00 20 84"},      {100, "00 00 48 87"},      {255, "00 00 7F 88"},
    {256, "00 00 00 89"},     {1000, "00 00 7A 8A"},     {1001, "00 40 7A 8A"},
    {65535, "00 FF 7F 90"},   {65536, "00 00 00 91"},    {1000000, "00 24 74 94"},
    {5000000, "80 96 18 97"}, {16777215, "FF FF 7F 98"},
};

TEST(Mbf, BlockNumbersBothWays) {
    for (const auto& c : kBlocks) {
        SCOPED_TRACE(c.block);
        Mbf m = qwk::mbfFromBlock(c.block);
        EXPECT_EQ(hex(m), c.bytes);
        EXPECT_EQ(qwk::mbfToBlock(m), c.block);
        EXPECT_EQ(qwk::mbfToDouble(m), c.block);
    }
}

TEST(Mbf, EveryBlockOfALargePacketSurvivesTheRoundTrip) {
    // Up to four million blocks (a 512 MB MESSAGES.DAT), every number near a power of
    // two, and a stride through the rest.
    for (std::int32_t b = 1; b < 4'000'000; b = b < 5000 ? b + 1 : b + 997) {
        ASSERT_EQ(qwk::mbfToBlock(qwk::mbfFromBlock(b)), b);
    }
    // Stops at p = 23, whose largest number is 8388609. With p = 24 the loop would try 2^24 + 1,
    // which needs 25 bits and cannot survive the trip.
    for (int p = 1; p < 24; ++p) {
        for (std::int32_t b : {(1 << p) - 1, 1 << p, (1 << p) + 1}) {
            ASSERT_EQ(qwk::mbfToBlock(qwk::mbfFromBlock(b)), b) << b;
        }
    }
}

// Rounding to a block number goes to the nearest integer and ties go to the even one: 2.5 becomes
// 2 and 3.5 becomes 4. mbfToDouble keeps the fraction, so both results are checked for the same
// bytes.
TEST(Mbf, ValuesOtherThanWholeBlockNumbers) {
    struct Case {
        Mbf bytes;
        double value;
        std::int32_t block;
    } cases[] = {
        {fromHex(0, 0, 0, 0), 0.0, 0}, // exponent 0 is zero, whatever the rest
        {fromHex(0xFF, 0xFF, 0xFF, 0), 0.0, 0},
        {fromHex(0, 0, 0, 0x80), 0.5, 0}, // halves go to the even neighbour
        {fromHex(0, 0, 0x40, 0x80), 0.75, 1},
        {fromHex(0, 0, 0x20, 0x82), 2.5, 2},
        {fromHex(0, 0, 0x60, 0x82), 3.5, 4},
        {fromHex(0, 0, 0x10, 0x82), 2.25, 2},
        {fromHex(0, 0, 0x30, 0x82), 2.75, 3},
        {fromHex(0, 0, 0x80, 0x82), -2.0, -2}, // the sign bit
        {fromHex(0, 0, 0xC0, 0x82), -3.0, -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hex(c.bytes));
        EXPECT_EQ(qwk::mbfToDouble(c.bytes), c.value);
        EXPECT_EQ(qwk::mbfToBlock(c.bytes), c.block);
    }
}

// Out-of-range values are clamped in both directions instead of wrapping: to the 32-bit limits
// when read as a block, and to the largest MBF magnitude when written. Values too small for the
// format become zero.
TEST(Mbf, BeyondTheRangeOfABlockNumber) {
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(qwk::mbfToBlock(fromHex(0, 0, 0, 0xFF)), kMax); // 2^126
    EXPECT_EQ(qwk::mbfToBlock(fromHex(0, 0, 0x80, 0xFF)), kMin);
    EXPECT_EQ(qwk::mbfToBlock(fromHex(0, 0, 0, 0xA0)), kMax); // exactly 2^31
    // Above 2^24 the format keeps 24 bits: the nearest value it holds.
    EXPECT_EQ(qwk::mbfToBlock(qwk::mbfFromBlock(16777217)), 16777216);
    // 2^31 - 1 needs 31 bits, so storing it rounds up to 2^31; reading that back is clamped to the
    // maximum, which happens to be the number put in.
    EXPECT_EQ(qwk::mbfToBlock(qwk::mbfFromBlock(kMax)), kMax);
    EXPECT_EQ(hex(qwk::mbfFromDouble(1e300)), "FF FF 7F FF");
    EXPECT_EQ(hex(qwk::mbfFromDouble(1e-300)), "00 00 00 00");
    // Infinities are the largest value of their sign, like any value too large.
    EXPECT_EQ(hex(qwk::mbfFromDouble(std::numeric_limits<double>::infinity())), "FF FF 7F FF");
    // Differs from the positive limit only in the top bit of the third byte, 7F becoming FF,
    // because that bit is the sign.
    EXPECT_EQ(hex(qwk::mbfFromDouble(-std::numeric_limits<double>::infinity())), "FF FF FF FF");
    EXPECT_EQ(hex(qwk::mbfFromDouble(-1e300)), "FF FF FF FF");
    EXPECT_EQ(hex(qwk::mbfFromDouble(0.5)), "00 00 00 80");
}

TEST(IndexRecords, FiveBytesEach) {
    const unsigned char first[] = {0x00, 0x00, 0x00, 0x82, 0x01};
    EXPECT_EQ(qwk::indexRecordFromBytes(first), (qwk::IndexRecord{2, 1}));

    std::vector<qwk::IndexRecord> records{{2, 1}, {3, 0}, {1000001, 209}};
    std::string bytes = qwk::indexBytes(records);
    // The length 15 is given because the literal holds NUL bytes, at which the plain constructor
    // would stop. The fifth byte of each record is the conference, so 209 is stored as D1.
    EXPECT_EQ(bytes, std::string("\x00\x00\x00\x82\x01"
                                 "\x00\x00\x40\x82\x00"
                                 "\x10\x24\x74\x94\xD1",
                                 15));
    EXPECT_EQ(qwk::parseIndex(bytes), records);
    // An incomplete last record is no record.
    EXPECT_EQ(qwk::parseIndex(bytes.substr(0, 14)).size(), 2u);
    EXPECT_TRUE(qwk::parseIndex(bytes.substr(0, 4)).empty());
}

// Numbers are padded with zeros to three digits, and longer ones keep all their digits.
TEST(IndexRecords, FileNames) {
    struct Case {
        int conference;
        const char* name;
    } cases[] = {
        {0, "000.NDX"},       {1, "001.NDX"},       {42, "042.NDX"},    {123, "123.NDX"},
        {999, "999.NDX"},     {1000, "1000.NDX"},   {1001, "1001.NDX"}, {2001, "2001.NDX"},
        {10004, "10004.NDX"}, {65535, "65535.NDX"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qwk::IndexFileName(c.conference), c.name);
    }
}

TEST(HeaderRecord, FieldsOfAReadHeader) {
    // A header as ViSiON/3 writes it: numbers right-justified, conference word 1.
    std::string bytes = "       103-05-2610:00TestUser                 SysOp                    "
                        "Welcome                                     0     2";
    // Block count field done, the rest is binary: the active byte E1 (225), the conference as a
    // low-byte-first word, and three blanks. The explicit length keeps the NUL in the word.
    bytes += std::string("\xE1\x01\x00   ", 6);
    ASSERT_EQ(bytes.size(), 128u);
    qwk::Header h = qwk::headerFromBytes(bytes);
    EXPECT_EQ(h.status, ' ');
    EXPECT_EQ(qwk::fieldText(h.number), "      1");
    EXPECT_EQ(qwk::fieldText(h.date), "03-05-26");
    EXPECT_EQ(qwk::fieldText(h.time), "10:00");
    EXPECT_EQ(qwk::trimmedField(h.to), "TestUser");
    EXPECT_EQ(qwk::trimmedField(h.from), "SysOp");
    EXPECT_EQ(qwk::trimmedField(h.subject), "Welcome");
    EXPECT_EQ(h.blockCount(), 2);
    EXPECT_EQ(h.active, 225);
    EXPECT_EQ(h.conferenceNumber(), 1);
    // Writing the header back must give the same bytes, so the right-justified numbers and
    // trailing blanks are kept as read.
    EXPECT_EQ(qwk::headerBytes(h), bytes);
}

// Blanks are skipped even between digits, so "  1 2 " is 12, and the first other character ends
// the number, so "12abc " is 12. A field with no leading digits, or with a minus sign, counts as
// 0.
TEST(HeaderRecord, BlockCountIgnoresBlanks) {
    struct Case {
        const char* field;
        std::int64_t count;
    } cases[] = {
        {"2     ", 2}, {"     2", 2}, {" 4    ", 4},  {"  1 2 ", 12}, {"123456", 123456},
        {"      ", 0}, {"abc   ", 0}, {"12abc ", 12}, {" 0    ", 0},  {"-3    ", 0},
    };
    for (const auto& c : cases) {
        qwk::Header h{};
        // Copies exactly six characters without a terminator, so "123456" also checks that reading
        // stops at the end of the field.
        std::memcpy(h.blocks, c.field, 6);
        EXPECT_EQ(h.blockCount(), c.count) << '"' << c.field << '"';
    }
    qwk::Header zero{}; // NUL bytes end the number at once
    EXPECT_EQ(zero.blockCount(), 0);
}

// Text fields are filled with blanks on the right and cut at their width, here 25 characters for
// the names. The block count is written with a leading blank, and 2001 is stored as D1 07.
TEST(HeaderRecord, WrittenFields) {
    qwk::Header h{};
    h.status = qwk::status::PrivateUnread;
    qwk::setField(h.number, " 3");
    qwk::setField(h.to, "A NAME THAT IS LONGER THAN TWENTY-FIVE");
    qwk::setField(h.from, "ME");
    h.setBlockCount(3);
    h.setConferenceNumber(2001);
    std::string bytes = qwk::headerBytes(h);
    EXPECT_EQ(bytes.substr(0, 8), "* 3     ");
    EXPECT_EQ(bytes.substr(21, 25), "A NAME THAT IS LONGER THA");
    EXPECT_EQ(bytes.substr(46, 25), "ME" + std::string(23, ' '));
    EXPECT_EQ(bytes.substr(116, 6), " 3    ");
    EXPECT_EQ(bytes.substr(123, 2), "\xD1\x07");
    // Fields never assigned stay zero bytes.
    EXPECT_EQ(bytes.substr(96, 20), std::string(20, '\0'));
    EXPECT_EQ(bytes[122], '\0');
    EXPECT_EQ(bytes.substr(125, 3), std::string(3, '\0'));
    EXPECT_EQ(h.blockCount(), 3);
    EXPECT_EQ(h.conferenceNumber(), 2001);
}

// The mark must be the whole field once outer blanks are trimmed, and in capitals.
TEST(HeaderRecord, DeletedReplies) {
    for (const char* to : {"***DELETED***", "  ***DELETED***  "}) {
        qwk::Header h{};
        qwk::setField(h.to, to);
        EXPECT_TRUE(h.isDeletedReply()) << to;
    }
    for (const char* to : {"***deleted***", "***DELETED*** X", "SYSOP"}) {
        qwk::Header h{};
        qwk::setField(h.to, to);
        EXPECT_FALSE(h.isDeletedReply()) << to;
    }
}

// Block n starts at byte (n - 1) * 128, so the header placed after 128 filler bytes is block 2.
// Blocks below 1 and blocks past the end raise IoError with different codes.
TEST(HeaderRecord, BlocksOfAFileCountFromOne) {
    ScratchDir dir;
    std::string data(128, 'B');
    qwk::Header h{};
    qwk::setField(h.subject, "Second block");
    data += qwk::headerBytes(h);
    dir.write("MESSAGES.DAT", data);

    files::File f(dir / "MESSAGES.DAT", files::Mode::Update);
    EXPECT_EQ(qwk::trimmedField(qwk::readHeader(f, 2).subject), "Second block");
    h.status = '-';
    qwk::writeHeader(f, 2, h);
    EXPECT_EQ(qwk::readHeader(f, 2).status, '-');
    for (std::int64_t block : {0, -5}) {
        try {
            qwk::readHeader(f, block);
            ADD_FAILURE() << block;
        } catch (const IoError& e) {
            EXPECT_EQ(e.code(), 63);
        }
    }
    try {
        // The file is 256 bytes long, so block 3 would start exactly at its end.
        qwk::readHeader(f, 3);
        ADD_FAILURE();
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), 62);
    }
    // Closed before the file is read again by name, so that the comparison sees what was written.
    f.close();
    EXPECT_EQ(dir.read("MESSAGES.DAT").substr(128), qwk::headerBytes(h));
}

TEST(ReplyFile, HeaderBlockHoldsTheBoardIdFilledWithBlanks) {
    // The 7-character id and 121 blanks make one 128-byte block; a longer id is cut to that size.
    EXPECT_EQ(qwk::replyHeaderBlock("VISION3"), "VISION3" + std::string(121, ' '));
    EXPECT_EQ(qwk::replyHeaderBlock(std::string(200, 'X')), std::string(128, 'X'));
}

} // namespace
