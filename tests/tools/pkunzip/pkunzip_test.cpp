/*
 * Runs the pkunzip program as a child process on archives built for each test, and checks its exit
 * code, its messages and what it leaves in the target directory. Archives come from makeZip, or
 * from Info-ZIP where its behaviour is the reference, and patchMember makes a header disagree with
 * its data. Tests with a table of cases mostly give each case a scratch directory of its own, so
 * that files from one cannot hide a fault in the next. Exit code 1 goes with warnings and leaves
 * the files in place; in the failures tested here the target directory ends up as it was before
 * the run.
 */
#include "tests/tools/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <sys/stat.h>

namespace {

using namespace tooltest;
using namespace std::string_literals;

// A name a shell would act on; it must reach the programs as one plain argument.
const std::string shellName = "it's a \"packet\"; $(touch PWNED) & `touch PWNED` |x";

// Gives each test a fresh scratch directory with an empty "work" in it as the target. Tests that
// need Info-ZIP as the reference look at haveInfoZip and skip themselves; the others run without
// it.
class Pkunzip : public ::testing::Test {
protected:
    void SetUp() override {
        makeDir(work);
        if (infoZip().empty() || infoUnzip().empty()) {
            haveInfoZip = false;
        }
    }

    // Runs pkunzip from the scratch root and not from work, so a file made by a relative name,
    // such as PWNED, lands where the tests look for it.
    RunResult unpack(std::vector<std::string> args) {
        args.insert(args.begin(), pkunzip());
        return run(args, inDir(root.withoutSlash()));
    }

    // A small packet with the usual members, made by libzip.
    std::string smallPacket(const std::string& name = "BOARD.QWK") {
        std::string path = root / name;
        makeZip(path, {{"CONTROL.DAT", "Board\r\n"},
                       {"MESSAGES.DAT", textOfSize(5000)},
                       {"001.NDX", "\x01\x02\x03\x04\x05"s},
                       {"PERSONAL.NDX", "\x05\x04\x03\x02\x01"s}});
        return path;
    }

    ScratchDir root;
    // Built from root, so it has to be declared after it: members are initialized in the order of
    // declaration.
    std::string work = root / "work";
    bool haveInfoZip = true;
};

TEST_F(Pkunzip, ExtractsWhatInfoZipMadeIntoOneDirectoryWithItsDates) {
    if (!haveInfoZip) {
        GTEST_SKIP() << "Info-ZIP zip/unzip not installed";
    }
    std::string src = root / "src";
    makeDir(src);
    makeDir(src + "/sub");
    struct File {
        std::string name;
        std::string data;
        time_t when;
    };
    // Odd seconds: Info-ZIP's extended timestamp keeps them, a DOS time would not.
    std::vector<File> files = {
        {"CONTROL.DAT", "My Board\r\nCity\r\n", localTime(1994, 3, 4, 5, 6, 7)},
        {"messages.dat", textOfSize(300000), localTime(2003, 10, 17, 14, 5, 7)},
        {"sub/001.NDX", "\x00\x00\x00\x87\x01"s, localTime(2010, 1, 2, 3, 4, 5)},
        {"EMPTY.TXT", "", localTime(1999, 12, 31, 23, 59, 59)},
        {shellName, "shell", localTime(2020, 6, 1, 12, 0, 1)},
    };
    // zip runs inside src and gets relative names, so the archive holds "sub/001.NDX" and not the
    // path of the scratch directory.
    std::vector<std::string> zipArgs = {infoZip(), "-q", "-r", root / "packet.qwk"};
    for (const File& f : files) {
        writeFile(src + "/" + f.name, f.data);
        // Has to follow the writing, which sets the time to now.
        setMtime(src + "/" + f.name, f.when);
        zipArgs.push_back(f.name);
    }
    ASSERT_EQ(run(zipArgs, inDir(src)).exitCode, 0);
    writeFile(src + "/STORED.BIN", "stored as is");
    setMtime(src + "/STORED.BIN", localTime(2001, 2, 3, 4, 5, 7));
    files.push_back({"STORED.BIN", "stored as is", localTime(2001, 2, 3, 4, 5, 7)});
    // A second call on the same archive adds a member with -0, so one packet holds both stored and
    // compressed members.
    ASSERT_EQ(run({infoZip(), "-q", "-0", root / "packet.qwk", "STORED.BIN"}, inDir(src)).exitCode,
              0);

    RunResult r = unpack({root / "packet.qwk", "-o", work + "/"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);

    // What unzip lists, less the directory entries and directories, is what was written.
    std::set<std::string> listed;
    // pkunzip puts all members into one directory, so "sub/001.NDX" is expected as "001.NDX". The
    // set also puts the names in sorted order for the comparison with the directory listing.
    for (const std::string& n : unzipNames(root / "packet.qwk")) {
        if (n.back() != '/') {
            listed.insert(std::filesystem::path(n).filename().string());
        }
    }
    std::vector<std::string> written = listDir(work);
    EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.end()), written);
    for (const File& f : files) {
        std::string out = work + "/" + std::filesystem::path(f.name).filename().string();
        ASSERT_TRUE(exists(out)) << f.name;
        EXPECT_EQ(readFile(out), f.data) << f.name;
        EXPECT_EQ(mtimeOf(out), f.when) << f.name;
    }
    // Had a shell seen the name, its touch commands would have made this file in the directory
    // where pkunzip ran, or in src, where zip ran.
    EXPECT_FALSE(exists(root / "PWNED"));
    EXPECT_FALSE(exists(src + "/PWNED"));
}

