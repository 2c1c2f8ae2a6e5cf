#include "reply/viewrep_window.h"

#include "common/cp437.h"
#include "common/file_layer.h"
#include "common/guard.h"
#include "common/qwk.h"
#include "reply/board_text.h"
#include "reply/new_message.h"
#include "reply/rep_view_window.h"
#include "reply/reply_file.h"
#include "reply/reply_packet.h"
#include "reply/reply_walk.h"
#include "reply/reply_window.h"
#include "reply/reply_writer.h"
#include "ui/toolkit.h"

#include <algorithm>
#include <memory>
#include <optional>

using namespace ui;

namespace reply {

namespace {

constexpr const char* kDeleted = "***DELETED***";

// While a reply whose conference the packet does not list is moved or edited, the
// reply window offers that conference as an entry of its own, selected: what the
// window showed before would otherwise pass for the reply's conference.
class UnlistedConference {
public:
    UnlistedConference(ComboBox& conferences, std::uint16_t number, bool listed)
        : conferences_(conferences) {
        if (listed) {
            return;
        }
        entry_ = " " + std::to_string(number);
        conferences_.addItem(*entry_);
        conferences_.setListIndex(conferences_.count() - 1);
    }
    ~UnlistedConference() {
        if (!entry_) {
            return;
        }
        for (int i = conferences_.count() - 1; i >= 0; --i) {
            if (conferences_.item(i) == *entry_) {
                const bool selected = conferences_.listIndex() == i;
                conferences_.removeItem(i);
                if (selected) {
                    conferences_.setListIndex(-1);
                    conferences_.setText("");
                }
                break;
            }
        }
    }
    UnlistedConference(const UnlistedConference&) = delete;
    UnlistedConference& operator=(const UnlistedConference&) = delete;

private:
    ComboBox& conferences_;
    std::optional<std::string> entry_;
};

// The reply window made ready for a stored reply: To, Subject and the sender from it
// (To and Subject whole where its QWKE lines give them), Private from its status;
// Carbon copies and Routed keep their state.
// The fields of a reply written in UTF-8 are UTF-8, those of any other CP437.
void prepareReplyWindow(ReplyForm& w, ProgramState& state, const qwk::Header& h,
                        const WholeFields& whole, const std::string& caption, bool utf8) {
    w.choose("Private", storedPrivate(h) ? Yes : No);
    w.setCaption(caption);
    const std::string to = whole.to.empty() ? std::string(qwk::fieldText(h.to)) : whole.to;
    const std::string subject =
        whole.subject.empty() ? std::string(qwk::fieldText(h.subject)) : whole.subject;
    if (utf8) {
        w.comboBox("TO_TEXT").setTextUtf8(to);
        w.textBox("R_Text", 1).setTextUtf8(subject);
    } else {
        w.comboBox("TO_TEXT").setText(to);
        w.textBox("R_Text", 1).setText(subject);
    }
    w.textBox("R_Text", 0).setText(state.UserName);
}

// The number of the message a stored reply answers, from its reference field; 0 when
// the field holds none.
std::int64_t answeredNumber(const qwk::Header& h) {
    const std::string_view text =
        qwk::trimBlanks(std::string_view(h.reference, sizeof h.reference));
    std::int64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return 0;
        }
        number = number * 10 + (c - '0');
    }
    return number;
}

// A question's second line, naming a reply by its record number, To and Subject (UTF-8).
std::string namedReply(std::int64_t record, std::string_view to, std::string_view subject) {
    return "Reply " + std::to_string(record) + " to " + std::string(qwk::trimBlanks(to)) + ": " +
           std::string(qwk::trimBlanks(subject));
}

// The same for the reply of a list entry (UTF-8), To and Subject as the entry shows them:
// columns of 25 characters.
std::string namedReply(std::string_view entry) {
    const std::int64_t record = entryRecord(entry);
    const std::u32string chars = decodeUtf8Text(entry);
    const std::size_t at = entryToColumn(entry);
    auto part = [&](std::size_t from) {
        return from < chars.size() ? encodeUtf8(chars.substr(from, 25)) : std::string();
    };
    return namedReply(record, part(at), part(at + 25));
}

} // namespace

// ------------------------------------------------------------------------ Viewrep

