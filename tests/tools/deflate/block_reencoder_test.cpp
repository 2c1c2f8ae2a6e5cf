/*
 * Checks a reencoder that takes the present data and a way to read an earlier deflate stream of
 * it, and gives a new stream for the data, or none when the earlier stream cannot serve. The tests
 * build sample data, deflate it, change or damage something and hand both to make(). Where a
 * stream is expected, readAll drains it and the result is inflated again and compared with the
 * data. The data goes in as a bare pointer and the opener refers to the test's own vector, so both
 * have to stay in place until the reading is done. crc() and patched() are looked at only after
 * the stream has been drained.
 */
#include "tools/deflate/block_reencoder.h"
#include "tools/deflate/deflate_pieces.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using archiver::BlockReencoder;
using archiver::ByteSource;
using archiver::OpenByteSource;
using Bytes = std::vector<unsigned char>;

// A linear congruential step picks each word from the upper bits of x, and about one word in nine
// is followed by a carriage return instead of a blank. The same seed gives the same bytes, so a
// failure repeats. The last word may run past size, and the resize cuts it there.
Bytes mailText(size_t size, unsigned seed) {
    static const char* const words[] = {"the",  "sysop", "said",   "reply", "to",     "all",
                                        "conf", "mail",  "packet", "node",  "upload", "QWK"};
    Bytes s;
    unsigned x = seed;
    while (s.size() < size) {
        x = x * 1103515245u + 12345u;
        const char* w = words[(x >> 16) % 12];
        s.insert(s.end(), w, w + std::strlen(w));
        s.push_back((x >> 8) % 9 == 0 ? '\r' : ' ');
    }
    s.resize(size);
    return s;
}

// Xorshift bytes, written from at on and stopping at the end of s if at + len lies beyond it. The
// seed must not be 0: shifts and xors of 0 stay 0, and the stretch would be zeros, which compress
// very well.
void addNoise(Bytes& s, size_t at, size_t len, std::uint32_t x) {
    for (size_t i = at; i < at + len && i < s.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<unsigned char>(x);
    }
}

// Mail with two stretches that do not compress, which deflaters store.
Bytes sampleData(size_t size) {
    Bytes s = mailText(size, 11);
    // For 3 MiB (3145728 bytes) the two stretches start at 1048576 and 2516583. kChanges and the
    // damage test find places inside them from the same size / 3 and size / 5, so the fractions
    // have to change together.
    addNoise(s, size / 3, 70000, 88172645u);
    addNoise(s, size - size / 5, 40000, 5u);
    return s;
}