TEST_F(Pkunzip, FixturePacketsUnpackAsInfoZipUnpacksThem) {
    namespace fs = std::filesystem;
    if (!fs::is_directory(TALLPOST_FIXTURES)) {
        GTEST_SKIP() << "no fixtures at " << TALLPOST_FIXTURES;
    }
    if (!haveInfoZip) {
        GTEST_SKIP() << "Info-ZIP zip/unzip not installed";
    }
    int packets = 0;
    for (auto& e : fs::recursive_directory_iterator(TALLPOST_FIXTURES)) {
        std::string ext = e.path().extension().string();
        for (char& c : ext) {
            // Packets may be named .qwk or .QWK. The cast to unsigned char is needed because
            // toupper is undefined for negative values, which a plain char can hold.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (!e.is_regular_file() || (ext != ".QWK" && ext != ".REP")) {
            continue;
        }
        ++packets;
        SCOPED_TRACE(e.path().string());
        ScratchDir ours, theirs;
        RunResult r = run({pkunzip(), e.path().string(), "-o", ours.withoutSlash() + "/"});
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        // -j drops the directories stored in the archive, as pkunzip does, so the two listings can
        // be compared. -o keeps unzip from stopping to ask.
        ASSERT_EQ(
            run({infoUnzip(), "-q", "-o", "-j", e.path().string(), "-d", theirs.withoutSlash()})
                .exitCode,
            0);
        ASSERT_EQ(listDir(ours.withoutSlash()), listDir(theirs.withoutSlash()));
        for (const std::string& name : listDir(ours.withoutSlash())) {
            EXPECT_EQ(readFile(ours / name), readFile(theirs / name)) << name;
            // Some boards write the DOS date 0; no file gets a date before the DOS epoch.
            EXPECT_GE(mtimeOf(ours / name), localTime(1980, 1, 1, 0, 0, 0)) << name;
        }
    }
    // Without this a fixture directory that holds no packets would pass with nothing compared.
    EXPECT_GT(packets, 0) << "no .QWK or .REP under " << TALLPOST_FIXTURES;
}

// Members are inflated whole in memory, or in pieces when PKUNZIP_WHOLE_LIMIT (or a large
// size) rules the whole way out: both give what Info-ZIP gives, and the same verdicts.
std::vector<std::string> withWholeLimit(const char* limit, std::vector<std::string> argv) {
    // The variable is set through env for this one command, so the environment of the test process
    // stays as it is. Limit "0" gives "/usr/bin/env PKUNZIP_WHOLE_LIMIT=0 pkunzip ...", and a null
    // limit leaves the command alone and the default in force.
    if (limit) {
        argv.insert(argv.begin(), {"/usr/bin/env", "PKUNZIP_WHOLE_LIMIT="s + limit});
    }
    return argv;
}

