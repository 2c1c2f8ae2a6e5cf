/*
 * Checks the rewriting of a reply file without its deleted replies, the replacing of a reply
 * packet by a new one and the writing of the read marker. The tests lay out files in a scratch
 * directory, call the packet code and compare the bytes and names left behind. Reply files are
 * joined from kFirst and the output of reply, so an expected result is the same pieces without the
 * dropped ones.
 */
#include "packet/closing.h"

#include "common/file_layer.h"
#include "common/qwk.h"

#include "fakes.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace {

using testing_support::ScratchDir;

// A reply: its header and text blocks, each text block filled with one letter.
std::string reply(const std::string& to, char letter, int textBlocks) {
    qwk::Header h{};
    h.status = ' ';
    qwk::setField(h.number, " 1");
    qwk::setField(h.to, to);
    qwk::setField(h.from, "ME");
    qwk::setField(h.subject, std::string(1, letter));
    // The count includes the header block itself, hence the + 1: two text blocks give a count of 3
    // and 384 bytes in all.
    h.setBlockCount(textBlocks + 1);
    h.setConferenceNumber(1);
    return qwk::headerBytes(h) + std::string(static_cast<std::size_t>(textBlocks) * 128, letter);
}

const std::string kFirst = qwk::replyHeaderBlock("MYBBS");

class CompactionTest : public ::testing::Test {
protected:
    ScratchDir dir;
    packet::Compaction compact(const std::string& contents) {
        dir.write("MYBBS.MSG", contents);
        return packet::compactReplyFile(dir.path(), "MYBBS");
    }
};

TEST_F(CompactionTest, DeletedRepliesAreDropped) {
    // A reply is known as deleted by its To field, with or without spaces in front, which d is
    // there to show. Distinct letters and lengths make a wrongly dropped or shifted block visible
    // in the comparison.
    const std::string a = reply("SYSOP", 'a', 2), b = reply("***DELETED***", 'b', 1),
                      c = reply("ALL", 'c', 3), d = reply("  ***DELETED***", 'd', 2);
    struct Case {
        const char* what;
        std::string before;
        std::string after;
        std::int64_t kept, dropped;
    } cases[] = {
        {"three replies, the second deleted", kFirst + a + b + c, kFirst + a + c, 2, 1},
        {"all deleted", kFirst + b + d, kFirst, 0, 2},
        {"only the first block", kFirst, kFirst, 0, 0},
        {"none deleted", kFirst + a + c, kFirst + a + c, 2, 0},
        {"bytes after the last whole block", kFirst + a + "xyz", kFirst + a, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        packet::Compaction result = compact(c.before);
        EXPECT_TRUE(result.present);
        EXPECT_EQ(result.kept, c.kept);
        EXPECT_EQ(result.dropped, c.dropped);
        EXPECT_EQ(dir.read("MYBBS.MSG"), c.after);
        EXPECT_FALSE(dir.has("MYBBS.TMP")) << "the work copy became the reply file";
    }
}

TEST_F(CompactionTest, BrokenBlockCounts) {
    std::string zero = reply("***DELETED***", 'z', 0);
    zero.replace(116, 6, "0     "); // a count below 1 is taken as 1, never a standstill
    std::string runsPast = reply("ALL", 'r', 1);
    runsPast.replace(116, 6, " 9    "); // keeps the blocks that are there
    // zero is a lone header block with the count 0. Taken as 1, it puts the next header 128 bytes
    // further on, and the reply found there survives.
    EXPECT_EQ(compact(kFirst + zero + reply("ALL", 'a', 1)).kept, 1);
    EXPECT_EQ(dir.read("MYBBS.MSG"), kFirst + reply("ALL", 'a', 1));
    // The deleted reply in front forces a rewrite, so the reply that claims 9 blocks and has two
    // is really copied. Its count field stays as it was.
    EXPECT_EQ(compact(kFirst + reply("***DELETED***", 'x', 1) + runsPast).kept, 1);
    EXPECT_EQ(dir.read("MYBBS.MSG"), kFirst + runsPast);
}

TEST_F(CompactionTest, NothingToCompact) {
    EXPECT_FALSE(packet::compactReplyFile(dir.path(), "MYBBS").present);
    EXPECT_FALSE(dir.has("MYBBS.TMP"));
    // Less than a block (a broken reply packet's file) is left alone.
    packet::Compaction result = compact("VISIO");
    EXPECT_TRUE(result.present);
    EXPECT_EQ(dir.read("MYBBS.MSG"), "VISIO");
}

TEST_F(CompactionTest, LowerCaseReplyFileKeepsItsName) {
    dir.write("mybbs.msg", kFirst + reply("***DELETED***", 'b', 1));
    EXPECT_EQ(packet::compactReplyFile(dir.path(), "MYBBS").dropped, 1);
    // A second name in this listing would mean that the result was written under the upper-case
    // name beside the old file.
    EXPECT_EQ(files::listMatching(dir.path(), "*.*"), std::vector<std::string>{"mybbs.msg"});
    EXPECT_EQ(dir.read("mybbs.msg"), kFirst);
}

TEST_F(CompactionTest, BoardIdsAreNamesNotPatterns) {
    const std::string deleted = kFirst + reply("***DELETED***", 'b', 1) + reply("ALL", 'a', 1);
    dir.write("MY;BBS.MSG", deleted);
    EXPECT_EQ(packet::compactReplyFile(dir.path(), "MY;BBS").dropped, 1);
    EXPECT_EQ(dir.read("MY;BBS.MSG"), kFirst + reply("ALL", 'a', 1));
    // "MY?" is no board whose reply file is there, though MYX.MSG would match it.
    dir.write("MYX.MSG", deleted);
    EXPECT_FALSE(packet::compactReplyFile(dir.path(), "MY?").present);
    EXPECT_EQ(dir.read("MYX.MSG"), deleted);
}

// The failure must reach the caller as an IoError while the reply file still holds its old bytes,
// the deleted reply included. Once the obstacle is gone the same call succeeds, so a failed run
// leaves nothing that blocks a later one.
TEST_F(CompactionTest, AFailureOnTheWayLeavesTheOldReplyFileWhole) {
    const std::string before = kFirst + reply("***DELETED***", 'b', 1) + reply("ALL", 'a', 1);
    dir.write("MYBBS.MSG", before);
    std::filesystem::create_directory(dir / "MYBBS.TMP"); // the work copy cannot be written
    try {
        packet::compactReplyFile(dir.path(), "MYBBS");
        // Without this line, a call that throws nothing would skip the check of the code
        // unnoticed.
        ADD_FAILURE();
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), 75);
    }
    EXPECT_EQ(dir.read("MYBBS.MSG"), before);
    std::filesystem::remove(dir / "MYBBS.TMP");
    EXPECT_EQ(packet::compactReplyFile(dir.path(), "MYBBS").kept, 1); // tried again
    EXPECT_EQ(dir.read("MYBBS.MSG"), kFirst + reply("ALL", 'a', 1));
}

