// The personal mail of a packet: the messages PERSONAL.NDX lists, and the conference
// each of them belongs to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Guard;

namespace packet {

struct PersonalMail {
    bool present = false; // WorkDir holds PERSONAL.NDX
    // One entry per record of PERSONAL.NDX, in its order: the conference number of the
    // header the record points at. The record's own conference byte holds only the
    // low 8 bits (boards write 0 there for conferences above 255), so it counts only
    // for a record whose header cannot be read.
    std::vector<std::uint16_t> conferences;
    bool cancelled = false; // the user left the step; conferences holds what was done
    // Records that name no block of MESSAGES.DAT; they keep their index byte.
    std::int64_t badRecords = 0;

    std::size_t count() const { return conferences.size(); }
};

// Counts the personal mail in workDir: an operation of its own under guard (its
// boundary is this call). Reading PERSONAL.NDX is one step, opening MESSAGES.DAT one,
// and reading the records' headers one more, which fails once, after the last record,
// with the first failure met (an index pointing past the end of MESSAGES.DAT fails
// with 62); skipping it keeps every conference that could be read.
PersonalMail countPersonalMail(const std::string& workDir, Guard& guard);

} // namespace packet
