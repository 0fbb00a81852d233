#pragma once

#include "analysis/Impedance.h"
#include "analysis/RigCalibration.h"
#include "engine/AtomicValueSource.h"
#include "engine/LatestValue.h"
#include "measurement/LevelProbe.h"
#include "measurement/MainsTracker.h"
#include "engine/MeasurementWindow.h"
#include "measurement/PointJudge.h"
#include "measurement/SweepTiming.h"
#include "meters/LevelMeterSource.h"
#include "plots/PlotData.h"
#include "plots/PlotExchange.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <optional>
#include <utility>
#include <vector>

namespace curvix
{

/**
    The measurement engine.

    Plays a sine that steps through a fixed logarithmic table of test frequencies between the
    user's bounds, waits at each step until the tone has settled through the exciter coil and the
    device under test, integrates the RMS of input channel 0 over whole tone periods, checks it
    against the trend of the curve, and stores the accepted level as a point of the live curve.

    Everything signal-related runs in processBlock on the audio thread, which takes no lock,
    allocates nothing after prepareToPlay and makes no system call. The message thread talks to
    it through the control surface below: two switches, two requests, warning flags, the
    parameters, the live curve (through a lock-free exchange) and the two meter sources.
*/
class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    /** Asks the audio thread to rebuild the sweep table and empty the live curve. */
    void requestReset() noexcept { resetRequested.store (true); }

    /** Asks the audio thread to start the sweep again at the low bound, keeping the curve. */
    void requestRestart() noexcept { restartRequested.store (true); }

    /** The live curve as last published by the audio thread, with matching indices. Message
        thread only; the reference stays valid until the next call. */
    const PlotData& readActivePlot() noexcept { return activePlotExchange.read(); }

    /** Copies the live curve (points and indices) for capture and export. Message thread only. */
    void copyActivePlot (PlotData& destination) { activePlotExchange.copyLatestTo (destination); }

    /** Puts back a live curve kept from an earlier run: its points at the sweep table's
        frequencies, levels and dB values as they were. Only while no block runs, before the
        processor is first prepared; the preparation then keeps it as it keeps a curve across a
        device start (the first point measured over it must show that the level comes back). A
        curve without data leaves the live curve as it is. */
    void restoreLiveCurve (const PlotData& curve);

    /** How often the processor has been prepared for a device (started, restarted, or changed):
        each preparation switches the generator and the sweep off. Any thread. */
    juce::uint32 getPreparationCount() const noexcept { return preparations.load (std::memory_order_acquire); }

    /** Makes the processor's editor. The user interface installs one when the application
        starts: the engine itself knows no editor, and without a factory (a headless run, an
        engine test) createEditor() gives none. */
    using EditorFactory = juce::AudioProcessorEditor* (*) (PluginProcessor&);
    static void setEditorFactory (EditorFactory factory) noexcept { editorFactory.store (factory); }

    /** The frequencies of the sweep table, lowest first. */
    const std::vector<float>& getSweepTable() const noexcept { return sweepTable; }

    /** Samples to integrate at the current frequency: 60, 120 or 240 tone periods, or in a fast
        sweep at least 10 periods and 20 ms (with synchronous detection 4 periods and 5 ms). */
    juce::uint64 requiredSamples() const noexcept;

    /** The same in seconds at a tone frequency, with the measuring modes as they apply now. */
    double integrationSeconds (double hz) const noexcept;

    /** What makes a sweep spend its time on integrating: each can be switched off, to compare a
        pass with the sweep as it ran without it (the benchmarks do). All are on by default. */
    struct SweepRefinements
    {
        /** A point is judged by the curve's trend along log frequency, bent as the last three
            points bend; off: the straight line through the last two, by table index. */
        bool curvedTrend = true;

        /** A level that clipped is stored at once (and measured once more after the top of the
            range); off: it is judged by the trend like any other, tried and averaged. */
        bool clippedStoredAtOnce = true;

        /** Every sweep settles to the sample from the measured round trip, and the next point's
            tone leaves one round trip before the window in progress ends, so that it arrives as
            the window closes; off: the precise sweep settles whole blocks, and each tone leaves
            once its point is stored. */
        bool toneAhead = true;