// A raw deflate stream by zlib; flushEvery puts a Z_BLOCK or Z_PARTIAL_FLUSH boundary every
// so many bytes, so that blocks end at every bit position.
Bytes zlibStream(const Bytes& data, int level, int memLevel, size_t flushEvery, int flush,
                 int strategy = Z_DEFAULT_STRATEGY) {
    z_stream z{};
    // Negative window bits give raw deflate, with no zlib header or checksum around the blocks.
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, memLevel, strategy), Z_OK);
    // The output space is handed over once and never refilled, so it has to hold the whole stream.
    // deflateBound does not count the flushes, hence the extra hundredth and 4096 bytes.
    Bytes out(deflateBound(&z, data.size()) + data.size() / 100 + 4096);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    size_t at = 0;
    while (at < data.size()) {
        size_t n = flushEvery ? std::min(flushEvery, data.size() - at) : data.size() - at;
        z.next_in = const_cast<unsigned char*>(data.data() + at);
        z.avail_in = static_cast<uInt>(n);
        // Moved on before the call, so that the last piece is the one that gets Z_FINISH. With
        // 20000 bytes and flushEvery 7777 the pieces are 7777, 7777 and 4446, and only the third
        // brings at to 20000.
        at += n;
        EXPECT_NE(deflate(&z, at < data.size() ? flush : Z_FINISH), Z_STREAM_ERROR);
    }
    // The loop never runs for empty data, yet a stream needs a final block, so it is finished
    // here.
    if (data.empty()) {
        deflate(&z, Z_FINISH);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// What our own pkzip wrote at an earlier save: libdeflate pieces joined.
Bytes piecesStream(const Bytes& data) {
    // Three threads, no progress callback, and 300000 bytes of input to a piece: 3 MiB are ten
    // full pieces and a rest, which puts several joins into the stream.
    archiver::PieceDeflater d(data.data(), data.size(), 3, {}, 300000);
    Bytes out;
    unsigned char buffer[65536];
    ssize_t n;
    while ((n = d.read(buffer, sizeof buffer)) > 0) {
        out.insert(out.end(), buffer, buffer + n);
    }
    EXPECT_EQ(n, 0);
    return out;
}

// Serves a vector as a ByteSource and can break off with an error: failAfter bytes are handed out
// as usual, and the next read gives -1. With SIZE_MAX the vector ends first, and reads then give 0
// for the end.
class MemorySource : public ByteSource {
public:
    MemorySource(const Bytes& bytes, size_t failAfter) : bytes_(bytes), failAfter_(failAfter) {}
    ssize_t read(void* out, size_t len) override {
        if (at_ >= failAfter_) {
            return -1;
        }
        // The check above makes sure that failAfter_ - at_ is not negative here, which would wrap
        // to a huge size. A read that crosses the failing point is cut short, so the error comes
        // with the read after it.
        size_t n = std::min({len, bytes_.size() - at_, failAfter_ - at_});
        std::memcpy(out, bytes_.data() + at_, n);
        at_ += n;
        return static_cast<ssize_t>(n);
    }

private:
    // Refers to the caller's vector, which must outlive the source and stay unchanged while it is
    // read.
    const Bytes& bytes_;
    size_t failAfter_;
    size_t at_ = 0;
};

// Each call of the opener makes a new source that starts at the first byte, so a stream can be
// opened more than once. The vector is captured by reference: passing a temporary would leave the
// opener dangling.
OpenByteSource opener(const Bytes& bytes, size_t failAfter = SIZE_MAX) {
    return [&bytes, failAfter] { return std::make_unique<MemorySource>(bytes, failAfter); };
}

Bytes readAll(BlockReencoder& s) {
    Bytes out;
    unsigned char buffer[70000];
    ssize_t n;
    while ((n = s.read(buffer, sizeof buffer)) > 0) {
        out.insert(out.end(), buffer, buffer + n);
    }
    // The loop stops on an error as well as at the end; only 0 is the end.
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(s.finished());
    return out;
}

// The stream's data by zlib, and nullopt unless it is one whole stream and nothing more.
std::optional<Bytes> zlibInflate(const Bytes& stream, size_t expected) {
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    // One byte more than expected, so that surplus data shows: a single extra byte makes the
    // result longer than the data it is compared with, and more than that keeps inflate from
    // reaching Z_STREAM_END.
    Bytes out(expected + 1);
    z.next_in = const_cast<unsigned char*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_FINISH);
    // Input left over after the final block means that something follows the stream, and that
    // counts as a failure too.
    bool whole = rc == Z_STREAM_END && z.avail_in == 0;
    out.resize(z.total_out);
    inflateEnd(&z);
    return whole ? std::optional<Bytes>(out) : std::nullopt;
}

// libdeflate is the other inflater, stricter about what may follow the last block.
bool libdeflateReads(const Bytes& stream, const Bytes& data) {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    // Exactly the expected size, so a longer stream fails for lack of space. A shorter one may
    // still succeed, which is why outGot is compared below, and inUsed shows bytes left after the
    // last block.
    Bytes out(data.size());
    size_t inUsed = 0, outGot = 0;
    libdeflate_result rc = libdeflate_deflate_decompress_ex(
        d, stream.data(), stream.size(), out.data(), out.size(), &inUsed, &outGot);
    libdeflate_free_decompressor(d);
    return rc == LIBDEFLATE_SUCCESS && inUsed == stream.size() && outGot == data.size() &&
           out == data;
}

