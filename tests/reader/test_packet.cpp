/*
 * Collects a message packet in memory, then writes it as files for tests to read back. Conferences
 * and messages are gathered first; add() turns each message into numbered blocks and index
 * records, and write() puts out what has been gathered so far. The block counter next_ only grows,
 * so no block number is used twice. The expected conference lines are counted from the same stored
 * messages, not from the files.
 */
#include "tests/reader/test_packet.h"

#include "common/file_layer.h"

#include <algorithm>

namespace readertest {

namespace {

// Fills but never cuts: text longer than n comes back whole.
std::string padded(std::string s, std::size_t n) {
    s.resize(std::max(s.size(), n), ' ');
    return s;
}

} // namespace

std::string conferenceLine(int number, const std::string& total, const std::string& personal,
                           const std::string& unread, const std::string& name) {
    // Padding the whole line after each value makes the columns start at offsets 10, 20, 30 and
    // 44; a value too wide for its column pushes the later ones right.
    std::string line = padded(" " + std::to_string(number), 10);
    line = padded(line + total, 20);
    line = padded(line + personal, 30);
    line = padded(line + unread, 44);
    return line + padded(name, 13);
}

TestPacket& TestPacket::conference(int number, std::string name) {
    conferences_.emplace_back(number, std::move(name));
    return *this;
}

TestPacket& TestPacket::startAt(std::int32_t block) {
    // A block below next_ is ignored, so earlier blocks cannot be overwritten. With next_ at 4,
    // startAt(3) changes nothing and startAt(10) leaves 4 to 9 as the hole.
    next_ = std::max(next_, block);
    return *this;
}

std::int32_t TestPacket::add(const Message& m) {
    qwk::Header h{};
    h.status = m.status;
    qwk::setField(h.number, m.number);
    qwk::setField(h.date, m.date);
    qwk::setField(h.time, m.time);
    qwk::setField(h.to, m.to);
    qwk::setField(h.from, m.from);
    qwk::setField(h.subject, m.subject);
    qwk::setField(h.password, "");
    qwk::setField(h.reference, "");
    // Rounds up: 128 characters take 1 block, 129 take 2, an empty text none.
    std::size_t textBlocks = (m.text.size() + qwk::BlockSize - 1) / qwk::BlockSize;
    if (m.blocksField.empty()) {
        // The stored count includes the header block, hence the 1 added.
        h.setBlockCount(static_cast<std::int64_t>(textBlocks) + 1);
    } else {
        // This text may disagree with the blocks really added; next_ still advances by the real
        // number.
        qwk::setField(h.blocks, m.blocksField);
    }
    h.active = 225;
    h.setConferenceNumber(static_cast<std::uint16_t>(m.conference));

    std::int32_t header = next_;
    blocks_.push_back({next_++, qwk::headerBytes(h)});
    for (std::size_t i = 0; i < textBlocks; ++i) {
        blocks_.push_back(
            {next_++, padded(m.text.substr(i * qwk::BlockSize, qwk::BlockSize), qwk::BlockSize)});
    }
    // The index record keeps just the low byte, so conference 1001 is stored as 233, while the map
    // key and the header keep more of the number.
    qwk::IndexRecord record{header, static_cast<std::uint8_t>(m.conference & 0xFF)};
    indexes_[m.conference].push_back(record);
    if (m.personal) {
        personal_.push_back(record);
    }
    messages_.push_back(m);
    return header;
}

std::vector<std::int32_t> TestPacket::addMany(int conference, int n) {
    std::vector<std::int32_t> blocks;
    for (int i = 1; i <= n; ++i) {
        Message m;
        m.conference = conference;
        m.subject = "Message " + std::to_string(i);
        m.text = "Text of message " + std::to_string(i) + ".\xE3";
        blocks.push_back(add(m));
    }
    return blocks;
}

void TestPacket::write(const std::string& dir) const {
    {
        files::File dat(dir + "MESSAGES.DAT", files::Mode::Write);
        dat.write(padded("Produced by the reading tests", qwk::BlockSize));
        for (const Block& b : blocks_) {
            // Block numbers start at 1, so block 2 lies at offset 128.
            dat.seek((b.number - 1) * static_cast<std::int64_t>(qwk::BlockSize));
            dat.write(b.bytes);
        }
    }
    for (const auto& [conference, records] : indexes_) {
        files::writeAll(dir + qwk::IndexFileName(conference), qwk::indexBytes(records));
    }
    if (!personal_.empty()) {
        files::writeAll(dir + "PERSONAL.NDX", qwk::indexBytes(personal_));
    }
    std::string control = "Test Board\r\nNowhere\r\n555-1234\r\nSYSOP\r\n0,TESTBBS\r\n"
                          "10-17-1993,21:05:00\r\nJANE DOE\r\n\r\n0\r\n" +
                          std::to_string(messages_.size()) + "\r\n" +
                          std::to_string(static_cast<int>(conferences_.size()) - 1) + "\r\n";
    for (const auto& [number, name] : conferences_) {
        control += std::to_string(number) + "\r\n" + name + "\r\n";
    }
    control += "HELLO\r\nNEWS\r\nGOODBYE\r\n";
    files::writeAll(dir + "CONTROL.DAT", control);
}

std::vector<std::string> TestPacket::conferenceLines() const {
    std::vector<std::string> lines;
    auto text = [](int n) { return n == 0 ? std::string("*") : std::to_string(n); };
    for (const auto& [number, name] : conferences_) {
        int total = 0, personal = 0, unread = 0;
        for (const Message& m : messages_) {
            if (m.conference == number) {
                ++total;
                personal += m.personal;
                // Only a blank status counts as unread.
                unread += m.status == ' ';
            }
        }
        lines.push_back(conferenceLine(number, text(total), text(personal), text(unread), name));
    }
    return lines;
}

qwk::Header headerAt(const std::string& messagesDat, std::int32_t block) {
    // A block starting beyond the end of the data makes substr throw std::out_of_range.
    return qwk::headerFromBytes(
        std::string_view(messagesDat)
            .substr(static_cast<std::size_t>(block - 1) * qwk::BlockSize, qwk::BlockSize));
}

} // namespace readertest
