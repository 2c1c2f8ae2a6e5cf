#include "reader/conference_index.h"

#include "common/file_layer.h"
#include "message/open_packet.h"
#include "packet/indexes.h"
#include "reader/list_lines.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <numeric>
#include <optional>

namespace reader {

namespace {

std::int32_t toInt32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::string upper(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

// The header at a block; what lies past the end of the file reads as zero bytes.
qwk::Header readBlock(files::File& messages, std::int64_t block) {
    qwk::Header h{};
    messages.seek((block - 1) * static_cast<std::int64_t>(qwk::BlockSize));
    messages.read(&h, sizeof h);
    return h;
}

} // namespace

ConferenceLoader::Outcome ConferenceLoader::open(const std::string& indexName) {
    auto& st = state_.reading;
    auto& guard = guard_;
    blocks_.clear();
    early_.clear();
    haveEarly_.clear();
    extended_ = nullptr;

    const std::string name(qwk::trimBlanks(indexName));
    st.PersonalMode = upper(name) == qwk::PersonalIndexName;

    const std::string& work = state_.config.WorkDir;
    // The packet's own index file, else the one built for a packet without it.
    const std::optional<std::string> file =
        name.empty() ? std::nullopt : packet::findIndexFile(work, name);
    if (!file) {
        st.CurrentBlock = 0;
        return Outcome::NoIndexFile;
    }
    guard.step([&] {
        if (st.index.isOpen()) {
            st.index.close();
        }
    });
    guard.step([&] { st.index = files::File(work + *file, files::Mode::Read); });
    st.indexName = name;
    std::vector<qwk::IndexRecord> records;
    guard.step([&] { records = packet::readIndexFile(work + *file); });
    st.records.clear();
    st.IndexCount = 0;
    st.IndexPosition = 1;
    st.CurrentBlock = 0;
    if (records.empty()) {
        return Outcome::NoMessages;
    }

    guard.step([&] {
        if (st.messages.isOpen()) {
            st.messages.close();
        }
    });
    guard.step([&] { st.messages = files::File(work + "Messages.dat", files::Mode::Update); });
    // Only the records that name a message of the file count: an empty packet's
    // index may point at thousands of messages its MESSAGES.DAT does not hold.
    std::int64_t messagesSize = 0;
    guard.step([&] { messagesSize = st.messages.isOpen() ? st.messages.size() : 0; });
    st.records = packet::indexedMessages(records, messagesSize).records;
    st.IndexCount = toInt32(static_cast<std::int64_t>(st.records.size()));
    if (st.records.empty()) {
        return Outcome::NoMessages;
    }
    st.CurrentBlock = st.records.front().block;

    // HEADERS.DAT belongs to the open packet; what it lacks is not known.
    extended_ = &message::reloadPacketHeaders(state_);
    return Outcome::Messages;
}

void ConferenceLoader::readAhead() {
    auto& st = state_.reading;
    // The number place of the lines must fit the highest block number.
    blocks_.reserve(st.records.size());
    for (const qwk::IndexRecord& record : st.records) {
        blocks_.push_back(record.block);
    }
    const std::int64_t highest = *std::max_element(blocks_.begin(), blocks_.end());
    st.blockDigits = blockDigitsFor(highest);

    // The headers the file holds whole are read first, in file order: the index of
    // a conference mixed through MESSAGES.DAT jumps back and forth across it. Any
    // other block, and one whose read fails, is read again in its place by header(),
    // where a failure is met as before.
    std::vector<std::size_t> order(blocks_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return blocks_[a] < blocks_[b]; });
    early_.assign(blocks_.size(), qwk::Header{});
    haveEarly_.assign(blocks_.size(), false);
    std::int64_t wholeBlocks = 0;
    try {
        if (st.messages.isOpen()) {
            wholeBlocks = st.messages.size() / static_cast<std::int64_t>(qwk::BlockSize);
        }
    } catch (const IoError&) {
    }
    for (std::size_t i : order) {
        if (blocks_[i] < 1 || blocks_[i] > wholeBlocks) {
            continue;
        }
        try {
            early_[i] = readBlock(st.messages, blocks_[i]);
            haveEarly_[i] = true;
        } catch (const IoError&) {
        }
    }
}

const qwk::Header& ConferenceLoader::header(std::size_t i) {
    // The headers go through CurrentHeader, which holds the last one afterwards.
    auto& header = state_.CurrentHeader;
    const std::int32_t block = blocks_[i];
    if (haveEarly_[i]) {
        header = early_[i];
    } else if (!guard_.step([&] { header = readBlock(state_.reading.messages, block); })) {
        header = qwk::Header{};
    }
    return header;
}

} // namespace reader
