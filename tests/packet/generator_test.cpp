// The packet generator, checked against the domain code that reads its packets.
#include "tools/qwkgen/packet_generator.h"

#include "common/file_layer.h"
#include "common/guard.h"
#include "packet/conference_table.h"
#include "packet/indexes.h"
#include "packet/personal_mail.h"

#include "fakes.h"
#include "packet_files.h"

#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace {

using testing_support::FakeAsker;
using testing_support::FakeScreen;
using testing_support::ScratchDir;

// Files the members under their names, so two packets compare equal whatever order their members
// come in. A test fetches a member with at(), which throws if it is missing. If two members shared
// a name, the later one would win.
std::map<std::string, std::string> byName(const qwkgen::Packet& p) {
    std::map<std::string, std::string> m;
    for (const auto& member : p.members) {
        m[member.name] = member.bytes;
    }
    return m;
}

TEST(Generator, TheSameSeedGivesTheSameBytes) {
    qwkgen::Options o;
    o.messages = 300;
    o.votes = 5;
    auto a = byName(qwkgen::generate(o));
    // Comparing the maps covers the names and bytes of every member, not those of MESSAGES.DAT
    // alone.
    EXPECT_EQ(a, byName(qwkgen::generate(o)));
    o.seed = 2;
    auto b = byName(qwkgen::generate(o));
    EXPECT_NE(a.at("MESSAGES.DAT"), b.at("MESSAGES.DAT"));
}

