#include "reader/quote.h"

#include "common/cp437.h"
#include "common/files.h"
#include "common/guard.h"
#include "common/text_split.h"
#include "reader/main_window.h"
#include "reader/message_text.h"
#include "reader/reading.h"
#include "reply/address_book.h"
#include "reply/new_message.h"
#include "reply/reply_file.h"
#include "reply/reply_window.h"
#include "reply/reply_writer.h"
#include "ui/toolkit.h"
#include "ui/unicode.h"

namespace reader {

namespace {

// The editor's file as the editor is handed it.
constexpr const char* EditorName = "TTemp.txt";
// Message lines end at CR, at LF (UTF-8 packets) and at the QWK separator 227.
constexpr std::string_view LineEnds = "\r\n\xE3";

std::string withoutTrailingBlanks(std::string_view s) {
    std::size_t end = s.find_last_not_of(' ');
    return std::string(s.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

bool alreadyQuoted(std::string_view line) {
    return line.substr(0, 4).find('>') != std::string_view::npos;
}

// The line behind the prefix, in pieces of at most QuoteWidth characters with the
// prefix, broken after the last blank that fits (or cut where no blank does). The
// blanks at a break go; blanks at the end are cut at the width, never wrapped, so the
// filling of the last block stays one line.
void wrapInto(std::vector<std::string>& out, const std::string& prefix, std::string_view line) {
    const std::size_t room = QuoteWidth > prefix.size() ? QuoteWidth - prefix.size() : 1;
    bool first = true;
    while (first || !line.empty()) {
        if (line.size() <= room ||
            line.substr(room).find_first_not_of(' ') == std::string_view::npos) {
            if (line.size() > room) {
                line = line.substr(0, room);
            }
            out.push_back(prefix + std::string(line));
            return;
        }
        std::size_t cut = room;
        std::size_t blank = line.substr(0, room + 1).find_last_of(' ');
        if (blank != std::string_view::npos && blank > 0 &&
            line.substr(0, blank).find_first_not_of(' ') != std::string_view::npos) {
            cut = blank;
        }
        out.push_back(prefix + withoutTrailingBlanks(line.substr(0, cut)));
        line.remove_prefix(cut);
        std::size_t next = line.find_first_not_of(' ');
        line.remove_prefix(next == std::string_view::npos ? line.size() : next);
        first = false;
    }
}

bool isNone(const std::string& setting) {
    return files::sameName(qwk::trimBlanks(setting), "NONE");
}

ui::TextBox& messageBox(ui::Toolkit& tk) {
    return tk.form(MainForm::Name).textBox("Message");
}

bool isPrivate(const qwk::Header& h) {
    return h.status == qwk::status::PrivateUnread || h.status == qwk::status::PrivateRead ||
           h.conferenceNumber() == 0;
}

// The reply window's conference for the answer: the message's own. A conference the
// list lacks (e-mail is conference 0, which no packet lists) gets an entry of its own
// after the listed ones, so that the answer never goes to another conference.
void chooseConference(ui::Toolkit& tk, ProgramState& state, reply::ReplyForm& window) {
    ReaderContext r{tk, state};
    const std::uint16_t number = state.CurrentHeader.conferenceNumber();
    auto& conferences = window.comboBox("CONFERENCE_LIST");
    SelectMessageConference(r);
    if (int at = reply::ConferenceEntryIndex(conferences, number); at >= 0) {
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

std::string QuoteHeader(const qwk::Header& header) {
    return ">>>>>>Quoting " + withoutTrailingBlanks(qwk::fieldText(header.from)) + " to " +
           withoutTrailingBlanks(qwk::fieldText(header.to)) + " <<<<<<";
}

std::string QuotePrefix(std::string_view from) {
    std::string initials;
    for (const auto& word : SplitText(from, " ", 3)) {
        if (initials.size() < 2) {
            initials += word.front();
        }
    }
    return initials + "> ";
}

std::vector<std::string> QuotedLines(std::string_view prefix, std::string_view text) {
    // Ctrl-Z (or NUL) filling the last block is padding like the blanks: read back from
    // the editor's file its glyph would be a Ctrl-Z in the reply again.
    std::string source(text);
    const std::size_t last = source.find_last_not_of(std::string_view(" \0\x1A", 3));
    for (std::size_t i = last == std::string::npos ? 0 : last + 1; i < source.size(); ++i) {
        source[i] = ' ';
    }
    std::vector<std::string> quoted;
    for (const auto& line : SplitText(source, LineEnds, QuoteLineLimit)) {
        if (alreadyQuoted(line)) {
            quoted.push_back(line);
        } else {
            wrapInto(quoted, std::string(prefix), line);
        }
    }
    std::vector<std::string> out;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        out.push_back(quoted[i]);
        if (i + 1 < quoted.size() && quoted[i].substr(0, 3) != quoted[i + 1].substr(0, 3)) {
            out.emplace_back();
        }
    }
    return out;
}

std::string QuotedFile(const qwk::Header& header, std::string_view text) {
    std::string file = cp437::toUtf8(QuoteHeader(header)) + "\r\n\r\n";
    const std::string prefix = QuotePrefix(qwk::fieldText(header.from));
    for (const auto& line : QuotedLines(prefix, text)) {
        file += cp437::toUtf8(line);
        file += "\r\n";
    }
    return file;
}

bool QuoteMessage(ui::Toolkit& tk, ProgramState& state) {
    ui::TextBox& message = messageBox(tk);
    // The message's own lines as the reader shows them, never the lines it wraps.
    std::string source = ReaderOwnTextCp437(tk, false);
    QuietGuard guard;
    guard.run([&] {
        if (message.selLength() > 0) {
            int answer =
                tk.messageBox("You have selected some text.\rIs this the text you want quoted?",
                              msgbox::YesNo, "Quote Highlighted Text");
            if (answer == msgbox::Yes) {
                source = ReaderOwnTextCp437(tk, true);
            }
        }
        message.setSelLength(0);
        const std::string path = files::resolve(state.config.WorkDir + EditorName);
        guard.step([&] {
            if (files::exists(path)) {
                files::remove(path);
            }
        });
        guard.step([&] { files::writeAll(path, QuotedFile(state.CurrentHeader, source)); });
    });
    return reply::RunEditor(tk, state, files::resolve(state.config.WorkDir + EditorName));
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
    return reply::RunEditor(tk, state, files::resolve(state.config.WorkDir + EditorName));
}

ReplyWholeFields WholeAnswerFields(const reader::MessageText& message,
                                   const qwk::Header& answered) {
    ReplyWholeFields whole;
    const std::string from = ui::unicode::toCp437(message.from);
    const std::string subject = ui::unicode::toCp437(message.subject);
    const std::string storedFrom(qwk::fieldText(answered.from));
    const std::string storedSubject(qwk::fieldText(answered.subject));
    // Only a longer text that the stored field begins is the same field whole.
    auto longer = [](const std::string& w, const std::string& stored) {
        return w.size() > stored.size() && w.compare(0, stored.size(), stored) == 0;
    };
    if (longer(from, storedFrom)) {
        whole.to = from;
    }
    // The subject as the message has it, without a prefix: every answer in a thread
    // carries the same one, whatever its length.
    if (longer(subject, storedSubject)) {
        whole.subject = subject;
    }
    return whole;
}

void ReplyToMessage(ui::Toolkit& tk, ProgramState& state) {
    if (reply::RefuseReadOnlyConference(tk, state, state.CurrentHeader.conferenceNumber())) {
        return;
    }
    auto& window = tk.form<reply::ReplyForm>(reply::ReplyForm::Name);
    const qwk::Header& answered = state.CurrentHeader;
    window.choose("ROUTE", reply::No);
    window.choose("Private", isPrivate(answered) ? reply::Yes : reply::No);
    window.choose("Carbon", reply::No);
    window.comboBox("TO_TEXT").setText(std::string(qwk::fieldText(answered.from)));
    window.textBox("R_Text", 1).setText(std::string(qwk::fieldText(answered.subject)));
    // A sender or subject longer than the header holds (a QWKE line or HEADERS.DAT):
    // the answer goes to the whole name, and its subject is the whole one.
    const auto whole = WholeAnswerFields(tk.form<MainForm>(MainForm::Name).messageText(),
                                         answered);
    if (!whole.to.empty()) {
        window.comboBox("TO_TEXT").setText(whole.to);
    }
    if (!whole.subject.empty()) {
        window.textBox("R_Text", 1).setText(whole.subject);
    }
    chooseConference(tk, state, window);
    window.textBox("R_Text", 0).setText(state.UserName);
    window.focusFirst(reply::ReplyForm::FirstField::Subject);
    window.showModal();
    if (!state.ReplyAccepted) {
        return;
    }
    reply::RecordCorrespondent(tk, state);

    const bool highlighted = messageBox(tk).selLength() > 0;
    bool edited = false;
    if (highlighted) {
        edited = QuoteMessage(tk, state);
    } else {
        int answer = tk.messageBox("Do you want to quote message?", msgbox::YesNo,
                                   "Quote original message?");
        edited = answer == msgbox::Yes ? QuoteMessage(tk, state) : StartEmptyReply(tk, state);
    }
    if (!edited) {
        return;
    }
    const Configuration& c = state.config;
    if (!isNone(c.SpellChecker)) {
        int answer = tk.messageBox("Spell Check this reply?", msgbox::YesNo, "Spell Check ?");
        if (answer == msgbox::Yes) {
            state.programs().runInteractive(c.SpellChecker,
                                            {files::resolve(c.WorkDir + "Ttemp.txt")});
        }
    }
    int save = tk.messageBox("Save this reply?", msgbox::YesNo, "Save This Message to Disk.");
    if (save == msgbox::Yes) {
        reply::WriteReply(tk, state, messageNumber(answered));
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

} // namespace reader
