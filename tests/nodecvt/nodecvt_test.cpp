// The converter as the user runs it: in a directory of its own, with an argument vector, its
// screen output caught in a file. Every case checks the exit status, every byte of the screen
// and every file the directory holds afterwards.

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. It is handed to the child, so the setenv calls
// made further down reach the converter.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Files = std::map<std::string, std::string>;

// Clears the screen and moves the cursor to the top left corner; each expected screen starts with
// it.
const std::string kClear = "\x1b[2J\x1b[H";
// Stands for the whole screen of a run without a file name, so it includes the clearing sequence.
const std::string kUsage = kClear + "\n\nYou must specify a file name to convert from:\n\n"
                                    "Example NODECVT NODES.TXT\n\n"
                                    "NODECVT - node list converter for TALLPOST\n\n";

// A node list line: the node in columns 1-6, the second text from column 27, the person from
// column 54.
std::string record(std::string node, std::string secondText, const std::string& person) {
    // resize pads a short text with blanks and cuts a long one. 26 columns of node and 27 of
    // second text put the person at column 54.
    node.resize(26, ' ');
    secondText.resize(27, ' ');
    return node + secondText + person;
}

// The same in UTF-8, where a column is a character of one to four bytes.
std::string utf8Record(const std::string& node, const std::string& secondText,
                       const std::string& person) {
    // resize counts bytes, so it would pad too little here. This counts characters and adds the
    // blanks still wanted: "Ñ00001" has 7 bytes but 6 characters, and gets 20 blanks for a width
    // of 26.
    auto padded = [](std::string text, std::size_t width) {
        std::size_t chars = 0;
        for (unsigned char c : text) {
            // Bytes of the form 10xxxxxx continue a character; counting the others counts
            // characters.
            chars += (c & 0xC0) != 0x80;
        }
        // The text must not have more characters than the width, because the unsigned subtraction
        // would wrap round to a huge count.
        text.append(width - chars, ' ');
        return text;
    };
    return padded(node, 26) + padded(secondText, 27) + person;
}

// "1234567890123..." of the given length, so that each column shows where it came from.
std::string digits(std::size_t length) {
    std::string s;
    for (std::size_t i = 0; i < length; ++i) {
        // Column 1 gives '1', column 9 '9' and column 10 '0'. Column 27 is therefore a 7 and
        // column 54 a 4, which is how the short-line case shows where its fields begin.
        s += static_cast<char>('0' + (i + 1) % 10);
    }
    return s;
}

std::string blanks(std::size_t n) { return std::string(n, ' '); }

std::string repeated(const std::string& text, std::size_t times) {
    std::string s;
    for (std::size_t i = 0; i < times; ++i) {
        s += text;
    }
    return s;
}

