/*
 * Collects per-channel peak, peak maximum, clip and windowed RMS levels from audio blocks and
 * serves them to meter readers without locks. prepare() builds or resets a ChannelSet and
 * publishes it through the atomic current pointer with release ordering. measure() and
 * decayIfIdle() load that pointer with acquire ordering and feed each channel through
 * updateLevels(), while the getters read the same records through getChannel(). Fields inside a
 * record are accessed relaxed, so only the set pointer orders memory between threads; retired sets
 * stay owned by allSets.
 */
#include "meters/LevelMeterSource.h"

// The audio thread must never wait for the meters: every shared value has to be lock-free.
static_assert (std::atomic<float>::is_always_lock_free, "float levels must be lock-free atomics");
static_assert (std::atomic<double>::is_always_lock_free, "squared levels must be lock-free atomics");
static_assert (std::atomic<juce::int64>::is_always_lock_free, "times must be lock-free atomics");
static_assert (std::atomic<size_t>::is_always_lock_free, "ring positions must be lock-free atomics");
static_assert (std::atomic<bool>::is_always_lock_free, "flags must be lock-free atomics");

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

/** Above this level, in peak or RMS, a block counts as clipped. */
constexpr double clipLevel = 0.98;

juce::int64 systemMillis()
{
    return juce::Time::currentTimeMillis();
}
} // namespace

//==============================================================================
LevelMeterSource::ChannelLevels::ChannelLevels (size_t windowBlocks)
{
    setWindow (windowBlocks);
}

void LevelMeterSource::ChannelLevels::setWindow (size_t windowBlocks)
{
    // A window of 0 leaves no ring and ringSize 0, which makes updateLevels() and getRmsLevel()
    // use lastSquare instead.
    squaresRing.reset (windowBlocks > 0 ? new std::atomic<double>[windowBlocks] : nullptr);
    ringSize = windowBlocks;

    for (size_t i = 0; i < ringSize; ++i)
        squaresRing[i].store (0.0, relaxed);
}

LevelMeterSource::ChannelSet::ChannelSet (int numChannelsToUse, size_t windowBlocksToUse)
    : numChannels (numChannelsToUse)
    , windowBlocks (windowBlocksToUse)
    , channels (new ChannelLevels[static_cast<size_t> (numChannelsToUse)])
{
    // Array new first default-constructs each record with its own 8-block ring, so each one is
    // given the requested window here.
    for (int k = 0; k < numChannels; ++k)
        channels[k].setWindow (windowBlocks);
}

//==============================================================================
LevelMeterSource::LevelMeterSource() = default;

LevelMeterSource::~LevelMeterSource()
{
    // Clearing the master invalidates every weak reference before the members are destroyed, so a
    // meter's reference yields null from then on.
    masterReference.clear();
}

//==============================================================================
void LevelMeterSource::prepare (int numChannels, int rmsWindowBlocks)
{
    numChannels = juce::jmax (0, numChannels);
    const auto windowBlocks = static_cast<size_t> (juce::jmax (0, rmsWindowBlocks));

    // Keeps the write position inside the new window so the ring carries on from where it was; a
    // window of 0 or 1 restarts at 0. Example: position 7 with a 4-block window restarts at 3.
    auto restartPosition = [windowBlocks] (size_t position)
    {
        return windowBlocks >= 2 ? position % windowBlocks : size_t {0};
    };

    auto* previous = current.load (std::memory_order_acquire);

    // Records can be cleared in place only when the channel count and window are unchanged,
    // because ChannelSet's sizes are const and readers may still hold the published pointer.
    if (previous != nullptr && previous->numChannels == numChannels && previous->windowBlocks == windowBlocks)
    {
        // Same layout: start the RMS windows again from silence in the records the meters
        // already read, rather than retiring them.
        for (int k = 0; k < numChannels; ++k)
        {
            auto& levels = previous->channels[k];

            for (size_t i = 0; i < levels.ringSize; ++i)
                levels.squaresRing[i].store (0.0, relaxed);

            levels.lastSquare.store (0.0, relaxed);
            levels.ringIndex.store (restartPosition (levels.ringIndex.load (relaxed)), relaxed);
        }
    }
    else
    {
        // The new records come with zeroed rings from the constructor, so only the non-RMS fields
        // are copied, and only for channels present in both sets.
        auto next = std::make_unique<ChannelSet> (numChannels, windowBlocks);
        const auto numKept = previous != nullptr ? juce::jmin (numChannels, previous->numChannels) : 0;

        for (int k = 0; k < numKept; ++k)
        {
            const auto& old = previous->channels[k];
            auto& levels = next->channels[k];

            levels.peak.store (old.peak.load (relaxed), relaxed);
            levels.peakMax.store (old.peakMax.load (relaxed), relaxed);
            levels.clipped.store (old.clipped.load (relaxed), relaxed);
            levels.gainReduction.store (old.gainReduction.load (relaxed), relaxed);
            levels.holdUntilMs.store (old.holdUntilMs.load (relaxed), relaxed);
            levels.ringIndex.store (restartPosition (old.ringIndex.load (relaxed)), relaxed);
        }

        // The previous records stay alive in allSets: a meter may still be reading them.
        current.store (next.get(), std::memory_order_release);
        allSets.push_back (std::move (next));
    }

    freshData.store (true, relaxed);
}

