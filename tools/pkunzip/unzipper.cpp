// How pkunzip extracts (what it promises is told in unzipper.h).
//
// Stored and deflated members are inflated whole with libdeflate: the compressed data is read
// into memory and inflated in one call. A small member goes into a buffer that one write puts
// into its file; a larger one straight into the output file, mapped at the size the directory
// declares, whatever that size, since the mapping needs no memory of its own. Where the file
// system cannot reserve the blocks, it too is inflated into memory and then written, which
// needs the compressed plus the declared size in memory at once. A member that would need
// more than kWholeBufferLimit (or a quarter of the machine's memory, if that is less) in memory
// is inflated in 1 MB pieces through libzip and zlib, as is every other method. A deflated
// member above 1 MB is inflated on a thread of its own, on another processor, while the
// members after it are written; what the run prints, and the member that ends it, are
// those of one member after the other.

#include "tools/pkunzip/unzipper.h"
#include "tools/pkunzip/archive_file.h"
#include "tools/pkunzip/whole_member.h"

#include "tools/zip/cleanup.h"
#include "tools/zip/dos_time.h"
#include "tools/zip/exit_codes.h"
#include "tools/zip/file_io.h"
#include "tools/zip/member_check.h"
#include "tools/zip/names.h"

#include <libdeflate.h>
#include <zip.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace archiver {

namespace {

namespace code = unzip_exit;

// Steps return the exit code to stop with, or -1 to go on.

// Info-ZIP's extended timestamp (UTC) when present, else the DOS date and time. A DOS date
// of zero (some BBS software writes it) is no date at all and becomes 1 January 1980.
time_t memberTime(zip_t* za, zip_uint64_t index, const zip_stat_t& st) {
    zip_uint16_t len = 0;
    const zip_uint8_t* ut =
        zip_file_extra_field_get_by_id(za, index, 0x5455, 0, &len, ZIP_FL_CENTRAL);
    if (!ut) {
        ut = zip_file_extra_field_get_by_id(za, index, 0x5455, 0, &len, ZIP_FL_LOCAL);
    }
    if (ut && len >= 5 && (ut[0] & 1)) {
        auto raw = static_cast<std::uint32_t>(ut[1] | ut[2] << 8 | ut[3] << 16) |
                   static_cast<std::uint32_t>(ut[4]) << 24;
        return static_cast<time_t>(static_cast<std::int32_t>(raw));
    }
    return (st.valid & ZIP_STAT_MTIME) ? clampToDos(st.mtime) : dosEpoch();
}

// 512 MB: a QWK packet's MESSAGES.DAT is far below it, and a machine running a mail
// reader has that much to spare for a moment.
constexpr zip_uint64_t kWholeBufferLimit = zip_uint64_t{512} << 20;

// The whole-buffer bound for this run. PKUNZIP_WHOLE_LIMIT (bytes) lowers it, so that
// the streaming way can be tried on small archives.
zip_uint64_t wholeBufferLimit() {
    zip_uint64_t limit = kWholeBufferLimit;
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        limit = std::min(limit, static_cast<zip_uint64_t>(pages) *
                                    static_cast<zip_uint64_t>(pageSize) / 4);
    }
    if (const char* env = std::getenv("PKUNZIP_WHOLE_LIMIT"); env && *env) {
        char* end = nullptr;
        unsigned long long v = std::strtoull(env, &end, 10);
        if (end && *end == '\0') {
            limit = std::min<zip_uint64_t>(limit, v);
        }
    }
    return limit;
}

// Members up to this size are inflated into memory and written with one write: for them a
// reserved and mapped output costs more than the copy it saves.
constexpr zip_uint64_t kSmallMember = zip_uint64_t{1} << 20;

// Deflate cannot expand data more than about 1032 to 1; a declared size beyond that
// is a lie the whole-buffer way would pay for in memory.
constexpr zip_uint64_t kMaxDeflateRatio = 1032;

constexpr int kNoMemory = -2;

struct Extracted {
    std::string temp;     // the file written: a temporary one, or the destination itself
    std::string dest;     // name inside the target directory
    bool inPlace = false; // written under its own name: nothing to rename
};

