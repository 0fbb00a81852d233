#include "engine/MeasurementWindow.h"

#include "measurement/Phasor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace curvix
{

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    /** How many block lengths a dropout report may lag behind the block it concerns (seen on
        JACK: from one block early to two blocks late), and how far around it the tight check
        applies. */
    constexpr int reportLagBlocks = 3;

    /** Unexplained energy of a block, relative to the fundamental's power, above which the block
        is taken for disturbed: a fiftieth (17 dB below the tone) anywhere, a five-hundredth (27 dB
        below) near a dropout report. Both sit on top of four times what the steady signal itself
        leaves unexplained (noise, hum, harmonics), so a noisy return is not taken for a
        disturbed one. */
    constexpr double looseLimit = 0.02;
    constexpr double tightLimit = 0.002;

    /** The same for a return that is no clean sine: ten times the tone's power, on top of sixteen
        times what it leaves unexplained. A pickup ringing after a break in its drive lies far
        above that (20 to 35 times the tone's amplitude). */
    constexpr double grossLimit = 10.0;

    /** Blocks left out only as a precaution next to a report, at most, per measurement. */
    constexpr int maxPrecautions = 4;

    /** Strays from the fitted sine per measurement after which the return is taken for one that
        is no clean sine: a dropout strays once, and the measurement goes on cleanly after it. */
    constexpr int maxStrays = 8;

    /** A measurement expires after offering its skip, this many times its required samples and
        this many times the resettling after a dropout. */
    constexpr juce::uint64 deadlineWindows = 4, deadlineResettles = 8;

    /** Blocks shorter than this say too little about the signal to be judged. */
    constexpr int minimumJudgedBlock = DropoutGuard::minimumBlock;
} // namespace

//==============================================================================
void MeasurementWindow::Sums::add (const Sums& other) noexcept
{
    xx += other.xx;
    tone.add (other.tone);
    count += other.count;
    positions += other.positions;
    peak = std::max (peak, other.peak);
    weighted.add (other.weighted);
    plain.add (other.plain);
}

//==============================================================================
void MeasurementWindow::prepare (int maxBlockSize)
{
    const auto length = (size_t) std::max (1, maxBlockSize);
    guard.prepare (maxBlockSize);
    silence.assign (length, 0.0f);
    holdSamples = (juce::uint64) reportLagBlocks * length;
    suspectSpan = holdSamples;
    suspectRemaining = 0;
    reset();
}

void MeasurementWindow::reset() noexcept
{
    started = false;
    clock = 0;
    resumeAt = 0;
    keptEnd = 0;
    committedEnd = 0;
    resumed = false;
    precautions = 0;
    committed = {};
    firstRecord = 0;
    numRecords = 0;
    disturbancesLeftOut = 0;
    deadline = 0;
    judgingClosely = true;
    strayCount = 0;
    freshStarts = 0;
    strayDisturbances = 0;
}

void MeasurementWindow::start (double radiansPerSample, juce::uint64 requiredSamples, juce::uint64 resettleSamples,
                               juce::uint64 skipSamples, const SynchronousDetector::Setup& detection) noexcept
{
    reset();
    started = radiansPerSample > 0.0 && std::isfinite (radiansPerSample) && requiredSamples > 0;
    omega = radiansPerSample;
    required = requiredSamples;
    resettle = resettleSamples;
    resumeAt = skipSamples;
    deadline = skipSamples + deadlineWindows * requiredSamples + deadlineResettles * resettleSamples;
    guard.setToneStep (radiansPerSample);
    detector.start (radiansPerSample, detection, requiredSamples);
}

//==============================================================================
bool MeasurementWindow::noteDiscardedBlock (const float* samples, int numSamples) noexcept
{
    const bool disturbed = guard.inspect (samples, numSamples).disturbed();
    dropoutSignsSeen += disturbed ? 1u : 0u;
    suspectRemaining -= std::min (suspectRemaining, (juce::uint64) std::max (0, numSamples));
    return disturbed;
}