// One run of the converter and what it must leave behind. The defaults describe a successful run
// that writes CNET.TP, so a row states what departs from that.
struct Case {
    // Also becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    std::string name;
    // The arguments after the program name, which runNodecvt puts in front.
    std::vector<std::string> args;
    // The files in the directory before the run. The test adds TALLPOST.CFG to them.
    Files before;
    // The lines the run converts, in order: shown on the screen and written to the node list.
    std::vector<std::string> converted;
    // How the screen shows them, when that differs (control characters).
    std::vector<std::string> shown;
    // The text of the failure that ends the run, if one does.
    std::string failure;
    // The rows expect 1 for a conversion that fails and 2 for the usage text.
    int status = 0;
    // Whether the run (re)writes the node list; otherwise the directory must stay as it was (a
    // failed run leaves neither a node list nor its temporary file behind).
    bool writesNodeList = true;
    // An existing node list keeps the name it has on disk, so the row that starts with "cnet.tp"
    // expects that spelling and no second file.
    std::string nodeListName = "CNET.TP";
    // The whole screen, when it is not the conversion's (the usage text).
    std::optional<std::string> screen;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Twenty lines, longer than the short lists written over it, so a rewrite that did not shorten the
// file would leave a tail for the byte comparison to find.
const std::string kOldNodeList = repeated("000000 - OLD ENTRY          OLDTOWN\r\n", 20);
// Letters A to S without a full stop: one more than the 18 columns a name may fill.
const std::string kNineteen = "ABCDEFGHIJKLMNOPQRS";

// A converted line is the node's columns 1-6, " - ", the name up to its full stop padded to 18,
// and columns 27-48 up to their full stop. "RIVERTOWN." gives RIVERTOWN with nothing after it,
// while "MIDDLETON" has no full stop and keeps 13 blanks to make 22. A name above 18 characters
// ends the run with "Illegal function call"; the lines before it have been shown by then, but the
// old node list stays.
std::vector<Case> cases() {
    return {
        {
            .name = "NodeKeeperAtRivertown",
            .args = {"NODES.TXT"},
            .before = {{"NODES.TXT",
                        record("123456", "RIVERTOWN.", "NODE KEEPER. Sysop since 1991") + "\r\n"},
                       {"CNET.TP", kOldNodeList}},
            .converted = {"123456 - NODE KEEPER       RIVERTOWN"},
        },
        {
            .name = "NameOfEighteenFillsItsColumn",
            .args = {"NODES.TXT"},
            .before = {{"NODES.TXT", record("000001", "MIDDLETON", "ABCDEFGHIJKLMNOPQR") + "\r\n" +
                                         // Longer than 18 before the full stop only.
                                         record("000002", "ABCDEFGHIJKLMNOPQRSTUVWXYZ!",
                                                "ABCDEFGHIJKLMNOPQR.ST") +
                                         "\r\n"}},
            .converted = {"000001 - ABCDEFGHIJKLMNOPQRMIDDLETON" + blanks(13),
                          "000002 - ABCDEFGHIJKLMNOPQRABCDEFGHIJKLMNOPQRSTUV"},
        },
        {
            // Only a list converted whole replaces the node list.
            .name = "NameOfNineteenStopsTheRunAndLeavesTheNodeListAlone",
            .args = {"NODES.TXT"},
            .before = {{"NODES.TXT", record("000001", "ALPHA.", "FIRST PERSON") + "\r\n" +
                                         record("000002", "BETA.", "SECOND PERSON.") + "\r\n" +
                                         record("000003", "GAMMA.", kNineteen) + "\r\n" +
                                         record("000004", "DELTA.", "NEVER READ") + "\r\n"},
                       {"CNET.TP", kOldNodeList}},
            .converted = {"000001 - FIRST PERSON      ALPHA", "000002 - SECOND PERSON     BETA"},
            .failure = "Illegal function call",
            .status = 1,
            .writesNodeList = false,
        },
        {
            // Lines ending before, at and just after the start of each field.
            .name = "ShortLinesGiveWhatTheirColumnsHold",
            .args = {"NODES.TXT"},
            .before = {{"NODES.TXT", "\r\n" + digits(5) + "\r\n" + digits(26) + "\r\n" +
                                         digits(27) + "\r\n" + digits(30) + "\r\n" + digits(53) +
                                         "\r\n" + digits(54) + "\r\n"}},
            .converted = {" - " + blanks(18), "12345 - " + blanks(18), "123456 - " + blanks(18),
                          "123456 - " + blanks(18) + "7", "123456 - " + blanks(18) + "7890",
                          "123456 - " + blanks(18) + "7890123456789012345678",
                          "123456 - 4" + blanks(17) + "7890123456789012345678"},
        },
        {
            .name = "EmptyFileLeavesTheNodeListAlone",
            .args = {"NODES.TXT"},
            .before = {{"NODES.TXT", ""}, {"CNET.TP", kOldNodeList}},
            .failure = "Input past end of file",
            .status = 1,
            .writesNodeList = false,
        },
        {
            .name = "MissingFileLeavesTheNodeListAlone",
            .args = {"NOSUCH.TXT"},
            .before = {{"CNET.TP", kOldNodeList}},
            .failure = "File not found",
            .status = 1,
            .writesNodeList = false,
        },
        {
            .name = "MissingDirectoryLeavesTheNodeListAlone",
            .args = {"nosuch/NODES.TXT"},
            .before = {{"CNET.TP", kOldNodeList}},
            .failure = "Path not found",
            .status = 1,
            .writesNodeList = false,
        },
        {
            .name = "DirectoryIsNoNodeList",
            .args = {"."},
            .before = {{"CNET.TP", kOldNodeList}},
            .failure = "Path/File access error",
            .status = 1,
            .writesNodeList = false,
        },
        {
            .name = "NoArgumentShowsUsageAndTouchesNothing",
            .args = {},
            .before = {{"CNET.TP", kOldNodeList}, {"NODES.TXT", record("1", "A", "B") + "\r\n"}},
            .status = 2,
            .writesNodeList = false,
            .screen = kUsage,
        },
        {
            .name = "EmptyArgumentShowsUsage",
            .args = {""},
            .status = 2,
            .writesNodeList = false,
            .screen = kUsage,
        },
        {
            .name = "ArgumentsJoinIntoOneFileName",
            .args = {"MY", "NODE", "LIST.TXT"},
            .before = {{"MY NODE LIST.TXT", record("654321", "TOWN", "SOMEONE") + "\r\n"}},
            .converted = {"654321 - SOMEONE" + blanks(11) + "TOWN" + blanks(18)},
        },
        {
            .name = "NamesMatchWithoutRegardToCase",
            .args = {"NODES.TXT"},
            .before = {{"Nodes.Txt", record("000007", "LOWTOWN.", "LOWER CASE") + "\r\n"},
                       {"cnet.tp", kOldNodeList}},
            .converted = {"000007 - LOWER CASE        LOWTOWN"},
            .nodeListName = "cnet.tp",
        },
        {
            .name = "LinesEndWithCrCrLfOrLf",
            .args = {"NODES.TXT"},
            .before = {{"NODES.TXT", record("000001", "A.", "CR") + "\r" +
                                         record("000002", "B.", "CR LF") + "\r\n" +
                                         record("000003", "C.", "LF") + "\n" +
                                         record("000004", "D.", "NONE")}},
            .converted = {"000001 - CR" + blanks(16) + "A", "000002 - CR LF" + blanks(13) + "B",
                          "000003 - LF" + blanks(16) + "C", "000004 - NONE" + blanks(14) + "D"},
        },
        {
            // CR, CR LF, LF, LF CR: each pair of ends holds one empty line more.
            .name = "EmptyLinesBetweenLineEnds",
            .args = {"NODES.TXT"},
            .before = {{"NODES.TXT", "A\r\rB\r\n\r\nC\n\nD\n\rE\r"}},
            .converted = {"A - " + blanks(18), " - " + blanks(18), "B - " + blanks(18),
                          " - " + blanks(18), "C - " + blanks(18), " - " + blanks(18),
                          "D - " + blanks(18), " - " + blanks(18), "E - " + blanks(18)},
        },
        {
            // A CR at every odd offset: whatever the reader's buffer size, some CR LF pair is
            // split between two reads.
            .name = "CrLfSplitBetweenReads",
            .args = {"NODES.TXT"},
            .before = {{"NODES.TXT", "x" + repeated("\r\n", 100000)}},
            .converted =
                [] {
                    // The input is an x and 100000 line ends, so 100000 lines, of which the first
                    // holds the x. A CR LF pair taken as two line ends would add a line and fail
                    // the comparison.
                    std::vector<std::string> lines(100000, " - " + blanks(18));
                    lines[0] = "x - " + blanks(18);
                    return lines;
                }(),
        },
        {
            // Not UTF-8: each byte is a CP437 character, written to CNET.TP in UTF-8 and
            // shown with the control bytes as their glyphs.
            .name = "Cp437ListIsWrittenInUtf8",
            .args = {"NODES.TXT"},
            .before = {{"NODES.TXT", record("\x80\x81\xff\0\x01Z"s, "M\x9aNCHEN\xe1. X",
                                            "J\xc3\xbcRGEN M\x9aLLER. x") +
                                         "\r\n"}},
            .converted = {"\u00c7\u00fc\u00a0\0\x01Z - J\u251c\u255dRGEN M\u00dcLLER    "
                          "M\u00dcNCHEN\u00df"s},
            .shown = {"\u00c7\u00fc\u00a0 \u263aZ - J\u251c\u255dRGEN M\u00dcLLER    "
                      "M\u00dcNCHEN\u00df"},
        },
        {
            // Columns are characters: the person still starts in column 54.
            .name = "Utf8ListCountsCharacters",
            .args = {"NODES.TXT"},
            .before = {{"NODES.TXT",
                        utf8Record("Ñ00001", "MÜNCHEN ÄÖÜ ÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑ", "JOSÉ PEÑA. Sysop") +
                            "\r\n" + utf8Record("000002", "SÃO PAULO", "ÑÑÑÑÑÑÑÑÑÑ") + "\r\n" +
                            utf8Record("000003", "ÅLESUND", "ÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑ") + "\r\n"}},
            .converted = {"Ñ00001 - JOSÉ PEÑA" + blanks(9) + "MÜNCHEN ÄÖÜ ÑÑÑÑÑÑÑÑÑÑ",
                          "000002 - ÑÑÑÑÑÑÑÑÑÑ" + blanks(8) + "SÃO PAULO" + blanks(13),
                          "000003 - ÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑ"
                          "ÅLESUND" +
                              blanks(15)},
        },
        {
            .name = "Utf8NameOfNineteenCharactersStopsTheRun",
            .args = {"NODES.TXT"},
            .before = {{"NODES.TXT", utf8Record("000001", "A", "ÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑ") + "\r\n"},
                       {"CNET.TP", kOldNodeList}},
            .failure = "Illegal function call",
            .status = 1,
            .writesNodeList = false,
        },
        {
            // One byte that is no UTF-8 makes the whole list CP437, its first line too.
            .name = "OneBadByteMakesTheWholeListCp437",
            .args = {"NODES.TXT"},
            .before = {{"NODES.TXT", utf8Record("000001", "A", "É") + "\r\n" +
                                         record("000002", "B", "\x90") + "\r\n"}},
            .converted = {"000001 - \u251c\u00eb" + blanks(16) + "A" + blanks(21),
                          "000002 - \u00c9" + blanks(17) + "B" + blanks(21)},
        },
        {
            // Escapes and other control characters of a list never act on the terminal: they
            // are glyphs on the screen and stay as they are in CNET.TP.
            .name = "ControlCharactersAreShownAsGlyphs",
            .args = {"NODES.TXT"},
            .before = {{"NODES.TXT",
                        utf8Record("\x1b[6n", "\x1b]0;T\x07", "\x1b]52;c;eA==\x07 \xc2\x9b") +
                            "\r\n"}},
            .converted = {"\x1b[6n   - \x1b]52;c;eA==\x07 \xc2\x9b" + blanks(4) + "\x1b]0;T\x07" +
                          blanks(16)},
            .shown = {"\u2190[6n   - \u2190]52;c;eA==\u2022 ?" + blanks(4) + "\u2190]0;T\u2022" +
                      blanks(16)},
        },
        {
            .name = "TrailingCtrlZEndsTheFile",
            .args = {"NODES.TXT"},
            .before = {{"NODES.TXT", record("000001", "A.", "ONE") + "\r\n" +
                                         record("000002", "B.", "TWO") + "\r\n\x1a"}},
            .converted = {"000001 - ONE" + blanks(15) + "A", "000002 - TWO" + blanks(15) + "B"},
        },
        {
            .name = "CtrlZAfterTheLastLineWithoutLineEnd",
            .args = {"NODES.TXT"},
            .before = {{"NODES.TXT", record("000001", "A.", "ONE") + "\x1a\x1a"}},
            .converted = {"000001 - ONE" + blanks(15) + "A"},
        },
        {
            // Inside the list a Ctrl-Z is a character like any other.
            .name = "CtrlZInsideALineIsText",
            .args = {"NODES.TXT"},
            .before = {{"NODES.TXT", "1\x1a"
                                     "2\r\n3\r\n"}},
            .converted = {"1\x1a"
                          "2 - " +
                              blanks(18),
                          "3 - " + blanks(18)},
            .shown = {"1\u2192"
                      "2 - " +
                          blanks(18),
                      "3 - " + blanks(18)},
        },
        {
            .name = "OnlyACtrlZIsAnEmptyFile",
            .args = {"NODES.TXT"},
            .before = {{"NODES.TXT", "\x1a"}, {"CNET.TP", kOldNodeList}},
            .failure = "Input past end of file",
            .status = 1,
            .writesNodeList = false,
        },
        {
            .name = "LineOfTenThousandCharacters",
            .args = {"NODES.TXT"},
            .before = {{"NODES.TXT",
                        record("777777", "LONGVILLE.", "LONG NAME. " + std::string(9936, 'x')) +
                            "\r\n"}},
            .converted = {"777777 - LONG NAME" + blanks(9) + "LONGVILLE"},
        },
        {
            .name = "LineOfTenThousandCharactersWithoutFullStop",
            .args = {"NODES.TXT"},
            .before = {{"NODES.TXT", record("000001", "SHORT.", "SHORT LINE") + "\r\n" +
                                         record("777777", "LONGVILLE", std::string(9947, 'x')) +
                                         "\r\n"}},
            .converted = {"000001 - SHORT LINE        SHORT"},
            .failure = "Illegal function call",
            .status = 1,
            // No node list before, and none made by a run that failed.
            .writesNodeList = false,
        },
    };
}

// A file that cannot be opened gives an empty string, the same as an empty file, so a test that
// cares about the difference has to check existence itself.
std::string readFile(const fs::path& path) {
    // Binary mode keeps CR, LF and Ctrl-Z as they are, since the comparisons are byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces a file that exists; the directory must be there already. The stream closes on return,
// so the bytes are in place before the converter starts.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Lists one level of the directory by file name. An entry that is no regular file gets a marker
// text instead of being skipped, so an unexpected directory shows up as well.
Files filesIn(const fs::path& dir) {
    Files files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        // is_regular_file follows links, so a link to a file is listed with the bytes of its
        // target.
        files[entry.path().filename().string()] =
            entry.is_regular_file() ? readFile(entry.path()) : "<not a regular file>";
    }
    return files;
}

// Makes bytes readable in a failure message without letting control bytes reach the terminal.
std::string printable(std::string_view bytes) {
    std::string s;
    // Unsigned, so that byte FF prints as \xff; a negative char would be widened to \xffffffff.
    for (unsigned char c : bytes) {
        // The backslash is written as \x5c, which keeps a real escape byte apart from the four
        // characters "\x1b" in the text.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            s += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            s += hex;
        }
    }
    return s;
}

