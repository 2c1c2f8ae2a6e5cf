// pkzip: adds files to a zip archive, as PKZIP 2.x does for tallpost.
//
//   pkzip [-a | -f] [-k] [--progress-fd=N] ARCHIVE FILE...
//
// Plain and -a add each file, replacing a member of the same name; -f only replaces
// members that are already there. -k keeps the archive's own modification time. Options
// may stand anywhere ("--" ends them).
//
// Names match without regard to case, both on disk ("Messages.DAT" finds MESSAGES.DAT) and
// in the archive, where a replaced member keeps its own spelling. Members are stored
// without their directory. Any file that exists but cannot be opened stops the run before
// anything is written. The new archive is written into a hidden file beside the old one
// (".pkzip-" ARCHIVE "-" and six characters) and renamed over it, so the old one stays
// whole whatever happens.
//
// The files are deflated by libdeflate, a large one in pieces on every core (see
// deflate_pieces.h); the other members are copied as they stand. A large file that replaces
// a member it differs from in few places keeps that member's deflated bytes where it did
// not change (see block_reencoder.h). With --progress-fd the
// per cent of the files' bytes deflated so far is written to that descriptor, a line of
// decimal digits each time it grows.

#include "tools/pkzip/deflated_source.h"
#include "tools/zip/cleanup.h"
#include "tools/zip/dos_time.h"
#include "tools/zip/exit_codes.h"
#include "tools/zip/file_io.h"
#include "tools/zip/names.h"

#include "tallpost_version.h"

#include <zip.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace archiver;
namespace code = archiver::zip_exit;

// Steps return the exit code to stop with, or -1 to go on.

enum class Mode { Add, Freshen };

struct Options {
    Mode mode = Mode::Add;
    bool modeGiven = false;
    bool keepDate = false;
    int progressFd = -1;
    std::string archive;
    std::vector<std::string> files;
};

constexpr const char* kUsageLine =
    "Usage: pkzip [-a | -f] [-k] [--progress-fd=N] ARCHIVE FILE...\n";

void usage() {
    std::fputs(kUsageLine, stderr);
    std::fputs("Try 'pkzip --help' for more information.\n", stderr);
}

void help() {
    std::fputs(kUsageLine, stdout);
    std::fputs(
        "Adds each FILE to the zip archive ARCHIVE, created when missing, stored without its\n"
        "directory; a member of the same name (without regard to case) is replaced. The new\n"
        "archive is written beside the old one and renamed over it.\n"
        "\n"
        "  -a         add or replace (the default)\n"
        "  -f         freshen: only replace members that are already there\n"
        "  -k         keep the archive's own modification time\n"
        "  --progress-fd=N  write the per cent deflated so far to descriptor N, a line\n"
        "             each time it grows\n"
        "  --help     this text\n"
        "  --version  the version\n"
        "  --         ends the options\n"
        "\n"
        "Exit status: 0 done, 3 bad archive, 12 nothing to add, 13 archive or its directory\n"
        "not found, 14 disk full, 15 archive is read-only, 16 bad option, 18 a file cannot be\n"
        "opened, 255 interrupted. See pkzip(1).\n",
        stdout);
}

int parseArgs(int argc, char** argv, Options& opt) {
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        Mode mode = Mode::Add;
        if (arg == "-k" || arg == "-K") {
            opt.keepDate = true;
            continue;
        } else if (arg.rfind("--progress-fd=", 0) == 0) {
            std::string number = arg.substr(14);
            char* end = nullptr;
            errno = 0;
            long fd = std::strtol(number.c_str(), &end, 10);
            if (number.empty() || *end != '\0' || errno != 0 || fd < 0 || fd > INT_MAX ||
                fcntl(static_cast<int>(fd), F_GETFD) < 0) {
                std::fprintf(stderr, "pkzip: bad progress descriptor %s\n", number.c_str());
                usage();
                return code::bad_option;
            }
            opt.progressFd = static_cast<int>(fd);
            continue;
        } else if (arg == "--help") {
            help();
            return code::ok;
        } else if (arg == "--version") {
            std::printf("pkzip (TALLPOST) %s\n", TALLPOST_VERSION);
            return code::ok;
        } else if (arg == "-a" || arg == "-A") {
            mode = Mode::Add;
        } else if (arg == "-f" || arg == "-F") {
            mode = Mode::Freshen;
        } else {
            std::fprintf(stderr, "pkzip: unknown option %s\n", shownName(arg).c_str());
            usage();
            return code::bad_option;
        }
        if (opt.modeGiven && opt.mode != mode) {
            std::fputs("pkzip: -a and -f exclude each other\n", stderr);
            usage();
            return code::bad_option;
        }
        opt.mode = mode;
        opt.modeGiven = true;
    }
    if (positional.empty()) {
        usage();
        return code::bad_option;
    }
    opt.archive = positional[0];
    opt.files.assign(positional.begin() + 1, positional.end());
    return -1;
}