void MeasurementWindow::reportDropout() noexcept
{
    suspectRemaining = suspectSpan;

    if (! started || numRecords == 0)
        return;

    // The report may concern blocks already integrated: look at those still held back, against
    // the sine fitted to what came before them.
    const auto reference = referenceFor (committed.count > 0 ? committed : integrated());

    // Too little integrated to judge by, or a return that no sine describes: what is held back
    // goes, to be taken again.
    if (! judgingClosely || ! reference.valid || ! judgeable (committed.count > 0 ? committed : integrated(), 1.0))
    {
        if (precautions >= maxPrecautions)
            return;

        ++precautions;
        leaveOutFrom (records[(size_t) firstRecord].startClock, clock, false);
        return;
    }

    const auto steadyLeftover = residualRatio (integrated(), reference);

    for (int k = 0; k < numRecords; ++k)
    {
        const auto& record = records[(size_t) ((firstRecord + k) % maxRecords)];

        if (residualRatio (record.sums, reference) > tightLimit + 4.0 * steadyLeftover)
        {
            leaveOutFrom (record.startClock, clock, true);
            return;
        }
    }
}

void MeasurementWindow::addBlock (const float* samples, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (! started)
    {
        noteDiscardedBlock (samples, numSamples);
        return;
    }

    const bool tight = suspectRemaining > 0;
    const bool settling = clock + (juce::uint64) numSamples <= resumeAt;
    const auto from = (int) std::min ((juce::uint64) numSamples, resumeAt > clock ? resumeAt - clock : 0);
    const auto wanted = required - std::min (required, getSamplesIntegrated());
    auto to = (int) std::min ((juce::uint64) numSamples, (juce::uint64) from + wanted);

    // A block repeats once in a dropout; a signal that stands still repeats block after block,
    // and its first repeat was no dropout either.
    const auto signs = guard.inspect (samples, numSamples);
    dropoutSignsSeen += signs.disturbed() ? 1u : 0u;

    if (signs.repeated && ! signs.firstRepeat && repeatCounted && disturbancesLeftOut > 0)
        --disturbancesLeftOut;

    repeatCounted = false;

    Sums block;
    auto verdict = signs.disturbed() ? BlockVerdict::leaveOut : BlockVerdict::keep;

    if (! settling && to > from)
    {
        block = sumBlock (samples, from, to, clock + (juce::uint64) from, getSamplesIntegrated());

        if (verdict == BlockVerdict::keep)
            verdict = judgeBlock (block, samples, from, to, numSamples, tight);
    }

    if (signs.disturbed() && detector.getSetup().numLines > 0)
        forgetBeforeSlip();

    if (verdict != BlockVerdict::keep)
    {
        leaveOutBlock (verdict, numSamples, signs.firstRepeat);
    }
    else if (block.count > 0)
    {
        pushRecord (block, clock + (juce::uint64) from);
        keptEnd = clock + (juce::uint64) to;
        resumed = false;
    }

    clock += (juce::uint64) numSamples;
    suspectRemaining -= std::min (suspectRemaining, (juce::uint64) numSamples);
    commitOldRecords();
}

MeasurementWindow::BlockVerdict MeasurementWindow::judgeBlock (Sums& block, const float* samples, int from, int& to, int numSamples,
                                                               bool tight) noexcept
{
    // Right after a dropout report a block that cannot be judged yet is not taken either (a few
    // times per measurement: under a storm of reports the sweep must still go on).
    if (tight && ! judgeable (integrated(), 1.0) && precautions < maxPrecautions)
    {
        ++precautions;
        return BlockVerdict::leaveOutUnjudged;
    }

    const auto straying = strays (block, tight);

    if (straying == Straying::no)
        return BlockVerdict::keep;

    ++strayCount;

    if (resumed && freshStarts == 0 && strayCount < maxStrays)
    {
        // Still off after the loop has settled again: not a dropout but a level that really
        // changed. What was integrated before no longer holds; start afresh here.
        ++freshStarts;
        dropEverything();
        ++strayDisturbances;
        to = (int) std::min ((juce::uint64) numSamples, (juce::uint64) from + required);
        block = sumBlock (samples, from, to, clock + (juce::uint64) from, 0);
        return BlockVerdict::keep;
    }

    if (straying == Straying::slightly && (resumed || strayCount >= maxStrays))
    {
        // Off again right after settling, although the measurement started afresh, or time after
        // time: what strays is the return itself (hum or noise near the tone's level), which no
        // part of it fits closely as a sine. It is integrated as it is; only what lies far above
        // it is still left out.
        stopJudgingClosely();
        return BlockVerdict::keep;
    }

    // Off the tone (far above it, a pickup ringing after a break in its drive): left out, and
    // the measurement resumes once the loop has settled.
    return BlockVerdict::leaveOutStrayed;
}

