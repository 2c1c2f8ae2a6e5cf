/*
 * Checks how the work directory tells reply files, the program's own files and the user's files
 * apart, and that deleting, emptying and setting aside respect the difference. The later tests
 * follow the life of one packet: otherFiles lists the user's files before unpacking,
 * recordOwnFiles notes the packet's files afterwards, and emptyWorkDir clears up at closing.
 * Calling otherFiles again in mid-course plays a run that was killed and the opening that follows
 * it. Table-driven tests make a new scratch directory for each case, so no case sees another's
 * files.
 */
#include "packet/work_dir.h"

#include "common/dir_lock.h"
#include "common/file_layer.h"
#include "common/qwk.h"

#include "fakes.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

namespace {

using testing_support::ScratchDir;
using Names = std::vector<std::string>;

std::string textBlock(char fill) { return std::string(qwk::BlockSize, fill); }

TEST(WorkDir, WhatCountsAsAReplyFile) {
    // The content decides together with the name: the first block has to be a reply header whose
    // id fits the file name, letter case aside. What follows that block does not matter, so a torn
    // end still passes, while 100 bytes of a header do not.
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
    // The fate's first name is a reply file that was packed and may go; its second is one to keep
    // although its bytes no longer pass for a reply file. BAD.MSG holds just "torn", so it
    // survives in the last case alone.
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
        // The third argument lists the packet's hidden files: .member goes, .gone does not exist
        // and does no harm, and .users stays because it is not listed.
        Names kept = packet::emptyWorkDir(dir.path(), c.fate, {".member", ".gone"}, {});
        EXPECT_EQ(kept, c.left);
        Names left;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            left.push_back(e.path().filename().string());
        }
        std::sort(left.begin(), left.end());
        Names expected = c.left;
        // The directory also holds .users, which the returned list leaves out. It goes in front
        // because '.' sorts before the letters, and c.left has to be written in sorted order for
        // the same reason.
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
    packet::emptyWorkDir(dir.path(), {}, {}, {});
    EXPECT_FALSE(dir.has("MESSAGES.DAT"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".tallpost.lock"));
    // The file being there does not prove that the lock is still held, so this is asked
    // separately.
    EXPECT_TRUE(DirectoryLock::heldElsewhere(dir.path()));
}

// A file keeps its identity through writes in place and loses it when replaced.
TEST(WorkDir, FileIdentityFollowsTheFileNotItsName) {
    ScratchDir dir;
    dir.write("messages.dat", textBlock(' '));
    std::optional<FileIdentity> first = packet::fileIdentity(dir.path(), "MESSAGES.DAT");
    ASSERT_TRUE(first);
    {
        // The inner scope closes the file, so the write is finished before the identity is read
        // again.
        files::File f(dir / "messages.dat", files::Mode::Update);
        f.write("-");
    }
    EXPECT_EQ(packet::fileIdentity(dir.path(), "MESSAGES.DAT"), first);
    dir.write("other", textBlock('x'));
    // Both files existed at once, so their identities must differ; deleting the old one first
    // could let the new one get the same inode number.
    files::replace(dir / "other", dir / "messages.dat");
    EXPECT_NE(packet::fileIdentity(dir.path(), "MESSAGES.DAT"), first);
    EXPECT_FALSE(packet::fileIdentity(dir.path(), "NONE.DAT"));
}

