#include "reader/search.h"

#include "common/conference_window.h"
#include "common/cp437.h"
#include "common/guard.h"
#include "message/codec.h"
#include "packet/indexes.h"
#include "reader/msglist_window.h"
#include "reader/reader_window.h"
#include "ui/toolkit.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace reader {

namespace {

// Folds only a to z; other bytes, accented letters included, must match exactly.
char folded(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

} // namespace

std::size_t findFolded(std::string_view haystack, std::string_view needle) {
    auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                          [](char a, char b) { return folded(a) == folded(b); });
    return it == haystack.end() && !needle.empty()
               ? std::string_view::npos
               : static_cast<std::size_t>(it - haystack.begin());
}

bool containsFolded(std::string_view haystack, std::string_view needle) {
    return findFolded(haystack, needle) != std::string_view::npos;
}

// The fields are tested one by one, so a match cannot run from one into the next.
bool headerHolds(const qwk::Header& header, std::string_view needle) {
    return containsFolded(qwk::fieldText(header.from), needle) ||
           containsFolded(qwk::fieldText(header.to), needle) ||
           containsFolded(qwk::fieldText(header.subject), needle);
}

// Positions count from 1, and the current one is tried last, so a lone match is found again.
std::optional<std::int32_t> findPosition(std::int32_t count, std::int32_t current,
                                         const std::function<bool(std::int32_t)>& matches) {
    if (count < 1) {
        return std::nullopt;
    }
    if (current < 1 || current > count) {
        current = count; // so that the round starts at position 1
    }
    for (std::int32_t step = 1; step <= count; ++step) {
        // With count 5 and current 3 this gives 4, 5, 1, 2, 3.
        std::int32_t position = (current - 1 + step) % count + 1;
        if (matches(position)) {
            return position;
        }
    }
    return std::nullopt;
}

} // namespace reader

namespace {

constexpr const char* kTitle = "Find";
// On the lower border of the window searched: a search that went past the last
// message to the first, and one that found the message it started from alone.
constexpr const char* kFromTheTop = "Found from the top again";
constexpr const char* kNothingMore = "Nothing more found";

// The note for a search from the message after `current` (from 1; 0 and past the
// last: from the first) that found `found` in the same order of messages.
const char* roundNote(std::int32_t current, std::int32_t found, std::int32_t count) {
    if (current < 1 || current > count) {
        return "";
    }
    return found == current ? kNothingMore : found < current ? kFromTheTop : "";
}
// A message's text is read for a search up to this many blocks (half a megabyte).
constexpr std::int64_t kMaxTextBlocks = 4096;

// Clearing first leaves zeros, not stale bytes, wherever the read falls short.
void readAt(files::File& file, std::int64_t offset, void* buffer, std::size_t size) {
    std::memset(buffer, 0, size);
    file.seek(offset);
    file.read(buffer, size);
}

// Puts the caret, without a selection (a selection would be what Reply quotes), at the
// first place in the text shown that holds the text found, scrolled into view.
void showMatchInText(ReaderContext& r, std::string_view needle) {
    ui::TextBox& box = r.tk.form(MainForm::Name).textBox("Message");
    // Characters against characters, the letters a to z in either case.
    const std::u32string looked = message::fromUtf8(needle);
    const std::u32string& shown = box.chars();
    auto fold = [](char32_t c) { return c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c; };
    auto it = std::search(shown.begin(), shown.end(), looked.begin(), looked.end(),
                          [&fold](char32_t a, char32_t b) { return fold(a) == fold(b); });
    if (!looked.empty() && it != shown.end()) {
        box.setSelStart(static_cast<int>(it - shown.begin()));
        box.setSelLength(0);
    }
}

// What is looked for, in the two encodings a packet's texts come in: as typed (UTF-8,
// for the messages a board wrote in it) and in CP437, where every character typed has
// its CP437 letter (a text with one that has none is found in UTF-8 texts only).
struct Needles {
    std::string utf8;
    std::optional<std::string> cp437;