// Empty when equal; else where the two first differ, short enough to read for large files.
std::string difference(const std::string& expected, const std::string& actual) {
    if (expected == actual) {
        return {};
    }
    std::size_t at = 0;
    // Stops at the end of the shorter text too, so "abc" against "abcd" differs at byte 3.
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        ++at;
    }
    // Starts up to 40 bytes before the difference: at byte 100 the excerpt begins at 60, at byte
    // 25 it begins at 0. It never lies beyond the end of either text, so both substr calls are in
    // range.
    std::size_t from = at < 40 ? 0 : at - 40;
    std::ostringstream s;
    s << "sizes " << expected.size() << " expected, " << actual.size()
      << " actual; first difference at byte " << at << "\n  expected: ..."
      << printable(std::string_view(expected).substr(from, 100)) << "\n  actual:   ..."
      << printable(std::string_view(actual).substr(from, 100));
    return s.str();
}

// How a run ended: its exit status, or -1 if it did not start or did not exit by itself, and the
// bytes it wrote to standard output.
struct Outcome {
    int status;
    std::string screen;
};

// Starts the converter as a process of its own, waits for it and returns its status with its
// screen. Only the child changes directory, so the test's own paths keep their meaning.
Outcome runNodecvt(const fs::path& dir, const fs::path& screenFile,
                   const std::vector<std::string>& args) {
    // The child changes directory before the program is executed, so a relative path here would be
    // looked up from dir.
    std::vector<std::string> argStrings{NODECVT_PATH};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    // posix_spawn wants pointers to writable, null-terminated strings. These point into
    // argStrings, which must not grow or go away before the call.
    std::vector<char*> argv;
    for (auto& a : argStrings) {
        argv.push_back(a.data());
    }
    // The null pointer marks the end of the argument vector.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Reading standard input gives end of file at once, so a converter that asked for a key could
    // not hang the test.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // File actions run in the order they are added, so this path is opened before the change of
    // directory below. Standard error is not redirected and stays that of the test.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, screenFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid;
    // Returns the error number instead of setting errno, which is why strerror gets it directly.
    int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(error);
        // No case expects -1, so the caller's status check fails as well.
        return {-1, {}};
    }
    int wstatus = 0;
    // A signal can interrupt the wait while the child is still running, so EINTR means waiting
    // again.
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal has no exit status; -1 keeps a crash from passing as one.
    int status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    // Read after the child has ended, so the output is complete.
    return {status, readFile(screenFile)};
}

