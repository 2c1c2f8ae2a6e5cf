// Where the program's own files live, the editor offered at a first start, and the
// starter tag lines.
#include "harness.h"

#include "startup/settings.h"

#include <filesystem>
#include <optional>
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

TEST_F(Settings, TheEditorOfferedIsTheFirstThatStartUpFinds) {
    for (const char* name :
         {"bin/myedit", "bin/my edit", "bin/nano", "vis/vi", "deb/editor", "deb/sensible-editor"}) {
        writeFile(name, "#!/bin/sh\n");
        fs::permissions(at(name), fs::perms::owner_all);
    }
    writeFile("bin/notrun", "");
    struct Case {
        std::optional<std::string> visual;
        std::optional<std::string> editor;
        std::string path;
        std::string expected;
    } cases[] = {
        // Neither set: the system's choice, then nano, then vi.
        {std::nullopt, std::nullopt, "/nowhere:" + at("deb") + ":" + at("bin"),
         at("deb/sensible-editor")},
        {std::nullopt, std::nullopt, at("bin") + ":" + at("vis"), at("bin/nano")},
        {"", "", at("vis"), at("vis/vi")},
        {"  ", std::nullopt, at("vis"), at("vis/vi")},
        {std::nullopt, std::nullopt, "/nowhere", ""},
        // A full path is taken when it is there, with its arguments.
        {at("bin/myedit"), "/opt/ed", at("vis"), at("bin/myedit")},
        {"", at("bin/myedit") + " -n", at("vis"), at("bin/myedit") + " -n"},
        {at("bin/my edit"), std::nullopt, at("vis"), at("bin/my edit")},
        // A bare name is found on the PATH, its arguments kept.
        {"myedit", std::nullopt, "/nowhere:" + at("bin"), at("bin/myedit")},
        {std::nullopt, "myedit +set nu", at("bin"), at("bin/myedit") + " +set nu"},
        // What start-up would not find is passed over for the next.
        {"/opt/vis", "/opt/ed -n", at("vis"), at("vis/vi")},
        {"notrun", "nosuch -x", at("bin"), at("bin/nano")},
        {"nosuch", "myedit", at("bin"), at("bin/myedit")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.visual.value_or("(unset)") + " / " + c.editor.value_or("(unset)") + " / " +
                     c.path);
        EXPECT_EQ(startup::DefaultEditor(c.visual ? c.visual->c_str() : nullptr,
                                         c.editor ? c.editor->c_str() : nullptr, c.path.c_str()),
                  c.expected);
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
