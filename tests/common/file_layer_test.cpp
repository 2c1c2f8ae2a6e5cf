/*
 * Exercises the file layer on real files: lookup without regard to letter case, patterns, reading
 * and writing by line and by record, whole-file replacement and leftover temporary files. The
 * rules for names are tested on strings alone, while the FilesTest cases work in a ScratchDir.
 * Expected failures are compared by number through codeOf. Some tests depend on state of the whole
 * process, namely the current directory, the count of open files, the process id and the counter
 * behind temporaryPath, and two of them may fork to get another user or the id of an ended
 * process.
 */
#include "common/file_layer.h"

#include "fakes.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using testing_support::ScratchDir;
using Names = std::vector<std::string>;

// Runs fn and gives the code of the IoError it throws, or 0 when it returns normally, so that
// success and failure can be compared as numbers. An exception of another type passes through to
// the test.
int codeOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const IoError& e) {
        return e.code();
    }
    return 0;
}

TEST(Wildcards, DosRules) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "MESSAGES.DAT", true},
        {"*.*", "README", true}, // with or without a dot
        {"*.*", "archive.tar.gz", true},
        {"*", "README", true},
        {"*", "MYBBS.QWK", true},
        {"*.NDX", "001.NDX", true},
        {"*.NDX", "001.ndx", true}, // letter case ignored
        {"*.ndx", "PERSONAL.NDX", true},
        {"*.NDX", "001.NDXX", false},
        {"*.NDX", "NDX", false},
        {"*.NDX", "001.NDX.BAK", false},
        {"BLT*.*", "BLT-0.1", true},
        {"BLT*.*", "blt1", true},
        {"BLT*.*", "BLT", true},
        {"BLT*.*", "XBLT.1", false},
        {"WELCOM*.*", "WELCOME", true},
        {"WELCOM*.*", "welcome.ans", true},
        {"MESSAGES.DAT", "Messages.Dat", true},
        {"MESSAGES.DAT", "MESSAGES.DAT2", false},
        {"MESSAGES", "MESSAGES.DAT", false}, // no dot: no extension
        {"MESSAGES.", "MESSAGES", true},
        {"MESSAGES.", "MESSAGES.DAT", false},
        {"???.NDX", "001.NDX", true},
        {"???.NDX", "01.NDX", true}, // "?" at the end of a part may match nothing
        {"???.NDX", "0001.NDX", false},
        {"?01.NDX", "01.NDX", false}, // but not inside it
        {"FILE????.TXT", "FILE.TXT", true},
        {"*.???", "README", true},
        {"*X.NDX", "AX.NDX", true},
        {"*X.NDX", "AXY.NDX", false},
        {"*.tar.gz", "a.tar.gz", true},
        {"*.*", ".profile", false}, // hidden names never match
        {"*", ".hidden", false},
        {".hidden", ".hidden", false},
        {"", "A", false},
    };
    for (auto c : cases) {
        EXPECT_EQ(files::matches(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
    }
}

TEST(Wildcards, PatternListsSplitAtSemicolonsWithBlanksDropped) {
    EXPECT_EQ(files::splitPatternList("BLT*.* ; WELCOM*.*"), (Names{"BLT*.*", "WELCOM*.*"}));
    EXPECT_EQ(files::splitPatternList("*.NDX"), (Names{"*.NDX"}));
    // Blanks around an entry go, and the empty entries between two semicolons and after the last
    // one are dropped, which leaves a and b.
    EXPECT_EQ(files::splitPatternList(" a ;; b;"), (Names{"a", "b"}));
    EXPECT_EQ(files::splitPatternList(""), Names{});
    auto patterns = files::splitPatternList("BLT*.* ; WELCOM*.*");
    EXPECT_TRUE(files::matchesAny(patterns, "welcome.ans"));
    EXPECT_TRUE(files::matchesAny(patterns, "BLT1"));
    EXPECT_FALSE(files::matchesAny(patterns, "NEWFILES.DAT"));
}

TEST(Names, SortingIgnoresLetterCase) {
    // Names that differ only in case still need a fixed order, because std::sort may leave equal
    // elements either way round. The capital comes first, so b.txt, which stands before B.TXT
    // here, ends up behind it.
    Names names = {"b.txt", "A.TXT", "a.txt", "C", "B.TXT"};
    std::sort(names.begin(), names.end(), files::nameLess);
    EXPECT_EQ(names, (Names{"A.TXT", "a.txt", "B.TXT", "b.txt", "C"}));
    EXPECT_TRUE(files::sameName("Messages.Dat", "MESSAGES.DAT"));
    EXPECT_FALSE(files::sameName("MESSAGES.DAT", "MESSAGES.DA"));
}

TEST(Names, SplitPath) {
    // dir keeps its closing slash, so dir and name joined give the path again. A path without a
    // slash has an empty dir, and one that ends in a slash has an empty name.
    auto p = files::splitPath("/home/u/Work/CONTROL.DAT");
    EXPECT_EQ(p.dir, "/home/u/Work/");
    EXPECT_EQ(p.name, "CONTROL.DAT");
    p = files::splitPath("TALLPOST.CFG");
    EXPECT_EQ(p.dir, "");
    EXPECT_EQ(p.name, "TALLPOST.CFG");
    p = files::splitPath("/home/u/Work/");
    EXPECT_EQ(p.dir, "/home/u/Work/");
    EXPECT_EQ(p.name, "");
}

// GoogleTest builds the fixture anew for each test, so no test works with the ScratchDir object of
// an earlier one.
class FilesTest : public ::testing::Test {
protected:
    ScratchDir dir;
};

TEST_F(FilesTest, LookupsIgnoreLetterCase) {
    dir.write("MESSAGES.DAT", "m");
    dir.write("control.dat", "c");
    // The result is the spelling on disk, not the one asked for.
    EXPECT_EQ(files::findName(dir.path(), "Messages.dat"), "MESSAGES.DAT");
    EXPECT_EQ(files::findName(dir.path(), "CONTROL.DAT"), "control.dat");
    EXPECT_EQ(files::findName(dir.path(), "DOOR.ID"), std::nullopt);
    EXPECT_EQ(files::resolve(dir / "Control.Dat"), dir / "control.dat");
    // With no such file, resolve gives the path back as asked, which lets it serve as the name of
    // a new file.
    EXPECT_EQ(files::resolve(dir / "NEW.TXT"), dir / "NEW.TXT");
    EXPECT_EQ(files::readAll(dir / "messages.dat"), "m");
    EXPECT_TRUE(files::exists(dir / "Messages.Dat"));
    EXPECT_FALSE(files::exists(dir / "DOOR.ID"));
}

TEST_F(FilesTest, TheExactSpellingWinsOverOthers) {
    // This needs a file system that tells letter case apart; elsewhere the second write would land
    // in the first file.
    dir.write("READ.TP", "upper");
    dir.write("read.tp", "lower");
    EXPECT_EQ(files::findName(dir.path(), "read.tp"), "read.tp");
    EXPECT_EQ(files::findName(dir.path(), "READ.TP"), "READ.TP");
    // Otherwise the first in byte order, so that the choice does not wander.
    EXPECT_EQ(files::findName(dir.path(), "Read.Tp"), "READ.TP");
}

TEST_F(FilesTest, BareNamesLiveInTheCurrentDirectory) {
    dir.write("TallPost.CFG", "cfg");
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // The checks here are EXPECT and not ASSERT: a failing ASSERT would leave the test before the
    // old directory is set again, and the current directory is shared by the whole process.
    EXPECT_EQ(files::resolve("TALLPOST.CFG"), "TallPost.CFG");
    EXPECT_EQ(files::readAll("TALLPOST.CFG"), "cfg");
    std::filesystem::current_path(old);
}

TEST_F(FilesTest, ListingTakesOnlyRegularVisibleFilesSorted) {
    for (const char* name : {"BLT-1", "blt2.ans", "WELCOME", "NEWFILES.DAT", ".BLT3", "001.NDX"}) {
        dir.write(name, "x");
    }
    std::filesystem::create_directory(dir / "BLTDIR");
    std::filesystem::create_directory(dir / "ZZZ.NDX");
    // 002.NDX leads to a regular file and is listed like one. BLTLINK leads to a directory and
    // 003.NDX to nothing, so both are left out.
    ASSERT_EQ(::symlink((dir / "001.NDX").c_str(), (dir / "002.NDX").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "BLTDIR").c_str(), (dir / "BLTLINK").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "003.NDX").c_str()), 0);
    ::mkfifo((dir / "BLTFIFO").c_str(), 0600);

    // BLTDIR, BLTLINK and BLTFIFO fit the pattern by name; their type alone keeps them out.
    EXPECT_EQ(files::listMatching(dir.path(), "BLT*.* ; WELCOM*.*"),
              (Names{"BLT-1", "blt2.ans", "WELCOME"}));
    EXPECT_EQ(files::listMatching(dir.path(), "*.NDX"), (Names{"001.NDX", "002.NDX"}));
    EXPECT_EQ(files::listMatching(dir.path(), "*.*"),
              (Names{"001.NDX", "002.NDX", "BLT-1", "blt2.ans", "NEWFILES.DAT", "WELCOME"}));
    // An empty list selects nothing, not everything.
    EXPECT_EQ(files::listMatching(dir.path(), ""), Names{});
    EXPECT_FALSE(files::exists(dir / "BLTDIR"));
    EXPECT_FALSE(files::exists(dir / ".BLT3"));
    EXPECT_FALSE(files::exists(dir / "BLT*.*")); // a name, not a pattern
}

