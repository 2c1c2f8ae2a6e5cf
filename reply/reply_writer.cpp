#include "reply/reply_writer.h"

#include "aux/taglines.h"
#include "common/files.h"
#include "common/guard.h"
#include "reply/reply_file.h"
#include "reply/reply_walk.h"
#include "reply/reply_window.h"
#include "ui/toolkit.h"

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
        guard.step([&] { fields.conference = chosenConference(window.comboBox("CONFERENCE_LIST")); });

        std::optional<std::vector<std::string>> lines;
        guard.step([&] { lines = readEditorFile(state.config.WorkDir + EditorFileName); });
        if (!lines) {
            tk.messageBox("Nothing to save.", msgbox::OkOnly, "");
            return;
        }
        const std::string* tag = nullptr;
        if (tagAndFooter) {
            guard.step([&] { taglines::ChooseTagLine(tk, state); });
            if (state.tags.append) {
                tag = &state.tags.current;
            }
        }
        const std::string body = buildBody(*lines, tag, tagAndFooter);
        const WholeFields mainWhole{state.ReplyLongHeader.to, state.ReplyLongHeader.from,
                                    state.ReplyLongHeader.subject};
        qwk::Header main = mainHeader(state.ReplyHeader, fields, textBlockCount(body.size()));

        // Each copy with its text: a field longer than the header holds travels as a
        // QWKE line at the top, so a copy's own long To makes its text differ.
        struct Copy {
            qwk::Header header;
            std::string blocks;
        };
        auto withText = [&body](qwk::Header h, const WholeFields& whole) {
            const std::string text = qwkeHeaderLines(h, whole) + body;
            h.setBlockCount(textBlockCount(text.size()) + 1);
            return Copy{h, textBlocks(text)};
        };
        std::vector<Copy> copies{withText(main, mainWhole)};
        const bool carbon = window.carbonCopies();
        auto& ccList = window.listBox("CC_LIST");
        if (carbon) {
            for (int i = 0; i < ccList.count(); ++i) {
                qwk::Header copy = carbonCopyHeader(main, ccList.item(i));
                copies.push_back(
                    withText(copy, carbonCopyWholeFields(copy, main, mainWhole, ccList.item(i))));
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
                    stored(record, copies[i].header);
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
    if (StoreReplyText(tk, state, true, {}, answers) && tk.isLoaded("Conlist")) {
        tk.form("Conlist").button("COM_BUTTON", 2).setEnabled(true);
    }
}

} // namespace reply
