// A node list through NODECVT, as the program runs: CNET.TP is written in the current
// directory, one line for every record, each line valid UTF-8 ended by CR LF.
#include "fuzz_support.h"

#include <filesystem>
#include <string>

int nodecvt_main(int argc, char** argv);

namespace {

bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // The leading bits give the number of bytes that follow: 0xC3 shifted right by 5 is 6, so
        // one more is due. A stray continuation byte matches no case and gives -1.
        int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // The negative case is tested first, before the cast could turn -1 into a huge number.
        if (more < 0 || i + static_cast<std::size_t>(more) >= s.size()) {
            return false;
        }
        for (int k = 1; k <= more; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) {
                return false;
            }
        }
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& scratch = fuzz::Scratch::get();
    scratch.reset({"run/"});
    const std::string dir = scratch.root() + "run/";
    std::filesystem::current_path(dir);
    // tallpost's settings are here, so the node list is written here too.
    fuzz::writeFile(dir + "TALLPOST.CFG", "settings\r\n");
    fuzz::writeFile(dir + "NODELIST.TXT",
                    std::string_view(reinterpret_cast<const char*>(data), size));
    char program[] = "nodecvt";
    char input[] = "NODELIST.TXT";
    char* argv[] = {program, input, nullptr};
    int rc = nodecvt_main(2, argv);
    if (rc == 0) {
        const std::string out = fuzz::readFile(dir + "CNET.TP");
        fuzz::require(out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0,
                      "CNET.TP ends its last line");
        fuzz::require(validUtf8(out), "CNET.TP is UTF-8");
    }
    for (const auto& entry : scratch.tree()) {
        fuzz::require(entry == "run/" || entry == "run/NODELIST.TXT" || entry == "run/CNET.TP" ||
                          entry == "run/TALLPOST.CFG",
                      "nodecvt writes CNET.TP and nothing else: " + entry);
    }
    return 0;
}
