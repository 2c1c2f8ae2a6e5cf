// Times the new files window on a long list: opening it (the file read, the text box
// filled and the screen drawn), Ctrl+End to the last line, and scrolling line by line
// and page by page with the screen drawn after each key. Not a test: it prints figures.
//
//   bench_newfiles [LINES] [RUNS]      (default 24000 lines, 5 runs)
#include "aux/newfiles_window.h"
#include "common/file_layer.h"
#include "common/guard.h"
#include "common/state.h"
#include "scratch_dir.h"
#include "ui/headless/headless.h"
#include "ui/toolkit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Writes a generated list file to a scratch directory, then opens it in the real window several
// times and times each stage. Every run has its own back end, toolkit and program state. The keys
// and the timing steps are queued as a script beforehand and carried out while the window is up,
// so one start time is shared by the steps and reset as each stage ends. A failure the program
// would ask about stops the benchmark with exit code 1, so no figures are printed for a broken
// run.
class StopOnFailure : public ErrorAsker {
public:
    int ask(ErrorQuestion, int code) override {
        std::fprintf(stderr, "bench_newfiles: failure %d\n", code);
        std::exit(1);
    }
    void tell(ErrorNotice, int) override {}
};

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
    double best = 0, median = 0;
};

// Takes its own copy because it sorts. The list must not be empty, which main ensures by refusing
// fewer than one run. With an even count the median is the upper of the middle two: of 4 values,
// the third.
Figures figures(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

} // namespace

int main(int argc, char** argv) {
    // Text that is not a number becomes 0 here and is turned away by the range check below.
    const int lines = argc > 1 ? std::atoi(argv[1]) : 24000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    if (lines < 1 || runs < 1) {
        std::fprintf(stderr, "usage: bench_newfiles [LINES] [RUNS]\n");
        return 2;
    }
    const testing_support::ScratchDir scratch;
    const std::string dir = scratch.path();
    std::string text;
    for (int i = 1; i <= lines; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "NF%06d.ZIP %6d 01-%02d-95 New\r\n", i, i * 37 % 900000,
                      i % 28 + 1);
        text += line;
    }
    files::writeAll(dir + newfiles::FileName, text);

    constexpr int kLineSteps = 1000;
    constexpr int kPageSteps = 200;
    std::vector<double> open, toEnd, byLine, byPage;
    for (int run = 0; run < runs; ++run) {
        ui::headless::Backend backend;
        ui::Toolkit tk(backend);
        backend.attach(tk);
        ProgramState state;
        state.config.WorkDir = dir;
        StopOnFailure asker;
        GuardContext guards(asker, tk);
        state.guards = &guards;
        newfiles::RegisterNewFilesWindow(tk, state);

        // The queued steps hold this by reference, so it may be set after they are queued.
        Clock::time_point start;
        auto& script = backend.script();
        auto drawn = [&tk] {
            ui::ScreenBuffer screen;
            tk.render(screen);
        };
        script.call([&] {
            drawn();
            open.push_back(msSince(start));
            start = Clock::now();
        });
        script.key(ui::key::End, ui::shift::Ctrl).call([&] {
            drawn();
            toEnd.push_back(msSince(start));
            char last[16];
            std::snprintf(last, sizeof last, "NF%06d.ZIP", lines);
            // Looking for the last name proves that the key really moved to the end. The time was
            // taken before this search, and the clock restarts after it, so neither figure
            // includes it.
            if (tk.screenText().find(last) == std::string::npos) {
                std::fprintf(stderr, "bench_newfiles: the last line is not shown\n");
                std::exit(1);
            }
            start = Clock::now();
        });
        for (int i = 0; i < kLineSteps; ++i) {
            script.key(ui::key::Up).call(drawn);
        }
        script.call([&] {
            byLine.push_back(msSince(start) / kLineSteps);
            start = Clock::now();
        });
        for (int i = 0; i < kPageSteps; ++i) {
            script.key(ui::key::PageUp).call(drawn);
        }
        script.call([&] { byPage.push_back(msSince(start) / kPageSteps); });
        script.click(newfiles::WindowName, "FILE_COMMAND", newfiles::Exit);
        // Set after the whole script is queued, so that the opening time leaves out the queueing.
        start = Clock::now();
        newfiles::ShowNewFiles(tk, state);
    }

    auto print = [](const char* what, const std::vector<double>& ms) {
        Figures f = figures(ms);
        std::printf("%-44s best %9.3f ms  median %9.3f ms\n", what, f.best, f.median);
    };
    std::printf("NEWFILES.DAT of %d lines (%zu bytes), %d runs\n", lines, text.size(), runs);
    print("open: read, fill, draw", open);
    print("Ctrl+End and draw", toEnd);
    print("one line up and draw (a key)", byLine);
    print("one page up and draw (a key)", byPage);
    return 0;
}