void LevelMeterSource::measure (const juce::AudioBuffer<float>& block) noexcept
{
    const auto time = now();
    lastUpdateMs.store (time, relaxed);

    if (auto* set = current.load (std::memory_order_acquire))
    {
        // Channels beyond either the block's or the source's count are skipped, so a block with
        // fewer channels leaves the remaining records untouched.
        const auto numChannels = juce::jmin (block.getNumChannels(), set->numChannels);
        const auto numSamples = block.getNumSamples();
        const auto silent = block.hasBeenCleared() || numSamples <= 0;

        for (int k = 0; k < numChannels; ++k)
        {
            const auto magnitude = silent ? 0.0f : block.getMagnitude (k, 0, numSamples);
            const auto rms = silent ? 0.0f : block.getRMSLevel (k, 0, numSamples);
            updateLevels (set->channels[k], time, magnitude, rms);
        }
    }

    freshData.store (true, relaxed);
}

void LevelMeterSource::decayIfIdle() noexcept
{
    const auto time = now();

    // Nothing happens until idleDecayMs have passed since the last block or decay, so the meters
    // never decay while audio keeps arriving.
    if (time - lastUpdateMs.load (relaxed) < idleDecayMs)
        return;

    // Restarting the idle timer here makes the levels step down once per idleDecayMs rather than
    // on every call.
    lastUpdateMs.store (time, relaxed);

    if (auto* set = current.load (std::memory_order_acquire))
    {
        for (int k = 0; k < set->numChannels; ++k)
        {
            // A silent block; it also turns a reset maximum into 0.
            auto& levels = set->channels[k];
            updateLevels (levels, time, 0.0f, 0.0f);
            // Only this path resets the gain reduction; measure() never writes it.
            levels.gainReduction.store (1.0f, relaxed);
        }
    }

    freshData.store (true, relaxed);
}

void LevelMeterSource::updateLevels (ChannelLevels& levels, juce::int64 time, float magnitude, float rms) noexcept
{
    // A block with non-finite samples is an overload, whatever else it holds.
    const auto overloaded = ! (std::isfinite (magnitude) && std::isfinite (rms));

    // Non-finite levels are replaced by full scale so that the peak and RMS stay finite and the
    // channel reads as full and clipped.
    if (overloaded)
        magnitude = rms = 1.0f;

    // The flag reflects the latest block alone: a block at 0.99 RMS sets it, and a following block
    // at 0.5 clears it again.
    levels.clipped.store (overloaded || static_cast<double> (rms) > clipLevel || static_cast<double> (magnitude) > clipLevel,
                          relaxed);

    const auto peakMax = levels.peakMax.load (relaxed);

    // A NaN maximum or any larger magnitude is replaced; after resetPeakMaxima() the maximum is
    // -100, so the next block, even a silent one, overwrites it.
    if (std::isnan (peakMax) || magnitude > peakMax)
        levels.peakMax.store (magnitude, relaxed);

    const auto shownPeak = juce::jmin (magnitude, 1.0f);

    // A magnitude at or above the marker raises it and restarts the hold, while a lower one
    // replaces it only after the hold has expired. Example: a 0.8 peak at 1000 ms holds until 1500
    // ms, so a 0.3 block at 1200 ms leaves 0.8, and one at 1600 ms sets 0.3.
    if (magnitude >= levels.peak.load (relaxed))
    {
        levels.peak.store (shownPeak, relaxed);
        levels.holdUntilMs.store (time + peakHoldMs, relaxed);
    }
    else if (levels.holdUntilMs.load (relaxed) < time)
    {
        levels.peak.store (shownPeak, relaxed);
    }

    const auto limitedRms = juce::jmin (static_cast<double> (rms), 1.0);
    const auto square = juce::jmin (limitedRms * limitedRms, 1.0);

    if (levels.ringSize == 0)
    {
        levels.lastSquare.store (square, relaxed);
    }
    else
    {
        // The modulo keeps the position inside the ring. The index then advances and wraps, so the
        // oldest block is overwritten next.
        const auto position = levels.ringIndex.load (relaxed) % levels.ringSize;
        levels.squaresRing[position].store (square, relaxed);
        levels.ringIndex.store ((position + 1) % levels.ringSize, relaxed);
    }
}

