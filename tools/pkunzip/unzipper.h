// Extracting a zip archive into one directory, as pkunzip does; a library of its own so
// that the fuzz target runs the same code as the program.
//
// Every member is written into the target directory without its directory. A member name
// matches an existing file without regard to case, and the existing spelling is kept.
// Without `overwrite` an existing file is left alone and reported: PKUNZIP asks in that
// case, and a caller that cannot answer gets "no".
//
// Nothing is written unless every member can be read whole: a member that replaces an
// existing file is extracted into a hidden temporary file beside it, and all of those are
// renamed into place only at the end; one whose file is new is written under its own name
// (a rename for each of a packet's hundreds of small files would cost more than the rest of
// the run). A failure or an interrupt removes the temporary files and the new ones. A
// member that only fails its CRC check is kept, with a warning and exit code 1: a packet
// with one damaged message is still worth reading.
#pragma once

#include <string>
#include <vector>

namespace archiver {

struct UnzipOptions {
    std::string archive;
    std::string target = ".";
    std::vector<std::string> patterns; // members to extract, DOS wildcards; none for all
    bool overwrite = false;
};

// Extracts the members the options name, telling each on stdout and every fault on stderr.
// Returns pkunzip's exit code (see exit_codes.h).
int unzipArchive(UnzipOptions options);

} // namespace archiver
