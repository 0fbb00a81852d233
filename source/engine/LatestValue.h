#pragma once

#include <array>
#include <atomic>

namespace curvix
{

/**
    Hands a value from one writer thread to one reader thread without locks: a triple buffer.

    The writer fills its own buffer and swaps it with the middle one; the reader takes the middle
    buffer when a newer one has been published. Each side owns its buffer between swaps, so the
    reader always sees one whole value. Only the writer copies, assigns or frees: a reader on the
    audio thread never allocates, even when T holds a vector (the writer, on the message thread,
    may).
*/
template <typename T>
class LatestValue
{
public:
    /** Writer side: fill (T&) writes the value into the writer's buffer, which is then published. */
    template <typename Fill>
    void publish (Fill&& fill)
    {
        fill (buffers[(size_t) back]);
        back = middle.exchange (back | newDataFlag, std::memory_order_acq_rel) & indexMask;
    }

    /** Reader side: the latest published value, valid until the next call of read(). */
    const T& read() noexcept
    {
        if ((middle.load (std::memory_order_relaxed) & newDataFlag) != 0)
            front = middle.exchange (front, std::memory_order_acq_rel) & indexMask;

        return buffers[(size_t) front];
    }

private:
    static constexpr int indexMask = 3;
    static constexpr int newDataFlag = 4;

    std::array<T, 3> buffers {};
    int back = 0;                // owned by the writer
    std::atomic<int> middle {1}; // the buffer in the middle, plus the new-data flag
    int front = 2;               // owned by the reader
};

} // namespace curvix