int writeFailureCode(int err) {
    switch (err) {
    case EACCES:
    case EPERM:
    case EROFS: return code::read_only;
    case ENOENT:
    case ENOTDIR: return code::not_found;
    default: return code::disk_full;
    }
}

// The archive as libzip sees it: read from the existing file, written into a temporary
// file beside it. The rename over the old file is left to the caller, so that it happens
// after libzip has finished and with interrupts held.
class ReplacingSource {
public:
    ReplacingSource(std::string path, std::string dir)
        : path_(std::move(path)), dir_(std::move(dir)) {
        zip_error_init(&error_);
    }
    ~ReplacingSource() {
        if (rfd_ >= 0) {
            close(rfd_);
        }
        if (wfd_ >= 0) {
            close(wfd_);
        }
        zip_error_fini(&error_);
    }
    // The temporary names the archive it replaces, so that a run killed too hard to clean
    // up (SIGKILL) leaves a file the caller can tell as its own: ".pkzip-NAME-XXXXXX".
    std::string tempPrefix() const {
        std::string name = path_.substr(path_.find_last_of('/') + 1);
        std::string prefix = ".pkzip-" + name + "-";
        return prefix.size() + 6 <= NAME_MAX ? prefix : std::string(".pkzip-");
    }
    ReplacingSource(const ReplacingSource&) = delete;
    ReplacingSource& operator=(const ReplacingSource&) = delete;

    // Opens the existing archive; false with errno set when it cannot be read.
    bool openExisting(const struct stat& st) {
        rfd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (rfd_ < 0) {
            return false;
        }
        size_ = static_cast<zip_uint64_t>(st.st_size);
        mtime_ = st.st_mtime;
        mode_ = st.st_mode & 07777;
        uid_ = st.st_uid;
        gid_ = st.st_gid;
        keepOwner_ = true;
        return true;
    }
    void setNewFileMode(mode_t mode) { mode_ = mode; }

    static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<ReplacingSource*>(self)->handle(data, len, cmd);
    }

    const std::string& tempPath() const { return temp_; }
    bool committed() const { return committed_; }
    int writeErrno() const { return writeErrno_; }
    bool readFailed() const { return readFailed_; }

private:
    zip_int64_t fail(int zipError, int sysError) {
        zip_error_set(&error_, zipError, sysError);
        return -1;
    }

    zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd);

    std::string path_;
    std::string dir_;
    zip_error_t error_;
    int rfd_ = -1;
    zip_uint64_t size_ = 0;
    zip_uint64_t pos_ = 0;
    time_t mtime_ = 0;
    mode_t mode_ = 0644;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool keepOwner_ = false;
    int wfd_ = -1;
    std::string temp_;
    bool committed_ = false;
    int writeErrno_ = 0;
    bool readFailed_ = false;
};