// Where a member goes in the target directory.
struct Placement {
    std::string key;               // its folded name
    std::string dest;              // the name it is written under
    bool fresh = false;            // no file of that name, in any letter case, was there
    std::optional<size_t> earlier; // the member before it in this run that had the name
};

class Unzipper {
public:
    Unzipper(const UnzipOptions& opt, zip_t* za)
        : opt_(opt), za_(za), wholeLimit_(wholeBufferLimit()) {}
    ~Unzipper();
    Unzipper(const Unzipper&) = delete;
    Unzipper& operator=(const Unzipper&) = delete;

    int run();

private:
    int checkMembers(std::vector<Member>& members);
    // Keeps the members the patterns name (all without patterns).
    void choose(std::vector<Member>& members) const;
    // Where the member goes; false when it is skipped (told, and `warned` when it is worth
    // a warning).
    bool plan(const Member& m, const DirectoryIndex& existing, Placement& place, bool& warned);
    // Notes the member written: a later member of the same name takes the earlier one's place.
    void keep(const Placement& place, const Extracted& written);
    int extract(const Member& m, const std::string& dest, bool fresh, Extracted& out, bool& warned);
    // A new file for the member, `out.temp` naming it.
    int createOutput(const std::string& dest, bool fresh, Extracted& out, int& fd);
    int finish(const Member& m, const zip_stat_t& st, int fd, const std::string& dest,
               std::string& temp);
    int openFailure(const Member& m, bool& warned);
    bool takesWholeBuffer(const zip_stat_t& st) const;
    int inflateWhole(const Member& m, const zip_stat_t& st, int fd, const std::string& dest,
                     bool& crcError);
    int inflateStreaming(const Member& m, zip_file_t* zf, zip_uint64_t declared, int fd,
                         const std::string& dest, bool& crcError);
    // The member's compressed data, compSize bytes of it, read into `in`.
    int readCompressed(const Member& m, zip_file_t* zf, unsigned char* in, size_t compSize);
    int commit();
    int leaveBeside(const Member& m, const zip_stat_t& st, int fd, const std::string& dest,
                    OutputMap& mapped, std::unique_ptr<unsigned char[]>& in, size_t compSize);
    // The member inflated beside the run, when there is one: waited for, its file finished,
    // and what was held printed after its own verdict. Returns the exit code it ends the
    // run with, else -1.
    int settle();
    // Prints, or holds what is printed while a member is inflated beside the run: the
    // members after it are told after it, and not at all when it fails (the run ends
    // there, as it would have without it).
    void say(FILE* to, const char* format, ...) __attribute__((format(printf, 3, 4)));

    const UnzipOptions& opt_;
    zip_t* za_;
    std::vector<char> buffer_; // the streaming way's pieces, made when first needed
    std::vector<Extracted> done_;
    // Destinations already taken in this run, by folded name: the later member wins with -o
    // and is skipped without it, as if the earlier one had been on disk.
    std::map<std::string, size_t> planned_;
    zip_uint64_t wholeLimit_;
    libdeflate_decompressor* inflater_ = nullptr;
    std::vector<unsigned char> small_; // a small member's output, kept for the next
    std::unique_ptr<Pending> pending_;
    std::vector<std::pair<FILE*, std::string>> held_; // see say
    bool* warned_ = nullptr;                          // the run's, for settle's warning
};

// Deflated members above this size are inflated beside the run.
constexpr zip_uint64_t kBesideMember = kSmallMember;

constexpr int kBeside = -3; // inflateWhole's: the member is left inflating beside the run

Unzipper::~Unzipper() {
    pending_.reset();
    if (inflater_) {
        libdeflate_free_decompressor(inflater_);
    }
}

void Unzipper::say(FILE* to, const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (!pending_) {
        std::vfprintf(to, format, args);
        va_end(args);
        return;
    }
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) {
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    va_end(args);
    held_.emplace_back(to, std::move(text));
}

