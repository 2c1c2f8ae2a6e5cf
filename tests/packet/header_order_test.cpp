// The conference table and the personal mail read their headers in file order: the
// counts must be what reading them in index order gives, on packets whose conferences
// are grouped or mixed through MESSAGES.DAT, and on damaged indexes (records out of
// order, listed twice, naming no block).
#include "packet/conference_table.h"
#include "packet/personal_mail.h"

#include "common/guard.h"
#include "common/qwk.h"
#include "tools/qwkgen/packet_generator.h"

#include "fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>

namespace {

using testing_support::FakeAsker;
using testing_support::FakeScreen;
using testing_support::ScratchDir;

struct Counts {
    std::int64_t records = 0;
    std::int64_t nonBlank = 0;
    std::int64_t bad = 0;
    bool operator==(const Counts&) const = default;
};

// A block after the packet's own that the file holds whole names a message.
bool validBlock(const std::string& data, std::int64_t block) {
    return block >= 2 && block <= static_cast<std::int64_t>(data.size() / qwk::BlockSize);
}

// One conference counted the plain way: each record in index order, its status byte
// looked up in the file's bytes; a record naming no message is left out. On a first
// opening a read status counts as unread and is written back so.
Counts countInIndexOrder(const std::string& index, std::string& data, bool firstOpen) {
    Counts c;
    std::vector<std::pair<std::size_t, char>> resets;
    for (const qwk::IndexRecord& r : qwk::parseIndex(index)) {
        if (!validBlock(data, r.block)) {
            ++c.bad;
            continue;
        }
        ++c.records;
        std::size_t at = static_cast<std::size_t>(r.block - 1) * qwk::BlockSize;
        char status = data[at];
        if (firstOpen &&
            (status == qwk::status::PublicRead || status == qwk::status::CommentRead)) {
            status = status == qwk::status::PublicRead ? qwk::status::PublicUnread
                                                       : qwk::status::CommentUnread;
            resets.emplace_back(at, status);
        }
        if (status != qwk::status::PublicUnread) {
            ++c.nonBlank;
        }
    }
    for (auto [at, status] : resets) {
        data[at] = status;
    }
    return c;
}

class HeaderOrder : public ::testing::Test {
protected:
    ScratchDir dir;
    FakeAsker asker;
    FakeScreen screen;
    GuardContext context{asker, screen};
    StandardGuard guard{context};
    packet::Progress progress;

    void unpack(bool interleave) {
        qwkgen::Options o;
        o.conferences = 12;
        o.messages = 3000;
        o.personal = 200;
        o.votes = 40;
        o.readPercent = 40;
        o.interleave = interleave;
        qwkgen::writeDirectory(qwkgen::generate(o), dir.path());
    }

    // Records out of order, twice, and naming block 0 or a block past the end, in the
    // index files of every other conference and in PERSONAL.NDX.
    void damage(const std::vector<int>& conferences) {
        auto spoil = [](std::vector<qwk::IndexRecord> r) {
            std::reverse(r.begin(), r.end());
            if (r.size() > 3) {
                r.insert(r.begin() + 1, r[2]);
                r.push_back(r[0]);
            }
            r.insert(r.begin() + static_cast<long>(r.size() / 2), {0, 1});
            r.push_back({99999999, 1});
            return r;
        };
        for (std::size_t i = 0; i < conferences.size(); i += 2) {
            std::string name = qwk::IndexFileName(static_cast<std::uint16_t>(conferences[i]));
            if (dir.has(name)) {
                dir.write(name, qwk::indexBytes(spoil(qwk::parseIndex(dir.read(name)))));
            }
        }
        dir.write("PERSONAL.NDX",
                  qwk::indexBytes(spoil(qwk::parseIndex(dir.read("PERSONAL.NDX")))));
    }

    void expectTheTableOfIndexOrder(const std::vector<int>& conferences) {
        for (bool firstOpen : {false, true}) {
            SCOPED_TRACE(firstOpen ? "first opening" : "later opening");
            std::string data = dir.read("MESSAGES.DAT");
            asker.answers = std::deque<int>(20, msgbox::No);
            packet::ConferenceTable t =
                packet::buildConferenceTable(dir.path(), firstOpen, {}, guard, progress);
            ASSERT_FALSE(t.cancelled);
            int compared = 0;
            for (const packet::ConferenceEntry& e : t.conferences) {
                std::string name = qwk::IndexFileName(e.number);
                if (!dir.has(name)) {
                    continue;
                }
                SCOPED_TRACE(name);
                Counts want = countInIndexOrder(dir.read(name), data, firstOpen);
                EXPECT_EQ((Counts{e.records, e.nonBlank, e.badRecords}), want);
                ++compared;
            }
            EXPECT_GE(compared, static_cast<int>(conferences.size()) - 2);
            // What the first opening wrote back is what index order writes.
            EXPECT_TRUE(dir.read("MESSAGES.DAT") == data);
        }
    }

    void expectThePersonalMailOfIndexOrder() {
        std::string data = dir.read("MESSAGES.DAT");
        std::vector<std::uint16_t> want;
        std::int64_t bad = 0;
        for (const qwk::IndexRecord& r : qwk::parseIndex(dir.read("PERSONAL.NDX"))) {
            if (!validBlock(data, r.block)) {
                ++bad;
                continue;
            }
            qwk::Header h;
            std::memcpy(&h, data.data() + (r.block - 1) * qwk::BlockSize, sizeof h);
            want.push_back(h.conferenceNumber());
        }
        asker.answers = std::deque<int>(5, msgbox::No);
        packet::PersonalMail mail = packet::countPersonalMail(dir.path(), guard);
        EXPECT_EQ(mail.conferences, want);
        EXPECT_EQ(mail.badRecords, bad);
        EXPECT_GT(want.size(), 100u);
    }
};

TEST_F(HeaderOrder, GroupedMixedAndDamagedPacketsCountAsInIndexOrder) {
    struct Case {
        const char* label;
        bool interleave;
        bool damaged;
    } cases[] = {
        {"grouped", false, false},
        {"mixed", true, false},
        {"mixed, damaged indexes", true, true},
        {"grouped, damaged indexes", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        unpack(c.interleave);
        qwkgen::Options o;
        o.conferences = 12;
        std::vector<int> conferences = qwkgen::conferenceNumbers(o);
        if (c.damaged) {
            damage(conferences);
        }
        expectThePersonalMailOfIndexOrder();
        expectTheTableOfIndexOrder(conferences);
    }
}

} // namespace
