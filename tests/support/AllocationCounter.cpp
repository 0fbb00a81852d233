/*
 * Counts and optionally refuses heap allocations on each thread by replacing the C allocation
 * functions with wrappers that forward to glibc's internal allocators. The two RAII classes only
 * flip thread-local state that every wrapper reads: AllocationCounter turns counting on and off
 * around its lifetime, and AllocationLimit sets the size above which a request gets null. In
 * sanitizer builds none of the wrappers are defined and isActive() reports false.
 */
#include "support/AllocationCounter.h"

#include <cstddef>

namespace
{
// Thread-local, so allocations made on other threads are neither counted nor refused.
thread_local bool counting = false;
thread_local long counted = 0;
thread_local std::size_t largestAllowed = 0; // 0: no limit

inline void noteAllocation() noexcept
{
    if (counting)
        ++counted;
}

/** True when an allocation of this many bytes is refused on this thread. */
inline bool refused (std::size_t size) noexcept
{
    return largestAllowed != 0 && size > largestAllowed;
}
} // namespace

AllocationCounter::AllocationCounter()
{
    // Resetting here means get() reports only allocations made since this instance began.
    counted = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = false;
}

long AllocationCounter::get() const noexcept
{
    return counted;
}

AllocationLimit::AllocationLimit (std::size_t largestAllocation)
{
    largestAllowed = largestAllocation;
}

AllocationLimit::~AllocationLimit()
{
    // Zero means no limit, so after this every size is allowed again.
    largestAllowed = 0;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
# define CURVIX_SANITIZED 1
#elif defined(__has_feature)
# if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#  define CURVIX_SANITIZED 1
# endif
#endif

#if CURVIX_SANITIZED

bool AllocationCounter::isActive() noexcept
{
    return false;
}

#else

bool AllocationCounter::isActive() noexcept
{
    return true;
}

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size)
    {
        noteAllocation();
        return refused (size) ? nullptr : __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        // An overflowing count times size is saturated to the largest size_t, so any nonzero limit
        // refuses it. With a limit of 1000, calloc (10, 200) asks for 2000 bytes and gets null; a
        // zero count is never refused.
        return count != 0 && refused (size > (size_t) -1 / count ? (size_t) -1 : count * size) ? nullptr : __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        noteAllocation();
        // A refused realloc returns null without calling the real one, so the caller's block stays
        // as it was.
        return refused (size) ? nullptr : __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return refused (size) ? nullptr : __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return refused (size) ? nullptr : __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        *result = refused (size) ? nullptr : __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12; // ENOMEM
    }
}

#endif
