/*
 * Replaces the global operator new and delete so that a block adds its usable size to a running
 * total when handed out and takes it off when freed. A second atomic keeps the highest total
 * reached. An AllocationPeak sets that peak back to the current total when it starts, and bytes()
 * reports the rise since. Both counters belong to the whole process, so use one AllocationPeak at
 * a time.
 */
#include "allocation_peak.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

std::atomic<std::size_t> g_current{0};
std::atomic<std::size_t> g_peak{0};

void* allocate(std::size_t size, std::size_t alignment) {
    // malloc(0) may return null, which the loop would take for failure.
    if (size == 0) {
        size = 1;
    }
    for (;;) {
        // aligned_alloc gets a multiple of the alignment: 100 bytes at 64 become 128. The plain
        // forms pass 0 and use malloc.
        void* p =
            alignment > alignof(std::max_align_t)
                ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                : std::malloc(size);
        if (p) {
            // Counts the usable size, not the requested one, because release can find it again
            // from the pointer alone.
            const std::size_t now = g_current += ::malloc_usable_size(p);
            std::size_t peak = g_peak.load();
            // A failed exchange reloads peak, so the loop also ends when another thread has stored
            // a higher value.
            while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
            }
            return p;
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler) {
            throw std::bad_alloc();
        }
        handler();
    }
}

void release(void* p) noexcept {
    if (p) {
        g_current -= ::malloc_usable_size(p);
        std::free(p);
    }
}

} // namespace

void* operator new(std::size_t size) { return allocate(size, 0); }
void* operator new[](std::size_t size) { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) {
    return allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return allocate(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace testing_support {

AllocationPeak::AllocationPeak() : start_(g_current.load()) { g_peak = start_; }

std::size_t AllocationPeak::bytes() const {
    const std::size_t peak = g_peak.load();
    // The comparison keeps the unsigned subtraction from wrapping.
    return peak > start_ ? peak - start_ : 0;
}

} // namespace testing_support
