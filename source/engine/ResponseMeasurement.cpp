// Response measurement: settling, RMS integration over whole tone periods, latency calibration,
// and the decision to retry, average or store a point.

#include "engine/PluginProcessor.h"
#include "engine/PointCapture.h"

#include <cmath>

namespace curvix
{

void PluginProcessor::restartSettling() noexcept
{
    settleCounter.store (-2 - settleBlocks);
}

double PluginProcessor::integrationSeconds (float hz) noexcept
{
    const int periodsFactor = hz <= 800.0f ? 1 : (hz <= 2000.0f ? 2 : 4);
    return (double) periodsPerMeasurement * periodsFactor / (double) hz;
}

juce::uint64 PluginProcessor::requiredSamples() const noexcept
{
    return (juce::uint64) std::round (integrationSeconds (currentFrequency.load()) * getSampleRate());
}

void PluginProcessor::measureInput (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (getTotalNumInputChannels() <= 0)
    {
        noInputChannel.store (true);
        return;
    }

    noInputChannel.store (false);

    if (! generatorRunning)
    {
        restartSettling();
        window.reset();
        window.forgetPreviousBlock();
        return;
    }

    const bool silent = buffer.hasBeenCleared() || buffer.getNumChannels() < 1;

    if (calibrating)
    {
        float peak = 0.0f;

        if (! silent)
        {
            const auto range = buffer.findMinMax (0, 0, buffer.getNumSamples());
            peak = std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
        }

        measuredRms.store (peak);
        window.forgetPreviousBlock();
        return;
    }

    // A cleared buffer may still hold old samples: it counts as silence.
    const auto numSamples = buffer.getNumSamples();
    const auto* samples = silent ? nullptr : buffer.getReadPointer (0);

    if (settleCounter.fetch_add (1) + 1 <= 0)
    {
        window.reset();

        // A dropout while the loop settles: the device under test rings on after it, so the
        // settling starts again (a few times at most, so that a storm of them cannot stall the
        // sweep).
        // A fade or a gain ramp changes the level on purpose: no dropout to be seen in that.
        const bool ramping = sweepPhase != 0 || fadeGain.isSmoothing() || outputLevelSmoother.isSmoothing() || inputGainSmoother.isSmoothing();
        const bool seen = samples != nullptr && window.noteDiscardedBlock (samples, numSamples) && ! ramping;

        if (ramping)
            window.forgetPreviousBlock();

        if ((seen || dropoutReported) && settleExtensions < maxSettleExtensions)
        {
            ++settleExtensions;
            settlingDisturbed = settlingDisturbed || seen;
            restartSettling();
        }

        return;
    }

    if (! window.isStarted())
    {
        // The tone's own phase step, so that the window's sine and cosine follow the tone.
        const auto radiansPerSample = juce::MathConstants<double>::twoPi / (getSampleRate() / (double) currentFrequency.load());
        const auto resettle = (juce::uint64) (settleBlocks + 2) * (juce::uint64) juce::jmax (1, blockSize);
        window.start (radiansPerSample, requiredSamples(), resettle);
    }

    if (samples != nullptr)
        window.addBlock (samples, numSamples);
    else
        window.addSilence (numSamples);

    measuredRms.store ((float) std::sqrt (window.getMeanSquare()));
}

bool PluginProcessor::isReferencePoint (int index) const noexcept
{
    return ! activePlot.hasData() || index <= activePlot.firstValid;
}

void PluginProcessor::captureStep() noexcept
{
    if (! window.isComplete())
        return;

    const auto disturbed = window.getDisturbancesLeftOut() > 0 || settlingDisturbed;
    settleExtensions = 0;
    settlingDisturbed = false;
    restartSettling();
    measurementCount.fetch_add (1, std::memory_order_relaxed);

    const auto i = currentPointIndex.load();

    if (! juce::isPositiveAndBelow (i, activePlot.points.size()))
        return;

    if (disturbed && disturbedPointIndex != i)
    {
        disturbedPointIndex = i;
        pointsMeasuredAgain.fetch_add (1, std::memory_order_relaxed);
    }

    const auto f = activePlot.points.getReference (i).frequency;
    const auto m = measuredRms.load();

    // Too weak to start a curve, or to go on with one kept across a device start.
    if ((! activePlot.hasData() || deviceCheckPending) && (! (m >= 0.01f) || inputGainSmoother.isSmoothing()))
    {
        signalTooLow.store (true);
        referenceCandidateIndex = -1;
        return;
    }

    signalTooLow.store (false);
    deviceCheckPending = false;
    const auto tolerance = currentFrequency.load() < 300.0f ? 0.015f : 0.033f;

    if (calibrationRequested)
    {
        startCalibration (m);

        // Measured with the long default settling, this level may stand as the first of the two
        // that a reference point needs.
        referenceCandidate = m;
        referenceCandidateIndex = isReferencePoint (i) ? i : -1;
        referenceAttempts = 1;
        return;
    }

    if (isReferencePoint (i))
    {
        // Nothing to judge a reference by but itself: it is stored once two measurements agree.
        if (referenceCandidateIndex != i)
        {
            referenceCandidate = m;
            referenceCandidateIndex = i;
            referenceAttempts = 1;
            return;
        }

        const auto difference = std::abs (20.0f * std::log10 (m / referenceCandidate));

        if (! (difference < tolerance) && referenceAttempts <= maxAverages)
        {
            referenceCandidate = m;
            ++referenceAttempts;
            return;
        }

        const auto level = 0.5f * (m + referenceCandidate);
        referenceCandidateIndex = -1;
        storePoint (i, f, level);
        return;
    }

    // A measurement far off the trend is taken again, up to three times.
    const auto d = PointCapture::trendDeviation (activePlot, i, m);
    const auto k = retriesLeft--;

    if (k > 0 && ! (d < 0.4f))
        return;

    retriesLeft = (int) maxRetries;
    averageRms = (averageCount * averageRms + m) / (float) (averageCount + 1);
    ++averageCount;

    // Off the trend by more than the tolerance: average up to three accepted measurements.
    const auto d2 = PointCapture::trendDeviation (activePlot, i, averageRms);

    if (averageCount < maxAverages && ! (d2 < tolerance))
        return;

    const auto level = averageRms;
    averageCount = 0;
    averageRms = 0.0f;
    storePoint (i, f, level);
}

void PluginProcessor::storePoint (int index, float frequency, float level) noexcept
{
    PointCapture::setMeasuredPoint (activePlot, index, frequency, level);
    PointCapture::smoothSpike (activePlot, index - 2);
    activePlotChanged = true;
    disturbedPointIndex = -1;

    advanceSweep();
}

void PluginProcessor::startCalibration (float onsetLevel) noexcept
{
    calibrationRequested = false;
    calibrationMuted = true;
    calibrating = true;
    latencyBlocks = 0.0f;
    latencyMeasurements = 0;
    awaitingOnset = false;
    calibrationBlocksLeft = calibrationPhaseBlocks;
    calibrationPhasesLeft = (int) calibrationPhaseCount;
    onsetThreshold = onsetLevel;
}

void PluginProcessor::calibrationStep() noexcept
{
    // The threshold is the tone's RMS; the onset test uses the block peak, which for an arriving
    // sine is about 1.41 times higher, while silence stays below it.
    if (awaitingOnset && ! calibrationMuted && measuredRms.load() > onsetThreshold)
    {
        awaitingOnset = false;
        const auto blocksSinceToneOn = (float) (calibrationPhaseBlocks - calibrationBlocksLeft + 1);
        latencyBlocks = ((float) latencyMeasurements * latencyBlocks + blocksSinceToneOn) / (float) (latencyMeasurements + 1);
        ++latencyMeasurements;
    }

    if (calibrationBlocksLeft-- > 1)
        return;

    awaitingOnset = calibrationMuted;
    calibrationMuted = ! calibrationMuted;
    calibrationBlocksLeft = calibrationPhaseBlocks;

    if (calibrationPhasesLeft-- > 1)
        return;

    calibrating = false;

    if (latencyBlocks < 1.0f)
        latencyBlocks = (float) (getSampleRate() * 0.25 / blockSize);

    settleBlocks = (int) std::ceil (latencyBlocks);
    settleCounter.store (-2 - settleBlocks);
}

} // namespace curvix
