// The conference table of an open packet: one entry per conference of CONTROL.DAT
// (conference 0 left out) with its total, personal and unread counts, the conference
// window's list line and the reply window's choice entry.
//
// Packet opening drives the packet's domain steps right after unpacking, in this order
// (the guards are the program's; progress is the progress window as a packet::Progress):
//
//     fatal.step([&] { packet::buildMissingIndexes(workDir); });   // throws IoError
//     StandardGuard guard(state.errors());
//     packet::PersonalMail mail = packet::countPersonalMail(workDir, guard);
//     state.PersonalConference = mail.conferences;  // and tell the user: mail.present, count()
//     packet::ConferenceTable table = packet::buildConferenceTable(
//         workDir, state.FirstOpen, state.PersonalConference, guard, progress);
//     if (!table.controlFound) { ... "Trouble Here!" and the end of the program ... }
//     packet::storeOpenPacketValues(state, table);
//     for (const auto& c : table.conferences) { LIST1 gets c.listLine,
//                                               CONFERENCE_LIST gets c.replyEntry; }
//     BBS_NAME and SYSOP_NAME: table.control.boardName and table.control.sysopName.
#pragma once

#include "packet/control_dat.h"
#include "packet/progress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Guard;
struct ProgramState;

namespace packet {

// Columns (from 0) of the conference list line. The number field holds a blank and
// the digits; the unread field is rewritten in place when a message is read.
namespace conference_line {
constexpr std::size_t NumberColumn = 0;
constexpr std::size_t TotalColumn = 10;
constexpr std::size_t PersonalColumn = 20;
constexpr std::size_t UnreadColumn = 30;
constexpr std::size_t NameColumn = 44;
// The width of a line whose name has 13 characters or fewer; a longer name makes the
// line longer, and the list shows as much of it as it has room for.
constexpr std::size_t Width = NameColumn + ConferenceNameWidth; // 57
} // namespace conference_line

struct ConferenceEntry {
    std::uint16_t number = 0;
    std::string name;          // whole, at least 13 characters
    bool hasIndex = false;     // WorkDir holds its index file, the packet's or one built
    std::string indexFile;     // that file's name
    std::int64_t records = 0;  // its whole records that name a message (the total)
    std::int64_t nonBlank = 0; // of them, those whose message status is not blank
    // Whole records naming no message of MESSAGES.DAT: left out of every count.
    std::int64_t badRecords = 0;
    std::int64_t personal = 0; // personal messages in the conference
    std::int64_t unread = 0;   // the total less the non-blank

    // The texts of the list line's columns; "*" stands for none.
    std::string totalText;
    std::string personalText;
    std::string unreadText;
    std::string listLine;   // the conference window's list line
    std::string replyEntry; // the reply window's conference choice entry
};

struct ConferenceTable {
    bool controlFound = false; // WorkDir held CONTROL.DAT; nothing else is set without it
    ControlDat control;        // as far as it could be read
    std::vector<ConferenceEntry> conferences; // CONTROL.DAT order
    bool cancelled = false; // the user left the step; the table holds what was built

    std::vector<std::string> listLines() const;
    std::vector<std::string> replyEntries() const;
};

// Builds the table from the files in workDir, as an operation of its own under guard
// (its boundary is this call):
// - reading CONTROL.DAT is one step; a file that ends early or holds a bad number
//   fails it with a ControlDatError (the first fault), and skipping it goes on with
//   the conferences read: all but those of bad number lines, up to where the file
//   broke off;
// - opening MESSAGES.DAT is one step, taken at the first conference with an index;
// - each conference with an index file (the packet's or one built) is one step: the
//   index is read, and the header of every record that names a message (namesMessage;
//   the others are left out of every count, without a failure). On a first opening a
//   status "-" becomes " " and "`" becomes "~" in MESSAGES.DAT. Headers that cannot be
//   read count as read; the step fails once, after the last record, with the first
//   failure met. Once such a failure was skipped, the same failure in later
//   conferences is not asked about again.
// progress is started with the number of conferences and advanced to i + 1 before
// conference i (from 0) is counted, conference 0 excepted; it is finished on every
// way out.
ConferenceTable buildConferenceTable(const std::string& workDir, bool firstOpen,
                                     const std::vector<std::uint16_t>& personalConferences,
                                     Guard& guard, Progress& progress);

// The same table built ahead of its turn (while a window waits for the user), without a
// word to the user and without progress: only a table built whole, every step of it
// without a failure, is given. Anything less is left for buildConferenceTable to build
// again at its turn, where each failure is asked about as ever (a first opening's status
// changes made here are found made, and count the same).
std::optional<ConferenceTable>
prepareConferenceTable(const std::string& workDir, bool firstOpen,
                       const std::vector<std::uint16_t>& personalConferences);

// A prepared table at its turn: progress is started, advanced and finished as
// buildConferenceTable does it while it counts.
ConferenceTable presentConferenceTable(ConferenceTable prepared, Progress& progress);

// BbsId, UserName, WelcomeFile and the reply header block from the table's CONTROL.DAT.
void storeOpenPacketValues(ProgramState& state, const ConferenceTable& table);

// ---------------------------------------------------------------- lines and entries

// The list line: the number with a blank in front, then the total, personal and
// unread texts and the name (whole, filled to 13 characters), each field starting at
// its column.
std::string conferenceListLine(std::uint16_t number, std::string_view total,
                               std::string_view personal, std::string_view unread,
                               std::string_view name);
// A blank, the number, a blank and the name (whole, filled to 13 characters).
std::string replyConferenceEntry(std::uint16_t number, std::string_view name);

// The conference number of a list line, from its whole number field (a number of four
// or five digits does not fit in the field's first four characters).
std::optional<std::uint16_t> conferenceOfListLine(std::string_view line);
// The number at the start of a reply-window entry, up to the blank after its digits.
std::optional<std::uint16_t> conferenceOfReplyEntry(std::string_view entry);

} // namespace packet
