// Each program run the way a script or a package check runs it: no terminal (a session of
// its own, standard input from /dev/null, both outputs caught in files), in an empty
// directory. And the manual pages, rendered by groff with every warning on.

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "tallpost_version.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

struct Outcome {
    int status = -1; // exit code, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Runs PROGRAM ARGS... in DIR; its outputs go to files outside DIR, so DIR shows only what
// the program itself wrote there. Standard output goes to `device` instead when one is named.
Outcome run(const std::string& program, const std::vector<std::string>& args, const fs::path& dir,
            const std::string& device = {}) {
    ScratchDir outputs;
    const std::string outPath = device.empty() ? outputs / "out" : device;
    const std::string errPath = outputs / "err";

    std::vector<std::string> argvStore{program};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvStore) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A session of its own: no controlling terminal to find through /dev/tty either.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

    Outcome r;
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(rc);
        return r;
    }
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0) {
    }
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    r.out = device.empty() ? readFile(outPath) : std::string();
    r.err = readFile(errPath);
    return r;
}

bool isEmptyDir(const fs::path& dir) {
    return fs::directory_iterator(dir) == fs::directory_iterator();
}

struct Program {
    std::string name;
    std::string path;
    std::string usage; // the first line of --help, repeated on standard error for a bad option
    std::vector<std::string> badArgs;
    int badStatus; // the archivers keep PKUNZIP's and PKZIP's codes for a bad option
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

const std::vector<Program>& programs() {
    static const std::vector<Program> all = {
        {"tallpost", TALLPOST_PATH, "Usage: tallpost [PACKET-OR-PATTERN]", {"--pattern"}, 2},
        {"nodecvt", NODECVT_PATH, "Usage: nodecvt NODELIST", {"--nodes", "NODES.TXT"}, 2},
        {"pkunzip",
         PKUNZIP_PATH,
         "Usage: pkunzip [-o] ARCHIVE [TARGETDIR/] [PATTERN...]",
         {"-x", "A.ZIP"},
         10},
        {"pkzip",
         PKZIP_PATH,
         "Usage: pkzip [-a | -f] [-k] [--progress-fd=N] ARCHIVE FILE...",
         {"-a", "-f", "A.ZIP", "B"},
         16},
        {"qwkgen", QWKGEN_PATH, "Usage: qwkgen [OPTION]... OUTPUT", {"--messages"}, 2},
    };
    return all;
}

class ProgramTest : public testing::TestWithParam<Program> {
protected:
    ScratchDir scratch_;
};

TEST_P(ProgramTest, HelpGoesToStandardOutputAndSucceeds) {
    const Program& p = GetParam();
    Outcome r = run(p.path, {"--help"}, scratch_.withoutSlash());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(firstLine(r.out), p.usage);
    EXPECT_GT(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(isEmptyDir(scratch_.withoutSlash()));
}

TEST_P(ProgramTest, VersionIsTheBuildsOne) {
    const Program& p = GetParam();
    Outcome r = run(p.path, {"--version"}, scratch_.withoutSlash());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, p.name + " (TALLPOST) " TALLPOST_VERSION "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(isEmptyDir(scratch_.withoutSlash()));
}

TEST_P(ProgramTest, BadOptionGivesTheUsageOnStandardError) {
    const Program& p = GetParam();
    Outcome r = run(p.path, p.badArgs, scratch_.withoutSlash());
    EXPECT_EQ(r.status, p.badStatus);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(p.name + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(p.usage + "\n"), std::string::npos) << r.err;
    EXPECT_TRUE(isEmptyDir(scratch_.withoutSlash()));
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramTest, testing::ValuesIn(programs()),
                         [](const auto& info) { return info.param.name; });

// Anything but the long options is the packet name or pattern ("-h" as well: the toolkit
// must not see it either), so these reach the terminal check and fail there, having none.
TEST(TallpostOptions, PatternsAreNoOptions) {
    const std::vector<std::vector<std::string>> cases = {
        {"*.QWK"}, {"-h"}, {"-V"}, {"-MYBBS.QWK"}, {"--", "--MYBBS.QWK"}, {"MY", "BBS.QWK"}, {"-"}};
    for (const auto& args : cases) {
        ScratchDir scratch;
        Outcome r = run(TALLPOST_PATH, args, scratch.withoutSlash());
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.err, "tallpost: needs a terminal to run in.\n") << args[0];
        EXPECT_EQ(r.out, "") << args[0];
    }
}

// An answer that cannot be written (the disk is full) is no success, and says why.
TEST(AnswersIntoAFullDevice, FailWithTheReason) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    const struct {
        std::string name;
        std::string path;
        std::string option;
    } cases[] = {
        {"tallpost", TALLPOST_PATH, "--help"},
        {"tallpost", TALLPOST_PATH, "--version"},
        {"nodecvt", NODECVT_PATH, "--help"},
        {"nodecvt", NODECVT_PATH, "--version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.option);
        ScratchDir scratch;
        Outcome r = run(c.path, {c.option}, scratch.withoutSlash(), "/dev/full");
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.status, -1); // an exit, not a signal
        EXPECT_EQ(r.err, c.name + ": write error: " + std::strerror(ENOSPC) + "\n");
        EXPECT_TRUE(isEmptyDir(scratch.withoutSlash()));
    }
}