struct Earlier {
    const char* what;
    Bytes stream;
};

// Seven ways to the same data, differing in block type and in where blocks end. Z_SYNC_FLUSH
// brings the stream to a byte boundary, while Z_BLOCK and Z_PARTIAL_FLUSH can leave a block ending
// within a byte.
std::vector<Earlier> earlierStreams(const Bytes& data) {
    return {
        {"zlib at its best (libzip, Info-ZIP)", zlibStream(data, 9, 8, 0, Z_NO_FLUSH)},
        {"zlib fast, small blocks ending at any bit", zlibStream(data, 1, 1, 7777, Z_BLOCK)},
        {"zlib with partial and sync flushes", zlibStream(data, 6, 8, 30011, Z_PARTIAL_FLUSH)},
        {"zlib with sync flushes", zlibStream(data, 4, 8, 65536, Z_SYNC_FLUSH)},
        {"zlib fixed codes only", zlibStream(data, 6, 8, 0, Z_NO_FLUSH, Z_FIXED)},
        {"zlib stored only", zlibStream(data, 0, 8, 0, Z_NO_FLUSH)},
        {"libdeflate pieces (our own earlier save)", piecesStream(data)},
    };
}

// The byte always changes, whatever it was: '-' becomes a blank and anything else becomes '-'. A
// second flip need not bring the old byte back, as 'e' goes to '-' and then to a blank.
void flip(Bytes& s, size_t at) { s[at] = s[at] == '-' ? ' ' : '-'; }

struct Change {
    const char* what;
    void (*apply)(Bytes&);
};

// The lambdas capture nothing, so they convert to the plain function pointer in Change. The data
// must be longer than 100300 bytes for the blank run to fit.
const Change kChanges[] = {
    {"nothing", [](Bytes&) {}},
    {"the first byte", [](Bytes& s) { flip(s, 0); }},
    {"one byte in the middle", [](Bytes& s) { flip(s, s.size() / 2 + 17); }},
    {"the last byte", [](Bytes& s) { flip(s, s.size() - 1); }},
    {"a byte in each stretch of noise",
     [](Bytes& s) {
         // For 3 MiB these are bytes 1049576 and 2536583, inside the 70000 and 40000 bytes of
         // noise.
         flip(s, s.size() / 3 + 1000);
         flip(s, s.size() - s.size() / 5 + 20000);
     }},
    {"a status byte every 1024 bytes, all through",
     [](Bytes& s) {
         for (size_t i = 0; i < s.size(); i += 1024) {
             flip(s, i);
         }
     }},
    {"a run of 300 bytes made blank",
     [](Bytes& s) { std::fill(s.begin() + 100000, s.begin() + 100300, ' '); }},
};

// Every kind of earlier stream and every kind of change: the new stream inflates to the
// new data under zlib and libdeflate, and is about as small as the earlier one.
TEST(BlockReencoder, GivesTheNewDataAsSmallAsTheEarlierStreamWas) {
    const Bytes base = sampleData(3 << 20);
    for (const Earlier& earlier : earlierStreams(base)) {
        for (const Change& change : kChanges) {
            SCOPED_TRACE(std::string(earlier.what) + ", " + change.what);
            // The change goes into a copy, so the earlier stream still holds base and the two
            // differ by just this change.
            Bytes data = base;
            change.apply(data);
            auto reencoder =
                BlockReencoder::make(data.data(), data.size(), opener(earlier.stream), SIZE_MAX);
            ASSERT_NE(reencoder, nullptr);
            Bytes out = readAll(*reencoder);
            auto back = zlibInflate(out, data.size());
            ASSERT_TRUE(back.has_value());
            EXPECT_TRUE(*back == data);
            EXPECT_TRUE(libdeflateReads(out, data));
            EXPECT_EQ(reencoder->crc(), crc32(0, data.data(), static_cast<uInt>(data.size())));
            // Nothing may be patched when the data is what the earlier stream holds, and something
            // must be when it is not.
            EXPECT_EQ(reencoder->patched() == 0, data == base);
            // A few bytes for each symbol cut, and codes made afresh are no worse.
            EXPECT_LE(out.size(), earlier.stream.size() + earlier.stream.size() / 100 +
                                      8 * reencoder->patched() + 64);
        }
    }
}

