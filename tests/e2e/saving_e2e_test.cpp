// Saving the read marks of a packet of several megabytes of MESSAGES.DAT, on the real
// terminal: the progress window while it saves, then the packet as Info-ZIP and MultiMail
// read it, and the read marks it holds.
#include "multimail.h"
#include "programs.h"
#include "read_only_bind.h"
#include "reader_setup.h"
#include "tmux_session.h"
#include "zip_members.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

using e2e::run;
using e2e::TmuxSession;
namespace fs = std::filesystem;

class SavingE2e : public e2e::ReaderSetup {
protected:
    // The rows of MultiMail's area list on the packet, from the column heads on.
    std::string multimailAreas(const std::string& packet, const std::string& home) {
        const std::string mm = e2e::multimailPath();
        e2e::SessionOptions o;
        o.cwd = dir.withoutSlash();
        o.env = {{"HOME", home}};
        fs::create_directories(home);
        TmuxSession s({mm, packet}, o);
        EXPECT_TRUE(s.waitFor("Edit .mmailrc now?")) << e2e::dump(s);
        s.keys("n");
        s.keys("Enter");
        EXPECT_TRUE(s.waitForRegex(R"(Active Areas[\s\S]*General\s+\d+\s+\d+)")) << e2e::dump(s);
        std::string screen = s.screen();
        std::size_t from = screen.find("Area#");
        return from == std::string::npos ? screen : screen.substr(from);
    }

    // A generated packet of 6,000 messages in three conferences (about 6.5 MB of
    // MESSAGES.DAT), with the given share of them marked read by the board.
    void makePacket(const char* readPercent) {
        ASSERT_EQ(
            run({QWKGEN_PATH, "-q", "--messages", "6000", "--conferences", "3", "--no-email",
                 "--numbering", "sequential", "--no-welcome", "--personal", "0", "--read-percent",
                 readPercent, "--bulletins", "0", "--no-newfiles", at("mail/BIGBBS.QWK")}),
            0);
    }

    // tallpost started and the packet opened, at its conference window.
    std::unique_ptr<TmuxSession> openPacket() { return ReaderSetup::openPacket("BIGBBS.QWK"); }

    // Alt+X and Yes to saving the read marks, until the opening window is back.
    static void closeSaving(TmuxSession& s) {
        s.keys("M-x");
        ASSERT_TRUE(s.waitFor("Do you want to save your message pointers")) << e2e::dump(s);
        s.keys("y");
        ASSERT_TRUE(s.waitWhile("Do you want to save your message pointers")) << e2e::dump(s);
        ASSERT_TRUE(s.waitFor("Open Mail", std::chrono::seconds(60))) << e2e::dump(s);
        ASSERT_TRUE(s.waitWhile("Working....")) << e2e::dump(s);
    }
};

TEST_F(SavingE2e, APacketSavedInPiecesIsReadByInfoZipAndMultimail) {
    if (e2e::multimailPath().empty()) {
        GTEST_SKIP() << "MultiMail (mm, Debian package multimail) is not installed";
    }
    makePacket("0");
    fs::copy_file(at("mail/BIGBBS.QWK"), at("ORIGINAL.QWK"));
    auto s = openPacket();
    ASSERT_FALSE(HasFailure());
    closeSaving(*s);
    ASSERT_FALSE(HasFailure());

    ASSERT_EQ(run({"/usr/bin/unzip", "-tqq", at("mail/BIGBBS.QWK")}), 0);
    bool marked = false;
    for (const auto& m : zip_members::read(at("mail/BIGBBS.QWK"))) {
        marked = marked || m.name == "READ.TP";
        if (m.name == "MESSAGES.DAT") {
            EXPECT_GT(m.bytes.size(), std::size_t{5} << 20);
        }
    }
    EXPECT_TRUE(marked);
    EXPECT_EQ(multimailAreas(at("mail/BIGBBS.QWK"), at("mm-saved")),
              multimailAreas(at("ORIGINAL.QWK"), at("mm-original")));
}

// Where each message header of MESSAGES.DAT starts: a header's block count (bytes 116 to
// 121) leads to the next one.
std::vector<std::size_t> headerOffsets(const std::string& messages) {
    std::vector<std::size_t> offsets;
    for (std::size_t at = 128; at + 128 <= messages.size();) {
        offsets.push_back(at);
        long blocks = std::strtol(messages.substr(at + 116, 6).c_str(), nullptr, 10);
        if (blocks < 1) {
            break;
        }
        at += static_cast<std::size_t>(blocks) * 128;
    }
    return offsets;
}

