// Which archive members pkunzip refuses to touch. Members are written without their
// directory, so none could land elsewhere; a name that tries to is still taken as a sign
// of a hostile archive, and the whole archive is refused.
#pragma once

#include <cstdint>
#include <string_view>

namespace archiver {

enum class MemberKind {
    File,
    Directory, // name ends with '/': nothing to write
    Unsafe,
};

// `name` is the raw stored name, `attributes` the external attributes; `why` names the
// reason for Unsafe.
MemberKind classifyMember(std::string_view name, std::uint32_t attributes, const char** why);

} // namespace archiver
