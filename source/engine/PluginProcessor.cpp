#include "engine/PluginProcessor.h"

#include "analysis/Curve.h"
#include "analysis/NumberText.h"
#include "engine/ParameterIDs.h"

#include "engine/FloatParameter.h"
#include "engine/LogarithmicRange.h"
#include "engine/ParameterText.h"
#include "plots/XmlReader.h"

#include <algorithm>
#include <cmath>

namespace curvix
{

namespace
{
    constexpr float lowestFrequency = 40.0f;
    constexpr float highestFrequency = 20000.0f;

    /** Position of a frequency on the 40 Hz to 20 kHz knob, without clamping. */
    float normalisedFrequency (float hz)
    {
        return (float) ((std::log ((double) hz) - std::log ((double) lowestFrequency)) / std::log (500.0));
    }

    /** Clears every sample that is not a finite number; true if there was one. */
    bool clearNonFinite (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
    {
        bool found = false;

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);
            float probe = 0.0f;

            // x - x is NaN exactly for NaN and the infinities; one cheap pass finds them.
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                probe += samples[i] - samples[i];

            if (probe == 0.0f)
                continue;

            found = true;

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (samples[i]))
                    samples[i] = 0.0f;
        }

        return found;
    }

    /** Makes every stored parameter value a plain finite number, read without the framework's
        number parser (which overflows on absurd exponents); a value that is not a finite number
        is dropped, so that its parameter keeps what it has. */
    void sanitiseParameterValues (juce::XmlElement& state)
    {
        for (auto* child = state.getFirstChildElement(); child != nullptr;)
        {
            auto* next = child->getNextElement();

            // The framework matches parameters by "id" whatever the element's tag.
            if (child->hasAttribute ("value"))
            {
                const auto number = analysis::readLeadingNumber (child->getStringAttribute ("value").toRawUTF8());

                if (! number.found || ! std::isfinite (number.value))
                    state.removeChildElement (child, true);
                else
                    child->setAttribute ("value", number.value);
            }

            child = next;
        }
    }

    /** Sets a smoother's target unless it is already (approximately) there, as JUCE 8 does. */
    void setTargetIfDifferent (juce::SmoothedValue<float>& smoother, float target)
    {
        if (! juce::approximatelyEqual (smoother.getTargetValue(), target))
            smoother.setTargetValue (target);
    }
} // namespace

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    using Category = juce::AudioProcessorParameter::Category;

    auto logParameter = [] (const char* id, const char* name, float start, float end, float defaultValue,
                             ValueToTextFunction toText, TextToValueFunction toValue)
    {
        return std::make_unique<FloatParameter> (
            juce::ParameterID {id, 1}, name,
            LogarithmicRange<float>::makeRange (start, end), defaultValue,
            juce::AudioParameterFloatAttributes()
                .withLabel ({})
                .withCategory (Category::otherMeter)
                .withStringFromValueFunction (std::move (toText))
                .withValueFromStringFunction (std::move (toValue)));
    };

    // The two plain knobs show their values as the framework would (two decimals for an
    // interval of 0.01), and read typed text without its number parser's overflows.
    auto linearParameter = [] (const char* id, const char* name, float start, float end, float defaultValue,
                               std::vector<std::string_view> units)
    {
        return std::make_unique<FloatParameter> (
            juce::ParameterID {id, 1}, name,
            juce::NormalisableRange<float> (start, end, 0.01f), defaultValue,
            juce::AudioParameterFloatAttributes()
                .withStringFromValueFunction (buildDecimalToStringFunction (2))
                .withValueFromStringFunction (buildStringToNumberFunction (std::move (units))));
    };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<BoolParameter> (juce::ParameterID {ParameterIDs::sixDbOctave, 1}, "-6db/octave", true));
    layout.add (std::make_unique<BoolParameter> (juce::ParameterID {ParameterIDs::induxorLoad, 1}, "Induxor load", false));
    layout.add (logParameter (ParameterIDs::induxorR, "Induxor Resistance, Ohm", 1.0f, 10000.0f, 120.0f,
                              buildResistanceToStringFunction(), buildStringToResistanceFunction()));
    layout.add (logParameter (ParameterIDs::induxorL, "Induxor Inductance, mH", 0.1f, 300.0f, 0.4f,
                              buildInductanceToStringFunction(), buildStringToInductanceFunction()));
    layout.add (logParameter (ParameterIDs::swipeLowFrequency, "Swipe Start", lowestFrequency, highestFrequency, 40.0f,
                              buildFrequencyToStringFunction(), buildStringToFrequencyFunction()));
    layout.add (logParameter (ParameterIDs::swipeHighFrequency, "Swipe End", lowestFrequency, highestFrequency, 10000.0f,
                              buildFrequencyToStringFunction(), buildStringToFrequencyFunction()));
    layout.add (linearParameter (ParameterIDs::inputGain, "Input Gain", -20.0f, 20.0f, 0.0f, {"dB"}));
    layout.add (linearParameter (ParameterIDs::outputLevel, "Output Level", 0.0f, 1.0f, 0.25f, {}));
    layout.add (std::make_unique<BoolParameter> (juce::ParameterID {ParameterIDs::syncDetection, 1}, "Synchronous detection", true));
    layout.add (std::make_unique<BoolParameter> (juce::ParameterID {ParameterIDs::fastSweep, 1}, "Fast sweep", false));
    layout.add (std::make_unique<BoolParameter> (juce::ParameterID {ParameterIDs::impedanceMode, 1}, "Impedance", false));
    layout.add (logParameter (ParameterIDs::impedanceReference, "Impedance Reference, Ohm", 10.0f, 10.0e6f, 100.0e3f,
                              buildResistanceToStringFunction(), buildStringToResistanceFunction()));
    return layout;
}

