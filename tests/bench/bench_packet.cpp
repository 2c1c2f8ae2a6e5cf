// Times the packet steps that grow with the packet, each beside one sequential read of
// the same MESSAGES.DAT measured in the same run:
//
//   bench_packet [--runs N] [--unzip PKUNZIP ARCHIVE] [--conference N] DIR
//
// DIR holds an unpacked packet (qwkgen --unpacked). It is left as it was: the steps
// that change files work on copies in DIR's sibling "DIR.work".
#include "common/file_layer.h"
#include "common/guard.h"
#include "common/qwk.h"
#include "common/screen.h"
#include "packet/conference_table.h"
#include "packet/indexes.h"
#include "packet/personal_mail.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// No dialog is expected; one that comes ends the benchmark.
struct NoAsker : ErrorAsker {
    // Exits instead of returning an answer, so no figure comes from a step that failed halfway.
    // The exit skips the end of main, so DIR.work stays on disk.
    int ask(ErrorQuestion, int code) override {
        std::fprintf(stderr, "bench_packet: a step failed with code %d\n", code);
        std::exit(1);
    }
    void tell(ErrorNotice, int) override {}
};
// Answers a message box with Ok at once, so no timed step waits for a key.
struct NoScreen : ScreenAccess {
    void windowsOff() override {}
    void windowsOn() override {}
    int messageBox(std::string_view, int, std::string_view) override { return msgbox::Ok; }
};

// Wall time of one call in milliseconds. The steady clock keeps a change of the system time out of
// the figure.
double millis(const std::function<void()>& fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// One entry per run. best() and median() need at least one entry: main clamps runs to 1 or more
// and skips the rows of optional steps that did not run. With an even count the median is the
// upper middle one: 10, 20, 30, 40 gives v[2], which is 30.
struct Figures {
    std::vector<double> ms;
    double best() const { return *std::min_element(ms.begin(), ms.end()); }
    double median() const {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

std::int64_t readSequentially(const std::string& path) {
    files::File f(path, files::Mode::Read);
    std::vector<char> buffer(64 * 1024);
    std::int64_t total = 0;
    while (std::size_t n = f.read(buffer.data(), buffer.size())) {
        total += static_cast<std::int64_t>(n);
    }
    return total;
}

// Whatever was in the target is deleted first, so nothing from an earlier run remains and
// copy_file, which refuses to overwrite here, meets no existing file.
void copyPacket(const std::string& from, const std::string& to, bool withIndexes) {
    fs::remove_all(to);
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from)) {
        std::string name = e.path().filename().string();
        // The size test keeps substr in range and asks for something before the extension: "5.NDX"
        // has five characters and is compared from position 1.
        bool index = name.size() > 4 && files::sameName(name.substr(name.size() - 4), ".NDX");
        if (withIndexes || !index) {
            fs::copy_file(e.path(), fs::path(to) / name);
        }
    }
}

// Best is divided by best and median by median: 300 ms against a read of 100 ms prints x3.00.
void row(const char* what, const Figures& f, const Figures& read) {
    std::printf("%-40s %9.1f %9.1f   x%.2f (best)  x%.2f (median)\n", what, f.best(), f.median(),
                f.best() / read.best(), f.median() / read.median());
}

} // namespace

