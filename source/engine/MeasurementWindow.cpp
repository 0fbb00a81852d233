#include "engine/MeasurementWindow.h"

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

    /** A break into silence shows as at least this many exact zeros in a row. */
    constexpr int silentRun = 32;

    /** How much longer than a quantised tone's own rest on zero a run must be to be a break. */
    constexpr double naturalRunMargin = 4.0;

    /** Strays from the fitted sine per measurement after which the return is taken for one that
        is no clean sine: a dropout strays once, and the measurement goes on cleanly after it. */
    constexpr int maxStrays = 8;

    /** A measurement expires after offering its skip, this many times its required samples and
        this many times the resettling after a dropout. */
    constexpr juce::uint64 deadlineWindows = 4, deadlineResettles = 8;

    /** Blocks shorter than this say too little about the signal to be judged. */
    constexpr int minimumJudgedBlock = 16;
} // namespace

//==============================================================================
void MeasurementWindow::Sums::add (const Sums& other) noexcept
{
    xx += other.xx;
    xs += other.xs;
    xc += other.xc;
    ss += other.ss;
    cc += other.cc;
    sc += other.sc;
    count += other.count;
    positions += other.positions;
    peak = std::max (peak, other.peak);

    for (size_t i = 0; i < gram.size(); ++i)
        gram[i] += other.gram[i];

    for (size_t i = 0; i < projection.size(); ++i)
        projection[i] += other.projection[i];

    for (size_t i = 0; i < plainGram.size(); ++i)
        plainGram[i] += other.plainGram[i];

    for (size_t i = 0; i < plainProjection.size(); ++i)
        plainProjection[i] += other.plainProjection[i];
}

//==============================================================================
MeasurementWindow::SynchronousDetection MeasurementWindow::synchronousDetectionFor (double toneHz, double seconds, double sampleRate,
                                                                                    HumSurvey::LineSet linesPresent, double mainsScale) noexcept
{
    SynchronousDetection detection;
    detection.enabled = true;

    if (! (toneHz > 0.0 && seconds > 0.0 && sampleRate > 0.0))
        return detection;

    // Every line present is fitted, however far: a Hann window alone keeps a line three bins
    // (1 / seconds) away down to 1.6 % of its amplitude, and a line fitted close to the tone
    // magnifies what leaks from the others. Closer than a twentieth of a bin a line and the tone
    // are one sine for this measurement; fitting both would only divide the sum between them.
    // Within a fifth of a percent of the line (0.1 Hz at 50 Hz) they are nearly so: the split
    // between them would hang on the line's frequency, which a wandering grid leaves uncertain
    // by a few thousandths of a hertz. Such a tone is measured with the line in it, three times
    // (see ToneOnLine).
    constexpr double inseparableBins = 0.05, closeToLine = 0.002;

    struct Candidate
    {
        double hz = 0.0, bins = 0.0;
        size_t line = 0;
    };

    std::array<Candidate, HumSurvey::lineHz.size()> candidates {};
    size_t numCandidates = 0;

    for (size_t k = 0; k < HumSurvey::lineHz.size(); ++k)
    {
        const auto hz = HumSurvey::lineHz[k] * (mainsScale > 0.0 && std::isfinite (mainsScale) ? mainsScale : 1.0);
        const auto bins = std::abs (hz - toneHz) * seconds;

        if ((linesPresent & (HumSurvey::LineSet (1) << k)) == 0 || ! (hz < 0.5 * sampleRate))
            continue;

        if (bins >= inseparableBins && std::abs (hz - toneHz) >= closeToLine * hz)
        {
            candidates[numCandidates++] = {hz, bins, k};
        }
        else
        {
            detection.toneOnLine = true;
            detection.toneLineRadiansPerSample = twoPi * hz / sampleRate;
        }
    }

    std::sort (candidates.begin(), candidates.begin() + (std::ptrdiff_t) numCandidates,
               [] (const Candidate& a, const Candidate& b) { return a.bins < b.bins; });

    detection.numHumLines = std::min ((int) numCandidates, maxHumLines);

    for (int k = 0; k < detection.numHumLines; ++k)
    {
        detection.humRadiansPerSample[(size_t) k] = twoPi * candidates[(size_t) k].hz / sampleRate;
        detection.humLineIndex[(size_t) k] = candidates[(size_t) k].line;
    }

    return detection;
}

