#include "multimail.h"

#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace e2e {

std::string multimailPath() {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/usr/games/"}) {
        std::string path = std::string(dir) + "mm";
        if (access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return {};
}

void openInMultimail(const std::string& mm, const std::string& home, const std::string& qwk,
                     const std::string& rep, std::unique_ptr<TmuxSession>& session) {
    fs::create_directories(home + "/mmail/up");
    // MultiMail looks for the reply packet under the packet's name in lower case.
    std::string name = fs::path(rep).filename().string();
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    fs::copy_file(rep, home + "/mmail/up/" + name, fs::copy_options::overwrite_existing);
    SessionOptions o;
    o.cwd = home;
    o.env = {{"HOME", home}};
    session = std::make_unique<TmuxSession>(std::vector<std::string>{mm, qwk}, o);
    TmuxSession& s = *session;
    // The first run writes its configuration and asks whether to edit it.
    ASSERT_TRUE(s.waitFor("Edit .mmailrc now?")) << dump(s);
    s.keys("n");
    s.keys("Enter");
    // It finds the replies beside the packet and offers to keep them.
    ASSERT_TRUE(s.waitFor("Existing replies found:")) << dump(s);
    s.keys("Enter");
}

} // namespace e2e
