// The setup most end-to-end tests start from: mail/, reply/ and work/ in a fresh directory,
// a TALLPOST.CFG naming them with the built archivers (/bin/cat as the editor, no spell
// checker, no RIP viewer), and tallpost started there with its home there too.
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
        std::ofstream(at("TALLPOST.CFG"), std::ios::binary)
            << at("mail/") << "\r\n"
            << at("reply/") << "\r\n"
            << at("work/") << "\r\n"
            << TALLPOST_TOOLS_DIR << "\r\n/bin/cat\r\nNONE\r\nNONE\r\n";
    }

    // tallpost past its About window and the packet list into the conference window of a
    // packet that holds no personal mail.
    std::unique_ptr<TmuxSession> openPacket(const std::string& packet) {
        SessionOptions o;
        o.cwd = dir.withoutSlash();
        o.env = {{"HOME", dir.withoutSlash()}};
        auto s = std::make_unique<TmuxSession>(std::vector<std::string>{TALLPOST_PATH}, o);
        EXPECT_TRUE(s->waitFor("Mhz.")) << dump(*s);
        s->keys("Enter");
        EXPECT_TRUE(s->waitFor(packet)) << dump(*s);
        s->keys("Enter");
        EXPECT_TRUE(s->waitFor("There are no Personnel Messages.")) << dump(*s);
        s->keys("Enter");
        EXPECT_TRUE(s->waitFor("Select Area to Read:")) << dump(*s);
        return s;
    }

    testing_support::ScratchDir dir;
};

} // namespace e2e
