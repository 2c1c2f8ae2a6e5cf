#include "reader/reading.h"

#include "common/conference_window.h"
#include "common/guard.h"
#include "common/qwk.h"
#include "message/encoding.h"
#include "message/open_packet.h"
#include "packet/indexes.h"
#include "reader/conference_index.h"
#include "reader/list_lines.h"
#include "reader/message_text.h"
#include "reader/msglist_window.h"
#include "reader/reader_window.h"
#include "ui/toolkit.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

using namespace reader;

namespace {

constexpr const char* kCaption = "Conference Area =";

ConferenceWindow& conferenceWindow(ReaderContext& r) { return r.state.conferences(); }
ui::ListBox& messageList(ui::Toolkit& tk) { return tk.form(MsglistForm::Name).listBox("MSG_LIST"); }
MainForm& readerWindow(ui::Toolkit& tk) { return static_cast<MainForm&>(tk.form(MainForm::Name)); }

std::int32_t toInt32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Reads size bytes at offset; what lies past the end of the file reads as zero bytes.
// A negative offset (block or record 0) fails with 63.
void readAt(files::File& file, std::int64_t offset, void* buffer, std::size_t size) {
    std::memset(buffer, 0, size);
    file.seek(offset);
    file.read(buffer, size);
}

qwk::Header readBlock(files::File& messages, std::int64_t block) {
    qwk::Header h{};
    readAt(messages, (block - 1) * static_cast<std::int64_t>(qwk::BlockSize), &h, sizeof h);
    return h;
}

// Record n (from 1) of the current index's messages; a position outside it gives block 0.
qwk::IndexRecord recordAt(const ReadingState& st, std::int64_t position) {
    if (position < 1 || position > static_cast<std::int64_t>(st.records.size())) {
        return {};
    }
    return st.records[static_cast<std::size_t>(position - 1)];
}

std::int64_t blocksIn(const files::File& messages) {
    return (messages.size() + qwk::BlockSize - 1) / qwk::BlockSize;
}

// The name of the conference selected in LIST1, empty when none is.
std::string selectedConferenceName(ReaderContext& r) {
    auto& list = conferenceWindow(r);
    int i = list.selectedRow();
    return i < 0 ? std::string() : conferenceLineName(list.line(i));
}

void setCaptions(ui::Toolkit& tk, const std::string& name) {
    std::string caption = kCaption + name;
    tk.form(MainForm::Name).setCaption(caption);
    tk.form(MsglistForm::Name).setCaption(caption);
}
void setCaptions(ReaderContext& r) { setCaptions(r.tk, selectedConferenceName(r)); }

// The index file of a conference list entry.
std::string entryIndexName(const std::string& line) {
    std::int64_t number = conferenceLineNumber(line);
    return qwk::IndexFileName(static_cast<int>(std::clamp<std::int64_t>(number, 0, 1'000'000)));
}

// The name of the current index, empty when none is open.
std::string currentIndexName(const ReadingState& st) {
    return st.index.isOpen() ? st.indexName : std::string();
}

// The LIST1 row whose index file is the current index, -1 when none is (personal mail).
// A message's header may name another conference than its index and so move the
// selection; walking on from conference to conference goes by this row instead.
int currentIndexRow(ReaderContext& r) {
    const std::string name = currentIndexName(r.state.reading);
    if (name.empty() || r.state.reading.PersonalMode) {
        return -1;
    }
    auto& list = conferenceWindow(r);
    for (int i = 0; i < list.lineCount(); ++i) {
        if (files::sameName(entryIndexName(list.line(i)), name)) {
            return i;
        }
    }
    return -1;
}

// A header block as some generators' index files point at it need not be one: a text
// block read as a header would get its "status byte" overwritten, and its "conference"
// would select any conference. A header has a block count of digits (blanks around
// them) of at least 1.
bool looksLikeHeader(const qwk::Header& h) {
    std::string_view count = qwk::trimBlanks(std::string_view(h.blocks, sizeof h.blocks));
    return !count.empty() &&
           std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           numberValue(count) >= 1;
}

// A header worth writing back also has the conference of the index it came from (the
// index file's, or the record's own byte).
bool headerOfIndex(const qwk::Header& h, std::int64_t indexConference,
                   std::uint8_t recordConference) {
    if (!looksLikeHeader(h)) {
        return false;
    }
    const std::uint16_t c = h.conferenceNumber();
    const int oneByte = c & 0xFF; // what an index record holds, and the old doors wrote
    return c == indexConference || ((c >> 8) == ' ' && oneByte == indexConference) ||
           oneByte == recordConference;
}

// Runs the windows until the conference window is on the screen again.
void readUntilConferenceWindow(ReaderContext& r) {
    ConferenceWindow& conferences = conferenceWindow(r);
    auto back = [&conferences] { return !conferences.hidden(); };
    if (!back()) {
        r.tk.backend().runLoop(r.tk, back);
    }
}

void readLoadedIndex(ReaderContext& r) {
    conferenceWindow(r).hide();
    r.tk.form(MsglistForm::Name).showModal();
    readUntilConferenceWindow(r);
}

// Leaves the personal mail: back to the conference window with its first entry selected.
void endPersonalMail(ReaderContext& r) {
    r.tk.form(MainForm::Name).hide();
    auto& list = conferenceWindow(r);
    if (list.lineCount() > 0) {
        list.selectRow(0);
    }
    conferenceWindow(r).show();
}

enum class Direction { Forward, Backward };

// The boxes Next and Previous show at the ends: of the personal mail, of the
// conference being read, and of the packet's conferences with messages.
struct Box {
    const char* text;
    const char* title;
};
struct WalkEnds {
    Box personalMail;   // told, then back to the conference window
    Box conference;     // asked: Yes goes on to the next conference with messages
    Box lastConference; // told, and the walk stays where it was
};
constexpr WalkEnds kForwardEnds{
    {"This is the last of your Personal Messages.", "Personal Mail"},
    {"This is the last message in this conference.\rMove to the next Conference?", "Change Areas"},
    {"There are no more conferences with messages in this packet.", "That's All"},
};
constexpr WalkEnds kBackwardEnds{
    {"This is the First of your Personal Messages.", "Personal Mail"},
    {"This is the first message in this conference.\rMove to the Previous Conference?",
     "Change Areas"},
    {"This is the first conference in this packet.", "That's All"},
};
const WalkEnds& endsOf(Direction direction) {
    return direction == Direction::Forward ? kForwardEnds : kBackwardEnds;
}

// Looks for the next (or previous) conference of LIST1 with messages, starting from the
// selected one, and loads it. False when the search ended with "That's All".
bool searchConference(ReaderContext& r, Direction direction, int row) {
    auto& st = r.state.reading;
    auto& list = conferenceWindow(r);
    for (;;) {
        if (direction == Direction::Forward) {
            ++row;
            if (row >= list.lineCount()) {
                const Box& box = kForwardEnds.lastConference;
                r.tk.messageBox(box.text, msgbox::OkOnly, box.title);
                return false;
            }
        } else {
            if (row <= 0) {
                const Box& box = kBackwardEnds.lastConference;
                r.tk.messageBox(box.text, msgbox::OkOnly, box.title);
                return false;
            }
            --row;
        }
        st.ConferenceRow = row;
        list.selectRow(row);
        LoadConferenceIndex(r, entryIndexName(list.line(row)));
        if (st.CurrentBlock != 0) {
            return true;
        }
    }
}

// Reads index record IndexPosition into CurrentBlock, moves the list selection and shows
// the message. False when nothing was shown: a position outside the index, or the user
// cancelled.
bool showAtPosition(ReaderContext& r, Direction direction) {
    auto& st = r.state.reading;
    if (st.IndexPosition < 1 || st.IndexPosition > st.IndexCount) {
        return false;
    }
    StandardGuard guard(r.state.errors());
    bool read = false;
    guard.run([&] {
        read = guard.step([&] { st.CurrentBlock = recordAt(st, st.IndexPosition).block; });
    });
    if (!read) {
        return false;
    }
    if (direction == Direction::Forward) {
        SelectNextListEntry(r);
    } else {
        SelectPreviousListEntry(r);
    }
    return ShowMessage(r);
}

// Next and Previous within a conference: a move that shows nothing (the user cancelled
// at a damaged record) leaves the position where it was, so that the next move tries
// the same message again rather than taking the conference for finished.
struct Position {
    std::int32_t indexPosition, currentBlock;
    int selection;
};
Position positionNow(ReaderContext& r) {
    const auto& st = r.state.reading;
    return {st.IndexPosition, st.CurrentBlock, messageList(r.tk).listIndex()};
}
void restore(ReaderContext& r, const Position& p) {
    auto& st = r.state.reading;
    st.IndexPosition = p.indexPosition;
    st.CurrentBlock = p.currentBlock;
    auto& list = messageList(r.tk);
    if (p.selection < list.count() && p.selection != list.listIndex()) {
        list.setListIndex(p.selection);
    }
}

// Next and Previous after a conference search that ended with "That's All" having
// examined conferences: CurrentBlock is 0 and the reader still shows the message read
// before. The walk then goes on from the conference selected in LIST1 (the last one
// examined): Next searches onward from it, Previous back from it, which finds the
// conference that was being read (or an earlier one with messages) and shows its first
// message. The question about changing conference is not asked again, since no
// conference is open to stay in; a search that ends with "That's All" changes nothing.
void resumeSearch(ReaderContext& r, Direction direction) {
    if (searchConference(r, direction, conferenceWindow(r).selectedRow())) {
        showAtPosition(r, direction);
    }
}

// One line for each message of the loaded index. The lines listed are laid out together
// once the list holds them (or as many as it got before the user gave up): the numbers'
// column fits the widest.
void fillMessageList(ui::ListBox& list, ConferenceLoader& loader, int digits) {
    struct Fit {
        ui::ListBox& list;
        ~Fit() { msglist::fitLines(list); }
    } fit{list};
    for (std::size_t i = 0; i < loader.count(); ++i) {
        const std::int32_t block = loader.block(i);
        const qwk::Header& header = loader.header(i);
        const message::ExtendedHeader* more = loader.extended(i);
        // In the encoding the message is read in, as far as its fields tell; the long
        // subject where one is known.
        const std::string_view subject = more && !qwk::trimBlanks(more->subject).empty()
                                             ? std::string_view(more->subject)
                                             : std::string_view{};
        if (message::fieldsReadAsUtf8(header, more)) {
            msglist::addLine(list, utf8ListLineParts(header, block, digits, subject));
        } else {
            msglist::addLine(
                list, listLineParts(header, block, digits,
                                    subject.empty() ? qwk::trimmedField(header.subject) : subject));
        }
    }
}

} // namespace