void MeasurementWindow::leaveOutBlock (BlockVerdict verdict, int numSamples, bool firstRepeat) noexcept
{
    // A repeat or a break is exact to the block; a disturbance seen only in the signal may have
    // begun at the end of the block before, so that one goes too.
    const bool strayed = verdict == BlockVerdict::leaveOutStrayed;
    const auto firstDisturbed = strayed && numRecords > 0 ? records[(size_t) ((firstRecord + numRecords - 1) % maxRecords)].startClock
                                                            : clock;
    const auto counted = leaveOutFrom (firstDisturbed, clock + (juce::uint64) numSamples, verdict != BlockVerdict::leaveOutUnjudged);
    strayDisturbances += counted && strayed ? 1 : 0;
    repeatCounted = counted && firstRepeat;
}

void MeasurementWindow::addSilence (int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const auto length = std::min (numSamples - done, (int) silence.size());

        if (length <= 0)
            return;

        addBlock (silence.data(), length);
        done += length;
    }
}

//==============================================================================
double MeasurementWindow::getMeanSquare() const noexcept
{
    const auto sums = integrated();
    return sums.count > 0 ? sums.xx / (double) sums.count : 0.0;
}

double MeasurementWindow::getFundamentalRms() const noexcept
{
    const auto tone = fit (integrated());
    return tone ? rmsOf (*tone) : std::sqrt (getMeanSquare());
}

double MeasurementWindow::getSynchronousRms() const noexcept
{
    const auto tone = getSynchronousTone();

    if (! tone)
        return getFundamentalRms();

    const auto rms = rmsOf (*tone);
    return std::isfinite (rms) ? rms : getFundamentalRms();
}

std::optional<SineParts> MeasurementWindow::getSynchronousTone() const noexcept
{
    return detector.tone (integrated().weighted);
}

double MeasurementWindow::getSynchronousStandardErrorDb() const noexcept
{
    const auto sums = integrated();
    const auto tone = detector.tone (sums.weighted);
    const auto reference = referenceFor (sums);
    const auto n = std::max (2, reference.n);

    if (! tone || ! reference.valid || sums.count <= (juce::uint64) n + 2 || ! (std::abs (*tone) > 0.0))
        return -1.0;

    // The noise's variance per sample, from what the unweighted fit of the tone and the lines
    // leaves of the samples.
    std::array<double, SynchronousDetector::maxBasis> c {};
    c[0] = reference.tone.real();
    c[1] = reference.tone.imag();

    if (reference.n > 0)
        c = reference.coefficients;

    const auto variance = std::max (0.0, sums.plain.residual (sums.xx, c.data(), n)) / (double) (sums.count - (juce::uint64) n);

    // The weighted fit's variance of each of the tone's parts: the noise's variance through the
    // inverse of the weighted normal equations (the lines beside the tone widen it), times the
    // Hann weight's mean square over its mean, 3/4.
    double spread = 0.0;

    for (int part = 0; part < 2; ++part)
    {
        auto unit = sums.weighted;
        unit.projection = {};
        unit.projection[(size_t) part] = 1.0;
        std::array<double, SynchronousDetector::maxBasis> column {};

        if (unit.solve (detector.numBasis(), column.data()) < 2)
            return -1.0;

        spread += 0.5 * 0.75 * variance * column[(size_t) part];
    }

    const auto relative = std::sqrt (std::max (0.0, spread)) / std::abs (*tone);
    return std::isfinite (relative) ? 20.0 * std::log10 (1.0 + relative) : -1.0;
}

double MeasurementWindow::getResidualOverFundamental() const noexcept
{
    const auto sums = integrated();
    const auto tone = fit (sums);
    return tone ? residualRatio (sums, *tone) : 0.0;
}

int MeasurementWindow::getLineViews (std::array<LineView, maxHumLines>& views, double& centre) const noexcept
{
    const auto sums = integrated();
    const auto reference = referenceFor (sums);

    if (reference.n < 4 || sums.count == 0)
        return 0;

    centre = sums.positions / (double) sums.count;
    const auto lines = (reference.n - 2) / 2;
    const auto& setup = detector.getSetup();

    for (int k = 0; k < lines; ++k)
    {
        const SineParts line (reference.coefficients[(size_t) (2 + 2 * k)], reference.coefficients[(size_t) (3 + 2 * k)]);
        auto& view = views[(size_t) k];
        view.line = setup.lineIndex[(size_t) k];
        view.amplitude = std::abs (line);
        view.phase = std::fmod (setup.lineRadiansPerSample[(size_t) k] * centre, twoPi) + std::arg (line);
    }

    return lines;
}