zip_int64_t ReplacingSource::handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        if (rfd_ < 0) {
            return fail(ZIP_ER_OPEN, ENOENT);
        }
        pos_ = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        ssize_t n;
        do {
            n = pread(rfd_, data, len, static_cast<off_t>(pos_));
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            readFailed_ = true;
            return fail(ZIP_ER_READ, errno);
        }
        pos_ += static_cast<zip_uint64_t>(n);
        return n;
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
        if (rfd_ < 0) {
            return fail(ZIP_ER_READ, ENOENT); // what libzip takes for "no archive yet"
        }
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &error_);
        if (!st) {
            return -1;
        }
        zip_stat_init(st);
        st->size = size_;
        st->mtime = mtime_;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, len);
    case ZIP_SOURCE_FREE: return 0;
    case ZIP_SOURCE_SEEK: {
        zip_int64_t to = zip_source_seek_compute_offset(pos_, size_, data, len, &error_);
        if (to < 0) {
            return -1;
        }
        pos_ = static_cast<zip_uint64_t>(to);
        return 0;
    }
    case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(pos_);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
            ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
            ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE,
            ZIP_SOURCE_ACCEPT_EMPTY, -1);
    case ZIP_SOURCE_ACCEPT_EMPTY: return 0; // an empty file is not an archive
    case ZIP_SOURCE_BEGIN_WRITE:
        wfd_ = createTempFile(dir_, tempPrefix(), temp_);
        if (wfd_ < 0) {
            writeErrno_ = errno;
            return fail(ZIP_ER_TMPOPEN, errno);
        }
        return 0;
    case ZIP_SOURCE_WRITE:
        if (!writeAll(wfd_, data, len)) {
            writeErrno_ = errno;
            return fail(ZIP_ER_WRITE, errno);
        }
        return static_cast<zip_int64_t>(len);
    case ZIP_SOURCE_SEEK_WRITE: {
        auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &error_);
        if (!args) {
            return -1;
        }
        if (lseek(wfd_, args->offset, args->whence) < 0) {
            return fail(ZIP_ER_SEEK, errno);
        }
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
        off_t at = lseek(wfd_, 0, SEEK_CUR);
        if (at < 0) {
            return fail(ZIP_ER_TELL, errno);
        }
        return at;
    }
    case ZIP_SOURCE_COMMIT_WRITE: {
        fchmod(wfd_, mode_);
        if (keepOwner_) {
            // Only root may give a file away; anyone else owns the new archive.
            int ignored = fchown(wfd_, uid_, gid_);
            (void)ignored;
        }
        // Flushed before the rename, so a crash leaves the old archive or the whole new one.
        int rc = fsync(wfd_);
        int err = errno;
        if (close(wfd_) != 0 && rc == 0) {
            rc = -1;
            err = errno;
        }
        wfd_ = -1;
        if (rc != 0) {
            writeErrno_ = err;
            return fail(ZIP_ER_WRITE, err);
        }
        committed_ = true;
        return 0;
    }
    case ZIP_SOURCE_ROLLBACK_WRITE:
        if (wfd_ >= 0) {
            close(wfd_);
            wfd_ = -1;
        }
        if (!temp_.empty()) {
            removeTempFile(temp_);
            temp_.clear();
        }
        committed_ = false;
        return 0;
    case ZIP_SOURCE_REMOVE:
        // Only asked for when no member is left, which adding never causes.
        return fail(ZIP_ER_REMOVE, EPERM);
    default: return fail(ZIP_ER_OPNOTSUPP, 0);
    }
}

struct Input {
    std::string path; // as found on disk
    std::string base;
    int fd = -1;
    struct stat st {};
};