//==============================================================================
void MeasurementWindow::prepare (int maxBlockSize)
{
    const auto length = (size_t) std::max (1, maxBlockSize);
    previousBlock.assign (length, 0.0f);
    silence.assign (length, 0.0f);
    previousLength = 0;
    previousSilent = true;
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
                               juce::uint64 skipSamples, const SynchronousDetection& detection) noexcept
{
    reset();
    started = radiansPerSample > 0.0 && std::isfinite (radiansPerSample) && requiredSamples > 0;
    omega = radiansPerSample;
    required = requiredSamples;
    resettle = resettleSamples;
    resumeAt = skipSamples;
    deadline = skipSamples + deadlineWindows * requiredSamples + deadlineResettles * resettleSamples;
    synchronous = detection;
    synchronous.numHumLines = juce::jlimit (0, maxHumLines, detection.numHumLines);
    judgedLines = synchronous.numHumLines;
}

//==============================================================================
bool MeasurementWindow::noteDiscardedBlock (const float* samples, int numSamples) noexcept
{
    const bool repeated = isExactRepeat (samples, numSamples);
    const bool disturbed = (repeated && repeatRun == 0) || isBreakIntoSilence (samples, numSamples);
    rememberBlock (samples, numSamples, repeated);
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
    const bool repeated = isExactRepeat (samples, numSamples);
    const bool repeatedOnce = repeated && repeatRun == 0;
    bool disturbed = repeatedOnce || isBreakIntoSilence (samples, numSamples);

    if (repeated && repeatRun > 0 && repeatCounted && disturbancesLeftOut > 0)
        --disturbancesLeftOut;

    repeatCounted = false;

    Sums block;
    bool strayed = false, unjudged = false;

    if (! settling && to > from)
    {
        block = sumBlock (samples, from, to, clock + (juce::uint64) from, getSamplesIntegrated());

        // Right after a dropout report a block that cannot be judged yet is not taken either
        // (a few times per measurement: under a storm of reports the sweep must still go on).
        if (! disturbed && tight && ! judgeable (integrated(), 1.0) && precautions < maxPrecautions)
        {
            ++precautions;
            disturbed = true;
            unjudged = true;
        }
        else if (const auto straying = disturbed ? Straying::no : strays (block, tight); straying != Straying::no)
        {
            ++strayCount;

            if (resumed && freshStarts == 0 && strayCount < maxStrays)
            {
                // Still off after the loop has settled again: not a dropout but a level that
                // really changed. What was integrated before no longer holds; start afresh here.
                ++freshStarts;
                dropEverything();
                ++strayDisturbances;
                to = (int) std::min ((juce::uint64) numSamples, (juce::uint64) from + required);
                block = sumBlock (samples, from, to, clock + (juce::uint64) from, 0);
            }
            else if (straying == Straying::slightly && (resumed || strayCount >= maxStrays))
            {
                // Off again right after settling, although the measurement started afresh, or
                // time after time: what strays is the return itself (hum or noise near the
                // tone's level), which no part of it fits closely as a sine. It is integrated as
                // it is; only what lies far above it is still left out.
                stopJudgingClosely();
            }
            else
            {
                // Off the tone (far above it, a pickup ringing after a break in its drive): left
                // out, and the measurement resumes once the loop has settled.
                disturbed = true;
                strayed = true;
            }
        }
    }

    if (disturbed)
    {
        // A repeat or a break is exact to the block; a disturbance seen only in the signal may
        // have begun at the end of the block before, so that one goes too.
        const auto firstDisturbed = strayed && numRecords > 0 ? records[(size_t) ((firstRecord + numRecords - 1) % maxRecords)].startClock
                                                                : clock;
        const auto counted = leaveOutFrom (firstDisturbed, clock + (juce::uint64) numSamples, ! unjudged);
        strayDisturbances += counted && strayed ? 1 : 0;
        repeatCounted = counted && repeatedOnce;
    }
    else if (block.count > 0)
    {
        pushRecord (block, clock + (juce::uint64) from);
        keptEnd = clock + (juce::uint64) to;
        resumed = false;
    }

    rememberBlock (samples, numSamples, repeated);
    clock += (juce::uint64) numSamples;
    suspectRemaining -= std::min (suspectRemaining, (juce::uint64) numSamples);
    commitOldRecords();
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
    const auto sums = integrated();
    const auto f = fit (sums);

    if (! f.valid)
        return std::sqrt (getMeanSquare());

    return std::sqrt (0.5 * (f.a * f.a + f.b * f.b));
}

