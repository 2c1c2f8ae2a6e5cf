// pkunzip: extracts a zip archive into one directory, as PKUNZIP 2.x does for tallpost.
//
//   pkunzip [-o] ARCHIVE [TARGETDIR/] [PATTERN...]
//
// Options may stand anywhere ("--" ends them); -o overwrites existing files. What is
// written, and how, is told in unzipper.h.

#include "tools/pkunzip/unzipper.h"
#include "tools/zip/cleanup.h"
#include "tools/zip/exit_codes.h"
#include "tools/zip/names.h"

#include "tallpost_version.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace archiver;
namespace code = archiver::unzip_exit;

constexpr const char* kUsageLine = "Usage: pkunzip [-o] ARCHIVE [TARGETDIR/] [PATTERN...]\n";

void usage() {
    std::fputs(kUsageLine, stderr);
    std::fputs("Try 'pkunzip --help' for more information.\n", stderr);
}

void help() {
    std::fputs(kUsageLine, stdout);
    std::fputs(
        "Extracts the members of a zip archive that match the DOS wildcard PATTERNs (all\n"
        "when none is given) into TARGETDIR, the current directory by default, each without\n"
        "its directory. Names match existing files without regard to case. Nothing is written\n"
        "unless every member can be read whole, but a member that fails its CRC check is\n"
        "kept, with a warning; unsafe member names refuse the archive.\n"
        "\n"
        "  -o         overwrite existing files (without it they are left alone)\n"
        "  --help     this text\n"
        "  --version  the version\n"
        "  --         ends the options\n"
        "\n"
        "Exit status: 0 done, 1 warning (e.g. a CRC error), 3 bad archive, 9 file not\n"
        "found, 10 bad option, 11 no files to extract, 50 disk full, 51 unexpected end\n"
        "of archive, 255 interrupted. See pkunzip(1).\n",
        stdout);
}

// Returns the exit code to stop with (help, the version, a bad option), or -1 to go on.
int parseArgs(int argc, char** argv, UnzipOptions& opt) {
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            if (arg == "-o" || arg == "-O") {
                opt.overwrite = true;
            } else if (arg == "--help") {
                help();
                return code::ok;
            } else if (arg == "--version") {
                std::printf("pkunzip (TALLPOST) %s\n", TALLPOST_VERSION);
                return code::ok;
            } else {
                std::fprintf(stderr, "pkunzip: unknown option %s\n", shownName(arg).c_str());
                usage();
                return code::bad_option;
            }
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty()) {
        usage();
        return code::bad_option;
    }
    opt.archive = positional[0];
    size_t next = 1;
    // As with PKUNZIP, the target is told apart from a member pattern by its trailing separator
    // (or by being a directory).
    if (next < positional.size() &&
        (positional[next].ends_with('/') || isDirectory(positional[next]))) {
        opt.target = positional[next++];
    }
    opt.patterns.assign(positional.begin() + static_cast<long>(next), positional.end());
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    installInterruptCleanup();
    // The C library looks at /etc/localtime again for every member's date unless TZ names
    // the zone; this names the same one, once.
    setenv("TZ", ":/etc/localtime", 0);
    UnzipOptions opt;
    if (int rc = parseArgs(argc, argv, opt); rc >= 0) {
        return rc;
    }
    int rc = unzipArchive(opt);
    std::fflush(stdout);
    return rc;
}