TEST(WorkDir, AReplyPacketSetAsideTakesTheNextFreeName) {
    // The lowest free number is taken, so a gap is filled: with only -2 there, -1 is next. Names
    // in use are compared without regard to letter case, and the new name is in capitals even for
    // a lower-case packet.
    struct Case {
        const char* what;
        Names there; // besides the reply packet
        std::string name;
        std::string aside;
    } cases[] = {
        {"first", {}, "VISION3.REP", "VISION3-1.REP.BAD"},
        {"lower-case packet", {}, "vision3.rep", "VISION3-1.REP.BAD"},
        {"one there", {"VISION3-1.REP.BAD"}, "VISION3.REP", "VISION3-2.REP.BAD"},
        {"in another spelling",
         {"vision3-1.rep.bad", "VISION3-2.REP.BAD"},
         "VISION3.REP",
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
    // With no reply packet to move, the call throws instead of returning a name.
    ScratchDir dir;
    EXPECT_THROW(packet::setAsideReplyPacket(dir.path(), "VISION3.REP", "VISION3"), IoError);
}

// Keeps the order of the list, so comparisons with it check the order of otherFiles too.
Names namesOf(const std::vector<OtherFile>& others) {
    Names names;
    for (const OtherFile& other : others) {
        names.push_back(other.name);
    }
    return names;
}

// Sorted, since a directory is read in no fixed order. Hidden files are included, so an exact
// match proves that nothing else was left behind.
Names filesOf(const ScratchDir& dir) {
    Names names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Ends every name with a zero byte, added as a character because the string literal "\0" would
// append nothing. No names give an empty file, which is not the same as no file.
std::string ownFilesList(const Names& names) {
    std::string list;
    for (const std::string& name : names) {
        list += name + '\0';
    }
    return list;
}

// Which files of a work directory are the user's own: all but the reply files, the
// program's own names and what the list a killed run left names.
TEST(WorkDir, WhatIsTheUsersOwn) {
    // Recorded names match in any letter case, so messages.dat is covered by MESSAGES.DAT, and a
    // recorded file that is gone, such as GONE.DAT, changes nothing.
    struct Case {
        const char* what;
        Names there;
        std::optional<Names> recorded; // the list of own files, when there is one
        Names others;
    } cases[] = {
        {"nothing", {}, {}, {}},
        {"files that look like a packet's, with no list",
         {"BLT-1.TXT", "MESSAGES.DAT", "THESIS.DOC"},
         {},
         {"BLT-1.TXT", "MESSAGES.DAT", "THESIS.DOC"}},
        {"the program's own names", {"READ.TP", "TTEMP.TXT", "tprint.txt"}, {}, {}},
        {"a reply file and its work copy", {"MYBBS.MSG", "MYBBS.TMP"}, {}, {}},
        {"a work copy with no reply file beside it", {"NOTES.TMP"}, {}, {"NOTES.TMP"}},
        {"a .MSG that is no reply file", {"LETTER.MSG"}, {}, {"LETTER.MSG"}},
        {"what a killed run unpacked",
         {"CONTROL.DAT", "messages.dat", "001.NDX", "THESIS.DOC"},
         Names{"CONTROL.DAT", "MESSAGES.DAT", "001.NDX", "GONE.DAT"},
         {"THESIS.DOC"}},
        {"an empty list", {"THESIS.DOC"}, Names{}, {"THESIS.DOC"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        for (const std::string& name : c.there) {
            // LETTER.MSG gets plain text to show that the extension alone does not make a reply
            // file. MYBBS.TMP gets plain text too, so it can be known only by the reply file
            // beside it.
            dir.write(name, name.ends_with(".MSG") && name != "LETTER.MSG"
                                ? qwk::replyHeaderBlock("MYBBS")
                                : "bytes of " + name);
        }
        if (c.recorded) {
            dir.write(std::string(packet::OwnFilesName), ownFilesList(*c.recorded));
        }
        EXPECT_EQ(namesOf(packet::otherFiles(dir.path())), c.others);
    }
}

// The user's own files outlive the deleting before the unpacking and the emptying after
// the closing, and the list of own files that the opening writes tells the next opening
// (after a kill) which files were the packet's.
TEST(WorkDir, TheUsersOwnFilesStayWhereThePacketWent) {
    ScratchDir dir;
    dir.write("THESIS.DOC", "the user's thesis");
    dir.write("NOTES.DAT", "the user's notes");
    dir.write("PHOTO.JPG", "the user's photo");
    // Taken before anything is unpacked: this list is what shields NOTES.DAT from the "*.DAT"
    // deletions below.
    const std::vector<OtherFile> others = packet::otherFiles(dir.path());
    ASSERT_EQ(namesOf(others), (Names{"NOTES.DAT", "PHOTO.JPG", "THESIS.DOC"}));

    packet::deleteOwnMatching(dir.path(), "*.DAT", others);
    EXPECT_EQ(dir.read("NOTES.DAT"), "the user's notes");

    // Unpacked: the packet's files, one of them in place of the user's photo.
    dir.write("MESSAGES.DAT", textBlock(' '));
    dir.write("CONTROL.DAT", "control");
    dir.write("photo.new", "a member of the packet");
    // The name stays but the file is a new one, so PHOTO.JPG now counts as the packet's and is
    // missing from the next listing.
    files::replace(dir / "photo.new", dir / "PHOTO.JPG");
    packet::recordOwnFiles(dir.path(), others, {"MYBBS.MSG"});
    // The program killed here: the next opening takes the packet's files for its own.
    EXPECT_EQ(namesOf(packet::otherFiles(dir.path())), (Names{"NOTES.DAT", "THESIS.DOC"}));

    dir.write("TTEMP.TXT", "the editor's file");
    // Made after the list was recorded, yet gone after the emptying, which goes by the user's
    // files passed to it.
    dir.write("MESSAGES.NDX", "an index made for the packet");
    packet::deleteOwnMatching(dir.path(), "*.DAT", others);
    EXPECT_FALSE(dir.has("MESSAGES.DAT"));
    EXPECT_FALSE(dir.has("CONTROL.DAT"));
    EXPECT_EQ(dir.read("NOTES.DAT"), "the user's notes");

    EXPECT_EQ(packet::emptyWorkDir(dir.path(), {}, {}, others), Names{});
    EXPECT_EQ(filesOf(dir), (Names{"NOTES.DAT", "THESIS.DOC"}));
    EXPECT_EQ(dir.read("THESIS.DOC"), "the user's thesis");
    EXPECT_EQ(dir.read("NOTES.DAT"), "the user's notes");
}

// A file of the user's that a member of the packet took the name of comes back with the
// closing, also when a kill came in between and another run closes.
TEST(WorkDir, AFileAMemberTookTheNameOfComesBack) {
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "after a kill" : "in one run");
        ScratchDir dir;
        dir.write("DOOR.ID", "the user's door notes");
        std::vector<OtherFile> others = packet::otherFiles(dir.path());
        // Has to come before the replacing below, which would otherwise destroy the user's bytes.
        packet::keepOthersAside(dir.path(), others);
        // Unpacked, as pkunzip replaces a file: a new one renamed over it.
        dir.write("door.new", "the packet's DOOR.ID");
        files::replace(dir / "door.new", dir / "DOOR.ID");
        dir.write("CONTROL.DAT", "control");
        packet::recordOwnFiles(dir.path(), others);
        EXPECT_EQ(dir.read("DOOR.ID"), "the packet's DOOR.ID");
        if (killed) {
            // The second run starts from the directory alone. It still lists DOOR.ID as the
            // user's, though the file now under that name is the packet's.
            others = packet::otherFiles(dir.path());
            EXPECT_EQ(namesOf(others), Names{"DOOR.ID"});
            packet::keepOthersAside(dir.path(), others);
            packet::deleteOwnMatching(dir.path(), "DOOR.ID", others);
            // A third content under the same name: the last check fails if either packet's version
            // is left in place of the user's.
            dir.write("DOOR.ID", "the next packet's DOOR.ID");
            packet::recordOwnFiles(dir.path(), others);
        }
        packet::emptyWorkDir(dir.path(), {}, {}, others);
        // The exact match also shows that neither the copy set aside nor the recorded list stays
        // behind.
        EXPECT_EQ(filesOf(dir), Names{"DOOR.ID"});
        EXPECT_EQ(dir.read("DOOR.ID"), "the user's door notes");
    }
}

} // namespace