        /** A fast synchronous measurement integrates a few periods rather than ten, since the
            fit sets the mains lines aside however close; off: at least ten periods and 20 ms. */
        bool shortSynchronousWindows = true;
    };

    /** Switches the refinements; takes effect at the next block (best before a pass). */
    void setSweepRefinements (const SweepRefinements& refinements) noexcept;

    /** Builds the sweep table for a number of points per decade, 40 Hz up to 20000 Hz. */
    static std::vector<float> buildSweepTable (juce::uint32 pointsPerDecade);

    /** The audio device's running count of dropouts (buffer under- and overruns), handed over by
        the device callback before each block; any thread, no lock. A count that goes down (a
        new device) only starts counting afresh. */
    void setDeviceDropoutCount (int count) noexcept { deviceDropouts.store (count, std::memory_order_relaxed); }

    /** Points whose measurement an audio dropout disturbed, so that part of it was taken again,
        since the processor was created. */
    juce::uint32 getPointsMeasuredAgain() const noexcept { return pointsMeasuredAgain.load (std::memory_order_relaxed); }

    /** Passes the sweep has completed (reached the top of its range) since the processor was
        created. */
    juce::uint32 getPassesCompleted() const noexcept { return passesCompleted.load (std::memory_order_acquire); }

    /** The live curve as it stood when the last pass reached the top of its range: the whole
        pass, before the next one measures over it. Read it once getPassesCompleted() has
        changed; empty before the first pass. Message thread only; the reference stays valid
        until the next call. */
    const PlotData& readLastPass() noexcept { return passExchange.read(); }

    /** The first and the last table frequency a sweep measures as the range knobs stand: from
        the first at or above the low bound to the last at or below the high bound (a range
        between two table points gives the one above the low bound). Message thread. */
    std::pair<float, float> sweptRange() const;

    /** Audio seconds the last completed pass took, from the generator's start (or the end of the
        pass before) to the top of the range; 0 before the first. */
    double getLastPassSeconds() const noexcept { return lastPassSeconds.load (std::memory_order_relaxed); }

    /** Dropouts the device reported while this processor ran. */
    juce::uint32 getDropoutsSeen() const noexcept { return dropoutsSeen.load (std::memory_order_relaxed); }

    /** Why measurements of this pass ran out of time: the return never settled into a tone that
        could be measured (hum or noise far above it), or dropouts kept striking. */
    enum class UnsettledCause
    {
        none,
        signal,
        dropouts
    };

    /** Points of the pass in progress (or, between passes, of the last) whose measurement ran out
        of time: each was stored from the part it integrated, or left unmeasured with less than
        half of its window. */
    juce::uint32 getUnsettledPoints() const noexcept { return unsettledPoints.load (std::memory_order_relaxed); }

    /** The cause of the last measurement that ran out of time in this pass. */
    UnsettledCause getUnsettledCause() const noexcept { return (UnsettledCause) unsettledCause.load (std::memory_order_relaxed); }

    /** Where the plain RMS read the most above the tone in this pass, by more than the point's
        tolerance: what hum, noise or harmonics added, in dB, at a table frequency. */
    struct ExcessReading
    {
        float db = 0.0f, hz = 0.0f;
    };

    /** The largest excess of this pass; 0 dB when none exceeded the tolerance. */
    ExcessReading getWorstExcess() const noexcept;

    /** What a completed pass left behind. */
    struct PassOutcome
    {
        /** Audio seconds the pass took. */
        double seconds = 0.0;

        /** Points whose measurement ran out of time, and the cause of the last of them. */
        juce::uint32 unsettledPoints = 0;
        UnsettledCause unsettledCause = UnsettledCause::none;

        /** Points of the pass's range whose level still clipped when the pass ended, after
            they were measured once more. */
        juce::uint32 clippedPoints = 0;
    };

    /** The outcome of the last pass completed; read it once getPassesCompleted() has changed.
        Message thread only. */
    PassOutcome getLastPassOutcome() noexcept { return passOutcomeExchange.read(); }

    //==============================================================================
    /** The user has switched the tone generator on. The editor's toggle refers to this value. */
    juce::Value generatorOn;

    /** The user lets the frequency advance after each captured point. */
    juce::Value swipingOn;

