/*
 * Keeps the measuring rig's own response out of the readings and sets the drive level from a probe
 * tone. A calibration becomes gain and phase tables, one entry per sweepTable entry, handed over
 * through rigCorrectionExchange. rigReading and rigPhaseReading divide those tables out of each
 * point, except during a rig pass, when they report the rig itself against its drive. measureRig
 * only raises flags, and a pass starts when beginRigPassIfRequested consumes them. runLevelProbe
 * replaces each block with a probe tone while the probe runs, and finishLevelProbe turns the
 * probe's result into a suggested volume.
 */
#include "engine/PluginProcessor.h"

#include <cmath>

// The rig around the device under test: its own response measured and divided out, and the
// drive set by a probe of the device.

namespace curvix
{

void PluginProcessor::setRigCalibration (const analysis::RigCalibration* calibration)
{
    // The tables are rebuilt whole and sized to sweepTable, so reader indices line up with sweep
    // entries. A null calibration leaves unity gains, NaN phases and active false.
    rigCorrectionExchange.publish ([this, calibration] (RigCorrection& correction)
                                   {
                                       correction.active = calibration != nullptr;
                                       correction.gains.assign (sweepTable.size(), 1.0f);
                                       correction.phases.assign (sweepTable.size(), std::numeric_limits<float>::quiet_NaN());
                                       correction.latencySamples = calibration != nullptr ? calibration->latencySamples : 0.0;

                                       if (calibration == nullptr)
                                           return;

                                       for (size_t i = 0; i < sweepTable.size(); ++i)
                                       {
                                           // Where the calibration has no value, the entry keeps
                                           // gain 1 and a NaN phase. Otherwise the dB value
                                           // becomes a linear gain: for example, -6 dB gives about
                                           // 0.501, which the readers later divide out.
                                           if (const auto db = analysis::calibrationCorrectionDb (*calibration, (double) sweepTable[i]))
                                               correction.gains[i] = (float) std::pow (10.0, *db / 20.0);

                                           if (const auto phase = analysis::calibrationPhaseAt (*calibration, (double) sweepTable[i]))
                                               correction.phases[i] = (float) *phase;
                                       }
                                   });
}

void PluginProcessor::measureRig (RigConnection connection) noexcept
{
    // Cancel is cleared before pending is set. A cancel left over from earlier would otherwise
    // make beginRigPassIfRequested drop this request.
    rigConnection.store (connection);
    rigCancelRequested.store (false);
    rigPassPending.store (true);
}

void PluginProcessor::beginRigPassIfRequested() noexcept
{
    // A cancel wins over a pending request and drops it. The start and end indices are invalidated
    // only if a rig pass was actually running.
    if (rigCancelRequested.exchange (false))
    {
        rigPassPending.store (false);

        if (measuringRig.exchange (false))
        {
            // Back to the range the knobs set, from the next pass on.
            startIndexInvalidated.store (true);
            endIndexInvalidated.store (true);
        }
    }

    // The exchange lets one request start at most one pass. resetSweep runs with measuringRig
    // already set.
    if (rigPassPending.exchange (false))
    {
        measuringRig.store (true);
        resetSweep();
    }
}

float PluginProcessor::rigReading (int index, float level) const noexcept
{
    if (measuringRig.load (std::memory_order_relaxed))
    {
        // The rig against its drive: the drive's shaping out, and a reference coil's ideal
        // rise of 6 dB per octave (relative to the bottom of the table).
        const auto f = activePlot.points.getReference (index).frequency;
        // shapingOf at unit level gives the drive's gain at f. A gain that is zero or negative
        // leaves the level undivided.
        const auto shaping = shapingOf (1.0f, f);
        auto rig = shaping > 0.0f ? level / shaping : level;

        // Example: if the table starts at 20 Hz, a reading at 2000 Hz is scaled by 20/2000 = 0.01.
        // That cancels the coil's 40 dB rise over those two decades.
        if (rigConnection.load (std::memory_order_relaxed) == RigConnection::referenceCoil && f > 0.0f)
            rig *= sweepTable.front() / f;

        return rig;
    }

    // Outside a rig pass, the stored gain is divided out. With no correction, an inactive one, or
    // an index outside the table, the level passes through unchanged.
    if (rigCorrection != nullptr && rigCorrection->active && juce::isPositiveAndBelow (index, (int) rigCorrection->gains.size()))
        return level / rigCorrection->gains[(size_t) index];

    return level;
}

float PluginProcessor::rigPhaseReading (int index, float phase) const noexcept
{
    if (measuringRig.load (std::memory_order_relaxed))
    {
        // A reference coil's ideal response leads by a quarter turn.
        return rigConnection.load (std::memory_order_relaxed) == RigConnection::referenceCoil ? phase - 90.0f : phase;
    }

    if (rigCorrection != nullptr && rigCorrection->active && juce::isPositiveAndBelow (index, (int) rigCorrection->phases.size()))
    {
        // A NaN entry means there is no calibration phase here. The difference is wrapped into
        // -180..180 through std::remainder: phase 170 with rig -30 gives 200, reported as -160.
        const auto rig = rigCorrection->phases[(size_t) index];
        return std::isfinite (rig) ? (float) juce::radiansToDegrees (std::remainder (juce::degreesToRadians ((double) (phase - rig)),
                                                                                          juce::MathConstants<double>::twoPi))
                                   : phase;
    }

    return phase;
}

//==============================================================================
bool PluginProcessor::runLevelProbe (juce::AudioBuffer<float>& buffer) noexcept
{
    // A request restarts the probe over the current bound range and zeroes the sample count. The
    // volume falls back to 0.1 when the target is not finite or is below 0.001.
    if (levelProbeRequested.exchange (false))
    {
        levelProbe.start (getSampleRate(), buffer.getNumSamples(), (double) lowBound(), (double) highBound());
        levelProbeRunning.store (true);
        levelProbeSamples = 0;

        // The probe plays at the volume set, unless that is next to nothing.
        const auto volume = outputLevelSmoother.getTargetValue();
        levelProbeVolume = std::isfinite (volume) && volume >= 0.001f ? (double) volume : 0.1;
    }

    if (! levelProbe.running())
        return false;

    const auto numSamples = buffer.getNumSamples();
    // Channel 0 is replaced by null when the block was cleared, has no channels, or the processor
    // has no inputs.
    const bool silent = buffer.hasBeenCleared() || buffer.getNumChannels() < 1 || getTotalNumInputChannels() <= 0;
    levelProbe.addBlock (silent ? nullptr : buffer.getReadPointer (0), numSamples);
    levelProbeSamples += (juce::uint64) std::max (0, numSamples);

    // Whatever the sweep was doing starts again once the probe is over.
    restartSettling();
    window.reset();
    window.forgetPreviousBlock();
    driveWindow.reset();
    driveWindow.forgetPreviousBlock();

    // The input is cleared, so only the probe tone leaves this block. A block in which the probe
    // just finished goes out silent.
    buffer.clear();

    if (! levelProbe.running())
    {
        finishLevelProbe();
        return true;
    }

    const auto hz = levelProbe.toneHz();

    if (hz > 0.0 && buffer.getNumChannels() > 0)
    {
        const auto shaping = shapingAbove (1.0f, (float) hz, passReferenceHz());
        // The amplitude is the probe volume times the drive shaping at the tone, capped at full
        // scale, then times the probe's own tone level.
        const auto amplitude = std::min (1.0, levelProbeVolume * (double) shaping) * levelProbe.toneLevel();
        const auto step = juce::MathConstants<double>::twoPi * hz / getSampleRate();
        auto* out = buffer.getWritePointer (0);

        for (int i = 0; i < numSamples; ++i)
            out[i] = (float) (amplitude * std::sin (levelProbePhase + step * i));

        // The phase carries over between blocks so the tone stays continuous. It is wrapped to one
        // turn so it does not grow without bound.
        levelProbePhase = std::fmod (levelProbePhase + step * numSamples, juce::MathConstants<double>::twoPi);

        for (int channel = 1; channel < buffer.getNumChannels(); ++channel)
            buffer.copyFrom (channel, 0, buffer, 0, 0, numSamples);
    }

    return true;
}

void PluginProcessor::finishLevelProbe() noexcept
{
    const auto& found = levelProbe.getResult();
    LevelAdvice advice;
    // The duration is zero when the sample rate is not positive.
    advice.seconds = getSampleRate() > 0.0 ? (double) levelProbeSamples / getSampleRate() : 0.0;

    if (found.valid && found.strongest > 0.0)
    {
        // The strongest return 6 dB below full scale; no drive above full scale anywhere in the
        // range (the coil compensation raises it towards the top).
        auto mostShaping = 1.0f;
        const auto reference = passReferenceHz();
        const auto low = lowBound(), high = highBound();

        for (const auto f : sweepTable)
            if (f >= low && f <= high)
                mostShaping = std::max (mostShaping, shapingAbove (1.0f, f, reference));

        // Example: probing at volume 0.2 with a strongest return of 0.8 wants 0.2 * 0.5 / 0.8 =
        // 0.125. That is then capped at 1 / mostShaping, so the shaped drive stays at or below 1.
        const auto wanted = levelProbeVolume * 0.5 / found.strongest;
        const auto volume = std::min ({wanted, 1.0 / (double) mostShaping, 1.0});
        // scale assumes the return follows the drive linearly. With the example above, scale is
        // 0.625, which predicts 0.8 becoming 0.5, about -6 dB.
        const auto scale = volume / levelProbeVolume;

        advice.valid = std::isfinite (volume) && volume > 0.0;
        advice.volume = (float) volume;
        advice.strongestDb = 20.0 * std::log10 (found.strongest * scale);
        advice.strongestHz = found.strongestHz;
        advice.lowestDb = 20.0 * std::log10 (found.lowestRms * scale);
        // The margin is infinite when the probe measured no noise.
        advice.lowestAboveNoiseDb = found.noiseRms > 0.0 ? 20.0 * std::log10 (found.lowestRms * scale / found.noiseRms)
                                                         : std::numeric_limits<double>::infinity();
    }

    // The advice is small and the message thread reads it rarely: a copy through the exchange.
    levelAdviceExchange.publish ([&advice] (LevelAdvice& target)
                                 { target = advice; });
    // The running flag drops and the completed count rises only after the advice has been
    // published.
    levelProbeRunning.store (false);
    levelProbesCompleted.fetch_add (1);
}

} // namespace curvix
