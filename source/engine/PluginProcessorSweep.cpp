// PluginProcessor, its sweep: the table of test frequencies, the range inside the user's bounds,
// stepping, fades, and the shaping of the drive amplitude.

#include "engine/PluginProcessor.h"

#include <cmath>
#include <limits>

namespace curvix
{

void PluginProcessor::setFadeTarget (float target) noexcept
{
    if (juce::approximatelyEqual (fadeGain.getTargetValue(), target))
        return;

    fadeGain.setTargetValue (target);
}

void PluginProcessor::resetSweep() noexcept
{
    cancelToneAhead();
    restartSettling();

    // Rebuilt in place: the storage was reserved for the whole table at construction.
    activePlot.resetToUnmeasured (sweepTable);

    clearClipMarks();

    activePlotChanged = true;
    goToStartOfRange();

    resetRequested.store (false);
    restartRequested.store (false);
}

void PluginProcessor::restartSweep() noexcept
{
    cancelToneAhead();
    restartRequested.store (false);
    restartSettling();
    goToStartOfRange();
}

void PluginProcessor::goToStartOfRange() noexcept
{
    startPointIndex = -1;
    endPointIndex = -1;
    beginPass();
    findStartIndex();
    currentPointIndex.store (startPointIndex);
    findEndIndex();

    averageCount = 0;
    averageRms = 0.0f;
    referenceCandidateIndex = -1;
    forgetToneOnLine();

    // What a pass left to measure again belongs to that pass.
    std::fill (clipPending.begin(), clipPending.end(), (char) 0);
    clipPendingCount = 0;
    remeasuringClipped = false;
    pointSawClipping = false;
}

void PluginProcessor::findStartIndex() noexcept
{
    if (startPointIndex >= 0)
        return;

    const auto low = lowBound();
    const auto size = activePlot.points.size();

    for (int i = 0; i < size; ++i)
    {
        if (activePlot.points.getReference (i).frequency >= low)
        {
            startPointIndex = i;
            return;
        }
    }

    // A low bound above the top of the table (19591 to 20000 Hz): measure the top point rather
    // than leave the sweep without a start.
    startPointIndex = size - 1;
}

int PluginProcessor::findEndIndex() noexcept
{
    if (endPointIndex >= 0)
        return endPointIndex;

    const auto high = highBound();

    for (int j = activePlot.points.size() - 1; j >= 1; --j)
    {
        if (activePlot.points.getReference (j).frequency <= high)
        {
            endPointIndex = j;
            break;
        }
    }

    return endPointIndex;
}

void PluginProcessor::advanceSweep() noexcept
{
    if (! swipingRunning)
        return;

    const auto i = currentPointIndex.load();

    if (! remeasuringClipped && i < findEndIndex())
    {
        currentPointIndex.fetch_add (1);
        return;
    }

    // Past the top: the points that clipped are measured once more, lowest first.
    if (clipPendingCount > 0)
    {
        const auto from = remeasuringClipped ? i + 1 : 0;

        for (int j = std::max (0, from); j < (int) clipPending.size(); ++j)
        {
            // A band of points that clipped at levels nobody has changed since would clip as
            // they did: the drive or the input gain is too high there, and the marks say so. A
            // point that clipped alone may have caught a click, and is measured once more.
            if (clipPending[(size_t) j] != 0 && refinements.clippedStoredAtOnce && ! levelsChangedThisPass
                && ((j > 0 && isPointClipped (j - 1)) || (j + 1 < (int) clipPending.size() && isPointClipped (j + 1))))
            {
                clipPending[(size_t) j] = 0;
                --clipPendingCount;
                continue;
            }

            if (clipPending[(size_t) j] != 0)
            {
                remeasuringClipped = true;
                currentPointIndex.store (j);
                return;
            }
        }
    }

    remeasuringClipped = false;

    // A pass over the rig ends with its curve handed over; the sweep goes back to devices, on
    // a curve of their own.
    if (measuringRig.load (std::memory_order_relaxed))
    {
        rigPassExchange.publish (activePlot);
        rigPassLatency.store (std::round (roundTripSamples));
        measuringRig.store (false);
        resetRequested.store (true);
        rigPassesCompleted.fetch_add (1);
    }

    sweepPhase = 1;
    setFadeTarget (0.0f);
    lastPassSeconds.store (getSampleRate() > 0.0 ? (double) samplesThisPass / getSampleRate() : 0.0, std::memory_order_relaxed);
    samplesThisPass = 0;
    passExchange.publish (activePlot);
    passOutcomeExchange.publish ([this] (PassOutcome& outcome)
                                 {
                                     outcome.seconds = lastPassSeconds.load (std::memory_order_relaxed);
                                     outcome.unsettledPoints = unsettledPoints.load (std::memory_order_relaxed);
                                     outcome.unsettledCause = getUnsettledCause();
                                     outcome.clippedPoints = 0;

                                     for (int k = std::max (0, startPointIndex); k <= endPointIndex && k < (int) sweepTable.size(); ++k)
                                         outcome.clippedPoints += isPointClipped (k) ? 1u : 0u;
                                 });
    passesCompleted.fetch_add (1, std::memory_order_release);
}

void PluginProcessor::followFrequency() noexcept
{
    // The next point's tone playing ahead: taken on when the sweep moved to that point, dropped
    // when the point in progress is measured again or anything else started afresh.
    if (toneAheadIndex >= 0 && ! adoptToneAhead() && (settleRestarts != toneAheadRestarts || currentPointIndex.load() != toneAheadIndex - 1))
        cancelToneAhead();

    const auto size = activePlot.points.size();
    auto i = currentPointIndex.load();

    if (size == 0)
        return;

    if (i >= size)
        i = size - 1;

    if (i >= 0)
    {
        const auto tableHz = activePlot.points.getReference (i).frequency;
        const auto hz = currentFrequency.load();

        if (std::abs (hz - tableHz) / hz > 0.01f)
        {
            currentFrequency.store (tableHz);
            forgetToneOnLine();
            restartSettling();
        }
    }

    const auto hz = currentFrequency.load();
    const auto low = lowBound();
    const auto high = highBound();

    auto moveTo = [this] (int j)
    {
        currentFrequency.store (activePlot.points.getReference (j).frequency);
        currentPointIndex.store (j);
        forgetToneOnLine();
        restartSettling();
    };

    if (low > hz)
    {
        for (int j = juce::jmax (0, i); j < size; ++j)
        {
            if (activePlot.points.getReference (j).frequency >= low)
            {
                moveTo (j);
                return;
            }
        }
    }
    else if (hz > high && i >= 0)
    {
        for (int j = i; j >= 0; --j)
        {
            if (activePlot.points.getReference (j).frequency <= high)
            {
                moveTo (j);
                return;
            }
        }
    }
}

float PluginProcessor::shapingOf (float level, float f) const noexcept
{
    // The lowest measured point is the curve's 0 dB reference; above it the drive is shaped.
    if (! activePlot.hasData())
        return level;

    return shapingAbove (level, f, activePlot.points.getReference (activePlot.firstValid).frequency);
}

float PluginProcessor::passReferenceHz() const noexcept
{
    // The curve's reference, or for a curve to be started the bottom of the range.
    if (activePlot.hasData())
        return activePlot.points.getReference (activePlot.firstValid).frequency;

    const auto low = lowBound();

    for (const auto tableHz : sweepTable)
        if (tableHz >= low)
            return tableHz;

    return sweepTable.back();
}

float PluginProcessor::shapingAbove (float level, float f, float reference) const noexcept
{
    auto amplitude = level;

    // An impedance sweep drives the divider flat: its ratio needs no shaping, and the drive's
    // level is what both inputs measure against.
    if ((sixDbOctaveOn.load() || induxorLoadOn.load()) && ! impedanceModeOn.load())
    {
        const auto fLimited = std::isnan (reference) ? f : std::min (f, reference);

        if (sixDbOctaveOn.load())
            amplitude *= fLimited / f;

        if (induxorLoadOn.load())
        {
            // Raise the voltage with the coil's impedance so that the exciter current stays what
            // it is at the reference frequency.
            const auto r = coilResistance();
            const auto rSquared = r * r;
            const auto millihenry = (double) coilInductance();
            auto reactance = [millihenry] (double x)
            { return juce::MathConstants<double>::twoPi * x * millihenry / 1000.0; };
            const auto xf = reactance (f);
            const auto xr = reactance (fLimited);
            amplitude = (float) (amplitude * std::sqrt (xf * xf + rSquared) / std::sqrt (xr * xr + rSquared));
        }
    }

    return amplitude;
}

void PluginProcessor::renderTone (juce::AudioBuffer<float>& buffer, int aheadFrom) noexcept
{
    const bool levelRamping = outputLevelSmoother.isSmoothing();
    const bool fadeRamping = fadeGain.isSmoothing();
    const auto numSamples = buffer.getNumSamples();

    // The tone being measured, then from aheadFrom on (if anywhere in the block) the next point's;
    // or the whole block at the next point's, once it plays ahead.
    const auto measuredHz = currentFrequency.load();
    const auto switchAt = toneAheadIndex >= 0 ? juce::jlimit (0, numSamples, aheadFrom) : numSamples;

    auto renderPart = [&] (int from, int to, float hz, bool ahead)
    {
        if (to <= from)
            return;

        toneGenerator.setFrequency ((double) hz);
        auto amplitude = levelRamping ? 1.0f : outputLevelSmoother.getCurrentValue();

        if (! fadeRamping)
            amplitude *= fadeGain.getCurrentValue();

        amplitude = shapingOf (amplitude, hz);

        if ((calibrating && calibrationMuted) || ! std::isfinite (amplitude))
            amplitude = 0.0f;

        // The shaping may ask for more than full scale: the drive stays at it, and the level
        // guard knows that this point's level is not what it should be.
        (ahead ? toneAheadLimited : driveLimited) = amplitude > 1.0f;
        amplitude = std::min (amplitude, 1.0f);

        if (toneInverted && ! ahead)
            amplitude = -amplitude;

        toneGenerator.setAmplitude (amplitude);

        if (ahead)
        {
            if (blockStartClock + (juce::uint64) from == toneAheadFrom)
            {
                aheadToneSample = toneAheadFrom;
                aheadTonePhase = generatorPhase;
            }
        }
        else
        {
            measuredToneSample = blockStartClock + (juce::uint64) from;
            measuredTonePhase = generatorPhase;
        }

        juce::AudioSourceChannelInfo info (&buffer, from, to - from);
        toneGenerator.getNextAudioBlock (info);

        // The generator's phase, stepped exactly as it steps its own, for the phase of each point.
        const auto phasePerSample = juce::MathConstants<double>::twoPi / (getSampleRate() / (double) hz);

        for (int i = from; i < to; ++i)
            generatorPhase += phasePerSample;
    };

    renderPart (0, switchAt, measuredHz, false);
    renderPart (switchAt, numSamples, toneAheadHz, true);

    if (levelRamping)
        outputLevelSmoother.applyGain (buffer, numSamples);

    if (fadeRamping)
        fadeGain.applyGain (buffer, numSamples);
}

int PluginProcessor::toneAheadOffset (int numSamples) noexcept
{
    // Already playing ahead: the whole block carries the next point's tone.
    if (toneAheadIndex >= 0)
        return 0;

    // The next point's tone may leave once nothing can change the point in progress but its own
    // reading: its window runs undisturbed or its settling counts down to it, no gain ramps, and
    // the point is neither a reference (measured twice), nor a tone on a mains line before its
    // third measurement, nor the top of the range or a point measured once more after it.
    const bool running = settleCounter.load() > 0 && window.isStarted() && ! measurementStale;

    if (window.getDropoutSignsSeen() != dropoutSignsNoted)
    {
        dropoutSignsNoted = window.getDropoutSignsSeen();
        plannedAheadHeld = pointsHeldAfterDropout;
    }

    if (! refinements.toneAhead || ! generatorRunning || ! swipingRunning || sweepPhase != 0 || calibrating || calibrationRequested
        || fastSettleBlocks <= 0 || ! (running || (settleCounter.load() <= 0 && plannedAheadHeld == 0)) || remeasuringClipped
        || fadeGain.isSmoothing() || outputLevelSmoother.isSmoothing() || inputGainSmoother.isSmoothing() || toneInverted)
        return -1;

    const auto index = currentPointIndex.load();

    if (index < 0 || index >= findEndIndex() || isReferencePoint (index) || index + 1 >= activePlot.points.size())
        return -1;

    // A window still to start: as long as its frequency asks, and a tone on a mains line is
    // measured three times.
    const auto hz = (double) currentFrequency.load();
    const auto seconds = windowSeconds (hz);
    const auto onLine = running ? toneOnMainsLine
                                : measuringSynchronously && SynchronousDetector::plan (hz, seconds, getSampleRate(), humLines, mainsScale).toneOnLine;

    if (onLine && lineStage < 2)
        return -1;

    // It arrives one round trip after it leaves, and no earlier than the window is complete (the
    // guard covers an arrival a little earlier than the round trip seen).
    const auto guard = aheadGuardSamples();
    const auto roundTrip = (juce::uint64) std::llround (roundTripSamples);
    // A window still to start opens in the first block whose count of settling comes above 0,
    // after the samples still skipped there.
    const auto block = (juce::uint64) juce::jmax (1, blockSize);
    const auto blocksToStart = (juce::uint64) std::max (1, 1 - settleCounter.load());
    const auto complete = running ? inputClock + samplesUntilWindowsComplete()
                                  : blockStartClock + blocksToStart * block + (juce::uint64) settleSkip
                                        + SweepTiming::samplesFor (seconds, getSampleRate());
    const auto leaves = complete + guard > roundTrip ? complete + guard - roundTrip : 0;

    if (leaves >= blockStartClock + (juce::uint64) numSamples)
        return -1;

    toneAheadRestarts = settleRestarts;
    toneAheadIndex = index + 1;
    toneAheadHz = activePlot.points.getReference (index + 1).frequency;
    toneAheadFrom = std::max (leaves, blockStartClock);
    return (int) (toneAheadFrom - blockStartClock);
}

juce::uint64 PluginProcessor::aheadGuardSamples() const noexcept
{
    return (juce::uint64) std::ceil (SweepTiming::aheadGuardSeconds * getSampleRate());
}

juce::uint64 PluginProcessor::samplesUntilWindowsComplete() const noexcept
{
    const auto own = window.getSamplesUntilComplete();
    return measuringDrive() ? std::max (own, driveWindow.getSamplesUntilComplete()) : own;
}

void PluginProcessor::cancelToneAhead() noexcept
{
    // The point in progress is measured again, or the sweep went elsewhere: its own tone comes
    // back with this block (the caller settles afresh).
    toneAheadIndex = -1;
}

bool PluginProcessor::adoptToneAhead() noexcept
{
    // The point stored, the sweep moved on to the tone already playing: its measurement starts
    // one round trip and the device's settling after it left, to the sample.
    if (toneAheadIndex < 0 || currentPointIndex.load() != toneAheadIndex)
        return false;

    currentFrequency.store (toneAheadHz);
    driveLimited = toneAheadLimited;
    measuredToneSample = aheadToneSample;
    measuredTonePhase = aheadTonePhase;
    toneAheadIndex = -1;
    forgetToneOnLine();

    const auto device = SweepTiming::deviceSettleSeconds ((double) toneAheadHz, measuringFast) * getSampleRate();
    const auto startsAt = toneAheadFrom + (juce::uint64) std::ceil (roundTripSamples + device);
    settleFor (startsAt > blockStartClock ? startsAt - blockStartClock : 0);
    return true;
}

void PluginProcessor::runStoppedPath (juce::AudioBuffer<float>& buffer) noexcept
{
    cancelToneAhead();
    sweepPhase = 0;
    averageCount = 0;
    averageRms = 0.0f;

    if (fadeGain.isSmoothing())
    {
        renderTone (buffer, -1);
    }
    else if (! buffer.hasBeenCleared())
    {
        buffer.clear();
    }
}

void PluginProcessor::runSweepStateMachine() noexcept
{
    switch (sweepPhase)
    {
        case 2:
            if (! fadeGain.isSmoothing())
            {
                sweepPhase = 0;
                restartSettling();
            }
            break;

        case 1:
            if (! fadeGain.isSmoothing())
            {
                findStartIndex();
                currentPointIndex.store (startPointIndex);
                beginPass();
                sweepPhase = 2;
                setFadeTarget (1.0f);
            }
            break;

        default:
            // Nothing is measured while a gain ramps, the input gain included: the returned level
            // is still changing.
            if (fadeGain.isSmoothing() || outputLevelSmoother.isSmoothing() || inputGainSmoother.isSmoothing())
            {
                levelsChangedThisPass = levelsChangedThisPass || (activePlot.hasData() && (outputLevelSmoother.isSmoothing() || inputGainSmoother.isSmoothing()));

                // The ramp may run on to the end of this block's output: the settling counts from
                // the block after it.
                restartSettling();
                settleCounter.fetch_sub (1);
            }
            else if (calibrating)
                calibrationStep();
            else
                captureStep();
            break;
    }

    followFrequency();
}

} // namespace curvix
