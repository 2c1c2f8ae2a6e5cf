/*
 * Turns an unpacked packet's CONTROL.DAT, index files and MESSAGES.DAT headers into counted
 * conference entries with finished text lines, and reads conference numbers back out of such
 * lines. buildConferenceTable reads CONTROL.DAT, then hands its conferences one by one to a single
 * Counter, which keeps open files, personal counts and skipped failure codes from one conference
 * to the next. File work runs inside guard steps that may be repeated or skipped, so the code in
 * them has to stand a second try. prepareConferenceTable does the same quietly ahead of time, and
 * presentConferenceTable then only replays the progress.
 */
#include "packet/conference_table.h"

#include "common/file_layer.h"
#include "common/guard.h"
#include "common/qwk.h"
#include "common/state.h"
#include "packet/directory_names.h"
#include "packet/header_reads.h"
#include "packet/indexes.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <unordered_map>

namespace packet {
namespace {

// Only widens: a line already at or past column stays as it is, so an overlong field pushes the
// next ones to the right instead of being cut.
void padTo(std::string& line, std::size_t column) {
    if (line.size() < column) {
        line.resize(column, ' ');
    }
}

// A name as the lines hold it: whole, and never narrower than the plain QWK place.
std::string fittedName(std::string_view name) {
    std::string fitted(name.substr(0, std::min(name.size(), MaxConferenceName)));
    padTo(fitted, ConferenceNameWidth);
    return fitted;
}

std::optional<std::uint16_t> leadingNumber(std::string_view s) {
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    std::size_t i = a;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + static_cast<std::uint32_t>(s[i] - '0');
        // Tested after each digit, so value never passes 655359 and 32 bits cannot overflow
        // however many digits follow. 70000 is refused here rather than wrapped to 4464.
        if (value > 0xFFFF) {
            return std::nullopt;
        }
    }
    if (i == a) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// Counts the conferences one after the other, keeping MESSAGES.DAT open between them.
class Counter {
public:
    // workDir and guard are kept as references and have to outlive the Counter.
    // personalConferences names a conference once per personal message: 3, 3, 7 gives two for
    // conference 3 and one for 7.
    Counter(const std::string& workDir, bool firstOpen,
            const std::vector<std::uint16_t>& personalConferences, Guard& guard)
        : workDir_(workDir), names_(workDir), firstOpen_(firstOpen), guard_(guard) {
        for (std::uint16_t c : personalConferences) {
            ++personal_[c];
        }
    }

    // Gives a full entry in every case it returns from. Without an index the counts stay 0 and
    // show as "*"; after a skipped step they hold whatever countIndex had reached.
    ConferenceEntry count(const ControlConference& conference) {
        ConferenceEntry e;
        e.number = conference.number;
        e.name = conference.name;
        std::optional<std::string> indexName =
            findIndexFile(names_, qwk::IndexFileName(conference.number));
        e.hasIndex = indexName.has_value();
        if (e.hasIndex) {
            e.indexFile = *indexName;
            std::string indexPath = workDir_ + *indexName;
            openMessages();
            int code = errors::None;
            // code comes from the last failed try, so after a skip it is the failure skipped over.
            // Remembering it lets countIndex pass over the same code in later conferences.
            if (!guard_.step([&] { countIndex(indexPath, e, code); })) {
                skippedCodes_.insert(code);
            }
        }
        // Personal counts come from the caller, not from the index; this keeps a conference
        // without usable records from showing personal mail beside a total of none.
        if (e.records != 0) {
            auto it = personal_.find(e.number);
            e.personal = it == personal_.end() ? 0 : it->second;
        }
        e.unread = e.records - e.nonBlank;
        e.totalText = e.records == 0 ? "*" : std::to_string(e.records);
        e.personalText = e.personal == 0 ? "*" : std::to_string(e.personal);
        e.unreadText = e.unread == 0 ? "*" : std::to_string(e.unread);
        e.listLine =
            conferenceListLine(e.number, e.totalText, e.personalText, e.unreadText, e.name);
        e.replyEntry = replyConferenceEntry(e.number, e.name);
        return e;
    }

private:
    void openMessages() {
        if (messagesTried_) {
            return;
        }
        // Set before the attempt, so an opening that failed and was skipped is not tried again at
        // the next conference.
        messagesTried_ = true;
        guard_.step([&] {
            reader_ = files::File(workDir_ + std::string(qwk::MessagesFileName), files::Mode::Read);
        });
        // Filled even if the file did not open, since countIndex uses headers_ without testing it.
        headers_.emplace(reader_);
    }

