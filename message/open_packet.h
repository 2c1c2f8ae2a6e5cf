// The HEADERS.DAT table of the packet unpacked in WorkDir, held by the program state.
#pragma once

#include "common/state.h"
#include "message/headers_dat.h"

namespace message {

// The open packet's table, read from WorkDir when first asked for.
const PacketHeaders& packetHeaders(ProgramState& state);
// The table read from WorkDir again: loading a conference takes the packet as it is now.
const PacketHeaders& reloadPacketHeaders(ProgramState& state);

} // namespace message