// Save after save, each on the stream the one before wrote.
TEST(BlockReencoder, WorksOnItsOwnStreamsRoundAfterRound) {
    Bytes data = sampleData(2 << 20);
    Bytes stream = zlibStream(data, 9, 8, 0, Z_NO_FLUSH);
    // The size before the first round is the measure for the last one, so growth that adds up from
    // round to round is caught.
    const size_t first = stream.size();
    size_t flips = 0;
    std::uint32_t x = 12345;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // From 1 change in the first round to 441 in the twelfth, 2652 in all, which allows 8 *
        // 2652 = 21216 bytes of growth besides the hundredth.
        int changes = 1 + round * 40;
        for (int c = 0; c < changes; ++c) {
            x = x * 1664525u + 1013904223u;
            flip(data, x % data.size());
            ++flips;
        }
        auto reencoder = BlockReencoder::make(data.data(), data.size(), opener(stream), SIZE_MAX);
        ASSERT_NE(reencoder, nullptr);
        // The opener refers to this same vector. readAll collects into its own, and stream is
        // replaced only once the reading is over.
        stream = readAll(*reencoder);
        auto back = zlibInflate(stream, data.size());
        ASSERT_TRUE(back.has_value());
        // Stops the test here, since the next round would build on a wrong stream.
        ASSERT_TRUE(*back == data);
        EXPECT_TRUE(libdeflateReads(stream, data));
    }
    EXPECT_LE(stream.size(), first + first / 100 + 8 * flips);
}

// A null result from make() is the refusal, so the caller learns of it before any byte of output
// is read.
TEST(BlockReencoder, AnEarlierStreamThatCannotServeGivesNone) {
    const Bytes data = sampleData(1 << 20);
    const Bytes good = zlibStream(data, 9, 8, 0, Z_NO_FLUSH);
    Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    Bytes damaged = good; // in the first block's code tables
    for (size_t i = 10; i < 74; ++i) {
        damaged[i] ^= 0x5A;
    }
    Bytes noise(good.size());
    addNoise(noise, 0, noise.size(), 99u);
    Bytes longer = data;
    Bytes more = mailText(5000, 3);
    longer.insert(longer.end(), more.begin(), more.end());
    Bytes shorter(data.begin(), data.end() - 5000);
    // 1048576 bytes flushed every 16 make 65536 pieces. The stream is valid deflate and is refused
    // all the same.
    const Bytes tiny = zlibStream(data, 6, 8, 16, Z_PARTIAL_FLUSH);
    const struct {
        const char* what;
        const Bytes& stream;
        const Bytes& now;
        size_t failAfter;
        size_t mostEarlier;
    } cases[] = {
        {"cut short", cut, data, SIZE_MAX, SIZE_MAX},
        {"damaged", damaged, data, SIZE_MAX, SIZE_MAX},
        {"no deflate stream at all", noise, data, SIZE_MAX, SIZE_MAX},
        {"data grown", good, longer, SIZE_MAX, SIZE_MAX},
        {"data shrunk", good, shorter, SIZE_MAX, SIZE_MAX},
        {"unreadable half way", good, data, good.size() / 2, SIZE_MAX},
        {"larger than it may be", good, data, SIZE_MAX, good.size() - 1},
        {"cut into blocks of 16 bytes", tiny, data, SIZE_MAX, SIZE_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BlockReencoder::make(c.now.data(), c.now.size(), opener(c.stream, c.failAfter),
                                       c.mostEarlier),
                  nullptr);
    }
    EXPECT_EQ(BlockReencoder::make(data.data(), data.size(), OpenByteSource{}, SIZE_MAX), nullptr);
    // The bound is inclusive: an earlier stream of exactly good.size() bytes is taken, while the
    // table above has it refused at one byte less.
    EXPECT_NE(BlockReencoder::make(data.data(), data.size(), opener(good), good.size()), nullptr);
}

