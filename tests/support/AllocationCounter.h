#pragma once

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
