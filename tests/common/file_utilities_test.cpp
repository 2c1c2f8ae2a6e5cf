/*
 * Checks the file helpers on real files: a copy that keeps the time stamp, and the size, date,
 * time and existence of a named file. The tests share no state: they build their own scratch
 * directories, write known bytes and stamps there, call a helper, and read the disk back. Names
 * are often written in one letter case and asked for in another, so finding the file on disk is
 * tested along with the helper itself. Results come back as error numbers, filled-in variables or
 * plain values, and no test expects an exception.
 */
#include "common/file_utilities.h"
#include "file_size_limit.h"
#include "file_times.h"

#include "fakes.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using testing_support::ScratchDir;

// Sets a file's modification time to a local date and time.
void stamp(const std::string& path, int year, int month, int day, int hour, int minute,
           int second) {
    testing_times::setModificationTime(path, year, month, day, hour, minute, second);
}

struct timespec mtimeOf(const std::string& path) {
    // The braces zero the struct, so a stat that fails reads as time 0 and not as stray memory.
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtim;
}

std::string pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The i / 251 term makes blocks differ from each other. By i * 7 alone, bytes 0 and 16384
        // would both be 0; with it byte 16384 is 65, so a block written twice or in the wrong
        // place shows up.
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return s;
}

TEST(FileUtil, CopyKeepsContentsAndStampWhateverTheSize) {
    // 40000 takes two full blocks and a short one; 32768 ends on a block boundary and
    // finds the further, empty block; 0 and 1 are the small ends.
    for (std::size_t size : {std::size_t{40000}, std::size_t{32768}, std::size_t{16384},
                             std::size_t{16383}, std::size_t{1}, std::size_t{0}}) {
        SCOPED_TRACE(size);
        // A new directory for each size, so no COPY.MSG from the round before can satisfy the
        // checks.
        ScratchDir dir;
        std::string bytes = pattern(size);
        dir.write("REPLY.MSG", bytes);
        stamp(dir / "REPLY.MSG", 1993, 10, 17, 14, 5, 7);
        ASSERT_EQ(CopyFileKeepStamp(dir / "REPLY.MSG", dir / "COPY.MSG"), 0);
        EXPECT_EQ(dir.read("COPY.MSG"), bytes);
        EXPECT_EQ(mtimeOf(dir / "COPY.MSG").tv_sec, mtimeOf(dir / "REPLY.MSG").tv_sec);
        EXPECT_EQ(mtimeOf(dir / "COPY.MSG").tv_nsec, mtimeOf(dir / "REPLY.MSG").tv_nsec);
    }
}

TEST(FileUtil, CopyReplacesTheDestinationUnderItsOwnSpelling) {
    ScratchDir dir;
    dir.write("work.msg", "new");
    // Much longer than the three bytes that replace it, so any remainder of the old contents would
    // show in the read below.
    dir.write("MYBBS.MSG", std::string(50000, 'o'));
    ASSERT_EQ(CopyFileKeepStamp(dir / "WORK.MSG", dir / "mybbs.msg"), 0);
    EXPECT_EQ(dir.read("MYBBS.MSG"), "new");
    // A file under the asked spelling would mean the copy had made a second name beside MYBBS.MSG.
    EXPECT_FALSE(dir.has("mybbs.msg"));
}

