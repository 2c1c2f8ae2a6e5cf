/*
 * Finds local midnight on 1 January 1980 with mktime and raises earlier times to it.
 */
#include "tools/zip/dos_time.h"

namespace archiver {

time_t dosEpoch() {
    std::tm tm{};
    tm.tm_year = 80;
    tm.tm_mday = 1;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

time_t clampToDos(time_t t) {
    time_t epoch = dosEpoch();
    return t < epoch ? epoch : t;
}

} // namespace archiver
