/*
 * Builds a raw deflate stream for new data by going through an earlier deflate stream and keeping
 * its matches wherever they still give the new bytes. BlockReencoder::make reads the earlier
 * stream whole and runs a Transcoder over it, which decodes the blocks, compares them with the new
 * data at the current position, and has writeBlock make fresh Huffman codes for the corrected
 * symbols of compressed blocks. The new stream is inflated with zlib and compared with the data,
 * by a second thread while it grows or by the same thread afterwards. A refusal at any stage gives
 * a null pointer; otherwise read hands the finished stream out from memory.
 */
#include "tools/deflate/block_reencoder.h"

#include "tools/deflate/deflate_pieces.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

namespace archiver {

namespace {

// RFC 1951's tables.
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The last code starts at 24577 and has 13 extra bits, so it reaches 24577 + 8191 = 32768, the
// farthest back a match can copy from.
constexpr std::uint16_t kDistBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// A dynamic block's header gives the code-length code's own lengths in this order, so that zeros
// at the end can be left off.
constexpr std::uint8_t kLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                           11, 4,  12, 3, 13, 2, 14, 1, 15};
// The fixed code also assigns lengths to symbols 286 and 287, so its tables have 288 entries,
// though no block may use those two.
constexpr int kLitCodes = 286;
constexpr int kDistCodes = 30;
constexpr int kEndOfBlock = 256;

// Turns a match length or distance into its code with one lookup. Distance 6, for example, falls
// in code 4, which starts at 5 and has one extra bit. The arrays are one entry longer than the
// largest value, so lengths and distances index them directly.
struct Tables {
    std::array<std::uint8_t, 259> lengthCode{}; // by match length
    std::array<std::uint8_t, 32769> distCode{}; // by distance
    Tables() {
        for (int c = 0; c < 29; ++c) {
            int last = c == 28 ? 258 : kLengthBase[c] + (1 << kLengthExtra[c]) - 1;
            for (int l = kLengthBase[c]; l <= last && l <= 258; ++l) {
                lengthCode[static_cast<std::size_t>(l)] = static_cast<std::uint8_t>(c);
            }
        }
        // Code 27 spans 227 to 258 by its extra bits, but 258 has code 28 to itself, which needs
        // no extra bits and must win here.
        lengthCode[258] = 28;
        for (int c = 0; c < 30; ++c) {
            int last = kDistBase[c] + (1 << kDistExtra[c]) - 1;
            for (int d = kDistBase[c]; d <= last && d <= 32768; ++d) {
                distCode[static_cast<std::size_t>(d)] = static_cast<std::uint8_t>(c);
            }
        }
    }
};
// Built on the first call and shared from then on; the language makes that first construction
// happen once even when threads race for it.
const Tables& tables() {
    static const Tables t;
    return t;
}

// Reads a deflate stream's bits, low bit first; past the end it reads zeros and notes it.
class BitReader {
public:
    BitReader(const unsigned char* p, std::size_t n) : p_(p), n_(n) {}
    // Leaves at least 57 bits in the buffer. pos_ moves on even past the end, where zeros are fed
    // in, so used() can tell that more was read than there was.
    void refill() {
        while (count_ <= 56) {
            std::uint64_t b = pos_ < n_ ? p_[pos_] : 0;
            ++pos_;
            buf_ |= b << count_;
            count_ += 8;
        }
    }
    std::uint32_t peek(unsigned k) { // k <= 32, after refill
        return static_cast<std::uint32_t>(buf_ & ((std::uint64_t{1} << k) - 1));
    }
    void drop(unsigned k) {
        buf_ >>= k;
        count_ -= k;
    }
    // Serves small fields of up to 16 bits here; a count of 0 gives 0, which codes without extra
    // bits rely on.
    std::uint32_t take(unsigned k) {
        if (count_ < k) {
            refill();
        }
        std::uint32_t v = peek(k);
        drop(k);
        return v;
    }
    // Bytes are loaded whole, so the bits left over from the current byte are count_ % 8: with 61
    // bits in the buffer, 3 of a byte were read and 5 are dropped.
    void toByte() { drop(count_ % 8); }
    // Bits read so far, and whether they all lay within the stream.
    std::uint64_t used() const { return pos_ * 8 - count_; }
    bool within() const { return used() <= std::uint64_t{n_} * 8; }

private:
    const unsigned char* p_;
    std::size_t n_;
    std::size_t pos_ = 0;
    std::uint64_t buf_ = 0;
    unsigned count_ = 0;
};

// Canonical codes for the lengths, bit-reversed: as they stand in the stream, low bit first.
void codesFor(const std::uint8_t* lengths, int n, std::uint16_t* codes) {
    std::array<std::uint32_t, 16> count{};
    for (int s = 0; s < n; ++s) {
        ++count[lengths[s]];
    }
    // Symbols of length 0 have no code and must not push the first code of length 1 upwards.
    count[0] = 0;
    std::array<std::uint32_t, 16> next{};
    // The first code of each length follows from the counts of the shorter ones. Lengths 2, 1, 3,
    // 3 give the codes 10, 0, 110 and 111, stored reversed as 01, 0, 011 and 111.
    std::uint32_t code = 0;
    for (int len = 1; len <= 15; ++len) {
        code = (code + count[static_cast<std::size_t>(len - 1)]) << 1;
        next[static_cast<std::size_t>(len)] = code;
    }
    for (int s = 0; s < n; ++s) {
        unsigned len = lengths[s];
        std::uint32_t c = len ? next[len]++ : 0;
        std::uint32_t rev = 0;
        for (unsigned i = 0; i < len; ++i) {
            rev |= ((c >> i) & 1u) << (len - 1 - i);
        }
        codes[s] = static_cast<std::uint16_t>(rev);
    }
}

// A Huffman code for decoding: a table on the first 10 bits, and the canonical walk
// for longer codes (and for bits no code starts with, which fail there).
class Decoder {
public:
    // Must succeed before decode is used. Lengths that leave some bit patterns without a code are
    // accepted, and decode answers -1 when it meets such a pattern.
    bool build(const std::uint8_t* lengths, int n) {
        count_.fill(0);
        for (int s = 0; s < n; ++s) {
            ++count_[lengths[s]];
        }
        count_[0] = 0;
        // Counts the codes still free at each length. Three codes of length 1 leave 2 - 3 = -1, so
        // such a set is refused.
        int left = 1;
        for (int len = 1; len <= 15; ++len) {
            left <<= 1;
            left -= count_[static_cast<std::size_t>(len)];
            if (left < 0) {
                return false; // over-subscribed
            }
        }
        // Where each length's symbols start in symbol_, which ends up sorted by length and then by
        // symbol, the order in which canonical codes are given out.
        std::array<std::uint16_t, 16> offs{};
        for (int len = 1; len < 15; ++len) {
            offs[static_cast<std::size_t>(len + 1)] = static_cast<std::uint16_t>(
                offs[static_cast<std::size_t>(len)] + count_[static_cast<std::size_t>(len)]);
        }
        for (int s = 0; s < n; ++s) {
            if (lengths[s] != 0) {
                symbol_[offs[lengths[s]]++] = static_cast<std::uint16_t>(s);
            }
        }
        fast_.fill(0);
        std::array<std::uint16_t, 320> codes{};
        codesFor(lengths, n, codes.data());
        for (int s = 0; s < n; ++s) {
            unsigned len = lengths[s];
            if (len == 0 || len > kFastBits) {
                continue;
            }
            // The bits after a short code can be anything, so it fills every slot that begins with
            // it: a 3-bit code takes 128 of the 1024, 8 apart.
            for (std::uint32_t i = codes[static_cast<std::size_t>(s)]; i < (1u << kFastBits);
                 i += 1u << len) {
                // The symbol takes the low 9 bits, enough for 287, and the length the bits above.
                // An entry of 0 therefore means that no short code starts with these bits.
                fast_[i] = static_cast<std::uint16_t>((len << 9) | static_cast<unsigned>(s));
            }
        }
        return true;
    }
    // The next symbol, or -1 for bits that are no code.
    int decode(BitReader& in) const {
        // One refill covers the longest code, 15 bits, so neither path below has to check how many
        // bits are left.
        in.refill();
        std::uint16_t e = fast_[in.peek(kFastBits)];
        if (e >> 9) {
            in.drop(e >> 9);
            return e & 0x1FF;
        }
        std::uint32_t v = in.peek(15);
        // At each length, first is the lowest code and index the place of its symbol in symbol_.
        // Codes come highest bit first, so they are built up one stream bit at a time until one
        // falls within the length's range.
        int code = 0, first = 0, index = 0;
        for (unsigned len = 1; len <= 15; ++len) {
            code |= static_cast<int>((v >> (len - 1)) & 1u);
            int c = count_[len];
            if (code - c < first) {
                in.drop(len);
                return symbol_[static_cast<std::size_t>(index + (code - first))];
            }
            index += c;
            first += c;
            first <<= 1;
            code <<= 1;
        }
        return -1;
    }

private:
    static constexpr unsigned kFastBits = 10;
    std::array<std::uint16_t, 16> count_{};
    std::array<std::uint16_t, 288> symbol_{};
    std::array<std::uint16_t, 1u << kFastBits> fast_{};
};

// Writes bits low bit first, 32 at a time into a buffer grown ahead of them.
class BitWriter {
public:
    explicit BitWriter(std::vector<unsigned char>& out) : out_(out) { out_.clear(); }
    // Taken while the buffer grows, for a reader of the bytes written so far.
    void guardGrowth(std::mutex* lock) { lock_ = lock; }
    // The whole bytes written so far.
    std::size_t written() const { return len_; }
    // Fewer than 32 bits wait between calls, so 16 more always fit in the accumulator. v must have
    // no bits above k, as they would run into the next value.
    void put(std::uint32_t v, unsigned k) { // k <= 16
        acc_ |= std::uint64_t{v} << count_;
        count_ += k;
        if (count_ >= 32) {
            room(4);
            for (int i = 0; i < 4; ++i) {
                out_[len_++] = static_cast<unsigned char>(acc_ >> (8 * i));
            }
            acc_ >>= 32;
            count_ -= 32;
        }
    }
    void toByte() {
        room(8);
        // A last partial byte is padded with zero bits: 11 waiting bits become two bytes, the
        // second with 3 bits of its own.
        for (; count_ > 0; count_ = count_ >= 8 ? count_ - 8 : 0) {
            out_[len_++] = static_cast<unsigned char>(acc_);
            acc_ >>= 8;
        }
        acc_ = 0;
    }
    // Bytes after the bits so far, which end on a byte boundary (toByte).
    void bytes(const unsigned char* p, std::size_t n) {
        room(n);
        std::memcpy(out_.data() + len_, p, n);
        len_ += n;
    }
    // Ends the writing: the buffer holds the bytes written and no more.
    void finish() {
        toByte();
        // Cutting the buffer to size changes the vector that another thread may be copying from,
        // so it takes the same lock as growing does.
        std::unique_lock<std::mutex> hold = held();
        out_.resize(len_);
    }

private:
    std::unique_lock<std::mutex> held() {
        return lock_ ? std::unique_lock<std::mutex>(*lock_) : std::unique_lock<std::mutex>();
    }
    // Makes out_ larger than what is written, so len_ and not out_.size() tells where the stream
    // ends. The lock covers the resize, which may move the bytes; storing bytes needs none, since
    // they lie beyond the length last told to the reader.
    void room(std::size_t n) {
        if (len_ + n > out_.size()) {
            std::unique_lock<std::mutex> hold = held();
            out_.resize(std::max(out_.size() * 2, len_ + n + (std::size_t{1} << 16)));
        }
    }
    std::vector<unsigned char>& out_;
    std::mutex* lock_ = nullptr;
    std::size_t len_ = 0;
    std::uint64_t acc_ = 0;
    unsigned count_ = 0;
};

// A literal (dist 0, value the byte) or a match (value the length).
struct Symbol {
    // A length of 258 does not fit in a byte, and the largest distance, 32768, still fits in 16
    // unsigned bits.
    std::uint16_t value;
    std::uint16_t dist;
};

// Huffman code lengths for the frequencies, none longer than limit: the frequencies are
// halved until the tree is shallow enough.
void codeLengths(const std::uint32_t* freq, int n, unsigned limit, std::uint8_t* lengths) {
    std::vector<std::uint64_t> f(freq, freq + n);
    std::fill(lengths, lengths + n, 0);
    for (;;) {
        std::vector<std::pair<std::uint64_t, int>> leaves;
        for (int s = 0; s < n; ++s) {
            if (f[static_cast<std::size_t>(s)] > 0) {
                leaves.emplace_back(f[static_cast<std::size_t>(s)], s);
            }
        }
        if (leaves.empty()) {
            return;
        }
        // A lone symbol would be the root of its own tree at depth 0, which means no code, so it
        // is given one bit.
        if (leaves.size() == 1) {
            lengths[leaves[0].second] = 1;
            return;
        }
        // With the leaves in rising order, and joined nodes also made in rising order, the two
        // lightest nodes are always at the front of one of the two rows. Frequencies 1, 1, 2, 4
        // come out as lengths 3, 3, 2, 1.
        std::sort(leaves.begin(), leaves.end());
        std::size_t m = leaves.size();
        std::vector<std::uint64_t> weight(2 * m - 1);
        std::vector<std::size_t> parent(2 * m - 1);
        for (std::size_t i = 0; i < m; ++i) {
            weight[i] = leaves[i].first;
        }
        std::size_t leaf = 0, inner = m;
        auto smallest = [&](std::size_t made) {
            // Joined nodes from made onwards do not exist yet. On a tie the leaf goes first, which
            // keeps the tree shallower.
            if (leaf < m && (inner >= made || weight[leaf] <= weight[inner])) {
                return leaf++;
            }
            return inner++;
        };
        for (std::size_t k = m; k < 2 * m - 1; ++k) {
            std::size_t a = smallest(k);
            std::size_t b = smallest(k);
            weight[k] = weight[a] + weight[b];
            parent[a] = parent[b] = k;
        }
        std::vector<unsigned> depth(2 * m - 1, 0);
        unsigned deepest = 0;
        // A parent always has a higher index than its children, so walking down from the root at
        // 2m - 2 finds each parent's depth already set.
        for (std::size_t k = 2 * m - 1; k-- > 0;) {
            depth[k] = k == 2 * m - 2 ? 0 : depth[parent[k]] + 1;
            if (k < m) {
                deepest = std::max(deepest, depth[k]);
            }
        }
        if (deepest <= limit) {
            for (std::size_t i = 0; i < m; ++i) {
                lengths[leaves[i].second] = static_cast<std::uint8_t>(depth[i]);
            }
            return;
        }
        // Rounding up keeps used symbols above zero, so none loses its code. Repeated halving
        // brings the weights towards 1, where 286 symbols need at most 9 bits, so the loop ends
        // for the limits used here.
        for (auto& v : f) {
            if (v > 0) {
                v = (v + 1) / 2;
            }
        }
    }
}

// Code lengths as the code-length alphabet writes them: (symbol, extra bits' value).
void runLengths(const std::uint8_t* lengths, int n,
                std::vector<std::pair<std::uint8_t, std::uint8_t>>& out) {
    int i = 0;
    while (i < n) {
        std::uint8_t l = lengths[i];
        int j = i;
        while (j < n && lengths[j] == l) {
            ++j;
        }
        int run = j - i;
        if (l == 0) {
            while (run >= 11) {
                // Symbol 18 covers 11 to 138 zeros. For 140 zeros it takes 138 of them with extra
                // value 127, and the remaining 2 are written as plain zeros below.
                int r = std::min(run, 138);
                out.emplace_back(18, static_cast<std::uint8_t>(r - 11));
                run -= r;
            }
            if (run >= 3) {
                out.emplace_back(17, static_cast<std::uint8_t>(run - 3));
                run = 0;
            }
        } else {
            // Symbol 16 repeats the length before it, so the first of a run is written out. Eight
            // 5s become a 5, a 16 for six more, and a last 5.
            out.emplace_back(l, 0);
            --run;
            while (run >= 3) {
                int r = std::min(run, 6);
                out.emplace_back(16, static_cast<std::uint8_t>(r - 3));
                run -= r;
            }
        }
        for (; run > 0; --run) {
            out.emplace_back(l, 0);
        }
        i = j;
    }
}

// Writes one block of symbols, with Huffman codes made for them or the fixed ones,
// whichever is shorter.
void writeBlock(const std::vector<Symbol>& symbols, bool last, BitWriter& out) {
    const Tables& t = tables();
    std::array<std::uint32_t, kLitCodes> litFreq{};
    std::array<std::uint32_t, kDistCodes> distFreq{};
    for (const Symbol& s : symbols) {
        if (s.dist == 0) {
            ++litFreq[s.value];
        } else {
            ++litFreq[257u + t.lengthCode[s.value]];
            ++distFreq[t.distCode[s.dist]];
        }
    }
    // The end mark is not in the symbol list but is written once per block, so it needs a code
    // too.
    litFreq[kEndOfBlock] = 1;
    // Two codes at least in each tree, as zlib writes them: some inflaters want them.
    auto atLeastTwo = [](std::uint32_t* freq, int n) {
        int used = 0;
        for (int s = 0; s < n; ++s) {
            used += freq[s] > 0;
        }
        for (int s = 0; used < 2 && s < n; ++s) {
            if (freq[s] == 0) {
                freq[s] = 1;
                ++used;
            }
        }
    };
    atLeastTwo(litFreq.data(), kLitCodes);
    atLeastTwo(distFreq.data(), kDistCodes);

    std::array<std::uint8_t, kLitCodes> litLen{};
    std::array<std::uint8_t, kDistCodes> distLen{};
    codeLengths(litFreq.data(), kLitCodes, 15, litLen.data());
    codeLengths(distFreq.data(), kDistCodes, 15, distLen.data());
    int hlit = kLitCodes;
    // Unused codes at the end need not be described, but the header cannot state fewer than 257
    // literal and length codes. The end mark's code is thus always covered.
    while (hlit > 257 && litLen[static_cast<std::size_t>(hlit - 1)] == 0) {
        --hlit;
    }
    int hdist = kDistCodes;
    while (hdist > 1 && distLen[static_cast<std::size_t>(hdist - 1)] == 0) {
        --hdist;
    }
    std::vector<std::pair<std::uint8_t, std::uint8_t>> runs;
    // The two sets are run-length coded apart, so no repeat here crosses from one to the other.
    runLengths(litLen.data(), hlit, runs);
    runLengths(distLen.data(), hdist, runs);
    std::array<std::uint32_t, 19> clFreq{};
    for (auto& r : runs) {
        ++clFreq[r.first];
    }
    std::array<std::uint8_t, 19> clLen{};
    codeLengths(clFreq.data(), 19, 7, clLen.data());
    int hclen = 19;
    while (hclen > 4 && clLen[kLengthOrder[hclen - 1]] == 0) {
        --hclen;
    }

    // The two ways' lengths in bits.
    std::uint64_t dynamicBits = 3 + 5 + 5 + 4 + 3 * static_cast<std::uint64_t>(hclen);
    // Symbols 16, 17 and 18 are followed by 2, 3 and 7 extra bits holding the repeat count.
    for (auto& r : runs) {
        dynamicBits += clLen[r.first] + (r.first == 16   ? 2
                                         : r.first == 17 ? 3
                                         : r.first == 18 ? 7
                                                         : 0);
    }
    std::uint64_t fixedBits = 3;
    auto fixedLit = [](int s) -> unsigned { return s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8; };
    for (int s = 0; s < kLitCodes; ++s) {
        std::uint64_t extra = s > 256 ? kLengthExtra[s - 257] : 0;
        dynamicBits +=
            litFreq[static_cast<std::size_t>(s)] * (litLen[static_cast<std::size_t>(s)] + extra);
        fixedBits += litFreq[static_cast<std::size_t>(s)] * (fixedLit(s) + extra);
    }
    for (int s = 0; s < kDistCodes; ++s) {
        dynamicBits += distFreq[static_cast<std::size_t>(s)] *
                       (distLen[static_cast<std::size_t>(s)] + kDistExtra[s]);
        fixedBits += distFreq[static_cast<std::size_t>(s)] * (5u + kDistExtra[s]);
    }

    std::array<std::uint16_t, 288> litCode{};
    std::array<std::uint16_t, 32> distCode{};
    if (fixedBits <= dynamicBits) {
        std::array<std::uint8_t, 288> fl{};
        for (int s = 0; s < 288; ++s) {
            fl[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(fixedLit(s));
        }
        std::array<std::uint8_t, 32> fd{};
        fd.fill(5);
        // All 288 lengths go in, although 286 can be used: the two extra 8-bit codes count towards
        // where the 9-bit codes start. Without them those would start at 396 instead of 400 and
        // inflate to wrong bytes.
        codesFor(fl.data(), 288, litCode.data());
        codesFor(fd.data(), 32, distCode.data());
        // With the fixed lengths put in place of the made ones, the symbol loop below serves both
        // kinds of block.
        std::copy(fl.begin(), fl.begin() + kLitCodes, litLen.begin());
        std::copy(fd.begin(), fd.begin() + kDistCodes, distLen.begin());
        out.put(last ? 1 : 0, 1);
        out.put(1, 2);
    } else {
        codesFor(litLen.data(), kLitCodes, litCode.data());
        codesFor(distLen.data(), kDistCodes, distCode.data());
        std::array<std::uint16_t, 19> clCode{};
        codesFor(clLen.data(), 19, clCode.data());
        out.put(last ? 1 : 0, 1);
        out.put(2, 2);
        out.put(static_cast<std::uint32_t>(hlit - 257), 5);
        out.put(static_cast<std::uint32_t>(hdist - 1), 5);
        out.put(static_cast<std::uint32_t>(hclen - 4), 4);
        for (int i = 0; i < hclen; ++i) {
            out.put(clLen[kLengthOrder[i]], 3);
        }
        for (auto& r : runs) {
            out.put(clCode[r.first], clLen[r.first]);
            if (r.first == 16) {
                out.put(r.second, 2);
            } else if (r.first == 17) {
                out.put(r.second, 3);
            } else if (r.first == 18) {
                out.put(r.second, 7);
            }
        }
    }
    // A match is written as length code, length extra bits, distance code, distance extra bits.
    // Length 20 at distance 6 gives symbol 269 with 1 in two extra bits, then distance code 4 with
    // 1 in one extra bit.
    for (const Symbol& s : symbols) {
        if (s.dist == 0) {
            out.put(litCode[s.value], litLen[s.value]);
            continue;
        }
        unsigned lc = t.lengthCode[s.value];
        out.put(litCode[257 + lc], litLen[257 + lc]);
        out.put(static_cast<std::uint32_t>(s.value - kLengthBase[lc]), kLengthExtra[lc]);
        unsigned dc = t.distCode[s.dist];
        out.put(distCode[dc], distLen[dc]);
        out.put(static_cast<std::uint32_t>(s.dist - kDistBase[dc]), kDistExtra[dc]);
    }
    out.put(litCode[kEndOfBlock], litLen[kEndOfBlock]);
}

// Decodes the earlier stream block by block and writes each again for the new data.
class Transcoder {
public:
    Transcoder(const unsigned char* data, std::size_t size,
               const std::vector<unsigned char>& earlier, std::vector<unsigned char>& out,
               const std::function<void(std::size_t)>& onProgress)
        : data_(data), size_(size), in_(earlier.data(), earlier.size()), out_(out),
          onProgress_(onProgress) {}
    // For a check that reads the stream while it is written: the lock the buffer grows
    // under, and what is told the bytes written after each block and at the end.
    void share(std::mutex* lock, std::function<void(std::size_t written, bool ended)> onBlock) {
        out_.guardGrowth(lock);
        onBlock_ = std::move(onBlock);
        // A check running alongside needs no second half of the progress, so the positions are
        // reported in full. Must be set up before run.
        progressShare_ = 1;
    }

    bool run() {
        // A stream cut into ever smaller blocks would cost more to go through than to
        // deflate the data afresh.
        const std::uint64_t mostBlocks = size_ / 256 + 4096;
        std::uint64_t blocks = 0;
        bool last = false;
        while (!last) {
            // For 1 MiB of data the bound is 4096 + 4096 = 8192 blocks.
            if (++blocks > mostBlocks) {
                return false;
            }
            last = in_.take(1) != 0;
            unsigned type = in_.take(2);
            bool ok = type == 0   ? stored(last)
                      : type == 1 ? fixed(last)
                      : type == 2 ? dynamic(last)
                                  : false;
            // The reader supplies zeros past the end instead of failing, so a stream cut short is
            // noticed here, once the block is done. What was already written is then of no use,
            // and the caller drops it.
            if (!ok || !in_.within()) {
                return false;
            }
            if (onBlock_) {
                onBlock_(out_.written(), false);
            }
            if (onProgress_) {
                onProgress_(static_cast<std::size_t>(pos_ / progressShare_));
            }
        }
        out_.finish();
        if (onBlock_) {
            onBlock_(out_.written(), true);
        }
        // Blocks that would go past the new data are refused earlier, and a shortfall is caught
        // here: the earlier stream must unfold to exactly as many bytes as the new data has.
        return pos_ == size_;
    }
    std::size_t patched() const { return patched_; }

private:
    bool stored(bool last) {
        in_.toByte();
        std::uint32_t len = in_.take(16);
        std::uint32_t nlen = in_.take(16);
        // The second length must be the first with all bits flipped.
        if ((len ^ 0xFFFF) != nlen || pos_ + len > size_) {
            return false;
        }
        bool same = true; // the earlier bytes; the new ones take their place
        for (std::uint32_t i = 0; i < len; ++i) {
            std::uint32_t b = in_.take(8);
            same = same && b == data_[pos_ + i];
        }
        patched_ += !same;
        if (len == 0 && !last) {
            return true; // a flush's marker: nothing to keep
        }
        // The header's three bits are padded to a byte before the lengths. The byte count is
        // unchanged, so the two lengths read above can be written back as they are.
        out_.put(last ? 1 : 0, 1);
        out_.put(0, 2);
        out_.toByte();
        const unsigned char lengths[4] = {
            static_cast<unsigned char>(len), static_cast<unsigned char>(len >> 8),
            static_cast<unsigned char>(nlen), static_cast<unsigned char>(nlen >> 8)};
        out_.bytes(lengths, 4);
        out_.bytes(data_ + pos_, len);
        pos_ += len;
        return true;
    }

    bool fixed(bool last) {
        if (!fixedBuilt_) {
            std::array<std::uint8_t, 320> lengths{};
            for (int s = 0; s < 288; ++s) {
                lengths[static_cast<std::size_t>(s)] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
            }
            for (int s = 288; s < 320; ++s) {
                lengths[static_cast<std::size_t>(s)] = 5;
            }
            // Thirty of the 32 five-bit distance codes are built; build accepts the gap, and the
            // two missing ones decode to -1.
            fixedBuilt_ =
                fixedLit_.build(lengths.data(), 288) && fixedDist_.build(lengths.data() + 288, 30);
        }
        return fixedBuilt_ && symbols(last, fixedLit_, fixedDist_);
    }

    bool dynamic(bool last) {
        unsigned nlen = in_.take(5) + 257;
        unsigned ndist = in_.take(5) + 1;
        unsigned ncode = in_.take(4) + 4;
        if (nlen > 286 || ndist > 30) {
            return false;
        }
        std::array<std::uint8_t, 19> cl{};
        for (unsigned i = 0; i < ncode; ++i) {
            cl[kLengthOrder[i]] = static_cast<std::uint8_t>(in_.take(3));
        }
        Decoder clDecoder;
        if (!clDecoder.build(cl.data(), 19)) {
            return false;
        }
        // Literal and distance lengths are read as one sequence, because a repeat may run from the
        // first set into the second. The limits above keep it to 286 + 30 = 316 entries.
        std::array<std::uint8_t, 320> lengths{};
        unsigned i = 0;
        while (i < nlen + ndist) {
            int sym = clDecoder.decode(in_);
            if (sym < 0) {
                return false;
            }
            if (sym < 16) {
                lengths[i++] = static_cast<std::uint8_t>(sym);
                continue;
            }
            std::uint8_t value = 0;
            unsigned repeat;
            if (sym == 16) {
                // Symbol 16 copies the length before it, and at the start there is none.
                if (i == 0) {
                    return false;
                }
                value = lengths[i - 1];
                repeat = 3 + in_.take(2);
            } else if (sym == 17) {
                repeat = 3 + in_.take(3);
            } else {
                repeat = 11 + in_.take(7);
            }
            if (i + repeat > nlen + ndist) {
                return false;
            }
            while (repeat-- > 0) {
                lengths[i++] = value;
            }
        }
        // Without a code for the end mark the block could never finish.
        if (lengths[kEndOfBlock] == 0) {
            return false;
        }
        return lit_.build(lengths.data(), static_cast<int>(nlen)) &&
               dist_.build(lengths.data() + nlen, static_cast<int>(ndist)) &&
               symbols(last, lit_, dist_);
    }

    // The block's symbols, each checked against the new data, and the block written again.
    bool symbols(bool last, const Decoder& lit, const Decoder& distances) {
        block_.clear();
        for (;;) {
            int sym = lit.decode(in_);
            if (sym < 0) {
                return false;
            }
            if (sym < 256) {
                if (pos_ >= size_) {
                    return false;
                }
                // The new byte replaces the earlier literal whether or not it differs, so the
                // position and the symbol count stay the same.
                unsigned char now = data_[pos_];
                patched_ += now != sym;
                block_.push_back({now, 0});
                ++pos_;
                continue;
            }
            if (sym == kEndOfBlock) {
                break;
            }
            sym -= 257;
            // The fixed code can yield symbols 286 and 287, which have no entry in the length
            // tables.
            if (sym >= 29) {
                return false;
            }
            unsigned len = kLengthBase[sym] + in_.take(kLengthExtra[sym]);
            int dsym = distances.decode(in_);
            if (dsym < 0 || dsym >= 30) {
                return false;
            }
            unsigned dist = kDistBase[dsym] + in_.take(kDistExtra[dsym]);
            // Guards both ends before the compare below: the copy may not start before the data,
            // and the match may not run past it.
            if (dist > pos_ || pos_ + len > size_) {
                return false;
            }
            const unsigned char* at = data_ + pos_;
            // The source is looked up in the new data, since that is what an inflater will have
            // produced by then. This also holds when the match overlaps itself: at distance 1 it
            // checks that every byte equals the one before it.
            if (std::memcmp(at, at - dist, len) == 0) {
                block_.push_back(
                    {static_cast<std::uint16_t>(len), static_cast<std::uint16_t>(dist)});
            } else {
                cut(at, len, dist);
            }
            pos_ += len;
        }
        if (block_.empty() && !last) {
            return true; // an empty block: nothing to keep
        }
        // An empty block that is the last one still gets written, because the stream needs a block
        // carrying the end flag.
        writeBlock(block_, last, out_);
        return true;
    }

    // A match whose copy no longer gives the new bytes: the stretches it still copies
    // right stay matches at its distance, the rest become literals.
    void cut(const unsigned char* at, unsigned len, unsigned dist) {
        // Counts the match once, however many of its bytes differ.
        ++patched_;
        const unsigned char* from = at - dist;
        unsigned i = 0;
        while (i < len) {
            unsigned j = i;
            while (j < len && at[j] == from[j]) {
                ++j;
            }
            // Deflate has no match shorter than 3. A match of 10 at distance 20 whose fifth byte
            // changed becomes a match of 4, a literal and a match of 5, both at distance 20.
            if (j - i >= 3) {
                block_.push_back(
                    {static_cast<std::uint16_t>(j - i), static_cast<std::uint16_t>(dist)});
            } else {
                for (unsigned k = i; k < j; ++k) {
                    block_.push_back({at[k], 0});
                }
            }
            if (j < len) {
                block_.push_back({at[j], 0});
                ++j;
            }
            i = j;
        }
    }

    const unsigned char* data_;
    std::size_t size_;
    BitReader in_;
    BitWriter out_;
    // Held by reference, so the caller's function must outlive the transcoder.
    const std::function<void(std::size_t)>& onProgress_;
    std::function<void(std::size_t, bool)> onBlock_;
    unsigned progressShare_ = 2; // the check takes the other half
    Decoder lit_, dist_;
    Decoder fixedLit_, fixedDist_;
    bool fixedBuilt_ = false;
    std::vector<Symbol> block_;
    std::uint64_t pos_ = 0;
    // Changed literals, cut matches and stored blocks with any difference, each counted as one.
    std::size_t patched_ = 0;
};

// Appends everything the source gives, up to and including most bytes; a longer source or a failed
// read gives false. The limit is checked between reads, so out can pass it by up to one chunk of 1
// MiB before the refusal.
bool readWhole(ByteSource& source, std::size_t most, std::vector<unsigned char>& out) {
    std::size_t chunk = std::size_t{1} << 20;
    for (;;) {
        std::size_t at = out.size();
        if (at > most) {
            return false;
        }
        out.resize(at + chunk);
        ssize_t n = source.read(out.data() + at, chunk);
        if (n < 0) {
            return false;
        }
        out.resize(at + static_cast<std::size_t>(n));
        if (n == 0) {
            return out.size() <= most;
        }
    }
}

// Inflates a stream as its bytes come and compares what comes out with the data: whole,
// to the data's end, and nothing after the stream's end.
class Checker {
public:
    Checker(const unsigned char* data, std::size_t size)
        : data_(data), size_(size), window_(std::size_t{1} << 18) {
        // The negative window size tells zlib to expect bare deflate data, without a header or
        // checksum.
        ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK;
        // Kept apart from ok_, which turns false on a mismatch while zlib's state still has to be
        // released.
        started_ = ok_;
    }
    ~Checker() {
        if (started_) {
            inflateEnd(&z_);
        }
    }
    Checker(const Checker&) = delete;
    Checker& operator=(const Checker&) = delete;

    bool feed(const unsigned char* p, std::size_t n) {
        while (ok_ && n > 0) {
            if (ended_) {
                return ok_ = false; // bytes after the last block
            }
            // zlib counts input in an unsigned int, so larger pieces are handed over in parts.
            uInt take = static_cast<uInt>(std::min<std::size_t>(n, std::size_t{1} << 30));
            z_.next_in = const_cast<unsigned char*>(p);
            z_.avail_in = take;
            while (ok_ && z_.avail_in > 0 && !ended_) {
                z_.next_out = window_.data();
                z_.avail_out = static_cast<uInt>(window_.size());
                int rc = inflate(&z_, Z_NO_FLUSH);
                std::size_t got = static_cast<std::size_t>(z_.next_out - window_.data());
                // The size is checked before the compare, so output longer than the data is
                // refused without reading past its end.
                ok_ = (rc == Z_OK || rc == Z_STREAM_END) && checked_ + got <= size_ &&
                      std::memcmp(window_.data(), data_ + checked_, got) == 0;
                checked_ += got;
                ended_ = rc == Z_STREAM_END;
            }
            if (ended_ && z_.avail_in > 0) {
                ok_ = false;
            }
            p += take;
            n -= take;
        }
        return ok_;
    }
    bool whole() const { return ok_ && ended_ && checked_ == size_; }
    std::uint64_t checked() const { return checked_; }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::vector<unsigned char> window_;
    z_stream z_{};
    bool ok_ = false;
    bool started_ = false;
    bool ended_ = false;
    std::uint64_t checked_ = 0;
};

// The transcoder's stream checked by another thread as it is written.
class CheckAlongside {
public:
    CheckAlongside(const unsigned char* data, std::size_t size,
                   const std::vector<unsigned char>& stream)
        : checker_(data, size), stream_(stream), thread_([this] { work(); }) {}
    ~CheckAlongside() { end(); }
    CheckAlongside(const CheckAlongside&) = delete;
    CheckAlongside& operator=(const CheckAlongside&) = delete;

    std::mutex& lock() { return mutex_; }
    // The bytes told must already be in the buffer. Once ended is set it stays set, and the
    // checking thread finishes what is left and stops.
    void written(std::size_t bytes, bool ended) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            written_ = bytes;
            ended_ = ended_ || ended;
        }
        changed_.notify_one();
    }
    // Waits for the check; true when the stream was whole and the data's.
    bool whole() {
        // Joining the thread first is what lets result_ be read without the lock.
        end();
        return result_;
    }

private:
    // Runs from both whole and the destructor, so it may come twice; the second time there is no
    // thread left to join. It also lets the checker stop when the transcoder gave up without
    // announcing an end.
    void end() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            ended_ = true;
        }
        changed_.notify_one();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    void work() {
        std::vector<unsigned char> chunk(std::size_t{1} << 20);
        std::size_t consumed = 0;
        bool ok = true;
        for (;;) {
            std::size_t n = 0;
            {
                std::unique_lock<std::mutex> hold(mutex_);
                changed_.wait(hold, [&] { return written_ > consumed || ended_; });
                n = std::min(written_ - consumed, chunk.size());
                if (n == 0) {
                    break; // ended, and everything read
                }
                // The copy is made under the lock because the writer may move the buffer as it
                // grows. Inflating the copy happens outside it, so the writer does not wait for
                // that.
                std::memcpy(chunk.data(), stream_.data() + consumed, n);
            }
            consumed += n;
            // After a mismatch the remaining bytes are passed over without inflating, until the
            // writer ends.
            if (ok) {
                ok = checker_.feed(chunk.data(), n);
            }
        }
        result_ = ok && checker_.whole();
    }

    Checker checker_;
    const std::vector<unsigned char>& stream_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t written_ = 0;
    bool ended_ = false;
    bool result_ = false;
    // Declared last so that everything work uses is constructed before the thread starts.
    std::thread thread_;
};

} // namespace

