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

juce::uint64 PluginProcessor::requiredSamples() const noexcept
{
    const auto hz = currentFrequency.load();
    const int periodsFactor = hz <= 800.0f ? 1 : (hz <= 2000.0f ? 2 : 4);
    const auto samples = (double) periodsPerMeasurement * periodsFactor * getSampleRate() / (double) hz;
    return (juce::uint64) std::round (samples);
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
        meanSquare = 0.0;
        samplesAccumulated = 0;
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
        return;
    }

    if (settleCounter.fetch_add (1) + 1 <= 0)
    {
        meanSquare = 0.0;
        samplesAccumulated = 0;
        return;
    }

    const auto required = requiredSamples();

    if (samplesAccumulated < required)
    {
        const auto n = (int) std::min ((juce::uint64) buffer.getNumSamples(), required - samplesAccumulated);
        float rms = 0.0f;

        if (n >= 1 && ! silent)
        {
            const auto* samples = buffer.getReadPointer (0);
            double sum = 0.0;

            for (int k = 0; k < n; ++k)
                sum += (double) (samples[k] * samples[k]);

            rms = (float) std::sqrt (sum / n);
        }

        meanSquare = ((double) samplesAccumulated * meanSquare + (double) ((float) n * rms * rms)) / (double) (samplesAccumulated + (juce::uint64) n);
        samplesAccumulated += (juce::uint64) n;
    }

    measuredRms.store ((float) std::sqrt (meanSquare));
}

void PluginProcessor::captureStep() noexcept
{
    if (samplesAccumulated < requiredSamples())
        return;

    restartSettling();
    measurementCount.fetch_add (1, std::memory_order_relaxed);

    const auto i = currentPointIndex.load();

    if (! juce::isPositiveAndBelow (i, activePlot.points.size()))
        return;

    const auto f = activePlot.points.getReference (i).frequency;
    const auto m = measuredRms.load();

    if (! activePlot.hasData() && (m < 0.01f || inputGainSmoother.isSmoothing()))
    {
        signalTooLow.store (true);
        return;
    }

    signalTooLow.store (false);

    if (calibrationRequested)
    {
        startCalibration (m);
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
    const auto tolerance = currentFrequency.load() < 300.0f ? 0.015f : 0.033f;

    if (averageCount < maxAverages && ! (d2 < tolerance))
        return;

    const auto level = averageRms;
    averageCount = 0;
    averageRms = 0.0f;
    PointCapture::setMeasuredPoint (activePlot, i, f, level);
    PointCapture::smoothSpike (activePlot, i - 2);
    activePlotChanged = true;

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
