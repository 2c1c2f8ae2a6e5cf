// The sample configuration shipped with the documentation: a file start-up takes as it
// stands, and an explanation that goes through its lines in their order.
#include "startup/startup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string kSample = std::string(EXAMPLES_DIR) + "/TALLPOST.CFG";

TEST(SampleConfig, IsSevenSettingsAndNothingElse) {
    const std::string bytes = readAll(kSample);
    ASSERT_FALSE(bytes.empty()) << kSample;
    startup::ConfigLines lines = startup::readConfigLines(kSample, false);
    // Written back the way the configuration window writes, it is the same file: no
    // eighth line, no comment, no blanks at the ends.
    std::string written;
    for (const std::string& line : lines) {
        written += startup::trimRight(line) + "\r\n";
    }
    EXPECT_EQ(written, bytes);
    Configuration c = startup::toConfiguration(lines);
    for (const std::string* dir : {&c.MailPacketDir, &c.ReplyDir, &c.WorkDir, &c.ArchiverDir}) {
        EXPECT_EQ(dir->front(), '/') << *dir;
        EXPECT_EQ(startup::withTrailingSlash(*dir), *dir);
    }
    // The package's archiver directory, as an installed tallpost finds it.
    if (std::string(startup::ArchiversFromProgramDir) == "../libexec/tallpost/") {
        EXPECT_EQ(c.ArchiverDir, startup::installedArchiverDir("/usr/bin/"));
    }
}

TEST(SampleConfig, ItsReadmeExplainsEveryLineInOrder) {
    const std::string readme = readAll(std::string(EXAMPLES_DIR) + "/README");
    const startup::ConfigLines lines = startup::readConfigLines(kSample, false);
    const char* const names[7] = {"MailPacketDir", "ReplyDir",     "WorkDir",  "ArchiverDir",
                                  "EditorProgram", "SpellChecker", "RipViewer"};
    size_t from = 0;
    for (int i = 0; i < 7; ++i) {
        // "4  ArchiverDir     /usr/libexec/tallpost/"
        const std::string head = std::to_string(i + 1) + "  " + names[i];
        size_t at = readme.find("\n" + head, from);
        ASSERT_NE(at, std::string::npos) << head;
        size_t end = readme.find('\n', at + 1);
        std::string line = readme.substr(at + 1, end - at - 1);
        EXPECT_EQ(line.substr(line.find_last_of(' ') + 1), lines[i]) << line;
        from = end;
    }
}

} // namespace
