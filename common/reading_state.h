// Where the reader stands: the index of the conference being read and the message file,
// both kept open between messages, and the position within them. One instance, in the
// program state; packet opening resets parts of it and packet closing closes its files.
#pragma once

#include "common/file_layer.h"
#include "common/qwk.h"

#include <cstdint>
#include <string>
#include <vector>

struct ReadingState {
    // The current index (5-byte records) and MESSAGES.DAT (128-byte blocks, read and
    // written). Both stay open from one load of a conference to the next.
    files::File index;
    files::File messages;
    // The name the current index was loaded by ("001.NDX", "PERSONAL.NDX"); the file
    // open may be the one built for a packet without it.
    std::string indexName;
    // The current index's records that name a message, in index order: position n (from
    // 1) is records[n - 1]. Records naming no message of MESSAGES.DAT are left out.
    std::vector<qwk::IndexRecord> records;

    // The records' count, and the position (from 1) of the message being read.
    // 32 bits wide: a conference of 32,768 messages or more is no rarity on a large board.
    std::int32_t IndexCount = 0;
    std::int32_t IndexPosition = 0;
    // Header block of the message to show; after a display, the block that follows it.
    // 0: the conference last loaded has no messages.
    std::int32_t CurrentBlock = 0;
    // The current index is PERSONAL.NDX.
    bool PersonalMode = false;
    // Position (from 0) of the conference last opened in the conference list.
    int ConferenceRow = 0;
    // Digits of the block-number place of the message list lines: 5, more only when the
    // message file has blocks numbered 100,000 or higher.
    int blockDigits = 5;
    // The last search of the message list and the reader (F3 looks again), and whether
    // it took in the messages' texts; UTF-8, as typed.
    std::string findText;
    bool findInText = false;
    // Where the conference window's search of the whole packet last found a message:
    // its conference list row and index position (from 1); F3 goes on after it.
    int packetFindRow = -1;
    std::int32_t packetFindPosition = 0;
};