class Nodecvt : public testing::TestWithParam<Case> {
protected:
    // The converter runs in a directory below the root, so the screen file kept beside it is not
    // among the files compared.
    void SetUp() override { fs::create_directory(root_ / "work"); }

    testing_support::ScratchDir scratch_;
    // Declared after scratch_ because members are initialized in that order and this one is built
    // from it.
    fs::path root_ = scratch_.withoutSlash();
};

// Builds the expected screen, node list and directory from the row alone, then compares them with
// what the run left.
TEST_P(Nodecvt, Converts) {
    const Case& c = GetParam();
    const fs::path work = root_ / "work";
    // tallpost's settings are here, so CNET.TP is too.
    Files before = c.before;
    // emplace adds the file only where the row has none of that name. Without it the node list
    // would go to the settings directory under the home instead.
    before.emplace("TALLPOST.CFG", "settings\r\n");
    for (const auto& [name, bytes] : before) {
        writeFile(work / name, bytes);
    }

    Outcome run = runNodecvt(work, root_ / "screen", c.args);

    std::string screen = kClear;
    std::string nodeList;
    for (std::size_t i = 0; i < c.converted.size(); ++i) {
        // Each line is written at row 12, column 1, over the one before. A row without a shown
        // list is expected on screen as converted; one that has it needs an entry for each
        // converted line, or at() throws.
        screen += "\x1b[12;1Hwriting ->" + (c.shown.empty() ? c.converted : c.shown).at(i) + "\n";
        // The file holds the converted text even where the screen shows glyphs, and its lines end
        // in CR LF whatever the input used.
        nodeList += c.converted[i] + "\r\n";
    }
    // The failure text follows the lines that were converted before it.
    if (!c.failure.empty()) {
        screen += c.failure + "\n";
    }
    // Starts from the files put there, so the input and the settings must come through unchanged.
    // The node list replaces the old one or is added, and a run that writes none must leave
    // everything as it was.
    Files after = before;
    if (c.writesNodeList) {
        after[c.nodeListName] = nodeList;
    }

    EXPECT_EQ(run.status, c.status);
    // The row's own screen, where it has one, takes the place of the one built above.
    EXPECT_EQ(difference(c.screen.value_or(screen), run.screen), "") << "screen";
    Files actual = filesIn(work);
    // This pass finds files that are missing or changed; the next finds those that should not
    // exist, such as a temporary file left behind.
    for (const auto& [name, bytes] : after) {
        auto found = actual.find(name);
        if (found == actual.end()) {
            ADD_FAILURE() << name << " is missing";
        } else {
            EXPECT_EQ(difference(bytes, found->second), "") << name;
        }
    }
    for (const auto& [name, bytes] : actual) {
        EXPECT_TRUE(after.count(name)) << name << " should not be there";
    }
}