// A bad option anywhere on the line, not only in front, is refused before the terminal.
TEST(TallpostOptions, LongWordAfterAPatternIsRefused) {
    ScratchDir scratch;
    Outcome r = run(TALLPOST_PATH, {"*.QWK", "--all"}, scratch.withoutSlash());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(firstLine(r.err), "tallpost: unrecognized option '--all'");
}

// The converter's own usage text, for no argument at all, stays on its screen.
TEST(NodecvtOptions, NoArgumentStillShowsTheScreenUsage) {
    ScratchDir scratch;
    Outcome r = run(NODECVT_PATH, {}, scratch.withoutSlash());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("You must specify a file name to convert from:"), std::string::npos);
    EXPECT_TRUE(isEmptyDir(scratch.withoutSlash()));
}

std::vector<std::string> manPages() {
    std::vector<std::string> pages;
    std::string all = MAN_PAGES;
    for (size_t start = 0; start <= all.size();) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) {
            end = all.size();
        }
        if (end > start) {
            pages.push_back(all.substr(start, end - start));
        }
        start = end + 1;
    }
    return pages;
}

class ManPageTest : public testing::TestWithParam<std::string> {};

// -ww turns every warning on; -P-cbou leaves plain text without escapes or overstrikes.
TEST_P(ManPageTest, RendersWithoutWarnings) {
    if (std::string(GROFF_PROGRAM).empty()) {
        GTEST_SKIP() << "groff is not installed";
    }
    const fs::path page = GetParam();
    ScratchDir scratch;
    Outcome r = run(GROFF_PROGRAM, {"-man", "-Tutf8", "-ww", "-P-cbou", page.string()},
                    scratch.withoutSlash());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "") << page;
    // whatis and apropos read the NAME line: "name \- what it is".
    const std::string program = page.stem().string();
    std::string upper;
    for (char c : program) {
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(r.out.rfind(upper + "(1)", 0), 0u) << firstLine(r.out);
    EXPECT_NE(r.out.find("NAME\n       " + program + " - "), std::string::npos) << r.out;
    for (const char* section : {"SYNOPSIS\n", "DESCRIPTION\n", "EXIT STATUS\n", "SEE ALSO\n"}) {
        EXPECT_NE(r.out.find(std::string("\n") + section), std::string::npos)
            << page << " lacks " << section;
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, ManPageTest, testing::ValuesIn(manPages()),
                         [](const auto& info) { return fs::path(info.param).stem().string(); });

// The words of a text that are options: "-o", "--personal-byte", "--" alone.
std::vector<std::string> optionWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        // A dash or two, then a letter or digit: "-" alone and "---" are no options.
        size_t dashes = word.rfind("--", 0) == 0 ? 2 : word.rfind('-', 0) == 0 ? 1 : 0;
        bool option = word == "--" || (dashes > 0 && word.size() > dashes &&
                                       std::isalnum(static_cast<unsigned char>(word[dashes])));
        if (option) {
            words.push_back(word);
        }
        word.clear();
    };
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == '|' || c == '[' ||
            c == ']') {
            flush();
        } else {
            word += c;
        }
    }
    flush();
    return words;
}

// The options --help lists: its lines that start with blanks and then an option, up to the
// gap before their description.
std::vector<std::string> helpOptions(const std::string& help) {
    std::vector<std::string> options;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        size_t start = line.find_first_not_of(' ');
        if (start == 0 || start == std::string::npos || line[start] != '-') {
            continue;
        }
        size_t gap = line.find("  ", start);
        for (const std::string& w : optionWords(line.substr(start, gap - start))) {
            options.push_back(w);
        }
    }
    return options;
}