    // One try at a conference; code gets the failure it ends with.
    void countIndex(const std::string& indexPath, ConferenceEntry& e, int& code) {
        // nonBlank is counted up record by record, so a repeated try has to start from zero or it
        // would add to the failed one's count.
        e.records = e.nonBlank = e.badRecords = 0;
        try {
            std::vector<qwk::IndexRecord> all = readIndexFile(indexPath);
            // Records that name no message of MESSAGES.DAT are no messages: a damaged
            // index may hold millions of them, and an empty packet's index may name
            // thousands its MESSAGES.DAT does not hold. Without a MESSAGES.DAT (its
            // opening failed, and was asked about) there are none to name.
            const bool messagesOpen = reader_.isOpen();
            IndexedMessages indexed = indexedMessages(all, messagesOpen ? reader_.size() : 0);
            e.records = static_cast<std::int64_t>(indexed.records.size());
            e.badRecords = messagesOpen ? indexed.leftOut : 0;

            // The first failure in index order is the one reported.
            std::optional<IoError> failure;
            std::size_t failureAt = SIZE_MAX;
            // Reads go in file order, so the failure met first may belong to a later record; the
            // lowest index position wins. With blocks 50 and 10 both unreadable, position 1 fails
            // first and position 0 then replaces it.
            auto noteFailure = [&](std::size_t at, const IoError& err) {
                if (at < failureAt) {
                    failure = err;
                    failureAt = at;
                }
            };
            std::vector<std::pair<std::int32_t, qwk::Header>> resets;
            std::vector<std::int64_t> blocks;
            blocks.reserve(indexed.records.size());
            for (const qwk::IndexRecord& r : indexed.records) {
                blocks.push_back(r.block);
            }
            // The headers in file order: on a packet whose conferences are mixed through
            // MESSAGES.DAT the index order jumps back and forth across the whole file.
            for (std::size_t k : fileOrder(blocks)) {
                char status = 0; // a header that cannot be read counts as read
                try {
                    qwk::Header h = headers_->read(blocks[k]);
                    status = h.status;
                    // The status is changed before it is counted, so the count does not depend on
                    // the later write, and another try that reads the changed status comes to the
                    // same result.
                    if (firstOpen_ &&
                        (status == qwk::status::PublicRead || status == qwk::status::CommentRead)) {
                        status = status == qwk::status::PublicRead ? qwk::status::PublicUnread
                                                                   : qwk::status::CommentUnread;
                        h.status = status;
                        resets.emplace_back(static_cast<std::int32_t>(blocks[k]), h);
                    }
                } catch (const IoError& err) {
                    noteFailure(k, err);
                }
                if (status != qwk::status::PublicUnread) {
                    ++e.nonBlank;
                }
            }
            // Written after the conference's reads, through a handle of their own. A
            // block listed twice reads its old status both times and is reset again:
            // the same outcome.
            for (const auto& [block, header] : resets) {
                try {
                    // Opened at the first reset, so a packet with nothing to change is never
                    // opened for update. The handle then serves the later conferences too.
                    if (!writer_.isOpen()) {
                        writer_ = files::File(reader_.path(), files::Mode::Update);
                    }
                    qwk::writeHeader(writer_, block, header);
                } catch (const IoError& err) {
                    // A read failure noted above takes precedence. The first failed write ends the
                    // writing, and the headers written before it stay changed.
                    if (!failure) {
                        failure = err;
                    }
                    break;
                }
            }
            // The counts are complete by now, so for a code skipped before they simply stand. A
            // failure to read the index itself does not pass this test and is thrown each time.
            if (failure && !skippedCodes_.count(failure->code())) {
                throw *failure;
            }
        } catch (const IoError& err) {
            code = err.code();
            throw;
        }
    }

