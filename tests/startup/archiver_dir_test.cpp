// Where the archivers are looked for: an installation keeps them apart from tallpost
// (<prefix>/libexec/tallpost/ beside <prefix>/bin/), a build tree beside it; a
// configuration from before they moved keeps working.
#include "harness.h"

#include <filesystem>

namespace {

using namespace startup_test;
namespace fs = std::filesystem;

class ArchiverDir : public StartupTest {
protected:
    // The installation's archiver directory for the test's program directory.
    std::string installed() const {
        std::string dir =
            fs::path(programDir() + startup::ArchiversFromProgramDir).lexically_normal().string();
        return dir.back() == '/' ? dir : dir + "/";
    }
    void install(const std::vector<std::string>& archivers) const {
        fs::create_directories(installed());
        for (const std::string& name : archivers) {
            writeFile(installed() + name, "");
        }
    }
    static std::string offerMoved(const std::string& from, const std::string& to, int answer) {
        return box("PKZIP/PKUNZIP Dir",
                   "PKZIP and PKUNZIP are not in " + from + "\rbut in " + to +
                       "\rDo you want to use that directory?",
                   msgbox::YesNo, answer);
    }
};

TEST_F(ArchiverDir, AnInstalledProgramFindsItsArchiverDirectoryFromItsOwn) {
    EXPECT_EQ(startup::installedArchiverDir(programDir()), installed());
    // The package's layout, whatever the build's prefix: both directories under /usr.
    if (std::string(startup::ArchiversFromProgramDir) == "../libexec/tallpost/") {
        EXPECT_EQ(startup::installedArchiverDir("/usr/bin/"), "/usr/libexec/tallpost/");
        EXPECT_EQ(startup::installedArchiverDir("/opt/tp/bin/"), "/opt/tp/libexec/tallpost/");
    }
    EXPECT_NE(installed().rfind(at(""), 0), std::string::npos) << installed();
    EXPECT_NE(installed(), programDir());
}

// The configuration window's default: the installation's directory when it holds both
// archivers (as the package has it), else the directory of tallpost (a build tree).
TEST_F(ArchiverDir, TheDefaultIsTheInstalledDirectoryWhenItHoldsTheArchivers) {
    struct Case {
        const char* what;
        std::vector<std::string> archivers; // what the installation's directory holds
        bool installedOffered;
    } cases[] = {
        {"installed", {"pkzip", "pkunzip"}, true},
        {"installed, other case", {"PKZIP", "PkUnZip"}, true},
        {"only pkzip there", {"pkzip"}, false},
        {"an empty directory", {}, false},
    };
    for (const auto& c : cases) {
        fs::remove_all(installed());
        install(c.archivers);
        Program p(programDir());
        p.script().call([&] {
            EXPECT_EQ(p.config().textBox("Text1", 3).textUtf8(),
                      c.installedOffered ? installed() : programDir())
                << c.what;
            p.config().hide();
        });
        EXPECT_EQ(p.runConfig(), 0) << c.what;
        // No question: a default needs no update.
        EXPECT_EQ(p.seen(), (std::vector<std::string>{ShowConfig})) << c.what;
    }
    // No installation at all: the build tree.
    fs::remove_all(installed());
    EXPECT_EQ(startup::defaultArchiverDir(programDir()), programDir());
}

// A TALLPOST.CFG written when the archivers were beside tallpost: where the named directory
// lacks them and the installation's has them, start-up takes those and tells nothing.
TEST_F(ArchiverDir, StartUpTakesTheInstalledArchiversWhenTheConfiguredDirectoryLacksThem) {
    startup::ConfigLines s = goodSettings(); // archivers in tools/
    writeFile("mail/MYBBS.QWK", "packet");
    const std::string oldPlace = directory("oldbin");
    struct Case {
        const char* what;
        std::string configured;
        std::vector<std::string> installedArchivers;
        std::string used;
        std::vector<std::string> lines;
    } cases[] = {
        {"moved", oldPlace, {"pkzip", "pkunzip"}, installed(), {ShowOpening, End}},
        {"moved, the line without its slash",
         at("oldbin"),
         {"pkzip", "pkunzip"},
         installed(),
         {ShowOpening, End}},
        {"moved, a directory that is gone",
         at("gone/"),
         {"pkzip", "pkunzip"},
         installed(),
         {ShowOpening, End}},
        {"configured one has them", s[3], {"pkzip", "pkunzip"}, s[3], {ShowOpening, End}},
        {"neither has them",
         oldPlace,
         {"pkzip"},
         oldPlace,
         {told("Can't Find PKZIP.EXE"), told("Can't Find PKUNZIP.EXE"), ShowOpening, End}},
        {"no installation",
         oldPlace,
         {},
         oldPlace,
         {told("Can't Find PKZIP.EXE"), told("Can't Find PKUNZIP.EXE"), ShowOpening, End}},
    };
    for (const auto& c : cases) {
        fs::remove_all(installed());
        install(c.installedArchivers);
        startup::ConfigLines lines = s;
        lines[3] = c.configured;
        writeConfig(lines);
        Program p(programDir());
        expectRun(p, c.lines, c.what);
        EXPECT_EQ(p.state.config.ArchiverDir, c.used) << c.what;
        // The file is only changed by the configuration window's Save.
        EXPECT_EQ(readFile("TALLPOST.CFG"), crlf({lines.begin(), lines.end()})) << c.what;
    }
}

// The configuration window offers to write the new place into the line; Save keeps
// what was answered.
TEST_F(ArchiverDir, TheConfigurationWindowOffersToUpdateAnOldArchiverLine) {
    startup::ConfigLines s = goodSettings();
    install({"pkzip", "pkunzip"});
    s[3] = directory("oldbin");
    struct Case {
        int answer;
        std::string saved;
    } cases[] = {{msgbox::Yes, installed()}, {msgbox::No, s[3]}};
    for (const auto& c : cases) {
        writeConfig(s);
        Program p(programDir());
        p.script().answer(c.answer).click("Config", "Command1", 0).answer(msgbox::Ok);
        EXPECT_EQ(p.runConfig(), 0);
        EXPECT_EQ(p.seen(), (std::vector<std::string>{offerMoved(s[3], installed(), c.answer),
                                                      ShowConfig, saved(), End}));
        startup::ConfigLines written = s;
        written[3] = c.saved;
        EXPECT_EQ(readFile("TALLPOST.CFG"), crlf({written.begin(), written.end()}));
    }
    // A line whose directory holds the archivers is left alone.
    s[3] = directory("tools");
    writeConfig(s);
    Program p(programDir());
    p.script().call([&] {
        EXPECT_EQ(p.config().textBox("Text1", 3).textUtf8(), s[3]);
        p.config().hide();
    });
    EXPECT_EQ(p.runConfig(), 0);
    EXPECT_EQ(p.seen(), (std::vector<std::string>{ShowConfig}));
}

} // namespace