// ------------------------------------------------------------------------ windows

void RegisterReaderWindows(ui::Toolkit& tk, ProgramState& state, ReaderHooks hooks) {
    tk.registerForm(MainForm::Name,
                    [&tk, &state, hooks] { return std::make_unique<MainForm>(tk, state, hooks); });
    tk.registerForm(MsglistForm::Name,
                    [&tk, &state] { return std::make_unique<MsglistForm>(tk, state); });
}

void ReadConference(ReaderContext& r, int row) {
    auto& list = conferenceWindow(r);
    if (row < 0 || row >= list.lineCount()) {
        return;
    }
    std::string name = entryIndexName(list.line(row));
    r.state.reading.ConferenceRow = row;
    LoadConferenceIndex(r, name);
    if (r.state.reading.CurrentBlock == 0) {
        return;
    }
    readLoadedIndex(r);
}

std::string ConferenceIndexName(const std::string& conferenceLine) {
    return entryIndexName(conferenceLine);
}

void ReadMessageAt(ReaderContext& r, int row, std::int32_t position,
                   const std::function<void()>& shown) {
    auto& list = conferenceWindow(r);
    if (row < 0 || row >= list.lineCount()) {
        return;
    }
    list.selectRow(row);
    r.state.reading.ConferenceRow = row;
    LoadConferenceIndex(r, entryIndexName(list.line(row)));
    auto& messages = messageList(r.tk);
    if (r.state.reading.CurrentBlock == 0 || position < 1 || position > messages.count()) {
        return;
    }
    messages.setListIndex(position - 1);
    conferenceWindow(r).hide();
    OpenSelectedMessage(r);
    if (!r.tk.form(MainForm::Name).isVisible()) {
        // Nothing was shown: back where the search started.
        conferenceWindow(r).show();
        return;
    }
    if (shown) {
        shown();
    }
    readUntilConferenceWindow(r);
}

