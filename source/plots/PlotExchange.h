#pragma once

#include "plots/PlotData.h"

#include <array>
#include <atomic>

/**
    Hands the live curve from the audio thread to the message thread without locks.

    A triple buffer: the audio thread fills its back buffer with a complete copy of the curve and
    swaps it with the middle one; the message thread takes the middle buffer when a newer one has
    been published. Each side owns its buffer exclusively between swaps, so a reader always sees
    one whole curve: every point old or new as a set, and the indices matching the points, also
    across a reset. The audio thread never waits and, because every buffer has its storage
    reserved for the whole sweep table, never allocates.

    One writer thread and one reader thread. The curve is small (a few hundred points), so a
    copy per published change costs a few microseconds.
*/
class PlotExchange
{
public:
    /** Reserves room for curves of up to maxPoints points in every buffer. */
    explicit PlotExchange (int maxPoints = 0)
    {
        reserve (maxPoints);
    }

    /** Grows every buffer's storage; call only while neither side is using the exchange. */
    void reserve (int maxPoints)
    {
        for (auto& buffer : buffers)
            buffer.points.ensureStorageAllocated (maxPoints);
    }

    /** Writer side: publishes a complete copy of source. Wait-free; allocates nothing when
        source fits the reserved storage. */
    void publish (const PlotData& source) noexcept
    {
        auto& target = buffers[(size_t) back];
        copyCurve (source, target);
        back = middle.exchange (back | newDataFlag, std::memory_order_acq_rel) & indexMask;
    }

    /** Reader side: the latest published curve, valid until the next call of read() on the
        reading thread. */
    const PlotData& read() noexcept
    {
        if ((middle.load (std::memory_order_relaxed) & newDataFlag) != 0)
            front = middle.exchange (front, std::memory_order_acq_rel) & indexMask;

        return buffers[(size_t) front];
    }

    /** Reader side: copies the latest published curve into destination, indices included. */
    void copyLatestTo (PlotData& destination)
    {
        copyCurve (read(), destination);
    }

    /** Copies points and indices (including currentIndex, which a plain copy drops). */
    static void copyCurve (const PlotData& source, PlotData& destination) noexcept
    {
        destination.points.clearQuick();
        destination.points.addArray (source.points);
        destination.currentIndex = source.currentIndex;
        destination.firstValid = source.firstValid;
        destination.lastValid = source.lastValid;
    }

private:
    static constexpr int indexMask = 3;
    static constexpr int newDataFlag = 4;

    std::array<PlotData, 3> buffers;
    int back = 0;                // owned by the writer
    std::atomic<int> middle {1}; // index of the buffer in the middle, plus the new-data flag
    int front = 2;               // owned by the reader

    JUCE_DECLARE_NON_COPYABLE (PlotExchange)
};
