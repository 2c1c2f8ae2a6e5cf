// Small unpacked packets for the reading tests: MESSAGES.DAT, an index per conference,
// PERSONAL.NDX and CONTROL.DAT, written into a work directory, and the conference list
// lines that packet opening would put into the conference window for them.
#pragma once

#include "common/qwk.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace readertest {

struct Message {
    int conference = 1;
    char status = ' ';
    std::string from = "JOHN SMITH";
    std::string to = "ALL";
    std::string subject = "Hello there";
    // CP437, lines ended by 227; cut into 128-byte blocks, the last filled with blanks.
    std::string text = "Hello.\xE3";
    bool personal = false;
    // The block count field as stored (6 characters); empty for " n" with the real count.
    std::string blocksField = {};
    std::string date = "10-17-93";
    std::string time = "21:05";
    // The message number field as stored.
    std::string number = "1";
};

std::string conferenceLine(int number, const std::string& total, const std::string& personal,
                           const std::string& unread, const std::string& name);

class TestPacket {
public:
    // A conference of the packet, in CONTROL.DAT order.
    TestPacket& conference(int number, std::string name);
    // The next message goes to this block (at least the one after the last message);
    // the blocks between stay zero bytes (a hole in the file).
    TestPacket& startAt(std::int32_t block);
    // Appends a message and lists it in its conference's index (and in PERSONAL.NDX when
    // personal); returns its header block.
    std::int32_t add(const Message& m);
    // n messages to the conference, subjects "Message 1" to "Message n".
    std::vector<std::int32_t> addMany(int conference, int n);

    // Writes the files into dir (a path ending with "/"). Conferences without messages
    // get no index file.
    void write(const std::string& dir) const;

    // The conference list lines for the conferences, counted as packet opening counts
    // them: total, personal and unread ("*" for none).
    std::vector<std::string> conferenceLines() const;

    const std::map<int, std::vector<qwk::IndexRecord>>& indexes() const { return indexes_; }

private:
    struct Block {
        std::int32_t number;
        std::string bytes; // 128
    };
    std::vector<std::pair<int, std::string>> conferences_;
    std::vector<Block> blocks_;
    std::vector<Message> messages_;
    std::int32_t next_ = 2; // block 1 is the packet's own header
    std::map<int, std::vector<qwk::IndexRecord>> indexes_;
    std::vector<qwk::IndexRecord> personal_;
};

// The header block as stored in a MESSAGES.DAT.
qwk::Header headerAt(const std::string& messagesDat, std::int32_t block);

} // namespace readertest
