#include "packet/work_dir.h"

#include "common/dir_lock.h"
#include "common/files.h"
#include "common/qwk.h"

#include "fakes.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace {

using testing_support::ScratchDir;
using Names = std::vector<std::string>;

std::string textBlock(char fill) {
    return std::string(qwk::BlockSize, fill);
}

TEST(WorkDir, WhatCountsAsAReplyFile) {
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        bool reply;
    } cases[] = {
        {"header block alone", "MYBBS.MSG", qwk::replyHeaderBlock("MYBBS"), true},
        {"with a reply after it", "MYBBS.MSG", qwk::replyHeaderBlock("MYBBS") + textBlock('x'),
         true},
        {"letter case of the name", "mybbs.msg", qwk::replyHeaderBlock("MyBbs"), true},
        {"id with a slash, named as the writer names it", "MY_BBS.MSG",
         qwk::replyHeaderBlock("MY/BBS"), true},
        {"a torn last block", "MYBBS.MSG", qwk::replyHeaderBlock("MYBBS") + "cut", true},
        {"id of another board", "MYBBS.MSG", qwk::replyHeaderBlock("OTHER"), false},
        {"short of one block", "MYBBS.MSG", qwk::replyHeaderBlock("MYBBS").substr(0, 100), false},
        {"empty", "MYBBS.MSG", "", false},
        {"blanks only", "MYBBS.MSG", textBlock(' '), false},
        {"an editor's text", "MYBBS.MSG", "MYBBS\r\nDear all," + textBlock(' '), false},
        {"not .MSG", "MYBBS.TXT", qwk::replyHeaderBlock("MYBBS"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write(c.name, c.bytes);
        EXPECT_EQ(packet::isReplyFile(dir.path(), c.name), c.reply);
    }
}

TEST(WorkDir, EmptyingKeepsReplyFilesUnlessTheyWentOut) {
    struct Case {
        const char* what;
        packet::ReplyFileFate fate;
        Names left;
    } cases[] = {
        {"no closing's own", {}, {"A.MSG", "B.MSG"}},
        {"A packed", {"A.MSG", {}}, {"B.MSG"}},
        {"a damaged reply file kept by its own closing",
         {{}, "BAD.MSG"},
         {"A.MSG", "B.MSG", "BAD.MSG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("A.MSG", qwk::replyHeaderBlock("A"));
        dir.write("B.MSG", qwk::replyHeaderBlock("B"));
        dir.write("BAD.MSG", "torn");
        dir.write("MESSAGES.DAT", textBlock(' '));
        dir.write(".member", "hidden");
        dir.write(".users", "hidden, not the packet's");
        Names kept = packet::emptyWorkDir(dir.path(), c.fate, {".member", ".gone"});
        EXPECT_EQ(kept, c.left);
        Names left;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            left.push_back(e.path().filename().string());
        }
        std::sort(left.begin(), left.end());
        Names expected = c.left;
        expected.insert(expected.begin(), ".users");
        EXPECT_EQ(left, expected);
    }
}

// The run's lock on the work directory outlives the emptying that closing does while
// it holds it.
TEST(WorkDir, EmptyingLeavesTheLockAlone) {
    ScratchDir dir;
    DirectoryLock lock;
    ASSERT_TRUE(lock.take(dir.path()));
    dir.write("MESSAGES.DAT", textBlock(' '));
    packet::emptyWorkDir(dir.path(), {}, {});
    EXPECT_FALSE(dir.has("MESSAGES.DAT"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".tallpost.lock"));
    EXPECT_TRUE(DirectoryLock::heldElsewhere(dir.path()));
}

// A file keeps its identity through writes in place and loses it when replaced.
TEST(WorkDir, FileIdentityFollowsTheFileNotItsName) {
    ScratchDir dir;
    dir.write("messages.dat", textBlock(' '));
    std::optional<FileIdentity> first = packet::fileIdentity(dir.path(), "MESSAGES.DAT");
    ASSERT_TRUE(first);
    {
        files::File f(dir / "messages.dat", files::Mode::Update);
        f.write("-");
    }
    EXPECT_EQ(packet::fileIdentity(dir.path(), "MESSAGES.DAT"), first);
    dir.write("other", textBlock('x'));
    files::replace(dir / "other", dir / "messages.dat");
    EXPECT_NE(packet::fileIdentity(dir.path(), "MESSAGES.DAT"), first);
    EXPECT_FALSE(packet::fileIdentity(dir.path(), "NONE.DAT"));
}

TEST(WorkDir, AReplyPacketSetAsideTakesTheNextFreeName) {
    struct Case {
        const char* what;
        Names there; // besides the reply packet
        std::string name;
        std::string aside;
    } cases[] = {
        {"first", {}, "VISION3.REP", "VISION3-1.REP.BAD"},
        {"lower-case packet", {}, "vision3.rep", "VISION3-1.REP.BAD"},
        {"one there", {"VISION3-1.REP.BAD"}, "VISION3.REP", "VISION3-2.REP.BAD"},
        {"in another spelling", {"vision3-1.rep.bad", "VISION3-2.REP.BAD"}, "VISION3.REP",
         "VISION3-3.REP.BAD"},
        {"a gap", {"VISION3-2.REP.BAD"}, "VISION3.REP", "VISION3-1.REP.BAD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write(c.name, "the earlier replies");
        for (const auto& name : c.there) {
            dir.write(name, "kept before");
        }
        EXPECT_EQ(packet::setAsideReplyPacket(dir.path(), c.name, "VISION3"), c.aside);
        EXPECT_FALSE(dir.has(c.name));
        EXPECT_EQ(dir.read(c.aside), "the earlier replies");
        for (const auto& name : c.there) {
            EXPECT_EQ(dir.read(name), "kept before");
        }
    }
    ScratchDir dir;
    EXPECT_THROW(packet::setAsideReplyPacket(dir.path(), "VISION3.REP", "VISION3"), IoError);
}

} // namespace
