// Where the program's own files live, the editor offered at a first start, and the
// starter tag lines.
#include "harness.h"

#include "startup/settings.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

using namespace startup_test;
namespace fs = std::filesystem;

class Settings : public StartupTest {};

TEST_F(Settings, TheStartDirectoryWithItsConfigurationElseTheXdgDirectory) {
    const std::string start = directory("start");
    const std::string with = directory("with");
    writeFile("with/TallPost.cfg", "x\r\n"); // any letter case
    const std::string withDir = directory("withdir");
    fs::create_directories(at("withdir/TALLPOST.CFG")); // a directory is no file
    struct Case {
        std::string startDir;
        const char* xdg;
        const char* home;
        std::string expected;
    } cases[] = {
        {with, "/xdg", "/home/me", with},
        {start, "/xdg", "/home/me", "/xdg/tallpost/"},
        {start, "/xdg/", "/home/me", "/xdg/tallpost/"},
        {start, nullptr, "/home/me", "/home/me/.config/tallpost/"},
        {start, "", "/home/me/", "/home/me/.config/tallpost/"},
        // A relative XDG_CONFIG_HOME is to be ignored.
        {start, "rel/xdg", "/home/me", "/home/me/.config/tallpost/"},
        {withDir, "/xdg", "/home/me", "/xdg/tallpost/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startDir + " " + (c.xdg ? c.xdg : "(unset)"));
        EXPECT_EQ(startup::SettingsDirectory(c.startDir, c.xdg, c.home), c.expected);
    }
}

TEST_F(Settings, TheSettingsDirectoryIsMadeForTheUserAlone) {
    const std::string dir = at("xdg/deeper/tallpost/");
    EXPECT_EQ(startup::MakeSettingsDirectory(dir), "");
    ASSERT_TRUE(fs::is_directory(dir));
    struct stat st;
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Made already: nothing to do.
    EXPECT_EQ(startup::MakeSettingsDirectory(dir), "");
    // A file in the way is told, with the path.
    writeFile("blocked", "");
    const std::string told = startup::MakeSettingsDirectory(at("blocked/tallpost/"));
    EXPECT_NE(told.find(at("blocked")), std::string::npos) << told;
}

TEST_F(Settings, TheEditorOfferedIsVisualElseEditorElseTheDebianOne) {
    writeFile("bin/myedit", "#!/bin/sh\n");
    fs::permissions(at("bin/myedit"), fs::perms::owner_all);
    writeFile("bin/notrun", "");
    const std::string path = "/nowhere:" + at("bin");
    struct Case {
        const char* visual;
        const char* editor;
        std::string expected;
    } cases[] = {
        {nullptr, nullptr, "/usr/bin/editor"},
        {"", "", "/usr/bin/editor"},
        {"  ", nullptr, "/usr/bin/editor"},
        {"/opt/vis", "/opt/ed", "/opt/vis"},
        {"", "/opt/ed -n", "/opt/ed -n"},
        {nullptr, "/opt/ed", "/opt/ed"},
        // A bare name is found on the PATH, its arguments kept.
        {"myedit", nullptr, at("bin/myedit")},
        {nullptr, "myedit +set nu", at("bin/myedit") + " +set nu"},
        // Not found, or not a program: left as it was given.
        {"notrun", nullptr, "notrun"},
        {"nosuch -x", nullptr, "nosuch -x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.visual ? c.visual : "(unset)") + " / " +
                     (c.editor ? c.editor : "(unset)"));
        EXPECT_EQ(startup::DefaultEditor(c.visual, c.editor, path.c_str()), c.expected);
    }
}

TEST_F(Settings, AStartWithoutTagLinesCopiesTheStarterOnesBesideTheProgram) {
    // The program in <prefix>/bin, its starter tag lines in <prefix>/share/tallpost.
    const std::string program = directory("prefix/bin");
    writeFile("prefix/share/tallpost/TAGLINES.TP", "; starter\r\nOne\r\nTwo\r\n");
    const std::string settings = directory("settings");
    EXPECT_EQ(startup::StarterTagLinesFile(program), at("prefix/share/tallpost/TAGLINES.TP"));
    EXPECT_TRUE(startup::InstallStarterTagLines(settings, program));
    EXPECT_EQ(readFile("settings/TAGLINES.TP"), "; starter\r\nOne\r\nTwo\r\n");

    // The user's own collection is never replaced, whatever its letter case.
    writeFile("settings/TAGLINES.TP", "Mine\r\n");
    EXPECT_FALSE(startup::InstallStarterTagLines(settings, program));
    EXPECT_EQ(readFile("settings/TAGLINES.TP"), "Mine\r\n");
    const std::string other = directory("other");
    writeFile("other/taglines.tp", "Mine too\r\n");
    EXPECT_FALSE(startup::InstallStarterTagLines(other, program));
    EXPECT_FALSE(exists("other/TAGLINES.TP"));

    // No starter file: nothing, and no failure; nor where the copy cannot be written.
    const std::string bare = directory("bare/bin");
    EXPECT_EQ(startup::StarterTagLinesFile(bare), "");
    EXPECT_FALSE(startup::InstallStarterTagLines(directory("empty"), bare));
    EXPECT_FALSE(exists("empty/TAGLINES.TP"));
    EXPECT_FALSE(startup::InstallStarterTagLines(at("missing/dir/"), program));
}

} // namespace
