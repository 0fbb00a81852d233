// PluginProcessor, its measurement: settling, the latency calibration, the hand-over of each
// block to the measurement window, and what becomes of a completed measurement.

#include "engine/PluginProcessor.h"
#include "engine/PointCapture.h"
#include "measurement/ToneOnLine.h"

#include <cmath>
#include <cstring>

namespace curvix
{

void PluginProcessor::restartSettling() noexcept
{
    // A sweep waits for the measured round trip and what the device under test and the interface
    // need at the tone's frequency, to the sample (or, as it once did, the fast sweep 5 ms and
    // the precise one whole blocks beyond the latency); without a round trip measured, whole
    // blocks.
    if (fastSettleBlocks > 0 && refinements.toneAhead)
    {
        const auto hz = (double) currentFrequency.load();
        const auto settling = SweepTiming::settling (roundTripSamples, getSampleRate(), blockSize, SweepTiming::deviceSettleSeconds (hz, measuringFast));
        settleCounter.store (1 - settling.blocks);
        settleSkip = settling.skip;
    }
    else if (measuringFast && fastSettleBlocks > 0)
    {
        settleCounter.store (1 - fastSettleBlocks);
        settleSkip = fastSettleSkip;
    }
    else
    {
        settleCounter.store (-2 - settleBlocks);
        settleSkip = 0;
    }

    // Whatever was integrated belongs to what came before; the next measurement starts afresh
    // even when no whole block of settling lies between.
    measurementStale = true;
    ++settleRestarts;
}

void PluginProcessor::settleFor (juce::uint64 samplesFromBlockStart) noexcept
{
    // Counted from the start of the block now being rendered, whose input is already measured:
    // whole blocks after it to discard, then samples to skip.
    const auto block = (juce::uint64) juce::jmax (1, blockSize);
    const auto beyond = samplesFromBlockStart > block ? samplesFromBlockStart - block : 0;
    settleCounter.store (-(int) (beyond / block));
    settleSkip = (int) (beyond % block);
    measurementStale = true;
}

double PluginProcessor::integrationSeconds (double hz) const noexcept
{
    if (measuringSynchronously && measuringFast && refinements.shortSynchronousWindows)
        return SweepTiming::shortIntegrationSeconds (hz, humLines, mainsScale);

    return SweepTiming::integrationSeconds (hz, measuringFast);
}

double PluginProcessor::windowSeconds (double hz) const noexcept
{
    // Before the loop's calibration only the level is wanted, for hearing the tone arrive: the
    // synchronous detector learns the mains lines in the calibration and measures the reference
    // afterwards.
    if (calibrationRequested && measuringSynchronously && refinements.shortSynchronousWindows && ! measuringFast)
        return SweepTiming::integrationSeconds (hz, true);

    return integrationSeconds (hz);
}

juce::uint64 PluginProcessor::requiredSamples() const noexcept
{
    return SweepTiming::samplesFor (integrationSeconds ((double) currentFrequency.load()), getSampleRate());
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
        inputClipped.store (false, std::memory_order_relaxed);
        restartSettling();
        window.reset();
        window.forgetPreviousBlock();
        driveWindow.reset();
        driveWindow.forgetPreviousBlock();
        return;
    }

    const bool silent = buffer.hasBeenCleared() || buffer.getNumChannels() < 1;

    if (calibrating)
    {
        calibrationBlock (buffer, silent);
        return;
    }

    // A cleared buffer may still hold old samples: it counts as silence.
    const auto numSamples = buffer.getNumSamples();
    const auto blockStart = inputClock;
    blockStartClock = blockStart;
    inputClock += (juce::uint64) std::max (0, numSamples);
    const auto* samples = silent ? nullptr : buffer.getReadPointer (0);

    if (settleCounter.fetch_add (1) + 1 <= 0)
    {
        settlingBlock (samples, numSamples);
        return;
    }

    if (! window.isStarted() || measurementStale)
        startMeasurement (blockStart);