//==============================================================================
int LevelMeterSource::getNumChannels() const noexcept
{
    const auto* set = current.load (std::memory_order_acquire);
    return set != nullptr ? set->numChannels : 0;
}

const LevelMeterSource::ChannelLevels* LevelMeterSource::getChannel (int channel) const noexcept
{
    const auto* set = current.load (std::memory_order_acquire);

    // An unprepared source or an out-of-range channel yields null, which each getter turns into
    // its neutral value.
    if (set == nullptr || ! juce::isPositiveAndBelow (channel, set->numChannels))
        return nullptr;

    return &set->channels[channel];
}

float LevelMeterSource::getRmsLevel (int channel) const noexcept
{
    const auto* levels = getChannel (channel);

    if (levels == nullptr)
        return 0.0f;

    if (levels->ringSize == 0)
        return static_cast<float> (std::sqrt (levels->lastSquare.load (relaxed)));

    float sum = 0.0f;

    for (size_t i = 0; i < levels->ringSize; ++i)
        sum += static_cast<float> (levels->squaresRing[i].load (relaxed));

    // This is the root of the mean square over the whole window, counting slots that are still
    // silent after prepare(). Example: squares 0.25, 0.25, 0 and 0 give sqrt(0.125) ≈ 0.354.
    return juce::jlimit (0.0f, 1.0f, std::sqrt (sum / static_cast<float> (levels->ringSize)));
}

float LevelMeterSource::getPeakLevel (int channel) const noexcept
{
    const auto* levels = getChannel (channel);
    return levels != nullptr ? levels->peak.load (relaxed) : 0.0f;
}

float LevelMeterSource::getPeakMax (int channel) const noexcept
{
    const auto* levels = getChannel (channel);
    return levels != nullptr ? levels->peakMax.load (relaxed) : 0.0f;
}

bool LevelMeterSource::getClip (int channel) const noexcept
{
    const auto* levels = getChannel (channel);
    return levels != nullptr && levels->clipped.load (relaxed);
}

float LevelMeterSource::getReduction (int channel) const noexcept
{
    const auto* levels = getChannel (channel);
    return levels != nullptr ? levels->gainReduction.load (relaxed) : 1.0f;
}

//==============================================================================
void LevelMeterSource::resetPeakMaxima() noexcept
{
    if (auto* set = current.load (std::memory_order_acquire))
        for (int k = 0; k < set->numChannels; ++k)
            set->channels[k].peakMax.store (resetPeakMaxValue, relaxed);
}

void LevelMeterSource::resetClipFlags() noexcept
{
    if (auto* set = current.load (std::memory_order_acquire))
        for (int k = 0; k < set->numChannels; ++k)
            set->channels[k].clipped.store (false, relaxed);
}

bool LevelMeterSource::hasFreshData() const noexcept
{
    return freshData.load (relaxed);
}

void LevelMeterSource::clearFreshData() noexcept
{
    freshData.store (false, relaxed);
}

//==============================================================================
void LevelMeterSource::setClock (Clock newClock) noexcept
{
    clock.store (newClock, relaxed);
}

juce::int64 LevelMeterSource::now() const noexcept
{
    const auto clockToUse = clock.load (relaxed);
    return clockToUse != nullptr ? clockToUse() : systemMillis();
}