    explicit Needles(const std::string& typed) : utf8(typed) {
        std::string inCp437 = cp437::fromUtf8(typed);
        if (cp437::toUtf8(inCp437) == typed) {
            cp437 = std::move(inCp437);
        }
    }
    template <class Holds> bool holdIn(Holds holds) const {
        return (cp437 && holds(*cp437)) || (utf8 != cp437 && holds(utf8));
    }
};

// Whether the message of index record `position` (from 1) of records holds the text: its
// From, To or Subject, and with inText its text too. A header that cannot be read matches
// not.
bool recordMatches(const std::vector<qwk::IndexRecord>& records, files::File& messages,
                   std::int64_t fileSize, std::int32_t position, const FindRequest& request,
                   const Needles& needles, StandardGuard& guard) {
    if (position < 1 || position > static_cast<std::int64_t>(records.size())) {
        return false;
    }
    const std::int64_t block = records[static_cast<std::size_t>(position - 1)].block;
    qwk::Header h{};
    bool read = guard.step([&] {
        if (block < 1) {
            return;
        }
        readAt(messages, (block - 1) * std::int64_t{qwk::BlockSize}, &h, sizeof h);
    });
    if (!read) {
        return false;
    }
    if (needles.holdIn([&h](std::string_view needle) { return reader::headerHolds(h, needle); })) {
        return true;
    }
    if (!request.inText) {
        return false;
    }
    const std::int64_t blocks = std::clamp<std::int64_t>(h.blockCount() - 1, 0, kMaxTextBlocks);
    const std::int64_t start = block * std::int64_t{qwk::BlockSize};
    if (block < 1 || start >= fileSize) {
        return false;
    }
    const std::int64_t length = std::min(blocks * std::int64_t{qwk::BlockSize}, fileSize - start);
    std::string text(static_cast<std::size_t>(length), '\0');
    if (!guard.step([&] { readAt(messages, start, text.data(), text.size()); })) {
        return false;
    }
    return needles.holdIn(
        [&text](std::string_view needle) { return reader::containsFolded(text, needle); });
}

// Asks for the text to find (the last one offered) unless again finds a last one; false
// when the user cancelled.
bool askFor(ReaderContext& r, FindRequest& request, bool inText, bool again) {
    auto& st = r.state.reading;
    request = FindRequest{st.findText, inText};
    if (!again || st.findText.empty()) {
        const std::string prompt =
            inText ? "Find in From, To, Subject and the text:" : "Find in From, To and Subject:";
        std::string typed = r.tk.inputBoxUtf8(prompt, kTitle, st.findText);
        if (typed.empty()) {
            return false;
        }
        st.findText = request.text = typed;
        st.findInText = inText;
    } else {
        request.inText = st.findInText;
    }
    return true;
}

} // namespace

std::optional<std::int32_t> FindMessage(ReaderContext& r, const FindRequest& request) {
    auto& st = r.state.reading;
    auto& list = r.tk.form(MsglistForm::Name).listBox("MSG_LIST");
    std::optional<std::int32_t> found;
    bool gaveUp = false;
    std::int32_t count = 0, current = 0;
    if (!request.text.empty() && st.index.isOpen() && st.messages.isOpen() && list.count() > 0) {
        const Needles needles(request.text);
        StandardGuard guard(r.state.errors());
        gaveUp = !guard.run([&] {
            const std::int64_t fileSize = st.messages.size();
            count = std::min<std::int32_t>(st.IndexCount, list.count());
            current = list.listIndex() < 0 ? 0 : list.listIndex() + 1;
            found = reader::findPosition(count, current, [&](std::int32_t position) {
                return recordMatches(st.records, st.messages, fileSize, position, request, needles,
                                     guard);
            });
        });
    }
    if (found) {
        list.setListIndex(*found - 1);
        r.tk.form(MsglistForm::Name).setKeyNote(roundNote(current, *found, count));
    } else if (!gaveUp) {
        r.tk.messageBox("Not found.", msgbox::OkOnly, kTitle);
    }
    return found;
}

void FindCommand(ReaderContext& r, bool inReader, bool inText, bool again) {
    FindRequest request;
    if (!askFor(r, request, inText, again)) {
        return;
    }
    std::optional<std::int32_t> found = FindMessage(r, request);
    if (found && inReader) {
        auto& searched = r.tk.form(MsglistForm::Name);
        const std::string note = searched.keyNote();
        searched.setKeyNote({});
        OpenSelectedMessage(r);
        if (request.inText) {
            showMatchInText(r, request.text);
        }
        r.tk.form(MainForm::Name).setKeyNote(note);
    }
}

