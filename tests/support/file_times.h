// Modification times for the files tests make: a local date and time, as the program
// reads file dates in local time.
#pragma once

#include <ctime>
#include <string>

namespace testing_times {

// The moment of a local date and time.
std::time_t localTime(int year, int month, int day, int hour, int minute, int second = 0);

// Gives the file that modification time; throws std::runtime_error when it cannot.
void setModificationTime(const std::string& path, std::time_t when);
void setModificationTime(const std::string& path, int year, int month, int day, int hour,
                         int minute, int second = 0);

} // namespace testing_times
