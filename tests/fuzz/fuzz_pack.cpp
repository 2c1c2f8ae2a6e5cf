// Packs files into the multi-file input of the fuzz targets that cut a work directory
// out of one input: fuzz_pack OUTPUT FILE..., each file under its own name.
#include "fuzz_support.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_pack OUTPUT FILE...\n");
        return 2;
    }
    std::vector<fuzz::Member> members;
    for (int i = 2; i < argc; ++i) {
        members.push_back(
            {std::filesystem::path(argv[i]).filename().string(), fuzz::readFile(argv[i])});
    }
    fuzz::writeFile(argv[1], fuzz::packFiles(members));
    return 0;
}
