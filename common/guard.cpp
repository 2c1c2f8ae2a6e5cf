#include "common/guard.h"

#include "common/file_layer.h"

#include <cerrno>
#include <stdexcept>
#include <unistd.h>

// Repeats after short writes and interruptions. Any other failure drops the rest silently, so
// callers learn nothing of it.
void writeToStdout(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

namespace {

// A failure's text names files, and a name may come from a packet: its control
// characters (C0, DEL, and C1 as UTF-8 writes them) never reach the terminal as such.
std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters below 0x20.
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            out += '?';
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // The pair C2 85 becomes a single "?", while C2 A9 is outside the range and passes
            // unchanged.
            out += '?';
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

// Does not return to its caller: if the hook is unset or comes back, std::exit() ends the program.
void GuardContext::end(int exitCode) {
    if (endProgram) {
        endProgram(exitCode);
    }
    std::exit(exitCode);
}

// A handler replaces only the message; the program ends with code 3 either way.
void GuardContext::failUnhandled(const IoError& failure) {
    if (unhandled) {
        unhandled(failure);
    } else {
        screen.windowsOff();
        console("tallpost: " + printable(failure.what()) + "\n");
    }
    end(3);
}

Guard::Action Guard::fromAnswer(int answer) {
    switch (answer) {
    case msgbox::Yes: return Action::Retry;
    case msgbox::No: return Action::Skip;
    default: return Action::Cancel;
    }
}

void Guard::requireArmed() const {
    // A step outside run() would have no boundary to cancel to.
    if (!armed()) {
        throw std::logic_error("guard step outside its operation");
    }
}

Guard::Action StandardGuard::onFailure(const IoError& failure) {
    return fromAnswer(context_.asker.askAbout(ErrorQuestion::Standard, failure));
}

Guard::Action FatalGuard::onFailure(const IoError& failure) {
    Action action = StandardGuard::onFailure(failure);
    if (action != Action::Cancel) {
        return action;
    }
    // std::exit() does not run the destructors of local objects, so open files are closed here.
    files::closeAll();
    context_.screen.windowsOff();
    context_.console("\x1b[H\x1b[2J");
    context_.console("Fatal, exiting program...\n\n");
    // No return value is needed after this, since end() does not come back.
    context_.end(ExitCode);
}

Guard::Action QuietGuard::onFailure(const IoError& failure) {
    lastError_ = failure.code();
    lastErrorText_ = failure.text();
    return Action::Skip;
}

Guard::Action CompactionGuard::onFailure(const IoError& failure) {
    return fromAnswer(context_.asker.ask(ErrorQuestion::Compaction, failure.code()));
}

Guard::Action StartupGuard::onFailure(const IoError& failure) {
    if (failure.code() == errors::InputPastEnd) {
        // The step that read the file closed it on the way out; read it again once
        // the user has filled in the missing settings.
        context_.asker.tell(ErrorNotice::ConfigMissingLine, failure.code());
        if (showConfiguration_) {
            showConfiguration_();
        }
        return Action::Retry;
    }
    context_.asker.tell(ErrorNotice::StartupFailure, failure.code());
    return Action::Cancel;
}

Guard::Action TagLoadGuard::onFailure(const IoError& failure) {
    context_.asker.tell(ErrorNotice::TagLoadCode, failure.code());
    // Without a counter the notice is given 0.
    context_.asker.tell(ErrorNotice::TooManyTags, loadedCount_ ? loadedCount_() : 0);
    return Action::Cancel;
}

Guard::Action AnsiViewGuard::onFailure(const IoError& failure) {
    return fromAnswer(context_.asker.ask(ErrorQuestion::AnsiView, failure.code()));
}

Guard::Action SilentGuard::onFailure(const IoError&) { return Action::Cancel; }