// The tags of a page's .TP entries as groff renders them, each on a line of its own.
std::string renderedEntryTags(const fs::path& page) {
    std::istringstream source(readFile(page));
    std::string tags = ".TH TAGS 1\n.SH TAGS\n.nf\n";
    bool tagNext = false;
    for (std::string line; std::getline(source, line);) {
        if (line.rfind(".\\\"", 0) == 0) {
            continue; // a comment
        }
        if (tagNext) {
            tags += line + "\n";
        }
        tagNext = line == ".TP" || line.rfind(".TP ", 0) == 0;
    }
    ScratchDir scratch;
    fs::path doc = scratch / "tags.1";
    std::ofstream(doc) << tags;
    Outcome r =
        run(GROFF_PROGRAM, {"-man", "-Tutf8", "-P-cbou", doc.string()}, scratch.withoutSlash());
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// Every option --help gives is an entry of the manual page: one lost .TP leaves an option
// inside the text of the one above it.
TEST_P(ProgramTest, EveryHelpOptionIsAnEntryOfItsPage) {
    if (std::string(GROFF_PROGRAM).empty()) {
        GTEST_SKIP() << "groff is not installed";
    }
    const Program& p = GetParam();
    std::string page;
    for (const std::string& candidate : manPages()) {
        if (fs::path(candidate).stem() == p.name) {
            page = candidate;
        }
    }
    ASSERT_FALSE(page.empty()) << "no page for " << p.name;
    Outcome help = run(p.path, {"--help"}, scratch_.withoutSlash());
    const std::vector<std::string> options = helpOptions(help.out);
    EXPECT_GE(options.size(), 2u) << help.out; // --help and --version at least
    const std::vector<std::string> entries = optionWords(renderedEntryTags(page));
    for (const std::string& option : options) {
        EXPECT_NE(std::find(entries.begin(), entries.end(), option), entries.end())
            << option << " is no entry of " << page;
    }
}

TEST(OptionWords, AreTheOptionsOfAHelpLineOrAnEntryTag) {
    const struct {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"-c, --conferences N", {"-c", "--conferences"}},
        {"--personal-byte KIND the PERSONAL.NDX byte", {"--personal-byte"}},
        {"-o, -O", {"-o", "-O"}},
        {"--", {"--"}},
        {"--lines MIN-MAX", {"--lines"}},
        {"1 MailPacketDir", {}},
        {"- -- -x", {"--", "-x"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(optionWords(c.text), c.words) << c.text;
    }
    EXPECT_EQ(helpOptions("Usage: x [-a]\n  -a  add\n      --help     this text\n"
                          "-b at the start of a line is text\n  text  -c\n"),
              (std::vector<std::string>{"-a", "--help"}));
}

// The archivers' --help tells their exit codes as their pages do.
TEST(ArchiverHelp, TellsTheCodesAsThePagesDo) {
    const struct {
        const char* program;
        const char* words;
    } cases[] = {
        // A missing FILE is only a warning (12 when nothing is left to add); 13 is the archive.
        {PKZIP_PATH, "13 archive or its directory\nnot found"},
        {PKZIP_PATH, "12 nothing to add"},
        // A member that fails its CRC check is written all the same.
        {PKUNZIP_PATH, "a member that fails its CRC check is\nkept, with a warning"},
        {PKUNZIP_PATH, "1 warning (e.g. a CRC error)"},
    };
    for (const auto& c : cases) {
        ScratchDir scratch;
        Outcome r = run(c.program, {"--help"}, scratch.withoutSlash());
        EXPECT_NE(r.out.find(c.words), std::string::npos) << c.program << ": " << c.words;
    }
}

// A benchmark script given a word where a count belongs stops with its usage at once (awk
// compared the word with its counter as text and never ended).
TEST(BenchmarkScripts, ACountThatIsNoNumberIsRefused) {
    for (const char* arg : {"build", "0", "-5", "1e3", "12abc"}) {
        ScratchDir scratch;
        Outcome r = run("/bin/bash", {BENCH_NODECVT_SCRIPT, arg}, scratch.withoutSlash());
        EXPECT_EQ(r.status, 2) << arg;
        EXPECT_NE(r.err.find("usage: "), std::string::npos) << arg << ": " << r.err;
        EXPECT_TRUE(isEmptyDir(scratch.withoutSlash())) << arg;
    }
}

} // namespace
