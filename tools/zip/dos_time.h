// Zip members carry DOS dates, which start at 1 January 1980 (local time).
#pragma once

#include <ctime>

namespace archiver {

time_t dosEpoch();

// `t`, or the DOS epoch for anything earlier. libzip would keep the month and day of an
// earlier date and only move the year (1979-11-30 becomes 1980-11-30).
time_t clampToDos(time_t t);

} // namespace archiver
