/*
 * Checks the guards, which run an operation through run and its parts through step, and turn an
 * IoError from a step into a question, a notice, a silent skip or the end of the program. The
 * fixture supplies an asker with prepared answers and a screen, console and program end that
 * record what reached them. The tests throw chosen error codes inside steps, then look at what was
 * asked, which later code still ran and what run returned: true when the body came to its end,
 * false when the guard cut it short. A step is valid only while its own guard's run is active.
 */
#include "common/file_layer.h"
#include "common/guard.h"

#include "fakes.h"

#include <functional>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using testing_support::FakeAsker;
using testing_support::FakeScreen;

// Fails with its code the first `failures` times it is called.
struct FlakyStep {
    int failures;
    int code;
    int calls = 0;
    void operator()() {
        ++calls;
        // With failures = 2, calls 1 and 2 throw and call 3 succeeds, so calls ends at 3.
        if (calls <= failures) {
            throw IoError(code);
        }
    }
};

// What the fatal guard's end of the program throws in a test.
struct ProgramEnded {
    int code;
};

// Fixture for the guard tests. Its context sends console text to a string and turns the end of the
// program into an exception, so both can be checked from inside the test process.
class GuardTest : public ::testing::Test {
protected:
    FakeAsker asker;
    FakeScreen screen;
    std::string console;
    std::vector<int> endedWith;
    // Members are built in order of declaration, so asker and screen have to stand above the
    // context made from them. Tests set asker.answers afterwards and rely on the context using
    // this same asker.
    GuardContext context{asker, screen};

    void SetUp() override {
        context.console = [this](std::string_view s) { console += s; };
        // Really exiting would take the test runner along. The code is noted first, then the throw
        // unwinds out of the code under test, so nothing after the call runs.
        context.endProgram = [this](int code) {
            endedWith.push_back(code);
            throw ProgramEnded{code};
        };
    }
};

// The guards that ask Yes, No or Cancel, and which question each one puts.
struct AskingKind {
    const char* name;
    // The question the asker must have recorded after a failure under this guard.
    ErrorQuestion question;
    // True where Cancel ends the whole program and not just the operation; the general Cancel test
    // passes over such kinds.
    bool cancelEndsProgram;
    // A factory and not a finished guard, because the context belongs to the fixture and each
    // round wants a new guard.
    std::function<std::unique_ptr<Guard>(GuardContext&)> make;
};

// Standard and fatal put the same question and differ in what Cancel does. A row added here is
// taken through the Yes and No tests, and through the Cancel test unless it ends the program.
const AskingKind kAskingKinds[] = {
    {"standard", ErrorQuestion::Standard, false,
     [](GuardContext& c) { return std::make_unique<StandardGuard>(c); }},
    {"fatal", ErrorQuestion::Standard, true,
     [](GuardContext& c) { return std::make_unique<FatalGuard>(c); }},
    {"compaction", ErrorQuestion::Compaction, false,
     [](GuardContext& c) { return std::make_unique<CompactionGuard>(c); }},
    {"ansi view", ErrorQuestion::AnsiView, false,
     [](GuardContext& c) { return std::make_unique<AnsiViewGuard>(c); }},
};

TEST_F(GuardTest, YesRepeatsTheSameStepUntilItSucceeds) {
    for (const auto& kind : kAskingKinds) {
        SCOPED_TRACE(kind.name);
        // The fixture is shared by all the rounds, so the questions recorded for the previous kind
        // have to be cleared.
        asker = {};
        // One answer for each of the two failures.
        asker.answers = {msgbox::Yes, msgbox::Yes};
        auto guard = kind.make(context);
        FlakyStep open{2, 53};
        bool opened = false, nextRan = false;
        bool ended = guard->run([&] {
            opened = guard->step([&] { open(); });
            guard->step([&] { nextRan = true; });
        });
        EXPECT_TRUE(ended);
        EXPECT_TRUE(opened);
        EXPECT_EQ(open.calls, 3);
        EXPECT_TRUE(nextRan);
        // Two equal entries: every failed attempt asks again, with the same question and code.
        std::vector<FakeAsker::Asked> expected(2, {kind.question, 53});
        EXPECT_EQ(asker.asked, expected);
    }
}