    const std::string& workDir_;
    DirectoryNames names_; // as unpacked: nothing is added while the table is built
    bool firstOpen_;
    Guard& guard_;
    std::unordered_map<std::uint16_t, std::int64_t> personal_;
    bool messagesTried_ = false;
    files::File reader_;
    std::optional<HeaderReads> headers_;
    files::File writer_;
    std::set<int> skippedCodes_;
};

// The destructor also runs when an exception passes through. started keeps finish from being
// called on a progress never started, as when the run ends while CONTROL.DAT is being read.
struct FinishOnExit {
    Progress& progress;
    bool started = false;
    ~FinishOnExit() {
        if (started) {
            progress.finish();
        }
    }
};

// Starts progress with the number of conferences and advances it to i + 1 before each
// conference i (from 0) is counted; conference 0 is neither counted nor listed.
template <class Count>
void countWithProgress(const ControlDat& control, Progress& progress, FinishOnExit& finish,
                       Count&& count) {
    // The range starts at 1 even for a count of 0. Positions in the list include conference 0, so
    // numbers 0, 5, 9 advance the progress to 2 and then 3.
    progress.start(static_cast<int>(std::clamp<std::int64_t>(control.conferenceCount, 1, INT_MAX)));
    finish.started = true;
    for (std::size_t i = 0; i < control.conferences.size(); ++i) {
        if (control.conferences[i].number == 0) {
            continue; // conference 0 is neither listed nor offered for replies
        }
        progress.advance(static_cast<int>(std::min<std::size_t>(i + 1, INT_MAX)));
        count(control.conferences[i]);
    }
}

} // namespace

ConferenceTable buildConferenceTable(const std::string& workDir, bool firstOpen,
                                     const std::vector<std::uint16_t>& personalConferences,
                                     Guard& guard, Progress& progress) {
    ConferenceTable table;
    const std::string controlPath = workDir + std::string(qwk::ControlFileName);
    if (!files::exists(controlPath)) {
        return table;
    }
    table.controlFound = true;
    FinishOnExit finish{progress};
    table.cancelled = !guard.run([&] {
        guard.step([&] {
            table.control = readControlDat(controlPath);
            // Thrown only after table.control holds what was read, so that skipping the step still
            // leaves conferences to count.
            if (std::optional<ControlFault> fault = table.control.firstFault()) {
                throw ControlDatError(*fault, files::resolve(controlPath));
            }
        });
        Counter counter(workDir, firstOpen, personalConferences, guard);
        const ControlDat& control = table.control;
        countWithProgress(control, progress, finish, [&](const ControlConference& c) {
            // Added once count has returned: leaving in the middle of a conference drops that one
            // and keeps those before it.
            table.conferences.push_back(counter.count(c));
        });
    });
    return table;
}

std::optional<ConferenceTable>
prepareConferenceTable(const std::string& workDir, bool firstOpen,
                       const std::vector<std::uint16_t>& personalConferences) {
    try {
        QuietGuard guard;
        Progress none;
        ConferenceTable table =
            buildConferenceTable(workDir, firstOpen, personalConferences, guard, none);
        if (!table.controlFound || table.cancelled || guard.lastError() != errors::None) {
            return std::nullopt;
        }
        return table;
    } catch (const std::exception&) {
        return std::nullopt; // built again at its turn, which meets the same
    }
}

ConferenceTable presentConferenceTable(ConferenceTable prepared, Progress& progress) {
    FinishOnExit finish{progress};
    countWithProgress(prepared.control, progress, finish, [](const ControlConference&) {});
    return prepared;
}

void storeOpenPacketValues(ProgramState& state, const ConferenceTable& table) {
    state.BbsId = table.control.bbsId();
    state.UserName = table.control.userName;
    state.WelcomeFile = table.control.welcomeFile;
    // Built from state.BbsId, so it has to follow that assignment.
    state.ReplyHeaderBlock = qwk::replyHeaderBlock(state.BbsId);
}

std::vector<std::string> ConferenceTable::listLines() const {
    std::vector<std::string> lines;
    for (const auto& c : conferences) {
        lines.push_back(c.listLine);
    }
    return lines;
}

std::vector<std::string> ConferenceTable::replyEntries() const {
    std::vector<std::string> entries;
    for (const auto& c : conferences) {
        entries.push_back(c.replyEntry);
    }
    return entries;
}

std::string conferenceListLine(std::uint16_t number, std::string_view total,
                               std::string_view personal, std::string_view unread,
                               std::string_view name) {
    using namespace conference_line;
    // The widest number, 65535, takes 6 characters with its blank, so the total always starts at
    // column 10. Texts "12", "*" and "3" start at 10, 20 and 30, and the name at 44.
    std::string line = " " + std::to_string(number);
    padTo(line, TotalColumn);
    line += total;
    padTo(line, PersonalColumn);
    line += personal;
    padTo(line, UnreadColumn);
    line += unread;
    padTo(line, NameColumn);
    return line + fittedName(name);
}

std::string replyConferenceEntry(std::uint16_t number, std::string_view name) {
    return " " + std::to_string(number) + " " + fittedName(name);
}

std::optional<std::uint16_t> conferenceOfListLine(std::string_view line) {
    std::string_view field = line.substr(0, std::min(line.size(), conference_line::TotalColumn));
    std::string_view digits = qwk::trimBlanks(field);
    // The whole field must be digits: "12x" is refused here, though leadingNumber alone would give
    // 12.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    return leadingNumber(digits);
}

std::optional<std::uint16_t> conferenceOfReplyEntry(std::string_view entry) {
    return leadingNumber(entry);
}

} // namespace packet