    // With the next point's tone on its way, the window must be complete before it arrives. One
    // that lost samples on the way ends with what it holds when that is nearly all of it (the
    // samples before the tone's arrival taken); with less the point is measured afresh.
    if (toneAheadIndex >= 0)
    {
        const auto arrives = toneAheadFrom + (juce::uint64) std::llround (roundTripSamples) - aheadGuardSamples();

        if (blockStart + samplesUntilWindowsComplete() > arrives)
        {
            const auto usable = (int) std::min ((juce::uint64) std::max (0, numSamples), arrives > blockStart ? arrives - blockStart : 0);
            addToWindows (buffer, samples, usable);

            const auto nearlyAll = [this] (const MeasurementWindow& w) { return w.getSamplesIntegrated() * 10 >= windowRequired * 9; };

            if (nearlyAll (window) && (! measuringDrive() || nearlyAll (driveWindow)))
            {
                window.endEarly();
                driveWindow.endEarly();
                measuredRms.store ((float) (measuringSynchronously ? window.getSynchronousRms() : std::sqrt (window.getMeanSquare())));
                return;
            }

            const auto index = currentPointIndex.load();

            if (window.getDisturbancesLeftOut() > 0 && disturbedPointIndex != index)
            {
                disturbedPointIndex = index;
                pointsMeasuredAgain.fetch_add (1, std::memory_order_relaxed);
            }

            cancelToneAhead();
            restartSettling();
            window.reset();
            driveWindow.reset();
            return;
        }
    }

    addToWindows (buffer, samples, numSamples);
    measuredRms.store ((float) (measuringSynchronously ? window.getSynchronousRms() : std::sqrt (window.getMeanSquare())));
}

void PluginProcessor::addToWindows (const juce::AudioBuffer<float>& buffer, const float* samples, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (samples != nullptr)
        window.addBlock (samples, numSamples);
    else
        window.addSilence (numSamples);

    // The drive at the output side of the resistor, over the same samples.
    if (measuringDrive())
    {
        if (samples != nullptr && buffer.getNumChannels() > 1)
            driveWindow.addBlock (buffer.getReadPointer (1), numSamples);
        else
            driveWindow.addSilence (numSamples);
    }
}

void PluginProcessor::calibrationBlock (const juce::AudioBuffer<float>& buffer, bool silent) noexcept
{
    float peak = 0.0f;
    firstLoudSample = noOnset;
    const auto numSamples = buffer.getNumSamples();

    if (! silent)
    {
        // The tone's arrival on the input that carries it whatever the device: in an impedance
        // sweep the drive, which a small impedance leaves at its full level.
        const auto onsetChannel = measuringDrive() && buffer.getNumChannels() > 1 ? 1 : 0;
        const auto range = buffer.findMinMax (onsetChannel, 0, numSamples);
        peak = std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
        const auto* samples = buffer.getReadPointer (onsetChannel);

        // Where the tone arrives, to the sample: the first sample whose second difference lies
        // clearly above what the input carried with the tone off, in this block or one before
        // it. The second difference all but removes the mains lines (by 87 dB at 50 Hz and
        // 48 kHz), while the arrival is a step or a kink; a threshold at the tone's own level
        // would find it later, by however long the return takes to grow to it.
        const auto quiet = std::max (2.0f * quietPeak, 1.0e-6f);
        const bool looking = awaitingOnset && onsetCandidate == noOnset;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto bend = std::abs (samples[i] - 2.0f * previousSamples[0] + previousSamples[1]);
            previousSamples[1] = previousSamples[0];
            previousSamples[0] = samples[i];

            if (calibrationMuted && calibrationBlocksLeft <= calibrationPhaseBlocks / 2)
                quietPeak = std::max (quietPeak, bend);
            else if (looking && onsetCandidate == noOnset && bend > quiet)
                onsetCandidate = samplesAwaitingOnset + i;
        }

        if (awaitingOnset && peak > onsetThreshold)
        {
            if (onsetCandidate != noOnset)
                firstLoudSample = onsetCandidate - samplesAwaitingOnset;
            else
                for (int i = 0; i < numSamples && firstLoudSample == noOnset; ++i)
                    if (std::abs (samples[i]) > onsetThreshold)
                        firstLoudSample = i;
        }
    }

    if (awaitingOnset)
        samplesAwaitingOnset += numSamples;

    measuredRms.store (peak);
    window.forgetPreviousBlock();

    // The second half of each muted phase returns no tone (unless the round trip is longer
    // than that): the mains lines are surveyed there, on the calibration's one clock.
    const auto half = calibrationPhaseBlocks / 2;

    if (calibrationMuted && half > 0 && calibrationBlocksLeft <= half && ! silent)
    {
        if (calibrationBlocksLeft == half)
            humSurvey.beginStretch ((std::uint64_t) half * (std::uint64_t) buffer.getNumSamples());

        humSurvey.addBlock (buffer.getReadPointer (0), buffer.getNumSamples());
    }
    else
    {
        humSurvey.skip (buffer.getNumSamples());
    }
}