double MeasurementWindow::getSynchronousRms() const noexcept
{
    const auto tone = getSynchronousTone();

    if (! tone.valid)
        return getFundamentalRms();

    const auto rms = std::sqrt (0.5 * (tone.sine * tone.sine + tone.cosine * tone.cosine));
    return std::isfinite (rms) ? rms : getFundamentalRms();
}

int MeasurementWindow::solveNormalEquations (const double* gram, const double* projection, int n, double* coefficients) noexcept
{
    // Cholesky decomposition (at most ten unknowns). A basis function that the data cannot tell
    // from those before it shows as a vanishing pivot: the solution then takes those before it
    // only.
    std::array<double, maxBasis * maxBasis> l {};
    auto g = [gram, n] (int row, int column)
    {
        const auto r = std::min (row, column), c = std::max (row, column);
        return gram[(size_t) (r * n - r * (r - 1) / 2 + (c - r))];
    };

    int solved = 0;

    for (int j = 0; j < n; ++j)
    {
        auto diagonal = g (j, j);

        for (int k = 0; k < j; ++k)
            diagonal -= l[(size_t) (j * maxBasis + k)] * l[(size_t) (j * maxBasis + k)];

        if (! (diagonal > 1.0e-10 * g (j, j)) || ! std::isfinite (diagonal))
            break;

        l[(size_t) (j * maxBasis + j)] = std::sqrt (diagonal);

        for (int i = j + 1; i < n; ++i)
        {
            auto v = g (i, j);

            for (int k = 0; k < j; ++k)
                v -= l[(size_t) (i * maxBasis + k)] * l[(size_t) (j * maxBasis + k)];

            l[(size_t) (i * maxBasis + j)] = v / l[(size_t) (j * maxBasis + j)];
        }

        solved = j + 1;
    }

    // Whole pairs only: a line's sine without its cosine is no line.
    solved -= solved % 2;

    std::array<double, maxBasis> y {};

    for (int i = 0; i < solved; ++i)
    {
        auto v = projection[i];

        for (int k = 0; k < i; ++k)
            v -= l[(size_t) (i * maxBasis + k)] * y[(size_t) k];

        y[(size_t) i] = v / l[(size_t) (i * maxBasis + i)];
    }

    for (int i = solved - 1; i >= 0; --i)
    {
        auto v = y[(size_t) i];

        for (int k = i + 1; k < solved; ++k)
            v -= l[(size_t) (k * maxBasis + i)] * coefficients[k];

        coefficients[i] = v / l[(size_t) (i * maxBasis + i)];
    }

    for (int i = solved; i < n; ++i)
        coefficients[i] = 0.0;

    return solved;
}