    /** The eight parameters, in one tree of type "Curvix". */
    juce::AudioProcessorValueTreeState parameters;

    /** Raised while the measurements see the input at full scale (or a drive held at it). */
    std::atomic<bool> inputClipped {false};

    /** Whether the level at a sweep-table index clipped when it was last measured (it is
        measured again after the top of the range, once); any thread. */
    bool isPointClipped (int index) const noexcept
    {
        return juce::isPositiveAndBelow (index, (int) sweepTable.size()) && clippedPoints[(size_t) index].load (std::memory_order_relaxed);
    }

    /** Changes whenever a point's clip mark does. */
    juce::uint32 getClipMarksVersion() const noexcept { return clipMarksVersion.load (std::memory_order_acquire); }

    /** Raised while the returned level is too low to start a curve. */
    std::atomic<bool> signalTooLow {false};

    /** Raised while the processor has no input channel to measure. */
    std::atomic<bool> noInputChannel {false};

    /** RMS of the measurement in progress; the block peak while calibrating. */
    std::atomic<float> measuredRms {0.0f};

    /** Tone frequency now, Hz. */
    std::atomic<float> currentFrequency {40.0f};

    /** Sweep-table index being measured. */
    std::atomic<int> currentPointIndex {0};

    /** Blocks of settling still to discard, as a negative count. */
    std::atomic<int> settleCounter {-100};

    /** Levels of the incoming block after the input gain. */
    LevelMeterSource inputMeterSource;

    /** Levels of the outgoing block. */
    LevelMeterSource outputMeterSource;

    //==============================================================================
    /** The audio thread's own state, for tests and diagnostics: read it only while no block
        runs. */
    struct Diagnostics
    {
        int settleBlocks = 0;
        float latencyBlocks = 0.0f;
        bool calibrating = false;
        int startPointIndex = -1, endPointIndex = -1;

        /** 0 measuring, 1 fading out before a step back to the low bound, 2 fading in. */
        int sweepPhase = 0;
        juce::uint64 samplesAccumulated = 0;
        float outputLevelTarget = 0.0f;
        bool sixDbOctaveOn = false, induxorLoadOn = false;

        /** The fast sweep's settling, samples, and the round trip it is made of. */
        int fastSettleSamples = 0;
        double roundTripSamples = 0.0;

        /** The mains lines the calibration found, and the mains frequency over its nominal
            value as followed. */
        HumSurvey::LineSet humLines = 0;
        double mainsScale = 1.0;

        /** The tone is played inverted (the second of three measurements on a mains line). */
        bool toneInverted = false;
        int retriesLeft = 0;
    };

    Diagnostics getDiagnostics() const noexcept;

    /** The measuring modes as last switched; any thread. */
    bool isSyncDetectionOn() const noexcept { return syncDetectionOn.load(); }
    bool isFastSweepOn() const noexcept { return fastSweepOn.load(); }

    /** Whether a reset or restart request is waiting for the next block (message side view). */
    bool isResetPending() const noexcept { return resetRequested.load(); }
    bool isRestartPending() const noexcept { return restartRequested.load(); }

    /** Measurements completed since construction (stored, averaged, discarded or used to start
        a calibration); counts the work a point took. */
    juce::uint64 getMeasurementCount() const noexcept { return measurementCount.load (std::memory_order_relaxed); }

    /** The amplitude renderTone would give the tone at frequency f with the present state and
        curve, before ramps and calibration muting. */
    float shapedAmplitude (float level, float frequency) const noexcept { return std::min (shapingOf (level, frequency), 1.0f); }

    //==============================================================================
    // The rig's own response, measured once and divided out of every curve.

    /** Divides a calibration's rig out of every point measured from now on (nullptr: none).
        Its correction is taken at the sweep table's frequencies here; a frequency it does not
        cover is left as measured. Message thread. */
    void setRigCalibration (const analysis::RigCalibration* calibration);

    /** What is connected while the rig is measured. */
    enum class RigConnection
    {
        /** The output straight to the input. */
        loopback,

        /** The exciter coil driving an air-core reference coil, whose own ideal response
            (+6 dB per octave) is taken out. */
        referenceCoil
    };