void PluginProcessor::settlingBlock (const float* samples, int numSamples) noexcept
{
    window.reset();
    driveWindow.reset();

    // A dropout while the loop settles: the device under test rings on after it, so the
    // settling starts again (a few times at most, so that a storm of them cannot stall the
    // sweep). A fade or a gain ramp changes the level on purpose: no dropout to be seen in that.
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
}

void PluginProcessor::startMeasurement (juce::uint64 blockStart) noexcept
{
    measurementStale = false;

    // The tone's own phase step, so that the window's sine and cosine follow the tone.
    const auto hz = (double) currentFrequency.load();
    const auto radiansPerSample = juce::MathConstants<double>::twoPi / (getSampleRate() / hz);
    const auto resettle = (juce::uint64) (settleBlocks + 2) * (juce::uint64) juce::jmax (1, blockSize);
    const auto skip = (juce::uint64) settleSkip;

    // The mains lines the calibration found are fitted beside the tone when blocks are
    // judged, so that hum is not taken for a dropout; the synchronous detector measures with
    // them too.
    const auto seconds = windowSeconds (hz);
    windowRequired = SweepTiming::samplesFor (seconds, getSampleRate());
    auto detection = SynchronousDetector::plan (hz, seconds, getSampleRate(), humLines, mainsScale);
    detection.enabled = measuringSynchronously;
    window.start (radiansPerSample, windowRequired, resettle, skip, detection);

    if (measuringDrive())
        driveWindow.start (radiansPerSample, windowRequired, resettle, skip, detection);
    windowStart = blockStart;
    // The generator's phase at the window's first sample had the measured tone played on to it
    // (the next point's tone may have left before the window starts).
    const auto phaseAtStart = blockStart >= measuredToneSample ? measuredTonePhase + radiansPerSample * (double) (blockStart - measuredToneSample)
                                                               : generatorPhase;
    windowGeneratorPhase = toneInverted ? phaseAtStart + juce::MathConstants<double>::pi : phaseAtStart;
    toneOnMainsLine = measuringSynchronously && detection.toneOnLine;
    lineRadiansPerSample = detection.toneLineRadiansPerSample;
}

bool PluginProcessor::isReferencePoint (int index) const noexcept
{
    return ! activePlot.hasData() || index <= activePlot.firstValid;
}

bool PluginProcessor::handleExpiredMeasurement (int index) noexcept
{
    // Dropouts that kept striking, or a return that never settled into a measurable tone.
    const auto cause = window.getDisturbancesLeftOut() > 0 ? UnsettledCause::dropouts : UnsettledCause::signal;
    unsettledCause.store ((int) cause, std::memory_order_relaxed);

    if (index != unsettledPointIndex)
    {
        unsettledPointIndex = index;
        unsettledPoints.fetch_add (1, std::memory_order_relaxed);
    }

    // At least half of the window: as honest a level as a shorter window gives. Less: nothing is
    // stored, and the sweep goes on without this point.
    if (window.getSamplesIntegrated() * 2 >= windowRequired)
        return true;

    forgetToneOnLine();
    beginNextMeasurement();
    averageCount = 0;
    averageRms = 0.0f;
    retriesLeft = PointJudge::maxRetries;
    farOffRms = 0.0f;
    referenceCandidateIndex = -1;

    if (! calibrationRequested && juce::isPositiveAndBelow (index, activePlot.points.size()))
        advanceSweep();

    return false;
}

