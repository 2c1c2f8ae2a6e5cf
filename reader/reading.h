// Reading a packet: loading a conference's index into the message list, showing a
// message on the reader window, walking from message to message and from conference to
// conference, and the two ways in from the conference window.
//
// The reading state lives in ProgramState::reading, since packet opening and closing
// reset and close it too; the operations here reach the windows by their names through
// the toolkit: the conference window (its list LIST1), the message list and the reader
// window. The reply window's conference choice follows the conference selection through
// ProgramState::replyConferenceFollows.
#pragma once

#include "common/state.h"
#include "reader/outgoing_text.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {
class Toolkit;
}

// What the reading operations work on.
struct ReaderContext {
    ui::Toolkit& tk;
    ProgramState& state;
};

// The reader window's commands that other modules provide. An empty one does nothing.
struct ReaderHooks {
    std::function<void(const reader::AnsweredMessage&)> reply; // "&Reply"
    std::function<void()> exportMessage;                       // "&Export"
    std::function<void(const std::string& selected)>
        takeTag;                    // "&Take Tag", the highlighted text in UTF-8
    std::function<void()> ansiView; // Alt+A
    std::function<void()> ripView;  // Alt+V
};

// Registers the reader window "Main" and the message list window "Msglist".
void RegisterReaderWindows(ui::Toolkit& tk, ProgramState& state, ReaderHooks hooks = {});

// The conference window's actions. Each returns when the conference window is shown
// again: the conference window's own modal show ends when it is hidden, so the reading
// it starts runs in an event loop of its own until the user comes back to it.
void ReadConference(ReaderContext& r, int row);
void ReadPersonal(ReaderContext& r);

// The index file of a conference list line ("001.NDX" for conference 1).
std::string ConferenceIndexName(const std::string& conferenceLine);

// Opens the conference of LIST1's row and, in the reader, its message at index position
// (from 1), as when the user picks it in the message list; shown() runs once the
// message is on the reader. Returns when the conference window is shown again.
void ReadMessageAt(ReaderContext& r, int row, std::int32_t position,
                   const std::function<void()>& shown = {});

// Makes WorkDir + indexName the current index (the packet's own file, else the one built
// for a packet without it) and fills the message list from its records that name a
// message; the others are left out of the list and of IndexCount.
// Afterwards CurrentBlock 0 means the conference has no messages; the state is then
// mixed (the captions name the new conference, the rest may describe the old one). The
// message list always shows the current index: an index without messages empties it.
void LoadConferenceIndex(ReaderContext& r, const std::string& indexName);

// Shows the message whose header is block CurrentBlock on the reader window and marks
// it read; afterwards CurrentBlock names the block after the message. Shows nothing,
// and gives false, unless the current index names that block at the selected line of
// the message list; false too when the user cancelled before its header was read.
bool ShowMessage(ReaderContext& r);

// Selects in LIST1 the conference of CurrentHeader, and the same position in the reply
// window's CONFERENCE_LIST. False when LIST1 has no such conference (e-mail is
// conference 0, never listed): the selection then stays where it was.
bool SelectMessageConference(ReaderContext& r);
// The same for a conference number (the reply viewer selects its replies' conferences).
bool SelectConference(ReaderContext& r, std::uint16_t conference);
// The conference window of the toolkit, as ProgramState::conferenceWindow holds it.
std::unique_ptr<ConferenceWindow> ConferenceWindowOf(ui::Toolkit& tk, ProgramState& state);

// Lowers the unread count of the selected LIST1 entry by one.
void LowerUnreadCount(ReaderContext& r);

// The reader window's Next and Previous.
void NextMessage(ReaderContext& r);
void PreviousMessage(ReaderContext& r);

// Moves the MSG_LIST selection one entry, never past either end.
void SelectNextListEntry(ReaderContext& r);
void SelectPreviousListEntry(ReaderContext& r);

// The message list window's double click or Enter: shows the selected message on the
// reader window.
void OpenSelectedMessage(ReaderContext& r);
