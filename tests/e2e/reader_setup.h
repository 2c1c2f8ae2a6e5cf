// The setup most end-to-end tests start from: mail/, reply/ and work/ in a fresh directory,
// a TALLPOST.CFG naming them with the built archivers (/bin/cat as the editor, no spell
// checker, no RIP viewer, unless the test names others), and tallpost started there with
// its home there too.
#pragma once

#include "tmux_session.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

class ReaderSetup : public testing::Test {
protected:
    std::string at(const std::string& name) const { return dir.withoutSlash() + "/" + name; }

    void SetUp() override {
        for (const char* d : {"mail", "reply", "work"}) {
            std::filesystem::create_directories(at(d));
        }
        writeConfig("/bin/cat");
    }

    // TALLPOST.CFG again, with another editor, RIP viewer or archiver directory.
    void writeConfig(const std::string& editor, const std::string& ripViewer = "NONE",
                     const std::string& archiverDir = TALLPOST_TOOLS_DIR) const {
        std::ofstream cfg(at("TALLPOST.CFG"), std::ios::binary);
        cfg << at("mail/") << "\r\n" << at("reply/") << "\r\n" << at("work/") << "\r\n";
        cfg << archiverDir << "\r\n" << editor << "\r\nNONE\r\n" << ripViewer << "\r\n";
    }

    // A shell script the user may run, at that name in the test's directory.
    void writeScript(const std::string& name, const std::string& text) const {
        std::ofstream(at(name), std::ios::binary) << text;
        std::filesystem::permissions(at(name), std::filesystem::perms::owner_all);
    }

    // tallpost at its About window, started in the test's directory (or in cwd).
    std::unique_ptr<TmuxSession> startTallpost(const std::string& cwd = {}) const {
        SessionOptions o;
        o.cwd = cwd.empty() ? dir.withoutSlash() : cwd;
        o.env = {{"HOME", dir.withoutSlash()}};
        return std::make_unique<TmuxSession>(std::vector<std::string>{TALLPOST_PATH}, o);
    }

    // tallpost past its About window and the packet list into the conference window, past
    // the box about personal mail.
    std::unique_ptr<TmuxSession>
    openPacket(const std::string& packet,
               const std::string& personalMail = "There are no Personnel Messages.") {
        auto s = startTallpost();
        EXPECT_TRUE(s->waitFor("Mhz.")) << dump(*s);
        s->keys("Enter");
        EXPECT_TRUE(s->waitFor(packet)) << dump(*s);
        s->keys("Enter");
        EXPECT_TRUE(s->waitFor(personalMail)) << dump(*s);
        s->keys("Enter");
        EXPECT_TRUE(s->waitFor("Select Area to Read:")) << dump(*s);
        return s;
    }

    testing_support::ScratchDir dir;
};

} // namespace e2e