void PluginProcessor::noteExcess (float tolerance) noexcept
{
    // What the wideband level reads above the fundamental alone.
    const auto excessDb = (float) (10.0 * std::log10 (1.0 + window.getResidualOverFundamental()));

    if (! (excessDb > tolerance) || ! (excessDb > getWorstExcess().db))
        return;

    juce::uint32 dbBits = 0;
    static_assert (sizeof (dbBits) == sizeof (excessDb));
    std::memcpy (&dbBits, &excessDb, sizeof (dbBits));
    const auto index = (juce::uint32) currentPointIndex.load();
    worstExcess.store (((juce::uint64) dbBits << 32) | index, std::memory_order_relaxed);
}

PluginProcessor::ExcessReading PluginProcessor::getWorstExcess() const noexcept
{
    const auto packed = worstExcess.load (std::memory_order_relaxed);
    const auto dbBits = (juce::uint32) (packed >> 32);
    const auto index = (int) (packed & 0xffffffffu);
    ExcessReading reading;
    std::memcpy (&reading.db, &dbBits, sizeof (dbBits));

    if (! (reading.db > 0.0f) || ! juce::isPositiveAndBelow (index, (int) sweepTable.size()))
        return {};

    reading.hz = sweepTable[(size_t) index];
    return reading;
}

void PluginProcessor::followMains() noexcept
{
    // Across a slip of the clock a line's phase tells nothing of its frequency; this
    // measurement may straddle it, so the views start afresh with the next one.
    const auto signs = window.getDropoutSignsSeen();

    if (mainsClockSlipped || signs != dropoutSignsFollowed)
    {
        mainsClockSlipped = false;
        dropoutSignsFollowed = signs;
        mainsTracker.forgetPhases();
        return;
    }

    std::array<MeasurementWindow::LineView, MeasurementWindow::maxHumLines> views {};
    double centre = 0.0;
    const auto count = window.getLineViews (views, centre);

    if (count == 0)
        return;

    std::array<MainsTracker::Observation, MeasurementWindow::maxHumLines> observations {};

    for (int k = 0; k < count; ++k)
        observations[(size_t) k] = {views[(size_t) k].line, views[(size_t) k].phase, (double) windowStart + centre, views[(size_t) k].amplitude};

    mainsTracker.update (observations.data(), count);
    mainsScale = mainsTracker.getMainsScale();
}

void PluginProcessor::beginPass() noexcept
{
    levelsChangedThisPass = false;
    unsettledPoints.store (0, std::memory_order_relaxed);
    unsettledCause.store ((int) UnsettledCause::none, std::memory_order_relaxed);
    unsettledPointIndex = -1;
    worstExcess.store (0, std::memory_order_relaxed);
}

void PluginProcessor::captureStep() noexcept
{
    const bool drive = measuringDrive();
    const auto expired = window.isExpired() || (drive && driveWindow.isExpired());

    if ((! window.isComplete() || (drive && ! driveWindow.isComplete())) && ! expired)
        return;

    if (expired && ! handleExpiredMeasurement (currentPointIndex.load()))
        return;

    if (! expired)
        followMains();

    pointPhase = measuringSynchronously && ! toneOnMainsLine && ! expired ? phaseOfTone() : std::numeric_limits<float>::quiet_NaN();

    const auto disturbed = window.getDisturbancesLeftOut() > 0 || settlingDisturbed;

    // The level guard: an input at full scale, or a drive that had to be held below what the
    // shaping asked for, makes a wrong level.
    const auto clipped = window.sawClipping() || (drive && driveWindow.sawClipping()) || driveLimited;
    inputClipped.store (clipped, std::memory_order_relaxed);

    auto level = measuredRms.load();
    const bool lineCombined = measuringSynchronously && toneOnMainsLine && ! expired;

    if (lineCombined && ! takeToneOnLine (level))
        return;

    // An impedance sweep stores the device's |Z| and phase; the drive's level is what must be
    // there to start, and what the loop's calibration listens for.
    const auto driveTone = drive ? (lineCombined ? lineDrive : driveWindow.getSynchronousTone()) : std::nullopt;
    const auto driveLevel = driveTone ? (float) rmsOf (*driveTone) : 0.0f;
    const bool impedanceMeasured = measuringImpedance && impedanceReading (currentPointIndex.load(), level, lineCombined);

    forgetToneOnLine();
    beginNextMeasurement();

    const auto index = currentPointIndex.load();

    if (! juce::isPositiveAndBelow (index, activePlot.points.size()))
        return;

    if (disturbed && disturbedPointIndex != index)
    {
        disturbedPointIndex = index;
        pointsMeasuredAgain.fetch_add (1, std::memory_order_relaxed);
    }

    // An impedance sweep without its second input, or with nothing on it, stores nothing.
    if (measuringImpedance && ! impedanceMeasured)
    {
        referenceCandidateIndex = -1;
        return;
    }

    // Too weak to start a curve, or to go on with one kept across a device start.
    const auto startLevel = measuringImpedance ? driveLevel : level;

    if ((! activePlot.hasData() || deviceCheckPending) && (! (startLevel >= minimumStartLevel) || inputGainSmoother.isSmoothing()))
    {
        signalTooLow.store (true);
        referenceCandidateIndex = -1;
        return;
    }

    signalTooLow.store (false);
    deviceCheckPending = false;

    // The rig divides out of a ratio of two of its own inputs by itself.
    if (! measuringImpedance)
    {
        level = rigReading (index, level);
        pointPhase = rigPhaseReading (index, pointPhase);
    }

    if (! measuringSynchronously)
        noteExcess (pointTolerance());

    if (calibrationRequested)
    {
        calibrateFrom (index, measuringImpedance ? driveLevel : level);
        return;
    }

    judgeAndStore (index, level, clipped, expired);
}

