#include "reply/quote.h"

#include "common/cp437.h"
#include "common/file_layer.h"
#include "common/guard.h"
#include "message/codec.h"
#include "message/fields.h"
#include "message/lines.h"
#include "reader/outgoing_text.h"
#include "reply/address_book.h"
#include "reply/new_message.h"
#include "reply/reply_file.h"
#include "reply/reply_window.h"
#include "reply/reply_writer.h"
#include "ui/toolkit.h"

namespace reply {

namespace {

// The editor's file as the editor is handed it.
constexpr const char* EditorName = "TTemp.txt";

std::u32string withoutTrailingBlanks(std::u32string_view s) {
    std::size_t end = s.find_last_not_of(U' ');
    return std::u32string(s.substr(0, end == std::u32string_view::npos ? 0 : end + 1));
}

bool alreadyQuoted(std::u32string_view line) {
    return line.substr(0, 4).find(U'>') != std::u32string_view::npos;
}

// The line behind the prefix, in pieces of at most QuoteWidth characters with the
// prefix, broken after the last blank that fits (or cut where no blank does). The
// blanks at a break go; blanks at the end are cut at the width, never wrapped, so the
// filling of the last block stays one line.
void wrapInto(std::vector<std::u32string>& out, const std::u32string& prefix,
              std::u32string_view line) {
    const std::size_t room = QuoteWidth > prefix.size() ? QuoteWidth - prefix.size() : 1;
    bool first = true;
    while (first || !line.empty()) {
        if (line.size() <= room ||
            line.substr(room).find_first_not_of(U' ') == std::u32string_view::npos) {
            if (line.size() > room) {
                line = line.substr(0, room);
            }
            out.push_back(prefix + std::u32string(line));
            return;
        }
        std::size_t cut = room;
        std::size_t blank = line.substr(0, room + 1).find_last_of(U' ');
        if (blank != std::u32string_view::npos && blank > 0 &&
            line.substr(0, blank).find_first_not_of(U' ') != std::u32string_view::npos) {
            cut = blank;
        }
        out.push_back(prefix + withoutTrailingBlanks(line.substr(0, cut)));
        line.remove_prefix(cut);
        std::size_t next = line.find_first_not_of(U' ');
        line.remove_prefix(next == std::u32string_view::npos ? line.size() : next);
        first = false;
    }
}

bool isNone(const std::string& setting) {
    return files::sameName(qwk::trimBlanks(setting), "NONE");
}

bool isPrivate(const qwk::Header& h) {
    return h.status == qwk::status::PrivateUnread || h.status == qwk::status::PrivateRead ||
           h.conferenceNumber() == 0;
}

// The reply window's conference for the answer: the message's own. A conference the
// list lacks (e-mail is conference 0, which no packet lists) gets an entry of its own
// after the listed ones, so that the answer never goes to another conference.
void chooseConference(ProgramState& state, const qwk::Header& answered, ReplyForm& window) {
    const std::uint16_t number = answered.conferenceNumber();
    auto& conferences = window.comboBox("CONFERENCE_LIST");
    state.conferences().selectConference(number);
    if (int at = ConferenceEntryIndex(conferences, number); at >= 0) {
        conferences.setListIndex(at);
        return;
    }
    const std::string name = number == 0 ? "E-mail" : "Conference " + std::to_string(number);
    conferences.addItem(" " + std::to_string(number) + " " + name);
    conferences.setListIndex(conferences.count() - 1);
}

// The number of the message answered, for the header's reference field; 0 when the
// message number field holds no number.
std::int64_t messageNumber(const qwk::Header& h) {
    std::string_view digits = qwk::trimmedField(h.number);
    if (digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return 0;
    }
    return std::stoll(std::string(digits));
}

} // namespace

std::u32string QuoteHeader(const reader::HeaderText& fields) {
    return U">>>>>>Quoting " + fields.from + U" to " + fields.to + U" <<<<<<";
}

std::u32string QuotePrefix(std::u32string_view from) {
    std::u32string initials;
    for (const auto& word : message::pieces(from, U" ", 3)) {
        if (initials.size() < 2) {
            initials += word.front();
        }
    }
    return initials + U"> ";
}

std::vector<std::u32string> QuotedLines(std::u32string_view prefix, std::u32string_view text) {
    // Ctrl-Z (or NUL) filling the last block is padding like the blanks: read back from
    // the editor's file its glyph would be a Ctrl-Z in the reply again.
    std::u32string source(text);
    for (std::size_t i = message::paddingStart(text); i < source.size(); ++i) {
        source[i] = U' ';
    }
    std::vector<std::u32string> quoted;
    const std::u32string ownPrefix(prefix);
    for (const auto& piece : message::pieces(source, U"\r\n", QuoteLineLimit)) {
        const std::u32string line = reader::ExpandTabs(piece);
        if (alreadyQuoted(line)) {
            quoted.push_back(line);
        } else {
            wrapInto(quoted, ownPrefix, line);
        }
    }
    std::vector<std::u32string> out;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        out.push_back(quoted[i]);
        if (i + 1 < quoted.size() && quoted[i].substr(0, 3) != quoted[i + 1].substr(0, 3)) {
            out.emplace_back();
        }
    }
    return out;
}

