// The most memory this process had allocated at once (operator new, in bytes of the
// blocks the allocator gave) within a scope, above what it held when the scope began:
// for tests of work that must not grow with the size of a file. Linking this helper
// puts its counting operator new and delete in place for the whole test program.
#pragma once

#include <cstddef>

namespace testing_support {

class AllocationPeak {
public:
    AllocationPeak();
    AllocationPeak(const AllocationPeak&) = delete;
    AllocationPeak& operator=(const AllocationPeak&) = delete;
    // The peak so far, above the start.
    std::size_t bytes() const;

private:
    std::size_t start_;
};

} // namespace testing_support