MeasurementWindow::ToneParts MeasurementWindow::getSynchronousTone() const noexcept
{
    if (! synchronous.enabled)
        return {};

    // The Hann-weighted normal equations of the tone and the lines beside it.
    const auto sums = integrated();
    std::array<double, maxBasis> coefficients {};

    if (solveNormalEquations (sums.gram.data(), sums.projection.data(), 2 + 2 * synchronous.numHumLines, coefficients.data()) < 2)
        return {};

    ToneParts tone;
    tone.sine = coefficients[0];
    tone.cosine = coefficients[1];
    tone.valid = std::isfinite (tone.sine) && std::isfinite (tone.cosine);
    return tone;
}

double MeasurementWindow::getResidualOverFundamental() const noexcept
{
    const auto sums = integrated();
    const auto f = fit (sums);
    return f.valid ? residualRatio (sums, f) : 0.0;
}

int MeasurementWindow::getLineViews (std::array<LineView, maxHumLines>& views, double& centre) const noexcept
{
    const auto sums = integrated();
    const auto reference = referenceFor (sums);

    if (reference.n < 4 || sums.count == 0)
        return 0;

    centre = sums.positions / (double) sums.count;
    const auto lines = (reference.n - 2) / 2;

    for (int k = 0; k < lines; ++k)
    {
        const auto sine = reference.coefficients[(size_t) (2 + 2 * k)], cosine = reference.coefficients[(size_t) (3 + 2 * k)];
        auto& view = views[(size_t) k];
        view.line = synchronous.humLineIndex[(size_t) k];
        view.amplitude = std::sqrt (sine * sine + cosine * cosine);
        view.phase = std::fmod (synchronous.humRadiansPerSample[(size_t) k] * centre, twoPi) + std::atan2 (cosine, sine);
    }

    return lines;
}

bool MeasurementWindow::sawClipping() const noexcept
{
    return integrated().peak >= 0.999f;
}

//==============================================================================
MeasurementWindow::Fit MeasurementWindow::fit (const Sums& sums) noexcept
{
    const auto det = sums.ss * sums.cc - sums.sc * sums.sc;

    if (sums.count < 2 || ! (det > 1.0e-9 * sums.ss * sums.cc) || ! std::isfinite (det))
        return {};

    Fit f;
    f.a = (sums.xs * sums.cc - sums.xc * sums.sc) / det;
    f.b = (sums.xc * sums.ss - sums.xs * sums.sc) / det;
    f.valid = std::isfinite (f.a) && std::isfinite (f.b);
    return f;
}

double MeasurementWindow::residualRatio (const Sums& block, const Fit& f) noexcept
{
    const auto power = 0.5 * (f.a * f.a + f.b * f.b) * (double) block.count;

    if (! (power > 0.0))
        return 0.0;

    const auto residual = block.xx - 2.0 * (f.a * block.xs + f.b * block.xc)
                          + f.a * f.a * block.ss + 2.0 * f.a * f.b * block.sc + f.b * f.b * block.cc;
    return std::max (0.0, residual) / power;
}

MeasurementWindow::Reference MeasurementWindow::referenceFor (const Sums& sums) const noexcept
{
    Reference reference;
    const auto tone = fit (sums);

    // The tone's sine alone, when it is all there is to fit or the lines cannot be fitted yet.
    reference.tone = tone;
    reference.valid = tone.valid;

    if (judgedLines == 0 || ! tone.valid)
        return reference;

    const auto n = 2 + 2 * judgedLines;
    std::array<double, maxBasis> c {};

    if (solveNormalEquations (sums.plainGram.data(), sums.plainProjection.data(), n, c.data()) < n)
        return reference;

    reference.coefficients = c;
    reference.n = n;
    reference.tone = {c[0], c[1], std::isfinite (c[0]) && std::isfinite (c[1])};
    reference.valid = reference.tone.valid;
    return reference;
}

