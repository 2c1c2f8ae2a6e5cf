/*
 * Turns errno values into a small set of codes, and codes into the words the user reads. An
 * IoError builds its whole message while it is constructed, from the code, the code's text and the
 * path, so what() only hands out a finished string. The errno is kept beside the code because
 * several errnos share one code, and the error's own text still has to tell one of them apart.
 */
#include "common/errors.h"

#include <cerrno>
#include <cstdio>

namespace errors {
namespace {

struct Entry {
    int code;
    std::string_view text;
};

// The texts exactly as the user has always seen them, misspellings included.
constexpr Entry kTexts[] = {
    {1, "NEXT without FOR"},
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {8, "Label NOT defined"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {11, "Division by zero"},
    {12, "Illegal in direct mode"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {18, "FUNCTION not defined"},
    {19, "No Resume"},
    {20, "Resume without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {26, "FOR without NEXT"},
    {27, "Out of paper"},
    {35, "SUB or FUNCTION not defined"},
    {37, "Argument-countmismatch"},
    {38, "Array NOT defined"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File NOT found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk NOT ready"},
    {72, "Disk-media error"},
    {73, "Feature unavailable"},
    {74, "Can't rename with different drive"},
    {75, "Path/File access error"},
    {76, "Path NOT found"},
    {80, "Feature removed"},
};

} // namespace

// A linear search, so the table's order does not matter and its numbers may have gaps: 15 runs
// through to the end and gives an empty view. The views point at string literals and stay valid
// for the whole run.
std::string_view text(int code) {
    for (const auto& e : kTexts) {
        if (e.code == code) {
            return e.text;
        }
    }
    return {};
}

std::string genericText(int code) {
    char digits[16];
    // Five digits is a minimum width, not a limit: 53 gives "00053", and even the longest int, 11
    // characters with its sign, fits the buffer.
    std::snprintf(digits, sizeof digits, "%05d", code);
    return std::string("Error ") + digits + " occurred";
}

int fromErrno(int err, Missing missing) {
    switch (err) {
    case 0: return None;
    // The only errno whose code depends on what the caller was looking for.
    case ENOENT: return missing == Missing::Directory ? PathNotFound : FileNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return PermissionDenied;
    case EEXIST: return FileAlreadyExists;
    case EMFILE:
    case ENFILE: return TooManyFiles;
    case EIO: return DeviceIoError;
    case EBADF: return BadFileNumber;
    case ENAMETOOLONG: return BadFileName;
    case EXDEV: return RenameAcrossDrives;
    case ENOMEM: return OutOfMemory;
    case ENXIO:
    case ENODEV: return DeviceUnavailable;
    case ETIMEDOUT: return DeviceTimeout;
    default:
        // ENOTDIR, EISDIR, ELOOP, ENOTEMPTY, EBUSY and whatever else a path can run
        // into: DOS called all of these an access error.
        return PathFileAccess;
    }
}

} // namespace errors

IoError::IoError(int code, std::string path) : IoError(code, 0, std::move(path)) {}

IoError::IoError(int code, std::string path, std::string detail)
    : IoError(code, 0, std::move(path)) {
    detail_ = std::move(detail);
    // The delegated constructor has already built the message, so the detail goes after the path.
    // It is read from detail_, since the parameter has been moved from.
    message_ += "; " + detail_;
}

IoError::IoError(int code, int osError, std::string path)
    : code_(code), osError_(osError), path_(std::move(path)) {
    message_ = errors::genericText(code_);
    // Safe to call here, as code_ and osError_ are already set. ENOENT on "a.txt" gives "Error
    // 00053 occurred: File NOT found (a.txt)"; a code without a text leaves out the colon part.
    if (std::string_view t = text(); !t.empty()) {
        message_ += ": ";
        message_ += t;
    }
    if (!path_.empty()) {
        message_ += " (" + path_ + ")";
    }
}

std::string_view IoError::text() const noexcept {
    // EROFS shares code 70 with EACCES and EPERM, so only the kept errno shows the difference. An
    // error made from a bare code has errno 0 and gets the table's text.
    if (osError_ == EROFS && code_ == errors::PermissionDenied) {
        return "Read-only file system";
    }
    return errors::text(code_);
}

IoError IoError::fromErrno(int err, std::string path, errors::Missing missing) {
    return IoError(errors::fromErrno(err, missing), err, std::move(path));
}