bool MeasurementWindow::sawClipping() const noexcept
{
    return integrated().peak >= 0.999f;
}

//==============================================================================
std::optional<SineParts> MeasurementWindow::fit (const Sums& sums) noexcept
{
    return sums.count < 2 ? std::nullopt : sums.tone.solve();
}

double MeasurementWindow::residualRatio (const Sums& block, SineParts tone) noexcept
{
    const auto power = 0.5 * std::norm (tone) * (double) block.count;

    if (! (power > 0.0))
        return 0.0;

    return std::max (0.0, block.tone.residual (block.xx, tone)) / power;
}

MeasurementWindow::Reference MeasurementWindow::referenceFor (const Sums& sums) const noexcept
{
    Reference reference;
    const auto tone = fit (sums);

    // The tone's sine alone, when it is all there is to fit or the lines cannot be fitted yet.
    reference.tone = tone.value_or (SineParts());
    reference.valid = tone.has_value();

    if (detector.getSetup().numLines == 0 || ! tone)
        return reference;

    const auto n = detector.numBasis();
    std::array<double, SynchronousDetector::maxBasis> c {};

    if (sums.plain.solve (n, c.data()) < n)
        return reference;

    reference.coefficients = c;
    reference.n = n;
    reference.tone = SineParts (c[0], c[1]);
    reference.valid = std::isfinite (c[0]) && std::isfinite (c[1]);
    return reference;
}

double MeasurementWindow::residualRatio (const Sums& block, const Reference& reference) noexcept
{
    if (reference.n == 0)
        return residualRatio (block, reference.tone);

    const auto power = 0.5 * std::norm (reference.tone) * (double) block.count;

    if (! (power > 0.0))
        return 0.0;

    // What the tone and the lines leave of the block.
    return std::max (0.0, block.plain.residual (block.xx, reference.coefficients.data(), reference.n)) / power;
}

bool MeasurementWindow::spansTheLines (const Sums& sums) const noexcept
{
    // Over less than a period of the lowest line fitted beside the tone, the lines' sines are
    // nearly straight and take in whatever the tone leaves: a fit that close says too little
    // of the next block to find a slight disturbance in it.
    const auto& setup = detector.getSetup();

    if (setup.numLines == 0)
        return true;

    const auto lowest = *std::min_element (setup.lineRadiansPerSample.begin(), setup.lineRadiansPerSample.begin() + setup.numLines);
    return (double) sums.count * lowest >= twoPi;
}

bool MeasurementWindow::judgeable (const Sums& sums, double periods) const noexcept
{
    // A sine fitted to less than a period says too little about the next block.
    return (double) sums.count * omega >= periods * twoPi && sums.count >= (juce::uint64) (4 * minimumJudgedBlock);
}

MeasurementWindow::Straying MeasurementWindow::strays (const Sums& block, bool tight) const noexcept
{
    if (block.count < (juce::uint64) minimumJudgedBlock)
        return Straying::no;

    // Judged against the sine fitted to what has been integrated: over two periods at least
    // (over one, a fit takes in much of a line near the tone and makes its drift look like a
    // disturbance), over one right after a dropout report.
    const auto sums = integrated();

    if (! judgeable (sums, tight ? 1.0 : 2.0))
        return Straying::no;

    const auto reference = referenceFor (sums);

    if (! reference.valid || ! (std::norm (reference.tone) > 1.0e-14))
        return Straying::no;

    // What the steady return leaves unexplained: over everything integrated, and in each of the
    // last blocks kept (a fit to a short stretch takes in part of a line near the tone, which
    // then shows block by block as the two drift apart).
    auto steadyLeftover = residualRatio (sums, reference);

    for (int k = 0; k < numRecords; ++k)
        steadyLeftover = std::max (steadyLeftover, residualRatio (records[(size_t) ((firstRecord + k) % maxRecords)].sums, reference));

    const auto ratio = residualRatio (block, reference);

    if (ratio > grossLimit + 16.0 * steadyLeftover)
        return Straying::far;

    return judgingClosely && spansTheLines (sums) && ratio > (tight ? tightLimit : looseLimit) + 4.0 * steadyLeftover ? Straying::slightly
                                                                                                                   : Straying::no;
}