// Opens every named file before anything is written. Returns an exit code on failure.
int openInputs(const Options& opt, std::vector<Input>& inputs) {
    for (const std::string& arg : opt.files) {
        Input in;
        in.path = resolvePath(arg);
        struct stat lst {};
        if (lstat(in.path.c_str(), &lst) != 0) {
            std::fprintf(stderr, "pkzip: warning: file not found: %s\n", shownName(arg).c_str());
            continue;
        }
        in.fd = open(in.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (in.fd < 0) {
            std::fprintf(stderr, "pkzip: cannot open %s: %s\n", shownName(in.path).c_str(),
                         std::strerror(errno));
            return code::cannot_open;
        }
        inputs.push_back(in); // closed by the caller from here on
        Input& added = inputs.back();
        if (fstat(added.fd, &added.st) != 0 || !S_ISREG(added.st.st_mode)) {
            std::fprintf(stderr, "pkzip: warning: not a regular file: %s\n",
                         shownName(arg).c_str());
            close(added.fd);
            inputs.pop_back();
            continue;
        }
        fcntl(added.fd, F_SETFL, fcntl(added.fd, F_GETFL) & ~O_NONBLOCK);
        added.base = std::string(baseName(added.path));
    }
    return -1;
}

// A source for one member; the first one takes over the descriptor opened up front, any
// further one (a name found twice in the archive) opens the file again.
zip_source_t* sourceFor(zip_t* za, Input& in, ProgressReport& progress,
                        const EarlierMember* earlier = nullptr) {
    int fd = in.fd;
    in.fd = -1;
    if (fd < 0) {
        fd = open(in.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return nullptr;
        }
    }
    return deflatedSource(za, fd, progress, earlier);
}

// The member's date comes from the file, and nothing of the old member's metadata may
// bring the old date back.
bool describeMember(zip_t* za, zip_uint64_t index, const Input& in) {
    for (zip_uint16_t id : {0x5455, 0x5855, 0x000a}) {
        zip_file_extra_field_delete_by_id(za, index, id, ZIP_EXTRA_FIELD_ALL,
                                          ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
    }
    zip_uint32_t attributes = (S_IFREG | (in.st.st_mode & 0777)) << 16;
    if (!(in.st.st_mode & S_IWUSR)) {
        attributes |= 0x01; // DOS read-only
    }
    // ZIP_CM_DEFAULT rather than ZIP_CM_DEFLATE: libzip takes a method equal to the old
    // member's as "unchanged" and would drop the request. It then takes the source's
    // method, deflate, and copies the bytes as they come.
    return zip_file_set_mtime(za, index, clampToDos(in.st.st_mtime), 0) == 0 &&
           zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, attributes) == 0 &&
           zip_set_file_compression(za, index, ZIP_CM_DEFAULT, 0) == 0;
}

int closeFailureCode(const ReplacingSource& source, zip_t* za) {
    if (source.writeErrno() != 0) {
        return writeFailureCode(source.writeErrno());
    }
    if (source.readFailed()) {
        return code::bad_archive;
    }
    int ze = zip_error_code_zip(zip_get_error(za));
    if (ze == ZIP_ER_READ || ze == ZIP_ER_OPEN) {
        return code::cannot_open; // a file being added could not be read
    }
    return code::bad_archive;
}

class Zipper {
public:
    explicit Zipper(const Options& opt) : opt_(opt), progress_(opt.progressFd) {}
    ~Zipper() {
        for (Input& in : inputs_) {
            if (in.fd >= 0) {
                close(in.fd);
            }
        }
    }
    Zipper(const Zipper&) = delete;
    Zipper& operator=(const Zipper&) = delete;

    int run();

private:
    int checkArchive();
    // Adds or replaces each input's members; `changed` once any was.
    int update(zip_t* za, bool& changed);
    int add(zip_t* za, Input& in);
    int replace(zip_t* za, Input& in, zip_uint64_t index);
    // Opens the archive through `source` into `za`.
    int openArchive(ReplacingSource& source, zip_t*& za);
    // The changed archive written beside the old one and renamed over it.
    int writeArchive(zip_t* za, ReplacingSource& source);

    const Options& opt_;
    std::string archive_;
    std::string dir_;
    bool exists_ = false;
    struct stat archiveStat_ {};
    std::vector<Input> inputs_;
    ProgressReport progress_;
};

int Zipper::checkArchive() {
    archive_ = resolvePath(opt_.archive);
    dir_ = dirName(archive_);
    if (stat(archive_.c_str(), &archiveStat_) == 0) {
        if (!S_ISREG(archiveStat_.st_mode)) {
            std::fprintf(stderr, "pkzip: not an archive file: %s\n", shownName(archive_).c_str());
            return code::not_found;
        }
        exists_ = true;
        // libzip would replace a read-only archive without a word, since it renames a new
        // file over it; the permission bits say read-only even to root.
        if ((archiveStat_.st_mode & 0222) == 0) {
            std::fprintf(stderr, "pkzip: archive is read-only: %s\n", shownName(archive_).c_str());
            return code::read_only;
        }
        // Writable by its bits, but not by us or not on this file system: the system says
        // which.
        if (access(archive_.c_str(), W_OK) != 0) {
            std::fprintf(stderr, "pkzip: cannot write %s: %s\n", shownName(archive_).c_str(),
                         std::strerror(errno));
            return code::read_only;
        }
    } else if (opt_.mode == Mode::Freshen) {
        std::fprintf(stderr, "pkzip: archive not found: %s\n", shownName(archive_).c_str());
        return code::not_found;
    }
    struct stat dst {};
    if (stat(dir_.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode)) {
        std::fprintf(stderr, "pkzip: directory not found: %s\n", shownName(dir_).c_str());
        return code::not_found;
    }
    if (access(dir_.c_str(), W_OK) != 0) {
        std::fprintf(stderr, "pkzip: cannot write in %s: %s\n", shownName(dir_).c_str(),
                     std::strerror(errno));
        return code::read_only;
    }
    return -1;
}

// libzip keeps member dates as time_t, so a DOS date of zero (some BBS software writes it)
// would come out of the round trip as 30 November 1980. Such members get the DOS epoch,
// which is also what pkunzip gives their files.
void settleInvalidDates(zip_t* za) {
    zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, i, 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME) &&
            st.mtime < dosEpoch()) {
            zip_file_set_mtime(za, i, dosEpoch(), 0);
        }
    }
}