float PluginProcessor::currentValueOf (const char* parameterID) const noexcept
{
    if (auto* value = parameters.getRawParameterValue (parameterID))
        return value->load();

    return 0.0f;
}

//==============================================================================
std::vector<float> PluginProcessor::buildSweepTable (juce::uint32 perDecade)
{
    const auto frequencies = analysis::sweepTableFrequencies ((int) perDecade);
    return {frequencies.begin(), frequencies.end()};
}

std::pair<float, float> PluginProcessor::sweptRange() const
{
    const auto& table = sweepTable;

    if (table.empty())
        return {0.0f, 0.0f};

    const auto knob = [this] (const char* id, float otherwise)
    {
        const auto* value = parameters.getRawParameterValue (id);
        return value != nullptr && std::isfinite (value->load()) ? value->load() : otherwise;
    };

    const auto low = knob (ParameterIDs::swipeLowFrequency, table.front());
    const auto high = knob (ParameterIDs::swipeHighFrequency, table.back());
    const auto first = std::find_if (table.begin(), table.end(), [low] (float f)
                                     { return f >= low; });
    const auto firstHz = first != table.end() ? *first : table.back();
    auto lastHz = firstHz;

    for (const auto f : table)
        if (f <= high && f > lastHz)
            lastHz = f;

    return {firstHz, lastHz};
}

PluginProcessor::PluginProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , generatorOn (new AtomicBoolValueSource())
    , swipingOn (new AtomicBoolValueSource())
    , parameters (*this, nullptr, "Curvix", createParameterLayout())
    , sweepTable (buildSweepTable (pointsPerDecade))
{
    // The switches are read once per block on the audio thread, straight from their sources.
    generatorSource = dynamic_cast<AtomicBoolValueSource*> (&generatorOn.getValueSource());
    swipingSource = dynamic_cast<AtomicBoolValueSource*> (&swipingOn.getValueSource());
    jassert (generatorSource != nullptr && swipingSource != nullptr);

    // The live curve's storage is reserved once for the whole table, so that rebuilding and
    // publishing it on the audio thread never allocates.
    activePlot.points.ensureStorageAllocated ((int) sweepTable.size());
    clipPending.assign (sweepTable.size(), 0);
    clippedPoints = std::make_unique<std::atomic<bool>[]> (sweepTable.size());

    for (size_t i = 0; i < sweepTable.size(); ++i)
        clippedPoints[i].store (false);

    activePlotExchange.reserve ((int) sweepTable.size());
    rigPassExchange.reserve ((int) sweepTable.size());
    passExchange.reserve ((int) sweepTable.size());
    setRigCalibration (nullptr);

    for (auto* id : {ParameterIDs::sixDbOctave, ParameterIDs::induxorLoad, ParameterIDs::swipeLowFrequency, ParameterIDs::swipeHighFrequency, ParameterIDs::outputLevel, ParameterIDs::inputGain, ParameterIDs::syncDetection, ParameterIDs::fastSweep, ParameterIDs::impedanceMode})
        parameters.addParameterListener (id, this);

    currentFrequency.store (40.0f);

    // The switches as the parameters start; from here on parameterChanged follows them.
    sixDbOctaveOn.store (currentValueOf (ParameterIDs::sixDbOctave) > 0.5f);
    induxorLoadOn.store (currentValueOf (ParameterIDs::induxorLoad) > 0.5f);
    syncDetectionOn.store (currentValueOf (ParameterIDs::syncDetection) > 0.5f);
    fastSweepOn.store (currentValueOf (ParameterIDs::fastSweep) > 0.5f);
    impedanceModeOn.store (currentValueOf (ParameterIDs::impedanceMode) > 0.5f);

    lowFrequencyValue = parameters.getRawParameterValue (ParameterIDs::swipeLowFrequency);
    highFrequencyValue = parameters.getRawParameterValue (ParameterIDs::swipeHighFrequency);
    induxorRValue = parameters.getRawParameterValue (ParameterIDs::induxorR);
    induxorLValue = parameters.getRawParameterValue (ParameterIDs::induxorL);
    impedanceReferenceValue = parameters.getRawParameterValue (ParameterIDs::impedanceReference);
    setImpedanceStandards ({}, {});

    resetRequested.store (true);
}