TEST_F(GuardTest, NoSkipsTheStepAndGoesOnWithTheNext) {
    for (const auto& kind : kAskingKinds) {
        SCOPED_TRACE(kind.name);
        asker = {};
        asker.answers = {msgbox::No};
        auto guard = kind.make(context);
        FlakyStep open{1, 61};
        // Starts as true, so the false expected below can only have come from step.
        bool opened = true, nextRan = false;
        bool ended = guard->run([&] {
            opened = guard->step([&] { open(); });
            guard->step([&] { nextRan = true; });
        });
        // Skipping a step is no cancellation, so run still reports that the body came to its end.
        EXPECT_TRUE(ended);
        EXPECT_FALSE(opened);
        EXPECT_EQ(open.calls, 1);
        EXPECT_TRUE(nextRan);
        EXPECT_EQ(asker.asked, (std::vector<FakeAsker::Asked>{{kind.question, 61}}));
    }
}

TEST_F(GuardTest, CancelLeavesTheOperationAndTheCallerCarriesOn) {
    for (const auto& kind : kAskingKinds) {
        if (kind.cancelEndsProgram) {
            continue; // below
        }
        SCOPED_TRACE(kind.name);
        asker = {};
        asker.answers = {msgbox::Cancel};
        auto guard = kind.make(context);
        bool nextRan = false, callerWentOn = false;
        auto operation = [&] {
            // Cancel must end inside run: if it escaped as an exception, callerWentOn would stay
            // false.
            guard->run([&] {
                guard->step([] { throw IoError(53); });
                guard->step([&] { nextRan = true; });
            });
        };
        operation();
        callerWentOn = true;
        EXPECT_FALSE(nextRan);
        EXPECT_TRUE(callerWentOn);
        // Leaving by Cancel disarms the guard just as a normal end does.
        EXPECT_FALSE(guard->armed());
        EXPECT_EQ(asker.asked.size(), 1u);
    }
}

TEST_F(GuardTest, RunTellsWhetherTheBodyWasCancelled) {
    asker.answers = {msgbox::Cancel};
    StandardGuard guard(context);
    EXPECT_TRUE(guard.run([&] { guard.step([] {}); }));
    // The one prepared answer is used up here; the runs before and after have no failure and ask
    // nothing.
    EXPECT_FALSE(guard.run([&] { guard.step([] { throw IoError(57); }); }));
    // The guard is used again afterwards as if new.
    EXPECT_TRUE(guard.run([&] { guard.step([] {}); }));
}

TEST_F(GuardTest, YesRepeatsTheWholeCallOfAnUnguardedOperation) {
    // An inner operation without a guard: its failure belongs to the caller's step.
    int opened = 0, read = 0;
    auto inner = [&] {
        ++opened;
        ++read;
        if (read == 1) {
            throw IoError(62);
        }
    };
    asker.answers = {msgbox::Yes};
    StandardGuard guard(context);
    bool after = false;
    guard.run([&] {
        // The step is the whole call, so Yes starts inner from its first line: the first run has
        // read = 1 and throws, the second has read = 2 and passes.
        guard.step(inner);
        after = true;
    });
    EXPECT_EQ(opened, 2); // started again from its beginning
    EXPECT_TRUE(after);
    EXPECT_EQ(asker.asked, (std::vector<FakeAsker::Asked>{{ErrorQuestion::Standard, 62}}));
}

TEST_F(GuardTest, NoContinuesAfterTheUnguardedCall) {
    int secondPart = 0;
    bool fails = true;
    auto inner = [&] {
        if (fails) {
            throw IoError(53);
        }
        ++secondPart;
    };
    asker.answers = {msgbox::No};
    StandardGuard guard(context);
    bool after = false;
    guard.run([&] {
        // fails stays true, so repeating inner would fail again. No gives up the rest of inner,
        // leaving secondPart at 0, and goes on after the step.
        guard.step(inner);
        after = true;
    });
    EXPECT_EQ(secondPart, 0);
    EXPECT_TRUE(after);
}

