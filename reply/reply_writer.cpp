#include "reply/reply_writer.h"

#include "aux/taglines.h"
#include "common/cp437.h"
#include "common/file_layer.h"
#include "common/guard.h"
#include "message/open_packet.h"
#include "reply/board_text.h"
#include "reply/new_message.h"
#include "reply/reply_file.h"
#include "reply/reply_walk.h"
#include "reply/reply_window.h"
#include "ui/toolkit.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>

namespace reply {

namespace {

constexpr int SubscriptOutOfRange = 9;

// The conference of the message: the selected CONFERENCE_LIST entry, the first when
// none is selected.
std::uint16_t chosenConference(ui::ComboBox& conferences) {
    if (conferences.listIndex() < 0) {
        if (conferences.count() == 0) {
            throw IoError(SubscriptOutOfRange);
        }
        conferences.setListIndex(0);
    }
    return entryConference(conferences.item(conferences.listIndex())).value_or(0);
}

// The reply window shown again over a message whose text is written, for the fields
// or the carbon copy (carbon, when one is named) where characters would be lost. Abort
// leaves the message addressed as it was.
void readdress(ReplyForm& window, ProgramState& state, ReplyForm::FirstField field, int carbon) {
    const qwk::Header header = state.ReplyHeader;
    const ReplyWholeFields whole = state.ReplyLongHeader;
    window.focusFirst(field);
    if (field == ReplyForm::FirstField::CarbonCopies && carbon >= 0) {
        window.listBox("CC_LIST").setListIndex(carbon);
    }
    window.showModal();
    if (!state.ReplyAccepted) {
        state.ReplyHeader = header;
        state.ReplyLongHeader = whole;
        state.ReplyAccepted = true;
    }
}

} // namespace

bool StoreReplyText(ui::Toolkit& tk, ProgramState& state, bool tagAndFooter,
                    const StoredCopy& stored, std::int64_t answers, std::int64_t replaces) {
    const std::string replyPath = state.config.WorkDir + state.BbsId + ".MSG";
    std::unique_ptr<DiskRecordFile> file;
    bool any = false;
    StandardGuard guard(state.errors());
    guard.run([&] {
        auto& window = tk.form<ReplyForm>(ReplyForm::Name);
        CommonFields fields;
        setNow(fields);
        fields.isPrivate = window.privateMessage();
        fields.answers = answers;
        guard.step(
            [&] { fields.conference = chosenConference(window.comboBox("CONFERENCE_LIST")); });

        // The message goes out in the board's encoding; a CP437 board first hears of
        // the characters it would lose.
        const bool utf8Board = message::packetHeaders(state).saysUtf8();
        const ReplyWholeFields& typed = state.ReplyLongHeader;
        std::u32string typedFields[3];
        // The carbon copies' names count as much as the fields.
        std::vector<std::u32string> carbonNames;
        auto readFields = [&] {
            typedFields[0] = decodeUtf8Text(typed.to);
            typedFields[1] = decodeUtf8Text(typed.from);
            typedFields[2] = decodeUtf8Text(typed.subject);
            carbonNames.clear();
            if (window.carbonCopies()) {
                auto& names = window.listBox("CC_LIST");
                for (int i = 0; i < names.count(); ++i) {
                    carbonNames.push_back(decodeUtf8Text(names.itemUtf8(i)));
                }
            }
        };
        readFields();
        std::optional<std::vector<std::u32string>> text;
        bool utf8 = false;
        for (;;) {
            guard.step([&] { text = readEditorText(state.config.WorkDir + EditorFileName); });
            if (!text) {
                tk.messageBox("Nothing to save.", msgbox::OkOnly, "");
                return;
            }
            auto nonAscii = [](const std::u32string& t) { return hasNonAscii(t); };
            utf8 = utf8Board &&
                   (std::any_of(text->begin(), text->end(), nonAscii) ||
                    std::any_of(std::begin(typedFields), std::end(typedFields), nonAscii) ||
                    std::any_of(carbonNames.begin(), carbonNames.end(), nonAscii));
            if (utf8) {
                break;
            }
            // Yes goes back to where the characters stand: the reply window's fields
            // first, then the carbon copies, then the text.
            Cp437Losses losses;
            std::optional<ReplyForm::FirstField> field;
            constexpr ReplyForm::FirstField fieldOf[] = {ReplyForm::FirstField::To,
                                                         ReplyForm::FirstField::From,
                                                         ReplyForm::FirstField::Subject};
            for (std::size_t i = 0; i < std::size(typedFields); ++i) {
                const std::size_t before = losses.count;
                losses.add(typedFields[i]);
                if (losses.count > before && !field) {
                    field = fieldOf[i];
                }
            }
            int carbon = -1; // the first carbon copy with characters lost
            for (std::size_t i = 0; i < carbonNames.size(); ++i) {
                const std::size_t before = losses.count;
                losses.add(carbonNames[i]);
                if (losses.count > before && carbon < 0) {
                    carbon = static_cast<int>(i);
                }
            }
            for (const auto& line : *text) {
                losses.add(line);
            }
            const LossPlace place = field         ? LossPlace::Fields
                                    : carbon >= 0 ? LossPlace::CarbonCopies
                                                  : LossPlace::Text;
            if (losses.count == 0 || tk.messageBoxUtf8(lossQuestion(losses, place), msgbox::YesNo,
                                                       "Characters Lost") != msgbox::Yes) {
                break;
            }
            if (place == LossPlace::Text) {
                // Only the editor changes the text.
                if (!RunEditor(tk, state, files::resolve(state.config.WorkDir + EditorFileName))) {
                    break;
                }
                continue;
            }
            readdress(window, state, field.value_or(ReplyForm::FirstField::CarbonCopies), carbon);
            readFields();
            fields.isPrivate = window.privateMessage();
            guard.step(
                [&] { fields.conference = chosenConference(window.comboBox("CONFERENCE_LIST")); });
        }
        const std::string* tag = nullptr;
        if (tagAndFooter) {
            // A tag line CP437 lacks characters of is told of too: another can be chosen.
            for (;;) {
                guard.step([&] { taglines::ChooseTagLine(tk, state); });
                tag = state.tags.append ? &state.tags.current : nullptr;
                if (tag && utf8Board && hasNonAscii(decodeUtf8Text(*tag))) {
                    utf8 = true; // a UTF-8 board takes the tag line as it is
                }
                Cp437Losses losses;
                if (tag && !utf8) {
                    losses.add(decodeUtf8Text(*tag));
                }
                if (losses.count == 0 || tk.messageBoxUtf8(tagLossQuestion(losses), msgbox::YesNo,
                                                           "Characters Lost") != msgbox::Yes) {
                    break;
                }
            }
        }
        std::string body;
        WholeFields mainWhole;
        qwk::Header fromWindow = state.ReplyHeader;
        if (utf8) {
            body = buildUtf8Body(*text, tag, tagAndFooter);
            // Fields the window did not give whole keep the header's own.
            auto whole = [](const std::string& given, std::string_view field) {
                return given.empty() ? cp437::toUtf8(qwk::trimBlanks(field), cp437::Controls::Text)
                                     : given;
            };
            mainWhole = {whole(typed.to, qwk::fieldText(fromWindow.to)),
                         whole(typed.from, qwk::fieldText(fromWindow.from)),
                         whole(typed.subject, qwk::fieldText(fromWindow.subject))};
            qwk::setField(fromWindow.to, cutUtf8(mainWhole.to, sizeof fromWindow.to));
            qwk::setField(fromWindow.from, cutUtf8(mainWhole.from, sizeof fromWindow.from));
            qwk::setField(fromWindow.subject,
                          cutUtf8(mainWhole.subject, sizeof fromWindow.subject));
        } else {
            std::vector<std::string> lines;
            lines.reserve(text->size());
            for (const auto& line : *text) {
                lines.push_back(toBoardCp437(line));
            }
            const std::string tagCp437 = tag ? toBoardCp437(decodeUtf8Text(*tag)) : "";
            body = buildBody(lines, tag ? &tagCp437 : nullptr, tagAndFooter);
            mainWhole = {toBoardCp437(typedFields[0]), toBoardCp437(typedFields[1]),
                         toBoardCp437(typedFields[2])};
            // The header holds the fields composed as their QWKE lines do ("e" and a
            // combining acute are "é" in both), where the window gave them whole.
            auto cp437Field = [](char(&field)[25], const std::string& given,
                                 const std::string& whole) {
                if (!given.empty()) {
                    qwk::setField(field, whole);
                }
            };
            cp437Field(fromWindow.to, typed.to, mainWhole.to);
            cp437Field(fromWindow.from, typed.from, mainWhole.from);
            cp437Field(fromWindow.subject, typed.subject, mainWhole.subject);
        }
        // A text whose top a board would read as header lines gets a line before it:
        // only the QWKE lines written here may say where the message goes.
        body = guardedText(body, utf8 ? '\n' : qwk::LineEnd);
        qwk::Header main = mainHeader(fromWindow, fields, textBlockCount(body.size()));

        // Each copy with its text: a field longer than the header holds travels as a
        // QWKE line at the top, so a copy's own long To makes its text differ.
        struct Copy {
            qwk::Header header;
            std::string blocks;
        };
        auto withText = [&body, utf8](qwk::Header h, const WholeFields& whole) {
            const std::string text = (utf8 ? utf8HeaderLines(h, whole.to, whole.from, whole.subject)
                                           : qwkeHeaderLines(h, whole)) +
                                     body;
            h.setBlockCount(textBlockCount(text.size()) + 1);
            return Copy{h, textBlocks(text)};
        };
        std::vector<Copy> copies{withText(main, mainWhole)};
        const bool carbon = window.carbonCopies();
        auto& ccList = window.listBox("CC_LIST");
        if (carbon) {
            for (int i = 0; i < ccList.count(); ++i) {
                // The entry in the board's encoding, its name cut at a character.
                const std::string entry =
                    utf8 ? ccList.itemUtf8(i) : toBoardCp437(decodeUtf8Text(ccList.itemUtf8(i)));
                qwk::Header copy = carbonCopyHeader(main, entry);
                if (utf8 && entry.find(">>") == std::string::npos) {
                    qwk::setField(copy.to, cutUtf8(qwk::trimBlanks(entry), sizeof copy.to));
                }
                copies.push_back(
                    withText(copy, carbonCopyWholeFields(copy, main, mainWhole, entry)));
            }
        }

        if (!guard.step([&] {
                // A packet without a board id has no reply file name: ".MSG" would be
                // a hidden file that closing never packs.
                if (state.BbsId.empty()) {
                    throw IoError(errors::BadFileName, replyPath);
                }
                file = std::make_unique<DiskRecordFile>(replyPath);
            })) {
            return;
        }
        for (std::size_t i = 0; i < copies.size(); ++i) {
            if (i > 0) {
                ccList.setListIndex(static_cast<int>(i - 1));
            }
            // One step per copy: Yes writes the whole entry again, No leaves this copy out.
            guard.step([&] {
                std::vector<RecordChange> with;
                // The reply replaced goes with the main copy only: the carbon copies
                // are messages of their own.
                if (replaces > 0 && i == 0) {
                    qwk::Header old = readReplyHeader(*file, replaces);
                    markDeleted(old);
                    with.push_back({replaces, qwk::headerBytes(old)});
                }
                std::int64_t record =
                    appendEntry(*file, state.BbsId, copies[i].header, copies[i].blocks, with);
                any = true;
                state.ReplyHeader = copies[i].header;
                if (stored) {
                    stored(record, copies[i].header, utf8);
                }
            });
        }
        if (carbon) {
            int answer = tk.messageBox("Would you like to clear the list of Carbon Copies\r"
                                       "So it will be empty next time you reply to a message?",
                                       msgbox::YesNo, "Clear Cabon Copy");
            if (answer == msgbox::Yes) {
                ccList.clear();
            }
        }
        guard.step([&] { file->close(); });
    });
    // The whole fields belong to the message the reply window addressed: a later store
    // (a reply rewritten, say) has its own.
    state.ReplyLongHeader = {};
    // A reply file this store made and could not fill is not left behind empty.
    if (file && file->created() && !any) {
        file->close();
        try {
            files::remove(files::resolve(replyPath));
        } catch (const IoError&) {
            // Gone already.
        }
    }
    return any;
}

void WriteReply(ui::Toolkit& tk, ProgramState& state, std::int64_t answers) {
    state.tags.append = true;
    if (StoreReplyText(tk, state, true, {}, answers)) {
        state.conferences().offerReplies();
    }
}

} // namespace reply