void ReadPersonal(ReaderContext& r) {
    LoadConferenceIndex(r, "personal.ndx");
    readLoadedIndex(r);
}

// ----------------------------------------------------------------- conference index

void LoadConferenceIndex(ReaderContext& r, const std::string& indexName) {
    StandardGuard guard(r.state.errors());
    guard.run([&] {
        setCaptions(r);
        ConferenceLoader loader(r.state, guard);
        const ConferenceLoader::Outcome outcome = loader.open(indexName);
        if (outcome == ConferenceLoader::Outcome::NoIndexFile) {
            return;
        }
        // The list shows the current index: when it has no messages, lines of the
        // previous one would open messages this index does not name.
        auto& list = messageList(r.tk);
        list.clear();
        if (outcome == ConferenceLoader::Outcome::NoMessages) {
            return;
        }
        loader.readAhead();
        fillMessageList(list, loader, r.state.reading.blockDigits);
    });
}

// ------------------------------------------------------------------------ display

bool ShowMessage(ReaderContext& r) {
    auto& st = r.state.reading;
    auto& header = r.state.CurrentHeader;
    auto& list = messageList(r.tk);
    bool shown = false;
    StandardGuard guard(r.state.errors());
    guard.run([&] {
        if (st.CurrentBlock < 0 || list.count() == 0 || st.IndexCount < 1) {
            return;
        }
        const std::int64_t headerBlock = st.CurrentBlock;
        // Only a message of the current index, at its place in the list.
        const std::int32_t position =
            std::clamp(std::max(0, list.listIndex()) + 1, 1, st.IndexCount);
        qwk::IndexRecord record{};
        if (!guard.step([&] { record = recordAt(st, position); }) || record.block != headerBlock) {
            return;
        }
        // A header that cannot be read shows as one past the end of the file: empty.
        if (!guard.step([&] { header = readBlock(st.messages, headerBlock); })) {
            header = qwk::Header{};
        }
        shown = true;
        bool listed = false;
        if (!looksLikeHeader(header)) {
            setCaptions(r);
        } else if (guard.step([&] { listed = SelectMessageConference(r); }) && !listed) {
            setCaptions(r.tk, std::to_string(header.conferenceNumber()));
        } else {
            setCaptions(r);
        }

        ui::Form& main = r.tk.form(MainForm::Name);
        ui::Label& status = main.label("MSG_STATUS");
        status.setCaption(statusText(header.status));
        // The read mark goes into the file only for a block that looks like a header of
        // this index; the count falls only for a conference that the list has.
        const bool writable = headerOfIndex(
            header, st.PersonalMode ? -1 : numberValue(currentIndexName(st)), record.conference);
        auto markRead = [&](char mark) {
            header.status = mark;
            guard.step([&] { qwk::writeHeader(st.messages, headerBlock, header); });
            if (listed) {
                guard.step([&] { LowerUnreadCount(r); });
            }
        };
        if (writable && header.status == qwk::status::PublicUnread) {
            markRead(qwk::status::PublicRead);
        }
        if (isRouted(header)) {
            status.setCaption(status.caption() + "<Routed>");
        }
        if (writable && header.status == qwk::status::CommentUnread) {
            markRead(qwk::status::CommentRead);
        }

        if (list.count() > 0) {
            msglist::markRead(list, std::max(0, list.listIndex()));
        }

        main.label("FROM").setCaption(std::string(qwk::fieldText(header.from)));
        main.label("TO_WHO").setCaption(std::string(qwk::fieldText(header.to)));
        main.label("Subject").setCaption(std::string(qwk::fieldText(header.subject)));
        main.label("MSG_DATE").setCaption(std::string(qwk::fieldText(header.date)));
        main.label("MSG_TIME").setCaption(std::string(qwk::fieldText(header.time)));

        st.IndexPosition = position;
        main.label("MSG_Number")
            .setCaption(positionAndNumberText(st.IndexPosition, st.IndexCount, header));
        main.label("REPLY").setCaption("OFF");

        // The text: the blocks after the header, joined whole. Blocks past the end of
        // the file would read as zero bytes and are left out; CurrentBlock still ends
        // after the last block the header counts.
        ui::TextBox& box = main.textBox("Message");
        box.setText({});
        // Reading starts at the text, whichever button walked here.
        main.focus(&box);
        const std::int64_t count = header.blockCount();
        const std::int64_t end = headerBlock + std::max<std::int64_t>(count, 1);
        std::int64_t inFile = 0;
        guard.step([&] { inFile = blocksIn(st.messages); });
        std::string text;
        text.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(count - 1, 0, 4096)) *
                     qwk::BlockSize);
        // Whatever was read reaches the box, also when the user gives up half-way.
        MainForm& window = readerWindow(r.tk);
        struct Fill {
            MainForm& window;
            const message::PacketHeaders& extended;
            const qwk::Header& header;
            std::int64_t block;
            std::string& text;
            ~Fill() { window.showText(reader::ParseMessage(text, header, extended.find(block))); }
        } fill{window, message::packetHeaders(r.state), header, headerBlock, text};
        st.CurrentBlock = toInt32(headerBlock + 1);
        for (std::int64_t b = headerBlock + 1; b < end && b <= inFile; ++b) {
            char block[qwk::BlockSize];
            if (guard.step(
                    [&] { readAt(st.messages, (b - 1) * qwk::BlockSize, block, sizeof block); })) {
                text.append(block, sizeof block);
            }
            st.CurrentBlock = toInt32(b + 1);
        }
        st.CurrentBlock = toInt32(end);

        // A message to the user: TO_WHO in yellow on black, and the bell.
        ui::Label& to = main.label("TO_WHO");
        if (qwk::trimBlanks(qwk::fieldText(header.to)) == qwk::trimBlanks(r.state.UserName)) {
            to.setForeColor(ui::color::Yellow);
            to.setBackColor(ui::color::Black);
            r.tk.bell();
        } else {
            to.setForeColor(ui::color::LightCyan);
            to.setBackColor(ui::color::Cyan);
        }
    });
    return shown;
}