TEST_F(GuardTest, AnInnerGuardHandlesItsOwnFailuresAndItsCancelEndsOnlyIt) {
    StandardGuard outer(context);
    asker.answers = {msgbox::Cancel};
    bool innerRest = false, outerRest = false;
    bool outerEnded = outer.run([&] {
        outer.step([&] {
            // Both guards share one context, so a question from either would land in the same
            // asker.
            StandardGuard inner(context);
            inner.run([&] {
                inner.step([] { throw IoError(76); });
                innerRest = true;
            });
        });
        // The inner run returned normally after its Cancel, so for the outer guard this step
        // succeeded.
        outerRest = true;
    });
    EXPECT_TRUE(outerEnded);
    EXPECT_FALSE(innerRest);
    EXPECT_TRUE(outerRest);
    EXPECT_EQ(asker.asked.size(), 1u); // asked once, by the inner guard
}

TEST_F(GuardTest, ACancelReachesTheBoundaryOfTheGuardThatAsked) {
    // A step of the outer guard taken inside an inner guarded operation: its Cancel
    // ends the outer operation, not merely the inner one.
    asker.answers = {msgbox::Cancel};
    StandardGuard outer(context);
    QuietGuard inner;
    bool innerEnded = true, afterInner = false;
    bool outerEnded = outer.run([&] {
        // The outer guard asks, though the inner run is the nearer one. The cancellation passes
        // out through inner.run, so neither the assignment nor the line after it is reached.
        innerEnded = inner.run([&] { outer.step([] { throw IoError(53); }); });
        afterInner = true;
    });
    EXPECT_FALSE(outerEnded);
    EXPECT_FALSE(afterInner);
    // The inner guard was left by unwinding, and that too must disarm it.
    EXPECT_FALSE(inner.armed());
}

TEST_F(GuardTest, AFailureOutsideAStepGoesToTheCallersStep) {
    // An operation with a guard of its own that fails outside its steps: the caller's
    // step takes it, and Yes runs that operation again.
    int runs = 0;
    auto operation = [&] {
        QuietGuard own;
        // The first throw happens in the body of run but in no step of this guard, so even a quiet
        // guard lets it through. The caller's step asks, and Yes calls operation again with a new
        // guard.
        own.run([&] {
            ++runs;
            if (runs == 1) {
                throw IoError(70);
            }
        });
    };
    asker.answers = {msgbox::Yes};
    StandardGuard caller(context);
    caller.run([&] { caller.step(operation); });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(asker.asked, (std::vector<FakeAsker::Asked>{{ErrorQuestion::Standard, 70}}));
}

TEST_F(GuardTest, QuietGuardSkipsWithoutAWordAndKeepsTheLastCode) {
    QuietGuard guard;
    std::vector<bool> results;
    guard.run([&] {
        // A quiet step answers a failure with false and a stored code, so the caller has to look
        // at one of them to notice it.
        results.push_back(guard.step([] { throw IoError(75); }));
        EXPECT_EQ(guard.lastError(), 75);
        results.push_back(guard.step([] {}));
        EXPECT_EQ(guard.lastError(), 75); // a success leaves it alone
        // Since success does not reset the code, it must be cleared before a stretch of steps that
        // is to be judged by lastError.
        guard.clearLastError();
        results.push_back(guard.step([] {}));
        EXPECT_EQ(guard.lastError(), 0);
        results.push_back(guard.step([] { throw IoError(53); }));
        EXPECT_EQ(guard.lastError(), 53);
    });
    EXPECT_EQ(results, (std::vector<bool>{false, true, true, false}));
    EXPECT_TRUE(asker.asked.empty());
    EXPECT_TRUE(screen.boxes.empty());
}