// Board ids and packet names may hold the characters patterns give a meaning to.
TEST_F(FilesTest, NamesAreLookedUpAsNamesWhateverTheyHold) {
    for (const char* name : {"MY;BBS.MSG", "A*B.QWK", "q?.qwk", "x;y", "SPACE ;.REP"}) {
        dir.write(name, "x");
    }
    // Directory and file differ only in case. Asked for by the directory's exact spelling, the
    // lookup must pass it over and still find the file.
    std::filesystem::create_directory(dir / "D;IR.MSG");
    dir.write("d;ir.msg", "the file, not the directory");
    struct Case {
        const char* name;
        std::optional<std::string> found;
    } cases[] = {
        {"my;bbs.msg", "MY;BBS.MSG"},
        {"MY;BBS.MSG", "MY;BBS.MSG"},
        {"a*b.qwk", "A*B.QWK"},
        {"Q?.QWK", "q?.qwk"},
        {"X;Y", "x;y"},
        {"space ;.rep", "SPACE ;.REP"},
        {"D;IR.MSG", "d;ir.msg"},
        // What a pattern list would have made of them.
        {"MY", std::nullopt},
        {"BBS.MSG", std::nullopt},
        {"*.QWK", std::nullopt},
        {"Q1.QWK", std::nullopt},
        {"X", std::nullopt},
        {"*", std::nullopt},
        {"", std::nullopt},
    };
    // Both lookups go through the same rows, so that findFile and exists agree. "*.QWK" finds
    // nothing although two names with that extension are there, because the star is an ordinary
    // character here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files::findFile(dir.path(), c.name), c.found);
        EXPECT_EQ(files::exists(dir / c.name), c.found.has_value());
    }
    EXPECT_EQ(files::readAll(dir / "My;Bbs.Msg"), "x");
}

