// One record of a CircuitNet node list and the CNET.TP line made from it.
#pragma once

#include <string>
#include <string_view>

#include "text.h"

namespace nodecvt {

// Width of the person's column in CNET.TP; tallpost reads the name from columns 10 to 27.
inline constexpr std::size_t kNameWidth = 18;

// Builds the CNET.TP line for one input line (without its line end) into `out`, in UTF-8.
// Columns count characters of the input's encoding. Returns false, leaving `out`
// unspecified, when the person's name does not fit its column.
bool makeNodeLine(std::string_view record, Encoding encoding, std::string& out);

} // namespace nodecvt