TEST_F(GuardTest, FatalCancelClosesEveryFileAndEndsTheProgramWithItsMessage) {
    testing_support::ScratchDir dir;
    dir.write("MESSAGES.DAT", "x");
    // Opened outside the guard and unrelated to the failing step, to show that the fatal end
    // closes files it was not told about.
    files::File open(dir / "MESSAGES.DAT", files::Mode::Read);
    asker.answers = {msgbox::Cancel};
    FatalGuard guard(context);
    bool nextRan = false;
    // The exception comes from the fixture's endProgram, which the guard calls after Cancel.
    EXPECT_THROW(guard.run([&] {
        guard.step([] { throw IoError(53); });
        nextRan = true;
    }),
                 ProgramEnded);
    EXPECT_FALSE(nextRan);
    EXPECT_FALSE(open.isOpen());
    EXPECT_EQ(files::openCount(), 0);
    // There is no "on" after the "off": the windows are not brought back before the program ends.
    EXPECT_EQ(screen.events, (std::vector<std::string>{"off"}));
    // ESC [H moves the cursor to the top left and ESC [2J clears the screen, so the message stands
    // alone.
    EXPECT_EQ(console, "\x1b[H\x1b[2J"
                       "Fatal, exiting program...\n\n");
    EXPECT_EQ(endedWith, (std::vector<int>{FatalGuard::ExitCode}));
}

TEST_F(GuardTest, CompactionGuardAsksItsOwnQuestion) {
    asker.answers = {msgbox::Cancel};
    CompactionGuard guard(context);
    guard.run([&] { guard.step([] { throw IoError(61); }); });
    EXPECT_EQ(asker.asked, (std::vector<FakeAsker::Asked>{{ErrorQuestion::Compaction, 61}}));
}

