#include "aux/processor.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace processor {

const char* className(int classCode) {
    static const char* const names[] = {"NEC V20", "8088 or 8086", "80186",
                                        "80286",   "80386",        "80486"};
    return classCode >= 0 && classCode <= 5 ? names[classCode] : names[5];
}

#if defined(__x86_64__) || defined(__i386__)

namespace {

#if defined(__x86_64__)
using Flags = uint64_t;
#else
using Flags = uint32_t;
#endif

// Loads the flags register with a value and reads back what the processor kept. The
// caller's flags are saved before and restored after, in the same asm block, so that
// nothing else runs with the trial value.
Flags trialFlags(Flags value) {
    Flags result;
#if defined(__x86_64__)
    asm volatile("pushfq\n\t"
                 "pushq %1\n\t"
                 "popfq\n\t"
                 "pushfq\n\t"
                 "popq %0\n\t"
                 "popfq"
                 : "=r"(result)
                 : "r"(value)
                 : "cc", "memory");
#else
    asm volatile("pushfl\n\t"
                 "pushl %1\n\t"
                 "popfl\n\t"
                 "pushfl\n\t"
                 "popl %0\n\t"
                 "popfl"
                 : "=r"(result)
                 : "r"(value)
                 : "cc", "memory");
#endif
    return result;
}

Flags currentFlags() {
    Flags f;
#if defined(__x86_64__)
    asm volatile("pushfq\n\tpopq %0" : "=r"(f) : : "memory");
#else
    asm volatile("pushfl\n\tpopl %0" : "=r"(f) : : "memory");
#endif
    return f;
}

} // namespace

int detectClass() {
    constexpr Flags kHigh4 = 0xF000, kHigh3 = 0x7000, kAlignCheck = 0x40000;
    // Bits 12-15 stuck at one: the 8086 family, which cannot run this program.
    if ((trialFlags(0) & kHigh4) == kHigh4) {
        return 1;
    }
    if ((trialFlags(kHigh3) & kHigh3) == 0) {
        return 3;
    }
    // Keep the interrupt flag and the rest as they are; only bit 18 is tried.
    Flags base = currentFlags() & ~kHigh3;
    Flags flipped = base ^ kAlignCheck;
    return ((trialFlags(flipped) ^ base) & kAlignCheck) ? 5 : 4;
}

#else

int detectClass() { return 5; }

#endif

unsigned speedFromCycles(std::uint64_t cycles, std::int64_t ns) {
    if (ns <= 0) {
        return 0;
    }
    // (cycles * 1000 + ns / 2) / ns.
    return static_cast<unsigned>((cycles * 1000 + static_cast<std::uint64_t>(ns) / 2) /
                                 static_cast<std::uint64_t>(ns));
}

namespace {

unsigned kernelMhz() {
    // The kernel's highest clock rate of the first processor, in kHz.
    std::ifstream f("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    unsigned long khz = 0;
    if (f >> khz && khz > 0) {
        return static_cast<unsigned>((khz + 500) / 1000);
    }
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("cpu MHz", 0) == 0) {
            auto colon = line.find(':');
            if (colon != std::string::npos) {
                try {
                    return static_cast<unsigned>(std::stod(line.substr(colon + 1)) + 0.5);
                } catch (...) {
                    return 0;
                }
            }
        }
    }
    return 0;
}

} // namespace

unsigned measureSpeedMhz() {
#if defined(__x86_64__) || defined(__i386__)
    using clock = std::chrono::steady_clock;
    // Cycles counted over a short, busy-waited interval: 2 ms keep the start of the
    // program quick, and the clock's nanoseconds still give the speed to a MHz.
    auto start = clock::now();
    uint64_t c0 = __rdtsc();
    auto end = start + std::chrono::milliseconds(2);
    clock::time_point now;
    do {
        now = clock::now();
    } while (now < end);
    uint64_t c1 = __rdtsc();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
    if (ns > 0 && c1 > c0) {
        return speedFromCycles(c1 - c0, ns);
    }
#endif
    return kernelMhz();
}

std::string speedLine(int classCode, unsigned mhz) {
    return std::string("You have a ") + className(classCode) + " running at " +
           std::to_string(mhz) + " Mhz.";
}

} // namespace processor