TEST_F(FilesTest, ListingAMissingDirectoryFails) {
    dir.write("FILE", "x");
    // The directory itself is what is missing, hence 76 and not 53. A file standing in the
    // directory's place gives 75.
    EXPECT_EQ(codeOf([&] { files::listMatching(dir / "nowhere/", "*.*"); }), 76);
    EXPECT_EQ(codeOf([&] { files::listMatching(dir / "FILE/", "*.*"); }), 75);
    EXPECT_FALSE(files::exists(dir / "nowhere/FILE"));
}

TEST_F(FilesTest, OnePatternIsTakenWhole) {
    for (const char* name : {"MY;BBS.QWK", "MY.QWK", "BBS.QWK", "OTHER;1.QWK"}) {
        dir.write(name, "x");
    }
    using List = std::vector<std::string>;
    // The overload for a vector takes each entry as one pattern, so the semicolon belongs to the
    // name; as a string the same text would be split into "my" and "bbs.qwk". Stars keep their
    // meaning in both.
    EXPECT_EQ(files::listMatching(dir.path(), List{"my;bbs.qwk"}), Names{"MY;BBS.QWK"});
    EXPECT_EQ(files::listMatching(dir.path(), List{"*;*.QWK"}),
              (Names{"MY;BBS.QWK", "OTHER;1.QWK"}));
    // The result is sorted by name and does not follow the order of the patterns.
    EXPECT_EQ(files::listMatching(dir.path(), List{"MY.QWK", "BBS.QWK"}),
              (Names{"BBS.QWK", "MY.QWK"}));
}

TEST_F(FilesTest, DeleteByPattern) {
    for (const char* name : {"001.NDX", "002.ndx", "PERSONAL.NDX", "MESSAGES.DAT", ".keep.ndx"}) {
        dir.write(name, "x");
    }
    std::filesystem::create_directory(dir / "SUB.NDX");
    // The three are 001.NDX, 002.ndx and PERSONAL.NDX. The hidden file and the directory fit
    // neither the count nor the deletion.
    EXPECT_EQ(files::deleteMatching(dir.path(), "*.NDX"), 3);
    EXPECT_FALSE(dir.has("001.NDX"));
    EXPECT_FALSE(dir.has("002.ndx"));
    EXPECT_TRUE(dir.has("MESSAGES.DAT"));
    EXPECT_TRUE(dir.has(".keep.ndx"));
    EXPECT_TRUE(dir.has("SUB.NDX"));
    EXPECT_EQ(files::deleteMatching(dir.path(), "*.NDX"), 0); // none left is no failure
    // The pattern without a match adds nothing to the count and does not stop the other one.
    EXPECT_EQ(files::deleteMatching(dir.path(), "DOOR.ID ; messages.dat"), 1);
}