// Hands the member, its file made and its compressed data read, to a thread of its own on
// the other processors than this thread's, which goes on at once with the next members (a
// thread queued behind it would wait for it). Returns kBeside, kNoMemory (nothing handed
// over), or -1 when there is no other processor or thread to be had: the member is then
// inflated here.
int Unzipper::leaveBeside(const Member& m, const zip_stat_t& st, int fd, const std::string& dest,
                          OutputMap& mapped, std::unique_ptr<unsigned char[]>& in,
                          size_t compSize) {
    cpu_set_t others;
    const int here = sched_getcpu();
    if (here < 0 || here >= CPU_SETSIZE || sched_getaffinity(0, sizeof others, &others) != 0) {
        return -1;
    }
    CPU_CLR(here, &others);
    if (CPU_COUNT(&others) == 0) {
        return -1;
    }
    auto p = std::make_unique<Pending>();
    p->inflater = libdeflate_alloc_decompressor();
    if (!mapped.data) {
        p->out.reset(new (std::nothrow) unsigned char[static_cast<size_t>(st.size) + 1]);
    }
    if (!p->inflater || (!mapped.data && !p->out)) {
        return kNoMemory;
    }
    p->member = m;
    p->st = st;
    p->fd = fd;
    p->dest = dest;
    p->when = memberTime(za_, m.index, st);
    p->compSize = compSize;
    p->in = std::move(in);
    std::swap(p->mapped.data, mapped.data);
    std::swap(p->mapped.size, mapped.size);
    Pending& running = *p;
    // An interrupt is the main thread's to handle (it removes the files and ends the run):
    // the thread starts with it blocked.
    sigset_t interrupts, before;
    sigemptyset(&interrupts);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&interrupts, sig);
    }
    pthread_sigmask(SIG_BLOCK, &interrupts, &before);
    bool started = true;
    try {
        running.worker = std::thread([&running, others] {
            sched_setaffinity(0, sizeof others, &others);
            running.run();
        });
    } catch (const std::system_error&) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!started) {
        std::swap(p->mapped.data, mapped.data);
        std::swap(p->mapped.size, mapped.size);
        in = std::move(p->in);
        return -1;
    }
    pending_ = std::move(p);
    return kBeside;
}

int Unzipper::settle() {
    if (!pending_) {
        return -1;
    }
    std::unique_ptr<Pending> p = std::move(pending_);
    p->worker.join();
    std::vector<std::pair<FILE*, std::string>> held = std::move(held_);
    held_.clear();
    if (p->rc >= 0) {
        std::fputs(p->failure.c_str(), stderr);
        close(p->fd);
        return p->rc; // what came after it is not told: the run ends with it
    }
    if (p->crcError) {
        std::fprintf(stderr, "pkunzip: warning: %s fails its CRC check\n",
                     shownName(p->member.name).c_str());
        if (warned_) {
            *warned_ = true;
        }
    }
    timespec times[2] = {{p->when, 0}, {p->when, 0}};
    futimens(p->fd, times);
    if (close(p->fd) != 0) {
        std::fprintf(stderr, "pkunzip: writing %s: %s\n", shownName(p->dest).c_str(),
                     std::strerror(errno));
        return code::disk_full;
    }
    for (const auto& [to, text] : held) {
        std::fputs(text.c_str(), to);
    }
    return -1;
}

int Unzipper::readCompressed(const Member& m, zip_file_t* zf, unsigned char* in, size_t compSize) {
    size_t got = 0;
    while (got < compSize) {
        zip_int64_t n = zip_fread(zf, in + got, compSize - got);
        if (n < 0) {
            zip_error_t* err = zip_file_get_error(zf);
            say(stderr, "pkunzip: %s: %s\n", shownName(m.name).c_str(), zip_error_strerror(err));
            return dataFailureCode(zip_error_code_zip(err));
        }
        if (n == 0) {
            say(stderr, "pkunzip: %s: %s\n", shownName(m.name).c_str(),
                zip_error_strerror(zip_file_get_error(zf)));
            return code::unexpected_end;
        }
        got += static_cast<size_t>(n);
    }
    return -1;
}