PluginProcessor::~PluginProcessor()
{
    for (auto* id : {ParameterIDs::sixDbOctave, ParameterIDs::induxorLoad, ParameterIDs::swipeLowFrequency, ParameterIDs::swipeHighFrequency, ParameterIDs::outputLevel, ParameterIDs::inputGain, ParameterIDs::syncDetection, ParameterIDs::fastSweep, ParameterIDs::impedanceMode})
        parameters.removeParameterListener (id, this);
}

//==============================================================================
const juce::String PluginProcessor::getName() const { return "Curvix"; }
double PluginProcessor::getTailLengthSeconds() const { return 0.0; }
bool PluginProcessor::acceptsMidi() const { return false; }
bool PluginProcessor::producesMidi() const { return false; }
bool PluginProcessor::isMidiEffect() const { return false; }
bool PluginProcessor::hasEditor() const { return true; }
int PluginProcessor::getNumPrograms() { return 1; }
int PluginProcessor::getCurrentProgram() { return 0; }
void PluginProcessor::setCurrentProgram (int) {}
const juce::String PluginProcessor::getProgramName (int) { return {}; }
void PluginProcessor::changeProgramName (int, const juce::String&) {}
void PluginProcessor::releaseResources() {}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    if (auto* factory = editorFactory.load())
        return factory (*this);

    return nullptr;
}

//==============================================================================
void PluginProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    blockSize = samplesPerBlock;

    toneGenerator.prepareToPlay (samplesPerBlock, sampleRate);
    generatorPhase = 0.0;

    generatorOn.setValue (false);
    swipingOn.setValue (false);

    // The audio thread's copies go with them: a generator switched on again before the first
    // block must still fade in, not stay at the silent fade gain set below.
    generatorRunning = false;
    swipingRunning = false;
    forgetToneOnLine();

    window.prepare (samplesPerBlock);
    driveWindow.prepare (samplesPerBlock);
    lastDropoutCount = deviceDropouts.load (std::memory_order_relaxed);
    referenceCandidateIndex = -1;

    const auto rmsWindowBlocks = samplesPerBlock > 0 ? (int) (0.1 * sampleRate / samplesPerBlock) : 0;
    const auto numChannels = getTotalNumOutputChannels();
    inputMeterSource.prepare (numChannels, rmsWindowBlocks);
    outputMeterSource.prepare (numChannels, rmsWindowBlocks);

    prepareGains (sampleRate);
    readLiveParameters();

    prepareCalibration (sampleRate, samplesPerBlock);

    startIndexInvalidated.store (false);
    endIndexInvalidated.store (false);

    // A device that restarts (another buffer size, a JACK server that came back) must not throw
    // away what was measured: a curve with points only goes back to the start of its range.
    // Without points, or with a clear still pending, the sweep table is built afresh.
    if (activePlot.hasData() && ! resetRequested.load())
    {
        restartSweep();

        // The set-up may have changed with the device: the first point measured on it must show
        // that the level still comes back before anything is stored over the kept curve.
        deviceCheckPending = true;
    }
    else
    {
        resetSweep();
    }

    // No block runs during preparation, so the writer's side may publish here.
    activePlotExchange.publish (activePlot);
    activePlotChanged = false;

    preparations.fetch_add (1, std::memory_order_acq_rel);
}

