// Error codes: every failure of the file, directory, printer and program layer carries
// one of the small codes below (0 is no failure), and the user sees them through the
// error dialog. Operating-system errors are mapped onto them in one place.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace errors {

// The codes ordinary use meets; the rest of the table is reached by number.
constexpr int None = 0;
constexpr int OutOfMemory = 7;
constexpr int DeviceTimeout = 24;
constexpr int InternalError = 51;
constexpr int BadFileNumber = 52;
constexpr int FileNotFound = 53;
constexpr int BadFileMode = 54;
constexpr int DeviceIoError = 57;
constexpr int FileAlreadyExists = 58;
constexpr int DiskFull = 61;
constexpr int InputPastEnd = 62;
constexpr int BadFileName = 64;
constexpr int TooManyFiles = 67;
constexpr int DeviceUnavailable = 68;
constexpr int PermissionDenied = 70;
constexpr int RenameAcrossDrives = 74;
constexpr int PathFileAccess = 75;
constexpr int PathNotFound = 76;

// The code's text as the user sees it; empty for a code the table does not name.
std::string_view text(int code);

// "Error 00053 occurred": the code in five digits with leading zeros.
std::string genericText(int code);

// What a missing name was expected to be, since ENOENT means 53 for a file and 76 for
// a directory.
enum class Missing { File, Directory };

// The code for an errno value.
int fromErrno(int err, Missing missing = Missing::File);

} // namespace errors

// A failure of the file and program layer. Guards catch it; whatever no guard catches
// ends the program with what() as its last message.
class IoError : public std::exception {
public:
    explicit IoError(int code, std::string path = {});
    // With a line that tells the user more than the code's text: what is missing, say.
    IoError(int code, std::string path, std::string detail);

    int code() const noexcept { return code_; }
    // The errno the failure came from, 0 when it came from none.
    int osError() const noexcept { return osError_; }
    // What the user is told of it: the code's text, except that a file system mounted
    // read-only is named as such, since no permission of the user's would help there.
    std::string_view text() const noexcept;
    // The file or directory concerned, when there is one.
    const std::string& path() const noexcept { return path_; }
    // The line that says more, shown below the code's text; empty when there is none.
    const std::string& detail() const noexcept { return detail_; }
    const char* what() const noexcept override { return message_.c_str(); }

    // A failure from errno, mapped as errors::fromErrno does.
    static IoError fromErrno(int err, std::string path,
                             errors::Missing missing = errors::Missing::File);

private:
    IoError(int code, int osError, std::string path);

    int code_;
    int osError_;
    std::string path_;
    std::string detail_;
    std::string message_;
};