// Without a TALLPOST.CFG in the current directory, CNET.TP goes where tallpost then keeps
// its settings: $XDG_CONFIG_HOME/tallpost/, else ~/.config/tallpost/, made when missing.
TEST_F(Nodecvt, WithoutTallpostsSettingsHereTheNodeListGoesToItsSettingsDirectory) {
    const fs::path work = root_ / "work";
    // The node and 22 blanks make 26 columns, the town and 23 blanks another 27, which puts PERSON
    // at column 54.
    const std::string nodes =
        std::string("1005") + std::string(22, ' ') + "TOWN" + std::string(23, ' ') + "PERSON\r\n";
    // An absolute XDG_CONFIG_HOME decides the place. When it is unset or relative, the file goes
    // below HOME, so the last two rows expect the same path.
    struct Case {
        std::optional<std::string> xdg; // nullopt: unset
        fs::path written;
    } cases[] = {
        {(root_ / "xdg").string(), root_ / "xdg/tallpost/CNET.TP"},
        {std::nullopt, root_ / "home/.config/tallpost/CNET.TP"},
        {"relative/not/taken", root_ / "home/.config/tallpost/CNET.TP"},
    };
    const char* oldHome = std::getenv("HOME");
    // Copied at once, because setenv may invalidate what getenv returned. Afterwards the old
    // pointer is only tested for null.
    const std::string savedHome = oldHome ? oldHome : "";
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "";
    // The same for each row; XDG_CONFIG_HOME is what changes between them.
    setenv("HOME", (root_ / "home").c_str(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written.string());
        // Both places are emptied before each run, so the converter has to make the directory
        // itself, and the third row cannot pass on the file the second one wrote.
        fs::remove_all(root_ / "xdg");
        fs::remove_all(root_ / "home");
        if (c.xdg) {
            setenv("XDG_CONFIG_HOME", c.xdg->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        writeFile(work / "NODES.TXT", nodes);
        Outcome run = runNodecvt(work, root_ / "screen", {"NODES.TXT"});
        EXPECT_EQ(run.status, 0) << run.screen;
        ASSERT_TRUE(fs::exists(c.written));
        // Looks for the node number only, since the exact format is checked by the table of cases.
        EXPECT_NE(readFile(c.written).find("1005"), std::string::npos);
        // The directory must be open to its owner and to nobody else, mode 0700.
        EXPECT_EQ(fs::status(c.written.parent_path()).permissions() & fs::perms::all,
                  fs::perms::owner_all);
        // The current directory has no settings file, so the node list must not appear there
        // either.
        EXPECT_FALSE(fs::exists(work / "CNET.TP"));
    }
    // A variable that was not set is removed again, because setting it to an empty string would
    // not be the same thing.
    oldHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
    oldXdg ? setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
}

// A fixture without parameters that lays out the same directories as Nodecvt.
class NodecvtLinks : public testing::Test {
protected:
    void SetUp() override { fs::create_directory(root_ / "work"); }

    testing_support::ScratchDir scratch_;
    fs::path root_ = scratch_.withoutSlash();
};

TEST_F(NodecvtLinks, ALinkPlantedBesideTheNodeListIsNeitherWrittenThroughNorMadeTheNodeList) {
    const fs::path work = root_ / "work";
    // Lies outside the work directory, and the planted links lead to it. Writing through one of
    // them would change this text.
    writeFile(root_ / "VICTIM", "someone else's file\n");
    writeFile(work / "NODES.TXT", record("123456", "RIVERTOWN.", "NODE KEEPER") + "\r\n");
    writeFile(work / "CNET.TP", kOldNodeList);
    // tallpost's settings are here, so CNET.TP is too.
    writeFile(work / "TALLPOST.CFG", "settings\r\n");
    // The names a temporary file of the node list has had or could have.
    const std::vector<std::string> planted = {".CNET.TP.new", ".CNET.TP.tmp",
                                              ".tallpost-1-1-CNET.TP"};
    for (const std::string& name : planted) {
        // Each link sits under a name a temporary file might take, so opening that name for
        // writing without care would follow the link to VICTIM.
        fs::create_symlink(root_ / "VICTIM", work / name);
    }

    Outcome run = runNodecvt(work, root_ / "screen", {"NODES.TXT"});

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFile(root_ / "VICTIM"), "someone else's file\n");
    // Checked apart from the contents, because readFile follows links: a link renamed to CNET.TP
    // could still show the right bytes.
    EXPECT_FALSE(fs::is_symlink(work / "CNET.TP"));
    EXPECT_EQ(readFile(work / "CNET.TP"), "123456 - NODE KEEPER       RIVERTOWN\r\n");
    for (const std::string& name : planted) {
        // is_symlink looks at the link itself, so a planted name replaced by a regular file fails
        // here.
        EXPECT_TRUE(fs::is_symlink(work / name)) << name << " is not ours to remove";
    }
    // NODES.TXT, CNET.TP and TALLPOST.CFG with the three links make 6 entries. filesIn counts a
    // link like a file, so one temporary file more would make it 7.
    EXPECT_EQ(filesIn(work).size(), 3 + planted.size()) << "no temporary file stays";
}

// Runs Converts once for each row. The function below names each test after its row, so a failure
// shows "NodeKeeperAtRivertown" and not an index.
INSTANTIATE_TEST_SUITE_P(Cases, Nodecvt, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
