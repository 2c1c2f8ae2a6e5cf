// What the About window tells of the machine: the processor class and its speed.
#pragma once

#include <cstdint>
#include <string>

namespace processor {

// Class codes 0 to 5 and the names shown for them.
const char* className(int classCode);

// The class from the processor's flags where it has the flags test (x86, x86-64):
// 3 when bits 12-14 cannot be set, 5 when the alignment-check flag can be changed,
// else 4. Any other 32-bit-or-wider processor counts as class 5.
int detectClass();

// The speed in whole MHz from the cycles counted over ns nanoseconds: cycles per
// microsecond, half a MHz rounded up; 0 when no time passed.
unsigned speedFromCycles(std::uint64_t cycles, std::int64_t ns);

// The clock speed in whole MHz, measured now from the cycle counter (or the kernel's
// clock rate where there is none); 0 when neither can be read.
unsigned measureSpeedMhz();

// "You have a 80486 running at 2400 Mhz."
std::string speedLine(int classCode, unsigned mhz);

} // namespace processor