// True means the key was handled, even if the prompt was cancelled. Shift states must match
// exactly, so Ctrl+Shift+F is not taken.
bool FindKey(ReaderContext& r, int code, int shiftState, bool inReader) {
    if (shiftState == ui::shift::Ctrl && (code == 'F' || code == 'T')) {
        FindCommand(r, inReader, code == 'T', false);
        return true;
    }
    if (shiftState == ui::shift::None && code == ui::key::F3) {
        FindCommand(r, inReader, false, true);
        return true;
    }
    return false;
}

std::optional<PacketPlace> FindInPacket(ReaderContext& r, const FindRequest& request) {
    auto& st = r.state.reading;
    ConferenceWindow& conferences = r.state.conferences();
    const int rows = conferences.lineCount();
    if (request.text.empty() || rows == 0) {
        r.tk.messageBox("Not found.", msgbox::OkOnly, kTitle);
        return std::nullopt;
    }
    // From the selected conference on, after the message last found in it; round the
    // packet, and last the start of that conference up to that message.
    const int startRow = std::max(conferences.selectedRow(), 0);
    const std::int32_t after = st.packetFindRow == startRow ? st.packetFindPosition : 0;
    const Needles needles(request.text);
    const std::string& work = r.state.config.WorkDir;
    std::optional<PacketPlace> found;
    StandardGuard guard(r.state.errors());
    const bool finished = guard.run([&] {
        files::File messages;
        const auto messagesName = files::findFile(work, "MESSAGES.DAT");
        if (!messagesName ||
            !guard.step([&] { messages = files::File(work + *messagesName, files::Mode::Read); })) {
            return;
        }
        const std::int64_t fileSize = messages.size();
        auto search = [&](int row, std::int32_t from, std::int32_t to) {
            // The positions are those of the conference's message list: its records
            // that name a message.
            const std::string name = ConferenceIndexName(conferences.line(row));
            const auto indexName = packet::findIndexFile(work, name);
            if (!indexName) {
                return false;
            }
            std::vector<qwk::IndexRecord> all;
            if (!guard.step([&] { all = packet::readIndexFile(work + *indexName); })) {
                return false;
            }
            const std::vector<qwk::IndexRecord> records =
                packet::indexedMessages(all, fileSize).records;
            const std::int32_t last = static_cast<std::int32_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(records.size()), to));
            for (std::int32_t position = from; position <= last; ++position) {
                if (recordMatches(records, messages, fileSize, position, request, needles, guard)) {
                    found = PacketPlace{row, position};
                    return true;
                }
            }
            return false;
        };
        constexpr std::int32_t All = std::numeric_limits<std::int32_t>::max();
        if (search(startRow, after + 1, All)) {
            return;
        }
        for (int step = 1; step < rows; ++step) {
            if (search((startRow + step) % rows, 1, All)) {
                return;
            }
        }
        if (after > 0) {
            search(startRow, 1, after);
        }
    });
    if (found) {
        // Past the last conference to the first, or back to the start of the one it
        // started in.
        found->note = found->row == startRow && found->position == after ? kNothingMore
                      : found->row < startRow || (found->row == startRow && found->position < after)
                          ? kFromTheTop
                          : "";
        st.packetFindRow = found->row;
        st.packetFindPosition = found->position;
    } else if (finished) {
        r.tk.messageBox("Not found.", msgbox::OkOnly, kTitle);
    }
    return found;
}

void PacketFindCommand(ReaderContext& r, bool inText, bool again) {
    FindRequest request;
    if (!askFor(r, request, inText, again)) {
        return;
    }
    if (auto found = FindInPacket(r, request)) {
        const std::string note = found->note;
        ReadMessageAt(r, found->row, found->position, [&] {
            if (request.inText) {
                showMatchInText(r, request.text);
            }
            r.tk.form(MainForm::Name).setKeyNote(note);
        });
    }
}

bool PacketFindKey(ReaderContext& r, int code, int shiftState) {
    if (shiftState == ui::shift::Ctrl && (code == 'F' || code == 'T')) {
        PacketFindCommand(r, code == 'T', false);
        return true;
    }
    if (shiftState == ui::shift::None && code == ui::key::F3) {
        PacketFindCommand(r, false, true);
        return true;
    }
    return false;
}