double MeasurementWindow::residualRatio (const Sums& block, const Reference& reference) noexcept
{
    if (reference.n == 0)
        return residualRatio (block, reference.tone);

    const auto& c = reference.coefficients;
    const auto power = 0.5 * (c[0] * c[0] + c[1] * c[1]) * (double) block.count;

    if (! (power > 0.0))
        return 0.0;

    // What the tone and the lines leave of the block: x.x - 2 c.p + c.G.c, G's upper triangle
    // held row by row.
    auto residual = block.xx;
    size_t index = 0;

    for (int a = 0; a < reference.n; ++a)
    {
        residual -= 2.0 * c[(size_t) a] * block.plainProjection[(size_t) a];

        for (int b = a; b < reference.n; ++b)
            residual += (a == b ? 1.0 : 2.0) * c[(size_t) a] * c[(size_t) b] * block.plainGram[index++];
    }

    return std::max (0.0, residual) / power;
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

    if (! reference.valid || ! (reference.tone.a * reference.tone.a + reference.tone.b * reference.tone.b > 1.0e-14))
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

    return judgingClosely && ratio > (tight ? tightLimit : looseLimit) + 4.0 * steadyLeftover ? Straying::slightly : Straying::no;
}

bool MeasurementWindow::isExactRepeat (const float* samples, int numSamples) const noexcept
{
    if (numSamples != previousLength || numSamples < minimumJudgedBlock || previousSilent)
        return false;

    // A block of whole tone periods repeats by itself, and repeating it breaks nothing.
    const auto periods = (double) numSamples * omega / twoPi;

    if (std::abs (periods - std::round (periods)) < 1.0e-9 * std::max (1.0, periods))
        return false;

    return std::memcmp (samples, previousBlock.data(), (size_t) numSamples * sizeof (float)) == 0;
}

bool MeasurementWindow::isBreakIntoSilence (const float* samples, int numSamples) const noexcept
{
    if (previousSilent || numSamples < minimumJudgedBlock)
        return false;

    const auto needed = (double) std::min (numSamples, silentRun) + naturalZeroRun;
    int run = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        run = samples[i] == 0.0f ? run + 1 : 0;

        if (run >= needed)
            return true;
    }

    return false;
}

void MeasurementWindow::rememberBlock (const float* samples, int numSamples, bool repeated) noexcept
{
    if (numSamples <= 0)
        return;

    repeatRun = repeated ? repeatRun + 1 : 0;

    // The smallest step away from zero and the level: a quantised return only a few steps above
    // zero rests on it while a tone of that level crosses one step, 1 / (amplitude * omega)
    // samples per step.
    float smallest = std::numeric_limits<float>::max();
    double sumOfSquares = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto magnitude = std::abs (samples[i]);
        sumOfSquares += (double) magnitude * (double) magnitude;

        if (magnitude > 0.0f)
            smallest = std::min (smallest, magnitude);
    }

    previousSilent = sumOfSquares == 0.0;
    const auto amplitude = std::sqrt (2.0 * sumOfSquares / (double) numSamples);
    naturalZeroRun = previousSilent || ! (omega > 0.0) ? 0.0 : std::min (1.0e9, naturalRunMargin * (double) smallest / (amplitude * omega));

    if ((size_t) numSamples > previousBlock.size())
    {
        previousLength = 0;
        return;
    }

    std::memcpy (previousBlock.data(), samples, (size_t) numSamples * sizeof (float));
    previousLength = numSamples;
}

