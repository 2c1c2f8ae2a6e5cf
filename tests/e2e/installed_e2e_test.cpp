// The programs as an installation lays them out (cmake --install into a prefix of the
// test's own): tallpost and nodecvt in bin/, the archivers and qwkgen in libexec/tallpost/.
// A user's first start, and a configuration from when the archivers were beside tallpost.
#include "programs.h"
#include "tmux_session.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using e2e::TmuxSession;
namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string line(const std::string& text, int n) {
    std::istringstream in(text);
    std::string l;
    for (int i = 0; i < n && std::getline(in, l); ++i) {
    }
    if (!l.empty() && l.back() == '\r') {
        l.pop_back();
    }
    return l;
}

class InstalledE2e : public testing::Test {
protected:
    InstalledE2e() {
        EXPECT_EQ(e2e::run({CMAKE_PROGRAM, "--install", BUILD_DIR, "--prefix", prefix}), 0);
        archivers = prefix + "/libexec/tallpost/";
        fs::create_directories(home());
    }

    std::string home() const { return files.withoutSlash() + "/home"; }
    std::string mail() const { return home() + "/TallPost/Download/"; }

    // The installed tallpost in the home directory, past its About window.
    std::unique_ptr<TmuxSession> start() {
        e2e::SessionOptions o;
        o.cwd = home();
        o.env = {{"HOME", home()}, {"XDG_CONFIG_HOME", home() + "/.config"}};
        auto s =
            std::make_unique<TmuxSession>(std::vector<std::string>{prefix + "/bin/tallpost"}, o);
        EXPECT_TRUE(s->waitFor("Mhz.")) << e2e::dump(*s);
        s->keys("Enter");
        return s;
    }

    void makePacket() {
        ASSERT_EQ(e2e::run({archivers + "qwkgen", "-q", "--messages", "12", "--conferences", "3",
                            "--no-welcome", "--personal", "0", mail() + "TALLBBS.QWK"}),
                  0);
    }

    // Opens the one packet into its conference window (which needs pkunzip), closes it and
    // ends the program.
    void openAndClose() {
        auto s = start();
        ASSERT_TRUE(s->waitFor("TALLBBS.QWK")) << e2e::dump(*s);
        EXPECT_EQ(s->screen().find("Can't Find"), std::string::npos) << e2e::dump(*s);
        s->keys("Enter");
        ASSERT_TRUE(s->waitFor("There are no Personnel Messages.")) << e2e::dump(*s);
        s->keys("Enter");
        ASSERT_TRUE(s->waitFor("Select Area to Read:")) << e2e::dump(*s);
        s->keys("M-x");
        ASSERT_TRUE(s->waitFor("Do you want to save your message pointers")) << e2e::dump(*s);
        s->keys("n");
        ASSERT_TRUE(s->waitFor("TALLBBS.QWK")) << e2e::dump(*s);
        s->keys("M-x");
        EXPECT_EQ(s->waitForExit(), 0) << e2e::dump(*s);
    }

    testing_support::ScratchDir files;
    // Short, so that the archiver directory fits the configuration window's field.
    testing_support::ScratchDir installed{"tpi"};
    std::string prefix = installed.withoutSlash();
    std::string archivers;
};

TEST_F(InstalledE2e, AFirstStartOffersTheInstalledArchiversAndAPacketOpensWithThem) {
    ASSERT_TRUE(fs::exists(archivers + "pkunzip")) << archivers;
    EXPECT_FALSE(fs::exists(prefix + "/bin/pkunzip"));
    {
        auto s = start();
        ASSERT_TRUE(s->waitFor("Configuration File not Found")) << e2e::dump(*s);
        s->keys("Enter");
        ASSERT_TRUE(s->waitFor("PKZIP/PKUNZIP Dir:")) << e2e::dump(*s);
        EXPECT_NE(e2e::rowWith(s->screen(), "PKZIP/PKUNZIP Dir:").find(archivers),
                  std::string::npos)
            << e2e::dump(*s);
        // The three directories are made as the window offers; the editor must exist.
        for (int i = 0; i < 3; ++i) {
            s->keys("Tab");
            ASSERT_TRUE(s->waitFor("Do you want me to create?")) << e2e::dump(*s);
            s->keys("y");
            ASSERT_TRUE(s->waitWhile("Do you want me to create?")) << e2e::dump(*s);
        }
        s->keys("Tab Home S-End");
        s->literal("/bin/cat");
        s->keys("M-s");
        ASSERT_TRUE(s->waitFor("The Config file has been saved.")) << e2e::dump(*s);
        s->keys("Enter");
        // The start goes on with the saved settings, whose mail directory is empty yet.
        ASSERT_TRUE(s->waitFor("Their are no Mail Packets to Open.")) << e2e::dump(*s);
        s->keys("n");
        ASSERT_EQ(s->waitForExit(), 0) << e2e::dump(*s);
    }
    // Started where no TALLPOST.CFG is, the settings go to the user's configuration home.
    EXPECT_EQ(line(readFile(home() + "/.config/tallpost/TALLPOST.CFG"), 4), archivers);
    makePacket();
    openAndClose();
}

// The first package had the archivers beside tallpost in bin/; such a TALLPOST.CFG still
// opens packets, and the configuration window writes the new place on a Yes.
TEST_F(InstalledE2e, AConfigurationNamingTheOldPlaceUsesTheInstalledArchivers) {
    for (const char* d : {"Download", "Upload", "Work"}) {
        fs::create_directories(home() + "/TallPost/" + d);
    }
    const std::string oldPlace = prefix + "/bin/";
    std::ofstream(home() + "/TALLPOST.CFG", std::ios::binary)
        << mail() << "\r\n"
        << home() << "/TallPost/Upload/\r\n"
        << home() << "/TallPost/Work/\r\n"
        << oldPlace << "\r\n/bin/cat\r\nNONE\r\nNONE\r\n";
    makePacket();
    openAndClose();

    auto s = start();
    ASSERT_TRUE(s->waitFor("TALLBBS.QWK")) << e2e::dump(*s);
    s->keys("M-c");
    ASSERT_TRUE(s->waitFor("PKZIP and PKUNZIP are not in " + oldPlace)) << e2e::dump(*s);
    EXPECT_TRUE(s->waitFor("but in " + archivers)) << e2e::dump(*s);
    s->keys("y");
    ASSERT_TRUE(s->waitFor("PKZIP/PKUNZIP Dir:")) << e2e::dump(*s);
    s->keys("M-s");
    ASSERT_TRUE(s->waitFor("The Config file has been saved.")) << e2e::dump(*s);
    s->keys("Enter");
    // Back at the packet list, read again with the saved settings.
    ASSERT_TRUE(s->waitWhile("The Config file has been saved.")) << e2e::dump(*s);
    ASSERT_TRUE(s->waitFor("TALLBBS.QWK")) << e2e::dump(*s);
    EXPECT_EQ(s->screen().find("PKZIP and PKUNZIP are not in"), std::string::npos) << e2e::dump(*s);
    s->keys("M-x");
    ASSERT_EQ(s->waitForExit(), 0) << e2e::dump(*s);
    EXPECT_EQ(line(readFile(home() + "/TALLPOST.CFG"), 4), archivers);
}

} // namespace
