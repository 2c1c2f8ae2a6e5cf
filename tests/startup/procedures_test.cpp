// The packet-name filter and the packet list line.
#include "harness.h"

#include "file_size_limit.h"

#include "common/dir_lock.h"
#include "common/file_layer.h"

#include <algorithm>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace startup_test;

TEST(PacketNameFilter, RefusesTheListedEndingsAndNamesWithoutADot) {
    const char* const refused[] = {// The last three characters.
                                   "X.BAT", "X.EXE", "X.COM", "X.OVL", "X.ZIP", "X.ARJ", "X.LZH",
                                   "X.OLD", "X.DOC", "X.TXT", "X.DAT", "X.FRM", "X.BAS", "X.CFG",
                                   "X.BAK", "X.MAK", "X.REP", "OLD.REP", "README.TXT",
                                   // Compared on the name in upper case.
                                   "readme.txt", "Mybbs.Rep", "tallpost.cfg",
                                   // Only the ending counts, whatever stands before it.
                                   "MYBBS.XBAT", "A.B.ZIP",
                                   // The last two characters.
                                   "TAGLINES.TP", "NAMES.TP", "X.ATP", "QB.BI", "x.bi",
                                   // No dot at all.
                                   "README", "MYBBSQWK", "pkzip"};
    for (const char* name : refused) {
        EXPECT_FALSE(startup::isMailPacketName(name)) << name;
    }
    const char* const listed[] = {"MYBBS.QWK", "mybbs.qwk", "MYBBS.QW1", "BATCH.QWK", "TP.QWK",
                                  "X.EX",      "X.TPX",     "X.B",       "A.B.QWK",   "X."};
    for (const char* name : listed) {
        EXPECT_TRUE(startup::isMailPacketName(name)) << name;
    }
}

class PacketLine : public StartupTest {};

TEST_F(PacketLine, FileInfoLineGivesDateTimeAndGroupedSize) {
    Program p(programDir());
    struct Case {
        int year, month, day, hour, minute;
        long size;
        const char* info;
    } cases[] = {
        {1993, 3, 5, 9, 7, 1234567, "03/05/1993 - 09:07 - 1,234,567 Bytes"},
        {1993, 10, 17, 14, 5, 123456, "10/17/1993 - 14:05 - 123,456 Bytes"},
        {2024, 12, 31, 23, 59, 999, "12/31/2024 - 23:59 - 999 Bytes"},
        {2000, 1, 1, 0, 0, 1000, "01/01/2000 - 00:00 - 1,000 Bytes"},
        {1999, 6, 30, 12, 30, 0, "06/30/1999 - 12:30 - 0 Bytes"},
        {2001, 2, 3, 4, 5, 123456789, "02/03/2001 - 04:05 - 123,456,789 Bytes"},
    };
    for (const auto& c : cases) {
        writeFile("mail/P.QWK", "");
        ASSERT_EQ(::truncate(at("mail/P.QWK").c_str(), c.size), 0);
        setStamp("mail/P.QWK", c.year, c.month, c.day, c.hour, c.minute);
        EXPECT_EQ(startup::FileInfoLine(p.guards, at("mail/P.QWK")), c.info);
    }
    // Found whatever the letter case; a file that is not there has no information.
    EXPECT_EQ(startup::FileInfoLine(p.guards, at("mail/p.qwk")),
              startup::FileInfoLine(p.guards, at("mail/P.QWK")));
    EXPECT_EQ(startup::FileInfoLine(p.guards, at("mail/GONE.QWK")), "");
    // A name is a name, whatever it holds; a pattern finds no information.
    writeFile("mail/MY;BBS.QWK", "12345");
    setStamp("mail/MY;BBS.QWK", 1993, 3, 5, 9, 7);
    EXPECT_EQ(startup::FileInfoLine(p.guards, at("mail/my;bbs.qwk")),
              "03/05/1993 - 09:07 - 5 Bytes");
    EXPECT_EQ(startup::FileInfoLine(p.guards, at("mail/*.QWK")), "");
    EXPECT_EQ(startup::FileInfoLine(p.guards, at("nodir/GONE.QWK")), "");
    EXPECT_TRUE(p.seen().empty());
}

class ConfigFile : public StartupTest {};

// A save that fails part-way (a full disk) keeps the settings that were there.
TEST_F(ConfigFile, AFileThatCannotBeWrittenStaysAsItWas) {
    const startup::ConfigLines good = goodSettings();
    writeFile("TallPost.cfg", crlf({good.begin(), good.end()}));
    startup::ConfigLines changed = good;
    changed[4] = "/usr/bin/vi";
    {
        testing_support::FileSizeLimit full(20);
        EXPECT_THROW(startup::writeConfigFile(changed), IoError);
    }
    EXPECT_EQ(readFile("TallPost.cfg"), crlf({good.begin(), good.end()}));
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(at(""))) {
        if (e.is_regular_file()) {
            files.push_back(e.path().filename().string());
        }
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"TallPost.cfg", "editor"}))
        << "nothing left beside it";
    // With room again it is written, under the spelling it had.
    startup::writeConfigFile(changed);
    EXPECT_EQ(readFile("TallPost.cfg"), crlf({changed.begin(), changed.end()}));
}

