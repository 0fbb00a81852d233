#include "editor/StatusLine.h"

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
    return facts;
}

StatusLine::Text StatusLine::compose (const Facts& facts)
{
    Text text;
    text.warning = facts.generatorRunning && (facts.signalTooLow || facts.noInputChannel);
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
    if (facts.calibrationName.isEmpty() || ! (facts.calibrationRate > 0.0) || ! (facts.deviceRate > 0.0)
        || std::abs (facts.calibrationRate - facts.deviceRate) < 0.5)
        return {};

    return "Calibrated at " + juce::String (juce::roundToInt (facts.calibrationRate)) + " Hz, the device runs at "
           + juce::String (juce::roundToInt (facts.deviceRate)) + " Hz: calibrate again";
}

juce::String StatusLine::calibrationText (const Facts& facts)
{
    if (const auto warning = rateWarning (facts); warning.isNotEmpty())
        return warning;

    if (facts.calibrationName.isNotEmpty())
        return calibratedPrefix + facts.calibrationName;

    return facts.calibrationNotice;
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
