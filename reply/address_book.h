// The address book NAMES.TP and the node list CNET.TP in the current directory: the
// names and node entries the reply window offers, the senders recorded as the user
// answers them, and the recorded senders appended to the address book at the end.
#pragma once

#include "common/state.h"

#include <string>
#include <string_view>
#include <vector>

namespace ui {
class Toolkit;
}

namespace reply {

class ReplyForm;

inline constexpr const char* AddressBookFile = "NAMES.TP";
inline constexpr const char* NodeListFile = "CNET.TP";

// The names of the address book in UTF-8, blanks at both ends removed, empty lines left
// out; none when the file is missing. Each line is read as UTF-8 when it is valid UTF-8,
// else as CP437, whatever the other lines are.
std::vector<std::string> AddressBookNames();
// The entries of the node list in upper case, blanks at both ends removed, empty lines
// left out; none when the file is missing.
std::vector<std::string> NodeListEntries();

// Fills the reply window's lists as it loads: the address book into TO_TEXT and
// CC_NAME, the node list into CNET and CARBON_NODE, and the senders recorded in this
// run into ADDRESS and, most recent first, at the top of TO_TEXT.
void LoadAddressLists(ReplyForm& window, const ProgramState& state);

// Records the sender of the message answered (CurrentHeader) unless an entry of the
// TO_TEXT list contains the name already (blanks at both ends removed, upper case,
// letter case significant): the name as stored goes to the top of TO_TEXT, to ADDRESS
// and to the run's correspondents. The names are UTF-8: a UTF-8 message's (utf8) field
// as it stands, a CP437 one's decoded.
void RecordCorrespondent(ui::Toolkit& tk, ProgramState& state, bool utf8 = false);

// The opening window's Exit: offers to append the correspondents of this run to the
// address book.
void SaveCorrespondents(ui::Toolkit& tk, ProgramState& state);

// Appends the names (UTF-8) to the address book at path, each ended by CR LF, in the
// encoding the file has (UTF-8 for a new file or one that is UTF-8, CP437 otherwise, a
// character CP437 lacks as "?"); a last
// line without its line end gets one first. Throws IoError.
void AppendToAddressBook(const std::string& path, const std::vector<std::string>& names);

} // namespace reply
