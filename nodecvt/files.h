// The few file services the converter needs: DOS-style failure codes, a line reader that
// accepts CR, CR LF and LF line ends, and buffered writers for CNET.TP and the screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nodecvt {

// The BASIC run-time error numbers the DOS converter reported, so that its texts stay the same.
enum class ErrorCode {
    IllegalFunctionCall = 5,
    OutOfMemory = 7,
    BadFileNameOrNumber = 52,
    FileNotFound = 53,
    DeviceIoError = 57,
    FileAlreadyExists = 58,
    DiskFull = 61,
    InputPastEndOfFile = 62,
    BadFileName = 64,
    TooManyFiles = 67,
    PermissionDenied = 70,
    PathFileAccessError = 75,
    PathNotFound = 76,
};

const char* errorText(ErrorCode code);

// Ends the conversion; thrown by the file services.
struct Failure {
    ErrorCode code;
};

// The name to open for `name`: the name itself when something of that name exists, else the
// first regular, non-hidden file of its directory whose name differs only in letter case (names
// are case-blind, as on DOS), else `name` unchanged. Only the last component is matched so.
std::string findFile(const std::string& name);

class LineReader {
public:
    // Throws Failure when `path` cannot be opened or is a directory.
    explicit LineReader(const std::string& path);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // True when no byte is left to read.
    bool atEnd();
    // The next line without its line end; the last line of the file may have none.
    void readLine(std::string& line);

private:
    bool fill();

    int fd_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool exhausted_ = false;
    bool lfMayFollow_ = false; // the last line ended with CR, which may be half of CR LF
};

// Buffered output to a file that it creates or empties; every failure throws.
class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void put(std::string_view text) {
        buffer_.append(text);
        if (buffer_.size() >= kFlushSize) {
            flush();
        }
    }
    void flush();
    // Flushes and closes. The destructor does the same without reporting failures.
    void close();

private:
    static constexpr std::size_t kFlushSize = 64 * 1024;
    int fd_;
    std::string buffer_;
};

// Buffered standard output. Failures to show text are ignored: the screen only reports
// progress, and CNET.TP must be finished even when nobody watches.
class Screen {
public:
    Screen() = default;
    ~Screen() { flush(); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    void put(std::string_view text) {
        buffer_.append(text);
        if (buffer_.size() >= kFlushSize) {
            flush();
        }
    }
    void flush();

private:
    static constexpr std::size_t kFlushSize = 64 * 1024;
    std::string buffer_;
};

} // namespace nodecvt
