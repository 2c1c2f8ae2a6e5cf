// Error guards. An operation that touches files, devices or outside programs runs its
// body through one guard object, and each call that can fail through the same guard:
//
//     StandardGuard guard(context);          // context: the program's GuardContext
//     guard.run([&] {                        // the operation's boundary
//         files::File f;
//         guard.step([&] { f = files::File(path, files::Mode::Read); });
//         guard.step([&] { f.readLine(line); });
//     });                                    // Cancel lands here; the caller goes on
//
// A step that throws IoError is handed to the guard: Yes repeats the step, No returns
// from it (step() gives false) and the operation goes on, Cancel unwinds to run(),
// which returns false as if the body had ended. A step may be a whole call of another
// operation; a failure inside it that nothing else handled is that step's failure, so
// Yes repeats the whole call. A nested operation with a guard of its own handles its
// own failures, and its Cancel ends only that operation.
#pragma once

#include "common/errors.h"
#include "common/screen.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// The dialogs that offer Yes (retry), No (skip) and Cancel.
enum class ErrorQuestion {
    Standard,   // the error dialog of the code's text (standard and fatal guards)
    Compaction, // the reply-file compaction dialog, generic text
    AnsiView,   // "Would you like to read the ansi screen again?"
};

// Failures that are only told, with an OK box.
enum class ErrorNotice {
    StartupFailure,    // the generic text, no title
    ConfigMissingLine, // TALLPOST.CFG ended before its seventh line
    TagLoadCode,       // the code alone, with a leading blank
    TooManyTags,       // how many tag lines were loaded; value is that count
};

// The user's side of the guards; the error dialog implements it, tests script it.
class ErrorAsker {
public:
    virtual ~ErrorAsker() = default;
    // Returns msgbox::Yes, msgbox::No or msgbox::Cancel.
    virtual int ask(ErrorQuestion question, int code) = 0;
    // The same for the failure itself, whose text may say more than its code's
    // (IoError::text); unless told otherwise, asks about its code.
    virtual int askAbout(ErrorQuestion question, const IoError& failure) {
        return ask(question, failure.code());
    }
    // value is the failure code, except for TooManyTags.
    virtual void tell(ErrorNotice notice, int value) = 0;
};

// Writes raw bytes to the terminal (used while the windows are off).
void writeToStdout(std::string_view bytes);

// What the guards need of the program. One instance, made at start-up.
struct GuardContext {
    GuardContext(ErrorAsker& asker, ScreenAccess& screen) : asker(asker), screen(screen) {}

    ErrorAsker& asker;
    ScreenAccess& screen;
    // The plain text screen, for the fatal message.
    std::function<void(std::string_view)> console = writeToStdout;
    // Ends the program. It must not return (exit, or throw what main() catches);
    // if it does, std::exit follows.
    std::function<void(int exitCode)> endProgram = [](int code) { std::exit(code); };
    // A failure that no guard handled (see catchUnhandled). The default takes the
    // windows off, prints what() and ends the program with code 3.
    std::function<void(const IoError&)> unhandled;

    [[noreturn]] void end(int exitCode);
    [[noreturn]] void failUnhandled(const IoError& failure);
};

// Runs fn; a failure that escapes it is no guard's, and ends the program. For the top
// of the event dispatch, where no operation is left to hand it to.
template <class F> void catchUnhandled(GuardContext& context, F&& fn) {
    try {
        std::forward<F>(fn)();
    } catch (const IoError& failure) {
        context.failUnhandled(failure);
    }
}

class Guard {
public:
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    virtual ~Guard() = default;

    // The operation's boundary: true when the body ended normally, false when the
    // user cancelled it.
    template <class Body> bool run(Body&& body) {
        Armed arming(*this);
        try {
            std::forward<Body>(body)();
            return true;
        } catch (const Cancelled& c) {
            if (c.guard != this) {
                throw;
            }
        }
        return false;
    }

    // One step; true when it ran to its end (after retries), false when skipped.
    template <class F> bool step(F&& fn) {
        requireArmed();
        for (;;) {
            Action action;
            try {
                fn();
                return true;
            } catch (const IoError& failure) {
                action = onFailure(failure);
            }
            switch (action) {
            case Action::Retry: continue;
            case Action::Skip: return false;
            case Action::Cancel: throw Cancelled{this};
            }
        }
    }