TEST(PacketLineText, NamePaddedToFifteenThenTheInformation) {
    const std::string info = "03/05/1993 - 09:07 - 1,234,567 Bytes";
    EXPECT_EQ(startup::packetLine("MYBBS.QWK", info), "MYBBS.QWK      " + info);
    // Twelve characters, the longest DOS name: three blanks.
    EXPECT_EQ(startup::packetLine("ABCDEFGH.QWK", info), "ABCDEFGH.QWK   " + info);
    // Longer names are kept whole, still apart from their information.
    EXPECT_EQ(startup::packetLine("FOURTEEN12.QWK", info), "FOURTEEN12.QWK " + info);
    EXPECT_EQ(startup::packetLine("A-VERY-LONG-NAME.QWK", info), "A-VERY-LONG-NAME.QWK " + info);
    // A file that vanished shows its name alone.
    EXPECT_EQ(startup::packetLine("MYBBS.QWK", ""), "MYBBS.QWK      ");
}

class Leftovers : public StartupTest {};

// What a killed run left behind goes at the next start; everything else stays. While
// another run has a packet open in WorkDir, what its archivers and compaction may be
// writing stays too.
TEST_F(Leftovers, TemporaryFilesOfEndedRunsAndArchiversGo) {
    pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    Configuration c;
    c.MailPacketDir = at("mail/");
    c.ReplyDir = at("reply/");
    c.WorkDir = at("work/");
    struct Case {
        std::string name;
        bool goes;
        bool goesWhileInUse;
    } cases[] = {
        {".TAGLINES.TP.new", true, true},
        {".CNET.TP.new", true, true},
        {".tallpost-" + dead + "-1-TALLPOST.CFG", true, true},
        {"TAGLINES.TP", false, false},
        {".profile", false, false},
        {"work/.tallpost-" + dead + "-3-VISION3.MSG", true, true},
        {"work/.pkunzip-a1B2c3", true, false},
        {"work/.pkunzip-abc", false, false},
        {"work/VISION3.MSG", false, false},
        {"work/VISION3.TMP", true, false},
        {"work/OTHER.TMP", false, false},
        {"reply/.pkzip-VISION3.REP-x9Y8z7", true, false},
        {"reply/.pkzip-VISION3.REP", false, false},
        {"reply/.pkzip-", false, false},
        {"reply/VISION3.REP", false, false},
        {"mail/.pkzip-MY.QWK-abcdef", true, false},
        {"mail/MY.QWK", false, false},
    };
    for (bool inUse : {false, true}) {
        SCOPED_TRACE(inUse ? "WorkDir in use" : "WorkDir free");
        for (const auto& k : cases) {
            writeFile(k.name, "x");
        }
        std::filesystem::create_directory(at("work/.pkunzip-dirdir"));
        DirectoryLock otherRun;
        if (inUse) {
            ASSERT_TRUE(otherRun.take(c.WorkDir));
        }
        int gone = 0;
        for (const auto& k : cases) {
            gone += inUse ? k.goesWhileInUse : k.goes;
        }
        EXPECT_EQ(startup::RemoveLeftovers(c), gone);
        for (const auto& k : cases) {
            EXPECT_EQ(std::filesystem::exists(at(k.name)), !(inUse ? k.goesWhileInUse : k.goes))
                << k.name;
        }
        EXPECT_TRUE(std::filesystem::is_directory(at("work/.pkunzip-dirdir")));
        EXPECT_EQ(std::filesystem::exists(at("work/.tallpost.lock")), inUse);
    }
}

// Another run, with a WorkDir of its own, may be packing a board's replies into the
// reply directory: the temporary of that board's reply packet is its own while it holds
// the board's lock.
TEST_F(Leftovers, OfABoardBeingPackedElsewhereStay) {
    Configuration c;
    c.MailPacketDir = at("mail/");
    c.ReplyDir = at("reply/");
    c.WorkDir = at("work/");
    struct Case {
        std::string name;
        bool goes;
    } cases[] = {
        {"reply/.pkzip-VISION3.REP-x9Y8z7", false},
        {"reply/.pkzip-vision3.rep-a1B2c3", false},
        {"reply/.pkzip-TESTBBS.REP-x9Y8z7", true},
        {"reply/.pkzip-VISION3.QWK-x9Y8z7", true},
        {"reply/.pkzip-VISION3.REP.BAD-x9Y8z7", true},
        // pkzip writing the new reply packet that the closing renames over the old one
        {"reply/.pkzip-.tallpost-4242-1-VISION3.REP-q1W2e3", false},
        {"reply/.pkzip-.tallpost-4242-1-TESTBBS.REP-q1W2e3", true},
        {"reply/.pkzip-.tallpost-4242-VISION3.REP-q1W2e3", true},
        {"work/.pkunzip-a1B2c3", true},
    };
    for (const auto& k : cases) {
        writeFile(k.name, "x");
    }
    writeFile("reply/.TESTBBS.lock", "12345\n"); // left by a run that ended
    DirectoryLock otherRun;
    ASSERT_TRUE(otherRun.take(c.ReplyDir, ".VISION3.lock"));
    int gone = 0;
    for (const auto& k : cases) {
        gone += k.goes;
    }
    EXPECT_EQ(startup::RemoveLeftovers(c), gone);
    for (const auto& k : cases) {
        EXPECT_EQ(std::filesystem::exists(at(k.name)), !k.goes) << k.name;
    }
    EXPECT_TRUE(std::filesystem::exists(at("reply/.VISION3.lock")));
}

} // namespace
