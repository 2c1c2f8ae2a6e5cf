// The personal mail of a packet: the messages PERSONAL.NDX lists, and the conference
// each of them belongs to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Guard;

namespace packet {

struct PersonalMail {
    // WorkDir holds PERSONAL.NDX, or the personal index built for a packet without it.
    bool present = false;
    std::string indexFile; // that file's name
    // One entry per record of the personal index that names a message (namesMessage),
    // in its order: the conference number of the header the record points at. The
    // record's own conference byte holds only the low 8 bits (boards write 0 there for
    // conferences above 255), so it counts only for a record whose header cannot be read.
    std::vector<std::uint16_t> conferences;
    bool cancelled = false; // the user left the step; conferences holds what was done
    // Whole records naming no message of MESSAGES.DAT: no personal mail.
    std::int64_t badRecords = 0;

    std::size_t count() const { return conferences.size(); }
};

// Counts the personal mail in workDir: an operation of its own under guard (its
// boundary is this call). Reading PERSONAL.NDX is one step, opening MESSAGES.DAT one,
// and reading the headers of the records that name a message one more, which fails
// once, after the last record, with the first failure met; skipping it keeps every
// conference that could be read.
PersonalMail countPersonalMail(const std::string& workDir, Guard& guard);

} // namespace packet