void PluginProcessor::prepareGains (double sampleRate) noexcept
{
    fadeGain.reset ((int) (0.2 * sampleRate));
    fadeGain.setCurrentAndTargetValue (0.0f);

    // Targets come straight from the parameters; anything parameterChanged left pending is
    // already part of them.
    outputLevelChanged.store (false);
    inputGainChanged.store (false);

    outputLevelSmoother.reset ((int) (0.1 * sampleRate));
    outputLevelSmoother.setCurrentAndTargetValue (outputLevelSmoother.getTargetValue());
    setTargetIfDifferent (outputLevelSmoother, finiteOr (currentValueOf (ParameterIDs::outputLevel), 0.0f));

    inputGainSmoother.reset ((int) (0.1 * sampleRate));
    inputGainSmoother.setCurrentAndTargetValue (inputGainSmoother.getTargetValue());
    setTargetIfDifferent (inputGainSmoother, juce::Decibels::decibelsToGain (finiteOr (currentValueOf (ParameterIDs::inputGain), 0.0f)));
}

void PluginProcessor::prepareCalibration (double sampleRate, int samplesPerBlock) noexcept
{
    // The loop is calibrated afresh on every device: its latency and the mains lines it carries.
    calibrating = false;
    calibrationRequested = true;
    calibrationPhaseBlocks = samplesPerBlock > 0
                                 ? (int) std::ceil ((double) calibrationPhaseSeconds * sampleRate / samplesPerBlock)
                                 : 0;
    latencyBlocks = 0.0f;
    roundTripSamples = 0.0;
    humLines = 0;
    mainsScale = 1.0;
    mainsTracker.reset (mainsScale, sampleRate);
    fastSettleBlocks = 0;
    fastSettleSkip = 0;
    toneAheadIndex = -1;
    measuringFast = fastSweepOn.load();
    measuringImpedance = impedanceModeOn.load();
    measuringSynchronously = syncDetectionOn.load() || measuringImpedance;
    inputClipped.store (false);
    settleBlocks = samplesPerBlock > 0 ? (int) std::ceil (sampleRate * 0.25 / samplesPerBlock) : 0;
}

void PluginProcessor::restoreLiveCurve (const PlotData& curve)
{
    if (! curve.hasData())
        return;

    // The table's points in place, each taking the kept point at its frequency if there is one.
    activePlot.points.clearQuick();
    activePlot.currentIndex = PlotData::noCurrentIndex;
    activePlot.firstValid = PlotData::noFirstValid;
    activePlot.lastValid = PlotData::noLastValid;
    int kept = 0;

    for (auto hz : sweepTable)
    {
        while (kept < curve.points.size() && curve.points.getReference (kept).frequency < hz)
            ++kept;

        const auto found = kept < curve.points.size() && curve.points.getReference (kept).frequency == hz
                               && std::isfinite (curve.points.getReference (kept).db);
        activePlot.points.add (found ? curve.points.getReference (kept) : PlotPoint {hz});

        if (found)
        {
            activePlot.firstValid = std::min (activePlot.firstValid, activePlot.points.size() - 1);
            activePlot.lastValid = activePlot.points.size() - 1;
        }
    }

    clearClipMarks();
    resetRequested.store (false);

    // No block runs yet, so the writer's side may publish here.
    activePlotExchange.publish (activePlot);
    activePlotChanged = false;
}

//==============================================================================
void PluginProcessor::applyMessageThreadChanges() noexcept
{
    rigCorrection = &rigCorrectionExchange.read();
    impedanceStandards = &impedanceStandardsExchange.read();
    beginRigPassIfRequested();

    if (startIndexInvalidated.exchange (false))
        startPointIndex = -1;

    if (endIndexInvalidated.exchange (false))
        endPointIndex = -1;

    if (outputLevelChanged.exchange (false))
        setTargetIfDifferent (outputLevelSmoother, pendingOutputLevel.load());

    if (inputGainChanged.exchange (false))
        setTargetIfDifferent (inputGainSmoother, pendingInputGain.load());
}