float PluginProcessor::phaseOfTone() const noexcept
{
    // The return against the drive that left the round trip before it: the window's sine starts
    // at its first sample, the generator's at the same sample of the output.
    const auto tone = window.getSynchronousTone();

    if (! tone || ! (std::abs (*tone) > 0.0) || getSampleRate() <= 0.0)
        return std::numeric_limits<float>::quiet_NaN();

    return phaseAgainstGenerator (*tone, windowGeneratorPhase);
}

float PluginProcessor::phaseAgainstGenerator (SineParts tone, double generatorPhaseAtStart) const noexcept
{
    // The tone's parts on a clock that starts with the measurement, against the generator's
    // phase there, less the turn of the round trip; degrees within half a turn.
    const auto omega = juce::MathConstants<double>::twoPi / (getSampleRate() / (double) currentFrequency.load());
    const auto radians = std::arg (tone) - generatorPhaseAtStart + omega * phaseLatencySamples();
    return (float) juce::radiansToDegrees (std::remainder (radians, juce::MathConstants<double>::twoPi));
}

double PluginProcessor::phaseLatencySamples() const noexcept
{
    // Against a calibration's phases, the round trip they were measured against: the rig's
    // phase then cancels exactly, whatever each measurement of the round trip made of it.
    if (rigCorrection != nullptr && rigCorrection->active && rigCorrection->latencySamples > 0.0 && ! measuringRig.load (std::memory_order_relaxed))
        return rigCorrection->latencySamples;

    return std::round (roundTripSamples);
}

float PluginProcessor::pointTolerance() const noexcept
{
    // How closely measurements of a point must agree, dB: tighter at the low end, where the
    // windows are longest.
    return currentFrequency.load() < 300.0f ? 0.015f : 0.033f;
}

void PluginProcessor::beginNextMeasurement() noexcept
{
    settleExtensions = 0;
    settlingDisturbed = false;
    restartSettling();
    measurementCount.fetch_add (1, std::memory_order_relaxed);
}