// Splits at CR LF and drops the line ends. The text must end in CR LF, because the next line is
// taken to start at end + 2. "a\r\n\r\nb\r\n" gives "a", "" and "b": an empty line is kept, and
// the last line end adds no entry of its own.
std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t from = 0; from < text.size();) {
        size_t end = text.find("\r\n", from);
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

TEST(Generator, AnsiScreensBulletinLinesAndALongNewFilesList) {
    qwkgen::Options o;
    o.messages = 20;
    o.ansiPercent = 100;
    o.ansiScreens = true;
    o.bulletinLines = 50;
    o.newFilesLines = 24000;
    auto p = byName(qwkgen::generate(o));
    auto bulletin = crlfLines(p.at("BLT-0.1"));
    ASSERT_EQ(bulletin.size(), 50u);
    // rfind with position 0 can match at the very start alone, so a result of 0 means that the
    // line begins with this text.
    EXPECT_EQ(bulletin[0].rfind("\x1B[2J\x1B[1;33;44mBulletin 1 of", 0), 0u);
    EXPECT_EQ(bulletin[49].rfind("\x1B[0;3", 0), 0u);
    for (const auto& line : bulletin) {
        // Escape sequences take up no columns on the screen, so they are removed before the width
        // is measured.
        EXPECT_LE(std::regex_replace(line, std::regex("\x1B\\[[0-9;]*[A-Za-z]"), "").size(), 79u)
            << line;
    }
    auto list = crlfLines(p.at("NEWFILES.DAT"));
    ASSERT_EQ(list.size(), 24000u);
    // The option counts lines, not files: 24000 lines less two at the top and this closing one
    // leave 23997 files. The last file therefore stands at index 23998.
    EXPECT_EQ(list.back(), "End of the list: 23997 files");
    EXPECT_EQ(list[23998].rfind("NF023997.ZIP", 0), 0u);
    EXPECT_GT(p.at("NEWFILES.DAT").size(), 1'000'000u);
    // Every text is a screen: cleared first, the cursor saved and brought back, and an
    // empty line (two line ends in a row) in it.
    const std::string& data = p.at("MESSAGES.DAT");
    size_t screens = 0;
    for (size_t at = data.find("\x1B[2J"); at != std::string::npos;
         at = data.find("\x1B[2J", at + 1)) {
        // The next search starts one byte further on, so the same sequence is not found twice.
        // With ansiPercent at 100 the total must equal the number of messages, 20.
        ++screens;
    }
    EXPECT_EQ(screens, 20u);
    EXPECT_NE(data.find("\x1B[s\x1B[1;70H"), std::string::npos);
    // 0xE3 is the byte that ends a line in QWK message text, where a text file would have CR LF.
    EXPECT_NE(data.find("\x1B[0m\xE3\xE3"), std::string::npos);

    // Without the options the packet is the one it always was.
    qwkgen::Options plain;
    auto q = byName(qwkgen::generate(plain));
    EXPECT_EQ(crlfLines(q.at("BLT-0.1")).size(), 14u);
    EXPECT_EQ(crlfLines(q.at("NEWFILES.DAT")).size(), 10u);
    EXPECT_EQ(q.at("MESSAGES.DAT").find("\x1B[2J"), std::string::npos);
}

TEST(Generator, ConferenceNumbersOfOneToFiveDigits) {
    // With email set, conference 0 comes first and is one of the number asked for: 7 mixed
    // conferences are 0 and six others. Mixed numbering goes through the lengths 1, 10, 100, 1000,
    // 10000 and then starts again at 2. Synchronet numbering puts ten in a group, so 13
    // conferences are 0, 1001 to 1010, 2001 and 2002.
    struct Case {
        qwkgen::Numbering numbering;
        int conferences;
        bool email;
        std::vector<int> numbers;
    } cases[] = {
        {qwkgen::Numbering::Mixed, 7, true, {0, 1, 10, 100, 1000, 10000, 2}},
        {qwkgen::Numbering::Sequential, 3, false, {1, 2, 3}},
        {qwkgen::Numbering::Synchronet,
         13,
         true,
         {0, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 2001, 2002}},
    };
    for (const auto& c : cases) {
        qwkgen::Options o;
        o.numbering = c.numbering;
        o.conferences = c.conferences;
        o.email = c.email;
        EXPECT_EQ(qwkgen::conferenceNumbers(o), c.numbers);
    }
    qwkgen::Options o;
    o.conferences = 60; // the one-digit numbers run out and hand over
    std::vector<int> many = qwkgen::conferenceNumbers(o);
    // A set drops repeated values, so a size of 60 means that 60 different numbers were given.
    EXPECT_EQ(std::set<int>(many.begin(), many.end()).size(), 60u);
    // Numbers listed by hand are taken from the caller, and a repeated one is refused with an
    // exception.
    o.numbers = {5, 5};
    EXPECT_THROW(qwkgen::conferenceNumbers(o), std::invalid_argument);
}

// A generated packet, read by the domain code as packet opening reads it.
class GeneratedPacketTest : public ::testing::Test {
protected:
    ScratchDir dir;
    FakeAsker asker;
    FakeScreen screen;
    // Members are initialised in the order they are declared: the asker and screen must come
    // before the context, and the context before the guard that is made from it.
    GuardContext context{asker, screen};
    StandardGuard guard{context};
    packet::Progress none;

    // Set by open(), so that a test can look at the personal mail as well as at the returned
    // table.
    packet::PersonalMail mail;
    // The order matters: missing indexes are built before anything reads them, and the personal
    // mail is counted first because the table takes its conference list. The true argument makes
    // this a first opening. Files already in the directory are not cleared, so a test that opens
    // several packets has to delete the old ones itself.
    packet::ConferenceTable open(const qwkgen::Packet& p) {
        qwkgen::writeDirectory(p, dir.path());
        packet::buildMissingIndexes(dir.path());
        mail = packet::countPersonalMail(dir.path(), guard);
        return packet::buildConferenceTable(dir.path(), true, mail.conferences, guard, none);
    }
};

TEST_F(GeneratedPacketTest, EveryMessageIsCountedOnce) {
    // One list for each message order, with the bool as index: 0 for grouped, 1 for interleaved.
    std::vector<std::string> columns[2];
    for (bool interleave : {false, true}) {
        SCOPED_TRACE(interleave ? "interleaved" : "grouped");
        // Members left from the pass before could otherwise be read as part of this packet.
        files::deleteMatching(dir.path(), "*.*");
        qwkgen::Options o;
        o.conferences = 12;
        o.numbering = qwkgen::Numbering::Synchronet;
        o.messages = 500;
        o.personal = 40;
        o.votes = 20;
        o.interleave = interleave;
        qwkgen::Packet p = qwkgen::generate(o);
        packet::ConferenceTable t = open(p);
        EXPECT_TRUE(asker.asked.empty());
        EXPECT_EQ(static_cast<std::int64_t>(mail.count()), p.personal);
        ASSERT_EQ(t.conferences.size(), 11u); // conference 0 is not listed
        // Conference 0 is missing from the table, so its messages are counted from the size of its
        // index file, at 5 bytes a record. Without this start value the sum would fall short of
        // p.messages.
        std::int64_t total = static_cast<std::int64_t>(dir.read("000.NDX").size() / 5);
        // Personal mail in conference 0 has no table entry either, so it is counted from the list
        // of conferences that open() kept.
        std::int64_t personal = std::count(mail.conferences.begin(), mail.conferences.end(), 0);
        for (const auto& c : t.conferences) {
            total += c.records;
            personal += c.personal;
            EXPECT_GE(c.listLine.size(), packet::conference_line::Width);
            // These 44 characters take in the count columns, which begin at column 10, so the two
            // passes are compared by what the user sees and not by the totals alone.
            columns[interleave].push_back(c.listLine.substr(0, 44));
        }
        EXPECT_EQ(total, p.messages);
        EXPECT_EQ(personal, p.personal);
        EXPECT_EQ(p.votes, 20);
    }
    // The same messages in another order give the same counts.
    EXPECT_EQ(columns[0], columns[1]);
}

TEST_F(GeneratedPacketTest, IndexFilesMadeFromMessagesDatEqualTheGeneratorsOwn) {
    for (bool lowerCase : {false, true}) {
        SCOPED_TRACE(lowerCase ? "lower case" : "upper case");
        files::deleteMatching(dir.path(), "*.*");
        qwkgen::Options o;
        o.conferences = 8;
        o.messages = 400;
        o.personal = 30;
        o.votes = 15;
        o.lowerCase = lowerCase;
        o.zeroHighConferenceByte = false; // the byte made from MESSAGES.DAT is the low byte
        // Both packets come from the same seed and message options. The second only lacks its
        // index files, so the indexes built for it can be held against those of the first.
        qwkgen::Packet withIndexes = qwkgen::generate(o);
        o.indexes = false;
        o.personalIndex = false;
        qwkgen::Packet without = qwkgen::generate(o);
        qwkgen::writeDirectory(without, dir.path());
        packet::IndexBuild build = packet::buildMissingIndexes(dir.path());
        EXPECT_EQ(build.messages, withIndexes.messages);
        EXPECT_EQ(build.votes, 15);
        std::size_t compared = 0;
        for (const auto& [name, bytes] : byName(withIndexes)) {
            // The length test keeps size() - 4 from wrapping round on a short name such as "HELLO"
            // cut shorter still, and sameName accepts ".ndx" in the lower-case pass.
            if (name.size() > 4 && files::sameName(name.substr(name.size() - 4), ".NDX")) {
                const auto built = packet::findIndexFile(dir.path(), packet::builtIndexName(name));
                ASSERT_TRUE(built.has_value()) << name;
                // Records are compared, not file bytes, because a built index stores its block
                // numbers in another format than an .NDX file.
                EXPECT_EQ(packet::readIndexFile(dir / *built), qwk::parseIndex(bytes)) << name;
                ++compared;
            }
        }
        // Equal numbers show that no index was built beyond those that the generator made itself.
        EXPECT_EQ(compared, build.written.size());
    }
}

// An empty packet as some boards send it: MESSAGES.DAT holds its banner alone, while its
// index files still name 2,349 messages. No conference has a message, no personal mail
// is counted, and nothing is asked.
TEST_F(GeneratedPacketTest, ABannerOnlyPacketHoldsNoMessage) {
    qwkgen::Options o;
    o.conferences = 1;
    o.email = false;
    o.messages = 2349;
    o.personal = 30;
    qwkgen::Packet full = qwkgen::generate(o);
    o.bannerOnly = true;
    qwkgen::Packet empty = qwkgen::generate(o);
    const auto members = byName(empty);
    // 128 bytes is one block, the banner, which is all that is left of the full packet's file.
    EXPECT_EQ(members.at("MESSAGES.DAT"), byName(full).at("MESSAGES.DAT").substr(0, 128));
    ASSERT_EQ(empty.conferences.size(), 1u);
    const std::string index = qwk::IndexFileName(empty.conferences[0]);
    EXPECT_EQ(members.at(index).size(), 2349u * 5);
    EXPECT_EQ(members.at(index), byName(full).at(index));
    packet::ConferenceTable t = open(empty);
    EXPECT_TRUE(asker.asked.empty());
    // The personal index is there, so mail counts as present, although its 30 records name blocks
    // beyond the single one in the file and are counted as bad.
    EXPECT_TRUE(mail.present);
    EXPECT_EQ(mail.count(), 0u);
    EXPECT_EQ(mail.badRecords, 30);
    ASSERT_EQ(t.conferences.size(), 1u);
    // A count of nothing is shown as a star in each of the three columns, not as 0.
    EXPECT_EQ(t.conferences[0].listLine.substr(10, 34), "*         *         *             ");
    EXPECT_EQ(t.conferences[0].badRecords, 2349);
}

// One header of a packet without index files runs past the end of MESSAGES.DAT: the
// indexes made from it hold every other message.
TEST_F(GeneratedPacketTest, ADamagedHeaderCostsOnlyItsOwnMessage) {
    qwkgen::Options o;
    o.conferences = 3;
    o.messages = 1000;
    o.indexes = false;
    o.personalIndex = false;
    o.damagedHeader = 500;
    qwkgen::Packet p = qwkgen::generate(o);
    // The steps are done here and not through open(), which throws away the IndexBuild that this
    // test needs.
    qwkgen::writeDirectory(p, dir.path());
    packet::IndexBuild build = packet::buildMissingIndexes(dir.path());
    EXPECT_EQ(build.damage.headers, 1);
    EXPECT_EQ(build.messages, 999);
    std::int64_t listed = 0;
    for (const std::string& name : build.written) {
        // The personal index repeats messages that the conference indexes hold already, so
        // counting it would bring the sum above 999.
        if (!files::sameName(name, "PERSONAL.TPX")) {
            listed += static_cast<std::int64_t>(packet::readIndexFile(dir / name).size());
        }
    }
    EXPECT_EQ(listed, 999);
}

TEST_F(GeneratedPacketTest, ZipArchiveHoldsTheMembers) {
    qwkgen::Options o;
    o.messages = 50;
    o.lowerCase = true;
    qwkgen::Packet p = qwkgen::generate(o);
    // The archive goes to a directory of its own, so that the one it is unpacked into holds
    // nothing but members.
    ScratchDir out;
    qwkgen::writeZip(p, out / "TALLBBS.QWK");
    test_packet::unzip(out / "TALLBBS.QWK", dir.path());
    for (const auto& [name, bytes] : byName(p)) {
        EXPECT_EQ(dir.read(name), bytes) << name;
        // The name found on disk must equal the member's exactly, which checks the letter case as
        // well as the contents.
        EXPECT_EQ(name, files::splitPath(files::resolve(dir / name)).name);
    }
    EXPECT_TRUE(dir.has("control.dat"));
    EXPECT_TRUE(dir.has("blt-0.1"));
    EXPECT_TRUE(dir.has("newfiles.dat"));
    EXPECT_TRUE(dir.has("hello"));
    EXPECT_TRUE(dir.has("door.id"));
}

TEST(GeneratorProgram, OptionsFromTheCommandLine) {
    ScratchDir dir;
    std::string program = QWKGEN_PATH;
    // Runs the program through the shell with output and errors in out.txt, which each run
    // overwrites. The result is the wait status of std::system, not the exit code, so a code other
    // than 0 has to be taken out with WEXITSTATUS.
    auto run = [&](const std::string& args) {
        return std::system((program + " " + args + " >" + dir.path() + "out.txt 2>&1").c_str());
    };
    EXPECT_EQ(run("--help"), 0);
    EXPECT_NE(dir.read("out.txt").find("--conferences N"), std::string::npos);
    EXPECT_EQ(WEXITSTATUS(run("--no-such-option x")), 2);
    EXPECT_EQ(WEXITSTATUS(run("--messages many x")), 2);
    // A missing target ends with the same code 2 as an unknown option or a count that is no
    // number.
    EXPECT_EQ(WEXITSTATUS(run("")), 2);
    ASSERT_EQ(run("--unpacked --numbers 7 --no-email -m 12 --banner-only --damaged-header 3 " +
                  dir.path() + "empty"),
              0);
    EXPECT_EQ(dir.read("empty/MESSAGES.DAT").size(), 128u);
    // The index keeps its 12 records although the messages are cut away. Conference 7 is padded to
    // three digits in the file name.
    EXPECT_EQ(dir.read("empty/007.NDX").size(), 12u * 5);
    EXPECT_EQ(WEXITSTATUS(run("--damaged-header 0 x")), 2);
    ASSERT_EQ(run("--unpacked --numbers 0,7,2001 -m 30 --no-index --no-personal-index --bulletins "
                  "0 --no-newfiles "
                  "--no-welcome --read-marker --bbsid GENBBS --user 'ANN USER' --lf " +
                  dir.path() + "pkt"),
              0);
    // The list is exact, so an index, a bulletin, NEWFILES.DAT or a welcome file that got through
    // its switch would fail here.
    EXPECT_EQ(files::listMatching(dir / "pkt/", "*.*"),
              (std::vector<std::string>{"CONTROL.DAT", "DOOR.ID", "MESSAGES.DAT", "READ.TP"}));
    std::string control = dir.read("pkt/CONTROL.DAT");
    EXPECT_EQ(control.find('\r'), std::string::npos);
    EXPECT_NE(control.find("\n0000,GENBBS\n"), std::string::npos);
    EXPECT_NE(control.find("\nANN USER\n"), std::string::npos);
    // The first number is the count of conferences less one: 0, 7 and 2001 give 2. HELLO is still
    // named here although --no-welcome keeps the file itself out.
    EXPECT_NE(control.find("\n2\n0\nE-mail\n7\nGeneral\n2001\nProgramming\nHELLO\n"),
              std::string::npos);
}

TEST_F(GeneratedPacketTest, LongConferenceNamesAreListedWhole) {
    qwkgen::Options o;
    o.longNames = true;
    o.conferences = 5;
    o.numbering = qwkgen::Numbering::Synchronet;
    qwkgen::Packet p = qwkgen::generate(o);
    auto members = byName(p);
    ASSERT_TRUE(members.count("TOREADER.EXT"));
    EXPECT_NE(members.at("TOREADER.EXT").find("AREA 1001 aOE\r\n"), std::string::npos);
    packet::ConferenceTable t = open(p);
    // Five conferences with conference 0 among them leave four in the table.
    ASSERT_EQ(t.conferences.size(), 4u);
    const char* names[] = {
        "DOVE-Net Sync General", "DOVE-Net Sync Programming and everything around it",
        "DOVE-Net Sync Ham Radio", "DOVE-Net Sync Retro Computing and everything around it"};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& c = t.conferences[i];
        EXPECT_EQ(c.name, names[i]);
        // substr runs to the end of the line, so a name that was cut off or padded would not
        // match.
        EXPECT_EQ(c.listLine.substr(packet::conference_line::NameColumn), names[i]);
        // The number must be read back from both texts, however long the name in them is.
        EXPECT_EQ(packet::conferenceOfListLine(c.listLine), c.number);
        EXPECT_EQ(packet::conferenceOfReplyEntry(c.replyEntry), c.number);
    }
    // Without the option the names stay those of a plain packet.
    o.longNames = false;
    auto plain = byName(qwkgen::generate(o));
    EXPECT_FALSE(plain.count("TOREADER.EXT"));
    EXPECT_EQ(plain.at("CONTROL.DAT").find("DOVE-Net"), std::string::npos);
}

} // namespace