TEST_F(FilesTest, DeleteOneFile) {
    dir.write("Door.Id", "x");
    files::remove(dir / "DOOR.ID");
    EXPECT_FALSE(dir.has("Door.Id"));
    // Deleting one named file that is not there is a failure, unlike deleting by a pattern that
    // matches none.
    EXPECT_EQ(codeOf([&] { files::remove(dir / "DOOR.ID"); }), 53);
    EXPECT_EQ(codeOf([&] { files::remove(dir / "nowhere/DOOR.ID"); }), 76);
}

TEST_F(FilesTest, RenameNeverReplacesAFile) {
    dir.write("A.TXT", "a");
    dir.write("b.txt", "b");
    // B.TXT means the existing b.txt, so the rename is refused with 58 and a.txt is still there
    // for the next call.
    EXPECT_EQ(codeOf([&] { files::rename(dir / "a.txt", dir / "B.TXT"); }), 58);
    files::rename(dir / "a.txt", dir / "C.TXT");
    EXPECT_EQ(dir.read("C.TXT"), "a");
    // The target name finds the source itself here, and that must not count as a file in the way.
    files::rename(dir / "C.TXT", dir / "c.txt"); // a change of case only
    EXPECT_EQ(files::listMatching(dir.path(), "C.*"), (Names{"c.txt"}));
    EXPECT_EQ(codeOf([&] { files::rename(dir / "none", dir / "D"); }), 53);
}

TEST_F(FilesTest, ReplaceRenamesOverTheOldFileWhichKeepsItsSpelling) {
    dir.write("board.msg", "old");
    dir.write("BOARD.TMP", "new");
    // replace takes an existing target where rename refuses it. BOARD.MSG is resolved to board.msg
    // first; without that a second file would appear beside it.
    files::replace(dir / "board.tmp", dir / "BOARD.MSG");
    EXPECT_EQ(files::listMatching(dir.path(), "*.*"), (Names{"board.msg"}));
    EXPECT_EQ(dir.read("board.msg"), "new");
    dir.write("OTHER.TMP", "x");
    files::replace(dir / "OTHER.TMP", dir / "Other.Msg"); // no target yet
    EXPECT_EQ(dir.read("Other.Msg"), "x");
    // A missing source must fail before the target is touched, which the next line checks.
    EXPECT_EQ(codeOf([&] { files::replace(dir / "none", dir / "board.msg"); }), 53);
    EXPECT_EQ(dir.read("board.msg"), "new");
    EXPECT_EQ(codeOf([&] { files::replace(dir / "board.msg", dir / "nowhere/B.MSG"); }), 76);
}

TEST_F(FilesTest, CreateDirectoryPathMakesEachMissingPart) {
    std::filesystem::create_directory(dir / "A");
    // A is there already, so only B and C are made, and the closing slash adds no further part.
    files::createDirectoryPath(dir / "A/B/C/");
    EXPECT_TRUE(files::directoryExists(dir / "A/B/C/"));
    files::createDirectoryPath(dir / "A/B/C"); // all there: no failure
    files::createDirectoryPath(dir / "X//Y");
    EXPECT_TRUE(files::directoryExists(dir / "X/Y"));
}

TEST_F(FilesTest, CreateDirectoryPathFailures) {
    dir.write("A/FILE", "x");
    // Only absolute paths are taken, so nothing is ever made relative to the current directory.
    EXPECT_EQ(codeOf([] { files::createDirectoryPath("relative/path/"); }), 76);
    EXPECT_EQ(codeOf([] { files::createDirectoryPath(""); }), 76);
    // A regular file where a directory is needed gives 58.
    EXPECT_EQ(codeOf([&] { files::createDirectoryPath(dir / "A/FILE/SUB/"); }), 58);
}

TEST_F(FilesTest, DirectoryExists) {
    dir.write("FILE", "x");
    EXPECT_TRUE(files::directoryExists(dir.path()));
    EXPECT_FALSE(files::directoryExists(dir / "FILE"));
    EXPECT_FALSE(files::directoryExists(dir / "nowhere/"));
    EXPECT_FALSE(files::directoryExists(""));
}

