#pragma once

// Measures the most memory held at once between two points, from the address sanitizer's own
// allocation hooks, so a reader that allocates past its budget is caught even when it frees it
// again before returning. Without the sanitizer the hooks are absent and nothing is measured.

#include <atomic>
#include <cstddef>

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t),
                                              void (*)(const volatile void *))
    __attribute__((weak));
size_t __sanitizer_get_allocated_size(const volatile void *) __attribute__((weak));
}

namespace allocationpeak {

inline std::atomic<long long> held{0};
inline std::atomic<long long> highest{0};
inline std::atomic<long long> start{0};

inline void onMalloc(const volatile void *, size_t size)
{
    const long long now = held += (long long)size;
    long long top = highest.load();
    while (now > top && !highest.compare_exchange_weak(top, now)) {
    }
}

inline void onFree(const volatile void *pointer)
{
    if (pointer)
        held -= (long long)__sanitizer_get_allocated_size(pointer);
}

// True when allocations can be measured in this build.
inline bool install()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks &&
                                  __sanitizer_get_allocated_size &&
                                  __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    return installed;
}

inline void begin()
{
    start = held.load();
    highest = start.load();
}

// The most held at once since begin(), beyond what was held then.
inline long long peak()
{
    return highest.load() - start.load();
}

} // namespace allocationpeak
