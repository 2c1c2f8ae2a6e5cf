/*
 * Turns a local calendar time into a time_t and stamps it on a file as its modification time; the
 * overload taking date parts does both.
 */
#include "file_times.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>

namespace testing_times {

std::time_t localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // With -1, mktime itself works out whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

void setModificationTime(const std::string& path, std::time_t when) {
    // utimensat takes the access time first; UTIME_OMIT leaves it as it is.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        throw std::runtime_error("cannot set the time of " + path);
    }
}

void setModificationTime(const std::string& path, int year, int month, int day, int hour,
                         int minute, int second) {
    setModificationTime(path, localTime(year, month, day, hour, minute, second));
}

} // namespace testing_times
