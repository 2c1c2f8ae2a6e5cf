// TALLPOST.CFG as a user or an older version may have left it: read, turned into the
// settings, written back whole and read again to the same settings.
#include "fuzz_support.h"

#include "common/errors.h"
#include "startup/startup.h"

#include <filesystem>

namespace {

// The settings as the configuration window writes them, one a line in their order.
startup::ConfigLines toLines(const Configuration& c) {
    return {c.MailPacketDir, c.ReplyDir,     c.WorkDir,  c.ArchiverDir,
            c.EditorProgram, c.SpellChecker, c.RipViewer};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& scratch = fuzz::Scratch::get();
    scratch.reset({"prog/"});
    const std::string dir = scratch.root() + "prog/";
    std::filesystem::current_path(dir);
    fuzz::writeFile(dir + "TALLPOST.CFG",
                    std::string_view(reinterpret_cast<const char*>(data), size));
    startup::ConfigLines lines;
    try {
        lines = startup::readConfigLines(startup::findConfigFile(), size % 2 == 0);
    } catch (const IoError&) {
        return 0;
    }
    const Configuration config = startup::toConfiguration(lines);
    const startup::ConfigLines written = toLines(config);
    startup::writeConfigFile(written);
    const startup::ConfigLines back = startup::readConfigLines(startup::findConfigFile(), false);
    for (std::size_t i = 0; i < back.size(); ++i) {
        fuzz::require(back[i] == startup::trimRight(written[i]),
                      "the settings written read back the same, line " + std::to_string(i + 1));
    }
    for (const auto& entry : scratch.tree()) {
        fuzz::require(entry == "prog/" || entry == "prog/TALLPOST.CFG",
                      "saving leaves TALLPOST.CFG alone in its directory: " + entry);
    }
    return 0;
}
