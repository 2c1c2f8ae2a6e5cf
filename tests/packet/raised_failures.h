// How many C++ exceptions the test program has thrown: a scan that raises a failure per
// bad record shows up here however fast the machine is.
#pragma once

#include <cstdint>

namespace testing_support {

std::int64_t exceptionsThrown();

} // namespace testing_support
