#include "raised_failures.h"

#include <atomic>
#include <dlfcn.h>
#include <typeinfo>

namespace {

std::atomic<std::int64_t> thrown{0};

using ThrowFunction = void (*)(void*, std::type_info*, void (*)(void*));

} // namespace

namespace testing_support {

std::int64_t exceptionsThrown() { return thrown.load(); }

} // namespace testing_support

// Every throw of the program's own code goes through here, then on to the runtime's.
extern "C" [[noreturn]] void __cxa_throw(void* object, std::type_info* type,
                                         void (*destroy)(void*)) {
    static const auto next = reinterpret_cast<ThrowFunction>(dlsym(RTLD_NEXT, "__cxa_throw"));
    ++thrown;
    next(object, type, destroy);
    __builtin_unreachable();
}
