#pragma once

#include <cstddef>

/**
    Counts heap allocations made on the calling thread while an instance lives.

    The test executables replace malloc, calloc, realloc and the aligned allocators (operator new
    goes through malloc), so every allocation counts, the framework's included. In sanitizer
    builds the sanitizer owns the allocator: then isActive() is false and tests that need the
    count skip themselves.
*/
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    /** Allocations on this thread since construction. */
    long get() const noexcept;

    /** Whether allocations are being counted in this build. */
    static bool isActive() noexcept;
};

/**
    Refuses every allocation on the calling thread larger than a given size while an instance
    lives: malloc and its kin return null, so operator new throws std::bad_alloc. This is how a
    test runs out of memory at a chosen point, as a machine with little memory would. Like the
    counter, it works only where isActive() is true.
*/
class AllocationLimit
{
public:
    explicit AllocationLimit (std::size_t largestAllocation);
    ~AllocationLimit();
};