TEST_F(FilesTest, OpeningFailuresCarryTheirCodes) {
    dir.write("FILE", "x");
    std::filesystem::create_directory(dir / "SUB");
    using files::Mode;
    // Read and Update need the file, so its absence is 53; Write would create it, so only a
    // missing directory can give it 76. The name of 300 letters is over the 255 bytes that Linux
    // file systems usually allow, hence 64.
    struct Case {
        std::string path;
        Mode mode;
        int code;
    } cases[] = {
        {dir / "MISSING.DAT", Mode::Read, 53},
        {dir / "MISSING.DAT", Mode::Update, 53},
        {dir / "nowhere/MISSING.DAT", Mode::Read, 76},
        {dir / "nowhere/NEW.DAT", Mode::Write, 76},
        {dir / "FILE/NEW.DAT", Mode::Write, 75},
        {dir / "SUB", Mode::Read, 75},
        {dir / "SUB", Mode::Write, 75},
        {dir / std::string(300, 'n'), Mode::Write, 64},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codeOf([&] { files::File f(c.path, c.mode); }), c.code) << c.path;
    }
}

TEST_F(FilesTest, AFileWrittenAnewKeepsTheSpellingOfTheOneItReplaces) {
    dir.write("messages.dat", "old");
    // The path is resolved before the file is opened, so the write goes into messages.dat and no
    // second spelling appears.
    files::writeAll(dir / "MESSAGES.DAT", "new");
    EXPECT_EQ(files::listMatching(dir.path(), "*.*"), (Names{"messages.dat"}));
    EXPECT_EQ(dir.read("messages.dat"), "new");
    files::File f(dir / "Reply.MSG", files::Mode::Append);
    EXPECT_EQ(f.path(), dir / "Reply.MSG"); // no such file yet: the spelling asked for
}

// The next text line; the test fails when there is none.
std::string nextLine(files::File& f) {
    std::string line;
    EXPECT_TRUE(f.readLine(line)) << "no line left";
    return line;
}

// No byte left after the position.
bool atEnd(files::File& f) {
    // Looking costs a byte: when something is left, the position has moved on by one afterwards.
    char byte;
    return f.read(&byte, 1) == 0;
}

TEST_F(FilesTest, TextLinesEndWithCrLfLfOrCr) {
    // The text holds each kind of line end. The lone CR after "three" must not swallow the "f",
    // the two CR LF pairs after "four" make one empty line, and "last" counts although nothing
    // ends it.
    dir.write("T.TXT", "one\r\ntwo\nthree\rfour\r\n\r\nlast");
    files::File f(dir / "T.TXT", files::Mode::Read);
    Names lines;
    std::string line;
    while (f.readLine(line)) {
        lines.push_back(line);
    }
    EXPECT_EQ(lines, (Names{"one", "two", "three", "four", "", "last"}));
    EXPECT_TRUE(atEnd(f));
    EXPECT_FALSE(f.readLine(line));
}

TEST_F(FilesTest, CtrlZEndsTheText) {
    dir.write("T.TXT", "one\r\ntwo\x1a"
                       "SAUCE00");
    files::File f(dir / "T.TXT", files::Mode::Read);
    std::string line;
    EXPECT_EQ(nextLine(f), "one");
    // No line end follows "two"; the Ctrl-Z closes the line, and what stands behind it is not
    // given out as text.
    EXPECT_EQ(nextLine(f), "two");
    EXPECT_FALSE(f.readLine(line));
    EXPECT_FALSE(f.readLine(line)) << "the end of the text stays the end";
    // Bytes are still bytes: a record may hold 26.
    f.seek(8);
    // "one" with CR LF takes 5 bytes and "two" 3, so offset 8 is the Ctrl-Z itself. Reading bytes
    // works even after the text has ended.
    EXPECT_EQ(f.readExact(3), std::string("\x1aSA"));
}

TEST_F(FilesTest, LinesLongerThanTheReadAheadAndCrLfAcrossIt) {
    // The CR of the first line is the last byte of the first read-ahead block.
    std::string first(64 * 1024 - 1, 'a');
    // 70000 bytes are more than the 65536 of one read-ahead block, so this line has to be put
    // together from several.
    std::string second(70000, 'b');
    // After 65535 letters the CR is at offset 65535 and the LF at 65536, in the next block. Were
    // the pair not recognised across that border, an empty line would come out before the second
    // one.
    dir.write("BIG.TXT", first + "\r\n" + second + "\r\n" + "end");
    files::File f(dir / "BIG.TXT", files::Mode::Read);
    std::string line;
    EXPECT_EQ(nextLine(f), first);
    EXPECT_EQ(nextLine(f), second);
    EXPECT_EQ(nextLine(f), "end");
    EXPECT_FALSE(f.readLine(line));
}

