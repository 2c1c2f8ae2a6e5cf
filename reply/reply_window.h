// The reply window "REPLY_PR": the sender, the recipient, the subject, the conference,
// and whether the message is private, routed to a CircuitNet node or copied to others.
// Ok writes From, To and Subject into ReplyHeader; the reply writer reads the rest of
// the choices from the window when it stores the message.
#pragma once

#include "common/state.h"
#include "ui/form.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace reply {

// Option pairs: index 0 is "Yes", index 1 "No".
constexpr int Yes = 0;
constexpr int No = 1;

class ReplyForm : public ui::Form {
public:
    static constexpr const char* Name = "REPLY_PR";
    enum Command { Ok = 0, Abort = 1 };
    enum CarbonCommand { Add = 0, Delete = 1, Cancel = 2, CarbonOk = 3 };

    ReplyForm(ui::Toolkit& toolkit, ProgramState& state);
    static const ui::FormLayout& layout();

    void onLoad() override;

    // Where the user types first: the recipient of a new message, the subject of a
    // reply, Ok where the fields are filled already; the sender, or the list of carbon
    // copies (its frame shown), where one of them is to be changed. Callers set it
    // before showing.
    enum class FirstField { To, Subject, Ok, From, CarbonCopies };
    void focusFirst(FirstField field);

    // Selects Yes or No of an option pair ("ROUTE", "Private", "Carbon", "Carbon_ROUTE").
    void choose(const std::string& pair, int which);
    bool chosen(const std::string& pair, int which) const;

    // What the reply writer reads.
    bool privateMessage() const { return chosen("Private", Yes); }
    bool carbonCopies() const { return chosen("Carbon", Yes); }

private:
    void command(int index);
    void carbonCommand(int index);
    void routeChanged();
    void carbonChanged();
    void carbonRouteFocused();
    void addCarbonCopy();
    void showCarbonFrame(bool show);
    static ui::KeyTable keys(bool carbonFrame);
    void keepFocusShown(ui::Control& target);

    ProgramState& state_;
};

// Selects the first entry of the list that contains the text (blanks at both ends
// removed), letters compared without regard to case; selects nothing and empties the
// field when no entry contains it. An empty text selects the first entry.
void FindInList(ui::ComboBox& list, const std::string& text);

// The entry of the reply window's conference list for the conference, or -1: the list
// leaves out the read-only conferences, so its rows are not the conference window's.
int ConferenceEntryIndex(const ui::ComboBox& conferences, std::uint16_t number);

inline constexpr const char* ReadOnlyConferenceText =
    "The board accepts no messages in this conference.";
// Reply and Enter Msg in a conference that TOREADER.EXT marks read-only: the user is
// told, and true is returned, instead of a reply being written that the board refuses.
bool RefuseReadOnlyConference(ui::Toolkit& tk, const ProgramState& state, std::uint16_t number);

} // namespace reply
