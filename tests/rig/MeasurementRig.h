#pragma once

#include "rig/PickupModel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace curvix::sim
{

/** How the simulated audio device runs the processor. */
struct RigSettings
{
    /** Device sample rate in Hz. */
    double sampleRate = 48000.0;

    /** Samples per block; every block has exactly this length. */
    int blockSize = 512;

    /** Input channels the device gives the processor: 0 simulates a device without any input
        channel (nothing comes back). -1 leaves the processor's own bus layout untouched. */
    int numInputChannels = 1;

    /** Output channels the device gives the processor. -1 leaves the processor's own bus layout
        untouched. */
    int numOutputChannels = 1;
};

/** What an audio dropout does to the loop, as recorded on a JACK server.

    repeatedBlock: the server skipped the device under test for one cycle. The input repeats the
    block it returned before, bit for bit, and the drive of that cycle never reaches the device
    under test, whose resonance then rings after the break in its drive.

    lostBlock: samples were lost on the way (as an ALSA device does on an overrun): the input
    carries silence for the block, and the device under test gets silence instead of the drive.

    lateDrive: the processor itself was late, and the device under test got the drive block
    before once more instead of this one. The input carries no trace of the dropout itself, only
    the device under test ringing after the break in its drive, from the block after on.
*/
enum class DropoutKind
{
    repeatedBlock,
    lostBlock,
    lateDrive
};

/** A simulated audio device with the exciter coil and pickup wired in a loop from the first
    output back to the first input, for running a juce::AudioProcessor as a host would.

    Each block, input channel 0 receives what the PickupModel returns for the tone that output
    channel 0 sent in the previous block; so a sample sent at block position n comes back
    blockSize + latencySamples samples later (the device's round trip of one block plus the
    model's own loop latency), scaled by the model's response. Other input channels carry
    silence, as do the output-only channels when processBlock is called (as JUCE's
    AudioProcessorPlayer does it). With the return path disconnected the input carries
    silence, while the model keeps receiving the output so that reconnecting is like plugging
    the cable back in.

    Like JUCE's player, the rig holds the processor's callback lock during processBlock and
    gives a suspended processor no call (its outputs are silent then).

    After prepare(), running blocks allocates no memory, so a test may count heap allocations
    over any number of blocks.
*/
class MeasurementRig
{
public:
    /** Called after every processBlock with the buffer as the processor left it and the position
        (in samples since prepare) of its first sample. Must not allocate if the test counts
        allocations. */
    using BlockObserver = std::function<void (const juce::AudioBuffer<float>& buffer, std::int64_t firstSample)>;

    /** Creates a rig for the processor, which must outlive the rig. Nothing is prepared yet. */
    MeasurementRig (juce::AudioProcessor& processorToRun,
                    const RigSettings& settings = {},
                    const PickupParameters& pickup = {});

    /** Releases the processor's resources if the rig prepared it. */
    ~MeasurementRig();

    /** Sets the processor's channel layout (unless the settings leave it), sample rate and block
        size, calls prepareToPlay, prepares the model and allocates all buffers; restarts the
        sample count. Returns false if the processor refused the requested channel counts (it is
        prepared with whatever layout it kept). Throws std::invalid_argument if the pickup's
        values are unusable at the sample rate. */
    bool prepare();

    /** Calls releaseResources on the processor if it is prepared. */
    void release();

    /** True between prepare() and release(). */
    bool isPrepared() const noexcept { return prepared; }

    /** Runs this many blocks, preparing first if needed. */
    void runBlocks (int numBlocks);

    /** Runs whole blocks until at least this much audio time has passed. */
    void runSeconds (double seconds);

    /** Runs blocks, checking the condition before the first and after every block, until it
        holds or maxSeconds of audio have run. Returns whether the condition became true. */
    bool runUntil (const std::function<bool()>& condition, double maxSeconds);

    /** Connects or disconnects the return path from the pickup to input channel 0. */
    void setReturnConnected (bool shouldBeConnected) noexcept { returnConnected = shouldBeConnected; }

    /** True if the pickup's signal reaches input channel 0 (the default). */
    bool isReturnConnected() const noexcept { return returnConnected; }

    /** Sets the function called after every block (or an empty one for none). */
    void setBlockObserver (BlockObserver observer) { blockObserver = std::move (observer); }

    /** Makes block number `block` (counted from 0 since prepare()) suffer a dropout of the given
        kind, and has the device report it `reportOffsetBlocks` blocks later (negative: earlier;
        JACK reports from one block early to two blocks late). Several may be pending; one
        without report (reportOffsetBlocks = noReport) is a dropout the device never counts. */
    void injectDropout (DropoutKind kind, std::int64_t block, int reportOffsetBlocks);

    /** Makes the device report a dropout before block `block` that disturbs nothing (most
        reports are of that kind: a late client elsewhere in the audio graph). */
    void injectHarmlessReport (std::int64_t block);

    static constexpr int noReport = 1000000;

    /** Called before every block with the device's running dropout count, as a host hands it to
        the processor. */
    void setDropoutCountListener (std::function<void (int)> listener) { dropoutCountListener = std::move (listener); }

    /** Dropouts the device has reported so far. */
    int getReportedDropouts() const noexcept { return reportedDropouts; }

    /** Samples run through processBlock since prepare(). */
    std::int64_t samplesProcessed() const noexcept { return totalSamples; }

    /** Blocks run since prepare(). */
    std::int64_t blocksProcessed() const noexcept { return totalBlocks; }

    /** Audio time run since prepare(), in seconds. */
    double secondsProcessed() const noexcept { return (double) totalSamples / settings.sampleRate; }

    /** The simulated pickup. Changing its parameters with setParameters() takes effect at once
        (it is prepared again at the rig's rate and its memory cleared). */
    PickupModel& getModel() noexcept { return model; }
    const PickupModel& getModel() const noexcept { return model; }

    /** The settings the rig was created with. */
    const RigSettings& getSettings() const noexcept { return settings; }

    /** The processor being run. */
    juce::AudioProcessor& getProcessor() noexcept { return processor; }

    /** Output channel 0 of the last block (what is sent to the exciter coil), blockSize samples;
        all zero before the first block or if the processor has no output channel. */
    const float* getLastOutput() const noexcept { return lastOutput.data(); }

    /** The whole buffer of the last block as the processor left it. */
    const juce::AudioBuffer<float>& getLastBuffer() const noexcept { return buffer; }

    /** Input and output channel counts the processor was prepared with. */
    int getNumInputChannels() const noexcept { return numIns; }
    int getNumOutputChannels() const noexcept { return numOuts; }

private:
    void runOneBlock();
    bool isLayoutSupported (int wantedIns, int wantedOuts) const;

    juce::AudioProcessor& processor;
    const RigSettings settings;
    PickupModel model;

    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<float> lastOutput, previousOutput, returned;
    BlockObserver blockObserver;

    struct PendingDropout
    {
        DropoutKind kind;
        std::int64_t block;
    };

    std::vector<PendingDropout> dropouts;
    std::vector<std::int64_t> reports;
    std::function<void (int)> dropoutCountListener;
    int reportedDropouts = 0;

    int numIns = 0, numOuts = 0;
    std::int64_t totalSamples = 0, totalBlocks = 0;
    bool prepared = false;
    bool returnConnected = true;

    JUCE_DECLARE_NON_COPYABLE (MeasurementRig)
};

/** The level in dB, relative to the point at referenceHz, that a curve measured through the
    model shows at hz: the model's exact response, less the drive's 6 dB per octave above the
    reference when the reduction is on. */
inline double expectedCurveDb (const PickupModel& model, double hz, double referenceHz, bool sixDbPerOctave)
{
    const auto shaping = sixDbPerOctave && hz > referenceHz ? 20.0 * std::log10 (hz / referenceHz) : 0.0;
    return model.responseDb (hz) - model.responseDb (referenceHz) - shaping;
}

/** Where a measured curve (its points' frequency and dB, relative to its first valid point)
    lies furthest from expectedCurveDb: how far, in dB, and at which frequency. */
struct CurveError
{
    double db = 0.0, hz = 0.0;
};

template <typename Curve>
CurveError worstCurveError (const PickupModel& model, const Curve& curve, bool sixDbPerOctave)
{
    CurveError worst;

    if (curve.firstValid < 0 || curve.firstValid >= curve.points.size())
        return worst;

    const auto referenceHz = (double) curve.points[curve.firstValid].frequency;

    for (const auto& point : curve.points)
    {
        if (std::isnan (point.db))
            continue;

        const auto error = std::abs ((double) point.db - expectedCurveDb (model, point.frequency, referenceHz, sixDbPerOctave));

        if (error > worst.db)
            worst = {error, (double) point.frequency};
    }

    return worst;
}

} // namespace curvix::sim