// The archive's members that `in` replaces: those of its name, without regard to case.
std::vector<zip_uint64_t> membersNamed(zip_t* za, const Input& in) {
    std::vector<zip_uint64_t> matches;
    zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* name = zip_get_name(za, i, ZIP_FL_ENC_RAW);
        if (name && sameName(baseName(name), in.base)) {
            matches.push_back(i);
        }
    }
    return matches;
}

int cannotRead(const Input& in) {
    std::fprintf(stderr, "pkzip: cannot open %s: %s\n", shownName(in.path).c_str(),
                 std::strerror(errno));
    return code::cannot_open;
}

int libzipFailed(const Input& in, zip_t* za) {
    std::fprintf(stderr, "pkzip: %s: %s\n", shownName(in.base).c_str(), zip_strerror(za));
    return code::bad_archive;
}

int Zipper::add(zip_t* za, Input& in) {
    zip_source_t* src = sourceFor(za, in, progress_);
    if (!src) {
        return cannotRead(in);
    }
    zip_int64_t index = zip_file_add(za, in.base.c_str(), src, ZIP_FL_ENC_GUESS);
    if (index < 0) {
        zip_source_free(src);
        return libzipFailed(in, za);
    }
    if (!describeMember(za, static_cast<zip_uint64_t>(index), in)) {
        return libzipFailed(in, za);
    }
    std::printf("  Adding: %s\n", shownName(in.base).c_str());
    return -1;
}

int Zipper::replace(zip_t* za, Input& in, zip_uint64_t index) {
    // A member replaced by a file that changed little keeps most of its bytes.
    EarlierMember earlier{archive_, index, 0};
    zip_stat_t old;
    zip_stat_init(&old);
    bool reusable = zip_stat_index(za, index, 0, &old) == 0 && (old.valid & ZIP_STAT_SIZE);
    earlier.size = old.size;
    zip_source_t* src = sourceFor(za, in, progress_, reusable ? &earlier : nullptr);
    if (!src) {
        return cannotRead(in);
    }
    if (zip_file_replace(za, index, src, 0) != 0) {
        zip_source_free(src);
        return libzipFailed(in, za);
    }
    if (!describeMember(za, index, in)) {
        return libzipFailed(in, za);
    }
    std::printf("  %s: %s\n", opt_.mode == Mode::Freshen ? "Freshening" : "Updating",
                shownName(zip_get_name(za, index, ZIP_FL_ENC_RAW)).c_str());
    return -1;
}