const FormLayout& ViewrepForm::layout() {
    static const FormLayout form = [] {
        FormLayout l;
        l.name = Name;
        l.caption = "Viewrep";
        l.rect = Rect{0, 0, 25, 80};
        l.controls = {
            {Kind::ListBox, "REP_LIST", -1, "", Rect{0, 0, 20, 78}},
            {Kind::Button, "REP_COM", Edit, "&Edit", Rect{20, 0, 3, 12}},
            {Kind::Button, "REP_COM", Delete, "&Delete", Rect{20, 13, 3, 12}},
            {Kind::Button, "REP_COM", Move, "&Move", Rect{20, 26, 3, 12}},
            {Kind::Button, "REP_COM", Exit, "E&xit", Rect{20, 65, 3, 12}},
            {Kind::Button, "REP_COM", View, "&View", Rect{20, 39, 3, 12}},
        };
        l.mainControl = "REP_LIST";
        l.placement = Placement::Fill;
        l.stretch = {{"REP_LIST", Stretch::Both}};
        l.keys.keys = {HelpKeys,          {"Alt+V", "View"},
                       {"Alt+E", "Edit"}, {"Alt+D", "Delete"},
                       {"Alt+M", "Move"}, {"Esc", "Exit", true, "Esc, Alt+X"}};
        return l;
    }();
    return form;
}

ViewrepForm::ViewrepForm(Toolkit& toolkit, ProgramState& state)
    : Form(toolkit, layout()), state_(state) {
    Events commands;
    commands.click = [this](int i) { command(i); };
    onArray("REP_COM", commands);
    button("REP_COM", Exit).setCancel(true);
}

void ViewrepForm::onLoad() {
    if (toolkit().isRegistered(ReplyForm::Name)) {
        toolkit().form<ReplyForm>(ReplyForm::Name).choose("ROUTE", No);
    }
    setCaption("View Your Replies to mail.");
    ListReplies();
}

std::string ViewrepForm::replyPath() const { return state_.config.WorkDir + state_.BbsId + ".MSG"; }

std::string ViewrepForm::entryFor(std::int64_t record, const qwk::Header& header, bool utf8) {
    const std::uint16_t number = header.conferenceNumber();
    std::string conference = " " + std::to_string(number);
    // Looked up by number: when no conference has it, the selection left from before
    // names another one, so the number stands alone.
    if (state_.conferences().selectConference(number)) {
        conference = conferencePart(number, state_.conferences().selectedName().value_or(""));
    }
    return utf8 ? replyListEntryUtf8(record, header,
                                     cp437::toUtf8(conference, cp437::Controls::Text))
                : replyListEntry(record, header, conference);
}

void ViewrepForm::ListReplies() {
    auto& list = listBox("REP_LIST");
    list.clear();
    const Configuration& c = state_.config;
    StandardGuard guard(state_.errors());
    guard.run([&] {
        // Without a board id there is no reply file to name.
        if (state_.BbsId.empty()) {
            return;
        }
        if (!files::exists(files::resolve(replyPath()))) {
            const std::string rep =
                files::findName(c.ReplyDir, state_.BbsId + ".REP").value_or(state_.BbsId + ".REP");
            // The reply packet's HEADERS.DAT (when it has one) comes out over the mail
            // packet's: its fields go into the reply file, and the mail packet's is put back.
            MailHeadersAside mailHeaders(c.WorkDir);
            state_.exitCapture.BeginExitCapture();
            state_.programs().runCaptured(c.ArchiverDir + "pkunzip",
                                          {c.ReplyDir + rep, "-o", c.WorkDir});
            state_.exitCapture.EndExitCapture();
            if (mailHeaders.unpackedOne()) {
                FoldEarlierReplyHeaders(state_, c.ReplyDir + rep, false);
            }
            mailHeaders.putBack();
            if (state_.exitCapture.ChildReturnCode() != 0) {
                toolkit().messageBox("PKunzip had trouble file not unzipped.", msgbox::OkOnly,
                                     "PKUNZIP ERROR!!!");
                return;
            }
            if (!files::exists(files::resolve(replyPath()))) {
                return;
            }
        }
        std::vector<StoredReply> replies;
        std::vector<bool> utf8; // each reply written in UTF-8
        guard.step([&] {
            auto file = openReplyFile(replyPath());
            replies = listedReplies(*file);
            utf8.clear();
            for (const auto& reply : replies) {
                utf8.push_back(isUtf8ReplyText(replyBlocks(*file, reply.record, reply.header)));
            }
        });
        for (std::size_t i = 0; i < replies.size(); ++i) {
            const StoredReply& reply = replies[i];
            state_.CurrentHeader = reply.header;
            if (i < utf8.size() && utf8[i]) {
                list.addItemUtf8(entryFor(reply.record, reply.header, true));
            } else {
                list.addItem(entryFor(reply.record, reply.header));
            }
        }
        fitRecordColumn();
        // The commands act on the highlighted reply: there always is one to see.
        if (list.count() > 0) {
            list.setListIndex(0);
        }
    });
}