TEST_F(FilesTest, EmptyFileHasNoLine) {
    dir.write("EMPTY.CFG", "");
    files::File f(dir / "EMPTY.CFG", files::Mode::Read);
    std::string line;
    EXPECT_TRUE(atEnd(f));
    EXPECT_EQ(f.size(), 0);
    // An empty file gives no line at all, not one empty line.
    EXPECT_FALSE(f.readLine(line));
}

TEST_F(FilesTest, RecordsAreReadAndChangedInPlace) {
    std::string blocks;
    for (char c : {'A', 'B', 'C'}) {
        blocks += std::string(128, c);
    }
    dir.write("MESSAGES.DAT", blocks);
    files::File f(dir / "messages.dat", files::Mode::Update);
    char block[128];
    // Records count from 0: record 1 of 128 bytes starts at offset 128, where the Bs are.
    f.readRecord(1, block, sizeof block);
    EXPECT_EQ(std::string(block, 128), std::string(128, 'B'));
    block[0] = '-';
    f.writeRecord(1, block, sizeof block);
    f.readRecord(1, block, sizeof block); // read back, not from a stale read-ahead
    EXPECT_EQ(block[0], '-');
    // 384 bytes hold records 0 to 2, so record 3 would start right at the end of the file.
    EXPECT_EQ(codeOf([&] { f.readRecord(3, block, sizeof block); }), 62);
    EXPECT_EQ(f.size(), 384);
    f.close();
    // Offset 128 is the start of record 1: the changed byte, then a B left as it was.
    EXPECT_EQ(dir.read("MESSAGES.DAT").substr(128, 2), "-B");
}

TEST_F(FilesTest, WriteAppendAndModes) {
    {
        files::File f(dir / "OUT.TXT", files::Mode::Write);
        f.write("first\r\n");
        std::string line;
        EXPECT_EQ(codeOf([&] { f.readLine(line); }), 54); // bad file mode
        f.close();
    }
    {
        // Append finds OUT.TXT under the other spelling and adds to it; Write would have started
        // the file afresh.
        files::File f(dir / "out.txt", files::Mode::Append);
        f.write("second\r\n");
        f.close();
    }
    EXPECT_EQ(dir.read("OUT.TXT"), "first\r\nsecond\r\n");
    files::File r(dir / "OUT.TXT", files::Mode::Read);
    EXPECT_EQ(codeOf([&] { r.write("x"); }), 54);
    files::File random(dir / "NEW.DAT", files::Mode::Random);
    // Record 2 of two bytes starts at 2 * 2 = 4 and ends at 6, which is the size although records
    // 0 and 1 were never written. Random makes the missing file, where Update fails with 53.
    random.writeRecord(2, "xy", 2);
    EXPECT_EQ(random.size(), 6);
}

TEST_F(FilesTest, CloseAllClosesEveryOpenFile) {
    dir.write("A", "a");
    dir.write("B", "b");
    // The count covers the whole process, so the two files are measured against what was open
    // before.
    int before = files::openCount();
    files::File a(dir / "A", files::Mode::Read);
    files::File b(dir / "B", files::Mode::Read);
    // The move must neither count the file twice nor lose it: closeAll has to close it through the
    // object that owns it now.
    files::File moved = std::move(b);
    EXPECT_EQ(files::openCount(), before + 2);
    files::closeAll();
    // 0 and not before: closeAll also closes files that were opened elsewhere in the process.
    EXPECT_EQ(files::openCount(), 0);
    EXPECT_FALSE(a.isOpen());
    EXPECT_FALSE(moved.isOpen());
    std::string line;
    EXPECT_EQ(codeOf([&] { a.readLine(line); }), 52); // bad file number
    // Even close fails on a file that closeAll has already closed.
    EXPECT_EQ(codeOf([&] { a.close(); }), 52);
}

// The names in dir, hidden ones too.
Names everyName(const std::string& dir) {
    // Reads the directory directly, because listMatching leaves out hidden names and so would not
    // show a temporary file left behind. Sorted, as directory_iterator promises no order.
    Names names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FilesTest, AWholeWriteReplacesTheFileAndKeepsItsSpellingAndPermissions) {
    dir.write("Settings.Cfg", "old");
    ::chmod((dir / "Settings.Cfg").c_str(), 0640);
    files::writeWhole(dir / "SETTINGS.CFG", "new contents");
    EXPECT_EQ(everyName(dir.path()), Names{"Settings.Cfg"}) << "no temporary file stays";
    EXPECT_EQ(dir.read("Settings.Cfg"), "new contents");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "Settings.Cfg").c_str(), &st), 0);
    // A new file under the common umask of 022 would get 0644, so 0640 shows that the mode was
    // carried over from the old file.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    files::writeWhole(dir / "NEW.TXT", "");
    EXPECT_TRUE(dir.has("NEW.TXT"));
}