MeasurementWindow::Sums MeasurementWindow::sumBlock (const float* samples, int from, int to, juce::uint64 clockAtFrom, juce::uint64 positionAtFrom) const noexcept
{
    Sums sums;
    const auto phase = std::fmod (omega * (double) clockAtFrom, twoPi);
    double re = std::cos (phase), im = std::sin (phase);
    const double stepRe = std::cos (omega), stepIm = std::sin (omega);

    for (int i = from; i < to; ++i)
    {
        const auto x = samples[i];
        const auto xd = (double) x;
        sums.xx += (double) (x * x);
        sums.xs += xd * im;
        sums.xc += xd * re;
        sums.ss += im * im;
        sums.cc += re * re;
        sums.sc += im * re;
        sums.peak = std::max (sums.peak, std::abs (x));

        const auto nextRe = re * stepRe - im * stepIm;
        im = re * stepIm + im * stepRe;
        re = nextRe;
    }

    sums.count = (juce::uint64) std::max (0, to - from);
    sums.positions = (double) sums.count * ((double) clockAtFrom + 0.5 * (double) (sums.count - 1));

    if (synchronous.enabled || judgedLines > 0)
        addSynchronousSums (sums, samples, from, to, clockAtFrom, positionAtFrom);

    return sums;
}

void MeasurementWindow::addSynchronousSums (Sums& sums, const float* samples, int from, int to,
                                            juce::uint64 clockAtFrom, juce::uint64 positionAtFrom) const noexcept
{
    const auto n = 2 + 2 * synchronous.numHumLines;

    // Each basis function as a rotating phasor (cosine, sine), the tone's first; the Hann weight
    // as one more, at the kept sample's position within the measurement.
    std::array<double, maxBasis / 2> re {}, im {}, stepRe {}, stepIm {};

    for (int k = 0; k < n / 2; ++k)
    {
        const auto w = k == 0 ? omega : synchronous.humRadiansPerSample[(size_t) (k - 1)];
        const auto phase = std::fmod (w * (double) clockAtFrom, twoPi);
        re[(size_t) k] = std::cos (phase);
        im[(size_t) k] = std::sin (phase);
        stepRe[(size_t) k] = std::cos (w);
        stepIm[(size_t) k] = std::sin (w);
    }

    const auto weightStep = twoPi / (double) std::max ((juce::uint64) 1, required);
    const auto weightPhase = weightStep * ((double) positionAtFrom + 0.5);
    double weightRe = std::cos (weightPhase), weightIm = std::sin (weightPhase);
    const double weightStepRe = std::cos (weightStep), weightStepIm = std::sin (weightStep);

    std::array<double, maxBasis> basis {};

    for (int i = from; i < to; ++i)
    {
        const auto x = (double) samples[i];
        const auto weight = 0.5 - 0.5 * weightRe;

        for (int k = 0; k < n / 2; ++k)
        {
            basis[(size_t) (2 * k)] = im[(size_t) k];
            basis[(size_t) (2 * k + 1)] = re[(size_t) k];
        }

        size_t index = 0;

        if (synchronous.enabled)
        {
            for (int a = 0; a < n; ++a)
            {
                const auto wb = weight * basis[(size_t) a];
                sums.projection[(size_t) a] += wb * x;

                for (int b = a; b < n; ++b)
                    sums.gram[index++] += wb * basis[(size_t) b];
            }
        }

        // Unweighted, for judging each block against the tone and the lines.
        if (judgedLines > 0)
        {
            index = 0;

            for (int a = 0; a < n; ++a)
            {
                sums.plainProjection[(size_t) a] += basis[(size_t) a] * x;

                for (int b = a; b < n; ++b)
                    sums.plainGram[index++] += basis[(size_t) a] * basis[(size_t) b];
            }
        }

        for (int k = 0; k < n / 2; ++k)
        {
            const auto nextRe = re[(size_t) k] * stepRe[(size_t) k] - im[(size_t) k] * stepIm[(size_t) k];
            im[(size_t) k] = re[(size_t) k] * stepIm[(size_t) k] + im[(size_t) k] * stepRe[(size_t) k];
            re[(size_t) k] = nextRe;
        }

        const auto nextWeightRe = weightRe * weightStepRe - weightIm * weightStepIm;
        weightIm = weightRe * weightStepIm + weightIm * weightStepRe;
        weightRe = nextWeightRe;
    }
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