    /** Measures the rig instead of a device under test: the next pass (started afresh, over the
        whole table, whatever the range knobs say) stores each point uncorrected, with the
        drive's shaping taken out, and with the reference coil's ideal response taken out too.
        Switch the generator and the sweep on to run it. Message thread. */
    void measureRig (RigConnection connection) noexcept;

    /** True from measureRig() until that pass has ended or was cancelled; any thread. */
    bool isMeasuringRig() const noexcept { return rigPassPending.load() || measuringRig.load(); }

    /** Cancels a rig measurement that has not ended: the sweep measures devices again. */
    void cancelRigMeasurement() noexcept { rigCancelRequested.store (true); }

    /** Rig passes completed since construction; after each, readRigPass() holds its curve. */
    juce::uint32 getRigPassesCompleted() const noexcept { return rigPassesCompleted.load(); }

    /** The curve of the last rig pass completed: rms is the rig's level against the drive.
        Message thread. */
    const PlotData& readRigPass() noexcept { return rigPassExchange.read(); }

    /** The round trip, in samples, that the last rig pass measured its phases against (to be
        kept with the calibration made of it). */
    double getRigPassLatency() const noexcept { return rigPassLatency.load(); }

    //==============================================================================
    // Levels set by themselves.

    /** Probes the device under test for a few seconds (a dozen tones over the range, then around
        the strongest return, and a moment of silence) and works out the volume at which its
        strongest return lies 6 dB below full scale. Plays whether or not the generator is on;
        the curve is left alone. The advice comes with getLevelProbesCompleted(). Message thread. */
    void probeLevels() noexcept { levelProbeRequested.store (true); }

    /** True from probeLevels() until its advice is there; any thread. */
    bool isProbingLevels() const noexcept { return levelProbeRequested.load() || levelProbeRunning.load(); }

    /** What a level probe advises. */
    struct LevelAdvice
    {
        /** Something came back; without it, nothing else here means anything. */
        bool valid = false;

        /** The output level to set (the "volume" parameter's value, 0 to 1): the strongest
            return 6 dB below full scale, the drive never above full scale. */
        float volume = 0.0f;

        /** The strongest return at that volume, dBFS (of its peak), and where it lies. */
        double strongestDb = 0.0, strongestHz = 0.0;

        /** How far the return at the bottom of the range will lie above the noise and hum the
            input carries with the generator silent, dB (infinite without any). */
        double lowestAboveNoiseDb = 0.0;

        /** The return's RMS at the bottom of the range at that volume, dBFS: below
            minimumStartLevel no curve starts. */
        double lowestDb = 0.0;

        /** The probe's length, seconds of audio. */
        double seconds = 0.0;
    };

    /** Level probes finished since construction. */
    juce::uint32 getLevelProbesCompleted() const noexcept { return levelProbesCompleted.load(); }

    /** The last probe's advice; message thread. */
    LevelAdvice getLevelAdvice() noexcept { return levelAdviceExchange.read(); }

    //==============================================================================
    // Impedance: the device in a divider after a known resistor, its |Z| and phase from the two
    // inputs.

    /** True while the sweep measures impedance (the "impedanceMode" switch); any thread. */
    bool isImpedanceModeOn() const noexcept { return impedanceModeOn.load(); }

    /** What keeps an impedance sweep from measuring. */
    enum class ImpedanceInput
    {
        /** Both inputs are there, and the second carries the drive. */
        fine,

        /** The device gives the processor a single input. */
        singleInput,

        /** The second input returns nothing: it is not wired to the output side of the resistor. */
        secondInputSilent
    };

    /** The last word of an impedance sweep on its inputs; fine outside impedance sweeps. */
    ImpedanceInput getImpedanceInputProblem() const noexcept { return (ImpedanceInput) impedanceInputProblem.load (std::memory_order_relaxed); }

    /** Takes the fixture out of every impedance measured from now on: the "open" standard (the
        inputs' own impedance, measured with the device removed) in parallel, the "short" one
        (the leads, measured with the device replaced by a wire) in series (see
        analysis::correctOpenShort()); empty: none. Each is taken at the sweep table's
        frequencies (interpolated as analysis::openImpedanceAt() and shortImpedanceAt() do); a
        frequency it does not cover is left as measured. Message thread. */
    void setImpedanceStandards (const std::vector<analysis::ImpedancePoint>& open, const std::vector<analysis::ImpedancePoint>& shorted);