TEST_F(FilesTest, AWholeWriteGoesThroughALinkAndIntoADeviceAsTheyAre) {
    dir.write("REAL.TXT", "old");
    std::filesystem::create_symlink(dir / "REAL.TXT", dir / "LINK.TXT");
    // Renaming a new file onto the link would put a plain file in its place and leave REAL.TXT
    // old; the bytes must go to where the link leads.
    files::writeWhole(dir / "LINK.TXT", "new");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "LINK.TXT"));
    EXPECT_EQ(dir.read("REAL.TXT"), "new");
    // For a run as root a rename onto /dev/null could succeed and leave a plain file there, so the
    // type is looked at afterwards.
    files::writeWhole("/dev/null", "nothing");
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "a device is never replaced by a file";
}

TEST_F(FilesTest, AWholeWriteThatFailsLeavesTheOldFile) {
    dir.write("KEEP.TXT", "old");
    // A directory under the temporary name given: the write cannot even begin.
    std::filesystem::create_directory(dir / ".blocked");
    // The third argument names the temporary file. Which code comes is left open; it only has to
    // be a failure.
    EXPECT_NE(codeOf([&] { files::writeWhole(dir / "KEEP.TXT", "new", dir / ".blocked"); }), 0);
    EXPECT_EQ(dir.read("KEEP.TXT"), "old");
    // A target that is a directory: the temporary file written goes again.
    std::filesystem::create_directory(dir / "SUB");
    // The entry inside makes SUB a directory that is not empty, which a rename cannot replace.
    std::filesystem::create_directory(dir / "SUB/x");
    EXPECT_NE(codeOf([&] { files::writeWhole(dir / "SUB", "new"); }), 0);
    // Hidden names count here, so a temporary file left by the second failure would show up in the
    // list.
    EXPECT_EQ(everyName(dir.path()), (Names{".blocked", "KEEP.TXT", "SUB"}));
}

// writeWhole as an ordinary user: root may write any file, so a run as root does it in
// a child that is "nobody". The IoError's code, or 0.
int wholeWriteAsUser(const std::string& path, const std::string& bytes) {
    // An ordinary user is already held to the file's mode and needs no child.
    if (::geteuid() != 0) {
        return codeOf([&] { files::writeWhole(path, bytes); });
    }
    pid_t child = ::fork();
    if (child == 0) {
        const gid_t nobody = 65534;
        // The group goes first: once setuid has given up root, the process may no longer change
        // its group. The child leaves by _exit, so it neither runs the parent's exit handlers nor
        // goes on with the other tests.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
            ::_exit(255);
        }
        ::_exit(codeOf([&] { files::writeWhole(path, bytes); }));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The IoError code travels in the exit status, which holds one byte. 255 means that the ids
    // could not be changed and 254 that the child did not exit normally; no row of the test
    // expects either.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 254;
}

TEST_F(FilesTest, AWholeWriteRefusesAFileTheUserCouldNotWriteAndKeepsTheModeOfOthers) {
    // The directory is everyone's: only the file's own mode and owner stand in the way.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const bool root = ::geteuid() == 0;
    // Run as root, user is the id the child takes on and other is root itself. Otherwise both are
    // the running user and the rows with othersFile are left out.
    const uid_t user = root ? 65534 : ::geteuid();
    const uid_t other = root ? 0 : ::geteuid();
    // A rename needs write permission on the directory only, and that is open to everyone, so it
    // would get past the modes and owners in these rows. The 70s must therefore come from a check
    // of the file itself.
    struct Case {
        const char* name;
        mode_t mode;
        bool othersFile; // owned by another user than the one writing
        int code;        // 0: replaced
    } cases[] = {
        {"READONLY.TXT", 0444, false, 70}, {"OTHERS.TXT", 0644, true, 70},
        {"OTHERSRO.TXT", 0444, true, 70},  {"OWN.TXT", 0640, false, 0},
        {"OWNEXEC.TXT", 0750, false, 0},
    };
    for (const auto& c : cases) {
        if (c.othersFile && !root) {
            continue; // no file of another user can be made here
        }
        dir.write(c.name, "old");
        const std::string path = dir / c.name;
        if (root) {
            // The group of -1 leaves the group as it is.
            ASSERT_EQ(::chown(path.c_str(), c.othersFile ? other : user, -1), 0);
        }
        // The mode is set after the file is written, so that a read-only row can be filled first
        // and the umask has no say in the result.
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        EXPECT_EQ(wholeWriteAsUser(path, "new"), c.code) << c.name;
        EXPECT_EQ(dir.read(c.name), c.code ? "old" : "new") << c.name;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask 07777 takes in the set-id and sticky bits besides the permissions.
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
        EXPECT_EQ(st.st_uid, c.othersFile ? other : user) << c.name;
    }
    // Without root the two rows with othersFile made no file, so 3 of the 5 names are expected;
    // one more would be a leftover temporary file.
    EXPECT_EQ(everyName(dir.path()).size(), std::size(cases) - (root ? 0 : 2))
        << "no temporary file stays";
}

