// Small packets made by hand for the tests, byte by byte, and the fixture packets made
// by other software, unpacked.
#pragma once

#include "common/qwk.h"

#include "fakes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test_packet {

struct Message {
    std::uint16_t conference = 1;
    char status = ' ';
    std::string to = "ALL";
    std::string from = "SOMEONE";
    std::string subject = "Hello";
    std::string body = "Some text.";
    // Block count written in the header; 0 writes the true one.
    std::int64_t blockCountField = 0;
};

// The header block and the text blocks of one message.
std::string messageBlocks(const Message& m);

// Writes MESSAGES.DAT (a banner block, then the messages) into dir; returns the header
// block of each message.
std::vector<std::int32_t> writeMessages(const testing_support::ScratchDir& dir,
                                        const std::vector<Message>& messages,
                                        const std::string& name = "MESSAGES.DAT");

// Index records for the messages that satisfy keep, with their header blocks.
template <class Keep>
std::vector<qwk::IndexRecord> indexOf(const std::vector<Message>& messages,
                                      const std::vector<std::int32_t>& blocks, Keep keep) {
    std::vector<qwk::IndexRecord> records;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (keep(messages[i])) {
            records.push_back(
                {blocks[i], static_cast<std::uint8_t>(messages[i].conference & 0xFF)});
        }
    }
    return records;
}

// Writes each conference's index file for the messages given.
void writeIndexes(const testing_support::ScratchDir& dir, const std::vector<Message>& messages,
                  const std::vector<std::int32_t>& blocks);

struct Conference {
    int number;
    std::string name;
};

// A CONTROL.DAT in the usual form, CR LF lines.
std::string controlDat(const std::vector<Conference>& conferences,
                       const std::string& user = "TEST USER", const std::string& bbsId = "TESTBBS",
                       const std::string& welcome = "HELLO");

// Unpacks a zip into dir (with libzip); lowerCase spells every member in lower case.
void unzip(const std::string& zipPath, const std::string& dir, bool lowerCase = false);

// The fixture packets' folder; empty when it is absent.
std::string fixturesDir();

} // namespace test_packet