    /** The return at the bottom of the range must lie this far above the noise for a curve
        exact to a hundredth of a dB with the plain RMS. */
    static constexpr double wantedHeadroomDb = 40.0;

    /** The least RMS a curve's first point must return (full scale 1): below it the sweep waits
        and says that the signal is too low. */
    static constexpr float minimumStartLevel = 0.01f;

private:
    //==============================================================================
    // Sweep generator and output shaping.
    void resetSweep() noexcept;
    void restartSweep() noexcept;
    void goToStartOfRange() noexcept;
    void findStartIndex() noexcept;
    int findEndIndex() noexcept;
    void advanceSweep() noexcept;
    void followFrequency() noexcept;
    void renderTone (juce::AudioBuffer<float>& buffer, int aheadFrom) noexcept;
    float shapingOf (float level, float frequency) const noexcept;
    float shapingAbove (float level, float frequency, float referenceHz) const noexcept;

    /** The reference frequency the drive is shaped against in the pass to come: the curve's
        reference, or the bottom of the range for a curve not begun. */
    float passReferenceHz() const noexcept;
    void runStoppedPath (juce::AudioBuffer<float>& buffer) noexcept;
    void runSweepStateMachine() noexcept;

    // Response measurement and point capture.
    void restartSettling() noexcept;
    void measureInput (const juce::AudioBuffer<float>& buffer) noexcept;
    void calibrationBlock (const juce::AudioBuffer<float>& buffer, bool silent) noexcept;
    void settlingBlock (const float* samples, int numSamples) noexcept;
    void startMeasurement (juce::uint64 blockStart) noexcept;
    void captureStep() noexcept;
    void beginNextMeasurement() noexcept;
    float pointTolerance() const noexcept;
    bool takeToneOnLine (float& level) noexcept;
    void calibrateFrom (int index, float level) noexcept;
    void judgeAndStore (int index, float level, bool clipped, bool expired) noexcept;
    void startCalibration (float onsetLevel) noexcept;
    void calibrationStep() noexcept;
    void storePoint (int index, float frequency, float level) noexcept;
    void markClipped (int index, bool clipped) noexcept;
    void clearClipMarks() noexcept;
    void beginPass() noexcept;
    void noteExcess (float tolerance) noexcept;
    bool handleExpiredMeasurement (int index) noexcept;

    // Hand-overs from the message thread and the device, applied at the start of a block.
    void applyMessageThreadChanges() noexcept;
    void takeDropoutReports() noexcept;
    void applySwitches() noexcept;
    void setFadeTarget (float target) noexcept;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void prepareGains (double sampleRate) noexcept;
    void prepareCalibration (double sampleRate, int samplesPerBlock) noexcept;
    float currentValueOf (const char* parameterID) const noexcept;
    void readLiveParameters() noexcept;

    // The live bounds and coil values, never a value that is not a number.
    static float finiteOr (float value, float fallback) noexcept { return std::isfinite (value) ? value : fallback; }
    // The range knobs; a rig is measured over the whole table.
    float lowBound() const noexcept { return measuringRig.load (std::memory_order_relaxed) ? 0.0f : finiteOr (lowFrequencyValue->load(), liveLow); }
    float highBound() const noexcept { return measuringRig.load (std::memory_order_relaxed) ? 1.0e9f : finiteOr (highFrequencyValue->load(), liveHigh); }
    float coilResistance() const noexcept { return finiteOr (induxorRValue->load(), liveR); }
    float coilInductance() const noexcept { return finiteOr (induxorLValue->load(), liveL); }
    bool isReferencePoint (int index) const noexcept;

    //==============================================================================
    static inline std::atomic<EditorFactory> editorFactory {nullptr};

    std::atomic<bool> sixDbOctaveOn {false};
    std::atomic<bool> induxorLoadOn {false};
    std::atomic<bool> syncDetectionOn {false};
    std::atomic<bool> fastSweepOn {false};

    // The measuring modes as the audio thread applies them, read once per block; a change
    // starts the measurement in progress afresh.
    bool measuringFast = false;
    bool measuringSynchronously = false;
    std::atomic<bool> resetRequested {true};
    std::atomic<bool> restartRequested {false};

