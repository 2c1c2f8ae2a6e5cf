// pkzip's rewriting of a changed member from its earlier deflate stream: any earlier bytes,
// and data that is their own inflated text (when they inflate) with bytes changed here and
// there. Whatever comes back must inflate to the data, whole.
#include "fuzz_support.h"

#include "tools/deflate/block_reencoder.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

class Source : public archiver::ByteSource {
public:
    explicit Source(const std::string& bytes) : bytes_(bytes) {}
    ssize_t read(void* out, std::size_t len) override {
        std::size_t n = std::min(len, bytes_.size() - at_);
        std::memcpy(out, bytes_.data() + at_, n);
        at_ += n;
        return static_cast<ssize_t>(n);
    }

private:
    const std::string& bytes_;
    std::size_t at_ = 0;
};

// The stream's data, up to `most` bytes; what it gave before a fault when it has one.
Bytes inflated(const std::string& stream, std::size_t most, bool& whole) {
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    Bytes out(most);
    z.next_in = reinterpret_cast<unsigned char*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_FINISH);
    whole = rc == Z_STREAM_END && z.avail_in == 0;
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    std::uint32_t seed = in.number(2);
    const std::string earlier = in.rest();
    bool whole = false;
    Bytes now = inflated(earlier, std::size_t{1} << 20, whole);
    if (now.empty()) {
        now.assign(earlier.begin(), earlier.end());
    }
    for (unsigned n = seed % 8; n > 0 && !now.empty(); --n) {
        seed = seed * 1103515245u + 12345u;
        now[(seed >> 8) % now.size()] ^= static_cast<unsigned char>(1 + (seed >> 24) % 255);
    }
    auto reencoder = archiver::BlockReencoder::make(
        now.data(), now.size(), [&] { return std::make_unique<Source>(earlier); },
        std::size_t{1} << 20);
    if (!reencoder) {
        return 0;
    }
    std::string out(64 + now.size() * 2, '\0');
    ssize_t got = reencoder->read(out.data(), out.size());
    fuzz::require(got >= 0 && reencoder->finished(), "the whole stream is handed out");
    out.resize(static_cast<std::size_t>(got));
    bool outWhole = false;
    Bytes back = inflated(out, now.size() + 1, outWhole);
    fuzz::require(outWhole && back == now, "the stream inflates to the data, whole");
    fuzz::require(reencoder->crc() == crc32(0, now.data(), static_cast<uInt>(now.size())),
                  "the CRC is the data's");
    return 0;
}