std::int64_t ViewrepForm::selectedRecord() const {
    auto& list = listBox("REP_LIST");
    const int i = list.listIndex();
    if (i < 0 || i >= list.count() || list.item(i).find(kDeleted) != std::string::npos) {
        return 0;
    }
    return entryRecord(list.item(i));
}

std::string ViewrepForm::question(const std::string& text) const {
    auto& list = listBox("REP_LIST");
    const int i = list.listIndex();
    if (i < 0 || i >= list.count()) {
        return text;
    }
    return text + "\r" + namedReply(list.itemUtf8(i));
}

void ViewrepForm::fitRecordColumn() {
    auto& list = listBox("REP_LIST");
    std::size_t width = 0;
    for (int i = 0; i < list.count(); ++i) {
        width = std::max(width, std::to_string(entryRecord(list.item(i))).size());
    }
    for (int i = 0; i < list.count(); ++i) {
        const std::string& entry = list.item(i);
        const std::string utf8 = list.itemUtf8(i);
        // An entry given in UTF-8 stays one.
        if (cp437::toUtf8(entry, cp437::Controls::Text) == utf8) {
            std::string fitted = renumberedEntry(entry, entryRecord(entry), width);
            if (fitted != entry) {
                list.setItem(i, std::move(fitted));
            }
        } else {
            std::string fitted = renumberedEntry(utf8, entryRecord(utf8), width);
            if (fitted != utf8) {
                list.setItemUtf8(i, fitted);
            }
        }
    }
}

void ViewrepForm::removeEntry(std::int64_t record) {
    auto& list = listBox("REP_LIST");
    const int at = entryPosition(record);
    if (at < 0) {
        return;
    }
    list.removeItem(at);
    fitRecordColumn();
    // The next entry takes its place, else the last one.
    if (list.count() > 0) {
        list.setListIndex(std::min(at, list.count() - 1));
    }
}

int ViewrepForm::entryPosition(std::int64_t record) const {
    auto& list = listBox("REP_LIST");
    for (int i = 0; i < list.count(); ++i) {
        if (entryRecord(list.item(i)) == record) {
            return i;
        }
    }
    return -1;
}

void ViewrepForm::command(int index) {
    switch (index) {
    case Edit: edit(); break;
    case Delete: deleteReply(); break;
    case Move: move(); break;
    case Exit: unload(); break;
    case View: view(); break;
    }
}

void ViewrepForm::view() {
    const std::int64_t record = selectedRecord();
    if (record == 0) {
        return;
    }
    auto& window = toolkit().form<RepViewForm>(RepViewForm::Name);
    window.ViewReply(record);
    window.showModal();
    if (isLoaded()) {
        listBox("REP_LIST").setFocus();
    }
}

void ViewrepForm::deleteReply() {
    int answer =
        toolkit().messageBoxUtf8(question("Are you sure that you want to delete this Reply?"),
                                 msgbox::YesNo, "Are you Sure?");
    if (answer != msgbox::Yes) {
        return;
    }
    const std::int64_t record = selectedRecord();
    if (record == 0) {
        return;
    }
    StandardGuard guard(state_.errors());
    guard.run([&] {
        guard.step([&] {
            auto file = openReplyFile(replyPath());
            qwk::Header h = readReplyHeader(*file, record);
            state_.CurrentHeader = h;
            markDeleted(h);
            writeReplyHeader(*file, record, h);
            file->close();
            state_.CurrentHeader = h;
            // The entry goes once the file says so.
            removeEntry(record);
        });
    });
}