TEST_F(Pkunzip, WholeAndStreamingInflationGiveInfoZipsBytes) {
    if (!haveInfoZip) {
        GTEST_SKIP() << "Info-ZIP zip/unzip not installed";
    }
    std::string src = root / "src";
    makeDir(src);
    std::string noise(3 << 20, '\0');
    std::uint32_t x = 12345;
    for (char& c : noise) {
        // The top byte of each step is used, since the low bits of such a generator repeat after a
        // short period and would compress.
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    // Stored, deflated at both ends of the scale, empty, large text and incompressible
    // bytes (deflate's stored blocks).
    struct File {
        std::string name;
        std::string data;
        const char* level;
    } files[] = {
        {"STORED.DAT", textOfSize(70000, 2), "-0"},
        {"FAST.DAT", textOfSize(200000, 3), "-1"},
        {"EMPTY.DAT", "", "-6"},
        {"MESSAGES.DAT", textOfSize(24 << 20, 4), "-9"},
        {"NOISE.BIN", noise, "-6"},
    };
    for (const File& f : files) {
        writeFile(src + "/" + f.name, f.data);
        // One call of zip for each file, because the level holds for a whole call; the calls after
        // the first add to the same archive.
        ASSERT_EQ(run({infoZip(), "-q", f.level, root / "p.qwk", f.name}, inDir(src)).exitCode, 0);
    }
    ScratchDir theirs;
    ASSERT_EQ(run({infoUnzip(), "-q", "-o", root / "p.qwk", "-d", theirs.withoutSlash()}).exitCode,
              0);
    // 1000000 lies between FAST.DAT with 200000 bytes and NOISE.BIN with 3 MiB that do not shrink,
    // so members on both sides of the limit meet in one run. The cast gives the list one element
    // type, as a bare nullptr would not match the strings.
    for (const char* limit : {static_cast<const char*>(nullptr), "0", "1000000"}) {
        SCOPED_TRACE(limit ? limit : "default limit");
        ScratchDir ours;
        RunResult r = run(
            withWholeLimit(limit, {pkunzip(), root / "p.qwk", "-o", ours.withoutSlash() + "/"}));
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        ASSERT_EQ(listDir(ours.withoutSlash()), listDir(theirs.withoutSlash()));
        for (const File& f : files) {
            std::string got = readFile(ours / f.name);
            EXPECT_EQ(got.size(), f.data.size()) << f.name;
            // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of data; the
            // sizes above give the first hint.
            EXPECT_TRUE(got == readFile(theirs / f.name)) << f.name;
        }
    }
}

// A deflated member is inflated whole into its mapped file however large it is: only its
// compressed data must fit the memory bound. A member that ends short of its declared size
// with a wrong CRC then gets the whole way's verdict, not the streaming one's.
TEST_F(Pkunzip, LargeMemberIsInflatedWholeIntoItsMappedFile) {
    const std::string text = textOfSize(4 << 20, 11);
    makeZip(root / "p.qwk", {{"MESSAGES.DAT", text}});
    makeZip(root / "bad.qwk", {{"MESSAGES.DAT", text}});
    // The header now declares 5 MiB where the data gives 4 MiB, and the CRC is wrong as well. The
    // shortness is what must be reported.
    patchMember(root / "bad.qwk", "MESSAGES.DAT", {(5u << 20), 0x12345678});
    const size_t archive = std::filesystem::file_size(root / "p.qwk");
    // Makes sure that the limit below, a little over the archive's size, is really far less than
    // the 4 MiB the member inflates to.
    ASSERT_LT(archive, text.size() / 4);
    // Room for the compressed data, not for the two sizes together.
    const std::string limit = std::to_string(archive + 1000);

    ScratchDir good;
    RunResult r = run(withWholeLimit(limit.c_str(),
                                     {pkunzip(), root / "p.qwk", "-o", good.withoutSlash() + "/"}));
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_TRUE(readFile(good / "MESSAGES.DAT") == text);

    // Unpacks the bad archive under the given bound, checks that the run fails and leaves no file,
    // and returns its messages. Each call has a new target directory, so messages can be equal
    // only if they do not name it.
    auto verdict = [&](const char* bound) {
        ScratchDir out;
        RunResult b = run(
            withWholeLimit(bound, {pkunzip(), root / "bad.qwk", "-o", out.withoutSlash() + "/"}));
        EXPECT_EQ(b.exitCode, 3) << describe(b);
        EXPECT_TRUE(listDir(out.withoutSlash()).empty());
        return b.err;
    };
    const std::string whole = verdict(nullptr);
    EXPECT_NE(whole.find("data shorter than its declared size"), std::string::npos) << whole;
    // With the tight limit the message is the same as with the default, and that of the streaming
    // way differs, so the text tells which way was taken.
    EXPECT_EQ(verdict(limit.c_str()), whole);
    EXPECT_NE(verdict("0"), whole); // the streaming way tells it otherwise
}

TEST_F(Pkunzip, LyingHeadersGetTheSameVerdictEitherWay) {
    // 8 MiB of zeros deflate to a few kilobytes, so a tiny member can write far more than it
    // declares.
    const std::string bomb(8 << 20, '\0');
    const std::string text = textOfSize(20000);
    struct Case {
        const char* label;
        std::string data;
        bool deflate;
        // A case without a value here does not lie about that field.
        std::optional<std::uint32_t> size;
        std::optional<std::uint32_t> crc;
        int exitCode;
    } cases[] = {
        {"deflated, more data than declared", bomb, true, 1000, {}, 3},
        {"deflated, less data than declared", text, true, 30000, {}, 3},
        {"deflated, CRC mismatch", text, true, {}, 0x12345678, 1},
        {"stored, CRC mismatch", text, false, {}, 0x12345678, 1},
    };
    for (const Case& c : cases) {
        // The null limit leaves the default, under which members are inflated whole; "0" forces
        // the streaming way. Both have to end with the same exit code and the same files.
        for (const char* limit : {static_cast<const char*>(nullptr), "0"}) {
            SCOPED_TRACE(std::string(c.label) + (limit ? ", streaming" : ", whole"));
            ScratchDir dir;
            std::string w = dir / "work";
            makeDir(w);
            // The proper member comes first, so in the cases that end with 3 an empty directory
            // shows that it was taken back too.
            makeZip(dir / "p.qwk", {{"GOOD.TXT", "good"}, {"MESSAGES.DAT", c.data, c.deflate}});
            patchMember(dir / "p.qwk", "MESSAGES.DAT", {c.size, c.crc});
            // The child may write no file beyond 1 MiB. That is ample for the honest sizes, but
            // the 8 MiB case would hit it if the surplus were written out.
            RunResult r = run(withWholeLimit(limit, {pkunzip(), dir / "p.qwk", "-o", w + "/"}),
                              RunOptions().fileSizeLimit(1 << 20));
            EXPECT_EQ(r.exitCode, c.exitCode) << describe(r);
            // A wrong CRC is only a warning: the file is kept with the data as it was inflated. A
            // wrong size is a failure, and nothing stays.
            if (c.exitCode == 1) {
                EXPECT_EQ(listDir(w), (std::vector<std::string>{"GOOD.TXT", "MESSAGES.DAT"}));
                EXPECT_TRUE(readFile(w + "/MESSAGES.DAT") == c.data);
                EXPECT_NE(r.err.find("fails its CRC check"), std::string::npos) << r.err;
            } else {
                EXPECT_TRUE(listDir(w).empty());
            }
        }
    }
}

// A member matches an existing file without regard to case and takes over its spelling.
TEST_F(Pkunzip, ExistingFilesAreMatchedWithoutRegardToCase) {
    struct Case {
        const char* label;
        bool overwrite;
        const char* existing; // in the work directory beforehand
        int exitCode;
        std::vector<std::string> names;
        const char* messages; // contents of the messages file afterwards
    } cases[] = {
        {"-o replaces, keeping the spelling",
         true,
         "messages.dat",
         0,
         {"001.NDX", "CONTROL.DAT", "PERSONAL.NDX", "messages.dat"},
         "new"},
        {"-o replaces the same spelling",
         true,
         "MESSAGES.DAT",
         0,
         {"001.NDX", "CONTROL.DAT", "MESSAGES.DAT", "PERSONAL.NDX"},
         "new"},
        {"without -o the file stays",
         false,
         "Messages.Dat",
         0,
         {"001.NDX", "CONTROL.DAT", "Messages.Dat", "PERSONAL.NDX"},
         "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        std::string w = dir / "work";
        makeDir(w);
        std::string packet = dir / "P.QWK";
        makeZip(packet, {{"CONTROL.DAT", "c"},
                         {"MESSAGES.DAT", "new"},
                         {"001.NDX", "n"},
                         {"PERSONAL.NDX", "p"}});
        writeFile(w + "/" + c.existing, "old");
        std::vector<std::string> args = {pkunzip(), packet, w + "/"};
        if (c.overwrite) {
            // Goes in after the program and the packet, which gives "pkunzip P.QWK -o W/".
            args.insert(args.begin() + 2, "-o");
        }
        RunResult r = run(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << describe(r);
        // The full list matters here: a second file that differs only in case, such as
        // MESSAGES.DAT beside messages.dat, would show as an extra name.
        EXPECT_EQ(listDir(w), c.names);
        // Read under the spelling it had before the run. Without -o it must still hold "old", and
        // the exit code is 0, so a skipped file does not count as a warning.
        EXPECT_EQ(readFile(w + "/" + c.existing), c.messages);
        EXPECT_EQ(readFile(w + "/CONTROL.DAT"), "c");
    }
}

// Members stored in different directories land on one name: the later one wins with -o,
// as if the earlier one had been there before.
TEST_F(Pkunzip, MembersLandingOnOneName) {
    struct Case {
        bool overwrite;
        const char* kept;
    } cases[] = {{true, "second"}, {false, "first"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overwrite ? "-o" : "without -o");
        ScratchDir dir;
        std::string w = dir / "work";
        makeDir(w);
        // Without their directories both are X.DAT when case is ignored. The first one to arrive
        // sets the spelling, so with -o the data is "second" but the name stays "X.DAT".
        makeZip(dir / "p.qwk", {{"a/X.DAT", "first"}, {"b/x.dat", "second"}});
        std::vector<std::string> args = {pkunzip(), dir / "p.qwk", w + "/"};
        if (c.overwrite) {
            args.push_back("-o");
        }
        RunResult r = run(args);
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        EXPECT_EQ(listDir(w), std::vector<std::string>{"X.DAT"});
        EXPECT_EQ(readFile(w + "/X.DAT"), c.kept);
    }
}

TEST_F(Pkunzip, DirectoryInTheWayIsSkippedWithAWarning) {
    std::string packet = smallPacket();
    // A directory has the name of a member. -o replaces files but not this: the member is left
    // out, the exit code is 1 and the other members are still written.
    makeDir(work + "/MESSAGES.DAT");
    RunResult r = unpack({packet, "-o", work + "/"});
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_EQ(readFile(work + "/CONTROL.DAT"), "Board\r\n");
    EXPECT_TRUE(std::filesystem::is_directory(work + "/MESSAGES.DAT"));
}

TEST_F(Pkunzip, CommandLineForms) {
    const std::vector<std::string> all = {"001.NDX", "CONTROL.DAT", "MESSAGES.DAT", "PERSONAL.NDX"};
    // The option may stand anywhere and in either case, and "--" ends the options. Names after the
    // target select members without regard to case: "control.dat" picks CONTROL.DAT, "*.ndx" both
    // index files and "*.*" everything.
    struct Case {
        std::vector<std::string> args; // "@" is the packet, "W" the work directory
        std::vector<std::string> names;
    } cases[] = {
        {{"@", "-o", "W/"}, all},
        {{"@", "W/"}, all},
        {{"-o", "@", "W/"}, all},
        {{"@", "W/", "-o"}, all},
        {{"-O", "@", "W"}, all},
        {{"@", "-o", "W/", "control.dat"}, {"CONTROL.DAT"}},
        {{"@", "-o", "W/", "*.ndx"}, {"001.NDX", "PERSONAL.NDX"}},
        {{"@", "-o", "W/", "*.*"}, all},
        {{"-o", "--", "@", "W/"}, all},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        std::string w = dir / "work";
        makeDir(w);
        // The packet name given differs in case from the file on disk.
        makeZip(
            dir / "BOARD.QWK",
            {{"CONTROL.DAT", "c"}, {"MESSAGES.DAT", "m"}, {"001.NDX", "n"}, {"PERSONAL.NDX", "p"}});
        std::vector<std::string> args = {pkunzip()};
        // The cases have no label, so the arguments themselves, with their placeholders, serve as
        // the trace.
        std::string shown;
        for (const std::string& a : c.args) {
            // "W/" and "W" are the same directory with and without the closing slash; both must be
            // taken as the target.
            args.push_back(a == "@" ? dir / "board.qwk" : a == "W/" ? w + "/" : a == "W" ? w : a);
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        RunResult r = run(args);
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        EXPECT_EQ(listDir(w), c.names);
    }
}

TEST_F(Pkunzip, FailuresWriteNothingAndGiveThePkunzipCode) {
    std::string packet = smallPacket();
    std::string whole = readFile(packet);
    // A zip archive keeps its central directory at the end, so the first half has members but no
    // list of them.
    writeFile(root / "half.qwk", whole.substr(0, whole.size() / 2));
    writeFile(root / "text.qwk", "This is not an archive, just a text file.\r\n");
    // An archive without members: the end-of-central-directory record alone.
    writeFile(root / "empty.qwk", "PK\x05\x06"s + std::string(18, '\0'));
    makeDir(root / "folder.qwk");
    struct Case {
        const char* label;
        std::vector<std::string> args;
        // Any code in the set will do. A truncated archive may be reported as 51 or as 3, the
        // others have one code each.
        std::set<int> codes;
    } cases[] = {
        {"missing archive", {root / "nothere.qwk", "-o", work + "/"}, {9}},
        {"archive is a directory", {root / "folder.qwk", "-o", work + "/"}, {9}},
        {"missing target directory", {packet, "-o", root / "nodir/"}, {9}},
        {"unknown option", {packet, "-x", work + "/"}, {10}},
        {"no arguments", {}, {10}},
        {"options only", {"-o"}, {10}},
        {"not a zip archive", {root / "text.qwk", "-o", work + "/"}, {3}},
        {"truncated archive", {root / "half.qwk", "-o", work + "/"}, {51, 3}},
        {"archive without members", {root / "empty.qwk", "-o", work + "/"}, {11}},
        {"no member matches", {packet, "-o", work + "/", "*.TXT"}, {11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RunResult r = unpack(c.args);
        EXPECT_TRUE(c.codes.count(r.exitCode)) << describe(r);
        // A failure must also say something on stderr, not just give a code.
        EXPECT_FALSE(r.err.empty());
        // All cases share this directory, so each has to leave it empty for the check in the next
        // to mean anything.
        EXPECT_TRUE(listDir(work).empty());
    }
}

// A member trying to leave the target directory gets the whole archive refused.
TEST_F(Pkunzip, HostileArchivesAreRefusedWhole) {
    struct Case {
        const char* label;
        // A function and not a list, because some names contain the path of the scratch directory,
        // which is made anew for each case.
        std::function<std::vector<ZipMember>(const std::string& root)> members;
    } cases[] = {
        {"parent directory",
         [](auto&) {
             return std::vector<ZipMember>{{"../x", "evil"}};
         }},
        {"absolute name",
         [](const std::string& r) {
             return std::vector<ZipMember>{{r + "/x", "evil"}};
         }},
        {"absolute /tmp",
         [](auto&) {
             return std::vector<ZipMember>{{"/tmp/x", "evil"}};
         }},
        {"climbing out of a directory",
         [](auto&) {
             return std::vector<ZipMember>{{"a/../../x", "evil"}};
         }},
        {"drive letter",
         [](auto&) {
             return std::vector<ZipMember>{{"C:x", "evil"}};
         }},
        {"backslash path",
         [](auto&) {
             return std::vector<ZipMember>{{"a\\..\\x", "evil"}};
         }},
        {"backslash parent",
         [](auto&) {
             return std::vector<ZipMember>{{"..\\x", "evil"}};
         }},
        {"symbolic link",
         [](auto&) {
             // 0120000 marks a symbolic link in a Unix mode, and the member's data is the link's
             // target.
             return std::vector<ZipMember>{{"LINK", "../x", true, 0120777}};
         }},
        {"link, then a file through it",
         [](const std::string& r) {
             // If the link were made, evil/x would be written through it into the scratch root,
             // although neither name has ".." or a leading slash.
             return std::vector<ZipMember>{{"evil", r, true, 0120777}, {"evil/x", "evil"}};
         }},
        {"device node",
         [](auto&) {
             // 0020000 in the mode marks a character device.
             return std::vector<ZipMember>{{"DEV", "", false, 0020644}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        std::string w = dir / "work";
        makeDir(w);
        writeFile(dir / "keep.txt", "untouched");
        // The machine may already have a /tmp/x, so the test asks whether the run changed that and
        // not whether the file exists.
        bool tmpHadX = exists("/tmp/x");
        // A proper member first: refused with the rest.
        std::vector<ZipMember> members = {{"GOOD.TXT", "good"}};
        for (ZipMember& m : c.members(dir.withoutSlash())) {
            members.push_back(m);
        }
        makeZip(dir / "evil.qwk", members);
        // Taken after the archive is made, so the only differences that can show are those made by
        // pkunzip.
        auto before = snapshot(dir.withoutSlash());
        // The child starts in the target directory itself, so "../x" would come out as a new file
        // in the scratch directory, where the snapshot covers it.
        RunResult r = run({pkunzip(), dir / "evil.qwk", "-o", w + "/"}, inDir(w));
        EXPECT_NE(r.exitCode, 0) << describe(r);
        // The refusal has to be an ordinary exit; a crash would also give a result other than 0.
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(snapshot(dir.withoutSlash()), before);
        EXPECT_EQ(exists("/tmp/x"), tmpHadX);
    }
}

// What the archivers print holds no byte that a terminal would act on: a name's control
// bytes appear as octal escapes, in pkunzip's and pkzip's messages alike.
TEST_F(Pkunzip, NamesArePrintedWithTheirControlBytesEscaped) {
    const std::string esc = "A\x1b[2JB.TXT"; // C0: clears the screen
    // The literal is split because a hex escape takes in all hex digits that follow: "\x9b2" would
    // be read as one number too large for a char.
    const std::string csi = "C\xc2\x9b"
                            "2J.TXT"; // C1 CSI in UTF-8
    const std::string rawCsi = "R\x9b"
                               "2J.TXT";                  // C1 CSI as a byte of its own
    const std::string accented = "\xc3\xa9T\xc3\xa9.TXT"; // stays as it is
    makeZip(root / "names.qwk",
            {{esc, "one"}, {csi, "two"}, {rawCsi, "three"}, {accented, "four"}});
    makeZip(root / "hostile.qwk", {{"../\x1b]0;owned\x07", "evil"}});
    makeDir(root / "add");
    writeFile(root / "add/N\x1bX.TXT", "added");
    const std::string archive = root / "REPLY.REP";
    // The order counts, since the cases share one target and one archive. "skipped" needs the
    // files from "extracted" to exist, and "updated" needs the member that "added" put in.
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        std::vector<std::string> shown; // in the output, in this order
    } cases[] = {
        {"extracted",
         {pkunzip(), root / "names.qwk", "-o", work + "/"},
         {"A\\033[2JB.TXT", "C\\302\\2332J.TXT", "R\\2332J.TXT", accented}},
        {"refused", {pkunzip(), root / "hostile.qwk", work + "/"}, {"../\\033]0;owned\\007"}},
        {"skipped", {pkunzip(), root / "names.qwk", work + "/"}, {"A\\033[2JB.TXT (exists"}},
        {"archive not found", {pkunzip(), root / "no\x1b[2J.qwk", work + "/"}, {"no\\033[2J.qwk"}},
        {"added", {pkzip(), "-a", archive, root / "add/N\x1bX.TXT"}, {"Adding: N\\033X.TXT"}},
        {"updated", {pkzip(), "-a", archive, root / "add/N\x1bX.TXT"}, {"Updating: N\\033X.TXT"}},
        {"not found", {pkzip(), "-a", archive, root / "add/M\x1bY.TXT"}, {"M\\033Y.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = run(c.argv, inDir(root.withoutSlash()));
        const std::string output = r.out + r.err;
        std::size_t at = 0;
        for (const std::string& name : c.shown) {
            // Searching on from the last match checks the order as well as the presence. Once a
            // name is missing, at is npos and the later searches fail too.
            at = output.find(name, at);
            EXPECT_NE(at, std::string::npos) << name << " in:\n" << output;
        }
        // No name here holds a character whose UTF-8 has a byte from 0x80 to 0x9F.
        for (std::size_t i = 0; i < output.size(); ++i) {
            const auto b = static_cast<unsigned char>(output[i]);
            // A newline is the only control byte allowed; 0x7f and the range 0x80 to 0x9f are
            // refused as well. The accented name passes with its bytes 0xc3 and 0xa9, while a raw
            // 0x9b would fail.
            EXPECT_TRUE((b >= 0x20 && b != 0x7f && !(b >= 0x80 && b < 0xa0)) || b == '\n')
                << "byte " << int(b) << " at " << i << " of:\n"
                << output;
        }
    }
}

TEST_F(Pkunzip, MembersWhoseDataBeliesTheirHeaders) {
    const std::string bomb(8 << 20, '\0'); // inflates far beyond what its header declares
    const std::string text = textOfSize(20000);
    struct Case {
        const char* label;
        std::string data;
        std::optional<std::uint32_t> size;
        std::optional<std::uint32_t> crc;
        int exitCode;
        // The names expected in the target afterwards; none for the cases that fail, where
        // GOOD.TXT must go again too.
        std::vector<std::string> written;
    } cases[] = {
        {"more data than declared", bomb, 1000, {}, 3, {}},
        {"less data than declared", text, 30000, {}, 3, {}},
        {"CRC mismatch is a warning", text, {}, 0x12345678, 1, {"GOOD.TXT", "MESSAGES.DAT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        std::string w = dir / "work";
        makeDir(w);
        makeZip(dir / "p.qwk", {{"GOOD.TXT", "good"}, {"MESSAGES.DAT", c.data}});
        patchMember(dir / "p.qwk", "MESSAGES.DAT", {c.size, c.crc});
        // Writing past the limit would kill the child with SIGXFSZ: the excess must be
        // caught while reading, not after it has been written.
        RunResult r =
            run({pkunzip(), dir / "p.qwk", "-o", w + "/"}, RunOptions().fileSizeLimit(1 << 20));
        EXPECT_EQ(r.exitCode, c.exitCode) << describe(r);
        EXPECT_EQ(listDir(w), c.written);
        if (!c.written.empty()) {
            // The data is kept exactly as inflated, even though its CRC does not match the header.
            EXPECT_EQ(readFile(w + "/MESSAGES.DAT"), c.data);
        }
    }
}

// A failed run takes back the files it made and leaves the ones it would have replaced as
// they were: new names and existing ones (in any letter case) alike, members before and
// after the first replaced one.
TEST_F(Pkunzip, FailedRunLeavesTheDirectoryAsItWas) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> before; // name, contents
    } cases[] = {
        {"empty directory", {}},
        {"one file replaced", {{"control.dat", "old control"}}},
        {"every good member replaced", {{"CONTROL.DAT", "old"}, {"001.NDX", "old index"}}},
        {"unrelated file", {{"NOTES.TXT", "mine"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        std::string w = dir / "work";
        makeDir(w);
        makeZip(dir / "p.qwk", {{"CONTROL.DAT", "new control"},
                                {"001.NDX", "new index"},
                                {"GOOD.TXT", "good"},
                                {"MESSAGES.DAT", textOfSize(20000)}});
        // The last member declares 30000 bytes but has 20000, so the run fails only after the
        // three good ones have been handled and there is something to take back.
        patchMember(dir / "p.qwk", "MESSAGES.DAT", {30000, {}});
        std::vector<std::string> names;
        for (const auto& [name, contents] : c.before) {
            writeFile(w + "/" + name, contents);
            names.push_back(name);
        }
        // Sorted like the directory listing it is compared with.
        std::sort(names.begin(), names.end());
        RunResult r = run({pkunzip(), dir / "p.qwk", "-o", w + "/"});
        EXPECT_EQ(r.exitCode, 3) << describe(r);
        // Checks both directions: no new file, not even a temporary one, may stay, and no old one
        // may be missing or have changed its spelling.
        EXPECT_EQ(listDir(w), names);
        for (const auto& [name, contents] : c.before) {
            EXPECT_EQ(readFile(w + "/" + name), contents) << name;
        }
    }
}

// A large member is inflated while the members after it are written: what the run tells
// and how it ends are still those of one member after the other. A member that fails ends
// the run with its own reason, and nothing after it is told; a warning comes in its place.
TEST_F(Pkunzip, LargeMembersAreToldInTheirPlace) {
    const std::string large = textOfSize(3 << 20);
    const std::string small = textOfSize(20000);
    // The archive's order is CONTROL, BIG1, SMALL1, SMALL2, BIG2, LAST, and messages must follow
    // it whichever member is finished first. In the first case BIG1 declares 4 MiB for its 3 MiB
    // and fails, so the CRC warning for SMALL1 must not appear although that member may be done by
    // then.
    struct Case {
        const char* label;
        std::vector<std::pair<const char*, HeaderPatch>> patches;
        int exitCode;
        std::vector<std::string> told; // the lines on stderr, in this order
    } cases[] = {
        {"a large member that fails, a warning after it",
         {{"BIG1.DAT", {4 << 20, {}}}, {"SMALL1.TXT", {{}, 0x12345678}}},
         3,
         {"pkunzip: BIG1.DAT: data shorter than its declared size"}},
        {"a warning for a large member, a failure after it",
         {{"BIG1.DAT", {{}, 0x12345678}}, {"SMALL2.TXT", {30000, {}}}},
         3,
         {"pkunzip: warning: BIG1.DAT fails its CRC check",
          "pkunzip: SMALL2.TXT: data shorter than its declared size"}},
        {"warnings in member order",
         {{"BIG1.DAT", {{}, 0x12345678}},
          {"SMALL1.TXT", {{}, 0x12345678}},
          {"BIG2.DAT", {{}, 0x12345678}}},
         1,
         {"pkunzip: warning: BIG1.DAT fails its CRC check",
          "pkunzip: warning: SMALL1.TXT fails its CRC check",
          "pkunzip: warning: BIG2.DAT fails its CRC check"}},
        {"two large members, the first failing",
         {{"BIG1.DAT", {4 << 20, {}}}, {"BIG2.DAT", {4 << 20, {}}}},
         3,
         {"pkunzip: BIG1.DAT: data shorter than its declared size"}},
        {"the second large member failing",
         {{"BIG2.DAT", {4 << 20, {}}}},
         3,
         {"pkunzip: BIG2.DAT: data shorter than its declared size"}},
        {"all well", {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        std::string w = dir / "work";
        makeDir(w);
        makeZip(dir / "p.qwk", {{"CONTROL.DAT", "c"},
                                {"BIG1.DAT", large},
                                {"SMALL1.TXT", small},
                                {"SMALL2.TXT", small},
                                {"BIG2.DAT", large},
                                {"LAST.TXT", "last"}});
        for (const auto& [name, patch] : c.patches) {
            patchMember(dir / "p.qwk", name, patch);
        }
        RunResult r = run({pkunzip(), dir / "p.qwk", "-o", w + "/"});
        EXPECT_EQ(r.exitCode, c.exitCode) << describe(r);
        std::vector<std::string> told;
        std::size_t at = 0;
        // Splits stderr into lines, with or without a newline after the last: "a\nb" gives "a" and
        // "b". As the whole list is compared, a line too many fails the case as well.
        while (at < r.err.size()) {
            std::size_t end = r.err.find('\n', at);
            told.push_back(r.err.substr(at, end == std::string::npos ? end : end - at));
            at = end == std::string::npos ? r.err.size() : end + 1;
        }
        EXPECT_EQ(told, c.told) << describe(r);
        // The code 3 cases must leave nothing, not even members finished before the failure; codes
        // 0 and 1 leave all six files.
        if (c.exitCode >= 3) {
            EXPECT_TRUE(listDir(w).empty());
        } else {
            EXPECT_EQ(listDir(w),
                      (std::vector<std::string>{"BIG1.DAT", "BIG2.DAT", "CONTROL.DAT", "LAST.TXT",
                                                "SMALL1.TXT", "SMALL2.TXT"}));
            EXPECT_TRUE(readFile(w + "/BIG2.DAT") == large);
            EXPECT_EQ(readFile(w + "/LAST.TXT"), "last");
        }
    }
}

TEST_F(Pkunzip, FullDiskWritesNothing) {
    makeZip(root / "p.qwk", {{"CONTROL.DAT", "c"}, {"MESSAGES.DAT", textOfSize(4 << 20)}});
    // The 4 MiB member meets a disk that is full after 1 MiB. CONTROL.DAT, which would have
    // fitted, must not stay behind either.
    RunResult r =
        run({pkunzip(), root / "p.qwk", "-o", work + "/"}, RunOptions().diskFullAfter(1 << 20));
    EXPECT_EQ(r.exitCode, 50) << describe(r);
    EXPECT_TRUE(listDir(work).empty());
}

// Extracted files get the mode a new file gets under the umask, small and large alike.
TEST_F(Pkunzip, ExtractedFilesTakeTheUmasksMode) {
    makeZip(root / "p.qwk", {{"CONTROL.DAT", "c"}, {"MESSAGES.DAT", textOfSize(3 << 20)}});
    for (mode_t mask : {022, 027, 077}) {
        ScratchDir out;
        // The child inherits the mask from this process. It is put back right after the run,
        // before an assertion can leave the test.
        mode_t old = umask(mask);
        RunResult r = run({pkunzip(), root / "p.qwk", "-o", out.withoutSlash() + "/"});
        umask(old);
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        for (const char* name : {"CONTROL.DAT", "MESSAGES.DAT"}) {
            struct stat st {};
            ASSERT_EQ(stat((out / name).c_str(), &st), 0);
            // 07777 drops the file type and keeps the permission bits together with setuid, setgid
            // and sticky, which must not be set. The masks give 0644, 0640 and 0600.
            EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << name << " under umask " << mask;
        }
    }
}

TEST_F(Pkunzip, InterruptRemovesEverythingHalfDone) {
    std::vector<ZipMember> members;
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT", "D.DAT"}) {
        // Four times 24 MiB, so that the run lasts long enough to be interrupted.
        members.push_back({name, std::string(24 << 20, 'x')});
    }
    makeZip(root / "big.qwk", members);
    // A file of the old packet is replaced through a temporary file, the others are
    // written under their own names: the interrupt must take back both kinds.
    writeFile(work + "/B.DAT", "old");
    Child child({pkunzip(), root / "big.qwk", "-o", work + "/"});
    // The old B.DAT is one entry already, so a second one means that pkunzip has begun to write.
    // The result is set if the child ended before that was seen, and then there is nothing to
    // interrupt.
    auto early = waitUntil(child, [this] { return listDir(work).size() > 1; });
    if (early) {
        GTEST_SKIP() << "pkunzip finished before it could be interrupted";
    }
    kill(child.pid(), SIGTERM);
    RunResult r = child.wait();
    // The signal can still arrive too late. A run that ended well is no failure of the clean-up,
    // so the test is skipped.
    if (r.exitCode == 0) {
        GTEST_SKIP() << "the signal came after the files were in place";
    }
    EXPECT_EQ(r.exitCode, 255) << describe(r);
    // Neither the new files nor the temporary one for B.DAT may remain, and the old contents must
    // be untouched.
    EXPECT_EQ(listDir(work), std::vector<std::string>{"B.DAT"});
    EXPECT_EQ(readFile(work + "/B.DAT"), "old");
}

TEST_F(Pkunzip, PacketNamedWithShellCharactersIsJustAName) {
    std::string packet = smallPacket(shellName + ".QWK");
    RunResult r = unpack({packet, "-o", work + "/"});
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(listDir(work),
              (std::vector<std::string>{"001.NDX", "CONTROL.DAT", "MESSAGES.DAT", "PERSONAL.NDX"}));
    // unpack runs in root, so a touch carried out by a shell would have left the file here.
    EXPECT_FALSE(exists(root / "PWNED"));
}

} // namespace
