#include "editor/StatusLine.h"

#include "analysis/PickupValueText.h"
#include "engine/ParameterIDs.h"
#include "engine/ParameterText.h"

namespace curvix
{

namespace
{
    constexpr const char* noInputText = "No input channel, please configure audio";
    constexpr const char* clippedText = "Input clipped, lower volume or gain";
    constexpr const char* permissionText = "Please enable audio input for Curvix";
    constexpr const char* silentInputText = "The input is silent, check the wiring";
} // namespace

StatusLine::Facts StatusLine::read (const PluginProcessor& processor)
{
    Facts facts;
    facts.generatorRunning = (bool) processor.generatorOn.getValue();
    facts.sweeping = facts.generatorRunning && (bool) processor.swipingOn.getValue();
    facts.noInputChannel = processor.noInputChannel.load();
    facts.signalTooLow = processor.signalTooLow.load();
    facts.inputClipped = processor.inputClipped.load();
    facts.silentInput = processor.getMeasurementCount() > 0 && processor.measuredRms.load() == 0.0f;
    facts.synchronous = processor.isSyncDetectionOn();
    facts.unsettledPoints = processor.getUnsettledPoints();
    facts.unsettledCause = processor.getUnsettledCause();
    facts.worstExcess = processor.getWorstExcess();
    facts.deviceRate = processor.getSampleRate();
    facts.impedanceMode = processor.isImpedanceModeOn();
    facts.impedanceInput = processor.getImpedanceInputProblem();

    // An impedance sweep measures synchronously whatever the switch says.
    facts.synchronous = facts.synchronous || facts.impedanceMode;

    if (const auto* reference = processor.parameters.getRawParameterValue (ParameterIDs::impedanceReference))
        facts.referenceOhm = (double) reference->load();

    return facts;
}

StatusLine::Text StatusLine::compose (const Facts& facts)
{
    Text text;
    const bool impedanceInputMissing = facts.impedanceMode && facts.impedanceInput != PluginProcessor::ImpedanceInput::fine;
    text.warning = facts.generatorRunning && (facts.signalTooLow || facts.noInputChannel || impedanceInputMissing);
    text.warningText = warningText (facts);
    text.notice = noticeText (facts);
    return text;
}

juce::String StatusLine::warningText (const Facts& facts)
{
    if (facts.inputPermissionMissing)
        return permissionText;

    // Say what is wrong: an input port that nothing feeds, or an input that carries nothing at
    // all, rather than a channel that is missing.
    if (facts.noInputChannel)
        return facts.unconnectedInputPort.isNotEmpty() ? "Nothing is connected to " + facts.unconnectedInputPort
                                                       : juce::String (noInputText);

    // An impedance sweep stores nothing without the drive on its second input.
    if (facts.impedanceMode && facts.impedanceInput == PluginProcessor::ImpedanceInput::singleInput)
        return impedanceSingleInputText;

    if (facts.impedanceMode && facts.impedanceInput == PluginProcessor::ImpedanceInput::secondInputSilent)
        return impedanceSilentDriveText;

    // Measured, and exactly nothing came in: not a weak pickup but no signal at all.
    return facts.silentInput ? silentInputText : lowSignalText;
}

juce::String StatusLine::noticeText (const Facts& facts)
{
    if (! facts.generatorRunning)
    {
        if (facts.restartNotice.isNotEmpty())
            return facts.restartNotice;

        return facts.levelsNotice.isNotEmpty() ? facts.levelsNotice : calibrationText (facts);
    }

    // A level that clips makes wrong points; points that ran out of time, and what the plain RMS
    // takes in besides the tone, are said for the rest of the pass; dropouts cost time; a device
    // restart changed what runs; and, with the resonance table hidden, the sweep's progress.
    if (facts.inputClipped)
        return clippedText;

    if (facts.unsettledPoints > 0)
        if (const auto unsettled = unsettledText (facts.unsettledCause, facts.synchronous); unsettled.isNotEmpty())
            return unsettled;

    if (! facts.synchronous)
        if (const auto excess = excessText (facts.worstExcess); excess.isNotEmpty())
            return excess;

    if (facts.pointsMeasuredAgain > 0 && facts.dropoutIsRecent)
        return dropoutText (facts.pointsMeasuredAgain);

    if (facts.restartNotice.isNotEmpty())
        return facts.restartNotice;

    // What the levels were set to, for the pass they were set for.
    if (facts.levelsNotice.isNotEmpty() && facts.progress.running && facts.progress.pointsMeasured < 10)
        return facts.levelsNotice;

    // A calibration from another rate divides out a filter the device no longer has.
    if (const auto warning = rateWarning (facts); warning.isNotEmpty())
        return warning;

    if (facts.sweeping && ! facts.tableShowsProgress && facts.progress.running && facts.progress.pointsInRange > 0)
        return "Sweep " + ResonanceTable::progressText (facts.progress);

    return calibrationText (facts);
}

juce::String StatusLine::rateWarning (const Facts& facts)
{
    if (facts.impedanceMode || facts.calibrationName.isEmpty() || ! (facts.calibrationRate > 0.0) || ! (facts.deviceRate > 0.0)
        || std::abs (facts.calibrationRate - facts.deviceRate) < 0.5)
        return {};

    return "Calibrated at " + juce::String (juce::roundToInt (facts.calibrationRate)) + " Hz, the device runs at "
           + juce::String (juce::roundToInt (facts.deviceRate)) + " Hz: calibrate again";
}

juce::String StatusLine::calibrationText (const Facts& facts)
{
    if (facts.impedanceMode)
        return impedanceText (facts);

    if (const auto warning = rateWarning (facts); warning.isNotEmpty())
        return warning;

    if (facts.calibrationName.isNotEmpty())
        return calibratedPrefix + facts.calibrationName;

    return facts.calibrationNotice;
}

juce::String StatusLine::impedanceText (const Facts& facts)
{
    using State = Facts::Standard::State;
    static const analysis::PickupValueText valueText (analysis::PickupValueText::Reader::window);

    // The day is what tells an old fixture from today's; the time of day would only crowd the line.
    const auto day = [] (const juce::String& date) { return date.isNotEmpty() ? date.substring (0, 10) : juce::String ("an unknown date"); };
    const auto& open = facts.openStandard;
    const auto& shorted = facts.shortStandard;

    auto text = "impedance: R_ref " + juce::String::fromUTF8 (valueText.resistance (facts.referenceOhm).c_str()) + ", ";

    if (open.state == State::present && shorted.state == State::present && day (open.date) == day (shorted.date))
        return text + "open and short from " + day (open.date);

    if (open.state == State::missing && shorted.state == State::missing)
        return text + "no open or short";

    const auto describe = [&day] (const Facts::Standard& standard, const char* name)
    {
        if (standard.state == State::present)
            return juce::String (name) + " from " + day (standard.date);

        if (standard.state == State::damaged)
            return "the stored " + juce::String (name) + " was damaged and is not used";

        return "no " + juce::String (name);
    };

    return text + describe (open, "open") + ", " + describe (shorted, "short");
}

juce::String StatusLine::unsettledText (PluginProcessor::UnsettledCause cause, bool synchronous)
{
    using Cause = PluginProcessor::UnsettledCause;

    if (cause == Cause::dropouts)
        return "Audio dropouts: the input does not settle. Choose a larger buffer size in the audio settings.";

    if (cause == Cause::signal)
        return synchronous ? "The input does not settle: hum or noise much stronger than the tone. Raise the volume."
                           : "The input does not settle: hum or noise much stronger than the tone. Raise the volume, or switch on synchronous detection.";

    return {};
}

juce::String StatusLine::excessText (PluginProcessor::ExcessReading excess)
{
    if (! (excess.db > 0.0f) || ! (excess.hz > 0.0f))
        return {};

    static const auto frequencyText = buildFrequencyToStringFunction();
    return "Hum or noise adds " + juce::String (excess.db, excess.db < 0.1f ? 2 : 1) + " dB at " + frequencyText (excess.hz, 0)
           + ": switch on synchronous detection";
}

juce::String StatusLine::dropoutText (juce::uint32 points)
{
    return "Audio dropouts: " + juce::String (points) + (points == 1 ? " point" : " points") + " measured again";
}

} // namespace curvix