    // A step that yields a value: fn's result, or fallback when the step was skipped.
    template <class F> std::invoke_result_t<F&> stepOr(std::invoke_result_t<F&> fallback, F&& fn) {
        auto result = std::move(fallback);
        step([&] { result = fn(); });
        return result;
    }

    bool armed() const { return depth_ > 0; }

protected:
    enum class Action { Retry, Skip, Cancel };

    Guard() = default;
    // Decides what becomes of a failed step; may ask the user.
    virtual Action onFailure(const IoError& failure) = 0;

    static Action fromAnswer(int answer);

private:
    // Thrown by a cancelled step; not an std::exception, so that nothing on the way
    // to the boundary mistakes it for a failure.
    struct Cancelled {
        const Guard* guard;
    };
    struct Armed {
        explicit Armed(Guard& g) : guard(g) { ++guard.depth_; }
        ~Armed() { --guard.depth_; }
        Guard& guard;
    };
    void requireArmed() const;

    int depth_ = 0;
};

// The error dialog of the code's text; Cancel leaves the operation.
class StandardGuard : public Guard {
public:
    explicit StandardGuard(GuardContext& context) : context_(context) {}

protected:
    Action onFailure(const IoError& failure) override;
    GuardContext& context_;
};

// As the standard guard, but Cancel ends the program: every file closed, the windows
// off, "Fatal, exiting program..." and an empty line on the cleared text screen.
class FatalGuard : public StandardGuard {
public:
    using StandardGuard::StandardGuard;

    static constexpr int ExitCode = 1;

protected:
    Action onFailure(const IoError& failure) override;
};

// Skips every failed step without a word and keeps the code for the operation to test.
class QuietGuard : public Guard {
public:
    QuietGuard() = default;

    // The code of the most recent failure; a step that succeeds leaves it alone.
    int lastError() const { return lastError_; }
    // What the user would be told of that failure (IoError::text).
    const std::string& lastErrorText() const { return lastErrorText_; }
    void clearLastError() {
        lastError_ = errors::None;
        lastErrorText_.clear();
    }

protected:
    Action onFailure(const IoError& failure) override;

private:
    int lastError_ = errors::None;
    std::string lastErrorText_;
};

// Reply-file compaction: its own dialog (the generic text), answers as the standard.
class CompactionGuard : public Guard {
public:
    explicit CompactionGuard(GuardContext& context) : context_(context) {}

protected:
    Action onFailure(const IoError& failure) override;

private:
    GuardContext& context_;
};

// Start-up. A configuration file that ends too early is told, the configuration
// window is shown (showConfiguration) and the step runs again from its beginning;
// any other failure is told with the generic text and ends the start-up.
class StartupGuard : public Guard {
public:
    StartupGuard(GuardContext& context, std::function<void()> showConfiguration)
        : context_(context), showConfiguration_(std::move(showConfiguration)) {}

protected:
    Action onFailure(const IoError& failure) override;

private:
    GuardContext& context_;
    std::function<void()> showConfiguration_;
};

// Loading the tag file: the code, then "too many tags" with the count loaded so far,
// then loading ends.
class TagLoadGuard : public Guard {
public:
    TagLoadGuard(GuardContext& context, std::function<int()> loadedCount)
        : context_(context), loadedCount_(std::move(loadedCount)) {}

protected:
    Action onFailure(const IoError& failure) override;

private:
    GuardContext& context_;
    std::function<int()> loadedCount_;
};

// The ANSI view: asks whether to read the screen again; Cancel leaves the view (the
// view itself puts the windows back when run() returns false).
class AnsiViewGuard : public Guard {
public:
    explicit AnsiViewGuard(GuardContext& context) : context_(context) {}

protected:
    Action onFailure(const IoError& failure) override;

private:
    GuardContext& context_;
};

// Text-file display: any failure ends the display at once, without a message.
class SilentGuard : public Guard {
public:
    SilentGuard() = default;

protected:
    Action onFailure(const IoError& failure) override;
};