    // Bound changes and gain targets written by parameterChanged on the message thread; the
    // audio thread applies them at the start of its next block.
    std::atomic<bool> startIndexInvalidated {false};
    std::atomic<bool> endIndexInvalidated {false};
    std::atomic<float> pendingOutputLevel {0.0f};
    std::atomic<bool> outputLevelChanged {false};
    std::atomic<float> pendingInputGain {1.0f};
    std::atomic<bool> inputGainChanged {false};

    // Kept alive by generatorOn and swipingOn, which never refer to another source.
    AtomicBoolValueSource* generatorSource = nullptr;
    AtomicBoolValueSource* swipingSource = nullptr;

    bool generatorRunning = false;
    bool swipingRunning = false;
    int sweepPhase = 0;

    const float calibrationPhaseSeconds = 0.4f;
    const juce::uint32 calibrationPhaseCount = 7;
    int calibrationPhasesLeft = 0;
    bool calibrating = false;
    bool calibrationRequested = true;
    bool calibrationMuted = true;
    int calibrationBlocksLeft = 0;
    int calibrationPhaseBlocks = 0;
    bool awaitingOnset = false;
    float latencyBlocks = 0.0f;
    int latencyMeasurements = 0;
    float onsetThreshold = 0.0f;

    int settleBlocks = 0;
    static constexpr int periodsPerMeasurement = SweepTiming::periodsPerMeasurement;

    // The round trip measured to the sample, and the fast sweep's settling made of it: whole
    // blocks to discard, then samples to skip (no blocks: settle as the precise sweep does).
    double roundTripSamples = 0.0;

    // The mains lines the calibration found in the input while the tone was off; lines 60 dB
    // below the tone's level are left to the Hann window.
    HumSurvey humSurvey;
    HumSurvey::LineSet humLines = 0;
    double mainsScale = 1.0;

    // The mains frequency as the lines fitted in each measurement show it, while the sweep runs.
    MainsTracker mainsTracker;

    // A dropout reported or seen since the mains lines were last followed: the input's clock may
    // have slipped against the mains, and the lines' phases with it.
    bool mainsClockSlipped = false;
    juce::uint32 dropoutSignsFollowed = 0;
    void followMains() noexcept;
    static constexpr double humLineThreshold = 0.001;
    // Where the tone arrived in the block that showed it (negative: in a block before), and
    // where it seemed to arrive since it was switched on; the input's peak with the tone off.
    static constexpr int noOnset = std::numeric_limits<int>::min();
    int firstLoudSample = noOnset, onsetCandidate = noOnset, samplesAwaitingOnset = 0;
    float quietPeak = 0.0f;
    std::array<float, 2> previousSamples {};
    int fastSettleBlocks = 0;
    int fastSettleSkip = 0;

    // Samples of the first block measured after settling that are skipped still.
    int settleSkip = 0;

    // The refinements as switched (bits of SweepRefinements), and as the audio thread applies them.
    std::atomic<int> refinementBits {0xf};
    SweepRefinements refinements;

    // The next point's tone, sent one round trip before the window in progress ends: which point,
    // its frequency, and the output sample it started at. Its drive was held below the shaping.
    juce::uint64 windowRequired = 0;
    double windowSeconds (double hz) const noexcept;
    int toneAheadIndex = -1;
    float toneAheadHz = 0.0f;
    juce::uint64 toneAheadFrom = 0;
    bool toneAheadLimited = false;
    juce::uint64 blockStartClock = 0;

    // Settling restarted (each restart counts one), and the count when the tone ahead left: a
    // restart since drops it.
    juce::uint32 settleRestarts = 0, toneAheadRestarts = 0;

    // Where the tone being measured, and the one ahead, last left the generator: a sample on the
    // input's clock and the generator's phase there. A window's sine starts from the measured
    // tone's phase carried on to the window's first block, whatever plays by then.
    juce::uint64 measuredToneSample = 0, aheadToneSample = 0;
    double measuredTonePhase = 0.0, aheadTonePhase = 0.0;

