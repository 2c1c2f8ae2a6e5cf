// Loading a conference's index with no window: which records become the conference's
// messages, in what order, and what the reading state says afterwards, over small
// packets written into a scratch WorkDir.
#include "common/file_layer.h"
#include "common/guard.h"
#include "common/state.h"
#include "reader/conference_index.h"
#include "tests/reader/test_packet.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace readertest;

Message message(int conference, std::string subject, bool personal = false) {
    Message m;
    m.conference = conference;
    m.subject = std::move(subject);
    m.personal = personal;
    return m;
}

// Two conferences: 1 with three messages (the second to the user), 2 with one, to the
// user as well. Their header blocks are 2, 4, 6 and 8.
TestPacket twoConferences() {
    TestPacket p;
    p.conference(1, "GENERAL").conference(2, "SYSOP").conference(3, "EMPTY");
    p.add(message(1, "First"));
    p.add(message(1, "Second", true));
    p.add(message(2, "Elsewhere", true));
    p.add(message(1, "Third"));
    return p;
}

struct Case {
    const char* what;
    // Anything the case changes in WorkDir after the packet was written.
    std::function<void(const testing_support::ScratchDir&)> change;
    std::string indexName;
    // What the load gives: the messages' blocks and subjects, in index order.
    std::vector<std::int32_t> blocks;
    std::vector<std::string> subjects;
    // The reading state afterwards.
    std::int32_t currentBlock;
    std::int32_t indexCount;
    bool personalMode;
    std::string indexNameAfter;
};

void none(const testing_support::ScratchDir&) {}

// A message of the loaded index: its header block and subject.
struct Listed {
    std::int32_t block;
    std::string subject;
};

// Loads the index as the message list does, reading every header.
std::vector<Listed> load(ProgramState& state, const std::string& indexName, Guard& guard) {
    reader::ConferenceLoader loader(state, guard);
    std::vector<Listed> listed;
    if (loader.open(indexName) == reader::ConferenceLoader::Outcome::Messages) {
        loader.readAhead();
        for (std::size_t i = 0; i < loader.count(); ++i) {
            listed.push_back(
                {loader.block(i), std::string(qwk::trimmedField(loader.header(i).subject))});
        }
    }
    return listed;
}

void writeIndex(const testing_support::ScratchDir& work, const std::string& name,
                const std::vector<qwk::IndexRecord>& records) {
    work.write(name, qwk::indexBytes(records));
}

TEST(ConferenceLoad, TakesTheRecordsThatNameAMessageInIndexOrder) {
    const std::vector<Case> cases = {
        {"a conference's own index",
         none,
         "001.NDX",
         {2, 4, 8},
         {"First", "Second", "Third"},
         2,
         3,
         false,
         "001.NDX"},
        {"the name with blanks around it and in any case",
         none,
         "  002.ndx ",
         {6},
         {"Elsewhere"},
         6,
         1,
         false,
         "002.ndx"},
        {"the personal index, from every conference",
         none,
         "personal.ndx",
         {4, 6},
         {"Second", "Elsewhere"},
         4,
         2,
         true,
         "personal.ndx"},
        {"an index that jumps back and forth in the file",
         [](const auto& work) {
             writeIndex(work, "001.NDX", {{8, 1}, {2, 1}, {4, 1}});
         },
         "001.NDX",
         {8, 2, 4},
         {"Third", "First", "Second"},
         8,
         3,
         false,
         "001.NDX"},
        {"records naming no message: block 0, the packet's own block 1, past the end",
         [](const auto& work) {
             writeIndex(work, "001.NDX", {{0, 1}, {4, 1}, {1, 1}, {9000, 1}, {8, 1}});
         },
         "001.NDX",
         {4, 8},
         {"Second", "Third"},
         4,
         2,
         false,
         "001.NDX"},
        {"an index whose records all name no message",
         [](const auto& work) {
             writeIndex(work, "001.NDX", {{0, 1}, {9000, 1}});
         },
         "001.NDX",
         {},
         {},
         0,
         0,
         false,
         "001.NDX"},
        {"an empty index file",
         [](const auto& work) { work.write("001.NDX", ""); },
         "001.NDX",
         {},
         {},
         0,
         0,
         false,
         "001.NDX"},
        {"a conference without an index file", none, "003.NDX", {}, {}, 0, 0, false, ""},
        {"no personal index",
         [](const auto& work) { files::remove(work / "PERSONAL.NDX"); },
         "PERSONAL.NDX",
         {},
         {},
         0,
         0,
         true,
         ""},
        {"no name at all", none, "   ", {}, {}, 0, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::ScratchDir work;
        twoConferences().write(work.path());
        c.change(work);
        ProgramState state;
        state.config.WorkDir = work.path();

        QuietGuard guard;
        std::vector<Listed> listed;
        EXPECT_TRUE(guard.run([&] { listed = load(state, c.indexName, guard); }));

        std::vector<std::int32_t> blocks;
        std::vector<std::string> subjects;
        for (const auto& m : listed) {
            blocks.push_back(m.block);
            subjects.push_back(m.subject);
        }
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_EQ(subjects, c.subjects);
        EXPECT_EQ(state.reading.CurrentBlock, c.currentBlock);
        EXPECT_EQ(state.reading.IndexCount, c.indexCount);
        EXPECT_EQ(state.reading.PersonalMode, c.personalMode);
        EXPECT_EQ(state.reading.indexName, c.indexNameAfter);
        EXPECT_EQ(static_cast<int>(state.reading.records.size()), c.indexCount);
        // The last header read is the one the reader holds.
        if (!listed.empty()) {
            EXPECT_EQ(qwk::trimmedField(state.CurrentHeader.subject), c.subjects.back());
        }
        EXPECT_EQ(guard.lastError(), errors::None);
        files::closeAll();
    }
}

// A conference that has no index file changes nothing of the one loaded before but
// CurrentBlock (and PersonalMode): the reader can go on from where it was.
TEST(ConferenceLoad, AMissingIndexLeavesTheLoadedOneOpen) {
    testing_support::ScratchDir work;
    twoConferences().write(work.path());
    ProgramState state;
    state.config.WorkDir = work.path();
    QuietGuard guard;
    guard.run([&] {
        ASSERT_EQ(load(state, "001.NDX", guard).size(), 3u);
        state.reading.IndexPosition = 2;
        EXPECT_TRUE(load(state, "003.NDX", guard).empty());
    });
    EXPECT_EQ(state.reading.CurrentBlock, 0);
    EXPECT_EQ(state.reading.IndexCount, 3);
    EXPECT_EQ(state.reading.IndexPosition, 2);
    EXPECT_EQ(state.reading.indexName, "001.NDX");
    EXPECT_TRUE(state.reading.index.isOpen());
    files::closeAll();
}

// The number place of the list's lines grows with the highest block of the index.
TEST(ConferenceLoad, SetsTheNumberPlaceForTheHighestBlock) {
    const struct {
        std::int32_t start;
        int digits;
    } cases[] = {{2, 5}, {100'000, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        testing_support::ScratchDir work;
        TestPacket p;
        p.conference(1, "GENERAL");
        p.startAt(c.start);
        p.add(message(1, "Far out"));
        p.write(work.path());
        ProgramState state;
        state.config.WorkDir = work.path();
        state.reading.blockDigits = 9;
        QuietGuard guard;
        std::vector<Listed> listed;
        guard.run([&] { listed = load(state, "001.NDX", guard); });
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].block, c.start);
        EXPECT_EQ(state.reading.blockDigits, c.digits);
        files::closeAll();
    }
}

} // namespace