bool Unzipper::takesWholeBuffer(const zip_stat_t& st) const {
    constexpr zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD |
                                    ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_CRC;
    if ((st.valid & needed) != needed || st.encryption_method != ZIP_EM_NONE) {
        return false;
    }
    if (st.size > SIZE_MAX / 2 || st.comp_size > wholeLimit_) {
        return false;
    }
    switch (st.comp_method) {
    case ZIP_CM_STORE:
        // A stored member whose two sizes differ is left to libzip's checks.
        return st.comp_size == st.size && st.size <= wholeLimit_ - st.comp_size;
    case ZIP_CM_DEFLATE:
        // Its output is mapped where the file system reserves it, else the two sizes must
        // fit in memory together (see inflateWhole).
        return st.size / kMaxDeflateRatio <= st.comp_size;
    default: return false;
    }
}

// Reads the member's compressed data whole, inflates it into its mapped output file or a
// buffer of its declared size and writes that out. Returns an exit code, -1 when written, or
// kNoMemory when the buffers could not be had (nothing written yet: the streaming way takes
// over).
int Unzipper::inflateWhole(const Member& m, const zip_stat_t& st, int fd, const std::string& dest,
                           bool& crcError) {
    // Inflated straight into the file's own pages where the file system reserves them
    // beforehand (so that a full disk is an error here, never a fault while writing
    // through the mapping); into memory and then written out elsewhere, and for a small
    // member.
    OutputMap mapped;
    const bool deflated = st.comp_method == ZIP_CM_DEFLATE;
    if (deflated && st.size > kSmallMember) {
        if (int rc = mapped.open(fd, static_cast<size_t>(st.size)); rc != 0) {
            errno = rc;
            say(stderr, "pkunzip: writing %s: %s\n", shownName(dest).c_str(), std::strerror(errno));
            return code::disk_full;
        }
        if (!mapped.data && st.size > wholeLimit_ - st.comp_size) {
            return kNoMemory;
        }
    }
    zip_file_t* zf = zip_fopen_index(za_, m.index, ZIP_FL_COMPRESSED);
    if (!zf) {
        say(stderr, "pkunzip: %s: %s\n", shownName(m.name).c_str(), zip_strerror(za_));
        return dataFailureCode(zip_error_code_zip(zip_get_error(za_)));
    }
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zf, zip_fclose);

    // Left uninitialised: the pages of a large buffer are only touched as they are filled.
    auto compSize = static_cast<size_t>(st.comp_size);
    auto size = static_cast<size_t>(st.size);
    std::unique_ptr<unsigned char[]> in(new (std::nothrow) unsigned char[compSize + 1]);
    if (!in) {
        return kNoMemory;
    }
    if (int rc = readCompressed(m, zf, in.get(), compSize); rc >= 0) {
        return rc;
    }

    const unsigned char* data = in.get();
    std::unique_ptr<unsigned char[]> out;
    if (deflated && st.size > kBesideMember) {
        // One at a time: an earlier one beside the run is settled first.
        if (int rc = settle(); rc >= 0) {
            return rc;
        }
        if (int rc = leaveBeside(m, st, fd, dest, mapped, in, compSize); rc != -1) {
            return rc;
        }
        // No thread to be had: inflated here, as any other member.
    }
    if (deflated) {
        if (!inflater_ && !(inflater_ = libdeflate_alloc_decompressor())) {
            return kNoMemory;
        }
        unsigned char* target = nullptr;
        if (mapped.data) {
            target = mapped.data;
        } else if (size <= kSmallMember) {
            if (small_.size() < size + 1) {
                small_.resize(size + 1);
            }
            target = small_.data();
        } else {
            out.reset(new (std::nothrow) unsigned char[size + 1]);
            if (!out) {
                return kNoMemory;
            }
            target = out.get();
        }
        std::string failure;
        if (int rc = inflateInto(inflater_, m, st, in.get(), compSize, target, failure); rc >= 0) {
            say(stderr, "%s", failure.c_str());
            return rc;
        }
        in.reset();
        if (mapped.data) {
            crcError = libdeflate_crc32(0, target, size) != st.crc;
            return -1;
        }
        data = target;
    }
    crcError = libdeflate_crc32(0, data, size) != st.crc;
    if (!writeAll(fd, data, size)) {
        say(stderr, "pkunzip: writing %s: %s\n", shownName(dest).c_str(), std::strerror(errno));
        return code::disk_full;
    }
    return -1;
}

