// What the fuzz targets share: a scratch directory of their own, files cut out of one
// input, answers to the error dialog taken from the input, and a way to say that
// something that must hold did not.
#pragma once

#include "common/guard.h"
#include "common/screen.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Stops the run with a report, as a sanitizer would, when what must hold does not.
[[noreturn]] void violated(const std::string& what);
inline void require(bool holds, const std::string& what) {
    if (!holds) {
        violated(what);
    }
}

// The input, read from the front. Past its end every read gives zeros (or nothing).
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    std::uint8_t byte();
    std::uint32_t number(int bytes);
    std::string take(std::size_t count);
    std::string rest();

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// One file cut out of an input.
struct Member {
    std::string name;
    std::string bytes;
};

// The files of an input made by fuzz_pack: one after another, each a byte with the
// name's length, the name, four bytes of little-endian size and the bytes. Names are
// cut to 12 characters of letters, digits, "." "-" and "_" (never a leading dot); a
// size past the end takes what is left.
std::vector<Member> cutFiles(std::string_view input);
std::string packFiles(const std::vector<Member>& members);

// A directory of this process's own under /tmp, emptied for each input and removed at
// exit. Paths end with "/".
class Scratch {
public:
    static Scratch& get();
    const std::string& root() const { return root_; }
    // Empties the root and makes the subdirectories named (each ending with "/").
    void reset(const std::vector<std::string>& dirs = {});
    // Every entry under the root, relative to it, directories ending with "/"; links are
    // listed, never followed.
    std::vector<std::string> tree() const;

private:
    Scratch();
    std::string root_;
};

void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);
bool isFile(const std::string& path);

// The error dialog and the message boxes, answered from the input: each answer is the
// next byte, taken modulo the buttons offered. After a number of questions every
// question is answered Cancel (or No), so that a step failing again and again ends.
class Answers : public ErrorAsker, public ScreenAccess {
public:
    explicit Answers(Bytes& bytes, int limit = 16) : bytes_(bytes), limit_(limit) {}
    int ask(ErrorQuestion question, int code) override;
    void tell(ErrorNotice, int) override {}
    void windowsOff() override {}
    void windowsOn() override {}
    int messageBox(std::string_view text, int buttons, std::string_view title) override;
    int asked() const { return asked_; }

private:
    Bytes& bytes_;
    int limit_;
    int asked_ = 0;
};

// What a guard's end of the program throws here instead of exiting.
struct ProgramEnded {
    int code;
};

// A guard context over the answers whose end of the program throws ProgramEnded.
struct Guards {
    explicit Guards(Answers& answers);
    GuardContext context;
};

} // namespace fuzz
