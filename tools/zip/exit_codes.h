// The exit codes of PKUNZIP 2.x and PKZIP 2.x, which callers test.
#pragma once

namespace archiver {

namespace unzip_exit {
constexpr int ok = 0;
constexpr int warning = 1; // e.g. a CRC error; the other files were extracted
constexpr int bad_archive = 3;
constexpr int not_found = 9;
constexpr int bad_option = 10;
constexpr int nothing_to_extract = 11;
constexpr int disk_full = 50;
constexpr int unexpected_end = 51;
} // namespace unzip_exit

namespace zip_exit {
constexpr int ok = 0;
constexpr int bad_archive = 3;
constexpr int nothing_to_add = 12;
constexpr int not_found = 13;
constexpr int disk_full = 14;
constexpr int read_only = 15;
constexpr int bad_option = 16;
constexpr int cannot_open = 18;
} // namespace zip_exit

constexpr int interrupted_exit = 255;

} // namespace archiver