MeasurementWindow::Sums MeasurementWindow::sumBlock (const float* samples, int from, int to, juce::uint64 clockAtFrom, juce::uint64 positionAtFrom) const noexcept
{
    Sums sums;
    Phasor reference (omega, (double) clockAtFrom);

    forEachSample (
        from, to,
        [&] (int i)
        {
            const auto x = samples[i];
            sums.xx += (double) (x * x);
            sums.tone.add ((double) x, reference.getSine(), reference.getCosine());
            sums.peak = std::max (sums.peak, std::abs (x));
            reference.advance();
        },
        reference);

    sums.count = (juce::uint64) std::max (0, to - from);
    sums.positions = (double) sums.count * ((double) clockAtFrom + 0.5 * (double) (sums.count - 1));

    if (detector.isActive())
        detector.add (samples, from, to, clockAtFrom, positionAtFrom, sums.weighted, sums.plain);

    return sums;
}

//==============================================================================
bool MeasurementWindow::leaveOutFrom (juce::uint64 firstDisturbed, juce::uint64 disturbedUntil, bool seen) noexcept
{
    // Drop what was integrated from the first disturbed sample on.
    while (numRecords > 0)
    {
        const auto& last = records[(size_t) ((firstRecord + numRecords - 1) % maxRecords)];

        if (last.startClock < firstDisturbed)
            break;

        --numRecords;
    }

    const bool alreadyWaiting = resumeAt > clock;

    if (numRecords > 0)
    {
        const auto& last = records[(size_t) ((firstRecord + numRecords - 1) % maxRecords)];
        keptEnd = last.startClock + last.sums.count;
    }
    else
    {
        keptEnd = committedEnd;
    }

    // Resume once the loop has settled, a whole number of periods after the last kept sample:
    // the kept samples then add up exactly as one unbroken run of the same length would.
    const auto period = twoPi / omega;
    const auto earliest = disturbedUntil + resettle;
    const auto periods = std::ceil ((double) (earliest - std::min (earliest, keptEnd)) / period);
    resumeAt = keptEnd + (juce::uint64) std::llround (periods * period);

    resumed = true;

    if (alreadyWaiting || ! seen)
        return false;

    ++disturbancesLeftOut;
    return true;
}

void MeasurementWindow::stopJudgingClosely() noexcept
{
    judgingClosely = false;

    // What was left out only for straying was no dropout.
    disturbancesLeftOut -= std::min (disturbancesLeftOut, strayDisturbances);
    strayDisturbances = 0;
}

void MeasurementWindow::forgetBeforeSlip() noexcept
{
    // A block lost or repeated slips the input's clock against the mains: the lines fitted
    // beside the tone before it are not the same sines after it, and one fit over both would
    // take the difference in part for the tone. The tone itself still follows the clock.
    committed = {};
    numRecords = 0;
    firstRecord = 0;
    committedEnd = keptEnd = clock;
}

void MeasurementWindow::dropEverything() noexcept
{
    committed = {};
    numRecords = 0;
    firstRecord = 0;
    committedEnd = keptEnd = clock;
    resumed = false;
    ++disturbancesLeftOut;
}

void MeasurementWindow::pushRecord (const Sums& sums, juce::uint64 startClock) noexcept
{
    if (numRecords == maxRecords)
        commitOldest();

    auto& record = records[(size_t) ((firstRecord + numRecords) % maxRecords)];
    record.sums = sums;
    record.startClock = startClock;
    ++numRecords;
}

void MeasurementWindow::commitOldRecords() noexcept
{
    // Held back for as long as a dropout report may still come for them.
    while (numRecords > 0)
    {
        const auto& oldest = records[(size_t) firstRecord];

        if (oldest.startClock + oldest.sums.count + holdSamples > clock)
            break;

        commitOldest();
    }
}

void MeasurementWindow::commitOldest() noexcept
{
    const auto& oldest = records[(size_t) firstRecord];
    committed.add (oldest.sums);
    committedEnd = oldest.startClock + oldest.sums.count;
    firstRecord = (firstRecord + 1) % maxRecords;
    --numRecords;
}

MeasurementWindow::Sums MeasurementWindow::integrated() const noexcept
{
    auto sums = committed;

    for (int k = 0; k < numRecords; ++k)
        sums.add (records[(size_t) ((firstRecord + k) % maxRecords)].sums);

    return sums;
}

juce::uint64 MeasurementWindow::pendingSamples() const noexcept
{
    juce::uint64 total = 0;

    for (int k = 0; k < numRecords; ++k)
        total += records[(size_t) ((firstRecord + k) % maxRecords)].sums.count;

    return total;
}

} // namespace curvix
