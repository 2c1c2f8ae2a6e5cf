/*
 * Checks what countPersonalMail reports for packets written into a scratch directory: whether a
 * personal index is present, the conferences of the messages it names, and how many records name
 * none. The fixture collects messages, writes them with an index and runs the count under a guard
 * whose questions go to a fake asker. Several tests damage, rename or remove files between the
 * writing and the count.
 */
#include "packet/personal_mail.h"

#include "common/file_layer.h"
#include "common/guard.h"
#include "packet/indexes.h"

#include "fakes.h"
#include "packet_files.h"
#include "raised_failures.h"

#include <gtest/gtest.h>

namespace {

using test_packet::Message;
using testing_support::FakeAsker;
using testing_support::FakeScreen;
using testing_support::ScratchDir;
using Conferences = std::vector<std::uint16_t>;

class PersonalMailTest : public ::testing::Test {
protected:
    ScratchDir dir;
    FakeAsker asker;
    FakeScreen screen;
    // Members are built in the order declared: the context takes the asker and the screen, the
    // guard takes the context, so neither may move above what it uses.
    GuardContext context{asker, screen};
    StandardGuard guard{context};
    std::vector<Message> messages;
    std::vector<std::int32_t> blocks;

    // Messages stay in memory until they are written, so several calls add up and their order
    // becomes the order in the file.
    void addMessages(std::uint16_t conference, int count) {
        for (int i = 0; i < count; ++i) {
            Message m;
            m.conference = conference;
            m.to = "TEST USER";
            messages.push_back(m);
        }
    }
    // Puts the same byte in every record whatever the message's own conference, so the index can
    // disagree with the headers. It also fills blocks, which a test needs to name real messages in
    // extra records.
    void writePersonalIndex(std::uint8_t conferenceByte) {
        blocks = test_packet::writeMessages(dir, messages);
        std::vector<qwk::IndexRecord> records;
        for (std::int32_t b : blocks) {
            records.push_back({b, conferenceByte});
        }
        dir.write("PERSONAL.NDX", qwk::indexBytes(records));
    }
    packet::PersonalMail count() { return packet::countPersonalMail(dir.path(), guard); }
};

TEST_F(PersonalMailTest, NoPersonalIndex) {
    addMessages(1, 2);
    test_packet::writeMessages(dir, messages);
    packet::PersonalMail mail = count();
    EXPECT_FALSE(mail.present);
    EXPECT_EQ(mail.count(), 0u);
}

TEST_F(PersonalMailTest, TheConferenceComesFromTheMessagesHeader) {
    addMessages(2, 3);
    addMessages(2001, 2); // boards write 0 in the index for conferences above 255
    addMessages(256, 1);
    writePersonalIndex(0);
    packet::PersonalMail mail = count();
    EXPECT_TRUE(mail.present);
    EXPECT_FALSE(mail.cancelled);
    EXPECT_EQ(mail.conferences, (Conferences{2, 2, 2, 2001, 2001, 256}));
    EXPECT_TRUE(asker.asked.empty());
}

TEST_F(PersonalMailTest, EveryPersonalMessageCounts) {
    addMessages(7, 1500);
    writePersonalIndex(7);
    packet::PersonalMail mail = count();
    EXPECT_EQ(mail.count(), 1500u);
    // Parentheses make 1500 copies of 7; braces would make a list of the two numbers.
    EXPECT_EQ(mail.conferences, Conferences(1500, 7));
}

TEST_F(PersonalMailTest, LowerCaseNames) {
    addMessages(3, 2);
    writePersonalIndex(3);
    files::rename(dir / "PERSONAL.NDX", dir / "personal.ndx");
    files::rename(dir / "MESSAGES.DAT", dir / "messages.dat");
    EXPECT_EQ(count().conferences, (Conferences{3, 3}));
}

TEST_F(PersonalMailTest, AnEmptyIndexHasNoMessages) {
    dir.write("PERSONAL.NDX", "");
    packet::PersonalMail mail = count();
    EXPECT_TRUE(mail.present);
    EXPECT_EQ(mail.count(), 0u);
    EXPECT_TRUE(asker.asked.empty());
}

// Records that name no message of MESSAGES.DAT are no personal mail: past the end, block
// 0 (zero bytes), negative, block 1 (the packet's own). 40,000 of them cost no failure
// each, and none is asked about.
TEST_F(PersonalMailTest, RecordsNamingNoMessageAreNoPersonalMail) {
    addMessages(300, 2);
    writePersonalIndex(44); // 300 & 0xFF is 44
    std::string damaged = dir.read("PERSONAL.NDX");
    damaged += std::string(20000 * qwk::IndexRecordSize, '\0');
    // With one text block per message the headers stand at 2 and 4 and the file ends with block 5,
    // so blocks[1] + 2 = 6 is the first block past the end. The bad records come to 20000 + 3 +
    // 19997 = 40000.
    damaged += qwk::indexBytes({{-3, 7}, {1, 7}, {blocks[1] + 2, 7}});
    damaged += qwk::indexBytes(std::vector<qwk::IndexRecord>(19997, {99999, 7}));
    // A good record behind the damage shows that the scan goes on to the end. It names the first
    // message again, which counts a second time.
    damaged += qwk::indexBytes({{blocks[0], 44}});
    dir.write("PERSONAL.NDX", damaged);
    // The counter is never set back, so the difference is what this one count threw.
    const std::int64_t before = testing_support::exceptionsThrown();
    packet::PersonalMail mail = count();
    EXPECT_LT(testing_support::exceptionsThrown() - before, 10);
    EXPECT_TRUE(asker.asked.empty());
    EXPECT_EQ(mail.badRecords, 40000);
    EXPECT_EQ(mail.conferences, (Conferences{300, 300, 300}));
}

// An empty packet: MESSAGES.DAT holds its banner block alone, PERSONAL.NDX still names
// the messages it had.
TEST_F(PersonalMailTest, ABannerOnlyMessagesDatHoldsNoPersonalMail) {
    addMessages(1, 5);
    writePersonalIndex(1);
    dir.write("MESSAGES.DAT", dir.read("MESSAGES.DAT").substr(0, qwk::BlockSize));
    packet::PersonalMail mail = count();
    EXPECT_TRUE(mail.present);
    EXPECT_EQ(mail.count(), 0u);
    EXPECT_EQ(mail.badRecords, 5);
    EXPECT_EQ(mail.indexFile, "PERSONAL.NDX");
    EXPECT_TRUE(asker.asked.empty());
}

TEST_F(PersonalMailTest, WithoutMessagesDat) {
    addMessages(300, 2);
    writePersonalIndex(44);
    files::remove(dir / "MESSAGES.DAT");
    asker.answers = {msgbox::No};
    packet::PersonalMail mail = count();
    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(asker.asked[0].code, 53);
    // No record names a message; that was told already.
    EXPECT_EQ(mail.conferences, Conferences{});
    // Without MESSAGES.DAT the two records are not reported as bad.
    EXPECT_EQ(mail.badRecords, 0);
}

// The personal index built for a packet without PERSONAL.NDX stands in for it.
TEST_F(PersonalMailTest, TheBuiltIndexStandsInForAMissingOne) {
    addMessages(3, 2);
    blocks = test_packet::writeMessages(dir, messages);
    dir.write("PERSONAL.TPX", packet::builtIndexBytes({{blocks[1], 3}, {blocks[0], 3}}));
    packet::PersonalMail mail = count();
    EXPECT_TRUE(mail.present);
    EXPECT_EQ(mail.indexFile, "PERSONAL.TPX");
    EXPECT_EQ(mail.conferences, (Conferences{3, 3}));
}

TEST_F(PersonalMailTest, CancelLeavesTheStep) {
    addMessages(1, 1);
    writePersonalIndex(1);
    files::remove(dir / "MESSAGES.DAT");
    asker.answers = {msgbox::Cancel};
    packet::PersonalMail mail = count();
    // Cancel sets this flag, and present still tells that an index was found.
    EXPECT_TRUE(mail.cancelled);
    EXPECT_TRUE(mail.present);
    EXPECT_EQ(mail.count(), 0u);
}

} // namespace
