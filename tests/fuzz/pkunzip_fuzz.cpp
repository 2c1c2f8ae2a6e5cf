// pkunzip on an archive from anywhere: whatever the members are named (absolute, "..",
// names of links), it writes only into its target directory, as plain files, and never
// through a link it finds there.
#include "fuzz_support.h"

#include "tools/pkunzip/unzipper.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // pkunzip tells every member it writes; that is no part of what is checked.
    if (!std::freopen("/dev/null", "w", stdout)) {
        return 0;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& scratch = fuzz::Scratch::get();
    scratch.reset({"target/", "outside/"});
    const std::string root = scratch.root();
    fuzz::writeFile(root + "IN.ZIP", std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::writeFile(root + "outside/VICTIM", "untouched");
    std::error_code ec;
    // Links a hostile packet would like to write through.
    fs::create_symlink(root + "outside/VICTIM", root + "target/CONTROL.DAT", ec);
    fs::create_symlink(root + "outside", root + "target/SUB", ec);
    fs::current_path(root + "outside/");

    archiver::UnzipOptions options;
    options.archive = root + "IN.ZIP";
    options.target = root + "target/";
    options.overwrite = true;
    archiver::unzipArchive(options);
    fs::current_path(root);

    fuzz::require(fuzz::readFile(root + "outside/VICTIM") == "untouched",
                  "a link in the target directory is never written through");
    for (const auto& entry : scratch.tree()) {
        if (entry == "IN.ZIP" || entry == "target/" || entry == "outside/" ||
            entry == "outside/VICTIM" || entry == "target/SUB") {
            continue;
        }
        fuzz::require(entry.rfind("target/", 0) == 0 && entry.find('/', 7) == std::string::npos,
                      "pkunzip writes only into its target directory: " + entry);
        fuzz::require(entry == "target/CONTROL.DAT" || fuzz::isFile(root + entry),
                      "what pkunzip writes is a plain file: " + entry);
        fuzz::require(entry[7] != '.' || entry.rfind("target/.pkunzip-", 0) != 0,
                      "no temporary file is left behind: " + entry);
    }
    return 0;
}
