// A deflated member inflated whole with libdeflate: into the pages of its output file where
// the file system reserves them, else into memory; a large one on a thread of its own while
// the run goes on (see unzipper.cpp).
#pragma once

#include <libdeflate.h>
#include <zip.h>

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

namespace archiver {

// A member to extract.
struct Member {
    zip_uint64_t index;
    std::string name; // as stored
    std::string base; // without directory
};

// A new file of `size` bytes, its blocks reserved and mapped for writing. `open` returns 0
// with `data` null where the file system cannot reserve (the caller then writes), or the
// errno of a full disk or a file size limit.
struct OutputMap {
    unsigned char* data = nullptr;
    size_t size = 0;

    int open(int fd, size_t bytes);
    ~OutputMap();
};

// A deflated member's data inflated into its place, its size checked against the declared
// one. Returns -1, or the exit code with `failure` saying why.
int inflateInto(libdeflate_decompressor* inflater, const Member& m, const zip_stat_t& st,
                const unsigned char* in, size_t compSize, unsigned char* target,
                std::string& failure);

// A large deflated member inflated on a thread of its own while the run goes on with the
// members after it (a packet's hundreds of small files): its file is made and reserved and
// its compressed data read before, and it is finished (dated, closed) when it is settled.
struct Pending {
    Member member;
    zip_stat_t st{};
    int fd = -1;
    std::string dest;
    time_t when = 0;
    OutputMap mapped;
    std::unique_ptr<unsigned char[]> in, out;
    size_t compSize = 0;
    libdeflate_decompressor* inflater = nullptr;
    std::thread worker;
    // What the thread found.
    int rc = -1;
    bool crcError = false;
    std::string failure;

    ~Pending();
    // The thread's work: inflates, checks the CRC and writes what was not mapped.
    void run();
};

} // namespace archiver