std::unique_ptr<BlockReencoder>
BlockReencoder::make(const unsigned char* data, std::size_t size, const OpenByteSource& earlier,
                     std::size_t mostEarlierBytes,
                     const std::function<void(std::size_t)>& onProgress) {
    try {
        if (size == 0 || !earlier) {
            return nullptr;
        }
        std::unique_ptr<ByteSource> source = earlier();
        std::vector<unsigned char> before;
        if (!source || !readWhole(*source, mostEarlierBytes, before)) {
            return nullptr;
        }
        source.reset();
        std::unique_ptr<BlockReencoder> made(new BlockReencoder);
        // Room for the earlier size plus a thirty-second and 64 KiB, as changed matches and new
        // codes can lengthen the stream. Growth within this room does not move the bytes.
        made->stream_.reserve(before.size() + before.size() / 32 + (std::size_t{1} << 16));
        Transcoder transcoder(data, size, before, made->stream_, onProgress);
        bool whole;
        if (usableCores() > 1) {
            // The check inflates the new stream on another processor as it is written.
            CheckAlongside check(data, size, made->stream_);
            // The transcoder outlives check but holds a reference to it, so run must not be called
            // after this block.
            transcoder.share(&check.lock(), [&check](std::size_t written, bool ended) {
                check.written(written, ended);
            });
            bool transcoded = transcoder.run();
            // The check is waited for even if transcoding failed, and both must succeed.
            whole = check.whole() && transcoded;
        } else {
            whole = transcoder.run();
            // Frees the earlier stream before the check takes its own memory. The transcoder's
            // reader still points there, so from here on only its count may be asked for.
            std::vector<unsigned char>().swap(before);
            Checker check(data, size);
            const std::vector<unsigned char>& stream = made->stream_;
            for (std::size_t at = 0; whole && at < stream.size(); at += std::size_t{1} << 20) {
                std::size_t n = std::min(stream.size() - at, std::size_t{1} << 20);
                whole = check.feed(stream.data() + at, n);
                if (onProgress) {
                    // Transcoding reported the first half of the progress, so the checked bytes
                    // fill the second: halfway through the check, three quarters of size are
                    // reported.
                    onProgress(static_cast<std::size_t>(size / 2 + check.checked() / 2));
                }
            }
            whole = whole && check.whole();
        }
        if (!whole) {
            return nullptr;
        }
        made->patched_ = transcoder.patched();
        // The checksum is of the uncompressed new data, not of the stream.
        made->crc_ = static_cast<std::uint32_t>(libdeflate_crc32(0, data, size));
        return made;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Gives at most len bytes from where the last call stopped, and 0 once the stream is used up. at_
// never passes the stream's size, so the subtraction cannot wrap.
ssize_t BlockReencoder::read(void* out, std::size_t len) {
    std::size_t n = std::min(len, stream_.size() - at_);
    std::memcpy(out, stream_.data() + at_, n);
    at_ += n;
    return static_cast<ssize_t>(n);
}

} // namespace archiver