// The new reply packet takes the place of the earlier one only when pkzip made it and
// the earlier one may be replaced; nothing of it stays behind either way.
TEST(NewReplyPacket, ReplacesTheEarlierOneOnlyWhenItWasMade) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        const char* earlier; // its name, empty for none
        fs::perms mode;      // its permission bits
        bool made;           // pkzip wrote the archive
        bool replaced;
        const char* name; // of the reply packet afterwards
    } cases[] = {
        {"none before", "", fs::perms::none, true, true, "MYBBS.REP"},
        {"one before", "MYBBS.REP", fs::perms::owner_read | fs::perms::owner_write, true, true,
         "MYBBS.REP"},
        {"in lower case, group-readable", "mybbs.rep",
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, true, true,
         "mybbs.rep"},
        {"read-only", "MYBBS.REP", fs::perms::owner_read, true, false, "MYBBS.REP"},
        {"pkzip made none", "MYBBS.REP", fs::perms::owner_read | fs::perms::owner_write, false,
         false, "MYBBS.REP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        if (*c.earlier) {
            dir.write(c.earlier, "earlier");
            fs::permissions(dir / c.earlier, c.mode);
        }
        // Declared outside the inner block because it is compared after made has been destroyed.
        // The directory is listed after that too, so whatever the destructor has to remove must be
        // gone by then.
        bool replaced = false;
        {
            packet::NewReplyPacket made(dir.path(), "MYBBS");
            EXPECT_FALSE(fs::exists(made.archive()));
            // The test plays pkzip here: writing the archive path stands for a successful run,
            // leaving it unwritten for a failed one.
            if (c.made) {
                files::writeAll(made.archive(), "new");
            }
            replaced = made.replaceReplyPacket();
        }
        EXPECT_EQ(replaced, c.replaced);
        std::vector<std::string> entries;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            entries.push_back(e.path().filename().string());
        }
        EXPECT_EQ(entries, std::vector<std::string>{c.name});
        EXPECT_EQ(dir.read(c.name), c.replaced ? "new" : "earlier");
        // A new packet takes over the permission bits of the one it replaces: the lower-case case
        // expects group_read to survive on the new file.
        if (*c.earlier) {
            EXPECT_EQ(fs::status(dir / c.name).permissions(), c.mode);
        }
    }
}

TEST(ReadMarker, WrittenOnceWithItsLine) {
    ScratchDir dir;
    packet::writeReadMarker(dir.path());
    EXPECT_EQ(dir.read("READ.TP"), "File has been read before\r\n");
    // Different contents show whether the second call writes: a marker that exists must be left
    // untouched.
    dir.write("READ.TP", "kept as it is");
    packet::writeReadMarker(dir.path());
    EXPECT_EQ(dir.read("READ.TP"), "kept as it is");
    // With just the lower-case marker there, no READ.TP may appear beside it, so the check for an
    // existing marker has to ignore case.
    dir.write("read.tp", "lower case");
    std::filesystem::remove(dir / "READ.TP");
    packet::writeReadMarker(dir.path());
    EXPECT_EQ(files::listMatching(dir.path(), "*.*"), std::vector<std::string>{"read.tp"});
}

} // namespace