    // After a dropout's sign in the input (a repeated block, a break into silence) the loop's
    // round trip may have moved (a device under test that missed a cycle returns what follows a
    // block later): for the next few points stored, a tone leaves ahead only once the window it
    // follows runs, not while that window's settling counts down.
    static constexpr int pointsHeldAfterDropout = 4;
    juce::uint32 dropoutSignsNoted = 0;
    int plannedAheadHeld = 0;
    int toneAheadOffset (int numSamples) noexcept;
    void cancelToneAhead() noexcept;
    bool adoptToneAhead() noexcept;
    juce::uint64 samplesUntilWindowsComplete() const noexcept;
    juce::uint64 aheadGuardSamples() const noexcept;
    void addToWindows (const juce::AudioBuffer<float>& buffer, const float* samples, int numSamples) noexcept;
    void settleFor (juce::uint64 samplesFromBlockStart) noexcept;

    // The level guard. A point whose level clipped is kept, marked for the view, and waits in
    // clipPending to be measured once more after the top of the range.
    bool driveLimited = false;
    bool measurementStale = false;

    // The output level or the input gain moved during this pass: points that clipped before may
    // not clip now.
    bool levelsChangedThisPass = false;

    // A tone on a mains line: its three measurements, the second taken inverted.
    bool toneOnMainsLine = false;
    double lineRadiansPerSample = 0.0;
    bool toneInverted = false;
    int lineStage = 0;
    std::array<SineParts, 2> lineTones {};
    std::array<juce::uint64, 2> lineStarts {};
    juce::uint64 inputClock = 0, windowStart = 0;

    /** Abandons the measurements of a tone on a line: they must not span a change. */
    void forgetToneOnLine() noexcept
    {
        toneInverted = false;
        lineStage = 0;
    }
    bool pointSawClipping = false;
    bool remeasuringClipped = false;
    int clipPendingCount = 0;
    std::vector<char> clipPending;
    std::unique_ptr<std::atomic<bool>[]> clippedPoints;
    std::atomic<juce::uint32> clipMarksVersion {0};

    /** The samples of the measurement in progress, kept free of audio dropouts. */
    MeasurementWindow window;

    // The device's dropout count as last handed over, and as this thread last saw it.
    std::atomic<int> deviceDropouts {0};
    int lastDropoutCount = 0;
    bool dropoutReported = false;
    int settleExtensions = 0;
    bool settlingDisturbed = false;
    static constexpr int maxSettleExtensions = 8;
    std::atomic<juce::uint32> dropoutsSeen {0}, pointsMeasuredAgain {0}, passesCompleted {0};
    std::atomic<double> lastPassSeconds {0.0};
    juce::uint64 samplesThisPass = 0;
    int disturbedPointIndex = -1;

    // Measurements that ran out of time in this pass, and what the plain RMS read above the tone
    // (the worst, as the index of its point and the excess in dB, packed to be read whole).
    std::atomic<juce::uint32> unsettledPoints {0};
    std::atomic<int> unsettledCause {0};
    int unsettledPointIndex = -1;
    std::atomic<juce::uint64> worstExcess {0};

    // A reference point (the first of a curve or of a pass) has no trend to be judged by: it is
    // stored only once a second measurement agrees with the first.
    float referenceCandidate = 0.0f;
    int referenceCandidateIndex = -1;
    int referenceAttempts = 0;

    // After a device start the kept curve's level may no longer come back: the first point
    // measured passes the weak-signal check before anything is stored over the curve.
    bool deviceCheckPending = false;

    // The bound coupling pushes one bound after the other was set, on the message thread; the
    // pushed parameter reports back through parameterChanged, which must not push again.
    void coupleBounds();
    bool boundCouplingActive = false;
    std::atomic<int> lastMovedBound {0}; // 1 the low bound, 2 the high bound

    struct BoundCoupling : juce::AsyncUpdater
    {
        explicit BoundCoupling (PluginProcessor& p) : processor (p) {}
        void handleAsyncUpdate() override { processor.coupleBounds(); }
        PluginProcessor& processor;
    } boundCoupling {*this};

    juce::ToneGeneratorAudioSource toneGenerator;
    juce::SmoothedValue<float> inputGainSmoother {0.0f};
    juce::SmoothedValue<float> outputLevelSmoother {0.0f};
    juce::SmoothedValue<float> fadeGain {0.0f};

    const juce::uint32 pointsPerDecade = 100;