std::string member(const std::string& packet, const std::string& name) {
    for (auto& m : zip_members::read(packet)) {
        if (m.name == name) {
            return std::string(m.bytes.begin(), m.bytes.end());
        }
    }
    return {};
}

// A packet opened for the first time has the read marks it came with cleared all through
// MESSAGES.DAT; after one message is read and the marks are saved, the packet holds
// exactly that: every other byte as it came, one message read.
TEST_F(SavingE2e, SavedReadMarksAreTheOnesOfThisReadingAndNothingElseChanged) {
    makePacket("10");
    const std::string before = member(at("mail/BIGBBS.QWK"), "MESSAGES.DAT");
    const std::vector<std::size_t> headers = headerOffsets(before);
    auto marked = [&headers](const std::string& messages) {
        return std::count_if(headers.begin(), headers.end(),
                             [&messages](std::size_t at) { return messages[at] == '-'; });
    };
    ASSERT_GT(marked(before), 300);

    auto s = openPacket();
    ASSERT_FALSE(HasFailure());
    s->keys("Enter");
    ASSERT_TRUE(s->waitFor("* = Previously Read")) << e2e::dump(*s);
    s->keys("Enter");
    ASSERT_TRUE(s->waitForRegex(R"(Msg#:\s+1 of)")) << e2e::dump(*s);
    s->keys("Escape");
    ASSERT_TRUE(s->waitFor("* = Previously Read")) << e2e::dump(*s);
    s->keys("Escape");
    ASSERT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
    closeSaving(*s);
    ASSERT_FALSE(HasFailure());

    ASSERT_EQ(run({"/usr/bin/unzip", "-tqq", at("mail/BIGBBS.QWK")}), 0);
    const std::string after = member(at("mail/BIGBBS.QWK"), "MESSAGES.DAT");
    ASSERT_EQ(after.size(), before.size());
    ASSERT_EQ(headerOffsets(after), headers);
    EXPECT_EQ(marked(after), 1);
    // Blank the status bytes and the rest is byte for byte what came.
    auto withoutStatuses = [&headers](std::string m) {
        for (std::size_t at : headers) {
            m[at] = ' ';
        }
        return m;
    };
    EXPECT_TRUE(withoutStatuses(after) == withoutStatuses(before));
}

// A save into a download directory that cannot be written names the system's reason and
// is offered again while the work directory still holds the marks; Yes once the directory
// can be written saves. Root writes whatever the permissions say, so for root the
// directory is a read-only mount of itself.
TEST_F(SavingE2e, ASaveThatFailsIsToldWithItsReasonAndTriedAgain) {
    makePacket("0");
    const std::string mail = at("mail/");
    const bool privileged = ::geteuid() == 0;
    std::optional<testing_support::ReadOnlyBind> readOnly;
    if (privileged) {
        readOnly.emplace(mail);
        if (!readOnly->made()) {
            GTEST_SKIP() << "no directory can be mounted read-only here";
        }
        readOnly.reset();
    }
    // The line is wrapped at the box: its start is enough.
    const std::string reason = privileged ? "Read-only file" : "Permission denied";
    auto bytesOf = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string original = bytesOf(at("mail/BIGBBS.QWK"));
    auto s = openPacket();
    ASSERT_FALSE(HasFailure());
    if (privileged) {
        readOnly.emplace(mail);
    } else {
        fs::permissions(mail, fs::perms::owner_read | fs::perms::owner_exec);
    }
    s->keys("M-x");
    ASSERT_TRUE(s->waitFor("Do you want to save your message pointers")) << e2e::dump(*s);
    s->keys("y");
    ASSERT_TRUE(s->waitFor("The Messages Read pointers are not saved.", std::chrono::seconds(60)))
        << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor(reason)) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("Would you like to try again?")) << e2e::dump(*s);
    // The marks wait in the work directory while the question is up.
    EXPECT_TRUE(fs::exists(at("work/MESSAGES.DAT")));
    EXPECT_TRUE(bytesOf(at("mail/BIGBBS.QWK")) == original);
    readOnly.reset();
    fs::permissions(mail, fs::perms::owner_all);
    s->keys("y");
    ASSERT_TRUE(s->waitWhile("Would you like to try again?")) << e2e::dump(*s);
    ASSERT_TRUE(s->waitFor("Open Mail", std::chrono::seconds(60))) << e2e::dump(*s);
    ASSERT_TRUE(s->waitWhile("Working....")) << e2e::dump(*s);
    EXPECT_EQ(member(at("mail/BIGBBS.QWK"), "READ.TP"), "File has been read before\r\n");
    EXPECT_TRUE(fs::is_empty(at("work")));
}

} // namespace