// Every entry of a directory, hidden ones included.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    // directory_iterator gives names in no fixed order; sorting makes lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// A disk that fills up part-way through the copy: what was there stays as it was,
// and nothing half-written is left beside it.
TEST(FileUtil, ACopyThatFailsPartWayLeavesTheDestinationAsItWas) {
    const std::string replies = pattern(40000);
    struct Case {
        const char* what;
        bool earlierCopy;
    } cases[] = {{"over an earlier good copy", true}, {"where there was none", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir work, reply;
        work.write("MYBBS.MSG", replies);
        if (c.earlierCopy) {
            reply.write("MYBBS.MSG", "the earlier good copy");
            stamp(reply / "MYBBS.MSG", 1993, 10, 17, 14, 5, 8);
        }
        int rc;
        {
            // 20000 is half of the 40000 bytes, so the failure comes after writing has begun. The
            // inner scope lifts the limit before the checks and before the second copy, which
            // needs the full size.
            testing_support::FileSizeLimit full(20000);
            rc = CopyFileKeepStamp(work / "MYBBS.MSG", reply / "mybbs.msg");
        }
        // EFBIG is the errno of a write beyond the file size limit, and the copy hands it back as
        // its result.
        EXPECT_EQ(rc, EFBIG);
        if (c.earlierCopy) {
            // The whole listing is compared, hidden names included, so a leftover temporary file
            // fails the test whatever it is called.
            EXPECT_EQ(entries(reply.path()), std::vector<std::string>{"MYBBS.MSG"});
            // Compared inside EXPECT_TRUE so that a failure prints a byte count and not the file's
            // binary contents.
            EXPECT_TRUE(reply.read("MYBBS.MSG") == "the earlier good copy")
                << "the earlier copy now holds " << FileSize(reply / "MYBBS.MSG") << " bytes";
            EXPECT_EQ(mtimeOf(reply / "MYBBS.MSG").tv_sec,
                      testing_times::localTime(1993, 10, 17, 14, 5, 8));
        } else {
            EXPECT_EQ(entries(reply.path()), std::vector<std::string>{});
        }
        // With room again the same copy goes through, under the spelling that was there.
        ASSERT_EQ(CopyFileKeepStamp(work / "MYBBS.MSG", reply / "mybbs.msg"), 0);
        // An existing file keeps its spelling; where there was none, the new file takes the
        // spelling that was asked for.
        EXPECT_EQ(entries(reply.path()),
                  std::vector<std::string>{c.earlierCopy ? "MYBBS.MSG" : "mybbs.msg"});
        EXPECT_EQ(FileSize(reply / "MYBBS.MSG"), 40000);
    }
}

TEST(FileUtil, ACopyReplacesWhatALinkPointsAtAndKeepsTheLink) {
    ScratchDir dir;
    dir.write("A.MSG", "new");
    dir.write("real/B.MSG", "old");
    ASSERT_EQ(::symlink((dir / "real/B.MSG").c_str(), (dir / "B.MSG").c_str()), 0);
    ASSERT_EQ(CopyFileKeepStamp(dir / "A.MSG", dir / "B.MSG"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "B.MSG"));
    EXPECT_EQ(dir.read("real/B.MSG"), "new");
    // The listing is taken where the link leads, since a stray work file could also be left there.
    EXPECT_EQ(entries(dir / "real"), std::vector<std::string>{"B.MSG"});
}

TEST(FileUtil, CopyResults) {
    ScratchDir dir;
    dir.write("A", "a");
    // An empty name on either side gives 2, the number ENOENT has on Linux.
    EXPECT_EQ(CopyFileKeepStamp("", dir / "B"), 2);
    EXPECT_EQ(CopyFileKeepStamp(dir / "A", ""), 2);
    EXPECT_EQ(CopyFileKeepStamp(dir / "MISSING", dir / "B"), ENOENT);
    EXPECT_EQ(CopyFileKeepStamp(dir / "A", dir / "nowhere/B"), ENOENT);
    EXPECT_EQ(CopyFileKeepStamp(dir.path(), dir / "B"), EISDIR);
    // None of the failed copies above may have created the destination.
    EXPECT_FALSE(dir.has("B"));
    // The names differ in letter case but reach the same file, so emptying the destination before
    // reading would lose the contents.
    EXPECT_EQ(CopyFileKeepStamp(dir / "A", dir / "a"), 0); // onto itself
    EXPECT_EQ(dir.read("A"), "a");
}

TEST(FileUtil, DateAndTimeOfAFile) {
    ScratchDir dir;
    dir.write("MYBBS.QWK", "x");
    stamp(dir / "MYBBS.QWK", 1993, 10, 17, 14, 5, 7);
    std::int16_t month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    FileDate(dir / "mybbs.qwk", month, day, year);
    FileTime(dir / "mybbs.qwk", hour, minute, second);
    EXPECT_EQ(month, 10);
    EXPECT_EQ(day, 17);
    EXPECT_EQ(year, 1993);
    EXPECT_EQ(hour, 14);
    EXPECT_EQ(minute, 5);
    EXPECT_EQ(second, 6); // stored in steps of two
}

TEST(FileUtil, SecondsRoundDownToEven) {
    ScratchDir dir;
    dir.write("F", "x");
    struct Case {
        int second, expected;
    } cases[] = {{0, 0}, {1, 0}, {2, 2}, {58, 58}, {59, 58}};
    for (auto c : cases) {
        // One minute before midnight on a leap day: rounding 59 up would carry into the minute and
        // hour checked below.
        stamp(dir / "F", 2024, 2, 29, 23, 59, c.second);
        // No case expects -5, so a call that left the seconds alone could not pass.
        std::int16_t hour = 0, minute = 0, second = -5;
        FileTime(dir / "F", hour, minute, second);
        EXPECT_EQ(second, c.expected) << c.second;
        EXPECT_EQ(hour, 23);
        EXPECT_EQ(minute, 59);
    }
}

TEST(FileUtil, AFileThatCannotBeOpenedGivesMinusOneMinusOneAndZero) {
    ScratchDir dir;
    // A missing file, a directory and an empty name must all give the same answer.
    for (std::string name : {dir / "MISSING.QWK", dir.path(), std::string()}) {
        SCOPED_TRACE(name);
        // Distinct starting values tell which variables are written: month and hour alone become
        // -1, so a caller has to test those two.
        std::int16_t month = 5, day = 6, year = 7, hour = 8, minute = 9, second = 10;
        FileDate(name, month, day, year);
        FileTime(name, hour, minute, second);
        EXPECT_EQ(month, -1);
        EXPECT_EQ(day, 6); // the others stay as they were
        EXPECT_EQ(year, 7);
        EXPECT_EQ(hour, -1);
        EXPECT_EQ(minute, 9);
        EXPECT_EQ(second, 10);
        EXPECT_EQ(FileSize(name), 0);
    }
}

TEST(FileUtil, SizeAndExistence) {
    ScratchDir dir;
    dir.write("MYBBS.QWK", std::string(40000, 'q'));
    dir.write(".hidden", "h");
    EXPECT_EQ(FileSize(dir / "MyBbs.Qwk"), 40000);
    EXPECT_TRUE(FileExists(dir / "mybbs.qwk"));
    // Names, not patterns.
    EXPECT_FALSE(FileExists(dir / "*.QWK"));
    dir.write("MY;BBS.QWK", "q");
    EXPECT_TRUE(FileExists(dir / "my;bbs.qwk"));
    // A name cut off at the semicolon would be MY, and no such file exists.
    EXPECT_FALSE(FileExists(dir / "MY"));
    // The file was written above, yet a hidden entry counts as not there.
    EXPECT_FALSE(FileExists(dir / ".hidden"));
    EXPECT_FALSE(FileExists(dir.path())); // a directory is no file
    EXPECT_FALSE(FileExists(""));
}

TEST(FileUtil, LongNamesAreNotCut) {
    ScratchDir dir;
    // Directory and name add 105 characters to the scratch path, well over 79. The joining relies
    // on dir.path() ending in a slash.
    std::string deep = dir.path() + std::string(60, 'd') + "/";
    std::string name = deep + std::string(40, 'n') + ".QWK";
    ASSERT_GT(name.size(), 79u);
    // write takes a name relative to the scratch directory, so the leading path is cut off again.
    dir.write(name.substr(dir.path().size()), "12345");
    EXPECT_EQ(FileSize(name), 5);
    EXPECT_EQ(CopyFileKeepStamp(name, name + ".BAK"), 0);
    EXPECT_EQ(FileSize(name + ".BAK"), 5);
}

} // namespace