bool SelectMessageConference(ReaderContext& r) {
    return SelectConference(r, r.state.CurrentHeader.conferenceNumber());
}

bool SelectConference(ReaderContext& r, std::uint16_t conference) {
    bool found = false;
    StandardGuard guard(r.state.errors());
    guard.run([&] {
        auto& list = conferenceWindow(r);
        auto find = [&list](std::int64_t number) {
            for (int i = 0; i < list.lineCount(); ++i) {
                if (conferenceLineNumber(list.line(i)) == number) {
                    return i;
                }
            }
            return -1;
        };
        int row = find(conference);
        // Old doors wrote a one-byte conference number followed by a blank; such a
        // number is taken by its low byte when no conference has the whole one.
        if (row < 0 && (conference >> 8) == ' ') {
            row = find(conference & 0xFF);
        }
        if (row >= 0) {
            list.selectRow(row);
            found = true;
        }
        if (list.selectedRow() >= 0) {
            if (r.state.replyConferenceFollows) {
                r.state.replyConferenceFollows(conferenceLineNumber(list.line(list.selectedRow())));
            }
        }
    });
    return found;
}

void LowerUnreadCount(ReaderContext& r) {
    auto& list = conferenceWindow(r);
    int i = list.selectedRow();
    if (i >= 0) {
        list.setLine(i, lowerUnread(list.line(i)));
    }
}