int Unzipper::checkMembers(std::vector<Member>& members) {
    zip_int64_t count = zip_get_num_entries(za_, 0);
    bool refused = false;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* raw = zip_get_name(za_, i, ZIP_FL_ENC_RAW);
        if (!raw) {
            say(stderr, "pkunzip: %s: member %llu has no readable name\n",
                shownName(opt_.archive).c_str(), static_cast<unsigned long long>(i));
            return code::bad_archive;
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(za_, i, 0, &opsys, &attributes);
        const char* why = "";
        switch (classifyMember(raw, attributes, &why)) {
        case MemberKind::Unsafe:
            say(stderr, "pkunzip: refusing member \"%s\": %s\n", shownName(raw).c_str(), why);
            refused = true;
            break;
        case MemberKind::Directory: break;
        case MemberKind::File: members.push_back({i, raw, std::string(baseName(raw))}); break;
        }
    }
    if (refused) {
        say(stderr, "pkunzip: %s: archive refused, nothing extracted\n",
            shownName(opt_.archive).c_str());
        return code::bad_archive;
    }
    return -1;
}

// Writes the member into a new file: `out.temp` names it, empty when the member was skipped
// with a warning. A `fresh` destination (no file of that name, in any letter case, was there)
// is written under its own name, and removed again as a temporary file is when the run fails;
// any other into a temporary file beside it.
int Unzipper::extract(const Member& m, const std::string& dest, bool fresh, Extracted& out,
                      bool& warned) {
    std::string& temp = out.temp;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za_, m.index, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        say(stderr, "pkunzip: %s: %s\n", shownName(m.name).c_str(), zip_strerror(za_));
        return code::bad_archive;
    }
    const bool whole = takesWholeBuffer(st);
    zip_file_t* zf = whole ? nullptr : zip_fopen_index(za_, m.index, 0);
    if (!whole && !zf) {
        return openFailure(m, warned);
    }
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(
        zf, [](zip_file_t* f) { return f ? zip_fclose(f) : 0; });

    int fd = -1;
    if (int rc = createOutput(dest, fresh, out, fd); rc >= 0) {
        return rc;
    }
    auto fail = [&](int rc) {
        close(fd);
        removeTempFile(temp);
        temp.clear();
        return rc;
    };
    say(stdout, "  %s: %s\n", st.comp_method == ZIP_CM_STORE ? "Extracting" : "Inflating",
        shownName(dest).c_str());

    bool crcError = false;
    int rc = whole ? inflateWhole(m, st, fd, dest, crcError) : -1;
    if (rc == kBeside) {
        return -1; // finished when it is settled
    }
    if (rc == kNoMemory) {
        zf = zip_fopen_index(za_, m.index, 0);
        if (!zf) {
            fail(-1);
            return openFailure(m, warned);
        }
        file.reset(zf);
    }
    if (!whole || rc == kNoMemory) {
        rc = inflateStreaming(m, zf, st.size, fd, dest, crcError);
    }
    if (rc >= 0) {
        return fail(rc);
    }
    if (crcError) {
        say(stderr, "pkunzip: warning: %s fails its CRC check\n", shownName(m.name).c_str());
        warned = true;
    }
    return finish(m, st, fd, dest, temp);
}

// Made with the mode a new file gets (0666 less the umask), as the extracted file has.
int Unzipper::createOutput(const std::string& dest, bool fresh, Extracted& out, int& fd) {
    fd = -1;
    out.inPlace = false;
    if (fresh) {
        std::string path = joinPath(opt_.target, dest);
        fd = createListedFile(path, 0666);
        if (fd >= 0) {
            out.temp = path;
            out.inPlace = true;
        } else if (errno != EEXIST) {
            say(stderr, "pkunzip: cannot create a file in %s: %s\n", shownName(opt_.target).c_str(),
                std::strerror(errno));
            return code::disk_full;
        }
    }
    if (fd < 0) {
        fd = createTempFile(opt_.target, ".pkunzip-", out.temp, 0666);
    }
    if (fd < 0) {
        say(stderr, "pkunzip: cannot create a file in %s: %s\n", shownName(opt_.target).c_str(),
            std::strerror(errno));
        return code::disk_full;
    }
    return -1;
}