bool PluginProcessor::takeToneOnLine (float& level) noexcept
{
    // A tone on a mains line is measured three times, the second time inverted: the line, which
    // does not follow the tone, drops out of their combination, and its turn against the tone
    // from one measurement to the next shows in them too.
    const auto tone = window.getSynchronousTone();

    if (! tone)
        return true;

    // Each on the first measurement's clock: the tone's parts turned back by the time since the
    // first start.
    const auto omega = juce::MathConstants<double>::twoPi / (getSampleRate() / (double) currentFrequency.load());
    const auto onFirstClock = [&] (juce::uint64 start)
    { return *tone * std::polar (1.0, -std::fmod (omega * (double) (start - lineStarts[0]), juce::MathConstants<double>::twoPi)); };

    if (lineStage < 2)
    {
        lineStarts[(size_t) lineStage] = windowStart;
        lineTones[(size_t) lineStage] = onFirstClock (windowStart);

        if (lineStage == 0)
        {
            lineGeneratorPhase = windowGeneratorPhase;
            lineDrive = measuringDrive() ? driveWindow.getSynchronousTone() : std::nullopt;
        }

        ++lineStage;
        toneInverted = lineStage == 1;
        beginNextMeasurement();
        return false;
    }

    // Evenly spaced, the three tell the line's turn themselves; otherwise it comes from the mains
    // frequency as followed.
    const auto spacing = lineStarts[1] - lineStarts[0];
    auto turn = windowStart - lineStarts[1] == spacing ? ToneOnLine::turnFromThree (lineTones[0], lineTones[1], onFirstClock (windowStart))
                                                       : std::nullopt;

    if (! turn)
        turn = std::polar (1.0, std::fmod ((lineRadiansPerSample - omega) * (double) spacing, juce::MathConstants<double>::twoPi));

    if (const auto amplitude = ToneOnLine::fromPair (lineTones[0], lineTones[1], *turn))
    {
        level = (float) rmsOf (*amplitude);

        // On the first measurement's clock, against the generator as it started that one.
        pointPhase = phaseAgainstGenerator (*amplitude, lineGeneratorPhase);
    }

    return true;
}

void PluginProcessor::calibrateFrom (int index, float level) noexcept
{
    startCalibration (level);

    // Measured with the long default settling, this level may stand as the first of the two that
    // a reference point needs; not for the synchronous detector, which learns the mains lines to
    // set aside only in the calibration.
    referenceCandidate = level;
    referenceCandidateIndex = isReferencePoint (index) && ! measuringSynchronously ? index : -1;
    referenceAttempts = 1;
}

void PluginProcessor::judgeAndStore (int index, float level, bool clipped, bool expired) noexcept
{
    PointJudge::Reading reading;
    reading.index = index;
    reading.rms = level;
    reading.toleranceDb = pointTolerance();
    reading.isReference = isReferencePoint (index);
    reading.expired = expired;
    reading.fast = measuringFast;
    reading.clippedFinal = clipped && refinements.clippedStoredAtOnce;
    reading.reproduceFarOff = refinements.curvedTrend;

    // The synchronous detector knows how far its noise may move the reading. A tone on a mains
    // line combines three measurements, which this window alone does not tell of.
    if (measuringSynchronously && refinements.curvedTrend && ! toneOnMainsLine && ! measuringImpedance)
        reading.standardErrorDb = (float) window.getSynchronousStandardErrorDb();

    // How far the plain RMS of this window may lie from the tone's own level just by what else
    // the input carries (hum beating with the tone over a window of no whole number of beats):
    // averaging cannot bring it closer to the trend than that.
    if (! measuringSynchronously)
        reading.spreadDb = (float) (20.0 * std::log10 (1.0 + std::sqrt (window.getResidualOverFundamental())));

    if (! reading.isReference)
        reading.trend = PointCapture::trendAt (activePlot, index, refinements.curvedTrend ? PointCapture::TrendShape::logFrequencyCurve
                                                                                          : PointCapture::TrendShape::indexLine);

    const auto verdict = PointJudge::judge ({referenceCandidate, referenceCandidateIndex, referenceAttempts, retriesLeft, farOffRms, averageCount, averageRms},
                                            reading);
    referenceCandidate = verdict.next.referenceCandidate;
    referenceCandidateIndex = verdict.next.referenceCandidateIndex;
    referenceAttempts = verdict.next.referenceAttempts;
    retriesLeft = verdict.next.retriesLeft;
    farOffRms = verdict.next.farOffRms;
    averageCount = verdict.next.averageCount;
    averageRms = verdict.next.averageRms;

    // A level that clipped is kept for now, so that the curve and its trend go on, but marked;
    // the point is measured again once the sweep has passed the rest of its range. (A
    // measurement thrown away for its trend marks nothing.)
    if (verdict.counts)
        pointSawClipping = pointSawClipping || clipped;

    if (verdict.action == PointJudge::Verdict::Action::store)
        storePoint (index, activePlot.points.getReference (index).frequency, verdict.rms);
}

