/*
 * Deflates data in pieces of a given size on one or more threads, and checks that the pieces read
 * back as a single raw deflate stream. Each case is read to its end in small portions, inflated by
 * zlib in one call and compared with the input, along with the checksum and the progress reports.
 * continueAfter is tested by itself on bytes that hold no whole stream.
 */
#include "tools/deflate/deflate_pieces.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

using archiver::PieceDeflater;

// Sets whole only if the final block was reached and no input is left, so a piece that wrongly
// ends the stream early shows as leftover bytes. The spare byte of output lets surplus data show
// in the length.
std::string inflateAll(const std::vector<unsigned char>& stream, size_t expected, bool& whole) {
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    std::string out(expected + 1, '\0');
    z.next_in = const_cast<unsigned char*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = reinterpret_cast<unsigned char*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_FINISH);
    whole = rc == Z_STREAM_END && z.avail_in == 0;
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

std::string mailText(size_t size) {
    static const char* const words[] = {"the", "sysop",      "said", "reply",  "to",
                                        "all", "conference", "mail", "packet", "upload"};
    std::string s;
    unsigned x = 7;
    while (s.size() < size) {
        x = x * 1103515245u + 12345u;
        s += words[(x >> 16) % 10];
        s += (x >> 8) % 9 == 0 ? "\r\n" : " ";
    }
    s.resize(size);
    return s;
}

// Xorshift from a fixed seed that is not 0, so the bytes are the same in each run and do not
// compress.
std::string noise(size_t size) {
    std::string s(size, '\0');
    std::uint32_t x = 88172645u;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

// Small pieces put many joins in a small input: each must leave one stream that ends
// where the data does, whatever block type ended the piece before it.
TEST(PieceDeflater, PiecesJoinIntoOneStreamOfTheWholeData) {
    const struct {
        const char* what;
        std::string data;
        size_t piece;
    } cases[] = {
        {"empty", "", 4096},
        {"one byte", "q", 4096},
        {"exactly one piece", mailText(4096), 4096},
        {"one byte past a piece", mailText(4097), 4096},
        {"text in many pieces", mailText(300000), 5000},
        {"text in pieces of one byte", mailText(40), 1},
        {"noise (stored blocks)", noise(100000), 7000},
        {"zeros", std::string(200000, '\0'), 3000},
        {"text then noise", mailText(50000) + noise(50000) + mailText(50000), 9999},
    };
    for (const auto& c : cases) {
        // One thread and several must both give a correct stream; the two streams are not compared
        // with each other.
        for (unsigned threads : {1u, 4u}) {
            auto* bytes = reinterpret_cast<const unsigned char*>(c.data.data());
            std::vector<size_t> done;
            PieceDeflater deflater(
                bytes, c.data.size(), threads, [&](size_t n) { done.push_back(n); }, c.piece);
            std::vector<unsigned char> stream;
            // A small, odd size, so that reads stop in the middle of pieces and the deflater has
            // to carry on from there.
            unsigned char buf[777];
            ssize_t n;
            while ((n = deflater.read(buf, sizeof buf)) > 0) {
                stream.insert(stream.end(), buf, buf + n);
            }
            ASSERT_EQ(n, 0) << c.what;
            ASSERT_TRUE(deflater.finished()) << c.what;
            bool whole = false;
            std::string back = inflateAll(stream, c.data.size(), whole);
            EXPECT_TRUE(whole) << c.what << ", " << threads << " threads";
            EXPECT_TRUE(back == c.data) << c.what << ", " << threads << " threads";
            EXPECT_EQ(deflater.crc(), crc32(0, bytes, static_cast<uInt>(c.data.size()))) << c.what;
            // Progress is reported at least once, even for empty input, and the last report is the
            // whole size: 0 for "empty", 4097 for one byte past a piece.
            ASSERT_FALSE(done.empty()) << c.what;
            EXPECT_EQ(done.back(), c.data.size()) << c.what;
        }
    }
}

TEST(PieceDeflater, RefusesBytesThatAreNoWholeStream) {
    std::vector<unsigned char> cut = {0x4b, 0x4c}; // the start of a fixed block, cut short
    EXPECT_FALSE(archiver::continueAfter(cut));
    std::vector<unsigned char> none;
    EXPECT_FALSE(archiver::continueAfter(none));
}

} // namespace