std::string QuotedFile(const reader::HeaderText& fields, std::u32string_view text) {
    std::string file = reader::FileText(QuoteHeader(fields)) + "\r\n\r\n";
    for (const auto& line : QuotedLines(QuotePrefix(fields.from), text)) {
        file += reader::FileText(line);
        file += "\r\n";
    }
    return file;
}

bool QuoteMessage(ui::Toolkit& tk, ProgramState& state, const reader::AnsweredMessage& message) {
    // The message's own lines as the reader shows them, never the lines it wraps.
    const std::u32string* source = &message.text;
    QuietGuard guard;
    guard.run([&] {
        if (message.highlighted) {
            int answer =
                tk.messageBox("You have selected some text.\rIs this the text you want quoted?",
                              msgbox::YesNo, "Quote Highlighted Text");
            if (answer == msgbox::Yes) {
                source = &message.highlight;
            }
        }
        if (message.dropHighlight) {
            message.dropHighlight();
        }
        const std::string path = files::resolve(state.config.WorkDir + EditorName);
        guard.step([&] {
            if (files::exists(path)) {
                files::remove(path);
            }
        });
        guard.step([&] { files::writeAll(path, QuotedFile(message.fields, *source)); });
    });
    return RunEditor(tk, state, files::resolve(state.config.WorkDir + EditorName));
}

bool StartEmptyReply(ui::Toolkit& tk, ProgramState& state) {
    const std::string path = files::resolve(state.config.WorkDir + EditorName);
    StandardGuard guard(state.errors());
    guard.run([&] {
        guard.step([&] {
            if (files::exists(path)) {
                files::remove(path);
            }
        });
    });
    return RunEditor(tk, state, files::resolve(state.config.WorkDir + EditorName));
}

void ReplyToMessage(ui::Toolkit& tk, ProgramState& state, const reader::AnsweredMessage& message) {
    const qwk::Header& answered = message.header;
    if (RefuseReadOnlyConference(tk, state, answered.conferenceNumber())) {
        return;
    }
    auto& window = tk.form<ReplyForm>(ReplyForm::Name);
    window.choose("ROUTE", No);
    window.choose("Private", isPrivate(answered) ? Yes : No);
    window.choose("Carbon", No);
    // The fields decoded as the reader decodes them (a UTF-8 message's as UTF-8).
    auto decoded = [&message](std::string_view field) {
        return message.utf8 ? std::string(field) : message::toUtf8(message::fromCp437(field));
    };
    window.comboBox("TO_TEXT").setTextUtf8(decoded(qwk::fieldText(answered.from)));
    window.textBox("R_Text", 1).setTextUtf8(decoded(qwk::fieldText(answered.subject)));
    // A sender or subject longer than the header holds (a QWKE line or HEADERS.DAT):
    // the answer goes to the whole name, and its subject is the whole one.
    const ReplyWholeFields& whole = message.whole;
    if (!whole.to.empty()) {
        window.comboBox("TO_TEXT").setTextUtf8(whole.to);
    }
    if (!whole.subject.empty()) {
        window.textBox("R_Text", 1).setTextUtf8(whole.subject);
    }
    chooseConference(state, answered, window);
    window.textBox("R_Text", 0).setText(state.UserName);
    window.focusFirst(ReplyForm::FirstField::Subject);
    window.showModal();
    if (!state.ReplyAccepted) {
        return;
    }
    RecordCorrespondent(tk, state, message.utf8);

    bool edited = false;
    if (message.highlighted) {
        edited = QuoteMessage(tk, state, message);
    } else {
        int answer = tk.messageBox("Do you want to quote message?", msgbox::YesNo,
                                   "Quote original message?");
        edited =
            answer == msgbox::Yes ? QuoteMessage(tk, state, message) : StartEmptyReply(tk, state);
    }
    if (!edited) {
        return;
    }
    const Configuration& c = state.config;
    if (!isNone(c.SpellChecker)) {
        int answer = tk.messageBox("Spell Check this reply?", msgbox::YesNo, "Spell Check ?");
        if (answer == msgbox::Yes) {
            RunSpellChecker(tk, state, files::resolve(c.WorkDir + "Ttemp.txt"));
        }
    }
    int save = tk.messageBox("Save this reply?", msgbox::YesNo, "Save This Message to Disk.");
    if (save == msgbox::Yes) {
        WriteReply(tk, state, messageNumber(answered));
    } else {
        const std::string path = files::resolve(c.WorkDir + EditorName);
        StandardGuard guard(state.errors());
        guard.run([&] {
            guard.step([&] {
                if (files::exists(path)) {
                    files::remove(path);
                }
            });
        });
    }
}

} // namespace reply