// The member's file dated as the member is, and closed.
int Unzipper::finish(const Member& m, const zip_stat_t& st, int fd, const std::string& dest,
                     std::string& temp) {
    time_t when = memberTime(za_, m.index, st);
    timespec times[2] = {{when, 0}, {when, 0}};
    futimens(fd, times);
    if (close(fd) != 0) {
        say(stderr, "pkunzip: writing %s: %s\n", shownName(dest).c_str(), std::strerror(errno));
        removeTempFile(temp);
        temp.clear();
        return code::disk_full;
    }
    return -1;
}

// A member libzip cannot open: skipped with a warning when it is encrypted or packed with a
// method libzip lacks, else the end of the run.
int Unzipper::openFailure(const Member& m, bool& warned) {
    int ze = zip_error_code_zip(zip_get_error(za_));
    if (ze == ZIP_ER_NOPASSWD || ze == ZIP_ER_ENCRNOTSUPP || ze == ZIP_ER_COMPNOTSUPP) {
        say(stderr, "pkunzip: skipping %s: %s\n", shownName(m.name).c_str(), zip_strerror(za_));
        warned = true;
        return -1;
    }
    say(stderr, "pkunzip: %s: %s\n", shownName(m.name).c_str(), zip_strerror(za_));
    return dataFailureCode(ze);
}

// Inflates through libzip in pieces of the buffer's size. Returns an exit code, or -1 when
// written.
int Unzipper::inflateStreaming(const Member& m, zip_file_t* zf, zip_uint64_t declared, int fd,
                               const std::string& dest, bool& crcError) {
    // libzip compares the size with the header only after the last byte, so a member that
    // inflates beyond its declared size is stopped here, one byte past it.
    zip_uint64_t total = 0;
    for (;;) {
        if (buffer_.empty()) {
            buffer_.resize(1 << 20);
        }
        zip_uint64_t want = std::min<zip_uint64_t>(buffer_.size(), declared - total + 1);
        zip_int64_t n = zip_fread(zf, buffer_.data(), want);
        if (n < 0) {
            zip_error_t* err = zip_file_get_error(zf);
            if (zip_error_code_zip(err) == ZIP_ER_CRC && total == declared) {
                crcError = true;
                break;
            }
            if (zip_error_code_zip(err) == ZIP_ER_INCONS) {
                say(stderr, "pkunzip: %s: data shorter than its declared size\n",
                    shownName(m.name).c_str());
                return code::bad_archive;
            }
            say(stderr, "pkunzip: %s: %s\n", shownName(m.name).c_str(), zip_error_strerror(err));
            return dataFailureCode(zip_error_code_zip(err));
        }
        if (n == 0) {
            break;
        }
        total += static_cast<zip_uint64_t>(n);
        if (total > declared) {
            say(stderr, "pkunzip: %s: data longer than its declared size of %llu bytes\n",
                shownName(m.name).c_str(), static_cast<unsigned long long>(declared));
            return code::bad_archive;
        }
        if (!writeAll(fd, buffer_.data(), static_cast<size_t>(n))) {
            say(stderr, "pkunzip: writing %s: %s\n", shownName(dest).c_str(), std::strerror(errno));
            return code::disk_full;
        }
    }
    if (total != declared) {
        say(stderr, "pkunzip: %s: data shorter than its declared size\n",
            shownName(m.name).c_str());
        return code::bad_archive;
    }
    return -1;
}

int Unzipper::commit() {
    InterruptHold hold;
    hold.holdUntilExit();
    int rc = -1;
    for (const Extracted& e : done_) {
        if (e.inPlace) {
            continue;
        }
        std::string path = joinPath(opt_.target, e.dest);
        if (rename(e.temp.c_str(), path.c_str()) != 0) {
            say(stderr, "pkunzip: cannot write %s: %s\n", shownName(path).c_str(),
                std::strerror(errno));
            removeTempFile(e.temp);
            rc = code::disk_full;
        }
    }
    // Each file is in place now, or removed.
    forgetAllTempFiles();
    return rc;
}

void Unzipper::choose(std::vector<Member>& members) const {
    if (opt_.patterns.empty()) {
        return;
    }
    std::erase_if(members, [this](const Member& m) {
        for (const std::string& pattern : opt_.patterns) {
            if (wildcardMatch(baseName(pattern), m.base)) {
                return false;
            }
        }
        return true;
    });
}