TEST_F(FilesTest, AWholeWriteNeverWritesThroughWhatLiesUnderItsTemporaryName) {
    dir.write("VICTIM.TXT", "untouched");
    dir.write("KEEP.TXT", "old");
    // A link planted under the given name, and under the names the writer makes.
    std::filesystem::create_symlink(dir / "VICTIM.TXT", dir / ".KEEP.TXT.new");
    // Opening the given name as it stands would follow the link and overwrite VICTIM.TXT. The
    // checks below also rule out that the link itself is renamed to KEEP.TXT.
    files::writeWhole(dir / "KEEP.TXT", "given", dir / ".KEEP.TXT.new");
    EXPECT_EQ(dir.read("KEEP.TXT"), "given");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "KEEP.TXT"));
    EXPECT_EQ(dir.read("VICTIM.TXT"), "untouched");
    // temporaryPath counts on: the writer's next names follow the one it gives now.
    const std::string prefix = ".tallpost-" + std::to_string(::getpid()) + "-";
    for (int n = 0; n < 3; ++n) {
        // Asking for a name uses up a number. stoi stops at the dash behind it, so a name going on
        // with "5-KEEP.TXT" after the prefix gives 5, and the links are planted at 6, 7 and 8,
        // where the writer comes next.
        std::string name = files::splitPath(files::temporaryPath(dir.path(), "KEEP.TXT")).name;
        int count = std::stoi(name.substr(prefix.size()));
        for (int ahead = 1; ahead <= 3; ++ahead) {
            std::filesystem::create_symlink(
                dir / "VICTIM.TXT", dir / (prefix + std::to_string(count + ahead) + "-KEEP.TXT"));
        }
        files::writeWhole(dir / "KEEP.TXT", "made " + std::to_string(n));
        EXPECT_EQ(dir.read("KEEP.TXT"), "made " + std::to_string(n));
        EXPECT_FALSE(std::filesystem::is_symlink(dir / "KEEP.TXT"));
        EXPECT_EQ(dir.read("VICTIM.TXT"), "untouched");
    }
}

TEST_F(FilesTest, StaleTemporariesAreThoseOfEndedRuns) {
    pid_t child = ::fork();
    // The child ends at once and is waited for, which leaves the id of a process that did exist
    // and is now gone.
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    // The parent is another process that is still running, so its id stands for a second run at
    // work.
    const std::string alive = std::to_string(::getppid());
    const std::string own = files::temporaryPath(dir.path(), "MINE.MSG");
    dir.write(".tallpost-" + dead + "-1-TALLPOST.CFG", "left by a killed run");
    dir.write(".tallpost-" + dead + "-7-VISION3.MSG", "left by a killed run");
    dir.write(".tallpost-" + alive + "-1-TALLPOST.CFG", "a run still going");
    dir.write(files::splitPath(own).name, "this run's own");
    dir.write(".tallpost-x-1-NAME", "not of our making");
    dir.write(".tallpost-" + dead + "NAME", "not of our making");
    dir.write("tallpost-" + dead + "-1-NAME", "not hidden");
    // The name fits in every part, but it belongs to a directory, and directories stay.
    std::filesystem::create_directory(dir / (".tallpost-" + dead + "-2-DIR"));
    // The two are the files with the ended id followed by -1- and -7-.
    EXPECT_EQ(files::removeStaleTemporaries(dir.path()), 2);
    Names kept{".tallpost-" + alive + "-1-TALLPOST.CFG",
               files::splitPath(own).name,
               ".tallpost-" + dead + "-2-DIR",
               ".tallpost-" + dead + "NAME",
               ".tallpost-x-1-NAME",
               "tallpost-" + dead + "-1-NAME"};
    // Where the names fall depends on the process ids, so the expected list is sorted at run time,
    // in the same order as everyName uses.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(everyName(dir.path()), kept);
    // A missing directory counts as nothing to remove, where listing it would fail with 76.
    EXPECT_EQ(files::removeStaleTemporaries(dir / "missing/"), 0);
}

} // namespace
