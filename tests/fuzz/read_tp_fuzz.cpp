// READ.TP as a packet may bring it, in any letter case and with any contents: its
// presence alone says the read marks were saved, and closing never rewrites it.
#include "fuzz_support.h"

#include "common/file_layer.h"
#include "packet/closing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& scratch = fuzz::Scratch::get();
    scratch.reset({"work/"});
    const std::string work = scratch.root() + "work/";
    fuzz::Bytes in(data, size);
    static const char* const kNames[] = {"READ.TP", "read.tp", "Read.Tp", ".READ.TP", "READ.TP."};
    std::uint8_t pick = in.byte();
    const std::string name = kNames[pick % 5];
    const std::string contents = in.rest();
    if (pick & 0x80) {
        fuzz::writeFile(work + name, contents);
    }
    const bool found = files::findName(work, "READ.TP").has_value();
    fuzz::require(found == ((pick & 0x80) && pick % 5 < 3),
                  "READ.TP is found in any letter case, never as another name");
    packet::writeReadMarker(work);
    const auto spelled = files::findName(work, "READ.TP");
    fuzz::require(spelled.has_value(), "closing leaves a read marker");
    const std::string now = fuzz::readFile(work + *spelled);
    fuzz::require(found ? now == contents : now == "File has been read before\r\n",
                  "an existing marker is left as it was, a new one holds its line");
    fuzz::require(!found || *spelled == name, "the marker keeps its spelling");
    return 0;
}
