// The plain procedures of start-up and the opening window: the configuration file,
// the packet-name filter, the packet list line.
#pragma once

#include "common/guard.h"
#include "common/state.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace startup {

// The window title that begins every caption of the program.
extern const char* const ProgramTitle;

constexpr const char* ConfigFileName = "TALLPOST.CFG";

// The seven lines of TALLPOST.CFG in their order.
using ConfigLines = std::array<std::string, 7>;
Configuration toConfiguration(const ConfigLines& lines);

// TALLPOST.CFG as found in the current directory (any letter case), or empty.
std::string findConfigFile();

// Reads the configuration file's lines, converting CP437 text to UTF-8 when the file is
// not UTF-8. Throws IoError 62 when the file ends before `count` lines were read (with
// allowShort, the missing lines stay empty instead).
ConfigLines readConfigLines(const std::string& path, bool allowShort);

// Writes the seven lines, trailing blanks removed, each ended by CR LF, replacing the
// file (keeping the spelling of an existing one) in one step: a failed write leaves the
// file as it was.
void writeConfigFile(const ConfigLines& lines);

// The directory fields end with "/": trailing blanks go, a missing "/" is added.
std::string withTrailingSlash(const std::string& dir);
std::string trimRight(const std::string& s);
std::string trim(const std::string& s);

// True when the file found in the mail packet directory counts as a mail packet.
bool isMailPacketName(const std::string& name);

// "###,###,###": digits grouped by three with commas.
std::string groupedNumber(std::int64_t n);

// "03/05/1993 - 09:07 - 1,234,567 Bytes", or "" for a file that does not exist; under
// the standard error guard.
std::string FileInfoLine(GuardContext& guards, const std::string& path);

// The packet list line: the name padded to 15 characters, then its file information.
std::string packetLine(const std::string& name, const std::string& info);

// Two directory settings that name the same directory (real paths compared; an empty
// setting is the current directory).
bool sameDirectory(const std::string& a, const std::string& b);

// A directory, and what it is to the user ("your home directory").
struct NamedDirectory {
    std::string dir;
    std::string what;
};

// Directories that can never be a work directory, since closing a packet deletes every
// file of it: "/", the user's home directory, and the directories directly under "/",
// "/usr", "/usr/local" and "/var".
std::vector<NamedDirectory> sharedSystemDirectories();

// The real place of a directory setting, ending with "/": the absolute path with "." and
// ".." taken out and symbolic links followed (an empty setting is the current directory).
std::string realDirectory(const std::string& dir);

// What refuses a work directory that is the same as another: that one named as `what`
// ("your Mail Reply Directory"), then the work directory as set and, where it differs,
// its real place.
std::string sharedWorkDirText(const std::string& workDir, const std::string& what);

// Removes what a run that was killed part-way through a write left behind: the program's
// temporary files in the current directory and the four directories of the settings
// (those of runs still alive excepted), the archivers' temporary archives and members,
// and the compaction's work copy beside a reply file in WorkDir; those two only while
// no other run holds WorkDir's lock, and a board's reply packet's temporary not while
// another run holds that board's lock. Nothing else is touched; a directory that cannot
// be read is passed over. Returns how many went.
int RemoveLeftovers(const Configuration& config);

// The defaults the configuration window offers when there is no file.
ConfigLines defaultConfigLines(const std::string& programDir);

// Where an installation keeps the archivers, relative to the directory of tallpost
// ("../libexec/tallpost/" for a program in "<prefix>/bin/").
extern const char* const ArchiversFromProgramDir;

// The archiver directory of an installation whose tallpost is in programDir, ending with
// "/" (whether or not it is there).
std::string installedArchiverDir(const std::string& programDir);

// True when dir holds both pkzip and pkunzip (letter case ignored), as start-up checks.
bool holdsArchivers(const std::string& dir);

// The ArchiverDir offered by default: the installation's archiver directory when it holds
// the archivers, else the directory of tallpost itself (a build tree or a copy of its own).
std::string defaultArchiverDir(const std::string& programDir);

// The installation's archiver directory when the configured one lacks the archivers and
// it has them, else "": a configuration written when the archivers were installed
// elsewhere (beside tallpost in "/usr/bin/") keeps working after they moved.
std::string movedArchiverDir(const std::string& configured, const std::string& programDir);

} // namespace startup
