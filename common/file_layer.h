// The file layer. Every file the program reaches goes through here, so that names are
// matched as DOS matched them: without regard to letter case, with DOS wildcards, and
// only ever against regular, non-hidden files. Failures throw IoError with the codes
// of errors.h.
#pragma once

#include "common/errors.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files {

// ------------------------------------------------------------------ names and patterns

// A path cut at its last "/": the directory keeps the "/" ("" for a bare name, which
// lives in the current directory), the name is the rest.
struct SplitPath {
    std::string dir;
    std::string name;
};
SplitPath splitPath(const std::string& path);

// Letter case ignored for ASCII letters; other bytes compare as they are.
bool sameName(std::string_view a, std::string_view b);
// Sorting order of listings: letter case ignored, ties by bytes.
bool nameLess(std::string_view a, std::string_view b);

// One DOS wildcard pattern against one name. Name and pattern are split at their last
// dot into base and extension, and each part is matched on its own: "?" is any one
// character (or none, at the end of a part), "*" any run of characters. An extension
// of "*" also matches a name without one, so "*.*" and "BLT*.*" take names with or
// without a dot; "*" alone takes every name. Hidden names (".profile") never match.
bool matches(std::string_view pattern, std::string_view name);

// "BLT*.* ; WELCOM*.*": patterns separated by ";", blanks around each dropped.
std::vector<std::string> splitPatternList(std::string_view patternList);
bool matchesAny(const std::vector<std::string>& patterns, std::string_view name);

// --------------------------------------------------------------------------- lookups

// The failure of opening path with errno err: ENOENT is 53 when the directory is
// there and only the file is missing, else 76.
IoError openFailure(int err, const std::string& path);

// The spelling under which dir holds name, letter case ignored (the exact spelling
// first, if present); nullopt when there is none or dir cannot be read.
std::optional<std::string> findName(const std::string& dir, const std::string& name);

// The path with its last part spelled as the directory spells it, or unchanged when
// the directory holds no such name. This is how every open and delete finds its file,
// and why a file written anew keeps the spelling of the one it replaces.
std::string resolve(const std::string& path);

// The names of the regular, non-hidden files of dir that match one of the patterns,
// sorted with nameLess. Throws IoError: 76 for a missing directory, 75 for one that
// is not a directory, 70 for one that cannot be read.
std::vector<std::string> listMatching(const std::string& dir, const std::string& patternList);
// The same for patterns taken as they are, never split (the packet pattern of the
// command line is one pattern, ";" and all).
std::vector<std::string> listMatching(const std::string& dir,
                                      const std::vector<std::string>& patterns);

// The spelling under which dir holds a regular, non-hidden file of that name, letter
// case ignored (the exact spelling first, else the first in byte order); nullopt when
// there is none. The name is a name: ";", "*" and "?" are characters of it.
std::optional<std::string> findFile(const std::string& dir, const std::string& name);

// True when the directory of path holds a regular, non-hidden file named as the last
// part of path (letter case ignored; no wildcards). A missing directory holds none.
bool exists(const std::string& path);
bool directoryExists(const std::string& path);

// Deletes the files of dir that match the pattern list; returns how many. Nothing
// matching is no failure.
int deleteMatching(const std::string& dir, const std::string& patternList);

// Deletes one file (53 when there is none).
void remove(const std::string& path);

// Renames a file; fails with 58 when the new name is already taken.
void rename(const std::string& from, const std::string& to);

// Renames a file over another, which it replaces in one step: the target is the old
// file or the new one, never missing or half-written. The target keeps the spelling
// it has; a missing target is created under the spelling given.
void replace(const std::string& from, const std::string& to);

// Creates an absolute directory path one missing component after another; parts that
// are already there are no failure. A relative path fails with 76; directories made
// before a failure stay.
void createDirectoryPath(const std::string& path);

// ------------------------------------------------------------------------------ File

enum class Mode {
    Read,   // an existing file
    Write,  // created, or emptied when it is there
    Append, // created when missing; every write goes to the end
    Update, // an existing file, read and written at any place
    Random, // as Update, but created when missing
    Create, // a new file: fails with 58 when the name is taken, by a link too
};

// An open file. Closed by close(), by its destructor, or by closeAll(); a closed file
// fails every call with 52. Byte positions count from 0.
class File {
public:
    File() = default;
    File(const std::string& path, Mode mode);
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    bool isOpen() const { return fd_ >= 0; }
    // The path as opened, spelled as the directory spells the file.
    const std::string& path() const { return path_; }
    void close();

    std::int64_t size() const;
    void seek(std::int64_t position);

    // Up to count bytes from the position; fewer only at the end of the file.
    std::size_t read(void* buffer, std::size_t count);
    // Exactly count bytes, else 62 (input past end of file).
    void readExact(void* buffer, std::size_t count);
    std::string readExact(std::size_t count);

    // One text line without its ending. Lines end with CR LF, LF or CR; a Ctrl-Z
    // (26) ends the text, as on DOS. False at the end of the text.
    bool readLine(std::string& line);

    void write(std::string_view bytes);
    // Waits until what was written is on the disk itself.
    void sync();

    // Fixed-size records, numbered from 0.
    void readRecord(std::int64_t index, void* buffer, std::size_t recordSize);
    void writeRecord(std::int64_t index, const void* data, std::size_t recordSize);

private:
    friend void closeAll();
    friend void writeWhole(const std::string& path, std::string_view bytes,
                           const std::string& temporary);
    friend int openCount();
    friend std::string readAll(const std::string& path);
    void requireOpen() const;
    void link();
    void unlink();
    void dropBuffer();
    bool fill();

    int fd_ = -1;
    Mode mode_ = Mode::Read;
    std::string path_;
    std::int64_t pos_ = 0;
    // Read-ahead: bytes of the file from bufferStart_.
    std::vector<char> buffer_;
    std::int64_t bufferStart_ = 0;
    bool textEnded_ = false;
    File* prev_ = nullptr;
    File* next_ = nullptr;
};

// Closes every open file, as the program does at packet closing and before it ends.
void closeAll();
// How many files are open (for tests and checks).
int openCount();

// A whole file at once.
std::string readAll(const std::string& path);
void writeAll(const std::string& path, std::string_view bytes);

// ------------------------------------------------------------------ whole replacements

// Writes a file whole so that, whatever stops the program on the way (a kill, a full
// disk, a power cut), path holds its old contents or the new ones, never a part: the
// bytes go into a temporary file beside it, which is flushed to the disk and renamed
// over it. An existing file keeps its spelling, its permission bits and, where the user
// may give it, its owner, and a link the file it points at; a device or a pipe is
// written as it is. A file the user could not write in place (read-only, another's) is
// refused with 70 and left alone. On a failure the temporary file is removed and the
// IoError thrown. The temporary file is named by temporaryPath unless a name is given;
// it is always made anew, never opened through a link or a file already there.
void writeWhole(const std::string& path, std::string_view bytes, const std::string& temporary = {});

// A name for a temporary file in dir, beside the file it is to replace: hidden, so that
// no listing or lookup ever finds it, and holding this process's id, so that a later
// run can tell one left behind by a killed run ("." "tallpost-" PID "-" N "-" name).
std::string temporaryPath(const std::string& dir, const std::string& name);

// Removes from dir the temporary files that runs which are no longer alive left behind;
// returns how many. A directory that cannot be read holds none.
int removeStaleTemporaries(const std::string& dir);

// Flushes dir's entries (a rename into it) to the disk. Failures are ignored: some file
// systems cannot flush a directory, and the rename itself has been made.
void syncDirectory(const std::string& dir);

} // namespace files
