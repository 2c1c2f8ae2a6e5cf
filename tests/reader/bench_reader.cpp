// Times the work of reading that grows with a conference: loading its index into the
// message list, and paging through it message by message, at 80 by 25 and at 200 by 60.
// Not a test: it prints figures.
//
//   bench_reader [MESSAGES] [RUNS]      (default 50000 messages, 5 runs)
#include "common/file_layer.h"
#include "common/guard.h"
#include "common/state.h"
#include "packet/conlist_window.h"
#include "reader/reading.h"
#include "scratch_dir.h"
#include "tests/reader/test_packet.h"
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

// No failure is expected; one ends the run.
class StopOnFailure : public ErrorAsker {
public:
    int ask(ErrorQuestion, int code) override {
        std::fprintf(stderr, "bench_reader: failure %d\n", code);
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

Figures figures(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    if (count < 1 || runs < 1) {
        std::fprintf(stderr, "usage: bench_reader [MESSAGES] [RUNS]\n");
        return 2;
    }

    const testing_support::ScratchDir scratch;
    const std::string dir = scratch.path();

    // One conference; messages of one to four text blocks, as mail runs.
    readertest::TestPacket packet;
    packet.conference(1, "BENCH");
    for (int i = 0; i < count; ++i) {
        readertest::Message m;
        m.subject = "Message " + std::to_string(i + 1);
        m.from = "CALLER " + std::to_string(i % 977);
        m.text.clear();
        for (int line = 0; line < 3 + i % 20; ++line) {
            m.text += "Line " + std::to_string(line) + " of a message of the benchmark.\xE3";
        }
        packet.add(m);
    }
    packet.write(dir);

    ui::headless::Backend backend;
    ui::Toolkit tk(backend);
    backend.attach(tk);
    ProgramState state;
    state.config.WorkDir = dir;
    state.UserName = "JANE DOE";
    StopOnFailure asker;
    GuardContext guards(asker, tk);
    state.guards = &guards;
    state.conferenceWindow = ConferenceWindowOf(tk, state);
    tk.registerForm("Conlist", [&] {
        return std::make_unique<ConlistForm>(tk, state, ConlistForm::Actions{});
    });
    RegisterReaderWindows(tk, state);
    auto& conferences = tk.form("Conlist").listBox("LIST1");
    for (const auto& line : packet.conferenceLines()) {
        conferences.addItem(line);
    }
    conferences.setListIndex(0);
    ReaderContext r{tk, state};

    std::vector<double> loads;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        LoadConferenceIndex(r, "001.NDX");
        loads.push_back(msSince(start));
    }

    // Paging: the first message from the list, then Next to the last one. The first pass
    // writes every status byte back; later passes find them read. The screen is drawn
    // after each message, as the terminal draws it, at 80 by 25 and in a large terminal,
    // where the reader's text is wider and taller.
    tk.form("Main").show();
    auto& list = tk.form("Msglist").listBox("MSG_LIST");
    ui::ScreenBuffer screen;
    auto pass = [&]() -> double {
        LoadConferenceIndex(r, "001.NDX");
        auto start = Clock::now();
        list.setListIndex(0);
        OpenSelectedMessage(r);
        tk.render(screen);
        for (int i = 1; i < count; ++i) {
            NextMessage(r);
            tk.render(screen);
        }
        const double ms = msSince(start);
        if (state.reading.IndexPosition != count) {
            std::fprintf(stderr, "bench_reader: paging stopped at %d\n",
                         state.reading.IndexPosition);
            std::exit(1);
        }
        return ms;
    };
    std::vector<double> pages;
    for (int run = 0; run < runs; ++run) {
        pages.push_back(pass());
    }
    // The same later passes in a terminal of 200 by 60.
    tk.setScreenSize(60, 200);
    std::vector<double> widePages;
    for (int run = 0; run < std::max(1, runs - 1); ++run) {
        widePages.push_back(pass());
    }
    tk.setScreenSize(ui::ScreenRows, ui::ScreenCols);
    auto messagesSize = std::filesystem::file_size(dir + "MESSAGES.DAT");
    files::closeAll();

    Figures load = figures(loads);
    // The first pass writes the read marks; the figures of paging are the later ones.
    Figures page = figures(runs > 1 ? std::vector<double>(pages.begin() + 1, pages.end()) : pages);
    std::printf("conference: %d messages, MESSAGES.DAT %ju bytes, %d runs\n", count,
                static_cast<std::uintmax_t>(messagesSize), runs);
    std::printf("LoadConferenceIndex:        best %8.1f ms, median %8.1f ms\n", load.best,
                load.median);
    std::printf("paging, first pass (marks): %8.1f ms, %6.1f us a message\n", pages.front(),
                1000.0 * pages.front() / count);
    std::printf("paging, later passes:       best %8.1f ms, median %8.1f ms, %6.1f us a message\n",
                page.best, page.median, 1000.0 * page.best / count);
    Figures wide = figures(widePages);
    std::printf("paging at 200x60:           best %8.1f ms, median %8.1f ms, %6.1f us a message\n",
                wide.best, wide.median, 1000.0 * wide.best / count);
    std::printf("a Next at 200x60 against 80x25: %.2fx (best), %.2fx (median)\n",
                wide.best / page.best, wide.median / page.median);
    return 0;
}