void ViewrepForm::move() {
    const std::int64_t record = selectedRecord();
    if (record == 0) {
        return;
    }
    auto& tk = toolkit();
    StandardGuard guard(state_.errors());
    guard.run([&] {
        qwk::Header h{};
        std::string text; // the text blocks as stored
        if (!guard.step([&] {
                auto file = openReplyFile(replyPath());
                h = readReplyHeader(*file, record);
                text = replyBlocks(*file, record, h);
            })) {
            return;
        }
        // A reply written in UTF-8 ends its lines, its header lines too, with LF.
        const bool utf8 = isUtf8ReplyText(text);
        const QwkeTop top = readQwkeHeaderLines(text, h, utf8 ? '\n' : qwk::LineEnd);
        state_.CurrentHeader = h;
        state_.conferences().selectConference(h.conferenceNumber());
        auto& w = tk.form<ReplyForm>(ReplyForm::Name);
        auto& conferences = w.comboBox("CONFERENCE_LIST");
        const int entry = ConferenceEntryIndex(conferences, h.conferenceNumber());
        UnlistedConference unlisted(conferences, h.conferenceNumber(), entry >= 0);
        if (entry >= 0) {
            conferences.setListIndex(entry);
        }
        prepareReplyWindow(w, state_, h, top.whole, "Move Reply to What Conference.", utf8);
        w.focusFirst(ReplyForm::FirstField::Ok);
        w.showModal();
        w.setCaption("Send Reply to");
        if (!state_.ReplyAccepted) {
            return;
        }
        h.status = w.privateMessage() ? qwk::status::PrivateUnread : qwk::status::PublicUnread;
        std::copy(std::begin(state_.ReplyHeader.to), std::end(state_.ReplyHeader.to), h.to);
        std::copy(std::begin(state_.ReplyHeader.from), std::end(state_.ReplyHeader.from), h.from);
        std::copy(std::begin(state_.ReplyHeader.subject), std::end(state_.ReplyHeader.subject),
                  h.subject);
        // The window's whole fields are UTF-8; a CP437 reply carries them in CP437.
        auto inReply = [utf8](const std::string& field) {
            return utf8 || field.empty() ? field : toBoardCp437(decodeUtf8Text(field));
        };
        const WholeFields whole{inReply(state_.ReplyLongHeader.to),
                                inReply(state_.ReplyLongHeader.from),
                                inReply(state_.ReplyLongHeader.subject)};
        state_.ReplyLongHeader = {};
        // The header holds the fields in the reply's own characters, as the writer puts
        // them: UTF-8 cut at a character, CP437 composed.
        auto fromWhole = [utf8](char(&field)[25], const std::string& given) {
            if (!given.empty()) {
                qwk::setField(field, utf8 ? cutUtf8(given, sizeof field) : given);
            }
        };
        fromWhole(h.to, whole.to);
        fromWhole(h.from, whole.from);
        fromWhole(h.subject, whole.subject);
        const int chosen = conferences.listIndex();
        if (chosen >= 0) {
            if (auto number = entryConference(conferences.item(chosen))) {
                qwk::setField(h.number, " " + std::to_string(*number));
                h.setConferenceNumber(*number);
            }
        }
        std::int64_t moved = 0;
        if (!guard.step([&] {
                auto file = openReplyFile(replyPath());
                moved = rewriteStoredReply(*file, record, h, text, top.length, whole, utf8);
                file->close();
            })) {
            return;
        }
        state_.CurrentHeader = h;
        auto& list = listBox("REP_LIST");
        for (int i = 0; moved != 0 && i < list.count(); ++i) {
            const std::int64_t at = entryRecord(list.item(i));
            if (at > record) {
                if (cp437::toUtf8(list.item(i), cp437::Controls::Text) == list.itemUtf8(i)) {
                    list.setItem(i, renumberedEntry(list.item(i), at + moved));
                } else {
                    list.setItemUtf8(i, renumberedEntry(list.itemUtf8(i), at + moved));
                }
            }
        }
        int at = entryPosition(record);
        if (at >= 0) {
            if (utf8) {
                list.setItemUtf8(at, entryFor(record, h, true));
            } else {
                list.setItem(at, entryFor(record, h));
            }
        }
        fitRecordColumn();
    });
}

