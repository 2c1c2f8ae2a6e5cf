// CONTROL.DAT: the board, the user and the conference list of a mail packet.
//
// Lines 1 to 9 are read whole. Then come two fields (a field ends at a comma or at the
// end of a line, blanks around it are dropped and surrounding double quotes removed):
// the total number of messages and the number of conferences minus one. Each
// conference follows as two whole lines, its number and its name: every board writes
// them so, and a name may hold commas ("Local Midia (Radio, TV, etc)"). The next whole
// line names the welcome file. Whatever follows (news and goodbye files, extra lines)
// is not read.
//
// Some generators leave the number lines out and list the names alone; such a file is
// told by not one of its number places holding a number.
#pragma once

#include "common/errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace packet {

// The name place of plain QWK; QWKE boards (and many others) give longer names, up to
// MaxConferenceName characters.
constexpr std::size_t ConferenceNameWidth = 13;
constexpr std::size_t MaxConferenceName = 255;

struct ControlConference {
    std::uint16_t number = 0;
    // As the packet gives it, cut to MaxConferenceName characters; a shorter one is
    // filled with blanks to 13, the plain QWK width that fixed places rely on.
    std::string name;
};

// Where reading stopped early, and why.
struct ControlFault {
    enum class Kind {
        EndsEarly,  // the file ends before the welcome file line
        NotANumber, // a count or a conference number that is no whole number
        OutOfRange, // a conference number outside 0 to 65535
    };
    Kind kind;
    int line;             // the line of CONTROL.DAT (from 1) where it happened
    std::string field;    // what was read instead of a number (NotANumber, OutOfRange)
    std::string expected; // what was to come: "line 7", "the number of conferences" ...
};

// Conference numbers are 16 bits, so a list never needs more entries than this.
constexpr std::int64_t MaxConferences = 0x10000;

struct ControlDat {
    std::string boardName;     // line 1
    std::string location;      // line 2
    std::string phone;         // line 3
    std::string sysopName;     // line 4
    std::string registration;  // line 5: registration number, a comma, the board's id
    std::string created;       // line 6
    std::string userName;      // line 7
    std::string menuName;      // line 8
    std::string netmail;       // line 9
    std::string totalMessages; // first field; boards write anything here, it is not used
    // The number of conferences as the file states it (the field plus one, at most
    // MaxConferences); the list holds fewer when the file breaks off.
    std::int64_t conferenceCount = 0;
    std::vector<ControlConference> conferences;
    // The welcome file's name, blanks at both ends removed.
    std::string welcomeFile;

    // Where reading stopped: everything before it was there and well-formed.
    std::optional<ControlFault> fault;
    // Conferences left out because their number line held no conference number; the
    // list goes on with the next pair.
    std::vector<ControlFault> skipped;
    // The file lists names without numbers. parseControlDat numbers them by position
    // from 0; readControlDat as the packet's files show (see numberNamesOnly).
    bool namesOnly = false;

    // The first fault met: a left-out conference comes before where reading stopped.
    std::optional<ControlFault> firstFault() const;

    // Line 5 after its first comma (the whole line when it has none), blanks at both
    // ends removed.
    std::string bbsId() const;
};

// A CONTROL.DAT that cannot be read to its welcome file line. An IoError, so that a
// guard offers it like any other failing step: code 62 (input past end of file) when
// it ends early, 13 (type mismatch) for a field that should be a number, 6 (overflow)
// for a conference number beyond 16 bits.
class ControlDatError : public IoError {
public:
    ControlDatError(const ControlFault& fault, const std::string& path);
    const ControlFault& fault() const noexcept { return fault_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    ControlFault fault_;
    std::string message_;
};

// The lines of the file, without their endings (CR LF, LF or CR).
ControlDat parseControlDat(const std::vector<std::string>& lines);

// Numbers the conferences of a names-only CONTROL.DAT as the packet in workDir shows
// them: the conference numbers of its index files (NNN.NDX) and of its message headers,
// taken together and in ascending order, when there are as many as names; else they
// keep their positions. Nothing changes for a file that gives its numbers.
void numberNamesOnly(ControlDat& control, const std::string& workDir);

// Reads and parses the file, and numbers a names-only list from the files beside it.
// Throws IoError when the file cannot be read; a file that is read but ends early or
// holds a bad field comes back with its fault set and with everything read up to that
// point.
ControlDat readControlDat(const std::string& path);

// The board's id alone, as bbsId() gives it, from the first five lines of the file;
// empty when it has fewer. Throws IoError when the file cannot be read.
std::string readBbsId(const std::string& path);

} // namespace packet
