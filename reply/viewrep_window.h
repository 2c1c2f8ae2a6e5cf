// The reply viewer "Viewrep": the replies stored in the open packet's reply file, and
// the commands that view, edit, move and delete one of them (View shows the reply in
// the reply view window, reply/rep_view_window.h).
#pragma once

#include "common/state.h"
#include "ui/form.h"

#include <cstdint>
#include <string>

namespace reply {

class ViewrepForm : public ui::Form {
public:
    static constexpr const char* Name = "Viewrep";
    enum Command { Edit = 0, Delete = 1, Move = 2, Exit = 3, View = 4 };

    ViewrepForm(ui::Toolkit& toolkit, ProgramState& state);
    static const ui::FormLayout& layout();

    void onLoad() override;

    // Fills REP_LIST from the reply file, unpacking the reply packet first when the
    // work directory holds no reply file.
    void ListReplies();

private:
    void command(int index);
    void view();
    void deleteReply();
    void move();
    void edit();

    // The header record number of the selected entry; 0 when none is selected or the
    // entry is a deleted one.
    std::int64_t selectedRecord() const;
    // The position of the entry of a record, -1 when none lists it.
    int entryPosition(std::int64_t record) const;
    // Every entry's record number at the right of a column as wide as the largest one.
    void fitRecordColumn();
    // The entry of a record taken off the list, the next one (else the last) selected.
    void removeEntry(std::int64_t record);
    // A question's text, and a second line naming the selected reply, in UTF-8.
    std::string question(const std::string& text) const;
    // The entry of a reply; selects its conference as listing does.
    // The list entry of a reply; in UTF-8 for a reply written in UTF-8 (utf8).
    std::string entryFor(std::int64_t record, const qwk::Header& header, bool utf8 = false);
    std::string replyPath() const;

    ProgramState& state_;
};

// Registers "Viewrep" and "Rep_view".
void RegisterReplyViewer(ui::Toolkit& tk, ProgramState& state);

// The conference window's "&Replies": the reply viewer shown modally until its Exit.
void ShowReplies(ui::Toolkit& tk, ProgramState& state);

} // namespace reply