void PluginProcessor::readLiveParameters() noexcept
{
    liveLow = lowBound();
    liveHigh = highBound();
    liveR = coilResistance();
    liveL = coilInductance();
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // Whatever an interface delivers, the measurement and the meters see numbers.
    clearNonFinite (buffer, juce::jmin (buffer.getNumChannels(), getTotalNumInputChannels()));

    applyMessageThreadChanges();
    readLiveParameters();

    takeDropoutReports();
    applySwitches();

    samplesThisPass += (juce::uint64) buffer.getNumSamples();

    if (resetRequested.load())
        resetSweep();

    if (restartRequested.load())
        restartSweep();

    // The input meter shows what is about to be measured: the return after the input gain.
    inputGainSmoother.applyGain (buffer, buffer.getNumSamples());
    inputMeterSource.measure (buffer);

    if (runLevelProbe (buffer))
    {
        outputMeterSource.measure (buffer);
        return;
    }

    measureInput (buffer);

    // The last block of settling: the measurement starts clean with the next one.
    if (settleCounter.load() == 0)
    {
        window.reset();
        driveWindow.reset();
    }

    // The input is measured; the same buffer now takes the tone (or silence) to the output.
    if (! generatorRunning)
    {
        runStoppedPath (buffer);
    }
    else
    {
        runSweepStateMachine();
        renderTone (buffer, toneAheadOffset (buffer.getNumSamples()));
    }

    // Nothing that is not a number ever reaches the interface: such a block goes out silent.
    if (clearNonFinite (buffer, buffer.getNumChannels()))
        buffer.clear();

    outputMeterSource.measure (buffer);

    if (activePlotChanged)
    {
        activePlotExchange.publish (activePlot);
        activePlotChanged = false;
    }
}

void PluginProcessor::takeDropoutReports() noexcept
{
    const auto dropouts = deviceDropouts.load (std::memory_order_relaxed);
    dropoutReported = false;

    if (dropouts != lastDropoutCount)
    {
        if (dropouts > lastDropoutCount)
        {
            dropoutsSeen.fetch_add ((juce::uint32) (dropouts - lastDropoutCount), std::memory_order_relaxed);
            window.reportDropout();
            driveWindow.reportDropout();
            dropoutReported = true;
            mainsClockSlipped = true;
        }

        lastDropoutCount = dropouts;
    }
}

void PluginProcessor::setSweepRefinements (const SweepRefinements& r) noexcept
{
    refinementBits.store ((r.curvedTrend ? 1 : 0) | (r.clippedStoredAtOnce ? 2 : 0) | (r.toneAhead ? 4 : 0) | (r.shortSynchronousWindows ? 8 : 0));
}

void PluginProcessor::applySwitches() noexcept
{
    const auto bits = refinementBits.load (std::memory_order_relaxed);
    refinements.curvedTrend = (bits & 1) != 0;
    refinements.clippedStoredAtOnce = (bits & 2) != 0;
    refinements.toneAhead = (bits & 4) != 0;
    refinements.shortSynchronousWindows = (bits & 8) != 0;

    // The user's switches, read once per block; the generator fades in and out.
    if (generatorSource->get() != generatorRunning)
    {
        generatorRunning = ! generatorRunning;
        setFadeTarget (generatorRunning ? 1.0f : 0.0f);
        samplesThisPass = 0;

        if (generatorRunning)
            beginPass();

        // The measurements of a tone on a mains line do not span a stop.
        forgetToneOnLine();
        restartSettling();
    }

    if (swipingSource->get() != swipingRunning)
        swipingRunning = ! swipingRunning;

    // An impedance sweep needs the complex amplitudes of both inputs: it measures synchronously.
    const bool fast = fastSweepOn.load(), impedance = impedanceModeOn.load(), synchronous = syncDetectionOn.load() || impedance;

    if (impedance != measuringImpedance)
    {
        // Ohms are no levels: the curve starts afresh.
        measuringImpedance = impedance;
        resetRequested.store (true);
    }

    if (fast != measuringFast || synchronous != measuringSynchronously)
    {
        measuringFast = fast;
        measuringSynchronously = synchronous;
        forgetToneOnLine();
        restartSettling();
    }
}