    std::atomic<float>* lowFrequencyValue = nullptr;
    std::atomic<float>* highFrequencyValue = nullptr;
    std::atomic<float>* induxorRValue = nullptr;
    std::atomic<float>* induxorLValue = nullptr;

    // The last finite values of the live parameters; a parameter that is not a number never
    // reaches the tone.
    float liveLow = 40.0f, liveHigh = 10000.0f, liveR = 120.0f, liveL = 0.4f;

    int startPointIndex = -1;
    int endPointIndex = -1;

    const int maxAverages = PointJudge::maxAverages;
    int averageCount = 0;
    float averageRms = 0.0f;
    int blockSize = 0;
    const juce::uint32 maxRetries = PointJudge::maxRetries;
    int retriesLeft = PointJudge::maxRetries;
    float farOffRms = 0.0f;

    /** The live curve as the audio thread builds it; its points are the sweep table. */
    PlotData activePlot;
    PlotExchange activePlotExchange;

    // The rig's correction per table point (a gain to divide by), from the message thread; and
    // the rig being measured.
    struct RigCorrection
    {
        bool active = false;
        std::vector<float> gains, phases;
        double latencySamples = 0.0;
    };

    LatestValue<RigCorrection> rigCorrectionExchange;

    // The generator's phase at the start of the next block's output (as the tone generator
    // keeps it), and at the start of the measurement's window; the phase of the point being
    // measured.
    double generatorPhase = 0.0, windowGeneratorPhase = 0.0, lineGeneratorPhase = 0.0;
    float pointPhase = std::numeric_limits<float>::quiet_NaN();
    float phaseOfTone() const noexcept;
    float phaseAgainstGenerator (SineParts tone, double generatorPhaseAtStart) const noexcept;
    double phaseLatencySamples() const noexcept;
    const RigCorrection* rigCorrection = nullptr;
    std::atomic<bool> rigPassPending {false}, measuringRig {false}, rigCancelRequested {false};
    std::atomic<RigConnection> rigConnection {RigConnection::loopback};
    std::atomic<juce::uint32> rigPassesCompleted {0};
    std::atomic<double> rigPassLatency {0.0};
    float rigPhaseReading (int index, float phase) const noexcept;
    PlotExchange rigPassExchange;

    // Every pass's curve and outcome as it ended, for whoever waits for whole passes.
    PlotExchange passExchange;
    LatestValue<PassOutcome> passOutcomeExchange;
    void beginRigPassIfRequested() noexcept;

    // The impedance sweep: the second input's window (the drive at the output side of the
    // resistor), the fixture's standards at the table's frequencies, and the drive of a tone on
    // a mains line as its first measurement saw it.
    std::atomic<bool> impedanceModeOn {false};
    bool measuringImpedance = false;
    std::atomic<float>* impedanceReferenceValue = nullptr;
    MeasurementWindow driveWindow;
    std::atomic<int> impedanceInputProblem {0};

    struct ImpedanceStandards
    {
        std::vector<std::complex<double>> open, shorted;
    };

    LatestValue<ImpedanceStandards> impedanceStandardsExchange;
    const ImpedanceStandards* impedanceStandards = nullptr;
    std::optional<SineParts> lineDrive;
    bool impedanceReading (int index, float& level, bool toneOnLine) noexcept;
    bool measuringDrive() const noexcept { return measuringImpedance && getTotalNumInputChannels() >= 2; }

    // The level probe, which takes over the output and the input while it runs.
    LevelProbe levelProbe;
    std::atomic<bool> levelProbeRequested {false}, levelProbeRunning {false};
    std::atomic<juce::uint32> levelProbesCompleted {0};
    LatestValue<LevelAdvice> levelAdviceExchange;
    double levelProbePhase = 0.0, levelProbeVolume = 0.0;
    juce::uint64 levelProbeSamples = 0;
    bool runLevelProbe (juce::AudioBuffer<float>& buffer) noexcept;
    void finishLevelProbe() noexcept;
    float rigReading (int index, float level) const noexcept;
    bool activePlotChanged = true;
    std::atomic<juce::uint32> preparations {0};

    const std::vector<float> sweepTable;
    std::atomic<juce::uint64> measurementCount {0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

} // namespace curvix