int Zipper::update(zip_t* za, bool& changed) {
    settleInvalidDates(za);
    for (Input& in : inputs_) {
        std::vector<zip_uint64_t> matches = membersNamed(za, in);
        if (matches.empty() && opt_.mode == Mode::Freshen) {
            std::fprintf(stderr, "pkzip: warning: %s is not in the archive\n",
                         shownName(in.base).c_str());
            continue;
        }
        if (matches.empty()) {
            if (int rc = add(za, in); rc >= 0) {
                return rc;
            }
            changed = true;
            continue;
        }
        for (zip_uint64_t index : matches) {
            if (int rc = replace(za, in, index); rc >= 0) {
                return rc;
            }
            changed = true;
        }
    }
    return -1;
}

int Zipper::openArchive(ReplacingSource& source, zip_t*& za) {
    if (exists_) {
        if (!source.openExisting(archiveStat_)) {
            std::fprintf(stderr, "pkzip: cannot read %s: %s\n", shownName(archive_).c_str(),
                         std::strerror(errno));
            return code::not_found;
        }
    } else {
        source.setNewFileMode(newFileMode());
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_function_create(ReplacingSource::callback, &source, &error);
    za = src ? zip_open_from_source(src, ZIP_CREATE, &error) : nullptr;
    if (!za) {
        std::fprintf(stderr, "pkzip: %s: %s\n", shownName(archive_).c_str(),
                     zip_error_strerror(&error));
        zip_error_fini(&error);
        if (src) {
            zip_source_free(src);
        }
        return code::bad_archive;
    }
    zip_error_fini(&error);
    return -1;
}

int Zipper::writeArchive(zip_t* za, ReplacingSource& source) {
    if (zip_close(za) != 0) {
        std::fprintf(stderr, "pkzip: writing %s: %s\n", shownName(archive_).c_str(),
                     zip_strerror(za));
        int rc = closeFailureCode(source, za);
        zip_discard(za);
        removeAllTempFiles();
        return rc;
    }
    if (!source.committed()) {
        return code::ok;
    }
    const std::string& temp = source.tempPath();
    if (opt_.keepDate && exists_) {
        timespec times[2] = {archiveStat_.st_atim, archiveStat_.st_mtim};
        utimensat(AT_FDCWD, temp.c_str(), times, 0);
    }
    InterruptHold hold;
    hold.holdUntilExit();
    if (rename(temp.c_str(), archive_.c_str()) != 0) {
        int err = errno;
        std::fprintf(stderr, "pkzip: cannot replace %s: %s\n", shownName(archive_).c_str(),
                     std::strerror(err));
        removeTempFile(temp);
        return writeFailureCode(err);
    }
    forgetTempFile(temp);
    return code::ok;
}

int Zipper::run() {
    if (int rc = checkArchive(); rc >= 0) {
        return rc;
    }
    if (int rc = openInputs(opt_, inputs_); rc >= 0) {
        return rc;
    }
    if (inputs_.empty()) {
        std::fputs("pkzip: nothing to do\n", stderr);
        return code::nothing_to_add;
    }
    ReplacingSource source(archive_, dir_);
    zip_t* za = nullptr;
    if (int rc = openArchive(source, za); rc >= 0) {
        return rc;
    }
    std::printf("%s ZIP: %s\n", exists_ ? "Updating" : "Creating", shownName(archive_).c_str());

    bool changed = false;
    int rc = update(za, changed);
    if (rc < 0 && !changed) {
        std::fputs("pkzip: nothing to do\n", stderr);
        rc = code::nothing_to_add;
    }
    if (rc >= 0) {
        zip_discard(za);
        return rc;
    }
    return writeArchive(za, source);
}

} // namespace

int main(int argc, char** argv) {
    installInterruptCleanup();
    Options opt;
    if (int rc = parseArgs(argc, argv, opt); rc >= 0) {
        return rc;
    }
    if (opt.progressFd >= 0) {
        // A reader that went away must not end the run.
        std::signal(SIGPIPE, SIG_IGN);
    }
    int rc = Zipper(opt).run();
    std::fflush(stdout);
    return rc;
}