void PluginProcessor::coupleBounds()
{
    const auto moved = lastMovedBound.exchange (0);

    if (moved == 0)
        return;

    // Keep the high bound at least 1.1 times the low bound, pushing the one not moved.
    const bool movedLow = moved == 1;
    auto* other = parameters.getParameter (movedLow ? ParameterIDs::swipeHighFrequency : ParameterIDs::swipeLowFrequency);
    const auto movedValue = movedLow ? lowBound() : highBound();
    const auto pushed = normalisedFrequency (movedLow ? movedValue * 1.1f : movedValue / 1.1f);
    const auto present = other->getValue();

    if (movedLow ? pushed > present : pushed < present)
    {
        boundCouplingActive = true;
        other->setValueNotifyingHost (pushed);
        boundCouplingActive = false;
    }
}

//==============================================================================
void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // The framework's own reader trusts the bytes; a state block from a damaged settings file
    // must not make it read past the block.
    if (auto xml = parseXmlFromBinary (data, sizeInBytes))
    {
        if (xml->hasTagName (parameters.state.getType()))
        {
            sanitiseParameterValues (*xml);

            // A fresh installation measures synchronously; a state kept from before the switch
            // existed was measured with the plain RMS, and goes on so.
            if (xml->getChildByAttribute ("id", ParameterIDs::syncDetection) == nullptr)
            {
                auto* plain = xml->createNewChildElement ("PARAM");
                plain->setAttribute ("id", ParameterIDs::syncDetection);
                plain->setAttribute ("value", 0.0);
            }

            // A state from before impedance sweeps measures responses.
            if (xml->getChildByAttribute ("id", ParameterIDs::impedanceMode) == nullptr)
            {
                auto* response = xml->createNewChildElement ("PARAM");
                response->setAttribute ("id", ParameterIDs::impedanceMode);
                response->setAttribute ("value", 0.0);
            }

            parameters.replaceState (juce::ValueTree::fromXml (*xml));
        }
    }
}

//==============================================================================
void PluginProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // A value that is not a number changes nothing.
    if (! std::isfinite (newValue))
        return;

    if (parameterID == ParameterIDs::sixDbOctave)
    {
        sixDbOctaveOn.store (newValue > 0.5f);
    }
    else if (parameterID == ParameterIDs::induxorLoad)
    {
        induxorLoadOn.store (newValue > 0.5f);
    }
    else if (parameterID == ParameterIDs::syncDetection)
    {
        syncDetectionOn.store (newValue > 0.5f);
    }
    else if (parameterID == ParameterIDs::fastSweep)
    {
        fastSweepOn.store (newValue > 0.5f);
    }
    else if (parameterID == ParameterIDs::impedanceMode)
    {
        impedanceModeOn.store (newValue > 0.5f);
    }
    else if (parameterID == ParameterIDs::outputLevel)
    {
        pendingOutputLevel.store (newValue);
        outputLevelChanged.store (true);
    }
    else if (parameterID == ParameterIDs::inputGain)
    {
        pendingInputGain.store (juce::Decibels::decibelsToGain (newValue));
        inputGainChanged.store (true);
    }
    else if (parameterID == ParameterIDs::swipeLowFrequency || parameterID == ParameterIDs::swipeHighFrequency)
    {
        const bool lowBound = parameterID == ParameterIDs::swipeLowFrequency;
        (lowBound ? startIndexInvalidated : endIndexInvalidated).store (true);

        if (boundCouplingActive)
            return;

        // The other bound is pushed from the message thread, outside this notification: setting
        // one parameter from within another's listeners would take their locks in both orders.
        lastMovedBound.store (lowBound ? 1 : 2);
        boundCoupling.triggerAsyncUpdate();
    }
}

PluginProcessor::Diagnostics PluginProcessor::getDiagnostics() const noexcept
{
    Diagnostics d;
    d.settleBlocks = settleBlocks;
    d.latencyBlocks = latencyBlocks;
    d.calibrating = calibrating;
    d.startPointIndex = startPointIndex;
    d.endPointIndex = endPointIndex;
    d.sweepPhase = sweepPhase;
    d.samplesAccumulated = window.getSamplesIntegrated();
    d.outputLevelTarget = outputLevelSmoother.getTargetValue();
    d.sixDbOctaveOn = sixDbOctaveOn.load();
    d.induxorLoadOn = induxorLoadOn.load();
    d.fastSettleSamples = fastSettleBlocks * blockSize + fastSettleSkip;
    d.roundTripSamples = roundTripSamples;
    d.humLines = humLines;
    d.mainsScale = mainsScale;
    d.toneInverted = toneInverted;
    d.retriesLeft = retriesLeft;
    return d;
}

} // namespace curvix
