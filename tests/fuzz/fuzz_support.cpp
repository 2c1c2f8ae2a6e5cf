/*
 * Turns one fuzz input into what a target needs: bytes read in order, named files cut from them, a
 * private directory to put them in, and answers to questions. Answers draws from a Bytes it shares
 * with its caller, so the order of reads decides what each of them gets. The directory is made on
 * the first Scratch::get(), and reset() then empties it before the files of an input are written.
 */
#include "fuzz_support.h"

#include "common/errors.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace fuzz {

void violated(const std::string& what) {
    std::fprintf(stderr, "==FUZZ== must hold: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

std::uint8_t Bytes::byte() { return pos_ < size_ ? data_[pos_++] : 0; }

// Low byte first: the bytes 10 02 (hex) give 0x0210, or 528. More than 4 bytes would shift past
// the width of n.
std::uint32_t Bytes::number(int bytes) {
    std::uint32_t n = 0;
    for (int i = 0; i < bytes; ++i) {
        n |= static_cast<std::uint32_t>(byte()) << (8 * i);
    }
    return n;
}

std::string Bytes::take(std::size_t count) {
    // Clamped to what is left, so pos_ never passes size_ and a huge count, as number(4) can give,
    // stays inside the data.
    std::size_t n = std::min(count, size_ - std::min(pos_, size_));
    std::string s(reinterpret_cast<const char*>(data_) + std::min(pos_, size_), n);
    pos_ += n;
    return s;
}

std::string Bytes::rest() { return take(size_); }

namespace {

std::string cleanName(std::string_view raw) {
    std::string name;
    for (char c : raw) {
        bool fine = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_';
        // Dots are dropped until another character has been kept: "../a" becomes "a", and ".."
        // becomes empty.
        if (fine && !(name.empty() && c == '.') && name.size() < 12) {
            name += c;
        }
    }
    return name;
}

} // namespace

std::vector<Member> cutFiles(std::string_view input) {
    Bytes in(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    std::vector<Member> members;
    while (!in.empty() && members.size() < 32) {
        std::string name = cleanName(in.take(in.byte()));
        // Taken before the name is judged, so that a member whose name cleans to nothing is still
        // stepped over whole and the next one starts in the right place.
        std::string bytes = in.take(in.number(4));
        if (name.empty()) {
            continue;
        }
        // A name given twice (in any letter case) is one file: the last one wins.
        bool replaced = false;
        for (auto& m : members) {
            if (m.name == name) {
                m.bytes = bytes;
                replaced = true;
            }
        }
        if (!replaced) {
            members.push_back({name, std::move(bytes)});
        }
    }
    return members;
}

std::string packFiles(const std::vector<Member>& members) {
    std::string out;
    for (const auto& m : members) {
        out += static_cast<char>(m.name.size());
        out += m.name;
        auto n = static_cast<std::uint32_t>(m.bytes.size());
        for (int i = 0; i < 4; ++i) {
            out += static_cast<char>((n >> (8 * i)) & 0xFF);
        }
        out += m.bytes;
    }
    return out;
}

Scratch& Scratch::get() {
    static Scratch scratch;
    return scratch;
}

Scratch::Scratch() {
    // A run that crashed had no exit to remove its directory: those of ended processes go.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/tmp", ec)) {
        std::string name = e.path().filename().string();
        const std::string prefix = "tallpost-fuzz-";
        if (name.rfind(prefix, 0) == 0) {
            int pid = std::atoi(name.c_str() + prefix.size());
            // Signal 0 only tests for the process. ESRCH says it is gone, while EPERM means it
            // runs under another user. Without pid > 0, a 0 from atoi would address the caller's
            // own process group.
            if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
                fs::remove_all(e.path(), ec);
            }
        }
    }
    root_ = "/tmp/tallpost-fuzz-" + std::to_string(::getpid()) + "/";
    fs::remove_all(root_, ec);
    if (!fs::create_directory(root_, ec)) {
        violated("a scratch directory can be made");
    }
    // The Scratch object in get() finishes construction after the handler is registered, so at
    // exit it is destroyed before the handler runs. This copy is made before the registration and
    // is still alive then.
    static std::string removeAtExit = root_;
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(removeAtExit, ec);
    });
}

void Scratch::reset(const std::vector<std::string>& dirs) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root_, ec)) {
        fs::remove_all(entry.path(), ec);
    }
    for (const auto& d : dirs) {
        fs::create_directories(root_ + d, ec);
    }
}

std::vector<std::string> Scratch::tree() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        std::string rel = it->path().lexically_relative(root_).string();
        // is_directory() follows links, so without the second test a link to a directory would be
        // listed with a slash, as a directory.
        if (it->is_directory() && !it->is_symlink()) {
            rel += "/";
        }
        names.push_back(rel);
    }
    return names;
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool isFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

int Answers::ask(ErrorQuestion, int) {
    // Once the input is used up byte() gives 0, which picks Yes, so without the limit a repeated
    // question could go on for ever. With a limit of 16, a count of 17 is the first to give
    // Cancel.
    if (++asked_ > limit_) {
        return msgbox::Cancel;
    }
    static constexpr int kChoices[] = {msgbox::Yes, msgbox::No, msgbox::Cancel};
    return kChoices[bytes_.byte() % 3];
}

int Answers::messageBox(std::string_view, int buttons, std::string_view) {
    ++asked_;
    switch (buttons) {
    case msgbox::OkCancel:
        // Past the limit the test stops before byte(), so no more input is used up.
        return asked_ > limit_ || bytes_.byte() % 2 ? msgbox::Cancel : msgbox::Ok;
    case msgbox::YesNo: return asked_ > limit_ || bytes_.byte() % 2 ? msgbox::No : msgbox::Yes;
    case msgbox::YesNoCancel:
    case msgbox::AbortRetryIgnore:
    case msgbox::RetryCancel:
        return asked_ > limit_ ? msgbox::Cancel : ask(ErrorQuestion::Standard, 0);
    default: return msgbox::Ok;
    }
}

Guards::Guards(Answers& answers) : context(answers, answers) {
    context.endProgram = [](int code) { throw ProgramEnded{code}; };
    context.console = [](std::string_view) {};
}

} // namespace fuzz