bool Unzipper::plan(const Member& m, const DirectoryIndex& existing, Placement& place,
                    bool& warned) {
    if (m.base.size() > NAME_MAX) {
        say(stderr, "pkunzip: skipping %s: name too long\n", shownName(m.name).c_str());
        warned = true;
        return false;
    }
    place.key = foldCase(m.base);
    place.dest = m.base;
    bool exists = false;
    if (auto it = planned_.find(place.key); it != planned_.end()) {
        place.earlier = it->second;
        place.dest = done_[it->second].dest;
        exists = true;
    } else if (auto found = existing.find(m.base)) {
        place.dest = *found;
        exists = true;
        if (isDirectory(joinPath(opt_.target, place.dest))) {
            say(stderr, "pkunzip: skipping %s: %s is a directory\n", shownName(m.name).c_str(),
                shownName(place.dest).c_str());
            warned = true;
            return false;
        }
    } else {
        place.fresh = true;
    }
    if (exists && !opt_.overwrite) {
        say(stdout, "  Skipping: %s (exists; -o overwrites)\n", shownName(place.dest).c_str());
        return false;
    }
    return true;
}

void Unzipper::keep(const Placement& place, const Extracted& written) {
    if (place.earlier) {
        // The earlier member's file goes (its temporary one, or the file it made under
        // the name): the later one takes the name at the end.
        removeTempFile(done_[*place.earlier].temp);
        done_[*place.earlier] = written;
    } else {
        planned_.emplace(place.key, done_.size());
        done_.push_back(written);
    }
}

int Unzipper::run() {
    std::vector<Member> members;
    if (int rc = checkMembers(members); rc >= 0) {
        return rc;
    }
    choose(members);
    if (members.empty()) {
        say(stderr, "pkunzip: %s: no files to extract\n", shownName(opt_.archive).c_str());
        return code::nothing_to_extract;
    }

    DirectoryIndex existing(opt_.target);
    if (!existing.readable()) {
        say(stderr, "pkunzip: cannot read %s: %s\n", shownName(opt_.target).c_str(),
            std::strerror(errno));
        return code::disk_full;
    }
    bool warned = false;
    warned_ = &warned;
    for (const Member& m : members) {
        Placement place;
        if (!plan(m, existing, place, warned)) {
            continue;
        }
        Extracted written{{}, place.dest};
        if (int rc = extract(m, place.dest, place.fresh, written, warned); rc >= 0) {
            // A member before it that is still inflating has its verdict first.
            const int earlier = settle();
            removeAllTempFiles();
            return earlier >= 0 ? earlier : rc;
        }
        if (written.temp.empty()) {
            continue; // skipped with a warning
        }
        keep(place, written);
    }
    if (int rc = settle(); rc >= 0) {
        removeAllTempFiles();
        return rc;
    }
    if (int rc = commit(); rc >= 0) {
        return rc;
    }
    return warned ? code::warning : code::ok;
}

} // namespace

int unzipArchive(UnzipOptions opt) {
    opt.archive = resolvePath(opt.archive);
    struct stat st {};
    if (stat(opt.archive.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "pkunzip: archive not found: %s\n", shownName(opt.archive).c_str());
        return code::not_found;
    }
    if (!isDirectory(opt.target)) {
        std::fprintf(stderr, "pkunzip: target directory not found: %s\n",
                     shownName(opt.target).c_str());
        return code::not_found;
    }

    int zerr = 0;
    const std::vector<unsigned char> bytes = archiveBytes(opt.archive, st);
    zip_t* za = openArchive(opt.archive, bytes, zerr);
    if (!za) {
        zip_error_t error;
        zip_error_init_with_code(&error, zerr);
        std::fprintf(stderr, "pkunzip: %s: %s\n", shownName(opt.archive).c_str(),
                     zip_error_strerror(&error));
        zip_error_fini(&error);
        return openFailureCode(opt.archive, zerr);
    }
    std::printf("Searching ZIP: %s\n", shownName(opt.archive).c_str());
    int rc = Unzipper(opt, za).run();
    zip_discard(za);
    return rc;
}

} // namespace archiver
