/*
 * Keeps one loaded table in the program state and hands out references to it.
 */
#include "message/open_packet.h"

namespace message {

const PacketHeaders& packetHeaders(ProgramState& state) {
    return state.PacketHeaders ? *state.PacketHeaders : reloadPacketHeaders(state);
}

const PacketHeaders& reloadPacketHeaders(ProgramState& state) {
    auto headers = std::make_shared<PacketHeaders>();
    headers->load(state.config.WorkDir);
    // Stored only after loading, so a load that throws keeps the old table.
    state.PacketHeaders = std::move(headers);
    return *state.PacketHeaders;
}

} // namespace message
