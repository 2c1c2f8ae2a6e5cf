// CONTROL.DAT as a board may write it: read and parsed, and the conference table's
// lines made from it.
#include "fuzz_support.h"

#include "common/errors.h"
#include "packet/conference_table.h"
#include "packet/control_dat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& scratch = fuzz::Scratch::get();
    scratch.reset();
    const std::string path = scratch.root() + "CONTROL.DAT";
    fuzz::writeFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    packet::ControlDat c;
    try {
        // IoError is the one refusal that counts as a normal outcome; an exception of another type
        // leaves the function and ends the run as a finding.
        c = packet::readControlDat(path);
    } catch (const IoError&) {
        return 0;
    }
    fuzz::require(c.conferenceCount >= 0 && c.conferenceCount <= packet::MaxConferences,
                  "the number of conferences stays within 16 bits");
    // The list may be shorter than the stated count but not longer.
    fuzz::require(static_cast<std::int64_t>(c.conferences.size()) <= c.conferenceCount,
                  "no more conferences are listed than the file states");
    std::string id = c.bbsId();
    // The empty test has to come first, because front() and back() are undefined on an empty
    // string.
    fuzz::require(id.empty() || (id.front() != ' ' && id.back() != ' '),
                  "the board's id has no blanks at its ends");
    // The names are whatever the file held, so each pass also shows that an odd name cannot
    // mislead the parser into another number. Only the number has to survive the round trip.
    for (const auto& conf : c.conferences) {
        std::string line = packet::conferenceListLine(conf.number, "1", "0", "1", conf.name);
        fuzz::require(packet::conferenceOfListLine(line) == conf.number,
                      "a list line gives back its conference number");
        std::string entry = packet::replyConferenceEntry(conf.number, conf.name);
        fuzz::require(packet::conferenceOfReplyEntry(entry) == conf.number,
                      "a reply entry gives back its conference number");
    }
    return 0;
}
