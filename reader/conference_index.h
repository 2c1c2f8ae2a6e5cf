// Loading a conference's index for reading, with no window in sight: the index file
// made current, its records that name a message counted, and their headers read. The
// message list is filled from what this gives.
#pragma once

#include "common/guard.h"
#include "common/qwk.h"
#include "common/state.h"
#include "message/headers_dat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace reader {

// The steps of one load, each failure through the caller's guard. open() makes
// WorkDir + indexName the current index of state.reading (the packet's own file, else
// the one built for a packet without it) and keeps its records that name a message;
// then readAhead() and header(i) read the header of each in turn into CurrentHeader (empty when the
// read was skipped).
class ConferenceLoader {
public:
    enum class Outcome {
        NoIndexFile, // nothing was opened: CurrentBlock is 0, the rest as before
        NoMessages,  // the index is current and names no message: CurrentBlock is 0
        Messages,    // CurrentBlock is the first message's header block
    };

    ConferenceLoader(ProgramState& state, Guard& guard) : state_(state), guard_(guard) {}

    Outcome open(const std::string& indexName);
    // After Messages, before the headers are asked for: reads ahead, in file order, the
    // headers the file holds whole.
    void readAhead();

    // After Messages: the current index's messages; of message i (from 0), its header
    // block, its header and what HEADERS.DAT knows of it.
    std::size_t count() const { return blocks_.size(); }
    std::int32_t block(std::size_t i) const { return blocks_[i]; }
    const qwk::Header& header(std::size_t i);
    const message::ExtendedHeader* extended(std::size_t i) const {
        return extended_ ? extended_->find(blocks_[i]) : nullptr;
    }

private:
    ProgramState& state_;
    Guard& guard_;
    const message::PacketHeaders* extended_ = nullptr;
    std::vector<std::int32_t> blocks_;
    // The headers read ahead in file order, where the file holds them whole.
    std::vector<qwk::Header> early_;
    std::vector<bool> haveEarly_;
};

} // namespace reader
