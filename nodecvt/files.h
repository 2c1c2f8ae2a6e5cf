// The few file services the converter needs: DOS-style failure codes, a line reader that
// accepts CR, CR LF and LF line ends and tells the file's encoding, and buffered writers
// for CNET.TP and the screen.
#pragma once

#include <string>
#include <string_view>

#include "text.h"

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

// Where CNET.TP (name) is written: in the current directory when it holds a
// TALLPOST.CFG, else in $XDG_CONFIG_HOME/tallpost/ (~/.config/tallpost/ when that is
// not set to an absolute path), which is made when missing. tallpost looks there.
// Throws Failure when the directory cannot be made.
std::string nodeListPath(const std::string& name);

// The whole node list, read at once: its encoding is known only once every byte is seen.
class LineReader {
public:
    // Throws Failure when `path` cannot be opened or read, or is a directory.
    explicit LineReader(const std::string& path);
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // UTF-8 when the whole file is valid UTF-8, else CP437.
    Encoding encoding() const { return encoding_; }
    // True when no byte is left to read.
    bool atEnd() const { return pos_ == text_.size(); }
    // The next line without its line end; the last line of the file may have none.
    void readLine(std::string& line);

private:
    std::string text_; // without the Ctrl-Z that ends a DOS text file
    std::size_t pos_ = 0;
    Encoding encoding_ = Encoding::Cp437;
};

// Buffered output that replaces a file: the text goes into a hidden file beside it
// (".tallpost-" PID "-" N "-" NAME, made anew), which is flushed to the disk and renamed over it
// when closed, so that a kill or a crash part-way leaves the old file whole. Every failure throws.
// Destroyed without close(), it removes the hidden file and the old file stays as it was.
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
    // Flushes, closes and renames over the file.
    void close();

private:
    // Flushed to the disk and renamed over the file; 0 or the error number.
    int finish();

    static constexpr std::size_t kFlushSize = 64 * 1024;
    int fd_;
    std::string path_;
    std::string temporary_;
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