// ------------------------------------------------------------------------ walking

namespace {

// One message on (or back) in the current index; past its end, the box of that end.
void stepMessage(ReaderContext& r, Direction direction) {
    auto& st = r.state.reading;
    if (st.CurrentBlock == 0 && !st.PersonalMode) {
        resumeSearch(r, direction);
        return;
    }
    const bool forward = direction == Direction::Forward;
    const WalkEnds& ends = endsOf(direction);
    const Position before = positionNow(r);
    bool moved = false;
    st.IndexPosition += forward ? 1 : -1;
    if (forward ? st.IndexPosition > st.IndexCount : st.IndexPosition <= 0) {
        const std::int32_t end = forward ? st.IndexCount : 1;
        if (st.PersonalMode) {
            r.tk.messageBox(ends.personalMail.text, msgbox::OkOnly, ends.personalMail.title);
            st.IndexPosition = end;
            endPersonalMail(r);
            return;
        }
        st.IndexPosition = end;
        int answer = r.tk.messageBox(ends.conference.text, msgbox::YesNo, ends.conference.title);
        if (answer == msgbox::Yes) {
            int row = currentIndexRow(r);
            if (!searchConference(r, direction,
                                  row >= 0 ? row : conferenceWindow(r).selectedRow())) {
                return;
            }
            moved = true;
        }
    }
    if (st.CurrentBlock != 0 && !showAtPosition(r, direction) && !moved) {
        restore(r, before);
    }
}

} // namespace

void NextMessage(ReaderContext& r) { stepMessage(r, Direction::Forward); }

void PreviousMessage(ReaderContext& r) { stepMessage(r, Direction::Backward); }

void SelectNextListEntry(ReaderContext& r) {
    auto& list = messageList(r.tk);
    if (list.count() == 0) {
        return;
    }
    list.setListIndex(std::min(list.listIndex() + 1, list.count() - 1));
}

void SelectPreviousListEntry(ReaderContext& r) {
    auto& list = messageList(r.tk);
    if (list.count() == 0) {
        return;
    }
    list.setListIndex(std::max(list.listIndex() - 1, 0));
}

void OpenSelectedMessage(ReaderContext& r) {
    auto& list = messageList(r.tk);
    if (list.count() == 0) {
        return;
    }
    if (list.listIndex() < 0) {
        list.setListIndex(0);
    }
    // Entry i is index record i + 1: the record gives the block whole, also one whose
    // number is wider than the line's number place.
    auto& st = r.state.reading;
    const std::int32_t record = list.listIndex() + 1;
    bool read = false;
    StandardGuard guard(r.state.errors());
    guard.run([&] { read = guard.step([&] { st.CurrentBlock = recordAt(st, record).block; }); });
    if (!read || !ShowMessage(r)) {
        return;
    }
    r.tk.form(MsglistForm::Name).hide();
    conferenceWindow(r).hide();
    r.tk.form(MainForm::Name).show();
}
