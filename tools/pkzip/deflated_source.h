// Files handed to libzip already deflated, by libdeflate and in pieces on every core for a
// large one (see deflate_pieces.h), so that libzip only copies their bytes into the archive;
// and the per cent of them deflated so far, for a caller's gauge.
#pragma once

#include <zip.h>

#include <cstdint>
#include <string>

namespace archiver {

// The per cent of the files' bytes deflated so far, for the caller's gauge.
class ProgressReport {
public:
    explicit ProgressReport(int fd) : fd_(fd) {}
    void expect(std::uint64_t bytes) { total_ += bytes; }
    // Counts bytes deflated; writes the per cent when it has grown.
    void deflated(std::uint64_t bytes);

private:
    int fd_;
    std::uint64_t total_ = 0;
    std::uint64_t done_ = 0;
    int last_ = -1;
};

// The member a file replaces, when its deflated bytes may serve for the new ones.
struct EarlierMember {
    std::string archive; // the archive file holding it, as it stands before the run
    zip_uint64_t index = 0;
    zip_uint64_t size = 0; // its data's length
};

// A source for the file open at fd, which it takes over (closed also when no source can be
// made); null when libzip cannot make one or the file cannot be looked at. With an earlier
// member, a file that differs from it in few places keeps most of its deflated bytes (see
// block_reencoder.h).
zip_source_t* deflatedSource(zip_t* za, int fd, ProgressReport& progress,
                             const EarlierMember* earlier = nullptr);

} // namespace archiver