// Returns 2 for bad arguments; a step that fails exits with 1.
int main(int argc, char** argv) {
    int runs = 5;
    std::string pkunzip, archive, dirArg;
    int conference = -1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            // atoi gives 0 for text that is no number, which becomes one run.
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--unzip" && i + 2 < argc) {
            pkunzip = argv[++i];
            archive = argv[++i];
        } else if (a == "--conference" && i + 1 < argc) {
            conference = std::atoi(argv[++i]);
        } else if (dirArg.empty() && a[0] != '-') {
            dirArg = a;
        } else {
            std::fprintf(stderr, "usage: bench_packet [--runs N] [--unzip PKUNZIP ARCHIVE] "
                                 "[--conference N] DIR\n");
            return 2;
        }
    }
    if (dirArg.empty()) {
        std::fprintf(stderr, "bench_packet: no DIR\n");
        return 2;
    }
    // The slash at the end is needed because file names are appended to these paths directly.
    const std::string dir = fs::absolute(dirArg).string() + "/";
    const std::string work = fs::absolute(dirArg).string() + ".work/";
    const std::string messages = files::resolve(dir + "MESSAGES.DAT");

    NoAsker asker;
    NoScreen screen;
    GuardContext context(asker, screen);
    StandardGuard guard(context);
    packet::Progress none;

    std::int64_t bytes = readSequentially(messages); // and into the page cache
    // These two calls are not timed. The conferences found here go into the table builds of the
    // first loop, so those figures leave out the search for personal mail.
    packet::PersonalMail mail = packet::countPersonalMail(dir, guard);
    packet::ConferenceTable table =
        packet::buildConferenceTable(dir, false, mail.conferences, guard, none);
    std::int64_t indexed = 0;
    for (const auto& c : table.conferences) {
        indexed += c.records;
    }
    std::printf("packet: %zu conferences listed, %lld messages indexed, %lld personal, "
                "MESSAGES.DAT %lld bytes; %d runs each\n",
                table.conferences.size(), static_cast<long long>(indexed),
                static_cast<long long>(mail.count()), static_cast<long long>(bytes), runs);

    Figures read, tableLater, tableFirst, personal, indexes, opening, load;
    copyPacket(dir, work, true);
    const std::string workMessages = files::resolve(work + "MESSAGES.DAT");
    for (int r = 0; r < runs; ++r) {
        // The read is measured in the same round as the steps compared with it, so a change in the
        // machine's load touches them alike.
        read.ms.push_back(millis([&] { readSequentially(messages); }));
        tableLater.ms.push_back(millis(
            [&] { packet::buildConferenceTable(dir, false, mail.conferences, guard, none); }));
        // Puts the original messages back before each first opening, outside the timing, so every
        // run starts from the same file.
        fs::copy_file(messages, workMessages, fs::copy_options::overwrite_existing);
        tableFirst.ms.push_back(millis(
            [&] { packet::buildConferenceTable(work, true, mail.conferences, guard, none); }));
        personal.ms.push_back(millis([&] { packet::countPersonalMail(dir, guard); }));
    }
    for (int r = 0; r < runs; ++r) {
        // A fresh copy without indexes for each run; after the first run there would be none left
        // to make.
        copyPacket(dir, work, false);
        indexes.ms.push_back(millis([&] { packet::buildMissingIndexes(work); }));
    }
    if (!pkunzip.empty()) {
        const std::string command =
            "'" + pkunzip + "' -o '" + archive + "' '" + work + "' >/dev/null";
        for (int r = 0; r < runs; ++r) {
            fs::remove_all(work);
            fs::create_directories(work);
            // The time covers the whole opening, the start of the shell included. The personal
            // mail must come before the table, which takes its conferences.
            opening.ms.push_back(millis([&] {
                if (std::system(command.c_str()) != 0) {
                    std::fprintf(stderr, "bench_packet: %s failed\n", command.c_str());
                    std::exit(1);
                }
                packet::buildMissingIndexes(work);
                packet::PersonalMail m = packet::countPersonalMail(work, guard);
                // The flag is true when the unpacked packet has no READ.TP; the loop above passes
                // it as a constant instead.
                packet::buildConferenceTable(work, !files::exists(work + "READ.TP"), m.conferences,
                                             guard, none);
            }));
        }
    }
    std::string loadName;
    // Conference 0 can be asked for; -1 means the option was not given.
    if (conference >= 0) {
        // What loading a conference for reading does: every index record and the header
        // it points at, one random-access read each.
        loadName = qwk::IndexFileName(conference);
        for (int r = 0; r < runs; ++r) {
            std::size_t headers = 0;
            load.ms.push_back(millis([&] {
                files::File data(messages, files::Mode::Update);
                for (const qwk::IndexRecord& rec : packet::readIndexFile(dir + loadName)) {
                    qwk::Header h = qwk::readHeader(data, rec.block);
                    // A header with status 0 is still read and timed, but not counted.
                    headers += h.status == 0 ? 0 : 1;
                }
            }));
            if (r == 0) {
                std::printf("loading %s: %zu headers\n", loadName.c_str(), headers);
            }
        }
    }
    fs::remove_all(work);

    std::printf("%-40s %9s %9s   against the read\n", "", "best ms", "median");
    std::printf("%-40s %9.1f %9.1f\n", "sequential read of MESSAGES.DAT", read.best(),
                read.median());
    row("conference table, later opening", tableLater, read);
    row("conference table, first opening", tableFirst, read);
    row("personal mail", personal, read);
    row("index files made (none in the packet)", indexes, read);
    // Without --unzip there are no runs, and best() would read past an empty vector.
    if (!opening.ms.empty()) {
        row("opening: pkunzip, indexes, personal, table", opening, read);
    }
    if (!load.ms.empty()) {
        row(("loading " + loadName + " (index and headers)").c_str(), load, read);
    }
    return 0;
}