// Damage inside a stored block still inflates, to other data: it is one more change, and
// the new stream holds the data as it is now.
TEST(BlockReencoder, DamageTheEarlierStreamHidesIsMendedLikeAChange) {
    const Bytes data = sampleData(1 << 20);
    Bytes stream = zlibStream(data, 0, 8, 0, Z_NO_FLUSH);
    // Level 0 stores the bytes as they are, so data can be found in the stream by a plain search.
    // 32 bytes from within the noise are distinctive, where words of the text would turn up in
    // many places.
    auto inNoise = std::search(stream.begin(), stream.end(), data.begin() + data.size() / 3 + 100,
                               data.begin() + data.size() / 3 + 132);
    ASSERT_NE(inNoise, stream.end()); // stored as it is
    // Only stored data changes, not a block header or length, and raw deflate has no checksum to
    // notice it.
    for (auto it = inNoise; it != inNoise + 32; ++it) {
        *it ^= 0x5A;
    }
    ASSERT_FALSE(zlibInflate(stream, data.size()) == data);
    auto reencoder = BlockReencoder::make(data.data(), data.size(), opener(stream), SIZE_MAX);
    ASSERT_NE(reencoder, nullptr);
    Bytes out = readAll(*reencoder);
    EXPECT_TRUE(zlibInflate(out, data.size()) == data);
    // The data was not touched in this test; the patches come from the damaged stream alone.
    EXPECT_GT(reencoder->patched(), 0u);
}

// A reader that opens the stream again gets the same bytes.
TEST(BlockReencoder, ReadsTheSameStreamAgainAfterARestart) {
    Bytes data = sampleData(1 << 20);
    const Bytes earlier = zlibStream(data, 9, 8, 0, Z_NO_FLUSH);
    // One change, so that the repeated output has a patch in it and is not just the earlier stream
    // over again.
    flip(data, 4000);
    auto reencoder = BlockReencoder::make(data.data(), data.size(), opener(earlier), SIZE_MAX);
    ASSERT_NE(reencoder, nullptr);
    Bytes first = readAll(*reencoder);
    reencoder->restart();
    EXPECT_TRUE(readAll(*reencoder) == first);
}

// On one processor the check runs after the writing instead of beside it; both ways the
// same stream comes out, and an earlier stream that cannot serve gives none.
TEST(BlockReencoder, OnOneProcessorTheSameStreamComesOut) {
    Bytes data = sampleData(2 << 20);
    const Bytes earlier = zlibStream(data, 9, 8, 0, Z_NO_FLUSH);
    for (size_t i = 0; i < data.size(); i += 3000) {
        flip(data, i);
    }
    // Made before the thread is tied to one processor, as the result to compare with.
    auto beside = BlockReencoder::make(data.data(), data.size(), opener(earlier), SIZE_MAX);
    ASSERT_NE(beside, nullptr);

    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    // The processor the thread is running on now is surely one it may use, which a fixed number
    // such as 0 need not be.
    CPU_SET(sched_getcpu(), &one);
    // Applies to the calling thread, and threads it starts from then on inherit it. The next line
    // makes sure that usableCores() sees the change.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    ASSERT_EQ(archiver::usableCores(), 1u);
    auto after = BlockReencoder::make(data.data(), data.size(), opener(earlier), SIZE_MAX);
    Bytes noise(earlier.size());
    addNoise(noise, 0, noise.size(), 7u);
    auto refused = BlockReencoder::make(data.data(), data.size(), opener(noise), SIZE_MAX);
    // Put back before the results are checked, because a failing ASSERT returns at once and would
    // leave later tests on one processor.
    sched_setaffinity(0, sizeof all, &all);

    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(readAll(*after) == readAll(*beside));
    EXPECT_EQ(refused, nullptr);
}

} // namespace