TEST_F(GuardTest, StartupGuardReadsTheConfigurationAgainAfterAMissingLine) {
    int shown = 0, reads = 0;
    // The callback counts how often the guard calls it: once before a retry, and not at all for
    // the other failures tested below.
    StartupGuard guard(context, [&] { ++shown; });
    bool ended = guard.run([&] {
        guard.step([&] {
            ++reads;
            if (reads == 1) {
                // The notice below carries this constant as 62. No answer is prepared, because the
                // guard gives notice and repeats the step by itself.
                throw IoError(errors::InputPastEnd);
            }
        });
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(asker.told, (std::vector<FakeAsker::Told>{{ErrorNotice::ConfigMissingLine, 62}}));
}

TEST_F(GuardTest, StartupGuardEndsTheStartupOnAnyOtherFailure) {
    int shown = 0;
    bool later = false;
    StartupGuard guard(context, [&] { ++shown; });
    bool ended = guard.run([&] {
        // Any code but the missing line gives a notice and ends the run, with no retry and no
        // callback.
        guard.step([] { throw IoError(57); });
        later = true;
    });
    EXPECT_FALSE(ended);
    EXPECT_FALSE(later);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(asker.told, (std::vector<FakeAsker::Told>{{ErrorNotice::StartupFailure, 57}}));
}

TEST_F(GuardTest, TagLoadGuardTellsTheCodeAndTheCountThenStops) {
    int loaded = 0;
    // The count is passed as a function because it is needed at the time of the failure: loaded is
    // 0 here and 300 when the notice is given.
    TagLoadGuard guard(context, [&] { return loaded; });
    bool ended = guard.run([&] {
        for (int i = 0; i < 500; ++i) {
            guard.step([&] {
                // Rounds 0 to 299 each load one; round 300 throws, and the remaining 199 are not
                // reached because the guard ends the whole run.
                if (loaded == 300) {
                    throw IoError(7);
                }
                ++loaded;
            });
        }
    });
    EXPECT_FALSE(ended);
    EXPECT_EQ(loaded, 300);
    EXPECT_EQ(asker.told, (std::vector<FakeAsker::Told>{{ErrorNotice::TagLoadCode, 7},
                                                        {ErrorNotice::TooManyTags, 300}}));
    EXPECT_TRUE(asker.asked.empty());
}

TEST_F(GuardTest, SilentGuardEndsTheDisplayWithoutAMessage) {
    // Unlike the quiet guard, which skips the failed step and goes on, this one ends the run at
    // the first failure.
    SilentGuard guard;
    int lines = 0;
    bool ended = guard.run([&] {
        for (int i = 0; i < 5; ++i) {
            guard.step([&] {
                // Rounds 0 and 1 count a line and round 2 throws, which leaves lines at 2.
                if (i == 2) {
                    throw IoError(57);
                }
                ++lines;
            });
        }
    });
    EXPECT_FALSE(ended);
    EXPECT_EQ(lines, 2);
    EXPECT_TRUE(asker.asked.empty());
    EXPECT_TRUE(asker.told.empty());
}

TEST_F(GuardTest, StepOrGivesTheValueOrTheFallbackWhenSkipped) {
    asker.answers = {msgbox::No};
    StandardGuard guard(context);
    std::string first, second;
    guard.run([&] {
        first = guard.stepOr(std::string("none"), [] { return std::string("MYBBS.QWK"); });
        // The return type is written out because a lambda that only throws would be deduced as
        // void, which does not fit the string fallback.
        second = guard.stepOr(std::string("none"), []() -> std::string { throw IoError(53); });
    });
    EXPECT_EQ(first, "MYBBS.QWK");
    EXPECT_EQ(second, "none");
}

TEST_F(GuardTest, OtherExceptionsPassThroughUntouched) {
    // Ending the program from inside a step is no failure of that step.
    StandardGuard guard(context);
    // Guards handle IoError alone; any other exception must leave both step and run without a
    // question.
    EXPECT_THROW(guard.run([&] { guard.step([] { throw ProgramEnded{0}; }); }), ProgramEnded);
    EXPECT_THROW(guard.run([&] { guard.step([] { throw std::out_of_range("x"); }); }),
                 std::out_of_range);
    EXPECT_TRUE(asker.asked.empty());
    EXPECT_FALSE(guard.armed());
}

TEST_F(GuardTest, AStepOutsideItsOperationIsAProgrammingFault) {
    StandardGuard guard(context);
    // The step's body cannot fail, so the exception comes from the guard, which is not armed
    // outside run.
    EXPECT_THROW(guard.step([] {}), std::logic_error);
}

TEST_F(GuardTest, AFailureNoGuardHandlesEndsTheProgram) {
    std::vector<int> codes;
    // A handler set here takes the place of the default message, but the program still ends with
    // code 3 afterwards.
    context.unhandled = [&](const IoError& e) { codes.push_back(e.code()); };
    EXPECT_THROW(catchUnhandled(context, [] { throw IoError(70, "/x/TALLPOST.CFG"); }),
                 ProgramEnded);
    EXPECT_EQ(codes, (std::vector<int>{70}));
    EXPECT_EQ(endedWith, (std::vector<int>{3}));
}

TEST_F(GuardTest, TheDefaultForAnUnhandledFailureIsAMessageOnThePlainScreen) {
    EXPECT_THROW(catchUnhandled(context, [] { throw IoError(70, "/x/TALLPOST.CFG"); }),
                 ProgramEnded);
    EXPECT_EQ(screen.events, (std::vector<std::string>{"off"}));
    // The code is padded to five digits, 70 becoming 00070, and the file name follows in brackets.
    EXPECT_EQ(console, "tallpost: Error 00070 occurred: Permission denied (/x/TALLPOST.CFG)\n");
}

TEST_F(GuardTest, AnUnhandledFailureNamesAFileWithoutItsControlCharacters) {
    // A member name from a packet, with a clipboard request and an 8-bit CSI in it.
    EXPECT_THROW(catchUnhandled(context,
                                [] {
                                    // The literal is split after \x9b because a hex escape takes
                                    // every hex digit that follows, and the 6 would become part of
                                    // it.
                                    throw IoError(53, "/w/HELLO\x1b]52;c;eA==\x07\xc2\x9b"
                                                      "6n\xc3\xa9");
                                }),
                 ProgramEnded);
    // Each control character becomes one question mark: ESC, BEL, and the CSI although it takes
    // two bytes in UTF-8. The bytes \xc3\xa9 are a printable letter and stay.
    EXPECT_EQ(console,
              "tallpost: Error 00053 occurred: File NOT found (/w/HELLO?]52;c;eA==??6n\xc3\xa9)\n");
}

} // namespace
