// The small file utilities of the packet list and the reply-file handling. They never
// throw: a file that cannot be opened shows in their results. Names are full paths and
// are found without regard to letter case; they are not cut to 79 characters, since
// Linux paths are routinely longer.
#pragma once

#include <cstdint>
#include <string>

// True when the name is that of a regular file (letter case ignored). It is a name, not
// a pattern: a board id or packet name may hold ";", "*" or "?".
bool FileExists(const std::string& name);

// Copies source to destination (created or replaced) in blocks of 16384 bytes and
// gives the copy the source's modification time. Returns 0, or the system's error
// number for the failing step (2 for an empty name, ENOSPC for a short write). The
// copy is written under a temporary name beside the destination and renamed over it
// when whole: a failed copy leaves the destination as it was, and no part-copy.
// Copying a file onto itself leaves it as it is.
int CopyFileKeepStamp(const std::string& source, const std::string& destination);

// The modification date in local time; month -1 (day and year untouched) when the file
// cannot be opened.
void FileDate(const std::string& name, std::int16_t& month, std::int16_t& day, std::int16_t& year);

// The modification time in local time, seconds rounded down to an even number as DOS
// stored them; hour -1 (minute and second untouched) when the file cannot be opened.
void FileTime(const std::string& name, std::int16_t& hour, std::int16_t& minute,
              std::int16_t& second);

// The length in bytes; 0 when the file cannot be opened (and at most 2^31 - 1).
std::int32_t FileSize(const std::string& name);
