#include "rig/MeasurementRig.h"

#include <algorithm>
#include <cmath>

namespace curvix::sim
{

MeasurementRig::MeasurementRig (juce::AudioProcessor& processorToRun,
                                const RigSettings& rigSettings,
                                const PickupParameters& pickup)
    : processor (processorToRun)
    , settings (rigSettings)
    , model (pickup)
{
    jassert (settings.blockSize > 0 && settings.sampleRate > 0.0);
}

MeasurementRig::~MeasurementRig()
{
    release();
}

bool MeasurementRig::isLayoutSupported (int wantedIns, int wantedOuts) const
{
    // The layout setPlayConfigDetails aims for: the main buses with the wanted channel counts,
    // every other bus disabled.
    auto layout = processor.getBusesLayout();

    for (auto* buses : {&layout.inputBuses, &layout.outputBuses})
        for (auto& set : *buses)
            set = juce::AudioChannelSet::disabled();

    const auto setMainBus = [] (juce::Array<juce::AudioChannelSet>& buses, int channels)
    {
        if (buses.isEmpty())
            return channels == 0;

        buses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (channels);
        return true;
    };

    return setMainBus (layout.inputBuses, wantedIns) && setMainBus (layout.outputBuses, wantedOuts) && processor.checkBusesLayoutSupported (layout);
}

bool MeasurementRig::prepare()
{
    release();

    // The pickup first: if its values are unusable nothing else has been touched.
    model.prepare (settings.sampleRate);

    const auto sampleRate = settings.sampleRate;
    const auto blockSize = settings.blockSize;
    auto layoutAccepted = true;

    if (settings.numInputChannels >= 0 || settings.numOutputChannels >= 0)
    {
        const auto wantedIns = settings.numInputChannels >= 0 ? settings.numInputChannels
                                                              : processor.getTotalNumInputChannels();
        const auto wantedOuts = settings.numOutputChannels >= 0 ? settings.numOutputChannels
                                                                : processor.getTotalNumOutputChannels();

        // Asked first, so that a refused layout leaves the processor as it was without tripping
        // the framework's assertions.
        if (isLayoutSupported (wantedIns, wantedOuts))
            processor.setPlayConfigDetails (wantedIns, wantedOuts, sampleRate, blockSize);

        layoutAccepted = processor.getTotalNumInputChannels() == wantedIns && processor.getTotalNumOutputChannels() == wantedOuts;
    }

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    numIns = processor.getTotalNumInputChannels();
    numOuts = processor.getTotalNumOutputChannels();

    buffer.setSize (std::max ({numIns, numOuts, 2}), blockSize);
    buffer.clear();
    midi.clear();
    midi.ensureSize (4096);
    lastOutput.assign ((size_t) blockSize, 0.0f);
    previousOutput.assign ((size_t) blockSize, 0.0f);
    returned.assign ((size_t) blockSize, 0.0f);

    totalSamples = 0;
    totalBlocks = 0;
    reportedDropouts = 0;
    prepared = true;
    return layoutAccepted;
}

void MeasurementRig::release()
{
    if (prepared)
    {
        processor.releaseResources();
        prepared = false;
    }
}

void MeasurementRig::runBlocks (int numBlocks)
{
    if (! prepared)
        prepare();

    for (int i = 0; i < numBlocks; ++i)
        runOneBlock();
}

void MeasurementRig::runSeconds (double seconds)
{
    runBlocks ((int) std::ceil (seconds * settings.sampleRate / settings.blockSize));
}

bool MeasurementRig::runUntil (const std::function<bool()>& condition, double maxSeconds)
{
    if (! prepared)
        prepare();

    if (condition())
        return true;

    const auto maxBlocks = (std::int64_t) std::ceil (maxSeconds * settings.sampleRate / settings.blockSize);

    for (std::int64_t i = 0; i < maxBlocks; ++i)
    {
        runOneBlock();

        if (condition())
            return true;
    }

    return false;
}

void MeasurementRig::injectDropout (DropoutKind kind, std::int64_t block, int reportOffsetBlocks)
{
    dropouts.push_back ({kind, block});

    if (reportOffsetBlocks != noReport)
        reports.push_back (block + reportOffsetBlocks);
}

void MeasurementRig::injectHarmlessReport (std::int64_t block)
{
    reports.push_back (block);
}

void MeasurementRig::runOneBlock()
{
    const auto blockSize = settings.blockSize;

    // Reports due by this block raise the device's count before the processor runs.
    const auto due = std::remove_if (reports.begin(), reports.end(), [this] (std::int64_t b)
                                     { return b <= totalBlocks; });
    reportedDropouts += (int) std::distance (due, reports.end());
    reports.erase (due, reports.end());

    if (dropoutCountListener)
        dropoutCountListener (reportedDropouts);

    const auto hit = std::find_if (dropouts.begin(), dropouts.end(), [this] (const PendingDropout& d)
                                   { return d.block == totalBlocks; });
    const bool dropout = hit != dropouts.end();
    const auto kind = dropout ? hit->kind : DropoutKind::repeatedBlock;

    if (dropout)
        dropouts.erase (hit);

    if (! dropout)
    {
        // The tone sent in the previous block has travelled through the exciter coil and the pickup.
        model.process (lastOutput.data(), returned.data(), blockSize);
    }
    else if (kind == DropoutKind::lateDrive)
    {
        // The pickup gets the drive block before this one again.
        model.process (previousOutput.data(), returned.data(), blockSize);
    }
    else if (kind == DropoutKind::lostBlock)
    {
        // Lost on the way: the pickup gets silence for this block's drive, the input silence.
        std::fill (lastOutput.begin(), lastOutput.end(), 0.0f);
        model.process (lastOutput.data(), returned.data(), blockSize);
        std::fill (returned.begin(), returned.end(), 0.0f);
    }
    // A repeated block: the pickup's cycle was skipped, its last output comes again, and the
    // drive sent in the previous block never reaches it.

    buffer.clear();

    if (numIns > 0 && returnConnected)
        buffer.copyFrom (0, 0, returned.data(), blockSize);

    midi.clear();

    {
        const juce::ScopedLock lock (processor.getCallbackLock());

        if (! processor.isSuspended())
            processor.processBlock (buffer, midi);
        else
            buffer.clear();
    }

    previousOutput.swap (lastOutput);

    if (numOuts > 0)
        std::copy_n (buffer.getReadPointer (0), blockSize, lastOutput.begin());
    else
        std::fill (lastOutput.begin(), lastOutput.end(), 0.0f);

    if (blockObserver)
        blockObserver (buffer, totalSamples);

    totalSamples += blockSize;
    ++totalBlocks;
}

} // namespace curvix::sim