void PluginProcessor::storePoint (int index, float frequency, float level) noexcept
{
    // A reference point is not measured again: its level is what the others are relative to.
    const bool reference = isReferencePoint (index);
    // The phase, unwrapped against the nearest point below that has one.
    auto phase = pointPhase;

    for (int j = index - 1; std::isfinite (phase) && j >= 0 && j >= activePlot.firstValid; --j)
    {
        const auto below = activePlot.points.getReference (j).phase;

        if (std::isfinite (below))
        {
            phase += 360.0f * std::round ((below - phase) / 360.0f);
            break;
        }
    }

    PointCapture::setMeasuredPoint (activePlot, index, frequency, level, phase);
    plannedAheadHeld = std::max (0, plannedAheadHeld - 1);
    PointCapture::smoothSpike (activePlot, index - 2);
    activePlotChanged = true;
    disturbedPointIndex = -1;

    if (juce::isPositiveAndBelow (index, (int) clipPending.size()))
    {
        if (clipPending[(size_t) index] != 0)
        {
            clipPending[(size_t) index] = 0;
            --clipPendingCount;
        }
        else if (pointSawClipping && swipingRunning && ! reference)
        {
            clipPending[(size_t) index] = 1;
            ++clipPendingCount;
        }

        markClipped (index, pointSawClipping);
    }

    pointSawClipping = false;

    advanceSweep();
}

void PluginProcessor::markClipped (int index, bool clipped) noexcept
{
    auto& mark = clippedPoints[(size_t) index];

    if (mark.load (std::memory_order_relaxed) != clipped)
    {
        mark.store (clipped, std::memory_order_relaxed);
        clipMarksVersion.fetch_add (1, std::memory_order_release);
    }
}

void PluginProcessor::clearClipMarks() noexcept
{
    for (int i = 0; i < (int) sweepTable.size(); ++i)
        markClipped (i, false);
}

void PluginProcessor::startCalibration (float onsetLevel) noexcept
{
    cancelToneAhead();
    calibrationRequested = false;
    calibrationMuted = true;
    calibrating = true;
    latencyBlocks = 0.0f;
    roundTripSamples = 0.0;
    latencyMeasurements = 0;
    awaitingOnset = false;
    calibrationBlocksLeft = calibrationPhaseBlocks;
    calibrationPhasesLeft = (int) calibrationPhaseCount;
    onsetThreshold = onsetLevel;
    quietPeak = 0.0f;
    previousSamples = {};
    onsetCandidate = noOnset;
    samplesAwaitingOnset = 0;
    humSurvey.reset (getSampleRate());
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

        // The same to the sample: the tone left at the start of the block it was switched on in.
        // The earliest of them: an arrival is never seen before it happens, only after (a tone
        // that starts near a zero crossing grows slowly).
        const auto roundTrip = std::max (0.0, (double) blocksSinceToneOn * blockSize + (firstLoudSample != noOnset ? firstLoudSample : 0));
        roundTripSamples = latencyMeasurements > 0 ? std::min (roundTripSamples, roundTrip) : roundTrip;
        ++latencyMeasurements;
    }

    if (calibrationBlocksLeft-- > 1)
        return;

    awaitingOnset = calibrationMuted;
    onsetCandidate = noOnset;
    samplesAwaitingOnset = 0;
    calibrationMuted = ! calibrationMuted;
    calibrationBlocksLeft = calibrationPhaseBlocks;

    if (calibrationPhasesLeft-- > 1)
        return;

    calibrating = false;

    if (latencyBlocks < 1.0f)
    {
        latencyBlocks = (float) (getSampleRate() * 0.25 / blockSize);
        roundTripSamples = 0.0;
    }

    settleBlocks = (int) std::ceil (latencyBlocks);

    // The mains lines that matter: those that could move a point by a hundredth of a dB at the
    // level the calibration saw; and where the mains frequency lies.
    humLines = humSurvey.linesAbove ((double) onsetThreshold * humLineThreshold);
    mainsScale = humSurvey.mainsScale (humLines);
    mainsTracker.reset (mainsScale, getSampleRate());

    // The fast sweep's settling: the round trip and what the device under test needs after a
    // step of the tone. Without a measured round trip the fast sweep settles like the precise
    // one.
    const auto fastSettling = SweepTiming::fastSettling (roundTripSamples, getSampleRate(), blockSize);
    fastSettleBlocks = fastSettling.blocks;
    fastSettleSkip = fastSettling.skip;

    restartSettling();
}

} // namespace curvix