void ViewrepForm::edit() {
    const std::int64_t record = selectedRecord();
    if (record == 0) {
        return;
    }
    auto& tk = toolkit();
    const Configuration& c = state_.config;
    const std::string editorFile = c.WorkDir + EditorFileName;
    StandardGuard guard(state_.errors());
    guard.run([&] {
        guard.step([&] {
            const std::string old = files::resolve(editorFile);
            if (files::exists(old)) {
                files::remove(old);
            }
            files::writeAll(editorFile, "");
        });
        qwk::Header h{};
        std::string text;
        bool utf8 = false;
        if (!guard.step([&] {
                auto file = openReplyFile(replyPath());
                h = readReplyHeader(*file, record);
                text = replyText(*file, record, h);
                utf8 = isUtf8ReplyText(replyBlocks(*file, record, h));
            })) {
            return;
        }
        // The QWKE lines are the header's, not the user's text: the reply window shows
        // what they say, and the new copy gets them afresh from the window.
        const QwkeTop top = readQwkeHeaderLines(text, h, '\r');
        state_.CurrentHeader = h;
        state_.conferences().selectConference(h.conferenceNumber());
        auto& w = tk.form<ReplyForm>(ReplyForm::Name);
        auto& conferences = w.comboBox("CONFERENCE_LIST");
        const bool listed = ConferenceEntryIndex(conferences, h.conferenceNumber()) >= 0;
        UnlistedConference unlisted(conferences, h.conferenceNumber(), listed);
        prepareReplyWindow(w, state_, h, top.whole, "Edit Reply.", utf8);
        // The header is filled: Enter goes on to the text.
        w.focusFirst(ReplyForm::FirstField::Ok);
        w.showModal();
        w.setCaption("Send Reply to");
        if (!state_.ReplyAccepted) {
            return;
        }
        if (!guard.step([&] {
                // Nor is the line that keeps the text's top from reading as header lines.
                std::string_view own = std::string_view(text).substr(top.length);
                own.remove_prefix(guardLength(own, '\r'));
                files::writeAll(files::resolve(editorFile), editorFileText(editLines(own), utf8));
            })) {
            return;
        }
        if (!RunEditor(tk, state_, files::resolve(editorFile))) {
            state_.ReplyLongHeader = {};
            return;
        }
        // The reply is named as the window now addresses it.
        auto whole = [](const std::string& typed, std::string_view field) {
            return typed.empty() ? cp437::toUtf8(qwk::trimBlanks(field), cp437::Controls::Text)
                                 : typed;
        };
        const std::string named = namedReply(
            record, whole(state_.ReplyLongHeader.to, qwk::fieldText(state_.ReplyHeader.to)),
            whole(state_.ReplyLongHeader.subject, qwk::fieldText(state_.ReplyHeader.subject)));
        int answer = tk.messageBoxUtf8("Do you want to save this new reply?\r" + named,
                                       msgbox::YesNo, "Save Changed Reply");
        if (answer != msgbox::Yes) {
            state_.ReplyLongHeader = {};
            return;
        }
        auto& list = listBox("REP_LIST");
        // The new copy and the old one's deleted mark go into the file in one write.
        const bool stored = StoreReplyText(
            tk, state_, false,
            [&](std::int64_t copy, const qwk::Header& header, bool utf8Copy) {
                if (utf8Copy) {
                    list.addItemUtf8(entryFor(copy, header, true));
                } else {
                    list.addItem(entryFor(copy, header));
                }
            },
            answeredNumber(h), record);
        // Nothing stored (an empty editor's file, a failed write): the reply stays as it
        // was. Its entry goes once the file says it is deleted.
        bool replaced = false;
        if (stored) {
            guard.step([&] {
                auto file = openReplyFile(replyPath());
                replaced = readReplyHeader(*file, record).isDeletedReply();
            });
        }
        if (replaced) {
            removeEntry(record);
        }
        fitRecordColumn();
    });
}

// -------------------------------------------------------------------------- entry

void RegisterReplyViewer(Toolkit& tk, ProgramState& state) {
    tk.registerForm(ViewrepForm::Name,
                    [&tk, &state] { return std::make_unique<ViewrepForm>(tk, state); });
    tk.registerForm(RepViewForm::Name,
                    [&tk, &state] { return std::make_unique<RepViewForm>(tk, state); });
}

void ShowReplies(Toolkit& tk, ProgramState& state) {
    (void)state;
    tk.form(ViewrepForm::Name).showModal();
}

} // namespace reply
