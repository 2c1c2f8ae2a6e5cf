// Opening a mail packet (unpack, personal mail, conference table, an earlier reply
// packet, the welcome screen, then the conference window until the packet is closed)
// and closing it (replies packed, read marks saved on request, the work directory
// emptied).
#pragma once

#include "common/state.h"
#include "packet/work_dir.h"

#include <string>

namespace ui {
class Toolkit;
}

namespace packet {

// The packet is the file packetName in MailPacketDir. Returns once the packet has been
// closed and the conference window is gone.
void OpenPacket(ui::Toolkit& toolkit, ProgramState& state, const std::string& packetName);

// The conference window's Exit.
void ClosePacket(ui::Toolkit& toolkit, ProgramState& state);

} // namespace packet
